"""Crisp on a scaled Wayland output: under weston at output scale 1 and 2 the
client is 512·s device pixels (the harness finds it only so), each cell a
block of 8·s x 8·s device pixels in one colour, with no colour the frame
does not hold; and the device pixel at the centre of each client pixel gives
grainpit-sim's frame of the same field, painted through the mouse."""

import unittest

import expect
import harness as h
from headless_match_test import paint_and_compare

SCALES = [1, 2]
REST = (505, 505)  # where paint_and_compare leaves the pointer


class CrispTest(unittest.TestCase):
    def test_crisp_at_every_scale(self):
        for scale in SCALES:
            with self.subTest(scale=scale), h.Session(wayland=True, scale=scale) as s:
                paint_and_compare(self, s, h.HELPERS[0], f"wayland-scale-{scale}")
                pixels = h.SIZE * scale
                self.assertEqual(expect.crisp(s.device, pixels, h.pointer(*REST, h.WHITE))[:5], [])


if __name__ == "__main__":
    h.main()
