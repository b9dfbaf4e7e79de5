// Loads one file of B blocks and a level of F small files, each at two sizes ten times apart,
// and prints each load's time beside what it loads: every block and every file holds records the
// loader builds, and each record asks which loaded file holds the data it points into. The time
// grows as the blocks and files do (ten times), not as their square (a hundred times).
//   blocks  one file of B platform blocks, each holding one embedded creation record and its run;
//   files   a level of F load records, each loading a file of its own that holds one such record.
//   zelbench/bin/bench_many_files_load [RUNS]
#include "ZelBenchLoad.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <mg_win32.h>

#include "core/names/CCRC32.h"
#include "engine/object/GObject.h"
#include "engine/zel/CZelFile.h"

namespace {

const DWORD kMemorySize[2] = {512u * 1024u * 1024u, 0};
const char* const kLevelName = "manyfiles.zel";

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

// A block of a class the engine does not register, with a run of one value: its record checks
// that its run lies in loaded data and makes nothing.
PackedBlock Embedded(unsigned long n)
{
    PackedBlock b;
    b.FillRecord(Key("CEmbeddedFillData"), Key("GUnregisteredBenchClass"), Key("Block") + n, 1);
    b.Word(Key("Value"));
    b.Word(4); // length 4, element 0, a plain value
    b.Word(n);
    b.Word(0);
    return b;
}

void WriteBlocks(unsigned long blocks)
{
    std::vector<PackedBlock> file;
    for (unsigned long n = 0; n < blocks; ++n)
        file.push_back(Embedded(n));
    WriteFile(kLevelName, file);
}

void WriteFiles(unsigned long files)
{
    std::vector<PackedBlock> level(1);
    for (unsigned long f = 0; f < files; ++f) {
        const std::string name = "smallfile" + std::to_string(f) + ".zel";
        level[0].Record(Key("CZelLoad"));
        level[0].Word(0);
        level[0].Word(0);
        level[0].Text(name.c_str());
        WriteFile(name, {Embedded(f)});
    }
    WriteFile(kLevelName, level);
}

void Run(const char* title, const char* counted, int runs, const unsigned long (&sizes)[2],
         void (*write)(unsigned long))
{
    std::printf("\n%s\n%8s %10s %10s %10s %12s %10s %12s\n", title, counted, "min s", "median s", "max s", "us per one",
                "unload s", "growth");
    double first = 0;
    for (unsigned long size : sizes) {
        write(size);
        BenchTimes load, unload;
        for (int run = 0; run < runs; ++run) {
            CZelFile* level = new CZelFile;
            load.Add(TimeQuietly([&] { level->Load(kLevelName); }));
            unload.Add(TimeQuietly([&] { delete level; }));
        }
        const double perOne = load.Median() / double(size);
        first = first ? first : perOne;
        // 1 where the time grows as the count does; about 10 where it grows as its square.
        std::printf("%8lu %10.3f %10.3f %10.3f %12.1f %10.3f %12.2f\n", size, load.Min(), load.Median(), load.Max(),
                    perOne * 1e6, unload.Median(), perOne / first);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? atoi(argv[1]) : 5;
    if (runs < 1 || argc > 2) {
        std::fprintf(stderr, "usage: bench_many_files_load [runs]\n");
        return 1;
    }
    CZelFile::LoadChunkCategories(0x11);
    GObject::InitEditableInfo();
    std::printf("processor time of the loading thread, %d runs each; growth is the time per block or file "
                "against the first size's (1: in proportion)\n",
                runs);
    Run("blocks: one file of B platform blocks, each holding one record", "B", runs, {10000, 100000}, WriteBlocks);
    Run("files: a level of F load records, each loading a small file of its own", "F", runs, {300, 3000}, WriteFiles);
    return 0;
}
