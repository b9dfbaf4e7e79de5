// Loads levels whose presets each embed one shared block of field values, at two sizes ten
// times apart, and prints each load's time beside the file's size. The check that creation from
// a preset stays inside loaded data and comes to an end walks the shared block once for all
// presets, so the time grows as the file does (ten times), not as presets x values (a hundred
// times). The block is of a class the engine does not register, as in a damaged file: creation
// then makes no object of it, and what the load does besides reading the file is checking the
// presets and making their objects. Three shapes:
//   shared      P presets of GPosRot in one file, each embedding the block of N values;
//   defaults    the same with empty class defaults of GPosRot before each preset, which change
//               what the objects of every class derived from it are made of;
//   parts       a level loading F part files, each holding empty defaults of GPosRot and one
//               preset embedding the master file's block of N values, which it imports.
// The last two are timed beside the same files without the defaults, in the same run: the
// defaults must cost little, not a walk of the block each.
//   zelbench/bin/bench_shared_block_load [RUNS [N P ...]]   (sizes given: the first shape only)
#include "ZelBenchLoad.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <mg_win32.h>

#include "core/names/CCRC32.h"
#include "engine/object/GObject.h"
#include "engine/object/GPosRot.h"
#include "engine/zel/CZelFile.h"

namespace {

const DWORD kMemorySize[2] = {256u * 1024u * 1024u, 0};
const char* const kLevelName = "sharedblock.zel";
const char* const kMasterName = "sharedmaster.zel";

} // namespace

extern "C" const MG_RESOURCE MG_HOST_RESOURCES_SYMBOL[] = {
    {"MorvikMemorySize", "MorvikMemorySize", kMemorySize, sizeof kMemorySize},
    {nullptr, nullptr, nullptr, 0},
};

