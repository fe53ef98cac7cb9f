#!/usr/bin/env python3
"""Writes the art of the demo pack in demo/ (the tunes come from
compose_tunes.py and tunec):

    ZLINTRO.ANS       the group's intro: the logo, the welcome panel, a fire;
                      64 rows, with a SAUCE record
    NIGHTFAL.ANS      a tall night city, 240 rows (past the viewer's 205),
                      with a SAUCE record and a comment block
    SHORT.ANS         a one-screen greeting, no SAUCE record
    DESCENT.ANS       a tall piece, 320 rows: down a mine shaft to the cave at
                      row 205, where the viewer's page ends, and on to the core
    SUNDOWN.ANS       a sunset in iCE colours (SAUCE iCE flag set)
    ECLIPSE.ANS       an eclipse drawn for 8-pixel letter spacing (SAUCE flag)
    members.asc       plain ASCII, lower-case extension
    ZL-PACK.NFO       the pack's info file, box drawing, no colours, no SAUCE
    FILE_ID.DIZ       the pack's description for boards, 45 columns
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

from artkit import (CP437, DARK, FULL, LEFT, LIGHT, LOWER, MEDIUM, RIGHT, UPPER, Fill, Grid, Pixels, compose, frame, overlay, shade,
                    text_block, to_ansi)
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
    rows = text_block(LOGO, word, gap)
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
    tongue narrows to its tip along a curve that leans over to one side and
    sways as it rises; it is hottest along its middle and near its foot."""
    heat = max(0.0, (2.5 - y) / 2.5) * 0.75
    for cx, h, w, lean in TONGUES:
        if y >= h:
            continue
        s = y / h
        middle = cx + lean * s * s + 1.2 * math.sin(s * 5.0 + cx) * s
        half = w * (1 - s) ** 0.9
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
    g = Grid(15)
    px = Pixels(WIDTH, 15)
    w = logo_word(px, "HI", 21, 6, FIRE_FACE, 2)
    px.outline(8)
    px.draw(g, 0, 0)
    cast_shadow(g, 2, 11)
    frame(g, 16, 1, 62, 13, 12)
    g.label(21 + w + 5, 5, "greetings", 14, 12)
    g.label(21 + w + 5, 6, "to every", 7, 8)
    g.label(21 + w + 5, 7, "scene friend", 7, 8)
    g.runs(21 + w + 5, 10, [("e", 12), ("mber", 4), (" " + CP437[254], 8)])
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


def ramp_at(stops, t):
    """The shade cell at t (0 to 1) along colour stops [(t, colour), ...]."""
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            return shade(c0, c1, (t - t0) / (t1 - t0))
    return shade(stops[-1][1], stops[-1][1], 0)


