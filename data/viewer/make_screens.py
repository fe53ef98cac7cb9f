#!/usr/bin/env python3
"""Writes the viewer's pictures as ANSI art: the logo screen behind the file
list, the two-line notice shown while a tune plays, and the end screen.

    python3 data/viewer/make_screens.py      # rewrite logo.ans, music.ans, end.ans

The .ans files are ordinary ANSI art (code page 437, ESC[ colour and cursor
codes) that any ANSI editor opens; the build turns them into the program's
screen image (logo) and packed screens (notice, end screen). Colours are PC
text colours 0-15. While the list is up the viewer shows colour 2 as red,
4 as dark red and 5 as orange; the notice is shown in the standard colours.

The cells the program itself relies on (the list headings and frame, the
notice, the end screen's prompt) are placed from the tables below; the tests
check them against the built data.
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
COLUMNS = 80

# Code page 437 characters by code, for texts built in this script.
CP437 = bytes(range(256)).decode("cp437")

# PC colour number -> ANSI colour number (the map is its own inverse).
ANSI_ORDER = [0, 4, 2, 6, 1, 5, 3, 7]

FRAME = 0x08  # the list frame: dark grey on black

# Colours of the logo screen in the viewer's palette.
DARK_RED, RED, ORANGE, YELLOW, GREY, DARK_GREY, WHITE, LIGHT_RED = 4, 2, 5, 14, 7, 8, 15, 12


class Grid:
    """80 x rows cells of (character, attribute); only drawn cells are written."""

    def __init__(self, rows):
        self.rows = rows
        self.cells = {}

    def put(self, column, row, ch, attr):
        if not (1 <= column <= COLUMNS and 1 <= row <= self.rows):
            raise ValueError(f"cell {column},{row} outside the picture")
        self.cells[(column, row)] = (ch, attr)

    def text(self, column, row, s, attr):
        for i, c in enumerate(s.encode("cp437")):
            self.put(column + i, row, c, attr)

    def coloured(self, column, row, parts):
        """parts: (text, colour) pairs written one after the other."""
        for s, colour in parts:
            self.text(column, row, s, colour)
            column += len(s.encode("cp437"))


def sgr(attr):
    codes = ["0"]
    if attr & 0x08:
        codes.append("1")
    if attr & 0x80:
        codes.append("5")
    codes.append(str(30 + ANSI_ORDER[attr & 7]))
    codes.append(str(40 + ANSI_ORDER[(attr >> 4) & 7]))
    return b"\x1b[" + ";".join(codes).encode() + b"m"


def to_ansi(grid):
    """Each row's drawn cells as runs placed with ESC[r;cH, colours as SGR."""
    out = bytearray()
    current = None
    for row in range(1, grid.rows + 1):
        column = 1
        placed = None
        while column <= COLUMNS:
            if (column, row) not in grid.cells:
                column += 1
                continue
            if placed != column:
                out += f"\x1b[{row};{column}H".encode()
            ch, attr = grid.cells[(column, row)]
            if attr != current:
                out += sgr(attr)
                current = attr
            out.append(ch)
            column += 1
            placed = column
    out += b"\x1b[0m"
    return bytes(out)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def label(word):
    """A lower-case word with its first letter in the bright colour."""
    return [(word[0], ORANGE), (word[1:], DARK_GREY)] if word else []


def ends_inward(word, colours=(DARK_GREY, ORANGE, YELLOW)):
    """Colours 8, 5, 14 ... 5, 8 from the word's ends inwards."""
    parts = []
    n = len(word)
    for i, c in enumerate(word):
        depth = min(i, n - 1 - i)
        parts.append((c, colours[min(depth, len(colours) - 1)]))
    return parts


# --- The block-letter alphabet of the logo (5 x 7 pixels) --------------------

BLOCK_LETTERS = {
    "Z": ["#####", "...##", "..##.", ".##..", "##...", "##...", "#####"],
    "E": ["#####", "##...", "##...", "####.", "##...", "##...", "#####"],
    "P": ["####.", "##.##", "##.##", "####.", "##...", "##...", "##..."],
    "H": ["##.##", "##.##", "##.##", "#####", "##.##", "##.##", "##.##"],
    "Y": ["##.##", "##.##", "##.##", ".###.", "..##.", "..##.", "..##."],
    "R": ["####.", "##.##", "##.##", "####.", "##.#.", "##.##", "##.##"],
    "L": ["##...", "##...", "##...", "##...", "##...", "##...", "#####"],
    "A": [".###.", "##.##", "##.##", "#####", "##.##", "##.##", "##.##"],
    "N": ["##..#", "###.#", "#####", "##.##", "##..#", "##..#", "##..#"],
    "C": [".####", "##...", "##...", "##...", "##...", "##...", ".####"],
    "S": [".####", "##...", "##...", ".###.", "...##", "...##", "####."],
}

# Top to bottom: the face of the letters is lit from above and from the left.
FACE_BY_ROW = [YELLOW, ORANGE, ORANGE, RED, RED, DARK_RED, DARK_RED]


