/*
 * Reads script numbers with the 64-bit library calls, then clamps or wraps them to 32 bits so
 * results match the target on any host.
 */
#include "converter/core/TextNumbers.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

bool IsHexText(const char* text) { return text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

} // namespace

long TargetStrtol(const char* text, char** end, int base)
{
    const long long value = strtoll(text, end, base);
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<long>(value);
}

unsigned long TargetStrtoul(const char* text, char** end, int base)
{
    // strtoull only sets errno and never clears it, so a stale ERANGE must be cleared first.
    errno = 0;
    const unsigned long long value = strtoull(text, end, base);
    if (errno == ERANGE)
        return UINT32_MAX;
    // A "-" number comes back negated in 64 bits: its magnitude decides the range, and an
    // in-range one wraps to 32 bits as the target's negation does.
    const char* sign = text;
    while (isspace(static_cast<unsigned char>(*sign)))
        ++sign;
    const unsigned long long magnitude = *sign == '-' ? 0 - value : value;
    // Example: "-1" has magnitude 1 and wraps to 4294967295, while "-5000000000" is out of range
    // and gives UINT32_MAX.
    return magnitude > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

long ParseNumber(const char* text)
{
    if (!text)
        return 0;
    // Hex goes through the unsigned reader so "0xFFFFFFFF" keeps all 32 bits instead of saturating
    // at INT32_MAX.
    if (IsHexText(text))
        return static_cast<long>(TargetStrtoul(text + 2, nullptr, 16));
    return TargetStrtol(text, nullptr, 10);
}

unsigned long ParseUnsigned(const char* text)
{
    if (!text)
        return 0;
    return TargetStrtoul(text + (IsHexText(text) ? 2 : 0), nullptr, IsHexText(text) ? 16 : 10);
}

bool IsNumber(const char* text)
{
    if (!text || !*text)
        return false;
    // Zero is also what unreadable text yields, so the spelling decides: "0x00" passes and "0a"
    // fails.
    if (ParseNumber(text) != 0)
        return true;
    if (text[0] != '0')
        return false;
    for (const char* c = text + 1; *c; ++c)
        if (!isdigit(static_cast<unsigned char>(*c)) && *c != 'x' && *c != 'X')
            return false;
    return true;
}
