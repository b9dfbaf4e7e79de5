#include "engine/object/LayoutScriptFile.h"

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <map>

#include <mg_win32.h>

#include "core/file/CZFile.h"
#include "engine/object/CVeskExtraData.h"
#include "engine/zel/CZelFile.h"

namespace {

// A full path, with or without a drive letter ("P:\game\zel\a.rhu", "/game/zel/a.rhu").
bool IsFullPath(const char* name)
{
    const char* path = isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' ? name + 2 : name;
    return path[0] == '/' || path[0] == '\\';
}

// The name past its last folder, without its extension.
std::string Stem(const char* path)
{
    const char* base = ScriptBaseName(path);
    const char* dot = strrchr(base, '.');
    return dot != nullptr ? std::string(base, dot) : std::string(base);
}

const char kRelative[] = "its name is relative to the folder the level was converted in";

// A full name as this system spells it: without a drive letter, '/' between folders.
std::string Plain(const char* name)
{
    std::string plain = isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' ? name + 2 : name;
    for (char& c : plain)
        if (c == '\\')
            c = '/';
    return plain;
}

// The folder a loaded file lay in when it was converted, and the one it was loaded from; equal
// where the game's folder was neither copied nor moved since, and Then empty where the file does
// not tell.
struct LevelFolders {
    std::string Then;
    std::string Now;
};

// The converter writes a level beside the script it converts, under that script's name, and
// names every script by its full path: the folder of the level's own script, as one of its
// records names it, is the level's folder at its conversion.
LevelFolders FoldersOf(unsigned long serial, const char* level)
{
    LevelFolders folders;
    const std::string stem = Stem(level);
    for (CVeskExtraData* record = CVeskExtraData::First(); record != nullptr; record = record->pNext) {
        const char* name = record->FileName();
        if (name != nullptr && IsFullPath(name) && CZelFile::SegmentSerial(record) == serial &&
            strcasecmp(Stem(name).c_str(), stem.c_str()) == 0) {
            const std::string script = Plain(name);
            folders.Then = script.substr(0, script.rfind('/'));
            break;
        }
    }
    const std::string folder(level, ScriptBaseName(level));
    char path[CZFile::kPathSize];
    char mapped[CZFile::kPathSize * 2];
    char resolved[PATH_MAX];
    if (CZFile::DataFolderPath(path, folder.c_str()) && MgMapPath(path, mapped, sizeof mapped) >= 0 &&
        realpath(mapped, resolved) != nullptr)
        folders.Now = resolved;
    else
        folders.Then.clear();
    return folders;
}

// Each loaded file's, found once: a file's records stay as they are while it is loaded.
const LevelFolders& CachedFoldersOf(unsigned long serial, const char* level)
{
    static std::map<unsigned long, LevelFolders> known;
    const auto found = known.find(serial);
    return found != known.end() ? found->second : known[serial] = FoldersOf(serial, level);
}

// A script that lay in or under the level's folder when the level was converted lies at the same
// place beside the file the game loaded, wherever the game's folder was copied or moved since;
// any other script is where the level names it.
std::string Relocated(const CVeskExtraData& record, const char* name)
{
    const unsigned long serial = CZelFile::SegmentSerial(&record);
    const char* level = serial != 0 ? CZelFile::NameOf(&record) : nullptr;
    if (level == nullptr)
        return name;
    const LevelFolders& folders = CachedFoldersOf(serial, level);
    const std::string script = Plain(name);
    if (folders.Then.empty() || folders.Then == folders.Now || script.size() <= folders.Then.size() ||
        script[folders.Then.size()] != '/' ||
        strncasecmp(script.c_str(), folders.Then.c_str(), folders.Then.size()) != 0)
        return name;
    return folders.Now + script.substr(folders.Then.size());
}

} // namespace

LayoutScriptFile LayoutScriptFileOf(const CVeskExtraData& record)
{
    const char* name = record.FileName();
    if (name == nullptr || name[0] == '\0')
        return {};
    if (IsFullPath(name))
        return {Relocated(record, name), ""};
    const char* level = CZelFile::NameOf(&record);
    if (level == nullptr)
        return {name, std::string(kRelative) + ", which no loaded file tells"};
    if (strcasecmp(Stem(name).c_str(), Stem(level).c_str()) != 0)
        return {name, std::string(kRelative) + ", which " + level +
                          " does not tell, as it was converted from another script"};
    const std::string beside = std::string(level, ScriptBaseName(level)) + ScriptBaseName(name);
    char path[CZFile::kPathSize];
    char mapped[CZFile::kPathSize * 2];
    if (!CZFile::DataFolderPath(path, beside.c_str()) || MgMapPath(path, mapped, sizeof mapped) < 0)
        return {name, std::string(kRelative) + ", and the path beside " + level + " is too long"};
    return {mapped, ""};
}

const char* ScriptBaseName(const char* path)
{
    const char* base = path;
    for (const char* at = path; *at != '\0'; ++at)
        if (*at == '/' || *at == '\\')
            base = at + 1;
    return base;
}
