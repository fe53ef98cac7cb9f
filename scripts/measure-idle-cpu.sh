#!/usr/bin/env bash
# Processor time the programs use while they wait for a key, in each
# interactive front end: the window (on a private Xvfb display) and the
# terminal (in tmux). Each program is started, left to settle at its first
# screen, and its user + system time (all threads, /proc/PID/stat) is read
# over SECONDS seconds of waiting. Goal: under 1% of one core.
#
# Usage: scripts/measure-idle-cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-10}
settle=4
tick=$(getconf CLK_TCK)
work=$(mktemp -d)
cleanup() {
  [[ -n ${xvfb:-} ]] && kill "$xvfb" 2>/dev/null || true
  [[ -n ${sock:-} ]] && tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/pack"
printf '\x1b[1;31mhello\r\n' > "$work/pack/HELLO.ANS"
# The viewer playing a tune polls "is a key waiting?" in a loop: that wait
# too must sleep. A key script picks the tune (entry 2 after ".." and the
# file), then the keyboard takes over.
src=$(cd "$(dirname "$0")/.." && pwd)
cp "$src/demo/EMBER.RAD" "$work/pack/"
printf '{Down}{Down}{Enter}' > "$work/play.keys"
# apply's form waits in its line editor with the cursor blinking.
printf '{Enter}' > "$work/form.keys"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
measure() {  # PID LABEL
  sleep "$settle"
  local a b
  a=$(cpu_ticks "$1")
  sleep "$seconds"
  b=$(cpu_ticks "$1")
  awk -v d=$((b - a)) -v t="$tick" -v s="$seconds" -v l="$2" \
    'BEGIN { printf "%-40s %6.2f%% of a core (%d ticks of 1/%d s in %d s)\n", l, 100 * d / t / s, d, t, s }'
}

exec 3> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/displayfd ]] && break; sleep 0.05; done
display=":$(head -1 "$work/displayfd")"

cases=("viewer|menu|" "apply|menu|" "viewer|playing a tune|--keys $work/play.keys"
       "apply|form, cursor blinking|--keys $work/form.keys")

for c in "${cases[@]}"; do
  IFS='|' read -r prog what extra <<< "$c"
  # shellcheck disable=SC2086
  (cd "$work/pack" && DISPLAY=$display exec "$build/bin/$prog" --frontend=window --mute --scale 1 $extra) >/dev/null 2>&1 &
  pid=$!
  measure "$pid" "$prog window, $what"
  kill "$pid"; wait "$pid" 2>/dev/null || true
done

n=0
for c in "${cases[@]}"; do
  IFS='|' read -r prog what extra <<< "$c"
  n=$((n + 1))
  sock="zl-idle-$$-$n"
  tmux -L "$sock" new-session -d -x 100 -y 32 -s m "cd $work/pack && exec $build/bin/$prog --frontend=terminal --mute $extra"
  sleep 0.5
  pid=$(tmux -L "$sock" display -p -t m '#{pane_pid}')
  measure "$pid" "$prog terminal, $what"
  tmux -L "$sock" kill-server 2>/dev/null || true
done
