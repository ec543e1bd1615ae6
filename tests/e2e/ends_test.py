"""What ends the program from outside while it runs: its display going
away, its window destroyed or its connection killed by another client, and
the signals that ask a program to stop. Each time it ends by itself,
promptly, with exactly one line on stderr and a status that is not 0: only
a user's close request gives 0 (the window test). A pipe with room for a
page takes the line whole; where stderr cannot take it, a pipe that stays
full or whose reader has gone, the line is lost, never the end or its
status. A display that merely pauses is waited for."""

import os
import re
import signal
import time
import unittest

from drive import harness as h

LOST = "grainpit: lost the display: "


def end_display(s):
    """Ends the display server, X's or the compositor."""
    s.end_display()


SIGNALS = [(f"SIG{name}", lambda s, n=number: s.proc.send_signal(n), -number, f"grainpit: ended by SIG{name}")
           for name, number in (("TERM", signal.SIGTERM), ("INT", signal.SIGINT), ("HUP", signal.SIGHUP))]


class EndsTest(unittest.TestCase):
    # case | window manager | what ends it | status | the line, with the display's name
    X_CASES = [
        ("X server ended", True, end_display, 1,
         LOST + "the X server of display {display} closed the connection"),
        ("X server ended, no window manager", False, end_display, 1,
         LOST + "the X server of display {display} closed the connection"),
        ("window destroyed", True, lambda s: s.xdo("windowclose", s.wid), 1,
         LOST + "the window on X display {display} was destroyed from outside"),
        ("connection killed", True, lambda s: s.run(["xkill", "-id", s.wid]), 1,
         LOST + "the X server of display {display} closed the connection"),
        *[(what, True, end, status, line) for what, end, status, line in SIGNALS],
    ]
    WAYLAND_CASES = [
        ("weston ended", True, end_display, 1, LOST + "the Wayland compositor of grainpit closed the connection"),
        *[(what, True, end, status, line) for what, end, status, line in SIGNALS],
    ]

    # On every display. case | stderr | environment | what ends it | status |
    # what the pipe takes after what it held (None: it is not read).
    # With LIBGL_DEBUG=verbose libGL says something during start-up, which
    # is passed on at the first frame, into the pipe as well.
    VERBOSE = {"LIBGL_DEBUG": "verbose"}
    STDERR_CASES = [
        *[(f"{what}, stderr a full pipe", h.full_pipe, {}, end, status, None) for what, end, status, _ in SIGNALS],
        *[(f"{what}, stderr a pipe with room for a page", h.one_page_pipe, {}, end, status, line + "\n")
          for what, end, status, line in SIGNALS],
        ("SIGTERM, stderr's reader gone", h.gone_pipe, VERBOSE, SIGNALS[0][1], -signal.SIGTERM, None),
        ("display ended, stderr's reader gone", h.gone_pipe, VERBOSE, end_display, 1, None),
    ]

    def check_end(self, s, end, status):
        """Ends the running program after a stroke through its window, and
        checks how it ended; returns what it said."""
        s.stroke([(100, 100), (140, 100)])
        start = time.monotonic()
        end(s)
        # A generous limit: the point is that it ends by itself, not how fast.
        self.assertEqual(s.wait_exit(timeout=10), status)
        said = s.said()
        print(f"  ended in {time.monotonic() - start:.2f} s: {said!r}")
        return said

    def test_ends_by_itself_with_one_line(self):
        for what, wm, end, status, line in self.WAYLAND_CASES if h.WAYLAND else self.X_CASES:
            with self.subTest(what), h.Session(wm=wm) as s:
                said = self.check_end(s, end, status)
                pattern = re.escape(line.format(display=s.env.get("DISPLAY")))
                self.assertRegex(said, f"^{pattern}\n$")

    def test_stderr_that_takes_no_line_costs_no_end(self):
        for what, pipe, env, end, status, line in self.STDERR_CASES:
            r, w = pipe()
            try:
                with self.subTest(what), h.Session(stderr=w, env=env) as s:
                    self.assertEqual(self.check_end(s, end, status), "")  # on stdout
                    if line is not None:
                        os.set_blocking(r, False)
                        self.assertEqual(os.read(r, 1 << 20).lstrip(b"."), line.encode())
            finally:
                for fd in (r, w):
                    if fd is not None:
                        os.close(fd)

    def test_signals_together_give_one_line(self):
        """Signals sent together, as a logout sends them: the first one
        ends the program, and only its line is said."""
        for which in (signal.SIGTERM, signal.SIGINT), (signal.SIGHUP, signal.SIGTERM), \
                     (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            names = "+".join(signal.Signals(n).name for n in which)
            with self.subTest(names), h.Session() as s:
                for n in which:
                    s.proc.send_signal(n)
                status = s.wait_exit(timeout=10)
                self.assertIn(-status, which)
                self.assertEqual(s.said(), f"grainpit: ended by {signal.Signals(-status).name}\n")

    def test_a_display_that_pauses_is_waited_for(self):
        """Only start-up has a deadline (ten seconds): once the first frame
        is shown, a display stopped for longer keeps the program waiting, as
        every program waits, and it carries on when the display answers."""
        with h.Session() as s:
            s.end_display(signal.SIGSTOP)
            time.sleep(12)
            s.end_display(signal.SIGCONT)
            s.stroke([(100, 100), (140, 100)])
            self.assertEqual(s.said(), "")


if __name__ == "__main__":
    h.main()
