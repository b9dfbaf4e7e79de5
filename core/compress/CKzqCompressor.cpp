#include "core/compress/CKzqCompressor.h"

#include "core/heap/ZHeap.h"
#include "core/output/ZOutput.h"

#include <cstring>

#include <emmintrin.h>

namespace {
const int kWindowSizes[4] = {255, 511, 1023, 2047};

unsigned ReadLE16(const unsigned char* bytes) { return bytes[0] | (bytes[1] << 8); }

// Runs of literal words are copied from the stream as they are.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the stream's words are little-endian, as the machine's");

// Literal runs and tokens from far enough back are copied in blocks of this many words, which
// may run past the words they need: the decoder's buffers keep a block's room beyond their end.
const int kCopyBlockWords = 8;

// A block as one 16-byte move. (Under the user-mode emulator our 32-bit programs run in on 64-bit
// hosts a 16-byte move is slower than two 8-byte ones; on the hardware users run the decoder on
// it is the faster, and the decoder spends much of its time on block copies.)
inline void CopyBlock(void* to, const void* from)
{
    _mm_storeu_si128(static_cast<__m128i*>(to), _mm_loadu_si128(static_cast<const __m128i*>(from)));
}

// Copies exactly words words, front to back in blocks, so also from a source that lies after
// the target and overlaps it.
void CopyWords(unsigned short* to, const unsigned short* from, int words)
{
    int i = 0;
    for (; i + kCopyBlockWords <= words; i += kCopyBlockWords)
        CopyBlock(to + i, from + i);
    for (; i < words; ++i)
        to[i] = from[i];
}

// A token reaching back fewer words than a block: its words repeat with the period of its
// distance, so they equal the words a whole multiple of the distance back. The first words go
// one by one until that multiple (at least a block) is reached, the rest in blocks from there.
// Inlined: rare as such tokens are, a call from the group loops would make the compiler keep the
// loops' registers on the stack across every group.
inline __attribute__((always_inline)) void CopyNearMatch(unsigned short* to, unsigned distance, unsigned length)
{
    unsigned step = distance;
    while (step < kCopyBlockWords)
        step += distance;
    const unsigned short* from = to - distance;
    const unsigned head = step - distance;
    unsigned i = 0;
    for (; i < head && i < length; ++i)
        to[i] = from[i];
    for (; i < length; i += kCopyBlockWords)
        CopyBlock(to + i, from + (i - head));
}

// A token reaching back a block or more, copied in whole blocks: each block reads only words
// written before it. Up to a block beyond the length may be written (a block even for length 0).
inline void CopyFarMatch(unsigned short* to, unsigned distance, unsigned length)
{
    const unsigned short* from = to - distance;
    CopyBlock(to, from);
    for (unsigned i = kCopyBlockWords; i < length; i += kCopyBlockWords)
        CopyBlock(to + i, from + i);
}

// A token reaching back a block or more: two blocks, which cover any length up to 16 without a
// test of the length (which would be guessed wrong for about one token in ten), the rest in
// further blocks. Each block is read after the one before is written, so a token reaching back
// less than two blocks reads its own first words as it should (the wait for them costs less
// than a guessed-wrong test of the distance would). Up to two blocks beyond the length may be
// written. (Marking longer tokens as unlikely costs text, whose long repeats then take a jump
// out of line, a sixth of its speed.)
inline void CopyDistantMatch(unsigned short* to, unsigned distance, unsigned length)
{
    const unsigned short* from = to - distance;
    CopyBlock(to, from);
    CopyBlock(to + kCopyBlockWords, from + kCopyBlockWords);
    for (unsigned i = 2 * kCopyBlockWords; i < length; i += kCopyBlockWords)
        CopyBlock(to + i, from + i);
}

// Copies the words of a token (its distance above the low L bits, its length in them) by how far
// back it reaches, with the overrun of the copy that takes it; false for distance 0: the end
// token, or damage. Hinted: the caller's tokens nearly all reach back a block or more, so their
// copy follows on straight.
template <int L, bool Hinted> inline __attribute__((always_inline)) bool CopyToken(unsigned short* op, unsigned word)
{
    const unsigned length = word & ((1u << L) - 1);
    const bool distant = word >= kCopyBlockWords << L;
    if (Hinted ? __builtin_expect(distant, 1) : distant)
        CopyDistantMatch(op, word >> L, length);
    else if (word >= 1u << L)
        CopyNearMatch(op, word >> L, length);
    else
        return false;
    return true;
}

// As CopyToken, while fewer words than a window are decoded: a token reaching back beyond the
// words decoded since out is damage.
template <int L, bool Hinted, bool Early>
inline __attribute__((always_inline)) bool CopyTokenWithin(unsigned short* op, unsigned word, const unsigned short* out)
{
    if (Early && word >> L > unsigned(op - out))
        return false;
    return CopyToken<L, Hinted>(op, word);
}

// Copies a token's words from distance back, with the same overrun as CopyFarMatch.
inline void CopyMatch(unsigned short* to, unsigned distance, unsigned length)
{
    if (distance < kCopyBlockWords)
        CopyNearMatch(to, distance, length);
    else
        CopyFarMatch(to, distance, length);
}

// Copies a token's words one by one, front to back, and nothing beyond them: at the end of a
// caller's buffer there is no room for a block's overrun.
void CopyMatchExactly(unsigned short* to, unsigned distance, unsigned length)
{
    const unsigned short* from = to - distance;
    for (unsigned i = 0; i < length; ++i)
        to[i] = from[i];
}

// How a run of groups ended: Short when the input or the room for whole groups runs out, Full
// when the next group does not fit the room left.
enum class GroupsEnd { Short, Ended, Damaged, Truncated, Full };

// The bytes of a whole group: its flag word and 16 items.
const int kGroupBytes = 34;

// The flags of a group of tokens only.
const unsigned kAllTokens = 0xFFFF;

// Copies 16 literal words as two blocks: a group of literals only, or the literals before or after
// a group's single token (the words beyond them are written over by what follows).
inline void CopyLiterals(unsigned short* to, const unsigned char* from)
{
    CopyBlock(to, from);
    CopyBlock(to + kCopyBlockWords, from + 2 * kCopyBlockWords);
}

// Copies a run of words in pairs of blocks, at least one pair. Runs up to 16 words, nearly all of
// them, take no branch (and, marked as the likely case, no jump either).
inline void CopyRun(unsigned short* to, const unsigned short* from, unsigned words)
{
    CopyBlock(to, from);
    CopyBlock(to + kCopyBlockWords, from + kCopyBlockWords);
    for (unsigned i = 2 * kCopyBlockWords; __builtin_expect(i < words, 0); i += 2 * kCopyBlockWords) {
        CopyBlock(to + i, from + i);
        CopyBlock(to + i + kCopyBlockWords, from + i + kCopyBlockWords);
    }
}

// The tokens among the items a byte of flags stands for (the first item at the top bit): their
// item numbers in order, one a byte, and how many there are.
struct TokenItems {
    unsigned long long of[256];
    unsigned char count[256];
};

constexpr TokenItems MakeTokenItems()
{
    TokenItems table = {};
    for (int byte = 0; byte < 256; ++byte)
        for (int item = 0; item < 8; ++item)
            if (byte & (0x80 >> item))
                table.of[byte] |= static_cast<unsigned long long>(item) << (8 * table.count[byte]++);
    return table;
}

constexpr TokenItems kTokenItems = MakeTokenItems();

// Groups decoded as one batch at most: their items are numbered in a byte.
const unsigned kMaxBatchGroups = 16;

// How many groups a batch may take when moreInput whole groups follow the first in the input
// and the room holds the most moreRoom more groups can write.
inline unsigned BatchGroups(unsigned moreInput, unsigned moreRoom)
{
    unsigned groups = kMaxBatchGroups - 1;
    if (moreInput < groups)
        groups = moreInput;
    if (moreRoom < groups)
        groups = moreRoom;
    return groups + 1;
}

// For eight items, each a lane, the words each writes less one: a token's length less one, 0 for
// a literal. bits holds each item's flag bit.
inline __m128i ItemWordsLessOne(const unsigned char* items, __m128i flags, __m128i bits, __m128i mask)
{
    // All ones, -1, in the lanes of tokens.
    const __m128i token = _mm_cmpeq_epi16(_mm_and_si128(flags, bits), bits);
    const __m128i lengths = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(items)), mask);
    return _mm_add_epi16(_mm_and_si128(token, lengths), token);
}

