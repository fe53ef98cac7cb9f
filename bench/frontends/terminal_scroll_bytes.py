#!/usr/bin/env python3
"""Bytes the terminal front end writes per row scrolled while Down is held in
the viewer's file display, against what one row costs when drawn on its own.

The viewer shows a 200-row colour file on an 80 x 25 pty; Down is "held" the
way a terminal without key-release events shows it: the arrow's sequence
arriving at the keyboard's auto-repeat rate. Rows scrolled are counted from
the line feeds the front end sends to scroll (it sends no other). One row's
own cost is a full redraw (Home after the scroll) divided by 25.
Goal: within 2x of one row's own output.

Usage: terminal_scroll_bytes.py VIEWER [--seconds S] [--repeat-hz HZ]"""
import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "terminal"))
from ptyharness import PtyProgram  # noqa: E402


def tall_file():
    rows = []
    for r in range(1, 201):
        colour = 31 + r % 7
        rows.append(f"\x1b[1;{colour}mrow {r:3d} \x1b[0;{30 + (r * 3) % 8}m" + "".join(
            chr(0xB0 + (r + c) % 3) for c in range(40)).encode("cp437").decode("latin-1") +
            f" \x1b[{40 + r % 8}m end of {r}\x1b[0m")
    return ("\r\n".join(rows) + "\r\n").encode("latin-1")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("viewer")
    ap.add_argument("--seconds", type=float, default=3.0)
    ap.add_argument("--repeat-hz", type=float, default=30.0)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "TALL.ANS"), "wb") as f:
            f.write(tall_file())
        p = PtyProgram([os.path.abspath(args.viewer), "--frontend=terminal", "--mute", "TALL.ANS"], cwd=work,
                       env={"TERM": "xterm-256color", "COLORTERM": "truecolor"})
        p.read_until_quiet(quiet=1.0, timeout=15)

        start = len(p.output)
        end_at = time.monotonic() + args.seconds
        while time.monotonic() < end_at:
            p.send(b"\x1b[B")
            p.read_for(1.0 / args.repeat_hz)
        p.read_until_quiet(quiet=0.5, timeout=5)
        scroll = bytes(p.output[start:])

        start = len(p.output)
        p.send(b"\x1b[H")  # Home: the top of the file, drawn afresh
        p.read_until_quiet(quiet=0.5, timeout=5)
        full = bytes(p.output[start:])
        p.send(b"\x1b")
        if p.wait(10) is None:
            p.kill()

    rows = scroll.count(b"\n") + scroll.count(b"\x1bM")
    if rows == 0:
        print("FAIL: nothing scrolled")
        return 1
    per_row_own = len(full) / 25
    per_row = len(scroll) / rows
    print(f"held Down for {args.seconds:.1f} s at {args.repeat_hz:.0f} repeats/s: {rows} rows scrolled, "
          f"{len(scroll)} bytes, {per_row:.0f} bytes a row")
    print(f"one row drawn on its own: {per_row_own:.0f} bytes (full redraw {len(full)} bytes / 25)")
    print(f"ratio {per_row / per_row_own:.2f} (goal <= 2)")
    return 0 if per_row <= 2 * per_row_own else 1


if __name__ == "__main__":
    sys.exit(main())
