#include "converter/core/TextStore.h"

#include <algorithm>
#include <cstring>

namespace {
// One allocation per block instead of one per text; a longer text gets a block of its own.
const size_t BlockBytes = 0x4000;
} // namespace

const char* TextStore::Shared(const char* text)
{
    const std::string_view wanted(text);
    const auto known = Known.find(wanted);
    if (known != Known.end())
        return known->data();
    const char* copy = Copy(text, wanted.size());
    Known.insert(std::string_view(copy, wanted.size()));
    return copy;
}

const char* TextStore::Copy(const char* text, size_t length)
{
    const size_t size = length + 1;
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

void TextStore::Clear()
{
    Known.clear();
    Blocks.clear();
    BlockUsed = BlockSize = 0;
}
