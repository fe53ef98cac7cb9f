#!/usr/bin/env python3
"""Writes our four text bitmap fonts (see FORMAT.md) from their drawings.

  default-8x16.txt  the machine's own font for the 80 x 25 text mode
  viewer-8x16.txt   ViewerFont: the viewer's letters and digits
  form-8x14.txt     FormFont: apply's 14-line font
  small-8x8.txt     SmallFont: the 8-line font of export's 50- and 43-row art

The letters, digits, punctuation and symbols are drawn by hand in
glyphs_common.txt, glyphs_default.txt and glyphs_viewer.txt; accented letters
are composed from those letters and accent marks below; the box-drawing, block
and shade characters are computed here so that they join exactly from cell to
cell: single lines run along the middle column (3) and the middle scan line,
double lines two pixels apart on either side of them, and every line reaches
the cell's edge.

Run: python3 data/fonts/gen_fonts.py   (writes the .txt files next to it)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Code page 437 as Unicode, for naming glyphs: the control codes as the
# symbols the PC shows for them.
CONTROL_SYMBOLS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
CP437 = [CONTROL_SYMBOLS[c] if c < 32 else ("⌂" if c == 127 else bytes([c]).decode("cp437")) for c in range(256)]
CODE_OF = {ch: code for code, ch in enumerate(CP437) if code not in (0, 32, 255)}

# Design rows: 0 is the top of the capitals, 8 the baseline row, 9 to 11 the
# descenders. The first design row sits at this scan line.
TOP = {16: 2, 14: 1, 8: 0}


def load_drawings(name):
    """Reads "= C ROW" headers and their art lines into {code: (row, lines)}."""
    glyphs = {}
    path = os.path.join(HERE, name)
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if line.startswith(";") or not line.strip():
                current = None
                continue
            if line.startswith("= "):
                parts = line.split()
                if len(parts) != 3 or parts[1] not in CODE_OF:
                    sys.exit(f"{path}:{number}: bad glyph header {line!r}")
                code = CODE_OF[parts[1]]
                if code in glyphs:
                    sys.exit(f"{path}:{number}: {parts[1]} drawn twice")
                current = []
                glyphs[code] = (int(parts[2]), current)
                continue
            if current is None or len(line) > 8 or set(line) - set("#."):
                sys.exit(f"{path}:{number}: bad art line {line!r}")
            current.append(line)
    return glyphs


def blank(height):
    return [0] * height


def place(height, row, lines, into=None):
    """Draws art lines from design row `row` on; returns the scan line bytes."""
    rows = into if into is not None else blank(height)
    for i, line in enumerate(lines):
        y = TOP[height] + row + i
        if not 0 <= y < height:
            raise ValueError(f"art line {line!r} falls outside a {height}-line cell")
        for x, c in enumerate(line):
            if c == "#":
                rows[y] |= 0x80 >> x
    return rows


# --- Accented letters --------------------------------------------------------

ACCENTS = {
    "acute": ["....##.", "...##.."],
    "grave": ["..##...", "...##.."],
    "circumflex": ["..###..", ".##.##."],
    "diaeresis": [".##.##."],
    "ring": ["..###..", ".##.##.", "..###.."],
    "tilde": [".###.##", "##.###."],
}
CEDILLA = ["...##..", "..##..."]

# Capitals lose rows to make room for the accent above them.
CAPITAL_ACCENTS = {
    "acute": ["...##.."],
    "diaeresis": [".##.##."],
    "tilde": [".###.##", "##.###."],
}


def squash(lines, count):
    """Drops `count` rows, each time a row that repeats its neighbour (nearest
    the middle), so stems get shorter and the letter keeps its shape."""
    lines = list(lines)
    for _ in range(count):
        middle = len(lines) / 2
        repeats = [i for i in range(1, len(lines) - 1) if lines[i] == lines[i + 1]]
        i = min(repeats, key=lambda k: abs(k - middle)) if repeats else len(lines) // 2
        del lines[i]
    return lines


def compose(height, letters, code, base, accent):
    row, lines = letters[ord(base)] if base != "ı" else dotless_i(letters)
    if base.isupper():
        if accent == "ring":
            mark = ["..###..", "..#.#.."]
            cap = squash(lines, 1)
            return place(height, 1, cap, place(height, -1, mark))
        mark = CAPITAL_ACCENTS[accent]
        cap = squash(lines, len(mark))
        return place(height, 9 - len(cap), cap, place(height, -1, mark))
    rows = place(height, row, lines)
    # The accent ends one row above the letter's top (the x-height, or the
    # stem of a dotless i).
    mark = ACCENTS[accent]
    top = min(row, letters[ord("x")][0]) if base != "ı" else letters[ord("x")][0]
    return place(height, top - 1 - len(mark), mark, rows)


def dotless_i(letters):
    row, lines = letters[ord("i")]
    # The dot and the gap under it are the first two art lines.
    return row + 2, lines[2:]


ACCENTED = {
    129: ("u", "diaeresis"), 130: ("e", "acute"), 131: ("a", "circumflex"),
    132: ("a", "diaeresis"), 133: ("a", "grave"), 134: ("a", "ring"),
    136: ("e", "circumflex"), 137: ("e", "diaeresis"), 138: ("e", "grave"),
    139: ("ı", "diaeresis"), 140: ("ı", "circumflex"), 141: ("ı", "grave"),
    142: ("A", "diaeresis"), 143: ("A", "ring"), 144: ("E", "acute"),
    147: ("o", "circumflex"), 148: ("o", "diaeresis"), 149: ("o", "grave"),
    150: ("u", "circumflex"), 151: ("u", "grave"), 152: ("y", "diaeresis"),
    153: ("O", "diaeresis"), 154: ("U", "diaeresis"), 160: ("a", "acute"),
    161: ("ı", "acute"), 162: ("o", "acute"), 163: ("u", "acute"),
    164: ("n", "tilde"), 165: ("N", "tilde"),
}

LIGATURES = {
    145: (3, [".##.##.", "...#..#", ".######", "#..#...", "#..#..#", ".##.##."]),
    146: (0, [".######", "#..#...", "#..#...", "#..#...", "#######",
              "#..#...", "#..#...", "#..#...", "#..####"]),
}


def rotate(row, lines):
    """The drawing turned upside down (for the inverted ? and !)."""
    width = 7
    return row, [line.ljust(width, ".")[:width][::-1] for line in reversed(lines)]


# --- Lines, blocks and shades ------------------------------------------------

# (up, down, left, right) of each box-drawing code: 0 none, 1 single, 2 double.
BOX = {
    179: (1, 1, 0, 0), 180: (1, 1, 1, 0), 181: (1, 1, 2, 0), 182: (2, 2, 1, 0),
    183: (0, 2, 1, 0), 184: (0, 1, 2, 0), 185: (2, 2, 2, 0), 186: (2, 2, 0, 0),
    187: (0, 2, 2, 0), 188: (2, 0, 2, 0), 189: (2, 0, 1, 0), 190: (1, 0, 2, 0),
    191: (0, 1, 1, 0), 192: (1, 0, 0, 1), 193: (1, 0, 1, 1), 194: (0, 1, 1, 1),
    195: (1, 1, 0, 1), 196: (0, 0, 1, 1), 197: (1, 1, 1, 1), 198: (1, 1, 0, 2),
    199: (2, 2, 0, 1), 200: (2, 0, 0, 2), 201: (0, 2, 0, 2), 202: (2, 0, 2, 2),
    203: (0, 2, 2, 2), 204: (2, 2, 0, 2), 205: (0, 0, 2, 2), 206: (2, 2, 2, 2),
    207: (1, 0, 2, 2), 208: (2, 0, 1, 1), 209: (0, 1, 2, 2), 210: (0, 2, 1, 1),
    211: (2, 0, 0, 1), 212: (1, 0, 0, 2), 213: (0, 1, 0, 2), 214: (0, 2, 0, 1),
    215: (2, 2, 1, 1), 216: (1, 1, 2, 2), 217: (1, 0, 1, 0), 218: (0, 1, 0, 1),
}

MID_X = 3  # the column of single vertical lines


def box_glyph(height, up, down, left, right):
    """Draws one box-drawing character.

    A double line is drawn as a band three pixels wide whose middle is then
    cleared along the arm; where two double arms meet, the clearing of each
    arm runs into the junction, so the corners come out as two nested Ls.
    Single lines are drawn last: one that crosses a double line (both of its
    arms present) runs through the gap; one that meets a double line from one
    side stops at the near line of a straight double run and spans the band
    at a corner or an end."""
    cy = height // 2 - 1  # the middle scan line: 7 of 16, 6 of 14
    px = [[False] * 8 for _ in range(height)]

    def fill(x0, x1, y0, y1, value=True):
        for y in range(max(y0, 0), min(y1, height - 1) + 1):
            for x in range(max(x0, 0), min(x1, 7) + 1):
                px[y][x] = value

    v_double = 2 in (up, down)
    h_double = 2 in (left, right)
    v_through = up == 2 and down == 2
    h_through = left == 2 and right == 2
    top_end = cy + 1 if h_double else cy
    bottom_start = cy - 1 if h_double else cy
    left_end = MID_X + 1 if v_double else MID_X
    right_start = MID_X - 1 if v_double else MID_X

    # Double arms: bands, then their gaps.
    if up == 2:
        fill(MID_X - 1, MID_X + 1, 0, top_end)
    if down == 2:
        fill(MID_X - 1, MID_X + 1, bottom_start, height - 1)
    if left == 2:
        fill(0, left_end, cy - 1, cy + 1)
    if right == 2:
        fill(right_start, 7, cy - 1, cy + 1)
    if up == 2:
        fill(MID_X, MID_X, 0, cy, False)
    if down == 2:
        fill(MID_X, MID_X, cy, height - 1, False)
    if left == 2:
        fill(0, MID_X, cy, cy, False)
    if right == 2:
        fill(MID_X, 7, cy, cy, False)

    # Single arms.
    v_cross = up == 1 and down == 1
    h_cross = left == 1 and right == 1
    if up == 1:
        end = cy - 1 if h_through and not v_cross else top_end
        fill(MID_X, MID_X, 0, end)
    if down == 1:
        start = cy + 1 if h_through and not v_cross else bottom_start
        fill(MID_X, MID_X, start, height - 1)
    if left == 1:
        end = MID_X - 1 if v_through and not h_cross else left_end
        fill(0, end, cy, cy)
    if right == 1:
        start = MID_X + 1 if v_through and not h_cross else right_start
        fill(start, 7, cy, cy)
    if v_cross and not h_double:
        fill(MID_X, MID_X, 0, height - 1)
    if h_cross and not v_double:
        fill(0, 7, cy, cy)

    return [sum(0x80 >> x for x in range(8) if px[y][x]) for y in range(height)]


def shade(height, code):
    """The shades tile with a period of 4 pixels across and 2 scan lines down,
    so they continue seamlessly into the neighbouring cells (8 and 14 or 16
    are multiples of those)."""
    rows = []
    for y in range(height):
        if code == 176:    # light: one pixel in four
            bits = 0x88 if y % 2 == 0 else 0x22
        elif code == 177:  # medium: a checkerboard
            bits = 0xAA if y % 2 == 0 else 0x55
        else:              # dark: light inverted
            bits = 0xFF ^ (0x88 if y % 2 == 0 else 0x22)
        rows.append(bits)
    return rows


def block(height, code):
    half = height // 2
    if code == 219:
        return [0xFF] * height
    if code == 220:
        return [0] * half + [0xFF] * (height - half)
    if code == 221:
        return [0xF0] * height
    if code == 222:
        return [0x0F] * height
    return [0xFF] * half + [0] * (height - half)  # 223


def integral(height, top):
    """The two halves of the tall integral sign, joining across the cell edge."""
    stem = 0x18  # columns 3 and 4
    rows = [stem] * height
    if top:
        t = TOP[height]
        rows[t:t + 3] = [0x0E, 0x1B, 0x18]
        rows[:t] = [0] * t
    else:
        b = min(TOP[height] + 8, height - 1)
        rows[b - 2:b + 1] = [0x18, 0xD8, 0x70]
        rows[b + 1:] = [0] * (height - b - 1)
    return rows


def inverse(rows):
    return [0xFF ^ r for r in rows]


# --- Fonts -------------------------------------------------------------------

def computed(height, font):
    """Adds the glyphs every font computes (inverse dots, lines, shades,
    blocks, the integral halves, the blanks) and checks that all 256 are
    there."""
    font[8] = inverse(font[7])
    font[10] = inverse(font[9])
    for code, arms in BOX.items():
        font[code] = box_glyph(height, *arms)
    for code in (176, 177, 178):
        font[code] = shade(height, code)
    for code in range(219, 224):
        font[code] = block(height, code)
    font[244] = integral(height, True)
    font[245] = integral(height, False)
    for code in (0, 32, 255):
        font[code] = blank(height)
    missing = [c for c in range(256) if c not in font]
    if missing:
        sys.exit(f"glyphs not drawn: {missing}")
    return font


def build(height, letters, common):
    font = {}
    drawn = dict(common)
    drawn.update(letters)
    for code, (row, lines) in drawn.items():
        font[code] = place(height, row, lines)
    for code, (base, accent) in ACCENTED.items():
        font[code] = compose(height, drawn, code, base, accent)
    font[128] = place(height, 9, CEDILLA, place(height, *drawn[ord("C")]))
    font[135] = place(height, 9, CEDILLA, place(height, *drawn[ord("c")]))
    for code, (row, lines) in LIGATURES.items():
        font[code] = place(height, row, lines)
    font[168] = place(height, *rotate(*drawn[ord("?")]))
    font[173] = place(height, *rotate(*drawn[ord("!")]))
    return computed(height, font)


# --- The small font ----------------------------------------------------------
#
# Its letters, digits and ASCII punctuation are drawn for the 8-line cell in
# glyphs_small.txt (design row = scan line: capitals on lines 0 to 6, the
# x-height from line 2, descenders on line 7). The other symbols are the
# shared drawings fitted in: rows that repeat a neighbour dropped until the
# drawing has at most 8, its top moved in proportion (9 design rows of
# capital to 7 lines).

SMALL_ACCENTS = {
    "acute": ["...##..", "..##..."],
    "grave": [".##....", "..##..."],
    "circumflex": ["..##...", ".#..#.."],
    "diaeresis": [".##.##."],
    "ring": ["..###..", "..#.#.."],
    "tilde": [".###.##", "##.###."],
}
SMALL_CAPITAL_ACCENTS = {
    "acute": ["...##.."],
    "diaeresis": [".##.##."],
    "tilde": [".###.##"],
    "ring": ["..###.."],
}


def fit(height, row, lines):
    lines = squash(lines, max(0, len(lines) - height))
    top = max(0, min(height - len(lines), round(row * 7 / 9)))
    return place(height, top, lines)


def compose_small(letters, base, accent):
    row, lines = letters[ord(base)] if base != "ı" else dotless_i(letters)
    if base.isupper():
        return place(8, 1, squash(lines, 1), place(8, 0, SMALL_CAPITAL_ACCENTS[accent]))
    mark = SMALL_ACCENTS[accent]
    return place(8, 2 - len(mark), mark, place(8, row, lines))


def build_small(letters, common):
    height = 8
    font = {}
    for code, (row, lines) in common.items():
        font[code] = fit(height, row, lines)
    for code, (row, lines) in letters.items():
        font[code] = place(height, row, lines)
    for code, (base, accent) in ACCENTED.items():
        font[code] = compose_small(letters, base, accent)
    font[128] = place(height, 7, ["..##..."], place(height, *letters[ord("C")]))
    font[135] = place(height, 7, ["..##..."], place(height, *letters[ord("c")]))
    for code, (row, lines) in LIGATURES.items():
        font[code] = fit(height, row, lines)
    font[168] = place(height, *rotate(*letters[ord("?")]))
    font[173] = place(height, *rotate(*letters[ord("!")]))
    return computed(height, font)


def describe(code):
    if code == 0:
        return "null (blank)"
    if code == 32:
        return "space"
    if code == 255:
        return "no-break space (blank)"
    return CP437[code]


def write(name, title, height, font):
    lines = [
        f"; {title}",
        "; Generated by gen_fonts.py from its glyph drawings: edit those and run it again.",
        f"height {height}",
    ]
    for code in range(256):
        lines.append("")
        lines.append(f"glyph {code} 0x{code:02X} ; {describe(code)}")
        for bits in font[code]:
            lines.append("".join("#" if bits & (0x80 >> x) else "." for x in range(8)))
    with open(os.path.join(HERE, name), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    common = load_drawings("glyphs_common.txt")
    default_letters = load_drawings("glyphs_default.txt")
    viewer_letters = load_drawings("glyphs_viewer.txt")
    write("default-8x16.txt", "The machine's own 8 x 16 text-mode font.", 16,
          build(16, default_letters, common))
    write("viewer-8x16.txt", "ViewerFont: the viewer's 8 x 16 font, squared letters and digits.", 16,
          build(16, viewer_letters, common))
    write("form-8x14.txt", "FormFont: apply's 8 x 14 font.", 14,
          build(14, default_letters, common))
    write("small-8x8.txt", "SmallFont: export's 8 x 8 font for 50- and 43-row art.", 8,
          build_small(load_drawings("glyphs_small.txt"), common))


if __name__ == "__main__":
    main()
