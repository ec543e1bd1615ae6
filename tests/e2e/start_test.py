"""How start-up meets a display that goes away or stops answering while the
program starts: it ends by itself with exactly one line and status 1, or,
where the desktop names an X display too, takes that one; never a crash, a
library's own lines or a wait for good. A display that answers is waited
for however slowly the window comes (a slow link, a stop, a window manager
that does not show it yet). A window that cannot open for another reason
says why, after what the failing library said; a crash passes on what the
libraries said and ends by its signal. Also how it starts with its
standard descriptors closed, and a signal at its very start."""

import os
import signal
import subprocess
import time
import unittest

from drive import harness as h

# Seconds into start-up; the later ones fall after the first frame.
MOMENTS = (0.02, 0.05, 0.1, 0.2, 0.35, 0.6)
ENDED = r"^grainpit: (cannot open the window|lost the display): [^\n]+\n$"


def starting(s):
    """Whether the program's start-up is not over: until its first frame,
    its stderr is a file of its own that holds what libraries say."""
    try:
        return os.readlink(f"/proc/{s.proc.pid}/fd/2").startswith("/memfd:")
    except FileNotFoundError:  # it has ended
        return False


def shown(s):
    """Whether the program has shown its first frame: it has reached main
    (its handlers are in place) and left start-up (its stderr is stderr
    again)."""
    try:
        return handled(s, signal.SIGTERM) and not starting(s)
    except (FileNotFoundError, StopIteration):  # it has ended
        return False


def exits(s, seconds):
    """Whether the program ends within seconds."""
    try:
        s.proc.wait(timeout=seconds)
        return True
    except subprocess.TimeoutExpired:
        return False


def loaded(s, library):
    """Whether the program has a library of that name loaded."""
    try:
        with open(f"/proc/{s.proc.pid}/maps") as f:
            return library in f.read()
    except FileNotFoundError:  # it has ended
        return False


def quiet(s):
    """A test for poll: whether the libraries' words held at start-up are
    whole lines, none added since the last call. libGL writes a line's
    prefix and its text apart, and a signal between them cuts a line."""
    last = [None]

    def test():
        try:
            with open(f"/proc/{s.proc.pid}/fd/2", "rb") as f:
                now = f.read() if starting(s) else b""
        except FileNotFoundError:  # it has ended
            now = b""
        done = now.endswith(b"\n") and now == last[0]
        last[0] = now
        return done
    return test


def handled(s, which):
    """Whether the program has its handler of signal `which` in place."""
    with open(f"/proc/{s.proc.pid}/status") as f:
        caught = next(line for line in f if line.startswith("SigCgt:"))
    return bool(int(caught.split()[1], 16) >> (which - 1) & 1)


def stopped(moment):
    """Stops the program `moment` seconds into its start (Ctrl+Z, a
    debugger's breakpoint) and continues it 11 s later, past what was once
    start-up's deadline."""
    def start(s):
        s.launch()
        time.sleep(moment)
        s.proc.send_signal(signal.SIGSTOP)
        time.sleep(11)
        s.proc.send_signal(signal.SIGCONT)
    return start


def stop_wm(s):
    """Stops openbox at a moment it holds no grab of the X server, and
    returns it. Stopped during a grab, it leaves the display answering no
    one else, and start-up rightly ends with "did not answer"."""
    wm = next(p for p in s.procs if p.args[0] == "openbox")

    def still_answering():
        wm.send_signal(signal.SIGSTOP)
        try:
            subprocess.run(["xwininfo", "-root"], env=s.env, capture_output=True, timeout=5, check=True)
            return True
        except subprocess.TimeoutExpired:
            wm.send_signal(signal.SIGCONT)
            time.sleep(0.1)
            return False

    h.poll(still_answering, "openbox stopped with the display answering", h.SLOW)
    return wm


def unshown(s):
    """openbox stopped takes the window's map request and shows nothing for
    12 s: the program waits, as every program waits for its window
    manager, and its window comes once openbox does its work."""
    wm = stop_wm(s)
    s.launch()
    time.sleep(12)
    if shown(s) or not s.alive():
        raise AssertionError(f"not waiting for the window manager ({s.proc.poll()}): {s.said()!r}")
    wm.send_signal(signal.SIGCONT)


