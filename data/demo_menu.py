#!/usr/bin/env python3
"""Writes the demo menu's art into the given folder, with "menu.rhu", the script that converts it
into "menu.zel" (which master.rhu loads with LoadZel):
- "menu_font.tga", the strip of the font "MenuText": a hand-drawn 5 by 7 pixel font (capitals,
  digits and a little punctuation; small letters drawn as the capitals) at twice its size, one
  10 by 14 cell a character, white glyphs on clear cells between magenta columns, codes 33 ("!")
  to 122 ("z"), a code without a glyph a one-column red mark;
- "menu_panel.tga", a 4 by 4 white panel whose point is its top left corner, which the sprites
  "MenuButton" (200 by 36), "MenuButtonWide" (240 by 36, for the difficulty choice, whose
  longest text is wider than a button) and "MenuBanner" (400 by 60) scale up: plain panels the
  menu tints with its colours.
Both are pictures with the marks the converter's Font and Sprite commands read: on a blue
control background, the top left pixel gives the bound colour, which frames the picture (for a
font: fills the strip between its characters).

Usage: demo_menu.py OUTDIR
"""
import struct
import sys
from pathlib import Path

GLYPHS = {
    "A": ".###.|#...#|#...#|#####|#...#|#...#|#...#", "B": "####.|#...#|#...#|####.|#...#|#...#|####.",
    "C": ".###.|#...#|#....|#....|#....|#...#|.###.", "D": "####.|#...#|#...#|#...#|#...#|#...#|####.",
    "E": "#####|#....|#....|####.|#....|#....|#####", "F": "#####|#....|#....|####.|#....|#....|#....",
    "G": ".###.|#...#|#....|#.###|#...#|#...#|.####", "H": "#...#|#...#|#...#|#####|#...#|#...#|#...#",
    "I": ".###.|..#..|..#..|..#..|..#..|..#..|.###.", "J": "..###|...#.|...#.|...#.|...#.|#..#.|.##..",
    "K": "#...#|#..#.|#.#..|##...|#.#..|#..#.|#...#", "L": "#....|#....|#....|#....|#....|#....|#####",
    "M": "#...#|##.##|#.#.#|#.#.#|#...#|#...#|#...#", "N": "#...#|##..#|#.#.#|#..##|#...#|#...#|#...#",
    "O": ".###.|#...#|#...#|#...#|#...#|#...#|.###.", "P": "####.|#...#|#...#|####.|#....|#....|#....",
    "Q": ".###.|#...#|#...#|#...#|#.#.#|#..#.|.##.#", "R": "####.|#...#|#...#|####.|#.#..|#..#.|#...#",
    "S": ".####|#....|#....|.###.|....#|....#|####.", "T": "#####|..#..|..#..|..#..|..#..|..#..|..#..",
    "U": "#...#|#...#|#...#|#...#|#...#|#...#|.###.", "V": "#...#|#...#|#...#|#...#|#...#|.#.#.|..#..",
    "W": "#...#|#...#|#...#|#.#.#|#.#.#|##.##|#...#", "X": "#...#|#...#|.#.#.|..#..|.#.#.|#...#|#...#",
    "Y": "#...#|#...#|.#.#.|..#..|..#..|..#..|..#..", "Z": "#####|....#|...#.|..#..|.#...|#....|#####",
    "0": ".###.|#...#|#..##|#.#.#|##..#|#...#|.###.", "1": "..#..|.##..|..#..|..#..|..#..|..#..|.###.",
    "2": ".###.|#...#|....#|...#.|..#..|.#...|#####", "3": "####.|....#|....#|.###.|....#|....#|####.",
    "4": "...#.|..##.|.#.#.|#..#.|#####|...#.|...#.", "5": "#####|#....|####.|....#|....#|#...#|.###.",
    "6": ".###.|#....|#....|####.|#...#|#...#|.###.", "7": "#####|....#|...#.|..#..|.#...|.#...|.#...",
    "8": ".###.|#...#|#...#|.###.|#...#|#...#|.###.", "9": ".###.|#...#|#...#|.####|....#|....#|.###.",
    "-": ".....|.....|.....|#####|.....|.....|.....", ".": ".....|.....|.....|.....|.....|.##..|.##..",
    "!": "..#..|..#..|..#..|..#..|..#..|.....|..#..", ":": ".....|.##..|.##..|.....|.##..|.##..|.....",
    "?": ".###.|#...#|....#|...#.|..#..|.....|..#..", "'": "..#..|..#..|.#...|.....|.....|.....|.....",
}
FIRST, LAST = ord("!"), ord("z")
SCALE = 2  # strip pixels a pixel of the 5 by 7 font
SPACE, KERNING, LEADING = 8, 2, 6  # the engine's line height is the leading and the glyphs' 14
PANEL = 4
PANELS = (("MenuButton", 200, 36), ("MenuButtonWide", 240, 36), ("MenuBanner", 400, 60))

