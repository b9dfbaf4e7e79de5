#include "FrozenFrames.h"

#include <cstring>

namespace qvparse {

namespace {

// A frame as the words it is made of: each is stored as its difference from the same word of
// the frame below, and only where that differs. Most words of a frame are its parent's or
// zero, and the ones that move (start, tree marks, parent links) move by little.
const int kWords = sizeof(ParserImp::Frame) / 4;
static_assert(sizeof(ParserImp::Frame) % 4 == 0, "a frame is a whole number of words");
static_assert(kWords <= 24, "the changed-word mask is three bytes");

void Words(const ParserImp::Frame& frame, uint32_t* words) { memcpy(words, &frame, sizeof frame); }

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
    for (long i = 0; i < count; ++i) {
        uint32_t words[kWords];
        Words(frames[i], words);
        uint32_t changed = 0;
        for (int w = 0; w < kWords; ++w)
            changed |= static_cast<uint32_t>(words[w] != below[w]) << w;
        out.push_back(static_cast<uint8_t>(changed));
        out.push_back(static_cast<uint8_t>(changed >> 8));
        out.push_back(static_cast<uint8_t>(changed >> 16));
        for (int w = 0; w < kWords; ++w)
            if (changed >> w & 1)
                PutVarint(out, ZigZag(words[w] - below[w]));
        memcpy(below, words, sizeof below);
    }
}

void ThawFrames(const std::vector<uint8_t>& in, ParserImp::Frame* frames, long count)
{
    const uint8_t* at = in.data();
    uint32_t words[kWords] = {};
    for (long i = 0; i < count; ++i) {
        const uint32_t changed = at[0] | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16;
        at += 3;
        for (int w = 0; w < kWords; ++w)
            if (changed >> w & 1)
                words[w] += UnZigZag(GetVarint(at));
        memcpy(&frames[i], words, sizeof words);
    }
}

} // namespace qvparse
