#!/usr/bin/env bash
# Installs what building needs and builds into build/ (Release): every
# target, or only the targets given, with the CMake options given (build/
# keeps them for the next builds), e.g. -DGRAINPIT_BENCH=ON for bench/.
#   scripts/build.sh [-DOPTION=VALUE...] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
options=()
while [[ "${1:-}" == -D* ]]; do options+=("$1"); shift; done
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
cmake --build build ${1:+--target "$@"}