// The words a whole group writes: a word for each literal, the length of each token. Without a
// branch: a test for each item would be guessed wrong about as often as tokens and literals
// alternate.
template <unsigned Mask> unsigned GroupWords(const unsigned char* group)
{
    const __m128i flags = _mm_set1_epi16(static_cast<short>(ReadLE16(group)));
    const __m128i mask = _mm_set1_epi16(static_cast<short>(Mask));
    // The first item's flag is the top bit.
    const __m128i firstBits = _mm_setr_epi16(-0x8000, 0x4000, 0x2000, 0x1000, 0x800, 0x400, 0x200, 0x100);
    const __m128i lastBits = _mm_setr_epi16(0x80, 0x40, 0x20, 0x10, 0x8, 0x4, 0x2, 0x1);
    const __m128i words = _mm_add_epi16(ItemWordsLessOne(group + 2, flags, firstBits, mask),
                                        ItemWordsLessOne(group + 18, flags, lastBits, mask));
    // A lane holds at most two lengths less one each (508 words), the sum of the lanes 32 bits.
    const __m128i pairs = _mm_madd_epi16(words, _mm_set1_epi16(1));
    const __m128i halves = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128i sum = _mm_add_epi32(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)));
    return 16 + static_cast<unsigned>(_mm_cvtsi128_si32(sum));
}

// Where a batch stopped: a value, so that the caller's loop keeps its pointers in registers.
struct BatchEnd {
    const unsigned char* ip;
    unsigned short* op;
    GroupsEnd end;
};

