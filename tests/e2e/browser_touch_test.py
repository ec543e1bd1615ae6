"""The page on a phone or tablet, by touch alone: it fits the screen at
scale 1, upright and turned, with a margin round the field, the controls at
the bottom of an upright screen, none alone on a row; a finger paints
exactly the cells under it and scrolls nothing; the controls choose sand
and water, and pick a type back from the field; no cell of the fitted field
holds a blend; the browser's gestures stay out of the way, and a thumb
resting beside the field leaves it to the finger that lands on it; bad
input leaves nothing held; on the smallest screens every control is within
reach. Chromium emulates the devices
(Emulation.setDeviceMetricsOverride, real touch events), Firefox gets a
coarse pointer and BiDi touch pointers; WebKit's MiniBrowser gets no touch
from X."""

import time
import unittest

from drive import browser as b
from drive.browser import BOXES, NAV, check_layout, controls
from drive.expect import COLOURS, GREY, SAND, WATER, WHITE, cellof, crisp, pointer

PHONES = [(390, 844, 3), (360, 640, 2), (844, 390, 3), (768, 1024, 2)]
# A small phone turned, with the browser's bars, and a narrow one: all
# fits. Smaller still, the page scrolls to what does not.
SMALL = [(568, 232, 2), (240, 480, 2)]
SMALLER = [(568, 200, 2), (200, 300, 2)]


def shown(p):
    """The type the controls show as selected, and the checked type control."""
    return p.js("[document.querySelector('#selected span').textContent,"
                " [...document.querySelectorAll('[aria-checked=true]')].map(e => e.textContent.trim())]")


def finger(p, points, colour=GREY):
    """A finger's stroke through field positions, waiting at each until its
    cell shows `colour`; the positions it went through (p.reach)."""
    points = [p.reach(*at) for at in points]
    p.touch("touchStart", *points[0])
    for x, y in points:
        p.touch("touchMove", x, y)
        if cellof(x, y):
            p.wait_cell(x, y, colour)
    p.touch("touchEnd", *points[-1])
    return points


