"""Crisp on a scaled Windows screen: in a Wine prefix at 96, 120, 144 and
192 dots per inch (100 to 200 %) the client is 512·s device pixels, each
cell a block of 8·s x 8·s device pixels in one colour, with no colour the
frame does not hold; strokes paint the cells under the pointer, even at a
cell's last device pixel; and the device pixel at the centre of each client
pixel gives grainpit-sim's frame of the same field."""

import unittest

import expect
import harness as h
from headless_match_test import paint_and_compare

SCALES = [(96, 512), (120, 640), (144, 768), (192, 1024)]  # dots per inch, device pixels across
REST = (505, 505)  # where paint_and_compare leaves the pointer


class ScaledTest(unittest.TestCase):
    def test_crisp_at_every_scale(self):
        for dpi, pixels in SCALES:
            with self.subTest(dpi=dpi), h.Session(screen=(1600, 1280), pixels=pixels,
                                                  env={"GRAINPIT_WINE_DPI": str(dpi)}) as s:
                self.assertEqual(s.geometry()[2:], (pixels, pixels))
                paint_and_compare(self, s, h.HELPERS[0], f"scaled-{dpi}")
                self.assertEqual(expect.crisp(s.device, pixels, h.pointer(*REST, h.WHITE))[:5], [])


if __name__ == "__main__":
    h.main()