// Decodes up to groups whole groups from in, the first holding a token, into the output that
// starts at out. Walking each group's tokens on its own ends the walk at a different token in
// every group, which the processor guesses wrong about once a group; here a first pass lists the
// tokens of all the batch's groups (a table lookup per byte of flags, no branch) and lines up
// their items without the flag words between, and a second pass walks that one list: its end is
// guessed wrong once a batch. With the flag words gone a run of literals may run on into the
// next groups. The batch stops before two groups of literals only, which the caller copies
// whole. A token is told apart by size (a block back or more, less, or distance 0: the end token,
// or damage); Early (fewer words than a window decoded) also checks its reach.
template <int L, bool Early>
__attribute__((noinline, aligned(2048))) BatchEnd DecodeBatch(const unsigned char* const in, unsigned short* op,
                                                              unsigned groups, const unsigned short* out)
{
    constexpr unsigned kMask = (1u << L) - 1;
    constexpr unsigned long long kEachByte = 0x0101010101010101ull;
    // The items, and a run's blocks beyond them; the item numbers of the tokens, and room for the
    // last byte's eight.
    alignas(16) unsigned short items[kMaxBatchGroups * 16 + 2 * kCopyBlockWords];
    unsigned char tokens[kMaxBatchGroups * 16 + 8];
    unsigned count = 0;
    unsigned g = 0;
    for (; g < groups; ++g) {
        const unsigned char* const group = in + kGroupBytes * g;
        const unsigned first = group[1], second = group[0];
        const unsigned flags = first << 8 | second, nextFlags = ReadLE16(group + kGroupBytes);
        if ((flags | nextFlags) == 0 || (flags & nextFlags) == kAllTokens)
            break;
        CopyBlock(items + 16 * g, group + 2);
        CopyBlock(items + 16 * g + kCopyBlockWords, group + 2 + 2 * kCopyBlockWords);
        const unsigned long long base = (16ull * g) * kEachByte;
        const unsigned long long a = kTokenItems.of[first] + base, b = kTokenItems.of[second] + base + 8 * kEachByte;
        std::memcpy(tokens + count, &a, 8);
        count += kTokenItems.count[first];
        std::memcpy(tokens + count, &b, 8);
        count += kTokenItems.count[second];
    }
    // Each token's word is read while the token before it is copied: it takes two loads one after
    // the other (its item number, then the item), which would otherwise hold up its copy. The
    // list ends in item 0 for the read beyond its last token.
    unsigned next = 0;
    tokens[count] = 0;
    unsigned item = tokens[0], word = items[item];
    for (unsigned e = 0; e < count; ++e) {
        const unsigned nextItem = tokens[e + 1], nextWord = items[nextItem];
        CopyRun(op, items + next, item - next);
        op += item - next;
        next = item + 1;
        // The common token reaches back a block or more and is no longer than a block (in sound
        // nine in ten): one block covers it. The decoding is bound by its stores, and this saves one
        // of a batch's four a token; the test is guessed wrong on the tokens of 9 to 16 words that
        // text holds more of. (Until a window is decoded, every token takes the checked copy.)
        const bool oneBlock = ((word & kMask) <= kCopyBlockWords) & (word >= kCopyBlockWords << L);
        if (!Early && __builtin_expect(oneBlock, 1))
            CopyBlock(op, op - (word >> L));
        else if (!CopyTokenWithin<L, true, Early>(op, word, out)) {
            const unsigned stop = tokens[e];
            return {in + kGroupBytes * (stop >> 4) + 2 + 2 * (stop & 15) + 2, op,
                    word == 0 ? GroupsEnd::Ended : GroupsEnd::Damaged};
        }
        op += word & kMask;
        item = nextItem;
        word = nextWord;
    }
    // The last group's literals after its last token.
    CopyRun(op, items + next, 16 * g - next);
    return {in + kGroupBytes * g, op + (16 * g - next), GroupsEnd::Short};
}

// Decodes up to groups whole groups of tokens only from in, the first one such, into the output
// that starts at out (Early: checking each token's reach, as a batch does). Such groups come in
// stretches (long repeats of short matches, as in noisy sound); their tokens are read where they
// lie, with no literal runs between them to copy and no list of tokens to make.
template <int L, bool Early>
__attribute__((noinline, aligned(512))) BatchEnd DecodeTokenGroups(const unsigned char* ip, unsigned short* op,
                                                                   unsigned groups, const unsigned short* out)
{
    constexpr unsigned kMask = (1u << L) - 1;
    for (const unsigned char* const end = ip + kGroupBytes * groups; ip != end && ReadLE16(ip) == kAllTokens;
         ip += kGroupBytes) {
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned word = ReadLE16(ip + 2 + 2 * i);
            if (!CopyTokenWithin<L, false, Early>(op, word, out))
                return {ip + 2 + 2 * i + 2, op, word == 0 ? GroupsEnd::Ended : GroupsEnd::Damaged};
            op += word & kMask;
        }
    }
    return {ip, op, GroupsEnd::Short};
}

