#!/usr/bin/env bash
# Fuzzes the wave readers with libFuzzer (clang). Usage: scripts/fuzz-wave.sh [seconds] (600)
# New inputs that reach new code go to build/fuzz/wave-corpus; crashes stop the run.
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-600}"
mkdir -p build/fuzz/wave-corpus
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -Isrc \
  tests/core/fuzz/wave_fuzz.cpp src/core/kwave.cpp -o build/fuzz/wave_fuzz
build/fuzz/wave_fuzz -max_total_time="$secs" -max_len=4096 build/fuzz/wave-corpus tests/core/corpus/wave
