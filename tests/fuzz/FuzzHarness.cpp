#include "FuzzHarness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" size_t __sanitizer_get_heap_size();
#endif

namespace mgfuzz {

namespace {

// fuzz.sh has the sanitizers end a process that drew a report with this code.
const int kSanitizerExit = 99;
const int kFatalExit = 3;
const int kSkipped = 77;
// Cases a child reads before the next child takes over. Under user-mode emulation a 32-bit
// AddressSanitizer process stops with an internal error ("AddrIsInMem" when it maps a large
// block) after about a hundred conversions, each mapping and unmapping its 4 MiB output
// segments: the emulator hands it an address the sanitizer counts as its own shadow. What stays
// allocated meanwhile is small (the conversions free their segments), so it is the mapping
// churn of one process; a fresh child starts from the driver's clean address space.
const long kBatch = 50;

enum class Outcome { Ok, Refused, Crash, Hang, Sanitizer, OtherExit };

const char* Describe(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Ok:
        return "read";
    case Outcome::Refused:
        return "refused (fatal error)";
    case Outcome::Crash:
        return "CRASH";
    case Outcome::Hang:
        return "HANG (time-out)";
    case Outcome::Sanitizer:
        return "SANITIZER REPORT";
    case Outcome::OtherExit:
        return "UNEXPECTED EXIT";
    }
    return "?";
}

unsigned TimeoutSeconds()
{
    const char* text = getenv("MG_FUZZ_TIMEOUT");
    const int seconds = text ? atoi(text) : 0;
    return seconds > 0 ? static_cast<unsigned>(seconds) : 30;
}

// A case's own seed: the run's seed and the case's index mixed, so neighbouring cases differ.
unsigned long long CaseSeed(unsigned long long seed, long index)
{
    unsigned long long x = seed * 0x9E3779B97F4A7C15ULL + static_cast<unsigned long long>(index) + 1;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ULL;
    return x ^ (x >> 29);
}

// Set by a stop signal; the child reading cases when it came is ended at once, so that a
// stopped run neither waits for its batch nor leaves a child writing into removed files.
volatile sig_atomic_t g_StopSignal = 0;
volatile pid_t g_Child = 0;
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnStopSignal(int signal)
{
    g_StopSignal = signal;
    if (g_Child > 0)
        kill(g_Child, SIGKILL);
}

std::vector<std::string>& Leftovers()
{
    static std::vector<std::string> paths;
    return paths;
}

void RemoveLeftovers()
{
    std::error_code ignored;
    for (const std::string& path : Leftovers())
        std::filesystem::remove_all(path, ignored);
    Leftovers().clear();
}

// Runs body in a child whose output goes to errorPath (stderr, where sanitizers report) and to
// nowhere (stdout).
Outcome RunInChild(const std::function<void()>& body, const std::string& errorPath)
{
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        for (int signal : kStopSignals)
            ::signal(signal, SIG_DFL);
        const int null = open("/dev/null", O_WRONLY);
        const int error = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 1);
        dup2(error >= 0 ? error : null, 2);
        body();
        fflush(stdout);
        _exit(0);
    }
    g_Child = child;
    if (g_StopSignal != 0)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        ;
    g_Child = 0;
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? Outcome::Hang : Outcome::Crash;
    switch (WEXITSTATUS(status)) {
    case 0:
        return Outcome::Ok;
    case kFatalExit:
        return Outcome::Refused;
    case kSanitizerExit:
        return Outcome::Sanitizer;
    default:
        return Outcome::OtherExit;
    }
}

// The case a child is reading, in memory shared across fork, so that a child that ends in the
// middle of its batch (a refusal, a finding) still names the case.
long& SharedCurrentCase()
{
    static void* shared = mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        perror("shared progress");
        std::exit(2);
    }
    return *static_cast<long*>(shared);
}

// What a reader that returned still holds (open files, freed blocks in the sanitizer's
// quarantine) grows over many cases: a child whose leftovers have grown ends its batch early,
// and the next child starts clean.
bool ChildIsWorn()
{
    const int fd = dup(0);
    if (fd >= 0)
        close(fd);
#if defined(__SANITIZE_ADDRESS__)
    // Freed blocks wait in the sanitizer's quarantine, whose mappings count against the little
    // address space a 32-bit process has beside the shadow.
    if (__sanitizer_get_current_allocated_bytes() > (512u << 20) || __sanitizer_get_heap_size() > (256u << 20))
        return true;
#endif
    return fd > 256;
}

