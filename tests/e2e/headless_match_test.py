"""The window shows exactly the pixels of the headless frame: first an
empty field with the pointer at its corner; then a field of wall and plant
painted through the mouse, read back from the window, is drawn again by
grainpit-sim, and every pixel but the drawn pointer's is the same; with
the palette open over the painted cells, every pixel is that frame's with
the palette and the pointer drawn over it. The browser tests check the web
page the same way."""

import unittest

from drive import harness as h


class HeadlessMatchTest(unittest.TestCase):
    def test_window_pixels_are_the_headless_frame(self):
        with h.Session() as s:
            self.assertEqual(s.grab().diff(h.pointer(0, 0, h.GREY)), [])
            s.paint_and_compare(self, h.HELPERS[0], "headless-match-window")


if __name__ == "__main__":
    h.main()
