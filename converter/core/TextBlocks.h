#pragma once
// Texts copied into shared blocks, one allocation per block instead of one per text: for the
// hundreds of thousands of short names a large script's records keep. A text longer than a
// block gets a block of its own. Copies never move and last until Clear.
#include <cstddef>
#include <memory>
#include <vector>

class TextBlocks {
public:
    explicit TextBlocks(size_t blockBytes) : BlockBytes(blockBytes) {}

    // A copy of the length bytes at text, ended by a zero byte.
    const char* Copy(const char* text, size_t length);
    void Clear();

private:
    const size_t BlockBytes;
    std::vector<std::unique_ptr<char[]>> Blocks;
    size_t BlockUsed = 0;
    size_t BlockSize = 0;
};
