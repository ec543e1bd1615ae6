"""The page as a player meets it: titled Grainpit, black, the field as large
as the window allows in the middle, its edge shown, its controls as wide as
it and short lines under them, nothing cut in a narrow window, a black
first frame with the drawn pointer and no system pointer (sharp cells on a
dense screen are browser_match_test's); keys do nothing and the browser
keeps its own; the wheel over the field never scrolls the page; a frame
like the one shown is not drawn again."""

import unittest

from drive import browser as b
from drive.browser import check_layout
from drive.expect import GREY, pointer


def outside(width, height, data, boxes):
    """Pixels of an RGB screenshot that are not black and lie in none of the
    boxes (x0, y0, x1, y1), at most 10 of them."""
    out = []
    for y in range(height):
        row = data[3 * width * y:3 * width * (y + 1)]
        if row.count(0) == len(row):
            continue
        for x in range(width):
            if row[3 * x:3 * x + 3] != b"\0\0\0" and not any(
                    x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in boxes):
                out.append((x, y, tuple(row[3 * x:3 * x + 3])))
                if len(out) == 10:
                    return out
    return out


class PageTest(unittest.TestCase):
    # Windows and the least field each shows: a desktop's, one whose
    # centre lies between two pixels, and narrow ones, where the field
    # shrinks to fit.
    WINDOWS = [((1920, 1080), 896), ((1280, 800), 640), ((1023, 767), 576), ((480, 800), 384), ((360, 640), 256)]

    def test_title_field_as_large_as_fits_first_frame_and_nothing_else(self):
        for window, least in self.WINDOWS:
            with self.subTest(window=window), b.Page(window=window) as p:
                self.assertEqual(p.js("document.title"), "Grainpit")
                width, height = p.js("[innerWidth, innerHeight]")
                below = p.js("(r => [Math.floor(r.left), Math.floor(r.top), Math.ceil(r.right), Math.ceil(r.bottom)])"
                             "(document.getElementById('controls').getBoundingClientRect())")
                # The field and the controls under it, as wide as it,
                # centred together, all in view; every cell a whole number
                # of device pixels, as many as fit.
                side = p.box[2]
                self.assertEqual(p.box[3], side)
                self.assertGreaterEqual(side, least)
                self.assertEqual(side % 64, 0)
                self.assertLessEqual(abs(p.box[0] - (width - side) / 2), 0.5)
                self.assertLessEqual(abs(p.box[1] - (height - below[3])), 1.5, (p.box, below, height))
                self.assertLessEqual(abs(below[0] - p.box[0]) + abs(below[2] - p.box[0] - side), 2, "not as wide")
                self.assertEqual(p.js("[document.documentElement.scrollWidth, document.documentElement.scrollHeight]"),
                                 [width, height], "the page scrolls")
                room = min(width - 32, height - 30 - (below[3] - below[1]))
                self.assertGreater(side + 64, room, "the field is smaller than the window allows")
                self.assertEqual(p.js("(c => [c.width, c.height])(document.getElementById('field'))"),
                                 [side, side])
                check_layout(self, p)
                # No movement yet: the drawn pointer at (0, 0), filled with
                # wall, over an empty field (each of its pixels shown where
                # the field has a device pixel for each); the system
                # pointer hidden.
                if side * p.scale >= 512:
                    self.assertEqual(p.grab().diff(pointer(0, 0, GREY)), [])
                self.assertEqual(p.js("getComputedStyle(document.getElementById('field')).cursor"), "none")

                # Short lines of text under the controls, and nothing but
                # the field, its edge and the controls shows on the black
                # page; the edge is lit all round.
                line = p.js("(e => [e.innerText, e.getBoundingClientRect().top])"
                            "(document.querySelector('#controls .mouse'))")
                self.assertLess(len(line[0]), 80)
                sw, sh, data = p.pixels()
                self.assertEqual((sw, sh), (width, height))
                x, y = (int(v) for v in p.origin)
                edge = (x - 1, y - 1, x + side + 1, y + side + 1)
                self.assertEqual(outside(sw, sh, data, [edge, below]), [])
                for ex, ey in ((x - 1, y + 200), (x + side, y + 200), (x + 200, y - 1), (x + 200, y + side)):
                    self.assertNotEqual(data[3 * (sw * ey + ex):3 * (sw * ey + ex) + 3], b"\0\0\0", (ex, ey))
                self.assertGreater(line[1], y + side, "the line is not under the field")

    def test_keys_do_nothing_and_stay_the_browsers(self):
        with b.Page() as p:
            p.js("window.keys = []; addEventListener('keydown', e => keys.push(e.defaultPrevented))")
            p.front()
            p.visit((100, 100))
            keys = [("Escape", 27, False), ("q", 81, False), (" ", 32, False), ("Enter", 13, False),
                    ("f", 70, True), ("d", 68, True)]
            for key in keys:
                p.key(*key)
            p.refind()
            # Frames go on and show nothing new; no key was kept from the
            # browser (which may keep a shortcut from the page itself).
            frame = p.visit((120, 120), (140, 130))
            self.assertEqual(frame.diff(pointer(140, 130, GREY)), [])
            seen = p.js("keys")
            self.assertGreaterEqual(len(seen), 4, "the plain keys reached the page")
            self.assertNotIn(True, seen)

    # Each key from the one before, with the control then focused, and the
    # type selected: the eight types are one stop, the arrows move the
    # choice round them and choose it.
    TABS = [("Tab", 9, "wall", "wall"), ("ArrowRight", 39, "sand", "sand"), ("ArrowLeft", 37, "wall", "wall"),
            ("ArrowUp", 38, "empty", "empty"), ("ArrowLeft", 37, "fire", "fire"), ("ArrowDown", 40, "empty", "empty"),
            ("Tab", 9, "pick", "empty"), ("Tab", 9, "new", "empty")]

    def test_the_types_are_one_tab_stop_and_the_arrows_choose(self):
        with b.Page() as p:
            p.front()
            state = ("[document.activeElement.textContent.trim(), document.querySelector('#selected span').textContent,"
                     " [...document.querySelectorAll('#controls [role=radio]')]"
                     ".filter(e => e.tabIndex == 0 || e.getAttribute('aria-checked') == 'true')"
                     ".map(e => [e.textContent.trim(), e.tabIndex, e.getAttribute('aria-checked')])]")
            for key, code, focused, selected in self.TABS:
                with self.subTest(key=key, focused=focused):
                    p.key(key, code)
                    b.poll(lambda: p.js(state)[1] == selected, f"{selected} to be selected")
                    # The selected type alone is checked, and the one stop.
                    self.assertEqual(p.js(state), [focused, selected, [[selected, 0, "true"]]])

    def test_a_frame_like_the_last_is_not_drawn_again(self):
        # The canvas keeps its pixels: while nothing on the field changes
        # the browser draws nothing, and the next change is drawn.
        with b.Page() as p:
            p.js(b.DRAWS)
            for _ in range(2):  # the first time, a draw asked for at start may still come
                start = p.js("draws = 0, grainpitFrames")
                b.poll(lambda: p.js("grainpitFrames") > start + 30, "30 frames")
            self.assertEqual(p.js("draws"), 0)
            self.assertEqual(p.visit((200, 200)).diff(pointer(200, 200, GREY)), [])
            self.assertGreater(p.js("draws"), 0)

    def test_wheel_over_the_field_does_not_scroll_the_page(self):
        # A window too low for the least field: the page can scroll. On a
        # dense screen, where that field shows every pixel.
        with b.Page(window=(900, 300), scale=2) as p:
            self.assertGreater(p.js("document.documentElement.scrollHeight - innerHeight"), 0)
            p.visit((200, 100))
            # Turned towards the user, which scrolls a page down.
            p.wheel(-1)
            p.wheel(-2)
            p.visit((210, 100))
            self.assertEqual(p.js("scrollY"), 0)
            # Beside the field the same wheel scrolls, as on any page.
            p.move(-100, 100)
            p.wheel(-1)
            b.poll(lambda: p.js("scrollY") > 0, "the page to scroll")
            # Ctrl with the wheel over the field stays the browser's zoom.
            p.js("scrollTo(0, 0); window.wheels = []; addEventListener('wheel', e => wheels.push(e.defaultPrevented))")
            p.visit((200, 100))
            p.wheel(1, ctrl=True)
            if p.engine == "webkit":
                # MiniBrowser zooms before the page sees it: another
                # number of the page's pixels fits the window.
                b.poll(lambda: p.js("innerWidth") != 900, "the browser to zoom")
                self.assertEqual(p.js("wheels"), [])
            else:
                # It passes through the page, which leaves it.
                b.poll(lambda: p.js("wheels.length"), "the wheel event")
                self.assertEqual(p.js("wheels"), [False])


if __name__ == "__main__":
    b.main()
