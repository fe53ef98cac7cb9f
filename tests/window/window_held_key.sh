#!/usr/bin/env bash
# Holding Down in the viewer's file display, in a real window: the page
# keeps scrolling while the key is down (port 0x60 shows its make code) and
# stops when it is let go (the break code), as on the PC.
# Usage: window_held_key.sh VIEWER
set -euo pipefail
viewer=$(realpath "$1")
source "$(dirname "$0")/window_lib.sh"

for r in $(seq 1 200); do printf 'row %d\r\n' "$r"; done > "$work/TALL.ANS"
start_display 1024x768

cd "$work"
"$viewer" --frontend=window --mute --scale 1 TALL.ANS 2> "$work/err" &
app=$!
win=$(timeout 10 xdotool search --sync --pid "$app" --name . | head -1) || fail "no window appeared"
xdotool mousemove --window "$win" 10 10
shot() { import -window "$win" "$work/$1.png"; }
same() { [[ $(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true) == 0 ]]; }

# The file is drawn once the picture stops changing.
shot a
for _ in $(seq 50); do sleep 0.2; shot b; same a b && break; cp "$work/b.png" "$work/a.png"; done
xdotool keydown Down
sleep 0.5
shot held1
sleep 0.4
shot held2
xdotool keyup Down
sleep 0.3
shot after1
sleep 0.6
shot after2
! same a held1 || fail "holding Down did not scroll"
! same held1 held2 || fail "the page stopped scrolling while Down was still held"
same after1 after2 || fail "the page went on scrolling after Down was let go"
echo PASS
