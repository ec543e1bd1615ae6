"""What the end-to-end tests do with Grainpit and wait for, whatever shows
it: move the pointer through points, paint strokes, open the palette, and
wait until a frame shows the expected picture (expect.py).

Interact is the base of every driver: the desktop window (harness.Session)
and the browsers (browser.Browser). It is written against a few primitives
each driver supplies: move(x, y), down(button) and up(button), with X's
button numbers (1 left, 2 middle, 3 right), grab() (the field as a Frame,
or None while it cannot be read), alive() and proc (the process under
test), and for the with-block _start(), logs() and close().

Waits poll the field's pixels until the expected picture shows or a
generous time-out passes; none is a timed assertion. The drawn pointer is the
program's own proof of progress: once it is seen at a new position, a frame
has sampled that position. Only where none of it can show (the pointer far
outside the field) does a wait last a fixed few frames' time.
"""

import os
import subprocess
import sys
import tempfile
import time

from .displays import TIMEOUT
from .expect import (BLACK, CELL, COLOURS, EDGES, FIRE, GREY, OIL, PLANT, SALT, SAND, WATER, WHITE, Frame, cellof,
                    palette, pointer, pointer_at, strokes, unlike)

# paint_and_compare's wall stroke, in client pixels: cell edges, two stops
# in one cell, long jumps (nothing is painted between stops) and the far
# corner.
WALL_STROKE = [(20, 20), (100, 30), (176, 88), (183, 95), (184, 96), (300, 200), (511, 511), (8, 504)]
PLANT_STROKE = [(400 - 7 * k, 300 + 11 * k) for k in range(15)]
# Where paint_and_compare leaves the pointer: over the field's last cells.
REST = (505, 505)
# The palette it opens over its plant stroke: the panel, swatches and the
# pointer cover lit cells in part, and the cells show around them.
PALETTE_AT = (375, 330)
PALETTE_CORNER = (PALETTE_AT[0] - 18, PALETTE_AT[1] - 2)
CHARS = {BLACK: ".", GREY: "#", COLOURS[PLANT]: "p"}


