"""Crisp on a scaled Wayland output: under weston at output scale 2 the
client is 1024 device pixels (the harness finds it only so), each cell a
block of 16 x 16 device pixels in one colour, with no colour the frame does
not hold; and the device pixel at the centre of each client pixel gives
grainpit-sim's frame of the same field, painted through the mouse. Scale 1
is headless_match_test's run under weston, which offers no scale between
whole ones."""

import unittest

from drive import expect
from drive import harness as h


class CrispTest(unittest.TestCase):
    def test_crisp_at_scale_2(self):
        with h.Session(wayland=True, scale=2) as s:
            _, hide = s.paint_and_compare(self, h.HELPERS[0], "wayland-scale-2")
            self.assertEqual(expect.crisp(s.device, 2 * h.SIZE, hide)[:5], [])


if __name__ == "__main__":
    h.main()
