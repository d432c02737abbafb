#!/usr/bin/env python3
"""Draws the program's pictures with ImageMagick's convert.

    python3 resources/make_images.py

writes resources/images/icon.png (32 x 32), logo.png (160 x 157) and
emblem.png (71 x 126), each with its variant for screens of pixel ratio 2
(icon@2x.png, ...), and the same icon at the desktop's icon sizes as
resources/icons/NxN.png (installed into the hicolor theme). Everything is
drawn at several times the final size and averaged down, which gives clean
edges at the small sizes. The PNGs are committed; the build uses them and
never runs this script.
"""

import math
import pathlib
import subprocess

HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE / "images"
ICONS = HERE / "icons"
# The hicolor theme's sizes of application icons.
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

# The program's colours.
YELLOW = "rgb(255,255,0)"
RED = "rgb(255,0,0)"
DARK_RED = "rgb(128,0,0)"
LIGHT_RED = "rgb(255,128,128)"
GREY = "rgb(192,192,192)"
DARK_GREY = "rgb(96,96,96)"
WHITE = "rgb(255,255,255)"


def font_file(pattern):
    return subprocess.run(["fc-match", "-f", "%{file}", pattern], check=True,
                          capture_output=True, text=True).stdout


class Picture:
    """Drawing commands in final-size pixels, scaled up by `scale`."""

    def __init__(self, width, height, scale, background="none"):
        self.width, self.height, self.scale = width, height, scale
        self.args = ["-size", f"{width * scale}x{height * scale}", f"xc:{background}"]

    def _n(self, v):
        return f"{v * self.scale:g}"

    def _pt(self, x, y):
        return f"{self._n(x)},{self._n(y)}"

    def _style(self, fill, stroke, width):
        self.args += ["-fill", fill or "none", "-stroke", stroke or "none",
                      "-strokewidth", self._n(width)]

    def round_box(self, x0, y0, x1, y1, radius, fill, stroke=None, width=0):
        self._style(fill, stroke, width)
        self.args += ["-draw", f"roundrectangle {self._pt(x0, y0)} {self._pt(x1, y1)} "
                               f"{self._pt(radius, radius)}"]

    def box(self, x0, y0, x1, y1, fill):
        self._style(fill, None, 0)
        self.args += ["-draw", f"rectangle {self._pt(x0, y0)} {self._pt(x1, y1)}"]

    def circle(self, cx, cy, r, fill, stroke=None, width=0):
        self._style(fill, stroke, width)
        self.args += ["-draw", f"circle {self._pt(cx, cy)} {self._pt(cx + r, cy)}"]

    def line(self, x0, y0, x1, y1, stroke, width):
        self._style(None, stroke, width)
        self.args += ["-draw", f"line {self._pt(x0, y0)} {self._pt(x1, y1)}"]

    def arc(self, cx, cy, r, start, end, colour, width):
        """An open arc with round ends; degrees, clockwise from three o'clock.

        Drawn as a filled band: convert closes stroked paths with a chord."""
        steps = max(8, int(abs(end - start) / 3))
        angles = [math.radians(start + (end - start) * i / steps) for i in range(steps + 1)]
        outer = [(cx + (r + width / 2) * math.cos(a), cy + (r + width / 2) * math.sin(a))
                 for a in angles]
        inner = [(cx + (r - width / 2) * math.cos(a), cy + (r - width / 2) * math.sin(a))
                 for a in reversed(angles)]
        self._style(colour, None, 0)
        points = " ".join(self._pt(x, y) for x, y in outer + inner)
        self.args += ["-draw", f"polygon {points}"]
        for a in (angles[0], angles[-1]):
            self.circle(cx + r * math.cos(a), cy + r * math.sin(a), width / 2, colour)

    def text(self, x, y, size, text, font, fill, stroke=None, width=0):
        """Text centred on x, its baseline at y."""
        self._style(fill, stroke, width)
        self.args += ["-font", font, "-pointsize", self._n(size), "-gravity", "North",
                      "-draw", f"text {self._n(x - self.width / 2)},{self._n(y - size * 0.9)} "
                               f"'{text}'", "-gravity", "NorthWest"]

    def save(self, name, folder=OUT, size=None, ratio=1):
        """Writes the picture at its own size, or scaled to size x size; a ratio
        above 1 writes the variant for screens of that pixel ratio (name@2x.png)."""
        folder.mkdir(exist_ok=True)
        if ratio != 1:
            stem, dot, ext = name.rpartition(".")
            name = f"{stem}@{ratio}x{dot}{ext}"
        target = folder / name
        width, height = (size, size) if size else (self.width, self.height)
        width, height = width * ratio, height * ratio
        subprocess.run(["convert", *self.args, "-filter", "Box", "-resize",
                        f"{width}x{height}!",
                        # Plain 8-bit RGBA and no time stamps: the same input
                        # always gives the same file.
                        "-define", "png:exclude-chunks=date,time", "-strip",
                        f"PNG32:{target}"], check=True)
        print(target.relative_to(HERE.parent))


