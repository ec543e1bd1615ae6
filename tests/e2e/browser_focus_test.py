"""Focus lost with the left button held, by showing another tab: the page
reads the button as up from then on, and the next real press paints again
and its release stops painting (no button stays down, no press is
swallowed)."""

import unittest

from drive import browser as b
from drive.expect import GREY, WHITE, cellof, pointer


class FocusTest(unittest.TestCase):
    # The button goes up while the other tab is shown, or only after
    # Grainpit's is shown again.
    CASES = [("released away", True), ("released back", False)]

    def test_a_press_after_focus_changes_paints_and_its_release_stops(self):
        with b.Page() as p:
            # What the page was told, for the failure's message too.
            p.js("window.focuses = []; window.told = [];"
                 "['blur', 'focus'].forEach(t => addEventListener(t, () => { focuses.push(t); told.push(t); }));"
                 "addEventListener('visibilitychange', () => { focuses.push(document.visibilityState); told.push(document.visibilityState); });"
                 "['pointerdown', 'pointermove', 'pointerup', 'pointercancel'].forEach(t => document.getElementById('field')"
                 ".addEventListener(t, e => told.push([t, e.button, e.buttons, Math.round(e.offsetX), Math.round(e.offsetY)])))")
            painted = {}
            for row, (name, release_away) in enumerate(self.CASES):
                with self.subTest(name):
                    y = 100 + 200 * row
                    p1, p2, p3, p4, p5, p6 = ((40 + 80 * k, y) for k in range(6))
                    p.js("told = []")
                    p.front()
                    p.visit(p1)
                    p.down(1)
                    p.wait_cell(*p1, GREY)
                    p.away()
                    if release_away:
                        p.release_away(1)
                    p.front()
                    # Released away, or still held across both changes: p2
                    # is not painted either way.
                    p.visit(p2)
                    if not release_away:
                        p.up(1)
                    p.visit(p3)
                    p.down(1)
                    p.wait_cell(*p3, GREY)
                    p.move(*p4)
                    p.wait_cell(*p4, GREY)
                    p.up(1)
                    frame = p.visit(p5, p6)
                    painted.update({cellof(*at): GREY for at in (p1, p3, p4)})
                    field = frame.field(pointer(*p6, WHITE))
                    self.assertEqual(field, painted, None if field == painted else p.js("told"))
            # The page did lose the focus or was hidden, twice (a headless
            # Firefox only hides it).
            changes = p.js("focuses")
            self.assertEqual(max(changes.count("blur"), changes.count("hidden")), 2, changes)


if __name__ == "__main__":
    b.main()
