"""The browser drivers' base: Grainpit's web page, served and shown in a
browser of the test file's own, and the browser tests' command line.

A Browser serves the built site (build-web/site) on a free local port; its
driver shows the site in a browser with a fresh profile, sends real input
through the browser, and reads the 512 x 512 field from screenshots of the
page; the page and its server stop when its with-block ends, also when a
check failed. The waits, strokes and palette helpers are
interact.py's, the desktop window tests' own, and so are the expected
pictures (expect.py). Buttons are numbered as there, the X way: 1 left,
2 middle, 3 right.

One driver per engine, each in a file of its own: browser_chromium.py
(headless Chromium over the DevTools protocol), browser_firefox.py (Firefox
over WebDriver BiDi) and browser_webkit.py (WebKitGTK's MiniBrowser over
WebDriver, with X input). Chromium and Firefox start once for a test file:
its pages share the browser (shared()), each in a tab of its own with its
viewport and device scale set in place, on a port, and so an origin, no
page of that browser had before; a failed test ends the browser, and the
next page starts a fresh one, as does a page made with alone=True. WebKit takes its device scale only when it
starts, and each page starts it anew.

Each test file is run as `python3 FILE [--engine ENGINE] SITE [HELPER...]`,
ENGINE one of chromium (the default), firefox and webkit.
"""

import atexit
import functools
import http.server
import io
import math
import os
import signal
import sys
import threading
import unittest

import PIL.Image

from . import interact
from .displays import SLOW, TIMEOUT, poll  # noqa: F401  (the drivers' and the tests' waits)
from .expect import SIZE, Frame, centres


SITE = None  # set by main() from the command line
HELPERS = []

# The mouse buttons by X number, as the DevTools protocol names them, and
# their bits in a DOM `buttons` set.
BUTTONS = {1: ("left", 1), 2: ("middle", 4), 3: ("right", 2)}

# The page's control that shows NAME, and the page position of an
# element's middle.
CONTROL = "[...document.querySelectorAll('#controls button')].find(e => e.textContent.trim() == NAME)"
AT = "(e => (r => [r.left + r.width / 2, r.top + r.height / 2])(e.getBoundingClientRect()))"

# Counts the field canvas's drawImage calls from now on in window.draws:
# the page draws a frame only when it differs from the one shown.
DRAWS = ("window.draws === undefined && (d => CanvasRenderingContext2D.prototype.drawImage = function () {"
         " if (this.canvas.id == 'field') ++draws; return d.apply(this, arguments); })"
         "(CanvasRenderingContext2D.prototype.drawImage); window.draws = 0")


# The browser each engine's pages share: engine -> (key, processes,
# connection), and the ports its pages were served on.
_shared = {}
_ports = set()
ALONE = object()  # the key of a browser that no other page shares


def shared(engine, key, start):
    """The running browser of the engine started for `key` (what a page
    cannot change in place), else a new one from start(), which gives its
    displays.Processes and its connection; (processes, connection)."""
    kept = _shared.get(engine)
    if kept and key is not ALONE and kept[0] == key and kept[1].procs[0].poll() is None:
        return kept[1:]
    unshare(engine)
    procs, connection = start()
    _shared[engine] = (key, procs, connection)
    return procs, connection


def unshare(engine):
    """Ends the engine's shared browser, if one runs."""
    kept = _shared.pop(engine, None)
    if kept:
        try:
            kept[2].close()
        finally:
            kept[1].close()


