#!/usr/bin/env python3
"""Frame rate, frame intervals and CPU per frame of the program in a real
window, beside a bare SDL2 + OpenGL window that only clears and presents with
the same pacing (build/bench/grainpit_bare).

    scripts/build.sh -DGRAINPIT_BENCH=ON
    PYTHONPATH=tests python3 bench/measure.py [--build build] [--seconds 10] [--warmup 2] [--phase 4] [--runs 1]
                             [--wine build-windows [--wine-dpi 192]] [--first-frame [--warm]]

Each program runs in its own Xvfb + openbox (tests/drive/harness.py) with
build/bench/libswaplog.so preloaded, which notes the time of every
SDL_GL_SwapWindow. The program first gets a busy field painted through real
mouse events (palette on the middle button, strokes with the left); then,
after a warm-up, both programs are measured the same way while this script
sends nothing to the display: frames presented per second, the intervals
between presents, and the CPU time (utime + stime from /proc) per frame of
the program and of Xvfb. The program is then measured minimised and covered
by another window for a few seconds each.

Targets, each printed PASS or FAIL (the exit status is 1 if any fails):
  60.0 fps within 0.5, also minimised and covered;
  99% of the intervals within 15..19 ms;
  the program's CPU per frame at most twice the bare window's.
With --runs N the pair is measured N times and the targets judge the medians.

Each run then measures two fields beside their floors, each left alone:
the program just started (the empty field, its pointer at the corner)
beside the bare window, and build/bench/grainpit_full (the program with
every cell lit) beside `grainpit_bare texture`, which draws the same field
from a 64 x 64 texture on one quad; and, on Linux, `grainpit_bare queries`,
which runs SDL's whole event pump seven times a frame, as the program's
seven input queries would if each pumped whether or not anything waits,
to show what that costs. Targets: CPU per frame at most 1.2 x
the bare window's for the empty field and 1.15 x the texture window's for
the full one, both at 60 fps.

With --first-frame, only the time from starting the program to its first
frame of its own (its second swap: the first is the black window) is
measured, beside the bare window's second swap (the target: at most 1.1 x)
and the texture window's, each in a session of its own under X with
openbox and under weston, --runs times in turn; medians. Each session's
Mesa shader cache is new (a cold start); with --warm, also with one that
a first start of each program has filled, as every later start finds it.

With --wayland SCALES (such as 1,2), the program is also measured under
weston nested in the Xvfb (tests/drive/harness.py), at each output scale, on
the same busy field: frame rate and CPU per frame of the program, weston and
Xvfb, each scale beside the first.

With --wine, the Windows program of that build (scripts/build-windows.sh)
is measured the same way after each pair, under Wine in the same kind of X
session (packaging/windows/wine.sh), and judged by the same frame-rate
targets, its two fields beside the Windows builds of the floors (configure
build-windows with -DGRAINPIT_BENCH=ON) by the same cost targets; then once more on a screen scaled to --wine-dpi (192, 200 %), where
its client is 1024 x 1024 device pixels, beside the unscaled one: the busy
field only, judged by the same frame-rate target. Nothing can be preloaded
into it: its frames are counted from Wine's trace of each buffer swap, so
there are no intervals; its CPU per frame is the Wine process's, with the
wineserver's beside it.
A measuring script, not a test: the machine's load shows in the figures, so
it is printed with them; the bare window's intervals show how much of the
spread is the machine's rather than the program's.
"""

import argparse
import itertools
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep bench/ and tests/ free of caches
import windowbench as wb  # noqa: E402

RATE, RATE_SLACK = 60.0, 0.5
SHARE = 0.99
RATIO = 2.0
EMPTY_RATIO, FULL_RATIO, FIRST_RATIO = 1.2, 1.15, 1.1
FIRST_FRAME_DESKTOPS = [("X, openbox", dict(wm=True, wayland=False)),
                        ("Wayland, weston", dict(wayland=True, scale=1))]


def minimised(w, seconds):
    w.xdo("windowminimize", "--sync", w.wid)
    state = w.run(["xprop", "-id", w.wid, "_NET_WM_STATE"])
    if "_NET_WM_STATE_HIDDEN" not in state:
        raise AssertionError(f"the window is not minimised: {state.strip()}")
    time.sleep(0.5)
    out = w.window(seconds)
    w.activate(w.wid)
    wb.h.poll(lambda: "IsViewable" in w.run(["xwininfo", "-id", w.wid]), "the window to show again")
    return out


