// The converter program run on folders of scripts: packed data checked against golden bytes
// and record layouts, the preprocessor, the header reader through the TypeInfo command, and
// what a failed run leaves behind.
#include "../../support/RunCommand.h"
#include "../../support/SqliteFixture.h"
#include "ZelFiles.h"

#include "core/compress/CKzqCompressor.h"
#include "core/names/CCRC32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace zelfiles;
using mgtest::CommandResult;

namespace {

class ConverterRun : public testing::Test {
protected:
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(Folder + "/" + name, std::ios::binary) << text;
    }

    CommandResult Convert() { return mgtest::RunCommand("cd '" + Folder + "' && " MG_BINARY_DIR "/bin/wexlorn 2>&1"); }

    // The output and error streams apart: messages belong on the error stream.
    struct SplitRun {
        int exitCode;
        std::string output;
        std::string errors;
    };
    SplitRun ConvertSplit(const std::string& arguments = "")
    {
        const std::string errors = ScratchFolder() + "/errors.txt";
        const CommandResult run = mgtest::RunCommand("cd '" + Folder + "' && " MG_BINARY_DIR "/bin/wexlorn " +
                                                     arguments + " 2>'" + errors + "'");
        const Bytes text = ReadAll(errors);
        return {run.exitCode, run.output, std::string(text.begin(), text.end())};
    }

    Bytes Output(const std::string& name) { return ReadAll(Folder + "/" + name); }

    // The scratch folder as the system resolves it, as messages name a data folder.
    std::string RealFolder() { return RealPath(Folder); }

    bool Exists(const std::string& name)
    {
        struct stat status;
        return stat((Folder + "/" + name).c_str(), &status) == 0;
    }

    std::string Folder = ScratchFolder();
};

TEST_F(ConverterRun, OneStringMatchesItsGoldenFile)
{
    Write("hello.rhu", "String Greeting \"Hello\"\n");
    const CommandResult run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("wexlorn - File Converter"), std::string::npos);
    EXPECT_NE(run.output.find("Processing"), std::string::npos);
    EXPECT_EQ(Output("hello.zel"), GreetingFile());
    EXPECT_FALSE(Exists("hello.zel.temp"));
}

TEST_F(ConverterRun, EveryScriptOfTheFolderBecomesItsOwnFile)
{
    Write("first.rhu", "NoCompression\nString Same \"one\"\nTrigger Quit ESCAPE\n");
    Write("second.rhu", "NoCompression\nString Same \"two\"\nTrigger Quit SPACE\n");
    Write("notes.txt", "String Ignored \"x\"\n");
    const CommandResult run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Found in the current folder, each is shown by its full path.
    const size_t firstShown = run.output.find("\nProcessing " + RealFolder() + "/first.rhu\n");
    EXPECT_NE(firstShown, std::string::npos) << run.output;
    EXPECT_LT(firstShown, run.output.find("\nProcessing " + RealFolder() + "/second.rhu\n")) << run.output;
    const Bytes first = Chunk(Output("first.zel"), "LIST/DATA");
    const Bytes second = Chunk(Output("second.zel"), "LIST/DATA");
    EXPECT_NE(std::string(first.begin(), first.end()).find(std::string("one\0", 4)), std::string::npos);
    EXPECT_EQ(std::string(first.begin(), first.end()).find("two"), std::string::npos);
    EXPECT_NE(std::string(second.begin(), second.end()).find(std::string("two\0", 4)), std::string::npos);
    EXPECT_FALSE(Exists("notes.zel"));
}

TEST_F(ConverterRun, LargeBinaryIsCompressedToItsGoldenFile)
{
    std::string bytes;
    for (int i = 0; i < 4000; ++i)
        bytes += static_cast<char>("converter"[i % 9] + i / 500);
    Write("big.bin", bytes);
    Write("blob.rhu", "Binary Blob big.bin\n");
    const CommandResult run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The record's length and the 4,000 bytes behind it make a segment worth compressing; an
    // independent decoder of the stream gets them back.
    EXPECT_NE(Walk(Folder + "/blob.zel").find(" raw=4004\n"), std::string::npos);
    const Bytes compressed = Chunk(Output("blob.zel"), "LIST/DATX");
    ASSERT_GT(compressed.size(), 4u);
    const Bytes segment = PythonDecode(compressed, Folder);
    ASSERT_EQ(segment.size(), 4004u);
    EXPECT_EQ(Word(segment, 0), 4000u);
    EXPECT_EQ(std::string(segment.begin() + 4, segment.end()), bytes);
    EXPECT_EQ(Output("blob.zel"), ReadAll(MG_TESTS_DIR "/converter/core/golden/blob.zel"));
}

TEST_F(ConverterRun, TriggerRecordsCarryTheirKeysAndConditions)
{
    Write("keys.rhu", "NoCompression\n"
                      "Trigger Quit ESCAPE + space onrelease = 0x10\n"
                      "Trigger Quit escape = JumpValue\n"
                      "Trigger Nothing\n");
    const CommandResult run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<uint32_t> data = Words(Chunk(Output("keys.zel"), "LIST/DATA"));
    const uint32_t quit = CCRC32::GetCRC("Quit");
    const std::vector<uint32_t> expected = {0,
                                            0,
                                            quit,
                                            16,
                                            2,
                                            0x00010001,
                                            0x01010039,
                                            0,
                                            0,
                                            quit,
                                            CCRC32::GetCRC("JumpValue"),
                                            1,
                                            0x00010001,
                                            0,
                                            0,
                                            CCRC32::GetCRC("Nothing"),
                                            0,
                                            0};
    EXPECT_EQ(data, expected);
    // Every record is typed, so that the engine constructs it in place.
    EXPECT_EQ(Words(Chunk(Output("keys.zel"), "LIST/TYPE"))[0], 3u);
}

TEST_F(ConverterRun, PlatformLabelSelectsTheFirstBlockOnly)
{
    Write("choose.rhu",
          "NoCompression\n"
          "#ifdef PCX\n String Chosen \"pc\"\n"
          "  ifdef XBOX\n String Nested \"x\"\n  else\n String Nested \"n\"\n  endif\n"
          "#elif XBOX\n String Chosen \"xbox\"\n"
          "#else\n String Chosen \"other\"\n#endif\n"
          "#ifdef WINDOWS\n String Win \"w\"\n#endif\n"
          // Inside an inactive block nothing can become active, not even an else.
          "#ifdef XBOX\n ifdef PCX\n String InnerIf \"a\"\n else\n String InnerElse \"b\"\n endif\n#endif\n");
    const CommandResult run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Bytes data = Chunk(Output("choose.zel"), "LIST/DATA");
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string("pc\0\0n\0", 6));
}

// Scripts of one run share the grammar and the restored built-in types: a later script
// converts to the same bytes as when it is the only one, and its error names its own file,
// line and text.
TEST_F(ConverterRun, EachScriptOfARunConvertsAsIfAlone)
{
    Write("a.rhu", "NoCompression\n\n\nString First \"x\"\n#include <parts.rhi>\n"
                   "DefaultParams Base GFoo { int Speed = 3 }\nTrigger Quit ESCAPE\n");
    Write("b.rhu", "NoCompression\n#include <parts.rhi>\nDefaultParams Kid GFoo { int A = 7 }\n"
                   "Trigger Quit SPACE\nString After \"last\"\n");
    Write("parts.rhi", "String Part \"from the include\"\n");
    CommandResult run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Bytes together = Output("b.zel");
    ASSERT_EQ(remove((Folder + "/a.rhu").c_str()), 0);
    run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Output("b.zel"), together);

    Write("c.rhu", "NoCompression\nString Fine \"y\"\nString Bad-Label \"z\"\n");
    run = Convert();
    EXPECT_EQ(run.exitCode, 3);
    const size_t report = run.output.find("c.rhu(3) : error 0000 : Syntax/Parse error.");
    ASSERT_NE(report, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nString Bad-Label \"z\"\n", report), std::string::npos) << run.output;
}

