#!/usr/bin/env python3
"""Size, start-up time, frame rate and CPU per frame of the web page in each
browser engine the page is tested in: headless Chromium, headless Firefox
and WebKitGTK's MiniBrowser (on an X server of its own).

    scripts/build-web.sh
    PYTHONPATH=tests python3 bench/webbench.py [--engine chromium firefox webkit] [--site build-web/site]
                              [--starts 7] [--seconds 10] [--first]

Prints the site's bytes per file, raw and gzip -9; then per engine the
first frame of the page beside three others, over --starts cold loads (a
fresh browser and profile each) and warm ones (the same tab loaded again,
once the page's worker controls it): the page without its worker (the site
without sw.js), the fair floor (a program and a script of the page's sizes,
fetched the page's way, drawing one 64 x 64 frame enlarged to as many
device pixels as the page's field has in the same window) and an inline
bare page (below). The first frame is the same moment for
all: the first draw on the canvas #field, once the browser's rendering
update after it has run, from the navigation on the page's clock (not in
WebKit, whose WebDriver cannot put the measure before the page's script).
Then, unless --first, in one browser, the frames per second from
window.grainpitFrames and the CPU time (utime + stime from /proc) per frame
of the page's renderer process (the one that runs the page's script) and of
all of the engine's processes, with the field empty, with a
busy field painted through real mouse events (the tests' Interact.busy,
in tests/drive/interact.py), and, for comparison, the same browser showing about:blank;
and the intervals between presents, from the page's clock.

With --phone, Chromium alone as a phone (390 x 844 CSS pixels at 3 device
pixels each, touch, Emulation.setCPUThrottlingRate 4 as page-speed tools
model a mid-range phone): the frames per second of the page, empty and
busy (walls, then water wandering among them, so that every frame
differs), with its script's time per frame (Chromium's ScriptDuration: the
throttled renderer is busy either way), and its navigation to first frame
cold (a fresh browser) and warm (the same page loaded again), each beside
the floors above, and a bare page that draws a 64 x 64 image the same way
(putImageData, enlarged by drawImage with no smoothing, at 60 frames per
second), in the same run.

A measuring script, not a test: the machine's load shows in the figures,
so it is printed with them.
"""

import argparse
import gzip
import os
import statistics
import sys
import tempfile
import time

import windowbench as wb
from drive import browser as b

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Notes the page's clock when each frame is presented while
# window.presents is a list; put in once the page runs.
PRESENTS = """(() => { let n = window.grainpitFrames;
  Object.defineProperty(window, 'grainpitFrames', {configurable: true, get: () => n,
    set: v => { n = v; if (window.presents) window.presents.push(performance.now()); }});
})()"""

# What marks a process that runs pages, by engine.
RENDERERS = {"chromium": b"--type=renderer", "firefox": b"-isForBrowser", "webkit": b"WebKitWebProcess"}


class Driven:
    """What a benchmark reads of the page's browser, beside the shared
    vocabulary's input with no wait for pictures. Mixed into an engine's
    driver."""

    def group(self):
        """The engine's processes: (pid, runs pages)."""
        out = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                if os.getpgid(int(name)) != self.proc.pid:
                    continue
                with open(f"/proc/{name}/cmdline", "rb") as f:
                    out.append((int(name), RENDERERS[self.engine] in f.read()))
            except (ProcessLookupError, FileNotFoundError, PermissionError):
                pass
        return out

    def cpu(self):
        """CPU seconds so far by process id."""
        times = {}
        for pid, _ in self.group():
            try:
                times[pid] = wb.cputime(pid)
            except (FileNotFoundError, ProcessLookupError):
                pass
        return times

    def script(self):
        """Seconds the page's script has run so far, by Chromium's own
        count (a throttled renderer is busy whether or not it runs script,
        so its CPU time says little); None in other engines."""
        if self.engine != "chromium":
            return None
        self.page("Performance.enable")
        metrics = self.page("Performance.getMetrics")["metrics"]
        return next(m["value"] for m in metrics if m["name"] == "ScriptDuration")

    def measure(self, seconds, what, counting=True):
        renderers = {pid for pid, renders in self.group() if renders}
        c0, s0 = self.cpu(), self.script()
        f0, t0 = self.js(b.DRAWS + "; window.presents = []; [window.grainpitFrames || 0, performance.now()]")
        time.sleep(seconds)
        f1, t1, presents, drawn = self.js(
            "[window.grainpitFrames || 0, performance.now(), window.presents || [], draws]")
        c1, s1 = self.cpu(), self.script()
        used = {pid: c1[pid] - c0.get(pid, 0) for pid in c1}
        frames, elapsed = f1 - f0, (t1 - t0) / 1000
        renderer = max((used[p] for p in renderers if p in used), default=0)
        total = sum(used.values())
        line = f"{what}: "
        if counting:
            line += (f"{frames} frames in {elapsed:.2f} s = {frames / elapsed:.2f} fps; CPU per frame: "
                     f"renderer {1000 * renderer / frames:.2f} ms, all of {self.engine} {1000 * total / frames:.2f} ms; ")
            if s0 is not None:
                line += f"script per frame {1000 * (s1 - s0) / frames:.3f} ms; "
            line += f"drawImage onto the field {drawn} times; "
        line += f"CPU share: renderer {100 * renderer / elapsed:.1f}%, all {100 * total / elapsed:.1f}%"
        print(line)
        if counting:
            print("  " + wb.describe(wb.summary([t * 1e6 for t in presents])))


