#!/usr/bin/env bash
# One run of the benchmarks behind the speed and memory goals, ending in a
# table of every figure: the start-up floor and ours, export's time a file
# and its PNG bytes (beside the ansilove command when it is installed),
# batch mode's rate over a generated folder of 10,000 files (export_bench),
# the chip's samples a second and real-time factor (chip_bench), and the
# batch's peak memory at 10,000 and 100,000 inputs (batch_memory_bench).
# Each program's own report comes first, as it runs.
#
#   scripts/bench.sh [BUILD]
#
# BUILD is the build folder (default: build/ of the checkout, configured with
# the default preset when it is not yet); JOBS sets the build's parallel
# jobs (default: every core).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  [ "$build" = "$root/build" ] || { echo "bench: $build is not a configured build folder" >&2; exit 2; }
  (cd "$root" && cmake --preset default >/dev/null) || exit 1
fi
cmake --build "$build" --target export_bench chip_bench batch_memory_bench -j"${JOBS:-$(nproc)}" >/dev/null || {
  echo "bench: the benchmarks did not build" >&2
  exit 1
}
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
failed=()
for bench in export_bench chip_bench batch_memory_bench; do
  echo "=== $bench"
  "$build/bench/$bench" --summary "$summary" || failed+=("$bench")
  echo
done

echo "=== summary"
awk -F '\t' '
  { what[NR] = $1; figure[NR] = $2; note[NR] = $3
    if (length($1) > w1) w1 = length($1)
    if (length($2) > w2) w2 = length($2) }
  END {
    line = sprintf("%-" w1 "s  %-" w2 "s  %s", "figure", "value", "beside it")
    print line
    gsub(/./, "-", line)
    print line
    for (i = 1; i <= NR; ++i) printf "%-" w1 "s  %-" w2 "s  %s\n", what[i], figure[i], note[i]
  }' "$summary"
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: ${failed[*]} reported a failure" >&2
  exit 1
fi
