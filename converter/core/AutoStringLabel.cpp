#include "converter/core/AutoStringLabel.h"

#include "converter/core/CDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/CdbString.h"

#include "core/names/CCRC32.h"

namespace {
int AutoStringCounter = 1;
}

namespace {

// Appends the number in upper-case hex, at least the given number of digits, as "%0*lX" would.
void AppendHex(std::string& text, unsigned long value, int digits)
{
    char reversed[2 * sizeof value];
    int count = 0;
    do {
        reversed[count++] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value);
    for (; digits > count; --digits)
        text += '0';
    while (count)
        text += reversed[--count];
}

// Appends the number in decimal, at least three digits, as "%03d" would.
void AppendDecimal3(std::string& text, int value)
{
    const std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    if (value < 0)
        text += '-';
    for (size_t width = digits.size() + (value < 0); width < 3; ++width)
        text += '0';
    text += digits;
}

} // namespace

// A "char *" field of every parameter block makes one of these: formatted by hand, as
// "_autostring_%08lX_%08lX_%03d_" gives it, for a fraction of what the formatter costs.
std::string NextAutoStringLabel(unsigned long textKey, unsigned long word, const CDatabase* database)
{
    std::string label;
    do {
        label = "_autostring_";
        AppendHex(label, textKey, 8);
        label += '_';
        AppendHex(label, word, 8);
        label += '_';
        AppendDecimal3(label, AutoStringCounter++);
        label += '_';
    } while (database && database->FindKeyHolder(label.c_str()));
    return label;
}

CdbString* NewAutoString(const std::string& text, CDatabase* database)
{
    CdbString* string = new CdbString(NextAutoStringLabel(CCRC32::GetCRC(text.c_str()), 0, database).c_str(), database);
    string->MarkMadeUp();
    return string;
}

std::string UnusedMadeUpName(std::string base, const CDatabase* database, const CZelWriter* writer)
{
    // Each name tried is asked of both: its key is made once for the two.
    auto used = [database, writer](const std::string& name) {
        const unsigned long key = CCRC32::GetCRC(name.c_str());
        return (database && database->Find(key)) || (writer && writer->UsesKey(static_cast<uint32_t>(key)));
    };
    if (!used(base))
        return base;
    std::string name;
    for (int suffix = 2;; ++suffix) {
        name = base + "_" + std::to_string(suffix);
        if (!used(name))
            return name;
    }
}
