"""What drives Grainpit from outside for the window and browser tests
(tests/e2e) and the measuring scripts (bench/): the displays, Wine and the
browsers it runs in, the input it is given and the pictures expected of it.
Found through PYTHONPATH=tests, which CTest and the scripts set."""
