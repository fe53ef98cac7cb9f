#!/usr/bin/env python3
"""Writes the programs' icon art, viewer.ans and apply.ans: 16 x 16 pixel
pictures drawn as 16 columns by 8 rows of half blocks (223 and 220, or 219
for a cell of one colour), so that a cell of the 8 x 16 font is two square
pixels. The build renders them with the viewer's font and scales them to the
icon sizes (tools/iconc).

    python3 make_icons.py      # rewrites both files beside this script

Pixels: '.' black, 'r' red, 'R' bright red, 'o' brown, 'y' yellow,
'g' dark grey, 'w' light grey, 'W' white. The two pixels of a cell may not
both be bright colours (8 to 15) of different kinds: a background cannot be
bright without iCE colours.
"""
import os

# Colour letter -> (PC colour number 0-15).
COLOURS = {'.': 0, 'r': 4, 'o': 6, 'w': 7, 'g': 8, 'R': 12, 'y': 14, 'W': 15}

# The viewer: a screen with the group's letter on it, on a stand.
VIEWER = """
................
.gggggggggggggg.
.g............g.
.g.RRRRRRRRRR.g.
.g.RRRRRRRRRR.g.
.g.rrrrr.RRRr.g.
.g......RRRr..g.
.g.....RRRr...g.
.g....RRRr....g.
.g...RRRr.....g.
.g..RRRRRRRRR.g.
.g..RRRRRRRRRrg.
.g...rrrrrrrrrg.
.gggggggggggggg.
......gggg......
....gggggggg....
"""

# The application form: a sheet with the letter at its head and lines to
# fill in, its top right corner folded.
APPLY = """
................
..wwwwwwwwww....
..wwwwwwwwwwgw..
..wwRRRRRRwwggw.
..wwwwwwRRwwwww.
..wwwwwRRwwwwww.
..wwwwRRwwwwwww.
..wwwRRRRRRwwww.
..wwwwwwwwwwwww.
..wwrrrrrrrrrww.
..wwwwwwwwwwwww.
..wwrrrrrrwwwww.
..wwwwwwwwwwwww.
..wwrrrrrrrrrww.
..wwwwwwwwwwwww.
................
"""


# PC colour (0-7) -> ANSI colour number: the two orders differ.
ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def sgr(fg, bg):
    codes = ['0']
    if fg >= 8:
        codes.append('1')
    codes.append(str(30 + ANSI[fg & 7]))
    codes.append(str(40 + ANSI[bg]))
    return '\x1b[' + ';'.join(codes) + 'm'


def cell(top, bottom):
    """(character, foreground, background) showing top over bottom."""
    if top == bottom:
        return (219, top, 0) if top else (32, 7, 0)
    if bottom < 8:
        return 223, top, bottom
    if top < 8:
        return 220, bottom, top
    raise SystemExit('two bright colours in one cell: %d over %d' % (top, bottom))


def to_ansi(picture):
    rows = [r for r in picture.strip().splitlines()]
    assert len(rows) == 16 and all(len(r) == 16 for r in rows), 'a picture is 16 x 16'
    out = bytearray()
    for y in range(0, 16, 2):
        last = None
        for x in range(16):
            ch, fg, bg = cell(COLOURS[rows[y][x]], COLOURS[rows[y + 1][x]])
            if (fg, bg) != last:
                out += sgr(fg, bg).encode('ascii')
                last = (fg, bg)
            out.append(ch)
        out += b'\x1b[0m\r\n'
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, picture in (('viewer', VIEWER), ('apply', APPLY)):
        with open(os.path.join(here, name + '.ans'), 'wb') as f:
            f.write(to_ansi(picture))


if __name__ == '__main__':
    main()
