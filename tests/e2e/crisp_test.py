"""Crisp on a scaled Wayland output: under weston at output scale 2 the
client is 1024 device pixels (the harness finds it only so), and under sway
at 150 % 768, each cell a block of 8·s x 8·s device pixels in one colour,
with no colour the frame does not hold; and the device pixel at the centre
of each client pixel gives grainpit-sim's frame of the same field, painted
through the mouse. Scale 1 is headless_match_test's run under weston."""

import unittest

import expect
import harness as h
import sway


class CrispTest(unittest.TestCase):
    def test_crisp_at_scale_2(self):
        with h.Session(wayland=True, scale=2) as s:
            _, hide = s.paint_and_compare(self, h.HELPERS[0], "wayland-scale-2")
            self.assertEqual(expect.crisp(s.device, 2 * h.SIZE, hide)[:5], [])

    def test_crisp_at_150_percent_under_sway(self):
        # A fractional scale, which weston does not offer.
        with sway.SwaySession(h.PROGRAM[-1], mode=(1920, 1440), scale=1.5) as s:
            _, hide = s.paint_and_compare(self, h.HELPERS[0], "sway-150")
            self.assertEqual(expect.crisp(s.device, s.pixels, hide)[:5], [])


if __name__ == "__main__":
    h.main()
