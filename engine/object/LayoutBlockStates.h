#pragma once
// Where the blocks of a layout script stand as the saves of the run left them. A level's records
// say where the converter read each block, which after a save they no longer do; so what a save
// learns of a converted block is kept apart from the records, per script and per conversion of it
// (the level's records of the script as converted, in their order), for the next save. A level
// loaded again after a save of the script writes nothing to it (LayoutSavedScripts.h) unless its
// conversion notes the blocks where the save left them, or the script was written since by another
// hand, which the check of each block's text then judges. A record the editor made goes with its
// object, and keeps its block's place itself.
#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class CVeskExtraData;

struct LayoutBlockState {
    bool Gone = false;         // a save removed the block: the record names no block from then on
    WORD Line = 0;             // the line the block begins at; 0 past the last line a record notes
    DWORD Print = 0;           // the print of its text; 0: not kept
    bool WrittenWhole = false; // a save wrote it whole for its object: the next one writes it anew
};

// The blocks of one script that the loaded records name, for one save.
class LayoutBlockStates {
public:
    // `script` is the script's text as the save reads it; null where the script cannot be read.
    LayoutBlockStates(const char* collected, const std::string* script);

    // The record's block as the run's saves left it; null for a record of no block of the script.
    const LayoutBlockState* Of(const CVeskExtraData* record) const;
    // Why where the blocks stand is not known (a save of this run from another conversion of the
    // script moved them since this level's was made); null where it is.
    const std::string* Unknown() const { return Why.empty() ? nullptr : &Why; }
    // The records, in the order they were loaded.
    const std::vector<CVeskExtraData*>& Records() const { return Named; }

    // Once the save's text, `written`, is written over the text it read: the blocks as it left them.
    void Learn(const std::vector<std::pair<CVeskExtraData*, LayoutBlockState>>& learnt, const std::string& written);

private:
    std::string Collected;
    std::vector<CVeskExtraData*> Named;
    std::map<const CVeskExtraData*, size_t> Index;
    std::vector<LayoutBlockState> States;
    std::string Why;
    std::string Read;
};
