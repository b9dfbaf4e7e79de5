#include "FrozenFrames.h"

#include <cstddef>
#include <cstring>
#include <emmintrin.h>

namespace qvparse {

namespace {

// A frame as the words it is made of: each is stored as its difference from the same word of a
// frame like it, and only where that differs. What a frame is doing (its symbol, state,
// counters, flags, what it was pushed for, its settings, mostly its length) is what the last
// frame of the same instruction was doing; where it stands (start, budget, tree marks and
// nodes, parent) is a little past the frame below it; its instruction is the one that followed
// the instruction of the frame below the last time.
const int kWords = sizeof(ParserImp::Frame) / 4;
static_assert(sizeof(ParserImp::Frame) % 4 == 0, "a frame is a whole number of words");
static_assert(kWords <= 24, "the changed-word mask is three bytes");
static_assert(offsetof(ParserImp::Frame, instruction) == 0, "the instruction is decoded first");

constexpr uint32_t Bit(size_t offset) { return 1u << (offset / 4); }
constexpr uint32_t kPlaceWords = Bit(offsetof(ParserImp::Frame, start)) | Bit(offsetof(ParserImp::Frame, budget)) |
                                 Bit(offsetof(ParserImp::Frame, node)) | Bit(offsetof(ParserImp::Frame, treeMark)) |
                                 Bit(offsetof(ParserImp::Frame, attach)) | Bit(offsetof(ParserImp::Frame, parent)) | 1u;

// Frames are compared with their predictions four words at a time, as whole vectors: the
// words past a frame's end stay zero on every side.
const int kPadded = (kWords + 3) / 4 * 4;

struct PlaceSelector {
    uint32_t fromBelow[kPadded] = {};
    PlaceSelector()
    {
        for (int w = 0; w < kWords; ++w)
            fromBelow[w] = (kPlaceWords >> w & 1) ? ~0u : 0u;
    }
};
const PlaceSelector kSelector;

// Which of a vector's words come from the frame below, the words past the frame's end (zero on
// both sides) counted either way: the frame's fields are laid out so that most vectors are all
// place or all doing, and take their prediction whole, without a blend.
constexpr uint32_t kRealWords = (1u << kWords) - 1;
constexpr bool AllPlace(int v) { return ((kPlaceWords | ~kRealWords) >> (4 * v) & 0xF) == 0xF; }
constexpr bool NoPlace(int v) { return ((kPlaceWords & kRealWords) >> (4 * v) & 0xF) == 0; }

// The last frame seen of each instruction, by a hash of it (a frame of another instruction that
// shares the slot just predicts worse), and the instruction of the frame that followed it: the
// grammar pushes its frames in few orders, so that predicts a frame's instruction far better
// than the frame below it does.
struct SameInstruction {
    static const int kSlots = 256;
    uint32_t words[kSlots][kPadded] = {};
    uint32_t next[kSlots] = {};

    static uint32_t Slot(uint32_t instruction) { return instruction * 0x9E3779B1u >> 24; }
};

// The encoder's same table: the frame itself, in place in the chunk, as the last frame seen of
// each slot, where the decoder keeps a copy of its words. The encoder reads the prediction only
// for the words of what a frame is doing, which it stores as they are; the words of where it
// stands are predicted from the frame below. A slot no frame has come to yet points at frame
// zero words, as the decoder's table starts cleared.
struct LastOfSlot {
    const uint32_t* words[SameInstruction::kSlots];
    uint32_t next[SameInstruction::kSlots];

