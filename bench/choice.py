#!/usr/bin/env python3
"""Which display system serves the user where a desktop names both an X and
a Wayland display: for each way the window can be shown, whether its cells
are crisp, where it sits, and whether a stroke paints the cells under the
pointer. Prints one Markdown table, with the SDL version the program uses.

    PYTHONPATH=tests python3 bench/choice.py build/grainpit

Each way runs on its own Xvfb, as the window tests do: X11 with openbox;
weston nested in it at output scale 1 and 2, with the program on Wayland
and, through XWayland, on X.
"""

import os
import re
import subprocess
import sys
import time

from drive import expect
from drive import harness as h
from drive import wayland

X11 = {"SDL_VIDEODRIVER": "x11"}
WAYS = [
    ("X11 on Xvfb + openbox", dict(wayland=False), 1),
    ("X11 through XWayland", dict(wayland=True, xwayland=True, env=X11), 1),
    ("X11 through XWayland", dict(wayland=True, xwayland=True, env=X11), 2),
    ("Wayland", dict(wayland=True), 1),
    ("Wayland", dict(wayland=True), 2),
]
# Each point in a cell of its own, so every cell it crosses must be wall.
STROKE = [(44 + 24 * k, 60 + 16 * k) for k in range(18)]
DRAWN = set(expect.COLOURS) | {h.BLACK, h.WHITE}


class Loose:
    """A session that does not wait for exact pixels, which a compositor's
    smoothing would never give: the client's first frame is enough. Mixed
    into harness.py's and wayland.py's sessions."""

    def wait(self, test, what, timeout=h.TIMEOUT):
        time.sleep(0.5)
        return self.grab()

    def centre(self):
        pass

    def _find_client(self):
        """The client as the black square of about 512·s device pixels on
        the output, its edges maybe softened by a pixel or two."""
        if not self.alive():
            raise AssertionError(f"the program ended ({self.proc.returncode}) before its window showed")
        width, height = (self.scale * n for n in self.screen)
        data = self.screenshot(0, 0, width, height)
        side = h.SIZE * self.scale
        black = bytes(int(data[i:i + 3] == b"\0\0\0") for i in range(0, len(data), 3))
        square = re.compile(b"(?<!\x01)\x01{%d,%d}(?!\x01)" % (side - 4, side + 4))
        for y in range(height - 1, side - 1, -1):
            found = square.search(black, y * width, (y + 1) * width)
            if found:
                x = found.start() - y * width
                column = black[x + side // 2::width][:y + 1]
                top = column.rindex(0) + 1 if 0 in column else 0
                if side - 4 <= y + 1 - top <= side + 4:
                    return (x, top)
        return None


class LooseX(Loose, h.Session):
    pass


class LooseWayland(Loose, wayland.WaylandSession):
    pass


def stroke(s):
    """Drags the left button through STROKE at a hand's pace; returns how
    many of its cells show wall after."""
    s.move(*STROKE[0])
    time.sleep(0.2)
    s.down(1)
    for x, y in STROKE:
        s.move(x, y)
        time.sleep(0.1)
    s.up(1)
    s.move(2, 2)
    time.sleep(1)
    frame = s.grab()
    return sum(frame.at(x // 8 * 8 + 4, y // 8 * 8 + 4) == h.GREY for x, y in STROKE)


def place(s):
    """Where the client sits, and where it would sit centred, in the
    screen's device pixels."""
    if not s.wayland:
        x, y, _, _ = s.geometry()
        return (x, y), tuple((n - h.SIZE) // 2 for n in s.screen)
    return s.placed, tuple(s.scale * ((n - h.SIZE) // 2) for n in s.screen)


def measure(kw, scale):
    with (LooseWayland if kw["wayland"] else LooseX)(scale=scale, **kw) as s:
        at, centred = place(s)
        painted = stroke(s)
        mixed, lit = expect.blends(s.device, DRAWN)
        crisp = "yes" if not mixed else "no"
        where = "centred" if at == centred else f"at {at}, centred is {centred}"
        return f"{crisp}: {mixed:,} of {lit:,} lit pixels blends", where, f"{painted} of {len(STROKE)} cells"


def sdl_version():
    out = subprocess.run(["pkg-config", "--modversion", "sdl2"], capture_output=True, text=True)
    return out.stdout.strip() or "unknown"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: bench/choice.py PROGRAM")
    h.PROGRAM = [os.path.abspath(sys.argv[1])]
    weston = subprocess.run(["weston", "--version"], capture_output=True, text=True).stdout.strip()
    print(f"SDL {sdl_version()}, {weston}\n")
    print("| driver | scale | crisp | placed | stroke painted |\n|---|---|---|---|---|")
    for name, kw, scale in WAYS:
        try:
            row = measure(kw, scale)
        except AssertionError as e:
            row = (f"failed: {e}", "", "")
        print(f"| {name} | {scale} | " + " | ".join(row) + " |", flush=True)


if __name__ == "__main__":
    main()
