#include "engine/zel/ZelRecordWords.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <unordered_set>
#include <utility>

#include "core/names/CCRC32.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/CZelStaticResource.h"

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

bool IsLasting(const void* p, unsigned long bytes)
{
    return CZelFile::IsLoadedData(p, bytes) && !CZelFile::IsTemporaryData(p);
}

// The stages found kept, each judged once however many members, stages and words lead to it,
// for as long as no segment is freed (a freed segment may hold a stage, and another file may load
// where it lay): a level of many effects sharing one long chain walks it once.
// A stage is judged as a record of one layout: the same bytes asked about as another kind are
// judged again by that kind's words.
typedef std::pair<const void*, const Layout*> StageOf;
struct StageHash {
    size_t operator()(const StageOf& stage) const
    {
        return std::hash<const void*>()(stage.first) ^ std::hash<const void*>()(stage.second);
    }
};
typedef std::unordered_set<StageOf, StageHash> StageSet;

struct KeptStages {
    StageSet Stages;
    unsigned long Freed = 0; // CZelFile::SegmentsFreed() when they were found
};

KeptStages& Kept()
{
    static KeptStages kept;
    if (kept.Freed != CZelFile::SegmentsFreed()) {
        kept.Stages.clear();
        kept.Freed = CZelFile::SegmentsFreed();
    }
    return kept;
}

unsigned long StagesEntered;

// A record a word leads to, as the loader's check of a block's words judges it: one a loaded file
// lists as of a type that derives from the word's class, in a segment that stays, or an object of
// the class the engine published.
bool IsListedOrPublished(const Target& target, const void* to)
{
    if (CZelFile::IsLoadedData(to, 1)) {
        const unsigned long key = CZelFile::ListedClassAt(to);
        return key != 0 && target.HoldsType(key) && !CZelFile::IsTemporaryData(to);
    }
    return CZelFile::IsPublishedObject(to) && target.HoldsObject(static_cast<const CZelStaticResource*>(to));
}

// The layout of the word's class where its records may go unlisted, else null.
const Layout* UnlistedLayout(const Target& target)
{
    const Layout* layout = Find((unsigned long)CCRC32::GetCRC(target.ClassName));
    return layout && layout->MayGoUnlisted ? layout : nullptr;
}

// The walk of a chain of unlisted records: each record on the way from the first to the one
// asked about, with the next of its words to judge, and every record entered. A word that comes
// back to a record already entered adds nothing to judge: that record's words are judged once,
// and a failure anywhere refuses the whole, so a chain that loops, as a listed one may, is kept
// when every stage on it is. A stage found kept before is not walked again.
class UnlistedWalk {
public:
    bool Keeps(const Layout& layout, const void* p)
    {
        if (!Enter(layout, p))
            return false;
        while (!Path.empty()) {
            Stage& stage = Path.back();
            if (stage.Next == stage.Words->Words.size()) {
                Path.pop_back();
                continue;
            }
            const Word& word = stage.Words->Words[stage.Next++];
            if (!Follow(word, stage.At + word.Offset))
                return false;
        }
        KeptStages& kept = Kept();
        kept.Stages.insert(Entered.begin(), Entered.end());
        return true;
    }

private:
    struct Stage {
        const unsigned char* At;
        const Layout* Words;
        size_t Next;
    };

    // A stage of the chain, judged once its words are: whole in a segment that stays, clear of
    // every listed record.
    bool Enter(const Layout& layout, const void* p)
    {
        const StageOf stage{p, &layout};
        if (Entered.count(stage) || Kept().Stages.count(stage))
            return true;
        if (!IsLasting(p, layout.Size) || CZelFile::OverlapsRecord(p, layout.Size))
            return false;
        ++StagesEntered;
        Entered.insert(stage);
        Path.push_back(Stage{static_cast<const unsigned char*>(p), &layout, 0});
        return true;
    }

    // A word of an unlisted record: null, or fixed up by its file where its block is being built,
    // leading to a record of the word's class, listed or, for a class that may go unlisted, a
    // further stage. Only record words are declared for such types.
    bool Follow(const Word& word, const unsigned char* field)
    {
        uint32_t value;
        std::memcpy(&value, field, 4);
        const void* to = reinterpret_cast<const void*>(uintptr_t(value));
        if (!to)
            return true;
        if (word.Inline || word.Applies || word.Leads.Kind != Leads::Record ||
            CZelFile::IsUnfixedField(field, CZelFile::FixedPointer))
            return false;
        if (IsListedOrPublished(word.Leads, to))
            return true;
        const Layout* layout = UnlistedLayout(word.Leads);
        return layout && !CZelFile::ListedClassAt(to) && Enter(*layout, to);
    }

    std::vector<Stage> Path;
    StageSet Entered;
};

} // namespace

bool IsKept(unsigned long classKey, const void* p)
{
    if (CZelFile::IsTypedRecord(p, classKey))
        return IsLasting(p, 1);
    const Layout* layout = Find(classKey);
    if (!layout || !layout->MayGoUnlisted || CZelFile::ListedClassAt(p))
        return false;
    UnlistedWalk walk;
    return walk.Keeps(*layout, p);
}

bool HoldsUnlisted(const Target& target, const void* p)
{
    const Layout* layout = UnlistedLayout(target);
    if (!layout || CZelFile::ListedClassAt(p))
        return false;
    UnlistedWalk walk;
    return walk.Keeps(*layout, p);
}

bool MayGoUnlisted(const Target& target) { return target.Kind == Leads::Record && UnlistedLayout(target); }

unsigned long StagesWalked() { return StagesEntered; }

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
