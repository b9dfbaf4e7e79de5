#!/usr/bin/env python3
"""Gives the editor page's game a look whose label no script can name: "plainpanel.zel", written
with the tests' own packed data writer, which keeps the labels' keys but not their texts, holds
the sprite "PlainPanel" (48 by 24) over "PlainSheet", a white texture "plainpanel.tga" that the
master file converts. The master file's lines that load both are added to its end.

Usage: unnamed_panel.py ZELDIR
"""
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "engine" / "zel"))
import zelfix  # noqa: E402  the tests' own packed data writer

SHEET = 4
WIDTH, HEIGHT = 48, 24


def white_sheet():
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, SHEET, SHEET, 32, 8 | 0x20)
    return header + b"\xff" * (SHEET * SHEET * 4)


def panel_file():
    block = zelfix.Block()
    # SpriteFrame: extents in 1/16 pixel, the whole sheet in 1/4096 of its side.
    frames_at = block.segments[0].add(struct.pack("<HHhhhhhhhh", 0, 0, 0, WIDTH * 16, 0, HEIGHT * 16, 0, 4096, 0,
                                                  4096))
    textures_at = block.segments[0].add(b"\0\0\0\0")
    block.extn.append((zelfix.name_key("PlainSheet"), textures_at))
    # SpriteBatch (a screen sprite at the render's position, one frame over one texture), then
    # CSprite's own: each frame its own box, no animation, no attach points.
    batch = struct.pack("<IHHII", 0x110, 1, 1, 0, 0)
    where = block.record("CSprite", batch + struct.pack("<i4iII", -1, 0, 0, 0, 0, 0, 0), export="PlainPanel")
    block.pointer(where + 4 + 8, textures_at)
    block.pointer(where + 4 + 12, frames_at)
    return zelfix.zel_file([("PCX ", block)])


def main(zel):
    (zel / "plainpanel.tga").write_bytes(white_sheet())
    (zel / "plainpanel.zel").write_bytes(panel_file())
    with open(zel / "master.rhu", "a", newline="\n") as master:
        master.write("\n// A panel whose file keeps no label texts (unnamed_panel.py): its sheet, then it.\n"
                     "Texture PlainSheet plainpanel.tga alpha\nLoadZel plainpanel.zel\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: unnamed_panel.py ZELDIR")
    main(Path(sys.argv[1]))
