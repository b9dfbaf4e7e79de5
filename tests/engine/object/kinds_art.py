#!/usr/bin/env python3
"""Writes "blip.wav", a few milliseconds of a quiet tone (22,050 Hz 16-bit mono), into a folder:
the sound of the kinds-of-value levels (kinds.rhu, kindsagain.rhu).

usage: kinds_art.py FOLDER"""
import math
import os
import struct
import sys
import wave


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: kinds_art.py FOLDER")
    os.makedirs(sys.argv[1], exist_ok=True)
    with wave.open(os.path.join(sys.argv[1], "blip.wav"), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(22050)
        out.writeframes(b"".join(struct.pack("<h", int(2000 * math.sin(i / 8.0))) for i in range(256)))


if __name__ == "__main__":
    main()
