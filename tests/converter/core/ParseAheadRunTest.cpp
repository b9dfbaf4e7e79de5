// The converter program on folders of several scripts, whose next script it parses while the
// statements of one run, and whose finished files it puts in place while the next script
// converts: every file written and the whole console text, the exit status with it, must be what
// a run on a single processor (which does each in turn) gives, also when a script fails to
// parse, is no file at all, or is rewritten by the script before it, and when a file cannot be
// put in place.
#include "../../support/RunCommand.h"
#include "ZelFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sched.h>
#include <string>
#include <sys/stat.h>

using namespace zelfiles;

namespace {

// Script name and text; a null text makes a named pipe of that name, AFolder a folder.
typedef std::map<std::string, const char*> Inputs;
const char AFolder[] = "";

struct Outcome {
    std::string console; // with the exit status
    std::map<std::string, Bytes> outputs;
    std::string names; // every name in the folder afterwards, folders marked
};

// A processor this test may run on, for the run confined to one.
int OneProcessor()
{
    cpu_set_t usable;
    if (sched_getaffinity(0, sizeof usable, &usable) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &usable))
                return cpu;
    return 0;
}

// Now and then an error report opens with a line chosen by the clock: it is not compared.
std::string WithoutClockLines(std::string text)
{
    for (const std::string line : {"\nYo big badass parsething be all messed up!\nAnd I mean fo real, too.",
                                   "\nThere most definitely was an error...\n"})
        for (size_t at; (at = text.find(line)) != std::string::npos;)
            text.erase(at, line.size());
    return text;
}

class ParseAheadRun : public testing::Test {
protected:
    // Converts the inputs in a folder of their own, on one processor or on all the test has;
    // limits are shell commands that go first.
    Outcome Convert(const Inputs& inputs, bool oneProcessor, const std::string& limits)
    {
        EXPECT_EQ(system(("rm -rf '" + Folder + "' && mkdir '" + Folder + "'").c_str()), 0);
        for (const auto& [name, text] : inputs) {
            const std::string path = Folder + "/" + name;
            if (text == AFolder)
                EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path;
            else if (text)
                std::ofstream(path, std::ios::binary) << text;
            else
                EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
        }
        const std::string confine = oneProcessor ? "taskset -c " + std::to_string(OneProcessor()) + " " : "";
        const mgtest::CommandResult run =
            mgtest::RunCommand("cd '" + Folder + "' && (" + limits + confine + MG_BINARY_DIR "/bin/wexlorn) 2>&1");
        Outcome outcome{WithoutClockLines(run.output) + "exit " + std::to_string(run.exitCode) + "\n", {}, {}};
        std::set<std::string> names;
        DIR* folder = opendir(Folder.c_str());
        while (dirent* entry = folder ? readdir(folder) : nullptr) {
            const std::string name = entry->d_name;
            const bool isFolder = entry->d_type == DT_DIR;
            names.insert(name + (isFolder ? "/" : ""));
            if (!isFolder && name.size() > 4 && name.compare(name.size() - 4, 4, ".zel") == 0)
                outcome.outputs[name] = ReadAll(Folder + "/" + name);
        }
        if (folder)
            closedir(folder);
        for (const std::string& name : names)
            outcome.names += name + " ";
        return outcome;
    }

    // Both runs alike; the one on all processors is returned.
    Outcome ExpectAsOnOneProcessor(const Inputs& inputs, const std::string& limits = std::string())
    {
        const Outcome alone = Convert(inputs, true, limits);
        const Outcome together = Convert(inputs, false, limits);
        EXPECT_EQ(together.console, alone.console);
        EXPECT_EQ(together.names, alone.names);
        std::string written;
        for (const auto& [name, bytes] : together.outputs)
            written += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
        EXPECT_TRUE(together.outputs == alone.outputs) << "written:" << written;
        return together;
    }

    const std::string Folder = ScratchFolder() + "/run";
};

const char* const Level = "NoCompression\nString Name \"level\"\n#include <parts.rhi>\n"
                          "DefaultParams Base GFoo { int Speed = 3 }\nTrigger Quit ESCAPE\n";

TEST_F(ParseAheadRun, AFolderOfScriptsConvertsAsOnOneProcessor)
{
    const Outcome run = ExpectAsOnOneProcessor({{"a.rhu", Level},
                                                {"b.rhu", "NoCompression\nString Other \"b\"\n"},
                                                {"c.rhu", Level},
                                                {"d.rhu", "String Last \"d\"\nBinary Blob parts.rhi\n"},
                                                {"parts.rhi", "String Part \"from the include\"\n"}});
    EXPECT_NE(run.console.find("c.rhu(4) : warning : DefaultParams GFoo"), std::string::npos) << run.console;
    EXPECT_EQ(run.outputs.size(), 4u);
}

