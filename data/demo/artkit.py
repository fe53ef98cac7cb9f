"""Drawing tools for the demo pack's pieces (used by make_pack.py).

A piece is drawn on a Grid of (character, attribute) cells and written as
ANSI by to_ansi. Shapes that need finer steps than a cell, such as the
curves of the logo letters, are drawn on a Pixels canvas first: one pixel is
a whole cell wide and half a cell high (9 x 8 screen pixels, nearly square),
and each cell becomes an upper or lower half block, a full block, or a shade
block where both of its pixels lie inside the same dithered fill.
"""

ANSI_ORDER = [0, 4, 2, 6, 1, 5, 3, 7]
CP437 = bytes(range(256)).decode("cp437")

FULL, LOWER, UPPER, LEFT, RIGHT = 219, 220, 223, 221, 222
LIGHT, MEDIUM, DARK = 176, 177, 178


class Grid:
    def __init__(self, rows, width=79):
        self.rows = rows
        self.width = width
        self.cells = [[(32, 0)] * width for _ in range(rows)]

    def put(self, x, y, ch, attr):
        if 0 <= x < self.width and 0 <= y < self.rows:
            self.cells[y][x] = (ch, attr)

    def get(self, x, y):
        if 0 <= x < self.width and 0 <= y < self.rows:
            return self.cells[y][x]
        return (32, 0)

    def empty(self, x, y):
        ch, attr = self.get(x, y)
        return ch in (0, 32) and attr >> 4 == 0

    def text(self, x, y, s, attr):
        for i, c in enumerate(s.encode("cp437")):
            self.put(x + i, y, c, attr)

    def label(self, x, y, s, bright, rest):
        """Each word's first letter in the bright colour."""
        for i, c in enumerate(s):
            first = c != " " and (i == 0 or s[i - 1] == " ")
            self.text(x + i, y, c, bright if first else rest)

    def runs(self, x, y, parts):
        """parts: (text, attribute) pairs written one after the other."""
        for s, attr in parts:
            self.text(x, y, s, attr)
            x += len(s)
        return x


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


# The viewer reads a file in pieces that end at a space, an "m" or a line
# end, and keeps at most 255 bytes of a piece: a longer stretch without one
# loses characters. Past this many bytes the colour is set again, which
# ends a piece with its "m".
PIECE = 200


def to_ansi(grid):
    """Colours as ESC[...m, runs of black as ESC[nC, CR LF after each row.
    A row drawn to column 80 ends without CR LF: the cursor has already
    wrapped to the next row, and a CR LF would leave an empty row."""
    out = bytearray(b"\x1b[0m")
    current = 7
    since = 0  # bytes since the last end of a piece

    def add(data):
        nonlocal since
        out.extend(data)
        for b in data:
            since = 0 if b in (32, 13, ord("m")) else since + 1

    def blank(cell):
        # A space on black; with iCE colours bit 7 is part of the background.
        return cell[0] in (0, 32) and cell[1] >> 4 == 0

    for row in grid.cells:
        end = len(row)
        while end and blank(row[end - 1]):
            end -= 1
        x = 0
        while x < end:
            ch, attr = row[x]
            if blank(row[x]):
                run = x
                while run < end and blank(row[run]):
                    run += 1
                if run - x >= 3:
                    add(f"\x1b[{run - x}C".encode())
                else:
                    if current >> 4:
                        current = current & 0x0F
                        add(sgr(current).encode())
                    add(b" " * (run - x))
                x = run
                continue
            if attr != current or since >= PIECE:
                add(sgr(attr).encode())
                current = attr
            add(bytes([ch]))
            x += 1
        if end < 80:
            add(b"\r\n")
    add(b"\x1b[0m")
    return bytes(out)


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


# --- Half-block pixels ----------------------------------------------------------

class Fill:
    """A dithered fill for the inside of a shape: ramp[k] is the look of a
    cell whose two pixels both lie inside, at cell row k of the shape, as
    (character, foreground, background); edge cells, where only one pixel is
    inside, take the colour that dominates the entry."""

    def __init__(self, ramp):
        self.ramp = ramp

    def cell(self, k):
        return self.ramp[max(0, min(len(self.ramp) - 1, k))]

    def solid(self, k):
        ch, fg, bg = self.cell(k)
        return fg if ch in (FULL, DARK, MEDIUM) else bg if ch == LIGHT else fg


