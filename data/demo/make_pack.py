#!/usr/bin/env python3
"""Writes the art of the demo pack in demo/ (the tunes come from
compose_tunes.py and tunec):

    ZLINTRO.ANS       the group's intro: the logo, the welcome panel, a fire;
                      64 rows, with a SAUCE record
    NIGHTFAL.ANS      a tall night city, 240 rows (past the viewer's 205),
                      with a SAUCE record and a comment block
    SHORT.ANS         a one-screen greeting, no SAUCE record
    members.asc       plain ASCII, lower-case extension
    ZL-PACK.NFO       the pack's info file, box drawing, no colours
    MUSIC/PLASMA.ANS  a colour study in shade blocks, with a SAUCE record

    python3 data/demo/make_pack.py      # rewrite the files in demo/

Everything is drawn on an 80 x N grid of (character, attribute) and written
as ANSI (artkit.py): colours as ESC[...m, runs of black as ESC[nC, CR LF
after each row that ends before column 80. The logos are drawn in half-block
pixels from the letters of letters.py. The SAUCE records are written here,
by sauce().
"""

import math
import os
import random
import struct

from artkit import (CP437, DARK, FULL, LIGHT, LOWER, MEDIUM, UPPER, Fill, Grid, Pixels, frame, text_block,
                    to_ansi)
from letters import LOGO, SMALL

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "..", "demo")
WIDTH = 79


# SAUCE TFlags: bit 0 iCE colours (bit 7 of an attribute is a bright
# background, not blink); bits 1-2 letter spacing (01 8 pixels, 10 9 pixels);
# bits 3-4 aspect ratio (01 stretched to the 4:3 screen of the time).
ICE = 0x01
SPACING_8, SPACING_9 = 0x02, 0x04
ASPECT_LEGACY = 0x08


def sauce(title, author, group, size, rows, comments=(), date="19961231", width=80, file_type=1,
          flags=SPACING_9 | ASPECT_LEGACY, font="IBM VGA"):
    """A SAUCE record (with its comment block) to follow the art and a byte 26.
    file_type 1 is ANSI art, 0 plain ASCII text (both of data type 1,
    character art); width and rows are the picture's size in cells."""
    def field(s, n, pad=b" "):
        return s.encode("cp437")[:n].ljust(n, pad)
    assert len(comments) < 256 and all(len(c) <= 64 for c in comments)
    block = b""
    if comments:
        block = b"COMNT" + b"".join(field(c, 64) for c in comments)
    record = (b"SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20) + date.encode() +
              struct.pack("<I", size) + bytes([1, file_type]) + struct.pack("<HHHH", width, rows, 0, 0) +
              bytes([len(comments), flags]) + field(font, 22, b"\0"))
    assert len(record) == 128
    return b"\x1a" + block + record


