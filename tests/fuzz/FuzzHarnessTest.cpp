// The fuzz driver itself: many cases run in one child, so a case that crashes, hangs or ends the
// process must still be the one named, and the cases after it must still run, each judged as it
// is alone.
#include "FuzzHarness.h"

#include "../support/RunCommand.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace mgfuzz;

namespace {

// Each case's input is one digit that says what reading it does. The first 40 cases of this seed
// hold refusals (3), crashes (7) and a hang (9), with cases read cleanly after each.
const unsigned long long kSeed = 9;
Bytes Digit(const Bytes&, unsigned long long caseSeed) { return Bytes(1, static_cast<char>('0' + caseSeed % 10)); }

// A reader's own state, as the script reader's dump scopes are: a scope opened for each case and
// closed on the way out. A case that finds one still open was run on what an earlier case left.
int g_OpenScopes = 0;

struct CaseScope {
    CaseScope() { ++g_OpenScopes; }
    ~CaseScope() { --g_OpenScopes; }
};

void Act(const Bytes& input)
{
    if (g_OpenScopes != 0)
        abort();
    CaseScope scope;
    switch (input[0]) {
    case '3':
        std::exit(3); // the readers' fatal error
    case '7':
        raise(SIGSEGV);
        break;
    case '9':
        for (;;)
            pause();
    default:
        break;
    }
}

// Each case's time-out, in seconds. A clean case here takes microseconds, so the bound is many
// thousands of times what one takes even on a loaded or emulating machine: only the case that
// waits for ever reaches it, and a verdict never depends on the machine's speed. The waiting
// case is read four times in this program, each read costing the whole bound.
const char kCaseBoundSeconds[] = "10";

struct Expectation {
    bool mayEndProcess;
    const char* findings; // the digits whose cases are findings
};

class FuzzHarness : public ::testing::TestWithParam<Expectation> {};

TEST_P(FuzzHarness, NamesEveryFaultyCaseAndGoesOnAfterIt)
{
    setenv("MG_FUZZ_TIMEOUT", kCaseBoundSeconds, 1);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mg_fuzz_harness_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    const Reader reader{"digits", {"x"}, GetParam().mayEndProcess, Digit, Act};
    const long count = 40;
    std::set<std::string> expected;
    for (long index = 0; index < count; ++index)
        if (std::string(GetParam().findings).find(CaseInput(reader, kSeed, index)) != std::string::npos)
            expected.insert("digits-" + std::to_string(kSeed) + "-" + std::to_string(index) + ".input");
    ASSERT_FALSE(expected.empty());

    EXPECT_EQ(mgfuzz::Run(reader, count, kSeed, folder.string()), 1);

    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".input") {
            found.insert(entry.path().filename().string());
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(entry.path()).replace_extension(".log")));
        }
    EXPECT_EQ(found, expected);
    std::filesystem::remove_all(folder);
}

// A reader whose refusal is the fatal error goes on after it; for any other, that exit is a fault.
INSTANTIATE_TEST_SUITE_P(Readers, FuzzHarness, ::testing::Values(Expectation{true, "79"}, Expectation{false, "379"}),
                         [](const ::testing::TestParamInfo<Expectation>& info) {
                             return info.param.mayEndProcess ? "RefusalEndsTheProcess" : "RefusalIsAFault";
                         });

// A refusal ends its child with the reader's scope still open: every case after it must be
// judged as it is alone, each in a child of its own.
TEST(FuzzDriver, ACaseAfterARefusalIsJudgedAsItIsAlone)
{
    setenv("MG_FUZZ_TIMEOUT", kCaseBoundSeconds, 1);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mg_fuzz_harness_alone_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    const Reader reader{"digits", {"x"}, true, Digit, Act};
    const long count = 40;
    RunCounts together;
    mgfuzz::Run(reader, count, kSeed, folder.string(), 0, &together);
    RunCounts alone;
    for (long index = 0; index < count; ++index) {
        RunCounts one;
        mgfuzz::Run(reader, 1, kSeed, folder.string(), index, &one);
        alone.Read += one.Read, alone.Refused += one.Refused, alone.Findings += one.Findings;
    }
    ASSERT_GT(together.Refused, 0);
    EXPECT_EQ(together.Read, alone.Read);
    EXPECT_EQ(together.Refused, alone.Refused);
    EXPECT_EQ(together.Findings, alone.Findings);
    std::filesystem::remove_all(folder);
}

// The case a stopped run was reading writes its process id here and then waits for ever.
std::string g_CaseMarker;

void WaitForEver(const Bytes&)
{
    std::ofstream(g_CaseMarker) << getpid();
    for (;;)
        pause();
}

