// The TambleMap command: loads the elements a texture-sharing tool's file carries into the
// current database, where they are written like any other element.
#include "converter/core/CDatabase.h"
#include "converter/core/CRhuParser.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/import2d/TambleElements.h"
#include "converter/import2d/TambleFile.h"
#include "core/riff/CZRiffFile.h"

#include <string>

template <> unsigned long CTambleMap::TypeId = CdbElement::RegisterFactory("CTambleMap", &CTambleMap::Create);
template <>
unsigned long CTambleTexture::TypeId = CdbElement::RegisterFactory("CTambleTexture", &CTambleTexture::Create);

const char* CRhuParser::TambleMap(int node)
{
    const std::string fileName = GetChildText(node, "FileName", true);
    if (CheckTargetFile(fileName.c_str()))
        return nullptr;
    VerbosePrintf(1, "%s", fileName.c_str());
    VerbosePrintf(2, "\n");
    CZRiffFile file;
    if (!file.Open(fileName.c_str(), CZRiffFile::MakeFourCC("TMBL")))
        return "Bad RIFF open";
    // The command has no use for the tool's paths: the "path" chunk is skipped.
    CTambleHeader::LoadChunks(file, *m_pDatabase, nullptr);
    return nullptr;
}
