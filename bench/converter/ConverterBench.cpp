// Converter throughput, run by hand:
//   build/bin/converter_bench [repetitions [other-wexlorn]]   both parts
//   build/bin/converter_bench header                            the header reader alone
//   build/bin/converter_bench waiting [repetitions]             the waiting files alone (3 below)
//   build/bin/converter_bench peak [repetitions [other-wexlorn]]
//                                      the plain game of 3,000 levels converted again: peak memory
//                                      and open files, ours and the other build's
//   build/bin/converter_bench write FOLDER                      writes the scripts and stops: the
//                                      four folders converted below, and one script of 4 MB
// 1. Converts generated level scripts with the wexlorn program, several times each: a folder of
//    many small scripts (1 MB in all), single scripts of 1 MB and 2 MB (their times show
//    whether conversion is linear in size) and 16 levels of 256 KB, and prints MB/s and
//    statements/s. Given another build of wexlorn (an earlier version, say), runs it in turn with
//    ours on the same folders, checks that both write the same files, and prints its median and
//    the ratio of the medians (above 1: ours is slower).
//    Then levels of 1,000 and 4,000 LoadZel lines, each line loading a small packed file of its
//    own: the time per load line, and the larger level's time against the smaller one's (4: the
//    time grows in proportion to the loads; a walk that looked every load over for each load
//    would near 16).
//    Then games of 200, 1,000 and 3,000 levels and one master file, every file waiting for the
//    end of the run (each level's pointer names the master's texture, judged once it is written),
//    each against the same game whose files take their names at once: wall and processor time,
//    their ratios, and the time a level as the levels grow.
// 2. Reads the engine's preprocessed record header with the converter's header reader beside the
//    compiler checking the syntax of the same file, one process per reading on either side (this
//    program started again to read it), alternating; prints our speed as a multiple of the
//    compiler's (above 1: our reader is faster), and the reader's time in process for reference.
#include "BenchStats.h"
#include "converter/core/CTypeDatabase.h"
#include "converter/core/ChParser.h"
#include "converter/core/ConsoleOutput.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One level's worth of statements, numbered n: parameter blocks with every field kind (numbers,
// identifiers, name keys, strings, file names, arrays, players, labels, embedded blocks),
// derived blocks, a string, a binary, triggers and conditional text.
std::string Statements(int n)
{
    const std::string i = std::to_string(n);
    return "DefaultParams Base" + i + " GFoo { int Speed = " + i +
           "; float Size = 2.5; DWORD Mask = 0x10; long Count[2] = 7; unsigned long Flags = 3; "
           "id Kind = Walker; char* Name = \"Walker " +
           i + "\"; char* Model = model.bmp; CCRC32 Key = Walker" + i +
           "; player = 2; zellabel Tag = Chosen }\n"
           "EmbeddedParams Kid" +
           i + " GFoo { int A = " + i + "; float B[3] = 0.5 }\nLayoutParams Child" + i + " GFoo : Base" + i +
           " { int Speed = 5; embedded = Kid" + i + "; zellabel Tag }\nString Text" + i +
           " \"A line of text \\\"quoted\\\" number " + i + " that a menu might show\\n\"\nBinary Blob" + i +
           " blob.bin\nTrigger Action_" + std::to_string(n % 64) + " ESCAPE + SPACE onrelease = " + i +
           "\n#ifdef PCX\nMessage \"only on the PC\"\n#endif // platform\n";
}

const int kStatementsPerGroup = 9;

struct ScriptSet {
    std::string folder;
    size_t bytes = 0;
    size_t statements = 0;
};

// A folder of scripts of about `scriptBytes` each, `totalBytes` in all, with the files the
// statements name.
ScriptSet WriteScripts(const std::string& folder, size_t scriptBytes, size_t totalBytes)
{
    ScriptSet set;
    set.folder = folder;
    if (system(("mkdir -p '" + folder + "'").c_str()) != 0)
        exit(1);
    std::ofstream(folder + "/blob.bin", std::ios::binary) << std::string("binary data\0\1\2\3", 15);
    std::ofstream(folder + "/model.bmp", std::ios::binary) << "BM";
    int group = 0;
    for (int file = 0; set.bytes < totalBytes; ++file) {
        std::string text = "NoCompression\n";
        while (text.size() < scriptBytes && set.bytes + text.size() < totalBytes) {
            text += Statements(group++);
            set.statements += kStatementsPerGroup;
        }
        std::ofstream(folder + "/script" + std::to_string(file) + ".rhu", std::ios::binary) << text;
        set.bytes += text.size();
    }
    return set;
}

