"""The window: its title, size and place, a black first picture, and the
process ending with status 0 when the window is closed."""

import unittest

from drive import harness as h
from drive import wayland


class WindowTest(unittest.TestCase):
    # An odd screen size tells a centred client from a centred frame and
    # checks the rounding; each case closes the window another way.
    CASES = [
        ((1280, 1024), "alt+F4", lambda s: s.xdo("key", "alt+F4")),
        ((1023, 767), "window manager close", lambda s: s.run(["wmctrl", "-i", "-c", s.wid])),
    ]

    # Under Wayland there is no window manager to ask and weston has no
    # closing shortcut: the close button of the frame the program draws.
    WAYLAND_CASES = [((1024, 680), "close button", lambda s: s.click_close())]

    def test_window_opens_centred_and_black_and_closes_cleanly(self):
        for (width, height), how, close in self.WAYLAND_CASES if h.WAYLAND else self.CASES:
            with self.subTest(screen=(width, height), close=how), h.Session(screen=(width, height)) as s:
                if s.wayland:
                    self.check_placed(s)
                else:
                    self.check_x11_window(s, width, height)
                # The X pointer has stayed outside: no movement yet, so the
                # drawn pointer sits at (0, 0), filled with wall, over an
                # empty field.
                self.assertEqual(s.grab().diff(h.pointer(0, 0, h.GREY)), [])
                # No other key does anything: the window stays, and frames
                # go on after these showing nothing new.
                s.activate(s.wid)
                s.xdo("key", "Escape", "q", "space", "Return")
                frame = s.visit((100, 100), (120, 120))
                self.assertEqual(frame.diff(h.pointer(120, 120, h.GREY)), [])
                self.assertTrue(s.alive())
                close(s)
                self.assertEqual(s.wait_exit(), 0)

    def check_x11_window(self, s, width, height):
        self.assertEqual(s.xdo("getwindowname", s.wid).strip(), "Grainpit")
        self.assertEqual(s.geometry(), (width // 2 - 256, height // 2 - 256, 512, 512))
        # What the window manager offers for it: closing and minimising,
        # neither resizing nor maximising.
        actions = s.run(["xprop", "-id", s.wid, "_NET_WM_ALLOWED_ACTIONS"])
        for action, offered in (("CLOSE", True), ("MINIMIZE", True), ("RESIZE", False),
                                ("MAXIMIZE_HORZ", False), ("MAXIMIZE_VERT", False)):
            self.assertEqual(f"_NET_WM_ACTION_{action}," in actions + ",", offered, action)

    def check_placed(self, s):
        """A Wayland program cannot choose its place, so there is no centring
        to check: the compositor chose, and the whole window, its title bar
        included, is on the output, its client 512 logical pixels a side."""
        x, y = s.placed
        side, (width, height) = h.SIZE * s.scale, (s.scale * n for n in s.screen)
        self.assertTrue(0 <= x <= width - side and s.scale * wayland.TITLE <= y <= height - side, s.placed)
        self.assertNotEqual(s.screenshot(x, y - 1, side, 1), bytes(3 * side), "no frame above the client")


if __name__ == "__main__":
    h.main()
