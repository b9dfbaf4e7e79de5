// The converter program on hostile scripts and command lines: include cycles and runaway
// chains, huge texts, references the engine would refuse, name keys two names share, folders
// where files belong, the command-line conventions and what reaches the disk before a rename.
#include "../../support/RunCommand.h"
#include "ZelFiles.h"

#include "core/names/CCRC32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace zelfiles;
using mgtest::CommandResult;

namespace {

class ConverterHardening : public testing::Test {
protected:
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(Folder + "/" + name, std::ios::binary) << text;
    }

    CommandResult Convert(const std::string& arguments = "")
    {
        return mgtest::RunCommand("cd '" + Folder + "' && " MG_BINARY_DIR "/bin/wexlorn " + arguments + " 2>&1");
    }

    bool Exists(const std::string& name)
    {
        struct stat status;
        return stat((Folder + "/" + name).c_str(), &status) == 0;
    }

    // Files of the folder that no run leaves: a file put aside, or one still under its temporary
    // name.
    std::vector<std::string> Leftovers()
    {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
            const std::string name = entry.path().filename().string();
            for (const char* end : {".kept", ".temp"})
                if (name.size() > strlen(end) && name.compare(name.size() - strlen(end), strlen(end), end) == 0)
                    left.push_back(name);
        }
        return left;
    }

    // A fatal error: exit 3, the message shown, and no output of either kind left behind.
    void ExpectRefused(const CommandResult& run, const std::string& message, const std::string& output = "main")
    {
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        EXPECT_FALSE(Exists(output + ".zel"));
        EXPECT_FALSE(Exists(output + ".zel.temp"));
    }

    std::string Folder = ScratchFolder();
};

TEST_F(ConverterHardening, IncludeCyclesAreRefusedAtTheIncludingLine)
{
    // Directly, and through files that hold nothing but includes (another spelling of a name
    // is the same file).
    Write("main.rhu", "String A \"a\"\n#include <main.rhu>\n");
    ExpectRefused(Convert(), "main.rhu(2) : error");

    Write("main.rhu", "String A \"a\"\n#include <one.rhu>\n");
    Write("one.rhu", "#include <two.rhu>\n");
    Write("two.rhu", "\n#include <MAIN.RHU>\n");
    const CommandResult run = Convert();
    ExpectRefused(run, "two.rhu(2) : error");
    EXPECT_NE(run.output.find("cycle"), std::string::npos) << run.output;
    // The banner printed before the fatal error is not lost.
    EXPECT_NE(run.output.find("wexlorn - File Converter"), std::string::npos);
}

TEST_F(ConverterHardening, ARunawayIncludeChainIsRefusedNotLeftToExhaustTheStack)
{
    // The chain lives in a folder of its own, so that only main.rhu is converted.
    ASSERT_EQ(mkdir((Folder + "/inc").c_str(), 0755), 0);
    const int chain = 500;
    for (int i = 1; i < chain; ++i)
        Write("inc/c" + std::to_string(i) + ".rhu", "#include <inc\\c" + std::to_string(i + 1) + ".rhu>\n");
    Write("inc/c" + std::to_string(chain) + ".rhu", "String Deep \"x\"\n");
    Write("main.rhu", "#include <inc\\c1.rhu>\n");
    ExpectRefused(Convert(), "nest deeper than");

    // A chain of a real script's depth converts.
    Write("main.rhu", "#include <inc\\c490.rhu>\n");
    EXPECT_EQ(Convert().exitCode, 0);
}