    void Begin(const uint32_t* none)
    {
        for (const uint32_t*& slot : words)
            slot = none;
        memset(next, 0, sizeof next);
    }
};
const uint32_t kNoFrame[kPadded] = {};

// A frame's parent is mostly the frame below it: kept as the distance back to it, the word
// stays the same from frame to frame.
const int kParentWord = offsetof(ParserImp::Frame, parent) / 4;

// A frame's budget is what is left of its parent's past its start, so the two move in opposite
// directions: kept as the end they give, the word mostly stays the same from frame to frame.
// The two share their place in neighbouring vectors, which makes the sum one masked add.
const int kStartWord = offsetof(ParserImp::Frame, start) / 4;
const int kBudgetWord = offsetof(ParserImp::Frame, budget) / 4;
static_assert(kBudgetWord == kStartWord + 4, "the budget lies one vector past the start");

// Few combinations of changed words occur, so a frame names its combination by the place it
// first took in the chunk, in one byte; kNewMask introduces one, or one past the table's room.
const uint8_t kNewMask = 0xFF;
struct MaskTable {
    uint32_t masks[kNewMask];
    int count = 0;
    // Open addressing on the mask, twice the room of the table: the slot's place + 1, 0 free.
    static const uint32_t kSlotBits = 9;
    uint8_t slots[1u << kSlotBits] = {};

    uint8_t Find(uint32_t mask)
    {
        for (uint32_t at = mask * 0x9E3779B1u >> (32 - kSlotBits);; at = (at + 1) & (sizeof slots - 1)) {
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

const int kVectors = kPadded / 4;
// The changed words are gathered from six vectors, the three bytes of the mask; the words past
// the frame's end never change.
const int kMaskVectors = 6;
static_assert(kVectors <= kMaskVectors, "the changed-word mask is three bytes");
static_assert(kWords % 4 == 0 || kWords % 4 == 2, "a frame ends on a whole vector or half of one");

// A frame as vectors, the words past its end zero, read without reading past it.
inline void LoadFrame(const ParserImp::Frame& frame, __m128i* words)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&frame);
    for (int v = 0; v < kWords / 4; ++v)
        words[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * v));
    if (kWords % 4)
        words[kWords / 4] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + 16 * (kWords / 4)));
}

// One vector of a frame's words, the words past its end zero, read without reading past it.
inline __m128i LoadVector(const uint32_t* words, int v)
{
    const __m128i* at = reinterpret_cast<const __m128i*>(words) + v;
    return kWords % 4 && v == kWords / 4 ? _mm_loadl_epi64(at) : _mm_loadu_si128(at);
}

// The frame's index in the parent word's lane, the rest zero.
inline __m128i ParentLane(uint32_t index)
{
    return _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(index)), 4 * (kParentWord % 4));
}

