"""The screen read directly (a screenshot per poll would take 100 ms), and
key presses and polls timed on the monotonic clock."""

import ctypes
import time

import arvel_e2e as e2e
from arvel_e2e import HIGHLIGHT_X, RED, row_y

# Where the introduction page's big dark title lies, right of the logo.
INTRO_TEXT = (175, 40, 290, 80)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Pixels of the root window through XGetImage: a few hundred microseconds a read."""

    def __init__(self):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        # An X error would end the process through the default handler.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._handler = handler_type(lambda *_: 0)
        x.XSetErrorHandler(self._handler)
        self.x = x
        self.display = x.XOpenDisplay(e2e.env()["DISPLAY"].encode())
        if not self.display:
            raise RuntimeError("cannot open the X display")
        self.root = x.XDefaultRootWindow(self.display)

    def grab(self, x, y, w, h):
        """Rows of (r, g, b) for a rectangle in screen coordinates."""
        image = self.x.XGetImage(self.display, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        img = image.contents
        line = img.bytes_per_line
        raw = ctypes.string_at(img.data, line * img.height)
        step = img.bits_per_pixel // 8
        self.x.XDestroyImage(image)
        return [[(raw[j * line + i * step + 2], raw[j * line + i * step + 1], raw[j * line + i * step])
                 for i in range(w)] for j in range(h)]

    def pixel(self, x, y):
        rows = self.grab(x, y, 1, 1)
        return rows[0][0] if rows else None


SCREEN = None


def screen():
    global SCREEN
    if SCREEN is None:
        SCREEN = Screen()
    return SCREEN


def intro_painted(origin):
    """The introduction page shows: dark title pixels on white."""
    x, y, w, h = INTRO_TEXT
    rows = screen().grab(origin[0] + x, origin[1] + y, w, h)
    if not rows:
        return False
    pixels = [p for row in rows for p in row]
    dark = sum(1 for p in pixels if max(p) < 90)
    white = sum(1 for p in pixels if min(p) > 245)
    return dark > 200 and white > len(pixels) // 3


def highlight_at(origin, view_row):
    return screen().pixel(origin[0] + HIGHLIGHT_X, origin[1] + row_y(view_row)) == RED


def press(*keys):
    """One xdotool key call; returns the middle of its run as the moment of the press."""
    t0 = time.monotonic()
    e2e.run(["xdotool", "key", "--delay", "0", *keys])
    t1 = time.monotonic()
    return (t0 + t1) / 2


def poll(predicate, timeout, interval=0.002):
    """The monotonic time at which predicate first held, or None."""
    deadline = time.monotonic() + timeout
    while True:
        now = time.monotonic()
        if predicate():
            return now
        if now > deadline:
            return None
        time.sleep(interval)
