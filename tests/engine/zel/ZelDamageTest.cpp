// Damaged packed files: thousands of seeded mutations of valid files (plain and compressed
// segments) must each load or end with the loader's fatal error (exit code 3), never crash.
// The mutants run through the fuzzing harness, many to a child process: a process costs far
// more than a load where 32-bit programs are emulated, and most mutants are refused.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "FuzzHarness.h"
#include "ZelBytes.h"
#include "ZelPointerMutation.h"
#include "ZelTestSupport.h"
#include "engine/object/ClassTypeEntry.h"
#include "engine/object/EditableFillData.h"
#include "engine/object/EditableInfo.h"
#include "engine/object/GPosRot.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"

namespace {

const int kMutationsPerShard = 250;

void PutWord(mgfuzz::Bytes& bytes, size_t at, unsigned long value)
{
    for (int i = 0; i < 4 && at + i < bytes.size(); ++i)
        bytes[at + i] = (char)(value >> (8 * i));
}

// One to four changes: a flipped byte, a word set to a value that stresses counts, sizes and
// place words, or a cut tail.
mgfuzz::Bytes Mutate(const mgfuzz::Bytes& original, unsigned long long caseSeed)
{
    std::mt19937 random((unsigned)caseSeed);
    mgfuzz::Bytes bytes = original;
    const unsigned long interesting[] = {0,          1,          3,          0x7FFFFFFF, 0xFFFFFFFF,
                                         0x0FFFFFFF, 0x10000000, 0x30000000, 0xF0000000, (unsigned long)bytes.size()};
    int changes = 1 + int(random() % 4);
    for (int c = 0; c < changes && !bytes.empty(); ++c) {
        size_t at = random() % bytes.size();
        switch (random() % 4) {
        case 0:
            bytes[at] ^= (char)(1u << (random() % 8));
            break;
        case 1:
            PutWord(bytes, at & ~size_t(3), interesting[random() % std::size(interesting)]);
            break;
        case 2:
            PutWord(bytes, at & ~size_t(3), random());
            break;
        default:
            bytes.resize(at);
            break;
        }
    }
    return bytes;
}

// Each case mutates one base file with its own seed, so that the cases run side by side.
struct DamageShard {
    const char* base;
    unsigned seed;
};

class ZelDamage : public ::testing::TestWithParam<DamageShard> {};

// One mutant, loaded and unloaded in a child of the harness.
std::string MutantName(pid_t testProcess) { return "mutants/m" + std::to_string(testProcess) + ".zel"; }

void LoadMutant(const mgfuzz::Bytes& bytes)
{
    const std::string name = MutantName(getppid());
    mgfuzz::WriteWholeFile(std::string(ZEL_FIXTURE_DIR) + "/" + name, bytes);
    GObject::DestroyObjects();
    CZelFile* file = new CZelFile;
    file->Load(name.c_str());
    delete file;
}

TEST_P(ZelDamage, SeededMutationsLoadOrFailCleanly)
{
    CZelFile::LoadChunkCategories(0x11);
    GObject::InitEditableInfo();
    const DamageShard shard = GetParam();
    const mgfuzz::Bytes original = mgfuzz::ReadWholeFile(std::string(ZEL_FIXTURE_DIR) + "/" + shard.base);
    ASSERT_FALSE(original.empty()) << shard.base;
    int status = LoadInChild({shard.base});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shard.base;
    const mgfuzz::Reader reader{"zel-damage", {original}, true, Mutate, LoadMutant};
    const std::string findings = std::string(MG_BINARY_DIR) + "/zel-damage-findings";
    mgfuzz::RunCounts counts;
    EXPECT_EQ(mgfuzz::Run(reader, kMutationsPerShard, shard.seed, findings, 0, &counts), 0)
        << shard.base << " seed " << shard.seed << ": the findings are in " << findings;
    std::remove((std::string(ZEL_FIXTURE_DIR) + "/" + MutantName(getpid())).c_str());
    EXPECT_GT(counts.Refused, 0);
    EXPECT_GT(counts.Read, 0);
}

// The plain and the compressed-segment file, six seeds each: small shards keep each test
// process short on a loaded machine.
std::vector<DamageShard> Shards()
{
    std::vector<DamageShard> shards;
    for (const char* base : {"mutants/base.zel", "mutants/base_x.zel"})
        for (unsigned seed = 20261210; seed < 20261216; ++seed)
            shards.push_back(DamageShard{base, seed});
    return shards;
}

INSTANTIATE_TEST_SUITE_P(Shards, ZelDamage, ::testing::ValuesIn(Shards()),
                         [](const ::testing::TestParamInfo<DamageShard>& info) {
                             std::string kind =
                                 std::string(info.param.base).find("_x") == std::string::npos ? "Plain" : "Compressed";
                             return kind + "Seed" + std::to_string(info.param.seed);
                         });

// Only the pointer words and the value kinds of valid files damaged (the fuzzer's "zelpointers"
// reader): nearly every mutant reaches the records and the objects made from them, and each must
// load or be refused. A few cases of each file, where the sanitizers watch.
TEST(ZelDamagedFiles, DamagedPointerWordsAndValueKindsLoadOrFailCleanly)
{
    CZelFile::LoadChunkCategories(0x11);
    GObject::InitEditableInfo();
    mgfuzz::Reader reader{"zel-pointers", {}, true, mgfuzz::zelpointers::Mutate, LoadMutant};
    for (const char* base :
         {"mutants/base.zel", "sweep/mixed.zel", "temporary/chain_link_data.zel", "temporary/preset_data.zel"}) {
        const mgfuzz::Bytes bytes = mgfuzz::ReadWholeFile(std::string(ZEL_FIXTURE_DIR) + "/" + base);
        ASSERT_FALSE(mgfuzz::zelpointers::FindTargets(bytes).Pointers.empty()) << base;
        reader.Corpus.push_back(bytes);
    }
    const std::string findings = std::string(MG_BINARY_DIR) + "/zel-pointer-findings";
    mgfuzz::RunCounts counts;
    EXPECT_EQ(mgfuzz::Run(reader, 160, 20261215, findings, 0, &counts), 0) << "the findings are in " << findings;
    std::remove((std::string(ZEL_FIXTURE_DIR) + "/" + MutantName(getpid())).c_str());
    EXPECT_GT(counts.Refused, 0);
    EXPECT_GT(counts.Read, 0);
}

// Files the fuzzing found to crash the engine, kept as found, each loaded after the level it was
// made from (a file that unloads leaves nothing behind that the next one trips over): they load
// or are refused. Objects of the level are shown from their resources, skeletons from their
// nodes' resources and animation, which the damage points at records never built; a mesh's
// sub-meshes lie in the temporary segment, freed once the file has loaded.
TEST(ZelDamagedFiles, FoundByFuzzingLoadOrFailCleanly)
{
    CZelFile::LoadChunkCategories(0x11);
    GObject::InitEditableInfo();
    const std::string name = "mutants/found" + std::to_string(getpid()) + ".zel";
    for (const char* found :
         {"resource-unbuilt.zel", "skeleton-animation-unbuilt.zel", "skeleton-node-resource-unbuilt.zel",
          "label-of-unloaded-file.zel", "emitter-inside-another-record.zel", "record-inside-mesh-parts.zel",
          "mesh-parts-in-temporary-segment.zel"}) {
        std::ifstream in(std::string(MG_TESTS_DIR) + "/engine/zel/damaged/" + found, std::ios::binary);
        std::ofstream(std::string(ZEL_FIXTURE_DIR) + "/" + name, std::ios::binary) << in.rdbuf();
        const int status = LoadInChild({"demo/figure.zel", name});
        EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3))
            << found << ": status " << status;
    }
    std::remove((std::string(ZEL_FIXTURE_DIR) + "/" + name).c_str());
}

