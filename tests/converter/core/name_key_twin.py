"""Finds names that share a name key with a given name, for tests of key collisions.

A name key is the CRC-32 register after the name's bytes (start 0xFFFFFFFF, no final inversion).
The register can be run backwards a byte at a time, so a meet in the middle over three letters
forward from a prefix and three backward from the wanted key finds names of the form
prefix + six letters. Usage: name_key_twin.py NAME PREFIX [COUNT]"""
import sys
import zlib

LETTERS = b"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def table():
    rows = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        rows.append(c)
    return rows


TABLE = table()
BY_TOP = {row >> 24: i for i, row in enumerate(TABLE)}


def key(name):
    return zlib.crc32(name) ^ 0xFFFFFFFF


def forward(state, byte):
    return (state >> 8) ^ TABLE[(state ^ byte) & 0xFF]


def backward(state, byte):
    index = BY_TOP[state >> 24]
    return (((state ^ TABLE[index]) & 0xFFFFFF) << 8) | (index ^ byte)


def twins(name, prefix, count):
    wanted = key(name)
    start = key(prefix)
    ahead = {}
    for a in LETTERS:
        sa = forward(start, a)
        for b in LETTERS:
            sb = forward(sa, b)
            for c in LETTERS:
                ahead.setdefault(forward(sb, c), bytes([a, b, c]))
    found = []
    for f in LETTERS:
        sf = backward(wanted, f)
        for e in LETTERS:
            se = backward(sf, e)
            for d in LETTERS:
                middle = ahead.get(backward(se, d))
                if middle is not None:
                    twin = prefix + middle + bytes([d, e, f])
                    if twin != name:
                        found.append(twin)
                        if len(found) == count:
                            return found
    return found


if __name__ == "__main__":
    name, prefix = sys.argv[1].encode(), sys.argv[2].encode()
    for twin in twins(name, prefix, int(sys.argv[3]) if len(sys.argv) > 3 else 1):
        assert key(twin) == key(name)
        print("%s %s 0x%08X" % (name.decode(), twin.decode(), key(name)))
