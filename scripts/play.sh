#!/usr/bin/env bash
# Sets up, builds what playing needs (the program, its tools and its sample data) and runs the game.
# Extra arguments go to the game. The tests and benchmarks are built by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
start=$(date +%s)
bash scripts/build.sh default morvane sample_data
echo "play.sh: the game and its data built in $(($(date +%s) - start)) s"
exec build/default/morvane "$@"