def radio(p, x, y, w, h, line):
    """A receiver: cabinet at x, y of w x h, speaker left, dial and knobs right."""
    p.round_box(x, y, x + w, y + h, h * 0.16, RED, DARK_RED, line)
    # Light top edge, dark bottom edge, as the station list's rows have.
    p.line(x + h * 0.18, y + line * 1.2, x + w - h * 0.18, y + line * 1.2, LIGHT_RED, line * 0.8)
    cx, cy, r = x + h * 0.5, y + h * 0.52, h * 0.36
    p.circle(cx, cy, r, YELLOW, DARK_RED, line)
    p.circle(cx, cy, r * 0.62, None, DARK_RED, line * 0.7)
    p.circle(cx, cy, r * 0.25, DARK_RED)
    dx0, dx1 = x + w * 0.55, x + w - h * 0.12
    dy0, dy1 = y + h * 0.2, y + h * 0.52
    p.round_box(dx0, dy0, dx1, dy1, h * 0.05, YELLOW, DARK_RED, line * 0.8)
    return cx, cy, dx0, dy0, dx1, dy1


def make_icon(font, size=None):
    """The 32 x 32 icon, or the same drawing at size x size for the desktop."""
    # Drawn at 256 pixels or more, whatever the final size.
    p = Picture(32, 32, max(8, (size or 32) * 2 // 32))
    p.line(10, 12, 22, 2.5, DARK_GREY, 1.4)
    p.circle(22, 2.6, 1.6, RED, DARK_RED, 0.6)
    _, _, dx0, dy0, dx1, dy1 = radio(p, 1.2, 11.5, 29.6, 17.5, 1.2)
    p.line((dx0 + dx1) / 2 + 1, dy0 + 0.8, (dx0 + dx1) / 2 + 1, dy1 - 0.8, RED, 1.0)
    for kx in (20.5, 26.5):
        p.circle(kx, 24.2, 1.9, GREY, DARK_RED, 0.6)
    p.box(4, 29, 7, 30.6, DARK_RED)
    p.box(25, 29, 28, 30.6, DARK_RED)
    if size:
        p.save(f"{size}x{size}.png", ICONS, size)
    else:
        for ratio in (1, 2):
            p.save("icon.png", ratio=ratio)


def make_logo(font):
    p = Picture(160, 157, 4, WHITE)
    # Waves from the antenna's tip.
    tip_x, tip_y = 118, 24
    for i, r in enumerate((9, 15, 21)):
        p.arc(tip_x, tip_y, r, -80, 0, RED if i % 2 == 0 else DARK_RED, 2.6)
    p.line(100, 44, tip_x, tip_y, DARK_GREY, 3.2)
    p.circle(tip_x, tip_y, 4.5, RED, DARK_RED, 1.6)
    _, _, dx0, dy0, dx1, dy1 = radio(p, 10, 40, 140, 72, 3)
    # Dial: a scale with long and short marks, and the needle.
    marks = 12
    for i in range(marks + 1):
        mx = dx0 + 4 + (dx1 - dx0 - 8) * i / marks
        p.line(mx, dy1 - 3, mx, dy1 - (9 if i % 3 == 0 else 6), DARK_RED, 1.2)
    needle = dx0 + (dx1 - dx0) * 0.62
    p.line(needle, dy0 + 3, needle, dy1 - 2, RED, 2.4)
    for kx in (dx0 + 10, dx1 - 10):
        p.circle(kx, 96, 8, GREY, DARK_GREY, 1.8)
        p.line(kx, 96, kx - 4, 90, DARK_GREY, 2)
    p.round_box(26, 111, 42, 118, 2, DARK_RED)
    p.round_box(118, 111, 134, 118, 2, DARK_RED)
    # The name: red letters on a dark red shadow.
    p.text(82, 152, 38, "ARVEL", font, DARK_RED)
    p.text(80, 150, 38, "ARVEL", font, RED, DARK_RED, 1.2)
    for ratio in (1, 2):
        p.save("logo.png", ratio=ratio)


def make_emblem(font):
    p = Picture(71, 126, 6)
    p.round_box(1.5, 1.5, 69.5, 124.5, 9, YELLOW, DARK_RED, 3)
    p.round_box(6, 6, 65, 120, 6, None, RED, 1.2)
    # A mast sending waves to both sides.
    top_x, top_y = 35.5, 30
    for i, r in enumerate((8, 13.5, 19)):
        colour = RED if i % 2 == 0 else DARK_RED
        p.arc(top_x, top_y, r, -45, 30, colour, 2.2)
        p.arc(top_x, top_y, r, 150, 225, colour, 2.2)
    base_y = 84
    p.line(top_x, top_y, 22, base_y, DARK_RED, 2.6)
    p.line(top_x, top_y, 49, base_y, DARK_RED, 2.6)
    # Cross bracing of the mast.
    for a, b in ((40, 54), (54, 70), (70, base_y)):
        wa = (a - top_y) / (base_y - top_y) * 13.5
        wb = (b - top_y) / (base_y - top_y) * 13.5
        p.line(top_x - wa, a, top_x + wb, b, DARK_RED, 1.4)
        p.line(top_x + wa, a, top_x - wb, b, DARK_RED, 1.4)
        p.line(top_x - wb, b, top_x + wb, b, DARK_RED, 1.4)
    p.circle(top_x, top_y, 4, RED, DARK_RED, 1.4)
    p.round_box(8, 93, 63, 114, 4, RED, DARK_RED, 1.4)
    p.text(35.5, 109.5, 15, "ARVEL", font, YELLOW)
    for ratio in (1, 2):
        p.save("emblem.png", ratio=ratio)


def main():
    font = font_file("Liberation Sans:bold")
    make_icon(font)
    for size in ICON_SIZES:
        make_icon(font, size)
    make_logo(font)
    make_emblem(font)


if __name__ == "__main__":
    main()