// The folders the conversion part measures, in its order.
std::vector<ScriptSet> WriteScriptFolders(const std::string& folder)
{
    return {WriteScripts(folder + "/many", 4096, 1 << 20), WriteScripts(folder + "/one1", 1 << 20, 1 << 20),
            WriteScripts(folder + "/one2", 2 << 20, 2 << 20), WriteScripts(folder + "/levels", 256 << 10, 4 << 20)};
}

// A level of `loads` LoadZel lines beside the master file, each line loading a packed file of its
// own: one part converted by `program`, copied for every line, so that only the level and the
// master file are scripts of the run.
ScriptSet WriteLoads(const std::string& folder, int loads, const std::string& program)
{
    ScriptSet set;
    set.folder = folder;
    if (system(("mkdir -p '" + folder + "'").c_str()) != 0)
        exit(1);
    std::ofstream(folder + "/part.rhu") << "String Part \"a part of the level\"\n";
    if (system(("cd '" + folder + "' && '" + program + "' > /dev/null 2>&1 && rm part.rhu").c_str()) != 0)
        exit(1);
    std::ofstream(folder + "/master.rhu") << "String Master \"the master file\"\n";
    std::string level;
    for (int n = 0; n < loads; ++n) {
        const std::string part = "part" + std::to_string(n) + ".zel";
        std::filesystem::copy_file(folder + "/part.zel", folder + "/" + part);
        level += "LoadZel " + part + "\n";
    }
    std::ofstream(folder + "/level.rhu") << level;
    set.bytes = level.size();
    set.statements = size_t(loads) + 1;
    return set;
}

std::string ConvertCommand(const ScriptSet& set, const std::string& program)
{
    // File names in scripts are found from the current folder. Warnings go with the rest of the
    // console text: printed, they would time the terminal.
    return "cd '" + set.folder + "' && '" + program + "' > /dev/null 2>&1";
}

void Convert(const std::string& command)
{
    const int status = system(command.c_str());
    if (status != 0) {
        printf("conversion failed with status %d\n", status);
        exit(1);
    }
}

// Keeps the files ours wrote aside, so that the other program's can be compared with them.
void CheckSameOutput(const ScriptSet& set, const std::string& ours, const std::string& other)
{
    const std::string folder = "'" + set.folder + "'";
    Convert(ConvertCommand(set, ours));
    if (system(("mkdir -p " + folder + "/ours && cp " + folder + "/*.zel " + folder + "/ours/").c_str()) != 0)
        exit(1);
    Convert(ConvertCommand(set, other));
    const std::string compare = "cd " + folder + " && for f in *.zel; do cmp -s \"$f\" \"ours/$f\" || exit 1; done";
    if (system(compare.c_str()) != 0) {
        printf("%s: the other converter writes different files\n", set.folder.c_str());
        exit(1);
    }
}

// The median time of ours, and of the other converter where one is given (0 without).
struct Medians {
    double ours;
    double other;
};

Medians BenchConversion(const char* name, const ScriptSet& set, int repetitions, const std::string& other)
{
    const std::string ours = ConvertCommand(set, MG_BINARY_DIR "/bin/wexlorn");
    const std::string peer = other.empty() ? std::string() : ConvertCommand(set, other);
    if (!other.empty())
        CheckSameOutput(set, MG_BINARY_DIR "/bin/wexlorn", other);
    BenchTimes times, peerTimes;
    // Alternating, so that a change of the machine's load falls on both sides.
    for (int run = 0; run < repetitions; ++run) {
        times.Add(TimeOnce([&] { Convert(ours); }));
        if (!peer.empty())
            peerTimes.Add(TimeOnce([&] { Convert(peer); }));
    }
    const double mb = set.bytes / 1048576.0;
    printf("%-22s %7.2f MB %8zu statements: %7.3f %7.3f %7.3f s, %6.2f MB/s, %8.0f statements/s\n", name, mb,
           set.statements, times.Min(), times.Median(), times.Max(), mb / times.Median(),
           set.statements / times.Median());
    if (!peerTimes.Empty())
        printf("%-22s other converter %7.3f s median, %6.2f MB/s; ratio %.2f\n", "", peerTimes.Median(),
               mb / peerTimes.Median(), times.Median() / peerTimes.Median());
    return {times.Median(), peerTimes.Empty() ? 0 : peerTimes.Median()};
}