// Decodes whole groups while the input holds a whole group and the output has room for the
// most a group can write (16 longest tokens and two blocks beyond): no item needs a bounds check
// of its own then (nor in a batch of groups, which is given input and room for all of them).
// Groups are decoded in batches, a stretch of groups of literals only (and of groups with a
// single token among them) in a loop of its own and a stretch of groups of tokens only on its
// own. Until a window's worth of words is decoded, a token's distance is checked against the
// words decoded before it; from then on every distance the token's bits can hold is within reach
// and only its size needs a look. What is left, the group at the end of the input or of the
// room, is for the caller's checked decoding. L is the stream's token shift, a constant so that
// the loop keeps its registers for the data.
//
// The function stays whole within one page of code: the user-mode emulator our 32-bit programs
// run in does not chain jumps between its blocks of translated code across a page boundary, and a
// group loop that straddles one runs a fifth slower. It is kept out of line, its own size below
// the alignment, so that where the linker puts it does not matter. (So are the batch decoding
// and the decoding of groups of tokens only.)
template <int L>
__attribute__((noinline, aligned(2048))) GroupsEnd DecodeWholeGroups(const unsigned char* in, int& inPos, int inFill,
                                                                     unsigned short* out, int& outFill, int room)
{
    constexpr unsigned kMask = (1u << L) - 1;
    // The largest distance a token holds, which is the stream's window size.
    constexpr unsigned kWindow = 0xFFFFu >> L;
    constexpr int kGroupRoom = 16 * int(kMask) + 2 * kCopyBlockWords;
    // Not even one group can be decoded unchecked (and the last addresses would lie before the
    // buffers).
    if (inFill < kGroupBytes || room < kGroupRoom)
        return GroupsEnd::Short;
    const unsigned char* ip = in + inPos;
    unsigned short* op = out + outFill;
    const unsigned char* const lastIp = in + inFill - kGroupBytes;
    unsigned short* const lastOp = out + room - kGroupRoom;
    GroupsEnd end = GroupsEnd::Short;
    while (ip <= lastIp && op <= lastOp && end == GroupsEnd::Short) {
        if (ReadLE16(ip) == 0) {
            // Groups of literals only come in stretches (data that hardly compresses), broken up
            // here and there by a group with a single token among 15 literals (in sound, a quarter
            // of the groups that hold tokens). The stretch takes those in its stride when the token
            // reaches back a block or more, within the words decoded: a batch for each would cost
            // a guessed-wrong end of the stretch and of both the batch's passes.
            do {
                const unsigned flags = ReadLE16(ip);
                if (flags != 0) {
                    if ((flags & (flags - 1)) != 0)
                        break;
                    const unsigned item = unsigned(__builtin_clz(flags)) - 16;
                    const unsigned word = ReadLE16(ip + 2 + 2 * item), distance = word >> L;
                    if (distance < kCopyBlockWords || distance > unsigned(op - out) + item)
                        break;
                    CopyLiterals(op, ip + 2);
                    op += item;
                    CopyDistantMatch(op, distance, word & kMask);
                    op += word & kMask;
                    CopyLiterals(op, ip + 4 + 2 * item);
                    op += 15 - item;
                } else {
                    CopyLiterals(op, ip + 2);
                    op += 16;
                }
                ip += kGroupBytes;
            } while (ip <= lastIp && op <= lastOp);
            continue;
        }
        const unsigned moreInput = unsigned(lastIp - ip) / kGroupBytes, moreRoom = unsigned(lastOp - op) / kGroupRoom;
        const bool early = unsigned(op - out) < kWindow;
        BatchEnd batch;
        if (ReadLE16(ip) == kAllTokens) {
            const unsigned groups = (moreInput < moreRoom ? moreInput : moreRoom) + 1;
            batch = early ? DecodeTokenGroups<L, true>(ip, op, groups, out)
                          : DecodeTokenGroups<L, false>(ip, op, groups, out);
        } else {
            const unsigned groups = BatchGroups(moreInput, moreRoom);
            batch = early ? DecodeBatch<L, true>(ip, op, groups, out) : DecodeBatch<L, false>(ip, op, groups, out);
        }
        ip = batch.ip;
        op = batch.op;
        end = batch.end;
    }
    inPos = int(ip - in);
    outFill = int(op - out);
    return end;
}

// Decodes whole groups one at a time, where DecodeWholeGroups stopped short of the room's end:
// while the input holds a whole group and the words the group writes, with its blocks' overrun,
// fit the room left (though the most a group can write does not). Item by item, the checked
// decoding of what is left is many times slower, and the last groups of a stream are often dense
// with tokens (the end of a sound). Out of line, so that the group loop keeps its registers.
template <int L>
__attribute__((noinline)) GroupsEnd DecodeFittingGroups(const unsigned char* in, int& inPos, int inFill,
                                                        unsigned short* out, int& outFill, int room)
{
    constexpr unsigned kMask = (1u << L) - 1;
    constexpr unsigned kWindow = 0xFFFFu >> L;
    const unsigned char* ip = in + inPos;
    unsigned short* op = out + outFill;
    GroupsEnd end = GroupsEnd::Short;
    while (inFill - int(ip - in) >= kGroupBytes && end == GroupsEnd::Short) {
        const unsigned flags = ReadLE16(ip);
        const unsigned roomLeft = unsigned(room - int(op - out));
        if (flags == 0) {
            if (roomLeft < 16)
                break;
            CopyLiterals(op, ip + 2);
            op += 16;
            ip += kGroupBytes;
            continue;
        }
        if (GroupWords<kMask>(ip) + 2 * kCopyBlockWords > roomLeft)
            break;
        const bool early = unsigned(op - out) < kWindow;
        BatchEnd batch;
        if (flags == kAllTokens)
            batch = early ? DecodeTokenGroups<L, true>(ip, op, 1, out) : DecodeTokenGroups<L, false>(ip, op, 1, out);
        else
            batch = early ? DecodeBatch<L, true>(ip, op, 1, out) : DecodeBatch<L, false>(ip, op, 1, out);
        ip = batch.ip;
        op = batch.op;
        end = batch.end;
    }
    inPos = int(ip - in);
    outFill = int(op - out);
    return end;
}

