#include "converter/core/MappedBlocks.h"

#include <sys/mman.h>

void* MapBlock(size_t bytes)
{
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void* RemapBlock(void* block, size_t oldBytes, size_t newBytes)
{
    // Pages a grown mapping gains come zero-filled; the part of its last old page past oldBytes
    // is the caller's, kept zero by it.
    void* moved = mremap(block, oldBytes, newBytes, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : moved;
}

void UnmapBlock(void* block, size_t bytes)
{
    if (block)
        munmap(block, bytes);
}
