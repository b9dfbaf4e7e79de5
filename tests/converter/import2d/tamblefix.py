#!/usr/bin/env python3
"""Writes files of the texture-sharing map tool byte by byte, and checks which texture the
converted maps draw with.

    tamblefix.py make OUTDIR
        OUTDIR/shared.tmb: a RIFF "TMBL" file ("path", "Mhdr" version 5, LIST "dbse") holding
        the textures "Tiles" (uniqueifier 7), "Tiles_000" (9) and "Own" (3), and the maps
        "MapA" and "MapB" (texture name "Tiles", uniqueifier 9) and "MapC" ("Own", 3).
        OUTDIR/notmbl.tmb: the same with the form type "MAPS".
        OUTDIR/orphan.tmb: a map whose uniqueifier (5) no texture carries.
        OUTDIR/overlong.tmb, swallow.tmb, short.tmb, overlist.tmb: shared.tmb damaged: the
        first element's chunk states 1 GB; it states the bytes of the second element as well;
        it states 8 bytes fewer than its element holds; the LIST states more than the form holds.
        OUTDIR/cutheader.tmb, noid.tmb: shared.tmb with 4 bytes of a chunk header, and 8 zero
        bytes, after its last element.
    tamblefix.py check ZEL
        Prints, per map, "MAP -> TEXTURE LOW..HIGH": the public texture record its Map.pTextures
        points at, and its lowest and highest cell (the fixture's cells stand at 0, 1, 2 and 3).
    tamblefix.py read TMB
        Reads a texture-sharing file on its own, every byte accounted for, and prints its
        top-level chunks, its path chunk and one line per element; any damage or left-over byte
        ends it with a message and exit status 1.
"""
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "core"))
from zel_reader import Zel, key  # noqa: E402

# CRendMap: table pointer, pFOWBuffer, iFOWStride, then Map: MaxZheight and MinZheight at 36
# and 40, pTextures at 56.
MAP_HEIGHTS = 12 + 36
MAP_TEXTURES = 12 + 56
TEXTURES = ["Tiles", "Tiles_000", "Own"]
MAPS = ["MapA", "MapB", "MapC"]


