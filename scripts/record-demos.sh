#!/usr/bin/env bash
# Records the sample demos' sources data/demo/demo0.keys to demo3.keys again: builds the program
# and the recorder, lets the careful scripted player play each demo's scene headless (its
# character, scene and random state, one minute) and keeps the buttons the program recorded; then
# rebuilds the data archive from them. Run it when the demo tests say the recorded buttons no
# longer fit the data (after a change to the first level's scenes or to the player), then commit
# the four sources. A demo whose player is shot down or takes no photo is not kept.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh default morvane mv_demo_recorder sample_data
pids=()
for n in 0 1 2 3; do
  build/default/mv_demo_recorder "$n" "data/demo/demo$n.keys.new" &
  pids+=($!)
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
if [ "$failed" -ne 0 ]; then
  rm -f data/demo/demo?.keys.new
  echo "record-demos.sh: a demo could not be recorded; the sources are unchanged" >&2
  exit 1
fi
for n in 0 1 2 3; do mv "data/demo/demo$n.keys.new" "data/demo/demo$n.keys"; done
bash scripts/build.sh default sample_data
echo "record-demos.sh: data/demo/demo0.keys to demo3.keys recorded; the archive holds them"
