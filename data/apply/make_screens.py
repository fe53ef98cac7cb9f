#!/usr/bin/env python3
"""Writes the ANSI art of the application form: the menu screen, the menu bar
and the five form screens.

The field positions are the cells the program reads its answers at, so they
are laid out here from one table per screen; the logos are drawn from a small
block-letter alphabet, shaded top to bottom and lit from the left, with a
drop shadow to the lower right.

    python3 data/apply/make_screens.py            # rewrite the .ans files
    python3 data/apply/make_screens.py --preview DIR   # also write PNG previews

The .ans files are ordinary ANSI art (code page 437, ESC[ colour and cursor
codes) and open in any ANSI editor; the build turns them into the program's
screen images. Colours are PC text colours 0-15; the program shows colour 5
as red and colour 2 as dark red.
"""

import argparse
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
COLUMNS = 80

# --- Colours of the form (PC text colours) -----------------------------------
LABEL_FIRST = 5   # first letter of each word of a label
LABEL_REST = 2    # the rest of the label
BRACKET = 8       # "[" and "]" around a field, and the separators inside it
DOTS = 7          # placeholder dots
PROMPT = 5        # the menu's question
MENU_BRACKET = 5
MENU_TEXT = 8
BOX = 7           # the ":" sides of the menu box


class Grid:
    """80 x rows cells of (character byte, attribute)."""

    def __init__(self, rows):
        self.rows = rows
        self.cells = [[(32, 0) for _ in range(COLUMNS)] for _ in range(rows)]
        self.drawn = [[False] * COLUMNS for _ in range(rows)]

    def put(self, column, row, ch, fg, bg=0):
        if not (1 <= column <= COLUMNS and 1 <= row <= self.rows):
            raise ValueError(f"cell {column},{row} outside the picture")
        self.cells[row - 1][column - 1] = (ch, (bg << 4) | fg)
        self.drawn[row - 1][column - 1] = True

    def text(self, column, row, s, fg, bg=0):
        for i, c in enumerate(s.encode("cp437")):
            self.put(column + i, row, c, fg, bg)

    def get(self, column, row):
        return self.cells[row - 1][column - 1]


# --- Form elements -------------------------------------------------------------

def label(g, column, row, s):
    """A label: each word's first letter or digit bright, the rest dark."""
    first = True
    for i, c in enumerate(s):
        if c == " ":
            first = True
            g.text(column + i, row, c, LABEL_REST)
            continue
        if first and c.isalnum():
            g.text(column + i, row, c, LABEL_FIRST)
            first = False
        else:
            g.text(column + i, row, c, LABEL_REST)


def field(g, column, row, parts, sep="-"):
    """Bracketed placeholder dots: `parts` are the lengths of the field's parts,
    the first starting at `column`, one separator cell between parts."""
    g.text(column - 1, row, "[", BRACKET)
    c = column
    for n, length in enumerate(parts):
        if n:
            g.text(c, row, sep, BRACKET)
            c += 1
        g.text(c, row, "." * length, DOTS)
        c += length
    g.text(c, row, "]", BRACKET)


def phone(g, column, row):
    field(g, column, row, [3, 3, 4], "-")


def pair(g, column, row):
    field(g, column, row, [3, 3], "/")


# --- Block letters ---------------------------------------------------------------
#
# Each letter is a set of pixels; a pixel is one column wide and half a row
# tall, so two pixels stack in one cell and draw as full block 219, upper half
# 223 or lower half 220. Letters are built from strokes sized for the height
# asked for: `v` is the width of vertical strokes (columns), `h` the height of
# horizontal strokes (half rows).

def _rect(px, x0, y0, x1, y1):
    for y in range(y0, y1):
        for x in range(x0, x1):
            px.add((x, y))


def _cut(px, *points):
    for p in points:
        px.discard(p)


