// What a packed file on disk tells the converter about the game: the labels it exports, the keys
// its records are found by and the files its load records load, from plain and compressed segments; damaged files give what they
// hold up to the damage and never read outside their bytes.
#include "converter/core/LoadedFiles.h"

#include "ZelFiles.h"

#include "core/compress/CKzqCompressor.h"
#include "core/names/CCRC32.h"
#include "engine/include/RhuTypes.h"
#include "engine/include/ZelFormat.h"
#include "engine/include/ZelHeapCost.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

std::string Word(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// The names a file's load records load, in order.
std::vector<std::string> Loads(const LoadedFiles::Contents& contents)
{
    std::vector<std::string> names;
    for (const std::string* name : contents.loads)
        names.push_back(*name);
    return names;
}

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
        EXPECT_EQ(Loads(contents), std::vector<std::string>({"parts/wheels.zel"})) << compressed;
        EXPECT_EQ(contents.refusal, "") << compressed;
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
            for (const std::string& load : Loads(contents))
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
        EXPECT_TRUE(contents.loads.empty()) << *contents.loads.front();
        EXPECT_TRUE(contents.exports.empty());
        EXPECT_TRUE(contents.names.empty());
    }
}

// A packed file whose load records load the named files, in order, that exports the labels and
// holds `padding` bytes more of data.
std::string LoadingFile(const std::vector<std::string>& names, const std::vector<std::string>& exports = {},
                        size_t padding = 0)
{
    std::string data, types, publics;
    for (const std::string& name : names) {
        types += Word(CCRC32::GetCRC("CZelLoad")) + Word(uint32_t(data.size()));
        data += Word(0) + Word(0) + name + std::string(4 - name.size() % 4, '\0');
    }
    for (const std::string& label : exports)
        publics += Word(CCRC32::GetCRC(label.c_str())) + Word(0);
    data += std::string(padding, 'p');
    return Chunk("RIFF", "ZEL2" + Chunk("LIST", "PCX " + Chunk("TYPE", Word(uint32_t(names.size())) + types) +
                                                    Chunk("PUBL", Word(uint32_t(exports.size())) + publics) +
                                                    Chunk("DATA", data)));
}

uint32_t Key(const char* label) { return uint32_t(CCRC32::GetCRC(label)); }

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
        files.TakeScripts(scripts);
        const std::vector<LoadedFiles::DeepLoad> past = files.LoadsPastCopies(c.bound);
        ASSERT_EQ(past.size(), 1u) << c.bound;
        EXPECT_EQ(past[0].script, c.script) << c.bound;
        EXPECT_EQ(past[0].load, c.load) << c.bound;
        EXPECT_EQ(past[0].chain, c.chain) << c.bound;
    }
    LoadedFiles files(folder);
    files.TakeScripts(scripts);
    EXPECT_TRUE(files.LoadsPastCopies(12).empty());
}

