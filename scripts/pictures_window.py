"""The README's pictures, made from the real program: a busy field painted
through the mouse with the palette open, and a few seconds of oil burning
over water, steam rising and sand pouring as an animated GIF. They are written to the directory in
GRAINPIT_PICTURES (default: the current one); scripts/pictures.sh copies
them into docs/."""

import os
import subprocess
import tempfile
import threading
import time
import unittest

from drive import harness as h
from drive.interact import line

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
            # A basin of wall over the whole field, split in two: a garden on
            # the left; on the right a deep pool of water with oil on it.
            s.pour(line((16, 110), (16, 500), 4) + line((16, 500), (496, 500), 4)
                   + line((496, 500), (496, 110), 4))
            s.pour(line((168, 496), (168, 280), 4))
            s.choose(h.WATER)
            for y in range(488, 330, -8):
                s.pour(line((180, y), (488, y), 4), 0.02)
            s.choose(h.OIL)
            for y in range(320, 290, -8):
                s.pour(line((180, y), (488, y), 4), 0.02)
            s.choose(h.PLANT)
            for y in range(490, 330, -8):
                s.pour(line((24, y), (160, y), 4))

            with tempfile.TemporaryDirectory() as tmp:
                # Recorded while the oil and the garden are set alight and
                # sand pours from high above: flames over the water boil it
                # into steam.
                frames = []
                recording = threading.Thread(target=self.record, args=(s, tmp, frames, 80))
                recording.start()
                s.choose(h.FIRE)
                s.pour(line((200, 296), (470, 296), 6))
                s.pour(line((40, 320), (140, 320), 6))
                s.choose(h.SAND)
                for y in range(40, 80, 8):
                    s.pour(line((240, y), (440, y), 6), 0.01)
                recording.join()
                gif = os.path.join(out, "grainpit.gif")
                subprocess.run(["convert", "-delay", "9", "-loop", "0", *frames, "-layers", "Optimize", gif],
                               check=True, timeout=120)

            # More oil, sand poured high up and the oil set alight just
            # before the palette opens: the screenshot shows flames over
            # the water, steam and sand on its way down.
            s.choose(h.OIL)
            for y in (300, 292, 284):
                s.pour(line((180, y), (488, y), 6), 0.01)
            s.choose(h.SAND)
            for y in (40, 48):
                s.pour(line((220, y), (460, y), 6), 0.005)
            s.choose(h.FIRE)
            s.pour(line((200, 270), (470, 270), 10), 0.005)
            anchor = (120, 60)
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
