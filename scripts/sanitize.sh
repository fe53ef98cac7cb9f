#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan) and with ThreadSanitizer (build-tsan), each in a build folder
# of its own, and runs the whole test suite in each. The suppressions are
# for system libraries only: LeakSanitizer's libdbus (under SDL) in
# tests/lsan.supp, ThreadSanitizer's C-library tzset in tests/tsan.supp.
# Tests that fail are run once more on their own (see below).
#   scripts/sanitize.sh [asan|tsan]...
set -euo pipefail
cd "$(dirname "$0")/.."
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(asan tsan)
scripts/setup.sh
status=0
for kind in "${kinds[@]}"; do
  started=$SECONDS
  echo "sanitize: $kind"
  cmake --preset "$kind" >/dev/null
  cmake --build --preset "$kind" -j"$(nproc)"
  # The instrumented programs run several times slower, which the tests
  # that keep real time (a window's frames, the sound clock) can miss on a
  # busy machine: what failed runs once more on its own, and fails the run
  # only if it fails again (a sanitizer's report does, every time).
  if ! ctest --preset "$kind" && ! ctest --preset "$kind" --rerun-failed; then
    echo "sanitize: $kind FAILED" >&2
    status=1
  fi
  echo "sanitize: $kind took $((SECONDS - started))s"
done
exit $status
