#pragma once
// A first-fit allocator over one block of memory with a moving search start (the rover). The
// arena is a ring of blocks, each led by a 16-byte header; a 12-byte sentinel of size 0 at the
// end points back to the first block. Frees are constant time: merging neighbours waits for
// the next search or for Reset. A free below the rover pulls it back, so a search can start far
// below the free space it ends in: an index of the free blocks lets it leap over the blocks in
// use and the free ones too small on the way, finding and merging what a search block by block
// finds and merges. (A 64-bit measurement build has headers of four pointer-sized words, and
// sizes in their units.)
#include <cstddef>

#include "core/heap/ZFreeBlockIndex.h"

struct ZHeapBlock {
    ZHeapBlock* next;
    unsigned long size; // header included; 0 for the sentinel
    void* owner;        // 0 when free, else the address of the owning arena's rover
    ZHeapBlock* back;   // in use: the word before the user pointer holds the header's address
};
#ifndef MG_WIN32_TYPES_64
static_assert(sizeof(ZHeapBlock) == 16 && alignof(ZHeapBlock) == 4, "heap headers are four 32-bit words");
#endif

class ZHeapArena {
public:
    // All zero, so an arena in static storage is ready before any initialiser runs.
    constexpr ZHeapArena() : m_Start(nullptr), m_Rover(nullptr), m_Size(0), m_Used(0), m_FreeBlocks() {}

    // Lays the ring over memory; size is rounded down to whole words and must be at least
    // kMinimumSize.
    void Init(void* memory, unsigned long size);
    // Gives back what the arena keeps beside the memory it was laid over (its index of free
    // blocks), before that memory goes: the arena is not ready after. The engine's arena lasts as
    // long as the process and is never released.
    void Release();
    bool IsReady() const { return m_Start != nullptr; }

    // Both end the process with "Out of Game Memory!!" when no free block is large enough.
    void* Alloc(unsigned long bytes);
    void* AllocAlign(unsigned long bytes, unsigned long alignment);
    // Frees a block of any arena: the header names its owner.
    static void Free(void* block);
    void Reset();

    unsigned long Start() const { return reinterpret_cast<unsigned long>(m_Start); }
    unsigned long Size() const { return m_Size; }
    unsigned long Available() const;
    // The bytes of the blocks in use, their headers included.
    unsigned long Used() const { return m_Used; }

    // The bytes Alloc takes of the arena for a request, its header included, where it splits the
    // free block it takes them from (as it does whenever more than a few bytes would be left):
    // packed data's weighing counts a load's allocations with it (engine/include/ZelHeapCost.h).
    static constexpr unsigned long BlockBytes(unsigned long bytes)
    {
        const unsigned long rounded = (bytes + alignof(ZHeapBlock) - 1) & ~(alignof(ZHeapBlock) - 1);
        return rounded + sizeof(ZHeapBlock) + (rounded <= kSmallLimit ? 0 : alignof(ZHeapBlock));
    }

    // A header without its last word.
    static constexpr unsigned long kSentinelSize = offsetof(ZHeapBlock, back);
    static constexpr unsigned long kMinimumSize = sizeof(ZHeapBlock) + kSentinelSize;
    // Blocks up to this size carry no spare word after the user's bytes.
    static constexpr unsigned long kSmallLimit = 8192;

private:
    ZHeapBlock* First() const { return reinterpret_cast<ZHeapBlock*>(m_Start); }
    ZHeapBlock* FindFree(unsigned long needed);
    void Claim(ZHeapBlock* block, unsigned long newSize);
    void Absorb(ZHeapBlock* block);
    void MarkFree(ZHeapBlock* block);
    // The first free block above block that a search for needed bytes stops at (large enough, or
    // followed by a free block to merge), or the sentinel when there is none.
    ZHeapBlock* NextStopAbove(const ZHeapBlock* block, unsigned long needed);
    // What the index keeps of a free block: its size, or the most there is when the block
    // after it is free too.
    static uint32_t Key(const ZHeapBlock* block);
    size_t Position(const ZHeapBlock* block) const;
    ZHeapBlock* BlockAt(size_t position) const;
    ZHeapBlock* Sentinel() const;
    static bool IsSentinel(const ZHeapBlock* block) { return block->size == 0 && block->owner != nullptr; }

    unsigned char* m_Start;
    ZHeapBlock* m_Rover;
    unsigned long m_Size;
    unsigned long m_Used;
    ZFreeBlockIndex m_FreeBlocks;
};
