"""Grainpit's web page in a headless Chromium, driven over the DevTools
protocol on a pipe: a tab of its own in the Chromium that the pages of a
test file share.

A driver of browser.py's Browser, for the browser tests. Input is sent
through the browser (Input.dispatchMouseEvent and Input.dispatchTouchEvent,
which go through its own event handling like a real mouse's and finger's);
screenshots are its own, of the page at the device scale its tab is given
(Emulation.setDeviceMetricsOverride), as a desktop's or a phone's.
"""

import base64
import json
import os
import select
import time

from . import browser
from . import displays
from .browser import BUTTONS, SLOW


class Pipe:
    """The DevTools protocol on Chromium's descriptors 3 (in) and 4 (out):
    no port to find or to share with other runs. Events that come while a
    command waits for its answer are kept in `events`."""

    def __init__(self, to_w, from_r):
        self.to_w, self.from_r = to_w, from_r
        self.ids = 0
        self.inbox = b""
        self.events = []
        self.first = None  # the tab the browser started with, kept open

    def call(self, method, session=None, timeout=SLOW, **params):
        """Sends one command and returns its result."""
        self.ids += 1
        message = {"id": self.ids, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_w, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._receive(deadline, method)
            if reply.get("id") == self.ids:
                if "error" in reply:
                    raise AssertionError(f"{method}: {reply['error']}")
                return reply["result"]
            self.events.append(reply)

    def _receive(self, deadline, what):
        while b"\0" not in self.inbox:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_r], [], [], left)[0]:
                raise AssertionError(f"Chromium did not answer {what} in time")
            chunk = os.read(self.from_r, 1 << 20)
            if not chunk:
                raise AssertionError(f"Chromium ended while answering {what}")
            self.inbox += chunk
        message, self.inbox = self.inbox.split(b"\0", 1)
        return json.loads(message)

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except (AssertionError, OSError):
            pass
        os.close(self.to_w)
        os.close(self.from_r)


def start(window=(1280, 1024), scale=1):
    """A headless Chromium for the pages of a test file, its tabs of
    `window` CSS pixels at `scale` unless a tab is told otherwise."""
    procs = displays.Processes("grainpit-chromium-")
    to_r, to_w = os.pipe()
    from_r, from_w = os.pipe()
    argv = ["chromium", "--headless", "--no-sandbox", "--disable-quic",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--user-data-dir=" + os.path.join(procs.tmp, "profile"),
            "--remote-debugging-pipe", f"--window-size={window[0]},{window[1]}",
            f"--force-device-scale-factor={scale}", "about:blank"]
    procs.spawn(["sh", "-c", f'exec "$0" "$@" 3<&{to_r} 4>&{from_w}', *argv], "chromium",
                pass_fds=(to_r, from_w))
    os.close(to_r)
    os.close(from_w)
    pipe = Pipe(to_w, from_r)
    try:
        pipe.first = [t for t in pipe.call("Target.getTargets")["targetInfos"] if t["type"] == "page"][0]["targetId"]
    except BaseException:
        procs.close()
        raise
    return procs, pipe