// A level's loads are looked over once each, whatever their number.
void BenchLoads(const std::string& folder, int repetitions, const std::string& other)
{
    const int sizes[] = {1000, 4000};
    Medians medians[2];
    for (int i = 0; i < 2; ++i) {
        const std::string name = "a level of " + std::to_string(sizes[i]) + " loads";
        const ScriptSet set =
            WriteLoads(folder + "/loads" + std::to_string(sizes[i]), sizes[i], MG_BINARY_DIR "/bin/wexlorn");
        medians[i] = BenchConversion(name.c_str(), set, repetitions, other);
        printf("%-22s %7.1f us a load line\n", "", medians[i].ours / sizes[i] * 1e6);
    }
    printf("4,000 loads against 1,000: time x %.2f (4: in proportion)", medians[1].ours / medians[0].ours);
    if (medians[0].other > 0)
        printf(", the other converter's x %.2f", medians[1].other / medians[0].other);
    printf("\n");
}

// A game of `scripts` levels and one master file: each level's menu bar names the master's texture
// Sheet, whose kind is judged once the master is written, so every file of the run waits for the
// end of the run; or, `waiting` false, names none, and each file takes its name as it is written.
ScriptSet WriteWaitingLevels(const std::string& folder, int scripts, bool waiting)
{
    ScriptSet set;
    set.folder = folder;
    if (system(("mkdir -p '" + folder + "'").c_str()) != 0)
        exit(1);
    std::ofstream(folder + "/sheet.tga", std::ios::binary)
        << std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x08\0\x08\0\x20\x08", 18) << std::string(256, '\x7f');
    std::ofstream(folder + "/master.rhu") << "Texture Sheet sheet.tga\n";
    for (int n = 0; n < scripts; ++n) {
        char name[32];
        snprintf(name, sizeof name, "/level%04d.rhu", n);
        const std::string i = std::to_string(n);
        const std::string text = "NoCompression\nLayoutParams Bar" + i +
                                 " GMenuBarIndicator\n{\n\tvoid *pTexture = " + (waiting ? "Sheet" : "NULL") +
                                 ";\n}\nLayoutParams Crate" + i + " GPhysical\n{\n\tfloat Locator.Position.X = " + i +
                                 ".5;\n}\nString Title" + i + " \"Level " + i + "\"\n";
        std::ofstream(folder + name) << text;
        set.bytes += text.size();
        set.statements += 3;
    }
    return set;
}

