#!/usr/bin/env bash
# What the window front end adds around the viewer, on a private Xvfb
# display with xdotool: the first start's hint in the title, the F1 help
# panel over the picture (the key that closes it goes no further, the
# picture is back exactly), a click that highlights, a double click that
# chooses, the wheel as three rows a notch, and a --scale too large for the
# screen lowered with a note.
#
# Usage: window_desk.sh VIEWER
set -euo pipefail
viewer=$(realpath "$1")
source "$(dirname "$0")/window_lib.sh"

mkdir -p "$work/run" "$work/state"
for i in $(seq 1 60); do printf 'line %d of A\r\n' "$i"; done > "$work/run/A.ANS"
for n in B C D; do printf 'file %s\r\n' "$n" > "$work/run/$n.ANS"; done
# The view of A.ANS at the top (a headless run's shot of it) and three rows
# down (the page from row 4 as the export draws it, 720 x 400).
printf '{Down}{Enter}{shot %s}' "$work/top.png" > "$work/keys"
(cd "$work/run" && XDG_STATE_HOME=$work/state "$viewer" --frontend=headless --keys "$work/keys" >/dev/null 2>&1) || true
(cd "$work/run" && "$viewer" --export A.ANS "$work/a.png")
convert "$work/a.png" -crop 720x400+0+48 +repage "$work/down3.png"

start_display 1920x1080
cd "$work/run"
XDG_STATE_HOME=$work/state "$viewer" --frontend=window --mute --scale 1 > "$work/out" 2> "$work/err" &
app=$!
win=$(timeout 10 xdotool search --sync --pid "$app" --name . | head -1) || fail "no window appeared"
xdotool mousemove --window "$win" 700 390

shot() { import -window "$win" "$1" 2>/dev/null || true; }
same() { [[ $(compare -metric AE "$1" "$2" null: 2>&1 || true) == 0 ]]; }
title() { xdotool getwindowname "$win"; }
wait_title() {
  for _ in $(seq 50); do [[ $(title) == *"$1"* ]] && return 0; sleep 0.1; done
  fail "the title never said '$1' (it says '$(title)')"
}
# Waits until the picture stands still (two shots alike); leaves it in $1.
steady() {
  shot "$1"
  for _ in $(seq 100); do
    sleep 0.2
    shot "$work/next.png"
    same "$1" "$work/next.png" && return 0
    cp "$work/next.png" "$1"
  done
  fail "the picture never stood still"
}
wait_frame() {  # wait_frame REF: until the window shows exactly REF
  for _ in $(seq 100); do
    shot "$work/now.png"
    same "$1" "$work/now.png" && return 0
    sleep 0.1
  done
  cp "$work/now.png" /tmp/window_desk_last.png 2>/dev/null || true
  fail "the window never showed $(basename "$1") (last shot in /tmp/window_desk_last.png)"
}

wait_title "F1: keys"
steady "$work/list.png"
was=$(title)
xdotool key F1
for _ in $(seq 50); do shot "$work/help.png"; same "$work/list.png" "$work/help.png" || break; sleep 0.1; done
same "$work/list.png" "$work/help.png" && fail "F1 showed no panel"
xdotool key Down
wait_frame "$work/list.png"
sleep 0.3
shot "$work/now.png"
same "$work/list.png" "$work/now.png" || fail "the Down that closed the panel reached the program"
[[ $(title) == "$was" ]] || fail "the title changed: the Down reached the program"
echo "ok: help panel shown and closed, nothing reached the program"

# Row 21 of the picture is C.ANS (.. A B C D from row 18): a click there.
xdotool mousemove --window "$win" 90 328 click 1
wait_title "viewer - C.ANS"
echo "ok: a click highlights"
xdotool mousemove --window "$win" 90 296 click --repeat 2 --delay 60 1
wait_frame "$work/top.png"
echo "ok: a double click chooses"
xdotool click 5
wait_frame "$work/down3.png"
xdotool click 4
wait_frame "$work/top.png"
echo "ok: the wheel scrolls three rows a notch"
kill -TERM "$app"
wait "$app" || true
app=

# A screen of 1280 x 1024 has no room for --scale 2 (1440 x 800).
kill "$xvfb"
wait "$xvfb" 2>/dev/null || true
start_display 1280x1024
XDG_STATE_HOME=$work/state "$viewer" --frontend=window --mute --scale 2 > "$work/out" 2> "$work/err" &
app=$!
win=$(timeout 10 xdotool search --sync --pid "$app" --name . | head -1) || fail "no window appeared"
geometry=$(xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
[[ $geometry == 720x400 ]] || fail "--scale 2 on 1280 x 1024 gave a $geometry window, not 720x400"
grep -q -- "--scale 2 does not fit the screen (1280 x 1024); using 1" "$work/err" || fail "no note: $(cat "$work/err")"
echo "ok: --scale lowered to fit, with a note"
echo PASS
