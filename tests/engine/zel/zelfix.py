#!/usr/bin/env python3
"""Independent writer of packed data fixtures (.zel files, the pack "zlp.zlp" and hashed
".zlx" copies), written from the file format alone and sharing no code with the converter.

Usage: zelfix.py testdata OUTDIR
       zelfix.py chain OUTDIR COUNT
       zelfix.py diamond OUTDIR LAYERS
"""
import struct
import sys
import zlib
from pathlib import Path


def name_key(text):
    """CRC-32 of the bytes with no final inversion: the complement of the usual checksum."""
    if isinstance(text, str):
        text = text.encode("latin-1")
    return (~zlib.crc32(text)) & 0xFFFFFFFF


def fourcc(text):
    return text.encode("ascii").ljust(4, b" ")[:4]


def chunk(cid, payload):
    data = fourcc(cid) + struct.pack("<I", len(payload)) + payload
    if len(payload) & 1:
        data += b"\0"
    return data


def list_chunk(cid, list_type, children):
    return chunk(cid, fourcc(list_type) + b"".join(children))


def place(segment, offset):
    return (segment << 28) | offset


def compress(data, window=2047):
    """Word-oriented LZ stream: header word W, groups of a flag word and up to 16 items,
    literal words or tokens (distance << L | length), ended by the token 0."""
    if len(data) & 1:
        data += b"\0"
    words = list(struct.unpack("<%dH" % (len(data) // 2), data))
    shift = 16 - window.bit_length()
    max_len = (1 << shift) - 1
    items = []
    i = 0
    while i < len(words):
        best_len, best_dist = 0, 0
        for dist in range(min(window, i), 1, -1):
            n = 0
            while n < dist and n < max_len and i + n < len(words) and words[i - dist + n] == words[i + n]:
                n += 1
            if n > best_len:
                best_len, best_dist = n, dist
            if best_len == max_len:
                break
        if best_len >= 2:
            items.append((True, (best_dist << shift) | best_len))
            i += best_len
        else:
            items.append((False, words[i]))
            i += 1
    items.append((True, 0))
    out = [window]
    for g in range(0, len(items), 16):
        group = items[g:g + 16]
        flags = 0
        for n, (is_token, _) in enumerate(group):
            if is_token:
                flags |= 0x8000 >> n
        out.append(flags)
        out.extend(value for _, value in group)
    return struct.pack("<%dH" % len(out), *out)


class Segment:
    def __init__(self, number):
        self.number = number
        self.data = bytearray()

    def add(self, payload, align=4):
        while len(self.data) % align:
            self.data.append(0)
        offset = len(self.data)
        self.data += payload
        return place(self.number, offset)


class Block:
    """One platform block: segments and the tables that patch them."""

    def __init__(self):
        self.segments = [Segment(n) for n in range(4)]
        self.offs, self.publ, self.extn, self.type, self.hndl = [], [], [], [], []

    def pointer(self, field_place, target_place):
        seg = self.segments[field_place >> 28]
        off = field_place & 0x0FFFFFFF
        seg.data[off:off + 4] = struct.pack("<I", target_place)
        self.offs.append(field_place)

    def record(self, cls, payload, segment=0, export=None):
        """A typed record: a zero table pointer, then the payload."""
        where = self.segments[segment].add(b"\0\0\0\0" + payload)
        self.type.append((name_key(cls), where))
        if export:
            self.publ.append((name_key(export), where))
        return where

    def chunks(self, compress_segments=False):
        def pairs(entries):
            return struct.pack("<I", len(entries)) + b"".join(struct.pack("<II", k, p) for k, p in entries)
        out = [chunk("TYPE", pairs(self.type)), chunk("HNDL", pairs(self.hndl)),
               chunk("OFFS", struct.pack("<I", len(self.offs)) + b"".join(struct.pack("<I", p) for p in self.offs)),
               chunk("PUBL", pairs(self.publ)), chunk("EXTN", pairs(self.extn))]
        for seg, plain, packed in ((0, "DATA", "DATX"), (1, "TEMP", "TEMX"), (2, "EXTA", None), (3, "PLAT", "PLAX")):
            data = bytes(self.segments[seg].data)
            if not data and seg != 0:
                continue
            if compress_segments and packed:
                even = len(data) + (len(data) & 1)
                out.append(chunk(packed, struct.pack("<I", even) + compress(data)))
            else:
                out.append(chunk(plain, data))
        return out


def zel_file(blocks, compress_segments=False):
    """blocks: list of (platform, Block)."""
    return list_chunk("RIFF", "ZEL2", [list_chunk("LIST", plat, b.chunks(compress_segments)) for plat, b in blocks])


def fill_data(fields):
    """EditableFillData run: {crc, u16 length, u8 index, u8 flags, data}..., then crc 0."""
    out = b""
    for name, data, index, flags in fields:
        key = name if isinstance(name, int) else name_key(name)  # a number is the key itself
        out += struct.pack("<IHBB", key, len(data), index, flags) + data
        out += b"\0" * (-len(data) % 4)  # records start on 4-byte boundaries
    return out + struct.pack("<I", 0)  # the end: a lone zero name key


def fill_record(block, cls, class_name, label, fields, extra=b"", segment=0, export=None):
    """CFillData and its subclasses: table pointer, ClassId, LabelId, pData, then extra."""
    where = block.record(cls, struct.pack("<III", name_key(class_name), name_key(label) if label else 0, 0) + extra,
                         segment=segment, export=export)
    # The values follow their record, so a file's last run ends exactly at its segment's end.
    block.pointer(where + 12, block.segments[segment].add(fill_data(fields)))
    return where


def pack(members):
    """members: list of (name as asked for, zel bytes). Returns the bytes of "zlp.zlp"."""
    keyed = sorted(((name_key(n.upper().replace("/", "\\")), n.upper(), data) for n, data in members),
                   key=lambda m: (m[0] & 15, m[1]))
    n = len(keyed)
    offset = 8 * n + 84
    pairs, bodies = [], []
    for key, _, data in keyed:
        body = chunk("LIST", data[8:])  # the member's RIFF data becomes a LIST of type ZEL2
        pairs.append((key, offset))
        bodies.append(body)
        offset += len(body)
    starts = [0xFFFFFFFF] * 16
    for i, (key, _, _) in enumerate(keyed):
        if starts[key & 15] == 0xFFFFFFFF:
            starts[key & 15] = i
    index = b"".join(struct.pack("<II", k, o) for k, o in pairs) + struct.pack("<II", 0, 0)
    index += struct.pack("<16I", *starts)
    return list_chunk("RIFF", "ZLPK", [chunk("INDX", index)] + bodies)


def hashed_name(name):
    last = name.replace("/", "\\").split("\\")[-1]
    return "%08X.zlx" % name_key(last.upper())


# ---------------------------------------------------------------------------------------------
# The engine tests' data set.

def probe(block, value, text=None, export=None, handle=None, imported=None, segment=0):
    """CZelProbe, a record type of the tests: Value, pText, Handle, pImport (20 bytes)."""
    where = block.record("CZelProbe", struct.pack("<IIII", value, 0, 0, 0), segment=segment, export=export)
    if text is not None:
        block.pointer(where + 8, block.segments[segment].add(text.encode() + b"\0"))
    if handle is not None:
        block.hndl.append((name_key(handle), where + 12))
    if imported is not None:
        block.extn.append((name_key(imported), where + 16))
    return where


def preset(block, class_name, label, fields, player=0, handle=0):
    return fill_record(block, "CPresetFillData", class_name, label, fields, struct.pack("<iI", player, handle))


def label_fixup(block, key_name, label):
    block.record("CVeskLabelFixup", struct.pack("<I", name_key(key_name)) + label.encode() + b"\0")


def zel_load(block, name):
    block.record("CZelLoad", struct.pack("<I", 0) + name.encode() + b"\0")


def text(block, value):
    return block.segments[0].add(value.encode() + b"\0")


def template(block, class_name, label, name):
    """CVeskTemplateFillData: CFillData, Player, pName, pNext."""
    where = fill_record(block, "CVeskTemplateFillData", class_name, label, [], struct.pack("<iII", 0, 0, 0))
    block.pointer(where + 20, text(block, name))


def extra_data(block, file_name, label):
    """CVeskExtraData: pNext, pFileName, pReference, pLabel, bDumped and filler, LabelCRC."""
    where = block.record("CVeskExtraData", struct.pack("<IIIIBxxxI", 0, 0, 0, 0, 0, name_key(label)))
    if file_name:
        block.pointer(where + 8, text(block, file_name))
    block.pointer(where + 16, text(block, label))


def vesk_file(templates, extras):
    b = Block()
    for class_name, label, name in templates:
        template(b, class_name, label, name)
    for file_name, label in extras:
        extra_data(b, file_name, label)
    return zel_file([("PCX ", b)])


def i32(v):
    return struct.pack("<i", v)


def f32(v):
    return struct.pack("<f", v)


def master_file():
    b = Block()
    probe(b, 1, text="master text", export="MasterThing")
    probe(b, 2, export="TempThing", segment=1)
    label_fixup(b, "MasterThing", "MasterThing")
    fill_record(b, "CDefaultFillData", "GZelProbeObject", None, [("Count", i32(7), 0, 0)])
    return zel_file([("PCX ", b)], compress_segments=True)


def level_file():
    everyone = Block()
    probe(everyone, 10, export="AllThing")
    pc = Block()
    where = probe(pc, 11, text="level text", export="LevelThing", handle="MasterThing", imported="MasterThing")
    probe(pc, 13, handle="NoSuchThing", imported="NoSuchImport")
    # A pointer whose target lies in the platform segment, which the PC never loads, in bytes no
    # record lists (a record's word there would be refused).
    far = pc.segments[0].add(struct.pack("<IIIII", 0, 14, 0, 0, 0))
    pc.pointer(far + 8, place(3, 16))
    probe(pc, 12, export="ExtraSegmentThing", segment=2)
    preset(pc, "GZelProbeObject", "Probe1", [("Speed", f32(2.5), 0, 0)], player=1)
    where = preset(pc, "GNotAClass", "Nobody", [], handle=0x12345)
    pc.publ.append((name_key("NobodyPreset"), where))
    pc.record("CNotARecord", struct.pack("<I", 0xC0FFEE))
    zel_load(pc, "extra.zel")
    windows = Block()
    probe(windows, 99, export="WindowsThing")
    del where
    return zel_file([("ALL ", everyone), ("WIN ", windows), ("PCX ", pc)])


def single_probe_file(value, export, compress_segments=False):
    b = Block()
    probe(b, value, text="probe %d" % value, export=export)
    return zel_file([("PCX ", b)], compress_segments)


MANY_BLOCKS = 10000


def many_blocks_file(count):
    """A damaged file of many platform blocks, each holding one probe: every block after the
    first loads into a file object chained behind the first."""
    blocks = []
    for n in range(count):
        b = Block()
        probe(b, 100000 + n)
        blocks.append(("PCX ", b))
    return zel_file(blocks)


def self_loading_file(name):
    """A file that loads itself by another spelling of its name."""
    b = Block()
    probe(b, 32, export="RingThing")
    zel_load(b, name)
    return zel_file([("PCX ", b)])


def loading_file(name):
    """A file whose only record loads the named file."""
    b = Block()
    zel_load(b, name)
    return zel_file([("PCX ", b)])


def shell_level(value, export, objects=()):
    b = Block()
    probe(b, value, export=export)
    for class_name, label in objects:
        preset(b, class_name, label, [("Count", i32(value), 0, 0)])
    return zel_file([("PCX ", b)])


def clocked_level():
    """A level that places the game clock, as every game's first level does."""
    b = Block()
    probe(b, 85, export="ClockedThing")
    preset(b, "CGameTimer", "GameClock", [])
    return zel_file([("PCX ", b)])


def images(stem, formats):
    """One small picture written by an independent image library in each format, named as a
    level author might name it in place of the packed file made from it."""
    import io
    from PIL import Image

    picture = Image.new("RGB", (8, 8), (120, 90, 40))
    files = {}
    for form in formats:
        out = io.BytesIO()
        picture.save(out, format=form.upper())
        files["%s.%s" % (stem, {"jpeg": "jpg"}.get(form, form))] = out.getvalue()
    return files


def mutation_base():
    """Every table and both segment forms, for the damaged-file tests."""
    b = Block()
    probe(b, 70, text="mutant", export="MutantThing", handle="MasterThing", imported="MasterThing")
    probe(b, 71, export="MutantTemp", segment=1)
    probe(b, 72, segment=2)
    preset(b, "GZelProbeObject", "Mutant", [("Speed", f32(1.5), 0, 0), ("Count", i32(3), 0, 0)])
    label_fixup(b, "MutantThing", "MutantThing")
    return zel_file([("PCX ", b)], compress_segments=True), zel_file([("PCX ", b)])


def flat_file():
    """A top level without LIST chunks: its chunks form one block."""
    b = Block()
    probe(b, 84, text="flat", export="FlatThing")
    return list_chunk("RIFF", "ZEL2", b.chunks())


def export_over_type_file():
    """A damaged file: it exports a record under the name of a record type."""
    b = Block()
    where = b.segments[0].add(struct.pack("<II", 0, 0))
    b.publ.append((name_key("CZelProbe"), where))
    return zel_file([("PCX ", b)])


def typed_order_file(overlap=False, reverse=False):
    """Probes whose type entries come out of place order, with a record of an unknown class
    among them; with overlap the second probe starts inside the first (damage)."""
    b = Block()
    first = b.record("CZelProbe", struct.pack("<IIII", 71, 0, 0, 0))
    b.record("CNoSuchClass", struct.pack("<I", 0))
    third = b.record("CZelProbe", struct.pack("<IIII", 73, 0, 0, 0))
    if overlap:
        b.type[2] = (b.type[2][0], first + 8)
    if reverse:
        b.type.reverse()
    del third
    return zel_file([("PCX ", b)])


def typed_run_file(damage=None):
    """A run of probes of one class: five in the data segment, going on with two in the
    temporary one. Damage moves the fourth into the third (overlap) or past the end of the data
    segment (outside)."""
    b = Block()
    for value in range(91, 96):
        b.record("CZelProbe", struct.pack("<IIII", value, 0, 0, 0))
    for value in (96, 97):
        b.record("CZelProbe", struct.pack("<IIII", value, 0, 0, 0), segment=1)
    if damage == "overlap":
        b.type[3] = (b.type[3][0], b.type[2][1] + 8)
    elif damage == "outside":
        b.type[3] = (b.type[3][0], len(b.segments[0].data) - 8)
    return zel_file([("PCX ", b)])


def typed_interleaved_file():
    """Probes in the data and the temporary segment whose type entries alternate between the two
    and go back and forth inside each: nothing comes in address order."""
    b = Block()
    for value in (101, 102, 103):
        b.record("CZelProbe", struct.pack("<IIII", value, 0, 0, 0))
    for value in (104, 105):
        b.record("CZelProbe", struct.pack("<IIII", value, 0, 0, 0), segment=1)
    b.type = [b.type[i] for i in (3, 0, 4, 2, 1)]
    return zel_file([("PCX ", b)])


def console_icon_file():
    """A console block holding a memory-card icon: its description and its model as bytes, each
    between a head and a tail pointer."""
    block = Block()
    data = block.segments[0]
    sys_head = data.add(b"ICONSYS\0" * 4)
    list_head = data.add(bytes(range(48)))
    list_tail = place(0, len(data.data))
    icon = block.record("CPS2Icon3D", b"\0" * 16, export="Icon")
    for i, target in enumerate((sys_head, list_head, list_head, list_tail)):
        block.pointer(icon + 4 + 4 * i, target)
    return zel_file([("PS2 ", block)])


# The pointers of slices_file: (field place, target place), in the order the "OFFS" table lists them.
SLICED_POINTERS = [
    (place(0, 0x10), place(0, 0x200000)),    # a target in a part of the segment not read yet
    (place(0, 0xFFFFE), place(0, 0x20)),     # a field across the first 1 MiB slice's end
    (place(0, 0x100010), place(2, 0x4)),     # a target in a segment that comes later
    (place(0, 0x180000), place(0, 0x30)),    # listed after that one
    (place(0, 0x8), place(0, 0x40)),         # back in the first slice
    (place(2, 0x0), place(0, 0x50)),         # a field in the later segment
]


def slices_file():
    """A plain data segment of 2.5 MiB, read in three slices, and a small extra segment, with
    pointers listed in a mixed order (SLICED_POINTERS)."""
    b = Block()
    b.segments[0].data = bytearray(0x280000)
    b.segments[2].data = bytearray(16)
    for field, target in SLICED_POINTERS:
        b.pointer(field, target)
    return zel_file([("PCX ", b)])


# A compressed segment this large (nine slices) is relocated on a second thread, behind its
# decompression: fields across later slices' ends and pointers near the segment's end as well.
NINE_SLICE_POINTERS = SLICED_POINTERS + [
    (place(0, 0x7FFFFE), place(0, 0x60)),    # across the eighth slice's end
    (place(0, 0x87FFF8), place(0, 0x870000)),  # in the last slice, a target in the same
    (place(0, 0x20), place(0, 0x87FFF0)),     # a target in the last slice, listed after it
]


def nine_slices_block():
    b = Block()
    b.segments[0].data = bytearray(0x880000)
    b.segments[2].data = bytearray(16)
    for field, target in NINE_SLICE_POINTERS:
        b.pointer(field, target)
    return b


def nine_slices_file(truncated=False):
    """A compressed data segment of 8.5 MiB and a small extra segment (NINE_SLICE_POINTERS); truncated
    cuts the compressed stream short inside its fifth slice."""
    chunks = nine_slices_block().chunks(compress_segments=True)
    if truncated:
        datx = next(i for i, c in enumerate(chunks) if c[:4] == b"DATX")
        payload = chunks[datx][8:8 + struct.unpack("<I", chunks[datx][4:8])[0]]
        cut = payload[:4 + len(payload[4:]) * 9 // 17 & ~1]
        chunks[datx] = chunk("DATX", cut)
    return list_chunk("RIFF", "ZEL2", [list_chunk("LIST", "PCX ", chunks)])


def labelled_preset(block, class_name, label, fields):
    """A preset whose label the engine can name: the editor's record of it comes first."""
    extra_data(block, "stray.rhu", label)
    return preset(block, class_name, label, fields)


def field_data_place(block, where):
    """The place of the first field value of the preset at where (after its 8-byte header)."""
    data = block.segments[where >> 28].data
    return struct.unpack_from("<I", data, (where & 0x0FFFFFFF) + 12)[0] + 8


def fixed_fields_file():
    """Presets whose pointer and handle fields the loader fixes up every way a level does: a
    pointer relocated to a record of the file, one imported from the master file, a null one,
    and a handle bound to a master symbol."""
    b = Block()
    target = probe(b, 120, export="PointedThing")
    pointing = preset(b, "GZelProbeObject", "Pointing", [("pProbe", i32(0), 0, 0), ("Count", i32(5), 0, 0)])
    b.pointer(field_data_place(b, pointing), target)
    importing = preset(b, "GZelProbeObject", "Importing", [("pProbe", i32(0), 0, 0), ("Handle", i32(0), 0, 0)])
    b.extn.append((name_key("MasterThing"), field_data_place(b, importing)))
    b.hndl.append((name_key("MasterThing"), field_data_place(b, importing) + 12))
    preset(b, "GZelProbeObject", "Nowhere", [("pProbe", i32(0), 0, 0)])
    return zel_file([("PCX ", b)])


def stray_word_file(damage, large=False):
    """A preset whose pointer or handle field holds a word no fixup made: a number written where a
    pointer belongs ("pointer"), or where a handle belongs ("handle"); or a GPhysical whose
    resource pointer's "OFFS" entry was changed to name a zero word elsewhere, so that the field
    keeps its place word ("moved"); or a GPhysical whose resource is a record of another kind
    ("wrong kind"). large puts the records behind 8.5 MiB of zeros in a compressed segment,
    which the loader relocates on its second thread."""
    b = Block()
    # The record pointed at does not start the segment, so that an unrelocated field is not 0.
    b.segments[0].data = bytearray(0x880000 if large else 0x1000)
    target = probe(b, 130)
    if damage == "pointer":
        labelled_preset(b, "GZelProbeObject", "Stray", [("pProbe", i32(5), 0, 0)])
    elif damage == "import of a type":
        stray = labelled_preset(b, "GZelProbeObject", "Stray", [("pProbe", i32(0), 0, 0)])
        b.extn.append((name_key("CZelProbe"), field_data_place(b, stray)))
    elif damage == "handle":
        labelled_preset(b, "GZelProbeObject", "Stray", [("Handle", i32(0x1004), 0, 0)])
    else:
        crate = labelled_preset(b, "GPhysical", "Crate", [("pResource", i32(0), 0, 0)])
        b.pointer(field_data_place(b, crate), target)
        if damage == "moved":
            b.offs[-1] = b.segments[0].add(bytes(4))  # a zero word no record holds
    return zel_file([("PCX ", b)], compress_segments=large)


def texture_file(side):
    """A texture record of side by side texels (16 bits, one level) exported and labelled as
    "OddTexture", as the converter writes a Texture statement's."""
    b = Block()
    label_fixup(b, "OddTexture", "OddTexture")
    data = b.segments[1].add(struct.pack("<HHHHIII", side, side, 16, 1, 0, 0, 0) + bytes(side * side * 2))
    where = b.record("CRendTexture", struct.pack("<II", 0, 0), export="OddTexture")
    b.pointer(where + 4, data)
    return zel_file([("PCX ", b)])


def stored_duplicate_sample_file():
    """A sound sample stored with Length 0, which only the engine's run-time copies of a playing
    sample have: its pRawData points at bytes of the file, not at a sound buffer."""
    b = Block()
    b.segments[0].add(bytes(16))  # a pointer to place 0 would be null
    data = b.segments[0].add(b"\xEF\xBE\xAD\xDE" * 8)
    where = b.record("CSoundSample", words(0, 0, 0), export="StoredCopy")
    b.pointer(where + 8, data)
    return zel_file([("PCX ", b)])


# ---------------------------------------------------------------------------------------------
# A level of every record kind whose pointers the engine follows, and its damaged copies.

def u16(*values):
    return struct.pack("<%dH" % len(values), *values)


def words(*values):
    return struct.pack("<%dI" % len(values), *values)


class Mixed:
    """The mixed level's block. Every pointer written through it is noted, in "OFFS" order, with
    the end of the engine's refusal when damage leaves that pointer unrelocated: the record as
    the message names it ("<Class> at <place>" where no label names it) and what it stores.
    Records and data are placed one allocation after the other, each noted with its kind; the
    allocation numbered temporary goes to the temporary segment instead."""

    def __init__(self, temporary=None):
        self.block = Block()
        self.block.segments[0].data = bytearray(16)  # a pointer to place 0 would be null
        self.refusals = []
        self.temporary = temporary
        self.allocations = []  # (place, size, kind) in the order placed
        self.pointers = []  # (field place, target place) in "OFFS" order

    def _segment(self):
        return 1 if len(self.allocations) == self.temporary else 0

    def data(self, payload, kind="data"):
        where = self.block.segments[self._segment()].add(payload)
        self.allocations.append((where, len(payload), kind))
        return where

    def temporary_data(self, payload, kind):
        """Data the format places in the temporary segment, whatever allocation moves there."""
        where = self.block.segments[1].add(payload)
        self.allocations.append((where, len(payload), kind))
        return where

    def record(self, cls, payload, table_pointer=True):
        """A typed record; plain-data records have no table pointer before their fields."""
        if table_pointer:
            where = self.block.record(cls, payload, segment=self._segment())
            self.allocations.append((where, 4 + len(payload), cls))
        else:
            where = self.data(payload, cls)
            self.block.type.append((name_key(cls), where))
        return where, "%s at %08X" % (cls, where)

    def pointer(self, holder, field_name, field_place, target):
        self.block.pointer(field_place, target)
        self.pointers.append((field_place, target))
        self.refusals.append("%s stores a pointer in %s" % (holder, field_name))

    def fill(self, cls, label, fields, extra):
        """A creation record of GZelProbeObject, its field values after it; its label comes from
        an editor record before it."""
        where, holder = self.record(cls, struct.pack("<III", name_key("GZelProbeObject"), name_key(label), 0) + extra)
        self.pointer(holder, "pData", where + 12, self.data(fill_data(fields), "field values"))
        return where

    def allocation_of(self, place):
        """The number of the allocation holding the place."""
        for number, (where, size, _) in enumerate(self.allocations):
            if where >> 28 == place >> 28 and where <= place < where + max(size, 1):
                return number
        raise ValueError("no allocation holds %08X" % place)


MSG_SETPOS, MSG_LOAD_LEVEL, MSG_SOUND, MSG_CREATE = 17, 0x1001B, 0x1001C, 0x1001F


def recorder_data(time, target, msg, handle1=0, handle2=0):
    """A script entry: the 12-byte header, then the message."""
    return struct.pack("<fIHH", time, target, handle1, handle2) + msg


def message(message_id, fields=b""):
    """A message: id, recipient, priority and filler, then its fields."""
    return struct.pack("<IIB3x", message_id, 0, 10) + fields


def mixed_sounds(m):
    names = [m.data(b"mixed%d.wav\0" % i) for i in range(2)]
    samples = []
    for name in names:
        where, holder = m.record("CSoundSample", words(1, 0, 0))  # streamed: Length 1
        m.pointer(holder, "pRawData", where + 8, name)
        samples.append(where)
    where, holder = m.record("CSoundDefinition", struct.pack("<IBBBBfffI", name_key("MixedSound"), 0, 0, 2, 0, 1.0,
                                                               1.0, 1.0, 0) + words(0, 0))
    for i, sample in enumerate(samples):
        m.pointer(holder, "pSampleData[%d]" % i, where + 28 + 4 * i, sample)
    # A memory sample: its format and four bytes of samples, read while it is built.
    where, holder = m.record("CSoundSample", words(4, 0, 22050))
    m.pointer(holder, "pRawData", where + 8,
              m.temporary_data(struct.pack("<HHIIHHH", 1, 1, 22050, 44100, 2, 16, 0) + bytes(4), "buffer data"))


def mixed_editor_records(m):
    """The editor's records of labels, a creation record and a template."""
    label = m.data(b"Spawned\0")
    file_name = m.data(b"mixed.rhu\0")
    extra, holder = m.record("CVeskExtraData", struct.pack("<IIIIBxxxI", 0, 0, 0, 0, 0, name_key("Spawned")))
    m.pointer(holder, "pFileName", extra + 8, file_name)
    m.pointer(holder, "pLabel", extra + 16, label)
    spawned = m.fill("CEmbeddedFillData", "Spawned", [("Count", i32(4), 0, 0)], struct.pack("<i", 0))
    m.pointer("CVeskExtraData at %08X" % extra, "pReference", extra + 12, spawned)
    template = m.fill("CVeskTemplateFillData", "Spawned", [], struct.pack("<iII", 0, 0, 0))
    m.pointer("CVeskTemplateFillData at %08X" % template, "pName", template + 20, m.data(b"Spawner\0"))
    m.fill("CDefaultFillData", "Defaults", [("Speed", f32(1.5), 0, 0)], b"")
    placed = m.fill("CPresetFillData", "Placed", [("Count", i32(3), 0, 0)], struct.pack("<iI", 0, 0))
    # A block's record as the converter writes it now: the same words, then the print of its text.
    source, holder = m.record("CVeskSourceData",
                              struct.pack("<IIIIBxxxIIBxxx", 0, 0, 0, 0, 0, name_key("Placed"), 0x5EED, 0))
    m.pointer(holder, "pFileName", source + 8, file_name)
    m.pointer(holder, "pReference", source + 12, placed)
    m.pointer(holder, "pLabel", source + 16, m.data(b"Placed\0"))
    return spawned


def mixed_script(m, spawned):
    """A script that waits to be played: a move, a create whose parent label becomes a handle, a
    level to load and a sound."""
    level_name = m.data(b"second.zel\0")
    entries = [
        recorder_data(0.0, name_key("Probe"), message(MSG_SETPOS, struct.pack("<fff", 1, 2, 3))),
        recorder_data(0.5, 0, message(MSG_CREATE, words(0, name_key("Holder"))), handle1=20),
        recorder_data(1.0, 0, message(MSG_LOAD_LEVEL, words(0))),
        recorder_data(1.5, 0, message(MSG_SOUND, words(name_key("MixedSound"), 0, 0, 0, 0))),
    ]
    script, holder = m.record("CRecordedScript", struct.pack("<fi", 0.0, -1) + words(*([0] * (len(entries) + 1))))
    for i, entry in enumerate(entries):
        at = m.data(entry, "script message %d" % i)
        m.pointer(holder, "Data[%d]" % i, script + 12 + 4 * i, at)
        if i == 1:
            m.pointer(holder, "Data[1].pCreateMe", at + 24, spawned)
        if i == 2:
            m.pointer(holder, "Data[2].pLevelName", at + 24, level_name)


def mixed_sprites(m, texture, animation):
    """A sprite, a font and a logo over one frame of the texture."""
    frame = m.data(u16(0, 0) + struct.pack("<8h", 0, 16, 0, 16, 0, 16, 0, 16))
    for cls, head, tail in (("CSprite", b"", struct.pack("<i4iII", -1, 0, 0, 0, 0, 0, 0)),
                            ("CzFont", words(4, 0, 16, 18), bytes(256)), ("CLogo", b"", b"")):
        textures = m.data(words(0))
        where, holder = m.record(cls, head + struct.pack("<IHHII", 0, 1, 1, 0, 0) + tail)
        batch = where + 4 + len(head)
        m.pointer(holder, "SpriteData.pTextures", batch + 8, textures)
        m.pointer(holder, "SpriteData.pFrames", batch + 12, frame)
        m.pointer(holder, "SpriteData.pTextures[0]", textures, texture)
        if cls == "CSprite":
            m.pointer(holder, "pAnimation", where + 40, animation)


def mixed_skeleton(m, boxes):
    """Two nodes, the second hanging at the first one's point, and a hierarchy animation of one
    channel and one key."""
    point = m.data(struct.pack("<fffI", 0, 0, 1, name_key("Point")))
    children = m.data(words(0))
    skeleton, holder = m.record("CRendStaticSkeleton", bytes(48) + struct.pack("<fffIII", 1, 1, 1, 0, 1, 2) +
                                words(0, 1, 0, 0) + words(0, 0, 0, 0))
    nodes = skeleton + 76
    m.pointer(holder, "Nodes[0].pResource", nodes, boxes[0])
    m.pointer(holder, "Nodes[0].pAttachPoints", nodes + 8, point)
    m.pointer(holder, "Nodes[0].pChildren", nodes + 12, children)
    m.pointer(holder, "Nodes[0].pChildren[0]", children, nodes + 16)
    m.pointer(holder, "Nodes[1].pResource", nodes + 16, boxes[1])
    keys = m.data(struct.pack("<ffffI", 0, 0, 0, 0, 0))
    movement = m.data(struct.pack("<fff", 0, 0, 0))
    triggers = m.data(struct.pack("<fIHH", 0, 0, 0xFFFF, 0))
    where, anim = m.record("CHierarchyAnimation", struct.pack("<IfffHHIIIIIff", 0, 1.0, 0, 0, 1, 20, 1, 0, 1, 0, 0,
                                                                1.0, 1.0))
    m.pointer(anim, "pTriggers", where + 4, triggers)
    m.pointer(anim, "pSkeleton", where + 28, skeleton)
    m.pointer(anim, "pKeys", where + 36, keys)
    m.pointer(anim, "pMovementKeys", where + 40, movement)
    m.pointer(holder, "pAnimation", skeleton + 64, where)


def mixed_meshes(m, texture):
    """The portable mesh with one vertex batch and the PC mesh with one sub-mesh of one buffer
    and one textured material, each with an attach point and collision data."""
    for cls in ("CRendMesh", "CRendPCXMesh"):
        collision = m.data(bytes(12))
        points = m.data(struct.pack("<fffI", 0, 0, 0, name_key("Grip")))
        where, holder = m.record(cls, bytes(48) + struct.pack("<ffIIIhhI", 1, 1, 1, 0, 0, 1, 0, 0))
        m.pointer(holder, "pAttachPoints", where + 64, points)
        m.pointer(holder, "pCollisionData", where + 68, collision)
        if cls == "CRendMesh":
            batch = m.data(struct.pack("<fIIIIII", 0, 1, 0, 0, 0, 0, 0) + u16(64, 0, 1, 0, 12, 1, 24, 1, 32, 0, 0, 0))
            m.pointer(holder, "pBatches", where + 76, batch)
            m.pointer(holder, "pBatches[0].pVertexList", batch + 8, m.data(bytes(64)))
            m.pointer(holder, "pBatches[0].pPrimitiveList", batch + 12, m.data(u16(0, 0, 0, 0, 0, 0)))
        else:
            sub = m.data(struct.pack("<IfhhII", 0, 0, 1, 1, 0, 0))
            slot = m.data(u16(1, 0) + words(0, 0) + bytes(4))
            material = m.data(bytes(92))
            buffer = m.data(struct.pack("<hhiiII", 1, 0, 0, 4, 0, 0))
            m.pointer(holder, "pSubs", where + 76, sub)
            m.pointer(holder, "pSubs[0].pMaterialData", sub + 12, slot)
            m.pointer(holder, "pSubs[0].pMaterialData[0].pMaterial", slot + 4, material)
            m.pointer(holder, "pSubs[0].pMaterialData[0].pMaterial[0].Effect", material + 4, m.data(bytes(20)))
            m.pointer(holder, "pSubs[0].pMaterialData[0].pMaterial[0].pTexture", material + 64, texture)
            m.pointer(holder, "pSubs[0].pMaterialData[0].pMaterial[0].pDetailMap", material + 68, texture)
            m.pointer(holder, "pSubs[0].pBuffers", sub + 16, buffer)
            m.pointer(holder, "pSubs[0].pBuffers[0].pData", buffer + 16, m.data(bytes(4), "buffer data"))


def mixed_map(m, texture):
    """A terrain map of one cell with every list it can point at: its cell, a material set and a
    decal material set whose first materials have an effect, a texture and a detail map, the tile
    and decal textures, decals, the batch's vertices and primitives, an ended border list and a
    decal hash table with one bucket."""
    # The batch's vertices and primitives, which no map draws from: one vertex of 40 bytes.
    vertex_batch = struct.pack("<fIIIIII", 0, 1, 0, 0, 0, 0, 0) + u16(40, 0, 1, 0, 12, 1, 24, 1, 32, 0, 0, 0)
    where, holder = m.record("CRendMap", words(0, 0) + words(0) + struct.pack("<fff", 0, 0, 0) +
                             u16(1, 1, 16, 0, 0, 16) + struct.pack("<fIff", 1.0 / 16, 16, 0, 0) +
                             words(0) + u16(1, 0) + words(0, 0) + u16(0) + bytes(2) + words(0, 0, 0) + vertex_batch +
                             words(0xFFFFFFFF, 0xFFFFFFFF, 0, 0))
    materials = m.data(bytes(92 * 16))
    decal_materials = m.data(bytes(92 * 16))
    bucket = m.data(words(0, 0))
    table = m.data(words(*([0] * 16)))
    for field, offset, target in (("Map.pMapCells", 56, m.data(bytes(16))), ("Map.pMaterialList", 64, materials),
                                  ("Map.pTextures", 68, texture), ("Map.pDecalMaterialList", 76, decal_materials),
                                  ("Map.pDecalTextures", 80, texture), ("Map.pDecals", 84, m.data(bytes(16))),
                                  ("Map.VBatch.pVertexList", 96, m.data(bytes(40))),
                                  ("Map.VBatch.pPrimitiveList", 100, m.data(u16(0, 0, 0, 0, 0, 0))),
                                  ("Map.pBorderExcludeList", 148, m.data(words(0, 0))),
                                  ("ppDecalHashTable", 152, table)):
        m.pointer(holder, field, where + offset, target)
    m.pointer(holder, "ppDecalHashTable[0]", table, bucket)
    for name, first in (("Map.pMaterialList", materials), ("Map.pDecalMaterialList", decal_materials)):
        m.pointer(holder, name + "[0].Effect", first + 4, m.data(bytes(20)))
        m.pointer(holder, name + "[0].pTexture", first + 64, texture)
        m.pointer(holder, name + "[0].pDetailMap", first + 68, texture)


def mixed_level(temporary=None):
    """Returns the level's bytes, the "OFFS" entries' refusals in order and the place of a
    zero word no pointer lists; and the level's block builder (temporary as Mixed takes it)."""
    m = Mixed(temporary)
    mixed_sounds(m)
    spawned = mixed_editor_records(m)
    mixed_script(m, spawned)
    plain, _ = m.record("CRendTexture", words(0, 0))
    where, holder = m.record("CRendTexture", words(0, 1))
    m.pointer(holder, "pSharedTexture", where + 4, plain)
    # A texture of one texel, whose pixels it reads while it is built.
    where, holder = m.record("CRendTexture", words(0, 0))
    m.pointer(holder, "pTextureData", where + 4,
              m.temporary_data(struct.pack("<HHHHIII", 1, 1, 16, 1, 0, 0, 0) + bytes(2), "buffer data"))
    boxes = [m.record("CRendBox", b"")[0] for _ in range(2)]
    triggers = m.data(struct.pack("<fIHH", 0, 0, 0xFFFF, 0))
    keys = m.data(struct.pack("<fI", 0, 0))
    animation, holder = m.record("CSimpleAnimation", struct.pack("<IfII", 0, 1.0, 1, 0))
    m.pointer(holder, "pTriggers", animation + 4, triggers)
    m.pointer(holder, "pKeys", animation + 16, keys)
    where, holder = m.record("CRendIndexed", words(2, 0, 0, 0))
    m.pointer(holder, "pAnimation", where + 8, animation)
    for i, box in enumerate(boxes):
        m.pointer(holder, "pElements[%d]" % i, where + 12 + 4 * i, box)
    mixed_sprites(m, plain, animation)
    mixed_skeleton(m, boxes)
    mixed_meshes(m, plain)
    mixed_map(m, plain)
    # Particle definitions are plain data: a chain of two stages, and its emitter.
    second, second_holder = m.record("ParticleDef", bytes(156), table_pointer=False)
    first, holder = m.record("ParticleDef", bytes(156), table_pointer=False)
    m.pointer(holder, "pNextDef", first + 152, second)
    m.pointer(second_holder, "pTexture", second + 148, plain)
    emitter, holder = m.record("EmitterDef", bytes(104), table_pointer=False)
    m.pointer(holder, "pParticle", emitter + 96, first)
    later, later_holder = m.record("EmitterDef", bytes(104), table_pointer=False)
    m.pointer(holder, "pNextDef", emitter + 100, later)
    m.pointer(later_holder, "pParticle", later + 96, second)
    # A console icon: each part's bytes between its head and its tail.
    parts = [m.data(b"ICONSYS\0"), m.data(bytes(8)), m.data(words(0), "end")]
    where, holder = m.record("CPS2Icon3D", words(0, 0, 0, 0))
    for name, offset, target in (("pIconSysHead", 4, parts[0]), ("pIconSysTail", 8, parts[1]),
                                 ("pIconListHead", 12, parts[1]), ("pIconListTail", 16, parts[2])):
        m.pointer(holder, name, where + offset, target)
    # The tests' own record: a text and another record of its kind (itself).
    where, holder = m.record("CZelProbe", words(15, 0, 0, 0))
    m.pointer(holder, "pText", where + 8, m.data(b"probe\0"))
    m.pointer(holder, "pImport", where + 16, where)
    # What the tests of the records' words lead words to instead: bytes no record lists, in the
    # data segment and the temporary one, a word the file imports from an object the engine
    # publishes, and the segment's last bytes, a text without its zero.
    m.spares = {"unlisted": m.data(bytes(256), "spare"), "temporary": m.temporary_data(bytes(2048), "spare")}
    m.spares["import"] = m.data(words(0), "spare")
    m.block.extn.append((name_key("RendNull"), m.spares["import"]))
    spare = m.data(words(0))
    m.spares["tail"] = m.data(b"END", "spare")
    return zel_file([("PCX ", m.block)]), m.refusals, spare, m


def words_manifest(m):
    """The mixed level's pointers, in "OFFS" order, as "pointer<tab>FIELD<tab>TARGET<tab>HOLDER<tab>
    MEMBER" lines, the holder as the engine's messages name it; then a line per spare place a test
    may lead a word to instead, "KIND<tab>PLACE"."""
    lines = []
    for (field, target), refusal in zip(m.pointers, m.refusals):
        holder, member = refusal.split(" stores a pointer in ")
        lines.append("pointer\t%08X\t%08X\t%s\t%s\n" % (field, target, holder, member))
    for kind, where in m.spares.items():
        lines.append("%s\t%08X\n" % (kind, where))
    return "".join(lines)


def sweep_files(level, refusals, spare):
    """Per "OFFS" entry of the mixed level, a copy where that entry names the spare zero word
    instead (the word is relocated, the field keeps its place word), and a manifest line: the
    file and the end of the refusal its load must give."""
    offs = level.index(b"OFFS") + 12
    files, manifest = {}, []
    for i, refusal in enumerate(refusals):
        damaged = bytearray(level)
        damaged[offs + 4 * i:offs + 4 * i + 4] = struct.pack("<I", spare)
        name = "sweep/mixed_%02d.zel" % i
        files[name] = bytes(damaged)
        manifest.append("%s\t%s that the file does not fix up\n" % (name, refusal))
    return files, "".join(manifest)


# ---------------------------------------------------------------------------------------------
# What outlives a file's load leading into its temporary segment, which is freed once the file has
# loaded; each built with the data that the pointer leads to in segment seg: 1, the temporary
# segment, or 0, the data segment, where the same shape loads.

FREED = "which is freed once that file has loaded"


def embedded_block(block, class_name, label, fields, segment=0, run_segment=None, typed=True, export=None):
    """A CEmbeddedFillData of class_name in segment, its field values in run_segment (the same by
    default); untyped, no record lists it and only what points at it reaches it."""
    run_segment = segment if run_segment is None else run_segment
    payload = struct.pack("<III", name_key(class_name), name_key(label) if label else 0, 0) + i32(0)
    if typed:
        where = block.record("CEmbeddedFillData", payload, segment=segment, export=export)
    else:
        where = block.segments[segment].add(b"\0\0\0\0" + payload)
        if export:
            block.publ.append((name_key(export), where))
    block.pointer(where + 12, block.segments[run_segment].add(fill_data(fields)))
    return where


def chain_light(block, link):
    """A chain light "Chain", whose next light is the block at link: it makes it at play time."""
    where = labelled_preset(block, "GChainLight", "Chain", [("pLinkData", i32(0), 0, 0), ("LifeTime", f32(1.0), 0, 0)])
    block.pointer(field_data_place(block, where), link)


def chain_link_file(seg):
    """The chain light's next light in segment seg."""
    b = Block()
    chain_light(b, embedded_block(b, "GChainLight", "Next", [("Intensity", f32(0.5), 0, 0)], segment=seg))
    return zel_file([("PCX ", b)])


def chain_run_file(seg, typed):
    """The next light's block in the data segment, its field values in segment seg; an untyped
    block (no record lists it) first in the segment."""
    b = Block()
    link = embedded_block(b, "GChainLight", "Next", [("Intensity", f32(0.5), 0, 0)], run_segment=seg, typed=typed)
    chain_light(b, link)
    return zel_file([("PCX ", b)])


def exported_block_files(seg, typed):
    """A file exporting a block "Shared" whose values embed a block in segment seg, and a file
    loaded after it whose preset embeds "Shared" by import; the block typed or not (first in the
    data segment, its values after it)."""
    first = Block()
    shared = embedded_block(first, "GZelProbeObject", "Shared", [CHILD, ("Count", i32(2), 0, 0)], typed=typed,
                            export="Shared")
    inner = embedded_block(first, "GZelProbeObject", "Inner", [("Count", i32(3), 0, 0)], segment=seg)
    first.pointer(field_data_place(first, shared), inner)
    second = Block()
    where = preset(second, "GZelProbeObject", "Importer", [CHILD])
    second.extn.append((name_key("Shared"), field_data_place(second, where)))
    return zel_file([("PCX ", first)]), zel_file([("PCX ", second)])


def loading_file(*names):
    b = Block()
    for name in names:
        zel_load(b, name)
    return zel_file([("PCX ", b)])


def load_record_file(seg):
    """A load record in segment seg, of a file that makes an object."""
    b = Block()
    b.record("CZelLoad", struct.pack("<I", 0) + b"temporary/loaded.zel\0", segment=seg)
    return zel_file([("PCX ", b)])


def temporary_preset_file(seg):
    """A preset in segment seg whose object points at a probe in the same segment: the object
    lives on, the probe goes with the segment."""
    b = Block()
    extra_data(b, "stray.rhu", "Holder")
    target = probe(b, 140, segment=seg)
    where = fill_record(b, "CPresetFillData", "GZelProbeObject", "Holder", [("pProbe", i32(0), 0, 0)], words(0, 0),
                        segment=seg)
    b.pointer(field_data_place(b, where), target)
    return zel_file([("PCX ", b)])


def exported_label_file(seg):
    """A preset whose pointer field names a label, exported from a probe in segment seg."""
    b = Block()
    probe(b, 141, export="TempProbe", segment=seg)
    labelled_preset(b, "GZelProbeObject", "Holder", [("pProbe", words(name_key("TempProbe")), 0, 8)])
    return zel_file([("PCX ", b)])


def imported_label_files(seg, child):
    """A file exporting a probe in segment seg and loading child, whose probe imports it: the
    child loads while the first file's temporary segment is still there."""
    first = Block()
    probe(first, 143, export="ParentProbe", segment=seg)
    zel_load(first, child)
    second = Block()
    probe(second, 144, imported="ParentProbe")
    return zel_file([("PCX ", first)]), zel_file([("PCX ", second)])


def temporary_shapes():
    """{name: bytes} of every shape in both segments (the data segment's named "..._data"), and
    the manifest's lines for them: the file, its twin and the end of the refusal."""
    files = {"temporary/loaded.zel": shell_level(142, "LoadedThing", [("GZelProbeObject", "Loaded")])}
    lines = []

    def shape(name, make, refusal, refused=None):
        for seg, suffix in ((1, ""), (0, "_data")):
            made = make(seg, suffix)
            files.update(made if isinstance(made, dict) else {"temporary/%s%s.zel" % (name, suffix): made})
        file = "temporary/%s.zel" % name
        lines.append("%s\ttemporary/%s_data.zel\tCannot load %s: %s\n" % (file, name, refused or file,
                                                                          refusal.replace("FILE", refused or file)))

    shape("chain_link", lambda seg, _: chain_link_file(seg),
          "the field values of GChainLight Chain set pLinkData to an address in the temporary segment of FILE, %s, "
          "while the object lives on" % FREED)
    shape("chain_run", lambda seg, _: chain_run_file(seg, True),
          "the pointer at 0000000C in CEmbeddedFillData at 00000000 leads into the temporary segment of FILE, %s "
          "(member pData)" % FREED)
    # A block no record lists is no creation block a chain light may keep, wherever its values lie.
    for seg, suffix in ((1, ""), (0, "_data")):
        file = "temporary/chain_untyped_run%s.zel" % suffix
        files[file] = chain_run_file(seg, False)
        lines.append("%s\ttemporary/chain_run_data.zel\tCannot load %s: the field values of GChainLight Chain set "
                     "pLinkData to \twhich is neither null nor a CEmbeddedFillData * that lasts as long as the object\n"
                     % (file, file))
    for name, typed, refusal in (
            ("exported", True, "the field values of a CEmbeddedFillData for class %08X lead into the temporary "
                               "segment of FILE, %s" % (name_key("GZelProbeObject"), FREED)),
            ("exported_untyped", False, "the pointer at 0000001C leads into the temporary segment of FILE, %s"
                                        % FREED)):
        def make(seg, suffix, name=name, typed=typed):
            exports, imports = exported_block_files(seg, typed)
            base = "temporary/%s%s" % (name, suffix)
            return {base + ".zel": loading_file(base + "_exports.zel", base + "_imports.zel"),
                    base + "_exports.zel": exports, base + "_imports.zel": imports}
        shape(name, make, refusal, "temporary/%s_exports.zel" % name)
    shape("load_record", lambda seg, _: load_record_file(seg),
          "CZelLoad at 10000000, which loads temporary/loaded.zel, lies in the temporary segment, which is freed once "
          "the file has loaded: temporary/loaded.zel would be unloaded while the objects it made live on")
    shape("preset", lambda seg, _: temporary_preset_file(seg),
          "the field values of GZelProbeObject Holder set pProbe to an address in the temporary segment of FILE, %s, "
          "while the object lives on" % FREED)
    def make_imported(seg, suffix):
        child = "temporary/imported_label%s_child.zel" % suffix
        first, second = imported_label_files(seg, child)
        return {"temporary/imported_label%s.zel" % suffix: first, child: second}
    shape("imported_label", make_imported,
          "the pointer at 00000010 in CZelProbe at 00000000 leads into the temporary segment of "
          "temporary/imported_label.zel, %s" % FREED, "temporary/imported_label_child.zel")
    shape("exported_label", lambda seg, _: exported_label_file(seg),
          "the field values of GZelProbeObject Holder set pProbe to an address in the temporary segment of FILE, %s, "
          "while the object lives on" % FREED)
    return files, lines


def temporary_sweep():
    """Per allocation of the mixed level that a pointer of another leads to, a copy with that
    allocation in the temporary segment, and the manifest's line for it: the file, its twin (the
    mixed level itself) and what its refusal must say, fragments separated by tabs (the first
    pointer that leads there, and its member); none where the copy loads (a mesh's buffer data,
    read only while the mesh is built)."""
    _, _, _, m = mixed_level()
    targets = sorted({m.allocation_of(target) for field, target in m.pointers
                      if m.allocation_of(target) != m.allocation_of(field)})
    files, lines = {}, []
    for row, number in enumerate(targets):
        name = "temporary/mixed_%02d.zel" % row
        level, _, _, moved = mixed_level(number)
        files[name] = level
        kind = moved.allocations[number][2]
        kept = sorted(field for field, target in moved.pointers if field >> 28 == 0 and target >> 28 == 1 and
                      moved.allocations[moved.allocation_of(target)][2] != "buffer data")
        into = "the temporary segment of %s, %s" % (name, FREED)
        if kind == "buffer data":
            fragments = []
        else:
            member = moved.refusals[[field for field, _ in moved.pointers].index(kept[0])].split(" in ")[-1]
            fragments = ["Cannot load %s: the pointer at %08X " % (name, kept[0]), "leads into " + into,
                         "(member %s)" % member]
        lines.append("\t".join([name, "sweep/mixed.zel"] + fragments) + "\n")
    return files, lines


def nested_preset_file(depth):
    """A preset whose object embeds an object that embeds another, depth levels deep."""
    b = Block()
    inner = None
    for level in range(depth, 0, -1):
        fields = [("Count", i32(level), 0, 0)]
        if inner is not None:
            fields.insert(0, (0xFFFFFFFF, words(0), 0, 1))  # a child stored in no field
        where = fill_record(b, "CEmbeddedFillData", "GZelProbeObject", "Nest%d" % level, fields, i32(0))
        if inner is not None:
            b.pointer(field_data_place(b, where), inner)
        inner = where
    where = preset(b, "GZelProbeObject", "Nest0", [(0xFFFFFFFF, words(0), 0, 1), ("Count", i32(0), 0, 0)])
    b.pointer(field_data_place(b, where), inner)
    return zel_file([("PCX ", b)])


def embedding_ring_file(ring):
    """Embedded blocks that embed the next one twice, the last embedding the first: a ring of ring
    blocks, round which creation would go doubling its objects. With ring 0, a preset whose run
    embeds a block whose values are that same run."""
    b = Block()
    twice = [(0xFFFFFFFF, words(0), 0, 1), (0xFFFFFFFF, words(0), 0, 1)]  # children stored in no field
    if ring == 0:
        where = preset(b, "GZelProbeObject", "Looped", twice[:1])
        looped_run = struct.unpack_from("<I", b.segments[0].data, where + 12)[0]
        inner = b.record("CEmbeddedFillData", struct.pack("<IIIi", name_key("GZelProbeObject"), 0, 0, 0))
        b.pointer(inner + 12, looped_run)
        b.pointer(field_data_place(b, where), inner)
        return zel_file([("PCX ", b)])
    blocks = [fill_record(b, "CEmbeddedFillData", "GZelProbeObject", "Ring%d" % i, twice, i32(0))
              for i in range(ring)]
    for i, where in enumerate(blocks):
        first = field_data_place(b, where)
        for field in (first, first + 12):  # the second record's data follows the first's 4 bytes
            b.pointer(field, blocks[(i + 1) % ring])
    return zel_file([("PCX ", b)])


CHILD = (0xFFFFFFFF, words(0), 0, 1)  # an embedded child stored in no field; its block is pointed at later


def defaults_ring_file(fields, child_class="GPosRot"):
    """Class defaults of GPosRot that embed a block of child_class (GPosRot, or GPhysical, which
    derives from it) from fields fields: every such object gets the defaults again."""
    b = Block()
    looped = fill_record(b, "CEmbeddedFillData", child_class, "Looped", [("Count", i32(1), 0, 0)], i32(0))
    where = fill_record(b, "CDefaultFillData", "GPosRot", None, [CHILD] * fields)
    for field in range(fields):  # each field is 12 bytes: its 8-byte header, then the pointer
        b.pointer(field_data_place(b, where) + 12 * field, looped)
    return zel_file([("PCX ", b)])


def defaults_elsewhere_file():
    """Class defaults of GPosRot that embed a block of another class from two fields, and presets
    of GPosRot and of GTarget, which derives from it: each object gets two of the block's
    objects, and none of it is a ring."""
    b = Block()
    inner = fill_record(b, "CEmbeddedFillData", "GZelProbeObject", "Inner", [("Count", i32(5), 0, 0)], i32(0))
    where = fill_record(b, "CDefaultFillData", "GPosRot", None, [CHILD, CHILD])
    for field in range(2):
        b.pointer(field_data_place(b, where) + 12 * field, inner)
    preset(b, "GPosRot", "Plain", [])
    preset(b, "GTarget", "Target", [])
    return zel_file([("PCX ", b)])


def shared_block_file(values, presets):
    """Presets of GPosRot, each embedding one block of a class the engine does not register, of
    values values: the checks of the load walk the block once and note every record of it."""
    b = Block()
    shared = fill_record(b, "CEmbeddedFillData", "GUnregisteredClass", "Shared",
                         [("Value%d" % v, i32(v), 0, 0) for v in range(values)], i32(0))
    for p in range(presets):
        where = preset(b, "GPosRot", None, [CHILD])
        b.pointer(field_data_place(b, where), shared)
    return zel_file([("PCX ", b)])


def defaults_ring_later_files():
    """A block of GPosRot, then a load of a second file whose GPosRot defaults embed that block:
    the ring closes through a block an earlier check found sound."""
    first = Block()
    fill_record(first, "CEmbeddedFillData", "GPosRot", "Later", [], i32(0), export="Later")
    zel_load(first, "rings/defaults_later_b.zel")
    second = Block()
    where = fill_record(second, "CDefaultFillData", "GPosRot", None, [CHILD])
    second.extn.append((name_key("Later"), field_data_place(second, where)))
    return zel_file([("PCX ", first)]), zel_file([("PCX ", second)])


def hidden_ring_file():
    """Untyped blocks (none is checked on its own): a ring of ten, Q0 > Q1 > ... > Q9 > Q0, which
    a preset reaches first through a chain of 24 blocks at Q0, 25 deep, where the ring would
    close only at depth 35, past creation's limit of 32; then through a chain of 21 at Q5, 22
    deep, from where creation goes round the ring and makes Q5's object again at depth 32."""
    b = Block()

    def untyped(next_block):
        run = b.segments[0].add(fill_data([CHILD]))
        where = b.segments[0].add(words(0, name_key("GZelProbeObject"), 0, 0, 0))
        b.pointer(where + 12, run)
        if next_block is not None:
            b.pointer(run + 8, next_block)
        return where

    ring = [untyped(None) for _ in range(10)]
    for i, where in enumerate(ring):
        run = struct.unpack_from("<I", b.segments[0].data, (where & 0x0FFFFFFF) + 12)[0]
        b.pointer(run + 8, ring[(i + 1) % 10])
    starts = []
    for length, target in ((24, ring[0]), (21, ring[5])):
        for _ in range(length):
            target = untyped(target)
        starts.append(target)
    where = preset(b, "GZelProbeObject", "Hidden", [CHILD, CHILD])
    for field, target in enumerate(starts):
        b.pointer(field_data_place(b, where) + 12 * field, target)
    return zel_file([("PCX ", b)])


def broken_script_file(damage):
    """A recorded script "Broken" of two messages, damaged as named. The script comes after its
    messages, and a message or name cut by the segment's end after it."""
    b = Block()
    b.segments[0].data = bytearray(16)  # nothing at place 0
    label_fixup(b, "Broken", "Broken")
    first = b.segments[0].add(recorder_data(0.0, 0, message(MSG_SETPOS, struct.pack("<fff", 1, 2, 3))))
    handle = {"handle past the message": 0x40, "handle into the header": 2}.get(damage, 0)
    body = message(MSG_SETPOS, struct.pack("<fff", 1, 2, 3))
    if damage == "handle in an unknown message":
        body, handle = message(0xFE, words(name_key("Holder"))), 16
    elif damage == "level name without end":
        body = message(MSG_LOAD_LEVEL, words(0))
    entry = recorder_data(1.0, 0, body, handle1=handle)
    second = None
    if damage == "message in temporary segment":
        second = b.segments[1].add(entry)
    elif damage not in ("header past the segment", "message past the segment"):
        second = b.segments[0].add(entry)
    list_end = [] if damage == "list without end" else [0]
    segment = 1 if damage == "script in temporary segment" else 0
    script = b.record("CRecordedScript", struct.pack("<fi", 0.0, -1) + words(0, 0, *list_end), segment=segment)
    b.publ.append((name_key("Broken"), script))
    if damage == "message over a record":
        second = script
    elif damage == "header past the segment":
        second = b.segments[0].add(entry[:20])
    elif damage == "message past the segment":
        second = b.segments[0].add(entry[:30])
    elif damage == "level name without end":
        b.pointer(second + 24, b.segments[0].add(b"second.zel"))
    b.pointer(script + 12, first)
    b.pointer(script + 16, second)
    return zel_file([("PCX ", b)])


BROKEN_SCRIPTS = ["header past the segment", "message past the segment", "message in temporary segment",
                  "message over a record", "handle past the message", "handle into the header",
                  "handle in an unknown message", "level name without end", "script in temporary segment",
                  "list without end"]


def write_test_data(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    files = {
        "master.zel": master_file(),
        "level.zel": level_file(),
        "extra.zel": single_probe_file(20, "ExtraThing"),
        "mainmenu.zel": shell_level(80, "MenuThing", [("GZelProbeObject", "MenuProbe")]),
        "second.zel": shell_level(81, "SecondThing", [("GZelProbeObject", "SecondProbe")]),
        "splash.zel": single_probe_file(82, "SplashThing"),
        "clocked/level.zel": clocked_level(),
        "plainonly/level.zel": single_probe_file(60, "PlainThing"),
        "both/level.zel": single_probe_file(51, "BothPlainThing"),
        "vesk1.zel": vesk_file([("GZelProbeObject", "T1", "First"), ("GZelProbeObject", "T2", "Second")],
                               [("a.rhu", "One"), ("b.rhu", "Two"), ("a.rhu", "Three"), (None, "Four")]),
        "mutants/export_over_type.zel": export_over_type_file(),
        "typed/out_of_order.zel": typed_order_file(reverse=True),
        "mutants/overlap_in_order.zel": typed_order_file(overlap=True),
        "mutants/overlap_out_of_order.zel": typed_order_file(overlap=True, reverse=True),
        "typed/run.zel": typed_run_file(),
        "typed/interleaved.zel": typed_interleaved_file(),
        "mutants/run_overlap.zel": typed_run_file("overlap"),
        "mutants/run_outside.zel": typed_run_file("outside"),
        "flat.zel": flat_file(),
        "mutants/many_blocks.zel": many_blocks_file(MANY_BLOCKS),
        "console_icon.zel": console_icon_file(),
        "pointers/slices.zel": slices_file(),
        "pointers/nine_slices.zel": nine_slices_file(),
        "mutants/nine_slices_truncated.zel": nine_slices_file(truncated=True),
        "order.zel": shell_level(83, "OrderThing", [("GZelProbeObject", n) for n in ("First", "Second", "Third")]),
        "vesk2.zel": vesk_file([("GZelProbeObject", "T3", "Third")], [("c.rhu", "Five")]),
        "fixed_fields.zel": fixed_fields_file(),
        "mutants/stray_pointer.zel": stray_word_file("pointer"),
        "mutants/stray_handle.zel": stray_word_file("handle"),
        "mutants/import_of_type.zel": stray_word_file("import of a type"),
        "mutants/offs_moved.zel": stray_word_file("moved"),
        "mutants/offs_moved_x.zel": stray_word_file("moved", large=True),
        "mutants/wrong_kind_resource.zel": stray_word_file("wrong kind"),
        "mutants/texture_of_24.zel": texture_file(24),
        "mutants/stored_duplicate_sample.zel": stored_duplicate_sample_file(),
    }
    level, refusals, spare, mixed = mixed_level()
    files["sweep/mixed.zel"] = level
    files["sweep/pointers.txt"] = words_manifest(mixed).encode()
    sweep, manifest = sweep_files(level, refusals, spare)
    files.update(sweep)
    files["sweep/manifest.txt"] = manifest.encode()
    for depth in (32, 33):
        files["nested/depth%d.zel" % depth] = nested_preset_file(depth)
    for ring, name in ((1, "one_block"), (2, "two_blocks"), (0, "preset_run")):
        files["rings/%s.zel" % name] = embedding_ring_file(ring)
    files["rings/defaults_twice.zel"] = defaults_ring_file(2)
    files["rings/defaults_once.zel"] = defaults_ring_file(1)
    files["rings/base_defaults.zel"] = defaults_ring_file(1, "GPhysical")
    files["rings/defaults_later.zel"], files["rings/defaults_later_b.zel"] = defaults_ring_later_files()
    files["rings/hidden.zel"] = hidden_ring_file()
    shapes, lines = temporary_shapes()
    files.update(shapes)
    sweep, sweep_lines = temporary_sweep()
    files.update(sweep)
    files["temporary/manifest.txt"] = "".join(lines + sweep_lines).encode()
    files["defaults/elsewhere.zel"] = defaults_elsewhere_file()
    # Load records naming extra.zel through a folder that does not exist, and back or further.
    files["loads/through.zel"] = loading_file("sub/../extra.zel")
    files["loads/out.zel"] = loading_file("sub/../../extra.zel")
    # A load record naming the pack entry listed through a folder and back, by that name.
    files["loads/listed_through.zel"] = loading_file("sub/../shared.zel")
    files["shared/small.zel"] = shared_block_file(10, 3)
    files["shared/large.zel"] = shared_block_file(20000, 3)
    # Files of other kinds where a packed file is asked for.
    files["kinds/parts.rhu"] = b'LoadZel other.zel\nString A "a"\n'
    files["kinds/sound.zel"] = chunk("RIFF", b"WAVE" + chunk("data", b"\0\0\0\0"))
    files["kinds/empty.zel"] = b""
    files["kinds/picture.zel"] = b"\x89PNG\r\n\x1a\n" + bytes(24)
    files.update(images("kinds/crate", ["png", "jpeg", "gif", "bmp"]))
    for damage in BROKEN_SCRIPTS:
        files["scripts/%s.zel" % damage.replace(" ", "_")] = broken_script_file(damage)
    compressed, plain = mutation_base()
    files["mutants/base_x.zel"] = compressed
    files["mutants/base.zel"] = plain
    hashed = {
        "hashonly/Level.zel": single_probe_file(40, "HashThing", compress_segments=True),
        "both/level.zel": single_probe_file(50, "BothHashThing"),
    }
    for name, data in files.items():
        path = out / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    for name, data in hashed.items():
        folder = (out / name).parent
        folder.mkdir(parents=True, exist_ok=True)
        (folder / hashed_name(name)).write_bytes(data)
    (out / "zlp.zlp").write_bytes(pack([
        ("packed/Level.zel", single_probe_file(30, "PackedThing", compress_segments=True)),
        ("packed/Other.zel", single_probe_file(31, "OtherPackedThing")),
        ("packed/Ring.zel", self_loading_file("PACKED\\RING.ZEL")),
        # Listed under names that go through a folder: one back into the data folder, with no
        # file shared.zel beside it, and one out of it.
        ("sub/../shared.zel", single_probe_file(32, "ListedThroughThing")),
        ("../outside.zel", single_probe_file(33, "OutsideThing")),
    ]))


def write_chain(out, count):
    """A game's data folder whose pack holds files c0.zel to c<count-1>.zel, each loading the next,
    and an empty master file beside it: a level started at cN loads count - N files deep."""
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    (out / "master.zel").write_bytes(zel_file([("PCX ", Block())]))
    members = []
    for n in range(count):
        b = Block()
        if n + 1 < count:
            zel_load(b, "c%d.zel" % (n + 1))
        members.append(("c%d.zel" % n, zel_file([("PCX ", b)])))
    (out / "zlp.zlp").write_bytes(pack(members))


def write_diamond(out, layers):
    """A game's data folder whose pack holds top.zel, layers of two files a<n>.zel and b<n>.zel
    that each load both files of the next layer, and bottom.zel, which both files of the last
    layer load; and an empty master file beside it. Every load record loads a copy of its own, so
    a level started at top.zel loads 3 x 2^layers - 1 files, a few dozen of them told apart."""
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    (out / "master.zel").write_bytes(zel_file([("PCX ", Block())]))

    def loading(*names):
        b = Block()
        for name in names:
            zel_load(b, name)
        return zel_file([("PCX ", b)])

    def layer(n):
        return ("a%d.zel" % n, "b%d.zel" % n) if n <= layers else ("bottom.zel",)

    members = [("top.zel", loading(*layer(1))), ("bottom.zel", loading())]
    for n in range(1, layers + 1):
        members += [(name, loading(*layer(n + 1))) for name in layer(n)]
    (out / "zlp.zlp").write_bytes(pack(members))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "testdata":
        write_test_data(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "chain":
        write_chain(sys.argv[2], int(sys.argv[3]))
    elif len(sys.argv) == 4 and sys.argv[1] == "diamond":
        write_diamond(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit("usage: zelfix.py testdata OUTDIR | zelfix.py chain OUTDIR COUNT | zelfix.py diamond OUTDIR LAYERS")