def covered(w, seconds):
    """Another window over the whole client area, on top of it."""
    x, y = w.origin
    w.spawn(["xmessage", "-geometry", f"576x576+{x - 32}+{y - 32}", "covering the window"], "xmessage")
    other = wb.h.poll(lambda: (w.run(["xdotool", "search", "--name", "^xmessage$"], check=False).split()
                               or [None])[0], "the covering window")
    want = ask = (x - 32, y - 32)
    for _ in range(5):
        ox, oy, ow, oh = w.geometry(other)
        if ox <= x and oy <= y and ox + ow >= x + 512 and oy + oh >= y + 512:
            break
        # The window manager's frame shifts the client: ask again, corrected.
        ask = (ask[0] - (ox - want[0]), ask[1] - (oy - want[1]))
        w.xdo("windowmove", "--sync", other, *ask)
    else:
        raise AssertionError(f"could not cover the window: {w.geometry(other)}")
    w.activate(other)
    w.xdo("windowraise", other)
    stacking = w.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"]).replace(",", " ").split()
    if not stacking or int(stacking[-1], 16) != int(other):
        raise AssertionError(f"the covering window is not on top: {stacking}")
    time.sleep(0.5)
    out = w.window(seconds)
    out["cover"] = w.geometry(other)
    return out


def measure_program(window, args):
    with window as w:
        print(f"painting a busy field ({wb.load()})", flush=True)
        w.busy()
        print("  after painting:", wb.tally(w.cells()), flush=True)
        time.sleep(args.warmup)
        run = w.window(args.seconds)
        print("  after measuring:", wb.tally(w.cells()), flush=True)
        run["minimised"] = minimised(w, args.phase)
        run["covered"] = covered(w, args.phase)
        run["alive"] = w.alive()
        return run


def measure_busy(window, args):
    """The busy field only: frames and CPU, no minimising or covering."""
    with window as w:
        print(f"painting a busy field at {w.pixels} x {w.pixels} device pixels ({wb.load()})", flush=True)
        w.busy()
        time.sleep(args.warmup)
        run = w.window(args.seconds)
        run["alive"] = w.alive()
        return run


def measure_still(window, args):
    """A window left alone: frames and CPU after the warm-up."""
    with window as w:
        time.sleep(args.warmup)
        run = w.window(args.seconds)
        run["alive"] = w.alive()
        return run


def measure_floors(windows, args):
    """The empty and the full field, each right before its floor: {name: run}
    for the names of `windows`, a dict of (name, window) in that order."""
    runs = {}
    for name, window in windows.items():
        runs[name] = measure_still(window, args)
        report(name, runs[name])
    return runs


def floor_checks(runs, of, where=""):
    """The cost of each field against its floor, from the medians of the runs."""
    checks = []
    for field, floor, ratio in (("empty field", "clear and swap", EMPTY_RATIO),
                                ("full field", "texture", FULL_RATIO)):
        cpu, base = median_of(runs[field], "cpu"), median_of(runs[floor], "cpu")
        print(f"{where}{field}{of}: {median_of(runs[field], 'fps'):.2f} fps, CPU per frame {cpu:.3f} ms; "
              f"{floor}: {median_of(runs[floor], 'fps'):.2f} fps, {base:.3f} ms; ratio {cpu / base:.2f}")
        checks.append((f"{where}{field} CPU per frame {cpu:.3f} ms <= {ratio} x {floor} {base:.3f} ms "
                       f"(ratio {cpu / base:.2f})", cpu / base <= ratio))
        fps = median_of(runs[field], "fps")
        checks.append((f"{where}{field} {fps:.2f} fps within {RATE} +- {RATE_SLACK}", abs(fps - RATE) <= RATE_SLACK))
    if "seven pumps" in runs:
        pumps, base = median_of(runs["seven pumps"], "cpu"), median_of(runs["clear and swap"], "cpu")
        print(f"{where}clear and swap, messages processed seven times a frame: {pumps:.3f} ms, "
              f"{pumps / base:.2f} x clear and swap; the empty field is "
              f"{median_of(runs['empty field'], 'cpu') / pumps:.2f} x it")
    checks.append((f"{where}every floor and field still running at the end",
                   all(r["alive"] for rs in runs.values() for r in rs)))
    return checks