class Pixels:
    """A canvas of width x (2 * rows) pixels. A pixel holds None, a plain
    colour (an int) or (fill, k), a fill at cell row k of its shape."""

    def __init__(self, width, rows):
        self.width = width
        self.height = 2 * rows
        self.p = [[None] * width for _ in range(self.height)]

    def get(self, x, y):
        if 0 <= x < self.width and 0 <= y < self.height:
            return self.p[y][x]
        return None

    def set(self, x, y, v):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.p[y][x] = v

    def bitmap(self, x, y, rows, value):
        """Sets the pixels marked '#' in rows (strings); value(dx, dy) gives
        each pixel's content."""
        for dy, line in enumerate(rows):
            for dx, c in enumerate(line):
                if c == "#":
                    self.set(x + dx, y + dy, value(dx, dy))

    def outline(self, colour, inside=lambda v: v is not None and not isinstance(v, int)):
        """A line one pixel wide around every fill, in colour."""
        marks = []
        for y in range(self.height):
            for x in range(self.width):
                if self.p[y][x] is not None:
                    continue
                if any(inside(self.get(x + dx, y + dy)) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                    marks.append((x, y))
        for x, y in marks:
            self.p[y][x] = colour

    def draw(self, g, x0, row0):
        """Puts the pixels into grid cells from (x0, row0). Cells with no
        pixel set are left as they are."""
        for r in range(self.height // 2):
            for x in range(self.width):
                top, bot = self.p[2 * r][x], self.p[2 * r + 1][x]
                if top is None and bot is None:
                    continue
                g.put(x0 + x, row0 + r, *cell_of(top, bot))


def _solid(v):
    if v is None or isinstance(v, int):
        return v
    fill, k = v
    return fill.solid(k)


def cell_of(top, bot):
    """(character, attribute) of a cell from its two pixels."""
    if top is not None and bot is not None and not isinstance(top, int) and top == bot:
        ch, fg, bg = top[0].cell(top[1])
        return ch, fg | (bg << 4)
    t, b = _solid(top), _solid(bot)
    if t is not None and t == b:
        return FULL, t
    if t is None:
        return LOWER, b
    if b is None:
        return UPPER, t
    if b < 8:
        return UPPER, t | (b << 4)
    if t < 8:
        return LOWER, b | (t << 4)
    return UPPER, t | ((b & 7) << 4)


def text_block(font, word, gap=1):
    """The pixel rows of a word set in a bitmap font (dict of letter -> rows)."""
    height = len(next(iter(font.values())))
    out = [""] * height
    for i, letter in enumerate(word):
        glyph = font[letter]
        for y in range(height):
            out[y] += glyph[y] + ("." * gap if i < len(word) - 1 else "")
    return out


def shade(c1, c2, mix):
    """A cell that mixes colour c2 into c1 by mix (0 to 1) with the shade
    blocks: (character, foreground, background)."""
    step = int(mix * 4 + 0.5)
    if step <= 0 or c1 == c2:
        return FULL, c1, c1 & 7
    if step >= 4:
        return FULL, c2, c2 & 7
    return (LIGHT, MEDIUM, DARK)[step - 1], c2, c1


def dominant(cell):
    ch, fg, bg = cell
    if ch in (FULL, DARK, MEDIUM):
        return fg
    return bg


def compose(g, x0, row0, width, rows, backdrop, px, ice=False):
    """Draws cells from a backdrop (a function of column and row giving a
    (character, foreground, background) cell) with the pixels of px over
    it. A cell with one pixel set becomes a half block over the backdrop's
    dominant colour. Without iCE colours the background must be 0 to 7, so
    a half block picks the form whose background is dark and falls back on
    the dark form of the colour."""
    for r in range(rows):
        for x in range(width):
            compose_cell(g, x0 + x, row0 + r, backdrop(x, r), px.get(x, 2 * r), px.get(x, 2 * r + 1), ice)


def compose_cell(g, x, r, under, top, bot, ice):
    if top is None and bot is None:
        ch, fg, bg = under
    else:
        t = dominant(under) if top is None else top
        b = dominant(under) if bot is None else bot
        if t == b:
            ch, fg, bg = FULL, t, 0
        elif ice or b < 8:
            ch, fg, bg = UPPER, t, b
        elif t < 8:
            ch, fg, bg = LOWER, b, t
        else:
            ch, fg, bg = UPPER, t, b & 7
    if not ice:
        assert bg < 8, (x, r)
    g.put(x, r, ch, fg | (bg << 4))


def overlay(g, px):
    """Draws the pixels of px (a canvas as wide and tall as g) over what g
    already holds: only cells with a pixel set change."""
    def backdrop(x, r):
        ch, attr = g.get(x, r)
        return (FULL, 0, 0) if ch in (0, 32) else (ch, attr & 15, attr >> 4)

    for r in range(g.rows):
        for x in range(g.width):
            if px.get(x, 2 * r) is not None or px.get(x, 2 * r + 1) is not None:
                compose_cell(g, x, r, backdrop(x, r), px.get(x, 2 * r), px.get(x, 2 * r + 1), False)
