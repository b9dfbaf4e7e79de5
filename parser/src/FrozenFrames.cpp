#include "FrozenFrames.h"

#include <cstddef>
#include <cstring>

namespace qvparse {

namespace {

// A frame as the words it is made of: each is stored as its difference from the same word of a
// frame like it, and only where that differs. What a frame is doing (its symbol, state,
// counters, flags, what it was pushed for, its settings, mostly its length) is what the last
// frame of the same instruction was doing; where it stands (start, budget, tree marks and
// nodes, parent) is a little past the frame below it.
const int kWords = sizeof(ParserImp::Frame) / 4;
static_assert(sizeof(ParserImp::Frame) % 4 == 0, "a frame is a whole number of words");
static_assert(kWords <= 24, "the changed-word mask is three bytes");
static_assert(offsetof(ParserImp::Frame, instruction) == 0, "the instruction is decoded first");

constexpr uint32_t Bit(size_t offset) { return 1u << (offset / 4); }
const uint32_t kPlaceWords = Bit(offsetof(ParserImp::Frame, start)) | Bit(offsetof(ParserImp::Frame, budget)) |
                             Bit(offsetof(ParserImp::Frame, node)) | Bit(offsetof(ParserImp::Frame, treeMark)) |
                             Bit(offsetof(ParserImp::Frame, attach)) | Bit(offsetof(ParserImp::Frame, parent)) | 1u;

// The last frame seen of each instruction, by a hash of it (a frame of another instruction that
// shares the slot just predicts worse).
struct SameInstruction {
    static const int kSlots = 256;
    uint32_t words[kSlots][kWords] = {};

    uint32_t* For(uint32_t instruction) { return words[instruction * 0x9E3779B1u >> 24]; }
};

// Where each word is predicted from, given the frame below and the instruction's last frame.
void Predict(const uint32_t* below, const uint32_t* same, uint32_t* predicted)
{
    for (int w = 0; w < kWords; ++w)
        predicted[w] = (kPlaceWords >> w & 1) ? below[w] : same[w];
}

// A frame's parent is mostly the frame below it: kept as the distance back to it, the word
// stays the same from frame to frame.
const int kParentWord = offsetof(ParserImp::Frame, parent) / 4;

// Few combinations of changed words occur, so a frame names its combination by the place it
// first took in the chunk, in one byte; kNewMask introduces one, or one past the table's room.
const uint8_t kNewMask = 0xFF;
struct MaskTable {
    uint32_t masks[kNewMask];
    int count = 0;
    // Open addressing on the mask, twice the room of the table: the slot's place + 1, 0 free.
    uint8_t slots[2 * kNewMask + 1] = {};

    uint8_t Find(uint32_t mask)
    {
        for (uint32_t at = mask * 0x9E3779B1u % sizeof slots;; at = (at + 1) % sizeof slots) {
            if (!slots[at]) {
                if (count == kNewMask)
                    return kNewMask;
                masks[count] = mask;
                slots[at] = static_cast<uint8_t>(++count);
                return kNewMask;
            }
            if (masks[slots[at] - 1] == mask)
                return static_cast<uint8_t>(slots[at] - 1);
        }
    }
};

void PutVarint(std::vector<uint8_t>& out, uint32_t value)
{
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

uint32_t GetVarint(const uint8_t*& at)
{
    uint32_t value = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t byte = *at++;
        value |= static_cast<uint32_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
}

// Small differences either way as small numbers.
uint32_t ZigZag(uint32_t difference) { return difference << 1 ^ (0u - (difference >> 31)); }
uint32_t UnZigZag(uint32_t value) { return value >> 1 ^ (0u - (value & 1)); }

} // namespace

void FreezeFrames(const ParserImp::Frame* frames, long count, std::vector<uint8_t>& out)
{
    out.clear();
    uint32_t below[kWords] = {};
    MaskTable table;
    SameInstruction same;
    for (long i = 0; i < count; ++i) {
        uint32_t words[kWords];
        memcpy(words, &frames[i], sizeof words);
        words[kParentWord] -= static_cast<uint32_t>(i);
        uint32_t* last = same.For(words[0]);
        uint32_t predicted[kWords];
        Predict(below, last, predicted);
        uint32_t changed = 0;
        for (int w = 0; w < kWords; ++w)
            changed |= static_cast<uint32_t>(words[w] != predicted[w]) << w;
        const uint8_t known = table.Find(changed);
        out.push_back(known);
        if (known == kNewMask) {
            out.push_back(static_cast<uint8_t>(changed));
            out.push_back(static_cast<uint8_t>(changed >> 8));
            out.push_back(static_cast<uint8_t>(changed >> 16));
        }
        for (int w = 0; w < kWords; ++w)
            if (changed >> w & 1)
                PutVarint(out, ZigZag(words[w] - predicted[w]));
        memcpy(below, words, sizeof below);
        memcpy(last, words, sizeof below);
    }
}

void ThawFrames(const std::vector<uint8_t>& in, ParserImp::Frame* frames, long count)
{
    const uint8_t* at = in.data();
    uint32_t below[kWords] = {};
    uint32_t masks[kNewMask];
    int known = 0;
    SameInstruction same;
    for (long i = 0; i < count; ++i) {
        uint32_t changed;
        if (*at++ != kNewMask) {
            changed = masks[at[-1]];
        } else {
            changed = at[0] | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16;
            at += 3;
            if (known < kNewMask)
                masks[known++] = changed;
        }
        uint32_t words[kWords];
        words[0] = below[0] + ((changed & 1) ? UnZigZag(GetVarint(at)) : 0);
        uint32_t* last = same.For(words[0]);
        uint32_t predicted[kWords];
        Predict(below, last, predicted);
        for (int w = 1; w < kWords; ++w)
            words[w] = predicted[w] + ((changed >> w & 1) ? UnZigZag(GetVarint(at)) : 0);
        memcpy(below, words, sizeof below);
        memcpy(last, words, sizeof below);
        words[kParentWord] += static_cast<uint32_t>(i);
        memcpy(&frames[i], words, sizeof words);
    }
}

} // namespace qvparse