BACKGROUND, BOUND, MARK, POINT = (0, 0, 255, 255), (255, 0, 255, 255), (255, 0, 0, 255), (0, 255, 0, 255)
CLEAR, WHITE = (0, 0, 0, 0), (255, 255, 255, 255)


def tga(rows):
    """An uncompressed 32-bit TGA, rows top-down, of (red, green, blue, alpha) pixels."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, len(rows[0]), len(rows), 32, 8 | 0x20)
    return header + b"".join(bytes((b, g, r, a)) for row in rows for (r, g, b, a) in row)


def glyph_columns(char):
    """The columns of a character's cell, or one mark column for a code without a glyph."""
    glyph = GLYPHS.get(char.upper())
    if glyph is None:
        return [[MARK] * (7 * SCALE)]
    rows = [row for row in glyph.split("|") for _ in range(SCALE)]
    return [[WHITE if row[x // SCALE] == "#" else CLEAR for row in rows] for x in range(5 * SCALE)]


def font_strip():
    """The characters left to right, each followed by a column of the bound colour, inside a
    bound-colour frame one pixel wide on the background."""
    columns = []
    for code in range(FIRST, LAST + 1):
        columns += glyph_columns(chr(code)) + [[BOUND] * (7 * SCALE)]
    width, height = len(columns) + 6, 7 * SCALE + 6
    rows = [[BACKGROUND] * width for _ in range(height)]
    for y in range(2, height - 2):
        for x in range(2, width - 2):
            rows[y][x] = BOUND
    for x, column in enumerate(columns):
        for y, pixel in enumerate(column):
            rows[y + 3][x + 3] = pixel
    rows[0][0] = BOUND
    return tga(rows)


def panel():
    """A white square in a bound-colour frame, with the point's colour key beside the bound
    colour's and two short lines of it right of and below the frame at the square's top row and
    left column: the sprite's point, from which it is drawn, is its top left corner."""
    side = PANEL + 8
    rows = [[BACKGROUND] * side for _ in range(side)]
    rows[0][0], rows[0][1] = BOUND, POINT
    for i in range(3, PANEL + 5):
        rows[3][i] = rows[PANEL + 4][i] = rows[i][3] = rows[i][PANEL + 4] = BOUND
    for y in range(PANEL):
        for x in range(PANEL):
            rows[y + 4][x + 4] = WHITE
    rows[4][PANEL + 5] = rows[4][PANEL + 6] = POINT
    rows[PANEL + 5][4] = rows[PANEL + 6][4] = POINT
    return tga(rows)


def script():
    lines = ["// The demo menu's art, drawn by demo_menu.py: the font and the panels the menus tint.",
             f"Font MenuText menu_font.tga {FIRST} {SPACE} {KERNING} {LEADING} SCREEN ALPHA"]
    for label, width, height in PANELS:
        lines.append(f"Sprite {label} menu_panel.tga ALPHA SCREEN SCALE={width // PANEL},{height // PANEL}")
    return "\n".join(lines) + "\n"


def main(out):
    out.mkdir(parents=True, exist_ok=True)
    (out / "menu_font.tga").write_bytes(font_strip())
    (out / "menu_panel.tga").write_bytes(panel())
    (out / "menu.rhu").write_text(script())


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: demo_menu.py OUTDIR")
    main(Path(sys.argv[1]))
