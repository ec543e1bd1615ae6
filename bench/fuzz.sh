#!/usr/bin/env bash
# Coverage-guided fuzzing of the program's input handling with libFuzzer,
# under ASan and UBSan, for a bounded time (default 120 s):
#   bench/fuzz.sh [SECONDS]
# Builds grainpit_fuzz with clang into build-fuzz/ (the CMake option
# GRAINPIT_FUZZ); the inputs it keeps are in build-fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
scripts/setup.sh build
scripts/setup.sh fuzz
out=build-fuzz
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DGRAINPIT_FUZZ=ON -DGRAINPIT_WINDOW_TESTS=OFF >/dev/null
cmake --build "$out" --target grainpit_fuzz
mkdir -p "$out/corpus"
"$out/bench/grainpit_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$out/corpus" 2>&1 | tail -n 15
