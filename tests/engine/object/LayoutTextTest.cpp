// Layout text: a small tree written as the editor's .rhu layout files, merged into the scripts
// those files hold, and compared with the checked-in files under golden/; and the reading of
// blocks and their statements over a table of scripts.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <string>

#include "SaveTestSupport.h"
#include "core/file/CZFile.h"
#include "engine/shell/CShell.h"
#include "core/names/CCRC32.h"
#include "core/heap/ZHeap.h"
#include "engine/include/LayoutSource.h"
#include "engine/object/CVeskExtraData.h"
#include "engine/object/LayoutScript.h"
#include "engine/render/GLight.h"

// A class of the design-parameters category.
class GTestDesign : public GObject {
    DECLARE_GOBJECT(GTestDesign, GObject)

    int SpecifyEditable(EditableInfo*& cursor) override
    {
        int count = GObject::SpecifyEditable(cursor);
        AddEditable(cursor, "Level", "int", Level);
        AddEditable(cursor, "Reach", "float", Reach);
        AddEditable(cursor, "Hidden", "int", Hidden, 0);
        return count + 3;
    }

    int Level;
    float Reach;
    int Hidden;
};
IMPLEMENT_GOBJECT(GTestDesign, 0x80048000)

class GTestCrate : public GObject {
    DECLARE_GOBJECT(GTestCrate, GObject)

    int SpecifyEditable(EditableInfo*& cursor) override
    {
        int count = GObject::SpecifyEditable(cursor);
        AddEditable(cursor, "Weight", "DWORD", Weight);
        AddEditable(cursor, "Volume", "int", Volume);
        AddEditable(cursor, "Kind", "CCRC32", Kind);
        AddEditable(cursor, "pLid", "GTestCrate *", pLid);
        AddEditable(cursor, "pThing", "char *", pThing);
        AddEditable(cursor, "pText", "char *", pText);
        AddEditable(cursor, "Thing", "CZelHandle", Thing);
        return count + 7;
    }

    DWORD Weight;
    int Volume;
    DWORD Kind;
    GTestCrate* pLid;
    char* pThing;
    const char* pText;
    CZelHandle Thing;
};
IMPLEMENT_GOBJECT(GTestCrate, 0x80008000)

// Never written to layout files.
class GTestMarker : public GObject {
    DECLARE_GOBJECT(GTestMarker, GObject)
};
IMPLEMENT_GOBJECT(GTestMarker, 0x80808000)

