/*
 * Keeps two lookups over a pool's chained blocks. One is a bit pyramid of open blocks: Open and
 * Close carry a change upward only as far as a word turns empty or non-empty. The other is a hash
 * from aligned address stretches to the blocks covering them, which Owner checks by range. Append
 * feeds both and leaves the block open. Clear empties both but keeps the block size.
 */
#include "engine/effects/PoolChainIndex.h"

CPoolChainIndex::CPoolChainIndex(size_t blockBytes) : m_BlockBytes(blockBytes), m_GranuleShift(0)
{
    // The granule is the largest power of two not above the block size: 3000 bytes gives a shift
    // of 11, so stretches are 2048 bytes.
    while ((size_t(2) << m_GranuleShift) <= blockBytes)
        ++m_GranuleShift;
}

int CPoolChainIndex::Append(void* block)
{
    const int position = Count();
    m_Blocks.push_back(block);
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t last = start + m_BlockBytes - 1;
    for (uintptr_t stretch = start >> m_GranuleShift; stretch <= last >> m_GranuleShift; ++stretch) {
        Overlap& overlap = m_Stretches[stretch];
        (overlap.First == 0 ? overlap.First : overlap.Second) = position + 1;
    }
    // Level 0 gains a word each time the position passes its capacity, for example position 32
    // with one word. The summary is rebuilt before the new bit is set, so Open finds the levels
    // consistent.
    if (m_Levels.empty() || m_Levels[0].size() * 32 <= size_t(position)) {
        if (m_Levels.empty())
            m_Levels.emplace_back();
        m_Levels[0].push_back(0);
        Summarise();
    }
    Open(position);
    return position;
}

// Rebuilds the levels above the first from it; runs only when the first level grows by a word.
void CPoolChainIndex::Summarise()
{
    m_Levels.resize(1);
    while (m_Levels.back().size() > 1) {
        const std::vector<uint32_t>& below = m_Levels.back();
        std::vector<uint32_t> level((below.size() + 31) / 32, 0);
        for (size_t word = 0; word < below.size(); ++word)
            if (below[word] != 0)
                level[word >> 5] |= 1u << (word & 31);
        m_Levels.push_back(level);
    }
}

int CPoolChainIndex::FirstOpen() const
{
    if (m_Levels.empty() || m_Levels.back()[0] == 0)
        return -1;
    uint32_t index = 0;
    for (size_t level = m_Levels.size(); level-- > 0;)
        index = index * 32 + __builtin_ctz(m_Levels[level][index]);
    return static_cast<int>(index);
}

void CPoolChainIndex::Open(int position)
{
    uint32_t index = static_cast<uint32_t>(position);
    for (std::vector<uint32_t>& level : m_Levels) {
        const bool wasEmpty = level[index >> 5] == 0;
        level[index >> 5] |= 1u << (index & 31);
        if (!wasEmpty)
            return;
        index >>= 5;
    }
}

void CPoolChainIndex::Close(int position)
{
    uint32_t index = static_cast<uint32_t>(position);
    for (std::vector<uint32_t>& level : m_Levels) {
        level[index >> 5] &= ~(1u << (index & 31));
        if (level[index >> 5] != 0)
            return;
        index >>= 5;
    }
}

int CPoolChainIndex::Owner(const void* address) const
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    const auto found = m_Stretches.find(at >> m_GranuleShift);
    if (found == m_Stretches.end())
        return -1;
    for (const int candidate : {found->second.First, found->second.Second}) {
        if (candidate == 0)
            continue;
        const uintptr_t start = reinterpret_cast<uintptr_t>(m_Blocks[candidate - 1]);
        if (at >= start && at - start < m_BlockBytes)
            return candidate - 1;
    }
    return -1;
}

void CPoolChainIndex::Clear()
{
    m_Blocks.clear();
    m_Levels.clear();
    m_Stretches.clear();
}
