"""The processes an end-to-end test runs beside the thing it tests, and the
displays among them.

Processes starts programs in process groups of their own, each writing its
output to a log in a temporary folder, and stops them all, newest first,
when the session closes. Display adds a private Xvfb (on a display number
the server picks itself, so parallel runs never meet), checked to be the
server behind its display's socket; on it openbox, or weston nested in it
(with XWayland if asked); beside it, if asked, a display that reaches it
over a slow link (lag.py) or weston's headless backend; and the X commands
the drivers use on it (xdotool, xwininfo; screenshots and the pointer
through ximage.py).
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

from . import ximage
from Xlib import X, display as xdisplay

TIMEOUT = 30.0  # seconds for anything that should show promptly
# Seconds for what a loaded machine stretches far past that: a program's or
# a browser's start (Wine's at load 25 took over 30 s), a browser's answer
# to one command. What ends meanwhile says so at once, and each test's own
# time limit ends what never comes.
SLOW = 180.0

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


def _die_with_parent():
    # A child that outlives a killed test would hold its display for good.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Processes:
    """The processes of one session, their logs in a folder of its own
    (tmp), started with the environment env."""

    def __init__(self, prefix):
        self.procs = []
        self.proc = None  # the one under test, once started
        self.tmp = tempfile.mkdtemp(prefix=prefix)
        self.env = dict(os.environ)

    def spawn(self, argv, name, env=None, stderr=subprocess.STDOUT, **kw):
        """Starts argv, its output in the log `name`.log; its stderr there
        too, unless `stderr` gives another descriptor."""
        log = open(os.path.join(self.tmp, name + ".log"), "wb")
        p = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, stdout=log,
                             stderr=stderr, start_new_session=True,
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
                    os.killpg(p.pid, signal.SIGCONT)  # a stopped one too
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

    def alive(self):
        return self.proc.poll() is None

    def run(self, argv, check=True):
        """Runs a command to its end in the session's environment; its
        output."""
        done = subprocess.run([str(a) for a in argv], env=self.env, capture_output=True,
                              timeout=TIMEOUT, stdin=subprocess.DEVNULL)
        if check and done.returncode != 0:
            why = done.stderr.decode(errors="replace")
            raise AssertionError(f"{argv[0]} failed ({done.returncode}): {why}")
        return done.stdout.decode(errors="replace")


class Display(Processes):
    """A private X server of screen x scale device pixels, and the desktop
    on it: openbox, or weston nested in it. The environment names no
    display but the session's own, once started."""

    def __init__(self, prefix, screen, scale=1):
        Processes.__init__(self, prefix)
        for name in ("WAYLAND_DISPLAY", "SESSION_MANAGER", "XAUTHORITY", "DISPLAY"):
            self.env.pop(name, None)
        self.env.update(XDG_CONFIG_HOME=self.tmp, XDG_CACHE_HOME=self.tmp)
        self.screen = screen  # in logical pixels
        self.scale = scale
        self.wid = None  # the X window the session watches, once found
        self.xserver = None
        self.compositor = None
        self.pointer = None  # the X pointer, once moved or pressed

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

    def _start_wm(self):
        """Starts openbox, and returns once it manages windows: once it has
        framed a window of the session's own, as a desktop session starts
        programs after its window manager is up. A window mapped while
        openbox starts can stay unframed for good, so each second a new one
        is tried."""
        wm = self.spawn(["openbox", "--sm-disable"], "openbox")
        x = xdisplay.Display(self.env["DISPLAY"])
        root = x.screen().root
        tried = []

        def framed():
            if wm.poll() is not None:
                raise AssertionError(f"openbox ended ({wm.returncode}) on start-up")
            if tried and tried[-1][0].query_tree().parent != root:
                return True
            if not tried or time.monotonic() - tried[-1][1] > 1:
                tried.append((root.create_window(0, 0, 10, 10, 0, X.CopyFromParent), time.monotonic()))
                tried[-1][0].map()
                x.sync()
            return False

        try:
            poll(framed, "openbox to frame a window")
        finally:
            for window, _ in tried:
                window.destroy()
            x.sync()
            x.close()

    def lagged(self, ms):
        """A display of its own that reaches the session's X server over a
        link with a round trip of ms milliseconds (lag.py); its name."""
        self.spawn([sys.executable, "-B", os.path.join(os.path.dirname(__file__), "lag.py"), self.env["DISPLAY"],
                    str(ms)], "lag")
        return poll(lambda: self._logged("lag", r"^(:\d+)\n"), "the lagged display")

    def seatless(self):
        """Starts weston's headless backend, a Wayland compositor with no
        input seat, and returns the environment that names it."""
        run = os.path.join(self.tmp, "headless")
        os.mkdir(run, 0o700)
        weston = self.spawn(["weston", "--backend=headless-backend.so", "--socket=headless"], "headless",
                            {**self.env, "XDG_RUNTIME_DIR": run})

        def ready():
            if weston.poll() is not None:
                raise AssertionError(f"weston ended ({weston.returncode}) on start-up")
            return os.path.exists(os.path.join(run, "headless"))

        poll(ready, "weston's headless compositor")
        return {"WAYLAND_DISPLAY": "headless", "XDG_RUNTIME_DIR": run}

    def _start_compositor(self, xwayland=False):
        """Starts weston on the X server, its output one X window filling
        the screen, and returns the environment of a program started as a
        Wayland desktop starts it: WAYLAND_DISPLAY and XDG_RUNTIME_DIR, and
        DISPLAY naming weston's own X server with xwayland."""
        run = os.path.join(self.tmp, "run")
        os.mkdir(run, 0o700)
        ini = os.path.join(self.tmp, "weston.ini")
        with open(ini, "w") as f:
            f.write(WESTON_INI)
        self.env["XDG_RUNTIME_DIR"] = run
        self.compositor = self.spawn(
            ["weston", "--config=" + ini, "--backend=x11-backend.so", "--socket=grainpit",
             f"--width={self.screen[0]}", f"--height={self.screen[1]}", f"--scale={self.scale}",
             *(["--xwayland"] if xwayland else [])],
            "weston")

        def ready():
            if self.compositor.poll() is not None:
                raise AssertionError(f"weston ended ({self.compositor.returncode}) on start-up")
            return os.path.exists(os.path.join(run, "grainpit")) and self.outputshown()

        poll(ready, "weston's output")
        env = {k: v for k, v in self.env.items() if k != "DISPLAY"}
        env["WAYLAND_DISPLAY"] = "grainpit"
        if xwayland:
            env["DISPLAY"] = poll(self._xwayland_display, "weston's X display")
        return env

    def _xwayland_display(self):
        return self._logged("weston", r"xserver listening on display (:\d+)")

    def _logged(self, name, pattern):
        """The first group of pattern in the log `name`, once there."""
        with open(os.path.join(self.tmp, name + ".log"), errors="replace") as f:
            found = re.search(pattern, f.read(), re.M)
        return found and found.group(1)

    def outputshown(self):
        """Whether weston's output window is on the X screen."""
        return "Weston Compositor" in self.run(["xwininfo", "-root", "-children"], check=False)

    # -- X commands ----------------------------------------------------------

    def xdo(self, *args):
        return self.run(["xdotool", *args])

    def point(self, x, y):
        """Moves the X pointer to screen position (x, y)."""
        self._pointer().move(x, y)

    def hold(self, button, held=True):
        """Presses an X button (1 left, 2 middle, 3 right), or releases it."""
        self._pointer().button(button, held)

    def _pointer(self):
        display = self.env["DISPLAY"]
        if not self.pointer or self.pointer.display != display:
            if self.pointer:
                self.pointer.close()
            self.pointer = ximage.Pointer(display)
        return self.pointer

    def close(self):
        if self.pointer:
            self.pointer.close()
            self.pointer = None
        Processes.close(self)

    def geometry(self, wid=None):
        """(x, y, width, height) of a window's client area on the screen."""
        info = self.run(["xwininfo", "-id", wid or self.wid])
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return tuple(int(fields[k]) for k in
                     ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def activate(self, wid):
        """Activates an X window through the window manager, and waits until
        it is the active one."""
        self.xdo("windowactivate", "--sync", wid)
        asked = [time.monotonic()]

        # Until the window manager has set an active window, there is none to
        # read, which xdotool reports as a failure. A request can go
        # unanswered (one right after minimising can be, for 30 s): it is
        # asked again each second, as a user clicks again.
        def active():
            if self.run(["xdotool", "getactivewindow"], check=False).strip() == str(wid):
                return True
            if time.monotonic() - asked[0] > 1:
                self.run(["xdotool", "windowactivate", wid], check=False)
                asked[0] = time.monotonic()
            return False

        poll(active, f"window {wid} to be active")

    def screenshot(self, x, y, width, height, window="root"):
        """A rectangle of a window's pixels as RGB bytes, row by row; None
        while the window is not viewable (the screen always is)."""
        return ximage.grab(self.env["DISPLAY"], window, x, y, width, height)
