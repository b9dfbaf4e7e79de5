#!/usr/bin/env python3
"""Independent check of a converted mesh, written without the converter's code.

    mesh_oracle.py ZEL LABEL LWO [--assimp] [--colours]
    mesh_oracle.py --layout ZEL LABEL [NAME...]

Reads the LightWave object LWO itself (IFF FORM LWO2: LAYR, PNTS, POLS, TAGS, PTAG) and the
PC records of mesh LABEL from the uncompressed packed file ZEL, decodes every triangle strip
(triangle k of a strip is (k, k+1, k+2), its first two corners swapped when k is odd; repeated
vertices join strips) and compares the triangles, with their winding, against the source
polygons of the layer the mesh keeps as level of detail 0 (or the layer numbered LAYER),
triangulated as fans, with points converted from LightWave's axes (east, up, north) to
(east, south, up) and the layer pivot taken off. Every triangle must also lie in the sub-mesh
of its polygon's surface. With --assimp the same file goes through the Open Asset Import
Library's command line tool as well: untriangulated, its polygon count, its fan triangle
count (corners less two per polygon) and its split by material must equal the source's and
ours, and its bounds, in its own axes (east, up, south), ours. With --colours the mesh must have been converted with
colour vertices (36-byte records, RGBA packed as alpha, red, green, blue from the top byte):
every corner's colour must be what the file's surfaces give it, each channel within one step:
a surface whose VCOL sub-chunk (intensity, envelope, map type, map name) names a colour map
takes, per corner, the point's value (VMAP), 1 - (1 - value) x intensity per channel; colours
given per polygon corner (VMAD) are not read, so such a corner keeps its point's colour; every
other corner is white. Prints one JSON line with the counts and
bounds; exit status 1 and a message on a mismatch.

--layout prints what the records of mesh LABEL hold, a line each: per sub-mesh its LOD
distance and buffer count, per vertex buffer the x range of its positions, per material slot
its material's name, flags, texture and detail map, specular colour; and the collision data's
plot centre and flags. Name keys and public records are shown by the NAME that gives them,
others as hexadecimal."""
import json
import re
import struct
import subprocess
import sys
from collections import Counter
from pathlib import Path

ROUND = 4


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def name_key(text):
    crc = 0xFFFFFFFF
    for byte in text.encode("latin-1"):
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0xEDB88320 if crc & 1 else 0)
    return crc


def to_database(p):
    x, y, z = p
    return (x, -z, y)


