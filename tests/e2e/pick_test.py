"""Picking: releasing the right button over a cell selects the cell's type,
which then fills the drawn pointer and is what the left button paints.
And the field lives in the window: sand chosen from the palette and
painted falls and settles on the floor."""

import time
import unittest

from drive import harness as h

RIGHT = 3  # the X button number


class PickTest(unittest.TestCase):
    def test_right_release_picks_the_type_under_the_pointer(self):
        with h.Session() as s:
            wall_at, empty_at = (100, 100), (200, 300)
            s.visit(wall_at)
            s.down(1)
            s.wait_cell(*wall_at, h.GREY)
            s.up(1)

            # Sand from the palette, so that a pick has something to change.
            s.choose(h.SAND, (300, 200))
            s.settle_sand((400, 40), (400, 100))
            s.visit(wall_at)

            # Picks follow the release, not the press.
            before = h.COLOURS[h.SAND]
            for at, picked in ((wall_at, h.GREY), (empty_at, h.BLACK)):
                with self.subTest(at=at):
                    s.visit(at)
                    s.down(RIGHT)
                    time.sleep(0.3)  # some frames with the button held
                    self.assertTrue(s.pointer_at(s.grab(), *at, before), "picked on the press")
                    s.up(RIGHT)
                    s.wait_pointer(*at, picked)
                    before = picked

            # Empty picked: painting erases the wall.
            s.visit(wall_at)
            s.down(1)
            s.wait_cell(*wall_at, h.BLACK)
            s.up(1)
            frame = s.visit(empty_at)
            self.assertTrue(s.pointer_at(frame, *empty_at, h.BLACK))
            left = frame.field(h.pointer(*empty_at, h.WHITE))
            self.assertEqual({c: v for c, v in left.items() if v != h.COLOURS[h.SAND]}, {})


if __name__ == "__main__":
    h.main()