// Cases first..last-1 one after the other, each under its own alarm, so a hung case ends
// the child with SIGALRM while the progress names it. A refusal by the reader's fatal error
// ends the child like any other exit: what the reader held at that moment (counters, caches,
// stacks of places) never meets the next case, which starts in a fresh child.
std::function<void()> CasesInChild(const Reader& reader, unsigned long long seed, long first, long last,
                                   unsigned timeout)
{
    return [&reader, seed, first, last, timeout] {
        long& current = SharedCurrentCase();
        long index = first;
        for (; index < last; ++index) {
            current = index;
            const Bytes input = CaseInput(reader, seed, index);
            alarm(timeout);
            reader.Read(input);
            alarm(0);
            if (ChildIsWorn()) {
                ++index;
                break;
            }
        }
        current = index;
    };
}

bool IsFinding(const Reader& reader, Outcome outcome)
{
    return !(outcome == Outcome::Ok || (outcome == Outcome::Refused && reader.MayEndProcess));
}

void ReportFinding(const Reader& reader, unsigned long long seed, long index, Outcome outcome, const Bytes& input,
                   const std::string& folder, const std::string& errorPath, const char* note)
{
    mkdir(folder.c_str(), 0755); // made on the first finding only, so a clean run leaves none
    const std::string stem = folder + "/" + reader.Name + "-" + std::to_string(seed) + "-" + std::to_string(index);
    WriteWholeFile(stem + ".input", input);
    const Bytes error = ReadWholeFile(errorPath);
    WriteWholeFile(stem + ".log", error);
    printf("FINDING %s case %ld: %s%s; input %s.input, output %s.log\n", reader.Name.c_str(), index, Describe(outcome),
           note, stem.c_str(), stem.c_str());
    // The report comes last: the cases before it in the same child may have written warnings.
    const size_t shown = std::min<size_t>(error.size(), 3000);
    if (shown)
        printf("%.*s\n", static_cast<int>(shown), error.data() + error.size() - shown);
}

// The case at which a child that began at first ended with a finding. Earlier cases ran in the
// same child: the case is tried alone, and a fault that needs them is still reported, with the
// output of the child that showed it.
void ReportEndedCase(const Reader& reader, unsigned long long seed, long first, long at, Outcome outcome,
                     const std::string& folder, const std::string& errorPath, unsigned timeout)
{
    const Bytes input = CaseInput(reader, seed, at);
    if (at == first) {
        ReportFinding(reader, seed, at, outcome, input, folder, errorPath, "");
        return;
    }
    const std::string singlePath = errorPath + "-alone";
    const Outcome single = RunInChild(CasesInChild(reader, seed, at, at + 1, timeout), singlePath);
    if (IsFinding(reader, single)) {
        ReportFinding(reader, seed, at, single, input, folder, singlePath, "");
    } else {
        const std::string note = " after cases " + std::to_string(first) + " to " + std::to_string(at - 1) +
                                 " in the same process (alone it is " + Describe(single) + ")";
        ReportFinding(reader, seed, at, outcome, input, folder, errorPath, note.c_str());
    }
    unlink(singlePath.c_str());
}

} // namespace

Bytes CaseInput(const Reader& reader, unsigned long long seed, long index)
{
    const Bytes& original = reader.Corpus[static_cast<size_t>(index) % reader.Corpus.size()];
    return reader.Mutate(original, CaseSeed(seed, index));
}

