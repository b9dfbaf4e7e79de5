#include "engine/zel/ZelRecordWords.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "core/names/CCRC32.h"
#include "engine/zel/CZelFixupManager.h"

namespace ZelWords {

namespace {

std::map<unsigned long, const Layout*>& Layouts()
{
    static std::map<unsigned long, const Layout*> layouts;
    return layouts;
}

// The offsets of the words a layout names in its fixed part, structs inside it included.
void ListOffsets(const Layout& layout, uint32_t base, std::vector<uint32_t>& out)
{
    for (const Word& word : layout.Words) {
        if (!word.Inline) {
            out.push_back(base + word.Offset);
            continue;
        }
        // A list of words the holder ends in may start inside its fixed part.
        if (word.Leads.Kind == Leads::Pointers)
            for (uint32_t at = word.Offset; at + 4 <= layout.Size; at += 4)
                out.push_back(base + at);
        // An array inside the holder ends it: its words are asked element by element.
        if (word.Leads.Kind == Leads::Data && !word.Leads.IsArray() && word.Leads.Element)
            ListOffsets(*word.Leads.Element, base + word.Offset, out);
    }
}

} // namespace

uint64_t Member::Read(const void* holder) const
{
    const unsigned char* at = static_cast<const unsigned char*>(holder) + Offset;
    switch (Width) {
    case 1:
        return *at;
    case 2: {
        uint16_t value;
        std::memcpy(&value, at, 2);
        return value;
    }
    case 4: {
        uint32_t value;
        std::memcpy(&value, at, 4);
        return value;
    }
    default:
        return 1;
    }
}

void Layout::List() const
{
    Plain = Size <= 128;
    for (const Word& word : Words) {
        const Target& t = word.Leads;
        const bool record = t.Kind == Leads::Record;
        const bool data = t.Kind == Leads::Data && !t.IsArray() && !t.ElementBytes.Given() && !t.Element && !t.Choose &&
                          !t.Apart && !t.BytesOf && t.ElementSize > 0;
        Plain = Plain && !word.Inline && !word.Applies && word.Offset % 4 == 0 && (record || data);
        PlainList.push_back(&word);
        Passes = Passes || t.LeadsOnCalls();
    }
    ListOffsets(*this, 0, Offsets);
    std::sort(Offsets.begin(), Offsets.end());
    for (uint32_t offset : Offsets) {
        if (offset % 4 != 0)
            continue;
        if (Mask.size() <= offset / 128)
            Mask.resize(offset / 128 + 1, 0);
        Mask[offset / 128] |= uint32_t(1) << (offset / 4 % 32);
    }
    Listed = true;
}

bool Target::LeadsOnCalls() const
{
    if (PassesOn || (Each && Each->LeadsOnCalls()) || (Element && Element->PassesCallsOn()))
        return true;
    for (const Layout* chosen : Choices)
        if (chosen->PassesCallsOn())
            return true;
    return false;
}

bool Layout::Declares(uint32_t offset) const
{
    if (!Listed)
        List();
    return std::binary_search(Offsets.begin(), Offsets.end(), offset);
}

bool Declare(const char* className, const Layout& layout)
{
    Layouts()[(unsigned long)CCRC32::GetCRC(className)] = &layout;
    return true;
}

const Layout* Find(unsigned long classKey)
{
    const auto& layouts = Layouts();
    const auto found = layouts.find(classKey);
    return found != layouts.end() ? found->second : nullptr;
}

const std::vector<std::pair<unsigned long, const Layout*>>& All()
{
    static std::vector<std::pair<unsigned long, const Layout*>> all;
    if (all.size() != Layouts().size())
        all.assign(Layouts().begin(), Layouts().end());
    return all;
}

bool TypeIs(unsigned long classKey, bool (*caught)(void (*raise)()))
{
    void (*raise)() = CZelFixupManager::GetRecordRaise(classKey);
    return raise && caught(raise);
}

} // namespace ZelWords
