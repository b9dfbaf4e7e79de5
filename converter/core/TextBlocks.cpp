/*
 * Copies each text after the last one in the newest block, and opens a new block when that one
 * lacks room.
 */
#include "converter/core/TextBlocks.h"

#include <algorithm>
#include <cstring>

const char* TextBlocks::Copy(const char* text, size_t length)
{
    const size_t size = length + 1;
    // Zero BlockSize before the first copy forces a block here.
    if (BlockUsed + size > BlockSize) {
        BlockSize = std::max(size, BlockBytes);
        Blocks.emplace_back(new char[BlockSize]);
        BlockUsed = 0;
    }
    char* copy = Blocks.back().get() + BlockUsed;
    memcpy(copy, text, length);
    copy[length] = 0;
    BlockUsed += size;
    return copy;
}

void TextBlocks::Clear()
{
    Blocks.clear();
    BlockUsed = BlockSize = 0;
}