// The same walk weighs each copy as the engine keeps it (LoadedFiles::Read's keptBytes, which the
// table of record kinds below checks): in the engine's order level, a, c, d, e, c, d, e, b, c, d,
// e. c.zel, mostly data, is the heaviest, and its three copies take the most; the walk names
// where the heap is passed and stops there.
TEST(LoadedFiles, CopiesPastTheHeapAreFoundWhereTheEnginesWalkPassesIt)
{
    const std::string folder = zelfiles::ScratchFolder();
    const std::tuple<const char*, std::vector<std::string>, size_t> onDisk[] = {
        {"level.zel", {}, 0},
        {"b.zel", {}, 0},
        {"a.zel", {"c.zel", "c.zel"}, 0},
        {"c.zel", {"d.zel", "e.zel"}, 10000},
        {"d.zel", {}, 3000},
        {"e.zel", {}, 100},
    };
    std::map<std::string, uint64_t> weight;
    for (const auto& [name, loads, padding] : onDisk) {
        const std::string bytes = LoadingFile(loads, {}, padding);
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
        weight[name] = LoadedFiles::Read(bytes).keptBytes;
    }
    // The heap taken once each of the files named is loaded, in the engine's order.
    const auto upTo = [&weight](const std::vector<const char*>& loaded) {
        uint64_t bytes = 0;
        for (const char* name : loaded)
            bytes += weight[name];
        return bytes;
    };
    const std::vector<const char*> all = {"level.zel", "a.zel", "c.zel", "d.zel", "e.zel", "c.zel",
                                          "d.zel",     "e.zel", "b.zel", "c.zel", "d.zel", "e.zel"};
    const std::vector<LoadedFiles::Script> scripts = {{folder + "/level.zel", {"a.zel", "b.zel"}},
                                                      {folder + "/b.zel", {"c.zel"}}};
    const struct {
        uint64_t heap;
        size_t script, load;
        std::vector<std::string> chain;
    } cases[] = {
        {upTo({all.begin(), all.begin() + 2}), 0, 0, {"level.zel", "a.zel", "c.zel"}},
        {upTo({all.begin(), all.begin() + 9}), 1, 0, {"level.zel", "b.zel", "c.zel"}},
        {upTo({all.begin(), all.begin() + 10}), 1, 0, {"level.zel", "b.zel", "c.zel", "d.zel"}},
    };
    for (const auto& c : cases) {
        LoadedFiles files(folder);
        files.TakeScripts(scripts);
        const std::vector<LoadedFiles::HeavyLoad> past = files.LoadsPastHeap(c.heap);
        ASSERT_EQ(past.size(), 1u) << c.heap;
        EXPECT_EQ(past[0].where.script, c.script) << c.heap;
        EXPECT_EQ(past[0].where.load, c.load) << c.heap;
        EXPECT_EQ(past[0].where.chain, c.chain) << c.heap;
        EXPECT_EQ(past[0].heaviest, "c.zel") << c.heap;
        EXPECT_EQ(past[0].copies, 3u) << c.heap;
        EXPECT_EQ(past[0].bytes, weight["c.zel"]) << c.heap;
    }
    LoadedFiles files(folder);
    files.TakeScripts(scripts);
    EXPECT_TRUE(files.LoadsPastHeap(upTo(all)).empty());
    EXPECT_EQ(files.LoadsPastHeap(upTo(all) - 1).size(), 1u);

    // 5,000 loads of a file of 10,000 bytes: past the heap at about copy 3,000 the engine would
    // run out; past it at about copy 4,500 it has refused the 4,097th file before.
    std::ofstream(folder + "/many.zel", std::ios::binary) << LoadingFile(std::vector<std::string>(5000, "x.zel"));
    const std::string x = LoadingFile({}, {}, 10000);
    std::ofstream(folder + "/x.zel", std::ios::binary) << x;
    const uint64_t copy = LoadedFiles::Read(x).keptBytes;
    const std::vector<LoadedFiles::Script> many = {{folder + "/many.zel", std::vector<std::string>(5000, "x.zel")}};
    LoadedFiles loadsMany(folder);
    loadsMany.TakeScripts(many);
    ASSERT_EQ(loadsMany.LoadsPastHeap(3000u * copy).size(), 1u);
    EXPECT_TRUE(loadsMany.LoadsPastHeap(4500u * copy).empty());
}