Bytes MutateBinary(const Bytes& original, unsigned long long caseSeed)
{
    std::mt19937_64 random(caseSeed);
    Bytes bytes = original;
    const unsigned long interesting[] = {0,
                                         1,
                                         2,
                                         3,
                                         0x7F,
                                         0x80,
                                         0xFF,
                                         0x7FFF,
                                         0x8000,
                                         0xFFFF,
                                         0x7FFFFFFF,
                                         0x80000000,
                                         0xFFFFFFFF,
                                         0x0FFFFFFF,
                                         0x10000000,
                                         0xF0000000,
                                         static_cast<unsigned long>(original.size())};
    auto at = [&](size_t size) { return size ? static_cast<size_t>(random() % size) : 0; };
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int change = 0; change < changes; ++change) {
        switch (random() % 7) {
        case 0: // flipped bits
            if (!bytes.empty())
                bytes[at(bytes.size())] ^= static_cast<char>(1u << (random() % 8));
            break;
        case 1: // an interesting word, little-endian or big-endian
            if (bytes.size() >= 4) {
                const size_t p = at(bytes.size() - 3);
                const unsigned long value = interesting[random() % std::size(interesting)];
                const bool big = random() % 4 == 0;
                for (int i = 0; i < 4; ++i)
                    bytes[p + i] = static_cast<char>(value >> (8 * (big ? 3 - i : i)));
            }
            break;
        case 2: // a random byte
            if (!bytes.empty())
                bytes[at(bytes.size())] = static_cast<char>(random());
            break;
        case 3: // cut short
            bytes.resize(at(bytes.size() + 1));
            break;
        case 4: // a range removed
            if (!bytes.empty()) {
                const size_t p = at(bytes.size());
                bytes.erase(p, 1 + random() % 64);
            }
            break;
        case 5: // a range repeated
            if (!bytes.empty()) {
                const size_t p = at(bytes.size());
                const Bytes piece = bytes.substr(p, 1 + random() % 256);
                bytes.insert(at(bytes.size() + 1), piece);
            }
            break;
        default: // random bytes inserted
            bytes.insert(at(bytes.size() + 1), Bytes(1 + random() % 8, static_cast<char>(random())));
            break;
        }
    }
    return bytes;
}

Bytes MutateText(const Bytes& original, unsigned long long caseSeed, const std::vector<std::string>& tokens)
{
    std::mt19937_64 random(caseSeed ^ 0x5DEECE66DULL);
    if (random() % 3 == 0)
        return MutateBinary(original, caseSeed);
    Bytes text = original;
    auto at = [&](size_t size) { return size ? static_cast<size_t>(random() % size) : 0; };
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int change = 0; change < changes; ++change) {
        switch (random() % 5) {
        case 0: // a token spliced in
            text.insert(at(text.size() + 1), " " + tokens[random() % tokens.size()] + " ");
            break;
        case 1: { // a token replaced by another
            const size_t p = at(text.size());
            const size_t end = text.find_first_of(" \t\r\n", p);
            text.replace(p, (end == Bytes::npos ? text.size() : end) - p, tokens[random() % tokens.size()]);
            break;
        }
        case 2: { // a line repeated elsewhere
            const size_t p = text.rfind('\n', at(text.size()));
            const size_t start = p == Bytes::npos ? 0 : p + 1;
            const size_t end = text.find('\n', start);
            const Bytes line = text.substr(start, (end == Bytes::npos ? text.size() : end + 1) - start);
            text.insert(at(text.size() + 1), line);
            break;
        }
        case 3: { // a line removed
            const size_t p = text.rfind('\n', at(text.size()));
            const size_t start = p == Bytes::npos ? 0 : p + 1;
            const size_t end = text.find('\n', start);
            text.erase(start, (end == Bytes::npos ? text.size() : end + 1) - start);
            break;
        }
        default:
            text = MutateBinary(text, random());
            break;
        }
    }
    return text;
}