def measure_first_frames(program, bare, shim, args):
    """Start to first frame of the program's own (its second swap, after the
    black window) beside a bare window's second swap and the texture
    window's, started in turn on each desktop; medians of `args.runs`. Cold
    (Mesa's shader cache new at each start) and, with --warm, also warm (a
    cache that one start of each has filled, as any start after a user's
    first finds it)."""
    checks = []
    for (desktop, session), warm in itertools.product(FIRST_FRAME_DESKTOPS, (False, True) if args.warm else (False,)):
        commands = {"program": [program], "clear and swap": [bare], "texture": [bare, "texture"]}
        cache = tempfile.mkdtemp(prefix="grainpit-cache-") if warm else None
        if warm:  # one start of each fills the cache
            for argv in commands.values():
                wb.first_frame(argv, shim, cache=cache, **session)
        times = {k: [] for k in commands}
        for _ in range(args.runs):
            for k, argv in commands.items():
                times[k].append(wb.first_frame(argv, shim, cache=cache, **session))
        if cache:
            shutil.rmtree(cache)
        name = f"{desktop}, {'warm' if warm else 'cold'}"
        medians = {k: statistics.median(v) for k, v in times.items()}
        print(f"{name} ({wb.load()}): " + ", ".join(
            f"{k} {m:.1f} ms (of {', '.join(f'{t:.0f}' for t in times[k])})" for k, m in medians.items()), flush=True)
        ratio = medians["program"] / medians["clear and swap"]
        checks.append((f"{name}: first frame {medians['program']:.1f} ms <= {FIRST_RATIO} x the bare window's "
                       f"second {medians['clear and swap']:.1f} ms (ratio {ratio:.2f}; the texture window's "
                       f"{medians['texture'] / medians['clear and swap']:.2f})", ratio <= FIRST_RATIO))
    return checks


def report(name, r):
    print(f"{name}:")
    print(f"  {wb.describe(r)}")
    server = f", wineserver {r['scpu']:.3f} ms" if "scpu" in r else ""
    print(f"  CPU per frame: program {r['cpu']:.3f} ms{server}, Xvfb {r['xcpu']:.3f} ms")
    print(f"  {r['load'][0]} before, {r['load'][1]} after" + (f"; {r['lost']} frames lost from the log"
                                                               if r["lost"] else ""))


def measure_wayland(program, shim, scales, args):
    """The busy field under weston at each scale, `args.runs` times; medians
    printed, each scale's CPU per frame beside the first scale's."""
    runs = {s: [] for s in scales}
    for n in range(args.runs):
        for scale in scales:
            with wb.WaylandWindow(program, shim, scale) as w:
                print(f"weston at scale {scale}: painting a busy field ({wb.load()})", flush=True)
                w.busy()
                time.sleep(args.warmup)
                r = w.window(args.seconds)
                r["alive"] = w.alive()
            runs[scale].append(r)
            print(f"  run {n + 1}: {wb.describe(r)}")
            print(f"  CPU per frame: program {r['cpu']:.3f} ms, weston {r['wcpu']:.3f} ms, Xvfb {r['xcpu']:.3f} ms;"
                  f" {r['load'][0]} before, {r['load'][1]} after", flush=True)
    first = median_of(runs[scales[0]], "cpu")
    of = f" (median of {args.runs})" if args.runs > 1 else ""
    print()
    for scale in scales:
        rs = runs[scale]
        cpu = median_of(rs, "cpu")
        print(f"weston scale {scale}{of}: {median_of(rs, 'fps'):.2f} fps, CPU per frame program {cpu:.3f} ms "
              f"({cpu / first:.2f} x scale {scales[0]}), weston {median_of(rs, 'wcpu'):.3f} ms, "
              f"Xvfb {median_of(rs, 'xcpu'):.3f} ms")
    checks = [(f"scale {scale} {median_of(runs[scale], 'fps'):.2f} fps within {RATE} +- {RATE_SLACK}",
               abs(median_of(runs[scale], "fps") - RATE) <= RATE_SLACK) for scale in scales]
    checks.append(("still running at the end", all(r["alive"] for rs in runs.values() for r in rs)))
    return wb.verdicts(checks)