// Loading name is refused, naming the file refused (name, or a file it loads).
void ExpectRefused(const std::string& name, const std::string& message, const std::string& refused = "")
{
    std::string output;
    const int status = LoadCapturingOutput(name, output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << name << ": status " << status << "\n" << output;
    EXPECT_NE(output.find("Cannot load " + (refused.empty() ? name : refused) + ": " + message), std::string::npos)
        << name << "\n"
        << output;
}

// A level holding every kind of record whose pointers the engine follows (sounds, editor
// records, creation records, a recorded script with cinematic messages, textures, an indexed
// resource, sprites, a font, a logo, a skeleton, animations, both kinds of mesh, a terrain map,
// particle definitions) loads. Each copy of it where one "OFFS" entry was moved onto a zero word leaves
// that entry's pointer with its place word, which the engine would follow as an address: each
// is refused, naming the record and the field, before anything follows it.
TEST(ZelDamagedFiles, EveryPointerTheFileDoesNotFixUpIsRefusedNamingRecordAndField)
{
    CZelFile::LoadChunkCategories(0x11);
    GObject::InitEditableInfo();
    std::string output;
    const int status = LoadCapturingOutput("sweep/mixed.zel", output);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << output;
    std::ifstream manifest(std::string(ZEL_FIXTURE_DIR) + "/sweep/manifest.txt");
    int cases = 0;
    for (std::string line; std::getline(manifest, line); ++cases) {
        const size_t tab = line.find('\t');
        ExpectRefused(line.substr(0, tab), line.substr(tab + 1));
    }
    EXPECT_GT(cases, 50);
}

// Creation makes an object from the defaults of its class and of every class it derives from,
// then from its block's values, embedded blocks included: blocks that embed one another in a
// ring, directly or through class defaults, would have it go round, doubling the objects at each
// turn where a block names the next twice. A file holding such a ring is refused, naming the
// record that leads into it: a ring of one block, of two, or through a preset's own values; class
// defaults that embed an object of their class from two fields or one, or of a class derived
// from it; defaults that a file loaded later registers, closing a ring through a block an
// earlier check passed; and untyped blocks (none checked on its own) that a preset reaches first
// where the ring closes only past creation's depth limit, then where creation goes round it.
TEST(ZelDamagedFiles, EmbeddedBlocksThatEmbedThemselvesAreRefused)
{
    CZelFile::LoadChunkCategories(0x11);
    GObject::InitEditableInfo();
    const DWORD probe = GZelProbeObject::ClassId, posRot = GPosRot::ClassId;
    const char* const throughDefaults = " through the defaults of class GPosRot";
    const struct {
        const char* name;
        const char* refused; // where another file than the one loaded is refused
        const char* record;
        DWORD classId;
        const char* through;
    } cases[] = {
        {"one_block", "", "CEmbeddedFillData", probe, ""},
        {"two_blocks", "", "CEmbeddedFillData", probe, ""},
        {"preset_run", "", "CPresetFillData", probe, ""},
        {"defaults_twice", "", "CDefaultFillData", posRot, throughDefaults},
        {"defaults_once", "", "CDefaultFillData", posRot, throughDefaults},
        {"base_defaults", "", "CDefaultFillData", posRot, throughDefaults},
        {"defaults_later", "defaults_later_b", "CDefaultFillData", posRot, throughDefaults},
        {"hidden", "", "CPresetFillData", probe, ""},
    };
    for (const auto& c : cases) {
        char message[200];
        std::snprintf(message, sizeof message,
                      "the field values of a %s for class %08lX lead to an embedded object that embeds itself%s",
                      c.record, (unsigned long)c.classId, c.through);
        const std::string refused = *c.refused ? std::string("rings/") + c.refused + ".zel" : "";
        ExpectRefused(std::string("rings/") + c.name + ".zel", message, refused);
    }
}

// A file's temporary segment is freed once the file has loaded; the records, objects and
// creation data that outlive the load must not lead into it. Each row's file is refused, naming
// the file and the record, and its twin, the same shape with that data in the data segment,
// loads. The rows: a chain light whose next light lies in the temporary segment, or whose field
// values do (an untyped block, which no record lists, is no block the light may keep, and is
// refused wherever its values lie); a block exported with values that embed a block there,
// which a file loaded later imports (typed or untyped); a load record there, which would unload
// its file in the middle of the load; a preset there whose object points at a record there; a
// record of a file loaded meanwhile that imports a label exported from there; a preset whose
// pointer field names such a label. Then, for every record kind whose
// pointers the engine follows (the mixed level), a copy with what one pointer leads to moved
// there: refused at the first pointer that still leads there once the records are built, unless
// the record reads it only while it is built and then lets go of it (a mesh's buffer data: that
// copy loads).
TEST(ZelDamagedFiles, NothingKeptOnceAFileHasLoadedLeadsIntoItsTemporarySegment)
{
    CZelFile::LoadChunkCategories(0x11);
    GObject::InitEditableInfo();
    std::ifstream manifest(std::string(ZEL_FIXTURE_DIR) + "/temporary/manifest.txt");
    std::set<std::string> twinsLoaded;
    int rows = 0;
    for (std::string line; std::getline(manifest, line); ++rows) {
        std::vector<std::string> fields;
        for (size_t start = 0, tab;; start = tab + 1) {
            tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
        }
        ASSERT_GE(fields.size(), 2u) << line;
        std::string output;
        if (twinsLoaded.insert(fields[1]).second) {
            const int status = LoadCapturingOutput(fields[1], output);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << fields[1] << ": status " << status << "\n"
                                                                       << output;
        }
        const int status = LoadCapturingOutput(fields[0], output);
        const int expected = fields.size() > 2 ? 3 : 0;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == expected) << fields[0] << ": status " << status << "\n"
                                                                          << output;
        for (size_t f = 2; f < fields.size(); ++f)
            EXPECT_NE(output.find(fields[f]), std::string::npos) << fields[0] << "\n" << output;
    }
    EXPECT_GT(rows, 50);
}

