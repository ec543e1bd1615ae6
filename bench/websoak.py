#!/usr/bin/env python3
"""Sessions of play in WebKit's MiniBrowser, each watched for a crash of its
web process, beside a bare page that draws as much.

    PYTHONPATH=tests python3 bench/websoak.py [--sessions 20] [--site build-web/site] [--bare]

Each session is a fresh browser on an X server of its own (tests/drive's
WebKit driver) that plays a busy field with real X input: palette choices,
strokes and right-click picks for --play seconds, then leaves the page
running for --rest seconds. A session fails when the web process dies.
With --bare, every session of the site is followed by one of a bare page:
a 512 x 512 ImageData filled on each animation frame and put with
putImageData, driven the same way, so that both see the same load.
A measuring script, not a test: it prints one line per session and the
crash counts, and its status is 1 if the site's web process ever died.
"""

import argparse
import os
import random
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep bench/ and tests/ free of caches

import webbench  # noqa: E402
import windowbench as wb  # noqa: E402
from drive import browser as b  # noqa: E402
from drive import browser_webkit  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

BARE = """<!doctype html><body style="margin:0;background:#000;display:flex;min-height:100vh">
<canvas id="field" width="512" height="512" style="margin:auto"></canvas><script>
const g = document.getElementById('field').getContext('2d', {alpha: false}), img = new ImageData(512, 512);
window.grainpitFrames = 0;
function frame() {
  const n = ++window.grainpitFrames;
  for (let i = 0; i < img.data.length; i += 4) {
    const y = i >> 11;
    img.data[i] = img.data[i + 1] = y > 24 && ((i >> 5) + n) % 64 < 8 ? 200 : 0;
    img.data[i + 3] = 255;
  }
  g.putImageData(img, 0, 0);
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script>"""


class Played(webbench.Driven, browser_webkit.WebKit):
    """The site in WebKit, driven without waiting for pictures."""


class Bare(Played):
    # The bare page draws no pointer: its first frame is enough, and it is
    # located as the site is.
    def _started(self):
        b.poll(lambda: self.js("window.grainpitFrames > 0"), "the first frame")
        box = self.js("(r => [r.left, r.top, r.width, r.height])"
                      "(document.getElementById('field').getBoundingClientRect())")
        self.box, self.origin = tuple(box), tuple(box[:2])
        self.screen_origin = self._locate()


def session(kind, site, play, rest, rng):
    """One session; returns (seconds into it when the web process died, or
    None, frames shown)."""
    with kind(site=site) as p:
        start = time.monotonic()
        try:
            if kind is Played:
                p.busy()
            while time.monotonic() - start < play and not p.crashed():
                wb.soak_action(p, rng)
            while time.monotonic() - start < play + rest and not p.crashed():
                time.sleep(1)
            if p.crashed():
                return time.monotonic() - start, None
            return None, p.js("window.grainpitFrames")
        except AssertionError:
            if p.crashed():
                return time.monotonic() - start, None
            raise


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--site", default=os.path.join(REPO, "build-web", "site"))
    ap.add_argument("--sessions", type=int, default=20)
    ap.add_argument("--play", type=float, default=35, help="seconds of input")
    ap.add_argument("--rest", type=float, default=30, help="seconds left running after it")
    ap.add_argument("--bare", action="store_true", help="alternate with a bare page's sessions")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    site = os.path.abspath(args.site)
    if not os.path.exists(os.path.join(site, "index.html")):
        sys.exit(f"{site} holds no site: run scripts/build-web.sh first")
    bare = tempfile.mkdtemp(prefix="grainpit-bare-")
    with open(os.path.join(bare, "index.html"), "w") as f:
        f.write(BARE)
    rng = random.Random(args.seed)
    pages = [("site", Played, site)] + ([("bare page", Bare, bare)] if args.bare else [])
    crashes = {name: 0 for name, _, _ in pages}
    print(wb.load(), flush=True)
    for n in range(1, args.sessions + 1):
        for name, kind, folder in pages:
            died, frames = session(kind, folder, args.play, args.rest, rng)
            crashes[name] += died is not None
            what = f"web process crashed {died:.0f} s in" if died is not None else f"{frames} frames, no crash"
            print(f"session {n} {name}: {what}; {wb.load()}", flush=True)
    for name, _, _ in pages:
        print(f"{name}: {crashes[name]} of {args.sessions} sessions crashed")
    sys.exit(1 if crashes["site"] else 0)


if __name__ == "__main__":
    main()
