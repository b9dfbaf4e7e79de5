// The words a record of packed data holds for the engine to follow, as the records' declarations
// give them (ZelRecordWords.h). The tables are made from the declarations: every declared word is
// led, in a level of every record kind, to each thing it may not hold, and a word the loader fixes
// up where no declaration names one is refused for every registered record type; every record type
// the converter writes is loaded from its output; every word declared to pass calls on is led
// round rings of records, each refused; and particle chains are checked to their end, round a
// ring and along a chain longer than any fixed depth, listed or stored unlisted; and many systems
// sharing one unlisted chain walk it once.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ZelBytes.h"
#include "ZelTestSupport.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/ZelRecordWords.h"

namespace {

using ZelWords::Leads;

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

uint32_t Get32(const std::string& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void Put32(std::string& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

// A packed file of one platform block with plain segments, read for editing in place: where each
// segment's bytes and each table's entries lie in the file.
class PackedFile {
public:
    explicit PackedFile(std::string bytes) : Bytes(std::move(bytes))
    {
        // "RIFF" size "ZEL2", then the block: "LIST" size type, then its chunks.
        for (size_t at = 24; at + 8 <= Bytes.size();) {
            const std::string id = Bytes.substr(at, 4);
            const uint32_t size = Get32(Bytes, at + 4);
            Chunks[id] = {at + 8, size};
            at += 8 + size + (size & 1);
        }
    }

    std::string Bytes;

    bool Has(const std::string& id) const { return Chunks.count(id) != 0; }
    uint32_t SegmentBytes(const std::string& id) const { return Chunks.at(id).second; }
    // The file offset of the bytes at a place of a plain segment.
    size_t At(uint32_t place) const
    {
        static const char* const segments[] = {"DATA", "TEMP", "EXTA", "PLAT"};
        return Chunks.at(segments[ZelFormat::PlaceSegment(place)]).first + ZelFormat::PlaceOffset(place);
    }
    uint32_t Word(uint32_t place) const { return Get32(Bytes, At(place)); }
    void SetWord(uint32_t place, uint32_t value) { Put32(Bytes, At(place), value); }
    // The file offsets of a table's entries: one word each ("OFFS"), or two.
    std::vector<size_t> Entries(const std::string& table) const
    {
        const size_t first = Chunks.at(table).first;
        const size_t width = table == "OFFS" ? 4 : 8;
        std::vector<size_t> entries;
        for (uint32_t i = 0; i < Get32(Bytes, first); ++i)
            entries.push_back(first + 4 + width * i);
        return entries;
    }

private:
    std::map<std::string, std::pair<size_t, uint32_t>> Chunks;
};

// A word the declarations name, at its path from the record (an array's elements as "[]"): the
// word and the layout that holds it, or for an element of a list of words, what it leads to alone.
struct Declared {
    std::string Path;
    const ZelWords::Word* Word;
    const ZelWords::Target* Leads;
    const ZelWords::Layout* Holder;
};

void ListLayout(const ZelWords::Layout& layout, const std::string& prefix, std::vector<Declared>& out);

void ListWithin(const ZelWords::Target& target, const std::string& path, const ZelWords::Layout* holder,
                std::vector<Declared>& out)
{
    const std::string inner = path + (target.IsArray() ? "[]" : "");
    if (target.Kind == Leads::Pointers) {
        out.push_back(Declared{inner, nullptr, target.Each, holder});
        ListWithin(*target.Each, inner, holder, out);
    }
    if (target.Kind != Leads::Data)
        return;
    if (target.Element)
        ListLayout(*target.Element, inner + ".", out);
    for (const ZelWords::Layout* chosen : target.Choices)
        ListLayout(*chosen, inner + ".", out);
}

void ListLayout(const ZelWords::Layout& layout, const std::string& prefix, std::vector<Declared>& out)
{
    for (const ZelWords::Word& word : layout.Words) {
        const std::string path = prefix + word.Name;
        if (!word.Inline)
            out.push_back(Declared{path, &word, &word.Leads, &layout});
        ListWithin(word.Leads, path, &layout, out);
    }
}

std::string ClassName(unsigned long key)
{
    const HashEntry* entry = CZelFixupManager::GetHashEntry(key);
    return entry && entry->label ? entry->label : Hex(uint32_t(key));
}

// Every declared word of every record type, by the type's name.
std::map<std::string, std::vector<Declared>> DeclaredWords()
{
    std::map<std::string, std::vector<Declared>> words;
    for (const auto& declared : ZelWords::All())
        ListLayout(*declared.second, "", words[ClassName(declared.first)]);
    return words;
}

// A pointer of the level of every record kind, as its manifest lists it.
struct Pointer {
    uint32_t Field, Target;
    std::string Holder; // as the loader's messages name the record
    std::string Member; // as they name the member: "pSubs[0].pBuffers"
};

std::string WithoutIndices(const std::string& member)
{
    return std::regex_replace(member, std::regex("\\[[0-9]+\\]"), "[]");
}

// The level's pointers and the places a word may be led to instead (bytes no record lists, in the
// data segment and the temporary one, a word imported from an object the engine publishes, and a
// text without its zero that ends the data segment).
struct Level {
    std::vector<Pointer> Pointers;
    std::map<std::string, uint32_t> Spares;
};

Level ReadLevel()
{
    Level level;
    std::ifstream manifest(std::string(ZEL_FIXTURE_DIR) + "/sweep/pointers.txt");
    for (std::string line; std::getline(manifest, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields[0] == "pointer" && fields.size() == 5)
            level.Pointers.push_back(Pointer{uint32_t(std::stoul(fields[1], nullptr, 16)),
                                             uint32_t(std::stoul(fields[2], nullptr, 16)), fields[3], fields[4]});
        else if (fields.size() == 2)
            level.Spares[fields[0]] = uint32_t(std::stoul(fields[1], nullptr, 16));
    }
    return level;
}

// What a row expects of its file: refused naming the word's record and member, refused for leading
// into the temporary segment, or loaded.
enum class Outcome { Refused, IntoTemporary, Loads };

struct Row {
    std::string Shape;
    std::string File; // the level's copy, which the refusal names
    Outcome Expected;
    std::string Member; // the member the refusal names
    std::string Load;   // the file loaded, where another loads the copy
};

// The mixed level's copy where the word at field leads to target instead.
std::string Retargeted(const PackedFile& level, uint32_t field, uint32_t target)
{
    PackedFile copy = level;
    copy.SetWord(field, target);
    return copy.Bytes;
}

// The copy where the word at field is imported instead, from the label of key: the level's own
// import (of the engine's published "RendNull") is moved there, and the word's relocation to a
// zero word no record holds.
std::string Imported(const PackedFile& level, uint32_t field, const Level& spares, uint32_t key)
{
    PackedFile copy = level;
    for (size_t entry : copy.Entries("OFFS"))
        if (Get32(copy.Bytes, entry) == field)
            Put32(copy.Bytes, entry, spares.Spares.at("unlisted"));
    for (size_t entry : copy.Entries("EXTN"))
        if (Get32(copy.Bytes, entry + 4) == spares.Spares.at("import")) {
            Put32(copy.Bytes, entry, key);
            Put32(copy.Bytes, entry + 4, field);
        }
    copy.SetWord(field, 0);
    return copy.Bytes;
}

// A file that exports bytes no record lists, as "WordsRun", which a row's loader loads first; and
// for each record type a file may store unlisted, a record of it the file lists ("WordsListed"
// and the type's name) and one stored unlisted whose first word leads past the segment's end
// ("WordsUnsound" and the name).
const char* const kRunLabel = "WordsRun";
std::string ListedLabel(const ZelWords::Layout& layout) { return std::string("WordsListed") + layout.Name; }
std::string UnsoundLabel(const ZelWords::Layout& layout) { return std::string("WordsUnsound") + layout.Name; }
std::string RunFile()
{
    zelbytes::Block block;
    block.Add(0, zelbytes::Bytes(16, 0));
    block.Export(kRunLabel, block.Add(0, zelbytes::Bytes(256, 0)));
    std::vector<uint32_t> unsound;
    for (const auto& declared : ZelWords::All()) {
        const ZelWords::Layout& layout = *declared.second;
        if (!layout.MayGoUnlisted)
            continue;
        const uint32_t listed = block.Add(0, zelbytes::Bytes(layout.Size, 0));
        block.Type(uint32_t(declared.first), listed);
        block.Export(ListedLabel(layout).c_str(), listed);
        const uint32_t stage = block.Add(0, zelbytes::Bytes(layout.Size, 0));
        block.Export(UnsoundLabel(layout).c_str(), stage);
        unsound.push_back(stage + layout.Words.front().Offset);
    }
    const uint32_t tail = block.Add(0, zelbytes::Bytes(4, 0));
    for (uint32_t field : unsound)
        block.Pointer(field, tail);
    const zelbytes::Bytes bytes = block.File();
    return std::string(bytes.begin(), bytes.end());
}

// The layout of the class a record word leads to, where files may store its records unlisted.
const ZelWords::Layout* UnlistedLayout(const ZelWords::Target& leads)
{
    const ZelWords::Layout* layout = ZelWords::Find(zelbytes::Key(leads.ClassName));
    return leads.Kind == Leads::Record && layout && layout->MayGoUnlisted ? layout : nullptr;
}

// The member a count past its segment is refused at: the first word of the holder counted by it.
std::string CountedMember(const Pointer& pointer, const Declared& word)
{
    const size_t dot = pointer.Member.rfind('.');
    const std::string prefix = dot == std::string::npos ? "" : pointer.Member.substr(0, dot + 1);
    for (const ZelWords::Word& other : word.Holder->Words)
        if (!other.Inline && other.Leads.Count.Given() && other.Leads.Count.Offset == word.Leads->Count.Offset)
            return prefix + other.Name;
    return pointer.Member;
}

// The copies of the mixed level a declared word is refused in, each where it applies to what the
// word leads to, and the one it loads in: a record of another kind, bytes no record lists (in the
// file, or exported by another file loaded before; a definition's word loads there, as a file may
// store definitions unlisted, and where it leads to a listed definition of the other file, and is
// refused where the other file's unlisted definition leads past its segment), data (a list, a text) that runs past the
// segment or whose count (in the holder, or in the data's own header) does, the temporary segment,
// data laid over a record where the engine writes it, and an object the engine publishes, which
// loads where the member may hold it.
std::vector<std::pair<Row, std::string>> Shapes(const PackedFile& level, const Level& spares, const Pointer& pointer,
                                                const Declared& word, const std::string& stem,
                                                const std::string& runFile)
{
    std::vector<std::pair<Row, std::string>> rows;
    const ZelWords::Target& leads = *word.Leads;
    const auto add = [&](const char* shape, Outcome outcome, std::string bytes, std::string member = "") {
        const std::string file = stem + "_" + shape + ".zel";
        rows.push_back({Row{shape, file, outcome, member.empty() ? pointer.Member : member, file}, std::move(bytes)});
    };
    // A copy whose word is imported from a label of the file the row's loader loads first.
    const auto addImported = [&](const char* shape, Outcome outcome, const std::string& label) {
        add(shape, outcome, Imported(level, pointer.Field, spares, zelbytes::Key(label.c_str())));
        zelbytes::Block loader;
        loader.Load(runFile.c_str());
        loader.Load(rows.back().first.File.c_str());
        const zelbytes::Bytes bytes = loader.File();
        rows.back().first.Load = stem + "_" + shape + "_load.zel";
        rows.push_back(
            {Row{"", rows.back().first.Load, Outcome::Loads, "", ""}, std::string(bytes.begin(), bytes.end())});
    };
    if (leads.Kind == Leads::Record) {
        // A definition may lie unlisted, in this file or another loaded one, or listed in another:
        // judged along its chain, it loads where its words lead where they may.
        const ZelWords::Layout* unlisted = UnlistedLayout(leads);
        const Outcome bytesNoRecordLists = unlisted ? Outcome::Loads : Outcome::Refused;
        add("unlisted", bytesNoRecordLists, Retargeted(level, pointer.Field, spares.Spares.at("unlisted")));
        addImported("imported_run", bytesNoRecordLists, kRunLabel);
        if (unlisted) {
            addImported("imported_listed", Outcome::Loads, ListedLabel(*unlisted));
            addImported("imported_unsound", Outcome::Refused, UnsoundLabel(*unlisted));
        }
        for (size_t entry : level.Entries("TYPE")) {
            const uint32_t key = Get32(level.Bytes, entry), place = Get32(level.Bytes, entry + 4);
            if (ZelFormat::PlaceSegment(place) == 0 && !leads.HoldsType(key)) {
                add("other_kind", Outcome::Refused, Retargeted(level, pointer.Field, place));
                break;
            }
        }
    }
    const bool sized = leads.Kind != Leads::Data || leads.ElementSize != 0 || leads.ElementBytes.Given();
    if (leads.Kind != Leads::Record && sized)
        add("past_the_segment", Outcome::Refused, Retargeted(level, pointer.Field, spares.Spares.at("tail")));
    if (word.Word && leads.Count.Given()) {
        PackedFile copy = level;
        const uint32_t count = pointer.Field - word.Word->Offset + leads.Count.Offset;
        for (uint8_t b = 0; b < leads.Count.Width; ++b)
            copy.Bytes[copy.At(count) + b] = char(0xFF);
        add("count", Outcome::Refused, copy.Bytes, CountedMember(pointer, word));
    }
    // A count the data's own header gives, past the segment: the bytes the code reads from it are.
    if (leads.Counts.Given()) {
        PackedFile copy = level;
        for (uint8_t b = 0; b < leads.Counts.Width; ++b)
            copy.Bytes[copy.At(pointer.Target + leads.Counts.Offset) + b] = char(0xFF);
        add("header_count", Outcome::Refused, copy.Bytes);
    }
    if (leads.Kind != Leads::Record && !leads.WhileBuilt)
        add("temporary", Outcome::IntoTemporary, Retargeted(level, pointer.Field, spares.Spares.at("temporary")));
    if (leads.Apart)
        add("over_a_record", Outcome::Refused,
            Retargeted(level, pointer.Field, Get32(level.Bytes, level.Entries("TYPE").front() + 4)));
    // An end mark bounds the bytes of the word before it, which is refused for it.
    if (!sized)
        return rows;
    const auto* published =
        static_cast<const CZelStaticResource*>(CZelFixupManager::GetAddress(zelbytes::Key("RendNull")));
    const bool holds = leads.Kind == Leads::Record && leads.HoldsObject(published);
    add("published", holds ? Outcome::Loads : Outcome::Refused,
        Imported(level, pointer.Field, spares, zelbytes::Key("RendNull")));
    return rows;
}

// The declaration of the word a pointer of the level is: of the holder's class at the member's
// path, the one that applies to the holder's values where a word means one thing or another.
const Declared* Find(const std::map<std::string, std::vector<Declared>>& declared, const PackedFile& level,
                     const Pointer& pointer)
{
    const auto words = declared.find(pointer.Holder.substr(0, pointer.Holder.find(' ')));
    if (words == declared.end())
        return nullptr;
    const std::string path = WithoutIndices(pointer.Member);
    for (const Declared& word : words->second) {
        if (word.Path != path)
            continue;
        if (word.Word && word.Word->Applies &&
            !word.Word->Applies(level.Bytes.data() + level.At(pointer.Field - word.Word->Offset)))
            continue;
        return &word;
    }
    return nullptr;
}

void WriteFile(const std::string& name, const std::string& bytes)
{
    const std::string path = std::string(ZEL_FIXTURE_DIR) + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class RecordWords : public ZelLoadTest {};

// The table's rows load in shards, which ctest runs side by side: each shard loads every
// kDeclaredWordShards-th row.
const int kDeclaredWordShards = 4;
class DeclaredWordShard : public ZelLoadTest, public ::testing::WithParamInterface<int> {};

// The mixed level holds a record of every kind with each of its declared words set (the table
// says which it lacks), and loads. Every declared word of it is led, in a copy of the level, to
// each thing its declaration does not hold; each copy is refused, naming the file, the record and
// the member (a word no fixup made, the sweep of the damaged-file tests). Led to an object the
// engine publishes, a word that may hold one loads. A word a declaration added later names is in
// the table, and a fixture that lacks it fails here.
TEST_P(DeclaredWordShard, EveryDeclaredWordRefusesWhatItMayNotHold)
{
    const Level level = ReadLevel();
    ASSERT_GT(level.Pointers.size(), 60u);
    std::ifstream in(std::string(ZEL_FIXTURE_DIR) + "/sweep/mixed.zel", std::ios::binary);
    const PackedFile mixed{std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    ASSERT_TRUE(mixed.Has("EXTN") && mixed.Has("TEMP"));
    std::string output;
    int status = LoadCapturingOutput("sweep/mixed.zel", output);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    const std::map<std::string, std::vector<Declared>> declared = DeclaredWords();
    std::set<const Declared*> covered;
    const std::string folder = "words" + std::to_string(getpid());
    const std::string runFile = folder + "/run.zel";
    WriteFile(runFile, RunFile());
    std::vector<std::pair<Row, std::string>> rows;
    std::vector<const Pointer*> of;
    for (const Pointer& pointer : level.Pointers) {
        const Declared* word = Find(declared, mixed, pointer);
        ASSERT_NE(word, nullptr) << pointer.Holder << " " << pointer.Member << ": no declaration names it";
        if (!covered.insert(word).second)
            continue;
        const std::string stem = folder + "/" + std::to_string(rows.size());
        for (auto& row : Shapes(mixed, level, pointer, *word, stem, runFile)) {
            rows.push_back(std::move(row));
            of.push_back(&pointer);
        }
    }
    for (const auto& words : declared)
        for (const Declared& word : words.second)
            EXPECT_TRUE(covered.count(&word))
                << words.first << " " << word.Path << ": the mixed level sets no such word";

    // Each word leading to a definition has its rows into another file's listed and unlisted stages.
    size_t definitionWords = 0;
    for (const auto& words : declared)
        for (const Declared& word : words.second)
            definitionWords += word.Leads->Kind == Leads::Record && UnlistedLayout(*word.Leads) ? 1 : 0;
    EXPECT_GE(definitionWords, 3u);
    for (const char* shape : {"imported_listed", "imported_unsound"})
        EXPECT_EQ(
            size_t(std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return row.first.Shape == shape; })),
            definitionWords)
            << shape;
    for (const auto& row : rows)
        WriteFile(row.first.File, row.second);
    for (size_t r = size_t(GetParam()); r < rows.size(); r += kDeclaredWordShards) {
        const Row& row = rows[r].first;
        const Pointer& pointer = *of[r];
        if (row.Shape.empty())
            continue; // a file another row loads
        status = LoadCapturingOutput(row.Load, output);
        const std::string what = pointer.Holder + " " + row.Member + " (" + row.Shape + ", " + row.File + ")";
        const int code = row.Expected == Outcome::Loads ? 0 : 3;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == code) << what << ": status " << status << "\n"
                                                                      << output;
        const std::string refused = "Cannot load " + row.File + ": ";
        if (row.Expected == Outcome::Refused) {
            EXPECT_NE(output.find(refused + pointer.Holder + " stores in " + row.Member + " "), std::string::npos)
                << what << "\n"
                << output;
        }
        if (row.Expected == Outcome::IntoTemporary) {
            EXPECT_NE(output.find(refused + "the pointer at " + Hex(pointer.Field) + " "), std::string::npos)
                << what << "\n"
                << output;
            EXPECT_NE(output.find("(member " + row.Member + ")"), std::string::npos) << what << "\n" << output;
        }
    }
    std::filesystem::remove_all(std::string(ZEL_FIXTURE_DIR) + "/" + folder);
}

INSTANTIATE_TEST_SUITE_P(Words, DeclaredWordShard, ::testing::Range(0, kDeclaredWordShards));

// A record of each registered type, whose bytes hold one word the file fixes up where no
// declaration of the type names one: refused before any record is built, naming the file, the
// record and the word's place in it. A pointer added to a record later without a declaration
// refuses the files that set it.
TEST_F(RecordWords, AFixedUpWordNoDeclarationNamesRefusesTheFile)
{
    const std::string folder = "undeclared" + std::to_string(getpid());
    std::vector<unsigned long> keys = CZelFixupManager::GetRecordKeys();
    ASSERT_GT(keys.size(), 40u);
    int n = 0;
    for (unsigned long key : keys) {
        ZelInPlaceConstructor constructor;
        ZelRunConstructor runConstructor;
        unsigned long size = 0;
        ASSERT_TRUE(CZelFixupManager::GetRecordType(key, constructor, runConstructor, size));
        const ZelWords::Layout* words = ZelWords::Find(key);
        // A member's word where the record has one past its table pointer; else its first word.
        uint32_t offset = size >= 8 && CZelFixupManager::HasTablePointer(key) ? 4 : 0;
        while (words && offset + 4 <= size && words->Declares(offset))
            offset += 4;
        if (offset + 4 > size)
            continue; // every word of the record is declared
        zelbytes::Block block;
        block.Add(0, zelbytes::Bytes(16, 0)); // a pointer to place 0 would be null
        const uint32_t where = block.Add(0, zelbytes::Bytes(size, 0));
        block.Type(uint32_t(key), where);
        block.Pointer(where + offset, block.Add(0, zelbytes::Bytes(16, 0)));
        const std::string name = folder + "/" + std::to_string(n++) + ".zel";
        const zelbytes::Bytes bytes = block.File();
        WriteFile(name, std::string(bytes.begin(), bytes.end()));
        std::string output;
        const int status = LoadCapturingOutput(name, output);
        const std::string what = ClassName(key) + " byte " + std::to_string(offset);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << what << ": status " << status << "\n" << output;
        EXPECT_NE(output.find("Cannot load " + name + ": " + ClassName(key) + " at " + Hex(where) +
                              " holds a pointer the file fixes up at its byte " + std::to_string(offset) + ","),
                  std::string::npos)
            << what << "\n"
            << output;
    }
    EXPECT_GT(n, 40);
    std::filesystem::remove_all(std::string(ZEL_FIXTURE_DIR) + "/" + folder);
}

// The files wexlorn converted for the tests (the demo's levels, the loader's, and the fixture of
// the record kinds no other holds) together list every registered record type the converter
// writes; each file loads, so none holds a word the loader fixes up where no declaration names
// one. The types it never writes are listed here, each with why.
TEST_F(RecordWords, EveryRecordTypeTheConverterWritesLoadsFromItsOutput)
{
    const std::map<std::string, const char*> notWritten = {
        {"CRendResource", "the engine's own resources, which it publishes by name"},
        {"CRendRectangle", "published by the engine as RendRectangle"},
        {"CRendEllipse", "published by the engine"},
        {"CRendLine", "published by the engine"},
        {"CRendBox", "published by the engine"},
        {"CRendBarIndicator", "published by the engine"},
        {"CRendWorldRect", "published by the engine"},
        {"CRendWorldEllipse", "published by the engine"},
        {"CRendLineBatch", "published by the engine"},
        {"CRendMiniMapObjects", "published by the engine's mini-map"},
        {"CRendMiniMapCamPointer", "published by the engine's mini-map"},
        {"CRendMiniMapXMarker", "published by the engine's mini-map"},
        {"CRendMiniMapImage", "published by the engine's mini-map"},
        {"CRendMiniMapCamera", "published by the engine's mini-map"},
        {"CRendIndexed", "no script command makes one"},
        {"CRendMesh", "written for the generic platform only; the converter writes the PC's block"},
        {"CPS2Icon3D", "written for the console only; the converter writes the PC's block"},
        {"CZelProbe", "the tests' own record"},
        {"CVeskExtraData", "written only from a type file that predates the print of a block's text"},
    };
    std::set<std::string> listed;
    std::vector<std::string> files;
    for (const char* folder : {"wex", "names", "demo", "words"})
        for (const auto& entry : std::filesystem::directory_iterator(std::string(ZEL_FIXTURE_DIR) + "/" + folder))
            if (entry.path().extension() == ".zel") {
                files.push_back(std::string(folder) + "/" + entry.path().filename().string());
                std::ifstream in(entry.path(), std::ios::binary);
                const PackedFile file{
                    std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
                if (file.Has("TYPE"))
                    for (size_t typed : file.Entries("TYPE"))
                        listed.insert(ClassName(Get32(file.Bytes, typed)));
            }
    for (unsigned long key : CZelFixupManager::GetRecordKeys()) {
        const std::string name = ClassName(key);
        const auto reason = notWritten.find(name);
        if (reason == notWritten.end())
            EXPECT_TRUE(listed.count(name)) << name << ": no converted fixture holds one";
        else
            EXPECT_FALSE(listed.count(name)) << name << " is written after all (" << reason->second << ")";
    }
    for (const std::string& file : files) {
        std::string output;
        const int status = LoadCapturingOutput(file, output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << file << ": status " << status << "\n" << output;
    }
}

// A word that passes calls on (ZelRecordWords.h), of the record type of key: the words from the
// record's layout to it.
struct PassingWord {
    unsigned long Key;
    unsigned long Size;
    std::vector<const ZelWords::Word*> Path;
};

bool FindPath(const ZelWords::Layout& layout, const ZelWords::Target* wanted, std::vector<const ZelWords::Word*>& path)
{
    for (const ZelWords::Word& word : layout.Words) {
        path.push_back(&word);
        if (&word.Leads == wanted || word.Leads.Each == wanted)
            return true;
        if (word.Leads.Element && FindPath(*word.Leads.Element, wanted, path))
            return true;
        path.pop_back();
    }
    return false;
}

// Every declared word that passes calls on, of every record type.
std::vector<PassingWord> PassingWords()
{
    std::vector<PassingWord> words;
    for (const auto& declared : ZelWords::All()) {
        std::vector<Declared> listed;
        ListLayout(*declared.second, "", listed);
        for (const Declared& word : listed) {
            if (!word.Leads->PassesOn)
                continue;
            PassingWord passing{declared.first, 0, {}};
            ZelInPlaceConstructor constructor;
            ZelRunConstructor runConstructor;
            EXPECT_TRUE(CZelFixupManager::GetRecordType(declared.first, constructor, runConstructor, passing.Size));
            EXPECT_TRUE(FindPath(*declared.second, word.Leads, passing.Path)) << ClassName(declared.first);
            words.push_back(passing);
        }
    }
    return words;
}

// A record of the word's type in the block, zero but for the way to the word: each count on the
// way says one, each struct a word points to is added. The record's place and the word's.
std::pair<uint32_t, uint32_t> LayRecord(zelbytes::Block& block, const PassingWord& word)
{
    const uint32_t record = block.Add(0, zelbytes::Bytes(word.Size + 64, 0));
    block.Type(uint32_t(word.Key), record);
    uint32_t holder = record;
    for (const ZelWords::Word* step : word.Path) {
        const ZelWords::Target& leads = step->Leads;
        EXPECT_FALSE(leads.CountOf || leads.ElementBytes.Given() || leads.Choose) << step->Name << ": not laid here";
        if (leads.Count.Given())
            block.Segments[0][ZelFormat::PlaceOffset(holder + leads.Count.Offset)] = 1;
        if (leads.Kind == Leads::Record)
            return {record, holder + step->Offset};
        uint32_t at = holder + step->Offset;
        if (!step->Inline) {
            const uint32_t bytes = leads.Kind == Leads::Pointers ? 8 : std::max(leads.ElementSize, leads.Element->Size);
            const uint32_t added = block.Add(0, zelbytes::Bytes(bytes, 0));
            block.Pointer(at, added);
            at = added;
        }
        if (leads.Kind == Leads::Pointers)
            return {record, at};
        holder = at;
    }
    ADD_FAILURE() << ClassName(word.Key) << ": no way to the word";
    return {record, 0};
}

// The member the loader names for the word: each array on the way at its element 0.
std::string MemberText(const PassingWord& word)
{
    std::string text;
    for (const ZelWords::Word* step : word.Path)
        text += (text.empty() ? "" : ".") + std::string(step->Name) +
                (step->Leads.IsArray() || step->Leads.Kind == Leads::Pointers ? "[0]" : "");
    return text;
}

// Records whose words pass calls on to one another, each word leading to the next record and the
// last closing a ring, or, in the twin, leading nowhere while one more record leads to the first
// (reached again once walked, which is no ring).
zelbytes::Bytes Ring(const std::vector<const PassingWord*>& words, bool closed, std::vector<uint32_t>& records)
{
    zelbytes::Block block;
    block.Add(0, zelbytes::Bytes(16, 0)); // a pointer to place 0 would be null
    std::vector<uint32_t> fields;
    for (const PassingWord* word : words) {
        const auto laid = LayRecord(block, *word);
        records.push_back(laid.first);
        fields.push_back(laid.second);
    }
    for (size_t k = 0; k + 1 < words.size(); ++k)
        block.Pointer(fields[k], records[k + 1]);
    if (closed) {
        block.Pointer(fields.back(), records.front());
    } else {
        const auto extra = LayRecord(block, *words.front());
        block.Pointer(extra.second, records.front());
    }
    return block.File();
}

// Every word the declarations say passes calls on (a skeleton's node resources, an indexed
// record's elements) leads in a ring: from a record to itself, round two records and round five,
// and round records of each such word in turn. Each ring refuses the file before any record is
// built, naming the record whose word closes it, the member and the record it leads back to; the
// same records with the ring open, one more record leading to the first, load. A word declared to
// pass calls on later is in the table.
TEST_F(RecordWords, WordsThatPassCallsOnHoldNoRing)
{
    const std::vector<PassingWord> words = PassingWords();
    ASSERT_GE(words.size(), 2u);
    const std::string folder = "rings" + std::to_string(getpid());
    struct Case {
        std::string Name;
        std::vector<const PassingWord*> Words;
    };
    std::vector<Case> cases;
    std::vector<const PassingWord*> mixed;
    for (const PassingWord& word : words) {
        const std::string name = ClassName(word.Key) + "_" + MemberText(word);
        for (size_t length : {1, 2, 5})
            cases.push_back(Case{name + "_" + std::to_string(length), std::vector<const PassingWord*>(length, &word)});
        mixed.push_back(&word);
    }
    cases.push_back(Case{"mixed", mixed});

    std::vector<std::string> twins;
    for (const Case& c : cases) {
        std::vector<uint32_t> records;
        const zelbytes::Bytes ring = Ring(c.Words, true, records);
        const std::string name = folder + "/" + c.Name + ".zel";
        WriteFile(name, std::string(ring.begin(), ring.end()));
        std::string output;
        const int status = LoadCapturingOutput(name, output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << c.Name << ": status " << status << "\n" << output;
        const std::string first = ClassName(c.Words.front()->Key) + " at " + Hex(records.front());
        const std::string back = c.Words.size() == 1 ? "itself" : first;
        // The word's value is an address, which changes from run to run.
        const std::string refusal = "Cannot load " + name + ": " + ClassName(c.Words.back()->Key) + " at " +
                                    Hex(records.back()) + " stores in " + MemberText(*c.Words.back()) + " ";
        const size_t at = output.find(refusal);
        EXPECT_NE(at, std::string::npos) << c.Name << "\n" << output;
        EXPECT_EQ(output.find(", which leads back to " + back + ": the calls it passes on would go round a ring of " +
                                  std::to_string(c.Words.size()) + (c.Words.size() == 1 ? " record" : " records"),
                              at),
                  at + refusal.size() + 8)
            << c.Name << "\n"
            << output;
        records.clear();
        const zelbytes::Bytes open = Ring(c.Words, false, records);
        twins.push_back(folder + "/" + c.Name + "_open.zel");
        WriteFile(twins.back(), std::string(open.begin(), open.end()));
    }
    std::string output;
    const std::string log = std::string(ZEL_FIXTURE_DIR) + "/" + folder + "/open.log";
    const int status = LoadInChild(twins, log);
    std::ifstream in(log);
    output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << output;
    std::filesystem::remove_all(std::string(ZEL_FIXTURE_DIR) + "/" + folder);
}

// The particle definitions of a converted script (words_art.py's chain.rhu): a ring of two stages
// and a chain of 200 stages, each listed in the type table, load. The chain's last stage given a
// word no fixup made, or leading to the last bytes of its segment, is refused naming the stage
// and its member: the chain is checked to its end, past any fixed depth.
TEST_F(RecordWords, ParticleChainsAreCheckedToTheirEnd)
{
    std::ifstream in(std::string(ZEL_FIXTURE_DIR) + "/words/chain.zel", std::ios::binary);
    const PackedFile chain{std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    std::vector<uint32_t> stages;
    for (size_t typed : chain.Entries("TYPE"))
        if (Get32(chain.Bytes, typed) == zelbytes::Key("ParticleDef"))
            stages.push_back(Get32(chain.Bytes, typed + 4));
    ASSERT_GE(stages.size(), 202u);
    std::string output;
    int status = LoadCapturingOutput("words/chain.zel", output);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    // The stages of the chain are those a stage leads to, but for its first; its last leads to none.
    const uint32_t kNext = 152;
    std::set<uint32_t> led;
    for (uint32_t stage : stages)
        led.insert(chain.Word(stage + kNext));
    uint32_t last = 0;
    for (uint32_t stage : stages)
        if (chain.Word(stage + kNext) == 0)
            last = stage;
    ASSERT_NE(last, 0u);
    const uint32_t segmentEnd = ZelFormat::MakePlace(0, chain.SegmentBytes("DATA") - 8);
    const struct {
        const char* name;
        std::string bytes;
        const char* refusal;
    } cases[] = {
        {"stray",
         [&] {
             PackedFile copy = chain;
             copy.SetWord(last + kNext, 0x41414140);
             return copy.Bytes;
         }(),
         "stores a pointer in pNextDef that the file does not fix up"},
        {"end",
         Retargeted(
             chain,
             [&] {
                 for (uint32_t stage : stages)
                     if (chain.Word(stage + kNext) == last)
                         return stage + kNext;
                 return 0u;
             }(),
             segmentEnd),
         "stores in pNextDef "},
    };
    for (const auto& c : cases) {
        const std::string name = "words/chain_" + std::string(c.name) + std::to_string(getpid()) + ".zel";
        WriteFile(name, c.bytes);
        status = LoadCapturingOutput(name, output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << c.name << ": status " << status << "\n" << output;
        EXPECT_TRUE(std::regex_search(output, std::regex("Cannot load " + name + ": ParticleDef [^ ]+ ")))
            << c.name << "\n"
            << output;
        EXPECT_NE(output.find(c.refusal), std::string::npos) << c.name << "\n" << output;
        std::remove((std::string(ZEL_FIXTURE_DIR) + "/" + name).c_str());
    }
}

// The same script's definitions stored unlisted, as a file may store them (chain_unlisted.zel:
// chain.zel with its type table listing none of them, unlist.py): the particle system's emitter
// leads along the chain of 200 stages to its end, each stage judged by its words, and the file
// loads. Its next to last stage led past the segment's end, back to the chain's first stage (a
// ring: nothing the loader checked vouches for where it ends) or onto a record the file lists,
// the file is refused naming the object and the member that keeps the chain.
TEST_F(RecordWords, UnlistedDefinitionsAreJudgedAlongTheirChains)
{
    const auto read = [](const char* name) {
        std::ifstream in(std::string(ZEL_FIXTURE_DIR) + "/words/" + name, std::ios::binary);
        return PackedFile{std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    };
    const PackedFile listed = read("chain.zel"), unlisted = read("chain_unlisted.zel");
    // Where the listed file says the stages lie: the unlisted one keeps every byte in its place.
    std::vector<uint32_t> stages;
    for (size_t typed : listed.Entries("TYPE"))
        if (Get32(listed.Bytes, typed) == zelbytes::Key("ParticleDef"))
            stages.push_back(Get32(listed.Bytes, typed + 4));
    for (size_t typed : unlisted.Entries("TYPE"))
        ASSERT_NE(ClassName(Get32(unlisted.Bytes, typed)), "ParticleDef");
    const uint32_t kNext = 152;
    std::set<uint32_t> led;
    for (uint32_t stage : stages)
        led.insert(unlisted.Word(stage + kNext));
    uint32_t first = 0, last = 0, beforeLast = 0;
    for (uint32_t stage : stages)
        if (!led.count(stage))
            first = stage;
        else if (unlisted.Word(stage + kNext) == 0)
            last = stage;
    for (uint32_t stage : stages)
        if (unlisted.Word(stage + kNext) == last)
            beforeLast = stage;
    ASSERT_TRUE(first && last && beforeLast);
    std::string output;
    int status = LoadCapturingOutput("words/chain_unlisted.zel", output);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    const uint32_t listedRecord = Get32(unlisted.Bytes, unlisted.Entries("TYPE").front() + 4);
    // A ring loads as a listed one does: every stage on it is judged once.
    const struct {
        const char* name;
        uint32_t next;
        bool loads;
    } cases[] = {
        {"past_the_end", ZelFormat::MakePlace(0, unlisted.SegmentBytes("DATA") - 8), false},
        {"ring", first, true},
        {"over_a_record", listedRecord, false},
    };
    for (const auto& c : cases) {
        const std::string name = "words/unlisted_" + std::string(c.name) + std::to_string(getpid()) + ".zel";
        WriteFile(name, Retargeted(unlisted, beforeLast + kNext, c.next));
        status = LoadCapturingOutput(name, output);
        std::remove((std::string(ZEL_FIXTURE_DIR) + "/" + name).c_str());
        if (c.loads) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": status " << status << "\n"
                                                                       << output;
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << c.name << ": status " << status << "\n" << output;
        EXPECT_TRUE(
            std::regex_search(output, std::regex("Cannot load " + name +
                                                 ": the field values of GParticleSystem [^ ]+ set pEmitter "
                                                 "to [0-9A-F]+[^,]*, which is neither null nor a EmitterDef\\*")))
            << c.name << "\n"
            << output;
    }
}

// The offset of a record word a layout names.
uint32_t WordOffset(const ZelWords::Layout& layout, const char* name)
{
    for (const ZelWords::Word& word : layout.Words)
        if (std::strcmp(word.Name, name) == 0)
            return word.Offset;
    ADD_FAILURE() << layout.Name << " names no word " << name;
    return 0;
}

// A master file converted before definitions were listed stores a chain of 2,000 particle stages
// unlisted, with an emitter leading to its first; the level lists a stage of its own leading into
// the middle of that chain, and places 200 particle systems whose emitter is the master's. The
// level loads, and each stage of the chain is walked once for the whole load (the level's stage
// walks the second half, the first system the emitter and the first half, the other systems
// nothing), where walking it again for each system would walk it 200 times: the work is counted
// in stages walked. A stage found sound as a particle stage and then asked about as an emitter is
// judged by the emitter's words.
TEST_F(RecordWords, ManySystemsOnOneUnlistedChainWalkItOnce)
{
    const uint32_t kStages = 2000, kSystems = 200;
    const ZelWords::Layout& particle = *ZelWords::Find(zelbytes::Key("ParticleDef"));
    const ZelWords::Layout& emitter = *ZelWords::Find(zelbytes::Key("EmitterDef"));
    const uint32_t next = WordOffset(particle, "pNextDef");

    zelbytes::Block master;
    master.Add(0, zelbytes::Bytes(16, 0)); // a pointer to place 0 would be null
    std::vector<uint32_t> stages;
    for (uint32_t k = 0; k < kStages; ++k)
        stages.push_back(master.Add(0, zelbytes::Bytes(particle.Size, 0)));
    for (uint32_t k = 0; k + 1 < kStages; ++k)
        master.Pointer(stages[k] + next, stages[k + 1]);
    const uint32_t emit = master.Add(0, zelbytes::Bytes(emitter.Size, 0));
    master.Pointer(emit + WordOffset(emitter, "pParticle"), stages.front());
    master.Export("SharedEmitter", emit);
    master.Export("SharedMiddle", stages[kStages / 2]);

    zelbytes::Block level;
    level.Add(0, zelbytes::Bytes(16, 0));
    const uint32_t own = level.Add(0, zelbytes::Bytes(particle.Size, 0));
    level.Type(zelbytes::Key("ParticleDef"), own);
    level.Import("SharedMiddle", own + next);
    for (uint32_t s = 0; s < kSystems; ++s)
        level.Preset("GParticleSystem", nullptr,
                     zelbytes::Run(zelbytes::Value(zelbytes::Key("pEmitter"), FILLDATA_ZEL_POINTER,
                                                   zelbytes::Key("SharedEmitter"))));

    const std::string folder = "shared" + std::to_string(getpid());
    const std::pair<std::string, const zelbytes::Block*> files[] = {{folder + "/master.zel", &master},
                                                                    {folder + "/level.zel", &level}};
    for (const auto& file : files) {
        const zelbytes::Bytes bytes = file.second->File();
        WriteFile(file.first, std::string(bytes.begin(), bytes.end()));
    }
    const unsigned long before = ZelWords::StagesWalked();
    {
        CZelFile loadedMaster, loadedLevel;
        ASSERT_EQ(loadedMaster.Load(files[0].first.c_str()), 0);
        ASSERT_EQ(loadedLevel.Load(files[1].first.c_str()), 0);
        EXPECT_EQ(CountObjects(zelbytes::Key("GParticleSystem")), int(kSystems));
        EXPECT_EQ(ZelWords::StagesWalked() - before, kStages + 1);
        GObject::DestroyObjects();
    }

    // Bytes found sound as a particle stage, asked about as an emitter (whose words lie elsewhere
    // in them: here one leads to the segment's last word), are judged by the emitter's words.
    zelbytes::Block other;
    other.Add(0, zelbytes::Bytes(16, 0));
    const uint32_t stage = other.Add(0, zelbytes::Bytes(particle.Size, 0));
    other.Export("SharedStage", stage);
    other.Pointer(stage + WordOffset(emitter, "pParticle"), other.Add(0, zelbytes::Bytes(4, 0)));
    zelbytes::Block asEmitter;
    asEmitter.Add(0, zelbytes::Bytes(16, 0));
    const uint32_t listed = asEmitter.Add(0, zelbytes::Bytes(particle.Size, 0));
    asEmitter.Type(zelbytes::Key("ParticleDef"), listed);
    asEmitter.Import("SharedStage", listed + next);
    asEmitter.Preset(
        "GParticleSystem", nullptr,
        zelbytes::Run(zelbytes::Value(zelbytes::Key("pEmitter"), FILLDATA_ZEL_POINTER, zelbytes::Key("SharedStage"))));
    const std::string kinds[] = {folder + "/stage.zel", folder + "/emitter.zel", folder + "/both.zel"};
    zelbytes::Block both;
    both.Load(kinds[0].c_str());
    both.Load(kinds[1].c_str());
    const zelbytes::Block* written[] = {&other, &asEmitter, &both};
    for (size_t k = 0; k < 3; ++k) {
        const zelbytes::Bytes bytes = written[k]->File();
        WriteFile(kinds[k], std::string(bytes.begin(), bytes.end()));
    }
    std::string output;
    const int status = LoadCapturingOutput(kinds[2], output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "status " << status << "\n" << output;
    EXPECT_TRUE(std::regex_search(output, std::regex("Cannot load " + kinds[1] +
                                                     ": the field values of GParticleSystem [^ ]+ set pEmitter to "
                                                     "[0-9A-F]+[^,]*, which is neither null nor a EmitterDef\\*")))
        << output;
    std::filesystem::remove_all(std::string(ZEL_FIXTURE_DIR) + "/" + folder);
}

} // namespace
