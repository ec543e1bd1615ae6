"""The mouse on the page, exactly as on the desktop (the strokes and the
palette's pixels are browser_match_test's): chosen sand falls, a right
release picks with no context menu, the middle button neither scrolls nor
pastes, a drag off the left edge paints column 0, a pointer that leaves
stays on the edge, the controls under the field choose, pick and start
afresh, and a finger or a pen paints."""

import time
import unittest

from drive import browser as b
from drive.expect import COLOURS, GREY, SAND, WATER, WHITE, cellof, pointer

MIDDLE, RIGHT = 2, 3  # numbered as X does

# What the page's own handlers did with the buttons' default actions,
# recorded once they have run.
RECORD = """window.seen = [];
['contextmenu', 'mousedown', 'auxclick'].forEach(t => document.addEventListener(t,
  e => seen.push([t, e.button, e.defaultPrevented])));"""


def afresh(p, test):
    """Waits until the page's script `test` holds in a new document: the
    page started afresh."""
    def anew():
        try:
            return p.js(test)
        except Exception:  # between the two documents
            return False

    b.poll(anew, "the page to start afresh")


class MouseTest(unittest.TestCase):
    def test_middle_chooses_and_right_picks_with_no_browser_action(self):
        # Sand chosen with the middle button falls and settles; a right
        # release picks; no auto-scroll, paste or context menu on the way.
        with b.Page() as p:
            p.js(RECORD)
            wall_at = (100, 100)
            p.stroke([wall_at])
            p.js("seen.length = 0")
            p.choose(SAND, (300, 200))
            self.assertEqual(p.js("seen"), [["mousedown", 1, True], ["auxclick", 1, True]])
            p.settle_sand((400, 40), (400, 100))
            p.visit(wall_at)
            p.wait_pointer(*wall_at, COLOURS[SAND])
            p.js("seen.length = 0")

            p.down(RIGHT)
            time.sleep(0.3)  # some frames with the button held
            self.assertTrue(p.pointer_at(p.grab(), *wall_at, COLOURS[SAND]), "picked on the press")
            p.up(RIGHT)
            p.wait_pointer(*wall_at, GREY)
            events = p.js("seen")
            self.assertIn(["contextmenu", 2, True], events)
            self.assertTrue(all(prevented for _, _, prevented in events), events)

    def test_edges_and_corners_paint_and_pick(self):
        with b.Page() as p:
            p.edges(self)
            # A drag under the field, across the line of text, selects none.
            y = p.from_page(0, p.js("document.querySelector('#controls .mouse').getBoundingClientRect().top + 6"))[1]
            p.stroke([(40, y), (200, y), (400, y)])
            self.assertEqual(p.js("getSelection().toString()"), "")

    # Hovered, or clicked with the left or the right button, then moved
    # straight out of the field in one move. The right click picks the
    # wall the left one painted, so strokes still paint wall.
    LEAVES = [(None, (500, 300), (540, 300), (511, 300)), (None, (200, 20), (200, -30), (200, 0)),
              (1, (164, 244), (164, -40), (164, 0)), (1, (20, 400), (-40, 400), (0, 400)),
              (RIGHT, (20, 400), (20, 560), (20, 511))]

    def test_a_pointer_that_leaves_is_last_seen_on_the_edge(self):
        # As the desktop's window reports it; but released outside after a
        # drag, the pointer stays out of the field.
        with b.Page() as p:
            for button, inside, outside, edge in self.LEAVES:
                with self.subTest(button=button, outside=outside):
                    p.visit(inside)
                    if button:
                        p.down(button)
                        p.wait_cell(*inside, GREY)
                        p.up(button)
                        # Some frames see the release where it was (a right
                        # one picks there), before the pointer leaves.
                        time.sleep(0.2)
                    p.move(*outside)
                    p.wait_pointer(*edge)
            p.stroke([(20, 100), (-30, 200)])
            time.sleep(0.3)  # some frames after the release
            self.assertFalse(p.pointer_at(p.grab(), 0, 200), "the pointer came back to the edge")

    def test_the_controls_under_the_field_choose_pick_and_start_afresh(self):
        # For every mouse, also one with no middle button: sand chosen by
        # its control paints sand; pick takes it back up; a type chosen
        # while pick is on ends the pick; a new field asks for a second
        # press.
        with b.Page() as p:
            p.press("sand")
            p.stroke([(100, 60), (140, 60)], COLOURS[SAND])
            p.press("wall")
            p.stroke([(300, 300)])
            p.press("water")
            p.press("pick")
            p.visit((300, 300))
            p.down(1)
            time.sleep(0.2)  # a click within one frame leaves no trace
            p.up(1)
            p.wait_pointer(300, 300, GREY)
            p.press("pick")
            p.press("water")
            p.stroke([(200, 200)], COLOURS[WATER])
            p.js("window.before = true")
            p.press("new")
            time.sleep(0.6)  # the second press comes a moment after the question
            self.assertTrue(p.js("window.before"), "one press started afresh")
            p.press("clear?")
            afresh(p, "!window.before && window.grainpitFrames > 0")
            p._started()
            self.assertEqual(p.grab().field(pointer(0, 0, WHITE)), {}, "the new field is not empty")

    # Presses that must not act, each from a page showing "new" and wall:
    # "new" asks once and takes neither the second half of a double-click
    # nor a held key's repeats for the answer; a release is no press on a
    # control where the press began elsewhere.
    def double_click(p):
        p.over("new")
        p.double()

    def held_enter(p):
        p.js("document.getElementById('new').focus()")
        p.key("Enter", 13, repeats=8)

    def dragged(start, end):
        def drag(p):
            if start == "below":  # under the line under the controls
                p.move(200, p.from_page(0, p.js("document.querySelector('#controls .mouse')"
                                                 ".getBoundingClientRect().bottom + 4"))[1])
            else:
                p.over(start)
            p.down(1)
            p.over(end)
            p.up(1)
        return drag

    STRAYS = [("a double-click on new", double_click, "clear?"), ("Enter held on new", held_enter, "clear?"),
              ("pressed below the controls, released on sand", dragged("below", "sand"), "new"),
              ("pressed on sand, released on water", dragged("sand", "water"), "new")]

    def test_a_control_acts_only_on_a_deliberate_press(self):
        with b.Page() as p:
            p.front()
            p.js("window.before = true; addEventListener('beforeunload', () => before = false)")
            new = "document.getElementById('new').textContent"
            for name, act, shown in self.STRAYS:
                with self.subTest(name):
                    b.poll(lambda: p.js(new) == "new", "the question to go")
                    act(p)
                    p.frames(10)  # a type chosen is shown in the frame that takes it
                    self.assertEqual(p.js(f"[{new}, document.querySelector('#selected span').textContent,"
                                          " window.before]"), [shown, "wall", True])
            # A second press of the key, a moment after the question, clears.
            b.poll(lambda: p.js(new) == "new", "the question to go")
            p.js("document.getElementById('new').focus()")
            p.key("Enter", 13)
            self.assertEqual(p.js(new), "clear?")
            time.sleep(0.6)
            p.key("Enter", 13)
            afresh(p, "window.before !== true")

    def test_a_finger_and_a_pen_paint(self):
        with b.Page() as p:
            painted = {}
            for tool, y in [("touch", 300), ("pen", 400)]:
                with self.subTest(tool):
                    stops = [(60, y), (90, y + 10), (130, y + 30)]
                    p.touch("touchStart", *stops[0], tool)
                    for x, y in stops:
                        p.touch("touchMove", x, y, tool)
                        p.wait_cell(x, y, GREY)
                    p.touch("touchEnd", *stops[-1], tool)
                    after = (300, 100)
                    frame = p.visit(after)
                    painted.update({cellof(x, y): GREY for x, y in stops})
                    self.assertEqual(frame.field(pointer(*after, WHITE)), painted)


if __name__ == "__main__":
    b.main()
