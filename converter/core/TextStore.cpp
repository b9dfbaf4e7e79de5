/*
 * Interns texts: Known holds views of the block copies, whose addresses never change, so a
 * repeated text returns the first copy.
 */
#include "converter/core/TextStore.h"

const char* TextStore::Shared(const char* text)
{
    const std::string_view wanted(text);
    const auto known = Known.find(wanted);
    if (known != Known.end())
        return known->data();
    const char* copy = Blocks.Copy(text, wanted.size());
    Known.insert(std::string_view(copy, wanted.size()));
    return copy;
}

void TextStore::Clear()
{
    Known.clear();
    Blocks.Clear();
}