def chunk(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def text(value):
    raw = value.encode("latin-1") + b"\0"
    return raw + (b"\0" if len(raw) & 1 else b"")


def byte(value):
    return bytes([value, 0])  # a byte field carries the chunk file's pad byte


def element(class_name, version, body):
    return chunk(b"dbel", struct.pack("<I", key(class_name)) + text(class_name) + struct.pack("<I", version) + body)


def texture(label, uniqueifier):
    width = height = 4
    pixel_format = struct.pack("<5I", 16, 0xF800, 0x07E0, 0x001F, 0) + bytes(256)
    modifiers = bytes([0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0])
    pixels = bytes([uniqueifier * 20, 40, 200, 255]) * (width * height)
    body = (text(label) + byte(1) + text("") + struct.pack("<I", uniqueifier) + pixel_format + modifiers +
            struct.pack("<3I", 0, height, width) + pixels)
    return element("CTambleTexture", 5, body)


def tamble_map(label, texture_name, uniqueifier):
    width = height = 2
    body = text(label) + struct.pack("<IIffffII", height, width, 4.0, 0.0, 0.0, 0.0, uniqueifier, 1)
    body += byte(0) + struct.pack("<I", 255) + text("") + text(texture_name)
    body += struct.pack("<I", 0) + byte(0) + struct.pack("<I", 0)
    layer = struct.pack("<IBBH4f", 0, 0, 0, 0, 0.0, 0.0, 1.0, 1.0)
    for i in range(width * height):
        body += struct.pack("<f", float(i)) + layer + layer + struct.pack("<HHIIHH", 0, 0, 0, 0, 0, 0)
    return element("CTambleMap", 12, body)


def tmbl(elements, form=b"TMBL", list_extra=0, tail=b""):
    # A written file carries 0 in the word after the strings; the tool's own may not.
    path = text("maps") + text("tiles") + text("shared") + struct.pack("<I", 7) + bytes(range(1, 9))
    body = form + chunk(b"path", path) + chunk(b"Mhdr", struct.pack("<I", 5))
    elements = b"".join(elements) + tail
    body += b"LIST" + struct.pack("<I", 4 + len(elements) + list_extra) + b"dbse" + elements
    return b"RIFF" + struct.pack("<I", len(body)) + body


def restate(element, size):
    return element[:4] + struct.pack("<I", size) + element[8:]


def make(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    elements = [texture("Tiles", 7), texture("Tiles_000", 9), texture("Own", 3),
                tamble_map("MapA", "Tiles", 9), tamble_map("MapB", "Tiles", 9), tamble_map("MapC", "Own", 3)]
    (out / "shared.tmb").write_bytes(tmbl(elements))
    (out / "notmbl.tmb").write_bytes(tmbl(elements, form=b"MAPS"))
    (out / "orphan.tmb").write_bytes(tmbl([texture("Tiles", 7), tamble_map("Lost", "Tiles", 5)]))
    first, rest = elements[0], elements[1:]
    held = len(first) - 8
    (out / "overlong.tmb").write_bytes(tmbl([restate(first, 1 << 30)] + rest))
    (out / "swallow.tmb").write_bytes(tmbl([restate(first, held + len(rest[0]))] + rest))
    (out / "short.tmb").write_bytes(tmbl([restate(first, held - 8)] + rest))
    (out / "overlist.tmb").write_bytes(tmbl(elements, list_extra=64))
    (out / "cutheader.tmb").write_bytes(tmbl(elements, tail=b"dbel"))
    (out / "noid.tmb").write_bytes(tmbl(elements, tail=bytes(8)))


class Reader:
    """One chunk's bytes, read front to back; reading past the end, or leaving bytes, fails."""

    def __init__(self, data, what):
        self.data, self.at, self.what = data, 0, what

    def take(self, count):
        if self.at + count > len(self.data):
            fail("%s: %d bytes wanted at %d of %d" % (self.what, count, self.at, len(self.data)))
        part = self.data[self.at:self.at + count]
        self.at += count
        return part

    def words(self, form):
        return struct.unpack("<" + form, self.take(struct.calcsize("<" + form)))

    def byte(self):
        value, pad = self.take(2)
        if pad:
            fail("%s: a byte field's pad byte is %d" % (self.what, pad))
        return value

    def text(self):
        end = self.data.find(b"\0", self.at)
        if end < 0:
            fail("%s: a string without its NUL" % self.what)
        raw = self.take(end + 1 - self.at)
        if len(raw) & 1 and self.take(1) != b"\0":
            fail("%s: a string's pad byte is not 0" % self.what)
        return raw[:-1].decode("latin-1")

    def done(self):
        if self.at != len(self.data):
            fail("%s: %d bytes left over" % (self.what, len(self.data) - self.at))


def fail(message):
    print(message)
    sys.exit(1)


def sub_chunks(data, what):
    """The chunks of a body: (id, body) in order, sizes and pad bytes checked."""
    at, found = 0, []
    while at < len(data):
        if at + 8 > len(data):
            fail("%s: a chunk header cut off at %d" % (what, at))
        cid, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = data[at + 8:at + 8 + size]
        if len(body) != size:
            fail("%s: chunk %r states %d bytes, %d remain" % (what, cid, size, len(body)))
        at += 8 + size
        if size & 1:
            if data[at:at + 1] != b"\0":
                fail("%s: chunk %r lacks its pad byte" % (what, cid))
            at += 1
        found.append((cid.decode("latin-1"), body))
    return found


def read_texture(r, version):
    r.byte()
    r.text()
    uniqueifier = r.words("I")[0] if version >= 5 else 0
    r.take(20 + 256 + 12)
    _, height, width = r.words("3I")
    pixels = r.take(width * height * 4)
    return "texture uniqueifier %d %dx%d pixels %08x" % (uniqueifier, width, height, zlib_crc(pixels))


def read_map(r, version):
    if version != 12:
        fail("a map of record version %d" % version)
    height, width, _tile, _x, _y, _z, uniqueifier, _viewport = r.words("IIffffII")
    r.byte()
    r.words("I")
    r.text()
    texture_name = r.text()
    strings = [r.text() for _ in range(r.words("I")[0])]
    r.byte()
    r.take(24 * r.words("I")[0])
    heights = []
    for _ in range(width * height):
        heights.append(r.words("f")[0])
        r.take(24 + 24 + 2 + 2 + 4 + 4 + 2 + 2)
    return "map %dx%d texture %s uniqueifier %d strings %s heights %s" % (
        width, height, texture_name, uniqueifier, strings, ",".join("%g" % h for h in heights))


def zlib_crc(data):
    import zlib
    return zlib.crc32(data)


def read(path):
    data = Path(path).read_bytes()
    if data[:4] != b"RIFF" or data[8:12] != b"TMBL":
        fail("not a RIFF form TMBL")
    size = struct.unpack_from("<I", data, 4)[0]
    if 8 + size + (size & 1) != len(data):
        fail("the form states %d bytes in a file of %d" % (size, len(data)))
    tops = sub_chunks(data[12:8 + size], "form")
    print("chunks " + " ".join(cid + ("/" + body[:4].decode("latin-1") if cid == "LIST" else "")
                               for cid, body in tops))
    for cid, body in tops:
        if cid == "path":
            r = Reader(body, "path")
            paths = [r.text() for _ in range(3)]
            word = r.words("I")[0]
            header = r.take(8)
            r.done()
            print("path %s word %d header %s" % ("|".join(paths), word, header.hex()))
        elif cid == "LIST" and body[:4] == b"dbse":
            for eid, element in sub_chunks(body[4:], "dbse"):
                if eid != "dbel":
                    fail("a %r chunk among the elements" % eid)
                r = Reader(element, "dbel")
                type_id = r.words("I")[0]
                class_name = r.text()
                if type_id != key(class_name):
                    fail("%s: type id %08x is not its name key" % (class_name, type_id))
                version = r.words("I")[0]
                label = r.text()
                readers = {"CTambleTexture": read_texture, "CdbTexture": read_texture,
                           "CTambleMap": read_map, "CdbBackground": read_map}
                if class_name not in readers:
                    fail("an element of class %s" % class_name)
                line = readers[class_name](r, version)
                r.done()
                print("%s %s v%d %s" % (class_name, label, version, line))


def check(path):
    zel = Zel(path)
    names = {zel.public(t): t for t in TEXTURES if key(t) in zel.publics}
    for label in MAPS:
        target = zel.pointer(zel.public(label) + MAP_TEXTURES)
        high, low = zel.read(zel.public(label) + MAP_HEIGHTS, "ff")
        print("%s -> %s %g..%g" % (label, names.get(target, target), low, high))


if __name__ == "__main__":
    {"make": make, "check": check, "read": read}[sys.argv[1]](sys.argv[2])
