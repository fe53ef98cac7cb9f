#!/usr/bin/env python3
"""Writes demo/ZL-PACK2.ZIP, the demo pack's second pack, handed out as a ZIP
the way packs travel, and the tune source it carries:

    ZL-PACK2.NFO        the pack's info file, box drawing, no colours
    FILE_ID.DIZ         the one-screen description BBSes read (not listed
                        by the viewer, which lists art and music only)
    ART/ASHFALL.ANS     a volcano at dusk under falling ash, 40 rows, with a
                        SAUCE record
    ART/SIGNS.ASC       plain ASCII signature lines
    MUSIC/ASHFALL.RAD   a short loop, from data/demo/ashfall.tune (written
                        here too) through tunec

    python3 data/demo/make_pack2.py [TUNEC]    # TUNEC: default build/bin/tunec

The bytes are reproducible: fixed dates, a fixed order, names in ASCII
(stored without the UTF-8 mark, as DOS packers did), deflate at level 9.
"""

import os
import random
import struct
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
DEMO = os.path.join(ROOT, "demo")
DATE = (1997, 3, 14, 21, 0, 0)

sys.path.insert(0, HERE)
from artkit import DARK, FULL, LIGHT, LOWER, MEDIUM, UPPER, Grid, to_ansi  # noqa: E402
from make_pack import sauce  # noqa: E402


