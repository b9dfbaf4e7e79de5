#pragma once
// The free blocks of an arena by word position, for a search that must visit, in address order,
// every free block that could end it: one large enough, or one whose neighbour is free too (the
// search merges the two). Each free block has a key the arena gives it (its size, or the most
// there is when its neighbour is free). A bitmap of the free blocks' positions, with a summary
// above it, finds the free block before or after a position; above the bitmap, the largest key
// of every 64 positions, of every 64 of those and so on, lets a search leap over whole stretches
// of blocks in use and of free blocks too small to matter. Keys that shrink leave those maxima
// too high until a search finds out and mends them, so a free and a claim stay a few word
// writes each.
#include <cstddef>
#include <cstdint>

class ZFreeBlockIndex {
public:
    static constexpr size_t npos = ~size_t(0);
    static constexpr uint32_t kMostKey = 0xFFFFFFFFu;

    constexpr ZFreeBlockIndex()
        : m_Words(nullptr), m_Counts{}, m_Offsets{}, m_MaxCounts{}, m_MaxOffsets{}, m_Bitmaps(0), m_Maxima(0)
    {
    }

    // Covers positions 0 to positions - 1, none free; a second call starts over.
    void Init(size_t positions);
    // Gives the index's memory back; Init makes it anew.
    void Release();
    // The block at position is free, with the key.
    void Add(size_t position, uint32_t key);
    // The free block at position has a larger key now.
    void Raise(size_t position, uint32_t key);
    // The block at position is no longer a free block.
    void Remove(size_t position);
    // The last free block's position below position; npos when there is none.
    size_t Before(size_t position) const;
    // The first free block's position at or after position whose key, as keyOf(position) gives
    // it now, is at least least; npos when there is none.
    template <class KeyOf> size_t FirstAtLeast(size_t position, uint32_t least, const KeyOf& keyOf);

private:
    static constexpr int kMaxLevels = 8;
    uint64_t* Bits(int level) const { return m_Words + m_Offsets[level]; }
    uint32_t* Maxima(int level) const
    {
        return reinterpret_cast<uint32_t*>(m_Words + m_Offsets[m_Bitmaps]) + m_MaxOffsets[level];
    }
    size_t BitsBefore(int level, size_t position) const;
    // The first entry at or after index at maxima level whose maximum is at least least (maxima
    // may be too high); npos when none.
    size_t NextMaximum(int level, size_t index, uint32_t least);
    template <class KeyOf> size_t FirstInGroup(size_t group, size_t from, uint32_t least, const KeyOf& keyOf) const;
    // Sets the group's maximum to its blocks' largest key, and its ancestors' to their children's.
    template <class KeyOf> void Mend(size_t group, const KeyOf& keyOf);

    uint64_t* m_Words;                // the bitmap's levels, the finest first, then the maxima's
    size_t m_Counts[kMaxLevels];      // words per bitmap level
    size_t m_Offsets[kMaxLevels + 1]; // of each bitmap level, in words, and of the maxima
    size_t m_MaxCounts[kMaxLevels];   // entries per maxima level: level 0 covers 64 positions each
    size_t m_MaxOffsets[kMaxLevels];
    int m_Bitmaps;
    int m_Maxima;
};

template <class KeyOf>
size_t ZFreeBlockIndex::FirstInGroup(size_t group, size_t from, uint32_t least, const KeyOf& keyOf) const
{
    uint64_t bits = Bits(0)[group] & (~uint64_t(0) << from);
    for (; bits; bits &= bits - 1) {
        const size_t position = group * 64 + size_t(__builtin_ctzll(bits));
        if (keyOf(position) >= least)
            return position;
    }
    return npos;
}

template <class KeyOf> void ZFreeBlockIndex::Mend(size_t group, const KeyOf& keyOf)
{
    uint32_t largest = 0;
    for (uint64_t bits = Bits(0)[group]; bits; bits &= bits - 1) {
        const uint32_t key = keyOf(group * 64 + size_t(__builtin_ctzll(bits)));
        largest = key > largest ? key : largest;
    }
    Maxima(0)[group] = largest;
    size_t index = group;
    for (int level = 1; level < m_Maxima; ++level) {
        index /= 64;
        const uint32_t* children = Maxima(level - 1) + index * 64;
        const size_t count = m_MaxCounts[level - 1] - index * 64 < 64 ? m_MaxCounts[level - 1] - index * 64 : 64;
        uint32_t most = 0;
        for (size_t c = 0; c < count; ++c)
            most = children[c] > most ? children[c] : most;
        if (Maxima(level)[index] == most)
            return;
        Maxima(level)[index] = most;
    }
}

template <class KeyOf> size_t ZFreeBlockIndex::FirstAtLeast(size_t position, uint32_t least, const KeyOf& keyOf)
{
    if (position >= m_Counts[0] * 64)
        return npos;
    size_t group = position / 64;
    size_t found = FirstInGroup(group, position % 64, least, keyOf);
    while (found == npos) {
        group = NextMaximum(0, group + 1, least);
        if (group == npos)
            return npos;
        found = FirstInGroup(group, 0, least, keyOf);
        if (found == npos)
            Mend(group, keyOf);
    }
    return found;
}