def sundown():
    """A sunset over the sea in iCE colours: the backgrounds 8 to 15 let
    every shade block mix any two of the sixteen colours and let both halves
    of a half block be bright, so the sky is one dithered ramp from black to
    yellow and the sun is drawn in half-block pixels over it."""
    rows, horizon = 42, 27
    g = Grid(rows, 80)
    px = Pixels(80, rows)
    sky = [(0.0, 0), (0.16, 0), (0.4, 1), (0.64, 5), (0.9, 13), (1.0, 13)]
    sea = [(0.0, 9), (0.25, 1), (1.0, 0)]

    def backdrop(x, r):
        if r < horizon:
            return ramp_at(sky, r / (horizon - 1))
        return ramp_at(sea, (r - horizon) / (rows - horizon - 1))

    # The sun: a disc (columns are 9/8 of a pixel row) cut into slits that
    # widen towards its foot, yellow at the top going to light red and magenta.
    cx, cy, radius = 40, 2 * horizon - 14, 22
    for y in range(cy - radius, 2 * horizon):
        for x in range(80):
            dx = (x + 0.5 - cx) * 9 / 8
            if dx * dx + (y + 0.5 - cy) ** 2 > radius * radius:
                continue
            below = y - (cy - 6)
            if below >= 0 and below % 5 >= 4 - below // 7:
                continue
            t = (y - (cy - radius)) / (2 * radius)
            px.set(x, y, 15 if t < 0.05 else 14 if t < 0.42 else 12)

    # Two ranges of hills before the sun: the far one magenta, the near one
    # dark blue, each a line through its peaks (column, height in pixels).
    for colour, peaks in ((5, [(0, 6), (9, 12), (17, 7), (26, 10), (33, 5), (47, 4), (55, 11), (63, 8),
                               (71, 14), (79, 7)]),
                          (1, [(0, 9), (6, 4), (14, 3), (22, 7), (30, 2), (50, 2), (58, 6), (66, 3), (74, 8),
                               (79, 5)])):
        for x in range(80):
            for (x0, h0), (x1, h1) in zip(peaks, peaks[1:]):
                if x0 <= x <= x1:
                    h = h0 + (h1 - h0) * (x - x0) / (x1 - x0)
                    break
            for y in range(2 * horizon - int(h + 0.5), 2 * horizon):
                px.set(x, y, colour)

    # The sun's path on the water: streaks that grow longer and further
    # apart towards the front, broken where the swell hides them; yellow near
    # the horizon, then light red, then magenta.
    y, gap, length, k = 2 * horizon + 1, 2, 8.0, 0
    while y < 2 * rows - 5:
        colour = 14 if k < 2 else 12 if k < 4 else 13
        for x in range(int(cx - length), int(cx + length) + 1):
            if math.sin(x * 0.55 + k * 2.1) < 0.8:
                px.set(x, y, colour)
        y += gap
        gap += 1
        length += 3.0
        k += 1
    # The title in small letters, white with a light magenta shadow.
    title = text_block(SMALL, "sundown")
    px.bitmap(5, 5, title, lambda dx, dy: 13)
    px.bitmap(4, 4, title, lambda dx, dy: 15)

    compose(g, 0, 0, 80, rows, backdrop, px, ice=True)
    # Stars in the dark of the sky.
    for x, r, ch in ((52, 1, 250), (61, 3, 249), (70, 1, 250), (75, 5, 250), (47, 4, 250), (66, 7, 250),
                     (33, 2, 250), (43, 7, 249), (57, 9, 250), (38, 1, 250), (2, 10, 250), (77, 9, 249),
                     (20, 8, 250), (12, 1, 249)):
        cell = backdrop(x, r)
        if cell[0] == FULL and px.get(x, 2 * r) is None and px.get(x, 2 * r + 1) is None:
            g.put(x, r, ch, 15 | (cell[1] << 4))
    # The last row is a black caption strip: a row drawn to column 80 would
    # wrap the cursor and make the page one row longer.
    g.text(0, rows - 1, " " * 80, 0)
    g.runs(2, rows - 1, [("i", 12), ("ce colours: sixteen backgrounds", 8)])
    g.runs(61, rows - 1, [("sundown by ", 8), ("s", 12), ("able", 4)])
    return g


# Streamers of the corona: (angle in degrees, 0 to the right and counting
# anticlockwise, reach in pixels, spread in degrees).
STREAMERS = [(8, 34, 5), (31, 14, 7), (62, 20, 4), (97, 26, 5), (128, 12, 8), (152, 38, 4), (176, 16, 6),
             (199, 24, 5), (228, 13, 7), (254, 19, 4), (287, 11, 8), (318, 28, 5), (341, 15, 6)]


