#!/usr/bin/env python3
"""Size, start-up time, frame rate and CPU per frame of the web page in each
browser engine the page is tested in: headless Chromium, headless Firefox
and WebKitGTK's MiniBrowser (on an X server of its own).

    scripts/build-web.sh
    python3 bench/webbench.py [--engine chromium firefox webkit] [--site build-web/site]
                              [--starts 7] [--seconds 10]

Prints the site's bytes per file, raw and gzip -9; then per engine the time
from navigation to the first presented frame over --starts cold starts (a
fresh browser and profile each), read from the page's own clock: the
performance mark the page sets at its first frame, which counts from the
navigation; then, in one browser, the frames per second from
window.grainpitFrames and the CPU time (utime + stime from /proc) per frame
of the page's renderer process (the one that runs the page's script) and of
all of the engine's processes, with the field empty, with a
busy field painted through real mouse events (bench/windowbench.py's
paint_busy), and, for comparison, the same browser showing about:blank;
and the intervals between presents, from the page's clock.

With --phone, Chromium alone as a phone (390 x 844 CSS pixels at 3 device
pixels each, touch, Emulation.setCPUThrottlingRate 4 as page-speed tools
model a mid-range phone): the frames per second of the page, empty and
busy, with its script's time per frame (Chromium's ScriptDuration: the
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


def phone(args):
    """The page and the bare page as a throttled phone, in one run."""
    bare = os.path.join(tempfile.mkdtemp(prefix="grainpit-bare-"), "index.html")
    with open(bare, "w") as f:
        f.write(BARE)
    page = type("Driven", (Driven, b.engines()["chromium"]), {})
    # The bare page draws no pointer: its first frame is enough.
    barepage = type("Bare", (page,), {"_started": lambda p: b.poll(
        lambda: p.js("window.grainpitFrames > 0"), "the first frame")})
    for name, site in (("page", b.SITE), ("bare page", os.path.dirname(bare))):
        if site != b.SITE:
            page = barepage
        cold, warm = [], []
        for _ in range(args.starts):
            with page(phone=PHONE, site=site) as p:
                cold.append(p.js(FIRST))
                p.page("Emulation.setCPUThrottlingRate", rate=4)
                p.go(p.url)
                b.poll(lambda: p.js("window.grainpitFrames > 0"), "the first frame")
                warm.append(p.js(FIRST))
        for what, t in (("cold", cold), ("warm, throttled", warm)):
            print(f"{name}: navigation to first frame, {what}, over {len(t)} starts: median "
                  f"{statistics.median(t):.0f} ms ({', '.join(f'{v:.0f}' for v in sorted(t))})")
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
    page = type("Driven", (Driven, b.engines()[engine]), {})
    print(f"{engine}:")
    firsts = []
    for _ in range(args.starts):
        with page() as p:
            firsts.append(p.js(FIRST))
    firsts.sort()
    print(f"navigation to first frame over {len(firsts)} cold starts: median {statistics.median(firsts):.0f} ms, "
          f"min {firsts[0]:.0f}, max {firsts[-1]:.0f} ({', '.join(f'{t:.0f}' for t in firsts)})")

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