def write(rel, data):
    path = os.path.join(DEMO, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# --- Block letters for the pieces ----------------------------------------------

LETTERS = {
    "Z": ["#####", "...##", "..##.", ".##..", "##...", "#####"],
    "L": ["##...", "##...", "##...", "##...", "##...", "#####"],
    "E": ["#####", "##...", "####.", "##...", "##...", "#####"],
    "N": ["##..#", "###.#", "##.##", "##..#", "##..#", "##..#"],
    "I": ["####", ".##.", ".##.", ".##.", ".##.", "####"],
    "G": [".####", "##...", "##.##", "##..#", "##..#", ".####"],
    "H": ["##..#", "##..#", "#####", "##..#", "##..#", "##..#"],
    "T": ["#####", "..##.", "..##.", "..##.", "..##.", "..##."],
    "F": ["#####", "##...", "####.", "##...", "##...", "##..."],
    "A": [".###.", "##..#", "##..#", "#####", "##..#", "##..#"],
    " ": ["..", "..", "..", "..", "..", ".."],
}


def big_word(g, word, x, y, scale, shades):
    """Block letters, each pixel `scale` cells wide and one row high, coloured
    top to bottom from `shades`, lit on the left edge of every stroke, with a
    shade-block shadow down and to the right. Returns the width in cells."""
    lit = set()
    px = 0
    for letter in word:
        glyph = LETTERS[letter]
        for gy, line in enumerate(glyph):
            for gx, p in enumerate(line):
                if p == "#":
                    for s in range(scale):
                        lit.add(((px + gx) * scale + s, gy))
        px += len(glyph[0]) + 1
    for (cx, cy) in lit:
        colour = shades[min(cy, len(shades) - 1)]
        if (cx - 1, cy) not in lit and colour < 8:
            colour |= 8
        g.put(x + cx, y + cy, 219, colour)
    for (cx, cy) in lit:
        if (cx + 1, cy + 1) not in lit:
            g.put(x + cx + 1, y + cy + 1, 176, 8)
    return px * scale


# --- The pieces ------------------------------------------------------------------

# The face of the intro's logo, by cell row of the letters: a white rim
# lit from above, yellow, light red dithered down into dark red, and a dark
# grey cast at the foot.
FIRE_FACE = Fill([(FULL, 15, 0), (FULL, 14, 0), (FULL, 12, 0), (DARK, 12, 4), (MEDIUM, 12, 4),
                  (LIGHT, 12, 4), (FULL, 4, 0), (LIGHT, 8, 4)])


def logo_word(px, word, x, y, face, gap):
    """Sets the word in the LOGO letters on the pixel canvas at pixel (x, y);
    y must be even so that every cell row of the letters is one row of the
    face's ramp. Returns the width in pixels."""
    assert y % 2 == 0
    rows = text_block(None, LOGO, word, gap)
    px.bitmap(x, y, rows, lambda dx, dy: (face, dy // 2))
    return len(rows[0])


def cast_shadow(g, top, bottom, ch=LIGHT, attr=8):
    """A shadow one cell down and right of everything drawn in rows
    top..bottom, in the cells that are still empty."""
    marks = [(x + 1, y + 1) for y in range(top, bottom + 1) for x in range(g.width)
             if not g.empty(x, y) and g.empty(x + 1, y + 1)]
    for x, y in marks:
        g.put(x, y, ch, attr)


# Flames: tongues of (centre column, height in rows, half width at the foot
# in columns, lean of the tip in columns).
TONGUES = [(2, 7, 5, 2), (10, 11, 6, -3), (18, 6, 4, 2), (26, 13, 7, 4), (35, 8, 5, -2), (43, 14, 7, -4),
           (51, 7, 5, 3), (58, 12, 7, 3), (66, 6, 4, -2), (72, 10, 6, -3), (79, 6, 4, -1)]
# Heat ramp of the flames, coolest first: dark red dithered in from black,
# light red over dark red, then the yellow and white core.
FLAME = [(LIGHT, 4, 0), (MEDIUM, 4, 0), (DARK, 4, 0), (FULL, 4, 0), (LIGHT, 12, 4), (MEDIUM, 12, 4),
         (DARK, 12, 4), (FULL, 12, 0), (DARK, 14, 4), (FULL, 14, 0), (FULL, 15, 0)]


def flame_heat(x, y):
    """Heat from 0 to 1 at column x, height y rows above the foot. Each
    tongue narrows to its tip along a curve that leans over to one side; it
    is hottest along its middle and near its foot."""
    heat = max(0.0, (2.5 - y) / 2.5) * 0.75
    for cx, h, w, lean in TONGUES:
        if y >= h:
            continue
        s = y / h
        middle = cx + lean * s * s
        half = w * (1 - s) ** 0.75
        d = abs(x - middle) / half
        if d < 1:
            heat = max(heat, (1 - d) ** 0.5 * (1 - s) ** 0.7)
    return heat


def flames(g, base, rows):
    """A fire along rows base-rows+1 .. base: the heat of each cell picks a
    step of the ramp, so the hot core takes the shape of each tongue."""
    for x in range(g.width):
        for r in range(rows):
            heat = flame_heat(x + 0.5, r + 0.5)
            if heat < 0.04:
                continue
            ch, fg, bg = FLAME[min(len(FLAME) - 1, int(heat * (len(FLAME) + 0.5)))]
            g.put(x, base - r, ch, fg | (bg << 4))
    # Sparks over the tips.
    for x, y, ch, c in ((8, -12, 250, 12), (30, -14, 249, 14), (31, -16, 250, 4), (39, -15, 250, 12),
                        (38, -17, 250, 4), (61, -13, 249, 12), (63, -15, 250, 4), (69, -11, 250, 12),
                        (22, -8, 250, 4)):
        g.put(x, base + y, ch, c)


def intro():
    g = Grid(64, 80)
    # The header: the pack's tag in small print over a line fading out at both ends.
    g.label(2, 0, "zephyrlancers art pack one", 12, 8)
    g.text(71, 0, "1996", 8)
    g.text(76, 0, CP437[254], 4)
    for x in range(80):
        edge = min(x, 79 - x)
        g.put(x, 1, 196, 8 if edge < 10 else 4)

    # The logo: two words of half-block letters with an outline and a shadow.
    px = Pixels(80, 20)
    logo_word(px, "ZEPHYR", 2, 2, FIRE_FACE, 2)
    logo_word(px, "LANCERS", 2, 22, FIRE_FACE, 1)
    px.outline(8)
    px.draw(g, 0, 2)
    cast_shadow(g, 2, 21)
    # Beside the first word, the pack and year; under the second, the signature.
    g.label(74, 4, "art", 12, 4)
    g.label(74, 5, "pack", 12, 4)
    g.label(74, 6, "one", 12, 4)
    g.text(74, 8, "'96", 8)
    g.runs(55, 23, [("logo ", 8), ("by ", 8), ("e", 12), ("mber", 4), (" " + CP437[254], 8)])

    # A bar of shades, dark at its ends, bright in the middle.
    bar = [(LIGHT, 8), (MEDIUM, 8), (LIGHT, 4), (MEDIUM, 4), (DARK, 4), (FULL, 4), (LIGHT, 0x4C),
           (MEDIUM, 0x4C), (DARK, 0x4C), (FULL, 12)]
    for x in range(80):
        edge = min(x, 79 - x)
        ch, attr = bar[min(len(bar) - 1, edge // 4)]
        g.put(x, 25, ch, attr)

    # The text panel: a double frame with its title in the top edge and a shadow.
    frame(g, 6, 27, 72, 43, 4, double=True)
    g.runs(10, 27, [(CP437[181], 4), (" ", 0), ("w", 12), ("elcome", 7), (" ", 0), (CP437[198], 4)])
    for y in range(28, 44):
        g.put(73, y, LIGHT, 8)
    for x in range(7, 74):
        g.put(x, 44, LIGHT, 8)
    lines = [
        ("welcome to the first pack of the zephyrlancers.", 7),
        ("", 7),
        ("inside you find new ansi work from our artists,", 7),
        ("an info file, a member list and two tunes.", 7),
        ("", 7),
        ("use the cursor keys to scroll a long piece,", 8),
        ("page up and page down for a screen at a time,", 8),
        ("home and end for the top and the bottom.", 8),
        ("", 7),
        ("enter on a tune plays it; any key stops it.", 8),
    ]
    for i, (s, c) in enumerate(lines):
        g.label(10, 29 + i, s, 12 if c == 7 else 7, c)
    g.text(10, 41, "-- ember", 6)

    flames(g, 62, 16)
    g.runs(58, 63, [("zl ", 8), ("i", 12), ("ntro ", 4), ("by ", 8), ("e", 12), ("mber", 4)])
    return g


def nightfall():
    rows = 240
    g = Grid(rows)
    rnd = random.Random(11)
    # The sky: sparse stars above, denser and brighter towards the top.
    for y in range(0, 150):
        for x in range(WIDTH):
            p = 0.05 * (1 - y / 160)
            if rnd.random() < p:
                g.put(x, y, rnd.choice([250, 249, 250, 42, 15]), rnd.choice([8, 7, 15, 9]))
    # The moon.
    cx, cy, r = 60, 20, 7
    for y in range(cy - r, cy + r + 1):
        for x in range(cx - 2 * r, cx + 2 * r + 1):
            d = ((x - cx) / 2.0) ** 2 + (y - cy) ** 2
            if d <= r * r:
                lit = (x - cx) / 2.0 - (y - cy) * 0.3 < 2
                g.put(x, y, 219 if d < (r - 1) ** 2 else 178, 15 if lit else 7)
    g.label(4, 6, "nightfall", 14, 6)
    g.text(4, 7, "a long piece: scroll down", 8)
    # A falling star, brightest at its head.
    for i, (ch, colour) in enumerate(((250, 8), (250, 8), (249, 7), (249, 7), (7, 15), (15, 15))):
        g.put(14 + 3 * i, 40 + i, ch, colour)
    g.label(4, 100, "still falling", 7, 8)
    # The city: towers from row 150 to 205, with lit windows.
    x = 12
    while x < WIDTH:
        w = rnd.randint(5, 10)
        top = rnd.randint(120, 175)
        body = rnd.choice([8, 1, 8, 5])
        for y in range(top, 206):
            for dx in range(w):
                if x + dx >= WIDTH:
                    break
                window = y > top + 1 and dx % 2 == 1 and y % 2 == 0 and dx < w - 1
                if window and rnd.random() < 0.55:
                    g.put(x + dx, y, 254, rnd.choice([14, 14, 6, 15]) | (body << 4 if body != 8 else 0))
                else:
                    g.put(x + dx, y, 219 if dx < w - 1 else 178, body)
        x += w + rnd.randint(0, 2)
    # Water: the towers' reflection in shade blocks.
    for y in range(206, 232):
        for x in range(WIDTH):
            src = g.cells[205 - (y - 206) * 2][x] if 205 - (y - 206) * 2 >= 0 else (32, 0)
            if src[0] in (219, 178, 254) and rnd.random() < 0.7:
                g.put(x, y, 176 if rnd.random() < 0.6 else 177, 1 if src[0] != 254 else 6)
            elif rnd.random() < 0.05:
                g.put(x, y, 196, 1)
    g.label(20, 235, "the rows below row 205 are past the end of the page", 12, 8)
    g.label(50, 238, "nightfall by sable", 12, 8)
    return g


def short():
    g = Grid(12)
    frame(g, 18, 1, 60, 10, 12)
    w = big_word(g, "HI", 23, 3, 2, [14, 12, 12, 4, 4, 4])
    g.label(23 + w + 2, 4, "greetings", 14, 12)
    g.label(23 + w + 2, 5, "to every", 7, 8)
    g.label(23 + w + 2, 6, "scene friend", 7, 8)
    return g


def plasma():
    g = Grid(60)
    ramp = [(32, 0), (176, 4), (177, 4), (178, 4), (219, 4), (178, 0x4C), (177, 0x4C), (176, 0x4C),
            (219, 12), (178, 0xCE), (177, 0xCE), (176, 0xCE), (219, 14), (219, 15)]
    for y in range(60):
        for x in range(WIDTH):
            v = (math.sin(x / 7.0) + math.sin(y / 5.0) + math.sin((x + y) / 11.0) +
                 math.sin(math.hypot(x - 40, (y - 30) * 2) / 6.0))
            i = int((v + 4) / 8 * (len(ramp) - 1) + 0.5)
            ch, attr = ramp[max(0, min(len(ramp) - 1, i))]
            # Blinking attributes are not wanted: background colours stay below 8.
            g.put(x, y, ch, attr & 0x7F)
    g.text(30, 29, " p l a s m a ", 0x0F)
    return g


def nfo():
    lines = [
        "",
        "   " + CP437[201] + CP437[205] * 70 + CP437[187],
        "   " + CP437[186] + ("  zephyrlancers  " + CP437[250] + "  art pack one  " + CP437[250] + "  1996").ljust(70) + CP437[186],
        "   " + CP437[199] + CP437[196] * 70 + CP437[182],
        "   " + CP437[186] + "".ljust(70) + CP437[186],
        "   " + CP437[186] + "  ZLINTRO.ANS   the intro                     ember".ljust(70) + CP437[186],
        "   " + CP437[186] + "  NIGHTFAL.ANS  nightfall (a long one)        sable".ljust(70) + CP437[186],
        "   " + CP437[186] + "  SHORT.ANS     greetings                     ember".ljust(70) + CP437[186],
        "   " + CP437[186] + "  members.asc   who we are".ljust(70) + CP437[186],
        "   " + CP437[186] + "  EMBER.RAD     ember, a tune                 tarn".ljust(70) + CP437[186],
        "   " + CP437[186] + "  MUSIC\\        orbit, a tune, and a plasma".ljust(70) + CP437[186],
        "   " + CP437[186] + "".ljust(70) + CP437[186],
        "   " + CP437[186] + "  run the viewer in this folder to browse the pack.".ljust(70) + CP437[186],
        "   " + CP437[200] + CP437[205] * 70 + CP437[188],
        "",
    ]
    return ("\r\n".join(lines) + "\r\n").encode("cp437")


def members():
    text = """zephyrlancers - members
=======================

  ember ....... ansi, logos
  sable ....... ansi
  quill ....... code
  tarn ........ music

  we are looking for artists and coders.
  run the application form to join.
"""
    return text.replace("\n", "\r\n").encode("ascii")


def main():
    for rel, grid, meta in (
        ("ZLINTRO.ANS", intro(), ("zephyrlancers intro", "ember", (
            "the logo: half-block letters, an outline, dithered shade ramps.",
            "the fire: tongues of heat in light red over dark red."))),
        ("NIGHTFAL.ANS", nightfall(), ("nightfall", "sable", ("a city at night, taller than the viewer's page.",
                                                            "the viewer shows rows 1 to 205."))),
        ("SHORT.ANS", short(), None),
        ("MUSIC/PLASMA.ANS", plasma(), ("plasma", "ember", ())),
    ):
        art = to_ansi(grid)
        if meta:
            art += sauce(meta[0], meta[1], "zephyrlancers", len(art), grid.rows, meta[2])
        write(rel, art)
    write("ZL-PACK.NFO", nfo())
    write("members.asc", members())


if __name__ == "__main__":
    main()