TEST_F(ConverterRun, IncludedStatementsAndLoadRequestsJoinTheOutput)
{
    Write("main.rhu", "NoCompression\n#include <parts.rhi>\nLoadZel levels\\next.zel\n");
    Write("parts.rhi", "String Part \"from the include\"\n");
    const CommandResult run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Bytes data = Chunk(Output("main.zel"), "LIST/DATA");
    const std::string text(data.begin(), data.end());
    EXPECT_EQ(text.find("from the include"), 0u);
    EXPECT_NE(text.find("levels/next.zel"), std::string::npos);
    EXPECT_FALSE(Exists("parts.zel"));
}

TEST_F(ConverterRun, AScriptOfEveryGeneralCommandConverts)
{
    mgtest::MakeDatabase(Folder + "/lang.db", "CREATE TABLE Translation (English TEXT, PCX TEXT);"
                                              "INSERT INTO Translation VALUES ('Hello', 'Bonjour');");
    Write("greeting.txt", "From a file");
    Write("data.bin", "0123456789");
    Write("extra.h", "struct __rhuexport CExtra { int a; };\n");
    Write("part.rhi", "String Part \"included\"\n");
    Write("every.rhu", "Axis East,North,Down CULL_FRONT\n"
                       "Gamma= 1.2\n"
                       "PixelFormat NOALPHA=RRRRRggggggBBBBB\n"
                       "Diagnostic types data\n"
                       "Hack maps\n"
                       "TranslationFile lang.db\n"
                       "#include <part.rhi>\n"
                       "LoadZel levels\\next.zel\n"
                       "LodMap { 0, 10.5 1, 20 }\n"
                       "Message \"converting\"\n"
                       "String Greeting \"Hello\"\n"
                       "String FromFile greeting.txt\n"
                       "Binary Blob data.bin\n"
                       "Trigger Quit ESCAPE\n"
                       "TypeInfo extra.h\n"
                       "NoCompression\n");
    const CommandResult run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Bytes file = Output("every.zel");
    const Bytes data = Chunk(file, "LIST/DATA");
    const std::string text(data.begin(), data.end());
    for (const char* stored : {"included", "levels/next.zel", "Bonjour", "From a file", "0123456789"})
        EXPECT_NE(text.find(stored + std::string(1, '\0')), std::string::npos) << stored;
    const std::vector<uint32_t> publics = Words(Chunk(file, "LIST/PUBL"));
    for (const char* label : {"Part", "Greeting", "FromFile", "Blob"})
        EXPECT_NE(std::find(publics.begin(), publics.end(), CCRC32::GetCRC(label)), publics.end()) << label;
}

// Every script starts from the built-in types alone: the types one script reads from a header
// are gone for the next, which may read the same header again without redefining anything, and
// the scripts after them write what they write when converted alone.
TEST_F(ConverterRun, TypesAScriptReadsAreGoneForTheNextScript)
{
    Write("extra.h", "struct __rhuexport CExtra { int a; };\n");
    Write("plain.rhu", "NoCompression\nString Greeting \"Hello\"\n");
    CommandResult run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Bytes alone = Output("plain.zel");
    for (const char* name : {"a.rhu", "b.rhu"})
        Write(name, "NoCompression\nTypeInfo extra.h\nString Greeting \"Hello\"\n");
    run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("rror"), std::string::npos) << run.output;
    EXPECT_EQ(Output("a.zel"), Output("b.zel"));
    EXPECT_EQ(Output("plain.zel"), alone);
}

TEST_F(ConverterRun, LongTextsAreKeptWhole)
{
    const std::string text(3000, 'w');
    Write("long.rhu", "NoCompression\nString Long \"" + text + "\"\n");
    const CommandResult run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Bytes data = Chunk(Output("long.zel"), "LIST/DATA");
    EXPECT_EQ(std::string(data.begin(), data.end()), text + std::string(1, '\0'));
}

