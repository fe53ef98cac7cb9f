#!/usr/bin/env python3
"""Shows an art file full of terminal control sequences in the viewer's
terminal front end and checks that none of them reaches the terminal: every
escape sequence the terminal gets is one of the front end's own, and no
other control byte is written at all.

Usage: hostile_art.py VIEWER"""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptyharness import PtyProgram  # noqa: E402

# What a hostile file might try: set the title, write the clipboard (OSC 52),
# ask the terminal to answer (device attributes, cursor report, DECRQSS), a
# DCS string, a hard reset, leaving the alternate screen, 8-bit C1 controls,
# bell and every other control byte, and text that must appear as glyphs.
PAYLOAD = (
    b"\x1b]0;PWNED-TITLE\x07"
    b"\x1b]52;c;cHduZWQ=\x07"
    b"\x1b]8;;http://example.invalid\x1b\\link\x1b]8;;\x1b\\"
    b"\x1b[c\x1b[>c\x1b[6n\x1b[5n\x1b[?1049l\x1b[21t"
    b"\x1bP$qm\x1b\\\x1bP+q544e\x1b\\"
    b"\x1bc\x1b[!p\x1b[?1000h\x1b[?2004h"
    b"\x9b6n\x9d0;C1-TITLE\x9c\x90q\x9c"
    + bytes(range(0, 32)) + b"\x7f"
    + b"\r\n\x1b[1;33mYELLOW\x1b[0m\r\n"
)

OWN = re.compile(
    rb"\x1b\[(?:\?(?:1049|7|25|1000|1006)[hl]"  # alternate screen, wrap, cursor, mouse reports
    rb"|2[23];2t"                      # title saved and put back
    rb"|[0-9;]*[Hmr]"                  # cursor position, colours, scroll region
    rb"|2J|[03] q"                     # clear, cursor shape
    rb"|\?u|c|>3u|<u)"                 # keyboard protocol query, push, pop; attributes query
    rb"|\x1bM"                         # reverse index (scrolling down)
    rb"|\x1b\]2;viewer[^\x00-\x1f\x7f]*\x07"  # our own title, the program's name first
)


def main():
    viewer = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        art = os.path.join(work, "HOSTILE.ANS")
        with open(art, "wb") as f:
            f.write(b"visible-marker\r\n" + PAYLOAD * 3)
        p = PtyProgram([viewer, "--frontend=terminal", "--mute", "HOSTILE.ANS"], cwd=work,
                       env={"TERM": "xterm-256color", "COLORTERM": "truecolor"})
        p.read_until_quiet(quiet=1.0, timeout=15)
        p.send(b"\x1b")  # Esc leaves the file, and with it the program
        code = p.wait(10)
        if code is None:
            p.kill()
            print("FAIL: the viewer did not end after Esc")
            return 1
        out = bytes(p.output)

    failures = []
    if b"visible-marker" not in out:
        failures.append("the file's text never appeared")
    if "\u263a".encode() not in out:
        failures.append("byte 1 was not drawn as its glyph")
    queries = out.count(b"\x1b[c")
    if queries != 1:
        failures.append(f"device-attributes request sent {queries} times, not once (our own)")
    i = 0
    while i < len(out):
        b = out[i]
        if b == 0x1B:
            m = OWN.match(out, i)
            if not m:
                failures.append(f"foreign escape sequence at {i}: {out[i:i + 24]!r}")
                i += 1
                continue
            i = m.end()
            continue
        if b < 0x20 and b != 0x0A or b == 0x7F:
            failures.append(f"control byte {b:#04x} at {i}: {out[max(0, i - 8):i + 8]!r}")
        i += 1
    # No C1 control as a raw byte outside UTF-8 (0x80-0x9F are continuation
    # bytes inside UTF-8; a valid decode means none stood alone).
    try:
        text = out.decode("utf-8")
    except UnicodeDecodeError as e:
        failures.append(f"output is not UTF-8: {e}")
        text = ""
    if any(0x80 <= ord(ch) <= 0x9F for ch in text):
        failures.append("a C1 control character was written")
    if code != 0:
        failures.append(f"exit code {code}, not 0")
    if failures:
        for f in failures[:20]:
            print("FAIL:", f)
        return 1
    print(f"PASS: {len(out)} bytes written, only the front end's own sequences")
    return 0


if __name__ == "__main__":
    sys.exit(main())
