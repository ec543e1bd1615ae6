"""Runs Grainpit in a desktop session of its own and reads its window.

A Session is the desktop driver: on a display of its own (displays.py: a
private Xvfb with openbox, or weston nested in it) it starts the program;
drives it with real X input through xdotool; reads the 512 x 512 client
area exactly through Xlib (ximage.py); and stops every process it started
when its with-block ends, also when a check failed. The waits, strokes and
palette helpers are interact.py's.

With wayland=True (or GRAINPIT_E2E_WAYLAND=SCALE in the test's environment)
the display is a Wayland compositor instead: weston nested in the Xvfb, its
output one X window filling the screen at the given scale, and the program
started as under a Wayland desktop, with only WAYLAND_DISPLAY and
XDG_RUNTIME_DIR. Input is still xdotool on the X display, which weston passes
on; pixels are read from weston's output. Positions a test gives are the
program's logical pixels at every scale; grab() samples the device pixel at
the centre of each, grab_device() returns them all.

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
import time
import unittest

import displays
import expect
import interact
from displays import TIMEOUT, poll  # noqa: F401  (the tests' waits)
# The expected pictures, shared with the browser tests, for the tests to
# reach through this module.
from expect import (  # noqa: F401
    SIZE, CELL, BLACK, WHITE, GREY, EMPTY, WALL, SAND, WATER, OIL, SALT, PLANT, FIRE, COLOURS,
    Frame, cellof, centres, device, inside, palette, pointer, pointer_at, rect)

TITLE = 24  # logical pixels of the title bar the program's frame draws under weston

PROGRAM = None  # set by main() from the command line: the words that start it
HELPERS = []  # paths
LAUNCHER = []  # the words before the program and the helpers built with it
# The output scale when the tests run under weston by default, else 0.
WAYLAND = int(os.environ.get("GRAINPIT_E2E_WAYLAND") or 0)


class Session(interact.Interact, displays.Display):
    """Xvfb + openbox (or weston) + the program, for one with-block."""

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

    def _start(self):
        self._start_x()
        if self.wayland:
            self.penv = self._start_compositor(self.xwayland)
            return self.start and self._start_wayland()
        if self.wm:
            self._start_wm()
        if not self.start:
            return
        # Out of the window's way, so the program sees no movement until a
        # test moves the pointer, and draws its pointer at (0, 0).
        self.xdo("mousemove", 0, 0)
        self.proc = self._spawn_program(self.penv)
        self.wid = poll(self._find_window, "the Grainpit window")
        self.wait(lambda f: self.pointer_at(f, 0, 0), "the first frame")
        self.origin = self.geometry()[:2]

    def _start_wayland(self):
        # The pointer in the output's corner, on the background: the program
        # sees no movement until a test moves it.
        self.xdo("mousemove", 0, 0)
        self.proc = self._spawn_program(self.penv)
        self.wid = None
        self.origin = (0, 0)
        self.placed = poll(self._find_client, "the Grainpit window")
        self.origin = self.placed
        self.wait(lambda f: self.pointer_at(f, 0, 0), "the first frame")
        self.centre()
        # weston draws its own pointer, left on the title bar by the move,
        # where it was told to go only when it next draws.
        self.wait(lambda f: not f.diff(expect.pointer(0, 0, GREY)), "weston's pointer off the window")

    def _find_client(self):
        """The client's top-left device pixel on weston's output, found as a
        client that has drawn only its first frame: black but for the
        pointer in its corner, exactly 512·s device pixels wide and tall
        among the compositor's own colours; None until it shows."""
        if not self.alive():
            raise AssertionError(f"the program ended ({self.proc.returncode}) before its window showed")
        width, height = (self.scale * n for n in self.screen)
        data = self.screenshot(0, 0, width, height)
        # One byte per pixel: 0 where it is black.
        lit = bytes(255 if b else 0 for b in range(256))
        planes = [int.from_bytes(data[k::3].translate(lit), "big") for k in range(3)]
        black = (planes[0] | planes[1] | planes[2]).to_bytes(width * height, "big")
        side = SIZE * self.scale
        run = bytes(side)
        for y in range(height - 1, side - 1, -1):
            row = black[y * width:(y + 1) * width]
            x = row.find(run)
            if x >= 0 and row[x + side:x + side + 1] != b"\0":
                # As tall: its last column black up to the frame above it.
                column = black[x + side - 1::width][:y + 1]
                top = len(column.rstrip(b"\0"))
                return (x, top) if y + 1 - top == side else None
        return None

    def centre(self):
        """Moves the window until its client sits in the middle of the
        output: the compositor placed it where it liked, and the tests that
        leave it need room on every side."""
        s = self.scale
        want = tuple(s * ((n - SIZE) // 2) for n in self.screen)
        for _ in range(3):
            grip = (self.origin[0] + s * SIZE // 2, self.origin[1] - s * TITLE // 2)
            self.drag(grip, (grip[0] + want[0] - self.origin[0], grip[1] + want[1] - self.origin[1]))
            self.xdo("mousemove", 0, 0)
            try:  # the compositor shows the move when it next draws
                poll(lambda: self._find_client() == want, "the moved window", timeout=5)
                self.origin = want
                return
            except AssertionError:
                self.origin = poll(self._find_client, "the window")
        raise AssertionError(f"the window stays at {self.origin}, not {want}")

    def drag(self, start, end):
        """Moves the window under `start` (device pixels) so that the point
        goes to `end`, with the compositor's own binding: Super and the left
        button. The client is not asked, so no reply can come too late."""
        # A pause after each step: weston learns of Super apart from the
        # button's own event.
        self.xdo("mousemove", *start, "sleep", "0.1", "keydown", "super", "sleep", "0.1", "mousedown", 1,
                 "sleep", "0.1", "mousemove", *end, "sleep", "0.1", "mouseup", 1, "sleep", "0.1", "keyup", "super")

    def _other_wayland(self):
        """A small Wayland window, dragged to the output's top-left corner,
        where the compositor's placement might not have put it."""
        side = SIZE * self.scale
        client = self.screenshot(*self.origin, side, side)
        before = self.screenshot(0, 0, *self._output())
        self.spawn(["weston-flower"], "flower", self.penv)
        poll(lambda: not self.active(), "the other window to take activation")
        dragged = [0.0]

        # weston's binding now and then leaves a drag unmade: the window is
        # found where it is now and dragged again, as a user would.
        # Off when Grainpit's client shows again as it was, or, on an
        # empty field, black but for its drawn pointer, which a pointer
        # that crossed the client during a drag may have moved.
        def off():
            shot = self.screenshot(*self.origin, side, side)
            lit = sum(1 for k in range(0, len(shot), 3) if shot[k] or shot[k + 1] or shot[k + 2])
            if shot == client or lit <= 36 * self.scale ** 2:
                return True
            if time.monotonic() - dragged[0] > 3:
                x0, y0, grip = self._changed(before)
                self.drag(grip, (grip[0] - x0, grip[1] - y0))
                dragged[0] = time.monotonic()
            return False

        poll(off, "the other window off Grainpit's")
        return "other"

    def _output(self):
        return tuple(self.scale * n for n in self.screen)

    def _changed(self, before):
        """The top-left corner and the centre of what changed on the output
        since `before`, but for Grainpit's title bar, which goes grey when it
        loses activation."""
        width, height = self._output()
        after = self.screenshot(0, 0, width, height)
        top = self.origin[1] - self.scale * TITLE
        rows = [y for y in range(height) if not top <= y < self.origin[1]
                and after[3 * width * y:3 * width * (y + 1)] != before[3 * width * y:3 * width * (y + 1)]]
        if not rows:
            raise AssertionError("the other window shows nowhere")
        cols = [x for x in range(width) if any(after[3 * (width * y + x):3 * (width * y + x + 1)]
                                               != before[3 * (width * y + x):3 * (width * y + x + 1)]
                                               for y in rows[::4])]
        return cols[0], rows[0], ((cols[0] + cols[-1]) // 2, (rows[0] + rows[-1]) // 2)

    def click_close(self):
        """Clicks the close button at the right of the window's title bar."""
        s = self.scale
        self.xdo("mousemove", self.origin[0] + s * (SIZE - 16), self.origin[1] - s * TITLE // 2)
        self.xdo("click", 1)

    def end_display(self, sig=signal.SIGTERM):
        """Ends the display server the program talks to (weston, or the X
        server) with `sig`, from outside, as a crash or a closed session
        would."""
        os.kill((self.compositor if self.wayland else self.xserver).pid, sig)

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
        if not self.wayland:
            n = self.pixels
            return self.xdo("mousemove", self.origin[0] + device(x, n), self.origin[1] + device(y, n))
        # The first device pixel of a logical one: the compositor's position
        # is then x itself, and rounding it toward zero stays x also left
        # of and above the window.
        self.xdo("mousemove", self.origin[0] + self.scale * x, self.origin[1] + self.scale * y)

    def down(self, button):
        self.xdo("mousedown", button)  # X buttons: 1 left, 2 middle, 3 right

    def up(self, button):
        self.xdo("mouseup", button)

    def activate(self, wid):
        if not self.wayland:
            return displays.Display.activate(self, wid)
        want = wid == self.wid
        if self.active() != want:
            # weston's window switcher: of two windows, the other one.
            self.xdo("key", "super+Tab")
        poll(lambda: self.active() == want, f"window {wid} to be active")

    def active(self):
        """Under weston, whether Grainpit's window is active, as the frame it
        draws shows it: a dark title bar, grey when inactive."""
        s = self.scale
        return max(self.screenshot(self.origin[0] + 4 * s, self.origin[1] - 4 * s, 1, 1)) < 0x20

    def other_window(self):
        """Opens a second, small window away from Grainpit's and returns
        its id."""
        if self.wayland:
            return self._other_wayland()
        self.spawn(["xmessage", "-geometry", "+10+10", "another window"], "xmessage")
        return poll(lambda: (self.run(["xdotool", "search", "--name", "^xmessage$"],
                                      check=False).split() or [None])[0], "the other window")

    # -- pixels --------------------------------------------------------------

    def grab(self):
        """The client's logical pixels, each the device pixel at its centre;
        None while its window is not viewable."""
        n = self.pixels
        if self.wayland:
            device = self.screenshot(*self.origin, n, n)
        else:
            device = self.screenshot(0, 0, n, n, self.wid)
        if device is None:
            return None
        self.device = device
        self.last = Frame(device if n == SIZE else centres(device, n))
        return self.last

    def grab_device(self):
        """The client's device pixels, 512·s per side, as RGB bytes."""
        self.grab()
        return self.device


def main():
    """Runs the calling file's tests with the program (and the launcher
    that starts it, if any) from argv."""
    global PROGRAM, HELPERS, LAUNCHER
    args = sys.argv[1:]
    if "--" in args:
        LAUNCHER, args = args[:args.index("--")], args[args.index("--") + 1:]
    if not args:
        sys.exit(f"usage: {sys.argv[0]} [LAUNCHER... --] PROGRAM [HELPER...]")
    PROGRAM = [*LAUNCHER, os.path.abspath(args[0])]
    HELPERS = [os.path.abspath(a) for a in args[1:]]
    # Stopped politely, still clean up; ctest's time-out kills outright, and
    # then the children's parent-death signal does it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    unittest.main(argv=sys.argv[:1], verbosity=2)
