#include "converter/core/CdbLoadZel.h"

#include "converter/core/CTypeDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/ZVariant.h"
#include "core/file/CZFile.h"

#include <string>
#include <vector>

CdbLoadZel::CdbLoadZel(const char* path, CDatabase* database) : CdbElement(path, database) {}

// The engine knows a file, in the pack or loose, by its name as the data folder resolves it
// (CZFile::DataFolderName): a load record gives it that name, one spelling for each file however
// the script reached it.
std::string CdbLoadZel::PackName(const std::string& written)
{
    std::vector<char> resolved(written.size() + 2);
    return CZFile::DataFolderName(resolved.data(), resolved.size(), written.c_str()) ? resolved.data() : written;
}

void CdbLoadZel::Dump(CZelWriter& writer)
{
    const std::string path = PackName(GetName());
    VerbosePrintf(2, "\nCdbLoadZel::Dump() : %s\n", path.c_str());
    CType* type = TypeDatabase.FindType("CZelLoad", true);
    type->Begin(writer, path.c_str(), false, 0);
    ZVariant file;
    file.SetString(path.c_str());
    type->Dump(writer, "File", file, false, nullptr);
}
