"""A window's pixels straight from the X server, through Xlib's XGetImage:
a 512 x 512 grab in a few milliseconds, where starting an image program for
it costs a quarter of a second.

X serves the pixels of a window only while it is viewable: a window that
exists but is not mapped yet (a program names its window before it shows
it) or is being destroyed has none. Such a grab gives None, and waiting for
a picture goes on; any other failure is an error."""

import ctypes

_x = ctypes.CDLL("libX11.so.6")
_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x.XDefaultRootWindow.restype = ctypes.c_ulong
_x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x.XGetImage.restype = ctypes.c_void_p
_x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                         ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x.XDestroyImage.argtypes = [ctypes.c_void_p]

BAD_MATCH = 8  # the window is not viewable, or the rectangle leaves it
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class _Image(ctypes.Structure):
    """The leading fields of Xlib's XImage."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class _Error(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p), ("resourceid", ctypes.c_ulong),
                ("serial", ctypes.c_ulong), ("error_code", ctypes.c_ubyte),
                ("request_code", ctypes.c_ubyte), ("minor_code", ctypes.c_ubyte)]


_errors = []


@ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_Error))
def _onerror(display, error):
    # Xlib's own handler would end the test process.
    _errors.append(error.contents.error_code)
    return 0


_x.XSetErrorHandler(_onerror)


def grab(display, window, x, y, width, height):
    """The rectangle of the window ("root" or an id) as RGB bytes, row by
    row; None while the window is not viewable."""
    d = _x.XOpenDisplay(display.encode())
    if not d:
        raise AssertionError(f"cannot connect to X display {display}")
    try:
        wid = _x.XDefaultRootWindow(d) if window == "root" else int(window, 0)
        del _errors[:]
        ptr = _x.XGetImage(d, wid, x, y, width, height, ALL_PLANES, Z_PIXMAP)
        _x.XSync(d, 0)
        if not ptr:
            if _errors == [BAD_MATCH]:
                return None
            raise AssertionError(f"XGetImage of window {window} failed: X errors {_errors}")
        try:
            return _rgb(_Image.from_address(ptr), width, height)
        finally:
            _x.XDestroyImage(ptr)
    finally:
        _x.XCloseDisplay(d)


def _rgb(image, width, height):
    """A 24-bit image's pixels (32 bits each, blue in the low byte, as every
    X server here has them) as RGB bytes."""
    if image.bits_per_pixel != 32 or image.red_mask != 0xFF0000 or image.blue_mask != 0xFF:
        raise AssertionError(f"an X image of {image.bits_per_pixel} bits per pixel, masks "
                             f"{image.red_mask:x} {image.green_mask:x} {image.blue_mask:x}")
    stride = image.bytes_per_line
    raw = ctypes.string_at(image.data, stride * height)
    if stride != 4 * width:
        raw = b"".join(raw[y * stride:y * stride + 4 * width] for y in range(height))
    out = bytearray(3 * width * height)
    out[0::3] = raw[2::4]
    out[1::3] = raw[1::4]
    out[2::3] = raw[0::4]
    return bytes(out)
