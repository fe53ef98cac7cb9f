#!/usr/bin/env python3
"""The terminal front end against a terminal we play ourselves on a pty:

- no sound device: one notice before the picture; a scripted {F1} goes to
  the program, not to the help panel;
- too small a terminal gets a clear message instead of a cut picture, and
  the picture once the terminal is made large enough (SIGWINCH);
- a terminal that answers the kitty keyboard protocol query gets the
  protocol switched on, and held keys follow its press and release events
  (no auto-repeat needed to keep the viewer scrolling, none after the
  release); the protocol is switched off again before the screen is left;
- a key script is played first, then the keyboard takes over.

Usage: pty_behaviour.py VIEWER"""
import fcntl
import os
import signal
import struct
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptyharness import PtyProgram  # noqa: E402

failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what)
    if not ok:
        failures.append(what)


def small_terminal(viewer, work):
    p = PtyProgram([viewer, "--frontend=terminal", "--mute"], cols=60, rows=20, cwd=work,
                   env={"TERM": "xterm-256color"})
    p.read_until_quiet(quiet=1.0, timeout=15)
    text = bytes(p.output)
    check(b"at least 80 x 25" in text and b"60 x 20" in text, "a 60 x 20 terminal is told it is too small")
    check("\u2550".encode() not in text, "nothing of the picture is drawn into it")
    start = len(p.output)
    fcntl.ioctl(p.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
    os.kill(p.pid, signal.SIGWINCH)
    p.read_until_quiet(quiet=1.0, timeout=10)
    check("\u2550".encode() in bytes(p.output[start:]), "after the resize to 100 x 30 the list frame is drawn")
    p.send(b"\x1b")
    time.sleep(0.3)
    p.send(b"\r")
    check(p.wait(10) == 0, "the viewer then ends normally")


def kitty_terminal(viewer, work):
    rows = "".join(f"row {r}\r\n" for r in range(1, 201)).encode()
    with open(os.path.join(work, "TALL.ANS"), "wb") as f:
        f.write(rows)
    p = PtyProgram([viewer, "--frontend=terminal", "--mute", "TALL.ANS"], cwd=work, env={"TERM": "xterm-kitty"})
    # Answer the queries as a terminal with the protocol does.
    deadline = time.monotonic() + 5
    while b"\x1b[?u" not in p.output and time.monotonic() < deadline:
        p.pump(0.1)
    p.send(b"\x1b[?0u\x1b[?62;22c")
    p.read_until_quiet(quiet=1.0, timeout=15)
    check(b"\x1b[>3u" in p.output, "the protocol is switched on (flags 1 + 2)")

    start = len(p.output)
    p.send(b"\x1b[B")  # press, no repeats follow
    p.read_for(0.6)
    held = p.output[start:].count(b"\n")
    p.send(b"\x1b[1;1:3B")  # release
    p.read_for(0.3)  # the frames already under way
    start = len(p.output)
    p.read_for(0.6)
    after = p.output[start:].count(b"\n")
    check(held >= 10, f"held without repeats for 0.6 s the page scrolls on ({held} rows)")
    check(after == 0, f"after the release it stops ({after} rows more)")
    p.send(b"\x1b[27u")  # Esc, in the protocol's form
    code = p.wait(10)
    check(code == 0, f"Esc ends the view (exit {code})")
    out = bytes(p.output)
    pop, leave = out.rfind(b"\x1b[<u"), out.rfind(b"\x1b[?1049l")
    check(0 <= pop < leave, "the protocol is switched off before the alternate screen is left")


def script_then_keyboard(viewer, work):
    # The script leaves the menu (the end screen comes); once it is used up
    # the keyboard goes on: one key ends the program.
    with open(os.path.join(work, "leave.keys"), "w") as f:
        f.write("{Esc}")
    p = PtyProgram([viewer, "--frontend=terminal", "--mute", "--keys", "leave.keys"], cwd=work,
                   env={"TERM": "xterm-256color"})
    p.read_until_quiet(quiet=1.5, timeout=15)
    check(p.wait(0.1) is None, "the used-up script does not end the run")
    p.send(b"\r")
    code = p.wait(10)
    check(code == 0, f"a key from the keyboard then ends it (exit {code})")
    if code is None:
        p.kill()


def sound_notice_and_scripted_f1(viewer, work):
    # No sound device: the notice comes once, on standard error, before the
    # picture takes the terminal. A key script's {F1} goes to the program
    # (which ignores it), not to the help panel.
    with open(os.path.join(work, "f1.keys"), "w") as f:
        f.write("{F1}{wait 300}{Esc}")
    p = PtyProgram([viewer, "--frontend=terminal", "--keys", "f1.keys"], cwd=work,
                   env={"TERM": "xterm-256color", "SDL_AUDIODRIVER": "zl-no-such-driver",
                        "XDG_STATE_HOME": work})
    p.read_until_quiet(quiet=1.5, timeout=15)
    p.send(b"\r")
    code = p.wait(10)
    if code is None:
        p.kill()
    out = bytes(p.output)
    notice, screen = out.find(b"no sound"), out.find(b"\x1b[?1049h")
    check(out.count(b"no sound") == 1, f"the no-sound notice comes once ({out.count(b'no sound')} times)")
    check(0 <= notice < screen, "it comes before the picture takes the terminal")
    check(b"viewer keys" not in out, "a scripted {F1} does not open the help panel")
    check(code == 0, f"the run ends normally (exit {code})")


def main():
    viewer = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "HELLO.ANS"), "wb") as f:
            f.write(b"hello\r\n")
        small_terminal(viewer, work)
        kitty_terminal(viewer, work)
        script_then_keyboard(viewer, work)
        sound_notice_and_scripted_f1(viewer, work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
