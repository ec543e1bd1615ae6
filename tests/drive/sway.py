"""Grainpit under sway, at a fractional scale: the desktop driver for a
wlroots compositor, which scales by wp_fractional_scale_v1 or a viewport,
where weston knows only whole scales.

A SwaySession starts sway headless (WLR_BACKENDS=headless with the pixman
renderer and no input devices), its one output `mode` device pixels at
`scale`, and the program on it as a Wayland desktop starts it. sway will not
run as root: run by root, both run as nobody, the program from a copy in the
session's folder (root's home is closed to nobody). Input comes through
sway's virtual pointer protocol (VirtualPointer: no device is needed, and it
moves the pointer a real one would); pixels through grim, which reads the
output at its device pixels. Positions are the program's logical pixels;
grab() samples the device pixel at the centre of each.
"""

import json
import os
import shutil
import socket
import struct
import subprocess

from . import displays
from . import interact
from .displays import poll
from .expect import SIZE, Frame, centres

BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}  # X's numbers to the kernel's BTN_LEFT, BTN_MIDDLE, BTN_RIGHT
NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


class VirtualPointer:
    """A pointer over zwlr_virtual_pointer_v1, spoken on the Wayland socket
    itself: a few requests, no library."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.inbox = b""
        self.send(1, 1, "n", 2)  # wl_display.get_registry
        found = {iface: name for name, iface, _ in self.roundtrip((2, 0), "usu")}  # wl_registry.global
        if "zwlr_virtual_pointer_manager_v1" not in found:
            raise AssertionError("the compositor offers no virtual pointer")
        self.send(2, 0, "usun", found["zwlr_virtual_pointer_manager_v1"], "zwlr_virtual_pointer_manager_v1", 1, 4)
        self.send(4, 0, "on", 0, 5)  # create_virtual_pointer on the default seat
        self.roundtrip()
        self.time = 0

    def send(self, obj, opcode, kinds, *args):
        body = b""
        for kind, value in zip(kinds, args):
            if kind == "s":
                raw = value.encode() + b"\0"
                body += struct.pack("=I", len(raw)) + raw + bytes(-len(raw) % 4)
            else:
                body += struct.pack("=I", value)
        self.sock.sendall(struct.pack("=II", obj, (8 + len(body)) << 16 | opcode) + body)

    def roundtrip(self, listen=None, kinds=""):
        """Waits until the compositor has handled every request so far;
        returns the arguments of the events `listen` (object, opcode) it
        sent meanwhile."""
        self.send(1, 0, "n", 3)  # wl_display.sync, its callback object 3
        events = []
        while True:
            while len(self.inbox) < 8 or len(self.inbox) < struct.unpack_from("=II", self.inbox)[1] >> 16:
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise AssertionError("the compositor closed the connection")
                self.inbox += chunk
            obj, word = struct.unpack_from("=II", self.inbox)
            body, self.inbox = self.inbox[8:word >> 16], self.inbox[word >> 16:]
            if obj == 1 and word & 0xFFFF == 0:  # wl_display.error
                raise AssertionError(f"a Wayland protocol error: {body!r}")
            if obj == 3:  # the callback's done: id 3 is free again
                return events
            if (obj, word & 0xFFFF) == listen:
                events.append(unpack(body, kinds))

    def move(self, x, y, width, height):
        """To (x, y) of the output layout's width x height."""
        self.time += 10
        self.send(5, 1, "uuuuu", self.time, x, y, width, height)  # motion_absolute
        self.send(5, 4, "")  # frame
        self.roundtrip()

    def button(self, code, pressed):
        self.time += 10
        self.send(5, 2, "uuu", self.time, code, int(pressed))
        self.send(5, 4, "")
        self.roundtrip()

    def close(self):
        self.sock.close()


def unpack(body, kinds):
    out, at = [], 0
    for kind in kinds:
        (n,) = struct.unpack_from("=I", body, at)
        at += 4
        if kind == "s":
            out.append(body[at:at + n - 1].decode())
            at += n + (-n % 4)
        else:
            out.append(n)
    return out