def median_of(runs, key, phase=None):
    return statistics.median((r[phase] if phase else r)[key] for r in runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(wb.REPO, "build"))
    parser.add_argument("--seconds", type=float, default=10.0, help="measuring window (at least 10)")
    parser.add_argument("--warmup", type=float, default=2.0)
    parser.add_argument("--phase", type=float, default=4.0, help="seconds minimised and covered")
    parser.add_argument("--runs", type=int, default=1, help="pairs of runs; targets judge their medians")
    parser.add_argument("--wine", metavar="BUILD", help="also the Windows program of this build, under Wine")
    parser.add_argument("--wine-dpi", type=int, default=192, help="and on a screen scaled to this (96 is 100%%)")
    parser.add_argument("--wayland", metavar="SCALES", help="also under weston at these output scales, e.g. 1,2")
    parser.add_argument("--first-frame", action="store_true",
                        help="only the time from start to the first frame, beside the bare window's second")
    parser.add_argument("--warm", action="store_true", help="with --first-frame: also with a filled shader cache")
    args = parser.parse_args()
    program, bare, shim, full = wb.builds(os.path.abspath(args.build), full=True)
    if args.first_frame:
        return wb.verdicts(measure_first_frames(program, bare, shim, args))

    if args.wine:
        exe = os.path.join(os.path.abspath(args.wine), "grainpit.exe")
        launcher = [os.path.join(wb.REPO, "packaging", "windows", "wine.sh"),
                    os.path.join(os.path.abspath(args.wine), "wine")]
        wine_bench = [os.path.join(os.path.abspath(args.wine), "bench", f"{name}.exe")
                      for name in ("grainpit_bare", "grainpit_full")]
        for path in [exe, *wine_bench]:
            if not os.path.exists(path):
                sys.exit(f"missing {path}: run scripts/build-windows.sh with -DGRAINPIT_BENCH=ON in build-windows")

    if args.wayland:
        return measure_wayland(program, shim, [int(v) for v in args.wayland.split(",")], args)
    reals, bases, wines, scaled = [], [], [], []
    floors, wine_floors = {}, {}
    for n in range(args.runs):
        real = measure_program(wb.Window(program, "Grainpit", shim), args)
        base = measure_still(wb.Window(bare, "bare", shim), args)
        reals.append(real)
        bases.append(base)
        print(f"\nrun {n + 1} of {args.runs}: the fields beside their floors")
        for name, r in measure_floors({
                "empty field": wb.Window(program, "Grainpit", shim),
                "clear and swap": wb.Window(bare, "bare", shim),
                "seven pumps": wb.Window(bare, "bare", shim, ["queries"]),
                "full field": wb.Window(full, "Grainpit", shim),
                "texture": wb.Window(bare, "bare", shim, ["texture"])}, args).items():
            floors.setdefault(name, []).append(r)
        if args.wine:
            wines.append(measure_program(wb.WineWindow(launcher, exe), args))
            scaled.append(measure_busy(wb.WineWindow(launcher, exe, args.wine_dpi), args))
            wbare, wfull = wine_bench
            print(f"\nrun {n + 1} of {args.runs}: the Windows program's fields beside their floors")
            for name, r in measure_floors({
                    "empty field": wb.WineWindow(launcher, exe),
                    "clear and swap": wb.WineWindow(launcher, wbare, title="bare"),
                    "full field": wb.WineWindow(launcher, wfull),
                    "texture": wb.WineWindow(launcher, wbare, title="bare", args=["texture"])}, args).items():
                wine_floors.setdefault(name, []).append(r)
        print(f"\nrun {n + 1} of {args.runs}")
        report("program (busy field)", real)
        report("program minimised", real["minimised"])
        report("program covered", real["covered"])
        print(f"  covered by a window at {real['covered']['cover']}, client at (384, 256, 512, 512)")
        report("bare window", base)
        print(f"CPU per frame ratio program / bare: {real['cpu'] / base['cpu']:.2f}", flush=True)
        if args.wine:
            report("Windows program under Wine (busy field)", wines[-1])
            report("Windows program minimised", wines[-1]["minimised"])
            report("Windows program covered", wines[-1]["covered"])
            report(f"Windows program at {args.wine_dpi} dpi (busy field)", scaled[-1])
        print(flush=True)

    fps, share, cpu = (median_of(reals, k) for k in ("fps", "share", "cpu"))
    bare_cpu = median_of(bases, "cpu")
    ratio = cpu / bare_cpu
    low, high = median_of(reals, "fps", "minimised"), median_of(reals, "fps", "covered")
    of = f" (median of {args.runs})" if args.runs > 1 else ""
    print(f"program{of}: {fps:.2f} fps, {100 * share:.2f}% within 15..19 ms, "
          f"p1 {median_of(reals, 'p1'):.2f} ms, median {median_of(reals, 'median'):.2f} ms, "
          f"p99 {median_of(reals, 'p99'):.2f} ms, CPU per frame {cpu:.3f} ms, "
          f"Xvfb {median_of(reals, 'xcpu'):.3f} ms")
    print(f"bare{of}: {median_of(bases, 'fps'):.2f} fps, {100 * median_of(bases, 'share'):.2f}% within "
          f"15..19 ms, p1 {median_of(bases, 'p1'):.2f} ms, p99 {median_of(bases, 'p99'):.2f} ms, "
          f"CPU per frame {bare_cpu:.3f} ms, Xvfb {median_of(bases, 'xcpu'):.3f} ms")
    print()
    checks = [
        (f"program {fps:.2f} fps within {RATE} +- {RATE_SLACK}", abs(fps - RATE) <= RATE_SLACK),
        (f"program {100 * share:.2f}% of intervals within 15..19 ms (>= {100 * SHARE:.0f}%)", share >= SHARE),
        (f"program CPU per frame {cpu:.3f} ms <= {RATIO} x bare {bare_cpu:.3f} ms (ratio {ratio:.2f})",
         ratio <= RATIO),
        (f"minimised {low:.2f} fps within {RATE} +- {RATE_SLACK}", abs(low - RATE) <= RATE_SLACK),
        (f"covered {high:.2f} fps within {RATE} +- {RATE_SLACK}", abs(high - RATE) <= RATE_SLACK),
        ("both programs still running at the end", all(r["alive"] for r in reals + bases)),
    ]
    if args.wine:
        wfps, wlow, whigh = (median_of(wines, "fps", p) for p in (None, "minimised", "covered"))
        print(f"Windows program under Wine{of}: {wfps:.2f} fps, CPU per frame {median_of(wines, 'cpu'):.3f} ms, "
              f"wineserver {median_of(wines, 'scpu'):.3f} ms, Xvfb {median_of(wines, 'xcpu'):.3f} ms "
              f"(Linux program {cpu:.3f} ms)")
        sfps, scpu = median_of(scaled, "fps"), median_of(scaled, "cpu")
        print(f"Windows program at {args.wine_dpi} dpi{of}: {sfps:.2f} fps, CPU per frame {scpu:.3f} ms, "
              f"wineserver {median_of(scaled, 'scpu'):.3f} ms, Xvfb {median_of(scaled, 'xcpu'):.3f} ms; "
              f"CPU per frame {scpu / median_of(wines, 'cpu'):.2f} x that at 96 dpi\n")
        checks += [
            (f"Windows program {wfps:.2f} fps within {RATE} +- {RATE_SLACK}", abs(wfps - RATE) <= RATE_SLACK),
            (f"Windows program minimised {wlow:.2f} fps within {RATE} +- {RATE_SLACK}",
             abs(wlow - RATE) <= RATE_SLACK),
            (f"Windows program covered {whigh:.2f} fps within {RATE} +- {RATE_SLACK}",
             abs(whigh - RATE) <= RATE_SLACK),
            (f"Windows program at {args.wine_dpi} dpi {sfps:.2f} fps within {RATE} +- {RATE_SLACK}",
             abs(sfps - RATE) <= RATE_SLACK),
            ("the Windows program still running at the end", all(r["alive"] for r in wines + scaled)),
        ]
    checks += floor_checks(floors, of)
    if args.wine:
        checks += floor_checks(wine_floors, of, "Windows program: ")
    return wb.verdicts(checks)


if __name__ == "__main__":
    sys.exit(main())