// Whole groups, as many as the input and the room allow.
template <int L>
GroupsEnd DecodeGroupsWithShift(const unsigned char* in, int& inPos, int inFill, unsigned short* out, int& outFill,
                                int room)
{
    const GroupsEnd end = DecodeWholeGroups<L>(in, inPos, inFill, out, outFill, room);
    return end == GroupsEnd::Short ? DecodeFittingGroups<L>(in, inPos, inFill, out, outFill, room) : end;
}

// Copies a run of literals found whole in the input: in blocks while the room allows their
// overrun, else exactly.
void CopyLiteralRun(unsigned short* to, const unsigned char* from, int literals, int roomLeft)
{
    if (roomLeft >= 2 * kCopyBlockWords) {
        CopyBlock(to, from);
        if (literals > kCopyBlockWords)
            CopyBlock(to + kCopyBlockWords, from + 2 * kCopyBlockWords);
    } else {
        std::memcpy(to, from, static_cast<size_t>(literals) * 2);
    }
}

// Copies a token's words, in blocks while the room allows their overrun, else exactly.
void CopyMatchWithin(unsigned short* to, unsigned distance, unsigned length, int roomLeft)
{
    if (roomLeft >= int(length) + kCopyBlockWords)
        CopyMatch(to, distance, length);
    else
        CopyMatchExactly(to, distance, length);
}

// One group checked item by item, for the end of the input (the input held from inPos to held,
// possibly less than a group) or of the room (out has room words, nothing may be written beyond
// them). On Full, a group that does not fit, inPos and outFill are left as they were: the
// group is decoded again, whole, where there is room.
GroupsEnd DecodeCheckedGroup(const unsigned char* in, int& inPos, int held, int shift, unsigned short* out,
                             int& outFill, int room)
{
    const unsigned mask = (1u << shift) - 1;
    int pos = inPos;
    int fill = outFill;
    if (pos + 2 > held)
        return GroupsEnd::Truncated;
    // The group's flags with the next item's bit at the top.
    unsigned flags = ReadLE16(in + pos) << 16;
    pos += 2;
    int items = 16;
    while (items > 0) {
        // A run of literals is copied whole.
        int literals = flags ? __builtin_clz(flags) : items;
        if (literals > items)
            literals = items;
        if (literals > 0) {
            if (pos + 2 * literals > held)
                return GroupsEnd::Truncated;
            if (fill + literals > room)
                return GroupsEnd::Full;
            CopyLiteralRun(out + fill, in + pos, literals, room - fill);
            fill += literals;
            pos += 2 * literals;
            items -= literals;
            flags <<= literals;
            if (items == 0)
                break;
        }
        if (pos + 2 > held)
            return GroupsEnd::Truncated;
        const unsigned word = ReadLE16(in + pos);
        pos += 2;
        --items;
        flags <<= 1;
        if (word == 0) {
            inPos = pos;
            outFill = fill;
            return GroupsEnd::Ended;
        }
        const unsigned length = word & mask;
        const unsigned distance = word >> shift;
        if (fill + int(length) > room)
            return GroupsEnd::Full;
        if (distance == 0 || distance > unsigned(fill))
            return GroupsEnd::Damaged;
        CopyMatchWithin(out + fill, distance, length, room - fill);
        fill += int(length);
    }
    inPos = pos;
    outFill = fill;
    return GroupsEnd::Short;
}

bool IsWindowSize(int w)
{
    for (int size : kWindowSizes)
        if (w == size)
            return true;
    return false;
}
} // namespace

CKzqCompressor::CKzqCompressor()
    : m_pIn(nullptr), m_nScan(0), m_nFill(0), m_nEnd(0), m_pHead(nullptr), m_pPrev(nullptr), m_nBase(0), m_nInserted(0),
      m_pOut(nullptr), m_nOut(0), m_nFlagPos(0), m_Bit(0), m_pInBytes(nullptr), m_nInPos(0), m_nInFill(0),
      m_nInLimit(0), m_bInputEnded(false), m_pWindow(nullptr), m_nWindowFill(0), m_nDelivered(0), m_bStreamEnded(false),
      m_bHeaderRead(false), m_W(0), m_L(0), m_Mask(0), m_bError(false), m_pErrorText(nullptr), m_pCallback(nullptr),
      m_pUser(nullptr)
{
}