atexit.register(lambda: [unshare(engine) for engine in list(_shared)])


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Browser(interact.Interact):
    """The site served and a browser showing it, for one with-block: what
    every engine's driver shares. A driver is also a displays.Processes (a
    headless browser) or a displays.Display (a browser on an X server of
    the test's own), which it sets up after this; it starts its browser and
    shows the site (_open), and gives js, screenshot, move, down, up, wheel,
    touch, key, away and front."""

    engine = None
    # The page's input events all come between frames: a frame's queries
    # of x and y always agree.
    hops = False

    def __init__(self, window=(1280, 1024), scale=1, prelude=None, site=None, path="", phone=None,
                 alone=False):
        interact.Interact.__init__(self)
        self.alone = alone  # a browser of its own, shared with no other page
        self.site = site or SITE
        self.path = path  # the page's folder in the site, as "copy/"
        self.window = window
        self.scale = scale  # device pixels per CSS pixel
        # A phone or tablet, emulated: (width, height, scale), touch only.
        self.phone = phone
        if phone:
            self.window, self.scale = phone[:2], phone[2]
        self.prelude = prelude  # JavaScript run before the page's own, for measuring
        self.server = None
        self.held = 0  # DOM bits of the buttons held
        self.at = (0, 0)  # last position sent, in field pixels

    def _start(self):
        self._serve()
        self._open()
        self._started()

    def _started(self):
        """Waits for the page's first frame and finds the field."""
        poll(lambda: self.js("window.grainpitFrames > 0"), "the first frame")
        self.refind()
        # A field of fewer device pixels than the frame's (the smallest
        # phones) cannot show every pixel of the pointer.
        if self.box[2] * self.scale >= SIZE:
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

    def from_page(self, x, y):
        """The field position at page position (x, y), the inverse of css."""
        k = self.box[2] / SIZE
        if k == 1:
            return x - self.origin[0], y - self.origin[1]
        return (x - self.origin[0]) / k - 0.5, (y - self.origin[1]) / k - 0.5

    def reach(self, x, y):
        """The field position that a pointer sent to field position (x, y)
        lands on: (x, y) itself where the engine's pointer positions are
        finer than the field's pixels."""
        return x, y

    def _serve(self):
        handler = functools.partial(Quiet, directory=self.site)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        while self.server.server_port in _ports:  # an origin a shared browser has kept things for
            self.server.server_close()
            self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        _ports.add(self.server.server_port)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_port}/{self.path}"

    def _failed(self):
        super()._failed()
        unshare(self.engine)  # the next page starts a fresh browser

    def close(self):
        super().close()  # the driver's processes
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

    def press(self, name):
        """Presses the page's control named `name` as the page's pointer
        does: the mouse's left button over it, or a finger's tap on a
        phone."""
        find = CONTROL.replace("NAME", repr(name))
        x, y = self.js(f"(e => (window.pressed = false, e.addEventListener('pointerup', () => pressed = true,"
                       f" {{once: true}}), {AT}(e)))({find})")
        if self.phone:
            self.tap(x, y)
        else:
            # Over it first, as a hand rests before it presses: a browser
            # may take the press for where it last saw the pointer.
            self.over(name)
            self.down(1)
            self.up(1)

        def taken():
            try:  # a new document (the press loaded the page anew) has no flag
                return self.js("window.pressed !== false")
            except Exception:  # between the two documents
                return False

        poll(taken, f"{name} to be pressed")

    def over(self, name):
        """Moves the mouse over the middle of the page's control named
        `name`, until the page sees it there: hovered, or, with a button
        held since a press elsewhere (which WebKit hovers nothing for), the
        target of a move."""
        find = CONTROL.replace("NAME", repr(name))
        x, y = self.js(f"window.under = null, {AT}({find})")
        self.js("window.overs || (overs = addEventListener('pointermove', e => under = e.target, true) || 1)")
        # Moved within it too, for a move to be seen where the pointer rests.
        for dx in (-2, 0):
            self.move(*self.from_page(x + dx, y))
        poll(lambda: self.js(f"(e => e.matches(':hover') || e.contains(under))({find})"), f"the pointer over {name}")

    def frames(self, n):
        """Waits for n more frames."""
        start = self.js("grainpitFrames")
        poll(lambda: self.js("grainpitFrames") >= start + n, f"{n} frames")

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


