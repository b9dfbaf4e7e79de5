#include "converter/core/CdbLoadZel.h"

#include "converter/core/CTypeDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/ZVariant.h"

#include <algorithm>
#include <string>

CdbLoadZel::CdbLoadZel(const char* path, CDatabase* database) : CdbElement(path, database) {}

namespace {

// The engine finds a file of a pack by the name key of its name: "./parts.zel" and
// "levels/./parts.zel" are kept as the pack names them, "parts.zel" and "levels/parts.zel".
std::string WithoutHereFolders(const std::string& path)
{
    std::string kept;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part != "." || end == path.size())
            kept += part + (end < path.size() ? "/" : "");
        start = end + 1;
    }
    return kept;
}

} // namespace

void CdbLoadZel::Dump(CZelWriter& writer)
{
    std::string path = GetName();
    std::replace(path.begin(), path.end(), '\\', '/');
    path = WithoutHereFolders(path);
    VerbosePrintf(2, "\nCdbLoadZel::Dump() : %s\n", path.c_str());
    CType* type = TypeDatabase.FindType("CZelLoad", true);
    type->Begin(writer, path.c_str(), false, 0);
    ZVariant file;
    file.SetString(path.c_str());
    type->Dump(writer, "File", file, false, nullptr);
}
