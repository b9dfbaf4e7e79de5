#include "core/heap/ZHeapArena.h"

#include <cstdint>

#include "core/heap/ZHeap.h"

#include "core/output/ZOutput.h"

namespace {
constexpr unsigned long kHeader = sizeof(ZHeapBlock);
// Block sizes and user pointers keep the headers' alignment: a 32-bit word in the product.
constexpr unsigned long kWord = alignof(ZHeapBlock);
// A free block is split only when the remainder would be larger than this.
constexpr unsigned long kSplitSlack = 24;

ZHeapBlock* At(void* address) { return static_cast<ZHeapBlock*>(address); }

void OutOfMemory() { OutOfGameMemory(); }
} // namespace

void ZHeapArena::Init(void* memory, unsigned long size)
{
    size &= ~(kWord - 1);
    if (memory == nullptr || size < kMinimumSize)
        vbail("The engine heap needs at least %lu bytes; it was given %lu.", kMinimumSize, size);
    m_Start = static_cast<unsigned char*>(memory);
    m_Size = size;
    m_Used = 0;
    ZHeapBlock* first = First();
    ZHeapBlock* sentinel = At(m_Start + size - kSentinelSize);
    first->next = sentinel;
    first->size = size - kSentinelSize;
    first->owner = nullptr;
    sentinel->next = first;
    sentinel->size = 0;
    sentinel->owner = &m_Rover;
    m_Rover = first;
    m_FreeBlocks.Init(size / kWord);
    m_FreeBlocks.Add(Position(first), Key(first));
}

void ZHeapArena::Release()
{
    m_FreeBlocks.Release();
    m_Start = nullptr;
    m_Rover = nullptr;
}

size_t ZHeapArena::Position(const ZHeapBlock* block) const
{
    return size_t(reinterpret_cast<const unsigned char*>(block) - m_Start) / kWord;
}

ZHeapBlock* ZHeapArena::BlockAt(size_t position) const { return At(m_Start + position * kWord); }

ZHeapBlock* ZHeapArena::Sentinel() const { return At(m_Start + m_Size - kSentinelSize); }

uint32_t ZHeapArena::Key(const ZHeapBlock* block)
{
    return block->next->owner == nullptr ? ZFreeBlockIndex::kMostKey : uint32_t(block->size);
}

// Blocks lie in the ring in address order up to the sentinel, the last. The search block by
// block steps on from a free block too small whose next is in use, and over blocks in use.
ZHeapBlock* ZHeapArena::NextStopAbove(const ZHeapBlock* block, unsigned long needed)
{
    const size_t next = m_FreeBlocks.FirstAtLeast(Position(block) + 1, uint32_t(needed),
                                                  [this](size_t position) { return Key(BlockAt(position)); });
    return next == ZFreeBlockIndex::npos ? Sentinel() : BlockAt(next);
}

// A block freed, or split off free: the free block just before it, if any, now has a free
// neighbour to merge.
void ZHeapArena::MarkFree(ZHeapBlock* block)
{
    m_FreeBlocks.Add(Position(block), Key(block));
    const size_t before = m_FreeBlocks.Before(Position(block));
    if (before != ZFreeBlockIndex::npos && BlockAt(before)->next == block)
        m_FreeBlocks.Raise(before, ZFreeBlockIndex::kMostKey);
}

void ZHeapArena::Absorb(ZHeapBlock* block)
{
    ZHeapBlock* next = block->next;
    m_FreeBlocks.Remove(Position(next));
    block->size += next->size;
    block->next = next->next;
    m_FreeBlocks.Raise(Position(block), Key(block));
}