namespace {

using zelbench::PackedBlock;
using zelbench::TimeQuietly;
using zelbench::WriteFile;

unsigned long Key(const char* name) { return CCRC32::GetCRC(name); }

// The shared CEmbeddedFillData and its run of N values, which follows it.
unsigned long SharedBlock(PackedBlock& b, unsigned long values)
{
    const unsigned long block =
        b.FillRecord(Key("CEmbeddedFillData"), Key("GUnregisteredBenchClass"), Key("Shared"), 1);
    for (unsigned long v = 0; v < values; ++v) {
        b.Word(Key("Value") + v);
        b.Word(4); // length 4, element 0, a plain value
        b.Word(v);
    }
    b.Word(0);
    return block;
}

// A preset of GPosRot whose run is one embedded child stored in no field, naming the block at
// that place or, imported, the block the master file exports as "Shared".
void Preset(PackedBlock& b, unsigned long block, bool imported = false)
{
    b.FillRecord(Key("CPresetFillData"), GPosRot::ClassId, 0, 2);
    b.Word(0xFFFFFFFF);
    b.Word(4ul | 1ul << 24); // length 4, element 0, an embedded object
    if (imported)
        b.Import(Key("Shared"));
    else
        b.Pointer(block);
    b.Word(0);
}

// Class defaults of GPosRot with no values.
void EmptyDefaults(PackedBlock& b)
{
    b.FillRecord(Key("CDefaultFillData"), GPosRot::ClassId, 0, 0);
    b.Word(0);
}

void WriteShared(unsigned long values, unsigned long presets, bool defaults)
{
    std::vector<PackedBlock> blocks(1);
    const unsigned long block = SharedBlock(blocks[0], values);
    for (unsigned long p = 0; p < presets; ++p) {
        if (defaults)
            EmptyDefaults(blocks[0]);
        Preset(blocks[0], block);
    }
    WriteFile(kLevelName, blocks);
}

void WriteParts(unsigned long values, unsigned long parts, bool defaults)
{
    std::vector<PackedBlock> master(1), level(1);
    master[0].Export(Key("Shared"), SharedBlock(master[0], values));
    WriteFile(kMasterName, master);
    for (unsigned long f = 0; f < parts; ++f) {
        const std::string name = "sharedpart" + std::to_string(f) + ".zel";
        level[0].Record(Key("CZelLoad"));
        level[0].Word(0);
        level[0].Word(0);
        level[0].Text(name.c_str());
        std::vector<PackedBlock> part(1);
        if (defaults)
            EmptyDefaults(part[0]);
        Preset(part[0], 0, true);
        WriteFile(name, part);
    }
    WriteFile(kLevelName, level);
}

// The median time of loading the level RUNS times, after the master file when there is one.
double MedianLoad(int runs, bool master)
{
    CZelFile* masterFile = nullptr;
    if (master) {
        masterFile = new CZelFile;
        masterFile->Load(kMasterName);
    }
    BenchTimes load;
    for (int run = 0; run < runs; ++run) {
        CZelFile* level = new CZelFile;
        load.Add(TimeQuietly([&] { level->Load(kLevelName); }));
        delete level; // unloading is not timed
        GObject::DestroyObjects();
    }
    delete masterFile;
    return load.Median();
}

double FileBytes(const char* name)
{
    return double(std::ifstream(std::string(ZEL_BENCH_DATA) + "/" + name, std::ios::binary | std::ios::ate).tellg());
}

typedef std::pair<unsigned long, unsigned long> Size;

void RunShared(int runs, const std::vector<Size>& sizes)
{
    std::printf("shared: P presets of GPosRot each embedding one shared block of N values\n");
    std::printf("%8s %8s %10s %10s %10s %12s\n", "N", "P", "file bytes", "median s", "s per MB", "growth/size");
    double firstPerByte = 0;
    for (const Size& size : sizes) {
        WriteShared(size.first, size.second, false);
        const double bytes = FileBytes(kLevelName);
        const double perByte = MedianLoad(runs, false) / bytes;
        firstPerByte = firstPerByte ? firstPerByte : perByte;
        // 1 where the time grows as the file does; N / N0 where it grows as P x N.
        std::printf("%8lu %8lu %10.0f %10.3f %10.3f %12.2f\n", size.first, size.second, bytes, perByte * bytes,
                    perByte * 1e6, perByte / firstPerByte);
    }
}

// A shape timed with its defaults and without them, at each size.
void RunWithDefaults(const char* title, const char* counted, int runs, const std::vector<Size>& sizes,
                     void (*write)(unsigned long, unsigned long, bool), bool master)
{
    std::printf("\n%s\n", title);
    std::printf("%8s %8s %12s %10s %12s %10s %12s\n", "N", counted, "level bytes", "with s", "without s", "with/out",
                "growth/size");
    double firstPerByte = 0;
    for (const Size& size : sizes) {
        write(size.first, size.second, false);
        const double without = MedianLoad(runs, master);
        write(size.first, size.second, true);
        const double with = MedianLoad(runs, master);
        // The data a load reads: the level and, for parts, the master's block and the parts.
        double bytes = FileBytes(kLevelName);
        if (master) {
            bytes += FileBytes(kMasterName);
            for (unsigned long f = 0; f < size.second; ++f)
                bytes += FileBytes(("sharedpart" + std::to_string(f) + ".zel").c_str());
        }
        const double perByte = with / bytes;
        firstPerByte = firstPerByte ? firstPerByte : perByte;
        std::printf("%8lu %8lu %12.0f %10.3f %12.3f %10.2f %12.2f\n", size.first, size.second, bytes, with, without,
                    with / without, perByte / firstPerByte);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? atoi(argv[1]) : 5;
    std::vector<Size> sizes;
    for (int i = 2; i + 1 < argc; i += 2)
        sizes.push_back({strtoul(argv[i], nullptr, 10), strtoul(argv[i + 1], nullptr, 10)});
    if (runs < 1 || argc % 2 == 1) {
        std::fprintf(stderr, "usage: bench_shared_block_load [runs [values presets ...]]\n");
        return 1;
    }
    CZelFile::LoadChunkCategories(0x11);
    GObject::InitEditableInfo();
    std::printf("processor time of the loading thread, median of %d runs; growth/size is the time per byte "
                "against the first size's (1: in proportion to the data)\n\n",
                runs);
    if (!sizes.empty()) {
        RunShared(runs, sizes);
        return 0;
    }
    RunShared(runs, {{10000, 100}, {100000, 1000}});
    RunWithDefaults("defaults: P presets of GPosRot each embedding one block of N values, after empty defaults "
                    "of GPosRot each",
                    "P", runs, {{3000, 1000}, {30000, 10000}}, WriteShared, false);
    RunWithDefaults("parts: a level of F part files, each with empty defaults of GPosRot and a preset embedding "
                    "the master's block of N values",
                    "F", runs, {{2000, 30}, {20000, 300}}, WriteParts, true);
    return 0;
}
