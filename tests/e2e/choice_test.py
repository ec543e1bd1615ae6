"""Which display the program takes when the desktop names both an X and a
Wayland display, as a Wayland desktop with XWayland does: the Wayland one,
where the window is crisp at every output scale; X when no Wayland
compositor answers."""

import subprocess
import tempfile
import unittest

from drive import harness as h


class ChoiceTest(unittest.TestCase):
    def test_wayland_first_and_x_when_no_compositor_answers(self):
        with self.subTest("both answer"), h.Session(wayland=True, xwayland=True) as s:
            self.assertIn("DISPLAY", s.penv)
            # A Wayland window, so XWayland's X server, which answers, has
            # none of that name.
            found = subprocess.run(["xwininfo", "-display", s.penv["DISPLAY"], "-name", "Grainpit"],
                                   env=s.env, capture_output=True, text=True, timeout=h.TIMEOUT)
            self.assertIn('No window with name "Grainpit"', found.stderr)
            s.stroke([(100, 100), (300, 200)])
        with tempfile.TemporaryDirectory() as run:
            gone = {"WAYLAND_DISPLAY": "grainpit-gone", "XDG_RUNTIME_DIR": run}
            with self.subTest("no Wayland compositor"), h.Session(wayland=False, env=gone) as s:
                s.stroke([(100, 100), (300, 200)])  # in the X window the harness found


if __name__ == "__main__":
    h.main()