def eclipse():
    """A total eclipse drawn for letters 8 pixels apart: the corona is all
    shade blocks, which tile without a seam only at 8 pixels (at 9 each cell
    gets a blank ninth column), and a half-block pixel is then exactly
    square, so the moon is a circle in column and half-row units alike."""
    rows = 44
    g = Grid(rows, 80)
    cx, cy, radius = 40, 42, 13          # in pixels: columns and half rows

    def corona(x, r):
        dx, dy = x + 0.5 - cx, -(2 * r + 1 - cy)
        d = math.hypot(dx, dy)
        if d < radius:
            return 0.0
        angle = math.degrees(math.atan2(dy, dx)) % 360
        reach = 9.0
        for a, length, spread in STREAMERS:
            off = min(abs(angle - a), 360 - abs(angle - a))
            reach += length * math.exp(-(off / spread) ** 2)
        return max(0.0, 1 - (d - radius) / reach)

    # The corona, in cells: the glow fades from white and yellow by the rim
    # through light red into dark red and black.
    ramp = [(LIGHT, 4, 0), (MEDIUM, 4, 0), (DARK, 4, 0), (FULL, 4, 0), (LIGHT, 12, 4), (MEDIUM, 12, 4),
            (DARK, 12, 4), (FULL, 12, 0), (DARK, 14, 4), (FULL, 14, 0), (FULL, 15, 0)]
    for r in range(rows):
        for x in range(80):
            h = corona(x, r)
            if h > 0.03:
                ch, fg, bg = ramp[min(len(ramp) - 1, int(h ** 2.2 * len(ramp)))]
                g.put(x, r, ch, fg | (bg << 4))
    # The moon and its bright rim, in half-block pixels.
    px = Pixels(80, rows)
    for y in range(2 * rows):
        for x in range(80):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if d < radius - 1.4:
                px.set(x, y, 0)
            elif d < radius + 0.2:
                px.set(x, y, 15 if (x + 0.5 - cx) * 0.6 - (y + 0.5 - cy) > -4 else 7)

    overlay(g, px)
    # Stars, away from the glow.
    for x, r in ((4, 2), (13, 6), (22, 1), (71, 3), (63, 8), (76, 12), (7, 15), (2, 27), (74, 29), (67, 37),
                 (11, 36), (58, 41), (26, 40), (18, 22), (77, 21), (31, 4), (53, 2)):
        if g.empty(x, r):
            g.put(x, r, 250 if (x + r) % 3 else 249, 7 if x % 2 else 8)
    title = text_block(SMALL, "eclipse")
    tp = Pixels(80, 4)
    tp.bitmap(2, 1, title, lambda dx, dy: 15 if dy < 3 else 7)
    tp.draw(g, 0, 35)
    g.label(2, 39, "drawn for 8 pixel letter spacing", 12, 8)
    g.label(2, 40, "at 9 pixels the shades show seams", 7, 8)
    g.text(0, rows - 1, " " * 80, 0)      # a caption strip (see sundown)
    g.runs(62, rows - 1, [("eclipse by ", 8), ("e", 12), ("mber", 4)])
    return g


# The earth of the tall piece, top to bottom: (first row at column 0,
# colour, colour of its grain, waviness of its upper edge in rows). The
# colours are shade blocks over black, so they may be bright.
STRATA = [(24, 6, 6, 1.0), (50, 4, 4, 2.0), (98, 8, 7, 2.5), (148, 1, 9, 2.0), (172, 8, 8, 3.0),
          (222, 4, 12, 3.0)]
CAVE_TOP, CAVE_BOTTOM = 186, 214    # rows from 0; the viewer's page ends at row 204
DEEP_FOOT = 282       # the foot of the last stratum over the fire, on average


def deep_foot(x):
    """The roof of the hollow of fire: a swell with hanging points."""
    return DEEP_FOOT + 2.5 * math.sin(x / 6.5) + (2 if x % 11 in (3, 4) else 0)


def stratum_edge(i, x):
    """The upper edge of stratum i at column x: a long swell and a shorter ripple."""
    top, _, _, wave = STRATA[i]
    return top + wave * math.sin(x / 11.0 + i * 1.9) + wave * 0.4 * math.sin(x / 4.3 + i)


def earth(i, x, y):
    """A cell of stratum i: its colour dithered over black, densest at the
    top of the layer and thinning towards its foot (the last the other way), crossed by broken lines
    of grain that follow the swell of its upper edge."""
    _, colour, grain, _ = STRATA[i]
    edge = stratum_edge(i, x)
    foot = stratum_edge(i + 1, x) if i + 1 < len(STRATA) else deep_foot(x)
    depth = y - edge
    t = depth / (foot - edge)
    if i == len(STRATA) - 1:
        t = 1 - t          # the last layer glows more densely towards the fire under it
    if int(depth) % 6 == 3 and math.sin(x / 2.7 + y * 1.3) < 0.55:
        return (MEDIUM, grain, 0) if grain != colour else (DARK, grain, 0)
    return (DARK if t < 0.15 else MEDIUM if t < 0.55 else LIGHT), colour, 0