def block_logo(grid, word, top, left):
    """The word in block letters with rows top .. top + 7 (the last the shadow)."""
    pixels = set()
    x = left
    for letter in word:
        for y, line in enumerate(BLOCK_LETTERS[letter]):
            for dx, p in enumerate(line):
                if p == "#":
                    pixels.add((x + dx, y))
        x += 6
    for (px, py) in sorted(pixels):
        colour = FACE_BY_ROW[py]
        lit_edge = (px - 1, py) not in pixels
        # The top row is a half block: the letters get a rounded cap.
        ch = 220 if py == 0 else 219
        if lit_edge and py > 0:
            colour = {DARK_RED: RED, RED: ORANGE, ORANGE: YELLOW, YELLOW: YELLOW}[colour]
        grid.put(px, top + py, ch, colour)
    # A shadow in shade blocks down and to the right, densest near the letter.
    for (px, py) in sorted(pixels):
        for (dx, dy, ch) in ((1, 1, 176),):
            sx, sy = px + dx, py + dy
            if (sx, sy) in pixels or sx > COLUMNS or sy > 7 or (sx, top + sy) in grid.cells:
                continue
            # Not into a one-column counter between two strokes.
            if (sx + 1, sy) in pixels and (sx - 1, sy) in pixels:
                continue
            grid.put(sx, top + sy, ch, DARK_RED)


def logo_screen():
    g = Grid(25)
    # Rows 2 to 14: the logo, lit from the top left, with a rule and signature.
    for c in range(2, 80):
        g.put(c, 2, 250 if c % 2 else 32, DARK_GREY)
    block_logo(g, "ZEPHYRLANCERS", 4, 2)
    g.coloured(3, 12, [("t", ORANGE), ("he art pack", DARK_GREY)])
    sig = "art by ember"
    g.coloured(79 - len(sig), 13, [("a", ORANGE), ("rt ", DARK_GREY), ("b", ORANGE), ("y ", DARK_GREY),
                                   ("e", YELLOW), ("mber", ORANGE)])
    for c in range(2, 80):
        g.put(c, 14, 196 if 20 < c < 60 else 250, DARK_RED if 20 < c < 60 else DARK_GREY)

    # Row 16: the column headings over the list.
    for column, word in ((4, "filename"), (19, "title"), (58, "author")):
        g.coloured(column, 16, ends_inward(word))

    # Rows 17 to 24: the frame of the list window.
    g.put(1, 17, 214, FRAME)
    g.put(2, 17, 203, FRAME)
    for c in range(3, 79):
        g.put(c, 17, 205, FRAME)
    g.put(79, 17, 203, FRAME)
    g.put(80, 17, 183, FRAME)
    for r in range(18, 24):
        for c in (1, 2, 79, 80):
            g.put(c, r, 186, FRAME)
    g.put(2, 24, 200, FRAME)
    for c in range(3, 79):
        g.put(c, 24, 205, FRAME)
    g.put(79, 24, 188, FRAME)

    # Row 25: the credit line, five 248s at each end.
    parts = []
    for i, words in enumerate((["zephyrlancers", "art", "pack"], ["code", "quill"], ["art", "ember"],
                               ["music", "tarn"])):
        if i:
            parts.append((" " + CP437[250] + " ", DARK_RED))
        for j, w in enumerate(words):
            if j:
                parts.append((" ", DARK_GREY))
            parts += label(w)
    body = sum(len(s) for s, _ in parts)
    ends = CP437[248] * 5
    gap = (COLUMNS - 10 - body) // 2
    column = 1
    g.coloured(column, 25, [(ends, DARK_RED)])
    g.coloured(6 + gap, 25, parts)
    g.coloured(COLUMNS - 4, 25, [(ends, DARK_RED)])
    return g


# --- The notice while a tune plays -------------------------------------------

def music_screen():
    g = Grid(2)
    for row in (1, 2):
        for c in (1, 2, 3):
            g.put(c, row, 214, 7)
        g.put(4, row, 196, 7)
        g.put(24, row, 196, 7)
        for c in (25, 26, 27):
            g.put(c, row, 189, 7)
    g.text(5, 1, "    ", 7)
    g.coloured(9, 1, [("p", 4), ("la", 12), ("ying", 8), (" ", 8), ("r", 4), ("a", 12), ("d", 8), ("    ", 8)])
    g.text(5, 2, " ", 7)
    g.coloured(6, 2, [("h", 4), ("i", 12), ("t", 8), (" ", 8), ("e", 4), ("nt", 12), ("er", 8), (" ", 8),
                      ("t", 4), ("o", 12), (" ", 12), ("s", 4), ("to", 12), ("p", 8), (" ", 8)])
    return g


# --- The end screen: the logo in line art -------------------------------------