ZHeapBlock* ZHeapArena::FindFree(unsigned long needed)
{
    ZHeapBlock* block = m_Rover;
    int sentinelsMet = 0;
    for (;;) {
        if (IsSentinel(block)) {
            if (++sentinelsMet == 2)
                OutOfMemory();
            block = block->next;
        } else if (block->owner != nullptr) {
            block = NextStopAbove(block, needed);
        } else if (block->size >= needed) {
            return block;
        } else if (block->next->owner == nullptr) {
            // Absorbing may swallow the block the rover started on; Claim moves the rover to
            // the block it hands out, so it never stays on a merged-away header.
            Absorb(block);
        } else {
            block = NextStopAbove(block, needed);
        }
    }
}

void ZHeapArena::Claim(ZHeapBlock* block, unsigned long newSize)
{
    m_Rover = block;
    m_FreeBlocks.Remove(Position(block));
    if (block->size - newSize > kSplitSlack) {
        ZHeapBlock* rest = At(reinterpret_cast<unsigned char*>(block) + newSize);
        rest->next = block->next;
        rest->size = block->size - newSize;
        rest->owner = nullptr;
        block->next = rest;
        block->size = newSize;
        m_Rover = rest;
        m_FreeBlocks.Add(Position(rest), Key(rest));
    }
    block->owner = &m_Rover;
    m_Used += block->size;
}

void* ZHeapArena::Alloc(unsigned long bytes)
{
    // Larger than the arena can never fit; the test also keeps the sums below from wrapping.
    if (bytes > m_Size)
        OutOfMemory();
    bytes = (bytes + kWord - 1) & ~(kWord - 1);
    ZHeapBlock* block = FindFree(bytes + kHeader + kWord);
    block->back = block;
    Claim(block, BlockBytes(bytes));
    return reinterpret_cast<unsigned char*>(block) + kHeader;
}

void* ZHeapArena::AllocAlign(unsigned long bytes, unsigned long alignment)
{
    // Below a word the blocks that follow would lose their own word alignment.
    if (alignment < kWord)
        alignment = kWord;
    if (bytes > m_Size || alignment > m_Size)
        OutOfMemory();
    if (bytes % alignment != 0)
        bytes = (bytes + alignment) & ~(alignment - 1);
    ZHeapBlock* block = FindFree(bytes + alignment + kHeader);
    unsigned long header = reinterpret_cast<unsigned long>(block);
    unsigned long user = (header + kHeader + alignment - 1) & ~(alignment - 1);
    reinterpret_cast<ZHeapBlock**>(user)[-1] = block;
    Claim(block, bytes <= kSmallLimit ? (user - header) + bytes : bytes + alignment + kHeader);
    return reinterpret_cast<void*>(user);
}

void ZHeapArena::Free(void* p)
{
    ZHeapBlock* block = static_cast<ZHeapBlock**>(p)[-1];
    ZHeapBlock** rover = static_cast<ZHeapBlock**>(block->owner);
    // The owner is the rover of the arena the block belongs to.
    ZHeapArena* arena =
        reinterpret_cast<ZHeapArena*>(reinterpret_cast<unsigned char*>(rover) - offsetof(ZHeapArena, m_Rover));
    block->owner = nullptr;
    arena->m_Used -= block->size;
    arena->MarkFree(block);
    // Low holes are reused first.
    if (block < *rover)
        *rover = block;
}

void ZHeapArena::Reset()
{
    if (!IsReady())
        return;
    ZHeapBlock* block = First();
    int sentinelsMet = 0;
    while (sentinelsMet < 3) {
        if (IsSentinel(block))
            ++sentinelsMet;
        else if (block->owner == nullptr)
            while (block->next->owner == nullptr)
                Absorb(block);
        block = block->next;
    }
    m_Rover = First();
}

unsigned long ZHeapArena::Available() const
{
    if (!IsReady())
        return 0;
    unsigned long largest = 0;
    for (const ZHeapBlock* block = First(); !IsSentinel(block); block = block->next)
        if (block->owner == nullptr && block->size > largest)
            largest = block->size;
    return largest > kSentinelSize ? largest - kSentinelSize : 0;
}
