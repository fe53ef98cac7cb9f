#!/bin/sh
# Without a display the window front end says so and fails; it does not fall
# back to a window nobody can see. Usage: no_display.sh PROGRAM
expect() {  # WANT-TEXT COMMAND...
  want=$1
  shift
  out=$("$@" 2>&1) && { echo "FAIL: '$*' succeeded"; exit 1; }
  echo "$out" | grep -qF "$want" || { echo "FAIL: '$*' said: $out"; exit 1; }
}
expect "cannot open a window: no display" env -u DISPLAY -u WAYLAND_DISPLAY "$1" --frontend=window --mute
expect "cannot open a window: the display cannot be opened" env -u WAYLAND_DISPLAY DISPLAY=:4999 "$1" --frontend=window --mute
echo PASS
