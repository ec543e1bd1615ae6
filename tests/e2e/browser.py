"""Runs Grainpit's web page in a headless Chromium of its own and reads it.

A Page serves the built site (build-web/site) on a free local port, starts
Chromium with a fresh profile and talks to it over the DevTools protocol on
a pipe; sends real input through the browser (Input.dispatchMouseEvent and
Input.dispatchTouchEvent, which go through the browser's own event handling
like a real mouse's); reads the 512 x 512 field from screenshots of the
page; and stops the browser and the server when its with-block ends, also
when a check failed.

It is a harness.Session with another driver: the waits, strokes and palette
helpers are the desktop window tests' own, and so are the expected pictures
(expect.py). Buttons are numbered as there, the X way: 1 left, 2 middle,
3 right.

The other engines have their own drivers beside this one, with the same
methods: browser_firefox.py (Firefox over WebDriver BiDi) and
browser_webkit.py (WebKitGTK's MiniBrowser over WebDriver, with X input).

Each test file is run as `python3 FILE [--engine ENGINE] SITE [HELPER...]`,
ENGINE one of chromium (the default), firefox and webkit.
"""

import base64
import functools
import http.server
import io
import json
import math
import os
import select
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import PIL.Image

import harness
from expect import SIZE, Frame, centres

SITE = None  # set by main() from the command line
HELPERS = []

# The mouse buttons by X number, as the DevTools protocol names them, and
# their bits in a DOM `buttons` set.
BUTTONS = {1: ("left", 1), 2: ("middle", 4), 3: ("right", 2)}


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Browser(harness.Session):
    """The site served and a browser showing it, for one with-block: what
    every engine's driver shares. A driver starts its browser and shows the
    site (_open), and gives js, screenshot, move, down, up, wheel, touch,
    key, away and front."""

    engine = None

    def __init__(self, window=(1280, 1024), scale=1, prelude=None, site=None, path="", phone=None):
        self.site = site or SITE
        self.path = path  # the page's folder in the site, as "copy/"
        self.window = window
        self.scale = scale  # device pixels per CSS pixel
        # A phone or tablet, emulated: (width, height, scale), touch only.
        self.phone = phone
        if phone:
            self.window, self.scale = phone[:2], phone[2]
        self.prelude = prelude  # JavaScript run before the page's own, for measuring
        self.procs = []
        self.last = None
        self.server = None
        self.tmp = tempfile.mkdtemp(prefix="grainpit-web-")
        self.env = dict(os.environ)
        self.held = 0  # DOM bits of the buttons held
        self.at = (0, 0)  # last position sent, in field pixels

    def _start(self):
        self._serve()
        self._open()
        self._started()

    def _started(self):
        """Waits for the page's first frame and finds the field."""
        harness.poll(lambda: self.js("window.grainpitFrames > 0"), "the first frame")
        self.refind()
        self.wait(lambda f: self.pointer_at(f, 0, 0), "the first frame's pointer")

    @staticmethod
    def scales(scale):
        """Whether the driver can show the page at this device scale."""
        return True

    def refind(self):
        """Finds the field in the page, and the page on the screen; again
        after a browser's shortcut may have moved it (WebKit's find bar)."""
        box = self.js("(r => [r.left, r.top, r.width, r.height])"
                      "(document.getElementById('field').getBoundingClientRect())")
        self.box = tuple(box)
        # A field centred between two screen pixels is drawn from the next
        # one, and a mouse there is over its first pixels, as with a real
        # mouse on whole screen pixels. On a dense screen half a page pixel
        # may already be a whole screen pixel.
        self.origin = tuple(math.floor(v * self.scale + 0.5) / self.scale for v in box[:2])
        self._placed()

    def _placed(self):
        """Called once the field's place in the page is known."""

    def css(self, x, y):
        """The page position of field position (x, y): on a field fitted
        to a phone, the middle of that field pixel."""
        k = self.box[2] / SIZE
        if k == 1:
            return self.origin[0] + x, self.origin[1] + y
        return self.origin[0] + (x + 0.5) * k, self.origin[1] + (y + 0.5) * k

    def reach(self, x, y):
        """The field position that a pointer sent to field position (x, y)
        lands on: (x, y) itself where the engine's pointer positions are
        finer than the field's pixels."""
        return x, y

    def _serve(self):
        handler = functools.partial(Quiet, directory=self.site)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_port}/{self.path}"

    def close(self):
        harness.Session.close(self)
        self.unserve()

    def unserve(self):
        """Stops serving the site: the network is gone."""
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None

    def again(self):
        """Opens the site once more in the same tab, as a new visit, and
        waits for its first frame."""
        self.go(self.url)
        self._started()

    def alive(self):
        return self.proc.poll() is None

    def held_names(self):
        return [name for name, bit in BUTTONS.values() if self.held & bit]

    def pixels(self, clip=None):
        """A screenshot as (width, height, RGB bytes) in device pixels."""
        return rgb(self.screenshot(clip))

    def grab(self):
        """The field as shown, one pixel per field pixel: the device pixel
        at the centre of each, on a dense screen or a fitted field."""
        self.device = self.grab_device()
        self.last = Frame(centres(self.device, round(self.box[2] * self.scale)))
        return self.last

    def grab_device(self):
        """The field's device pixels, as RGB bytes."""
        side = self.box[2]
        width, height, data = self.pixels((*self.origin, side, side))
        if (width, height) != (round(side * self.scale),) * 2:
            raise AssertionError(f"a field of {width}x{height} device pixels")
        return data