TEST_F(ConverterHardening, EscapesAreUnescapedInOnePassAndOverlongTextsRefused)
{
    // Many escapes of each kind next to each other keep their meaning (a line break, escaped or
    // not, ends a quoted text unclosed: the parse error table has it).
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "\\n\\a\\v";
    Write("main.rhu", "NoCompression\nString Many \"x" + text + "y\"\n");
    const CommandResult run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string expected;
    for (int i = 0; i < 20000; ++i)
        expected += "\n\a\v";
    const Bytes data = Chunk(ReadAll(Folder + "/main.zel"), "LIST/DATA");
    EXPECT_NE(std::string(data.begin(), data.end()).find("x" + expected + "y"), std::string::npos);

    // A million escapes cannot make a text the packed data can hold: refused at once, naming it.
    std::string huge;
    for (int i = 0; i < 1000000; ++i)
        huge += "\\n";
    Write("main.rhu", "String Huge \"" + huge + "\"\n");
    unlink((Folder + "/main.zel").c_str());
    ExpectRefused(Convert(), "String Huge is longer than");
}

// A label no file holds may be a block of a master file not converted yet: the field warns at its
// line, and the file is written.
TEST_F(ConverterHardening, AnEmbeddedReferenceToNoBlockWarnsNamingFileLineAndLabel)
{
    Write("main.rhu", "DefaultParams Base GFoo\n{\n    int Speed = 3\n    embedded = KidA\n}\n");
    const CommandResult missing = Convert();
    EXPECT_EQ(missing.exitCode, 0) << missing.output;
    EXPECT_NE(missing.output.find("main.rhu(4) : warning : embedded field = KidA: "), std::string::npos)
        << missing.output;
    EXPECT_TRUE(Exists("main.zel"));

    Write("main.rhu", "EmbeddedParams KidA GKid\n{\n    int Size = 1\n}\n"
                      "DefaultParams Base GFoo\n{\n    embedded = KidA\n}\n");
    const CommandResult run = Convert();
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

// A value of the wrong kind for its member: the engine copies the bytes as they are. What the
// engine would follow as an address, refuse, or read as a number that loses the object stops the
// conversion at the field's line and keeps the previous output: a label of another kind of record
// than the member's, whether the engine calls it, reads it as plain data or makes every object of
// the kind itself, and an embedded block for a member that holds no object or objects of another
// class. A label the master file or a file it loads exports is judged by the record the engine
// binds it to, once every file of the run is written: until then the script's file waits under
// its temporary name, which the checks read it at (the file the master file loads, whose label
// of the master file is judged), and a refused one leaves the previous file byte for byte and nothing beside it. A
// number of another kind warns with what the engine will read. A sound is named by an id, whose
// label must exist.
TEST_F(ConverterHardening, ValuesOfTheWrongKindForTheirMemberAreCaughtAtTheirLine)
{
    // A wave of a few silent samples for the sound the fields name.
    std::string wave("RIFF\x44\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xac\0\0\x02\0\x10\0data\x20\0\0\0",
                     44);
    Write("chime.wav", wave + std::string(32, '\0'));
    // The master file, converted before: the texture Sheet, and the mesh Box of a file it loads.
    Write("sheet.tga", std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x08\0\x08\0\x20\x08", 18) + std::string(256, '\x7f'));
    for (const char* model : {"boxuv.lwo", "boxuv.png"}) {
        const Bytes bytes = ReadAll(MG_TESTDATA_DIR "/lightwave/lwo2/" + std::string(model));
        Write(model, std::string(bytes.begin(), bytes.end()));
    }
    Write("master.rhu", "Texture Sheet sheet.tga\nLoadZel parts.zel\n");
    Write("parts.rhu", "Mesh Box boxuv.lwo\nLayoutParams Shelf GMenuBarIndicator\n{\n\tvoid *pTexture = Sheet;\n}\n");
    const CommandResult master = Convert();
    ASSERT_EQ(master.exitCode, 0) << master.output;
    EXPECT_EQ(master.output.find("warning"), std::string::npos) << master.output;
    EXPECT_TRUE(Exists("master.zel") && Exists("parts.zel"));
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
    unlink((Folder + "/master.rhu").c_str());
    unlink((Folder + "/parts.rhu").c_str());
    const std::string art = "Sound Chime chime.wav\n";
    // A plain record and embedded blocks, after the block so that the field stays on line 4.
    const std::string after = "Particle Glow\n{\n\tLifespan 1, 1\n}\n"
                              "EmbeddedParams Kid GPosRot\n{\n}\nEmbeddedParams Button GMenuButton\n{\n}\n";
    const struct {
        const char* className;
        const char* field;
        bool refused;
        const char* message;
    } cases[] = {
        {"GPhysical", "int pResource = 5;", true,
         "main.rhu(4) : error : LayoutParams Crate: int pResource = 5: member pResource of GPhysical is "
         "\"CRendResource *\" and takes a pointer to a label or NULL, not \"int\""},
        {"GPhysical", "int Locator.Position.X = 50;", false,
         "main.rhu(4) : warning : int Locator.Position.X = 50: member Locator.Position.X of GPhysical is \"float\"; "
         "the engine reads the value's bytes as the float 7.00649e-44"},
        {"GPhysical", "id Locator.Position.X = Crate;", true,
         "main.rhu(4) : error : LayoutParams Crate: id Locator.Position.X = Crate: member Locator.Position.X of "
         "GPhysical is \"float\" and takes a number, not \"id\""},
        {"GPhysical", "CRendResource *Locator.Viewports = Crate;", true,
         "main.rhu(4) : error : LayoutParams Crate: CRendResource *Locator.Viewports = Crate: member "
         "Locator.Viewports of GPhysical is \"int\" and takes a number or a label, not \"CRendResource *\""},
        {"GSoundPoint", "float SoundEffect = 5.0;", false,
         "main.rhu(4) : warning : float SoundEffect = 5.0: member SoundEffect of GSoundPoint is \"int\"; the engine "
         "reads the value's bytes as the whole number 1084227584"},
        {"GSoundPoint", "id SoundEffect = Chim;", false,
         "main.rhu(4) : warning : id SoundEffect = Chim: no script of this run defines a label Chim"},
        {"GPhysical", "CRendResource *pResource = Chime;", true,
         "main.rhu(4) : error : CRendResource *pResource = Chime: Chime is a record of type CSoundDefinition, not "
         "CRendResource"},
        // A plain record the engine would read as the member's kind.
        {"GParticleSystem", "EmitterDef *pEmitter = Chime;", true,
         "main.rhu(4) : error : EmitterDef *pEmitter = Chime: Chime is a record of type CSoundDefinition, not "
         "EmitterDef, and the engine would refuse the level or use it as one"},
        // A menu's texture, written as a layout writes its pointers.
        {"GMenuBarIndicator", "void *pTexture = Glow;", true,
         "main.rhu(4) : error : void *pTexture = Glow: Glow is a record of type ParticleDef, not CRendTexture, and "
         "the engine would refuse the level or use it as one"},
        // A plain record, and a text, where the engine calls a render resource.
        {"GPhysical", "CRendResource *pResource = Glow;", true,
         "main.rhu(4) : error : CRendResource *pResource = Glow: Glow is a record of type ParticleDef, not "
         "CRendResource, and the engine would refuse the level or use it as one"},
        {"GPhysical", "char *pResource = \"crate\";", true,
         "main.rhu(4) : error : LayoutParams Crate: char *pResource = \"...\": member pResource of GPhysical is "
         "\"CRendResource *\" and takes a pointer to a label or NULL, not \"char *\""},
        // The engine makes every mover at run time: no record of a file is one.
        {"GPhysical", "CMover *pMover = Glow;", true,
         "main.rhu(4) : error : CMover *pMover = Glow: Glow is a record of type ParticleDef, not CMover, and the "
         "engine would refuse the level or use it as one"},
        {"GPhysical", "CMover *pMover = Crate;", true,
         "main.rhu(4) : error : CMover *pMover = Crate: Crate is a record of type CPresetFillData, not CMover, and "
         "the engine would refuse the level or use it as one"},
        // An embedded block makes an object: a render resource holds none, a menu link another class.
        {"GPhysical", "embedded pResource = Kid;", true,
         "main.rhu(4) : error : embedded pResource = Kid: member pResource of GPhysical is \"CRendResource *\", "
         "which holds no object, and Kid is an EmbeddedParams block of class GPosRot; the engine would refuse the "
         "level"},
        {"GMenu", "embedded pStartingButton = Kid;", true,
         "main.rhu(4) : error : embedded pStartingButton = Kid: member pStartingButton of GMenu is \"GMenuItem *\", "
         "and Kid is an "
         "EmbeddedParams block of class GPosRot, which is no GMenuItem; the engine would refuse the level"},
        // Labels the master file and a file it loads export: a texture where a render resource
        // belongs, a mesh where a texture does, and a texture in an element of a list of resources.
        {"GPhysical", "CRendResource *pResource = Sheet;", true,
         "main.rhu(4) : error : CRendResource *pResource = Sheet: Sheet is a record of type CRendTexture, not "
         "CRendResource, and the engine would refuse the level or use it as one"},
        {"GMenuBarIndicator", "void *pTexture = Box;", true,
         "main.rhu(4) : error : void *pTexture = Box: Box is a record of type CRendPCXMesh, not CRendTexture, and the "
         "engine would refuse the level or use it as one"},
        {"GMarkSelect", "CRendResource *pResources[1] = Sheet;", true,
         "main.rhu(4) : error : CRendResource *pResources = Sheet: Sheet is a record of type CRendTexture, not "
         "CRendResource, and the engine would refuse the level or use it as one"},
        // A sound's id names a record that is no sound: nothing plays.
        {"GSoundPoint", "id SoundEffect = Glow;", false,
         "main.rhu(4) : warning : id SoundEffect = Glow: Glow is a record of type ParticleDef, not a sound "
         "(CSoundDefinition); the engine plays nothing by this id"},
    };
    for (const auto& test : cases) {
        Write("main.zel", "previous");
        Write("main.rhu", art + "LayoutParams Crate " + test.className + "\n{\n\t" + test.field + "\n}\n" + after);
        const CommandResult run = Convert();
        EXPECT_EQ(run.exitCode, test.refused ? 3 : 0) << test.field << run.output;
        // The place once, at the start of the line: run without a folder, the converter names the
        // script by its full path.
        EXPECT_NE(run.output.find("\n" + RealPath(Folder) + "/" + test.message), std::string::npos)
            << test.field << run.output;
        const Bytes kept = ReadAll(Folder + "/main.zel");
        EXPECT_EQ(std::string(kept.begin(), kept.end()) == "previous", test.refused) << test.field;
        EXPECT_EQ(Leftovers(), std::vector<std::string>()) << test.field;
    }

    // The right kinds, NULL and zero convert without a word, labels of the master file and of a
    // file it loads among them; an id may name a trigger of the run or a name the engine acts on,
    // a game menu's or the in-game editor's.
    Write("main.rhu", art + "Trigger Jump SPACE\nLayoutParams Menu GMenu\n{\n\tid Up = Jump;\n"
                            "\tid ItemId = LoadLevel;\n}\n"
                            "LayoutParams Save GMenuItem\n{\n\tid ItemId = VeskMain_SaveLayout;\n}\n"
                            "LayoutParams Done GMenuItem\n{\n\tid ItemId = VeskEdit_Done;\n}\n"
                            "LayoutParams Crate GPhysical\n{\n\tCRendResource *pResource = RendBox;\n"
                            "\tfloat Locator.Position.X = 50.0;\n\tint Locator.Viewports = 0;\n}\n"
                            "LayoutParams Point GSoundPoint\n{\n\tid SoundEffect = Chime;\n}\n"
                            "LayoutParams Nothing GPhysical\n{\n\tCRendResource *pResource = NULL;\n"
                            "\tint Locator.Position.Y = 0;\n}\n"
                            "LayoutParams Page GMenu\n{\n\tembedded pStartingButton = Button;\n}\n"
                            "EmbeddedParams Button GMenuButton\n{\n}\n"
                            "LayoutParams Bar GMenuBarIndicator\n{\n\tvoid *pTexture = Sheet;\n}\n"
                            "LayoutParams Boxed GMarkSelect\n{\n\tCRendResource *pResources[1] = Box;\n}\n");
    Write("main.zel", "previous");
    const CommandResult good = Convert();
    EXPECT_EQ(good.exitCode, 0) << good.output;
    EXPECT_EQ(good.output.find("warning"), std::string::npos) << good.output;
    const Bytes written = ReadAll(Folder + "/main.zel");
    EXPECT_NE(std::string(written.begin(), written.end()), "previous");
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

// An embedded field takes an EmbeddedParams block of the master file, or of a file it loads, as one
// of the script's own, in each form: anonymous, into a named member, in an editor template, and
// inherited from the block it was written in.
// A label that a file holds without exporting it (another file's template) or that only a file
// loaded after exports, and a record of another kind, are the error at the field's line, judged
// once every file is written, and the previous file is kept byte for byte. A label no file
// exports or holds may be a block of a master file not converted yet: it warns, and the file is
// written. NULL names no label: the level imports nothing for it.
TEST_F(ConverterHardening, EmbeddedBlocksOfTheMasterFileAndOfAFileItLoadsAreTakenAsTheScriptsOwn)
{
    Write("sheet.tga", std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x08\0\x08\0\x20\x08", 18) + std::string(256, '\x7f'));
    Write("master.rhu", "EmbeddedParams SharedMarker GMenuButton\n{\n}\nVeskTemplateParams Kit GPosRot\n{\n}\n"
                        "Texture Sheet sheet.tga\nLoadZel shared.zel\n");
    Write("shared.rhu", "EmbeddedParams Loaded GMenuButton\n{\n}\n");
    Write("late.rhu", "EmbeddedParams Late GMenuButton\n{\n}\n");
    const CommandResult master = Convert();
    ASSERT_EQ(master.exitCode, 0) << master.output;
    for (const char* script : {"master.rhu", "shared.rhu", "late.rhu"})
        unlink((Folder + "/" + script).c_str());
    const std::string own = "EmbeddedParams Own GMenuButton\n{\n}\nLoadZel late.zel\n";
    const char* forms[] = {"LayoutParams A GPhysical\n{\n\tembedded = %s\n}\n",
                           "LayoutParams A GMenu\n{\n\tembedded pStartingButton = %s\n}\n",
                           "VeskTemplateParams A GPhysical\n{\n\tembedded = %s\n}\n",
                           "DefaultParams Base GMenu\n{\n\tembedded = %s\n}\nLayoutParams A GMenu : Base\n{\n}\n"};
    const auto level = [&](const char* form, const char* label) {
        char text[256];
        snprintf(text, sizeof text, form, label);
        return std::string(text) + own;
    };
    for (const char* form : forms)
        for (const char* label : {"Own", "SharedMarker", "Loaded"}) {
            Write("main.rhu", level(form, label));
            const CommandResult run = Convert();
            EXPECT_EQ(run.exitCode, 0) << form << label << run.output;
            EXPECT_EQ(run.output.find("warning"), std::string::npos) << form << label << run.output;
        }
    const std::string missing =
        "neither this script, the master file nor a file loaded before this one exports a label ";
    const struct {
        const char* label;
        std::string why; // empty where the field only warns
    } judged[] = {
        {"Nowhere", ""},
        {"Kit", missing + "Kit"},
        {"Late", missing + "Late"},
        {"Sheet", "it is a record of type CRendTexture of a file loaded before this one"},
    };
    for (const char* form : forms)
        for (const auto& row : judged) {
            Write("main.zel", "previous");
            Write("main.rhu", level(form, row.label));
            const CommandResult run = Convert();
            const bool refused = !row.why.empty();
            EXPECT_EQ(run.exitCode, refused ? 3 : 0) << form << row.label << run.output;
            const std::string field = strstr(form, "pStarting") ? "pStartingButton" : "field";
            const std::string message =
                refused ? "main.rhu(3) : error : embedded " + field + " names " + row.label +
                              ", which is no EmbeddedParams or VeskTemplateParams block: " + row.why + "\n"
                        : "main.rhu(3) : warning : embedded " + field + " = " + row.label + ": " + missing + row.label +
                              "; the engine stops the game when this level loads unless a file loaded before it (the "
                              "master file, once converted) exports an EmbeddedParams block " +
                              row.label + " by then\n";
            EXPECT_NE(run.output.find(message), std::string::npos) << form << row.label << run.output;
            const Bytes kept = ReadAll(Folder + "/main.zel");
            EXPECT_EQ(std::string(kept.begin(), kept.end()) == "previous", refused) << form << row.label;
            EXPECT_EQ(Leftovers(), std::vector<std::string>()) << form << row.label;
        }

    Write("main.rhu", "LayoutParams N GPhysical\n{\n\tCRendResource *pResource = NULL;\n}\n"
                      "LayoutParams Z GPhysical\n{\n\tCRendResource *pResource = 0;\n}\n");
    const CommandResult nulls = Convert();
    ASSERT_EQ(nulls.exitCode, 0) << nulls.output;
    EXPECT_EQ(Chunk(ReadAll(Folder + "/main.zel"), "LIST/EXTN"), Bytes());
}

// Tables nested ten thousand deep (a script of 20 KB): every nested table gets a label of its own,
// also where its parent's label has grown too long to make one from.
// Far deeper than a walk that calls itself once a level has stack for (a 400 KB script): each
// table is its own record, pointed at by the one it is nested in.
TEST_F(ConverterHardening, DeeplyNestedTablesEachGetALabelOfTheirOwn)
{
    const int depth = 100000;
    // The outer table is the script's; the innermost one is empty.
    Write("main.rhu",
          "NoCompression\nAnimTable Deep " + std::string(depth + 1, '{') + std::string(depth + 1, '}') + "\n");
    const CommandResult run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Bytes file = ReadAll(Folder + "/main.zel");
    EXPECT_EQ(Chunk(file, "LIST/EXTN"), Bytes());
    // Each table points at the one nested in it: as many pointers as nested tables (the count
    // first), each at another record.
    const std::vector<uint32_t> fields = Words(Chunk(file, "LIST/OFFS"));
    ASSERT_EQ(fields.size(), static_cast<size_t>(depth + 1));
    EXPECT_EQ(fields[0], static_cast<uint32_t>(depth));
    const Bytes data = Chunk(file, "LIST/DATA");
    std::vector<uint32_t> targets;
    for (size_t i = 1; i < fields.size(); ++i)
        targets.push_back(Word(data, fields[i] & 0x0FFFFFFF));
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(std::adjacent_find(targets.begin(), targets.end()), targets.end());
}

TEST_F(ConverterHardening, NamesSharingAKey)
{
    // These two differ and share one name key.
    const char* made = "_autostring_FBE99769_00000000_33414_";
    const char* kept = "L47_Obj437_extradata";
    ASSERT_EQ(CCRC32::GetCRC((std::string("__") + made + "_diagnostic_label__").c_str()), CCRC32::GetCRC(kept));

    // The diagnostic label the converter makes up for the first collides with the second,
    // which the author wrote: the made-up one takes another name.
    Write("main.rhu", std::string("String ") + made + " \"a\"\nString " + kept + " \"b\"\n");
    const CommandResult run = Convert();
    EXPECT_EQ(run.exitCode, 0) << run.output;

    // Two names the author wrote: refused naming both and the key.
    unlink((Folder + "/main.zel").c_str());
    const std::string a = std::string("__") + made + "_diagnostic_label__";
    Write("main.rhu", "String " + a + " \"a\"\nString " + std::string(kept) + " \"b\"\n");
    const CommandResult clash = Convert();
    ExpectRefused(clash, "share the name key 0x32822CCA");
    EXPECT_NE(clash.output.find(a), std::string::npos);
    EXPECT_NE(clash.output.find(kept), std::string::npos);
}

// Two names of the script's own that share a name key cannot both be kept: whatever looks them up
// by key would take one for the other. Each pair was found with name_key_twin.py.
TEST_F(ConverterHardening, TheScriptsOwnNamesOfOneKeyAreRefusedNamingBoth)
{
    const char* pairs[][2] = {{"ObjDNEP7", "ItemnCaJ3"},
                              {"_GFoo_DefaultParams", "ObjFPUXo0"},
                              {"Kid", "Objcop600"},
                              {"Jump", "QuitMpuXK7"},
                              {"Speed", "Size9FYdZ0"}};
    for (const auto& pair : pairs)
        ASSERT_EQ(CCRC32::GetCRC(pair[0]), CCRC32::GetCRC(pair[1])) << pair[0];

    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"LayoutParams ObjDNEP7 GFoo { }\nLayoutParams ItemnCaJ3 GFoo { }\n",
         "main.rhu(2) : error 65535 : Labels ObjDNEP7 and ItemnCaJ3 share the name key 0x7DC9E7D0"},
        {"DefaultParams GFoo { }\nLayoutParams ObjFPUXo0 GFoo { }\n",
         "main.rhu(2) : error 65535 : Labels _GFoo_DefaultParams and ObjFPUXo0 share the name key 0x1E07720C"},
        {"EmbeddedParams Kid GFoo { }\nEmbeddedParams Objcop600 GFoo { }\n",
         "main.rhu(2) : error 65535 : Labels Kid and Objcop600 share the name key 0x82913163"},
        {"Trigger Jump SPACE\nTrigger Jump ESCAPE\nTrigger QuitMpuXK7 ESCAPE\n",
         "main.rhu(3) : error 65535 : Triggers Jump and QuitMpuXK7 share the name key 0xF87E56D7"},
        {"LayoutParams A GFoo\n{\n    int Speed = 1\n    float Size9FYdZ0 = 2\n}\n",
         "main.rhu(4) : error 65535 : Fields Speed and Size9FYdZ0 of A share the name key 0x31182E0D"},
        {"DefaultParams GFoo { int Speed = 1 }\nLayoutParams A GFoo : GFoo { int Size9FYdZ0 = 2 }\n",
         "Field Size9FYdZ0 of A and field Speed of _GFoo_DefaultParams share the name key 0x31182E0D"},
        // References to a name nothing defines are refused as undefined, not taken for the
        // definition of another name of their key.
        {"LayoutParams ObjDNEP7 GFoo { }\nLayoutParams B GFoo : ItemnCaJ3 { }\n",
         "Cannot find derived param block ItemnCaJ3 (ObjDNEP7 has the same name key 0x7DC9E7D0)"},
        {"EmbeddedParams ObjDNEP7 GFoo { }\nLayoutParams B GFoo\n{\n    embedded = ItemnCaJ3\n}\n",
         "main.rhu(4) : error : embedded field names ItemnCaJ3, which is no EmbeddedParams or VeskTemplateParams "
         "block (ObjDNEP7 has the same name key 0x7DC9E7D0)"},
        // An inherited field is reported where its own block wrote it, not where the heir is.
        {"LayoutParams B GFoo : Base { }\nDefaultParams Base GFoo\n{\n    embedded = Words\n}\nString Words \"w\"\n",
         "main.rhu(4) : error : embedded field names Words, which is no EmbeddedParams or VeskTemplateParams block"},
        {"String ObjDNEP7 \"x\"\nLayoutParams B GFoo { GFoo * pLid = ItemnCaJ3 }\n",
         "refers to ItemnCaJ3, which is not defined: symbol ObjDNEP7 has the same name key 0x7DC9E7D0"},
    };
    for (const auto& test : cases) {
        Write("main.rhu", test.script);
        ExpectRefused(Convert(), test.message);
    }
}

TEST_F(ConverterHardening, AFolderWhereAFileBelongsIsRefusedNamingIt)
{
    ASSERT_EQ(mkdir((Folder + "/some.folder").c_str(), 0755), 0);
    Write("main.rhu", "Binary Blob some.folder\n");
    ExpectRefused(Convert(), "some.folder: it is a folder");
    Write("main.rhu", "String Text some.folder\n");
    ExpectRefused(Convert(), "some.folder: it is a folder");
    Write("main.rhu", "#include <some.folder>\n");
    ExpectRefused(Convert(), "some.folder: it is a folder");
}

TEST_F(ConverterHardening, TheTypeInfoOutputNameIsMappedLikeEveryPath)
{
    ASSERT_EQ(mkdir((Folder + "/types").c_str(), 0755), 0);
    Write("types/game.h", "struct __rhuexport Small { int A; };\n");
    Write("main.rhu", "TypeInfo types\\game.h types\\game.rht\n");
    const CommandResult run = Convert();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Exists("types/game.rht"));
    EXPECT_FALSE(Exists("types\\game.rht"));
}

TEST_F(ConverterHardening, CommandLineConventions)
{
    for (const char* help : {"--help", "-h", "'/?'"}) {
        const CommandResult run = Convert(help);
        EXPECT_EQ(run.exitCode, 0) << help;
        EXPECT_NE(run.output.find("usage: wexlorn [FOLDER]"), std::string::npos) << help;
        EXPECT_NE(run.output.find("Recognized commands are:"), std::string::npos) << help;
        EXPECT_NE(run.output.find("TypeInfo"), std::string::npos) << help;
    }
    // Each argument that names no folder says what it is instead.
    Write("level.rhu", "String A \"a\"\n");
    const struct {
        const char* arguments;
        int exitCode;
        const char* message;
    } refusals[] = {
        {"no_such_folder", 2, "wexlorn: no folder named no_such_folder\n"},
        {"-x", 2, "wexlorn: unknown option -x\n"},
        {"level.rhu", 2, "wexlorn: level.rhu is a file, not a folder: give the folder that holds the scripts"},
        {"-v", 0, "wexlorn keeps no version number."},
        {"--version", 0, "wexlorn keeps no version number."},
    };
    for (const auto& refusal : refusals) {
        const CommandResult run = Convert(refusal.arguments);
        EXPECT_EQ(run.exitCode, refusal.exitCode) << refusal.arguments;
        EXPECT_NE(run.output.find(refusal.message), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("usage: wexlorn [FOLDER]"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("no folder named") != std::string::npos,
                  std::string(refusal.arguments) == "no_such_folder")
            << run.output;
        EXPECT_FALSE(Exists("level.zel")) << refusal.arguments;
    }
    const CommandResult two = Convert(". .");
    EXPECT_EQ(two.exitCode, 2);
    EXPECT_NE(two.output.find("usage: wexlorn"), std::string::npos);

    // Printed paths use this system's separator.
    ASSERT_EQ(mkdir((Folder + "/sub").c_str(), 0755), 0);
    Write("sub/level.rhu", "String A \"a\"\n");
    const CommandResult run = Convert("sub");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Processing sub/level.rhu"), std::string::npos) << run.output;
    EXPECT_TRUE(Exists("sub/level.zel"));
}

// The packed file's bytes reach the disk before its name does, and the name right after: the
// system calls of a conversion show it (strace sees them under user-mode emulation too).
TEST_F(ConverterHardening, TheOutputIsSyncedAroundItsRename)
{
    if (system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    Write("main.rhu", "String A \"a\"\n");
    const CommandResult run =
        mgtest::RunCommand("cd '" + Folder + "' && strace -f -qq -e trace=fsync,rename,renameat," +
                           "renameat2 -o calls.txt " MG_BINARY_DIR "/bin/wexlorn 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(Folder + "/calls.txt");
    std::string calls, line;
    while (std::getline(in, line))
        if (line.find("fsync") != std::string::npos)
            calls += "fsync ";
        else if (line.find("main.zel.temp") != std::string::npos)
            calls += "rename ";
    EXPECT_EQ(calls, "fsync rename fsync ") << calls;
}

} // namespace
