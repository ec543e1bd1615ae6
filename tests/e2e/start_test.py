"""How start-up meets a display that goes away or stops answering while the
program starts: it ends by itself with exactly one line and status 1, or,
where the desktop names an X display too, takes that one; never a crash, a
library's own lines or a wait for good. Also how it starts with its
standard descriptors closed."""

import os
import signal
import time
import unittest

import harness as h

# Seconds into start-up; the later ones fall after the first frame.
MOMENTS = (0.02, 0.05, 0.1, 0.2, 0.35, 0.6)
ENDED = r"^grainpit: (cannot open the window|lost the display): [^\n]+\n$"


class StartTest(unittest.TestCase):
    def ended(self, s, line=ENDED):
        # Generous: a stalled start-up is given ten seconds.
        status = s.wait_exit(timeout=20)
        said = s.said()
        print(f"  {status}: {said!r}")
        self.assertEqual(status, 1, said)
        self.assertRegex(said, line)

    def test_x_server_ends_during_start_up(self):
        if h.WAYLAND:
            self.skipTest("an X server's end")
        for moment in MOMENTS * 2:
            with self.subTest(f"X server killed {moment} s in"), h.Session(start=False) as s:
                s.launch()
                time.sleep(moment)
                s.end_display(signal.SIGKILL)
                self.ended(s)

    def test_compositor_stops_or_ends_during_start_up(self):
        if not h.WAYLAND:
            self.skipTest("a Wayland compositor's end")
        with self.subTest("frozen before the start"), h.Session(start=False) as s:
            s.end_display(signal.SIGSTOP)
            s.launch()
            self.ended(s, "^grainpit: cannot open the window: the Wayland display grainpit does not answer\n$")
            s.end_display(signal.SIGKILL)
        with self.subTest("frozen before the start, X named too"), h.Session(start=False) as s:
            s.end_display(signal.SIGSTOP)
            s.launch({"DISPLAY": s.env["DISPLAY"]})
            h.poll(s._find_window, "the window on X")
            s.end_display(signal.SIGKILL)
        for moment in MOMENTS:
            with self.subTest(f"killed {moment} s in"), h.Session(start=False) as s:
                s.launch()
                time.sleep(moment)
                s.end_display(signal.SIGKILL)
                self.ended(s)
            with self.subTest(f"frozen {moment} s in, killed half a second later"), h.Session(start=False) as s:
                s.launch()
                time.sleep(moment)
                s.end_display(signal.SIGSTOP)
                time.sleep(0.5)
                s.end_display(signal.SIGKILL)
                self.ended(s)

    def test_closed_descriptors_stay_the_programs_own(self):
        if h.WAYLAND:
            self.skipTest("the same on X")
        with h.Session(start=False) as s:
            s.program = ["sh", "-c", 'exec "$@" <&- >&- 2>&-', "sh", *s.program]
            s.launch()
            h.poll(s._find_window, "the window")
            # Until its first frame, stderr is a file of the program's own
            # that holds what libraries say meanwhile.
            h.poll(lambda: [os.readlink(f"/proc/{s.proc.pid}/fd/{fd}") for fd in (0, 1, 2)] == ["/dev/null"] * 3,
                   "descriptors 0 to 2 on /dev/null")
            s.proc.send_signal(signal.SIGTERM)
            self.assertEqual(s.wait_exit(), -signal.SIGTERM)


if __name__ == "__main__":
    h.main()
