#pragma once
// Where the script a level's block was converted from lies, as the editor's layout save opens
// it. The converter names every script it reads by its full path; a script that lay in or under
// the level's folder then lies at the same place beside the level's file the game loaded, where
// the game's folder was copied or moved since the conversion. A level converted before named
// the script it was given by a name relative to the folder the converter ran in; the game runs
// from a folder of its own, so such a name is never taken relative to the game's folder. The
// level's file tells one thing of that folder: the converter wrote the file beside its script,
// under the script's name, so the script of that name lies beside the file the game loaded. Of
// any other relative name the save cannot tell where the script lies.
#include <string>

class CVeskExtraData;

struct LayoutScriptFile {
    // The script's full path, or its name as noted where it is not known where the script lies;
    // empty for a record that names no script (an object made in the editor).
    std::string Name;
    // Why it is not known where the script lies; empty where it is.
    std::string Unknown;
};

LayoutScriptFile LayoutScriptFileOf(const CVeskExtraData& record);

// The name of the file a path names, past its last folder ('/' or '\\', as scripts name them).
const char* ScriptBaseName(const char* path);