# The first frame as a visitor sees it, the same for every page measured:
# the first draw on the canvas #field, counted once the browser's rendering
# update after it has run (the update that shows it), on the page's clock,
# which counts from the navigation, in window.firstFrame. A message posted
# during an update is delivered after it; a draw made inside an animation
# frame callback is in that update, any other in the next one. Run before
# the page's own script.
FIRST_DRAW = """(() => {
  const raf = window.requestAnimationFrame.bind(window), draw = CanvasRenderingContext2D.prototype.drawImage;
  let inside = false, drawn = false;
  window.requestAnimationFrame = cb => raf(t => { inside = true; try { cb(t); } finally { inside = false; } });
  function after() {
    const c = new MessageChannel();
    c.port1.onmessage = () => { window.firstFrame = performance.now(); };
    c.port2.postMessage(0);
  }
  CanvasRenderingContext2D.prototype.drawImage = function () {
    const r = draw.apply(this, arguments);
    if (!drawn && this.canvas.id == 'field') {
      drawn = true;
      if (inside) after(); else raf(after);
    }
    return r;
  };
})();"""

# A page that only draws a 64 x 64 image into a canvas of the screen's
# pixels, paced to 60 frames per second: the inline bare page, with no
# program to fetch.
BARE = """<!doctype html><meta name="viewport" content="width=device-width, initial-scale=1">
<body style="margin:0;background:#000"><canvas id="field" style="width:384px;height:384px"></canvas><script>
const c = document.getElementById('field'), n = Math.round(384 * devicePixelRatio);
c.width = c.height = n;
const g = c.getContext('2d', {alpha: false}), f = document.createElement('canvas');
f.width = f.height = 64;
const fg = f.getContext('2d', {alpha: false}), img = new ImageData(64, 64);
window.grainpitFrames = 0;
let next = performance.now();
function frame() {
  for (let i = 0; i < img.data.length; i += 4) img.data[i] = img.data[i + 3] = (i + grainpitFrames) & 255;
  fg.putImageData(img, 0, 0);
  g.imageSmoothingEnabled = false;
  g.drawImage(f, 0, 0, n, n);
  ++window.grainpitFrames;
  next += 1000 / 60;
  setTimeout(frame, Math.max(0, next - performance.now()));
}
frame();
</script>"""

# The fair floor: the cheapest page that does the page's job the page's
# way. Its program (grainpit.wasm, made by floor_wasm) and its script
# (grainpit.js) are as large as the site's; the program is preloaded,
# fetched as the page's script fetches it and instantiated streaming, and
# computes one 64 x 64 frame, which is enlarged with no smoothing onto a
# canvas of as many device pixels as the page's field has in the same
# window (SIDE): a larger canvas costs the browser more to show.
FLOOR = """<!doctype html><meta charset="utf-8"><title>floor</title>
<link rel="preload" href="grainpit.wasm" as="fetch" type="application/wasm" crossorigin>
<body style="margin:0;background:#000"><canvas id="field" width="SIDE" height="SIDE"
style="display:block;margin:auto"></canvas><script src="grainpit.js"></script>"""

FLOOR_JS = """var canvas = document.getElementById('field'), field = canvas.getContext('2d', {alpha: false});
canvas.style.width = canvas.width / devicePixelRatio + 'px';
var cells = document.createElement('canvas');
cells.width = cells.height = 64;
WebAssembly.instantiateStreaming(fetch('grainpit.wasm', {credentials: 'same-origin'})).then(function (m) {
  var x = m.instance.exports;
  x.frame();
  cells.getContext('2d', {alpha: false}).putImageData(
    new ImageData(new Uint8ClampedArray(x.memory.buffer, 0, 64 * 64 * 4), 64, 64), 0, 0);
  field.imageSmoothingEnabled = false;
  field.drawImage(cells, 0, 0, canvas.width, canvas.width);
  window.grainpitFrames = 1;
});
"""


