#!/usr/bin/env python3
"""Time from a key press to the frame that shows its effect, in both
interactive front ends. Goal: within two frames (2 x 14.27 ms).

terminal: the program on a pty; the time from writing the key's bytes to the
first byte of the frame the front end writes in answer (while the program
waits for a key the front end writes nothing, so the first byte after the key
is the answer).
window: the program in an SDL window on a private Xvfb display; keys typed
with xdotool; the front end's trace (ZL_WINDOW_TRACE) gives the time the key
event was taken and the time each frame was presented.

The viewer's menu gets Down and Up in turn (the highlight moves at once);
apply's menu, on "artist", gets Down and Up (to "exit app" and back, at once).

Usage: key_latency.py BUILD_DIR [--presses N]"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "terminal"))
from ptyharness import PtyProgram  # noqa: E402

FRAME_MS = 1000 / 70.086
KEYS = {"viewer": ([b"\x1b[B", b"\x1b[A"], ["Down", "Up"], 0.4),
        "apply": ([b"\x1b[B", b"\x1b[A"], ["Down", "Up"], 0.4)}
# Keys first pressed and not measured: apply's Up and Down work on "artist",
# where they switch to "exit app" and back at once.
PRELUDE = {"viewer": ([], []), "apply": ([b"\x1b[C"], ["Right"])}


def report(label, ms):
    ms = sorted(ms)
    print(f"{label:18s} n={len(ms):2d}  median {statistics.median(ms):5.1f} ms  "
          f"max {ms[-1]:5.1f} ms  ({statistics.median(ms) / FRAME_MS:.2f} frames median, "
          f"{ms[-1] / FRAME_MS:.2f} max)")
    return ms[-1] <= 2 * FRAME_MS


def terminal(build, prog, pack, presses):
    seqs, _, gap = KEYS[prog]
    p = PtyProgram([os.path.join(build, "bin", prog), "--frontend=terminal", "--mute"], cols=100, rows=32,
                   cwd=pack, env={"TERM": "xterm-256color"})
    p.read_until_quiet(quiet=1.5, timeout=20)
    for seq in PRELUDE[prog][0]:
        p.send(seq)
        p.read_until_quiet(quiet=1.5, timeout=10)
    out = []
    for i in range(presses):
        before = len(p.output)
        t0 = time.monotonic()
        p.send(seqs[i % 2])
        while len(p.output) == before and time.monotonic() - t0 < 2:
            p.pump(0.5)
        out.append((p.chunks[-1][0] - t0) * 1000)
        p.read_until_quiet(quiet=gap, timeout=5)
    p.kill()
    return out


def window(build, prog, pack, presses):
    _, names, gap = KEYS[prog]
    work = tempfile.mkdtemp()
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    display = ":" + os.read(r, 64).decode().strip()
    env = dict(os.environ, DISPLAY=display, ZL_WINDOW_TRACE=os.path.join(work, "trace"))
    app = subprocess.Popen([os.path.join(build, "bin", prog), "--frontend=window", "--mute", "--scale", "1"],
                           cwd=pack, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(4)
        win = subprocess.check_output(["xdotool", "search", "--sync", "--pid", str(app.pid), "--name", "."],
                                      env=env).split()[0]
        subprocess.check_call(["xdotool", "mousemove", "--window", win, "10", "10"], env=env)
        for name in PRELUDE[prog][1]:
            subprocess.check_call(["xdotool", "key", name], env=env)
            time.sleep(1.5)
        for i in range(presses):
            subprocess.check_call(["xdotool", "key", names[i % 2]], env=env)
            time.sleep(gap)
        lines = [ln.split() for ln in open(os.path.join(work, "trace"))]
    finally:
        app.kill()
        xvfb.kill()
        shutil.rmtree(work, ignore_errors=True)
    # The frame presented after the first changed state that follows a key.
    out = []
    keys = [i for i, (kind, _) in enumerate(lines) if kind == "key"][len(PRELUDE[prog][1]):]
    for i in keys:
        change = next((j for j in range(i + 1, len(lines)) if lines[j][0] == "change"), None)
        if change is None:
            continue
        frame = next((int(t) for k, t in lines[change + 1:] if k == "frame"), None)
        if frame is not None:
            out.append((frame - int(lines[i][1])) / 1e6)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--presses", type=int, default=20)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    ok = True
    with tempfile.TemporaryDirectory() as pack:
        for name in ("HELLO.ANS", "WORLD.ANS", "README.NFO", "MORE.ASC"):
            with open(os.path.join(pack, name), "wb") as f:
                f.write(b"\x1b[1;31mhello\r\n")
        for prog in ("viewer", "apply"):
            ok &= report(f"{prog} terminal", terminal(build, prog, pack, args.presses))
            ok &= report(f"{prog} window", window(build, prog, pack, args.presses))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
