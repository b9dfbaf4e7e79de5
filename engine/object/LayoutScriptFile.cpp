#include "engine/object/LayoutScriptFile.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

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

} // namespace

LayoutScriptFile LayoutScriptFileOf(const CVeskExtraData& record)
{
    const char* name = record.FileName();
    if (name == nullptr || name[0] == '\0')
        return {};
    if (IsFullPath(name))
        return {name, ""};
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