def _diagonal(px, x_top, x_bottom, height, width, top=0):
    """A slanted stroke `width` pixels wide from x_top at the top row to
    x_bottom at the last row."""
    for y in range(top, top + height):
        t = (y - top) / max(1, height - 1)
        x = round(x_top + (x_bottom - x_top) * t)
        for dx in range(width):
            px.add((x + dx, y))


def letter(ch, w, hgt, v=2, h=2):
    px = set()
    mid = (hgt - h) // 2
    r = w - v  # left edge of a right-hand vertical stroke
    if ch == "Z":
        _rect(px, 0, 0, w, h)
        _rect(px, 0, hgt - h, w, hgt)
        _diagonal(px, w - v - 1, 0, hgt - 2 * h, v + 1, top=h)
        _cut(px, (0, 0), (w - 1, hgt - 1))
    elif ch == "E":
        _rect(px, 0, 0, v, hgt)
        _rect(px, 0, 0, w, h)
        _rect(px, 0, hgt - h, w, hgt)
        _rect(px, 0, mid, w - 2, mid + h)
        _cut(px, (0, 0), (0, hgt - 1))
    elif ch == "P":
        _rect(px, 0, 0, v, hgt)
        _rect(px, 0, 0, w - 1, h)
        _rect(px, 0, mid, w - 1, mid + h)
        _rect(px, r, 1, w, mid + h - 1)
        _cut(px, (0, 0))
    elif ch == "H":
        _rect(px, 0, 0, v, hgt)
        _rect(px, r, 0, w, hgt)
        _rect(px, 0, mid, w, mid + h)
    elif ch == "Y":
        _rect(px, 0, 0, v, mid + h)
        _rect(px, r, 0, w, mid + h)
        _rect(px, 0, mid, w, mid + h)
        c = (w - v - 1) // 2
        _rect(px, c, mid, c + v + 1, hgt)
        _cut(px, (0, mid + h - 1), (w - 1, mid + h - 1))
    elif ch == "R":
        _rect(px, 0, 0, v, hgt)
        _rect(px, 0, 0, w - 1, h)
        _rect(px, 0, mid, w - 1, mid + h)
        _rect(px, r, 1, w, mid + h - 1)
        _rect(px, r, mid + h, w, hgt)
        _rect(px, r - 1, mid + h - 1, r + 1, mid + h + 1)
        _cut(px, (0, 0))
    elif ch == "L":
        _rect(px, 0, 0, v, hgt)
        _rect(px, 0, hgt - h, w, hgt)
        _cut(px, (0, hgt - 1))
    elif ch == "A":
        _rect(px, 0, 1, v, hgt)
        _rect(px, r, 1, w, hgt)
        _rect(px, 1, 0, w - 1, h)
        _rect(px, 0, mid, w, mid + h)
    elif ch == "N":
        _rect(px, 0, 0, v, hgt)
        _rect(px, r, 0, w, hgt)
        _diagonal(px, v - 1, r - max(2, v - 1) + 1, hgt, max(2, v - 1))
        _cut(px, (0, 0))
    elif ch == "C":
        _rect(px, 0, 1, v, hgt - 1)
        _rect(px, 1, 0, w, h)
        _rect(px, 1, hgt - h, w, hgt)
        _rect(px, r, h, w, h + 1)
        _rect(px, r, hgt - h - 1, w, hgt - h)
    elif ch == "S":
        _rect(px, 1, 0, w, h)
        _rect(px, 0, 1, v, mid + h)
        _rect(px, 0, mid, w - 1, mid + h)
        _rect(px, r, mid + 1, w, hgt - 1)
        _rect(px, 0, hgt - h, w - 1, hgt)
        _rect(px, r, h, w, h + 1)
    else:
        raise ValueError(f"no block letter for {ch!r}")
    return {(x, y) for (x, y) in px if 0 <= x < w and 0 <= y < hgt}


def word_pixels(word, w, hgt, gap, v=2, h=2):
    px = set()
    x = 0
    for ch in word:
        for (lx, ly) in letter(ch, w, hgt, v, h):
            px.add((x + lx, ly))
        x += w + gap
    return px, x - gap


