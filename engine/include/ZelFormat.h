#pragma once
// The packed data file's container, shared by the converter that writes it and the engine that
// loads it, so that the two cannot drift apart.
//
// A packed file is a "ZEL2" chunk file; its top chunk holds one "LIST" block per platform, and a
// block's chunks are four data segments and the symbol tables. A place in the data is one word:
// the segment number in the top four bits, the offset into that segment below them. A pack file
// ("ZLPK") holds many packed files behind an "INDX" chunk of name keys and offsets.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ZelFormat {

constexpr unsigned long FourCC(const char (&s)[5])
{
    return (unsigned long)(unsigned char)s[0] | (unsigned long)(unsigned char)s[1] << 8 |
           (unsigned long)(unsigned char)s[2] << 16 | (unsigned long)(unsigned char)s[3] << 24;
}

// Files and blocks.
constexpr unsigned long kFileForm = FourCC("ZEL2");
constexpr unsigned long kPackForm = FourCC("ZLPK");
constexpr unsigned long kPackIndex = FourCC("INDX");
constexpr unsigned long kList = FourCC("LIST");
// The pack index: (name key, offset) pairs ending in a zero key, then the first pair of each of
// the buckets that the key's low bits choose.
constexpr unsigned long kPackBuckets = 16;

// The list types of the platform blocks.
constexpr unsigned long kBlockAll = FourCC("ALL ");
constexpr unsigned long kBlockWin = FourCC("WIN ");
constexpr unsigned long kBlockPs2 = FourCC("PS2 ");
constexpr unsigned long kBlockXbox = FourCC("XBOX");
constexpr unsigned long kBlockPcx = FourCC("PCX ");

// The symbol tables.
constexpr unsigned long kTypeTable = FourCC("TYPE");
constexpr unsigned long kHandleTable = FourCC("HNDL");
constexpr unsigned long kOffsetTable = FourCC("OFFS");
constexpr unsigned long kPublicTable = FourCC("PUBL");
constexpr unsigned long kExternTable = FourCC("EXTN");

// The data segments, by number, and the chunks that hold them.
enum Segment { kSegData = 0, kSegTemp = 1, kSegExtra = 2, kSegPlat = 3, kSegCount = 4 };

struct SegmentChunks {
    unsigned long plain;
    unsigned long compressed; // 0: the segment is never stored compressed
};

constexpr SegmentChunks kSegmentChunks[kSegCount] = {
    {FourCC("DATA"), FourCC("DATX")},
    {FourCC("TEMP"), FourCC("TEMX")},
    {FourCC("EXTA"), 0},
    {FourCC("PLAT"), FourCC("PLAX")},
};

// The place word.
constexpr unsigned long kPlaceSegmentShift = 28;
constexpr unsigned long kPlaceOffsetMask = 0x0FFFFFFF;

constexpr unsigned long MakePlace(unsigned long segment, unsigned long offset)
{
    return segment << kPlaceSegmentShift | offset;
}
constexpr unsigned long PlaceSegment(unsigned long place) { return place >> kPlaceSegmentShift; }
constexpr unsigned long PlaceOffset(unsigned long place) { return place & kPlaceOffsetMask; }

// How many files deep the engine loads files inside each other: a file's load records ("CZelLoad")
// load their files while it is still loading, so a level loaded first (or the master file) is 1
// deep, a file it loads 2 and so on. A file deeper than this is refused, and the converter warns
// at the load that passes it. Each depth holds the loader's frames on the game's stack: about
// 1.3 KB for a packed file and 4.3 KB for a loose one, 2 KB and 9.4 KB in the sanitizer build, so
// a chain this deep takes at most 1.2 MB of the 8 MB stack. A game's levels nest a few files deep.
constexpr unsigned long kMaxLoadDepth = 128;

// The last player a creation record may give its object: the engine's handle range table has a
// range for each player from 0 to this one only, and makes no object for another. A script's
// player -1 gives none: the block it derives from gives its player, else 0.
constexpr long kLastPlayer = 9;

// How many files one load of a level (or of the master file) may load in all, counting every
// copy: each load record loads a copy of its own, so files that share the files they load
// (a.zel and b.zel both loading c.zel) multiply the copies, twice over at each layer. The file
// past this is refused, and the converter warns at the load where the count passes it. A level
// loads tens of files, a few hundred at the most.
constexpr unsigned long kMaxLoadedFiles = 4096;

// "a.zel loads b.zel, which loads c.zel, ... 120 files more ..., which loads z.zel": a chain of
// loads from the file loaded first, as the engine and the converter name it. The first files and
// the last few show where it starts and where it passes the depth; those in between are counted.
// The chain's names come from name(i) and its words go to append(text) one piece after another,
// so that the engine can name a chain with its heap used up, writing into a buffer of its own.
// A shorter text names fewer of the first and last files.
template <class Name, class Append>
void WriteLoadChain(size_t count, const Name& name, const Append& append, size_t first = 3, size_t last = 3)
{
    if (count > 0)
        append(name(0));
    for (size_t i = 1; i < count; ++i) {
        if (i >= first && i + last < count) {
            if (i == first) {
                char more[48];
                std::snprintf(more, sizeof more, ", ... %lu files more ...", (unsigned long)(count - first - last));
                append(more);
            }
            continue;
        }
        append(i == 1 ? " loads " : ", which loads ");
        append(name(i));
    }
}

// "while loading c.zel: a.zel loads b.zel, which loads c.zel" and then `end`, into `text` of
// `size` bytes, for the heap's fatal error, which has no heap left to write in: name(0) is the
// file loaded first, name(count - 1) the one loading. The end (what ran out and how large it is)
// and the file loading stay whole; where the chain does not fit in the room left, its middle is
// shortened, down to the count of its files.
template <class Name> void WriteLoadingText(char* text, size_t size, size_t count, const Name& name, const char* end)
{
    if (size == 0 || count == 0)
        return;
    const size_t endLength = std::min(std::strlen(end), size - 1);
    const size_t room = size - 1 - endLength;
    size_t used = 0;
    bool cut = false;
    const auto append = [&](const char* piece) {
        const size_t length = std::strlen(piece);
        const size_t take = std::min(length, room - used);
        std::memcpy(text + used, piece, take);
        used += take;
        cut = cut || take < length;
    };
    append("while loading ");
    append(name(count - 1));
    const size_t named = used;
    for (size_t kept = 3; count > 1; --kept) {
        used = named;
        cut = false;
        append(": ");
        if (kept == 0) {
            char counted[64];
            std::snprintf(counted, sizeof counted, "the last of %lu files loading each other", (unsigned long)count);
            append(counted);
            break;
        }
        WriteLoadChain(count, name, append, kept, kept);
        if (!cut)
            break;
    }
    std::memcpy(text + used, end, endLength);
    text[used + endLength] = '\0';
}

inline std::string NameLoadChain(const std::vector<std::string>& chain)
{
    std::string text;
    WriteLoadChain(
        chain.size(), [&chain](size_t i) { return chain[i].c_str(); }, [&text](const char* piece) { text += piece; });
    return text;
}

} // namespace ZelFormat
