#!/usr/bin/env python3
"""Size, start-up time, frame rate and CPU per frame of the web page in each
browser engine the page is tested in: headless Chromium, headless Firefox
and WebKitGTK's MiniBrowser (on an X server of its own).

    scripts/build-web.sh
    python3 bench/webbench.py [--engine chromium firefox webkit] [--site build-web/site]
                              [--starts 7] [--seconds 10]

Prints the site's bytes per file, raw and gzip -9; then per engine the time
from navigation to the first presented frame over --starts cold starts (a
fresh browser and profile each) and warm ones (the page loaded again in
that browser), read from the page's own clock: the performance mark the
page sets at its first frame, which counts from the navigation; beside it
the same of a bare page that draws a 64 x 64 image each frame (below);
then, in one browser, the frames per second from
window.grainpitFrames and the CPU time (utime + stime from /proc) per frame
of the page's renderer process (the one that runs the page's script) and of
all of the engine's processes, with the field empty, with a
busy field painted through real mouse events (bench/windowbench.py's
paint_busy), and, for comparison, the same browser showing about:blank;
and the intervals between presents, from the page's clock.

With --phone, Chromium alone as a phone (390 x 844 CSS pixels at 3 device
pixels each, touch, Emulation.setCPUThrottlingRate 4 as page-speed tools
model a mid-range phone): the frames per second of the page, empty and
busy (walls, then water wandering among them, so that every frame
differs), with its script's time per frame (Chromium's ScriptDuration: the
throttled renderer is busy either way), and its navigation to first frame
cold (a fresh browser) and warm (the same page loaded again), each beside
a bare page that draws a 64 x 64 image the same way (putImageData,
enlarged by drawImage with no smoothing, at 60 frames per second), in the
same run.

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

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
sys.path.insert(0, os.path.join(REPO, "bench"))

import browser as b  # noqa: E402  (needs the path above)
import browser_touch_test as touch  # noqa: E402
import windowbench as wb  # noqa: E402

# Notes the page's clock when each frame is presented while
# window.presents is a list; put in once the page runs.
PRESENTS = """(() => { let n = window.grainpitFrames;
  Object.defineProperty(window, 'grainpitFrames', {configurable: true, get: () => n,
    set: v => { n = v; if (window.presents) window.presents.push(performance.now()); }});
})()"""

FIRST = "performance.getEntriesByName('grainpit-first-frame')[0].startTime"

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


# A page that only draws a 64 x 64 image into a canvas of the screen's
# pixels, paced to 60 frames per second, and marks its first frame as the
# program's page does.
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
  if (++window.grainpitFrames == 1) performance.mark('grainpit-first-frame');
  next += 1000 / 60;
  setTimeout(frame, Math.max(0, next - performance.now()));
}
frame();
</script>"""

PHONE = (390, 844, 3)


def pages(engine):
    """The page and the bare page in `engine`, each as (name, driver class,
    site); the bare page's site a new folder of its own."""
    bare = os.path.join(tempfile.mkdtemp(prefix="grainpit-bare-"), "index.html")
    with open(bare, "w") as f:
        f.write(BARE)
    page = type("Driven", (Driven, b.engines()[engine]), {})
    # The bare page draws no pointer: its first frame is enough.
    barepage = type("Bare", (page,), {"_started": lambda p: b.poll(
        lambda: p.js("window.grainpitFrames > 0"), "the first frame")})
    return (("page", page, b.SITE), ("bare page", barepage, os.path.dirname(bare)))


def first_frames(name, page, site, starts, throttle=False, **options):
    """Navigation to first frame over `starts` fresh browsers (cold), and of
    the same page loaded again in each (warm; on a throttled phone, with
    the CPU slowed 4x); the medians."""
    cold, warm = [], []
    for _ in range(starts):
        with page(site=site, **options) as p:
            cold.append(p.js(FIRST))
            if throttle:
                p.page("Emulation.setCPUThrottlingRate", rate=4)
            p.go(p.url)
            b.poll(lambda: p.js("window.grainpitFrames > 0"), "the first frame")
            warm.append(p.js(FIRST))
    for what, t in (("cold", cold), ("warm, throttled" if throttle else "warm", warm)):
        print(f"{name}: navigation to first frame, {what}, over {len(t)} starts: median "
              f"{statistics.median(t):.0f} ms ({', '.join(f'{v:.0f}' for v in sorted(t))})", flush=True)
    return statistics.median(cold), statistics.median(warm)


def phone(args):
    """The page and the bare page as a throttled phone, in one run."""
    for name, page, site in pages("chromium"):
        first_frames(name, page, site, args.starts, throttle=True, phone=PHONE)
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
                p.tap(*touch.controls(p)["water"])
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
    both = pages(engine)
    medians = [first_frames(name, p, site, args.starts) for name, p, site in both]
    for what, ratio in zip(("cold", "warm"), (m / n for m, n in zip(*medians))):
        print(f"first frame, {what}: the page {ratio:.2f} x the bare page")
    page = both[0][1]

    with page() as p:
        p.front()
        p.js(PRESENTS)
        p.move(256, 256)
        time.sleep(1)
        p.measure(args.seconds, "empty field")
        wb.paint_busy(p)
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
