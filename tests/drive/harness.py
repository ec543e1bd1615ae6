"""Runs Grainpit in a desktop session of its own and reads its window.

A Session is the desktop driver: on a display of its own (displays.py: a
private Xvfb with openbox, or weston nested in it) it starts the program;
drives it with real X input (ximage.py's pointer, xdotool's keys); reads
the 512 x 512 client area exactly through Xlib (ximage.py); and stops
every process it started when its with-block ends, also when a check
failed. The waits, strokes and palette helpers are interact.py's.

With wayland=True (or GRAINPIT_E2E_WAYLAND=SCALE in the test's environment)
a Session is wayland.py's WaylandSession: weston nested in the Xvfb instead
of openbox. Positions a test gives are the program's logical pixels at every
scale; grab() samples the device pixel at the centre of each, grab_device()
returns them all.

X gives programs no scale, but a Windows program under Wine in a prefix at
more than 96 dots per inch scales itself: with pixels=N (512·s) the client
is N device pixels across, the pointer goes to the device pixel at the
centre of each logical one, and grab() reads the frame back the same way.

Each test file is run as `python3 FILE [LAUNCHER... --] PROGRAM [HELPER...]`;
a launcher, such as `wine`, starts the program (a test starts the helpers
built for the program's system through it too: LAUNCHER). Set
GRAINPIT_E2E_SHOTS to a directory to keep the screenshots a test names.
"""

import os
import signal
import subprocess
import sys
import unittest

from . import displays
from . import interact
from .displays import SLOW, TIMEOUT, poll  # noqa: F401  (the tests' waits)
# The expected pictures, shared with the browser tests, for the tests to
# reach through this module.
from .expect import (  # noqa: F401
    SIZE, CELL, BLACK, WHITE, GREY, EMPTY, WALL, SAND, WATER, OIL, SALT, PLANT, FIRE, COLOURS,
    Frame, cellof, centres, device, inside, palette, pointer, pointer_at, rect)

PROGRAM = None  # set by main() from the command line: the words that start it
HELPERS = []  # paths
LAUNCHER = []  # the words before the program and the helpers built with it
# The output scale when the tests run under weston by default, else 0.
WAYLAND = int(os.environ.get("GRAINPIT_E2E_WAYLAND") or 0)


