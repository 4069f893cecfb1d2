#!/usr/bin/env bash
# Sets up, builds and runs the game on its bundled sample data. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh default
exec build/default/morvane "$@"