def read_lwo(path):
    data = open(path, "rb").read()
    if data[:4] != b"FORM" or data[8:12] != b"LWO2":
        fail("%s: not an LWO2 file" % path)
    end = 8 + struct.unpack(">I", data[4:8])[0]
    pos = 12
    tags, layers, current = [], [], None

    def read_s0(buf, at):
        nul = buf.index(b"\0", at)
        text = buf[at:nul].decode("latin-1")
        size = nul + 1 - at
        return text, at + size + (size % 2)

    def vx(buf, at):
        v = struct.unpack(">H", buf[at:at + 2])[0]
        if v >> 8 == 0xFF:
            return ((v & 0xFF) << 16) | struct.unpack(">H", buf[at + 2:at + 4])[0], at + 4
        return v, at + 2

    def new_layer(number, name, pivot):
        layer = {"number": number, "name": name, "pivot": pivot, "points": [], "polys": [], "surf": {},
                 "point_colours": {}}
        layers.append(layer)
        return layer

    def read_colours(body, maps):
        """A colour map's entries by point."""
        kind, _ = struct.unpack(">4sH", body[:6])
        name, at = read_s0(body, 6)
        channels = 4 if kind == b"RGBA" else 3
        entries = maps.setdefault(name, {})
        while at < len(body):
            point, at = vx(body, at)
            value = struct.unpack(">%df" % channels, body[at:at + 4 * channels])
            at += 4 * channels
            entries[point] = value + (1.0,) * (4 - channels)

    def read_vcol(body):
        """The surface's vertex colour sub-chunk, or None."""
        name, at = read_s0(body, 0)
        _, at = read_s0(body, at)
        while at + 6 <= len(body):
            sid, size = struct.unpack(">4sH", body[at:at + 6])
            sub = body[at + 6:at + 6 + size]
            if sid == b"VCOL":
                intensity = struct.unpack(">f", sub[:4])[0]
                _, rest = vx(sub, 4)
                # The map's type, then its name.
                colours, _ = read_s0(sub, rest + 4)
                return name, (intensity, colours)
            at += 6 + size + size % 2
        return name, None

    surfaces = {}

    while pos + 8 <= end:
        cid, size = struct.unpack(">4sI", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        if cid == b"TAGS":
            at = 0
            while at < len(body):
                text, at = read_s0(body, at)
                tags.append(text)
        elif cid == b"LAYR":
            number = struct.unpack(">H", body[:2])[0]
            pivot = struct.unpack(">3f", body[4:16])
            name, _ = read_s0(body, 16)
            current = new_layer(number, name.strip(), pivot)
        elif cid == b"SURF":
            name, vcol = read_vcol(body)
            surfaces[name] = vcol
        elif cid == b"VMAP" and current is not None and body[:4] in (b"RGB ", b"RGBA"):
            read_colours(body, current["point_colours"])
        elif cid in (b"PNTS", b"POLS", b"PTAG"):
            if current is None:
                current = new_layer(0, "", (0.0, 0.0, 0.0))
            if cid == b"PNTS":
                current["points"] += [struct.unpack(">3f", body[i:i + 12]) for i in range(0, len(body), 12)]
            elif cid == b"POLS":
                if body[:4] != b"FACE":
                    fail("%s: %s polygons" % (path, body[:4]))
                at = 4
                while at < len(body):
                    count = struct.unpack(">H", body[at:at + 2])[0] & 0x3FF
                    at += 2
                    corners = []
                    for _ in range(count):
                        v, at = vx(body, at)
                        corners.append(v)
                    current["polys"].append(corners)
            elif body[:4] == b"SURF":
                at = 4
                while at < len(body):
                    poly, at = vx(body, at)
                    tag = struct.unpack(">H", body[at:at + 2])[0]
                    at += 2
                    current["surf"][poly] = tags[tag]
        pos += 8 + size + (size % 2)
    for layer in layers:
        layer["vcol"] = surfaces
    return layers


WHITE = (255, 255, 255, 255)


def corner_colour(layer, poly, point):
    """The RGBA bytes the file gives a polygon's corner."""
    vcol = layer["vcol"].get(layer["surf"].get(poly, ""))
    if vcol is None:
        return WHITE
    intensity, name = vcol
    value = layer["point_colours"].get(name, {}).get(point)
    if value is None:
        return WHITE
    return tuple(min(255.0, max(0.0, (1.0 - (1.0 - c) * intensity) * 255.0)) for c in value)


def lod_zero(layers):
    def geometry_name(layer):
        return (layer["name"] or "LOD_%d" % layer["number"]).upper()

    def key(name):
        return (0, int(name[4:]) if name[4:].isdigit() else 0, "") if name.startswith("LOD_") else (1, 0, name)

    lods = sorted((geometry_name(l), i) for i, l in enumerate(layers) if geometry_name(l).startswith("LOD_"))
    lods.sort(key=lambda item: (int(item[0][4:]) if item[0][4:].lstrip("-").isdigit() else 0))
    return layers[lods[0][1]] if lods else None


def oriented(tri, colours=None):
    """The triangle from its least corner on (its colours turned alike)."""
    tri = [tuple(round(c, ROUND) + 0.0 for c in p) for p in tri]
    k = tri.index(min(tri))
    if colours is not None:
        return tuple(tri[k:] + tri[:k]), tuple(colours[k:] + colours[:k])
    return tuple(tri[k:] + tri[:k])


def degenerate(tri):
    return tri[0] == tri[1] or tri[1] == tri[2] or tri[0] == tri[2]


def source_triangles(layer, colours=None):
    """Counts of (triangle, surface); with a dict for colours, its lists of corner colours by the same key."""
    pivot = to_database(layer["pivot"])
    points = [tuple(c - q for c, q in zip(to_database(p), pivot)) for p in layer["points"]]
    out = Counter()
    for index, corners in enumerate(layer["polys"]):
        layer["fans"] = layer.get("fans", 0) + len(corners) - 2
        for k in range(2, len(corners)):
            fan = [corners[0], corners[k - 1], corners[k]]
            tri, rgba = oriented([points[c] for c in fan], [corner_colour(layer, index, c) for c in fan])
            if not degenerate(tri):
                out[(tri, layer["surf"].get(index, ""))] += 1
                if colours is not None:
                    colours.setdefault((tri, name_key(layer["surf"].get(index, ""))), []).append(rgba)
    return out


def unpack_colour(word):
    return ((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF, word >> 24)


def compare_colours(label, decoded, expected):
    """Each triangle's corner colours (sorted per triangle and surface) within one step a channel."""
    if set(decoded) != set(expected):
        fail("%s: coloured triangles differ from the source's" % label)
    for key_, ours in decoded.items():
        theirs = sorted(expected[key_])
        ours = sorted(ours)
        for mine, want in zip(ours, theirs):
            for a, b in zip(mine, want):
                for x, y in zip(a, b):
                    if abs(x - y) > 1.001:
                        fail("%s: triangle %s has corner colours %s, the source gives %s" %
                             (label, key_[0], ours, [[tuple(round(v) for v in c) for c in t] for t in theirs]))


def read_zel(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"ZEL2":
        fail("%s: not a packed file" % path)
    chunks = {}

    def walk(start, end, into):
        pos = start
        while pos + 8 <= end:
            cid, size = struct.unpack("<4sI", data[pos:pos + 8])
            if cid == b"LIST":
                block = {}
                into[data[pos + 8:pos + 12]] = block
                walk(pos + 12, pos + 8 + size, block)
            else:
                into[cid] = data[pos + 8:pos + 8 + size]
            pos += 8 + size + (size % 2)

    walk(12, len(data), chunks)
    block = chunks.get(b"PCX ")
    if block is None:
        fail("%s: no PCX block" % path)
    for compressed in (b"DATX", b"TEMX"):
        if compressed in block:
            fail("%s: compressed segments; convert with NoCompression" % path)
    return block


def assimp_info(lwo, raw):
    args = ["assimp", "info", lwo] + (["-r"] if raw else [])
    text = subprocess.run(args, capture_output=True, text=True, timeout=120).stdout
    info = {}
    for key in ("Meshes", "Faces", "Vertices"):
        found = re.search(r"^%s:\s+(\d+)" % key, text, re.M)
        info[key] = int(found.group(1)) if found else None
    for key in ("Minimum", "Maximum"):
        found = re.search(r"^%s point\s+\(([-\d.e]+) ([-\d.e]+) ([-\d.e]+)\)" % key, text, re.M)
        info[key] = tuple(float(v) for v in found.groups()) if found else None
    return info


def compare_assimp(lwo, layer, result):
    raw = assimp_info(lwo, True)
    cooked = assimp_info(lwo, False)
    checks = [("polygons", raw["Faces"], len(layer["polys"])),
              ("fan triangles", raw["Vertices"] - 2 * raw["Faces"], layer["fans"]),
              ("materials", raw["Meshes"], result["submeshes"])]
    for name, theirs, ours in checks:
        if theirs != ours:
            fail("%s: assimp gives %s %s, we have %s" % (lwo, theirs, name, ours))
    # Their axes are (east, up, south); ours (east, south, up).
    for key, ours in (("Minimum", result["min"]), ("Maximum", result["max"])):
        x, y, z = raw[key]
        if any(abs(a - b) > 1e-3 for a, b in zip((x, z, y), ours)):
            fail("%s: assimp's %s point %s, ours %s" % (lwo, key.lower(), raw[key], ours))
    result["assimp"] = {"faces": raw["Faces"], "triangles": cooked["Faces"], "meshes": raw["Meshes"]}


def check(zel, label, lwo, with_assimp=False, with_colours=False):
    block = read_zel(zel)
    segments = [block.get(b"DATA", b""), block.get(b"TEMP", b"")]
    publics = {}
    table = block.get(b"PUBL", b"")
    for i in range(struct.unpack("<I", table[:4])[0]):
        key, place = struct.unpack("<II", table[4 + 8 * i:12 + 8 * i])
        publics[key] = place

    def at(place, fmt):
        segment, offset = place >> 28, place & 0x0FFFFFFF
        return struct.unpack_from("<" + fmt, segments[segment], offset)

    mesh = publics.get(name_key(label))
    if mesh is None:
        fail("%s: no public mesh %s" % (zel, label))
    bounds = at(mesh + 4, "12f2f")
    # CRendBaseMesh: table pointer, four vectors, two radii, attach points (count, place),
    # collision data; then the sub-mesh count (16 bits), a filler and the sub-meshes' place.
    count, _, subs = at(mesh + 72, "hhI")
    decoded = Counter()
    decoded_colours = {}
    strips_total = 0
    for s in range(count):
        sub = subs + 20 * s
        flags, lod, materials, buffers, matdata, descs = at(sub, "Ifhh2I")
        material = at(matdata + 4, "I")[0]
        surface_key = at(material, "I")[0]
        version, revision, elements, raw, _, pdata = at(descs, "hhIIII")
        if raw != elements * 2:
            fail("sub-mesh %d: index buffer of %d elements holds %d bytes" % (s, elements, raw))
        indices = at(pdata, "%dH" % elements)
        strips_total += elements
        vversion, _, vcount, vraw, _, vdata = at(descs + 20, "hhIIII")
        stride = vraw // vcount if vcount else 32
        positions = [at(vdata + stride * v, "3f") for v in range(vcount)]
        if with_colours and stride != 36:
            fail("sub-mesh %d: %d-byte vertices, not colour vertices" % (s, stride))
        colours = [unpack_colour(at(vdata + stride * v + 32, "I")[0]) for v in range(vcount)] if with_colours else []
        for k in range(len(indices) - 2):
            a, b, c = indices[k:k + 3]
            if a == b or b == c or a == c:
                continue
            if max(a, b, c) >= vcount:
                fail("sub-mesh %d: index %d past its %d vertices" % (s, max(a, b, c), vcount))
            corners = [a, b, c] if k % 2 == 0 else [b, a, c]
            tri, rgba = oriented([positions[v] for v in corners], [colours[v] for v in corners] if colours else [])
            if not degenerate(tri):
                decoded[(tri, surface_key)] += 1
                if with_colours:
                    decoded_colours.setdefault((tri, surface_key), []).append(rgba)
    layers = read_lwo(lwo)
    layer = lod_zero(layers)
    expected_colours = {}
    expected = Counter({(tri, name_key(surf)): n for (tri, surf), n in
                        source_triangles(layer, expected_colours).items()})
    if decoded != expected:
        missing = expected - decoded
        extra = decoded - expected
        fail("%s: %d source triangles missing from the strips (e.g. %s), %d extra (e.g. %s)" %
             (label, sum(missing.values()), list(missing)[:1], sum(extra.values()), list(extra)[:1]))
    result = {"label": label, "triangles": sum(decoded.values()), "submeshes": count, "strip_indices": strips_total,
              "points": len(layer["points"]), "polygons": len(layer["polys"]), "min": bounds[9:12],
              "max": bounds[6:9]}
    if with_colours:
        compare_colours(label, decoded_colours, expected_colours)
        result["coloured_corners"] = sum(1 for tris in decoded_colours.values() for tri in tris for c in tri
                                         if c != WHITE)
    if with_assimp and len(layers) == 1:
        compare_assimp(lwo, layer, result)
    print(json.dumps(result))


def layout(zel_path, label, names):
    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "core"))
    from zel_reader import Zel, key

    zel = Zel(zel_path)
    by_key = {key(n): n for n in names}
    by_place = {zel.publics[key(n)]: n for n in names if key(n) in zel.publics}

    def named(value, table):
        return table.get(value, "none" if value is None else "%08X" % value if isinstance(value, int) else str(value))

    mesh = zel.public(label)
    count, _, subs = zel.read(mesh + 72, "hhI")
    for s in range(count):
        sub = subs + 20 * s
        _, lod, materials, buffers = zel.read(sub, "Ifhh")
        print("sub %d lod %g buffers %d" % (s, lod, buffers))
        descs = zel.pointer(sub + 16)
        for b in range(1, buffers):
            _, _, vcount, vraw = zel.read(descs + 20 * b, "hhII")
            data = zel.pointer(descs + 20 * b + 16)
            stride = vraw // vcount
            xs = [zel.read(data + stride * v, "f")[0] for v in range(vcount)]
            print("  buffer %d x %.2f %.2f" % (b, min(xs), max(xs)))
        slots = zel.pointer(sub + 12)
        for m in range(materials):
            flags = zel.read(slots + 16 * m + 14, "H")[0]
            material = zel.pointer(slots + 16 * m + 4)
            name = zel.read(material, "I")[0]
            specular = zel.read(material + 48, "3f")
            print("  material %d %s flags %04X texture %s detail %s specular %.2f %.2f %.2f" %
                  (m, named(name, by_key), flags, named(zel.pointer(material + 64), by_place),
                   named(zel.pointer(material + 68), by_place), *specular))
    collision = zel.pointer(mesh + 68)
    if collision is not None:
        x, y, flags = zel.read(collision, "2fI")
        print("collision x %.2f y %.2f flags %d" % (x, y, flags & 0x1F))


if __name__ == "__main__":
    if sys.argv[1] == "--layout":
        layout(sys.argv[2], sys.argv[3], sys.argv[4:])
        sys.exit(0)
    check(sys.argv[1], sys.argv[2], sys.argv[3], "--assimp" in sys.argv[4:], "--colours" in sys.argv[4:])