inline uint8_t* PutVarint(uint8_t* put, uint32_t value)
{
    // Most differences are small: one byte, without the loop.
    if (value < 0x80) {
        *put = static_cast<uint8_t>(value);
        return put + 1;
    }
    while (value >= 0x80) {
        *put++ = static_cast<uint8_t>(value | 0x80);
        value >>= 7;
    }
    *put++ = static_cast<uint8_t>(value);
    return put;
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

size_t FreezeFrames(const ParserImp::Frame* frames, long count, FreezeBuffer& out)
{
    // The most a frame can take: the mask's byte, a new mask's three, five bytes a word.
    const size_t bound = static_cast<size_t>(count) * (4 + 5 * kWords);
    if (out.size() < bound)
        out.resize(bound);
    uint8_t* put = out.data();
    MaskTable table;
    LastOfSlot same;
    same.Begin(kNoFrame);
    const auto vectors = [](const uint32_t* words) { return reinterpret_cast<const __m128i*>(words); };
    const __m128i allButFirst = _mm_set_epi32(-1, -1, -1, 0);
    const __m128i zero = _mm_setzero_si128();
    uint32_t startOnly[4] = {};
    startOnly[kStartWord % 4] = ~0u;
    const __m128i startLane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(startOnly));
    __m128i below[kVectors] = {};
    uint32_t slotBelow = 0;
    for (long i = 0; i < count; ++i) {
        // The frame is read and kept as whole vectors only: a vector read back over narrower
        // stores just made waits for them, which cost more than the rest of the encoding.
        __m128i words[kVectors];
        LoadFrame(frames[i], words);
        words[kParentWord / 4] = _mm_sub_epi32(words[kParentWord / 4], ParentLane(static_cast<uint32_t>(i)));
        words[kBudgetWord / 4] = _mm_add_epi32(words[kBudgetWord / 4], _mm_and_si128(words[kStartWord / 4], startLane));
        const uint32_t instruction = static_cast<uint32_t>(_mm_cvtsi128_si32(words[0]));
        const uint32_t slot = SameInstruction::Slot(instruction);
        const uint32_t* last = same.words[slot];
        below[0] = _mm_or_si128(_mm_and_si128(below[0], allButFirst),
                                _mm_cvtsi32_si128(static_cast<int>(same.next[slotBelow])));
        same.next[slotBelow] = instruction;
        slotBelow = slot;
        uint32_t differences[kPadded];
        __m128i unchanged[kMaskVectors];
#pragma GCC unroll 8
        for (int v = 0; v < kMaskVectors; ++v)
            unchanged[v] = _mm_cmpeq_epi32(zero, zero);
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) {
            __m128i predicted;
            if (AllPlace(v)) {
                predicted = below[v];
            } else if (NoPlace(v)) {
                predicted = LoadVector(last, v);
            } else {
                const __m128i fromBelow = _mm_loadu_si128(vectors(kSelector.fromBelow) + v);
                predicted =
                    _mm_or_si128(_mm_and_si128(fromBelow, below[v]), _mm_andnot_si128(fromBelow, LoadVector(last, v)));
            }
            const __m128i difference = _mm_sub_epi32(words[v], predicted);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(differences) + v, difference);
            unchanged[v] = _mm_cmpeq_epi32(difference, zero);
        }
        // A byte per word, in the words' order, for two byte-mask reads instead of one per vector.
        const __m128i low =
            _mm_packs_epi16(_mm_packs_epi32(unchanged[0], unchanged[1]), _mm_packs_epi32(unchanged[2], unchanged[3]));
        const __m128i high = _mm_packs_epi32(unchanged[4], unchanged[5]);
        const uint32_t changed = ~(static_cast<uint32_t>(_mm_movemask_epi8(low)) |
                                   static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(high, high)) & 0xFF) << 16) &
                                 0xFFFFFFu;
        const uint8_t known = table.Find(changed);
        *put++ = known;
        if (known == kNewMask) {
            *put++ = static_cast<uint8_t>(changed);
            *put++ = static_cast<uint8_t>(changed >> 8);
            *put++ = static_cast<uint8_t>(changed >> 16);
        }
        for (uint32_t left = changed; left; left &= left - 1)
            put = PutVarint(put, ZigZag(differences[__builtin_ctz(left)]));
        same.words[slot] = reinterpret_cast<const uint32_t*>(&frames[i]);
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v)
            below[v] = words[v];
    }
    return static_cast<size_t>(put - out.data());
}

void ThawFrames(const std::vector<uint8_t>& in, ParserImp::Frame* frames, long count)
{
    const uint8_t* at = in.data();
    uint32_t below[kWords] = {};
    uint32_t masks[kNewMask];
    int known = 0;
    SameInstruction same;
    uint32_t slotBelow = 0;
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
        words[0] = same.next[slotBelow] + ((changed & 1) ? UnZigZag(GetVarint(at)) : 0);
        const uint32_t slot = SameInstruction::Slot(words[0]);
        same.next[slotBelow] = words[0];
        slotBelow = slot;
        const uint32_t* last = same.words[slot];
        for (int w = 1; w < kWords; ++w)
            words[w] =
                ((kPlaceWords >> w & 1) ? below[w] : last[w]) + ((changed >> w & 1) ? UnZigZag(GetVarint(at)) : 0);
        memcpy(below, words, sizeof below);
        memcpy(same.words[slot], words, sizeof below);
        words[kParentWord] += static_cast<uint32_t>(i);
        words[kBudgetWord] -= words[kStartWord];
        memcpy(&frames[i], words, sizeof words);
    }
}

} // namespace qvparse