class Chromium(browser.Browser, displays.Processes):
    """A page in a tab of its own of the test file's headless Chromium."""

    engine = "chromium"

    def __init__(self, *args, **kw):
        browser.Browser.__init__(self, *args, **kw)
        displays.Processes.__init__(self, "grainpit-web-")
        self.browser = self.pipe = None

    def _open(self):
        # A scale between whole ones, set on a tab, comes smoothed into its
        # screenshots: such a page has a browser started at its scale.
        own = None if self.phone or self.scale == int(self.scale) else (self.window, self.scale)
        key = browser.ALONE if self.alone else own
        self.browser, self.pipe = browser.shared(self.engine, key, lambda: start(*own) if own else start())
        self.proc = self.browser.procs[0]
        self.pipe.events.clear()
        self.target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=self.target, flatten=True)["sessionId"]
        self.page("Page.enable")
        self.page("Runtime.enable")
        if self.prelude:
            self.page("Page.addScriptToEvaluateOnNewDocument", source=self.prelude)
        if self.phone:
            self.turn(*self.phone)
            self.page("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        elif not own:
            self.page("Emulation.setDeviceMetricsOverride", width=self.window[0], height=self.window[1],
                      deviceScaleFactor=self.scale, mobile=False)
        self.go(self.url)

    def turn(self, width, height, scale):
        """Makes the page a phone's or tablet's screen of width x height
        CSS pixels, upright or turned."""
        self.phone = (width, height, scale)
        self.window, self.scale = (width, height), scale
        self.page("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                  mobile=True, screenOrientation={"type": "portraitPrimary" if height >= width else
                                                  "landscapePrimary", "angle": 0 if height >= width else 90})

    def close(self):
        """Closes the page's tabs (and any app it launched), not the
        browser."""
        if self.pipe and self.alive():
            try:
                for t in self.call("Target.getTargets")["targetInfos"]:
                    if t["type"] == "page" and t["targetId"] != self.pipe.first:
                        self.call("Target.closeTarget", targetId=t["targetId"])
            except (AssertionError, OSError):
                browser.unshare(self.engine)
        self.pipe = None
        browser.Browser.close(self)

    def logs(self):
        """Chromium's output, then what the page said on its console and the
        exceptions it threw, for a failure report."""
        said = []
        for e in self.pipe.events if self.pipe else []:
            if e.get("method") == "Runtime.consoleAPICalled":
                said.append(" ".join(str(a.get("value", a.get("description", ""))) for a in e["params"]["args"]))
            elif e.get("method") == "Runtime.exceptionThrown":
                details = e["params"]["exceptionDetails"]
                said.append(details.get("exception", {}).get("description", details.get("text", "")))
        page = "".join(line + "\n" for line in said[-20:])
        started = self.browser.logs() if self.browser else ""
        return started + (f"--- the page's console\n{page}" if page else "")

    # -- the DevTools protocol -----------------------------------------------

    def call(self, method, session=None, timeout=SLOW, **params):
        return self.pipe.call(method, session, timeout, **params)

    def page(self, method, **params):
        return self.call(method, self.session, **params)

    def js(self, expression):
        """The value of a JavaScript expression in the page."""
        result = self.page("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise AssertionError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    # -- input -----------------------------------------------------------------

    def _mouse(self, kind, button="none", **more):
        x, y = self.css(*self.at)
        self.page("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button, buttons=self.held, **more)

    def move(self, x, y):
        """Moves the mouse to field position (x, y); it may lie outside."""
        self.at = (x, y)
        # A move names a held button too: without it Chromium takes the
        # move for one with no button held and breaks off the capture.
        held = self.held_names()
        self._mouse("mouseMoved", held[0] if held else "none")

    def down(self, button):
        name, bit = BUTTONS[button]
        self.held |= bit
        self._mouse("mousePressed", name, clickCount=1)

    def up(self, button):
        name, bit = BUTTONS[button]
        self.held &= ~bit
        self._mouse("mouseReleased", name, clickCount=1)

    def wheel(self, notches, ctrl=False):
        """Turns the wheel by notches, away from the user positive, with Ctrl
        held if asked."""
        self._mouse("mouseWheel", deltaX=0, deltaY=-120 * notches, modifiers=2 if ctrl else 0)

    def touch(self, kind, x, y, tool="touch"):
        """One finger, or a pen: kind is touchStart, touchMove or
        touchEnd."""
        if tool == "pen":  # a mouse's events, as from a pen
            self.at = (x, y)
            self.held = {"touchStart": 1, "touchMove": self.held, "touchEnd": 0}[kind]
            step = {"touchStart": "mousePressed", "touchMove": "mouseMoved", "touchEnd": "mouseReleased"}[kind]
            return self._mouse(step, "left", pointerType="pen", clickCount=1)
        at = self.css(x, y)
        points = [] if kind == "touchEnd" else [{"x": at[0], "y": at[1]}]
        self.page("Input.dispatchTouchEvent", type=kind, touchPoints=points)

    def touches(self, kind, points, radius=0):
        """Several fingers at once, at page positions, by id: kind is
        touchStart or touchMove with the fingers down after it, or
        touchEnd with the fingers that lift (none: all), or touchCancel.
        A radius makes them broad, as thumbs are."""
        broad = {"radiusX": radius, "radiusY": radius} if radius else {}
        self.page("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"x": x, "y": y, "id": i, **broad} for i, (x, y) in points.items()])

    def tap(self, x, y):
        """A finger's tap at page position (x, y)."""
        self.touches("touchStart", {0: (x, y)})
        self.touches("touchEnd", {})

    def go(self, url):
        self.page("Page.navigate", url=url)

    def key(self, key, code, ctrl=False, repeats=0):
        """Presses and releases a key (its DOM name and Windows key code),
        with Ctrl held if asked; held down for that many of the keyboard's
        repeats."""
        # Enter types a character, which is what a button takes as a click.
        text = {"Enter": "\r"}.get(key, "")
        for kind, repeat in [("keyDown", False)] + [("keyDown", True)] * repeats + [("keyUp", False)]:
            self.page("Input.dispatchKeyEvent", type=kind, key=key, windowsVirtualKeyCode=code,
                      modifiers=2 if ctrl else 0, autoRepeat=repeat, text=text if kind == "keyDown" else "")

    def double(self):
        """A double-click of the left button where the mouse is."""
        for count in (1, 2):
            self.held |= 1
            self._mouse("mousePressed", "left", clickCount=count)
            self.held &= ~1
            self._mouse("mouseReleased", "left", clickCount=count)

    def front(self):
        """Shows the page's tab, focused."""
        self.page("Page.bringToFront")

    def away(self):
        """Shows another tab, opened the first time, in front of the page's."""
        if not hasattr(self, "other"):
            other = self.call("Target.createTarget", url="about:blank", background=True)["targetId"]
            self.other = self.call("Target.attachToTarget", targetId=other, flatten=True)["sessionId"]
        self.call("Page.bringToFront", self.other)

    def release_away(self, button):
        """Releases a held button over the other tab."""
        name, bit = BUTTONS[button]
        self.held &= ~bit
        self.call("Input.dispatchMouseEvent", self.other, type="mouseReleased", x=10, y=10,
                  button=name, buttons=self.held, clickCount=1)

    # -- pixels ----------------------------------------------------------------

    def screenshot(self, clip=None):
        """The page as shown, as PNG bytes; clip is x, y, width, height in
        CSS pixels."""
        params = {"format": "png"}
        if clip:
            params["clip"] = dict(zip(("x", "y", "width", "height"), clip), scale=1)
        return base64.b64decode(self.page("Page.captureScreenshot", **params)["data"])