# Where each thing the page shows lies, in CSS pixels: [left, top, width,
# height, name].
BOXES = """[...document.querySelectorAll('#field, #controls button, #controls output, #controls p')]
  .filter(e => e.getClientRects().length).map(e =>
  (r => [r.left, r.top, r.width, r.height, e.getAttribute('aria-label') || e.textContent.trim()])
  (e.getBoundingClientRect()))"""


def controls(p):
    """The touch controls by name: their page centres."""
    boxes = p.js(BOXES)[1:]
    return {name: (x + w / 2, y + h / 2) for x, y, w, h, name in boxes}


NAV = "(r => [r.left, r.top, r.width, r.height])(document.getElementById('controls').getBoundingClientRect())"

# Of each line of the page's hint, its number of words.
WORDS = """(p => { const t = p.firstChild, tops = {}, r = document.createRange();
  for (const m of t.data.matchAll(/[^\\s]+/g)) {
    r.setStart(t, m.index); r.setEnd(t, m.index + m[0].length);
    const top = Math.round(r.getClientRects()[0].top); tops[top] = (tops[top] || 0) + 1; }
  return Object.values(tops); })([...document.querySelectorAll('#controls p')].find(e => e.offsetParent))"""


def check_layout(test, p):
    """No control alone on a row and no word alone on a line of the hint;
    the selected type named as a state, not drawn as a control."""
    rows = {}
    for x, y, w, h, name in p.js(BOXES)[1:-2]:
        rows.setdefault(round(y), []).append(name)
    test.assertNotIn(1, [len(r) for r in rows.values()], f"a control alone on a row: {rows}")
    test.assertNotIn(1, p.js(WORDS), "a word alone on a line")
    test.assertEqual(p.js("(s => [s.borderTopStyle, s.backgroundColor])"
                          "(getComputedStyle(document.getElementById('selected')))"), ["none", "rgba(0, 0, 0, 0)"])
    test.assertEqual(p.js("document.getElementById('selected').textContent.trim().split(/\\s+/)[0]"), "selected")


def rgb(png):
    """An image file's pixels as (width, height, RGB bytes)."""
    with PIL.Image.open(io.BytesIO(png)) as image:
        return image.width, image.height, image.convert("RGB").tobytes()


Page = None  # the engine's driver, chosen by main()


def engines():
    """The drivers by engine name."""
    # Imported here, not above: each driver's module imports this one.
    from . import browser_chromium
    from . import browser_firefox
    from . import browser_webkit
    return {d.engine: d for d in (browser_chromium.Chromium, browser_firefox.Firefox, browser_webkit.WebKit)}


def main():
    """Runs the calling file's tests with the engine and the site folder
    from argv."""
    global SITE, HELPERS, Page
    args = sys.argv[1:]
    engine = "chromium"
    if args[:1] == ["--engine"] and len(args) > 1:
        engine, args = args[1], args[2:]
    Page = engines()[engine]
    if not args:
        sys.exit(f"usage: {sys.argv[0]} [--engine chromium|firefox|webkit] SITE [HELPER...]")
    SITE, HELPERS = os.path.abspath(args[0]), [os.path.abspath(a) for a in args[1:]]
    if not os.path.exists(os.path.join(SITE, "index.html")):
        sys.exit(f"{SITE} holds no site: scripts/build-web.sh builds it")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(0 if run(unittest.defaultTestLoader.loadTestsFromModule(sys.modules["__main__"])) else 1)


def run(suite):
    """Runs each test once: a browser that crashes fails the test it ran."""
    runner = unittest.TextTestRunner(verbosity=2)
    # A suite of its own for each test, for its class's set-up; one per run,
    # as a suite lets go of its tests once it has run them.
    return all([runner.run(unittest.TestSuite([test])).wasSuccessful() for test in flatten(suite)])


def flatten(suite):
    for t in suite:
        yield from flatten(t) if isinstance(t, unittest.TestSuite) else [t]
