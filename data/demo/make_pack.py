#!/usr/bin/env python3
"""Writes the art of the demo pack in demo/ (the tunes come from
compose_tunes.py and tunec):

    ZLINTRO.ANS       the group's intro, with a SAUCE record (48 rows)
    NIGHTFAL.ANS      a tall night city, 240 rows (past the viewer's 205),
                      with a SAUCE record and a comment block
    SHORT.ANS         a one-screen greeting, no SAUCE record
    members.asc       plain ASCII, lower-case extension
    ZL-PACK.NFO       the pack's info file, box drawing, no colours
    MUSIC/PLASMA.ANS  a colour study in shade blocks, with a SAUCE record

    python3 data/demo/make_pack.py      # rewrite the files in demo/

Everything is drawn on an 80 x N grid of (character, attribute) and written
as ANSI: colours as ESC[...m, runs of black as ESC[nC, CR LF after each row.
Rows stay within 79 columns, since a full row followed by CR LF would leave
an empty row on an 80-column screen.
"""

import math
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "..", "demo")
WIDTH = 79
ANSI_ORDER = [0, 4, 2, 6, 1, 5, 3, 7]
CP437 = bytes(range(256)).decode("cp437")


class Grid:
    def __init__(self, rows):
        self.rows = rows
        self.cells = [[(32, 0)] * WIDTH for _ in range(rows)]

    def put(self, x, y, ch, attr):
        if 0 <= x < WIDTH and 0 <= y < self.rows:
            self.cells[y][x] = (ch, attr)

    def text(self, x, y, s, attr):
        for i, c in enumerate(s.encode("cp437")):
            self.put(x + i, y, c, attr)

    def label(self, x, y, s, bright, rest):
        """Each word's first letter in the bright colour."""
        for i, c in enumerate(s):
            first = c != " " and (i == 0 or s[i - 1] == " ")
            self.text(x + i, y, c, bright if first else rest)


def sgr(attr):
    codes = ["0"]
    if attr & 8:
        codes.append("1")
    if attr & 0x80:
        codes.append("5")
    fg, bg = attr & 7, (attr >> 4) & 7
    if fg != 7:
        codes.append(str(30 + ANSI_ORDER[fg]))
    if bg:
        codes.append(str(40 + ANSI_ORDER[bg]))
    return "\x1b[" + ";".join(codes) + "m"


def to_ansi(grid):
    out = bytearray(b"\x1b[0m")
    current = 7
    for row in grid.cells:
        end = len(row)
        while end and row[end - 1][0] in (0, 32) and (row[end - 1][1] >> 4) & 7 == 0:
            end -= 1
        x = 0
        while x < end:
            ch, attr = row[x]
            blank = ch in (0, 32) and (attr >> 4) & 7 == 0
            if blank:
                run = x
                while run < end and row[run][0] in (0, 32) and (row[run][1] >> 4) & 7 == 0:
                    run += 1
                if run - x >= 3:
                    out += f"\x1b[{run - x}C".encode()
                else:
                    if (current >> 4) & 7:
                        current = current & 0x0F
                        out += sgr(current).encode()
                    out += b" " * (run - x)
                x = run
                continue
            if attr != current:
                out += sgr(attr).encode()
                current = attr
            out.append(ch)
            x += 1
        out += b"\r\n"
    out += b"\x1b[0m"
    return bytes(out)


def sauce(title, author, group, size, rows, comments=()):
    """A SAUCE record (with its comment block) to follow the art and a byte 26."""
    def field(s, n):
        return s.encode("cp437")[:n].ljust(n, b" ")
    block = b""
    if comments:
        block = b"COMNT" + b"".join(field(c, 64) for c in comments)
    record = (b"SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20) + b"19961231" +
              struct.pack("<I", size) + bytes([1, 1]) + struct.pack("<HHHH", 80, rows, 0, 0) +
              bytes([len(comments), 0]) + b"\0" * 22)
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


def frame(g, x0, y0, x1, y1, attr, double=False):
    h, v, tl, tr, bl, br = (205, 186, 201, 187, 200, 188) if double else (196, 179, 218, 191, 192, 217)
    for x in range(x0 + 1, x1):
        g.put(x, y0, h, attr)
        g.put(x, y1, h, attr)
    for y in range(y0 + 1, y1):
        g.put(x0, y, v, attr)
        g.put(x1, y, v, attr)
    g.put(x0, y0, tl, attr)
    g.put(x1, y0, tr, attr)
    g.put(x0, y1, bl, attr)
    g.put(x1, y1, br, attr)


# --- The pieces ------------------------------------------------------------------

def intro():
    g = Grid(48)
    rnd = random.Random(3)
    for y in range(0, 3):
        for x in range(WIDTH):
            if rnd.random() < 0.08:
                g.put(x, y, rnd.choice([250, 249, 7]), rnd.choice([8, 7, 4]))
    big_word(g, "ZL", 6, 4, 3, [14, 14, 12, 12, 4, 4])
    g.label(44, 5, "zephyrlancers", 12, 4)
    g.label(44, 6, "art pack one", 14, 6)
    g.text(44, 8, "1996", 8)
    for x in range(2, 77):
        g.put(x, 12, 196 if x % 8 else 254, 4 if x % 8 else 12)
    frame(g, 6, 14, 72, 30, 4, double=True)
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
        g.label(10, 16 + i, s, 12 if c == 7 else 7, c)
    g.text(10, 28, "-- ember", 6)
    # A slope of shade blocks, dark red into orange.
    for y in range(33, 46):
        for x in range(WIDTH):
            v = math.sin(x / 9.0 + y / 4.0) + (y - 33) / 6.0
            if v > 0.6:
                shade = 176 if v < 1.2 else 177 if v < 1.8 else 178 if v < 2.4 else 219
                g.put(x, y, shade, 4 if v < 2.0 else 12 if v < 2.8 else 14)
    g.label(56, 46, "zl intro by ember", 12, 8)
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
        ("ZLINTRO.ANS", intro(), ("zephyrlancers intro", "ember", ())),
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