// Processor time (user and system) of the children waited for so far.
double ChildSeconds()
{
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Files that wait for the end of the run cost about what files put in place at once do, and the
// time grows with the scripts: each run against the same run whose files take their names at
// once, the two alternating.
void BenchWaiting(const std::string& folder, int repetitions)
{
    const int sizes[] = {200, 1000, 3000};
    double perScript[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::string base = folder + "/waiting" + std::to_string(sizes[i]);
        const ScriptSet waits = WriteWaitingLevels(base + "/checked", sizes[i], true);
        const ScriptSet plain = WriteWaitingLevels(base + "/plain", sizes[i], false);
        const std::string program = MG_BINARY_DIR "/bin/wexlorn";
        // The first runs write the files the timed ones replace.
        Convert(ConvertCommand(waits, program));
        Convert(ConvertCommand(plain, program));
        BenchTimes waitWall, plainWall, waitCpu, plainCpu;
        for (int run = 0; run < repetitions; ++run) {
            for (const bool waiting : {true, false}) {
                const double before = ChildSeconds();
                const double wall = TimeOnce([&] { Convert(ConvertCommand(waiting ? waits : plain, program)); });
                (waiting ? waitWall : plainWall).Add(wall);
                (waiting ? waitCpu : plainCpu).Add(ChildSeconds() - before);
            }
        }
        printf("%5d levels waiting for the end: %7.3f s wall, %7.3f s processor (medians); at once %7.3f s, "
               "%7.3f s; ratio %.3f wall, %.3f processor\n",
               sizes[i], waitWall.Median(), waitCpu.Median(), plainWall.Median(), plainCpu.Median(),
               waitWall.Median() / plainWall.Median(), waitCpu.Median() / plainCpu.Median());
        perScript[i] = waitWall.Median() / sizes[i];
    }
    printf("waiting levels, time a level: 1,000 against 200 x %.2f, 3,000 against 200 x %.2f (1: linear)\n",
           perScript[1] / perScript[0], perScript[2] / perScript[0]);
}

// What one run of a converter takes of the machine at its peak: its resident memory (the kernel's
// high-water mark) and its open files (sampled every millisecond from /proc, so a file open for
// less than that may be missed).
struct Peak {
    double megabytes;
    size_t files;
};

size_t OpenFiles(pid_t process)
{
    size_t files = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc/" + std::to_string(process) + "/fd", error), end;
         !error && entry != end; entry.increment(error))
        ++files;
    return files;
}

Peak PeakOfRun(const ScriptSet& set, const std::string& program)
{
    const std::string command = "cd '" + set.folder + "' && exec '" + program + "' > /dev/null 2>&1";
    const pid_t run = fork();
    if (run == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    size_t files = 0;
    int status = 0;
    rusage usage = {};
    while (wait4(run, &status, WNOHANG, &usage) == 0) {
        files = std::max(files, OpenFiles(run));
        usleep(1000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        printf("conversion failed with status %d\n", status);
        exit(1);
    }
    return {double(usage.ru_maxrss) / 1024, files};
}

// The plain game of 3,000 levels (every file takes its name as it is written), converted again
// over its own files: our converter's peak memory and open files, and another build's in turn on
// a folder of its own, with the ratios of the medians.
void BenchPeak(const std::string& folder, int repetitions, const std::string& other)
{
    std::vector<std::pair<std::string, ScriptSet>> sides = {
        {MG_BINARY_DIR "/bin/wexlorn", WriteWaitingLevels(folder + "/peak/ours", 3000, false)}};
    if (!other.empty())
        sides.push_back({other, WriteWaitingLevels(folder + "/peak/other", 3000, false)});
    std::vector<BenchTimes> memory(sides.size()), files(sides.size());
    for (const auto& [program, set] : sides)
        Convert(ConvertCommand(set, program));
    for (int run = 0; run < repetitions; ++run)
        for (size_t side = 0; side < sides.size(); ++side) {
            const Peak peak = PeakOfRun(sides[side].second, sides[side].first);
            memory[side].Add(peak.megabytes);
            files[side].Add(double(peak.files));
        }
    for (size_t side = 0; side < sides.size(); ++side)
        printf("3,000 plain levels, %s: peak memory %.1f MB, peak open files %.0f (medians of %d; max %.1f MB, "
               "%.0f files)\n",
               side == 0 ? "ours" : "other", memory[side].Median(), files[side].Median(), repetitions,
               memory[side].Max(), files[side].Max());
    if (sides.size() > 1)
        printf("ours against the other: memory x %.3f, open files x %.3f\n", memory[0].Median() / memory[1].Median(),
               files[0].Median() / files[1].Median());
}

// The mode in which this program reads the header once, as the compiler's process does.
const char* const kReadHeaderOption = "--read-header";

void BenchHeaderReader(const std::string& folder)
{
    const std::string header = folder + "/rhutypes.i";
    const std::string preprocess = std::string(MG_CXX " -m32 -x c++ -E -P -DRHU_TYPEINFO ") +
                                   MG_SOURCE_DIR "/engine/include/RhuTypes.h -o '" + header + "'";
    if (system(preprocess.c_str()) != 0)
        exit(1);
    const int rounds = 20;
    Clock::time_point start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        TypeDatabase.Reset();
        LoadTypeInfo(header.c_str(), "");
    }
    const double inProcess = Seconds(start) / rounds;
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        exit(1);
    const std::string ours = std::string("'") + self + "' " + kReadHeaderOption + " '" + header + "'";
    // The export marker means nothing to the compiler, and the name key and offset types are
    // builtins of the type database only.
    const std::string check = std::string(MG_CXX " -m32 -x c++ -fsyntax-only -D__rhuexport= "
                                                 "'-DCCRC32=unsigned long' '-Doffset=unsigned short' '") +
                              header + "'";
    BenchTimes ourTimes, compilerTimes;
    for (int round = 0; round < rounds; ++round) {
        int status = 0;
        ourTimes.Add(TimeOnce([&] { status |= system(ours.c_str()); }));
        compilerTimes.Add(TimeOnce([&] { status |= system(check.c_str()); }));
        if (status != 0)
            exit(1);
    }
    printf("record header, one process per reading: our reader %.2f ms, g++ -fsyntax-only %.2f ms (medians), "
           "ours %.2fx the compiler's speed; in process our reader takes %.2f ms\n",
           ourTimes.Median() * 1000, compilerTimes.Median() * 1000, compilerTimes.Median() / ourTimes.Median(),
           inProcess * 1000);
}

} // namespace

