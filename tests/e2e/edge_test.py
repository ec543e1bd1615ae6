"""The field's edges and corners: a drag that leaves the window keeps
reporting the pointer, so positions -7 to 7 address the first column (or
row) and 504 to 511 the last, and farther out nothing; a left drag paints
and a right release picks there alike."""

import unittest

from drive import harness as h


class EdgeTest(unittest.TestCase):
    def test_edges_and_corners_paint_and_pick(self):
        with h.Session() as s:
            s.edges(self)


if __name__ == "__main__":
    h.main()
