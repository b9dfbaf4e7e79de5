#include "engine/object/LayoutSavedScripts.h"

#include <stdio.h>

#include <algorithm>
#include <tuple>

#include "engine/object/CFillData.h"
#include "engine/object/CVeskExtraData.h"
#include "engine/object/LayoutSave.h"
#include "engine/object/LayoutScriptFile.h"

namespace {

struct SavedScript {
    std::string Script;
    std::string Written;
    std::string Text;
    std::vector<LayoutSavedScripts::Block> Blocks;
    unsigned Load;
};

unsigned CurrentLoad;

// Never destroyed: a save or a restart may come at any time until the program ends.
std::vector<SavedScript>& Saved()
{
    static std::vector<SavedScript>* saved = new std::vector<SavedScript>;
    return *saved;
}

SavedScript* SavedOf(const char* collected)
{
    for (SavedScript& script : Saved())
        if (SameLayoutFile(script.Script.c_str(), collected))
            return &script;
    return nullptr;
}

// Whether the record notes a block of the script as the level's file holds it: a converted
// block's record (an object made in the editor has none in the file), of a block the save places
// (class defaults it never writes).
bool IsConvertedBlockOf(CVeskExtraData& record, const char* collected)
{
    return !record.MadeInEditor() && record.FileName() != nullptr && record.Label() != nullptr &&
           dynamic_cast<const CDefaultFillData*>(record.pReference) == nullptr &&
           SameLayoutFile(LayoutScriptFileOf(record).Name.c_str(), collected);
}

std::vector<LayoutSavedScripts::Block> LoadedBlocks(const char* collected)
{
    std::vector<LayoutSavedScripts::Block> blocks;
    for (CVeskExtraData* record = CVeskExtraData::First(); record != nullptr; record = record->pNext)
        if (IsConvertedBlockOf(*record, collected)) {
            const CVeskSourceData* source = record->Source();
            blocks.push_back({record->SourceLine, source != nullptr ? source->TextPrint : 0});
        }
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

// A file written over since by someone else (the designer, another tool) is no longer what the
// save wrote: what the run knew of it says nothing of the file now, and the save's own checks of
// each block's text decide.
bool StillAsWritten(const SavedScript& script)
{
    FILE* file = fopen(script.Written.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::string text;
    char buffer[4096];
    while (const size_t count = fread(buffer, 1, sizeof buffer, file))
        text.append(buffer, count);
    fclose(file);
    return text == script.Text;
}

SavedScript* Unshown(const char* collected)
{
    SavedScript* script = SavedOf(collected);
    return script != nullptr && LoadedBlocks(collected) != script->Blocks && StillAsWritten(*script) ? script : nullptr;
}

} // namespace

bool LayoutSavedScripts::Block::operator<(const Block& other) const
{
    return std::tie(Line, Print) < std::tie(other.Line, other.Print);
}

bool LayoutSavedScripts::Block::operator==(const Block& other) const
{
    return Line == other.Line && Print == other.Print;
}

void LayoutSavedScripts::LevelGone() { ++CurrentLoad; }

void LayoutSavedScripts::Note(const char* collected, const std::string& written, const std::string& text,
                              std::vector<Block> blocks)
{
    std::sort(blocks.begin(), blocks.end());
    SavedScript noted{collected, written, text, std::move(blocks), CurrentLoad};
    if (SavedScript* known = SavedOf(collected))
        *known = std::move(noted);
    else
        Saved().push_back(std::move(noted));
}

const std::string* LayoutSavedScripts::NotShownAsSaved(const char* collected)
{
    const SavedScript* script = Unshown(collected);
    return script != nullptr ? &script->Written : nullptr;
}

const std::string* LayoutSavedScripts::SavedFromAnotherLoad(const char* collected)
{
    const SavedScript* script = Unshown(collected);
    return script != nullptr && script->Load != CurrentLoad ? &script->Written : nullptr;
}

std::string LayoutSavedScripts::LevelScriptsNotShownAsSaved()
{
    std::vector<std::string> scripts;
    std::string files;
    for (CVeskExtraData* record = CVeskExtraData::First(); record != nullptr; record = record->pNext) {
        const std::string name = LayoutScriptFileOf(*record).Name;
        const auto same = [&](const std::string& known) { return SameLayoutFile(known.c_str(), name.c_str()); };
        if (name.empty() || std::any_of(scripts.begin(), scripts.end(), same))
            continue;
        scripts.push_back(name);
        if (const std::string* written = NotShownAsSaved(name.c_str()))
            files += (files.empty() ? "" : ", ") + *written;
    }
    return files;
}