def leb(n, signed=False):
    """n as LEB128."""
    out = bytearray()
    while True:
        byte, n = n & 0x7F, n >> 7
        done = (n == 0 and not byte & 0x40) or (n == -1 and byte & 0x40) if signed else n == 0
        out.append(byte if done else byte | 0x80)
        if done:
            return bytes(out)


def floor_wasm(size):
    """A WebAssembly module of `size` bytes that exports its memory and
    frame(), which writes 64 x 64 grey pixels from address 0; a custom
    section makes up the size."""
    def section(kind, body):
        return bytes([kind]) + leb(len(body)) + body

    def name(s):
        return leb(len(s)) + s.encode()

    def i32(v):
        return b"\x41" + leb(v, signed=True)

    code = (b"\x01\x01\x7f"  # one local i32: the pixel
            b"\x03\x40"  # loop
            b"\x20\x00" + i32(2) + b"\x74"  # address: pixel << 2
            b"\x20\x00" + i32(0x010101) + b"\x6c" + i32(-0x1000000) + b"\x72"  # pixel * 0x010101 | opaque
            b"\x36\x02\x00"  # store
            b"\x20\x00" + i32(1) + b"\x6a\x22\x00" + i32(4096) + b"\x49\x0d\x00"  # next, while < 4096
            b"\x0b\x0b")
    module = (b"\0asm\x01\0\0\0" + section(1, b"\x01\x60\x00\x00") + section(3, b"\x01\x00") +
              section(5, b"\x01\x00\x01") +
              section(7, b"\x02" + name("memory") + b"\x02\x00" + name("frame") + b"\x00\x00") +
              section(10, b"\x01" + leb(len(code)) + code))
    pad = size - len(module) - 1 - len(name("pad"))
    while pad >= 0:
        body = name("pad") + bytes(pad)
        if len(module) + len(section(0, body)) == size:
            return module + section(0, body)
        pad -= 1
    raise ValueError(f"no module of {size} bytes")


