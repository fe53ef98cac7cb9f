#!/usr/bin/env bash
# CI: builds the Debian package, checks it with lintian (errors fail, every
# warning is listed), unpacks it into a scratch root and checks the installed
# tree there (scripts/check-install.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
deb=$(scripts/package.sh)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Depends
version=$(dpkg-deb --field "$deb" Version)

report=$(mktemp)
root=$(mktemp -d)
trap 'rm -rf "$report" "$root"' EXIT
lintian --no-tag-display-limit "$deb" 2>/dev/null | tee "$report" || true
errors=$(grep -c '^E: ' "$report" || true)
warnings=$(grep -c '^W: ' "$report" || true)
echo "lintian: $errors errors, $warnings warnings"
[ "$errors" -eq 0 ] || exit 1

dpkg -x "$deb" "$root"
scripts/check-install.sh "$root" /usr "$version"
echo "package checks: $(($(date +%s) - start)) s"