CKzqCompressor::~CKzqCompressor() { FreeBuffers(); }

namespace {
// Only a buffer that is there is freed: a decoder that starts and ends small streams one after
// another would otherwise spend a good part of its time on calls that free nothing.
template <class T> void Release(T*& buffer)
{
    if (buffer != nullptr)
        zfree(buffer);
    buffer = nullptr;
}
} // namespace

void CKzqCompressor::FreeBuffers()
{
    Release(m_pIn);
    Release(m_pHead);
    Release(m_pPrev);
    Release(m_pOut);
    Release(m_pInBytes);
    Release(m_pWindow);
}

void CKzqCompressor::Fail(const char* text)
{
    if (!m_bError)
        m_pErrorText = text;
    m_bError = true;
}

void CKzqCompressor::CalcConstants()
{
    int bits = 0;
    while ((m_W >> bits) != 0)
        ++bits;
    m_L = 16 - bits;
    m_Mask = (1 << m_L) - 1;
}

void CKzqCompressor::wmemcpy(unsigned short* dst, const unsigned short* src, int words)
{
    std::memmove(dst, src, static_cast<size_t>(words) * 2);
}

// ---------------------------------------------------------------------------------------------
// Compression

bool CKzqCompressor::Compress(Callback write, void* user, int level)
{
    if (write == nullptr) {
        if (m_pOut == nullptr)
            return true;
        m_nFill = m_nEnd;
        CompressCore(true);
        while (m_nOut > 0 && !m_bError)
            UnloadOutput();
        FreeBuffers();
        return m_bError;
    }
    if (level < 0)
        return true;
    FreeBuffers();
    m_W = kWindowSizes[level > 3 ? 3 : level];
    CalcConstants();
    m_pIn = static_cast<unsigned short*>(zmalloc(kCompressInWords * 2));
    m_pOut = static_cast<unsigned char*>(zmalloc(kCompressOutBytes));
    m_pHead = static_cast<int*>(zmalloc(kHashSize * sizeof(int)));
    m_pPrev = static_cast<int*>(zmalloc(kCompressInWords * sizeof(int)));
    std::memset(m_pHead, 0, kHashSize * sizeof(int));
    m_nBase = m_nInserted = 0;
    m_nScan = m_nFill = m_nEnd = 0;
    m_nOut = 0;
    m_Bit = 0;
    m_bError = false;
    m_pErrorText = nullptr;
    m_pCallback = write;
    m_pUser = user;
    PutWord(static_cast<unsigned short>(m_W));
    return false;
}

int CKzqCompressor::Write(const void* data, int byteCount)
{
    if (byteCount & 1)
        vbail("Must compress even aligned data.");
    if (m_bError || m_pIn == nullptr)
        return -1;
    const unsigned short* words = static_cast<const unsigned short*>(data);
    int left = byteCount / 2;
    while (left > 0) {
        if (m_nEnd == kCompressInWords) {
            // Full with more to come: code all but the last W words, which the matches of the
            // coded part may still look into, then keep W words of history and go on.
            m_nFill = kCompressInWords - m_W;
            if (CompressCore(false))
                return -1;
            int keepFrom = m_nScan - m_W;
            wmemcpy(m_pIn, m_pIn + keepFrom, m_nEnd - keepFrom);
            m_nScan -= keepFrom;
            m_nEnd -= keepFrom;
            m_nBase += keepFrom;
        }
        int take = kCompressInWords - m_nEnd;
        if (take > left)
            take = left;
        std::memcpy(m_pIn + m_nEnd, words, static_cast<size_t>(take) * 2);
        m_nEnd += take;
        words += take;
        left -= take;
    }
    return byteCount;
}

void CKzqCompressor::PutWord(unsigned short word)
{
    m_pOut[m_nOut] = static_cast<unsigned char>(word);
    m_pOut[m_nOut + 1] = static_cast<unsigned char>(word >> 8);
    m_nOut += 2;
}

unsigned CKzqCompressor::Hash(const unsigned short* words)
{
    return (static_cast<unsigned>(words[0]) * 40503u + words[1]) & (kHashSize - 1);
}

// Enters every position before scan into the chains. A position's slot in m_pPrev is reused
// 8,192 positions later, long after it has left the window.
void CKzqCompressor::InsertUpTo(int scan)
{
    for (int end = m_nBase + scan; m_nInserted < end; ++m_nInserted) {
        unsigned hash = Hash(m_pIn + (m_nInserted - m_nBase));
        m_pPrev[m_nInserted & (kCompressInWords - 1)] = m_pHead[hash];
        m_pHead[hash] = m_nInserted + 1;
    }
}

// Words matching from distance back, never more than the distance, the words held or the mask.
int CKzqCompressor::MatchLength(const unsigned short* here, int distance, int held) const
{
    int limit = distance < held ? distance : held;
    if (limit > m_Mask)
        limit = m_Mask;
    const unsigned short* there = here - distance;
    int length = 0;
    while (length < limit && there[length] == here[length])
        ++length;
    return length;
}