def ground(g, x, y):
    """The dark colour (0 to 7) that a cell shows most of, for a background
    to write over it."""
    ch, attr = g.get(x, y)
    return (attr if ch == FULL else attr >> 4) & 7


def descent():
    """A tall piece, 320 rows: from a night sky down a mine shaft through the
    strata of the earth to a cave at row 205, where the viewer's page ends,
    and on into the fire below, which only --full shows."""
    rows = 320
    g = Grid(rows, 80)
    shaft = (37, 43)                      # the shaft's walls, columns
    # The sky: stars thinning out towards the ground.
    for x, r, ch, c in ((3, 1, 250, 8), (14, 3, 249, 7), (26, 0, 250, 8), (31, 6, 250, 7), (49, 2, 250, 8),
                        (57, 5, 249, 15), (66, 1, 250, 7), (73, 4, 250, 8), (78, 9, 250, 7), (9, 10, 250, 8),
                        (52, 12, 250, 8), (21, 15, 250, 8), (69, 17, 250, 8), (2, 19, 249, 7)):
        g.put(x, r, ch, c)
    # A crescent moon: a disc of half-block pixels less a disc set off to its left.
    moon = Pixels(80, 12)
    for y in range(24):
        for x in range(80):
            if math.hypot(x + 0.5 - 66, y + 0.5 - 9) < 6 and math.hypot(x + 0.5 - 63.6, y + 0.5 - 8.4) >= 5.3:
                moon.set(x, y, 15 if x > 67 else 7)
    moon.draw(g, 0, 0)
    title = text_block(SMALL, "descent")
    tp = Pixels(80, 5)
    tp.bitmap(3, 2, title, lambda dx, dy: 15 if dy < 2 else 7 if dy < 4 else 8)
    tp.draw(g, 0, 3)
    g.label(3, 8, "a journey down: three hundred and twenty rows", 12, 8)
    g.label(3, 9, "cursor keys scroll, page down for a screen", 7, 8)

    # The strata.
    for x in range(80):
        for i in range(len(STRATA)):
            start = int(stratum_edge(i, x) + 0.5)
            end = int(stratum_edge(i + 1, x) + 0.5) if i + 1 < len(STRATA) else int(deep_foot(x) + 0.5)
            for y in range(start, end):
                ch, fg, bg = earth(i, x, y + 0.5)
                g.put(x, y, ch, fg | (bg << 4))
    # Grass along the top.
    for x in range(80):
        y = int(stratum_edge(0, x) + 0.5)
        g.put(x, y - 1, LOWER, 2)
        if x % 3 == 0:
            g.put(x, y - 2, 250 if x % 2 else 44, 2 if x % 2 else 10)

    # The headframe over the shaft: a wheel on a lattice tower.
    surface = int(stratum_edge(0, 40) + 0.5)
    top = surface - 12
    g.text(38, top, CP437[220] + CP437[223] * 3 + CP437[220], 7)
    g.text(38, top + 1, CP437[223] + CP437[220] + CP437[4] + CP437[220] + CP437[223], 7)
    g.put(40, top + 1, 4, 15)
    tower = [CP437[201] + CP437[205] * 2 + CP437[203] + CP437[205] * 2 + CP437[187]]
    for k in range(4):
        tower += [CP437[186] + "  " + CP437[186] + "  " + CP437[186],
                  CP437[204] + CP437[205] * 2 + CP437[206] + CP437[205] * 2 + CP437[185]]
    for dy, line in enumerate(tower):
        g.text(37, top + 2 + dy, line, 7)
    g.text(33, surface - 1, CP437[205] * 4 + CP437[202] + CP437[205] * 2 + CP437[202] + CP437[205] * 2 + CP437[202]
           + CP437[205] * 4, 7)

    # The shaft: black, with a ladder, from the surface down to the cave.
    for y in range(surface, CAVE_TOP + 2):
        g.put(shaft[0], y, RIGHT, 8)
        g.put(shaft[1], y, LEFT, 8)
        for x in range(shaft[0] + 1, shaft[1]):
            g.put(x, y, 32, 0)
        rung = y % 2 == 0
        g.put(39, y, 199 if rung else 186, 7)
        g.put(40, y, 196 if rung else 32, 8)
        g.put(41, y, 182 if rung else 186, 7)

    # Depth marks on the left, every fifty rows.
    for depth in range(50, rows, 50):
        if CAVE_TOP <= depth <= CAVE_BOTTOM:
            continue
        g.text(0, depth, f"{CP437[196] * 3} {depth} m ", 15 | (ground(g, 0, depth) << 4))

    # Finds in the earth: a bone, an ammonite, crystals.
    g.text(12, 38, CP437[220] + CP437[223] * 5 + CP437[220], 15)
    g.text(12, 39, CP437[223] + " " * 5 + CP437[223], 15)
    g.label(10, 41, " an old bone ", 15, 7)
    # The ammonite: a spiral, its radius growing by 2.4 pixels a turn,
    # traced in half-block pixels.
    shell = Pixels(80, rows)
    for step in range(0, 1100):
        turn = step / 400.0
        radius = 0.8 + 2.4 * turn
        angle = turn * 2 * math.pi
        shell.set(int(63.5 + radius * math.cos(angle)), int(2 * 71 + radius * math.sin(angle)), 12)
    overlay(g, shell)
    g.label(57, 75, " an ammonite ", 12, 7)
    for x, y in ((9, 120), (12, 122), (15, 119), (66, 133), (70, 131), (63, 160), (20, 165)):
        g.put(x, y, 4, 11 | (ground(g, x, y) << 4))

    # The cave: a hollow with a rounded roof and floor, stalactites from
    # its roof and stalagmites from its floor, across the page's end.
    for x in range(80):
        roof = CAVE_TOP + 3 - 3 * math.cos((x - 40) / 26.0)
        floor = CAVE_BOTTOM - 3 + 3 * math.cos((x - 40) / 30.0)
        for y in range(int(roof), int(floor) + 1):
            g.put(x, y, 32, 0)
        g.put(x, int(roof) - 1, UPPER, 8)
        g.put(x, int(floor) + 1, LOWER, 8)
    for x, length in ((6, 4), (13, 2), (22, 5), (29, 3), (51, 4), (58, 2), (66, 6), (74, 3)):
        roof = int(CAVE_TOP + 3 - 3 * math.cos((x - 40) / 26.0))
        for k in range(length):
            g.put(x, roof + k, FULL if k < length - 1 else UPPER, 7 if k % 2 else 8)
    for x, length in ((9, 2), (18, 3), (35, 2), (47, 3), (62, 4), (70, 2)):
        floor = int(CAVE_BOTTOM - 3 + 3 * math.cos((x - 40) / 30.0))
        for k in range(length):
            g.put(x, floor - k, FULL if k < length - 1 else LOWER, 8)
    # A lamp at the foot of the ladder and the sign of the page's end.
    # The ladder goes on down through the hollow to its floor, with a lamp.
    for y in range(CAVE_TOP + 2, CAVE_BOTTOM - 1):
        if g.empty(39, y) and g.empty(41, y):
            rung = y % 2 == 0
            g.put(39, y, 199 if rung else 186, 7)
            g.put(40, y, 196 if rung else 32, 8)
            g.put(41, y, 182 if rung else 186, 7)
    g.text(43, 195, CP437[15], 14)
    sign = [[("t", 14), ("he viewer's page ends a little way down,", 7)],
            [("a", 14), ("t row 205: ", 7), ("--full", 14), (" draws the rest.", 7)]]
    inner = 2 + max(sum(len(s) for s, _ in line) for line in sign) + 2
    g.runs(10, 196, [(CP437[218] + CP437[196] * inner + CP437[191], 6)])
    for k, line in enumerate(sign):
        x = g.runs(10, 197 + k, [(CP437[179] + "  ", 6)] + line)
        g.text(x, 197 + k, " " * (10 + inner + 1 - x), 7)
        g.put(10 + inner + 1, 197 + k, 179, 6)
    g.runs(10, 199, [(CP437[192] + CP437[196] * inner + CP437[217], 6)])
    # Row 205 holds only 64 cells of the page: the mark of its end stays in them.
    for x in range(2, 62, 2):
        g.put(x, 204, 250, 8)
    g.runs(24, 204, [(" row 205 ", 7)])
    g.runs(10, 206, [("b", 14), ("elow the page: the way on down, for ", 7), ("--full", 14), (" only", 7)])

    # Below: a hollow of fire over the molten core, tongues of heat rising
    # from it; the core's heat flows in slow bands.
    lava = 300
    fire = Grid(lava - DEEP_FOOT + 4, 80)
    flames(fire, fire.rows - 1, fire.rows)
    for y in range(fire.rows):
        for x in range(80):
            if not fire.empty(x, y) and g.empty(x, DEEP_FOOT - 3 + y):
                g.put(x, DEEP_FOOT - 3 + y, *fire.get(x, y))
    for y in range(lava, rows - 1):
        for x in range(80):
            heat = 0.78 + 0.22 * math.sin(x / 6.0 + 2.2 * math.sin((y - lava) / 3.0 + x / 17.0))
            heat -= 0.02 * (y - lava)
            ch, fg, bg = FLAME[min(len(FLAME) - 1, int(heat * len(FLAME)))]
            g.put(x, y, ch, fg | (bg << 4))
    # The group's monogram in the core, cut out in black with a red outline.
    px = Pixels(80, 10)
    mono = text_block(LOGO, "ZL", 2)
    px.bitmap(40 - len(mono[0]) // 2, 2, mono, lambda dx, dy: 0)
    px.outline(4, inside=lambda v: v == 0)
    px.draw(g, 0, 300)
    g.runs(0, rows - 1, [(" ", 0x40), ("the core. ", 0x4F), ("d", 0x4E), ("escent by ", 0x4C), ("s", 0x4E),
                         ("able", 0x4C), (" ", 0x40)])
    return g


def block_text(word, gap=1):
    """A word in the SMALL letters as plain text: each cell an upper, lower
    or full block or a space (for files without colours)."""
    rows = text_block(SMALL, word, gap)
    out = []
    for r in range(0, len(rows), 2):
        line = ""
        for x in range(len(rows[0])):
            top, bot = rows[r][x] == "#", rows[r + 1][x] == "#"
            line += CP437[FULL if top and bot else UPPER if top else LOWER if bot else 32]
        out.append(line)
    return out


def boxed(lines, width, left="", edge=(CP437[186], CP437[186])):
    """Each line padded to width between the two edge characters."""
    for s in lines:
        assert len(s) <= width, s
    return [left + edge[0] + s.ljust(width) + edge[1] for s in lines]


def rule(width, left, l, fill, r, title=""):
    """A border row, with a title in a tab when given."""
    if not title:
        return left + l + fill * width + r
    tab = CP437[181] + " " + title + " " + CP437[198]
    return left + l + fill * 3 + tab + fill * (width - 3 - len(tab)) + r


CONTENTS = [
    ("ZLINTRO.ANS", "the intro: logo, welcome, fire", "ember"),
    ("DESCENT.ANS", "down to the core, 320 rows", "sable"),
    ("SUNDOWN.ANS", "a sunset in ice colours", "sable"),
    ("ECLIPSE.ANS", "an eclipse, for 8 pixel fonts", "ember"),
    ("NIGHTFAL.ANS", "a city at night, 240 rows", "sable"),
    ("SHORT.ANS", "greetings on one screen", "ember"),
    ("MUSIC\\PLASMA.ANS", "a colour study in shades", "ember"),
    ("EMBER.RAD", "ember, a tune", "tarn"),
    ("MUSIC\\ORBIT.RAD", "orbit, a tune", "tarn"),
    ("members.asc", "who we are", ""),
]


def nfo():
    """The pack's info file: plain code page 437 text (no colours, no
    SAUCE), the group's name in block letters over a double frame with
    titled sections."""
    w, pad = 73, "  "
    dash = CP437[196]
    lines = [""]
    for row in block_text("zephyrlancers"):
        lines.append(" " + row)
    lines.append(" " + " " * 50 + "art pack one " + CP437[250] + " dec 1996")
    lines.append(rule(w, pad, CP437[201], CP437[205], CP437[187], "release"))
    lines += boxed(["", "  the first pack of the zephyrlancers: new ansi from our artists,",
                    "  two tunes for the pack viewer, and the viewer itself.", ""], w, pad)
    lines.append(rule(w, pad, CP437[204], CP437[205], CP437[185], "contents"))
    lines += boxed([""], w, pad)
    lines += boxed(["  " + "file".ljust(18) + CP437[179] + " " + "what".ljust(33) + CP437[179] + " by"], w, pad)
    lines += boxed(["  " + dash * 18 + CP437[197] + dash * 34 + CP437[197] + dash * (w - 2 - 18 - 1 - 34 - 1 - 2)],
                   w, pad)
    for name, what, who in CONTENTS:
        lines += boxed(["  " + name.ljust(18) + CP437[179] + " " + what.ljust(33) + CP437[179] + " " + who], w, pad)
    lines += boxed([""], w, pad)
    lines.append(rule(w, pad, CP437[204], CP437[205], CP437[185], "members"))
    lines += boxed(["", "  ember " + CP437[250] * 6 + " ansi, logos        quill " + CP437[250] * 6 + " code",
                    "  sable " + CP437[250] * 6 + " ansi               tarn  " + CP437[250] * 6 + " music", ""], w, pad)
    lines.append(rule(w, pad, CP437[204], CP437[205], CP437[185], "viewing"))
    lines += boxed(["", "  run the viewer in this folder. the cursor keys scroll a long piece,",
                    "  enter plays a tune. sundown wants ice colours, eclipse a font",
                    "  8 pixels wide; their sauce records say so.", ""], w, pad)
    lines.append(rule(w, pad, CP437[204], CP437[205], CP437[185], "join"))
    lines += boxed(["", "  we are looking for artists and coders: run the application form.", ""], w, pad)
    lines.append(rule(w, pad, CP437[200], CP437[205], CP437[188]))
    lines.append(" " * 56 + CP437[254] + " zl " + CP437[254] + " 1996 " + CP437[254])
    lines.append("")
    assert all(len(s) <= 79 for s in lines)
    return ("\r\n".join(lines) + "\r\n").encode("cp437")


def diz():
    """The pack's FILE_ID.DIZ: 10 lines of 45 columns, plain text, as a board
    lists it (no SAUCE: a board shows the file as it is)."""
    w = 43
    lines = [CP437[213] + CP437[205] * w + CP437[184]]
    for row in block_text("zl pack"):
        lines.append(CP437[179] + ("  " + row).ljust(w) + CP437[179])
    lines.append(CP437[198] + CP437[205] * w + CP437[181])
    for s in (" zephyrlancers " + CP437[254] + " art pack one " + CP437[254] + " 12/96",
              " 7 ansi (intro, 320-row descent, ice and",
              " 8px pieces) " + CP437[250] + " 2 rad tunes " + CP437[250] + " pack viewer",
              " art ember+sable " + CP437[250] + " music tarn " + CP437[250] + " code quill"):
        lines.append(CP437[179] + s.ljust(w) + CP437[179])
    lines.append(CP437[212] + CP437[205] * w + CP437[190])
    assert len(lines) == 10 and all(len(s) == 45 for s in lines), [len(s) for s in lines]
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
        ("DESCENT.ANS", descent(), ("descent", "sable", (
            "320 rows: the viewer's page shows rows 1 to 205, the cave;",
            "--full draws the whole way down to the core."))),
        ("ECLIPSE.ANS", eclipse(), ("eclipse", "ember", (
            "drawn for letters 8 pixels apart: the shade blocks of the",
            "corona join up only without the ninth column."), SPACING_8 | ASPECT_LEGACY)),
        ("SUNDOWN.ANS", sundown(), ("sundown", "sable", (
            "drawn in ice colours: attribute bit 7 is a bright background.",
            "without them its backgrounds blink."), ICE | SPACING_9 | ASPECT_LEGACY)),
        ("MUSIC/PLASMA.ANS", plasma(), ("plasma", "ember", ())),
    ):
        art = to_ansi(grid)
        if meta:
            flags = meta[3] if len(meta) > 3 else SPACING_9 | ASPECT_LEGACY
            art += sauce(meta[0], meta[1], "zephyrlancers", len(art), grid.rows, meta[2], flags=flags)
        write(rel, art)
    write("ZL-PACK.NFO", nfo())
    write("FILE_ID.DIZ", diz())
    write("members.asc", members())


if __name__ == "__main__":
    main()