namespace {

std::string Golden(const char* name)
{
    return ReadFileBytes(std::string(MG_TESTS_DIR) + "/engine/object/golden/" + name);
}

char* Text(const std::string& text)
{
    char* copy = new char[text.size() + 1];
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The designer's lighting script, which the save's lights join; the lamp its block made takes
// its edits there.
const char kLightingScript[] = "// The level's lights: the editor writes them here.\n"
                               "LayoutParams Lamp1 GLight\n"
                               "{\n"
                               "\tfloat Intensity = 0.5;\n"
                               "}\n";

// The designer's layout script: of its statements the save changes those of the crates' changed
// fields in place (the unlabelled crate's too, found by the line and text of its block),
// puts the lid, which no block made, before its crate, drops the block of an object that is gone
// and the type-file line earlier saves wrote, and keeps the rest as it is.
const char kLayoutScript[] = "// The level's layout, as a designer wrote it.\n"
                             "TYPEINFO l:\\brimosdk\\include\\rhutypes.hxx\n"
                             "Trigger Jump SPACE\n"
                             "\n"
                             "LayoutParams Marker GTestMarker\n"
                             "{\n"
                             "}\n"
                             "\n"
                             "/* A template the save leaves alone. */\n"
                             "EmbeddedParams Spare GTestCrate\n"
                             "{\n"
                             "\tint Volume = 2;\n"
                             "}\n"
                             "\n"
                             "LayoutParams Gone GTestCrate\n"
                             "{\n"
                             "}\n"
                             "\n"
                             "LayoutParams Crate GTestCrate\n"
                             "{\n"
                             "\tint Volume = 4;\n"
                             "}\n"
                             "\n"
                             "LayoutParams GTestCrate\n"
                             "{\n"
                             "\tint Volume = 8;\n"
                             "}\n";

// The editor's bookkeeping of an object the converter made from the script's block of the label
// (the unlabelled block, for a label the converter made up): its layout file, and the line and
// print of its block there.
CVeskExtraData* Converted(const char* label, const std::string& file, const std::string& script)
{
    void* memory = zmalloc(sizeof(CVeskSourceData));
    memset(memory, 0, sizeof(CVeskSourceData));
    CVeskSourceData* record = new (memory) CVeskSourceData;
    record->pLabel = Text(label);
    record->LabelCRC = CCRC32::GetCRC(label);
    record->pFileName = Text(file);
    for (const LayoutStatement& block : FindLayoutStatements(script))
        if (block.Label == label || (block.Label.empty() && label[0] == '_')) {
            record->SourceLine = static_cast<WORD>(LineAt(script, block.Begin));
            record->TextPrint = LayoutSource::BlockPrint(script.data() + block.Begin, block.End - block.Begin);
        }
    return record;
}

// Gives the object the label and layout file the editor's bookkeeping would hold for it: that of
// its block when the file's script is given, else that of an object placed in the editor.
template <class T>
T* Place(const char* label, const std::string& file, GObject* parent = nullptr, const char* script = nullptr)
{
    T* object = static_cast<T*>(GObject::Create(T::ClassId, HGOBJECT(0), nullptr));
    if (parent != nullptr)
        object->SetParent(parent);
    if (script != nullptr) {
        Converted(label, file, script);
    } else {
        CVeskExtraData* extra = CVeskExtraData::Create(label);
        extra->pFileName = file.empty() ? nullptr : Text(file);
    }
    object->SetLabel(CCRC32::GetCRC(label));
    return object;
}

// A small level: lights, a design object, a crate with an embedded lid and an object of a
// class that is never written, each with the editor's bookkeeping.
class LayoutLevel : public ::testing::Test {
protected:
    void SetUp() override
    {
        GObject::InitEditableInfo();
        GObject::DestroyObjects();
        for (CVeskExtraData* record = CVeskExtraData::First(); record != nullptr; record = record->pNext)
            before.push_back(record);
        folder = std::string(MG_BINARY_DIR) + "/layout_text/" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string lighting = "P:" + folder + "/lighting.rhu";
        const std::string design = "P:" + folder + "/DESIGNPARAMS.RHU";
        const std::string layout = "P:" + folder + "/LAYOUTPARAMS.RHU";

        static char thing[] = "thing";
        static char hello[] = "hello";
        CZelFixupManager::SetAddress(CCRC32::GetCRC("GoldenThing"), thing);
        CZelFixupManager::SetLabel(CCRC32::GetCRC("GoldenThing"), "GoldenThing");
        CZelFixupManager::SetAddress(CCRC32::GetCRC("_autostring_7"), hello);
        CZelFixupManager::SetLabel(CCRC32::GetCRC("_autostring_7"), "_autostring_7");

        Place<GLight>("Lamp1", lighting, nullptr, kLightingScript)->Intensity = 0.75f;
        // No layout file of its own: a light goes to the lighting file, and only there.
        GLight* lamp2 = Place<GLight>("Lamp2", "");
        lamp2->Intensity = 1.5f;
        lamp2->ChangePlayer(3);
        GTestDesign* planner = Place<GTestDesign>("Planner", design);
        planner->Level = 3;
        planner->Reach = INFINITY;
        planner->Hidden = 9;

        // Weight holds its class default and is left out.
        static const struct {
            EditableFillData Header;
            DWORD Value;
            EditableFillData End;
        } defaults = {{CCRC32::GetCRC("Weight"), 4, 0, 0, {}}, 12, {0, 0, 0, 0, {}}};
        GObject::RegisterDefaultData(GTestCrate::ClassId, const_cast<EditableFillData*>(&defaults.Header));
        GTestCrate* crate = Place<GTestCrate>("Crate", layout, nullptr, kLayoutScript);
        crate->Weight = 12;
        crate->Volume = -5;
        crate->Kind = 0xA1B2C3D4;
        crate->pThing = thing;
        crate->pText = hello;
        crate->pLid = Place<GTestCrate>("Lid", "", crate);
        crate->pLid->Volume = 1;
        Place<GTestMarker>("Marker", layout, nullptr, kLayoutScript);
    }
    // The bookkeeping a test made goes with it: another test's objects of the same labels would
    // find it first.
    void TearDown() override
    {
        GObject::RegisterDefaultData(GTestCrate::ClassId, nullptr);
        std::vector<CVeskExtraData*> made;
        for (CVeskExtraData* record = CVeskExtraData::First(); record != nullptr; record = record->pNext)
            if (std::find(before.begin(), before.end(), record) == before.end())
                made.push_back(record);
        for (CVeskExtraData* record : made) {
            record->~CVeskExtraData();
            zfree(record);
        }
    }

    std::vector<CVeskExtraData*> before;

    std::string folder;
};

TEST_F(LayoutLevel, WrittenAsTheCategoriesLayoutFiles)
{
    // The object of "Gone" was deleted; the unlabelled block's object carries the label the
    // converter made up for it.
    const std::string layout = "P:" + folder + "/LAYOUTPARAMS.RHU";
    Converted("Gone", layout, kLayoutScript);
    Place<GTestCrate>("_GTestCrate_LayoutParams_007", layout, nullptr, kLayoutScript)->Volume = 9;

    // The lighting and layout files exist; the design file does not and is written beside: the
    // design script itself is not written, so the save is not whole.
    WriteFileBytes(folder + "/LIGHTING.RHU", kLightingScript);
    WriteFileBytes(folder + "/LAYOUTPARAMS.RHU", kLayoutScript);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(GObject::VeskTextSave(false, CShell::GetCurrentLevel()));
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFileBytes(folder + "/LIGHTING.RHU"), Golden("LIGHTING.RHU"));
    EXPECT_EQ(ReadFileBytes(folder + "/DESIGNPARAMS.RHU.NCO"), Golden("DESIGNPARAMS.RHU.NCO"));
    EXPECT_EQ(ReadFileBytes(folder + "/LAYOUTPARAMS.RHU"), Golden("LAYOUTPARAMS.RHU"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/DESIGNPARAMS.RHU"));

    // What the scripts held is kept beside them, and the console says where.
    EXPECT_EQ(ReadFileBytes(folder + "/LIGHTING.RHU.BAK"), kLightingScript);
    EXPECT_EQ(ReadFileBytes(folder + "/LAYOUTPARAMS.RHU.BAK"), kLayoutScript);
    EXPECT_FALSE(std::filesystem::exists(folder + "/DESIGNPARAMS.RHU.NCO.BAK"));
    EXPECT_NE(console.find("Layout saved to " + folder + "/LAYOUTPARAMS.RHU; the previous script is kept as " + folder +
                           "/LAYOUTPARAMS.RHU.BAK\n"),
              std::string::npos)
        << console;
    // The planner's infinite reach has no word in the text: its block is written without it, and
    // the member is said.
    EXPECT_NE(console.find("Layout save: Reach of GTestDesign Planner is not written: it holds infinity, which the "
                           "layout text has no word for\n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("Layout written to " + folder +
                           "/DESIGNPARAMS.RHU.NCO, a new script, without the edits "
                           "named above; the script " +
                           folder +
                           "/DESIGNPARAMS.RHU cannot be read (No such file or directory) and is not written\n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("1 of the level's 3 layout scripts not saved"), std::string::npos) << console;
    EXPECT_NE(console.find("1 of the level's members not written"), std::string::npos) << console;
}

// A level converted before the converter kept the texts of its blocks: the save cannot tell
// whether a block is still the one converted, so the crate's edit and the removal of a deleted
// object's block are said and not written; the rest is written, and the save is not said to be
// whole.
TEST_F(LayoutLevel, AnEditOfALevelConvertedBeforeTheTextsWereKeptIsSaidNotWritten)
{
    const std::string layout = "P:" + folder + "/LAYOUTPARAMS.RHU";
    Place<GTestCrate>("_GTestCrate_LayoutParams_007", layout, nullptr, kLayoutScript)->Volume = 9;
    CVeskExtraData::Find(CCRC32::GetCRC("Crate"))->Source()->TextPrint = 0;
    Converted("Gone", layout, kLayoutScript)->Source()->TextPrint = 0;
    WriteFileBytes(folder + "/LAYOUTPARAMS.RHU", kLayoutScript);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(GObject::VeskTextSave(false, CShell::GetCurrentLevel()));
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string written = ReadFileBytes(folder + "/LAYOUTPARAMS.RHU");
    EXPECT_NE(written.find("LayoutParams Crate GTestCrate\n{\n\tint Volume = 4;\n}\n"), std::string::npos) << written;
    EXPECT_NE(written.find("LayoutParams GTestCrate\n{\n\tint Volume = 9;\n}\n"), std::string::npos) << written;
    EXPECT_NE(console.find("Layout save: the edit of Crate is not written to " + folder +
                           "/LAYOUTPARAMS.RHU: the level was converted before the editor kept the texts of its "
                           "blocks; convert the script again first\n"),
              std::string::npos)
        << console;
    // The object of "Gone" was deleted: its block stays, and that is said too.
    EXPECT_NE(written.find("LayoutParams Gone GTestCrate\n{\n}\n"), std::string::npos) << written;
    EXPECT_NE(console.find("Layout save: the removal of Gone is not written to " + folder +
                           "/LAYOUTPARAMS.RHU: the level was converted before"),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("Layout saved to " + folder + "/LAYOUTPARAMS.RHU"), std::string::npos) << console;
    EXPECT_NE(console.find("2 of the level's edits not written"), std::string::npos) << console;
}

// Generated mode writes only the category files that exist in the level's folder of the data
// folder (no level is loaded here, so that is the data folder itself).
TEST_F(LayoutLevel, GeneratedModeWritesBesideTheLevel)
{
    char base[CZFile::kPathSize];
    CZFile::GetPath(base, CZFile::kInDataFolder);
    std::string dataFolder(base);
    for (char& c : dataFolder)
        if (c == '\\')
            c = '/';
    const std::string lighting = dataFolder + "LIGHTING.RHU";
    WriteFileBytes(lighting, kLightingScript);
    testing::internal::CaptureStdout();
    GObject::VeskTextSave(true, CShell::GetCurrentLevel());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFileBytes(lighting), Golden("LIGHTING.RHU"));
    EXPECT_FALSE(std::filesystem::exists(dataFolder + "LAYOUTPARAMS.RHU"));
    EXPECT_FALSE(std::filesystem::exists(dataFolder + "DESIGNPARAMS.RHU"));
    std::filesystem::remove(lighting);
    std::filesystem::remove(lighting + ".BAK");
}

// The statements a save may change, read from blocks as designers write them: each kind of
// field statement, with comments, messages, separators and quoted braces among them.
TEST(LayoutScript, ReadsTheBlocksAndTheirFieldStatements)
{
    const struct {
        const char* what;
        std::string script;
        std::vector<std::string> blocks;     // label/class of each block found
        std::vector<std::string> statements; // of the last block, as written
        std::vector<std::string> members;    // type|member|index|value of each
    } cases[] = {
        {"every kind of field statement",
         "LayoutParams A GCrate : GBase\n{\n\tplayer = 2\n\tint X = -1; // one\n\tunsigned long W = 3\n"
         "\tchar *pText = \"}{\\\"\"\n\tchar *pFile = text.txt\n\tGThing *pT = Lbl\n\tembedded = Sign\n"
         "\tembedded pLid[2] = Lid\n\tzellabel Tag\n\tMessage \"hi\"\n\t/* int Y = 1 */\n\tid K = Wooden;\n}\n",
         {"A/GCrate"},
         {"player = 2", "int X = -1", "unsigned long W = 3", "char *pText = \"}{\\\"\"", "char *pFile = text.txt",
          "GThing *pT = Lbl", "embedded = Sign", "embedded pLid[2] = Lid", "zellabel Tag", "id K = Wooden"},
         {"player||0|2", "int|X|0|-1", "unsigned long|W|0|3", "char *|pText|0|\"}{\\\"\"", "char *|pFile|0|text.txt",
          "GThing *|pT|0|Lbl", "embedded||0|Sign", "embedded|pLid|2|Lid", "zellabel|Tag|0|", "id|K|0|Wooden"}},
        {"words in texts and comments are no blocks; a byte-order mark is no part of the first word",
         "\xEF\xBB\xBFString S \"LayoutParams A GCrate { }\"\n/* LayoutParams B GCrate\n{\n} */\n"
         "// LayoutParams C GCrate {\nlayoutparams GCrate\n{\n}\n",
         {"/GCrate"},
         {},
         {}},
        {"the type-file line earlier saves wrote, and blocks inside other braces",
         "TYPEINFO l:\\brimosdk\\include\\rhutypes.hxx\nEmbeddedParams E GCrate { int X = 1 }\n"
         "Array Q { LayoutParams F GCrate { } }\n",
         {"/", "E/GCrate"},
         {"int X = 1"},
         {"int|X|0|1"}},
    };
    for (const auto& test : cases) {
        const std::vector<LayoutStatement> blocks = FindLayoutStatements(test.script);
        std::vector<std::string> names;
        for (const LayoutStatement& block : blocks)
            names.push_back(block.Label + "/" + block.ClassName);
        EXPECT_EQ(names, test.blocks) << test.what;
        if (blocks.empty())
            continue;
        std::vector<std::string> statements;
        std::vector<std::string> members;
        for (const LayoutField& field : FindBlockFields(test.script, blocks.back())) {
            statements.push_back(test.script.substr(field.Begin, field.End - field.Begin));
            members.push_back(field.Type + "|" + field.Member + "|" + std::to_string(field.ArrayIndex) + "|" +
                              field.Value);
        }
        EXPECT_EQ(statements, test.statements) << test.what;
        EXPECT_EQ(members, test.members) << test.what;
    }
}

} // namespace
