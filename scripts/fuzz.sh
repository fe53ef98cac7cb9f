#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) and runs each one
# for the given number of seconds (default 60) on its corpus folder.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(find build-fuzz/bin -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x -printf '%f\n' | sort)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets built" >&2
  exit 1
fi
status=0
for t in "${targets[@]}"; do
  corpus="fuzz-corpus/${t#fuzz_}"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/${t#fuzz_}/seeds" ] && seeds=("fuzz/${t#fuzz_}/seeds")
  echo "fuzz: $t for ${seconds}s"
  started=$SECONDS
  # An input that takes 20 s is a hang; what fails is kept in build-fuzz/artifacts.
  mkdir -p build-fuzz/artifacts
  if ! build-fuzz/bin/"$t" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
       -artifact_prefix=build-fuzz/artifacts/"$t"- "$corpus" "${seeds[@]}" > "build-fuzz/$t.log" 2>&1; then
    echo "fuzz: $t FAILED" >&2
    tail -n 60 "build-fuzz/$t.log" >&2
    status=1
  else
    grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec' "build-fuzz/$t.log" || true
  fi
  echo "fuzz: $t took $((SECONDS - started))s"
done
exit $status
