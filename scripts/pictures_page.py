"""The README's pictures of the page, made from real runs in Chromium in the
middle of play: a pool of water under oil set alight, steam rising and sand
pouring, every type chosen with the page's controls. As a desktop visitor
sees it, in a 1280 x 800 window, painted with the mouse (page.png); on an
emulated 390 x 844 phone, painted by a finger (phone.png). Written to the
directory in GRAINPIT_PICTURES (default: the current one);
scripts/pictures.sh puts them into docs/."""

import os
import time
import unittest

from drive import browser as b
from drive.interact import line


def play(swipe):
    """The scene, each type's strokes through `swipe(type, points, pause)`."""
    swipe("wall", line((16, 100), (16, 500), 6) + line((16, 500), (496, 500), 6)
          + line((496, 500), (496, 100), 6))
    for y in range(488, 320, -8):
        swipe("water", line((24, y), (488, y), 6))
    for y in range(312, 280, -8):
        swipe("oil", line((24, y), (488, y), 6))
    for y in (40, 48):
        swipe("sand", line((120, y), (400, y), 8), 0.005)
    swipe("fire", line((40, 270), (470, 270), 12), 0.005)
    time.sleep(0.4)  # flames over the water, steam on its way up


class PagePictures(unittest.TestCase):
    def picture(self, name, page, swipe):
        out = os.environ.get("GRAINPIT_PICTURES", os.getcwd())
        os.makedirs(out, exist_ok=True)
        with page as p:
            play(lambda kind, points, pause=0.02: swipe(p, kind, points, pause))
            with open(os.path.join(out, name), "wb") as f:
                f.write(p.screenshot())
            frame = p.grab()
        colours = {frame.at(x, y) for x in range(0, b.SIZE, 4) for y in range(0, b.SIZE, 4)}
        self.assertGreaterEqual(len(colours), 6, "the field is not busy")

    def test_desktop_picture(self):
        def swipe(p, kind, points, pause):
            p.press(kind)
            p.pour(points, pause)

        self.picture("page.png", b.Page(window=(1280, 800)), swipe)

    def test_phone_picture(self):
        def swipe(p, kind, points, pause):
            p.tap(*b.controls(p)[kind])
            p.touch("touchStart", *points[0])
            for x, y in points:
                p.touch("touchMove", x, y)
                time.sleep(pause)
            p.touch("touchEnd", *points[-1])

        self.picture("phone.png", b.Page(phone=(390, 844, 3)), swipe)


if __name__ == "__main__":
    b.main()