class Interact:
    """The interaction vocabulary over a driver's primitives, for one
    with-block: started on entering, and on leaving stopped, after a failed
    check with its last screenshot kept and the logs shown."""

    launcher = []  # the words before a helper program built with the one under test
    # Whether a move can come between the frame's queries of x and y, and
    # a hop so paint the cell of the old x and the new y (expect.strokes).
    hops = True
    picks_above = True  # whether a right release above the field is the program's to read

    def __init__(self):
        self.last = None  # the last frame grabbed
        self.device = None  # its device pixels, where the driver keeps them

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self._failed()
            self.close()
            raise
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None:
            self._failed()
        self.close()

    def _failed(self):
        """Keeps the last screenshot and shows the logs, after a failed check."""
        if self.last is not None:
            name = os.path.splitext(os.path.basename(sys.argv[0]))[0] + "-failed.png"
            with open(name, "wb") as f:
                f.write(self.last.png())
            sys.stderr.write(f"last screenshot: {os.path.abspath(name)}\n")
        sys.stderr.write(self.logs())

    def ended(self):
        """What ended, once alive() is false."""
        return f"the program ended ({self.proc.returncode})"

    def wait(self, test, what, timeout=TIMEOUT):
        """Polls screenshots until test(frame) holds; returns that frame."""
        deadline = time.monotonic() + timeout
        while True:
            if not self.alive():
                raise AssertionError(f"{self.ended()} while waiting for {what}")
            frame = self.grab()
            if frame is not None and test(frame):
                return frame
            if time.monotonic() > deadline:
                raise AssertionError(f"waited {timeout:.0f} s for {what}")
            time.sleep(0.05)

    pointer_at = staticmethod(pointer_at)

    def wait_pointer(self, x, y, fill=None):
        """Waits until a frame shows the drawn pointer at (x, y), with its
        inside in `fill` if given. Where no part of it can show, waits a few
        frames' time instead: nothing can prove those frames."""
        if not pointer(x, y, WHITE):
            time.sleep(0.3)
            return self.wait(lambda f: True, "a frame")
        return self.wait(lambda f: self.pointer_at(f, x, y, fill), f"the pointer at {(x, y)}")

    def visit(self, *points):
        """Moves the pointer through the points, each seen in a frame."""
        for x, y in points:
            self.move(x, y)
            frame = self.wait_pointer(x, y)
        return frame

    def wait_cell(self, x, y, colour):
        """With the pointer at (x, y), waits until its cell shows `colour`
        around the drawn pointer."""
        cell = cellof(x, y)
        hide = pointer(x, y, WHITE)
        return self.wait(lambda f: self.pointer_at(f, x, y) and f.field(hide).get(cell, BLACK) == colour,
                         f"cell {cell} in {colour}")

    def open_palette(self, anchor):
        """Rests the pointer at the anchor, then holds the middle button until
        the palette shows."""
        x, y = anchor
        self.visit(anchor)
        self.down(2)
        return self.wait(lambda f: f.at(x - 18, y - 2) == GREY, f"the palette at {anchor}")

    def choose(self, kind, anchor=(470, 40), wait=True):
        """Chooses the type of index `kind` in the palette opened at the
        anchor, and waits until the drawn pointer is filled with its colour;
        with `wait` false, gives each step a fixed pause instead and reads no
        picture: for a field busy anyway, or a measurement."""
        row = (anchor[0] - 10, anchor[1] + 8 * kind + 4)
        if not wait:
            for step, pause in ((lambda: self.move(*anchor), 0.1), (lambda: self.down(2), 0.15),
                                (lambda: self.move(*row), 0.15), (lambda: self.up(2), 0.1)):
                step()
                time.sleep(pause)
            return
        self.open_palette(anchor)
        self.visit(row)
        self.up(2)
        self.wait(lambda f: self.pointer_at(f, *row, COLOURS[kind]), f"type {kind} to be chosen")

    def pick(self, x, y):
        """A right click at (x, y), a few frames long, with no wait for any
        picture."""
        self.move(x, y)
        time.sleep(0.05)
        self.down(3)
        time.sleep(0.05)
        self.up(3)
        time.sleep(0.05)

    def pour(self, points, pause=0.03):
        """A left-button stroke through the points, `pause` seconds at each,
        with no wait for any picture: for a field that is busy anyway."""
        self.move(*points[0])
        self.down(1)
        for x, y in points:
            self.move(x, y)
            time.sleep(pause)
        self.up(1)

    def busy(self):
        """A busy field through the palette and the left button, with no
        wait for any picture: two wall shelves with a gap, sand, water, oil
        and salt poured over them, plant on the floor and fire along it, so
        that things fall, flow, dissolve and burn."""
        anchor = (40, 180)
        self.pour(line((40, 300), (224, 300), 8))  # wall is chosen at start
        self.pour(line((288, 300), (472, 300), 8))
        for kind, y in ((SAND, 24), (WATER, 64), (OIL, 104), (SALT, 144)):
            self.choose(kind, anchor, wait=False)
            self.pour(line((24, y), (488, y), 8))
            self.pour(line((488, y + 16), (24, y + 16), 8))
        self.choose(PLANT, anchor, wait=False)
        self.pour(line((24, 500), (488, 500), 8))
        self.pour(line((488, 484), (24, 484), 8))
        self.choose(FIRE, anchor, wait=False)
        self.pour(line((24, 468), (200, 468), 8))

    def stroke(self, points, colour=GREY):
        """Drags with the left button through the points, waiting at each
        until its cell shows `colour` (or, where it addresses no cell, for
        the pointer), and releases at the last."""
        self.visit(points[0])
        self.down(1)
        for x, y in points:
            self.move(x, y)
            if cellof(x, y):
                self.wait_cell(x, y, colour)
            else:
                self.wait_pointer(x, y)
        self.up(1)

    def settle_sand(self, at, park):
        """Paints sand at `at` until some shows there, then waits with the
        pointer at `park` until every grain lies on the floor or on another."""
        self.visit(at)
        self.down(1)
        self.wait(lambda f: COLOURS[SAND] in f.field(pointer(*at, WHITE)).values(), "sand under the pointer")
        self.up(1)
        self.visit(park)
        hide = pointer(*park, WHITE)

        def settled(f):
            sand = {cell for cell, c in f.field(hide).items() if c == COLOURS[SAND]}
            return sand and all(cy == 63 or (cx, cy + 1) in sand for cx, cy in sand)

        self.shot(self.wait(settled, "the sand to settle on the floor"), "sand-fallen")

    def edges(self, test):
        """Paints and picks at the field's edges and corners (EDGES): a wall
        drag through every position, then from a plant cell a right-button
        drag to each, whose release picks the wall of the cell the position
        addresses, or, where it addresses none, leaves plant selected."""
        stops = [at for at, _ in EDGES]
        self.stroke(stops)
        plant = (256, 256)
        self.choose(PLANT, (300, 100))
        self.stroke([plant], COLOURS[PLANT])
        frame = self.visit(plant)
        may = strokes([(stops, GREY), ([plant], COLOURS[PLANT])], self.hops)
        test.assertEqual(unlike(frame.field(pointer(*plant, WHITE)), may), [])
        for at, cell in EDGES:
            with test.subTest(pick=at):
                if at[1] < 0 and not self.picks_above:
                    test.skipTest("a release over the title bar is not the window's here")
                self.pick_from(plant, at)
                # A frame may handle the release only after the next move,
                # and read it there: the way back stays where a release
                # picks what it would have picked at `at`.
                if cell:
                    back = (CELL * cell[0] + 1, CELL * cell[1] + 1)
                else:
                    self.move(*((at[0], plant[1]) if cellof(at[0], plant[1]) is None else (plant[0], at[1])))
                    back = plant
                self.move(*back)
                self.wait_pointer(*back, GREY if cell else COLOURS[PLANT])

    def pick_from(self, start, at):
        """Picks the cell under `start`, then drags with the right button
        from there to `at` and releases it: a frame sees each press and
        each release, as a press and release between two frames leave no
        trace."""
        x, y = start
        self.visit(start)
        self.down(3)
        self.visit((x + 2, y))
        self.up(3)
        self.visit((x + 4, y))
        self.down(3)
        self.move(*at)
        self.wait_pointer(*at)
        self.up(3)

    def paint_and_compare(self, test, sim, shot):
        """Paints wall and plant, then checks that exactly the cells the
        strokes stopped over are painted and that the frame is, outside the
        drawn pointer, the frame grainpit-sim draws for the same field; and
        that with the palette open over the painted cells only the palette
        and the pointer differ from it. Returns that frame and the pointer's
        pixels."""
        self.stroke(WALL_STROKE)
        # Released: the moves to the palette and the next stroke paint no
        # wall, and the wall stays where it was painted.
        self.choose(PLANT, (300, 100))
        self.stroke(PLANT_STROKE, COLOURS[PLANT])
        frame = self.visit(REST)
        self.shot(frame, shot)

        hide = pointer(*REST, WHITE)
        cells = frame.field(hide)
        may = strokes([(WALL_STROKE, GREY), (PLANT_STROKE, COLOURS[PLANT])], self.hops)
        test.assertEqual(unlike(cells, may), [])
        headless = self.headless(test, sim, cells)
        test.assertEqual(frame.diff({p: frame.at(*p) for p in hide}, base=headless), [])

        panel = {cellof(x, y) for (x, y) in palette(*PALETTE_AT)}
        test.assertIn(COLOURS[PLANT], [cells.get(c) for c in panel], "no painted cell under the palette")
        self.visit(PALETTE_AT)
        self.down(2)
        frame = self.wait(lambda f: f.at(*PALETTE_CORNER) == GREY, "the palette over the cells")
        self.up(2)
        self.shot(frame, shot + "-palette")
        drawn = {**palette(*PALETTE_AT), **pointer(*PALETTE_AT, COLOURS[PLANT])}
        test.assertEqual(frame.diff(drawn, base=headless), [])

        self.move(*REST)  # and back, for the callers that read the last frame
        frame = self.wait(lambda f: self.pointer_at(f, *REST) and f.at(*PALETTE_CORNER) != GREY,
                          "the palette to close")
        return frame, hide

    def headless(self, test, sim, cells):
        """grainpit-sim's frame of a field of wall and plant."""
        scene = "".join("".join(CHARS[cells.get((cx, cy), BLACK)] for cx in range(64)) + "\n"
                        for cy in range(64))
        with tempfile.TemporaryDirectory() as tmp:
            png = os.path.join(tmp, "headless.png")
            # Wall and plant with no water neither move nor react: one sweep
            # draws the field as it is.
            done = subprocess.run([*self.launcher, sim, "--seed", "1", "--sweeps", "1", "--png", png, "-"],
                                  input=scene.encode(), capture_output=True, timeout=60)
            if done.returncode != 0:
                raise AssertionError(f"grainpit-sim ended with {done.returncode}: "
                                     f"{done.stderr.decode(errors='replace')[-2000:]}")
            return Frame.read(png)

    def shot(self, frame, name):
        """Keeps a screenshot under GRAINPIT_E2E_SHOTS, when that is set."""
        where = os.environ.get("GRAINPIT_E2E_SHOTS")
        if where:
            os.makedirs(where, exist_ok=True)
            with open(os.path.join(where, name + ".png"), "wb") as f:
                f.write(frame.png())


def line(a, b, step=6):
    """Points from a to b, about `step` pixels apart."""
    (x0, y0), (x1, y1) = a, b
    n = max(abs(x1 - x0), abs(y1 - y0)) // step + 1
    return [(x0 + (x1 - x0) * k // n, y0 + (y1 - y0) * k // n) for k in range(n + 1)]