// Which labels a file's pointers find when the engine binds them, each load of the file walked:
// the master file binds before the file it loads (m1.zel), a level after the master file and
// its loads, a part after the level and the parts before it, each with all they loaded (partB
// finds partA's copy of the helper and partA's own label, not partC's, loaded after it). A
// script whose file no load reaches (two files loading each other, which no file loads) is
// taken as loaded first.
TEST(LoadedFiles, PointersFindTheLabelsOfEveryFileLoadedBeforeTheirs)
{
    const std::string folder = zelfiles::ScratchFolder();
    const std::tuple<const char*, std::vector<std::string>, std::vector<std::string>> onDisk[] = {
        {"master.zel", {"m1.zel"}, {"Mst"}},
        {"m1.zel", {}, {"M1"}},
        {"level.zel", {"partA.zel", "partB.zel", "partC.zel"}, {"Lvl"}},
        {"partA.zel", {"helper.zel"}, {"FromA"}},
        {"partB.zel", {"helper.zel"}, {}},
        {"partC.zel", {}, {"FromC"}},
        {"helper.zel", {}, {"Shared"}},
        {"ring1.zel", {"ring2.zel"}, {}},
        {"ring2.zel", {"ring1.zel"}, {}},
    };
    std::vector<LoadedFiles::Script> scripts;
    for (const auto& [name, loads, exports] : onDisk) {
        std::ofstream(folder + "/" + name, std::ios::binary) << LoadingFile(loads, exports);
        if (std::string(name) != "helper.zel")
            scripts.push_back({folder + "/" + name, loads});
    }
    const std::vector<std::vector<const char*>> asked = {
        {"M1"},    {}, {"Shared", "Mst", "M1"}, {"Shared", "Lvl"}, {"Shared", "FromA", "FromC"},
        {"FromA"}, {}, {"Mst", "Shared"}};
    const std::vector<std::vector<const char*>> early = {{"M1"},    {}, {"Shared"}, {"Shared"},
                                                         {"FromC"}, {}, {},         {"Shared"}};
    std::vector<std::unordered_set<uint32_t>> keys;
    for (const std::vector<const char*>& labels : asked) {
        keys.emplace_back();
        for (const char* label : labels)
            keys.back().insert(Key(label));
    }
    LoadedFiles files(folder);
    files.TakeScripts(scripts);
    const std::vector<std::unordered_set<uint32_t>> found = files.BoundBeforeExported(keys, "master.zel");
    ASSERT_EQ(found.size(), scripts.size());
    for (size_t script = 0; script < scripts.size(); ++script) {
        std::unordered_set<uint32_t> expected;
        for (const char* label : early[script])
            expected.insert(Key(label));
        EXPECT_EQ(found[script], expected) << scripts[script].output;
    }
}

// A pointer of a later file is bound to the record the last file to export its label published,
// each file publishing its exports as it loads, after the file that loads it: a plain record
// leaves no kind, and a record of a file loaded after that one gives it again.
TEST(LoadedFiles, APointerIsBoundToTheLastFileThatExportsItsLabel)
{
    const std::string folder = zelfiles::ScratchFolder();
    // Every export lies at place 0: the first load record of a file that has one, else no record.
    std::ofstream(folder + "/master.zel", std::ios::binary)
        << LoadingFile({"plain.zel", "typed.zel"}, {"Kept", "Untyped", "Replaced"});
    std::ofstream(folder + "/plain.zel", std::ios::binary) << LoadingFile({}, {"Untyped", "Replaced"});
    std::ofstream(folder + "/typed.zel", std::ios::binary) << LoadingFile({"absent.zel"}, {"Replaced"});
    const uint32_t load = Key("CZelLoad");
    LoadedFiles files(folder);
    EXPECT_EQ(files.BoundKinds({"master.zel"}),
              (std::unordered_map<uint32_t, uint32_t>{{Key("Kept"), load}, {Key("Replaced"), load}}));
}

