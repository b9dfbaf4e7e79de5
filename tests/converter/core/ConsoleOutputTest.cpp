// Console output gated by verbosity, and the fatal error that prints once and exits with 3.
#include "converter/core/ConsoleOutput.h"

#include "core/names/CCRC32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

struct VerbosityGuard {
    int saved = VerboseLevel;
    ~VerbosityGuard() { VerboseLevel = saved; }
};

TEST(VerbosePrintf, PrintsOnlyUpToTheVerbosityLevel)
{
    VerbosityGuard guard;
    VerboseLevel = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(VerbosePrintf(1, "one %d\n", 1), 0);
    EXPECT_EQ(VerbosePrintf(3, "three\n"), 0);
    EXPECT_EQ(VerbosePrintf(0, "zero %s\n", "shown"), 11);
    VerboseLevel = 2;
    EXPECT_EQ(VerbosePrintf(2, "two\n"), 4);
    EXPECT_EQ(VerbosePrintf(3, "three\n"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "zero shown\ntwo\n");
}

// With the switch on, each print is preceded by the seconds since the first stamp, and the
// name-key stream gets the same figure; a suppressed print stamps nothing. The switch is off
// unless turned on.
TEST(VerbosePrintf, TimeStampsPrecedeWhatIsPrintedWhenSwitchedOn)
{
    EXPECT_FALSE(VerboseTimestamps);
    VerbosityGuard guard;
    VerboseLevel = 1;
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    CCRC32::DiagFile = stream;
    VerboseTimestamps = true;
    testing::internal::CaptureStdout();
    const int first = VerbosePrintf(1, "first %d\n", 1);
    EXPECT_EQ(VerbosePrintf(2, "hidden\n"), 0);
    VerbosePrintf(0, "second\n");
    const std::string console = testing::internal::GetCapturedStdout();
    VerboseTimestamps = false;
    CCRC32::DiagFile = nullptr;
    std::rewind(stream);
    char text[256] = {};
    const size_t read = std::fread(text, 1, sizeof text - 1, stream);
    std::fclose(stream);

    // What VerbosePrintf answers is the message's own length, as without the stamp.
    EXPECT_EQ(first, 8);
    std::smatch stamps;
    ASSERT_TRUE(std::regex_match(console, stamps, std::regex("(\\d+\\.\\d{4}): first 1\n(\\d+\\.\\d{4}): second\n")))
        << console;
    EXPECT_LE(std::stod(stamps[1]), std::stod(stamps[2]));
    EXPECT_EQ(std::string(text, read), "Timestamp: " + stamps[1].str() + "\nTimestamp: " + stamps[2].str() + "\n");
}

TEST(VerbosePrintfDeathTest, FatalErrorPrintsItsMessageOnceAndExitsWith3)
{
    // Both console streams go where the death test looks; the message must stand there once.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            vbail("Cannot create output file!\n%s", "out.zel");
        },
        testing::ExitedWithCode(3), "^Cannot create output file!\nout\\.zel\n$");
}

} // namespace