class Chromium(Browser):
    """Headless Chromium over the DevTools protocol."""

    engine = "chromium"

    def __init__(self, *args, **kw):
        Browser.__init__(self, *args, **kw)
        self.ids = 0
        self.inbox = b""
        self.events = []

    def _open(self):
        self._start_browser()
        target = [t for t in self.call("Target.getTargets")["targetInfos"] if t["type"] == "page"][0]
        self.target = target["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=self.target, flatten=True)["sessionId"]
        self.page("Page.enable")
        self.page("Runtime.enable")
        if self.prelude:
            self.page("Page.addScriptToEvaluateOnNewDocument", source=self.prelude)
        if self.phone:
            self.turn(*self.phone)
            self.page("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        self.go(self.url)

    def turn(self, width, height, scale):
        """Makes the page a phone's or tablet's screen of width x height
        CSS pixels, upright or turned."""
        self.phone = (width, height, scale)
        self.window, self.scale = (width, height), scale
        self.page("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                  mobile=True, screenOrientation={"type": "portraitPrimary" if height >= width else
                                                  "landscapePrimary", "angle": 0 if height >= width else 90})

    def _start_browser(self):
        """Chromium with the DevTools protocol on its descriptors 3 (in) and
        4 (out): no port to find or to share with other runs."""
        to_r, self.to_w = os.pipe()
        self.from_r, from_w = os.pipe()
        argv = ["chromium", "--headless", "--no-sandbox", "--disable-quic",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + os.path.join(self.tmp, "profile"),
                "--remote-debugging-pipe", f"--window-size={self.window[0]},{self.window[1]}",
                f"--force-device-scale-factor={self.scale}",
                "about:blank"]
        self.proc = self.spawn(["sh", "-c", f'exec "$0" "$@" 3<&{to_r} 4>&{from_w}', *argv], "chromium",
                               pass_fds=(to_r, from_w))
        os.close(to_r)
        os.close(from_w)

    def close(self):
        if self.procs and self.procs[0].poll() is None:
            try:
                self.call("Browser.close", timeout=5)
            except (AssertionError, OSError):
                pass
        for fd in ("to_w", "from_r"):
            if hasattr(self, fd):
                os.close(getattr(self, fd))
                delattr(self, fd)
        Browser.close(self)

    def logs(self):
        """Chromium's output, then what the page said on its console and the
        exceptions it threw, for a failure report."""
        said = []
        for e in self.events:
            if e.get("method") == "Runtime.consoleAPICalled":
                said.append(" ".join(str(a.get("value", a.get("description", ""))) for a in e["params"]["args"]))
            elif e.get("method") == "Runtime.exceptionThrown":
                details = e["params"]["exceptionDetails"]
                said.append(details.get("exception", {}).get("description", details.get("text", "")))
        page = "".join(line + "\n" for line in said[-20:])
        return harness.Session.logs(self) + (f"--- the page's console\n{page}" if page else "")

    # -- the DevTools protocol -----------------------------------------------

    def call(self, method, session=None, timeout=harness.TIMEOUT, **params):
        """Sends one command and returns its result; events that come
        meanwhile are kept in self.events."""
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

    def touches(self, kind, points):
        """Several fingers at once, at page positions, by id: kind is
        touchStart or touchMove with the fingers down after it, or
        touchEnd with the fingers that lift (none: all), or touchCancel."""
        self.page("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"x": x, "y": y, "id": i} for i, (x, y) in points.items()])

    def tap(self, x, y):
        """A finger's tap at page position (x, y)."""
        self.touches("touchStart", {0: (x, y)})
        self.touches("touchEnd", {})

    def go(self, url):
        self.page("Page.navigate", url=url)

    def key(self, key, code, ctrl=False):
        """Presses and releases a key (its DOM name and Windows key code),
        with Ctrl held if asked."""
        for kind in ("keyDown", "keyUp"):
            self.page("Input.dispatchKeyEvent", type=kind, key=key, windowsVirtualKeyCode=code,
                      modifiers=2 if ctrl else 0)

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



def rgb(png):
    """An image file's pixels as (width, height, RGB bytes)."""
    with PIL.Image.open(io.BytesIO(png)) as image:
        return image.width, image.height, image.convert("RGB").tobytes()


Page = Chromium  # the engine's driver, chosen by main()
# What a driver saw of its browser's own crashes during the running test.
CRASHES = []


def engines():
    """The drivers by engine name."""
    import browser_firefox
    import browser_webkit
    return {d.engine: d for d in (Chromium, browser_firefox.Firefox, browser_webkit.WebKit)}


def main():
    """Runs the calling file's tests with the engine and the site folder
    from argv."""
    global SITE, HELPERS, Page
    args = sys.argv[1:]
    if args[:1] == ["--engine"] and len(args) > 1:
        Page, args = engines()[args[1]], args[2:]
    if not args:
        sys.exit(f"usage: {sys.argv[0]} [--engine chromium|firefox|webkit] SITE [HELPER...]")
    SITE, HELPERS = os.path.abspath(args[0]), [os.path.abspath(a) for a in args[1:]]
    if not os.path.exists(os.path.join(SITE, "index.html")):
        sys.exit(f"{SITE} holds no site: scripts/build-web.sh builds it")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(0 if run(unittest.defaultTestLoader.loadTestsFromModule(sys.modules["__main__"])) else 1)


def run(suite):
    """Runs each test, and once more a test that failed while the browser
    itself crashed: a page cannot corrupt the browser's heap, so that crash
    is the browser's fault, and is reported, not hidden. A fault of the page
    fails both runs."""
    ok = True
    runner = unittest.TextTestRunner(verbosity=2)
    for test in flatten(suite):
        CRASHES.clear()
        # A suite of its own, for its class's set-up; one per run, as a
        # suite lets go of its tests once it has run them.
        result = runner.run(unittest.TestSuite([test]))
        if not result.wasSuccessful() and CRASHES:
            print(f"{CRASHES[0]} during {test.id()}; it runs once more", flush=True)
            CRASHES.clear()
            result = runner.run(unittest.TestSuite([test]))
        ok = ok and result.wasSuccessful()
    return ok


def flatten(suite):
    for t in suite:
        yield from flatten(t) if isinstance(t, unittest.TestSuite) else [t]
