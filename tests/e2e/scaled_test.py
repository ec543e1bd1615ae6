"""Crisp on a scaled Windows screen: in a Wine prefix at 120, 144 and 192
dots per inch (125 to 200 %) the client is 512·s device pixels, each cell a
block of 8·s x 8·s device pixels in one colour, with no colour the frame
does not hold; strokes paint the cells under the pointer, even at a cell's
last device pixel; and the device pixel at the centre of each client pixel
gives grainpit-sim's frame of the same field. 96 dots per inch is
headless_match_test's run under Wine."""

import unittest

from drive import expect
from drive import harness as h

SCALES = [(120, 640), (144, 768), (192, 1024)]  # dots per inch, device pixels across


class ScaledTest(unittest.TestCase):
    def test_crisp_at_every_scale(self):
        for dpi, pixels in SCALES:
            with self.subTest(dpi=dpi), h.Session(screen=(1600, 1280), pixels=pixels,
                                                  env={"GRAINPIT_WINE_DPI": str(dpi)}) as s:
                self.assertEqual(s.geometry()[2:], (pixels, pixels))
                _, hide = s.paint_and_compare(self, h.HELPERS[0], f"scaled-{dpi}")
                self.assertEqual(expect.crisp(s.device, pixels, hide)[:5], [])


if __name__ == "__main__":
    h.main()
