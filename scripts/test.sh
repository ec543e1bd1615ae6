#!/usr/bin/env bash
# Builds Grainpit and runs every test: the unit and tool tests, the tests in
# a real window (which start their own X server), and the unit and tool
# tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, the
# web page in three browser engines, and the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The groups started in the background, each in a process group of its own
# that ends with this script.
groups=()
trap 'for g in "${groups[@]}"; do kill -- -$g 2>/dev/null || true; done' EXIT
# Everything is built first, the benchmarks too, so that they keep building.
scripts/build.sh -DGRAINPIT_BENCH=ON
# The Windows program, zip and installer, beside the next two builds: much
# of its time goes to steps that keep one core busy (setting Wine up,
# packing). Its output follows theirs.
setsid scripts/build-windows.sh >build/windows.log 2>&1 &
groups+=($!)
# The C++ code alone under AddressSanitizer and UndefinedBehaviorSanitizer:
# the package, the install and the scripts are tested in build/, and
# nothing of theirs is compiled.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGRAINPIT_SANITIZE=ON \
  -DGRAINPIT_WINDOW_TESTS=OFF -DGRAINPIT_PACKAGING=OFF >/dev/null
cmake --build build-sanitize
# The web page, built with emscripten.
scripts/build-web.sh
wait ${groups[0]} || { cat build/windows.log; exit 1; }
cat build/windows.log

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
# package's; the Windows build under Wine.
{ (cd build && ctest --output-on-failure -j2) &&
  (cd build-windows && ctest --output-on-failure -j2); } || passed=false
wait $web || passed=false
echo "--- the web page's tests (build-web/), then the sanitizers' (build-sanitize/):"
cat build-web/tests.log
$passed
