#!/usr/bin/env bash
# Figures of the web pages: download sizes, time to the first frame,
# processor time while the viewer waits for a key, frame time while
# scrolling, audio underruns over SECONDS seconds of a tune
# (tests/web/measure.mjs, in headless chromium driven by playwright-core);
# then the processor time of chromium with the viewer in a hidden tab.
#
# The hidden tab: Playwright keeps its pages focused and visible, so for this
# one chromium runs on its own, in a window on a private Xvfb display, with
# the page in a tab and a blank tab opened in front of it (the DevTools
# endpoint's /json/new); the user + system time of all its processes
# (/proc/PID/stat) is read over 30 seconds, against the same two tabs both
# blank.
#
# Usage: scripts/measure-web.sh [SECONDS]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/web.sh >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node tests/web/measure.mjs "${1:-60}"

work=$(mktemp -d)
display=:$((RANDOM % 400 + 500))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
python3 -m http.server 0 --bind 127.0.0.1 --directory build-web/site > "$work/server" 2>&1 &
server=$!
trap 'kill "$xvfb" "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1
port=$(sed -nE 's/.*port ([0-9]+).*/\1/p' "$work/server" | head -1)
chromium=$(command -v chromium)
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)  # chromium will not start as root without it
tick=$(getconf CLK_TCK)
cpu_ticks() {
  local s=0 p f
  for p in $(pgrep -f -- "--user-data-dir=$work/profile"); do
    read -r -a f < "/proc/$p/stat" 2>/dev/null || continue
    s=$((s + f[13] + f[14]))
  done
  echo "$s"
}
hidden() {  # URL LABEL
  rm -rf "$work/profile"
  DISPLAY=$display "$chromium" "${sandbox[@]}" --disable-background-networking --disable-component-update \
    --disable-sync --no-first-run --user-data-dir="$work/profile" --remote-debugging-port=9337 "$1" \
    >/dev/null 2>&1 &
  local browser=$!
  sleep 6
  curl -s -X PUT "http://127.0.0.1:9337/json/new?about:blank" >/dev/null
  sleep 3
  local a b
  a=$(cpu_ticks); sleep 30; b=$(cpu_ticks)
  echo "hidden tab: $2: $(echo "scale=2; ($b - $a) * 100 / $tick / 30" | bc)% of a core (all of chromium)"
  kill "$browser"; wait "$browser" 2>/dev/null || true
}
hidden about:blank "a blank tab behind a blank tab"
hidden "http://127.0.0.1:$port/viewer.html" "the viewer waiting for a key behind a blank tab"
hidden "http://127.0.0.1:$port/viewer.html?mute" "the muted viewer waiting for a key behind a blank tab"