// The match the stream format calls for: the longest (cut at the mask), and among equally
// long ones the farthest. Only matches of two words or more become tokens.
int CKzqCompressor::LongestMatch(int& distance)
{
    distance = 0;
    const int held = m_nEnd - m_nScan;
    if (held < 2)
        return 0;
    InsertUpTo(m_nScan);
    const unsigned short* here = m_pIn + m_nScan;
    const int farthest = m_nScan < m_W ? m_nScan : m_W;
    // Runs and long repeats: the farthest candidate often matches in full, and then it wins.
    if (farthest >= 2 && MatchLength(here, farthest, held) >= m_Mask) {
        distance = farthest;
        return m_Mask;
    }
    const int position = m_nBase + m_nScan;
    int best = 1;
    for (int entry = m_pHead[Hash(here)]; entry != 0; entry = m_pPrev[(entry - 1) & (kCompressInWords - 1)]) {
        int d = position - (entry - 1);
        if (d > farthest)
            break;
        // Newest first, so a later candidate of equal length lies farther back and wins.
        int length = MatchLength(here, d, held);
        if (length > 1 && length >= best) {
            best = length;
            distance = d;
            if (best >= m_Mask)
                break;
        }
    }
    if (best >= m_Mask) {
        // A full match was found going backwards; a farther one may still exist.
        for (int d = farthest - 1; d > distance; --d)
            if (MatchLength(here, d, held) >= m_Mask) {
                distance = d;
                break;
            }
    }
    return distance == 0 ? 0 : best;
}

bool CKzqCompressor::CompressCore(bool final)
{
    for (;;) {
        if (m_Bit == 0) {
            if (!final && m_nScan >= m_nFill)
                return false;
            if (m_nOut > kFlushBytes) {
                UnloadOutput();
                if (m_bError)
                    return true;
            }
            m_nFlagPos = m_nOut;
            PutWord(0);
            m_Bit = 0x8000;
        }
        unsigned short flags = static_cast<unsigned short>(m_pOut[m_nFlagPos] | (m_pOut[m_nFlagPos + 1] << 8));
        if (final && m_nScan >= m_nFill) {
            flags |= m_Bit;
            m_pOut[m_nFlagPos] = static_cast<unsigned char>(flags);
            m_pOut[m_nFlagPos + 1] = static_cast<unsigned char>(flags >> 8);
            PutWord(0);
            m_Bit = 0;
            return false;
        }
        int distance;
        int length = LongestMatch(distance);
        if (length > m_nFill - m_nScan)
            length = m_nFill - m_nScan;
        if (length >= 2) {
            flags |= m_Bit;
            m_pOut[m_nFlagPos] = static_cast<unsigned char>(flags);
            m_pOut[m_nFlagPos + 1] = static_cast<unsigned char>(flags >> 8);
            PutWord(static_cast<unsigned short>((distance << m_L) | length));
            m_nScan += length;
        } else {
            PutWord(m_pIn[m_nScan]);
            ++m_nScan;
        }
        m_Bit >>= 1;
    }
}

void CKzqCompressor::UnloadOutput()
{
    int count = m_nOut < kFlushBytes ? m_nOut : kFlushBytes;
    if (count > 0 && m_pCallback(m_pUser, m_pOut, count) < 0)
        Fail("the output callback failed");
    std::memmove(m_pOut, m_pOut + count, static_cast<size_t>(m_nOut - count));
    m_nOut -= count;
}

// ---------------------------------------------------------------------------------------------
// Decompression

bool CKzqCompressor::Decompress(Callback read, void* user)
{
    if (read == nullptr) {
        FreeBuffers();
        return m_bError;
    }
    FreeBuffers();
    // Room for the block copies' overrun beyond the input (Refill sets it) and for the refills'
    // alignment.
    m_pInBytes = static_cast<unsigned char*>(
        zmalloc_align(kRefillAlignBytes + kDecompressInBytes + kInputSlackBytes, kRefillAlignBytes));
    m_nInPos = m_nInFill = m_nInLimit = 0;
    m_bInputEnded = false;
    m_nWindowFill = m_nDelivered = 0;
    m_bStreamEnded = false;
    m_bHeaderRead = false;
    m_W = m_L = m_Mask = 0;
    m_bError = false;
    m_pErrorText = nullptr;
    m_pCallback = read;
    m_pUser = user;
    return false;
}

// Moves the unread input to the front and asks for more. Until the input ends, a whole group
// (at most 34 bytes) is always held before the limit.
bool CKzqCompressor::Refill()
{
    const int unread = m_nInFill - m_nInPos;
    // The new bytes start on an aligned address: the library copy a callback is likely to make
    // runs markedly faster to one (under the user-mode emulator a third less time).
    const int start = -unread & (kRefillAlignBytes - 1);
    std::memmove(m_pInBytes + start, m_pInBytes + m_nInPos, static_cast<size_t>(unread));
    m_nInPos = start;
    m_nInFill = start + unread;
    int wanted = kDecompressInBytes - unread;
    if (wanted > kRefillBytes)
        wanted = kRefillBytes;
    int got = m_pCallback(m_pUser, m_pInBytes + m_nInFill, wanted);
    if (got < 0 || got > wanted) {
        Fail("the input callback failed");
        return true;
    }
    if (got == 0)
        m_bInputEnded = true;
    m_nInFill += got;
    // Block copies read up to the slack's end; what they read there is written over or lies
    // beyond the words delivered, but it should not be stale heap contents.
    std::memset(m_pInBytes + m_nInFill, 0, kInputSlackBytes);
    m_nInLimit = m_bInputEnded ? m_nInFill : m_nInFill - kGroupSlackBytes;
    return false;
}

