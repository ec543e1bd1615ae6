"""The README's pictures, made from the real program: a busy field painted
through the mouse with the palette open, and a few seconds of sand, water
and fire at work as an animated GIF. They are written to the directory in
GRAINPIT_PICTURES (default: the current one); scripts/pictures.sh copies
them into docs/."""

import os
import subprocess
import tempfile
import threading
import time
import unittest

import harness as h
from interact import line

MIDDLE = 2


class PicturesTest(unittest.TestCase):
    @staticmethod
    def record(s, tmp, frames, count):
        for k in range(count):
            name = os.path.join(tmp, f"f{k:03}.png")
            with open(name, "wb") as f:
                f.write(s.grab().png())
            frames.append(name)
            time.sleep(0.04)

    def test_readme_pictures(self):
        out = os.environ.get("GRAINPIT_PICTURES", os.getcwd())
        os.makedirs(out, exist_ok=True)
        with h.Session() as s:
            # A basin of wall split in two by a high wall: plants on the
            # left, water with oil on it on the right. Then the recording
            # starts, fire is set to the plants and sand poured high above
            # the water.
            s.pour(line((24, 280), (24, 500), 4) + line((24, 500), (488, 500), 4)
                       + line((488, 500), (488, 280), 4))
            s.pour(line((200, 496), (200, 280), 4))
            s.choose(h.WATER)
            for y in range(488, 420, -8):
                s.pour(line((210, y), (480, y), 4), 0.02)
            s.choose(h.OIL)
            s.pour(line((210, 400), (480, 400), 4), 0.02)
            s.choose(h.PLANT)
            for y in range(490, 410, -8):
                s.pour(line((32, y), (192, y), 4))
            s.choose(h.FIRE)

            with tempfile.TemporaryDirectory() as tmp:
                # Screenshots are taken beside the painting, so the pictures
                # show the sand poured and the fire set.
                frames = []
                recording = threading.Thread(target=self.record, args=(s, tmp, frames, 70))
                recording.start()
                s.pour(line((60, 404), (160, 404), 6))
                s.choose(h.SAND)
                for y in range(40, 72, 8):
                    s.pour(line((260, y), (420, y), 6), 0.01)
                recording.join()
                gif = os.path.join(out, "grainpit.gif")
                subprocess.run(["convert", "-delay", "9", "-loop", "0", *frames, "-layers", "Optimize", gif],
                               check=True, timeout=120)

            # A new garden on the left, set alight just before the palette
            # opens, so the screenshot shows everything at work.
            s.choose(h.PLANT)
            for y in range(490, 426, -8):
                s.pour(line((32, y), (192, y), 4))
            s.choose(h.SAND)
            s.pour(line((260, 150), (420, 150), 6), 0.01)
            s.choose(h.FIRE)
            s.pour(line((60, 420), (100, 420), 6))
            anchor = (330, 60)
            s.visit(anchor)
            s.down(MIDDLE)
            row = (anchor[0] - 10, anchor[1] + 8 * h.SAND + 4)
            s.visit(row)
            frame = s.wait(lambda f: f.diff(h.palette(*anchor), limit=1) is not None
                           and f.at(anchor[0] - 18, anchor[1] - 2) == h.GREY, "the palette")
            with open(os.path.join(out, "grainpit.png"), "wb") as f:
                f.write(frame.png())
            s.up(MIDDLE)

        colours = {frame.at(x, y) for x in range(0, h.SIZE, 4) for y in range(0, h.SIZE, 4)}
        self.assertGreaterEqual(len(colours & set(h.COLOURS)), 6, "the field is not busy")
        count = subprocess.run(["identify", gif], capture_output=True, check=True).stdout.count(b"\n")
        self.assertGreaterEqual(count, 50)


if __name__ == "__main__":
    h.main()