// The walk for labels goes as far as the engine loads files: a label the 300th file of a level
// exports is found, with its chain. A crafted file of 40 blocks of 4,097 load records that share
// one name is read only up to the engine's bound on the files of one load, over the whole file,
// and the name is held once.
TEST(LoadedFiles, TheWalksGoAsFarAsTheEnginesBoundAndNoFurther)
{
    const std::string folder = zelfiles::ScratchFolder();
    std::vector<std::string> parts;
    for (int i = 0; i < 300; ++i) {
        parts.push_back("part" + std::to_string(i) + ".zel");
        std::ofstream(folder + "/" + parts.back(), std::ios::binary) << LoadingFile({}, {"Label" + std::to_string(i)});
    }
    std::ofstream(folder + "/level.zel", std::ios::binary) << LoadingFile(parts);
    LoadedFiles files(folder);
    EXPECT_EQ(files.Exports({"level.zel"}).count(Key("Label299")), 1u);
    EXPECT_EQ(files.ChainGiving({"level.zel"}, Key("Label299"), true),
              std::vector<std::string>({"level.zel", "part299.zel"}));

    std::string records, blocks;
    for (int record = 0; record < 4097; ++record)
        records += Word(CCRC32::GetCRC("CZelLoad")) + Word(0);
    for (int block = 0; block < 40; ++block)
        blocks += Chunk("LIST", "PCX " + Chunk("TYPE", Word(4097) + records) +
                                    Chunk("DATA", Word(0) + Word(0) + std::string(500, 'n') + std::string(4, '\0')));
    const LoadedFiles::Contents crafted = LoadedFiles::Read(Chunk("RIFF", "ZEL2" + blocks));
    EXPECT_EQ(crafted.loads.size(), ZelFormat::kMaxLoadedFiles + 1);
    EXPECT_EQ(crafted.loadNames, std::set<std::string>({std::string(500, 'n')}));
    EXPECT_NE(crafted.refusal.find("names a file of 500 characters"), std::string::npos) << crafted.refusal;
}

// A file of 3.5 GB whose data segment is a hole but for a load record at the last place a place
// word gives, 256 MB in, and one whose load record lies at the start of a compressed segment:
// read in moments, each as far as its load record, the file weighed at the size the engine
// keeps, and what it loads found.
TEST(LoadedFiles, AFileOfAnySizeIsReadOnlyAsFarAsTheAnswersNeed)
{
    const std::string folder = zelfiles::ScratchFolder();
    const uint32_t size = 0xE0000000u;
    const std::string record = Word(0) + Word(0) + std::string("tail.zel\0\0\0\0", 12);
    const uint32_t at = 0x0FFFFFF0u - uint32_t(record.size());
    const std::string tables = Chunk("TYPE", Word(1) + Word(CCRC32::GetCRC("CZelLoad")) + Word(at)) +
                               Chunk("PUBL", Word(1) + Word(Key("Big")) + Word(0));
    const uint32_t list = uint32_t(4 + tables.size() + 8) + size;
    const std::string head = "RIFF" + Word(list + 12) + "ZEL2LIST" + Word(list) + "PCX " + tables + "DATA" + Word(size);
    {
        std::ofstream big(folder + "/big.zel", std::ios::binary);
        big << head;
        big.seekp(std::streamoff(head.size()) + at);
        big << record;
    }
    ASSERT_EQ(truncate((folder + "/big.zel").c_str(), off_t(head.size()) + size), 0);
    std::ofstream(folder + "/tail.zel", std::ios::binary) << LoadingFile({}, {"Tail"});
    std::ofstream(folder + "/level.zel", std::ios::binary) << LoadingFile({"big.zel"});
    LoadedFiles files(folder);
    EXPECT_EQ(files.ChainGiving({"big.zel"}, Key("Tail"), true), std::vector<std::string>({"big.zel", "tail.zel"}));
    EXPECT_EQ(files.ReadError(folder + "/big.zel"), "");
    files.TakeScripts({{folder + "/level.zel", {"big.zel"}}});
    const std::vector<LoadedFiles::HeavyLoad> past = files.LoadsPastHeap(size);
    ASSERT_EQ(past.size(), 1u);
    EXPECT_EQ(past[0].heaviest, "big.zel");
    EXPECT_GT(past[0].bytes, size);
    EXPECT_LT(past[0].bytes, uint64_t(size) + ZelHeapCost::Bookkeeping(1, 1, 1) + 100);

    // A compressed segment of 1 MB of zeros after the record: expanded only as far as the name.
    const std::string zeros = Word(0) + Word(0) + std::string("tail.zel\0\0\0\0", 12) + std::string(1 << 20, '\0');
    std::ofstream(folder + "/packed.zel", std::ios::binary) << Chunk(
        "RIFF", "ZEL2" + Chunk("LIST", "PCX " + Chunk("TYPE", Word(1) + Word(CCRC32::GetCRC("CZelLoad")) + Word(0)) +
                                           Chunk("DATX", Compressed(zeros))));
    EXPECT_EQ(files.ChainGiving({"packed.zel"}, Key("Tail"), true),
              std::vector<std::string>({"packed.zel", "tail.zel"}));
}