// Every pointer member a registered class lists for creation data, and each way a file can give
// it a word: a value of each kind (0, 2, 3, 4 raw, 8 a label) leading into the file's own
// temporary segment; an import leading into the temporary segment of the file whose load
// encloses this one; a word no fixup makes; a run of values another file exports, which no
// record of that file names; a value that a mesh's buffer descriptor laid over it also holds
// (the descriptor's size is then the value's name key, which the mesh's declaration refuses
// first: no mesh can let go of a value that way); a block of values no object is made of while the file loads. Then the shapes the member's rule
// alone decides, once for each distinct rule (the first member that has it): an embedded value
// (kind 1) whose object the member does not hold (it holds none, or objects of other classes); a
// label naming what the engine published of another class or size, or a record type's name; a
// text that runs to its segment's end without its zero. Each file is refused, naming the file,
// the object's class and label and the member; its twin, the same shape with data the member may
// keep (a creation block in the data segment where the member keeps one, else null; the child
// made and stored nowhere; a published object the member holds; the text with its zero), loads.
// The members come from the class table, so a member added later is in the table; a member
// several classes share is taken once, from the first class that lists it. Each member's type as
// its class writes it for the converter is the type the engine checks it as, so a type the
// converter cannot check fails here; a void pointer holds lasting bytes of any kind, or what its
// class narrows that to.
struct PointerMember {
    const ClassTypeEntry* entry;
    const EditableInfo* info;
};

