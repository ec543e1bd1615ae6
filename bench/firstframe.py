"""Time from starting the program to its first frame of its own (the second
swap: the first is the black window), on each desktop it meets: X with a
window manager, a bare X server, and Wayland (weston). Medians of several
starts, each in a display of its own, with build/bench/libswaplog.so
preloaded to note the swaps.

    python3 bench/firstframe.py [BUILD] [STARTS]   (scripts/build.sh -DGRAINPIT_BENCH=ON)
"""

import os
import statistics
import sys
import tempfile
import time

from windowbench import SwapLog, builds, h

DESKTOPS = [("X, openbox", dict(wm=True, wayland=False)),
            ("X, no window manager", dict(wm=False, wayland=False)),
            ("Wayland, weston", dict(wayland=True, scale=1))]


def first_frame(program, shim, **session):
    """Milliseconds from the program's start to its second swap."""
    fd, log = tempfile.mkstemp(prefix="grainpit-swaps-", dir="/dev/shm")
    os.close(fd)
    swaps = SwapLog(log)
    try:
        with h.Session(program=[program], start=False, **session) as s:
            start = time.monotonic_ns()
            s.launch({"LD_PRELOAD": shim, "GRAINPIT_SWAPLOG": log})
            h.poll(lambda: s.alive() and swaps.poll() >= 2, "the first frame", timeout=30)
            return (swaps.times[1] - start) / 1e6
    finally:
        swaps.close()
        os.unlink(log)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    starts = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    program, _, shim = builds(build)
    print(f"load average {os.getloadavg()[0]:.1f}; medians of {starts} starts")
    for name, session in DESKTOPS:
        times = [first_frame(program, shim, **session) for _ in range(starts)]
        print(f"{name:24} {statistics.median(times):7.1f} ms  (min {min(times):.1f}, max {max(times):.1f})")


if __name__ == "__main__":
    main()
