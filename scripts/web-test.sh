#!/usr/bin/env bash
# Builds the web site and the native programs, then runs the browser tests
# (tests/web/web_test.mjs) in Debian's chromium with playwright-core, the
# version pinned by tests/web/package-lock.json.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/web.sh
cmake --build --preset default -j"$(nproc)" --target viewer apply
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node --test tests/web/web_test.mjs
