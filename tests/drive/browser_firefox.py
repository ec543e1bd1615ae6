"""Grainpit's web page in a headless Firefox, driven over WebDriver BiDi: a
tab of its own in the Firefox that the pages of a test file share.

A driver of browser.py's Browser, for the browser tests, with the same
methods as browser_chromium.py's Chromium driver. Input is Firefox's own:
BiDi's input actions go through its event handling like a real device's
(the buttons a pointer holds stay held between calls), and it emulates a
finger and a pen. Screenshots are its own, of the viewport at the device
scale the viewport is given.
"""

import base64
import io
import json
import math
import os
import re
import sys
import time
import unittest

import PIL.Image

from . import browser
from . import displays
from .browser import SLOW, poll

try:
    import websocket
except ImportError:
    # Debian's python3-websocket, for a python3 that is not Debian's.
    sys.path.append("/usr/lib/python3/dist-packages")
    import websocket

# The BiDi button numbers, which are the DOM's, by X number.
BUTTONS = {1: 0, 2: 1, 3: 2}
CTRL = "\ue009"  # WebDriver's Control key
KEYS = {"Escape": "\ue00c", "Enter": "\ue007", "Tab": "\ue004", "ArrowLeft": "\ue012", "ArrowUp": "\ue013",
        "ArrowRight": "\ue014", "ArrowDown": "\ue015"}  # WebDriver's names of keys by DOM name

# A profile that starts no first-run pages, updates or reports.
PREFS = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "browser.tabs.warnOnClose": False,
    "general.autoScroll": True,  # on, as on Windows: the page must keep it off the field
    "middlemouse.paste": True,  # on, as on Linux: likewise
}


# A phone or tablet: its one pointer coarse, with no hover, and touch events.
PHONE = {"ui.primaryPointerCapabilities": 1, "ui.allPointerCapabilities": 1, "dom.w3c_touch_events.enabled": 1}


class BiDi:
    """A WebDriver BiDi session over a websocket. Events that come while a
    command waits for its answer are kept in `events`."""

    def __init__(self, url):
        # Firefox turns away a connection that says it comes from a page.
        self.ws = websocket.create_connection(url + "/session", timeout=SLOW, suppress_origin=True)
        self.ids = 0
        self.events = []
        self.first = None  # the tab the browser started with, kept open

    def call(self, method, timeout=SLOW, **params):
        """Sends one command and returns its result."""
        self.ids += 1
        self.ws.send(json.dumps({"id": self.ids, "method": method, "params": params}))
        deadline = time.monotonic() + timeout
        while True:
            self.ws.settimeout(max(deadline - time.monotonic(), 0.01))
            try:
                reply = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                raise AssertionError(f"Firefox did not answer {method} in time") from None
            if reply.get("id") == self.ids:
                if reply.get("type") == "error":
                    raise AssertionError(f"{method}: {reply.get('error')}: {reply.get('message')}")
                return reply["result"]
            self.events.append(reply)

    def close(self):
        try:
            self.call("browser.close", timeout=5)
        except (AssertionError, OSError, websocket.WebSocketException):
            pass
        self.ws.close()


def start(phone):
    """A headless Firefox for the pages of a test file; with `phone`, one
    whose pointer is a phone's."""
    procs = displays.Processes("grainpit-firefox-")
    try:
        profile = os.path.join(procs.tmp, "profile")
        os.makedirs(profile)
        prefs = PREFS | (PHONE if phone else {})
        with open(os.path.join(profile, "user.js"), "w") as f:
            f.writelines(f"user_pref({json.dumps(k)}, {json.dumps(v)});\n" for k, v in prefs.items())
        proc = procs.spawn(["firefox-esr", "--headless", "--no-remote", "--profile", profile,
                            "--remote-debugging-port", "0"], "firefox")
        log = os.path.join(procs.tmp, "firefox.log")

        def listening():
            if proc.poll() is not None:
                raise AssertionError(f"Firefox ended ({proc.returncode}) on start-up")
            with open(log, errors="replace") as f:
                found = re.search(r"WebDriver BiDi listening on (ws://\S+)", f.read())
            return found and found.group(1)

        bidi = BiDi(poll(listening, "Firefox's WebDriver BiDi"))
        bidi.call("session.new", capabilities={})
        bidi.call("session.subscribe", events=["log.entryAdded"])
        bidi.first = bidi.call("browsingContext.getTree")["contexts"][0]["context"]
    except BaseException:
        procs.close()
        raise
    return procs, bidi