std::set<std::string> Entries(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Stopping a long campaign (SIGTERM) must end the child reading a case, which would otherwise
// go on writing into files the driver removes, and leave no work files or error output behind.
TEST(FuzzDriver, StoppedRunEndsItsChildAndLeavesNothingBehind)
{
    setenv("MG_FUZZ_TIMEOUT", "600", 1);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mg_fuzz_harness_stop_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    g_CaseMarker = (folder / "case.pid").string();
    const std::string workFile = (folder / "work.bin").string();
    std::ofstream(workFile) << "made for the cases";

    const pid_t driver = fork();
    if (driver == 0) {
        RemoveAtEnd(workFile);
        const std::string findings = (folder / "findings").string();
        const char* argv[] = {"driver", "waits", "10", "5", findings.c_str()};
        const Reader reader{"waits", {"x"}, false, [](const Bytes& b, unsigned long long) { return b; }, WaitForEver};
        _exit(Main(5, const_cast<char**>(argv), {reader}));
    }
    // Waits for the first case to be read: no bound on speed, only on a driver that never gets there.
    pid_t reading = 0;
    for (int tries = 0; tries < 6000 && reading <= 0; ++tries) {
        usleep(10000);
        std::ifstream(g_CaseMarker) >> reading;
    }
    ASSERT_GT(reading, 0);
    kill(driver, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(driver, &status, 0), driver);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(kill(reading, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(Entries(folder), std::set<std::string>{"case.pid"}); // no work file, findings or error output
    std::filesystem::remove_all(folder);
}

// What a driver killed outright left is recognised by the process id in its name: only entries
// of processes that no longer run go, whatever follows the id.
TEST(FuzzDriver, SweepRemovesOnlyWhatEndedDriversLeft)
{
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mg_fuzz_harness_sweep_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / ("mg_x_" + std::to_string(ended) + "-alone"));
    std::ofstream((folder / ("mg_x_" + std::to_string(ended) + "-alone") / "inside").string()) << 1;
    for (const std::string& name : {"mg_x_" + std::to_string(ended) + ".bin", "mg_x_" + std::to_string(getpid()),
                                    std::string("mg_x_abc"), "other_" + std::to_string(ended)})
        std::ofstream((folder / name).string()) << 1;

    SweepLeftovers(folder.string(), "mg_x_");

    EXPECT_EQ(Entries(folder), (std::set<std::string>{"mg_x_" + std::to_string(getpid()), "mg_x_abc",
                                                      "other_" + std::to_string(ended)}));
    std::filesystem::remove_all(folder);
}

// The table of readers is the one list: the script takes each of its readers to the driver it
// names, the drivers have exactly its readers (a reader added to a driver without a line there
// fails here), and the testing page names them all.
TEST(FuzzReaders, TheTableNamesEveryReaderOfTheDriversAndTheScriptAndThePageTakeThem)
{
    std::map<std::string, std::string> table; // reader: driver
    std::ifstream lines(MG_TESTS_DIR "/fuzz/readers.txt");
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, driver;
        if (words >> name >> driver && name[0] != '#')
            table[name] = driver;
    }
    ASSERT_FALSE(table.empty());

    std::map<std::string, std::string> drivers;
    for (const auto& [driver, program] :
         {std::make_pair("fuzz_converter", MG_FUZZ_CONVERTER), std::make_pair("fuzz_engine", MG_FUZZ_ENGINE)}) {
        // Without a reader a driver lists its own.
        const mgtest::CommandResult usage = mgtest::RunCommand(std::string("'") + program + "' 2>&1");
        EXPECT_EQ(usage.exitCode, 2) << usage.output;
        std::smatch listed;
        ASSERT_TRUE(std::regex_search(usage.output, listed, std::regex("readers:([^\n]*)"))) << usage.output;
        std::istringstream names(listed[1].str());
        for (std::string name; names >> name;)
            drivers[name] = driver;
    }
    EXPECT_EQ(drivers, table);

    const mgtest::CommandResult script = mgtest::RunCommand("bash " MG_TESTS_DIR "/../scripts/fuzz.sh --list");
    ASSERT_EQ(script.exitCode, 0) << script.output;
    std::map<std::string, std::string> taken;
    std::istringstream pairs(script.output);
    for (std::string name, driver; pairs >> name >> driver;)
        taken[name] = driver;
    EXPECT_EQ(taken, table);

    std::ifstream page(MG_TESTS_DIR "/../docs/testing.md");
    const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    std::smatch sentence;
    ASSERT_TRUE(std::regex_search(text, sentence, std::regex("one reader of outside data \\(([^)]*)\\)"))) << text;
    std::set<std::string> named, readers;
    const std::string list = sentence[1].str();
    const std::regex quoted("`([a-z0-9]+)`");
    for (std::sregex_iterator word(list.begin(), list.end(), quoted), end; word != end; ++word)
        named.insert((*word)[1].str());
    for (const auto& reader : table)
        readers.insert(reader.first);
    EXPECT_EQ(named, readers);
}

} // namespace
