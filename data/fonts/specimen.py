#!/usr/bin/env python3
"""Draws a specimen sheet of a text bitmap font (see FORMAT.md) as a PNG: the
256 glyphs in a chart, then lines of text and frames drawn from the box,
block and shade characters in adjacent cells the way the VGA shows them
(9 pixels wide, column 9 repeating column 8 for codes 192 to 223), so any
seam between cells shows.

  python3 data/fonts/specimen.py FONT.txt OUT.png [SCALE]

Needs ImageMagick's `convert` for the PNG step.
"""
import os
import subprocess
import sys
import tempfile


def read_font(path):
    height, glyphs, current = None, {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split(";")[0].strip()
            if not line:
                continue
            if line.startswith("height"):
                height = int(line.split()[1])
            elif line.startswith("glyph"):
                current = int(line.split()[1])
                glyphs[current] = []
            else:
                glyphs[current].append(int(line.replace("X", "#").replace("#", "1").replace(".", "0"), 2))
    return height, glyphs


def cp437(text):
    return list(text.encode("cp437", errors="replace"))


def sample_lines():
    lines = []
    # A double frame with a single inner frame, mixed joins on its edges.
    lines.append([201] + [205] * 12 + [209] + [205] * 12 + [203] + [205] * 12 + [187])
    lines.append([186] + cp437(" single/double") [:12] + [179] + cp437(" mixed joins ")[:12] + [186] + [176] * 4 + [177] * 4 + [178] * 4 + [186])
    lines.append([199] + [196] * 12 + [197] + [196] * 12 + [182] + [219] * 4 + [223] * 4 + [220] * 4 + [186])
    lines.append([186] + cp437(" ") * 12 + [179] + cp437(" ") * 12 + [186] + [221] * 6 + [222] * 6 + [186])
    lines.append([204] + [205] * 12 + [216] + [205] * 12 + [206] + [205] * 12 + [185])
    lines.append([186] + [214] + [196] * 10 + [183] + [179] + [213] + [205] * 10 + [184] + [186] + cp437(" ") * 12 + [186])
    lines.append([186] + [211] + [196] * 10 + [189] + [179] + [212] + [205] * 10 + [190] + [186] + cp437(" ") * 12 + [186])
    lines.append([200] + [205] * 12 + [207] + [205] * 12 + [202] + [205] * 12 + [188])
    sp = [32]
    # Four small grids: single, double, double verticals on single lines and
    # single verticals on double lines.
    kinds = [
        (218, 196, 194, 191, 179, 195, 197, 180, 192, 193, 217),
        (201, 205, 203, 187, 186, 204, 206, 185, 200, 202, 188),
        (214, 196, 210, 183, 186, 199, 215, 182, 211, 208, 189),
        (213, 205, 209, 184, 179, 198, 216, 181, 212, 207, 190),
    ]
    grid = [[], [], [], [], []]
    for tl, h, tt, tr, v, lt, x, rt, bl, bt, br in kinds:
        grid[0] += [tl] + [h] * 5 + [tt] + [h] * 5 + [tr] + sp
        grid[1] += [v] + sp * 5 + [v] + sp * 5 + [v] + sp
        grid[2] += [lt] + [h] * 5 + [x] + [h] * 5 + [rt] + sp
        grid[3] += [v] + sp * 5 + [v] + sp * 5 + [v] + sp
        grid[4] += [bl] + [h] * 5 + [bt] + [h] * 5 + [br] + sp
    lines += grid
    lines.append([])
    lines.append(cp437("The quick brown fox jumps over the lazy dog."))
    lines.append(cp437("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG!"))
    lines.append(cp437("0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"))
    lines.append(cp437("which area do you wish to apply for? [ bbs site ]"))
    lines.append(cp437("Çüéâäàåçêëèïîì ÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ áíóúñÑªº¿⌐¬½¼¡«»"))
    lines.append(cp437("αßΓπΣσµτΦΘΩδ∞φε∩ ≡±≥≤÷≈°∙·√ⁿ²■ ⌠ ") + [1, 2, 3, 4, 5, 6, 14, 15, 16, 17, 24, 25, 26, 27, 30, 31, 127])
    lines.append(cp437("              ⌡ "))
    lines.append([220] * 6 + [32] + [219, 219, 223, 223, 219, 219] + [32] + [178, 177, 176] + [32] + [219] * 3 + [220] * 3 + [223] * 3)
    return lines


def render(height, glyphs, scale):
    cell_w, gap = 9, 3
    chart_w = 16 * (cell_w + gap) + gap
    lines = sample_lines()
    width = max(chart_w, 80 * cell_w + 2 * gap)
    chart_h = 16 * (height + gap) + gap
    text_h = len(lines) * height + 2 * gap
    total_h = chart_h + text_h
    fg, bg, paper = (170, 170, 170), (0, 0, 0), (40, 40, 60)
    img = [[paper] * width for _ in range(total_h)]

    def draw(code, x0, y0, colour=fg):
        for y in range(height):
            bits = glyphs[code][y]
            for x in range(9):
                if x < 8:
                    on = bits & (0x80 >> x)
                else:
                    on = (bits & 1) if 192 <= code <= 223 else 0
                img[y0 + y][x0 + x] = colour if on else bg

    for code in range(256):
        cx, cy = code % 16, code // 16
        draw(code, gap + cx * (cell_w + gap), gap + cy * (height + gap))
    y0 = chart_h + gap
    for row, codes in enumerate(lines):
        for col in range(80):
            code = codes[col] if col < len(codes) else 32
            draw(code, gap + col * cell_w, y0 + row * height, (255, 255, 255) if codes and codes[0] < 128 else fg)
    out = bytearray(f"P6 {width * scale} {total_h * scale} 255\n".encode())
    for row in img:
        line = bytearray()
        for p in row:
            line += bytes(p) * scale
        out += bytes(line) * scale
    return bytes(out)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    height, glyphs = read_font(sys.argv[1])
    scale = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    with tempfile.NamedTemporaryFile(suffix=".ppm", delete=False) as f:
        f.write(render(height, glyphs, scale))
        ppm = f.name
    try:
        subprocess.run(["convert", ppm, sys.argv[2]], check=True)
    finally:
        os.unlink(ppm)


if __name__ == "__main__":
    main()
