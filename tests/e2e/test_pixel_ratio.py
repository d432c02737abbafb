"""On a screen of pixel ratio 2 the pictures are drawn at twice the pixels,
not blown up from the plain ones."""

import os
import unittest

import arvel_e2e as e2e

IMAGES = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "resources", "images")
# The logo's place in the window (logical pixels): below the 19-pixel menu bar.
LOGO_X, LOGO_Y = 8, 19 + 4


def png_pixels(path):
    """(width, height, RGB bytes) of a PNG, flattened over white."""
    size = e2e.run(["identify", "-format", "%w %h", path]).stdout.split()
    data = e2e.run(["convert", path, "-background", "white", "-flatten",
                    "-depth", "8", "rgb:-"], text=False).stdout
    return int(size[0]), int(size[1]), data


class PixelRatioTest(e2e.ArvelTestCase):
    def test_the_logo_is_drawn_at_twice_the_pixels(self):
        app, window = self.start_arvel(extra_env={"QT_SCALE_FACTOR": "2"})
        x, y, w, h = window.geometry()
        self.assertEqual((w, h), (632 * 2, 448 * 2), "the window at twice its size")
        width, height, sharp = png_pixels(os.path.join(IMAGES, "logo@2x.png"))
        self.assertEqual((width, height), (320, 314))
        shot = e2e.Screenshot()
        region = shot.region(x + LOGO_X * 2, y + LOGO_Y * 2, width, height)
        unlike = 0
        for row, line in enumerate(region):
            for col, pixel in enumerate(line):
                i = (row * width + col) * 3
                unlike += not e2e.colour_close(pixel, tuple(sharp[i:i + 3]))
        # A logo scaled up from 160 x 157 differs from the drawn one on every edge.
        self.assertLess(unlike, width * height // 200,
                        f"{unlike} of {width * height} logo pixels differ from the drawn 2x logo")


if __name__ == "__main__":
    unittest.main()