std::vector<PointerMember> PointerMembers()
{
    std::vector<PointerMember> members;
    std::set<std::pair<DWORD, DWORD>> seen; // name key and place
    for (int i = 0; const ClassTypeEntry* entry = GObject::GetClassEntryAt(i); ++i)
        for (const EditableInfo* info = entry->pEditable; info && (info->Crc != 0 || info->Place != 0); ++info)
            if ((info->Type == EDITABLE_POINTER || info->Type == EDITABLE_POINTER_ARRAY) && (info->Flags & 0x11) &&
                seen.insert({info->Crc, info->Place}).second)
                members.push_back(PointerMember{entry, info});
    return members;
}

// A file of a row: its name in the data folder and its bytes.
typedef std::vector<std::pair<std::string, zelbytes::Bytes>> RowFiles;

struct PointerShape {
    const char* name;
    // The files of the row, the first loaded; valid: the twin's. None where the shape does not
    // apply to the member.
    RowFiles (*make)(const std::string& stem, const PointerMember& member, bool valid);
    bool unfixed;                 // refused by the check of words no fixup makes, which names the member as well
    bool valuesElsewhere;         // the values lie in the second file, which the refusal names
    const char* writes = " set "; // what the refusal says the values do to the member
    int loading = -1;             // the file whose load meets the values elsewhere, which the refusal names too
    // Refused for another record's member first, which the value is also a word of; no twin loads.
    const char* other = nullptr;
};

const uint32_t kStrayWord = 0x41414140;
const char* const kHolder = "Holder";

bool KeepsBlocks(const PointerMember& member) { return std::strstr(member.info->TypeName, "CEmbeddedFillData"); }

// The member's value: a block in the segment, or (for a valid twin where the member keeps none) 0.
uint32_t Target(zelbytes::Block& block, const PointerMember& member, bool valid, int segment)
{
    if (valid && !KeepsBlocks(member))
        return 0;
    return block.Embedded("GZelProbeObject", nullptr, segment);
}

// A preset of the member's class whose one value (of kind) goes to the member: returns the
// place of the value's word.
uint32_t HolderPreset(zelbytes::Block& block, const PointerMember& member, uint8_t kind)
{
    const uint32_t where =
        block.Preset(member.entry->Name, kHolder, zelbytes::Run(zelbytes::Value(member.info->Crc, kind, 0)));
    return where + 24 + 8;
}

template <uint8_t Kind> RowFiles OwnTemporary(const std::string& stem, const PointerMember& member, bool valid)
{
    zelbytes::Block block;
    const uint32_t field = HolderPreset(block, member, Kind);
    if (const uint32_t target = Target(block, member, valid, valid ? 0 : 1))
        block.Pointer(field, target);
    return {{stem + ".zel", block.File()}};
}

RowFiles LabelIntoTemporary(const std::string& stem, const PointerMember& member, bool valid)
{
    zelbytes::Block block;
    const uint32_t field = HolderPreset(block, member, FILLDATA_ZEL_POINTER);
    if (const uint32_t target = Target(block, member, valid, valid ? 0 : 1)) {
        block.Export("PointerTableTarget", target);
        block.Word(field, zelbytes::Key("PointerTableTarget"));
    }
    return {{stem + ".zel", block.File()}};
}

// The outer file exports the target and loads the inner one, whose value imports it.
RowFiles EnclosingTemporary(const std::string& stem, const PointerMember& member, bool valid)
{
    zelbytes::Block outer, inner;
    const uint32_t target = Target(outer, member, valid, valid ? 0 : 1);
    if (target)
        outer.Export("PointerTableOuter", target);
    outer.Load((stem + "_inner.zel").c_str());
    const uint32_t field = HolderPreset(inner, member, FILLDATA_RAW);
    if (target)
        inner.Import("PointerTableOuter", field);
    return {{stem + ".zel", outer.File()}, {stem + "_inner.zel", inner.File()}};
}

RowFiles Unfixed(const std::string& stem, const PointerMember& member, bool valid)
{
    zelbytes::Block block;
    const uint32_t field = HolderPreset(block, member, FILLDATA_RAW);
    if (!valid)
        block.Word(field, kStrayWord);
    else if (const uint32_t target = Target(block, member, valid, 0))
        block.Pointer(field, target);
    return {{stem + ".zel", block.File()}};
}

