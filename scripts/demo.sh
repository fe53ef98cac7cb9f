#!/usr/bin/env bash
# Sets up, builds and runs the viewer on the bundled demo pack.
# Extra arguments go to the viewer (for example --frontend=terminal).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default
cmake --build --preset default -j"$(nproc)"
cd demo
exec ../build/bin/viewer "$@"