// Bytes laid out as the record header lays the records out: the value at the offset of the field.
template <class Value> void Put(std::string& bytes, size_t offset, Value value)
{
    if (bytes.size() < offset + sizeof value)
        bytes.resize(offset + sizeof value, '\0');
    memcpy(&bytes[offset], &value, sizeof value);
}

uint32_t TempPlace(uint32_t offset) { return uint32_t(ZelFormat::MakePlace(ZelFormat::kSegTemp, offset)); }

// A field value of a parameter block's run: its name key and its data.
std::string FieldValue(const char* member, const std::string& data)
{
    std::string value(sizeof(rhu::EditableFillData), '\0');
    Put(value, 0, Key(member));
    Put(value, 4, uint16_t(data.size()));
    return value + data + std::string((4 - data.size() % 4) % 4, '\0');
}

// One record of each kind whose building makes something in the engine's heap, in a file's data
// segment with what it points to in the temporary segment: a copy of the file weighs what the
// engine's own figures (ZelHeapCost.h) say the record makes more than the same file whose record
// is of a kind that makes nothing. Records the engine refuses or makes nothing of weigh nothing
// more, and field values that two blocks' runs share are weighed once.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
TEST(LoadedFiles, ACopyWeighsWhatItsRecordsMakeAsTheEngineCountsIt)
{
    const auto texture = [](uint16_t width, uint16_t height, uint16_t depth, uint16_t mips, uint32_t shared) {
        std::string record, temp;
        Put(record, offsetof(rhu::CRendTexture, pTextureData), TempPlace(0));
        Put(record, offsetof(rhu::CRendTexture, IsShared), shared);
        Put(temp, offsetof(rhu::ZelTexture, Width), width);
        Put(temp, offsetof(rhu::ZelTexture, Height), height);
        Put(temp, offsetof(rhu::ZelTexture, BitDepth), depth);
        Put(temp, offsetof(rhu::ZelTexture, NumMips), mips);
        Put(temp, sizeof(rhu::ZelTexture), uint32_t(0));
        return std::make_pair(std::vector<std::string>{record}, temp);
    };
    const auto sound = [](uint32_t length, uint32_t raw) {
        std::string record, temp(length > 1 ? length + 18 : 4, '\0');
        Put(record, offsetof(rhu::CSoundSample, Length), length);
        Put(record, offsetof(rhu::CSoundSample, pRawData), raw);
        Put(record, offsetof(rhu::CSoundSample, SampleRate), uint32_t(22050));
        return std::make_pair(std::vector<std::string>{record}, temp);
    };
    // One sub-mesh of a vertex buffer, an index buffer and a buffer of another version.
    const auto mesh = [] {
        std::string record, temp;
        Put(record, sizeof(rhu::CRendPCXMesh) - 1, '\0');
        Put(record, offsetof(rhu::CRendPCXMesh, NumSubs), int16_t(1));
        Put(record, offsetof(rhu::CRendPCXMesh, pSubs), TempPlace(0));
        Put(temp, offsetof(rhu::PCXSubMesh, NumBuffers), int16_t(3));
        Put(temp, offsetof(rhu::PCXSubMesh, pBuffers), TempPlace(sizeof(rhu::PCXSubMesh)));
        const std::pair<int16_t, int32_t> buffers[] = {{1, 480}, {2, 12}, {3, 64}};
        for (size_t b = 0; b < 3; ++b) {
            const size_t at = sizeof(rhu::PCXSubMesh) + b * sizeof(rhu::PCXBufferDesc);
            Put(temp, at + offsetof(rhu::PCXBufferDesc, Version), buffers[b].first);
            Put(temp, at + offsetof(rhu::PCXBufferDesc, RawSize), buffers[b].second);
        }
        return std::make_pair(std::vector<std::string>{record}, temp);
    };
    // Parameter blocks of a class, each leading to the run of field values at its offset of the
    // temporary segment.
    const auto blocks = [](uint32_t classKey, std::vector<uint32_t> runs, const std::string& temp) {
        std::vector<std::string> records;
        for (const uint32_t run : runs) {
            std::string record;
            Put(record, sizeof(rhu::CPresetFillData) - 1, '\0');
            Put(record, offsetof(rhu::CFillData, ClassId), classKey);
            Put(record, offsetof(rhu::CFillData, pData), TempPlace(run));
            records.push_back(record);
        }
        return std::make_pair(records, temp);
    };
    const std::string run = FieldValue("Health", "abcd") + FieldValue("Name", "crate") +
                            FieldValue("Speed", std::string(4, '\0')) + Word(0);
    const uint32_t tail = uint32_t(FieldValue("Health", "abcd").size());
    const uint32_t crate = Key("GCrate");
    const LoadedFiles::ObjectBytes objects = {{crate, 500}};
    const struct {
        const char* what;
        const char* kind;
        std::pair<std::vector<std::string>, std::string> segments;
        uint64_t made;
    } cases[] = {
        {"a texture of 64 texels, 16 bits, 7 levels", "CRendTexture", texture(64, 64, 16, 7, 0),
         ZelHeapCost::Texture(64, 7, 16)},
        {"a texture of 128 texels, 32 bits, 1 level", "CRendTexture", texture(128, 128, 32, 1, 0),
         ZelHeapCost::Texture(128, 1, 32)},
        {"a texture repeating another", "CRendTexture", texture(64, 64, 16, 7, 1), 0},
        {"a texture of more levels than its size holds", "CRendTexture", texture(64, 64, 16, 8, 0), 0},
        {"a texture that is not square", "CRendTexture", texture(64, 32, 16, 1, 0), 0},
        {"a sound of 1,000 bytes", "CSoundSample", sound(1000, TempPlace(0)), ZelHeapCost::Sound(1000)},
        {"a streamed sound", "CSoundSample", sound(1, TempPlace(0)), 0},
        {"a sound without samples", "CSoundSample", sound(1000, 0), 0},
        {"a mesh's vertex and index buffers", "CRendPCXMesh", mesh(),
         ZelHeapCost::MeshBuffer(480) + ZelHeapCost::MeshBuffer(12)},
        {"an embedded block of three values", "CEmbeddedFillData", blocks(crate, {0}, run),
         ZelHeapCost::FieldValues(3)},
        {"two blocks sharing the tail of a run", "CEmbeddedFillData", blocks(crate, {0, tail}, run),
         ZelHeapCost::FieldValues(3)},
        {"a run past its segment", "CEmbeddedFillData", blocks(crate, {uint32_t(run.size())}, run), 0},
        {"a layout block and its object", "CPresetFillData", blocks(crate, {0}, run),
         ZelHeapCost::FieldValues(3) + ZelHeapCost::LayoutObject(500)},
        {"a layout block of a class the engine does not make", "CPresetFillData", blocks(Key("GNothing"), {0}, run),
         ZelHeapCost::FieldValues(3)},
    };
    for (const auto& c : cases) {
        const auto file = [&](const char* kind) {
            std::string data, types = Word(uint32_t(c.segments.first.size()));
            for (const std::string& record : c.segments.first) {
                types += Word(Key(kind)) + Word(uint32_t(data.size()));
                data += record;
            }
            return Chunk("RIFF", "ZEL2" + Chunk("LIST", "PCX " + Chunk("TYPE", types) + Chunk("DATA", data) +
                                                            Chunk("TEMP", c.segments.second)));
        };
        // A record of plain data the engine builds and keeps no more of.
        const uint64_t plain = LoadedFiles::Read(file("CRendResource"), {}, objects).keptBytes;
        EXPECT_EQ(LoadedFiles::Read(file(c.kind), {}, objects).keptBytes - plain, c.made) << c.what;
    }
}
#pragma GCC diagnostic pop

} // namespace