int main(int argc, char** argv)
{
    VerboseLevel = 0;
    if (argc == 3 && std::string(argv[1]) == kReadHeaderOption) {
        LoadTypeInfo(argv[2], "");
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "write") {
        WriteScriptFolders(argv[2]);
        WriteScripts(std::string(argv[2]) + "/one4", 4 << 20, 4 << 20);
        return 0;
    }
    // "header" measures the header reader alone; "waiting" the files that wait for the end of the
    // run alone; "peak" the peak memory and open files of the plain game of 3,000 levels alone.
    if (argc >= 2 && std::string(argv[1]) == "peak") {
        char pattern[] = "/tmp/converter_benchXXXXXX";
        if (!mkdtemp(pattern))
            return 1;
        BenchPeak(pattern, argc > 2 ? atoi(argv[2]) : 3, argc > 3 ? argv[3] : "");
        return system(("rm -rf '" + std::string(pattern) + "'").c_str()) == 0 ? 0 : 1;
    }
    if (argc >= 2 && std::string(argv[1]) == "waiting") {
        char pattern[] = "/tmp/converter_benchXXXXXX";
        if (!mkdtemp(pattern))
            return 1;
        BenchWaiting(pattern, argc > 2 ? atoi(argv[2]) : 3);
        return system(("rm -rf '" + std::string(pattern) + "'").c_str()) == 0 ? 0 : 1;
    }
    // "header" measures the header reader alone.
    const bool headerOnly = argc > 1 && std::string(argv[1]) == "header";
    const int repetitions = argc > 1 && !headerOnly ? atoi(argv[1]) : 3;
    if (repetitions < 1 || argc > 3) {
        printf(
            "usage: converter_bench [repetitions [other-wexlorn] | header | waiting [repetitions] | peak [repetitions "
            "[other-wexlorn]] | write FOLDER]\n");
        return 1;
    }
    const std::string other = argc > 2 ? argv[2] : "";
    char pattern[] = "/tmp/converter_benchXXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    if (!headerOnly) {
        printf("%d conversions of each; times as min, median and max; rates from the median\n", repetitions);
        const std::vector<ScriptSet> sets = WriteScriptFolders(folder);
        BenchConversion("many small scripts", sets[0], repetitions, other);
        BenchConversion("one script of 1 MB", sets[1], repetitions, other);
        BenchConversion("one script of 2 MB", sets[2], repetitions, other);
        BenchConversion("16 levels of 256 KB", sets[3], repetitions, other);
        BenchLoads(folder, repetitions, other);
        BenchWaiting(folder, repetitions);
    }
    BenchHeaderReader(folder);
    const std::string cleanup = "rm -rf '" + folder + "'";
    return system(cleanup.c_str()) == 0 ? 0 : 1;
}
