#include "engine/object/LayoutBlockStates.h"

#include <cstring>

#include "core/heap/ZHeap.h"
#include "engine/object/CVeskExtraData.h"
#include "engine/object/LayoutSave.h"
#include "engine/object/LayoutScriptFile.h"

namespace {

// A block as the converter noted it in a record: where it began, its print and its label.
struct ConvertedBlock {
    WORD Line;
    DWORD Print;
    DWORD Label;

    bool operator==(const ConvertedBlock& other) const
    {
        return Line == other.Line && Print == other.Print && Label == other.Label;
    }
};

// One conversion of a script that a save of the run wrote from: its blocks, in the order their
// records were loaded, and where the saves left each.
struct Conversion {
    std::vector<ConvertedBlock> Blocks;
    std::vector<LayoutBlockState> States;
    // The script as the first save from this conversion read it. Found so again (undone by hand,
    // or put back), the script is as the records give it.
    std::string FirstText;
    // A save from another conversion of the script has written it since: where this one's blocks
    // stand is not known.
    bool Outdated;
};

struct ScriptHistory {
    std::string Script;
    std::vector<Conversion> Conversions;
};

// Never destroyed: a save may come at any time until the program ends.
std::vector<ScriptHistory>& History()
{
    static std::vector<ScriptHistory>* history = new std::vector<ScriptHistory>;
    return *history;
}

ScriptHistory* HistoryOf(const std::string& script)
{
    for (ScriptHistory& history : History())
        if (SameLayoutFile(history.Script.c_str(), script.c_str()))
            return &history;
    return nullptr;
}

Conversion* Find(ScriptHistory* history, const std::vector<ConvertedBlock>& blocks)
{
    if (history != nullptr)
        for (Conversion& conversion : history->Conversions)
            if (conversion.Blocks == blocks)
                return &conversion;
    return nullptr;
}

// The block as the record holds it: as converted, or as a save left the block of an object the
// editor made.
LayoutBlockState Recorded(CVeskExtraData& record)
{
    LayoutBlockState state;
    const CVeskSourceData* source = record.Source();
    state.Gone = record.bBlockGone != 0;
    state.Line = record.SourceLine;
    state.Print = source != nullptr ? source->TextPrint : 0;
    state.WrittenWhole = source != nullptr && source->bWrittenWhole != 0;
    return state;
}

} // namespace

LayoutBlockStates::LayoutBlockStates(const char* collected, const std::string* script)
    : Collected(collected), Read(script != nullptr ? *script : std::string())
{
    std::vector<ConvertedBlock> converted;
    for (CVeskExtraData* record = CVeskExtraData::First(); record != nullptr; record = record->pNext) {
        if (record->FileName() == nullptr || record->Label() == nullptr ||
            !SameLayoutFile(LayoutScriptFileOf(*record).Name.c_str(), collected))
            continue;
        Index[record] = Named.size();
        Named.push_back(record);
        States.push_back(Recorded(*record));
        if (!record->MadeInEditor())
            converted.push_back({States.back().Line, States.back().Print, record->LabelCRC});
    }
    const Conversion* known = Find(HistoryOf(Collected), converted);
    if (known == nullptr || (script != nullptr && *script == known->FirstText))
        return;
    if (known->Outdated) {
        Why = "a save of this run wrote the script from a level converted from another text of it, since this level "
              "was converted";
        return;
    }
    size_t k = 0;
    for (size_t i = 0; i < Named.size(); ++i)
        if (!Named[i]->MadeInEditor())
            States[i] = known->States[k++];
}

const LayoutBlockState* LayoutBlockStates::Of(const CVeskExtraData* record) const
{
    const auto at = Index.find(record);
    return at != Index.end() ? &States[at->second] : nullptr;
}

void LayoutBlockStates::Learn(const std::vector<std::pair<CVeskExtraData*, LayoutBlockState>>& learnt,
                              const std::string& written)
{
    for (const auto& [record, state] : learnt) {
        const auto at = Index.find(record);
        if (at != Index.end())
            States[at->second] = state;
        if (!record->MadeInEditor())
            continue;
        // The block a save wrote for an object of the editor's: its record names the script from
        // now on, as a converted block's does.
        if (record->pFileName == nullptr) {
            record->pFileName = static_cast<char*>(zmalloc(Collected.size() + 1));
            memcpy(record->pFileName, Collected.c_str(), Collected.size() + 1);
        }
        CVeskSourceData* source = record->Source();
        record->bBlockGone = state.Gone ? 1 : 0;
        record->SourceLine = state.Line;
        source->TextPrint = state.Print;
        source->bInLayoutScript = 1;
        source->bWrittenWhole = state.WrittenWhole ? 1 : 0;
    }
    std::vector<ConvertedBlock> converted;
    std::vector<LayoutBlockState> states;
    for (size_t i = 0; i < Named.size(); ++i)
        if (!Named[i]->MadeInEditor()) {
            const LayoutBlockState as = Recorded(*Named[i]);
            converted.push_back({as.Line, as.Print, Named[i]->LabelCRC});
            states.push_back(States[i]);
        }
    ScriptHistory* history = HistoryOf(Collected);
    if (history == nullptr) {
        History().push_back({Collected, {}});
        history = &History().back();
    }
    // A save that changed the text moved what the other conversions' saves knew of it.
    Conversion* conversion = Find(history, converted);
    for (Conversion& other : history->Conversions)
        other.Outdated = other.Outdated || (&other != conversion && written != Read);
    if (conversion == nullptr) {
        history->Conversions.push_back({converted, states, Read, false});
    } else if (Why.empty()) {
        conversion->States = states;
        conversion->Outdated = false;
    }
}
