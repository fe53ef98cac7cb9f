#!/usr/bin/env bash
# Builds the Debian package into build/package/ and prints its path.
# Extra arguments go to cpack.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" >/dev/null
rm -rf build/package
log=$(mktemp)
trap 'rm -f "$log"' EXIT
(cd build && cpack -G DEB "$@" >"$log" 2>&1) || { cat "$log" >&2; exit 1; }
ls build/package/*.deb