class TouchTest(unittest.TestCase):
    def setUp(self):
        if b.Page.engine == "webkit":
            self.skipTest("WebKit's MiniBrowser gets no touch from X")

    def check_fits(self, p):
        width, height, scale = p.phone
        self.assertEqual(p.js("[innerWidth, innerHeight, visualViewport.scale, devicePixelRatio]"),
                         [width, height, 1, scale], "laid out at the screen's width, not zoomed")
        self.assertEqual(p.js("[document.documentElement.scrollWidth, document.documentElement.scrollHeight]"),
                         [width, height], "the page scrolls")
        boxes = p.js(BOXES)
        for x, y, w, h, name in boxes:
            self.assertTrue(x >= 0 and y >= 0 and x + w <= width + 0.01 and y + h <= height + 0.01,
                            f"{name} at {(x, y, w, h)} is cut")
        (fx, fy, side, _, _), rest = boxes[0], boxes[1:]
        names = [name for *_, name in rest]
        self.assertEqual(names, ["empty", "wall", "sand", "water", "oil", "salt", "plant", "fire", "pick",
                                 "new", "selected", names[-1]])
        buttons = rest[:-2]
        for x, y, w, h, name in buttons:
            self.assertGreaterEqual(min(w, h), 44, f"{name} is {w} x {h}")
        self.assertIn("finger", names[-1])
        check_layout(self, p)
        nav = p.js(NAV)
        # A margin a thumb can rest on, all round.
        self.assertGreaterEqual(min(fx, fy, width - fx - side, height - fy - side), 7.99, "no margin")
        if height > width:
            self.assertGreaterEqual(side, 0.8 * width)
            self.assertLessEqual(abs(fx + side / 2 - width / 2), 0.5, "the field is off centre")
            # The field at the top, the controls as wide as it at the
            # bottom, where thumbs reach them.
            self.assertLessEqual(fy, 8.01, "a band above the field")
            self.assertTrue(nav[0] <= fx + 0.01 and nav[0] + nav[2] >= fx + side - 0.01,
                            "controls narrower than the field")
            self.assertGreaterEqual(nav[1] + nav[3], height - 8.01, "the controls are not at the bottom")
            room = min(width, height - nav[3] - 12) - 16
        else:
            room = min(height, width - nav[2] - 12) - 16
        # As large as the room allows: cells whole quarters of a page pixel
        # across, at most a fifth smaller than the largest that would fit.
        most = (room * scale // 64) * 64 / scale
        self.assertGreaterEqual(side, 0.8 * most - 0.01, "the field is smaller than the screen allows")
        # Every cell a whole number of device pixels, on whole device pixels.
        n = side * scale
        self.assertAlmostEqual(n / 64, round(n / 64), places=3)
        # The canvas takes its size as it is next drawn, at the browser's
        # next frame: a busy machine may not have drawn it yet.
        b.poll(lambda: p.js("document.getElementById('field').width") == round(n), f"a canvas {round(n)} wide")
        self.assertAlmostEqual(fx * scale, round(fx * scale), places=3)
        self.assertAlmostEqual(fy * scale, round(fy * scale), places=3)

    def check_crisp(self, p, hide):
        data = p.grab_device()
        n = round(p.box[2] * p.scale)
        self.assertEqual(crisp(data, n, hide), [])

    def test_fits_and_a_finger_paints_exactly_its_cells_crisply(self):
        for phone in PHONES:
            with self.subTest(phone=phone), b.Page(phone=phone) as p:
                self.check_fits(p)
                p.js("window.moved = []; addEventListener('scroll', () => moved.push(scrollY))")
                stroke = finger(p, [(40, 300), (48, 308), (100, 310), (300, 200), (505, 505)])
                # The drawn pointer leaves the field with the finger.
                painted = {cellof(x, y): GREY for x, y in stroke}
                p.wait(lambda f: f.field() == painted, "the pointer to leave with the finger")
                self.assertEqual(p.js("[scrollX, scrollY, visualViewport.scale, moved.length]"), [0, 0, 1, 0])
                self.check_crisp(p, {})

    def test_the_smallest_screens_keep_every_control_within_reach(self):
        for phone in SMALL + SMALLER:
            with self.subTest(phone=phone), b.Page(phone=phone) as p:
                if phone in SMALL:
                    self.check_fits(p)
                    continue
                # Nothing above or left of the page's start, where no
                # scroll reaches.
                for x, y, w, h, name in p.js(BOXES):
                    self.assertTrue(x >= 0 and y >= 0, f"{name} at {(x, y, w, h)} is out of reach")

    def test_turned_while_it_runs_fits_again_and_keeps_the_field(self):
        with b.Page(phone=PHONES[0]) as p:
            stroke = finger(p, [(100, 100), (108, 100)])
            # Turned in the middle of a stroke: it goes on, and ends.
            start = p.reach(200, 200)
            p.touch("touchStart", *start)
            p.wait_cell(*start, GREY)
            p.turn(844, 390, 3)
            b.poll(lambda: p.js("innerWidth") == 844, "the page to turn")
            time.sleep(0.3)
            p.refind()
            end = p.reach(208, 208)
            p.touch("touchMove", *end)
            p.touch("touchEnd", *end)
            self.check_fits(p)
            # Painted before the turn, and the pointer gone with the
            # finger (Firefox cancels a touch that a turn interrupts).
            painted = {cellof(*at): GREY for at in [*stroke, start]}
            frame = p.wait(lambda f: None not in f.field().values() and painted.items() <= f.field().items(),
                           "the stroke and no pointer after turning")
            seen = frame.field()
            self.assertLessEqual(set(painted.items()) - set(seen.items()), set())
            self.assertLessEqual(set(seen) - set(painted) - {cellof(*end)}, set(), "painted elsewhere")
            self.check_crisp(p, {})

    def test_controls_choose_sand_and_water_and_pick_a_type_back(self):
        with b.Page(phone=PHONES[1]) as p:
            self.assertEqual(shown(p), ["wall", ["wall"]])
            c = controls(p)
            p.tap(*c["sand"])
            b.poll(lambda: shown(p) == ["sand", ["sand"]], "sand to be shown chosen")
            finger(p, [(100, 60), (140, 60)], COLOURS[SAND])
            p.tap(*c["water"])
            b.poll(lambda: shown(p) == ["water", ["water"]], "water to be shown chosen")
            finger(p, [(300, 60), (340, 60)], COLOURS[WATER])
            # A wall to pick back.
            p.tap(*c["wall"])
            finger(p, [(400, 300)])
            p.tap(*c["sand"])
            b.poll(lambda: shown(p)[0] == "sand", "sand again")
            p.tap(*c["pick"])
            self.assertEqual(p.js("document.getElementById('pick').getAttribute('aria-pressed')"), "true")
            p.touch("touchStart", 400, 300)
            p.touch("touchEnd", 400, 300)
            b.poll(lambda: shown(p) == ["wall", ["wall"]], "the wall to be picked")
            self.assertEqual(p.js("document.getElementById('pick').getAttribute('aria-pressed')"), "false")
            # The pick painted nothing, and the next touch paints wall again.
            finger(p, [(20, 400)])
            # A type chosen while pick is on ends the pick: the next touch
            # paints it.
            p.tap(*c["pick"])
            p.tap(*c["water"])
            self.assertEqual(p.js("document.getElementById('pick').getAttribute('aria-pressed')"), "false")
            finger(p, [(200, 200)], COLOURS[WATER])

    def test_gestures_and_bad_input_leave_nothing_held(self):
        if b.Page.engine != "chromium":
            self.skipTest("several fingers and cancels: through the DevTools protocol only")
        with b.Page(phone=PHONES[0]) as p:
            p.js("window.menus = []; addEventListener('contextmenu', e => menus.push(e.defaultPrevented))")
            c = controls(p)
            css = p.css
            # A long press on the field: no menu, no callout, no selection.
            p.touches("touchStart", {0: css(60, 60)})
            time.sleep(1.2)
            p.touches("touchEnd", {})
            self.assertNotIn(False, p.js("menus"))
            self.assertEqual(p.js("getSelection().toString()"), "")
            # A double tap beside the controls zooms nothing.
            for _ in range(2):
                p.tap(c["pick"][0], c["pick"][1] + 60)
            p.tap(*c["pick"])
            p.tap(*c["pick"])  # on, then off again
            time.sleep(0.5)
            self.assertEqual(p.js("visualViewport.scale"), 1)
            # A thumb resting on the margin, on a control, or broad and just
            # beside, above or under the field, which it touches, while
            # another finger paints: the finger whose middle lands on the
            # field paints.
            x, y, side, _ = p.box
            rests = [(2, c["pick"][1] + 40), c["wall"], (x - 3, y + 200), (x + 100, y - 6),
                     (x + 100, y + side + 4)]
            for n, rest in enumerate(rests):
                with self.subTest(thumb=rest):
                    at = (60, 120 + 40 * n)
                    p.touches("touchStart", {5: rest}, radius=20)
                    p.touches("touchStart", {5: rest, 0: css(*at)}, radius=20)
                    p.wait_cell(*at, GREY)
                    p.touches("touchEnd", {})
            # A second and a third finger neither paint nor move the
            # pointer; a tap on a control during a stroke chooses, and the
            # stroke goes on with the choice.
            p.touches("touchStart", {0: css(100, 200)})
            p.wait_cell(100, 200, GREY)
            p.touches("touchStart", {0: css(100, 200), 1: css(300, 300)})
            p.touches("touchStart", {0: css(100, 200), 1: css(300, 300), 2: css(400, 100)})
            p.touches("touchMove", {0: css(108, 200), 1: css(310, 300), 2: css(410, 100)})
            p.wait_cell(108, 200, GREY)
            p.touches("touchEnd", {1: css(310, 300), 2: css(410, 100)})
            p.touches("touchStart", {0: css(108, 200), 3: c["sand"]})
            p.touches("touchEnd", {3: c["sand"]})
            b.poll(lambda: shown(p)[0] == "sand", "sand chosen during the stroke")
            p.touches("touchMove", {0: css(116, 200)})
            p.wait_cell(116, 200, COLOURS[SAND])
            # Cancelled by the browser: let go, nothing stuck.
            p.touches("touchCancel", {})
            time.sleep(0.3)
            frame = p.grab()
            self.assertIsNone(frame.field(pointer(116, 200, WHITE)).get(cellof(300, 300)))
            # A stroke that leaves the field ends there; the next touch
            # paints only its own cell.
            p.touches("touchStart", {0: css(200, 500)})
            p.touches("touchMove", {0: css(200, 560)})
            p.touches("touchMove", {0: css(200, 700)})
            p.touches("touchEnd", {})
            p.tap(*css(400, 400))
            time.sleep(0.3)
            cells = p.grab().field(pointer(400, 400, WHITE))
            self.assertNotIn(cellof(300, 300), cells, "a second finger painted")
            self.assertNotIn(cellof(410, 100), cells, "a third finger painted")
            self.assertEqual(p.js("[scrollX, scrollY, visualViewport.scale]"), [0, 0, 1])

    def test_a_pen_paints_and_its_barrel_button_picks(self):
        if b.Page.engine != "chromium":
            self.skipTest("Firefox's BiDi has no pen")
        with b.Page(phone=PHONES[0]) as p:
            for x in (60, 68):
                p.touch("touchStart" if x == 60 else "touchMove", x, 100, "pen")
                p.wait_cell(x, 100, GREY)
            p.touch("touchEnd", 68, 100, "pen")
            p.tap(*controls(p)["water"])
            b.poll(lambda: shown(p)[0] == "water", "water chosen")
            p.at = (60, 100)
            p.held = 2
            p._mouse("mousePressed", "right", pointerType="pen", clickCount=1)
            p.held = 0
            p._mouse("mouseReleased", "right", pointerType="pen", clickCount=1)
            b.poll(lambda: shown(p) == ["wall", ["wall"]], "the pen's barrel button to pick")


if __name__ == "__main__":
    b.main()