// Every error goes to the error stream and names the script and line of the statement that
// caused it, also when the fault is found in the art the statement names or while the output
// is written; the previous output stays.
TEST_F(ConverterRun, FailedRunsKeepThePreviousOutputAndNameThePlace)
{
    struct Case {
        const char* script;
        const char* place;
        const char* message;
    };
    const Case cases[] = {
        {"String Good \"x\"\nString Bad-Label \"y\"\n", "bad.rhu(2)", "bad.rhu(2) : error 0000 : Syntax/Parse error."},
        {"String Good \"x\"\n#else\n", "bad.rhu(2)", "else without matching if"},
        {"endif\n", "bad.rhu(1)", "endif without matching if"},
        {"Mesh Boat boat.lwo\n", "bad.rhu(1)",
         "Cannot open LightWave object boat.lwo (looked for boat.lwo; names in scripts are relative to the current "
         "folder, "},
        {"String A \"a\"\nSound Chime chimes.wav\n", "bad.rhu(2)", "Cannot open sound file chimes.wav (looked for"},
        {"Hack maps speed\n", "bad.rhu(1)", "Cannot determine Hack option speed"},
        {"Trigger Quit NOSUCHKEY\n", "bad.rhu(1)", "Constant named INPUT_NOSUCHKEY expected"},
        {"Trigger Quit LEFTT\n", "bad.rhu(1)",
         "Constant named INPUT_LEFTT expected, not found\nthere is no constant INPUT_LEFTT; the nearest name is "
         "INPUT_LEFT\n"},
        // Art is opened at its statement: of two broken art lines, the first is reported.
        {"Texture Gone gone.png\nSound Chime chimes.wav\n", "bad.rhu(1)", "gone.png (looked for gone.png"},
        {"\nBinary Blob missing.bin\n", "bad.rhu(2)", "Could not open missing.bin (looked for"},
        {"Binary Blob sub/missing.bin\n", "bad.rhu(1)", "Could not open sub/missing.bin (looked for"},
        {"#include <missing.rhi>\n", "bad.rhu(1) : error 0011", "File not found: missing.rhi (looked for"},
        {"LodMap { 0, 5.0 64, 10.0 }\n", "bad.rhu(1)", "Index beyond max lods!"},
        {"LodMap { -1, 5.0 }\n", "bad.rhu(1)", "Index beyond max lods!"},
        {"String Twice \"a\"\nString Twice \"b\"\n", "bad.rhu(2)", "Twice already exists"},
        {"TypeInfo huge.h\n", "bad.rhu(1)", "Array Cells is too large"},
        {"NoCompression\n#include <broken.rhi>\n", "broken.rhi(2)", "broken.rhi(2) : error 0000 : Syntax/Parse error."},
        {"LayoutParams Block GPhysical\n{\n\tfloat Locator.Position.X = 5.0;\n\n", "bad.rhu(5)",
         "the block opened by '{' at line 2 is not closed"},
        // A value is a word or a number: quoted text is no value at all.
        {"LayoutParams Crate GPhysical\n{\n\tfloat Locator.Position.X = \"fifty\";\n}\n", "bad.rhu(3)",
         "bad.rhu(3) : error 0000 : Syntax/Parse error."},
    };
    Write("huge.h", "struct __rhuexport CHuge { int Cells[65536][65536]; };\n");
    Write("broken.rhi", "String Fine \"x\"\nString Bad-Label \"y\"\n");
    for (const Case& c : cases) {
        Write("bad.zel", "previous");
        Write("bad.rhu", c.script);
        const SplitRun run = ConvertSplit();
        EXPECT_EQ(run.exitCode, 3) << c.script;
        EXPECT_NE(run.errors.find(c.place), std::string::npos) << c.script << run.errors;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.script << run.errors;
        EXPECT_EQ(run.output.find("rror"), std::string::npos) << c.script << run.output;
        EXPECT_EQ(Output("bad.zel"), Bytes({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'})) << c.script;
        EXPECT_FALSE(Exists("bad.zel.temp")) << c.script;
    }
}

// A killed run leaves its temporary files behind: the next run in the folder removes every one,
// also of a script the run never reaches or of one that is gone, and a link without what it
// points at. A folder of such a name, and other files, stay.
TEST_F(ConverterRun, ARunRemovesTheTemporaryFilesAKilledRunLeft)
{
    const std::string outside = ScratchFolder() + "/outside.txt";
    std::ofstream(outside) << "not the converter's";
    Write("a.rhu", "String Twice \"a\"\nString Twice \"b\"\n");
    Write("later.rhu", "String Later \"x\"\n");
    for (const char* stale : {"a.zel.temp", "later.zel.temp", "gone.zel.temp", "OLD.ZEL.TEMP"})
        Write(stale, "left by a killed run");
    ASSERT_EQ(symlink(outside.c_str(), (Folder + "/link.zel.temp").c_str()), 0);
    ASSERT_EQ(mkdir((Folder + "/folder.zel.temp").c_str(), 0777), 0);
    Write("notes.temp", "not a packed file's");
    const CommandResult run = Convert();
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("Twice already exists"), std::string::npos) << run.output;
    for (const char* removed : {"a.zel.temp", "later.zel.temp", "gone.zel.temp", "OLD.ZEL.TEMP", "link.zel.temp"}) {
        struct stat status;
        EXPECT_NE(lstat((Folder + "/" + removed).c_str(), &status), 0) << removed;
    }
    const Bytes kept = ReadAll(outside);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "not the converter's");
    EXPECT_TRUE(Exists("folder.zel.temp"));
    EXPECT_TRUE(Exists("notes.temp"));
}

// Past the file-size limit (ulimit -f) the run stops with the cause, naming the file, instead
// of being ended by the signal without a word; no temporary file is left and the previous output
// stays. Alone, a script's output is written directly; with another one of the run, its bytes
// are made in memory and written out behind the next script.
TEST_F(ConverterRun, AFileSizeLimitStopsTheRunNamingTheFileAndTheCause)
{
    std::string big = "NoCompression\n";
    for (int i = 0; i < 8; ++i)
        big += "String Huge" + std::to_string(i) + " \"" + std::string(30000, 'x') + "\"\n";
    for (const bool another : {false, true}) {
        SCOPED_TRACE(another ? "two scripts" : "one script");
        Folder = ScratchFolder();
        Write("big.rhu", "String Small \"a\"\n");
        ASSERT_EQ(Convert().exitCode, 0);
        const Bytes previous = Output("big.zel");
        Write("big.rhu", big);
        if (another)
            Write("another.rhu", "String Other \"b\"\n");
        // 64 blocks are 32 or 64 KB, as the shell counts them: far below the 240 KB of output.
        const CommandResult run =
            mgtest::RunCommand("cd '" + Folder + "' && ulimit -f 64 && " MG_BINARY_DIR "/bin/wexlorn 2>&1");
        EXPECT_EQ(run.exitCode, 3) << run.output;
        // The file's line follows the stored message: the temporary file, however the folder is
        // spelt, and why it could not be written.
        const std::string stored = "Cannot write output file!\n";
        const size_t message = run.output.find(stored);
        ASSERT_NE(message, std::string::npos) << run.output;
        const size_t line = message + stored.size();
        const std::string file = run.output.substr(line, run.output.find('\n', line) - line);
        EXPECT_TRUE(std::regex_match(file, std::regex(".*big\\.zel\\.temp: File too large: the file-size limit "
                                                      "\\(ulimit -f\\) is reached")))
            << run.output;
        EXPECT_EQ(Output("big.zel"), previous);
        EXPECT_FALSE(Exists("big.zel.temp"));
    }
}

// Mistakes of meaning convert (the level loads without what they name) but warn on every run,
// naming script, line and the name or value; the run ends with the count and still exits 0.
// Labels are found as the game finds them: exported by the master file (here converted in the
// same run, after the level) or by a file a script loads, or published by the engine; a handle
// finds exported labels only, also of its own file, and a label only a file its script loads
// exports only where a pointer of its file imports the label. Another level's labels are gone by
// the time a level loads.
TEST_F(ConverterRun, MistakesOfMeaningWarnWithTheirLine)
{
    ASSERT_EQ(mkdir((Folder + "/lib").c_str(), 0755), 0);
    Write("lib/lib.rhu", "EmbeddedParams FromFile GPhysical\n{\n}\nEmbeddedParams FromLib GPhysical\n{\n}\n"
                         "EmbeddedParams LibOnly GPhysical\n{\n}\n");
    ASSERT_EQ(ConvertSplit("lib").exitCode, 0);
    Write("level.rhu", "LoadZel lib/lib.zel\n"
                       "LayoutParams Block GPhysicall\n{\n\tfloat Locator.Positon.X = 5.0;\n}\n"
                       "LayoutParams Crate GPhysical\n{\n"
                       "\tfloat Locator.Position.X = fifty;\n"
                       "\tint Locator.Viewports = 1.5;\n"
                       "\tfloat Locator.Positon.X = 50.0;\n"
                       "\tCRendResource *pResource = DemoBlok;\n"
                       "\tint LayoutId = 0x10;\n\tfloat Health = -2.5;\n}\n"
                       "DefaultParams GChainLight\n{\n\tCRendResource *pResource = RendBox;\n"
                       "\tCEmbeddedFillData *pLinkData = Shared;\n}\n"
                       "LayoutParams Other GPhysical\n{\n\tCRendResource *pResource = FromFile;\n\tint Chlid = 1;\n}\n"
                       // Loaded files that are missing or damaged export nothing; the game
                       // stops on a missing one, which warns.
                       "LoadZel gone.zel\nLoadZel cut.zel\n"
                       // A class of another program, whose handles name the master's, the
                       // level's own, a published, another level's and no label, or none at all.
                       "LayoutParams Door GMyDoor\n{\n"
                       "\tCZelHandle Key = Shared;\n\tCZelHandle Opens = Lobby;\n\tCZelHandle Frame = Block;\n"
                       "\tCZelHandle Look = RendBox;\n\tCZelHandle Room = Hall;\n\tCZelHandle Bell = Belll;\n"
                       "\tCZelHandle Lock = NULL;\n\tCMover *pMover = Hall;\n\tCZelHandle Spare = FromFile;\n}\n"
                       "EmbeddedParams Lobby GPhysical\n{\n}\n"
                       // Create messages naming a record the master exports that is no parameter
                       // block, the master's parameter block and the script's own.
                       "EventScript Intro 0 0\n"
                       "Event Make 1 CCineCreateMessage { CEmbeddedFillData* pCreateMe = Tour }\n"
                       "Event Keep 1 CCineCreateMessage { CEmbeddedFillData* pCreateMe = Shared }\n"
                       "Event Bring 1 CCineCreateMessage { CEmbeddedFillData* pCreateMe = Lobby }\n"
                       // Create messages that name no block: NULL, the pointer left out, and a
                       // label only lib.zel exports, which the message imports.
                       "Event Empty 1 CCineCreateMessage { CEmbeddedFillData* pCreateMe = NULL }\n"
                       "Event Bare 1 CCineCreateMessage { }\n"
                       "Event Lift 1 CCineCreateMessage { CEmbeddedFillData* pCreateMe = FromLib }\n"
                       // Handles to labels only lib.zel exports: one the Event above imports,
                       // which reads it once lib.zel has loaded, and one no pointer imports.
                       "LayoutParams Gate GMyDoor\n{\n\tCZelHandle Opener = FromLib;\n"
                       "\tCZelHandle Latch = LibOnly;\n}\n"
                       // A file the data folder holds that is no packed data file.
                       "LoadZel parts.rhi\n"
                       // A member the message class lacks, as a block's member above.
                       "Event Slide 1 CSetPosMessage Door { float Pos.X = 1 float Pos.W = 1 }\n");
    Write("parts.rhi", "String P \"p\"\n");
    Write("master.rhu", "EmbeddedParams Shared GPhysical\n{\n}\nString Bell \"ding\"\nEventScript Tour 0 0\n");
    Write("other.rhu", "EmbeddedParams Hall GPhysical\n{\n}\n");
    // An export table whose size runs past its file.
    Write("cut.zel", std::string("RIFF\x18\0\0\0ZEL2LIST\x0c\0\0\0PCX PUBL\xff\xff\xff\xff", 32));
    const char* const unknown = "neither the master file nor a file this script loads exports a label ";
    const char* const nothingToCreate = "the pointer stays null, and playback stops the game at this event "
                                        "(\"Playback doesn't know what to create!\")\n";
    const struct {
        const char* place;
        std::string message;
    } warnings[] = {
        {"level.rhu(2)", "LayoutParams GPhysicall: the engine and the host register no object class of that name"},
        {"level.rhu(8)", "float Locator.Position.X = fifty: the value is not a number"},
        {"level.rhu(9)", "int Locator.Viewports = 1.5: the value is not a whole number"},
        {"level.rhu(10)", "Locator.Positon.X: class GPhysical has no member of that name"},
        {"level.rhu(11)", "CRendResource *pResource = DemoBlok: " + std::string(unknown) +
                              "DemoBlok, and the engine publishes no resource of that name; the pointer stays null"},
        // The engine binds the level's pointers and handles before it loads lib.zel.
        {"level.rhu(22)", "CRendResource *pResource = FromFile: only lib/lib.zel, a file this script loads, exports "
                          "FromFile, but the engine binds this file's pointers before it loads the files it names "
                          "(labels of the master file and of the files it loads are found); the pointer stays null"},
        {"level.rhu(23)", "Chlid: class GPhysical has no member of that name"},
        {"level.rhu(25)", "LoadZel gone.zel: the data folder " + RealFolder() +
                              " holds no file gone.zel, and no script of this run writes one; the game stops when "
                              "this level loads"},
        {"level.rhu(26)", "LoadZel cut.zel: the engine refuses cut.zel (chunk PUBL of 4294967295 bytes runs past its "
                          "block); the game stops when this level loads"},
        {"level.rhu(27)", "LayoutParams GMyDoor: the engine and the host register no object class of that name"},
        {"level.rhu(31)", "CZelHandle Frame = Block: this script defines Block without exporting it"},
        {"level.rhu(33)", "CZelHandle Room = Hall: " + std::string(unknown) + "Hall"},
        {"level.rhu(34)", "CZelHandle Bell = Belll: " + std::string(unknown) +
                              "Belll, and the engine publishes no "
                              "resource of that name; the handle "
                              "stays null"},
        {"level.rhu(36)", "CMover *pMover = Hall: " + std::string(unknown) + "Hall"},
        {"level.rhu(43)", "event Make: CEmbeddedFillData* pCreateMe = Tour: Tour, which the master file exports, is a "
                          "record of type CRecordedScript, no parameter block (EmbeddedParams, LayoutParams, "
                          "DefaultParams or VeskTemplateParams); playback creates nothing from it"},
        {"level.rhu(46)", "event Empty: CEmbeddedFillData* pCreateMe = NULL: playback makes a create message's "
                          "object from the parameter block it names, and NULL names none; " +
                              std::string(nothingToCreate)},
        {"level.rhu(47)", "event Bare: CCineCreateMessage without pCreateMe: playback makes a create message's "
                          "object from the parameter block it names, and a pointer left out names none; " +
                              std::string(nothingToCreate)},
        {"level.rhu(48)", "event Lift: CEmbeddedFillData* pCreateMe = FromLib: only lib/lib.zel, a file this script "
                          "loads, exports FromLib, but the engine binds this file's pointers before it loads the "
                          "files it names (labels of the master file and of the files it loads are found); " +
                              std::string(nothingToCreate)},
        {"level.rhu(49)", "LayoutParams GMyDoor: the engine and the host register no object class of that name"},
        {"level.rhu(52)", "CZelHandle Latch = LibOnly: only lib/lib.zel, a file this script loads, exports LibOnly, "
                          "but the engine binds this file's handles before it loads the files it names (labels of the "
                          "master file and of the files it loads are found); the handle stays null"},
        {"level.rhu(54)", "LoadZel parts.rhi: the data folder " + RealFolder() +
                              " holds a file parts.rhi, but it is no packed data file; the game stops when this level "
                              "loads"},
        {"level.rhu(55)", "event Slide: Pos.W: class CSetPosMessage has no member of that name; the value is dropped"},
    };
    // Handles whose own file imports their label, through a pointer member (line 22) or an Event
    // (line 48), read it once lib.zel has loaded.
    const char* const resolvedLater[] = {"CZelHandle Spare = FromFile", "CZelHandle Opener = FromLib"};
    for (int pass = 0; pass < 2; ++pass) {
        const SplitRun run = ConvertSplit();
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        // Each at the start of its line: run without a folder, the converter names the script by
        // its full path.
        for (const auto& warning : warnings)
            EXPECT_NE(
                ("\n" + run.errors).find("\n" + RealFolder() + "/" + warning.place + " : warning : " + warning.message),
                std::string::npos)
                << warning.message << "\n"
                << run.errors;
        for (const char* handle : resolvedLater)
            EXPECT_EQ(run.errors.find(handle), std::string::npos) << handle << "\n" << run.errors;
        EXPECT_NE(run.errors.find("wexlorn: 22 warnings\n"), std::string::npos) << run.errors;
        EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
        EXPECT_TRUE(Exists("level.zel"));
    }
}

// A level converted on its own finds the labels of the master file an earlier run left in the
// folder and of the files that master file loads (its records read from compressed data), also
// when the game's files are named the engine's way (its hashed name wins over "master.zel");
// other files of the folder and damaged ones do not count and stop nothing. An id finds the
// master's sounds and input triggers, which the engine finds by the keys they hold.
TEST_F(ConverterRun, ALevelConvertedAloneFindsTheMasterFileBesideIt)
{
    ASSERT_EQ(mkdir((Folder + "/game").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((Folder + "/game/parts").c_str(), 0755), 0);
    Write("game/parts/parts.rhu", "EmbeddedParams Wheel GPhysical\n{\n}\n");
    ASSERT_EQ(ConvertSplit("game/parts").exitCode, 0);
    Write("chime.wav",
          std::string("RIFF\x44\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xac\0\0\x02\0\x10\0data\x20\0\0\0",
                      44) +
              std::string(32, '\0'));
    Write("game/master.rhu", "String Long \"" + std::string(3000, 'w') +
                                 "\"\nLoadZel parts\\parts.zel\n"
                                 "EmbeddedParams Mover GPhysical\n{\n}\nString Title \"t\"\n"
                                 "Sound SharedChime chime.wav\nTrigger Jump SPACE\n");
    Write("game/other.rhu", "EmbeddedParams Elsewhere GPhysical\n{\n}\n");
    ASSERT_EQ(ConvertSplit("game").exitCode, 0);
    ASSERT_NE(Chunk(Output("game/master.zel"), "LIST/DATX"), Bytes());
    ASSERT_EQ(remove((Folder + "/game/master.rhu").c_str()), 0);
    ASSERT_EQ(remove((Folder + "/game/other.rhu").c_str()), 0);
    Write("game/broken.zel", std::string("RIFF\xff\xff\xff\x7fZEL2LIST", 16));
    Write("game/level.rhu", "LayoutParams Crate GChainLight\n{\n\tCEmbeddedFillData *pLinkData = Mover;\n}\n"
                            "LayoutParams Sign GMySign\n{\n\tCZelHandle Text = Title;\n}\n"
                            "LayoutParams Cart GChainLight\n{\n\tCEmbeddedFillData *pLinkData = Elsewhere;\n}\n"
                            "LayoutParams Wagon GChainLight\n{\n\tCEmbeddedFillData *pLinkData = Wheel;\n}\n"
                            "LayoutParams Point GSoundPoint\n{\n\tid SoundEffect = SharedChime;\n}\n"
                            "LayoutParams Menu GMenu\n{\n\tid Up = Jump;\n}\n");
    const std::string alone =
        "game/level.rhu(11) : warning : CEmbeddedFillData *pLinkData = Elsewhere: neither the master file";
    SplitRun run = ConvertSplit("game");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find(alone), std::string::npos) << run.errors;
    // The class of another program is all the rest.
    EXPECT_NE(run.errors.find("wexlorn: 2 warnings\n"), std::string::npos) << run.errors;

    // The engine looks for the master file under the name key of "MASTER.ZEL" first.
    char hashed[32];
    snprintf(hashed, sizeof hashed, "/game/%08lX.zlx", CCRC32::GetCRC("MASTER.ZEL"));
    ASSERT_EQ(rename((Folder + "/game/master.zel").c_str(), (Folder + hashed).c_str()), 0);
    Write("game/master.zel", "not a packed file");
    run = ConvertSplit("game");
    EXPECT_NE(run.errors.find(alone), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("wexlorn: 2 warnings\n"), std::string::npos) << run.errors;
}

// A 16-bit mono WAV file of 100 frames whose RIFF size and data chunk size state `riffExtra` and
// `dataExtra` bytes more than the file holds.
std::string WaveFile(unsigned long riffExtra, unsigned long dataExtra)
{
    std::string file;
    auto u32 = [&](unsigned long v) {
        for (int i = 0; i < 4; ++i)
            file += char(v >> (8 * i));
    };
    const std::string data(200, '\x10');
    file += "RIFF";
    u32(4 + 8 + 16 + 8 + data.size() + riffExtra);
    file += "WAVEfmt ";
    u32(16);
    file += std::string("\x01\x00\x01\x00", 4);
    u32(22050);
    u32(44100);
    file += std::string("\x02\x00\x10\x00", 4);
    file += "data";
    u32(data.size() + dataExtra);
    return file + data;
}

// A level whose files share the files they load, `layers` deep: level.rhu loads a1.zel and
// b1.zel, both files of a layer load both files of the next, and the last layer loads bottom.zel.
std::vector<std::pair<std::string, std::string>> Diamond(int layers)
{
    std::vector<std::pair<std::string, std::string>> files = {{"level.rhu", "LoadZel a1.zel\nLoadZel b1.zel\n"},
                                                              {"bottom.rhu", "String B \"b\"\n"}};
    for (int n = 1; n <= layers; ++n) {
        const std::string next = std::to_string(n + 1);
        for (const char* side : {"a", "b"})
            files.push_back(
                {side + std::to_string(n) + ".rhu",
                 n == layers ? "LoadZel bottom.zel\n" : "LoadZel a" + next + ".zel\nLoadZel b" + next + ".zel\n"});
    }
    return files;
}

// A ring of `count` files, each loading the next and the last the first.
std::vector<std::pair<std::string, std::string>> Ring(int count)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (int n = 1; n <= count; ++n)
        files.push_back({"r" + std::to_string(n) + ".rhu", "LoadZel r" + std::to_string(n % count + 1) + ".zel\n"});
    return files;
}

