#!/usr/bin/env bash
# Cross-builds Grainpit for 64-bit ARM Linux (arm64) into build-arm64/: the
# program, grainpit-sim, the unit tests and the Debian package, with
# Debian's cross compiler and its arm64 libraries
# (packaging/aarch64-linux-gnu.cmake). Installs what is missing. The tests,
# which run the build under emulation: (cd build-arm64 && ctest).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh arm64
cmake -S . -B build-arm64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=packaging/aarch64-linux-gnu.cmake >/dev/null
cmake --build build-arm64
(cd build-arm64 && cpack >/dev/null)
ls -l build-arm64/grainpit build-arm64/grainpit-sim build-arm64/grainpit_*_arm64.deb