# Shading of the letter faces, top to bottom: a hot top edge, red, then the
# darker reds towards the foot. Colour 12 is light red; 5 and 2 are the reds
# the program sets up; 4 lies between them.
def _face_colour(y, hgt):
    t = y / max(1, hgt - 1)
    if t < 0.13:
        return 12
    if t < 0.5:
        return 5
    if t < 0.78:
        return 4
    return 2


def draw_logo(g, words, top_row, w, hgt, gap, v=2, h=2):
    """Draws lines of block letters. `words` holds (text, first column) per
    line; each line is hgt half-rows tall and starts at top_row, the next line
    right below it (plus one row)."""
    letters = {}  # (column, half-row) -> colour
    for n, (text, column) in enumerate(words):
        px, _ = word_pixels(text, w, hgt, gap, v, h)
        y0 = (top_row - 1) * 2 + n * (hgt + 2)
        # Light from the left: the left edge of every stroke is a shade
        # brighter, the right edge darker.
        for (x, y) in px:
            c = _face_colour(y, hgt)
            if (x - 1, y) not in px:
                c = {2: 4, 4: 5, 5: 12, 12: 15}[c]
            elif (x + 1, y) not in px:
                c = {12: 5, 5: 4, 4: 2, 2: 2}[c]
            letters[(column - 1 + x, y0 + y)] = c
    shadow = set()
    for (x, y) in letters:
        for s in ((x + 1, y + 1), (x + 1, y + 2), (x + 2, y + 2)):
            if s not in letters:
                shadow.add(s)
    rows_used = set(y // 2 for (_, y) in list(letters) + list(shadow))
    for half_row_pair in rows_used:
        row = half_row_pair + 1
        if row > g.rows:
            continue
        for x in range(COLUMNS):
            top = letters.get((x, 2 * half_row_pair))
            bottom = letters.get((x, 2 * half_row_pair + 1))
            top_sh = (x, 2 * half_row_pair) in shadow
            bottom_sh = (x, 2 * half_row_pair + 1) in shadow
            cell = _cell(top, bottom, top_sh, bottom_sh)
            if cell:
                g.put(x + 1, row, cell[0], cell[1], cell[2])


def _cell(top, bottom, top_sh, bottom_sh):
    """Character, foreground and background for a cell with an upper and a
    lower pixel, each a face colour, shadow or empty."""
    if top is None and bottom is None:
        if top_sh and bottom_sh:
            return (177, 8, 0)
        if top_sh or bottom_sh:
            return (176, 8, 0)
        return None
    if top is not None and bottom is not None:
        if top == bottom:
            return (219, top, 0)
        if bottom < 8:
            return (223, top, bottom)
        if top < 8:
            return (220, bottom, top)
        return (219, top, 0)
    if top is not None:
        # Face above, shadow or nothing below.
        if bottom_sh and top < 8:
            return (220, 8, top) if False else (223, top, 0)
        return (223, top, 0)
    return (220, bottom, 0)


def signature(g, row, text, right=78):
    """The signature line: dark dots leading to the name."""
    s = text.encode("cp437")
    start = right - len(s) + 1
    lead = start - 2
    for c in range(lead - 10, lead):
        g.put(c, row, 250, 8)
    for i, b in enumerate(s):
        ch = chr(b)
        g.put(start + i, row, b, 5 if ch.isupper() or i == 0 else 2)


def motto(g, row, words):
    """A centred line of words in grey between dark red bullets."""
    text = " \u2219 ".join(words)
    start = (COLUMNS - len(text) - 4) // 2 + 1
    g.text(start, row, "\u2219 ", 2)
    col = start + 2
    for i, w in enumerate(words):
        if i:
            g.text(col, row, " \u2219 ", 2)
            col += 3
        g.text(col, row, w, 8)
        col += len(w)
    g.text(col, row, " \u2219", 2)


# --- The screens ---------------------------------------------------------------

SIGNATURE = "art by vexel"
MENU_ITEMS = [  # (label, column, row): where the program writes each item
    ("[   bbs site   ]", 10, 24),
    ("[    artist    ]", 32, 24),
    ("[     code     ]", 54, 24),
    ("[   exit app   ]", 32, 25),
]


def menu_item(g, text, column, row):
    g.text(column, row, text[0], MENU_BRACKET)
    g.text(column + 1, row, text[1:-1], MENU_TEXT)
    g.text(column + len(text) - 1, row, text[-1], MENU_BRACKET)


def menu_bar_rows(g):
    """Rows 24 and 25 of the menu box, columns 1 to 75: the build packs
    exactly these cells into the menu bar that redraws them."""
    for row in (24, 25):
        g.text(1, row, " " * 75, 0)
        g.text(4, row, ":", BOX)
        g.text(75, row, ":", BOX)
    for text, column, row in MENU_ITEMS:
        menu_item(g, text, column, row)


def menu_screen():
    g = Grid(27)
    draw_logo(g, [("ZEPHYR", 4), ("LANCERS", 4)], 2, 10, 14, 1, v=3, h=3)
    motto(g, 18, ["ansi", "ascii", "code", "tunes", "boards"])
    signature(g, 19, SIGNATURE)
    g.text(22, 21, "which area do you wish to apply for?", PROMPT)
    # The dotted box, rows 22 to 27, columns 4 to 75.
    g.text(4, 22, "." + "." * 70 + ".", 8)
    g.text(4, 22, ".", BOX)
    g.text(75, 22, ".", BOX)
    for row in (23, 26):
        g.text(4, row, ":", BOX)
        g.text(75, row, ":", BOX)
    g.text(4, 27, ":" + "." * 70 + ":", 8)
    g.text(4, 27, ":", BOX)
    g.text(75, 27, ":", BOX)
    menu_bar_rows(g)
    return g


def form_frame(section):
    """What all five forms share: the logo in rows 1 to 13 and the title bar
    in row 28."""
    g = Grid(28)
    draw_logo(g, [("ZEPHYR", 2), ("LANCERS", 18)], 1, 8, 10, 1, v=2, h=2)
    signature(g, 13, SIGNATURE)
    title = f"zephyrlancers application : {section}"
    start = (COLUMNS - len(title)) // 2 + 1
    for c in range(1, start - 1):
        g.put(c, 28, (176, 177, 178)[min(2, (c - 1) * 3 // (start - 2))], 2)
    label(g, start, 28, title)
    for c in range(start + len(title) + 1, COLUMNS + 1):
        g.put(c, 28, (178, 177, 176)[min(2, (c - start - len(title) - 1) * 3 // (COLUMNS - start - len(title)))], 2)
    return g


def general_screen():
    g = form_frame("general information")
    left = 2
    label(g, left, 15, "handle")
    field(g, 17, 15, [24])
    label(g, left, 16, "real name")
    field(g, 17, 16, [24])
    label(g, left, 17, "abbreviation")
    field(g, 17, 17, [3])
    label(g, left, 18, "voice phone")
    phone(g, 17, 18)
    label(g, left, 19, "data phone")
    phone(g, 17, 19)
    label(g, left, 20, "email address")
    field(g, 17, 20, [24])
    label(g, left, 21, "current and past affilliations")
    field(g, 3, 22, [38])
    label(g, left, 23, "anything else we should know?")
    field(g, 3, 24, [38])
    label(g, left, 25, "file name")
    # The prefix field, then the rest of the name in white up to the bracket.
    g.text(16, 25, "[", BRACKET)
    g.text(17, 25, "...", DOTS)
    g.text(20, 25, "~????.zl", 15)
    g.text(28, 25, "]", BRACKET)

    right = 46
    label(g, right, 15, "age")
    field(g, 65, 15, [3])
    label(g, right, 16, "area you live in")
    field(g, 65, 16, [14])
    label(g, right, 17, "years modeming")
    field(g, 65, 17, [3])
    label(g, right, 18, "previous group experiences")
    field(g, 48, 19, [29])
    field(g, 48, 20, [29])
    label(g, right, 21, "do you run/own a bbs?")
    field(g, 74, 21, [3])
    label(g, right, 22, "board name")
    field(g, 60, 22, [17])
    label(g, right, 23, "node 1")
    phone(g, 60, 23)
    label(g, right, 24, "node 2")
    phone(g, 60, 24)
    return g


def site_screen():
    g = form_frame("bbs site information")
    label(g, 2, 15, "board name")
    field(g, 24, 15, [50])
    label(g, 2, 16, "number of users")
    field(g, 24, 16, [7])
    label(g, 46, 16, "years of operation")
    field(g, 67, 16, [7])
    label(g, 2, 17, "number of nodes")
    field(g, 24, 17, [7])
    label(g, 46, 17, "gb/mb storage")
    pair(g, 67, 17)
    label(g, 2, 18, "node 1")
    phone(g, 24, 18)
    label(g, 46, 18, "node 2")
    phone(g, 62, 18)
    label(g, 2, 19, "node 3")
    phone(g, 24, 19)
    label(g, 46, 19, "node 4")
    phone(g, 62, 19)
    label(g, 2, 20, "what kind of member board do you want to become (hq, dist, etc.)")
    field(g, 3, 21, [71])
    label(g, 2, 22, "can you offer all zephyrlancers members high access?")
    field(g, 3, 23, [71])
    label(g, 2, 24, "what does your board specialize in? (warez, art, code, etc.)")
    field(g, 3, 25, [71])
    return g


def artist_screen():
    g = form_frame("artist information")
    label(g, 2, 15, "years/months drawing")
    pair(g, 46, 15)
    label(g, 2, 16, "what kind of art do you draw (ascii, etc.)")
    field(g, 46, 16, [32])
    label(g, 2, 17, "how peices have you drawn")
    field(g, 46, 17, [32])
    label(g, 2, 18, "how long do you spend drawing per week")
    field(g, 46, 18, [32])
    label(g, 2, 19, "how many peices can you produce per month")
    field(g, 46, 19, [32])
    label(g, 2, 20, "what drawing mode do you prefer (80x25, 80x50, etc.)")
    field(g, 3, 21, [75])
    label(g, 2, 22, "what do you draw best (logos, pics, etc.)")
    field(g, 3, 23, [75])
    label(g, 2, 24, "who is your favorite artist and why")
    field(g, 3, 25, [75])
    return g


def coder_screen():
    g = form_frame("coding information")
    label(g, 2, 15, "years/months coding")
    pair(g, 42, 15)
    label(g, 2, 16, "how long do you spend coding a week")
    field(g, 42, 16, [36])
    label(g, 2, 17, "how often can you complete a program")
    field(g, 42, 17, [36])
    label(g, 2, 18, "can you code bbs utils and mods")
    field(g, 42, 18, [36])
    label(g, 2, 19, "if so, what bbs software can you modify?")
    field(g, 3, 20, [75])
    label(g, 2, 21, "what languages and video modes are you fluent in")
    field(g, 3, 22, [75])
    field(g, 3, 23, [75])
    label(g, 2, 24, "what effects can you code")
    field(g, 3, 25, [75])
    return g


def other_screen():
    g = form_frame("other information")
    label(g, 3, 15, "please write any information that we should know and you haven't")
    label(g, 3, 16, "included elsewhere in the application")
    for row in range(18, 26):
        field(g, 4, row, [70])
    return g


# --- Output ----------------------------------------------------------------------

_ANSI_COLOUR = [0, 4, 2, 6, 1, 5, 3, 7]  # PC colour bits -> ANSI colour number


def to_ansi(g):
    """ANSI text: every row starts with a cursor position, colours change only
    where they must."""
    out = bytearray(b"\x1b[0m")
    attr = 0x07
    for r in range(1, g.rows + 1):
        out += f"\x1b[{r};1H".encode()
        for c in range(1, COLUMNS + 1):
            ch, a = g.get(c, r)
            if a != attr:
                fg, bg = a & 15, (a >> 4) & 7
                codes = ["0"]
                if fg & 8:
                    codes.append("1")
                codes.append(str(30 + _ANSI_COLOUR[fg & 7]))
                if bg:
                    codes.append(str(40 + _ANSI_COLOUR[bg]))
                out += ("\x1b[" + ";".join(codes) + "m").encode()
                attr = a
            out.append(ch)
    out += b"\x1b[0m"
    return bytes(out)


def sauce(title, author, group, size, lines):
    """The 128-byte SAUCE record (version 00, character data, ANSI, 80 wide)."""
    def pad(s, n):
        b = s.encode("cp437")[:n]
        return b + b" " * (n - len(b))
    rec = b"SAUCE00" + pad(title, 35) + pad(author, 20) + pad(group, 20) + b"20261231"
    rec += struct.pack("<IBBHHHHBB", size, 1, 1, 80, lines, 0, 0, 0, 0)
    rec += b"\0" * 22
    assert len(rec) == 128
    return rec


SCREENS = [
    # file, builder, SAUCE title (None: no record)
    ("menu.ans", menu_screen, None),
    ("general.ans", general_screen, "zl application: general"),
    ("site.ans", site_screen, None),
    ("artist.ans", artist_screen, None),
    ("coder.ans", coder_screen, "zl application: coding"),
    ("other.ans", other_screen, None),
]


# A rough preview: blocks and shades as they are, other characters as a bar
# of their colour (the real font is the program's).
_PALETTE = [(0, 0, 0), (0, 0, 42), (34, 0, 0), (0, 42, 42), (42, 0, 0), (50, 0, 0), (42, 21, 0), (42, 42, 42),
            (21, 21, 21), (21, 21, 63), (21, 63, 21), (21, 63, 63), (63, 21, 21), (63, 21, 63), (63, 63, 21),
            (63, 63, 63)]


def preview_png(g, path):
    cw, chh = 8, 14
    w, h = COLUMNS * cw, g.rows * chh
    pix = [[(0, 0, 0)] * w for _ in range(h)]
    for r in range(g.rows):
        for c in range(COLUMNS):
            ch, a = g.cells[r][c]
            fg = tuple(v * 4 for v in _PALETTE[a & 15])
            bg = tuple(v * 4 for v in _PALETTE[(a >> 4) & 7])
            for y in range(chh):
                for x in range(cw):
                    if ch == 219:
                        on = True
                    elif ch == 223:
                        on = y < chh // 2
                    elif ch == 220:
                        on = y >= chh // 2
                    elif ch in (176, 177, 178):
                        k = (x + 2 * y) % 4
                        on = k < {176: 1, 177: 2, 178: 3}[ch]
                    elif ch in (32, 0, 255):
                        on = False
                    elif ch == 250 or ch == 46:
                        on = y in (9, 10) and x in (3, 4)
                    else:
                        on = 3 <= y <= 10 and 1 <= x <= 6 and (x + y) % 3 != 0
                    pix[r * chh + y][c * cw + x] = fg if on else bg
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pix)

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--out", default=HERE, help="folder for the .ans files (default: this folder)")
    ap.add_argument("--preview", help="also write rough PNG previews into this folder")
    args = ap.parse_args()
    for name, build, title in SCREENS:
        g = build()
        art = to_ansi(g)
        data = art
        if title:
            data = art + b"\x1a" + sauce(title, "vexel", "zephyrlancers", len(art), g.rows)
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
        if args.preview:
            os.makedirs(args.preview, exist_ok=True)
            preview_png(g, os.path.join(args.preview, name.replace(".ans", ".png")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
