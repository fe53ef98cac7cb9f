#!/usr/bin/env bash
# Measures the sound output of `radtool play` as a user meets it: it runs in
# a pseudo-terminal, a key is typed, and radtool --stats reports
#   - underruns (device callbacks that came more than a buffer late) and
#     overlong callbacks over a long play (default 60 s), and
#   - latency: from the moment the key reached radtool to the callback whose
#     output carries the first sample of lasting silence, and to that sample
#     itself (plus one device buffer for the time the device holds it).
# The module is nine held notes, so "silent" is unambiguous. Each key is typed
# only once the music is under way (the display shows the sequencer moving),
# so a sound server's slow stream start does not count as latency.
#
# Usage: scripts/measure-audio.sh [--long SECONDS] [--runs N] [--driver NAME]
#                                 [--pulse-null]
#   --driver: SDL audio driver (default: SDL's own choice if it opens a
#   device, else "dummy").
#   --pulse-null: start a private PulseAudio server (Debian's pulseaudio
#   package) with a null sink for the run and play through it: a real sound
#   server's scheduling on a machine without a card.
# Needs a build in build/ (or $BUILD).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
LONG=60
RUNS=10
DRIVER=""
PULSE_NULL=0
while [ $# -gt 0 ]; do
  case "$1" in
    --long) LONG=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --driver) DRIVER=$2; shift 2 ;;
    --pulse-null) PULSE_NULL=1; shift ;;
    -h|--help) sed -n '2,/^set /p' "$0" | grep '^#' | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "measure-audio: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
RADTOOL=$BUILD/bin/radtool
MAKER=$BUILD/bench/make_measure_module
for f in "$RADTOOL" "$MAKER"; do
  [ -x "$f" ] || { echo "measure-audio: $f not built (cmake --build $BUILD)" >&2; exit 1; }
done
WORK=$(mktemp -d)
PA_PID=""
cleanup() {
  if [ -n "$PA_PID" ]; then kill "$PA_PID" 2>/dev/null || true; wait "$PA_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
"$MAKER" "$WORK/measure.rad"

if [ "$PULSE_NULL" = 1 ]; then
  command -v pulseaudio >/dev/null || { echo "measure-audio: --pulse-null needs pulseaudio (apt-get install pulseaudio)" >&2; exit 1; }
  mkdir -p "$WORK/pa"
  HOME="$WORK/pa" XDG_RUNTIME_DIR="$WORK/pa" pulseaudio --daemonize=no -n --exit-idle-time=-1 \
    --load="module-null-sink sink_name=null rate=48000" \
    --load="module-native-protocol-unix socket=$WORK/pa/native auth-anonymous=1" \
    --log-target=file:"$WORK/pa/log" >/dev/null 2>&1 &
  PA_PID=$!
  export PULSE_SERVER="unix:$WORK/pa/native"
  for _ in $(seq 50); do [ -S "$WORK/pa/native" ] && break; sleep 0.1; done
  [ -S "$WORK/pa/native" ] || { echo "measure-audio: the PulseAudio server did not start" >&2; exit 1; }
  DRIVER=pulseaudio
fi

if [ -z "$DRIVER" ]; then
  if "$RADTOOL" play "$WORK/measure.rad" --seconds 0.2 </dev/null >/dev/null 2>&1; then
    DRIVER="(SDL default)"
  else
    DRIVER=dummy
    echo "measure-audio: no sound device opens here; using SDL's dummy driver"
  fi
fi
if [ "$DRIVER" != "(SDL default)" ]; then export SDL_AUDIODRIVER=$DRIVER; fi
if [ "$DRIVER" = disk ]; then export SDL_DISKAUDIOFILE=/dev/null; fi

python3 - "$RADTOOL" "$WORK/measure.rad" "$LONG" "$RUNS" "$DRIVER" <<'PY'
import os, pty, re, select, statistics, sys, time

radtool, module, long_s, runs, driver = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4]), sys.argv[5]

def play(seconds):
    """Runs radtool play in a pty; once the music is under way (its display
    shows the sequencer past line 1, so the device is taking buffers), types
    a key after `seconds` more; returns the output."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(radtool, [radtool, "play", module, "--stats"])
    out = b""
    deadline = None
    give_up = time.monotonic() + seconds + 30
    sent = False
    while True:
        now = time.monotonic()
        if deadline is None and re.search(rb"line +([2-9]|[1-9][0-9])", out):
            deadline = now + seconds
        if not sent and (now > give_up or (deadline is not None and now >= deadline)):
            os.write(fd, b"q")
            sent = True
        timeout = 5.0 if sent else 0.01 if deadline is None else max(0.0, deadline - now)
        r, _, _ = select.select([fd], [], [], timeout)
        if not r:
            if sent:
                break
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    _, status = os.waitpid(pid, 0)
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", out.decode("utf-8", "replace")).replace("\r", "")
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("radtool play failed:\n" + text)
    return text

def field(text, name):
    m = re.search(name + r" ([0-9.]+)", text)
    return float(m.group(1)) if m else None

print(f"driver: {driver}")
text = play(long_s)
stats = [l for l in text.splitlines() if l.startswith(("driver", "callbacks", "latency"))]
print(f"long play, {long_s:.0f} s:")
for l in stats:
    print("  " + l.strip())

lat_cb, lat_sample, lat_dev = [], [], []
for i in range(runs):
    t = play(0.5 + 0.137 * i)  # keys at different phases of the buffer cycle
    a, b, c = field(t, "key-to-silent-callback"), field(t, "key-to-silent-sample"), field(t, "with one device buffer")
    if a is None:
        print("  run %d: silence not seen" % i)
        continue
    lat_cb.append(a); lat_sample.append(b); lat_dev.append(c)

def summary(name, v):
    if v:
        print(f"  {name}: min {min(v):.2f} ms  median {statistics.median(v):.2f} ms  max {max(v):.2f} ms")

print(f"latency over {len(lat_cb)} key presses:")
summary("key to silent callback", lat_cb)
summary("key to silent sample  ", lat_sample)
summary("  + one device buffer ", lat_dev)
PY
