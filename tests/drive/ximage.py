"""A window's pixels, the pointer's image and the pointer itself straight
from the X server, through python-xlib: a 512 x 512 grab takes a few
milliseconds, where starting an image program for it costs a quarter of a
second, and a pointer move a tenth of a millisecond, where starting
xdotool for it takes 28 ms.

X serves the pixels of a window only while it is viewable: a window that
exists but is not mapped yet (a program names its window before it shows
it) or is being destroyed has none. Such a grab gives None, and waiting for
a picture goes on; any other failure is an error."""

from Xlib import X, display as xdisplay, error
from Xlib.ext import xtest
from Xlib.protocol import display as protocol, request


class _Connection(protocol.Display):
    """The bare protocol connection, resources as plain ids: Xlib.display's
    asks the server about each extension it knows, as long as a 512 x 512
    grab again."""
    resource_classes = {}


def grab(display, window, x, y, width, height):
    """The rectangle of the window ("root" or an id) as RGB bytes, row by
    row; None while the window is not viewable."""
    try:
        d = _Connection(display)
    except error.DisplayError as e:
        raise AssertionError(f"cannot connect to X display {display}: {e}") from None
    try:
        screen = d.info.roots[d.default_screen]
        image = request.GetImage(display=d, format=X.ZPixmap, x=x, y=y, width=width, height=height,
                                 drawable=screen.root if window == "root" else int(window, 0),
                                 plane_mask=0xFFFFFFFF)
    except error.BadMatch:  # the window is not viewable, or the rectangle leaves it
        return None
    except error.XError as e:
        raise AssertionError(f"GetImage of window {window} failed: {e}") from None
    finally:
        d.close()
    # 32 bits a pixel, blue in the low byte, as every X server here has them.
    masks = {v.visual_id: (v.red_mask, v.green_mask, v.blue_mask)
             for depth in screen.allowed_depths for v in depth.visuals}.get(image.visual)
    raw = image.data
    if len(raw) != 4 * width * height or masks != (0xFF0000, 0xFF00, 0xFF):
        raise AssertionError(f"an X image of {len(raw)} bytes for {width} x {height}, masks {masks}")
    out = bytearray(3 * width * height)
    out[0::3] = raw[2::4]
    out[1::3] = raw[1::4]
    out[2::3] = raw[0::4]
    return bytes(out)


def cursor(display):
    """The X server's pointer image as (width, height, pixels with any
    alpha): none means the system pointer is invisible where it is now. A
    grab cannot tell, as the server leaves the pointer out of windows'
    pixels."""
    try:
        d = xdisplay.Display(display)
    except error.DisplayError as e:
        raise AssertionError(f"cannot connect to X display {display}: {e}") from None
    try:
        d.xfixes_query_version()  # XFIXES answers nothing else before it
        image = d.xfixes_get_cursor_image(None)
    finally:
        d.close()
    return image.width, image.height, sum(1 for p in image.cursor_image if p >> 24)


class Pointer:
    """The X pointer, moved and pressed as xdotool does it (a warp to a
    screen position, unless the pointer is there already, and XTEST's button
    events), over one connection: each step is done when it returns."""

    def __init__(self, display):
        self.display = display
        try:
            self.d = xdisplay.Display(display)
        except error.DisplayError as e:
            raise AssertionError(f"cannot connect to X display {display}: {e}") from None
        self.root = self.d.screen().root

    def move(self, x, y):
        def step():
            if self._at() != (x, y):  # xdotool leaves a pointer that is there already
                self.root.warp_pointer(x, y)
        self._do(step)

    def button(self, number, pressed):
        self._do(lambda: xtest.fake_input(self.d, X.ButtonPress if pressed else X.ButtonRelease, number))

    def _at(self):
        at = self.root.query_pointer()
        return at.root_x, at.root_y

    def _do(self, step):
        try:
            step()
            self.d.sync()
        except (error.ConnectionClosedError, OSError) as e:
            raise AssertionError(f"X display {self.display} went away: {e}") from None

    def close(self):
        try:
            self.d.close()
        except (error.ConnectionClosedError, OSError):
            pass
