#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan) and with ThreadSanitizer (build-tsan), each in a build folder
# of its own, and runs the whole test suite in each. The suppressions are
# for system libraries only: LeakSanitizer's libdbus (under SDL) in
# tests/lsan.supp, ThreadSanitizer's C-library tzset in tests/tsan.supp.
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
  if ! ctest --preset "$kind"; then
    echo "sanitize: $kind FAILED" >&2
    status=1
  fi
  echo "sanitize: $kind took $((SECONDS - started))s"
done
exit $status
