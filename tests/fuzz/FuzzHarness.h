#pragma once
// Runs seeded mutations of real inputs through one reader of outside data and reports every
// case that crashed, hung or drew a sanitizer report, with its input saved for reproduction.
// Case i of a run is a pure function of the seed and i, so a reported case is reproduced by
// running its index alone. Cases run in child processes, many to a child, each under its own
// time-out; a child that ends in the middle of its batch (a refusal that is the fatal error, or
// a finding) names the case it was reading, and the next child goes on after that case.
#include <functional>
#include <string>
#include <vector>

namespace mgfuzz {

using Bytes = std::string;

// Byte-level damage: flipped bits, words set to values that stress sizes and counts, cut
// tails, removed, repeated and inserted ranges.
Bytes MutateBinary(const Bytes& original, unsigned long long caseSeed);
// Text-level damage on top of that: tokens, numbers, quotes and lines from a list spliced in.
Bytes MutateText(const Bytes& original, unsigned long long caseSeed, const std::vector<std::string>& tokens);

struct Reader {
    std::string Name;
    std::vector<Bytes> Corpus;
    // Whether the reader may end the process with its fatal error (exit code 3): such a case
    // is a clean refusal, and the next case starts in a fresh child, never on what the refused
    // one left behind.
    bool MayEndProcess = false;
    std::function<Bytes(const Bytes&, unsigned long long)> Mutate;
    // Reads one input; runs in a child process.
    std::function<void(const Bytes&)> Read;
};

// The input of case index of a run from seed.
Bytes CaseInput(const Reader& reader, unsigned long long seed, long index);

// What a run's cases came to.
struct RunCounts {
    long Read = 0;
    long Refused = 0;
    long Findings = 0;
};

// Runs count cases of the seed from case first on; prints a summary and one line per finding.
// The exit code is 0 when nothing was found; counts, when given, receives the figures.
int Run(const Reader& reader, long count, unsigned long long seed, const std::string& findingsFolder, long first = 0,
        RunCounts* counts = nullptr);

// The program's entry: READER COUNT SEED [FINDINGS_FOLDER] [FIRST_CASE] over the readers given;
// a reported case is run alone with COUNT 1 and its index as FIRST_CASE. A run
// stopped by SIGINT, SIGTERM or SIGHUP ends its child at once, says how far it got and returns
// 128 plus the signal; either way what was given to RemoveAtEnd is removed before it returns.
int Main(int argc, char** argv, const std::vector<Reader>& readers);

// A file or folder the driver made for its cases, removed when Main returns.
void RemoveAtEnd(const std::string& path);
// What drivers ended outright (SIGKILL, a lost machine) left behind: the entries of folder
// named prefix and a process id that no longer runs, and whatever follows the id, are removed.
// Files a driver makes are named after its own id for this.
void SweepLeftovers(const std::string& folder, const std::string& prefix);

Bytes ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const Bytes& bytes);

} // namespace mgfuzz
