// What the benchmarks that load packed files of their own share: writing a file of blocks into
// their data folder, and timing a load with the lines the loader prints silenced.
#pragma once

#include "BenchStats.h"
#include "ZelBenchBytes.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zelbench {

inline void WriteFile(const std::string& name, const std::vector<PackedBlock>& blocks)
{
    const std::vector<unsigned char> bytes = PackedFile(blocks);
    std::ofstream(std::string(ZEL_BENCH_DATA) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Processor time of the loading thread (the machine may be busy with other work), with the
// output silenced: records say what they skip, once per record.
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

} // namespace zelbench
