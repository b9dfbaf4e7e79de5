#include "engine/object/EditableText.h"

#include <ctype.h>
#include <errno.h>
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "core/names/CCRC32.h"
#include "engine/object/EditableInfo.h"
#include "engine/zel/CZelFixupManager.h"

namespace EditableText {

namespace {

const char kNoWholeNumber[] = "it is not a whole number (digits, or 0x and hexadecimal digits, after an optional -)";

enum class Whole { Number, NotNumber, TooLarge };

int DigitValue(char c, int base)
{
    const int value = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : 99;
    return value < base ? value : -1;
}

// A whole number as scripts write one: decimal, or hexadecimal after "0x" (a leading 0 is no
// octal), after an optional '-'; the whole text, nothing before or after it.
Whole ReadWhole(const char* text, long long& value)
{
    const bool negative = *text == '-';
    const char* at = negative ? text + 1 : text;
    const bool hex = at[0] == '0' && (at[1] == 'x' || at[1] == 'X');
    const int base = hex ? 16 : 10;
    at += hex ? 2 : 0;
    if (*at == '\0')
        return Whole::NotNumber;
    unsigned long long magnitude = 0;
    bool tooLarge = false;
    for (; *at != '\0'; ++at) {
        const int digit = DigitValue(*at, base);
        if (digit < 0)
            return Whole::NotNumber;
        magnitude = magnitude * base + digit;
        if (magnitude > 0xFFFFFFFFull) {
            tooLarge = true;
            magnitude = 0x100000000ull;
        }
    }
    if (tooLarge)
        return Whole::TooLarge;
    value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return Whole::Number;
}

std::string ReadRange(const char* text, long long lowest, long long highest, const char* range, DWORD& word)
{
    long long value = 0;
    const Whole whole = ReadWhole(text, value);
    if (whole == Whole::NotNumber)
        return kNoWholeNumber;
    if (whole == Whole::TooLarge || value < lowest || value > highest)
        return std::string("it is outside ") + range;
    word = static_cast<DWORD>(value);
    return std::string();
}

std::string ReadInt(const EditableInfo&, const char* text, DWORD& word)
{
    return ReadRange(text, INT32_MIN, INT32_MAX, "-2147483648 to 2147483647, what an int holds", word);
}

std::string ReadDword(const EditableInfo&, const char* text, DWORD& word)
{
    return ReadRange(text, 0, UINT32_MAX, "0 to 4294967295, what a DWORD holds", word);
}

// The whole text a number, and a finite one a float holds: the save has no word for others.
std::string ReadFloat(const EditableInfo&, const char* text, DWORD& word)
{
    char* end = nullptr;
    errno = 0;
    const double value = *text == '\0' || isspace(static_cast<unsigned char>(*text)) ? NAN : strtod(text, &end);
    if (end == nullptr || end == text || *end != '\0' || isnan(value))
        return "it is not a number";
    if (isinf(value) || fabs(value) > FLT_MAX)
        return "it is outside what a float holds (about 3.4e38 either way)";
    const float number = static_cast<float>(value);
    memcpy(&word, &number, 4);
    return std::string();
}

// A key is a number after "0x", else the key of the text as a name.
std::string ReadKey(const EditableInfo&, const char* text, DWORD& word)
{
    if (*text == '\0')
        return "it is empty, and a key is a name or 0x and a hexadecimal number";
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        long long value = 0;
        if (ReadWhole(text, value) != Whole::Number)
            return "it starts with 0x but is not a hexadecimal number of 0 to 0xFFFFFFFF";
        word = static_cast<DWORD>(value);
        return std::string();
    }
    word = CCRC32::GetCRC(text);
    return std::string();
}

// "null", or the label of a symbol the loaded files export that holds what the member holds: a
// record of the member's kind, as the converter and the loader judge a file's pointer.
std::string ReadPointer(const EditableInfo& info, const char* text, DWORD& word)
{
    if (strcasecmp(text, "null") == 0) {
        word = 0;
        return std::string();
    }
    const HashEntry* entry = CZelFixupManager::GetHashEntry(CCRC32::GetCRC(text));
    if (entry == nullptr || entry->value == nullptr)
        return std::string("no file the level loads exports a label ") + text +
               ", and the member takes null or the label of a symbol";
    std::string kind = info.TypeName;
    kind = kind.substr(0, kind.find_last_not_of(" *") + 1);
    if (info.Holds != nullptr && !info.Holds(entry->value))
        return std::string(text) + " is not a " + kind + ", and the member (a " + info.TypeName +
               ") takes null or the label of one that lasts as long as the object";
    word = static_cast<DWORD>(reinterpret_cast<uintptr_t>(entry->value));
    return std::string();
}

} // namespace

const Form kForms[] = {
    {"float", ReadFloat}, {"int", ReadInt}, {"DWORD", ReadDword}, {"CCRC32", ReadKey}, {"*", ReadPointer},
};
const size_t kFormCount = sizeof kForms / sizeof kForms[0];

const Form* FormOf(const EditableInfo& info)
{
    const bool pointer = strchr(info.TypeName, '*') != nullptr;
    for (const Form& form : kForms)
        if (pointer ? strcmp(form.TypeName, "*") == 0 : strcmp(form.TypeName, info.TypeName) == 0)
            return &form;
    return nullptr;
}

} // namespace EditableText
