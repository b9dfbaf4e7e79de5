// The script interpreter driven in process: several platform passes over one source file, and
// the usage listing of its command tables.
#include "converter/core/CBaseParser.h"
#include "converter/core/CDatabase.h"
#include "converter/core/CRhuParser.h"
#include "converter/core/ChParser.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/CTypeDatabase.h"

#include "ZelFiles.h"

#include "core/names/CCRC32.h"
#include "qvrn/ParserInterface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace zelfiles;

namespace {

TEST(ScriptInterpreter, EveryPlatformPassHasTheBuiltInTypes)
{
    const std::string folder = ScratchFolder();
    std::ofstream(folder + "/keys.rhu") << "NoCompression\nTrigger Quit ESCAPE\n"
                                           "#ifdef PCX\nString Where \"pc\"\n#else\nString Where \"win\"\n#endif\n";
    VerboseLevel = 0;
    TypeDatabase.Reset();
    LoadTypeResource("RhuTypes");
    CDatabase database;
    {
        CRhuParser parser;
        parser.Run(&database, (folder + "/keys.rhu").c_str(), (folder + "/keys.zel").c_str(), {"PCX", "WINDOWS"}, true);
    }
    const Bytes file = ReadAll(folder + "/keys.zel");
    EXPECT_EQ(Walk(folder + "/keys.zel"), "RIFF ZEL2 240\n"
                                          "  LIST PCX  110\n    TYPE 20\n    PUBL 12\n    DATA 27\n    EXTA 14\n"
                                          "  LIST WIN  110\n    TYPE 20\n    PUBL 12\n    DATA 28\n    EXTA 14\n");
    // The trigger record, its one condition, then the platform's string.
    const Bytes pc = Chunk(file, "LIST/DATA");
    ASSERT_EQ(pc.size(), 27u);
    EXPECT_EQ(Word(pc, 8), CCRC32::GetCRC("Quit"));
    EXPECT_EQ(Word(pc, 20), 0x00010001u);
    EXPECT_EQ(std::string(pc.begin() + 24, pc.end()), std::string("pc\0", 3));
    TypeDatabase.Reset();
}

// With the name-key diagnostic stream open, a conversion notes each name it keys with its key
// and each compressed segment's figures; closed again, the next conversion notes nothing.
TEST(ScriptInterpreter, AnOpenNameKeyStreamLogsTheKeysAndCompressionOfAConversion)
{
    const std::string folder = ScratchFolder();
    std::ofstream(folder + "/keys.rhu") << "Trigger Quit ESCAPE\nString Long \"" << std::string(3000, 'x') << "\"\n";
    VerboseLevel = 0;
    // A pass leaves the type database empty: each conversion starts from the built-in types.
    auto convert = [&] {
        TypeDatabase.Reset();
        LoadTypeResource("RhuTypes");
        CDatabase database;
        CRhuParser parser;
        parser.Run(&database, (folder + "/keys.rhu").c_str(), (folder + "/keys.zel").c_str(), {"PCX"}, true);
    };
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    CCRC32::DiagFile = stream;
    convert();
    CCRC32::DiagFile = nullptr;
    const long logged = std::ftell(stream);
    convert();
    EXPECT_EQ(std::ftell(stream), logged);
    std::rewind(stream);
    std::string log(static_cast<size_t>(logged), '\0');
    log.resize(std::fread(&log[0], 1, log.size(), stream));
    std::fclose(stream);
    TypeDatabase.Reset();

    char quit[32];
    std::snprintf(quit, sizeof quit, "%08lX - Quit\n", CCRC32::GetCRC("Quit"));
    EXPECT_NE(log.find(quit), std::string::npos) << log;
    EXPECT_NE(log.find("Compression: "), std::string::npos) << log;
    for (std::istringstream lines(log); std::getline(lines, log);)
        EXPECT_TRUE(
            std::regex_match(log, std::regex("[0-9A-F]{8} - .*|Compression: \\d+ Bytes data, \\d+ bytes written, .*%")))
            << log;
}

// Every type with its offsets, every constant with its value, and whether each type is found
// by its name.
std::string DescribeTypes(const std::string& folder)
{
    VerboseLevel = 2;
    testing::internal::CaptureStdout();
    TypeDatabase.Diagnostic();
    std::string text = testing::internal::GetCapturedStdout();
    TypeDatabase.Save((folder + "/types.txt").c_str());
    VerboseLevel = 0;
    std::ifstream saved(folder + "/types.txt");
    for (std::string line; getline(saved, line);)
        if (line.find("File created on") == std::string::npos)
            text += line + "\n";
    for (int i = 0; i < TypeDatabase.GetSize(); ++i)
        if (TypeDatabase.FindType(TypeDatabase[i]->GetName()) != TypeDatabase[i])
            text += std::string("not found by name: ") + TypeDatabase[i]->GetName() + "\n";
    return text;
}

TEST(ScriptInterpreter, BuiltInTypesPutBackForTheNextScriptEqualAFreshReading)
{
    const std::string folder = ScratchFolder();
    VerboseLevel = 0;
    TypeDatabase.Reset();
    LoadTypeResource("RhuTypes");
    const std::string read = DescribeTypes(folder);
    const int count = TypeDatabase.GetSize();
    ASSERT_GT(count, 100);
    TypeDatabase.Reset();
    LoadTypeResource("RhuTypes");
    EXPECT_EQ(DescribeTypes(folder), read);
    // A database holding more than the builtins is read into, not overwritten.
    TypeDatabase.Reset();
    TypeDatabase.NewType()->SetName("Extra");
    LoadTypeResource("RhuTypes");
    EXPECT_EQ(TypeDatabase.GetSize(), count + 1);
    EXPECT_EQ(TypeDatabase.FindType("Extra"), TypeDatabase[21]); // right after the builtins
    TypeDatabase.Reset();
}

TEST(ScriptInterpreter, UsageListingWrapsHelpTextsWithinTheConsole)
{
    CRhuParser parser;
    testing::internal::CaptureStdout();
    parser.ListCommands();
    const std::string listing = testing::internal::GetCapturedStdout();
    std::istringstream lines(listing);
    std::string line;
    int commands = 0;
    getline(lines, line);
    EXPECT_EQ(line, "Recognized commands are:");
    // Help texts are indented and wrapped; a command's name and synopsis stand on their own line.
    while (getline(lines, line)) {
        if (line.compare(0, 4, "    ") == 0)
            EXPECT_LE(line.size(), 79u) << line;
        else if (!line.empty() && line[0] != '\t')
            ++commands;
    }
    EXPECT_NE(listing.find("\nInclude     <filename>\n"), std::string::npos);
    EXPECT_NE(listing.find("\nTrigger     Label {Key [modifier] +}"), std::string::npos);
    EXPECT_GE(commands, 49);
}

// Answers every query by child name both ways, the interpreter's and the runtime's own search,
// and notes where they differ. The statement labelled Outer reads two more files in between, so
// that the trees of other frames, with the same node numbers, are queried in the meantime.
class ChildQueryProbe : public CBaseParser {
public:
    ChildQueryProbe(const std::string& folder) : m_Folder(folder)
    {
        static const CommandRow rows[] = {
            {"String", static_cast<CommandHandler>(&ChildQueryProbe::Probe), "", "", 0},
            {"Trigger", static_cast<CommandHandler>(&ChildQueryProbe::Probe), "", "", 0},
            {nullptr, nullptr, nullptr, nullptr, 0},
        };
        RegisterCommands(rows);
    }

