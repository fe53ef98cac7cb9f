#!/usr/bin/env bash
# Records a tour of the bundled demo pack as a video: the logo and the list,
# a tall piece scrolled, a tune playing, the music folder and an archive,
# then the viewer's end. The key script is scripts/demo-tour.keys.
#
#   scripts/record-tour.sh [OUT.webm|OUT.mp4] [viewer options...]
#
# OUT defaults to build/demo-tour.webm (the build folder is never committed);
# further arguments go to the viewer (--fps 60, --cell-width 8, --mute ...).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-build/demo-tour.webm}
shift || true
case "$out" in /*) ;; *) out="$root/$out" ;; esac
scripts/setup.sh >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target viewer >/dev/null
mkdir -p "$(dirname "$out")"
cd demo
SECONDS=0
"$root/build/bin/viewer" --keys "$root/scripts/demo-tour.keys" --record "$out" "$@"
echo "record-tour: $out, made in $SECONDS s"