class Session(interact.Interact, displays.Display):
    """Xvfb + openbox + the program, for one with-block; with wayland, weston
    instead of openbox (wayland.py's WaylandSession)."""

    def __new__(cls, *args, wayland=None, **kw):
        if cls is Session and (bool(WAYLAND) if wayland is None else wayland):
            from . import wayland as w  # which imports this module
            cls = w.WaylandSession
        return super().__new__(cls)

    def __init__(self, program=None, screen=None, wayland=None, scale=None, wm=True, pixels=None, env=None,
                 xwayland=False, start=True, stderr=None):
        wayland = bool(WAYLAND) if wayland is None else wayland
        # In logical pixels; under weston its output, which is as small as
        # leaves room around the window for the tests that leave it.
        displays.Display.__init__(self, "grainpit-e2e-", screen or ((1024, 680) if wayland else (1280, 1024)),
                                  (scale or WAYLAND or 1) if wayland else 1)
        interact.Interact.__init__(self)
        self.program = program or PROGRAM  # a command, as a list
        self.launcher = LAUNCHER
        # Under Wine a right release above the client, over the frame's
        # title bar, never reached the program as a release in the window's
        # capture (picks there are not checked; painting there is): whether
        # Windows itself does so is not known here.
        self.picks_above = not self.program[-1].lower().endswith(".exe")
        self.start = start  # False: the displays only; the test starts the program (launch)
        self.stderr = stderr  # a descriptor for the program's stderr instead of its log: a pipe, say
        self.wm = wm  # False: a bare X server, as with no desktop running
        self.wayland = wayland
        # Under weston, also an X server for X programs, and the program
        # started with DISPLAY naming it, as a Wayland desktop starts it.
        self.xwayland = xwayland
        self.pixels = SIZE * self.scale if self.wayland else pixels or SIZE  # across the client
        for name in ("XDG_RUNTIME_DIR", "GRAINPIT_E2E_WAYLAND"):
            self.env.pop(name, None)
        self.env.update(env or {})
        self.penv = self.env  # the program's; under weston without DISPLAY

    # -- processes ---------------------------------------------------------

    def _until_shown(self, find):
        """Waits for the program's window, found by find(), for as long as
        a loaded machine takes; a program that ends first says so at once."""
        def found():
            if self.proc.poll() is not None:
                raise AssertionError(f"the program ended ({self.proc.returncode}) before its window: {self.said()!r}")
            return find()
        return poll(found, "the Grainpit window", SLOW)

    def _start(self):
        self._start_x()
        if self.wm:
            self._start_wm()
        if not self.start:
            return
        # Out of the window's way, so the program sees no movement until a
        # test moves the pointer, and draws its pointer at (0, 0).
        self.point(0, 0)
        self.proc = self._spawn_program(self.penv)
        self.wid = self._until_shown(self._find_window)
        self.wait(lambda f: self.pointer_at(f, 0, 0), "the first frame")
        self.origin = self.geometry()[:2]

    def end_display(self, sig=signal.SIGTERM):
        """Ends the display server the program talks to (weston, or the X
        server) with `sig`, from outside, as a crash or a closed session
        would."""
        os.kill(self.xserver.pid, sig)

    def launch(self, env=None):
        """Starts the program, for a session made with start=False, with the
        program's environment and `env` over it (a None value unsets)."""
        penv = {**self.penv, **(env or {})}
        self.proc = self._spawn_program({k: v for k, v in penv.items() if v is not None})
        return self.proc

    def _spawn_program(self, env):
        stderr = subprocess.STDOUT if self.stderr is None else self.stderr
        return self.spawn(self.program, "grainpit", env, stderr=stderr)

    def _find_window(self):
        if not self.alive():
            raise AssertionError(f"the program ended ({self.proc.returncode}) before its window showed")
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", "^Grainpit$"], check=False).split()
        return out[0] if out else None

    def said(self):
        """What the program has printed so far, on stdout and stderr."""
        with open(os.path.join(self.tmp, "grainpit.log"), errors="replace") as f:
            return f.read()

    def wait_exit(self, timeout=TIMEOUT):
        """The program's exit status, once it has ended."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program still runs {timeout:.0f} s later") from None

    # -- input ---------------------------------------------------------------

    def move(self, x, y):
        """Moves the X pointer to client position (x, y); it may lie outside."""
        n = self.pixels
        self.point(self.origin[0] + device(x, n), self.origin[1] + device(y, n))

    def down(self, button):
        self.hold(button)

    def up(self, button):
        self.hold(button, False)

    def other_window(self):
        """Opens a second, small window away from Grainpit's and returns
        its id."""
        self.spawn(["xmessage", "-geometry", "+10+10", "another window"], "xmessage")
        return poll(lambda: (self.run(["xdotool", "search", "--name", "^xmessage$"],
                                      check=False).split() or [None])[0], "the other window")

    # -- pixels --------------------------------------------------------------

    def grab(self):
        """The client's logical pixels, each the device pixel at its centre;
        None while its window is not viewable."""
        n = self.pixels
        device = self.window_pixels(n)
        if device is None:
            return None
        self.device = device
        self.last = Frame(device if n == SIZE else centres(device, n))
        return self.last

    def window_pixels(self, n):
        """The client's n x n device pixels; None while it is not viewable."""
        return self.screenshot(0, 0, n, n, self.wid)

    def grab_device(self):
        """The client's device pixels, 512·s per side, as RGB bytes."""
        self.grab()
        return self.device


def full_pipe():
    """A pipe filled to its limit that nobody reads, as a stalled log
    collector leaves stderr: (read end, write end)."""
    r, w = os.pipe()
    os.set_blocking(w, False)
    for size in (4096, 1):
        try:
            while True:
                os.write(w, b"." * size)
        except BlockingIOError:
            pass
    os.set_blocking(w, True)  # as the collector hands it on
    return r, w


def one_page_pipe():
    """A full pipe whose reader took one page and stalled, as a busy log
    collector leaves stderr: room for a page of the program's."""
    r, w = full_pipe()
    os.read(r, 4096)
    return r, w


def gone_pipe():
    """A pipe whose reader has gone, as `grainpit 2>&1 | true` or a closed
    log leaves stderr."""
    r, w = os.pipe()
    os.close(r)
    return None, w


def main():
    """Runs the calling file's tests with the program (and the launcher
    that starts it, if any) from argv; `-k PATTERN` first runs only the
    tests whose names hold it, as unittest's option does."""
    global PROGRAM, HELPERS, LAUNCHER
    args = sys.argv[1:]
    select = []
    while args[:1] == ["-k"] and len(args) > 1:
        select, args = select + args[:2], args[2:]
    if "--" in args:
        LAUNCHER, args = args[:args.index("--")], args[args.index("--") + 1:]
    if not args:
        sys.exit(f"usage: {sys.argv[0]} [LAUNCHER... --] PROGRAM [HELPER...]")
    PROGRAM = [*LAUNCHER, os.path.abspath(args[0])]
    HELPERS = [os.path.abspath(a) for a in args[1:]]
    # Stopped politely, still clean up; ctest's time-out kills outright, and
    # then the children's parent-death signal does it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    unittest.main(argv=sys.argv[:1] + select, verbosity=2)
