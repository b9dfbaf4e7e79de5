/*
 * Builds and keeps up the index's two stacks of levels in one calloc'd block of 64-bit words:
 * bitmaps of free positions, where a bit is set exactly while the word it stands for below is
 * nonzero, and arrays of 32-bit key maxima, one per 64 positions and then one per 64 of those. Add
 * and Remove touch a higher bitmap level only when a word turns from or to empty; Raise lifts
 * maxima and never lowers them. BitsBefore climbs the bitmap to skip empty words, and NextMaximum
 * climbs the maxima and lowers the ones it finds too high.
 */
#include "core/heap/ZFreeBlockIndex.h"

#include <cstdlib>

#include "core/output/ZOutput.h"

namespace {

// Entries per level, each level one sixty-fourth of the one below, up to one of at most 64.
int Levels(size_t entries, size_t* counts, int most)
{
    int levels = 0;
    // For 100000 positions: (100000 + 63) / 64 gives 1563 words, then (1563 + 63) / 64 gives 25,
    // which is at most 64, so the counts are {1563, 25}. No entries still get one word.
    for (size_t count = (entries + 63) / 64;; count = (count + 63) / 64) {
        counts[levels++] = count ? count : 1;
        if (count <= 64 || levels == most)
            return levels;
    }
}

} // namespace

// The index lives beside the arena, not in it: the arena's blocks lie exactly where its
// allocations put them, from its first byte on.
void ZFreeBlockIndex::Init(size_t positions)
{
    std::free(m_Words);
    m_Bitmaps = Levels(positions, m_Counts, kMaxLevels);
    size_t words = 0;
    for (int level = 0; level < m_Bitmaps; ++level) {
        m_Offsets[level] = words;
        words += m_Counts[level];
    }
    m_Offsets[m_Bitmaps] = words;
    // The maxima cover every position of the bitmap's full words: 1563 words give levels of 1563
    // and 25 entries.
    m_Maxima = Levels(m_Counts[0] * 64, m_MaxCounts, kMaxLevels);
    size_t entries = 0;
    for (int level = 0; level < m_Maxima; ++level) {
        m_MaxOffsets[level] = entries;
        entries += m_MaxCounts[level];
    }
    // Two 32-bit maxima share one 64-bit word, rounded up; calloc leaves every bit clear and every
    // maximum 0, so no position starts free.
    words += (entries + 1) / 2;
    m_Words = static_cast<uint64_t*>(std::calloc(words, sizeof(uint64_t)));
    if (m_Words == nullptr)
        vbail("Memory manager could not allocate the index of the engine heap!");
}

void ZFreeBlockIndex::Release()
{
    std::free(m_Words);
    m_Words = nullptr;
}

void ZFreeBlockIndex::Add(size_t position, uint32_t key)
{
    // A word that was already nonzero has its bit set in the level above, so the climb stops
    // there.
    for (size_t at = position, level = 0; level < size_t(m_Bitmaps); ++level, at /= 64) {
        uint64_t& word = Bits(int(level))[at / 64];
        const bool wasEmpty = word == 0;
        word |= uint64_t(1) << (at % 64);
        if (!wasEmpty)
            break;
    }
    Raise(position, key);
}

void ZFreeBlockIndex::Raise(size_t position, uint32_t key)
{
    size_t index = position / 64;
    // The climb stops at the first maximum already at least key, since the maxima above it were
    // raised to at least that value with it.
    for (int level = 0; level < m_Maxima && Maxima(level)[index] < key; ++level, index /= 64)
        Maxima(level)[index] = key;
}

void ZFreeBlockIndex::Remove(size_t position)
{
    // Levels are cleared upward only while the word just cleared became empty; the maxima are left
    // too high until a search mends them.
    for (int level = 0; level < m_Bitmaps; ++level, position /= 64) {
        uint64_t& word = Bits(level)[position / 64];
        word &= ~(uint64_t(1) << (position % 64));
        if (word != 0)
            return;
    }
}

size_t ZFreeBlockIndex::Before(size_t position) const { return BitsBefore(0, position); }

size_t ZFreeBlockIndex::BitsBefore(int level, size_t position) const
{
    if (position == 0)
        return npos;
    const size_t last = position - 1;
    size_t word = last / 64;
    // The mask keeps bits 0 to last % 64: for position 71, last is 70 and it keeps bits 0 to 6 of
    // word 1.
    uint64_t bits = Bits(level)[word] & (~uint64_t(0) >> (63 - last % 64));
    if (bits == 0) {
        // The level above gives the last nonempty word before this one; the top level has nothing
        // above it and is walked word by word.
        if (level + 1 < m_Bitmaps) {
            word = BitsBefore(level + 1, word);
        } else {
            do
                word = word == 0 ? npos : word - 1;
            while (word != npos && Bits(level)[word] == 0);
        }
        if (word == npos)
            return npos;
        bits = Bits(level)[word];
    }
    // The highest set bit is the last free position: bit 63 minus its count of leading zeros.
    return word * 64 + 63 - size_t(__builtin_clzll(bits));
}

size_t ZFreeBlockIndex::NextMaximum(int level, size_t index, uint32_t least)
{
    const uint32_t* maxima = Maxima(level);
    const size_t count = m_MaxCounts[level];
    const bool top = level + 1 == m_Maxima;
    const size_t run = index / 64;
    // The rest of index's run of 64 (all of the top level's few).
    const size_t end = top ? count : (run + 1) * 64 < count ? (run + 1) * 64 : count;
    for (; index < end; ++index)
        if (maxima[index] >= least)
            return index;
    // The top level has no parent to skip by, so once all of it has been looked at there is
    // nothing more.
    if (top)
        return npos;
    // The next run whose maximum above says it holds one; a maximum found too high is mended.
    for (size_t parent = run + 1;;) {
        // A parent whose maximum is too high leads to children that all fall short; that parent is
        // then lowered to their true largest and the search moves past it.
        parent = NextMaximum(level + 1, parent, least);
        if (parent == npos)
            return npos;
        const size_t first = parent * 64, last = first + 64 < count ? first + 64 : count;
        uint32_t most = 0;
        for (size_t child = first; child < last; ++child) {
            if (maxima[child] >= least)
                return child;
            most = maxima[child] > most ? maxima[child] : most;
        }
        Maxima(level + 1)[parent] = most;
        ++parent;
    }
}