class SwaySession(interact.Interact, displays.Processes):
    """sway headless + the program, for one with-block."""

    def __init__(self, program, mode=(1920, 1440), scale=1.5):
        interact.Interact.__init__(self)
        displays.Processes.__init__(self, "grainpit-sway-")
        self.program = program
        self.mode, self.scale = mode, scale
        self.layout = tuple(round(n / scale) for n in mode)  # logical pixels
        self.pixels = round(SIZE * scale)  # across the client
        self.pointer = None
        self.as_nobody = NOBODY if os.geteuid() == 0 else []
        os.chmod(self.tmp, 0o755)

    def _start(self):
        run = os.path.join(self.tmp, "run")
        os.mkdir(run, 0o700)
        config = os.path.join(self.tmp, "config")
        with open(config, "w") as f:
            # No title bar: the client then sits on whole device pixels,
            # and grim reads it without resampling.
            f.write(f"output HEADLESS-1 mode {self.mode[0]}x{self.mode[1]} scale {self.scale}\n"
                    "default_border none\n"
                    "xwayland disable\n")  # the machine's X sockets are not the session's
        if self.as_nobody:
            shutil.chown(run, "nobody", "nogroup")
        env = {"PATH": os.environ["PATH"], "HOME": self.tmp, "XDG_RUNTIME_DIR": run}
        self.sway = self.spawn([*self.as_nobody, "sway", "--config", config], "sway",
                               {**env, "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                                "WLR_LIBINPUT_NO_DEVICES": "1"})
        socket_path = poll(lambda: self._sockets(run), "sway's sockets")
        self.env = {**env, "WAYLAND_DISPLAY": "wayland-1", "SWAYSOCK": socket_path}
        program = os.path.join(self.tmp, "grainpit")
        shutil.copy(self.program, program)
        self.proc = self.spawn([*self.as_nobody, program], "grainpit", self.env)
        self.origin = poll(self._find_client, "the Grainpit window")
        self.pointer = VirtualPointer(os.path.join(run, "wayland-1"))
        self.wait(lambda f: self.pointer_at(f, 0, 0), "the first frame")

    def _sockets(self, run):
        if self.sway.poll() is not None:
            raise AssertionError(f"sway ended ({self.sway.returncode}) on start-up")
        names = os.listdir(run)
        ipc = [n for n in names if n.startswith("sway-ipc")]
        return "wayland-1" in names and ipc and os.path.join(run, ipc[0])

    def _find_client(self):
        """The client's top-left logical pixel in the layout, once sway has
        mapped the window."""
        if not self.alive():
            raise AssertionError(f"the program ended ({self.proc.returncode}) before its window showed")
        tree = json.loads(self.swaymsg("-t", "get_tree"))
        todo = [tree]
        while todo:
            node = todo.pop()
            if node.get("app_id") == "grainpit" and node.get("visible"):
                # sway centres a surface smaller than the tile it gave.
                rect, inner, surface = node["rect"], node["window_rect"], node["geometry"]
                return tuple(rect[k] + inner[k] + (inner[n] - surface[n]) // 2
                             for k, n in (("x", "width"), ("y", "height")))
            todo += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def swaymsg(self, *args):
        return self.run([*self.as_nobody, "swaymsg", *args])

    def close(self):
        if self.pointer:
            self.pointer.close()
            self.pointer = None
        displays.Processes.close(self)

    # -- input -----------------------------------------------------------------

    def move(self, x, y):
        self.pointer.move(self.origin[0] + x, self.origin[1] + y, *self.layout)

    def down(self, button):
        self.pointer.button(BUTTONS[button], True)

    def up(self, button):
        self.pointer.button(BUTTONS[button], False)

    # -- pixels ----------------------------------------------------------------

    def grab(self):
        """The client's logical pixels, each the device pixel at its centre."""
        done = subprocess.run([*self.as_nobody, "grim", "-t", "ppm", "-g",
                               f"{self.origin[0]},{self.origin[1]} {SIZE}x{SIZE}", "-"],
                              env=self.env, capture_output=True, timeout=displays.TIMEOUT)
        if done.returncode != 0:
            raise AssertionError(f"grim failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        width, height, data = ppm(done.stdout)
        if (width, height) != (self.pixels, self.pixels):
            raise AssertionError(f"a client of {width} x {height} device pixels, not {self.pixels}")
        self.device = data
        self.last = Frame(centres(data, self.pixels))
        return self.last


def ppm(raw):
    """A binary PPM's (width, height, RGB bytes)."""
    fields, at = [], 0
    while len(fields) < 4:
        while raw[at:at + 1].isspace():
            at += 1
        end = at
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, raw[at + 1:at + 1 + 3 * width * height]
