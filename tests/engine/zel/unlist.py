#!/usr/bin/env python3
"""Writes a copy of a packed data file whose type tables list no record of the named classes, as
files that store those records plain lay them out: every other byte stays where it was, so each
record keeps its place and each pointer its fixup. Works on compressed files too: the type table
is never compressed.

usage: unlist.py IN OUT CLASS..."""
import struct
import sys
import zlib


def key(name):
    return zlib.crc32(name.encode("latin-1")) ^ 0xFFFFFFFF


def chunk(cid, payload):
    return cid + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) & 1 else b"")


def unlisted_block(data, start, end, keys):
    """The chunks of a platform block from start to end, its "TYPE" table without the keys."""
    out = b""
    while start + 8 <= end:
        cid, size = struct.unpack_from("<4sI", data, start)
        body = data[start + 8:start + 8 + size]
        if cid == b"TYPE":
            count = struct.unpack_from("<I", body)[0]
            pairs = [body[4 + 8 * i:12 + 8 * i] for i in range(count)]
            kept = [p for p in pairs if struct.unpack_from("<I", p)[0] not in keys]
            body = struct.pack("<I", len(kept)) + b"".join(kept)
        out += chunk(cid, body)
        start += 8 + size + (size & 1)
    return out


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: unlist.py IN OUT CLASS...")
    data = open(sys.argv[1], "rb").read()
    if data[0:4] != b"RIFF" or data[8:12] != b"ZEL2":
        sys.exit(sys.argv[1] + ": not a packed data file")
    keys = {key(name) for name in sys.argv[3:]}
    blocks = b""
    at = 12
    while at + 8 <= len(data):
        cid, size = struct.unpack_from("<4sI", data, at)
        if cid == b"LIST":
            inner = data[at + 8:at + 12] + unlisted_block(data, at + 12, at + 8 + size, keys)
            blocks += chunk(cid, inner)
        else:
            blocks += chunk(cid, data[at + 8:at + 8 + size])
        at += 8 + size + (size & 1)
    with open(sys.argv[2], "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + len(blocks)) + b"ZEL2" + blocks)


if __name__ == "__main__":
    main()
