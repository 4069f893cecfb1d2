#!/usr/bin/env bash
# Builds every fuzz target (the clang "fuzz" preset) and runs them all at once for SECONDS each
# (default 600). Inputs that reach code the stored corpus does not are merged, minimised, into the
# target's corpus in the repository; a crash, leak or timeout is kept in build/fuzz/findings and fails the run.
# Usage: scripts/fuzz.sh [SECONDS] [JOBS (default: half the processors)] [TARGET...] (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-600}"
jobs="${2:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}"
shift $(($# > 2 ? 2 : $#))
bash scripts/build.sh fuzz >/dev/null
out=build/fuzz/runs
# A unit that runs this long hangs. Bounded inputs (a 4096-texel-high texture's edge fill, an enemy
# script spawning up to the enemy cap every frame) take 4-6 s alone under ASan and coverage, and
# over 10 s with several targets on a loaded machine: those are slow, not stuck.
unit_timeout=60
rm -rf "$out"
mkdir -p "$out" build/fuzz/findings

run_one() {
  local list="$1" name corpus bin
  name=$(basename "$list" .corpus)
  corpus=$(cat "$list")
  bin=build/fuzz/fuzzers/$name
  mkdir -p "$out/$name/new" "$corpus"
  # Findings go beside the log; the corpus in the repository is only read here.
  "$bin" -max_total_time="$secs" -timeout="$unit_timeout" -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/findings/$name-" "$out/$name/new" "$corpus" >"$out/$name/log" 2>&1
  echo $? >"$out/$name/rc"
}
export -f run_one
export secs out unit_timeout
lists=()
if [ $# -eq 0 ]; then
  lists=(build/fuzz/fuzzers/*.corpus)
else
  for t in "$@"; do
    [ -f "build/fuzz/fuzzers/$t.corpus" ] || { echo "fuzz.sh: no fuzz target $t"; exit 2; }
    lists+=("build/fuzz/fuzzers/$t.corpus")
  done
fi
printf '%s\n' "${lists[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

status=0
printf '%-16s %10s %8s %8s %s\n' target runs cov corpus result
for list in "${lists[@]}"; do
  name=$(basename "$list" .corpus)
  corpus=$(cat "$list")
  rc=$(cat "$out/$name/rc")
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$name/log" | grep -o '[0-9]*$' || echo 0)
  cov=$(grep -o 'cov: [0-9]*' "$out/$name/log" | tail -1 | grep -o '[0-9]*' || echo 0)
  result=clean
  if [ "$rc" != 0 ]; then result="FINDING (see $out/$name/log)"; status=1; fi
  # Only inputs that reach code the stored corpus does not are added (minimised by the merge).
  build/fuzz/fuzzers/"$name" -merge=1 -timeout="$unit_timeout" -rss_limit_mb=2048 "$corpus" "$out/$name/new" \
    >"$out/$name/merge.log" 2>&1 || result="$result (merge failed, see $out/$name/merge.log)"
  printf '%-16s %10s %8s %8s %s\n' "$name" "$runs" "$cov" "$(ls "$corpus" | wc -l)" "$result"
done
exit $status
