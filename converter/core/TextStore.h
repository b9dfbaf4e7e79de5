#pragma once
// Texts that many small records name (field names, script names, value labels), copied into
// shared blocks: a large script holds about a hundred thousand of them, and a string member
// apiece would cost each record its full size and, past the inline length, a heap block.
// Copies never move and last until the store is cleared.
#include "converter/core/TextBlocks.h"

#include <string>
#include <string_view>
#include <unordered_set>

class TextStore {
public:
    // One copy however often the same text is asked for: for the few texts many records share.
    const char* Shared(const char* text);
    // A copy of its own, without the bookkeeping that finds it again: for texts mostly unique.
    const char* Copy(const char* text) { return Blocks.Copy(text, std::char_traits<char>::length(text)); }
    void Clear();

private:
    TextBlocks Blocks{0x4000};
    std::unordered_set<std::string_view> Known;
};