def folder(files):
    """A new folder holding files (name -> bytes or text)."""
    site = tempfile.mkdtemp(prefix="grainpit-bench-")
    for name, data in files.items():
        with open(os.path.join(site, name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
    return site


def padded(text, size):
    """Script text made `size` bytes long by a comment."""
    return text + "//" + " " * (size - len(text.encode()) - 3) + "\n"


PHONE = (390, 844, 3)


def pages(engine, **options):
    """What the first frame is measured on in `engine` with the page's
    `options` (its window), each as (name, driver class, site, whether
    its worker is waited for before the warm load): the page, the page
    without its worker (the site without sw.js), the fair floor and the
    inline bare page, each site a folder of its own."""
    page = type("Driven", (Driven, b.engines()[engine]), {})
    with page(site=b.SITE, alone=True, **options) as p:
        side = b.poll(lambda: p.js("window.grainpitFrames > 1 && document.getElementById('field').width"),
                      "the field's canvas")
    print(f"the page's field: {side} x {side} device pixels; the fair floor's the same")
    # The floors draw no pointer: their first frame is enough.
    floor = type("Floor", (page,), {"_started": lambda p: b.poll(
        lambda: p.js("window.grainpitFrames > 0"), "the first frame")})
    size = {n: os.path.getsize(os.path.join(b.SITE, n)) for n in ("grainpit.js", "grainpit.wasm")}
    plain = folder({n: open(os.path.join(b.SITE, n), "rb").read() for n in os.listdir(b.SITE) if n != "sw.js"})
    fair = folder({"index.html": FLOOR.replace("SIDE", str(side)), "grainpit.js": padded(FLOOR_JS, size["grainpit.js"]),
                   "grainpit.wasm": floor_wasm(size["grainpit.wasm"])})
    return (("page", page, b.SITE, True), ("page without its worker", page, plain, False),
            ("fair floor", floor, fair, False), ("bare page", floor, folder({"index.html": BARE}), False))


def first_frame(page, site, worker, throttle=False, **options):
    """Navigation to first frame in a fresh browser with a fresh profile
    (cold), and of the same page loaded again in the same tab (warm; once
    the page's worker controls it, if it has one; on a throttled phone,
    with the CPU slowed 4x), in ms."""
    def first(p):
        return b.poll(lambda: p.js("window.firstFrame"), "the first frame on the field")

    with page(site=site, alone=True, prelude=FIRST_DRAW, **options) as p:
        cold = first(p)
        if worker:
            b.poll(lambda: p.js("!!navigator.serviceWorker.controller"), "the worker to keep the site")
        time.sleep(0.5)
        if throttle:
            p.page("Emulation.setCPUThrottlingRate", rate=4)
        p.js("window.firstFrame = undefined")  # read again once the new page sets it
        p.go(p.url)
        return cold, first(p)


def compare(variants, starts, throttle=False, **options):
    """The first frames of every page of `variants` over `starts` rounds,
    each round loading each page in turn, so that a machine's changing load
    weighs on all alike; the medians, and each one's ratio to the fair
    floor's."""
    times = {v[0]: ([], []) for v in variants}
    for _ in range(starts):
        for name, page, site, worker in variants:
            for t, v in zip(times[name], first_frame(page, site, worker, throttle, **options)):
                t.append(v)
    medians = {}
    for name, both in times.items():
        for what, t in zip(("cold", "warm, throttled" if throttle else "warm"), both):
            print(f"{name}: navigation to first frame, {what}, over {len(t)} starts: median "
                  f"{statistics.median(t):.0f} ms ({', '.join(f'{v:.0f}' for v in sorted(t))})", flush=True)
        medians[name] = [statistics.median(t) for t in both]
    floor = medians["fair floor"]
    for name in ("page", "page without its worker", "bare page"):
        print(f"first frame, {name} / fair floor: cold {medians[name][0] / floor[0]:.2f}, "
              f"warm {medians[name][1] / floor[1]:.2f}", flush=True)


def phone(args):
    """The page and the floors as a throttled phone, in one run: the first
    frames of all, the frame rates of the page and the bare page."""
    variants = pages("chromium", phone=PHONE)
    compare(variants, args.starts, throttle=True, phone=PHONE)
    for name, page, site, _ in variants:
        if name not in ("page", "bare page"):
            continue
        with page(phone=PHONE, site=site) as p:
            p.page("Emulation.setCPUThrottlingRate", rate=4)
            p.js(PRESENTS)
            time.sleep(1)
            p.measure(args.seconds, f"{name}, throttled 4x")
            if site == b.SITE:
                p.page("Emulation.setCPUThrottlingRate", rate=1)
                for k in range(8):
                    p.touch("touchStart", 40 + 50 * k, 100)
                    for y in range(100, 500, 16):
                        p.touch("touchMove", 40 + 50 * k, y)
                        time.sleep(0.01)
                    p.touch("touchEnd", 40 + 50 * k, 500)
                p.page("Emulation.setCPUThrottlingRate", rate=4)
                time.sleep(1)
                p.measure(args.seconds, f"{name}, busy field (walls), throttled 4x")
                # Water poured over the walls wanders on whatever floor it
                # finds, so that no frame is like the last.
                p.page("Emulation.setCPUThrottlingRate", rate=1)
                p.tap(*b.controls(p)["water"])
                p.touch("touchStart", 20, 60)
                for x in range(20, 380, 8):
                    p.touch("touchMove", x, 60)
                    time.sleep(0.01)
                p.touch("touchEnd", 380, 60)
                p.page("Emulation.setCPUThrottlingRate", rate=4)
                time.sleep(2)
                p.measure(args.seconds, f"{name}, water on the walls, throttled 4x")


def sizes(site):
    raw = packed = 0
    for name in sorted(os.listdir(site)):
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        z = len(gzip.compress(data, 9))
        print(f"  {name:16} {len(data):7} bytes, gzip -9 {z:6}")
        raw, packed = raw + len(data), packed + z
    print(f"  {'in all':16} {raw:7} bytes, gzip -9 {packed:6}")


def bench(engine, args):
    print(f"{engine}:")
    variants = pages(engine)
    if engine == "webkit":
        print("first frame: not measured (WebKit's WebDriver runs no script before the page's own)")
    else:
        compare(variants, args.starts)
    if args.first:
        return
    page = variants[0][1]

    with page() as p:
        p.front()
        p.js(PRESENTS)
        p.move(256, 256)
        time.sleep(1)
        p.measure(args.seconds, "empty field")
        p.busy()
        p.move(500, 500)
        time.sleep(2)
        print("busy field:", wb.tally(wb.Window.cells(p)))
        p.measure(args.seconds, "busy field")
        p.go("about:blank")
        time.sleep(2)
        p.measure(args.seconds, "about:blank", counting=False)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--engine", nargs="+", default=["chromium", "firefox", "webkit"])
    ap.add_argument("--site", default=os.path.join(REPO, "build-web", "site"))
    ap.add_argument("--starts", type=int, default=7)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--first", action="store_true", help="the first frames alone")
    ap.add_argument("--phone", action="store_true", help="Chromium as a throttled phone, beside a bare page")
    args = ap.parse_args()
    b.SITE = os.path.abspath(args.site)
    if not os.path.exists(os.path.join(b.SITE, "index.html")):
        sys.exit(f"{b.SITE} holds no site: run scripts/build-web.sh first")
    print(wb.load())
    if args.phone:
        phone(args)
        print(wb.load())
        return
    print("site:")
    sizes(b.SITE)

    for engine in args.engine:
        bench(engine, args)
    print(wb.load())


if __name__ == "__main__":
    main()