def limited(n):
    """The program started with n descriptors allowed."""
    def start(s):
        s.program = ["sh", "-c", f'ulimit -n {n} && exec "$@"', "sh", *s.program]
        s.launch()
    return start


class StartTest(unittest.TestCase):
    def ended(self, s, line=ENDED):
        # Generous: a stalled display is given ten unanswered questions, a
        # second apart by the watch's own turns, which a loaded machine
        # stretches; and a slow display that answers is waited for.
        status = s.wait_exit(timeout=60)
        said = s.said()
        print(f"  {status}: {said!r}")
        self.assertEqual(status, 1, said)
        self.assertRegex(said, line)

    def test_x_server_ends_during_start_up(self):
        if h.WAYLAND:
            self.skipTest("an X server's end")
        for moment in MOMENTS:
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
        # Frozen once the program has its connection, with a backlog that
        # fills with every client's attempt: nothing the start-up waits on
        # may hold it past its deadline. SDL loads EGL only once the
        # compositor has answered, so the freeze comes after the program's
        # first question to it, however busy the machine.
        with self.subTest("frozen once connected, for good"), h.Session(start=False) as s:
            s.launch()
            deadline = time.monotonic() + h.TIMEOUT
            while not loaded(s, "libEGL") and s.alive() and time.monotonic() < deadline:
                time.sleep(0.001)
            s.end_display(signal.SIGSTOP)
            # A frame under way can still be shown with the compositor
            # stopped, and that ends start-up: from then on, the program
            # waits for its display as it should, past the deadline.
            h.poll(lambda: not s.alive() or shown(s), "the end or the first frame")
            if s.alive():
                self.assertFalse(exits(s, 12), s.said())
            else:
                self.ended(s, "^grainpit: cannot open the window: the Wayland display grainpit did not answer within 10 s\n$")
            s.end_display(signal.SIGKILL)

    # case | launcher | environment | what the failing library said, if
    # anything (Debian 13's Mesa says nothing under ulimit -v), then the one line
    NO_GL = r"^(.*\n)*grainpit: cannot open the window: no OpenGL on this display: [^\n]+\n$"
    LITTLE_MEMORY = ["sh", "-c", 'ulimit -v 100000 && exec "$@"', "sh"]
    CANNOT_OPEN = [
        ("no GL driver", [], {"LIBGL_DRIVERS_PATH": "/nonexistent"}, NO_GL),
        ("no GL driver by that name", [], {"GALLIUM_DRIVER": "nonexistent"}, NO_GL),
        ("too little memory for GL", LITTLE_MEMORY, {}, NO_GL),
        ("five descriptors allowed", ["sh", "-c", 'ulimit -n 5 && exec "$@"', "sh"], {},
         r"^grainpit: cannot open the window: too few file descriptors are allowed \(ulimit -n is 5\)\n$"),
    ]

    def test_a_window_that_cannot_open_says_why(self):
        for what, launcher, env, said in self.CANNOT_OPEN:
            with self.subTest(what), h.Session(start=False) as s:
                s.program = [*launcher, *s.program]
                s.launch(env)
                h.poll(lambda: not s.alive() or shown(s), "the end or the first frame")
                # A libGL that finds its driver whatever the environment
                # says (Debian 13's, for LIBGL_DRIVERS_PATH) shows the
                # window: there is nothing to report.
                if env and s.alive():
                    self.skipTest(f"this libGL starts with {env}")
                self.ended(s, said)

    def test_the_line_comes_after_what_libraries_said_last(self):
        """However much libraries said during start-up, a pipe with room for
        a page takes the window's line whole, after their last lines."""
        if not h.WAYLAND:
            self.skipTest("libwayland's debugging output, pages of it, is Wayland's")
        r, w = h.one_page_pipe()
        try:
            with h.Session(start=False, stderr=w) as s:
                # Too little memory fails OpenGL on both releases; Debian
                # 13's libGL finds its driver whatever LIBGL_DRIVERS_PATH says.
                s.program = [*self.LITTLE_MEMORY, *s.program]
                s.launch({"WAYLAND_DEBUG": "client"})
                self.assertEqual(s.wait_exit(), 1)
                os.set_blocking(r, False)
                said = os.read(r, 1 << 20).lstrip(b".").decode(errors="replace")
                print(f"  {len(said)} bytes, ending {said[-200:]!r}")
                self.assertRegex(said, r"\n" + self.NO_GL[1:])
        finally:
            os.close(r)
            os.close(w)

    def runs(self, s):
        """The first frame comes, and the program runs on until a signal
        ends it, with that signal's line alone."""
        h.poll(lambda: shown(s) or not s.alive(), "the first frame", timeout=120)
        self.assertTrue(s.alive(), s.said())
        s.proc.send_signal(signal.SIGTERM)
        self.assertEqual(s.wait_exit(), -signal.SIGTERM)
        self.assertEqual(s.said(), "grainpit: ended by SIGTERM\n")

    # case | displays (X, Wayland) | how the program starts | status 1 and the
    # one line, or None: the first frame comes and the program runs on.
    START = [
        ("a link with a 100 ms round trip", "x", lambda s: s.launch({"DISPLAY": s.lagged(100)}), None),
        *[(f"stopped {moment} s in, continued 11 s later", "xw", stopped(moment), None) for moment in (0.02, 0.1)],
        ("a window manager that does not show the window for 12 s", "x", unshown, None),
        ("the X server stopped before the start", "x", lambda s: (s.end_display(signal.SIGSTOP), s.launch()),
         r"^grainpit: cannot open the window: the X display :\d+ did not answer within 10 s\n$"),
        ("a Wayland compositor with no seat", "x", lambda s: s.launch({**s.seatless(), "DISPLAY": None}),
         r"^grainpit: cannot open the window: the Wayland display headless has no input seat: no mouse or keyboard\n$"),
        ("a Wayland compositor with no seat, X named too", "x", lambda s: s.launch(s.seatless()), None),
        *[(f"ulimit -n {n}", "w", limited(n), ENDED) for n in (8, 9, 10)],
    ]

    def test_start_up_waits_for_a_display_that_answers(self):
        for what, where, start, line in self.START:
            if ("w" if h.WAYLAND else "x") not in where:
                continue
            with self.subTest(what), h.Session(start=False) as s:
                start(s)
                if line:
                    self.ended(s, line)
                else:
                    self.runs(s)

    def test_a_signal_at_the_start_has_its_line(self):
        """From main on the handlers are in place, so a signal has its line
        whenever it comes. Before main, while the loader maps SDL's many
        libraries (tens of milliseconds on a loaded machine), the signal's
        own default ends the program, with the same status."""
        with h.Session(start=False) as s:
            for moment in (0.005, 0.01, 0.015, 0.02):
                for which in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                    with self.subTest(f"{which.name} {moment} s in"):
                        s.launch()
                        time.sleep(moment)
                        caught = handled(s, which)
                        print(f"  {which.name} {moment} s in: handler in place {caught}")
                        s.proc.send_signal(which)
                        self.assertEqual(s.wait_exit(), -which)
                        line = f"grainpit: ended by {which.name}\n"
                        self.assertIn(s.said(), [line] if caught else ["", line])

    def test_crash_during_start_up_passes_on_what_libraries_said(self):
        """With the window manager stopped, start-up waits for the window to
        be mapped, after libGL has said what LIBGL_DEBUG=verbose asks."""
        if h.WAYLAND:
            self.skipTest("the same on X")
        for which in (signal.SIGSEGV, signal.SIGBUS, signal.SIGABRT, signal.SIGILL, signal.SIGFPE, signal.SIGTRAP,
                      signal.SIGSYS, signal.SIGQUIT):
            with self.subTest(which.name), h.Session(start=False) as s:
                wm = stop_wm(s)
                s.launch({"LIBGL_DEBUG": "verbose"})
                h.poll(quiet(s), "libGL's lines")
                s.proc.send_signal(which)
                self.assertEqual(s.wait_exit(), -which)
                self.assertRegex(s.said(), r"^(libGL: [^\n]*\n)+$")
                wm.send_signal(signal.SIGCONT)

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
