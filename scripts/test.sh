#!/usr/bin/env bash
# Sets up, builds and runs every test. Usage: scripts/test.sh [preset...] (default: default asan)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(default asan)
for p in "${presets[@]}"; do
  bash scripts/build.sh "$p"
  # Tests never touch the user's own folder or display.
  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  export APPDATA="$(mktemp -d)"
  ctest --preset "$p" -j "$(nproc)"
  rm -rf "$APPDATA"
done
