#pragma once
// A texture-sharing tool's file (a chunk file of form type "TMBL"): a "path" chunk with the
// tool's three path strings and 8 bytes of map header data, an "Mhdr" chunk with the
// element-record version, and the maps and textures as an element list in a LIST "dbse".
#include <string>

class CDatabase;
class CZRiffFile;
class CdbBackground;

class CTambleHeader {
public:
    // Loads the file's elements into database and takes its path strings and header bytes; the
    // first map among the elements loaded becomes Map. False when the file is no "TMBL" file;
    // a damaged one is fatal, naming the file and the chunk.
    bool Read(const char* fileName, CDatabase& database);
    // Writes database's elements with the path strings and header bytes, at element-record
    // version 4. False when the file cannot be written; an old file of the name then stays.
    bool Write(const char* fileName, CDatabase& database) const;

    // The elements of every list of an open "TMBL" file into database, at the record version of
    // the "Mhdr" chunk before them (4 before any); with a header, its "path" chunk fills it.
    static void LoadChunks(CZRiffFile& file, CDatabase& database, CTambleHeader* header);

    CdbBackground* Map = nullptr;
    std::string Paths[3];
    unsigned char HeaderData[8] = {};

private:
    void ReadPath(CZRiffFile& file);
    bool WriteChunks(CZRiffFile& file, CDatabase& database) const;
};
