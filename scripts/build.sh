#!/usr/bin/env bash
# Configures and builds one preset (default: "default"), all of it or the targets named after it.
# Usage: scripts/build.sh [preset [target...]]. CMAKE_BUILD_PARALLEL_LEVEL, when set, limits the
# parallel jobs; otherwise every processor is used.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift $(($# > 0 ? 1 : 0))
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs" "${targets[@]}"
