#pragma once
// The packed files a game has loaded when a level loads, as the engine finds them in its one
// data folder: the master file, which it loads first and keeps, the files a level loads, and
// the files those load in turn (their CZelLoad records). Read from disk with every size checked:
// a missing, special or damaged file gives what it holds up to the damage and stops nothing.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

class LoadedFiles {
public:
    explicit LoadedFiles(const std::string& dataFolder);

    // The name keys that the files named (as packed data names them, relative to the data
    // folder) and every file they load export.
    std::unordered_set<uint32_t> Exports(const std::vector<std::string>& names);

    // What one file gives the game: the keys it exports and the names of the files it loads.
    struct Contents {
        std::unordered_set<uint32_t> exports;
        std::vector<std::string> loads;
    };
    static Contents Read(const std::string& bytes);

    // The path the engine loads for `name`: in the name's folder, the loose file named after the
    // name key of the upper-cased last component when there is one, else the name itself. Empty
    // for a name outside the data folder, which the engine refuses to load.
    std::string RuntimeFile(const std::string& name) const;

private:
    const Contents& ReadFile(const std::string& path);

    std::string m_DataFolder;
    std::map<std::string, Contents> m_Files;
};