// The first file loads the second, which exports a run no record of its own names, then the
// third, whose preset takes that run for its values.
RowFiles ImportedRun(const std::string& stem, const PointerMember& member, bool valid)
{
    zelbytes::Block loader, exporter, importer;
    loader.Load((stem + "_run.zel").c_str());
    loader.Load((stem + "_preset.zel").c_str());
    const uint32_t run = exporter.Add(0, zelbytes::Run(zelbytes::Value(member.info->Crc, FILLDATA_RAW, 0)));
    exporter.Export("PointerTableRun", run);
    if (!valid)
        exporter.Word(run + 8, kStrayWord);
    else if (const uint32_t target = Target(exporter, member, valid, 0))
        exporter.Pointer(run + 8, target);
    const uint32_t where = importer.Preset(member.entry->Name, kHolder, zelbytes::Bytes());
    importer.Import("PointerTableRun", where + 12);
    return {
        {stem + ".zel", loader.File()}, {stem + "_run.zel", exporter.File()}, {stem + "_preset.zel", importer.File()}};
}

// A block no record makes an object of while the file loads: an event, playback or a peer may
// make one from it at any time later.
RowFiles Template(const std::string& stem, const PointerMember& member, bool valid)
{
    zelbytes::Block block;
    const uint32_t where =
        block.FillRecord("CEmbeddedFillData", member.entry->Name, kHolder,
                         zelbytes::Run(zelbytes::Value(member.info->Crc, FILLDATA_RAW, 0)), zelbytes::Bytes(4, 0));
    if (const uint32_t target = Target(block, member, valid, valid ? 0 : 1))
        block.Pointer(where + 20 + 8, target);
    return {{stem + ".zel", block.File()}};
}

// A mesh with one sub-mesh of one buffer, whose descriptor lies where its data pointer is the
// word at field.
void MeshOver(zelbytes::Block& block, uint32_t field)
{
    zelbytes::Bytes mesh(48, 0); // the base mesh's fields, none set
    for (uint32_t word : {0x3F800000u, 0x3F800000u, 0u, 0u, 0u, 1u, 0u})
        zelbytes::AppendWord(mesh, word); // its scale, attach points, collision data, one sub-mesh
    const uint32_t where = block.Record("CRendPCXMesh", mesh);
    zelbytes::Bytes sub;
    for (uint32_t word : {0u, 0u, 0x10000u, 0u, 0u}) // no materials, one buffer
        zelbytes::AppendWord(sub, word);
    const uint32_t subs = block.Add(0, sub);
    block.Pointer(where + 76, subs);
    block.Pointer(subs + 16, field - 16);
}

// A mesh built after the preset, whose one sub-mesh's buffer descriptor is laid over the preset's
// value: the value word is also the descriptor's buffer data pointer, which leads into the
// temporary segment, where the format places buffer data. The values lie apart from the preset,
// so that the descriptor lies clear of every record, as a mesh's parts must.
RowFiles UnderMeshDescriptor(const std::string& stem, const PointerMember& member, bool valid)
{
    zelbytes::Block block;
    const uint32_t where = block.Preset(member.entry->Name, kHolder, zelbytes::Bytes());
    block.Add(0, zelbytes::Bytes(16, 0));
    const uint32_t run = block.Add(0, zelbytes::Run(zelbytes::Value(member.info->Crc, FILLDATA_RAW, 0)));
    block.Pointer(where + 12, run);
    const uint32_t field = run + 8;
    if (const uint32_t target = valid ? Target(block, member, valid, 0) : block.Add(1, zelbytes::Bytes(16, 0)))
        block.Pointer(field, target);
    MeshOver(block, field);
    return {{stem + ".zel", block.File()}};
}

// Whether the member holds a GZelProbeObject: a member of an object class it derives from, or a
// void pointer that states no rule.
bool HoldsProbeObject(const PointerMember& member)
{
    return member.info->HoldsObject && member.info->HoldsObject(GZelProbeObject::ClassId);
}

// A preset whose embedded value makes a GZelProbeObject for the member (the twin's for no member,
// but for one that holds such an object); none refused where the member holds one.
RowFiles EmbeddedChild(const std::string& stem, const PointerMember& member, bool valid)
{
    if (HoldsProbeObject(member) && !valid)
        return {};
    zelbytes::Block block;
    const uint32_t key = valid && !HoldsProbeObject(member) ? FILLDATA_UNSTORED_CHILD : member.info->Crc;
    const uint32_t where =
        block.Preset(member.entry->Name, kHolder, zelbytes::Run(zelbytes::Value(key, FILLDATA_EMBEDDED_GOBJECT, 0)));
    block.Pointer(where + 24 + 8, block.Embedded("GZelProbeObject", nullptr));
    return {{stem + ".zel", block.File()}};
}

// The engine's own symbols: a published render resource, and a record type's name, whose entry
// holds its constructor.
const char* const kEngineSymbols[] = {"RendNull", "CSprite"};

