"""What ends the program from outside while it runs: its display going
away, its window destroyed or its connection killed by another client, and
the signals that ask a program to stop. Each time it ends by itself,
promptly, with exactly one line on stderr and a status that is not 0: only
a user's close request gives 0 (the window test)."""

import re
import signal
import time
import unittest

import harness as h

LOST = "grainpit: lost the display: "


SIGNALS = [(f"SIG{name}", lambda s, n=number: s.proc.send_signal(n), -number, f"grainpit: ended by SIG{name}")
           for name, number in (("TERM", signal.SIGTERM), ("INT", signal.SIGINT), ("HUP", signal.SIGHUP))]


class EndsTest(unittest.TestCase):
    # case | window manager | what ends it | status | the line, with the display's name
    X_CASES = [
        ("X server ended", True, h.Session.end_display, 1,
         LOST + "the X server of display {display} closed the connection"),
        ("X server ended, no window manager", False, h.Session.end_display, 1,
         LOST + "the X server of display {display} closed the connection"),
        ("window destroyed", True, lambda s: s.xdo("windowclose", s.wid), 1,
         LOST + "the window on X display {display} was destroyed from outside"),
        ("connection killed", True, lambda s: s.run(["xkill", "-id", s.wid]), 1,
         LOST + "the X server of display {display} closed the connection"),
        *[(what, True, end, status, line) for what, end, status, line in SIGNALS],
    ]
    # Ending the compositor races with the frame loop: a program that loses
    # that race ends with status 0, as if closed, or spins for good inside
    # the event pump on the dead connection. Ten tries give the race room
    # to show.
    WAYLAND_CASES = [
        *[(f"weston ended, try {n}", True, h.Session.end_display, 1,
           LOST + "the Wayland compositor of grainpit closed the connection ({why})")
          for n in range(1, 11)],
        *[(what, True, end, status, line) for what, end, status, line in SIGNALS],
    ]

    def check_end(self, s, end, status, line):
        """Ends the running program after a stroke through its window, and
        checks how it ended."""
        s.stroke([(100, 100), (140, 100)])
        start = time.monotonic()
        end(s)
        # A generous limit: the point is that it ends by itself, not how fast.
        self.assertEqual(s.wait_exit(timeout=10), status)
        said = s.said()
        print(f"  ended in {time.monotonic() - start:.2f} s: {said!r}")
        # The system's reason for a dead socket varies with the moment.
        pattern = re.escape(line.format(display=s.env.get("DISPLAY"), why="@")).replace("@", ".+")
        self.assertRegex(said, f"^{pattern}\n$")

    def test_signals_together_give_one_line(self):
        """Signals sent together, as a logout sends them: the first one
        ends the program, and only its line is said."""
        pairs = [(signal.SIGTERM, signal.SIGINT), (signal.SIGHUP, signal.SIGTERM),
                 (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)]
        for which in pairs * 2:
            names = "+".join(signal.Signals(n).name for n in which)
            with self.subTest(names), h.Session() as s:
                for n in which:
                    s.proc.send_signal(n)
                status = s.wait_exit(timeout=10)
                self.assertIn(-status, which)
                self.assertEqual(s.said(), f"grainpit: ended by {signal.Signals(-status).name}\n")

    def test_ends_by_itself_with_one_line(self):
        for what, wm, end, status, line in self.WAYLAND_CASES if h.WAYLAND else self.X_CASES:
            with self.subTest(what), h.Session(wm=wm) as s:
                self.check_end(s, end, status, line)


if __name__ == "__main__":
    h.main()