// The second of four scripts ends the run: its report and nothing of the scripts after it,
// though the worker may have parsed them; the first script's file, new to the folder, goes with
// the run.
TEST_F(ParseAheadRun, AScriptThatCannotBeConvertedEndsTheRunWhereItIs)
{
    struct Case {
        const char* second; // null: a named pipe
        const char* message;
    };
    const Case cases[] = {
        {"String Good \"x\"\nString Bad-Label \"y\"\n", "b.rhu(2) : error 0000 : Syntax/Parse error."},
        {"LayoutParams Block GPhysical\n{\n\tfloat Locator.Position.X = 5.0;\n\n",
         "the block opened by '{' at line 2 is not closed"},
        {nullptr, "Cannot read"},
    };
    for (const Case& c : cases) {
        const Outcome run = ExpectAsOnOneProcessor({{"a.rhu", Level},
                                                    {"b.rhu", c.second},
                                                    {"c.rhu", Level},
                                                    {"d.rhu", Level},
                                                    {"parts.rhi", "String Part \"x\"\n"}});
        EXPECT_NE(run.console.find(c.message), std::string::npos) << run.console;
        EXPECT_EQ(run.console.find("c.rhu"), std::string::npos) << run.console;
        EXPECT_NE(run.console.find("exit 3\n"), std::string::npos) << run.console;
        EXPECT_EQ(run.outputs.size(), 0u) << run.console;
    }
}

// The first script writes its type file over the second, which the worker will have parsed
// long before (the first is thousands of statements): the second's new text is what converts.
TEST_F(ParseAheadRun, AScriptRewrittenByTheOneBeforeIsReadAgain)
{
    std::string first = "NoCompression\n";
    for (int i = 0; i < 3000; ++i)
        first += "String S" + std::to_string(i) + " \"x\"\n";
    first += "TypeInfo small.h b.rhu\n";
    const Outcome run = ExpectAsOnOneProcessor({{"a.rhu", first.c_str()},
                                                {"b.rhu", "NoCompression\nString B \"b\"\n"},
                                                {"small.h", "struct __rhuexport Small { int A; };\n"}});
    EXPECT_NE(run.console.find("b.rhu(6) : error 0000 : Syntax/Parse error."), std::string::npos) << run.console;
}

// A later script names the file of an earlier one: it reads the file put in place, whole.
TEST_F(ParseAheadRun, ALaterScriptReadsAnEarlierOnesFileWhole)
{
    std::string first = "NoCompression\n";
    for (int i = 0; i < 2000; ++i)
        first += "String S" + std::to_string(i) + " \"x\"\n";
    const Outcome run = ExpectAsOnOneProcessor({{"a.rhu", first.c_str()},
                                                {"b.rhu", "NoCompression\nBinary Earlier a.zel\n"},
                                                {"c.rhu", "NoCompression\nBinary Again A.ZEL\n"}});
    ASSERT_EQ(run.outputs.size(), 3u) << run.console;
    EXPECT_GT(run.outputs.at("b.zel").size(), run.outputs.at("a.zel").size());
}

// The second of four scripts converts but its file cannot be put in place: the run ends with
// that message where a run in turn prints it, though the scripts after it will have been
// converting meanwhile; nothing of theirs is printed or left behind, and the first script's file,
// new to the folder, is removed with the run.
TEST_F(ParseAheadRun, AFileThatCannotBePutInPlaceEndsTheRunWhereItIs)
{
    std::string large = "NoCompression\n";
    for (int i = 0; i < 3000; ++i)
        large += "String Large" + std::to_string(i) + " \"x\"\n";
    struct Case {
        const char* blocker; // a folder of this name
        const char* limits;
        const char* message; // and the file's name
        const char* file;
    };
    const Case cases[] = {
        {"b.zel", "", "\nCannot replace output file ", "b.zel: Is a directory\nexit 3\n"},
        {"b.zel.temp", "", "\nCannot create output file!\n", "b.zel\nexit 3\n"},
        // The disk fills up: files past 32 KB cannot be written (the signal is ignored, so that
        // the write fails instead), and the message says so.
        {nullptr, "trap '' XFSZ; ulimit -f 64; ", "\nCannot write output file!\n",
         "b.zel.temp: File too large: the file-size limit (ulimit -f) is reached\nexit 3\n"},
    };
    for (const Case& c : cases) {
        Inputs inputs = {{"a.rhu", Level},
                         {"b.rhu", large.c_str()},
                         {"c.rhu", Level},
                         {"d.rhu", Level},
                         {"parts.rhi", "String Part \"x\"\n"}};
        if (c.blocker)
            inputs[c.blocker] = AFolder;
        const Outcome run = ExpectAsOnOneProcessor(inputs, c.limits);
        const size_t message = run.console.find(c.message);
        EXPECT_NE(message, std::string::npos) << run.console;
        EXPECT_EQ(run.console.find(c.file, message), run.console.size() - strlen(c.file)) << run.console;
        // Named by its full path: the run was given no folder, so it searched the current one.
        EXPECT_EQ(run.console.find(RealPath(Folder) + "/" + c.file, message), message + strlen(c.message))
            << run.console;
        EXPECT_NE(run.console.find("a.rhu(4) : warning"), std::string::npos) << run.console;
        EXPECT_EQ(run.console.find("c.rhu"), std::string::npos) << run.console;
        EXPECT_EQ(run.outputs.size(), 0u) << run.names;
        EXPECT_EQ(run.names.find(".temp "), std::string::npos) << run.names;
    }
}

} // namespace