int Run(const Reader& reader, long count, unsigned long long seed, const std::string& findingsFolder, long first,
        RunCounts* counts)
{
    // Beside the findings folder, so that runs of other readers sharing it never see it.
    const std::string errorPath = findingsFolder + ".stderr-" + reader.Name + "-" + std::to_string(getpid());
    const unsigned timeout = TimeoutSeconds();
    const time_t started = time(nullptr);
    long read = 0, refused = 0, findings = 0;
    const long last = first + count;
    long nextProgress = first + count / 10;
    time_t lastProgress = started;
    // A child reads a batch of cases; one that ends early (a refusal that is the fatal error, a
    // crash, a hang, a sanitizer report) names the case it was reading, and a fresh child goes
    // on from the case after it.
    g_StopSignal = 0;
    struct sigaction stop = {}, previous[std::size(kStopSignals)];
    stop.sa_handler = OnStopSignal;
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
        sigaction(kStopSignals[i], &stop, &previous[i]);
    long next = first;
    while (next < last) {
        const long end = std::min(last, next + kBatch);
        long& current = SharedCurrentCase();
        current = next;
        const Outcome outcome = RunInChild(CasesInChild(reader, seed, next, end, timeout), errorPath);
        if (g_StopSignal != 0) {
            // The cases the child finished count; the one it was reading does not.
            read += current - next;
            next = current;
            break;
        }
        if (outcome == Outcome::Ok) {
            read += current - next;
            next = current;
        } else {
            const long at = std::min(end - 1, std::max(next, current));
            read += at - next;
            if (IsFinding(reader, outcome)) {
                ++findings;
                ReportEndedCase(reader, seed, next, at, outcome, findingsFolder, errorPath, timeout);
            } else {
                ++refused;
            }
            next = at + 1;
        }
        // Every tenth of the run, and every minute of a long one, so a run stopped early still
        // tells how far it got.
        const time_t now = time(nullptr);
        if ((next >= nextProgress || now - lastProgress >= 60) && next < last) {
            printf("  %s: %ld of %ld cases, %ld findings, %ld s\n", reader.Name.c_str(), next - first, count, findings,
                   static_cast<long>(now - started));
            fflush(stdout);
            if (next >= nextProgress)
                nextProgress = next + std::max(1L, count / 10);
            lastProgress = now;
        }
    }
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
        sigaction(kStopSignals[i], &previous[i], nullptr);
    unlink(errorPath.c_str());
    unlink((errorPath + "-alone").c_str());
    const long seconds = static_cast<long>(time(nullptr) - started);
    const long done = next - first;
    if (g_StopSignal != 0)
        printf("%s: stopped by signal %d after %ld of %ld cases\n", reader.Name.c_str(), g_StopSignal, done, count);
    printf("%s: %ld cases from seed %llu, case %ld on: %ld read, %ld refused cleanly, %ld findings (crash, hang or "
           "sanitizer "
           "report); %ld s, %.1f cases a second\n",
           reader.Name.c_str(), done, seed, first, read, refused, findings, seconds,
           static_cast<double>(done) / static_cast<double>(std::max(1L, seconds)));
    printf("%ld passed, %ld failed\n", done - findings, findings);
    fflush(stdout);
    if (counts != nullptr)
        *counts = RunCounts{read, refused, findings};
    if (g_StopSignal != 0)
        return 128 + g_StopSignal;
    return findings == 0 ? 0 : 1;
}

int Main(int argc, char** argv, const std::vector<Reader>& readers)
{
    const char* name = argc > 1 ? argv[1] : "";
    for (const Reader& reader : readers) {
        if (reader.Name != name)
            continue;
        const long count = argc > 2 ? atol(argv[2]) : 1000;
        const unsigned long long seed = argc > 3 ? strtoull(argv[3], nullptr, 10) : 1;
        const std::string folder = argc > 4 ? argv[4] : "fuzz-findings";
        // A reader whose inputs all come from the third-party test data has none where that
        // folder is missing: the run is skipped (the exit code CTest is told means "skipped").
        if (reader.Corpus.empty()) {
            fprintf(stderr, "%s: no inputs to mutate (is the test data in %s there?); skipped\n", name,
                    MG_TESTDATA_DIR);
            RemoveLeftovers();
            return kSkipped;
        }
        const std::filesystem::path findings = std::filesystem::absolute(folder);
        SweepLeftovers(findings.parent_path().string(), findings.filename().string() + ".stderr-" + name + "-");
        const long first = argc > 5 ? atol(argv[5]) : 0;
        const int result = Run(reader, count, seed, folder, first);
        RemoveLeftovers();
        return result;
    }
    RemoveLeftovers();
    fprintf(stderr, "usage: %s READER [COUNT] [SEED] [FINDINGS_FOLDER] [FIRST_CASE]\nreaders:", argv[0]);
    for (const Reader& reader : readers)
        fprintf(stderr, " %s", reader.Name.c_str());
    fprintf(stderr, "\n");
    return 2;
}

void RemoveAtEnd(const std::string& path) { Leftovers().push_back(path); }

void SweepLeftovers(const std::string& folder, const std::string& prefix)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        char* end = nullptr;
        const long owner = strtol(name.c_str() + prefix.size(), &end, 10);
        if (end == name.c_str() + prefix.size() || owner <= 0)
            continue;
        if (kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(entry.path(), error);
    }
}

Bytes ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace mgfuzz
