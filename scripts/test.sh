#!/usr/bin/env bash
# Builds Grainpit and runs every test: the unit and tool tests, the tests in
# a real window (which start their own X server), and the unit and tool
# tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, the
# web page in three browser engines, the Windows build under Wine and the
# arm64 build under qemu's emulator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The Windows and arm64 builds are made and run on x86-64 only: elsewhere
# (a Raspberry Pi) their groups are left out, and said so.
cross=true
arch=$(dpkg --print-architecture)
if [ "$arch" != amd64 ]; then
  cross=false
  echo "test: skipping the Windows group: Wine runs the x86-64 Windows build on x86-64 only, and this machine is $arch"
  echo "test: skipping the arm64 group: the arm64 build is tested under emulation on x86-64; here the machine's own build is tested"
fi
# The groups started in the background, each in a process group of its own
# that ends with this script.
groups=()
trap 'for g in "${groups[@]}"; do kill -- -$g 2>/dev/null || true; done' EXIT
# Everything is built first, the benchmarks too, so that they keep building.
scripts/build.sh -DGRAINPIT_BENCH=ON
# The Windows program, zip and installer, beside the next two builds: much
# of its time goes to steps that keep one core busy (setting Wine up,
# packing). Its output follows theirs. The same for the arm64 build.
if $cross; then
  setsid scripts/build-windows.sh >build/windows.log 2>&1 &
  windows=$!
  setsid scripts/build-arm64.sh >build/arm64.log 2>&1 &
  arm64=$!
  groups+=($windows $arm64)
fi
# The C++ code alone under AddressSanitizer and UndefinedBehaviorSanitizer:
# the package, the install and the scripts are tested in build/, and
# nothing of theirs is compiled.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGRAINPIT_SANITIZE=ON \
  -DGRAINPIT_WINDOW_TESTS=OFF -DGRAINPIT_PACKAGING=OFF >/dev/null
cmake --build build-sanitize
# The web page, built with emscripten.
scripts/build-web.sh
if $cross; then
  wait $windows || { cat build/windows.log; exit 1; }
  cat build/windows.log
  wait $arm64 || { cat build/arm64.log; exit 1; }
  cat build/arm64.log
fi

# The web page in Chromium, Firefox and WebKit, three browsers at a time,
# then the unit and tool tests again under the sanitizers. Each group alone
# leaves much of the machine idle while its tests wait on displays,
# browsers and clocks, so these two run beside the other groups; their
# output follows once every group has ended.
setsid bash -c '(cd build-web && ctest --output-on-failure -j3) && cd build-sanitize &&
  exec ctest --output-on-failure -j2' >build-web/tests.log 2>&1 &
web=$!
groups+=($web)
passed=true
# The unit and tool tests, the window tests under X and Wayland and the
# package's; the Windows build under Wine; the arm64 build's unit, tool
# and window tests and its package under the emulator.
{ (cd build && ctest --output-on-failure -j2) && { ! $cross || {
  (cd build-windows && ctest --output-on-failure -j2) &&
  (cd build-arm64 && ctest --output-on-failure -j2); }; }; } || passed=false
wait $web || passed=false
echo "--- the web page's tests (build-web/), then the sanitizers' (build-sanitize/):"
cat build-web/tests.log
$passed
