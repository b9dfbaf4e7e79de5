#include "converter/import2d/TambleFile.h"

#include "converter/core/CDatabase.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/import2d/CdbBackground.h"
#include "core/riff/CZRiffFile.h"

#include <cstdint>
#include <cstdio>

namespace {
// The element-record version of every file written, and of the elements of a file before its
// first "Mhdr" chunk.
const int WrittenVersion = 4;

unsigned long FourCC(const char* text) { return CZRiffFile::MakeFourCC(text); }
} // namespace

void CTambleHeader::LoadChunks(CZRiffFile& file, CDatabase& database, CTambleHeader* header)
{
    unsigned long version = WrittenVersion;
    // Every top-level chunk is entered: one the chunk reader refuses is damage, not the file's
    // end, or the elements after it would be lost without a word.
    while (file.BytesLeft() > 0) {
        const ZRIFFCKINFO* chunk = file.Descend(0, 0, true);
        if (!chunk)
            vbail("%s: damaged texture-sharing file: %s\n", file.GetName(), file.WhyNoChunk().c_str());
        if (chunk->id == FourCC("LIST") && chunk->listType == FourCC("dbse")) {
            database.LoadElements(file, static_cast<int>(version));
        } else if (chunk->id == FourCC("Mhdr")) {
            if (file.Read(&version, 4, file.IsBigEndian()))
                vbail("%s: damaged Mhdr chunk at offset %lu\n", file.GetName(), chunk->dataStart - 8);
        } else if (chunk->id == FourCC("path") && header) {
            header->ReadPath(file);
        }
        file.Ascend();
    }
}

void CTambleHeader::ReadPath(CZRiffFile& file)
{
    for (std::string& path : Paths)
        if (file.ReadString(path))
            vbail("%s: damaged path chunk at offset %lu: its three path strings cannot be read\n", file.GetName(),
                  file.GetCurrentChunk()->dataStart - 8);
    // The word after the strings, and the header bytes after it, are there only when the chunk
    // holds them.
    uint32_t unused = 0;
    if (file.BytesLeft() >= 4)
        file.Read(&unused, 4, file.IsBigEndian());
    if (file.BytesLeft() >= sizeof HeaderData)
        file.Read(HeaderData, sizeof HeaderData, false);
}

bool CTambleHeader::Read(const char* fileName, CDatabase& database)
{
    CZRiffFile file;
    if (!file.Open(fileName, FourCC("TMBL")))
        return false;
    const int first = database.GetSize();
    LoadChunks(file, database, this);
    Map = nullptr;
    for (int i = first; i < database.GetSize() && !Map; ++i)
        Map = dynamic_cast<CdbBackground*>(database[i]);
    return true;
}

bool CTambleHeader::WriteChunks(CZRiffFile& file, CDatabase& database) const
{
    bool failed = !file.Descend(FourCC("path"), 0, false);
    for (const std::string& path : Paths)
        failed = file.WriteString(path.c_str()) || failed;
    const uint32_t unused = 0;
    failed = file.Write(&unused, 4) || file.Write(HeaderData, sizeof HeaderData) || failed;
    file.Ascend();
    failed = !file.Descend(FourCC("LIST"), FourCC("dbse"), false) || failed;
    failed = database.Save(file, WrittenVersion) || failed;
    file.Ascend();
    return failed;
}

bool CTambleHeader::Write(const char* fileName, CDatabase& database) const
{
    // Written under another name and put in place when whole: a failed write leaves no half
    // file, and an old file of the name stays as it was.
    const std::string written = std::string(fileName) + ".temp";
    CZRiffFile file;
    bool failed = !file.Create(written.c_str(), FourCC("TMBL")) || WriteChunks(file, database);
    // Bytes held in the file's buffer meet the disk only at a seek or at the close: a failure
    // there is as much a failed write as one reported at once.
    failed = file.Close() || failed;
    failed = failed || std::rename(written.c_str(), fileName) != 0;
    if (failed)
        std::remove(written.c_str());
    return !failed;
}
