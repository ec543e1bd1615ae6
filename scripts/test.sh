#!/usr/bin/env bash
# Builds Grainpit and runs every test: the unit and tool tests, the tests in
# a real window (which start their own X server), and the unit and tool
# tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, the
# web page in three browser engines, and the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The benchmarks are built too, so that they keep building.
scripts/build.sh -DGRAINPIT_BENCH=ON
(cd build && ctest --output-on-failure -j2)

# The C++ code alone: the package, the install and the scripts were tested
# above, and nothing of theirs is compiled.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGRAINPIT_SANITIZE=ON \
  -DGRAINPIT_WINDOW_TESTS=OFF -DGRAINPIT_PACKAGING=OFF >/dev/null
cmake --build build-sanitize
(cd build-sanitize && ctest --output-on-failure -j2)

# The web page, built with emscripten and tested in Chromium, Firefox and
# WebKit, two browsers at a time.
scripts/build-web.sh
(cd build-web && ctest --output-on-failure -j2)

# The Windows build under Wine: unit and tool tests, window tests and the
# installer. A window test that fails is run once more: under load, Wine can
# hand the program a pointer position made of the old x and the new y of one
# X pointer move, which no real mouse reports.
scripts/build-windows.sh
(cd build-windows && ctest --output-on-failure -j2 -LE window &&
  ctest --output-on-failure -j2 -L window --repeat until-pass:2)
