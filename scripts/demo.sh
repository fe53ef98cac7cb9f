#!/usr/bin/env bash
# Sets up, builds the viewer (only it: the tests and benchmarks are left to
# scripts/test.sh) and runs it on the bundled demo pack.
# Extra arguments go to the viewer (for example --frontend=terminal).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default
cmake --build --preset default --target viewer -j"$(nproc)"
cd demo
exec ../build/bin/viewer "$@"
