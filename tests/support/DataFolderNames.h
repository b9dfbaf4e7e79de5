#pragma once
// Ways packed data may name one file of the data folder, and ways that lead out of the folder,
// for every place that takes such a name (levels, loaded files, streamed sounds, videos) to be
// tested with the same rows. The folders a name passes through do not exist.
#include <string>

namespace mgtest {

struct DataFolderNameCase {
    const char* before; // what comes before the file's own name
    bool inside;        // whether the name reaches the file inside the data folder
};

inline const DataFolderNameCase kDataFolderNames[] = {
    {"", true},     {"./", true},          {"sub/../", true}, {"sub\\..\\", true}, {"a/./b//../../", true},
    {"../", false}, {"sub/../../", false}, {"..\\", false},   {"/", false},        {"\\", false},
    {"C:", false},  {"C:\\", false},
};

inline std::string DataFolderNameOf(const DataFolderNameCase& row, const std::string& file)
{
    return row.before + file;
}

} // namespace mgtest
