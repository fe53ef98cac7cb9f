#!/usr/bin/env bash
# Runs a program in a real SDL window on a private Xvfb display, types keys
# into it with xdotool and compares screenshots of the window with the
# renderer's own frames of the same moments (taken by a headless run of the
# same key script with {shot}). Then closes the window as a window manager
# would, which must end the program as a user break (exit 255).
#
# Usage: window_e2e.sh PROGRAM X_CLOSE KEY... (keys in xdotool names; the
# same keys in key-script names follow after a --)
set -euo pipefail
program=$(realpath "$1") xclose=$(realpath "$2")
shift 2
xkeys=() skeys=()
while [[ $# -gt 0 && $1 != -- ]]; do xkeys+=("$1"); shift; done
shift
skeys=("$@")

source "$(dirname "$0")/window_lib.sh"

# A pack for the viewer to list (harmless for apply).
mkdir -p "$work/run"
printf '\x1b[1;31mhello \x1b[33mworld\r\n' > "$work/run/HELLO.ANS"
printf 'plain text\r\n' > "$work/run/README.NFO"

# Reference frames: one shot before the first key and one after each key.
script="{shot $work/ref0.png}"
for i in "${!skeys[@]}"; do script+="${skeys[$i]}{shot $work/ref$((i + 1)).png}"; done
printf '%s' "$script" > "$work/keys"
# (The script runs dry at its end: exit 3 is expected.)
(cd "$work/run" && "$program" --frontend=headless --mute --keys "$work/keys" >/dev/null 2>&1) || true
for i in $(seq 0 ${#skeys[@]}); do [[ -s $work/ref$i.png ]] || fail "headless run made no ref$i.png"; done

# A display of our own.
start_display 1920x1080

cd "$work/run"
"$program" --frontend=window --mute --scale 1 > "$work/out" 2> "$work/err" &
app=$!
win=$(timeout 10 xdotool search --sync --pid "$app" --name . | head -1) || fail "no window appeared"
geometry=$(xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
[[ $geometry == 720x400 ]] || fail "window is $geometry, not 720x400 at --scale 1"
xdotool mousemove --window "$win" 10 10

# Waits until the window shows exactly the reference frame (the program
# gets there in its own time: scrolls, fades, a slide).
expect_frame() {
  local ref=$1 diff=unknown
  for _ in $(seq 100); do
    import -window "$win" "$work/shot.png" 2>/dev/null || true
    diff=$(compare -metric AE "$ref" "$work/shot.png" null: 2>&1 || true)
    [[ $diff == 0 ]] && return 0
    sleep 0.1
  done
  cp "$work/shot.png" "/tmp/window_e2e_last.png" 2>/dev/null || true
  fail "window never matched $(basename "$ref") ($diff pixels differ; last shot in /tmp/window_e2e_last.png)"
}

expect_frame "$work/ref0.png"
for i in "${!xkeys[@]}"; do
  xdotool key "${xkeys[$i]}"
  expect_frame "$work/ref$((i + 1)).png"
done

# Made larger, the window shows the picture at the largest whole zoom that
# fits (2 for 1600 x 900), centred on black.
last="$work/ref${#xkeys[@]}.png"
convert "$last" -filter point -resize 200% "$work/ref_x2.png"
xdotool windowmove "$win" 0 0
xdotool windowsize "$win" 1600 900
ok=
for _ in $(seq 50); do
  import -window "$win" "$work/big.png" 2>/dev/null || true
  convert "$work/big.png" -crop 1440x800+80+50 +repage "$work/big_picture.png"
  diff=$(compare -metric AE "$work/ref_x2.png" "$work/big_picture.png" null: 2>&1 || true)
  margins=$(convert "$work/big.png" -fill black -draw "rectangle 80,50 1519,849" -format "%[max]" info:)
  [[ $diff == 0 && $margins == 0 ]] && { ok=1; break; }
  sleep 0.1
done
[[ -n $ok ]] || fail "resized to 1600x900: the picture is not the frame at zoom 2, centred ($diff pixels differ, margin max $margins)"

"$xclose" "$win"
code=none
for _ in $(seq 50); do
  if ! kill -0 "$app" 2>/dev/null; then
    wait "$app" && code=0 || code=$?
    break
  fi
  sleep 0.1
done
app=
[[ $code == 255 ]] || fail "closing the window gave exit code $code, not 255 (stderr: $(cat "$work/err"))"
# Waits for the program to end; sets `code` to its exit code ("none" if it
# did not end).
wait_exit() {
  code=none
  for _ in $(seq 50); do
    if ! kill -0 "$app" 2>/dev/null; then
      wait "$app" && code=0 || code=$?
      break
    fi
    sleep 0.1
  done
}
start_again() {
  "$program" --frontend=window --mute --scale 1 > "$work/out" 2> "$work/err" &
  app=$!
  timeout 10 xdotool search --sync --pid "$app" --name . >/dev/null || fail "no window appeared again"
  win=$(xdotool search --pid "$app" --name . | head -1)
  xdotool mousemove --window "$win" 10 10
  expect_frame "$work/ref0.png"
}

# Ctrl+Pause is Ctrl-Break: the program's break check ends it with 255.
start_again
xdotool key ctrl+Pause
wait_exit
app=
[[ $code == 255 ]] || fail "Ctrl+Pause gave exit code $code, not 255"

# A termination signal ends it through its exit path too, with 128 + 15.
start_again
kill -TERM "$app"
wait_exit
app=
[[ $code == 143 ]] || fail "SIGTERM gave exit code $code, not 143"
echo "PASS: frames matched after ${#xkeys[@]} keys and after a resize; close and Ctrl+Pause ended the program with 255, SIGTERM with 143"
