"""Grainpit under weston: the desktop driver for a Wayland compositor,
harness.py's Session with what differs.

weston runs nested in the session's Xvfb, its output one X window filling
the screen at the session's scale, and the program is started as under a
Wayland desktop, with only WAYLAND_DISPLAY and XDG_RUNTIME_DIR (and DISPLAY
naming weston's own X server, with xwayland). Input is still the X
display's, which weston passes on; pixels are read from weston's output.
Positions a test gives are the program's logical pixels at every scale.
harness.Session(wayland=True), or GRAINPIT_E2E_WAYLAND=SCALE in the test's
environment, makes one.
"""

import os
import signal
import time

from . import expect
from . import harness
from .displays import poll
from .expect import GREY, SIZE

TITLE = 24  # logical pixels of the title bar the program's frame draws under weston


class WaylandSession(harness.Session):
    """Xvfb + weston nested in it + the program, for one with-block."""

    def _start(self):
        self._start_x()
        self.penv = self._start_compositor(self.xwayland)
        if self.start:
            self._start_wayland()

    def _start_wayland(self):
        # The pointer in the output's corner, on the background: the program
        # sees no movement until a test moves it.
        self.point(0, 0)
        self.proc = self._spawn_program(self.penv)
        self.wid = None
        self.origin = (0, 0)
        self.placed = self._until_shown(self._find_client)
        self.origin = self.placed
        self.wait(lambda f: self.pointer_at(f, 0, 0), "the first frame")
        self.centre()
        # weston draws its own pointer, left on the title bar by the move,
        # where it was told to go only when it next draws.
        self.wait(lambda f: not f.diff(expect.pointer(0, 0, GREY)), "weston's pointer off the window")

    def _find_client(self):
        """The client's top-left device pixel on weston's output, found as a
        client that has drawn only its first frame: black but for the
        pointer in its corner, exactly 512·s device pixels wide and tall
        among the compositor's own colours; None until it shows."""
        if not self.alive():
            raise AssertionError(f"the program ended ({self.proc.returncode}) before its window showed")
        width, height = (self.scale * n for n in self.screen)
        data = self.screenshot(0, 0, width, height)
        # One byte per pixel: 0 where it is black.
        lit = bytes(255 if b else 0 for b in range(256))
        planes = [int.from_bytes(data[k::3].translate(lit), "big") for k in range(3)]
        black = (planes[0] | planes[1] | planes[2]).to_bytes(width * height, "big")
        side = SIZE * self.scale
        run = bytes(side)
        for y in range(height - 1, side - 1, -1):
            row = black[y * width:(y + 1) * width]
            x = row.find(run)
            if x >= 0 and row[x + side:x + side + 1] != b"\0":
                # As tall: its last column black up to the frame above it.
                column = black[x + side - 1::width][:y + 1]
                top = len(column.rstrip(b"\0"))
                return (x, top) if y + 1 - top == side else None
        return None

    def centre(self):
        """Moves the window until its client sits in the middle of the
        output: the compositor placed it where it liked, and the tests that
        leave it need room on every side."""
        s = self.scale
        want = tuple(s * ((n - SIZE) // 2) for n in self.screen)
        for _ in range(3):
            grip = (self.origin[0] + s * SIZE // 2, self.origin[1] - s * TITLE // 2)
            self.drag(grip, (grip[0] + want[0] - self.origin[0], grip[1] + want[1] - self.origin[1]))
            self.point(0, 0)
            try:  # the compositor shows the move when it next draws
                poll(lambda: self._find_client() == want, "the moved window", timeout=5)
                self.origin = want
                return
            except AssertionError:
                self.origin = poll(self._find_client, "the window")
        raise AssertionError(f"the window stays at {self.origin}, not {want}")

    def drag(self, start, end):
        """Moves the window under `start` (device pixels) so that the point
        goes to `end`, with the compositor's own binding: Super and the left
        button. The client is not asked, so no reply can come too late."""
        # A pause after each step: weston learns of Super apart from the
        # button's own event.
        self.xdo("mousemove", *start, "sleep", "0.1", "keydown", "super", "sleep", "0.1", "mousedown", 1,
                 "sleep", "0.1", "mousemove", *end, "sleep", "0.1", "mouseup", 1, "sleep", "0.1", "keyup", "super")

    def other_window(self):
        """A small Wayland window, dragged to the output's top-left corner,
        where the compositor's placement might not have put it."""
        side = SIZE * self.scale
        client = self.screenshot(*self.origin, side, side)
        before = self.screenshot(0, 0, *self._output())
        self.spawn(["weston-flower"], "flower", self.penv)
        poll(lambda: not self.active(), "the other window to take activation")
        dragged = [0.0]

        # weston's binding now and then leaves a drag unmade: the window is
        # found where it is now and dragged again, as a user would.
        # Off when Grainpit's client shows again as it was, or, on an
        # empty field, black but for its drawn pointer, which a pointer
        # that crossed the client during a drag may have moved.
        def off():
            shot = self.screenshot(*self.origin, side, side)
            lit = sum(1 for k in range(0, len(shot), 3) if shot[k] or shot[k + 1] or shot[k + 2])
            if shot == client or lit <= 36 * self.scale ** 2:
                return True
            if time.monotonic() - dragged[0] > 3:
                x0, y0, grip = self._changed(before)
                self.drag(grip, (grip[0] - x0, grip[1] - y0))
                dragged[0] = time.monotonic()
            return False

        poll(off, "the other window off Grainpit's")
        return "other"

    def _output(self):
        return tuple(self.scale * n for n in self.screen)

    def _changed(self, before):
        """The top-left corner and the centre of what changed on the output
        since `before`, but for Grainpit's title bar, which goes grey when it
        loses activation."""
        width, height = self._output()
        after = self.screenshot(0, 0, width, height)
        top = self.origin[1] - self.scale * TITLE
        rows = [y for y in range(height) if not top <= y < self.origin[1]
                and after[3 * width * y:3 * width * (y + 1)] != before[3 * width * y:3 * width * (y + 1)]]
        if not rows:
            raise AssertionError("the other window shows nowhere")
        cols = [x for x in range(width) if any(after[3 * (width * y + x):3 * (width * y + x + 1)]
                                               != before[3 * (width * y + x):3 * (width * y + x + 1)]
                                               for y in rows[::4])]
        return cols[0], rows[0], ((cols[0] + cols[-1]) // 2, (rows[0] + rows[-1]) // 2)

    def click_close(self):
        """Clicks the close button at the right of the window's title bar."""
        s = self.scale
        self.point(self.origin[0] + s * (SIZE - 16), self.origin[1] - s * TITLE // 2)
        self.xdo("click", 1)

    def active(self):
        """Under weston, whether Grainpit's window is active, as the frame it
        draws shows it: a dark title bar, grey when inactive."""
        s = self.scale
        return max(self.screenshot(self.origin[0] + 4 * s, self.origin[1] - 4 * s, 1, 1)) < 0x20

    def end_display(self, sig=signal.SIGTERM):
        os.kill(self.compositor.pid, sig)

    def move(self, x, y):
        # The first device pixel of a logical one: the compositor's position
        # is then x itself, and rounding it toward zero stays x also left
        # of and above the window.
        self.point(self.origin[0] + self.scale * x, self.origin[1] + self.scale * y)

    def activate(self, wid):
        want = wid == self.wid
        if self.active() != want:
            # weston's window switcher: of two windows, the other one.
            self.xdo("key", "super+Tab")
        poll(lambda: self.active() == want, f"window {wid} to be active")

    def window_pixels(self, n):
        return self.screenshot(*self.origin, n, n)