// The first of them the member's rule takes (or refuses), null where none is.
const char* EngineSymbol(const PointerMember& member, bool takes)
{
    for (const char* label : kEngineSymbols) {
        const HashEntry* entry = CZelFixupManager::GetHashEntry(zelbytes::Key(label));
        if (entry && entry->value && (member.info->Holds && member.info->Holds(entry->value)) == takes)
            return label;
    }
    return nullptr;
}

// A label naming an engine symbol the member may not hold (the twin's: one it holds, or none).
RowFiles EngineSymbolLabel(const std::string& stem, const PointerMember& member, bool valid)
{
    const char* label = EngineSymbol(member, valid);
    if (!valid && !label)
        return {};
    zelbytes::Block block;
    block.Word(HolderPreset(block, member, FILLDATA_ZEL_POINTER), label ? zelbytes::Key(label) : 0);
    return {{stem + ".zel", block.File()}};
}

// Text up to the data segment's last byte, with no zero after it (the twin's ends in one, for a
// member that holds text). A void pointer that states no rule holds such bytes as any others.
RowFiles UnterminatedText(const std::string& stem, const PointerMember& member, bool valid)
{
    if (member.info->Holds == LoadedPointer::RuleOf<void*>())
        return {};
    zelbytes::Block block;
    const uint32_t field = HolderPreset(block, member, FILLDATA_RAW);
    const bool text = *member.info->PointeeType == typeid(char);
    if (!valid || text) {
        zelbytes::Bytes letters = {'a', 'b', 'c'};
        if (valid)
            letters.push_back(0);
        block.Pointer(field, block.Add(0, letters));
    } else if (const uint32_t target = Target(block, member, valid, 0)) {
        block.Pointer(field, target);
    }
    return {{stem + ".zel", block.File()}};
}

void WriteRow(const RowFiles& files);

// A label naming a particle definition the file lists, a record of plain data with no table of
// functions, for a member whose rule refuses it (the twin's names nothing); none where it holds it.
RowFiles DefinitionLabel(const std::string& stem, const PointerMember& member, bool valid)
{
    zelbytes::Block block;
    const uint32_t definition = block.Add(0, zelbytes::Bytes(156, 0));
    block.Type(zelbytes::Key("ParticleDef"), definition);
    block.Export("PointerTableDefinition", definition);
    if (!valid) {
        CZelFile file; // what the member's rule says of a definition as loaded
        const zelbytes::Bytes probe = block.File();
        WriteRow({{stem + "_probe.zel", probe}});
        EXPECT_EQ(file.Load((stem + "_probe.zel").c_str()), 0);
        if (member.info->Holds &&
            member.info->Holds(CZelFixupManager::GetAddress(zelbytes::Key("PointerTableDefinition"))))
            return {};
    }
    block.Word(HolderPreset(block, member, FILLDATA_ZEL_POINTER), valid ? 0 : zelbytes::Key("PointerTableDefinition"));
    return {{stem + ".zel", block.File()}};
}

const PointerShape kRuleShapes[] = {
    {"embedded", EmbeddedChild, false, false, " embed an object of class GZelProbeObject in "},
    {"engine_symbol", EngineSymbolLabel, false, false},
    {"text", UnterminatedText, false, false},
    {"definition", DefinitionLabel, false, false},
};

// The type a member leads to as its class writes it for the converter ("const char*": "char"),
// and as the engine declares it, without a namespace ("rhu::CAnimTable": "CAnimTable").
std::string WrittenPointee(const char* typeName)
{
    std::string type = typeName;
    for (size_t at; (at = type.find("const")) != std::string::npos;)
        type.erase(at, 5);
    type.erase(std::remove_if(type.begin(), type.end(), [](char c) { return c == ' ' || c == '*'; }), type.end());
    return type;
}

std::string DeclaredPointee(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string text = status == 0 ? name : type.name();
    std::free(name);
    const size_t scope = text.rfind("::");
    return scope == std::string::npos ? text : text.substr(scope + 2);
}

const PointerShape kPointerShapes[] = {
    {"kind0", OwnTemporary<FILLDATA_RAW>, false, false},
    {"kind2", OwnTemporary<FILLDATA_SAVED_EMBEDDED_GOBJECT>, false, false},
    {"kind3", OwnTemporary<3>, false, false},
    {"kind4", OwnTemporary<FILLDATA_EMBEDDED_POINTER>, false, false},
    {"kind8", LabelIntoTemporary, false, false},
    {"enclosing", EnclosingTemporary, false, true},
    {"unfixed", Unfixed, true, false},
    {"imported_run", ImportedRun, false, true, " set ", 2},
    {"mesh", UnderMeshDescriptor, false, false, " set ", -1, " stores in pSubs[0].pBuffers[0].pData "},
    {"template", Template, false, false},
};

void WriteRow(const RowFiles& files)
{
    std::filesystem::create_directories(
        std::filesystem::path(std::string(ZEL_FIXTURE_DIR) + "/" + files[0].first).parent_path());
    for (const auto& file : files)
        mgfuzz::WriteWholeFile(std::string(ZEL_FIXTURE_DIR) + "/" + file.first,
                               mgfuzz::Bytes(file.second.begin(), file.second.end()));
}

