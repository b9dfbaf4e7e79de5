// What a packed file on disk tells the converter about the game: the labels it exports, the keys
// its records are found by and the files its load records load, from plain and compressed segments; damaged files give what they
// hold up to the damage and never read outside their bytes.
#include "converter/core/LoadedFiles.h"

#include "ZelFiles.h"

#include "core/compress/CKzqCompressor.h"
#include "core/names/CCRC32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Word(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

std::string Chunk(const std::string& id, const std::string& data)
{
    return id + Word(uint32_t(data.size())) + data + (data.size() & 1 ? std::string(1, '\0') : "");
}

int Collect(void* user, void* buffer, int count)
{
    static_cast<std::string*>(user)->append(static_cast<const char*>(buffer), size_t(count));
    return count;
}

std::string Compressed(const std::string& raw)
{
    std::string stream;
    CKzqCompressor compressor;
    compressor.Compress(Collect, &stream, 3);
    compressor.Write(raw.data(), int(raw.size()));
    compressor.Compress(nullptr, nullptr, 0);
    return Word(uint32_t(raw.size())) + stream;
}

// A record type whose second word holds the key the engine finds its records by, as a sound
// definition's id.
const uint32_t SoundKey = uint32_t(CCRC32::GetCRC("CSoundDefinition"));
const std::vector<LoadedFiles::NamingField> Naming = {{SoundKey, 4}};

// A file exporting "Gate" whose load record, after `padding` bytes of other data, loads
// "parts/wheels.zel", and whose sound record after it holds the key of "Chime"; its main segment
// compressed or not.
std::string PackedFile(bool compressed, size_t padding = 2000)
{
    std::string data(padding, 'p');
    data += Word(0) + Word(0) + "parts/wheels.zel" + std::string(2, '\0');
    const uint32_t sound = uint32_t(data.size());
    data += Word(0) + Word(CCRC32::GetCRC("Chime"));
    const std::string tables = Chunk("TYPE", Word(2) + Word(CCRC32::GetCRC("CZelLoad")) + Word(uint32_t(padding)) +
                                                 Word(SoundKey) + Word(sound)) +
                               Chunk("PUBL", Word(1) + Word(CCRC32::GetCRC("Gate")) + Word(0));
    const std::string segment = compressed ? Chunk("DATX", Compressed(data)) : Chunk("DATA", data);
    return Chunk("RIFF", "ZEL2" + Chunk("LIST", "PCX " + tables + segment));
}

TEST(LoadedFiles, ReadsExportsLoadsAndRecordNamesFromPlainAndCompressedSegments)
{
    for (const bool compressed : {false, true}) {
        const LoadedFiles::Contents contents = LoadedFiles::Read(PackedFile(compressed), Naming);
        EXPECT_EQ(contents.exports, std::unordered_set<uint32_t>({uint32_t(CCRC32::GetCRC("Gate"))})) << compressed;
        EXPECT_EQ(contents.loads, std::vector<std::string>({"parts/wheels.zel"})) << compressed;
        EXPECT_EQ(contents.names, std::unordered_set<uint32_t>({uint32_t(CCRC32::GetCRC("Chime"))})) << compressed;
        // Without naming fields a record names nothing.
        EXPECT_TRUE(LoadedFiles::Read(PackedFile(compressed)).names.empty()) << compressed;
    }
}

