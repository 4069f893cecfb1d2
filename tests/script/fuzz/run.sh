#!/usr/bin/env bash
# Builds the script-engine fuzzer with clang's libFuzzer and runs it.
# Usage: tests/script/fuzz/run.sh [seconds (default 600)] ; new corpus entries go to build/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/../../.."
secs="${1:-600}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S . -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMV_BUILD_TESTS=OFF -DMV_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target mv_script mv_core mv_pack mv_platform mv_game mv_tools
libs=$(find build/fuzz/src build/fuzz/tools -name 'libmv_*.a' | sort)
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -Isrc -Itools -Itests \
  tests/script/fuzz/sptfuzz_main.cpp tests/script/support/sptfuzz.cpp \
  -Wl,--start-group $libs -Wl,--end-group $(pkg-config --libs sdl2 freetype2 libpng) -lGL -lpthread \
  -o build/fuzz/sptfuzz
mkdir -p build/fuzz/corpus
build/fuzz/sptfuzz -max_total_time="$secs" -max_len=4096 -timeout=5 build/fuzz/corpus tests/script/corpus