// The table runs in shards of its members, each a case of its own that ctest runs beside the others.
const int kPointerMemberShards = 4;

class PointerMemberShard : public ::testing::TestWithParam<int> {};

TEST_P(PointerMemberShard, EveryPointerMemberTakesFromLoadedDataOnlyWhatItMayKeep)
{
    CZelFile::LoadChunkCategories(0x11);
    GObject::InitEditableInfo();
    const std::vector<PointerMember> all = PointerMembers();
    ASSERT_GT(all.size(), 20u);
    std::vector<PointerMember> members;
    for (size_t m = size_t(GetParam()); m < all.size(); m += kPointerMemberShards)
        members.push_back(all[m]);
    char holder[16]; // the file keeps no text of a label it does not export
    std::snprintf(holder, sizeof holder, "0x%08lX", (unsigned long)zelbytes::Key(kHolder));
    const std::string folder = "pointers" + std::to_string(getpid());
    std::vector<std::string> twins;
    std::set<std::pair<LoadedPointer::Rule, LoadedPointer::ObjectRule>> rules;
    int row = 0;
    for (const PointerMember& member : members) {
        // A member whose declared text names a pointer is one in C++ too, or it would have no rule.
        EXPECT_NE(member.info->Holds, nullptr) << member.entry->Name << "." << member.info->Name;
        ASSERT_NE(member.info->PointeeType, nullptr) << member.entry->Name << "." << member.info->Name;
        EXPECT_EQ(WrittenPointee(member.info->TypeName), DeclaredPointee(*member.info->PointeeType))
            << member.entry->Name << "." << member.info->Name;
        std::vector<const PointerShape*> shapes;
        for (const PointerShape& shape : kPointerShapes)
            shapes.push_back(&shape);
        if (rules.insert({member.info->Holds, member.info->HoldsObject}).second)
            for (const PointerShape& shape : kRuleShapes)
                shapes.push_back(&shape);
        // A void pointer that states no rule takes a child of any class, which the loads of the
        // twins take too.
        if (HoldsProbeObject(member) && member.info->Holds == LoadedPointer::RuleOf<void*>()) {
            const std::string stem = folder + "/" + std::to_string(row++) + "_embedded_void";
            WriteRow(EmbeddedChild(stem, member, true));
            twins.push_back(stem + ".zel");
        }
        for (const PointerShape* each : shapes) {
            const PointerShape& shape = *each;
            const std::string stem = folder + "/" + std::to_string(row++) + "_" + shape.name;
            const RowFiles refused = shape.make(stem, member, false);
            if (refused.empty())
                continue;
            WriteRow(refused);
            if (!shape.other) {
                WriteRow(shape.make(stem + "_twin", member, true));
                twins.push_back(stem + "_twin.zel");
            }
            std::string output;
            const int status = LoadCapturingOutput(refused[0].first, output);
            const std::string& named = shape.valuesElsewhere ? refused[1].first : refused.back().first;
            const std::string what =
                std::string(member.entry->Name) + "." + member.info->Name + " (" + shape.name + ", " + stem + ")";
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << what << ": status " << status << "\n"
                                                                       << output;
            const std::string object = std::string(member.entry->Name) + " " + holder;
            const std::string expected = shape.unfixed
                                             ? object + " stores a pointer in " + member.info->Name
                                             : "the field values of " + object + shape.writes + member.info->Name;
            EXPECT_NE(output.find(shape.other ? shape.other : "Cannot load " + named + ": " + expected),
                      std::string::npos)
                << what << "\n"
                << output;
            if (shape.loading >= 0) {
                EXPECT_NE(output.find("; met while loading " + refused[shape.loading].first), std::string::npos)
                    << what << "\n"
                    << output;
            }
        }
    }
    // The twins all load here, one after the other, each file's objects gone before the file.
    for (const std::string& twin : twins) {
        SCOPED_TRACE(twin);
        CZelFile file;
        EXPECT_EQ(file.Load(twin.c_str()), 0);
        GObject::DestroyObjects();
    }
    std::filesystem::remove_all(std::string(ZEL_FIXTURE_DIR) + "/" + folder);
}

INSTANTIATE_TEST_SUITE_P(Members, PointerMemberShard, ::testing::Range(0, kPointerMemberShards));