// Each message names the script and line of the statement it is about and says what is wrong:
// warnings go to the error stream and are counted, errors stop the conversion (exit 3).
TEST_F(ConverterRun, MessagesNameTheStatementAndTheCause)
{
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        const char* runIn;                  // the folder the converter runs in, below the case's own
        std::vector<std::string> arguments; // of one run after another
        int exitCode;
        std::string message; // on the error stream
        const char* absent;  // from both streams, if given
    } cases[] = {
        {"a member set twice keeps its first value",
         {{"a.rhu", "NoCompression\nLayoutParams Crate GPhysical\n{\n\tfloat Health = 1234.5;\n"
                    "\tfloat Health = 6789.25;\n}\n"}},
         "",
         {""},
         0,
         "a.rhu(5) : warning : Health is set twice in this block, at line 4 and here: the value of line 4 is kept, "
         "this one is dropped\nwexlorn: 1 warning\n",
         nullptr},
        {"an #ifdef left open",
         {{"a.rhu", "String A \"a\"\n\n#ifdef XBOX\nString B \"b\"\n"}},
         "",
         {""},
         0,
         "a.rhu(3) : warning : #ifdef XBOX is not closed: the script ends without its #endif\nwexlorn: 1 warning\n",
         nullptr},
        // The data folder is the game's "zel" folder, also for levels converted in a folder below
        // it: its master file's exports count, and no false warning says otherwise.
        {"a level below the data folder finds the master file",
         {{"zel/master.rhu", "EmbeddedParams Shared GPhysical\n{\n}\n"},
          {"zel/levels/level.rhu", "LayoutParams Crate GChainLight\n{\n\tCEmbeddedFillData *pLinkData = Shared;\n"
                                   "\tCRendResource *pResource = Nowhere;\n}\n"}},
         "zel",
         {".", "levels"},
         0,
         "levels/level.rhu(4) : warning : CRendResource *pResource = Nowhere: neither the master file",
         "Shared"},
        {"an embedded block in a sub-folder's script",
         {{"sub/a.rhu", "String S \"s\"\nLayoutParams B GPhysical\n{\n    embedded = Nowhere\n}\n"}},
         "",
         {"sub"},
         0,
         "sub/a.rhu(4) : warning : embedded field = Nowhere: neither this script, the master file nor a file loaded "
         "before this one exports a label Nowhere;",
         "\\"},
        // An object gets the defaults of its class and of each class its class derives from: the
        // labelled defaults of a class that embed an object of a class derived from it close a ring.
        {"class defaults embedding an object of a class derived from theirs",
         {{"a.rhu", "EmbeddedParams E GPhysical\n{\n}\nDefaultParams Base GPosRot\n{\n    embedded = E\n}\n"}},
         "",
         {""},
         3,
         "a.rhu(6) : error : embedded field names E, closing a ring of blocks that embed one another (DefaultParams "
         "Base GPosRot > E > DefaultParams Base GPosRot): their objects would be made without end\n",
         nullptr},
        {"an undefined label sharing its key with a defined one",
         {{"a.rhu", "String ObjDNEP7 \"x\"\n\nLayoutParams B GFoo { GFoo * pLid = ItemnCaJ3 }\n"}},
         "",
         {""},
         3,
         "a.rhu(3) : B_data refers to ItemnCaJ3, which is not defined: symbol ObjDNEP7 has the same name key",
         nullptr},
        {"a WAV file one byte short of its data",
         {{"a.rhu", "String A \"a\"\nSound Chime chime.wav\n"}, {"chime.wav", WaveFile(0, 1)}},
         "",
         {""},
         3,
         "a.rhu(2) : Error: Cannot find data chunk: chime.wav\nits \"data\" chunk states 201 bytes, but the file "
         "holds 200 of them: the file is cut short or damaged\n",
         "looked for"},
        {"a WAV file whose RIFF size runs past its end",
         {{"a.rhu", "String A \"a\"\nSound Chime chime.wav\n"}, {"chime.wav", WaveFile(1, 0)}},
         "",
         {""},
         3,
         "a.rhu(2) : Cannot open sound file chime.wav: its RIFF header states 237 bytes after it, but the file "
         "holds 236: the file is cut short or damaged\n",
         "looked for"},
        // 42 files, reached along 2^20 ways: each load loads a copy of its own.
        {"a level whose files share the files they load, 20 layers deep",
         Diamond(20),
         "",
         {""},
         0,
         "a19.rhu(1) : warning : LoadZel a20.zel: through this load level.zel would load more than 4096 files in "
         "all, a copy of a file for each load of it, the most the engine loads (level.zel loads a1.zel, which loads "
         "a2.zel, ... 15 files more ..., which loads a18.zel, which loads a19.zel, which loads a20.zel); it refuses "
         "a20.zel and the game stops when it loads level.zel\nwexlorn: 1 warning\n",
         nullptr},
        // partB binds its pointers after partA has loaded, with its copy of the helper: it finds
        // Shared there, and partA's own FromA, and only partA's pointer stays null.
        {"parts that load one helper",
         {{"level.rhu", "LoadZel partA.zel\nLoadZel partB.zel\n"},
          {"partA.rhu", "LoadZel helper.zel\nLayoutParams A GPhysical\n{\n\tCMover *pMover = Shared;\n}\n"
                        "EmbeddedParams FromA GPhysical\n{\n}\n"},
          {"partB.rhu", "LoadZel helper.zel\nLayoutParams B GPhysical\n{\n\tCMover *pMover = Shared;\n}\n"
                        "LayoutParams C GPhysical\n{\n\tCMover *pMover = FromA;\n}\n"},
          {"helper.rhu", "EmbeddedParams Shared GPhysical\n{\n}\n"}},
         "",
         {""},
         0,
         "partA.rhu(4) : warning : CMover *pMover = Shared: only helper.zel, a file this script loads, exports Shared, "
         "but the engine binds this file's pointers before it loads the files it names (labels of the master file and "
         "of the files it loads are found); the pointer stays null\nwexlorn: 1 warning\n",
         "partB.rhu("},
        {"a long ring of loads",
         Ring(8),
         "",
         {""},
         0,
         "r1.rhu(1) : warning : LoadZel r2.zel: the files load each other in a ring (r1.zel loads r2.zel, which loads "
         "r3.zel, ... 3 files more ..., which loads r7.zel, which loads r8.zel, which loads r1.zel); the engine "
         "refuses a file that is still loading",
         nullptr},
        // A name through a folder and back stays in the data folder: it is written as the pack
        // names the file. One whose ".." leads out of it does not.
        {"a load through a folder and back",
         {{"a.rhu", "String A \"a\"\nLoadZel sub/../shared.zel\n"}, {"shared.rhu", "String S \"s\"\n"}},
         "",
         {""},
         0,
         "",
         "warning"},
        {"a load whose .. leads out of the data folder",
         {{"a.rhu", "String A \"a\"\nLoadZel sub/../../shared.zel\n"}},
         "",
         {""},
         0,
         "a.rhu(2) : warning : LoadZel sub/../../shared.zel: the name leads out of the data folder",
         nullptr},
        {"a script loaded in place of the file it converts to",
         {{"a.rhu", "String A \"a\"\nLoadZel ./Parts.RHU\n"}, {"Parts.RHU", "String P \"p\"\n"}},
         "",
         {""},
         0,
         "a.rhu(2) : warning : LoadZel ./Parts.RHU: ./Parts.RHU is a script, and the engine loads packed data files "
         "only: the file the script ./Parts.RHU converts to is ./Parts.zel; the game stops when this level "
         "loads\nwexlorn: 1 warning\n",
         nullptr},
        {"a WAV file without a format chunk",
         {{"a.rhu", "Sound Chime chime.wav\n"}, {"chime.wav", std::string("RIFF\x04\0\0\0WAVE", 12)}},
         "",
         {""},
         3,
         "Error: Cannot Cannot find format chunk: chime.wav\nThe file holds no format chunk (\"fmt \")",
         nullptr},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = Folder + "/case" + std::to_string(index++);
        for (const auto& [name, text] : c.files) {
            const std::string path = root + "/" + name;
            std::filesystem::create_directories(path.substr(0, path.rfind('/')));
            std::ofstream(path, std::ios::binary) << text;
        }
        const std::string errors = root + "/errors.txt";
        const std::string here = root + "/" + c.runIn;
        CommandResult run{};
        for (const std::string& argument : c.arguments)
            run = mgtest::RunCommand("cd '" + here + "' && " MG_BINARY_DIR "/bin/wexlorn " + argument + " 2>'" +
                                     errors + "'");
        const Bytes bytes = ReadAll(errors);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(run.exitCode, c.exitCode) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
        if (c.absent) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
            EXPECT_EQ(run.output.find(c.absent), std::string::npos) << run.output;
        }
    }
    // The first value of the member set twice is the one written.
    const Bytes level = ReadAll(Folder + "/case0/a.zel");
    const std::string written(level.begin(), level.end());
    EXPECT_NE(written.find(std::string("\x00\x50\x9a\x44", 4)), std::string::npos);
    EXPECT_EQ(written.find(std::string("\x00\x2a\xd4\x45", 4)), std::string::npos);
}