// Every cut of a good file, and files whose counts, places and sizes point past their bytes:
// nothing found that is not there (the sanitizer build checks the reads).
TEST(LoadedFiles, DamagedFilesGiveNoMoreThanTheyHold)
{
    for (const bool compressed : {false, true}) {
        const std::string whole = PackedFile(compressed);
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            const LoadedFiles::Contents contents = LoadedFiles::Read(whole.substr(0, cut), Naming);
            EXPECT_LE(contents.exports.size(), 1u) << cut;
            EXPECT_LE(contents.names.size(), 1u) << cut;
            for (const std::string& load : contents.loads)
                EXPECT_EQ(load.rfind("parts/wheels.zel", 0), 0u) << cut;
        }
    }
    const std::string load = Word(CCRC32::GetCRC("CZelLoad"));
    const std::string damaged[] = {
        // A load record past its segment, one whose name runs to the segment's end, one in a
        // segment number the format does not have.
        Chunk("RIFF", "ZEL2" + Chunk("LIST", "PCX " + Chunk("TYPE", Word(1) + load + Word(64)) +
                                                 Chunk("DATA", std::string(16, 'x')))),
        Chunk("RIFF", "ZEL2" + Chunk("LIST", "PCX " + Chunk("TYPE", Word(1) + load + Word(0)) +
                                                 Chunk("DATA", std::string(16, 'x')))),
        Chunk("RIFF", "ZEL2" + Chunk("LIST", "PCX " + Chunk("TYPE", Word(1) + load + Word(0x70000000)) +
                                                 Chunk("DATA", std::string(16, 'x')))),
        // A sound record whose naming word lies past its segment, or past the largest offset.
        Chunk("RIFF", "ZEL2" + Chunk("LIST", "PCX " + Chunk("TYPE", Word(1) + Word(SoundKey) + Word(13)) +
                                                 Chunk("DATA", std::string(16, 'x')))),
        Chunk("RIFF", "ZEL2" + Chunk("LIST", "PCX " + Chunk("TYPE", Word(1) + Word(SoundKey) + Word(0x0FFFFFFE)) +
                                                 Chunk("DATA", std::string(16, 'x')))),
        // Counts far beyond their tables.
        Chunk("RIFF", "ZEL2" + Chunk("LIST", "PCX " + Chunk("TYPE", Word(0xFFFFFFFF) + load) +
                                                 Chunk("PUBL", Word(0x7FFFFFFF)))),
        // A compressed segment claiming gigabytes, and one that is no stream at all.
        Chunk("RIFF", "ZEL2" + Chunk("LIST", "PCX " + Chunk("TYPE", Word(1) + load + Word(0)) +
                                                 Chunk("DATX", Word(0xFFFFFFFE) + Compressed("ab").substr(4)))),
        Chunk("RIFF", "ZEL2" + Chunk("LIST", "PCX " + Chunk("TYPE", Word(1) + load + Word(0)) +
                                                 Chunk("DATX", Word(64) + std::string(40, '\xff')))),
    };
    for (const std::string& file : damaged) {
        const LoadedFiles::Contents contents = LoadedFiles::Read(file, Naming);
        EXPECT_TRUE(contents.loads.empty()) << contents.loads.front();
        EXPECT_TRUE(contents.exports.empty());
        EXPECT_TRUE(contents.names.empty());
    }
}

// A packed file whose load records load the named files, in order.
std::string LoadingFile(const std::vector<std::string>& names)
{
    std::string data, types;
    for (const std::string& name : names) {
        types += Word(CCRC32::GetCRC("CZelLoad")) + Word(uint32_t(data.size()));
        data += Word(0) + Word(0) + name + std::string(4 - name.size() % 4, '\0');
    }
    return Chunk("RIFF", "ZEL2" + Chunk("LIST", "PCX " + Chunk("TYPE", Word(uint32_t(names.size())) + types) +
                                                    Chunk("DATA", data)));
}

// The engine loads a copy of a file for every load of it, its loads in order, depth first:
// level.zel (a script's) loads a.zel, which loads c.zel twice, and b.zel (a script's), which loads
// c.zel once; c.zel loads d.zel and e.zel. That is level, a, c, d, e, c, d, e, b, c, d, e: twelve
// files. The copy past each bound is named by its chain, at the load of the script that leads to
// it: level.rhu's load of a.zel for every copy below a.zel, which no script writes.
TEST(LoadedFiles, CopiesPastTheBoundAreFoundWhereTheEnginesWalkPassesIt)
{
    const std::string folder = zelfiles::ScratchFolder();
    const std::pair<const char*, std::vector<std::string>> onDisk[] = {
        {"level.zel", {}}, {"b.zel", {}}, {"a.zel", {"c.zel", "c.zel"}}, {"c.zel", {"d.zel", "e.zel"}},
        {"d.zel", {}},     {"e.zel", {}},
    };
    for (const auto& [name, loads] : onDisk)
        std::ofstream(folder + "/" + name, std::ios::binary) << LoadingFile(loads);
    const std::vector<LoadedFiles::Script> scripts = {{folder + "/level.zel", {"a.zel", "b.zel"}},
                                                      {folder + "/b.zel", {"c.zel"}}};
    const struct {
        size_t bound;
        size_t script, load;
        std::vector<std::string> chain;
    } cases[] = {
        {1, 0, 0, {"level.zel", "a.zel"}},
        {4, 0, 0, {"level.zel", "a.zel", "c.zel", "e.zel"}},
        {6, 0, 0, {"level.zel", "a.zel", "c.zel", "d.zel"}},
        {8, 0, 1, {"level.zel", "b.zel"}},
        {9, 1, 0, {"level.zel", "b.zel", "c.zel"}},
        {11, 1, 0, {"level.zel", "b.zel", "c.zel", "e.zel"}},
    };
    for (const auto& c : cases) {
        LoadedFiles files(folder);
        const std::vector<LoadedFiles::DeepLoad> past = files.LoadsPastCopies(scripts, c.bound);
        ASSERT_EQ(past.size(), 1u) << c.bound;
        EXPECT_EQ(past[0].script, c.script) << c.bound;
        EXPECT_EQ(past[0].load, c.load) << c.bound;
        EXPECT_EQ(past[0].chain, c.chain) << c.bound;
    }
    LoadedFiles files(folder);
    EXPECT_TRUE(files.LoadsPastCopies(scripts, 12).empty());
}

} // namespace