class Firefox(browser.Browser, displays.Processes):
    """A page in a tab of its own of the test file's headless Firefox."""

    engine = "firefox"

    def __init__(self, *args, **kw):
        browser.Browser.__init__(self, *args, **kw)
        displays.Processes.__init__(self, "grainpit-web-")
        self.browser = self.bidi = None

    def _open(self):
        phone = bool(self.phone)  # the pointer's kind is the profile's
        key = browser.ALONE if self.alone else phone
        self.browser, self.bidi = browser.shared(self.engine, key, lambda: start(phone))
        self.proc = self.browser.procs[0]
        self.bidi.events.clear()
        self.context = self.call("browsingContext.create", type="tab")["context"]
        self.call("browsingContext.setViewport", context=self.context,
                  viewport={"width": self.window[0], "height": self.window[1]}, devicePixelRatio=self.scale)
        if self.prelude:
            self.preload = self.call("script.addPreloadScript", functionDeclaration=f"() => {{ {self.prelude} }}",
                                     contexts=[self.context])["script"]
        self.go(self.url)

    def go(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def turn(self, width, height, scale):
        """A viewport of width x height CSS pixels, upright or turned."""
        self.phone, self.window, self.scale = (width, height, scale), (width, height), scale
        self.call("browsingContext.setViewport", context=self.context,
                  viewport={"width": width, "height": height}, devicePixelRatio=scale)

    def close(self):
        """Closes the page's tabs, not the browser."""
        if self.bidi and self.alive():
            try:
                if getattr(self, "preload", None):
                    self.call("script.removePreloadScript", script=self.preload)
                for tab in self.call("browsingContext.getTree", maxDepth=0)["contexts"]:
                    if tab["context"] != self.bidi.first:
                        self.call("browsingContext.close", context=tab["context"])
            except (AssertionError, OSError, websocket.WebSocketException):
                browser.unshare(self.engine)
        self.bidi = None
        browser.Browser.close(self)

    def logs(self):
        events = self.bidi.events if self.bidi else []
        said = [e["params"].get("text", "") for e in events if e.get("method") == "log.entryAdded"]
        page = "".join(line + "\n" for line in said[-20:])
        started = self.browser.logs() if self.browser else ""
        return started + (f"--- the page's console\n{page}" if page else "")

    # -- WebDriver BiDi --------------------------------------------------------

    def call(self, method, timeout=SLOW, **params):
        return self.bidi.call(method, timeout, **params)

    def js(self, expression, context=None):
        """The value of a JavaScript expression in the page (JSON's values)."""
        result = self.call("script.evaluate", expression=f"JSON.stringify((0, eval)({json.dumps(expression)}))",
                           target={"context": context or self.context}, awaitPromise=False)
        if result["type"] != "success":
            raise AssertionError(f"{expression}: {result.get('exceptionDetails')}")
        value = result["result"].get("value")
        return None if value is None else json.loads(value)

    # -- input -----------------------------------------------------------------

    def act(self, *sources, context=None):
        self.call("input.performActions", context=context or self.context, actions=list(sources))

    def _pointer(self, *steps, kind="mouse", context=None):
        self.act({"type": "pointer", "id": kind, "parameters": {"pointerType": kind}, "actions": list(steps)},
                 context=context)

    def css(self, x, y):
        """The page position of field position (x, y), in whole CSS pixels:
        Firefox's pointer events come at no finer positions (a finger sent
        to y 275.6 came at 276). Where a field pixel is less than a CSS
        pixel, some hold no whole CSS pixel: the nearest one then, whose
        field pixel reach() tells."""
        return tuple(self._whole(v, self.box[i], self.box[2 + i]) for i, v in enumerate((x, y)))

    @staticmethod
    def _whole(v, start, side):
        """The whole CSS pixel nearest the middle of field pixel v of a field
        from start, side CSS pixels long, that the page takes for v."""
        middle = start + (v + 0.5) * side / browser.SIZE
        near = sorted(range(math.floor(middle) - 2, math.ceil(middle) + 3), key=lambda c: abs(c - middle))
        return next((c for c in near if math.floor((c - start) * browser.SIZE / side) == v), round(middle))

    def reach(self, x, y):
        # As the page maps a position to the field (the glue's queue).
        return tuple(math.floor((c - self.box[i]) * browser.SIZE / self.box[2 + i])
                     for i, c in enumerate(self.css(x, y)))

    def _to(self, x, y):
        # BiDi moves nothing out of the page: a position beyond its edge is
        # taken at the edge, which lies outside the field too (the field
        # fills the page but for its margins).
        x, y = self.css(x, y)
        width, height = self.window
        return self._at(min(max(x, 0), width - 1), min(max(y, 0), height - 1))

    @staticmethod
    def _at(x, y):
        return {"type": "pointerMove", "x": x, "y": y, "origin": "viewport"}

    def tap(self, x, y):
        """A finger's tap at page position (x, y)."""
        self._pointer(self._at(x, y), {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0},
                      kind="touch")

    def move(self, x, y):
        """Moves the mouse to field position (x, y); it may lie outside."""
        self.at = (x, y)
        self._pointer(self._to(x, y))

    def down(self, button):
        self.held |= browser.BUTTONS[button][1]
        self._pointer({"type": "pointerDown", "button": BUTTONS[button]})

    def up(self, button):
        self.held &= ~browser.BUTTONS[button][1]
        self._pointer({"type": "pointerUp", "button": BUTTONS[button]})

    def wheel(self, notches, ctrl=False):
        """Turns the wheel by notches, away from the user positive, in
        pixels (BiDi has no other mode), 100 a notch."""
        x, y = self.css(*self.at)
        scroll = {"type": "wheel", "id": "wheel", "actions": [
            {"type": "scroll", "x": x, "y": y, "deltaX": 0, "deltaY": -100 * notches, "origin": "viewport"}]}
        if not ctrl:
            return self.act(scroll)
        keys = {"type": "key", "id": "keys", "actions": [{"type": "keyDown", "value": CTRL},
                                                         {"type": "pause", "duration": 0},
                                                         {"type": "keyUp", "value": CTRL}]}
        scroll["actions"][:0] = [{"type": "pause", "duration": 0}]
        scroll["actions"].append({"type": "pause", "duration": 0})
        self.act(keys, scroll)

    def touch(self, kind, x, y, tool="touch"):
        """One finger, or a pen: kind is touchStart, touchMove or
        touchEnd."""
        if tool == "pen":
            raise unittest.SkipTest("Firefox's BiDi has no pen")
        step = {"touchStart": {"type": "pointerDown", "button": 0},
                "touchEnd": {"type": "pointerUp", "button": 0}}.get(kind)
        self._pointer(*([self._to(x, y)] if kind == "touchStart" else []), step or self._to(x, y), kind=tool)

    def key(self, key, code, ctrl=False, repeats=0):
        key = KEYS.get(key, key)
        # A key down again before it is up is the keyboard's repeat.
        steps = [{"type": "keyDown", "value": key}] * (1 + repeats) + [{"type": "keyUp", "value": key}]
        if ctrl:
            steps = [{"type": "keyDown", "value": CTRL}, *steps, {"type": "keyUp", "value": CTRL}]
        self.act({"type": "key", "id": "keys", "actions": steps})

    def double(self):
        """A double-click of the left button where the mouse is."""
        self._pointer(*[{"type": kind, "button": 0} for kind in ("pointerDown", "pointerUp")] * 2)

    def front(self):
        self.call("browsingContext.activate", context=self.context)

    def away(self):
        if not hasattr(self, "other"):
            self.other = self.call("browsingContext.create", type="tab", background=True)["context"]
        self.call("browsingContext.activate", context=self.other)

    def release_away(self, button):
        """Releases a held button over the other tab. BiDi keeps each tab's
        pointer apart, where a real mouse is one: the page's tab has its
        button let go too (which it sees while hidden), or the next press
        there would not be one."""
        self.held &= ~browser.BUTTONS[button][1]
        self._pointer({"type": "pointerMove", "x": 10, "y": 10, "origin": "viewport"},
                      {"type": "pointerUp", "button": BUTTONS[button]}, context=self.other)
        self.call("input.releaseActions", context=self.context)

    # -- pixels ----------------------------------------------------------------

    def screenshot(self, clip=None):
        """The page as shown, as PNG bytes; clip is x, y, width, height in
        CSS pixels."""
        # The field may reach below the window: a clip is in the document.
        params = {"context": self.context, "origin": "document" if clip else "viewport"}
        if not clip:
            return self._capture(params)
        # Firefox cuts a clip at whole CSS pixels, its origin moved up and
        # left to one (a field at y 165.67 at scale 3 came from device row
        # 495, not 497): a clip between them is cut from the whole CSS
        # pixels around it.
        x, y, w, h = clip
        box = [math.floor(x), math.floor(y), math.ceil(x + w), math.ceil(y + h)]
        params["clip"] = {"type": "box", "x": box[0], "y": box[1], "width": box[2] - box[0],
                          "height": box[3] - box[1]}
        png = self._capture(params)
        if box == [x, y, x + w, y + h]:
            return png
        s = self.scale
        left, top = round((x - box[0]) * s), round((y - box[1]) * s)
        with PIL.Image.open(io.BytesIO(png)) as image:
            out = io.BytesIO()
            image.crop((left, top, left + round(w * s), top + round(h * s))).save(out, "PNG")
        return out.getvalue()

    def _capture(self, params):
        return base64.b64decode(self.call("browsingContext.captureScreenshot", **params)["data"])