// The head of a packed file whose data segment, of `size` bytes, starts with a load record of
// tail.zel; the file holds the rest of its bytes as a hole once it is cut to its length.
std::string PackedFileHead(uint32_t size)
{
    const auto word = [](uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
    const std::string types = "TYPE" + word(12) + word(1) + word(uint32_t(CCRC32::GetCRC("CZelLoad"))) + word(0);
    const uint32_t list = uint32_t(4 + types.size() + 8) + size;
    return "RIFF" + word(list + 12) + "ZEL2LIST" + word(list) + "PCX " + types + "DATA" + word(size) +
           std::string(8, '\0') + std::string("tail.zel\0\0\0\0", 12);
}

// Files a level loads are read only as far as the converter's answers need: a file of 1.2 GB,
// most of it a hole on disk, is read in moments and weighed against the heap at its size (it
// would outgrow the heap alone), and the file it loads is found. A file the converter may not
// read is named as such at its load and at a load that leads to it, not taken for one of another
// kind (run as the system's administrator, the converter runs without the powers that read any
// file whatever its permissions, and stays the owner of the folder wherever it lies).
TEST_F(ConverterRun, FilesALevelLoadsAreReadAsFarAsNeededAndUnreadableOnesNamed)
{
    const uint32_t size = 1200u << 20;
    Write("level.rhu", "LoadZel big.zel\nLoadZel locked.zel\nLoadZel outer.zel\n");
    Write("outer.rhu", "LoadZel locked.zel\n");
    Write("tail.rhu", "String T \"t\"\n");
    Write("big.zel", PackedFileHead(size));
    ASSERT_EQ(truncate((Folder + "/big.zel").c_str(), off_t(PackedFileHead(size).size() - 20) + size), 0);
    Write("locked.zel", PackedFileHead(16));
    ASSERT_EQ(chmod((Folder + "/locked.zel").c_str(), 0), 0);
    const std::string asUser = geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search " : "";
    const CommandResult run =
        mgtest::RunCommand("cd '" + Folder + "' && " + asUser + MG_BINARY_DIR "/bin/wexlorn 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("/level.rhu(1) : warning : LoadZel big.zel: through this load the files level.zel "
                              "loads would outgrow the 256 MB engine heap the host gives the game, each load of a "
                              "file keeping a copy of its own as large as the engine keeps the file once loaded "
                              "(level.zel loads big.zel); big.zel alone takes 1200.0 MB; the game stops with \"Out "
                              "of Game Memory!!\" when it loads level.zel\n"),
              std::string::npos)
        << run.output;
    const std::string locked = "LoadZel locked.zel: the data folder " + RealFolder() +
                               " holds a file locked.zel, but it cannot be read (Permission denied): whether it is "
                               "a packed data file and what it loads go unchecked\n";
    EXPECT_NE(run.output.find("/level.rhu(2) : warning : " + locked), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("/level.rhu(3) : warning : LoadZel outer.zel: locked.zel, which this load loads in "
                              "turn (outer.zel loads locked.zel), cannot be read (Permission denied): whether it is a "
                              "packed data file and what it loads go unchecked\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("/outer.rhu(1) : warning : " + locked + "wexlorn: 4 warnings\n"), std::string::npos)
        << run.output;
}

std::string LittleWord(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

std::string RiffChunk(const std::string& id, const std::string& data)
{
    return id + LittleWord(uint32_t(data.size())) + data + (data.size() & 1 ? std::string(1, '\0') : "");
}

// A packed file of one PC block holding the chunks.
std::string PackedOf(const std::string& chunks)
{
    return RiffChunk("RIFF", "ZEL2" + RiffChunk("LIST", "PCX " + chunks));
}

// A type table of load records at the places, and a data segment holding the names after them.
std::string LoadRecords(const std::vector<std::string>& names)
{
    std::string types, data;
    for (const std::string& name : names) {
        types += LittleWord(uint32_t(CCRC32::GetCRC("CZelLoad"))) + LittleWord(uint32_t(data.size()));
        data += std::string(8, '\0') + name + std::string(4 - name.size() % 4, '\0');
    }
    return RiffChunk("TYPE", LittleWord(uint32_t(names.size())) + types) + RiffChunk("DATA", data);
}

int CollectStream(void* user, void* buffer, int count)
{
    static_cast<std::string*>(user)->append(static_cast<const char*>(buffer), size_t(count));
    return count;
}

// A compressed segment's chunk whose stream holds `raw` and whose length states `stated` bytes.
std::string CompressedChunk(const std::string& raw, uint32_t stated)
{
    std::string stream;
    CKzqCompressor compressor;
    compressor.Compress(CollectStream, &stream, 3);
    compressor.Write(raw.data(), int(raw.size()));
    compressor.Compress(nullptr, nullptr, 0);
    return RiffChunk("DATX", LittleWord(stated) + stream);
}

// Loose files the engine refuses, or that load each other without end, are named at the load
// that leads to them, each at its own line, in one run: a file that loads itself, two that load
// each other, files damaged as the engine finds them, a good file that loads a damaged one, and
// a crafted file of 40 blocks of 4,097 load records that share one name longer than the engine
// looks a file up by, read no further than the engine's bound on the files of one load.
TEST_F(ConverterRun, DamagedAndLoopingLooseFilesAreNamedAtTheirLoad)
{
    std::string sameRecord;
    for (int record = 0; record < 4097; ++record)
        sameRecord += LittleWord(uint32_t(CCRC32::GetCRC("CZelLoad"))) + LittleWord(0);
    std::string crafted;
    for (int block = 0; block < 40; ++block)
        crafted += RiffChunk("LIST", "PCX " + RiffChunk("TYPE", LittleWord(4097) + sameRecord) +
                                         RiffChunk("DATA", std::string(8, '\0') + std::string(507, 'n') + ".zel" +
                                                               std::string(4, '\0')));
    const struct {
        const char* file;
        std::string bytes;
        const char* warning; // after "LoadZel <file>: "
    } cases[] = {
        {"self.zel", PackedOf(LoadRecords({"self.zel"})),
         "the files load each other in a ring (self.zel loads self.zel); the engine refuses a file that is still "
         "loading"},
        {"ring1.zel", PackedOf(LoadRecords({"ring2.zel"})),
         "the files load each other in a ring (ring1.zel loads ring2.zel, which loads ring1.zel)"},
        {"pastend.zel", PackedOf(LoadRecords({}) + "DATA" + LittleWord(4000) + std::string(16, 'd')),
         "the engine refuses pastend.zel (chunk DATA of 4000 bytes runs past its block); the game stops when this "
         "level loads"},
        {"count.zel", PackedOf(RiffChunk("TYPE", LittleWord(0x40000000) + std::string(16, '\0'))),
         "the engine refuses count.zel (table TYPE counts 1073741824 entries in 20 bytes)"},
        {"lies.zel", PackedOf(CompressedChunk(std::string(16, 'x'), 4096)),
         "the engine refuses lies.zel (chunk DATX cannot be read (4096 bytes))"},
        {"unterminated.zel",
         PackedOf(RiffChunk("TYPE", LittleWord(1) + LittleWord(uint32_t(CCRC32::GetCRC("CZelLoad"))) + LittleWord(0)) +
                  RiffChunk("DATA", std::string(8, '\0') + "part")),
         "the engine refuses unterminated.zel (the name a CZelLoad record loads is not terminated)"},
        {"outer.zel", PackedOf(LoadRecords({"count.zel"})),
         "count.zel, which this load loads in turn (outer.zel loads count.zel), is refused by the engine (table TYPE "
         "counts 1073741824 entries in 20 bytes); the game stops when this level loads"},
        {"crafted.zel", RiffChunk("RIFF", "ZEL2" + crafted),
         "the engine refuses crafted.zel (a CZelLoad record names a file of 511 characters, more than the 495 the "
         "engine looks a file up by)"},
    };
    Write("ring2.zel", PackedOf(LoadRecords({"ring1.zel"})));
    std::string level;
    for (const auto& c : cases) {
        Write(c.file, c.bytes);
        level += std::string("LoadZel ") + c.file + "\n";
    }
    Write("level.rhu", level);
    const CommandResult run = Convert();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    int line = 0;
    for (const auto& c : cases)
        EXPECT_NE(run.output.find("/level.rhu(" + std::to_string(++line) + ") : warning : LoadZel " + c.file + ": " +
                                  c.warning),
                  std::string::npos)
            << c.file << "\n"
            << run.output;
}

// A file a level loads is walked only once its head shows packed data, and its chunk headers are
// read a piece of the file at a time: 64 MB of zeros (a hole on disk) and a packed file of half a
// million empty chunks take a few reads, not one for each 8 bytes (strace counts them, under
// user-mode emulation too).
TEST_F(ConverterRun, LoadedFilesAreReadAPieceAtATime)
{
    if (system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    Write("level.rhu", "LoadZel zeros.zel\nLoadZel chunks.zel\n");
    Write("zeros.zel", "");
    ASSERT_EQ(truncate((Folder + "/zeros.zel").c_str(), off_t(64) << 20), 0);
    std::string chunks;
    for (int i = 0; i < 500000; ++i)
        chunks += "JUNK" + LittleWord(0);
    Write("chunks.zel", PackedOf(chunks + LoadRecords({})));
    const CommandResult run = mgtest::RunCommand("cd '" + Folder + "' && strace -f -qq -e trace=pread64 -o calls.txt " +
                                                 MG_BINARY_DIR "/bin/wexlorn 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("/level.rhu(1) : warning : LoadZel zeros.zel: the data folder " + RealFolder() +
                              " holds a file zeros.zel, but it is no packed data file"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("chunks.zel"), std::string::npos) << run.output;
    std::ifstream in(Folder + "/calls.txt");
    size_t reads = 0;
    for (std::string call; std::getline(in, call);)
        reads += call.find("pread64(") != std::string::npos;
    EXPECT_LT(reads, 200u);
}

// A folder with a blank in its name converts; an empty one says that it holds no scripts; a
// script's Message reaches the output stream.
TEST_F(ConverterRun, FoldersWithBlanksConvertAndEmptyOnesSaySo)
{
    ASSERT_EQ(mkdir((Folder + "/my levels").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((Folder + "/empty").c_str(), 0755), 0);
    Write("my levels/a.rhu", "Message \"converting a\"\nString A \"a\"\n");
    const SplitRun run = ConvertSplit("'my levels'");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Exists("my levels/a.zel"));
    EXPECT_NE(run.output.find("\nconverting a\n"), std::string::npos) << run.output;
    const SplitRun empty = ConvertSplit("empty");
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_NE(empty.errors.find("wexlorn: no .rhu scripts in empty"), std::string::npos) << empty.errors;
}

// The class table the build reads from the programs: the engine's and the host's classes with
// their parents, their members (inherited ones too) with the values a new object starts with,
// and the resources the engine publishes by name.
TEST(GeneratedClassTable, HoldsTheRegisteredClassesTheirMembersAndDefaults)
{
    std::ifstream in(MG_BINARY_DIR "/converter/rhutypes/GameClasses.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* const excerpts[] = {
        "\nGPosRot\t\n\tpMover\tCMover *\tnull\n\tLayoutId\tint\t0\n\tLocator.Position.X\tfloat\t0\n",
        "\nGPhysical\tGPosRot\n\tpMover\tCMover *\tnull\n",
        "\tpResource\tCRendResource *\tnull\n",
        "\tDelayPlay\tint\t2\n",
        "\nGDemoCursor\tGPhysical\n",
        // The last field the decal adds ends its table.
        "\tRendPriority\tDWORD\t0x0\nGTeamColorDecal\tGDynaDecal\n",
        "\nresource\tRendBox\n",
        "\nresource\tCRendBarIndicator\n",
    };
    for (const char* excerpt : excerpts)
        EXPECT_NE(text.find(excerpt), std::string::npos) << excerpt;
}

TEST(GeneratedTypeFile, HoldsEveryConstantAndTheRecordsWithTheirSizes)
{
    std::ifstream in(MG_BINARY_DIR "/converter/rhutypes/RhuTypes.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t constants = 0;
    for (size_t at = text.find("\nconst __rhuexport "); at != std::string::npos;
         at = text.find("\nconst __rhuexport ", at + 1))
        ++constants;
    EXPECT_EQ(constants, 379u);
    const char* const lines[] = {
        "const __rhuexport unsigned long MESSAGE_LENGTH_IS_VARIABLE = 4294967295; \t\t// (0xFFFFFFFF)\n",
        "const __rhuexport unsigned long INPUT_CONFIG_ALL = 8388863; \t\t// (0x008000FF)\n",
        "const __rhuexport unsigned char INPUT_CONDITION_STREAM = 5; \t\t// (0x00000005)\n",
        "const __rhuexport signed long CDestroyMessage_CMessageId = 131095; \t\t// (0x00020017)\n",
        "const __rhuexport unsigned long INPUT_SLEEP = 65759; \t\t// (0x000100DF)\n",
        "const __rhuexport signed short PCXBUF_STRIPLIST = 2; \t\t// (0x00000002)\n",
    };
    for (const char* line : lines)
        EXPECT_NE(text.find(line), std::string::npos) << line;
    struct Layout {
        const char* declaration;
        int size;
    };
    const Layout layouts[] = {
        {"class __rhuexport CVector\n", 12},
        {"class __rhuexport CZelLoad : public CZelStaticResource\n", 8},
        {"struct __rhuexport CZelBinary\n", 4},
        {"class __rhuexport CRendPCXMesh : public CRendBaseMesh\n", 80},
        {"struct __rhuexport PCXBufferDesc\n", 20},
        {"union __rhuexport HGOBJECT\n", 4},
        {"struct __rhuexport EditableFillData\n", 8},
        {"class __rhuexport CMessage\n", 12},
        {"class __rhuexport CVariableLengthMessage : public CMessage\n", 14},
        {"class __rhuexport CCreateMessage : public CMessage\n", 48},
        {"union __rhuexport CInputDef\n", 4},
        {"class __rhuexport CInputTrigger : public CZelStaticResource\n", 20},
        {"class __rhuexport CVeskLabelFixup : public CZelStaticResource\n", 8},
        {"class __rhuexport CPlaySoundMessage : public CMessage\n", 32},
        {"struct __rhuexport RECT\n", 16},
        {"struct __rhuexport ColourRGB : public CVector\n", 12},
        {"class __rhuexport CLocator\n", 32},
        {"class __rhuexport CCallbackTrigger\n", 16},
        {"class __rhuexport CPS2Font : public CBaseFont\n", 36},
        {"struct __rhuexport PS2FontFrame\n", 4},
        {"struct __rhuexport PS2PrimitiveBatch\n", 16},
        {"struct __rhuexport PS2VertexBatch\n", 12},
        {"struct __rhuexport XBufferV01\n", 24},
        {"struct __rhuexport XBufferV02\n", 6},
        {"struct __rhuexport XBufferV03\n", 48},
        {"struct __rhuexport XBufferV04\n", 36},
        {"struct __rhuexport XBufferV06\n", 2},
    };
    for (const Layout& layout : layouts) {
        const size_t at = text.find(layout.declaration);
        ASSERT_NE(at, std::string::npos) << layout.declaration;
        const std::string sizeComment = "};\t// Size = ";
        const size_t end = text.find(sizeComment, at);
        EXPECT_EQ(atoi(text.c_str() + end + sizeComment.size()), layout.size) << layout.declaration;
    }
}

TEST_F(ConverterRun, TheTypeFileReadsBackIntoItself)
{
    Write("nothing.h", "// no declarations of its own\n");
    Write("again.rhu", "TypeInfo nothing.h again.txt\n");
    const CommandResult run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto withoutDate = [](const Bytes& bytes) {
        std::string text(bytes.begin(), bytes.end());
        const size_t date = text.find("File created on");
        return text.erase(date, text.find('\n', date) - date);
    };
    EXPECT_EQ(withoutDate(Output("again.txt")), withoutDate(ReadAll(MG_BINARY_DIR "/converter/rhutypes/RhuTypes.txt")));
}

TEST_F(ConverterRun, TypeInfoReadsAHeaderAndWritesItsTypeFile)
{
    Write("probe.h", "#pragma pack(push, 1)\n"
                     "typedef unsigned  long DWORDISH;\n"
                     "const __rhuexport unsigned long PROBE_SUM = 2 + 3 * 4;\n"
                     "const __rhuexport unsigned short PROBE_SHIFT = 1 << 16 | 0x0F;\n"
                     "const __rhuexport unsigned long PROBE_LATE = PROBE_LATER;\n"
                     "const __rhuexport DWORDISH PROBE_MASK = INPUT_DEVICE_CONFIG << 16 | 255;\n"
                     "class __rhuexport CProbe\n{\npublic:\n"
                     "    enum { First, Second = 5, Third };\n"
                     "    virtual ~CProbe();\n"
                     "    union { float X; float Red; };\n"
                     "    struct Inner { int a; } inner;\n"
                     "    struct Hidden { int b; };\n"
                     "    DWORDISH Flags;\n"
                     "    unsigned\tshort  Spaced;\n"
                     "    int Grid[2][3];\n"
                     "    char Tail[];\n"
                     "};\n"
                     "class CPlain { enum { NotExported = 1 }; int x; };\n"
                     "#pragma pack(pop)\n");
    Write("probe.rhu", "TypeInfo probe.h probe.txt\n");
    const CommandResult run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(Folder + "/probe.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The type file holds the built-in types first; the header's own follow them.
    const std::string constants = text.substr(text.find("const __rhuexport unsigned long PROBE_SUM"));
    EXPECT_EQ(constants.substr(0, constants.find("\n\n\n") + 3),
              "const __rhuexport unsigned long PROBE_SUM = 14; \t\t// (0x0000000E)\n"
              "const __rhuexport unsigned short PROBE_SHIFT = 15; \t\t// (0x0000000F)\n"
              "const __rhuexport unsigned long PROBE_LATE = 0; \t\t// (0x00000000)\n"
              "const __rhuexport unsigned long PROBE_MASK = 8388863; \t\t// (0x008000FF)\n"
              "const __rhuexport signed long CProbe_First = 0; \t\t// (0x00000000)\n"
              "const __rhuexport signed long CProbe_Second = 5; \t\t// (0x00000005)\n"
              "const __rhuexport signed long CProbe_Third = 6; \t\t// (0x00000006)\n\n\n");
    const std::string layouts = text.substr(text.rfind("union __rhuexport", text.find("struct __rhuexport Inner")));
    const std::string generated = layouts.substr(18, layouts.find('\n') - 18);
    EXPECT_EQ(generated.compare(0, 22, "_rhu_generated_struct_"), 0) << generated;
    EXPECT_EQ(layouts, "union __rhuexport " + generated +
                           "\n{\n\tfloat X;\n\tfloat Red;\n};\t// Size = 4\n\n"
                           "struct __rhuexport Inner\n{\n\tint a;\n};\t// Size = 4\n\n"
                           "class __rhuexport CProbe\n{\n\tvirtual void foobar(void);\n"
                           "\t" +
                           generated + " " + generated +
                           ";\n"
                           "\tInner inner;\n"
                           "\tunsigned long Flags;\n"
                           "\tunsigned short Spaced;\n"
                           "\tint Grid[6];\n"
                           "\tchar Tail[0];\n"
                           "};\t// Size = 42\n\n");
}

} // namespace