// A mesh writes into its parts once built (it lets go of its buffers' data, which the format
// places in the temporary segment): a mesh whose buffer descriptor is laid over another record
// (a particle stage, whose next-stage pointer is the descriptor's data pointer) is refused naming
// the mesh and the member. Where the stage's pointer leads into the temporary segment, the stage,
// listed first, is refused for it first.
TEST(ZelDamagedFiles, AMeshDescriptorLaidOverAnotherRecordIsRefused)
{
    CZelFile::LoadChunkCategories(0x11);
    GObject::InitEditableInfo();
    const std::string folder = "meshover" + std::to_string(getpid());
    for (int segment : {1, 0}) {
        zelbytes::Block block;
        block.Add(0, zelbytes::Bytes(16, 0)); // a pointer to place 0 would be null
        const uint32_t next = block.Add(segment, zelbytes::Bytes(156, 0));
        block.Type(zelbytes::Key("ParticleDef"), next);
        const uint32_t stage = block.Add(0, zelbytes::Bytes(156, 0));
        block.Type(zelbytes::Key("ParticleDef"), stage);
        block.Pointer(stage + 152, next);
        MeshOver(block, stage + 152);
        const std::string name = folder + (segment ? "/temporary.zel" : "/data.zel");
        WriteRow({{name, block.File()}});
        std::string output;
        const int status = LoadCapturingOutput(name, output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << name << ": status " << status << "\n" << output;
        char refusal[200];
        if (segment)
            std::snprintf(refusal, sizeof refusal,
                          "Cannot load %s: the pointer at %08lX in ParticleDef at %08lX leads into the temporary "
                          "segment",
                          name.c_str(), (unsigned long)(stage + 152), (unsigned long)stage);
        else
            std::snprintf(refusal, sizeof refusal, "Cannot load %s: CRendPCXMesh at %08lX stores in pSubs[0].pBuffers ",
                          name.c_str(), (unsigned long)(stage + 156));
        EXPECT_NE(output.find(refusal), std::string::npos) << output;
    }
    std::filesystem::remove_all(std::string(ZEL_FIXTURE_DIR) + "/" + folder);
}

// A creation record's object is made once every record of its block is built, in the order the
// block lists the creation records: a member naming a record the block lists after the creation
// record is judged as the object will follow it. A chain light whose next light is a block listed
// after it loads; one whose next light is a record of another kind listed after it is refused,
// naming the file, the object and the member, before its constructor follows the member.
TEST(ZelDamagedFiles, AnObjectsMemberNamingARecordListedLaterIsJudgedBeforeTheObjectIsMade)
{
    CZelFile::LoadChunkCategories(0x11);
    GObject::InitEditableInfo();
    const std::string folder = "later" + std::to_string(getpid());
    for (bool valid : {true, false}) {
        zelbytes::Block block;
        block.Add(0, zelbytes::Bytes(16, 0)); // a pointer to place 0 would be null
        const uint32_t chain = block.Preset(
            "GChainLight", "Chain", zelbytes::Run(zelbytes::Value(zelbytes::Key("pLinkData"), FILLDATA_RAW, 0)));
        const uint32_t next =
            valid ? block.Embedded("GChainLight", "Next") : block.Record("CZelProbe", zelbytes::Bytes(16, 0));
        block.Pointer(chain + 24 + 8, next);
        const std::string name = folder + (valid ? "/block.zel" : "/probe.zel");
        WriteRow({{name, block.File()}});
        std::string output;
        const int status = LoadCapturingOutput(name, output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (valid ? 0 : 3))
            << name << ": status " << status << "\n"
            << output;
        if (!valid) {
            EXPECT_TRUE(output.find("Cannot load " + name + ": the field values of GChainLight ") !=
                            std::string::npos &&
                        output.find(" set pLinkData to ") != std::string::npos)
                << output;
        }
    }
    std::filesystem::remove_all(std::string(ZEL_FIXTURE_DIR) + "/" + folder);
}

// Playback writes each message's recipient and handle words and reads its header long after
// the file has loaded: a script whose list leads outside its messages, or outside what the
// file keeps once loaded, is refused naming the file, the script and (for a word of the list)
// the member.
TEST(ZelDamagedFiles, RecordedScriptsLeadingOutsideTheirMessagesAreRefused)
{
    CZelFile::LoadChunkCategories(0x11);
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"header_past_the_segment", "CRecordedScript Broken stores in Data[1] "},
        {"message_in_temporary_segment",
         "the pointer at 00000054 in CRecordedScript Broken leads into the temporary segment of "
         "scripts/message_in_temporary_segment.zel"},
        {"message_past_the_segment", "message 1 of CRecordedScript Broken runs past the end of its segment"},
        {"message_over_a_record", "message 1 of CRecordedScript Broken overlaps a record"},
        {"handle_past_the_message", "message 1 of CRecordedScript Broken has a handle offset that leads outside"},
        {"handle_into_the_header", "message 1 of CRecordedScript Broken has a handle offset that leads outside"},
        // A type the engine does not know is its header alone.
        {"handle_in_an_unknown_message", "message 1 of CRecordedScript Broken has a handle offset that leads outside"},
        {"level_name_without_end", "CRecordedScript Broken stores in Data[1].pLevelName "},
        {"script_in_temporary_segment", "the message list of CRecordedScript Broken lies in the temporary segment"},
        {"list_without_end", "CRecordedScript Broken stores in Data a list of pointers that no null word ends"},
    };
    for (const auto& c : cases)
        ExpectRefused(std::string("scripts/") + c.name + ".zel", c.message);
}

} // namespace
