"""A minute of play on the page: a busy field poured through the palette,
then strokes, palette choices and picks with real input while it falls,
flows, dissolves and burns, and the page left running. WebKit's web process
corrupted its heap within such a minute while the page drew its frames from
inside the program's call (docs/browsers.md): the test fails if the browser
dies, and checks that the page went on drawing a busy field."""

import random
import time
import unittest

from drive import browser as b
from drive import expect as e
from drive.interact import line

PLAY = 40  # seconds of input after the field is poured
REST = 20  # seconds left running after it
# A window just large enough for the field and its controls: the field
# changes at every frame of the minute, and WebKit's web process composites
# the whole window each time: two fifths more of its work at 1280 x 1024.
WINDOW = (640, 720)


class PlayTest(unittest.TestCase):
    def test_a_minute_of_play(self):
        rng = random.Random(1)
        with b.Page(window=WINDOW) as p:
            p.busy()
            start = time.monotonic()
            while time.monotonic() - start < PLAY:
                x, y = rng.randrange(24, 400), rng.randrange(16, 280)
                p.choose(rng.choice((e.SAND, e.WATER, e.OIL, e.SALT, e.PLANT, e.FIRE)))
                p.pour(line((x, y), (x + 96, y + rng.randrange(-32, 33)), 8), 0.02)
                p.move(rng.randrange(0, 512), rng.randrange(300, 512))
                p.down(3)
                p.up(3)
            frames = p.js("grainpitFrames")
            time.sleep(REST)
            self.assertTrue(p.alive(), p.ended())
            self.assertGreater(p.js("grainpitFrames"), frames + 10 * REST, "the page stopped drawing")
            p.move(500, 500)
            frame = p.wait(lambda f: True, "a frame")
            colours = {frame.at(x, y) for x in range(4, e.SIZE, 8) for y in range(4, e.SIZE, 8)}
            self.assertGreaterEqual(len(colours & set(e.COLOURS)), 5, "the field is not busy")


if __name__ == "__main__":
    b.main()
