#pragma once
// Damage aimed at the words a packed file's records follow: only the pointer words the "OFFS"
// table relocates and the value kinds of creation records' field values change, so that
// nearly every mutant still gets past the container's checks and reaches the records and the
// objects made from them. The file's plain segments are read in place; compressed ones are left
// alone, as their words are not where the tables say.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/names/CCRC32.h"
#include "engine/include/ZelFormat.h"

namespace mgfuzz {

namespace zelpointers {

// Where the words lie in the file: the pointer words' offsets in it and the field-value kinds'.
struct Targets {
    std::vector<size_t> Pointers;
    std::vector<size_t> Kinds;
    std::vector<uint32_t> Places; // every place word the file's tables hold, for plausible values
};

inline uint32_t Read32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4 && at + i < bytes.size(); ++i)
        value |= uint32_t((unsigned char)bytes[at + i]) << (8 * i);
    return value;
}

inline void Write32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4 && at + i < bytes.size(); ++i)
        bytes[at + i] = (char)(value >> (8 * i));
}

// The chunks of one platform block, by id: the payload's offset and size in the file.
struct BlockChunks {
    size_t Start[6] = {};
    size_t Size[6] = {};
    bool Has[6] = {};
};

inline int ChunkSlot(uint32_t id)
{
    const char* const ids[] = {"DATA", "TEMP", "EXTA", "PLAT", "OFFS", "TYPE"};
    for (int slot = 0; slot < 6; ++slot)
        if (id == Read32(ids[slot], 0))
            return slot;
    return -1;
}

// The file offset of a place word's 4 bytes, or 0 where the place lies outside a plain segment.
inline size_t FileOffset(const BlockChunks& block, uint32_t place, size_t width = 4)
{
    const uint32_t segment = ZelFormat::PlaceSegment(place), offset = ZelFormat::PlaceOffset(place);
    if (segment >= 4 || !block.Has[segment] || offset + width > block.Size[segment])
        return 0;
    return block.Start[segment] + offset;
}

// The field values of a creation record at its place: each value's kind byte.
inline void AddKinds(const std::string& bytes, const BlockChunks& block, uint32_t record, Targets& targets)
{
    const size_t field = FileOffset(block, record + 12);
    const size_t first = field ? FileOffset(block, Read32(bytes, field), 8) : 0;
    if (!first)
        return;
    const size_t end = block.Start[ZelFormat::PlaceSegment(Read32(bytes, field))] +
                       block.Size[ZelFormat::PlaceSegment(Read32(bytes, field))];
    for (size_t at = first; at + 8 <= end && Read32(bytes, at) != 0 && targets.Kinds.size() < 4096;) {
        targets.Kinds.push_back(at + 7);
        const uint32_t length = uint32_t((unsigned char)bytes[at + 4]) | uint32_t((unsigned char)bytes[at + 5]) << 8;
        at += 8 + ((length + 3u) & ~3u);
    }
}

inline void ReadBlock(const std::string& bytes, const BlockChunks& block, Targets& targets)
{
    const uint32_t creation[] = {(uint32_t)CCRC32::GetCRC("CPresetFillData"),
                                 (uint32_t)CCRC32::GetCRC("CEmbeddedFillData"),
                                 (uint32_t)CCRC32::GetCRC("CDefaultFillData")};
    if (block.Has[4])
        for (uint32_t i = 0, n = Read32(bytes, block.Start[4]); i < n && 4 + 4 * i + 4 <= block.Size[4]; ++i) {
            const uint32_t place = Read32(bytes, block.Start[4] + 4 + 4 * i);
            if (const size_t at = FileOffset(block, place)) {
                targets.Pointers.push_back(at);
                targets.Places.push_back(Read32(bytes, at));
            }
        }
    if (block.Has[5])
        for (uint32_t i = 0, n = Read32(bytes, block.Start[5]); i < n && 4 + 8 * i + 8 <= block.Size[5]; ++i) {
            const uint32_t key = Read32(bytes, block.Start[5] + 4 + 8 * i);
            const uint32_t place = Read32(bytes, block.Start[5] + 8 + 8 * i);
            targets.Places.push_back(place);
            for (uint32_t kind : creation)
                if (key == kind)
                    AddKinds(bytes, block, place, targets);
        }
}

// The targets of a "ZEL2" file: every platform block's, walked chunk by chunk.
inline Targets FindTargets(const std::string& bytes)
{
    Targets targets;
    if (bytes.size() < 12 || Read32(bytes, 8) != ZelFormat::kFileForm)
        return targets;
    for (size_t at = 12; at + 12 <= bytes.size();) {
        const uint32_t size = Read32(bytes, at + 4);
        const size_t end = at + 8 + size;
        if (end > bytes.size())
            break;
        if (Read32(bytes, at) == ZelFormat::kList) {
            BlockChunks block;
            for (size_t c = at + 12; c + 8 <= end;) {
                const uint32_t chunkSize = Read32(bytes, c + 4);
                if (c + 8 + chunkSize > end)
                    break;
                const int slot = ChunkSlot(Read32(bytes, c));
                if (slot >= 0) {
                    block.Start[slot] = c + 8;
                    block.Size[slot] = chunkSize;
                    block.Has[slot] = true;
                }
                c += 8 + chunkSize + (chunkSize & 1);
            }
            ReadBlock(bytes, block, targets);
        }
        at = end + (size & 1);
    }
    return targets;
}

// One to three changes: a pointer word set to another place of the file (its own segment's or
// the temporary segment's, off by a word), to a stray number or to 0; or a value's kind set to
// another, named or not.
inline std::string Mutate(const std::string& original, unsigned long long caseSeed)
{
    const Targets targets = FindTargets(original);
    std::mt19937 random((unsigned)caseSeed);
    std::string bytes = original;
    const uint8_t kinds[] = {0, 1, 2, 3, 4, 8, 16, 0x80, 0xFF};
    const int changes = 1 + int(random() % 3);
    for (int c = 0; c < changes; ++c) {
        const bool kind = !targets.Kinds.empty() && (targets.Pointers.empty() || random() % 3 == 0);
        if (kind) {
            bytes[targets.Kinds[random() % targets.Kinds.size()]] = (char)kinds[random() % sizeof kinds];
            continue;
        }
        if (targets.Pointers.empty())
            break;
        const size_t at = targets.Pointers[random() % targets.Pointers.size()];
        const uint32_t place = targets.Places.empty() ? 0 : targets.Places[random() % targets.Places.size()];
        switch (random() % 5) {
        case 0:
            Write32(bytes, at, place);
            break;
        case 1:
            Write32(bytes, at, ZelFormat::MakePlace(ZelFormat::kSegTemp, ZelFormat::PlaceOffset(place)));
            break;
        case 2:
            Write32(bytes, at, place + 4 * (1 + random() % 4));
            break;
        case 3:
            Write32(bytes, at, 0x41414140u + 4 * (random() % 16));
            break;
        default:
            Write32(bytes, at, 0);
            break;
        }
    }
    return bytes;
}

} // namespace zelpointers

} // namespace mgfuzz
