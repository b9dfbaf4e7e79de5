#pragma once
// What the converter notes of each parameter block for the editor's layout save, and what the
// save checks again before it writes into the block: which scripts the save writes, and the
// print that tells whether the text at a block's line is still the block that was converted.
// Both sides decide them here, so that they cannot drift apart.
#include <cctype>
#include <cstddef>

#include "core/names/CCRC32.h"

namespace LayoutSource {

// The names that make a script a layout script, in the order of the save's categories. A script
// whose name holds one (in any letter case) is written by the save, and so is every script it
// includes, at any depth; no other script is.
inline constexpr const char* kScriptNames[] = {"LIGHTING.RHU", "DESIGNPARAMS.RHU", "LAYOUTPARAMS.RHU"};
inline constexpr size_t kScriptNameCount = sizeof kScriptNames / sizeof kScriptNames[0];

// Whether the name (a path) holds `upper` (capitals), in any letter case.
inline bool NameHolds(const char* name, const char* upper)
{
    for (const char* at = name; *at != '\0'; ++at) {
        size_t i = 0;
        while (upper[i] != '\0' && toupper(static_cast<unsigned char>(at[i])) == upper[i])
            ++i;
        if (upper[i] == '\0')
            return true;
    }
    return false;
}

inline bool IsLayoutScriptName(const char* name)
{
    for (const char* layout : kScriptNames)
        if (NameHolds(name, layout))
            return true;
    return false;
}

// The print of a block's text, from its first word to past its closing brace: the CRC-32 of its
// bytes with carriage returns left out, so that a script read with either line end prints the
// same. It is never 0, which marks a block whose text was not kept.
inline unsigned long BlockPrint(const char* text, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t from = 0; from < length;) {
        size_t to = from;
        while (to < length && text[to] != '\r')
            ++to;
        crc = mg_crc_detail::UpdateCRC(crc, reinterpret_cast<const unsigned char*>(text + from), to - from);
        from = to + 1;
    }
    return crc != 0 ? crc : 1;
}

} // namespace LayoutSource