bool CKzqCompressor::ReadHeader()
{
    while (m_nInFill - m_nInPos < 2 && !m_bInputEnded)
        if (Refill())
            return true;
    if (m_nInFill - m_nInPos < 2) {
        Fail("the stream ends before its header");
        return true;
    }
    m_W = static_cast<int>(ReadLE16(m_pInBytes + m_nInPos));
    m_nInPos += 2;
    if (!IsWindowSize(m_W)) {
        Fail("the stream's window size is not 255, 511, 1023 or 2047");
        return true;
    }
    CalcConstants();
    m_bHeaderRead = true;
    return false;
}

bool CKzqCompressor::DecompressCore()
{
    if (!m_bHeaderRead && ReadHeader())
        return true;
    return DecodeGroups(m_pWindow, m_nWindowFill, kWindowWords);
}

// Decodes groups into out from outFill on until the stream ends or the next group does not fit
// the room words out has. Groups are decoded whole and unchecked while the input holds a whole
// group and the room allows the most a group can write with its blocks' overrun; the rest, the
// group at the end of the input or of the room, item by item.
bool CKzqCompressor::DecodeGroups(unsigned short* out, int& outFill, int room)
{
    const unsigned char* in = m_pInBytes;
    for (;;) {
        while (m_nInPos >= m_nInLimit && !m_bInputEnded)
            if (Refill())
                return true;
        GroupsEnd run = GroupsEnd::Short;
        switch (m_L) {
        case 8:
            run = DecodeGroupsWithShift<8>(in, m_nInPos, m_nInFill, out, outFill, room);
            break;
        case 7:
            run = DecodeGroupsWithShift<7>(in, m_nInPos, m_nInFill, out, outFill, room);
            break;
        case 6:
            run = DecodeGroupsWithShift<6>(in, m_nInPos, m_nInFill, out, outFill, room);
            break;
        default:
            run = DecodeGroupsWithShift<5>(in, m_nInPos, m_nInFill, out, outFill, room);
            break;
        }
        if (run == GroupsEnd::Short) {
            if (m_nInPos >= m_nInLimit && !m_bInputEnded)
                continue;
            run = DecodeCheckedGroup(in, m_nInPos, m_nInFill, m_L, out, outFill, room);
        }
        switch (run) {
        case GroupsEnd::Short:
            break;
        case GroupsEnd::Full:
            return false;
        case GroupsEnd::Ended:
            m_bStreamEnded = true;
            return false;
        case GroupsEnd::Damaged:
            Fail("a token reaches back beyond the data decoded so far");
            return true;
        case GroupsEnd::Truncated:
            Fail("the stream ends before its end token");
            return true;
        }
    }
}

// Keeps the last W words decoded, which end at fill in words, at the window's start: tokens
// reach back that far.
void CKzqCompressor::KeepHistory(const unsigned short* words, int fill)
{
    if (m_pWindow == nullptr)
        m_pWindow = static_cast<unsigned short*>(zmalloc(kWindowWords * 2));
    const int keep = fill < m_W ? fill : m_W;
    CopyWords(m_pWindow, words + fill - keep, keep);
    m_nWindowFill = m_nDelivered = keep;
}

int CKzqCompressor::Read(void* buffer, int byteCount)
{
    if (byteCount & 1)
        vbail("Must decompress even aligned data.");
    if (m_bError || m_pInBytes == nullptr)
        return -1;
    unsigned short* words = static_cast<unsigned short*>(buffer);
    int wanted = byteCount / 2;
    int delivered = 0;
    while (delivered < wanted) {
        int ready = m_nWindowFill - m_nDelivered;
        if (ready > 0) {
            int take = ready < wanted - delivered ? ready : wanted - delivered;
            CopyWords(words + delivered, m_pWindow + m_nDelivered, take);
            delivered += take;
            m_nDelivered += take;
            continue;
        }
        if (m_bStreamEnded)
            break;
        if (!m_bHeaderRead && ReadHeader())
            return -1;
        // Nothing decoded yet, or the caller's buffer already holds the history tokens reach
        // back to: decode straight into it, which saves copying every word out of the window.
        const bool historyInBuffer = delivered >= m_W || (delivered == 0 && m_nWindowFill == 0);
        if (historyInBuffer) {
            // A group that does not fit the buffer's end comes through the window.
            if (DecodeGroups(words, delivered, wanted))
                return -1;
            if (m_bStreamEnded)
                break;
            KeepHistory(words, delivered);
        } else {
            KeepHistory(m_pWindow, m_nWindowFill);
        }
        if (DecompressCore())
            return -1;
    }
    return delivered * 2;
}
