"""The README's picture of the page on a phone, made from a real run in
Chromium's emulated 390 x 844 phone in the middle of play: a pool of water
under oil set alight, steam rising and sand pouring, every type chosen with
the page's controls and painted by a finger. Written as phone.png to the
directory in GRAINPIT_PICTURES (default: the current one);
scripts/pictures.sh puts it into docs/."""

import os
import time
import unittest

from drive import browser as b
from drive.interact import line


class PhonePicture(unittest.TestCase):
    def test_phone_picture(self):
        out = os.environ.get("GRAINPIT_PICTURES", os.getcwd())
        os.makedirs(out, exist_ok=True)
        with b.Page(phone=(390, 844, 3)) as p:
            c = b.controls(p)

            def swipe(kind, points, pause=0.02):
                p.tap(*c[kind])
                p.touch("touchStart", *points[0])
                for x, y in points:
                    p.touch("touchMove", x, y)
                    time.sleep(pause)
                p.touch("touchEnd", *points[-1])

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
            with open(os.path.join(out, "phone.png"), "wb") as f:
                f.write(p.screenshot())
            frame = p.grab()
        colours = {frame.at(x, y) for x in range(0, b.SIZE, 4) for y in range(0, b.SIZE, 4)}
        self.assertGreaterEqual(len(colours), 6, "the field is not busy")


if __name__ == "__main__":
    b.main()
