"""Writes the field level's art into a folder: "leaf.tga", a 32 by 32 orange leaf with a darker
vein on a fully transparent ground (32-bit TGA, top-down rows). The decal field clamps its
texture, so the transparent border is what keeps a leaf from smearing over the cells round it."""
import math
import os
import struct
import sys


def leaf(size=32):
    pixels = []
    c = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            u, v = (x - c) / (size * 0.45), (y - c) / (size * 0.28)
            if u * u + v * v > 1.0 or x in (0, size - 1) or y in (0, size - 1):
                pixels.append((0, 0, 0, 0))
            elif abs(y - c) < 1.0:
                pixels.append((150, 60, 10, 255))
            else:
                shade = int(40 * math.cos(u * 2.0))
                pixels.append((215 + shade, 110 + shade, 20, 255))
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 32, 8 | 0x20)
    return header + b"".join(bytes((b, g, r, a)) for r, g, b, a in pixels)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    with open(os.path.join(folder, "leaf.tga"), "wb") as out:
        out.write(leaf())


if __name__ == "__main__":
    main()