def ashfall():
    """A volcano against a dusk sky of red bands, ash falling, a lake below."""
    rows, width = 40, 80
    rnd = random.Random(1997)
    canvas = Grid(rows, width)
    grid = canvas.cells
    # The sky: bands from dark red to orange, dithered at their edges.
    bands = [(0x04, LIGHT), (0x04, MEDIUM), (0x04, DARK), (0x0C, LIGHT), (0x0C, MEDIUM), (0x46, LIGHT),
             (0x46, MEDIUM), (0x4E, LIGHT)]
    for r in range(4, 26):
        band = bands[min(len(bands) - 1, (r - 4) * len(bands) // 22)]
        for c in range(width):
            if rnd.random() < 0.15 + (r - 4) * 0.03:
                grid[r][c] = (band[1], band[0])
    # The mountain: a cone with a broken crater, lit from the left.
    peak, base = 10, 30
    for r in range(peak, base):
        half = 3 + (r - peak) * 2
        left, right = 40 - half, 40 + half
        for c in range(max(0, left), min(width, right)):
            lit = c < 40 - (r - peak) // 3
            grid[r][c] = (FULL, 0x08) if lit else (MEDIUM, 0x08)
        if 0 <= left < width:
            grid[r][left] = (LOWER, 0x08)
        if 0 <= right < width:
            grid[r][right] = (LOWER, 0x08)
    for c in range(37, 44):
        grid[peak][c] = (UPPER, 0x0C if c % 2 else 0x0E)
    # The plume and the glow of lava running down.
    for r in range(1, peak):
        spread = (peak - r) // 2
        for c in range(40 - spread, 41 + spread):
            if rnd.random() < 0.55:
                grid[r][c] = (rnd.choice([LIGHT, MEDIUM, DARK]), 0x08 if rnd.random() < 0.6 else 0x07)
    x = 41
    for r in range(peak + 1, base):
        x += rnd.choice([0, 0, 1, -1])
        grid[r][x] = (rnd.choice([DARK, FULL]), rnd.choice([0x0C, 0x04, 0x0E]))
    # Ash falling over everything above the lake.
    for _ in range(160):
        r, c = rnd.randrange(0, base), rnd.randrange(width)
        if grid[r][c][0] == 32:
            grid[r][c] = (rnd.choice([250, 249, 46]), rnd.choice([0x08, 0x07]))
    # The lake: the mountain's glow in broken reflections.
    for r in range(base, 36):
        for c in range(width):
            if rnd.random() < 0.35:
                grid[r][c] = (rnd.choice([196, 205, 250]), rnd.choice([0x01, 0x04, 0x08, 0x0C]))
    # The signature.
    text = "ashfall  --  art by kestrel  --  zephyrlancers 1997"
    for i, ch in enumerate(text):
        grid[38][14 + i] = (ord(ch), 0x0C if ch.isupper() or i == 0 else 0x04)
    art = to_ansi(canvas)
    return art + sauce("ashfall", "kestrel", "zephyrlancers", len(art), rows, date="19970314")


def nfo():
    inner = 66
    lines = [
        "",
        "z e p h y r l a n c e r s   -   a r t   p a c k   t w o",
        "",
        "released 1997-03-14, handed out as ZL-PACK2.ZIP",
        "",
        "ART\\ASHFALL.ANS     ashfall ............................ kestrel",
        "ART\\SIGNS.ASC       signature lines .................... kestrel",
        "MUSIC\\ASHFALL.RAD   ashfall, a loop .................... tarn",
        "",
        "browse the zip in the viewer as a folder: enter it, and .. leaves it",
        "",
    ]
    out = [" \xc9" + "\xcd" * (inner + 2) + "\xbb"]
    for line in lines:
        out.append(" \xba " + line.ljust(inner) + " \xba")
    out.append(" \xc8" + "\xcd" * (inner + 2) + "\xbc")
    return ("\r\n".join(out) + "\r\n").encode("latin-1")


def signs():
    return ("-kestrel/zl-   .oO kestrel Oo.   [zl] kestrel 97\r\n"
            "-tarn/zl-      .oO tarn Oo.      [zl] tarn 97\r\n").encode("ascii")


def diz():
    return (" zephyrlancers - art pack two\r\n"
            " ashfall by kestrel, a tune\r\n"
            " by tarn. march 1997.\r\n").encode("ascii")


def tune_source():
    """A slow loop in E minor at speed 4 (80 ms a line, 6 lines a beat):
    Em C G D, a bar of 16 lines each; kick, hat, bass and a plucked arpeggio."""
    lines = [
        "; ashfall - the tune of the zephyrlancers demo pack's second pack.",
        "; Written by make_pack2.py (rewrite it there, or edit this file by hand).",
        "; E minor, speed 4, chords Em C G D; channels: 0 kick, 1 hat, 2 bass, 3 arpeggio.",
        "",
        'description "ashfall"',
        'description "zephyrlancers art pack two, music by tarn"',
        "speed 4",
        "",
        "instrument 1 kick",
        "  modulator mult=0 level=12 attack=15 decay=8 sustain=15 release=15",
        "  carrier   mult=0 level=0  attack=15 decay=6 sustain=15 release=7",
        "  feedback=2 connection=fm",
        "",
        "instrument 2 hat",
        "  modulator mult=15 level=0 attack=15 decay=11 sustain=15 release=12",
        "  carrier   mult=15 level=4 attack=15 decay=10 sustain=15 release=11 wave=3",
        "  feedback=7 connection=fm",
        "",
        "instrument 3 bass",
        "  modulator mult=1 level=22 attack=15 decay=5 sustain=6 release=8 hold",
        "  carrier   mult=1 level=0  attack=15 decay=3 sustain=3 release=8 hold",
        "  feedback=4 connection=fm",
        "",
        "instrument 4 pluck",
        "  modulator mult=3 level=28 attack=15 decay=6 sustain=14 release=7",
        "  carrier   mult=1 level=8  attack=15 decay=5 sustain=12 release=6 wave=1",
        "  feedback=2 connection=fm",
        "",
        "order 0 1 >0",
        "",
    ]
    chords = [("E-2", ["E-4", "G-4", "B-4", "G-4"]), ("C-2", ["C-4", "E-4", "G-4", "E-4"]),
              ("G-2", ["G-4", "B-4", "D-5", "B-4"]), ("D-2", ["D-4", "F#4", "A-4", "F#4"])]
    for pattern, halves in ((0, chords[:2]), (1, chords[2:])):
        lines.append("pattern %d" % pattern)
        for bar, (root, arp) in enumerate(halves):
            for step in range(0, 32, 2):
                line = bar * 32 + step
                kick = "C-3 kick  C3F" if step % 8 == 0 else "---"
                hat = "F#7 hat   C20" if step % 4 == 2 else "---"
                bass = ("%s bass  C38" % root) if step in (0, 12, 20) else "---"
                pluck = "%s pluck C30" % arp[(step // 2) % 4]
                lines.append("  %02d | %-13s | %-13s | %-13s | %s" % (line, kick, hat, bass, pluck))
        lines.append("")
    return "\n".join(lines)


def main():
    tunec = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "bin", "tunec")
    source = os.path.join(HERE, "ashfall.tune")
    with open(source, "w") as f:
        f.write(tune_source())
    with tempfile.TemporaryDirectory() as tmp:
        rad = os.path.join(tmp, "ashfall.rad")
        subprocess.run([tunec, source, rad], check=True)
        with open(rad, "rb") as f:
            tune = f.read()
    entries = [
        ("ZL-PACK2.NFO", nfo()),
        ("FILE_ID.DIZ", diz()),
        ("ART/", None),
        ("ART/ASHFALL.ANS", ashfall()),
        ("ART/SIGNS.ASC", signs()),
        ("MUSIC/", None),
        ("MUSIC/ASHFALL.RAD", tune),
    ]
    path = os.path.join(DEMO, "ZL-PACK2.ZIP")
    with zipfile.ZipFile(path, "w") as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, DATE)
            info.create_system = 0  # MS-DOS
            if data is None:
                info.external_attr = 0x10  # the DOS directory attribute
                z.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, data, compresslevel=9)
    print("wrote", os.path.relpath(path, ROOT))


if __name__ == "__main__":
    main()
