#!/usr/bin/env bash
# Runs the built program headless for a while (default 20 s) on the title and prints presents per
# second and CPU ms per presented frame, with the software driver on one thread. Fresh settings
# start it full screen (the offscreen display's size); "window" starts it in the 640 x 480 window.
# The figures start after `skip` seconds (default 5: start-up, boot screen and loading stay out);
# from 35 s on, the title's idle demo is playing: game frames.
# Usage: bench/present_rate.sh [program] [seconds] [window] [skip]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prog="${1:-$root/build/default/morvane}"
secs="${2:-20}"
window="${3:-}"
skip="${4:-5}"
[ -x "$prog" ] || { echo "no program at $prog" >&2; exit 1; }
prog="$(realpath "$prog")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -O2 -shared -fPIC -o "$work/swapcount.so" "$root/bench/swapcount.c" -ldl
mkdir -p "$work/home"
if [ "$window" = window ]; then
    # A valid settings file: the 640 x 480 window, no mode dialog.
    mkdir -p "$work/home/Ravenmoor/mv580"
    python3 - "$work/home/Ravenmoor/mv580/mv580.cfg" <<'PY'
import struct, sys
rec = struct.pack('<I9hhhBBBBBBBBBB4xii8xI', 0x00120501, 0, 2, 1, 2, -1, -1, -1, -1, -1, 600, 600,
                  0, 1, 1, 1, 0, 2, 100, 80, 0, 2, -2**31, -2**31, 0)
open(sys.argv[1], 'wb').write(rec)
PY
fi
(
    cd "$(dirname "$prog")"
    export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy APPDATA="$work/home" XDG_RUNTIME_DIR="$work/home"
    export LP_NUM_THREADS=1 LD_PRELOAD="$work/swapcount.so" MV_SWAP_COUNT_FILE="$work/swaps"
    exec "$prog"
) &
pid=$!
count() { if [ -f "$work/swaps" ]; then tr -d ' \n' < "$work/swaps"; else echo 0; fi; }
cpu() { cut -d' ' -f14,15 "/proc/$pid/stat" | awk '{print $1 + $2}'; }
sleep "$skip"
n0=$(count); c0=$(cpu); t0=$(date +%s.%N)
sleep "$secs"
n1=$(count); c1=$(cpu); t1=$(date +%s.%N)
kill -TERM "$pid"
wait "$pid" || true
awk -v n0="$n0" -v n1="$n1" -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$(getconf CLK_TCK)" 'BEGIN {
    n = n1 - n0; wall = t1 - t0; cpu = (c1 - c0) / hz;
    printf "presents per second: %.1f\n", n / wall;
    printf "CPU ms per presented frame: %.2f\n", (n > 0 ? cpu * 1000 / n : 0);
}'
