"""The page shows exactly the pixels of the headless frame, crisp at every
device scale: a field of wall and plant painted through the mouse, read back
from the page, is drawn again by grainpit-sim, and every pixel but the drawn
pointer's is the same, as in the desktop window. At every scale each cell
of the field, as large as the window allows, is a block of whole device
pixels in one colour, with no colour the frame does not hold (no
smoothing)."""

import unittest

from drive import browser as b
from drive.expect import crisp

# Desktops at 100, 125, 150 and 200 %.
SCALES = [1, 1.25, 1.5, 2]


class BrowserMatchTest(unittest.TestCase):
    def test_page_pixels_are_the_headless_frame_at_every_scale(self):
        for scale in SCALES:
            with self.subTest(scale=scale):
                if not b.Page.scales(scale):
                    self.skipTest(f"{b.Page.engine} sets no device scale of {scale}")
                with b.Page(scale=scale) as p:
                    _, hide = p.paint_and_compare(self, b.HELPERS[0], f"browser-match-{scale}")
                    side = p.box[2]
                    width, height, data = p.pixels((*p.origin, side, side))
                    self.assertEqual((width, height), (side * scale,) * 2)
                    self.assertEqual(crisp(data, width, hide)[:5], [])


if __name__ == "__main__":
    b.main()
