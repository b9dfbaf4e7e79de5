#include "converter/core/CdbLoadZel.h"

#include "converter/core/CTypeDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/ZVariant.h"

#include <algorithm>
#include <string>
#include <vector>

CdbLoadZel::CdbLoadZel(const char* path, CDatabase* database) : CdbElement(path, database) {}

// The engine finds a file of a pack by the name key of its name, and a loose file by the name,
// which it refuses where a ".." part is left: each "folder/.." is taken out here, so that a name
// that stays inside the data folder reaches its file by either way.
std::string CdbLoadZel::PackName(const std::string& written)
{
    std::string path = written;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == ".." && !parts.empty() && parts.back() != ".." && !parts.back().empty())
            parts.pop_back();
        else if (part != "." || end == path.size())
            parts.push_back(part);
        start = end + 1;
    }
    std::string name;
    for (size_t i = 0; i < parts.size(); ++i)
        name += (i ? "/" : "") + parts[i];
    return name;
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
