// Loads levels of P presets that each embed one shared block of N field values, at two sizes, N
// and P ten times larger in the second, and prints each load's time beside the file's size: the
// check that creation from a preset stays inside loaded data and comes to an end walks the
// shared block once for all presets, so the time grows as the file does (ten times), not as
// P x N (a hundred times). The block is of a class the engine does not register, as in a damaged
// file: creation then makes no object of it, and what the load does besides reading the file is
// checking the presets and making their objects.
//   zelbench/bin/bench_shared_block_load [RUNS [N P ...]]
#include "BenchStats.h"
#include "ZelBenchBytes.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <mg_win32.h>

#include "core/names/CCRC32.h"
#include "engine/object/GObject.h"
#include "engine/object/GPosRot.h"
#include "engine/zel/CZelFile.h"

namespace {

const DWORD kMemorySize[2] = {256u * 1024u * 1024u, 0};
const char* const kLevelName = "sharedblock.zel";

} // namespace

extern "C" const MG_RESOURCE MG_HOST_RESOURCES_SYMBOL[] = {
    {"MorvikMemorySize", "MorvikMemorySize", kMemorySize, sizeof kMemorySize},
    {nullptr, nullptr, nullptr, 0},
};

namespace {

using zelbench::Pairs;
using zelbench::Put;
using zelbench::PutChunk;

// One segment: the shared CEmbeddedFillData and its run of N values, then each preset
// (CPresetFillData: table pointer, class, label, values, player, handle) and its run of one
// embedded child stored in no field, which names the shared block. Every pointer is listed for
// relocation, every record typed.
void WriteLevel(const std::string& path, unsigned long values, unsigned long presets)
{
    std::vector<unsigned char> data;
    std::vector<std::pair<unsigned long, unsigned long>> types;
    std::vector<unsigned char> offs;
    std::vector<unsigned long> pointers;
    const unsigned long block = data.size();
    types.push_back({CCRC32::GetCRC("CEmbeddedFillData"), block});
    for (unsigned long word : {0ul, (unsigned long)CCRC32::GetCRC("GUnregisteredBenchClass"),
                               (unsigned long)CCRC32::GetCRC("Shared"), block + 20, 0ul})
        Put(data, word);
    pointers.push_back(block + 12);
    for (unsigned long v = 0; v < values; ++v) {
        Put(data, CCRC32::GetCRC("Value") + v);
        Put(data, 4); // length 4, element 0, a plain value
        Put(data, v);
    }
    Put(data, 0);
    for (unsigned long p = 0; p < presets; ++p) {
        const unsigned long preset = data.size();
        types.push_back({CCRC32::GetCRC("CPresetFillData"), preset});
        for (unsigned long word : {0ul, (unsigned long)GPosRot::ClassId, 0ul, preset + 24, 0ul, 0ul})
            Put(data, word);
        pointers.push_back(preset + 12);
        Put(data, 0xFFFFFFFF);
        Put(data, 4ul | 1ul << 24); // length 4, element 0, an embedded object
        Put(data, block);
        pointers.push_back(preset + 32);
        Put(data, 0);
    }
    Put(offs, pointers.size());
    for (unsigned long at : pointers)
        Put(offs, at);
    std::vector<unsigned char> chunks = {'P', 'C', 'X', ' '};
    PutChunk(chunks, "TYPE", Pairs(types));
    PutChunk(chunks, "HNDL", Pairs({}));
    PutChunk(chunks, "OFFS", offs);
    PutChunk(chunks, "PUBL", Pairs({}));
    PutChunk(chunks, "EXTN", Pairs({}));
    PutChunk(chunks, "DATA", data);
    std::vector<unsigned char> top = {'Z', 'E', 'L', '2'};
    PutChunk(top, "LIST", chunks);
    std::vector<unsigned char> file;
    PutChunk(file, "RIFF", top);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// Processor time of the loading thread (the machine may be busy with other work), with the
// output silenced: creation says once per preset that it skips the shared block's object.
template <class F> double TimeQuietly(F&& run)
{
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    const double seconds = ThreadTimeOnce(run);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? atoi(argv[1]) : 5;
    std::vector<std::pair<unsigned long, unsigned long>> sizes;
    for (int i = 2; i + 1 < argc; i += 2)
        sizes.push_back({strtoul(argv[i], nullptr, 10), strtoul(argv[i + 1], nullptr, 10)});
    if (sizes.empty())
        sizes = {{10000, 100}, {100000, 1000}};
    if (runs < 1 || argc % 2 == 1) {
        std::fprintf(stderr, "usage: bench_shared_block_load [runs [values presets ...]]\n");
        return 1;
    }
    CZelFile::LoadChunkCategories(0x11);
    GObject::InitEditableInfo();
    const std::string path = std::string(ZEL_BENCH_DATA) + "/" + kLevelName;
    std::printf("levels of P presets of GPosRot each embedding one shared block of N values; %d runs each;\n"
                "processor time of the loading thread in seconds, and per megabyte of file\n\n",
                runs);
    std::printf("%8s %8s %10s %8s %8s %8s %10s %12s\n", "N", "P", "file bytes", "min", "median", "max", "s per MB",
                "growth/size");
    double firstPerByte = 0;
    for (const auto& size : sizes) {
        WriteLevel(path, size.first, size.second);
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        const double bytes = double(file.tellg());
        BenchTimes load;
        for (int run = 0; run < runs; ++run) {
            CZelFile* level = new CZelFile;
            load.Add(TimeQuietly([&] { level->Load(kLevelName); }));
            delete level; // unloading is not timed
            GObject::DestroyObjects();
        }
        const double perByte = load.Median() / bytes;
        if (firstPerByte == 0)
            firstPerByte = perByte;
        // 1 where the time grows as the file does; N / N0 where it grows as P x N.
        std::printf("%8lu %8lu %10.0f %8.3f %8.3f %8.3f %10.3f %12.2f\n", size.first, size.second, bytes, load.Min(),
                    load.Median(), load.Max(), perByte * 1e6, perByte / firstPerByte);
    }
    return 0;
}