# 6 x 6 outline letters in double lines: every stroke is drawn as the two
# lines along its edges; diagonals are stairs of corners (the Z, the leg of
# the R). Spaces are left blank.
OUTLINE_LETTERS = {
    "Z": ["╔════╗", "╚══╗ ║", "╔══╝╔╝", "║╔══╝ ", "║╚═══╗", "╚════╝"],
    "E": ["╔════╗", "║╔═══╝", "║╚══╗ ", "║╔══╝ ", "║╚═══╗", "╚════╝"],
    "P": ["╔════╗", "║╔══╗║", "║╚══╝║", "║╔═══╝", "║║    ", "╚╝    "],
    "H": ["╔╗  ╔╗", "║║  ║║", "║╚══╝║", "║╔══╗║", "║║  ║║", "╚╝  ╚╝"],
    "Y": ["╔╗  ╔╗", "║║  ║║", "║╚══╝║", "╚═╗╔═╝", "  ║║  ", "  ╚╝  "],
    "R": ["╔════╗", "║╔══╗║", "║╚══╝║", "║╔═╗╔╝", "║║ ║╚╗", "╚╝ ╚═╝"],
    "L": ["╔╗    ", "║║    ", "║║    ", "║║    ", "║╚═══╗", "╚════╝"],
    "A": ["╔════╗", "║╔══╗║", "║╚══╝║", "║╔══╗║", "║║  ║║", "╚╝  ╚╝"],
    "N": ["╔════╗", "║╔══╗║", "║║  ║║", "║║  ║║", "║║  ║║", "╚╝  ╚╝"],
    "C": ["╔════╗", "║╔═══╝", "║║    ", "║║    ", "║╚═══╗", "╚════╝"],
    "S": ["╔════╗", "║╔═══╝", "║╚═══╗", "╚═══╗║", "╔═══╝║", "╚════╝"],
}


def outline_logo(grid, word, top, left, colour_by_row):
    # Every cell of the rows is drawn, the spaces in the row's colour, so
    # that the packed screen needs no colour change between letters.
    width = 6 * len(word)
    for y, colour in enumerate(colour_by_row):
        for c in range(1, left + width):
            grid.put(c, top + y, 32, colour)
        for i, letter in enumerate(word):
            grid.text(left + 6 * i, top + y, OUTLINE_LETTERS[letter][y], colour)


def end_screen():
    g = Grid(17)
    # Over the logo a double rule, dark red in the middle, grey at the ends,
    # and the group's tag. The screen's packed length is fixed: all of it
    # but the last byte is used (the build pads that one).
    g.text(1, 1, " " * 10, 8)
    for c in range(11, 71):
        g.put(c, 1, 205 if 20 < c < 61 else 196, 4 if 20 < c < 61 else 8)
    g.coloured(71, 1, [("  ", 8), ("z", 12), ("l", 4), (" ", 8), ("19", 4), ("96", 8)])
    # The logo, lit from above: yellow, orange, light red, red, dark red.
    outline_logo(g, "ZEPHYRLANCERS", 2, 2, [14, 14, 5, 12, 2, 4])
    # Under it, the letters' feet mirrored in dark grey, as on a polished floor.
    mirror = {200: 201, 188: 187, 186: 186, 205: 205, 32: 32}
    for c in range(1, 80):
        g.put(c, 8, mirror[g.cells[(c, 7)][0]], 8)
    g.coloured(63, 9, [("line art by ", 8), ("e", 12), ("mber", 4)])
    # The credit lines, rows 11 and 12.
    credit1 = [("c", 12), ("ode ", 8), ("q", 12), ("uill", 4), ("   ", 8), ("a", 12), ("rt ", 8), ("e", 12),
               ("mber", 4), ("   ", 8), ("m", 12), ("usic ", 8), ("t", 12), ("arn", 4)]
    credit2 = [("t", 12), ("he ", 8), ("z", 12), ("ephyrlancers ", 8), ("p", 12), ("ack ", 8), ("v", 12), ("iewer", 8)]
    width1 = sum(len(s) for s, _ in credit1)
    width2 = sum(len(s) for s, _ in credit2)
    g.coloured(41 - width1 // 2, 11, credit1)
    g.coloured(41 - width2 // 2, 12, credit2)
    g.text(1, 14, " " * 10, 8)
    for c in range(11, 71):
        g.put(c, 14, 205 if 20 < c < 61 else 196, 4 if 20 < c < 61 else 8)
    # Under the second rule a small ornament.
    g.text(1, 15, " " * 28, 8)
    g.coloured(29, 15, [(CP437[250] + " " + CP437[250] + " ", 8), (CP437[196] * 3, 4), (" ", 4),
                        (CP437[205] * 2, 12), (" ", 12), (CP437[254], 14), (" ", 12), (CP437[205] * 2, 12),
                        (" ", 4), (CP437[196] * 3, 4), (" " + CP437[250] + " " + CP437[250], 8)])
    g.coloured(30, 17, [("h", 4), ("i", 12), ("t", 8), (" ", 8), ("e", 4), ("nt", 12), ("er", 8)])
    return g


def main():
    write("logo.ans", to_ansi(logo_screen()))
    write("music.ans", to_ansi(music_screen()))
    write("end.ans", to_ansi(end_screen()))


if __name__ == "__main__":
    main()
