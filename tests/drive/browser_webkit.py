"""Grainpit's web page in WebKitGTK's MiniBrowser, on an X server of the
test's own, driven over WebDriver (WebKitWebDriver).

A driver of browser.py's Browser, for the browser tests, with the same
methods as browser_chromium.py's Chromium driver. Its X server and window
manager are displays.py's. Input is the X server's (ximage.py's pointer,
xdotool's keys), as a real mouse and keyboard give it: WebKit's WebDriver
actions are not faithful here (a middle-button release reaches the page as
a move with the button still held, and no pointerup). So are the focus and the hidden
window: another X window is activated, the browser's window minimised.
Screenshots are the X screen's, in device pixels. A dense screen is
GDK_SCALE, as a user sets it; X input has no finger or pen.
"""

import json
import math
import os
import socket
import subprocess
import time
import unittest
import urllib.error
import urllib.request

from . import browser
from . import displays
from . import ximage
from .browser import SLOW, TIMEOUT, poll

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


class WebKit(browser.Browser, displays.Display):
    engine = "webkit"

    def __init__(self, *args, **kw):
        browser.Browser.__init__(self, *args, **kw)
        # An X screen a little larger than the window, at the page's device
        # scale.
        w, h = self.window
        displays.Display.__init__(self, "grainpit-web-", (w + 100, h + 100), self.scale)
        self.env.update(XDG_DATA_HOME=self.tmp, GDK_SCALE=str(self.scale))
        self.sid = None
        self.nudge = False  # where the next locating move goes, to the first place or beside it

    @staticmethod
    def scales(scale):
        return scale == int(scale)  # GDK_SCALE is whole

    def _open(self):
        self._start_x()
        self._start_wm()
        self.point(0, 0)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        self.proc = self.spawn(["WebKitWebDriver", f"--port={port}"], "webkitwebdriver")
        self.base = f"http://127.0.0.1:{port}"
        poll(self._ready, "WebKitWebDriver")
        options = {"binary": MINIBROWSER, "args": ["--automation"]}
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}}
        self.sid = self.call("POST", "/session", caps)["sessionId"]
        self.wid = poll(self._find_window, "MiniBrowser's window")
        self._size()
        if self.prelude:
            raise unittest.SkipTest("no script before the page's own in WebKit's WebDriver")
        self.go(self.url)

    def go(self, url):
        self.call("POST", "/url", {"url": url})

    def _ready(self):
        if not self.alive():
            raise AssertionError(f"WebKitWebDriver ended ({self.proc.returncode}) on start-up")
        try:
            return self.call("GET", "/status")["ready"]
        except (OSError, AssertionError):
            return False

    def _find_window(self):
        found = self.run(["xdotool", "search", "--onlyvisible", "--class", "MiniBrowser"], check=False).split()
        return found[-1] if found else None

    def _size(self):
        """Gives the window the size whose inside is self.window."""
        self.xdo("windowmove", "--sync", self.wid, 0, 0)
        want, asked = self.window, None
        for _ in range(3):
            inner = self.js("[innerWidth, innerHeight]")
            if tuple(inner) == want:
                return
            x, y, w, h = self.geometry(self.wid)
            size = tuple(d + (a - b) * self.scale for d, a, b in zip((w, h), want, inner))
            # A size the window did not take is kept from it: asked again,
            # xdotool would wait for a change that never comes.
            if size == asked:
                break
            asked = size
            self.xdo("windowsize", "--sync", self.wid, *size)
            time.sleep(0.3)
        if inner[0] > want[0] and inner[1] == want[1]:
            # MiniBrowser's toolbar keeps its window some 450 pixels wide.
            raise unittest.SkipTest(f"MiniBrowser's page is at least {inner[0]} wide")
        raise AssertionError(f"a page of {inner}, not {want}")

    def _locate(self):
        """Where the page's origin lies on the X screen, in device pixels,
        near enough: found from where a real pointer over the page says it
        is. Each call puts the pointer elsewhere, so that it moves again."""
        self.js("window.seenAt = null; window.seeing || addEventListener('pointermove', "
                "e => seenAt = [e.clientX, e.clientY]); seeing = true")
        x, y, w, h = self.geometry(self.wid)
        self.nudge = not self.nudge
        sx, sy = x + (10 + self.nudge) * self.scale, y + h // 2  # left of the field
        self.point(sx, sy)
        cx, cy = poll(lambda: self.js("seenAt"), "the pointer over the page")
        return sx - cx * self.scale, sy - cy * self.scale

    def _placed(self):
        # The window shows the page some frames after the page drew them:
        # until then it is white. A bar the browser opens (its find bar)
        # slides the page down over some frames. And a busy page can report
        # a pointer move it saw before the one just made. So the pointer
        # only says where to look: the place counts once the screen shows
        # there the empty field's middle row between its edges and the top
        # of its middle column, in the same place in two looks in a row (a
        # sliding page shows it on the way).
        s, n = self.scale, round(self.box[2] * self.scale)
        margin = 8 * s
        seen = [None]

        def shown():
            ox, oy = self._locate()
            left, top = (round(o + v * s) for o, v in zip((ox, oy), self.origin))
            across = black_run(self.env["DISPLAY"], left - margin, top + n // 2, n + 2 * margin, 1, n)
            # Down, only the top edge: a low window shows no bottom one.
            down = black_run(self.env["DISPLAY"], left + n // 2, top - margin, 1, 2 * margin)
            place = None
            if across is not None and down is not None:
                place = (left - margin + across - self.origin[0] * s, top - margin + down - self.origin[1] * s)
                self.screen_origin = place
            last, seen[0] = seen[0], place
            return place is not None and place == last

        poll(shown, "the page on the screen")

    def crashed(self):
        try:
            with open(os.path.join(self.tmp, "webkitwebdriver.log"), errors="replace") as f:
                return "WebProcess CRASHED" in f.read()
        except FileNotFoundError:
            return False

    def alive(self):
        # MiniBrowser outlives its web process, on a page that will never
        # draw again: a wait for a frame ends at once instead of at its
        # timeout.
        return super().alive() and not self.crashed()

    def ended(self):
        return "WebKit's web process crashed" if self.crashed() else super().ended()

    def close(self):
        if self.sid:
            try:
                self.call("DELETE", "", timeout=5)
            except (OSError, AssertionError):
                pass
            self.sid = None
        browser.Browser.close(self)

    # -- WebDriver -------------------------------------------------------------

    def call(self, verb, path, body=None, timeout=SLOW):
        """One WebDriver request, under the session unless the path is
        /session or /status; returns its value."""
        url = self.base + (path if path in ("/session", "/status") else f"/session/{self.sid}{path}")
        data = json.dumps(body if body is not None else {}).encode() if verb == "POST" else None
        req = urllib.request.Request(url, data=data, method=verb, headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as reply:
                return json.load(reply)["value"]
        except urllib.error.HTTPError as e:
            raise AssertionError(f"{verb} {path}: {e.read().decode(errors='replace')}") from None

    def js(self, expression):
        """The value of a JavaScript expression in the page (JSON's values)."""
        value = self.call("POST", "/execute/sync", {"script": "return JSON.stringify((0, eval)(arguments[0]))", "args": [expression]})
        return None if value is None else json.loads(value)

    # -- input: the X server's -------------------------------------------------

    def _screen(self, x, y):
        """A field position as a whole X screen pixel: the one that holds
        it. Rounded, the middle of a field pixel as wide as a screen pixel
        lies on the edge of two, and went to the next field pixel wherever
        the page lay at an odd screen pixel."""
        ox, oy = self.screen_origin
        cx, cy = self.css(x, y)
        return math.floor(ox + cx * self.scale), math.floor(oy + cy * self.scale)

    def move(self, x, y):
        self.at = (x, y)
        self.point(*self._screen(x, y))

    def down(self, button):
        self.held |= browser.BUTTONS[button][1]
        self.hold(button)

    def up(self, button):
        self.held &= ~browser.BUTTONS[button][1]
        self.hold(button, False)

    def wheel(self, notches, ctrl=False):
        """Turns the wheel by notches, away from the user positive: X
        buttons 4 and 5."""
        clicks = ["click", "--repeat", abs(notches), 4 if notches > 0 else 5]
        self.xdo(*(["keydown", "ctrl", *clicks, "keyup", "ctrl"] if ctrl else clicks))

    def touch(self, kind, x, y, tool="touch"):
        raise unittest.SkipTest("X input has no finger or pen")

    def key(self, key, code, ctrl=False, repeats=0):
        if repeats:
            raise unittest.SkipTest("X input has no key repeat of its own")
        name = {"Escape": "Escape", " ": "space", "Enter": "Return", "ArrowLeft": "Left", "ArrowUp": "Up",
                "ArrowRight": "Right", "ArrowDown": "Down"}.get(key, key)
        self.xdo("key", f"ctrl+{name}" if ctrl else name)

    def double(self):
        """A double-click of the left button where the mouse is."""
        self.xdo("click", "--repeat", 2, "--delay", 80, 1)

    def front(self):
        """Activates the browser's window, until the page itself is shown and
        has the focus: the window manager's answer can come after xdotool's."""
        self.activate(self.wid)
        poll(lambda: self.js("document.visibilityState == 'visible' && document.hasFocus()"),
                     "the page to be shown with the focus")

    def refind(self):
        # A bar the browser opens (its find bar) resizes the page over some
        # frames: the field is found again once its place has held still
        # for half a second.
        seen = []

        def settled():
            seen.append(self.js("(r => [r.left, r.top])(document.getElementById('field').getBoundingClientRect())"))
            time.sleep(0.1)
            return len(seen) >= 5 and all(place == seen[-1] for place in seen[-5:])

        poll(settled, "the field to hold still")
        browser.Browser.refind(self)

    def away(self):
        """Minimises the browser's window, until the page itself is hidden or
        has lost the focus. The window manager can act on an activation after
        the minimising: the window is then minimised once more, as a user
        would."""
        def hidden():
            if self.js("document.visibilityState == 'hidden' || !document.hasFocus()"):
                return True
            self.xdo("windowminimize", "--sync", self.wid)
            time.sleep(0.2)
            return False

        poll(hidden, "the page to be hidden")

    def release_away(self, button):
        self.up(button)

    # -- pixels ----------------------------------------------------------------

    def screenshot(self, clip=None, kind="png"):
        """The X screen as PNG bytes; clip is x, y, width, height in CSS
        pixels of the page."""
        ox, oy = self.screen_origin
        x, y, w, h = (round(v * self.scale) for v in clip or (0, 0, *self.window))
        return self.run_bytes(["import", "-silent", "-window", "root", "-crop",
                               f"{w}x{h}+{round(ox) + x}+{round(oy) + y}", "+repage", "-depth", "8", f"{kind}:-"])

    def pixels(self, clip=None):
        """Read from the X server straight away: a program started for each
        screenshot and a PNG made and read would take most of a wait's
        time."""
        ox, oy = self.screen_origin
        x, y, w, h = (round(v * self.scale) for v in clip or (0, 0, *self.window))
        return w, h, ximage.grab(self.env["DISPLAY"], "root", round(ox) + x, round(oy) + y, w, h)

    def run_bytes(self, argv):
        done = subprocess.run([str(a) for a in argv], env=self.env, capture_output=True, timeout=TIMEOUT,
                              stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            raise AssertionError(f"{argv[0]} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        return done.stdout


def black_run(display, x, y, w, h, n=None):
    """Where, in a line of the screen one pixel wide or high, the one run of
    black pixels after another pixel starts that is exactly n long between
    two others, or with n None that reaches the line's end; None if there
    is no such run."""
    grab = ximage.grab(display, "root", x, y, w, h)
    black = [grab[i:i + 3] == b"\0\0\0" for i in range(0, len(grab or b""), 3)]
    end = len(black)
    starts = [i for i in range(1, end) if black[i] and not black[i - 1]]
    runs = [i for i in starts if (all(black[i:i + n]) and i + n < end and not black[i + n] if n else all(black[i:]))]
    return runs[0] if len(runs) == 1 else None