    const char* Probe(int node)
    {
        Compare(node);
        if (std::string(GetChildText(node, "Label", true)) == "Outer") {
            Parse((m_Folder + "/first.rhu").c_str());
            Parse((m_Folder + "/second.rhu").c_str());
            Compare(node);
            m_OuterText = GetChildText(node, "quotedstring", true);
        }
        ++m_Statements;
        return nullptr;
    }

    void Compare(int node)
    {
        static const char* const symbols[] = {"Label",  "label",   "LABEL", "QuotedString", "KeyMap",
                                              "Number", "Missing", "",      "Label.Word",   "^",
                                              "*Word",  "Label ",  "Lab el"};
        for (const char* symbol : symbols) {
            const int ours = FindChild(node, symbol, false);
            const int runtime = Parser()->FindNode(symbol, node);
            if (ours != runtime)
                m_Differences += "node " + std::to_string(node) + " '" + symbol + "': " + std::to_string(ours) +
                                 " against " + std::to_string(runtime) + "\n";
        }
    }

    std::string m_Folder;
    std::string m_Differences;
    std::string m_OuterText;
    int m_Statements = 0;
};

TEST(ScriptInterpreter, ChildrenFoundByNameAreThoseTheRuntimeFindsInEveryFrame)
{
    const std::string folder = ScratchFolder();
    std::ofstream(folder + "/outer.rhu") << "String Before \"b\"\nString Outer \"kept\"\nTrigger After ESCAPE = 3\n";
    std::ofstream(folder + "/first.rhu") << "Trigger Quit ESCAPE + SPACE = 1\nString Inner \"i\"\n";
    std::ofstream(folder + "/second.rhu") << "String Other \"o\"\nTrigger Jump SPACE\n";
    VerboseLevel = 0;
    ChildQueryProbe probe(folder);
    probe.Parse((folder + "/outer.rhu").c_str());
    EXPECT_EQ(probe.m_Differences, "");
    EXPECT_EQ(probe.m_OuterText, "\"kept\"");
    EXPECT_EQ(probe.m_Statements, 7);
}

} // namespace
