#!/usr/bin/env bash
# Makes the README's pictures from the real program and puts them into
# docs/: the screenshot and the animation through the window tests, the
# phone through the page in Chromium's emulated phone. The screenshot is the
# AppStream metadata's too. Debian's python3 runs them, with its PIL, as it
# runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
scripts/build-web.sh
mkdir -p docs
export GRAINPIT_PICTURES="$PWD/docs" PYTHONPATH=tests
/usr/bin/python3 -B scripts/pictures_window.py build/grainpit
/usr/bin/python3 -B scripts/pictures_page.py build-web/site
ls -l docs/grainpit.png docs/grainpit.gif docs/page.png docs/phone.png
