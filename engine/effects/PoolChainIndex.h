#pragma once
// The chained blocks of a record pool, indexed so that neither a take nor a give walks the chain:
// a take asks for the first block in chain order that is not marked full, and a give asks which
// block holds a record. Blocks are known by their position in the chain (0 is the first block
// after the pool's own). The pool keeps the index in step with the blocks' full marks.
#include <stddef.h>
#include <stdint.h>

#include <unordered_map>
#include <vector>

class CPoolChainIndex {
public:
    explicit CPoolChainIndex(size_t blockBytes);

    // Registers a block appended at the end of the chain, not full; its position.
    int Append(void* block);
    void* Block(int position) const { return m_Blocks[position]; }
    int Count() const { return static_cast<int>(m_Blocks.size()); }

    // The first block not marked full, or -1.
    int FirstOpen() const;
    void Open(int position);
    void Close(int position);

    // The block whose bytes hold the address, or -1.
    int Owner(const void* address) const;

    void Clear();

private:
    void Summarise();

    size_t m_BlockBytes;
    int m_GranuleShift;
    std::vector<void*> m_Blocks;
    // Bit n of level 0 is set while block n is open; above it, bit n of each level is set while
    // word n of the level below is not zero, up to a level of one word, so the first open block
    // is found with one word read per level.
    std::vector<std::vector<uint32_t>> m_Levels;
    // The blocks overlapping each aligned stretch of the address space. A stretch is no longer
    // than a block, so at most two blocks overlap it; position + 1, 0 for none.
    struct Overlap {
        int First;
        int Second;
    };
    std::unordered_map<uintptr_t, Overlap> m_Stretches;
};
