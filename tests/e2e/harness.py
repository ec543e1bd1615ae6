"""Runs Grainpit in an X session of its own and reads its window.

A Session starts a private Xvfb (on a display number the server picks itself,
so parallel runs never meet), openbox and the program; drives the program
with real X input through xdotool; reads the 512 x 512 client area exactly
through Xlib (ximage.py); and stops every process it started when its
with-block ends, also when a check failed.

Waits poll the window's pixels until the expected picture shows or a
generous time-out passes; none is a timed assertion. The drawn pointer is the
program's own proof of progress: once it is seen at a new position, a frame
has sampled that position. Only where none of it can show (the pointer far
outside the window) does a wait last a fixed few frames' time.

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

import ctypes
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import ximage

# The expected pictures live in expect.py, shared with the browser tests;
# the tests reach them through this module as before.
from expect import (  # noqa: F401
    SIZE, CELL, BLACK, WHITE, GREY, EMPTY, WALL, SAND, WATER, OIL, SALT, PLANT, FIRE, COLOURS,
    Frame, cellof, centres, device, inside, palette, pointer, pointer_at, rect)

TIMEOUT = 30.0  # seconds for anything the program should show promptly
TITLE = 24  # logical pixels of the title bar the program's frame draws under weston

PROGRAM = None  # set by main() from the command line: the words that start it
HELPERS = []  # paths
LAUNCHER = []  # the words before the program and the helpers built with it
# The output scale when the tests run under weston by default, else 0.
WAYLAND = int(os.environ.get("GRAINPIT_E2E_WAYLAND") or 0)

# weston as a plain desktop that stays still: a one-colour background no
# program draws (so the window can be found on it), no panel, no animations,
# and no blanking or locking however long a test runs.
WESTON_INI = """[core]
idle-time=0
[shell]
panel-position=none
background-image=
background-color=0xff336699
locking=false
startup-animation=none
animation=none
close-animation=none
focus-animation=none
"""


def _die_with_parent():
    # A child that outlives a killed test would hold its display for good.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Session:
    """Xvfb + openbox (or weston) + the program, for one with-block."""

    def __init__(self, program=None, screen=None, wayland=None, scale=None, wm=True, pixels=None, env=None,
                 xwayland=False, start=True):
        self.program = program or PROGRAM  # a command, as a list
        self.start = start  # False: the displays only; the test starts the program (launch)
        self.wm = wm  # False: a bare X server, as with no desktop running
        self.wayland = bool(WAYLAND) if wayland is None else wayland
        self.scale = (scale or WAYLAND or 1) if self.wayland else 1
        # Under weston, also an X server for X programs, and the program
        # started with DISPLAY naming it, as a Wayland desktop starts it.
        self.xwayland = xwayland
        # In logical pixels; under weston its output, which is as small as
        # leaves room around the window for the tests that leave it.
        self.screen = screen or ((1024, 680) if self.wayland else (1280, 1024))
        self.pixels = SIZE * self.scale if self.wayland else pixels or SIZE  # across the client
        self.procs = []
        self.last = None
        self.device = None  # the last screenshot's device pixels
        self.tmp = tempfile.mkdtemp(prefix="grainpit-e2e-")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("WAYLAND_DISPLAY", "SESSION_MANAGER", "XAUTHORITY", "DISPLAY",
                                 "XDG_RUNTIME_DIR", "GRAINPIT_E2E_WAYLAND")}
        self.env.update(XDG_CONFIG_HOME=self.tmp, XDG_CACHE_HOME=self.tmp, **(env or {}))
        self.penv = self.env  # the program's; under weston without DISPLAY

    # -- processes ---------------------------------------------------------

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            sys.stderr.write(self.logs())
            self.close()
            raise
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None:
            if self.last is not None:
                name = os.path.splitext(os.path.basename(sys.argv[0]))[0] + "-failed.png"
                with open(name, "wb") as f:
                    f.write(self.last.png())
                sys.stderr.write(f"last screenshot: {os.path.abspath(name)}\n")
            sys.stderr.write(self.logs())
        self.close()

    def spawn(self, argv, name, env=None, **kw):
        log = open(os.path.join(self.tmp, name + ".log"), "wb")
        p = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, stdout=log,
                             stderr=subprocess.STDOUT, start_new_session=True,
                             preexec_fn=_die_with_parent, **kw)
        log.close()
        self.procs.append(p)
        return p

    def close(self):
        """Stops every process this session started, newest first: its whole
        process group, politely, then for good."""
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    try:
                        os.killpg(p.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                    p.wait()
                except ProcessLookupError:  # it ended meanwhile
                    p.wait()
        self.procs = []
        shutil.rmtree(self.tmp, ignore_errors=True)

    def logs(self):
        """The end of each started process's output, for a failure report."""
        out = ""
        for name in sorted(os.listdir(self.tmp)):
            if name.endswith(".log"):
                with open(os.path.join(self.tmp, name), errors="replace") as f:
                    out += f"--- {name}\n{f.read()[-2000:]}"
        return out

    def _start(self):
        self._start_x()
        if self.wayland:
            self._start_compositor()
            return self.start and self._start_wayland()
        if self.wm:
            self._start_wm()
        if not self.start:
            return
        # Out of the window's way, so the program sees no movement until a
        # test moves the pointer, and draws its pointer at (0, 0).
        self.xdo("mousemove", 0, 0)
        self.proc = self.spawn(self.program, "grainpit", self.penv)
        self.wid = poll(self._find_window, "the Grainpit window")
        self.wait(lambda f: self.pointer_at(f, 0, 0), "the first frame")
        self.origin = self.geometry()[:2]

    def _start_wm(self):
        wm = self.spawn(["openbox", "--sm-disable"], "openbox")

        def managed():
            if wm.poll() is not None:
                raise AssertionError(f"openbox ended ({wm.returncode}) on start-up")
            return "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)

        poll(managed, "openbox to manage the display")

    def _start_x(self):
        r, w = os.pipe()
        try:
            # -noreset: by default the server resets whenever its last client
            # leaves, and a client connecting meanwhile is turned away.
            width, height = (self.scale * n for n in self.screen)
            self.xserver = self.spawn(["Xvfb", "-displayfd", str(w), "-nolisten", "tcp", "-noreset",
                                       "-screen", "0", f"{width}x{height}x24"], "xvfb", pass_fds=(w,))
            os.close(w)
            w = None
            number = b""
            deadline = time.monotonic() + TIMEOUT
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([r], [], [], left)[0]:
                    raise AssertionError("Xvfb did not report its display in time")
                chunk = os.read(r, 16)
                if not chunk:
                    raise AssertionError("Xvfb ended before reporting its display")
                number += chunk
        finally:
            os.close(r)
            if w is not None:
                os.close(w)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self._own_display(number.decode().strip())

    def _own_display(self, number):
        """Clients reach display N at the abstract socket first, which is one
        per machine, not per root or /tmp: make sure that the server behind
        it is this session's Xvfb."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as c:
            c.connect(f"\0/tmp/.X11-unix/X{number}")
            pid = struct.unpack("3i", c.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12))[0]
        if pid != self.xserver.pid:
            raise AssertionError(f"display :{number} is another X server's (process {pid}), not this session's")

    def _start_compositor(self):
        run = os.path.join(self.tmp, "run")
        os.mkdir(run, 0o700)
        ini = os.path.join(self.tmp, "weston.ini")
        with open(ini, "w") as f:
            f.write(WESTON_INI)
        self.env["XDG_RUNTIME_DIR"] = run
        self.compositor = self.spawn(
            ["weston", "--config=" + ini, "--backend=x11-backend.so", "--socket=grainpit",
             f"--width={self.screen[0]}", f"--height={self.screen[1]}", f"--scale={self.scale}",
             *(["--xwayland"] if self.xwayland else [])],
            "weston")

        def ready():
            if self.compositor.poll() is not None:
                raise AssertionError(f"weston ended ({self.compositor.returncode}) on start-up")
            return os.path.exists(os.path.join(run, "grainpit")) and self.outputshown()

        poll(ready, "weston's output")
        self.penv = {k: v for k, v in self.env.items() if k != "DISPLAY"}
        self.penv["WAYLAND_DISPLAY"] = "grainpit"
        if self.xwayland:
            self.penv["DISPLAY"] = poll(self._xwayland_display, "weston's X display")

    def _start_wayland(self):
        # The pointer in the output's corner, on the background: the program
        # sees no movement until a test moves it.
        self.xdo("mousemove", 0, 0)
        self.proc = self.spawn(self.program, "grainpit", self.penv)
        self.wid = None
        self.origin = (0, 0)
        self.placed = poll(self._find_client, "the Grainpit window")
        self.origin = self.placed
        self.wait(lambda f: self.pointer_at(f, 0, 0), "the first frame")
        self.centre()

    def _xwayland_display(self):
        with open(os.path.join(self.tmp, "weston.log"), errors="replace") as f:
            found = re.search(r"xserver listening on display (:\d+)", f.read())
        return found and found.group(1)

    def outputshown(self):
        """Whether weston's output window is on the X screen."""
        return "Weston Compositor" in self.run(["xwininfo", "-root", "-children"], check=False)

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
        width, height = (self.scale * n for n in self.screen)
        side = SIZE * self.scale
        client = self.screenshot(*self.origin, side, side)
        before = self.screenshot(0, 0, width, height)
        self.spawn(["weston-flower"], "flower", self.penv)
        poll(lambda: not self.active(), "the other window to take activation")
        after = self.screenshot(0, 0, width, height)
        # Where it shows: the rows and columns that changed, but for
        # Grainpit's title bar, which has gone grey.
        top = self.origin[1] - self.scale * TITLE
        rows = [y for y in range(height) if not top <= y < self.origin[1]
                and after[3 * width * y:3 * width * (y + 1)] != before[3 * width * y:3 * width * (y + 1)]]
        if not rows:
            raise AssertionError("the other window shows nowhere")
        cols = [x for x in range(width) if any(after[3 * (width * y + x):3 * (width * y + x + 1)]
                                               != before[3 * (width * y + x):3 * (width * y + x + 1)]
                                               for y in rows[::4])]
        x0, y0 = cols[0], rows[0]
        grip = ((x0 + cols[-1]) // 2, (y0 + rows[-1]) // 2)
        self.drag(grip, (grip[0] - x0, grip[1] - y0))
        poll(lambda: self.screenshot(*self.origin, side, side) == client, "the other window off Grainpit's")
        return "other"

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
        self.proc = self.spawn(self.program, "grainpit", {k: v for k, v in penv.items() if v is not None})
        return self.proc

    def _find_window(self):
        if not self.alive():
            raise AssertionError(f"the program ended ({self.proc.returncode}) before its window showed")
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", "^Grainpit$"], check=False).split()
        return out[0] if out else None

    def alive(self):
        return self.proc.poll() is None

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

    # -- X commands ----------------------------------------------------------

    def run(self, argv, check=True):
        done = subprocess.run([str(a) for a in argv], env=self.env, capture_output=True,
                              timeout=TIMEOUT, stdin=subprocess.DEVNULL)
        if check and done.returncode != 0:
            why = done.stderr.decode(errors="replace")
            raise AssertionError(f"{argv[0]} failed ({done.returncode}): {why}")
        return done.stdout.decode(errors="replace")

    def xdo(self, *args):
        return self.run(["xdotool", *args])

    def geometry(self, wid=None):
        """(x, y, width, height) of a window's client area on the screen."""
        info = self.run(["xwininfo", "-id", wid or self.wid])
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return tuple(int(fields[k]) for k in
                     ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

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
        if self.wayland:
            want = wid == self.wid
            if self.active() != want:
                # weston's window switcher: of two windows, the other one.
                self.xdo("key", "super+Tab")
            poll(lambda: self.active() == want, f"window {wid} to be active")
            return
        self.xdo("windowactivate", "--sync", wid)
        asked = [time.monotonic()]

        # Until the window manager has set an active window, there is none to
        # read, which xdotool reports as a failure. A request can go
        # unanswered (one right after minimising did, for 30 s): it is asked
        # again each second, as a user clicks again.
        def active():
            if self.run(["xdotool", "getactivewindow"], check=False).strip() == str(wid):
                return True
            if time.monotonic() - asked[0] > 1:
                self.run(["xdotool", "windowactivate", wid], check=False)
                asked[0] = time.monotonic()
            return False

        poll(active, f"window {wid} to be active")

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

    def screenshot(self, x, y, width, height, window="root"):
        """A rectangle of a window's pixels as RGB bytes, row by row; None
        while the window is not viewable (the screen always is)."""
        return ximage.grab(self.env["DISPLAY"], window, x, y, width, height)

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

    def wait(self, test, what, timeout=TIMEOUT):
        """Polls screenshots until test(frame) holds; returns that frame."""
        deadline = time.monotonic() + timeout
        while True:
            if not self.alive():
                raise AssertionError(f"the program ended ({self.proc.returncode}) while waiting for {what}")
            frame = self.grab()
            if frame is not None and test(frame):
                return frame
            if time.monotonic() > deadline:
                raise AssertionError(f"waited {timeout:.0f} s for {what}")
            time.sleep(0.05)

    pointer_at = staticmethod(pointer_at)

    def wait_pointer(self, x, y, fill=None):
        """Waits until a frame shows the drawn pointer at (x, y), with its
        inside in `fill` if given. Where no part of it can show, waits a few
        frames' time instead: nothing can prove those frames."""
        if not pointer(x, y, WHITE):
            time.sleep(0.3)
            return self.wait(lambda f: True, "a frame")
        return self.wait(lambda f: self.pointer_at(f, x, y, fill), f"the pointer at {(x, y)}")

    def visit(self, *points):
        """Moves the pointer through the points, each seen in a frame."""
        for x, y in points:
            self.move(x, y)
            frame = self.wait_pointer(x, y)
        return frame

    def wait_cell(self, x, y, colour):
        """With the pointer at (x, y), waits until its cell shows `colour`
        around the drawn pointer."""
        cell = cellof(x, y)
        hide = pointer(x, y, WHITE)
        return self.wait(lambda f: self.pointer_at(f, x, y) and f.field(hide).get(cell, BLACK) == colour,
                         f"cell {cell} in {colour}")

    def open_palette(self, anchor):
        """Rests the pointer at the anchor, then holds the middle button until
        the palette shows."""
        x, y = anchor
        self.visit(anchor)
        self.down(2)
        return self.wait(lambda f: f.at(x - 18, y - 2) == GREY, f"the palette at {anchor}")

    def stroke(self, points, colour=GREY):
        """Drags with the left button through the points, waiting at each
        until its cell shows `colour` (or, where it addresses no cell, for
        the pointer), and releases at the last."""
        self.visit(points[0])
        self.down(1)
        for x, y in points:
            self.move(x, y)
            if cellof(x, y):
                self.wait_cell(x, y, colour)
            else:
                self.wait_pointer(x, y)
        self.up(1)

    def shot(self, frame, name):
        """Keeps a screenshot under GRAINPIT_E2E_SHOTS, when that is set."""
        where = os.environ.get("GRAINPIT_E2E_SHOTS")
        if where:
            os.makedirs(where, exist_ok=True)
            with open(os.path.join(where, name + ".png"), "wb") as f:
                f.write(frame.png())


def poll(find, what, timeout=TIMEOUT):
    """Calls find() until it returns something true; returns that."""
    deadline = time.monotonic() + timeout
    while True:
        found = find()
        if found:
            return found
        if time.monotonic() > deadline:
            raise AssertionError(f"waited {timeout:.0f} s for {what}")
        time.sleep(0.1)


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
