#!/usr/bin/env bash
# Runs the README's commands that need no display and no one at the keys,
# exactly as they are written there: the headless key script, the exports
# (one file, batch, through an archive) and radtool's info, trace and
# render. Each must end with exit code 0.
#
#   scripts/check-readme.sh [BUILD]
#
# BUILD is the build folder (default: build/ of the checkout). The commands
# run in a scratch folder where build/ and demo/ lead to the build and the
# demo pack, so that what they write stays out of the checkout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$build" "$work/build"
ln -s "$root/demo" "$work/demo"

fail() {
  echo "check-readme: $*" >&2
  exit 1
}

# The shell blocks' lines, their comments cut off.
mapfile -t lines < <(awk '/^```sh$/ {on = 1; next} /^```$/ {on = 0} on' "$root/README.md" |
  sed -E 's/[[:space:]]+#[[:space:]].*$//')
# What runs on its own: each kind must be there at least once. Batches run
# when they read the demo pack; one over a server's folders (/srv/art into
# /srv/png) shows a use elsewhere and is not run here, nor is the gallery.
kinds=(
  "printf .*build/bin/apply --frontend=headless"
  "build/bin/viewer --export demo/[^ ]+ [^ -]"
  "build/bin/viewer --export demo[^ ]* .*-o "
  "build/bin/viewer --export demo/[^ ]*\.ZIP/"
  "build/bin/radtool (info|trace|render) "
)
ran=0
for kind in "${kinds[@]}"; do
  found=0
  for line in "${lines[@]}"; do
    [[ $line =~ ^$kind ]] || continue
    found=1
    # A gallery needs the web page's files, which the web build makes; the
    # browser tests run it there.
    [[ $line == *--gallery* ]] && continue
    grep -qxF -- "$line" "$work/done" 2>/dev/null && continue
    echo "$line" >>"$work/done"
    (cd "$work" && timeout 120 bash -c "$line" >"$work/out" 2>&1) || {
      code=$?
      fail "'$line' ended with exit code $code: $(tail -n 3 "$work/out")"
    }
    echo "ok: $line"
    ran=$((ran + 1))
  done
  [ "$found" = 1 ] || fail "the README has no command like '$kind' any more"
done
[ -s "$work/menu.png" ] || fail "the headless example wrote no menu.png"
echo "check-readme: $ran commands as written, all exit 0"
