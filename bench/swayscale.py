#!/usr/bin/env python3
"""The window under sway at scales between whole ones: at 125, 150 and 175 %
(clients of 640, 768 and 896 screen pixels), a field of wall and plant
painted through sway's virtual pointer must show exactly the cells painted,
grainpit-sim's frame of them at the centre of each logical pixel, and no
blended pixel.

    scripts/build.sh
    python3 bench/swayscale.py [--build build]

tests/e2e/sway.py runs sway headless (as nobody when run as root). Prints a
line per scale and PASS or FAIL; its status is 1 if any fails. A measuring
script, not a test: it backs what docs/desktop.md says of fractional scales.
"""

import argparse
import os
import sys
import unittest

sys.dont_write_bytecode = True
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

from drive import expect  # noqa: E402
from drive import sway  # noqa: E402

# Output modes whose logical size is whole at each scale: 1280 x 960.
SCALES = [((1600, 1200), 1.25), ((1920, 1440), 1.5), ((2240, 1680), 1.75)]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(REPO, "build"))
    args = ap.parse_args()
    program, sim = (os.path.join(args.build, name) for name in ("grainpit", "grainpit-sim"))
    check = unittest.TestCase()
    failed = 0
    for mode, scale in SCALES:
        try:
            with sway.SwaySession(program, mode=mode, scale=scale) as s:
                _, hide = s.paint_and_compare(check, sim, f"sway-{scale}")
                blends = expect.crisp(s.device, s.pixels, hide)
            verdict = "PASS" if not blends else "FAIL"
            print(f"{verdict}  {round(100 * scale)} %: a client of {s.pixels} screen pixels, "
                  f"the painted cells and grainpit-sim's frame, {len(blends)} blended pixels", flush=True)
        except AssertionError as e:
            verdict = "FAIL"
            print(f"FAIL  {round(100 * scale)} %: {e}", flush=True)
        failed += verdict == "FAIL"
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
