// Layout text through both deliverables: wexlorn converts a level whose objects come from its
// layout file, the shell loads it, the editor's save writes the layout file again, wexlorn
// converts the level once more and the shell reloads it: the objects come back field by field.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "../../support/RunCommand.h"
#include "ShellLoopTest.h"
#include "ZelTestSupport.h"
#include "core/names/CCRC32.h"
#include "engine/shell/CShell.h"
#include "engine/object/CVeskExtraData.h"
#include "engine/object/EditableInfo.h"
#include "engine/object/LayoutSave.h"
#include "engine/object/LayoutScript.h"

// The level's objects: a field of every kind the layout text writes.
class GLayoutCrate : public GObject {
    DECLARE_GOBJECT(GLayoutCrate, GObject)

    int SpecifyEditable(EditableInfo*& cursor) override
    {
        int count = GObject::SpecifyEditable(cursor);
        AddEditable(cursor, "Count", "int", Count);
        AddEditable(cursor, "Speed", "float", Speed);
        AddEditable(cursor, "Weight", "DWORD", Weight);
        AddEditable(cursor, "Kind", "CCRC32", Kind);
        AddEditable(cursor, "Tag", "CCRC32", Tag);
        AddEditable(cursor, "Greeting", "CZelHandle", Greeting);
        AddEditable(cursor, "pThing", "char *", pThing);
        AddEditable(cursor, "pLid", "GLayoutCrate *", pLid);
        AddEditable(cursor, "pText", "char *", pText);
        return count + 9;
    }

    int Count;
    float Speed;
    DWORD Weight;
    DWORD Kind;
    DWORD Tag;
    CZelHandle Greeting;
    char* pThing;
    GLayoutCrate* pLid;
    const char* pText;
};
IMPLEMENT_GOBJECT(GLayoutCrate, 0x80008000)

namespace {

namespace fs = std::filesystem;

// wexlorn over the level's folder, run from there so the level's include finds its layout file.
// The layout file is a source of that folder too and becomes a packed file of its own, unused.
void Convert(const fs::path& folder)
{
    const mgtest::CommandResult run =
        mgtest::RunCommand("cd '" + folder.string() + "' && '" + MG_WEXLORN + "' '" + folder.string() + "' 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

std::string ReadFileText(const fs::path& path)
{
    std::string text;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, file))
            text.append(buffer, n);
        fclose(file);
    }
    return text;
}

void WriteText(const fs::path& path, const std::string& text)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

GObject* ObjectAt(GObject* under, const void* address)
{
    for (GObject* child = under->pChild; child != nullptr; child = child->pNext) {
        if (child == address)
            return child;
        if (GObject* found = ObjectAt(child, address))
            return found;
    }
    return nullptr;
}

std::string Hex(DWORD value)
{
    char text[16];
    snprintf(text, sizeof text, "%08lX", value);
    return text;
}

std::string FieldText(GObject* object, EditableInfo* info)
{
    const BYTE* at = reinterpret_cast<const BYTE*>(object) + info->Place;
    DWORD value;
    memcpy(&value, at, 4);
    if (info->Type == EDITABLE_ZELHANDLE)
        return "key " + Hex(reinterpret_cast<const CZelHandle*>(at)->GetKey());
    if (info->Type != EDITABLE_POINTER)
        return Hex(value);
    void* pointer = reinterpret_cast<void*>(value);
    if (pointer == nullptr)
        return "null";
    if (strcmp(info->TypeName, "char *") == 0)
        return "\"" + std::string(static_cast<const char*>(pointer)) + "\"";
    if (GObject* target = ObjectAt(GObject::GetRoot(), pointer))
        return "object " + Hex(target->GetLabel());
    return "symbol " + Hex(static_cast<DWORD>(CZelFixupManager::GetKey(pointer)));
}

// One object and its children as text: class, label, player and every field; children in
// sibling order.
std::string DumpObject(GObject* object, int depth)
{
    const std::string indent(depth * 2, ' ');
    std::string text = indent + object->GetClassName() + " " + Hex(object->GetLabel()) + " player " +
                       std::to_string(object->GetHandle().Player()) + "\n";
    ZPtrArray<EditableInfo, 64> fields;
    object->GetEditableInfoList(fields);
    for (EditableInfo* info : fields)
        text += indent + "  " + info->Name + " = " + FieldText(object, info) + "\n";
    for (GObject* child = object->pChild; child != nullptr; child = child->pNext)
        text += DumpObject(child, depth + 1);
    return text;
}

// The level's objects; top-level objects sorted by their text, since a level load lists them
// in an order of its own.
std::string DumpLevel()
{
    std::vector<std::string> tops;
    for (GObject* top = GObject::GetRoot()->pChild; top != nullptr; top = top->pNext)
        if (top->IsDerivedFromClassId(GLayoutCrate::ClassId))
            tops.push_back(DumpObject(top, 0));
    std::sort(tops.begin(), tops.end());
    std::string text;
    for (const std::string& top : tops)
        text += top;
    return text;
}

GLayoutCrate* Crate(const char* label) { return static_cast<GLayoutCrate*>(GObject::Find(CCRC32::GetCRC(label))); }

class LayoutRoundTrip : public ShellLoopTest {
protected:
    void SetUp() override
    {
        levelFolder = "layout_" + std::to_string(getpid());
        folder = fs::path(ZEL_FIXTURE_DIR) / levelFolder;
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path sources = fs::path(MG_TESTS_DIR) / "engine" / "object" / "layout";
        fs::copy_file(sources / "roundtrip.rhu", folder / "roundtrip.rhu");
        fs::copy_file(sources / "LAYOUTPARAMS.RHU", folder / "LAYOUTPARAMS.RHU");
        ShellLoopTest::SetUp();
    }
    void TearDown() override
    {
        ShellLoopTest::TearDown();
        fs::remove_all(folder);
    }

    std::string Level() const { return levelFolder + "\\roundtrip.zel"; }

    // Runs the loop until turn `last`, keeping the shell's level-load chatter out of the log.
    void Run(int last, std::function<void(int)> perTurn)
    {
        testing::internal::CaptureStdout();
        RunLoop(last, std::move(perTurn));
        testing::internal::GetCapturedStdout();
    }

    std::string levelFolder;
    fs::path folder;
};

// The first conversion's objects hold what the designer wrote, so the comparison below is of
// real values.
TEST_F(LayoutRoundTrip, ConvertedLayoutRecreatesTheSameObjects)
{
    Convert(folder);
    std::string first;
    std::string second;
    CShell::SetNextLevel(Level().c_str());
    Run(4, [&](int t) {
        if (t == 2) {
            first = DumpLevel();
            GLayoutCrate* crate = Crate("Crate");
            GLayoutCrate* barrel = Crate("Barrel");
            if (crate == nullptr || crate->pLid == nullptr || barrel == nullptr)
                return;
            EXPECT_EQ(crate->Count, -5);
            EXPECT_EQ(crate->Weight, 4000000000u);
            EXPECT_EQ(crate->Kind, CCRC32::GetCRC("Wooden"));
            EXPECT_EQ(crate->Greeting.GetKey(), CCRC32::GetCRC("LayoutGreeting"));
            EXPECT_STREQ(crate->pText, "inside the crate");
            EXPECT_EQ(crate->GetHandle().Player(), 2);
            EXPECT_EQ(crate->pLid->Speed, 0.00001234f);
            EXPECT_EQ(barrel->Speed, 1.5f);

            GObject::VeskTextSave(true, CShell::GetCurrentLevel());
            Convert(folder);
            CShell::SetNextLevel(Level().c_str());
        } else if (t == 3) {
            second = DumpLevel();
        }
    });
    ASSERT_NE(Crate("Barrel"), nullptr);
    ASSERT_NE(Crate("Crate"), nullptr);
    ASSERT_NE(Crate("Crate")->pLid, nullptr);
    const std::string written = ReadFileText(folder / "LAYOUTPARAMS.RHU");
    EXPECT_EQ(second, first) << "layout file:\n" << written;

    // Nothing was edited: the script is as the designer wrote it, its unlabelled crate too.
    EXPECT_EQ(written, ReadFileText(fs::path(MG_TESTS_DIR) / "engine" / "object" / "layout" / "LAYOUTPARAMS.RHU"));
}

// A designer saves, edits on and saves again in one run: the second save writes over the first.
// Between them an object is deleted, and one the editor made, which the first save gave its
// block, changes. Each object keeps one block, and the script converts to the level of the
// second save; the first save's script is kept beside it.
TEST_F(LayoutRoundTrip, ASecondSaveInTheSameRunRewritesTheFirst)
{
    Convert(folder);
    std::string firstSave;
    std::string saved;
    std::string reloaded;
    CShell::SetNextLevel(Level().c_str());
    Run(5, [&](int t) {
        if (t == 2) {
            GLayoutCrate* made =
                static_cast<GLayoutCrate*>(GObject::Create(GLayoutCrate::ClassId, HGOBJECT(0), nullptr));
            ASSERT_NE(made, nullptr);
            made->Count = 5;
            GObject::VeskTextSave(true, CShell::GetCurrentLevel());
            firstSave = ReadFileText(folder / "LAYOUTPARAMS.RHU");
            made->Count = 6;
            Crate("Barrel")->Destroy();
        } else if (t == 3) {
            GObject::VeskTextSave(true, CShell::GetCurrentLevel());
            saved = DumpLevel();
            Convert(folder);
            CShell::SetNextLevel(Level().c_str());
        } else if (t == 4) {
            reloaded = DumpLevel();
        }
    });
    const std::string written = ReadFileText(folder / "LAYOUTPARAMS.RHU");
    EXPECT_EQ(reloaded, saved) << "layout file:\n" << written;
    EXPECT_EQ(Crate("Barrel"), nullptr);
    EXPECT_EQ(written.find("LayoutParams Barrel"), std::string::npos) << written;
    const size_t made = written.find("LayoutParams GLayoutCrate_");
    ASSERT_NE(made, std::string::npos) << written;
    EXPECT_EQ(written.find("LayoutParams GLayoutCrate_", made + 1), std::string::npos) << written;
    EXPECT_NE(written.find("int Count = 6;"), std::string::npos) << written;
    EXPECT_NE(firstSave.find("int Count = 5;"), std::string::npos) << firstSave;
    EXPECT_EQ(ReadFileText(folder / "LAYOUTPARAMS.RHU.BAK"), firstSave);
}

// What one step of a designer's does to a row's object: adds one, deletes it, or sets its Count.
enum StepKind { ADD, DELETE, EDIT };
struct Step {
    StepKind kind;
    int block; // the object of the row's block of this index; -1: the one the row added
    int count;
};

// Both saves of a run were whole, and the level converted again from what they wrote is the one
// the designer left.
void ExpectBothSavesWholeAndTheLevelAsLeft(const fs::path& folder, const bool (&saved)[2], const std::string& left,
                                           const std::string& reloaded)
{
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(saved[0]) << console;
    EXPECT_TRUE(saved[1]) << console;
    EXPECT_EQ(console.find("not written"), std::string::npos) << console;
    EXPECT_EQ(reloaded, left) << "layout file:\n" << ReadFileText(folder / "LAYOUTPARAMS.RHU");
}

// A run of two saves: each row does its first step, the level is saved, each does its second
// and the level is saved again. "@" in a row's blocks stands for the row's own label prefix.
struct SaveRun {
    const char* what;
    const char* blocks;
    Step first;
    Step second;
};

const SaveRun kSaveRuns[] = {
    {"an object added and saved, then deleted and saved",
     "LayoutParams @Keep GLayoutCrate\n{\n    int Count = 1\n}\n",
     {ADD, -1, 0},
     {DELETE, -1, 0}},
    {"an object added and saved, then edited and saved",
     "LayoutParams @Keep GLayoutCrate\n{\n    int Count = 1\n}\n",
     {ADD, -1, 0},
     {EDIT, -1, 77}},
    {"a block deleted and saved, then another edited and saved",
     "LayoutParams @Gone GLayoutCrate\n{\n    int Count = 2\n}\n\nLayoutParams @Moved GLayoutCrate\n{\n    int Count = "
     "3\n}\n",
     {DELETE, 0, 0},
     {EDIT, 1, 30}},
    // Once the first is removed, its copy begins at the line the first began at, with its text.
    {"one of two identical blocks deleted and saved, then another edited and saved",
     "LayoutParams GLayoutCrate\n{\n    int Count = 5\n}\nLayoutParams GLayoutCrate\n{\n    int Count = 5\n}\n"
     "LayoutParams @Other GLayoutCrate\n{\n    int Count = 6\n}\n",
     {DELETE, 0, 0},
     {EDIT, 2, 60}},
    {"a block deleted and saved, then the one after it deleted and saved",
     "LayoutParams @First GLayoutCrate\n{\n    int Count = 7\n}\nLayoutParams @Second GLayoutCrate\n{\n    int Count = "
     "8\n}\n",
     {DELETE, 0, 0},
     {DELETE, 1, 0}},
    {"a field edited and saved, then set back and saved",
     "LayoutParams @Back GLayoutCrate\n{\n    int Count = 1\n}\n",
     {EDIT, 0, 9},
     {EDIT, 0, 1}},
};

// The level's crates without their labels (an unlabelled block's label is made up from where it
// stands among the others), in an order of their own.
std::string DumpLevelUnlabelled()
{
    const std::string dumped = std::regex_replace(DumpLevel(), std::regex(" [0-9A-F]{8} player"), " player");
    std::vector<std::string> objects;
    for (size_t at = 0; at < dumped.size();) {
        size_t next = dumped.find("\nGLayoutCrate", at);
        next = next == std::string::npos ? dumped.size() : next + 1;
        objects.push_back(dumped.substr(at, next - at));
        at = next;
    }
    std::sort(objects.begin(), objects.end());
    std::string text;
    for (const std::string& object : objects)
        text += object;
    return text;
}

// The objects converted from the layout script's blocks `first` to `last` (past it), found by the
// line each one's record notes; null for a block of no object.
std::vector<GObject*> ObjectsOfBlocks(const std::string& script, size_t first, size_t last)
{
    const std::vector<LayoutStatement> blocks = FindLayoutStatements(script);
    std::vector<GObject*> objects;
    for (size_t i = first; i < last; ++i) {
        GObject* found = nullptr;
        for (GObject* top = GObject::GetRoot()->pChild; top != nullptr; top = top->pNext)
            if (CVeskExtraData* record = top->GetLabel() != 0 ? CVeskExtraData::Find(top->GetLabel()) : nullptr)
                if (record->FileName() != nullptr && strstr(record->FileName(), "LAYOUTPARAMS.RHU") &&
                    record->SourceLine == LineAt(script, blocks[i].Begin))
                    found = top;
        objects.push_back(found);
    }
    return objects;
}

// Every run in one level: each save says "Layout saved" and writes every edit, and the scripts it
// leaves convert into the level the designer left: a deleted object stays deleted, an object
// whose block another save moved stays, and a field set back is set back.
TEST_F(LayoutRoundTrip, EachSaveOfARunFindsWhatTheSavesBeforeItWrote)
{
    std::string script;
    std::vector<size_t> firstBlock;
    for (size_t row = 0; row < std::size(kSaveRuns); ++row) {
        firstBlock.push_back(FindLayoutStatements(script).size());
        script += std::regex_replace(kSaveRuns[row].blocks, std::regex("@"), "R" + std::to_string(row));
    }
    WriteText(folder / "LAYOUTPARAMS.RHU", script);
    Convert(folder);
    const size_t blockCount = FindLayoutStatements(script).size();
    std::vector<std::vector<GObject*>> objects(std::size(kSaveRuns));
    std::vector<GLayoutCrate*> added(std::size(kSaveRuns), nullptr);
    const auto act = [&](size_t row, const Step& step) {
        GObject* object = step.block < 0 ? added[row] : objects[row][size_t(step.block)];
        if (step.kind == ADD) {
            added[row] = static_cast<GLayoutCrate*>(GObject::Create(GLayoutCrate::ClassId, HGOBJECT(0), nullptr));
            ASSERT_NE(added[row], nullptr);
            added[row]->Count = 100 + int(row);
        } else if (step.kind == DELETE) {
            ASSERT_NE(object, nullptr) << kSaveRuns[row].what;
            object->Destroy();
        } else {
            ASSERT_NE(object, nullptr) << kSaveRuns[row].what;
            static_cast<GLayoutCrate*>(object)->Count = step.count;
        }
    };
    bool saved[2] = {};
    std::string left, reloaded;
    CShell::SetNextLevel(Level().c_str());
    testing::internal::CaptureStdout();
    RunLoop(6, [&](int t) {
        if (t == 2) {
            for (size_t row = 0; row < std::size(kSaveRuns); ++row) {
                objects[row] = ObjectsOfBlocks(script, firstBlock[row],
                                               row + 1 < std::size(kSaveRuns) ? firstBlock[row + 1] : blockCount);
                act(row, kSaveRuns[row].first);
            }
        } else if (t == 3) {
            saved[0] = GObject::VeskTextSave(false, CShell::GetCurrentLevel());
            for (size_t row = 0; row < std::size(kSaveRuns); ++row)
                act(row, kSaveRuns[row].second);
        } else if (t == 4) {
            saved[1] = GObject::VeskTextSave(false, CShell::GetCurrentLevel());
            left = DumpLevelUnlabelled();
            Convert(folder);
            CShell::SetNextLevel(Level().c_str());
        } else if (t == 5) {
            reloaded = DumpLevelUnlabelled();
        }
    });
    ExpectBothSavesWholeAndTheLevelAsLeft(folder, saved, left, reloaded);
    for (size_t row = 0; row < std::size(kSaveRuns); ++row)
        for (size_t i = 0; i < objects[row].size(); ++i)
            EXPECT_NE(objects[row][i], nullptr) << kSaveRuns[row].what << ": block " << i;
}

// What a field may hold, set on the level's crates (and the lid embedded in one): a symbol of
// another file the game loads whose label keeps its text (the master file's) is written by its
// label, and the level converted again holds it. A value the layout text has no word for is said,
// named with its object and what it holds, and left out of its block, which is written all the
// same; the save is not whole, so the editor stays open. The unnamed symbol lies in a packed file
// the level loads, written by the tests' own writer without the texts of its labels.
struct MemberValue {
    const char* label; // the crate's block; null: a crate the editor made
    const char* member;
    void (*set)(GLayoutCrate& crate);
    const char* symbol; // the symbol whose data `set` gives the member, if any
    const char* said;   // after "<member> of GLayoutCrate <label> is not written: "; null: written
};

void* SymbolData(const char* symbol)
{
    const HashEntry* entry = CZelFixupManager::GetHashEntry(CCRC32::GetCRC(symbol));
    return entry != nullptr ? entry->value : nullptr;
}

char GameMemory[4] = "mem";
const char kUnnamed[] = "it holds the symbol {key} (in extra.zel), whose file keeps no text of its label, so no "
                        "script can name it (a file the converter writes keeps the text of every label)";

const MemberValue kMemberValues[] = {
    {"Lid", "pThing", [](GLayoutCrate& c) { c.pThing = static_cast<char*>(SymbolData("MasterThing")); }, "MasterThing",
     nullptr},
    {nullptr, "pText", [](GLayoutCrate& c) { c.pText = static_cast<const char*>(SymbolData("MasterThing")); },
     "MasterThing", nullptr},
    {"Crate", "pThing", [](GLayoutCrate& c) { c.pThing = static_cast<char*>(SymbolData("ExtraThing")); }, "ExtraThing",
     kUnnamed},
    {nullptr, "pThing", [](GLayoutCrate& c) { c.pThing = static_cast<char*>(SymbolData("ExtraThing")); }, "ExtraThing",
     kUnnamed},
    {"Barrel", "Speed", [](GLayoutCrate& c) { c.Speed = std::numeric_limits<float>::infinity(); }, nullptr,
     "it holds infinity, which the layout text has no word for"},
    {"Barrel", "pThing", [](GLayoutCrate& c) { c.pThing = GameMemory; }, nullptr,
     "it holds {GameMemory}, which no symbol names and at which no object lives"},
    {"Crate", "pLid", [](GLayoutCrate& c) { c.pLid = Crate("Barrel"); }, nullptr,
     "it points at GLayoutCrate Barrel, which is neither its child nor an object this save wrote a block for before "
     "its own"},
};

// The word a member of the object holds.
DWORD MemberWord(GObject* object, const char* member)
{
    ZPtrArray<EditableInfo, 64> fields;
    object->GetEditableInfoList(fields);
    for (EditableInfo* info : fields)
        if (strcmp(info->Name, member) == 0) {
            DWORD value;
            memcpy(&value, reinterpret_cast<const BYTE*>(object) + info->Place, 4);
            return value;
        }
    ADD_FAILURE() << object->GetClassName() << " has no member " << member;
    return 0;
}

TEST_F(LayoutRoundTrip, AMemberTheTextCannotNameIsSaidAndLeftOutOfItsBlock)
{
    WriteText(folder / "roundtrip.rhu", ReadFileText(folder / "roundtrip.rhu") + "\nLoadZel extra.zel\n");
    Convert(folder);
    bool saved = true;
    std::string made;
    std::vector<std::pair<const MemberValue*, DWORD>> reloaded;
    CShell::SetNextLevel(Level().c_str());
    testing::internal::CaptureStdout();
    RunLoop(4, [&](int t) {
        if (t == 2) {
            GLayoutCrate* added =
                static_cast<GLayoutCrate*>(GObject::Create(GLayoutCrate::ClassId, HGOBJECT(0), nullptr));
            ASSERT_NE(added, nullptr);
            made = added->GetTextLabel();
            for (const MemberValue& row : kMemberValues) {
                GLayoutCrate* crate = row.label != nullptr ? Crate(row.label) : added;
                ASSERT_NE(crate, nullptr) << row.label;
                ASSERT_TRUE(row.symbol == nullptr || SymbolData(row.symbol) != nullptr) << row.symbol;
                row.set(*crate);
            }
            // An edit the text can write goes into the same block as the members left out.
            Crate("Crate")->Count = 12;
            saved = GObject::VeskTextSave(false, CShell::GetCurrentLevel());
            Convert(folder);
            CShell::SetNextLevel(Level().c_str());
        } else if (t == 3) {
            for (const MemberValue& row : kMemberValues)
                if (row.said == nullptr) {
                    GLayoutCrate* crate = Crate(row.label != nullptr ? row.label : made.c_str());
                    ASSERT_NE(crate, nullptr) << (row.label != nullptr ? row.label : made);
                    reloaded.emplace_back(&row, MemberWord(crate, row.member));
                }
        }
    });
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string written = ReadFileText(folder / "LAYOUTPARAMS.RHU");
    EXPECT_FALSE(saved) << console;
    size_t leftOut = 0;
    for (const MemberValue& row : kMemberValues) {
        const std::string object = std::string(row.member) + " of GLayoutCrate " + (row.label ? row.label : made);
        if (row.said == nullptr) {
            EXPECT_EQ(console.find(object + " is not written"), std::string::npos) << console;
            EXPECT_NE(written.find(std::string("void *") + row.member + " = " + row.symbol), std::string::npos)
                << written;
            continue;
        }
        ++leftOut;
        std::string said = "Layout save: " + object + " is not written: " + row.said + "\n";
        said = std::regex_replace(said, std::regex("\\{key\\}"),
                                  row.symbol != nullptr ? Hex(CCRC32::GetCRC(row.symbol)) : "");
        said = std::regex_replace(said, std::regex("\\{GameMemory\\}"),
                                  Hex(DWORD(reinterpret_cast<uintptr_t>(GameMemory))));
        EXPECT_NE(console.find(said), std::string::npos) << said << console;
    }
    EXPECT_NE(console.find("Layout written to "), std::string::npos) << console;
    EXPECT_EQ(console.find("Layout saved"), std::string::npos) << console;
    EXPECT_NE(console.find(std::to_string(leftOut) +
                           " of the level's members not written, each named above; the level keeps their values\n"),
              std::string::npos)
        << console;
    // The blocks keep what they gave for the members left out, and take the edit the text can write.
    EXPECT_NE(written.find("void *pThing = LayoutGreeting"), std::string::npos) << written;
    EXPECT_NE(written.find("embedded pLid = Lid"), std::string::npos) << written;
    EXPECT_NE(written.find("int Count = 12"), std::string::npos) << written;
    EXPECT_NE(written.find("LayoutParams " + made + " GLayoutCrate"), std::string::npos) << written;
    EXPECT_EQ(written.find("inf"), std::string::npos) << written;
    // Converted again, the level holds what was written.
    ASSERT_EQ(reloaded.size(), 2u);
    for (const auto& [row, word] : reloaded)
        EXPECT_EQ(word, DWORD(reinterpret_cast<uintptr_t>(SymbolData(row->symbol)))) << row->member;
}

// A run of two saves with the level loaded again between them, as "Restart level" or a game's own
// load of the level would: each row's first steps, a save, the level loaded again as converted,
// the row's second steps (of the objects the load made anew), and a save. "@" in a row's blocks
// stands for the row's own label prefix.
struct RestartRun {
    const char* what;
    const char* blocks;
    std::vector<Step> first;
    std::vector<Step> second;
};

const RestartRun kRestartRuns[] = {
    {"one of two identical blocks deleted and saved, the same object deleted again after the load",
     "LayoutParams GLayoutCrate\n{\n    int Count = 5\n}\nLayoutParams GLayoutCrate\n{\n    int Count = 5\n}\n"
     "LayoutParams @Other GLayoutCrate\n{\n    int Count = 6\n}\n",
     {{DELETE, 0, 0}},
     {{DELETE, 0, 0}, {EDIT, 2, 60}}},
    {"one of two identical blocks deleted and saved, the other deleted after the load",
     "LayoutParams GLayoutCrate\n{\n    int Count = 4\n}\nLayoutParams GLayoutCrate\n{\n    int Count = 4\n}\n",
     {{DELETE, 0, 0}},
     {{DELETE, 1, 0}}},
    {"a block deleted and saved, the block after it edited after the load",
     "LayoutParams @Gone GLayoutCrate\n{\n    int Count = 2\n}\n\nLayoutParams @Moved GLayoutCrate\n{\n    int Count = "
     "3\n}\n",
     {{DELETE, 0, 0}},
     {{EDIT, 1, 30}}},
    {"a statement added to a block and saved, the block after it edited after the load",
     "LayoutParams @Grown GLayoutCrate\n{\n}\nLayoutParams @Shifted GLayoutCrate\n{\n    int Count = 3\n}\n",
     {{EDIT, 0, 9}},
     {{EDIT, 1, 40}}},
    {"a block edited and saved, edited again after the load",
     "LayoutParams @Twice GLayoutCrate\n{\n    int Count = 1\n}\n",
     {{EDIT, 0, 9}},
     {{EDIT, 0, 5}}},
    {"a block deleted and saved, its object edited after the load",
     "LayoutParams @Back GLayoutCrate\n{\n    int Count = 1\n}\nLayoutParams @Next GLayoutCrate\n{\n    int Count = "
     "2\n}\n",
     {{DELETE, 0, 0}},
     {{EDIT, 0, 70}, {EDIT, 1, 20}}},
    {"an object added and saved, a block edited after the load",
     "LayoutParams @Kept GLayoutCrate\n{\n    int Count = 1\n}\n",
     {{ADD, -1, 0}},
     {{EDIT, 0, 11}}},
};

// The level loaded again after a save of its script shows the script as converted, not as saved:
// the second save writes nothing to the script, names why and is not whole, and the script stays
// as the first save left it. Converted again, it gives the level the first save was made from.
TEST_F(LayoutRoundTrip, ASaveFromTheLevelLoadedAgainAfterASaveOfItsScriptWritesNothing)
{
    std::string script;
    std::vector<size_t> firstBlock;
    for (size_t row = 0; row < std::size(kRestartRuns); ++row) {
        firstBlock.push_back(FindLayoutStatements(script).size());
        script += std::regex_replace(kRestartRuns[row].blocks, std::regex("@"), "T" + std::to_string(row));
    }
    firstBlock.push_back(FindLayoutStatements(script).size());
    WriteText(folder / "LAYOUTPARAMS.RHU", script);
    Convert(folder);
    const auto rowObjects = [&](size_t row) { return ObjectsOfBlocks(script, firstBlock[row], firstBlock[row + 1]); };
    const auto act = [&](size_t row, std::vector<GObject*>& objects, const Step& step) {
        if (step.kind == ADD) {
            GLayoutCrate* added =
                static_cast<GLayoutCrate*>(GObject::Create(GLayoutCrate::ClassId, HGOBJECT(0), nullptr));
            ASSERT_NE(added, nullptr);
            added->Count = 100 + int(row);
            return;
        }
        GObject*& object = objects[size_t(step.block)];
        ASSERT_NE(object, nullptr) << kRestartRuns[row].what << ": block " << step.block;
        if (step.kind == DELETE) {
            object->Destroy();
            object = nullptr;
        } else {
            static_cast<GLayoutCrate*>(object)->Count = step.count;
        }
    };
    bool saved[2] = {};
    std::string firstSave, atFirstSave, reloaded;
    CShell::SetNextLevel(Level().c_str());
    testing::internal::CaptureStdout();
    RunLoop(6, [&](int t) {
        if (t == 2) {
            for (size_t row = 0; row < std::size(kRestartRuns); ++row) {
                std::vector<GObject*> objects = rowObjects(row);
                for (const Step& step : kRestartRuns[row].first)
                    act(row, objects, step);
            }
            saved[0] = GObject::VeskTextSave(false, CShell::GetCurrentLevel());
            firstSave = ReadFileText(folder / "LAYOUTPARAMS.RHU");
            atFirstSave = DumpLevelUnlabelled();
            CShell::SetNextLevel(CShell::GetCurrentLevel());
        } else if (t == 3) {
            for (size_t row = 0; row < std::size(kRestartRuns); ++row) {
                std::vector<GObject*> objects = rowObjects(row);
                for (const Step& step : kRestartRuns[row].second)
                    act(row, objects, step);
            }
            saved[1] = GObject::VeskTextSave(false, CShell::GetCurrentLevel());
            Convert(folder);
            CShell::SetNextLevel(Level().c_str());
        } else if (t == 4) {
            reloaded = DumpLevelUnlabelled();
        }
    });
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(saved[0]) << console;
    EXPECT_FALSE(saved[1]) << console;
    const std::string why = "LAYOUTPARAMS.RHU: a save of this run wrote it since this level was converted, and the "
                            "level shows it as converted, not as saved; convert the script again first\n";
    EXPECT_NE(console.find("Layout save: nothing is written to "), std::string::npos) << console;
    EXPECT_NE(console.find(why), std::string::npos) << console;
    const size_t firstSaid = console.find("Layout saved to ");
    EXPECT_NE(firstSaid, std::string::npos) << console;
    EXPECT_EQ(console.find("Layout saved to ", firstSaid + 1), std::string::npos) << console;
    EXPECT_EQ(ReadFileText(folder / "LAYOUTPARAMS.RHU"), firstSave);
    EXPECT_EQ(reloaded, atFirstSave) << "layout file:\n" << firstSave;
}

// The script converted again in the run, after a save: the level loaded from that conversion
// shows the script as saved, and its save writes. A level file kept from before the saves shows
// it as converted: where its blocks stand is not known, its objects' deletions and edits are said
// and not written, and the script stays as the later save left it, the copy of the deleted block
// kept.
TEST_F(LayoutRoundTrip, ALevelConvertedBeforeAnotherConversionsSaveWritesNothing)
{
    const std::string script = "LayoutParams GLayoutCrate\n{\n    int Count = 5\n}\n"
                               "LayoutParams GLayoutCrate\n{\n    int Count = 5\n}\n"
                               "LayoutParams Other GLayoutCrate\n{\n    int Count = 6\n}\n";
    WriteText(folder / "LAYOUTPARAMS.RHU", script);
    Convert(folder);
    fs::copy_file(folder / "roundtrip.zel", folder / "roundold.zel");
    bool saved[3] = {};
    std::string secondSave;
    CShell::SetNextLevel(Level().c_str());
    testing::internal::CaptureStdout();
    RunLoop(5, [&](int t) {
        if (t == 2) {
            std::vector<GObject*> copies = ObjectsOfBlocks(script, 0, 1);
            ASSERT_NE(copies[0], nullptr);
            copies[0]->Destroy();
            saved[0] = GObject::VeskTextSave(false, CShell::GetCurrentLevel());
            Convert(folder);
            CShell::SetNextLevel(Level().c_str());
        } else if (t == 3) {
            ASSERT_NE(Crate("Other"), nullptr);
            Crate("Other")->Count = 7;
            saved[1] = GObject::VeskTextSave(false, CShell::GetCurrentLevel());
            secondSave = ReadFileText(folder / "LAYOUTPARAMS.RHU");
            CShell::SetNextLevel((levelFolder + "\\roundold.zel").c_str());
        } else if (t == 4) {
            std::vector<GObject*> copies = ObjectsOfBlocks(script, 0, 2);
            ASSERT_NE(copies[0], nullptr);
            ASSERT_NE(Crate("Other"), nullptr);
            copies[0]->Destroy();
            Crate("Other")->Count = 8;
            saved[2] = GObject::VeskTextSave(false, CShell::GetCurrentLevel());
        }
    });
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(saved[0]) << console;
    EXPECT_TRUE(saved[1]) << console;
    EXPECT_FALSE(saved[2]) << console;
    const std::string why = ": a save of this run wrote it since this level was converted, and the level shows it as "
                            "converted, not as saved; convert the script again first\n";
    EXPECT_NE(console.find("the edit of Other is not written to "), std::string::npos) << console;
    EXPECT_NE(console.find("LAYOUTPARAMS.RHU" + why), std::string::npos) << console;
    EXPECT_NE(console.find("Layout save: nothing is written to "), std::string::npos) << console;
    EXPECT_NE(console.find("the removal of "), std::string::npos) << console;
    EXPECT_EQ(ReadFileText(folder / "LAYOUTPARAMS.RHU"), secondSave);
    EXPECT_NE(secondSave.find("LayoutParams GLayoutCrate\n{\n    int Count = 5\n}\nLayoutParams Other"),
              std::string::npos)
        << secondSave;
}

// The level file as an earlier converter wrote it: the script it was given named relative to the
// folder the converter ran in, in the place of the full path (padded with "./" to its length, so
// that the file keeps its layout). The script was converted without compression.
void NameScriptRelative(const fs::path& level, const std::string& full)
{
    const std::string base = fs::path(full).filename().string();
    const size_t pad = full.size() - base.size();
    std::string relative = pad % 2 == 0 ? "" : ".//";
    while (relative.size() < pad)
        relative += "./";
    std::string bytes = ReadFileText(level);
    const size_t at = bytes.find(full);
    ASSERT_NE(at, std::string::npos) << full;
    ASSERT_EQ(bytes.find(full, at + 1), std::string::npos) << full;
    WriteText(level, bytes.replace(at, full.size(), relative + base));
}

// A level converted before every script was named by its full path names the script it was
// converted from relative to the converter's folder: the save writes into the script beside the
// level's file, never into one relative to the folder the game runs in, and the level converts
// again as saved. A copy of the file under another name cannot tell where its script lies: the
// edit is said, nothing is written and the save is not whole.
TEST_F(LayoutRoundTrip, AScriptNamedRelativeIsTheOneBesideTheLevelsFile)
{
    const fs::path old = folder / "old";
    fs::create_directories(old);
    const std::string script = "NoCompression\nLayoutParams Crate GLayoutCrate\n{\n    int Count = 1\n}\n";
    WriteText(old / "oldlayoutparams.rhu", script);
    Convert(old);
    const std::string path = fs::canonical(old / "oldlayoutparams.rhu").string();
    NameScriptRelative(old / "oldlayoutparams.zel", path);
    fs::copy_file(old / "oldlayoutparams.zel", old / "oldcopy.zel");
    const std::string level = levelFolder + "\\old\\oldlayoutparams.zel";
    bool saved[2] = {};
    int reloaded = 0;
    CShell::SetNextLevel(level.c_str());
    testing::internal::CaptureStdout();
    RunLoop(5, [&](int t) {
        if (Crate("Crate") == nullptr)
            return;
        if (t == 2) {
            Crate("Crate")->Count = 2;
            saved[0] = GObject::VeskTextSave(false, CShell::GetCurrentLevel());
            CShell::SetNextLevel((levelFolder + "\\old\\oldcopy.zel").c_str());
        } else if (t == 3) {
            Crate("Crate")->Count = 3;
            saved[1] = GObject::VeskTextSave(false, CShell::GetCurrentLevel());
            Convert(old);
            CShell::SetNextLevel(level.c_str());
        } else if (t == 4) {
            reloaded = Crate("Crate")->Count;
        }
    });
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string written = ReadFileText(old / "oldlayoutparams.rhu");
    EXPECT_TRUE(saved[0]) << console;
    EXPECT_EQ(written, "NoCompression\nLayoutParams Crate GLayoutCrate\n{\n    int Count = 2\n}\n");
    EXPECT_NE(console.find("Layout saved to " + path + "; the previous script is kept as " + path + ".BAK\n"),
              std::string::npos)
        << console;
    EXPECT_FALSE(fs::exists("oldlayoutparams.rhu.NCO"));
    EXPECT_FALSE(saved[1]) << console;
    EXPECT_NE(console.find(": the edit of Crate is not written to ./"), std::string::npos) << console;
    EXPECT_NE(
        console.find("oldlayoutparams.rhu: its name is relative to the folder the level was converted in, which " +
                     levelFolder +
                     "\\old\\oldcopy.zel does not tell, as it was converted from another "
                     "script; convert the script again first\n"),
        std::string::npos)
        << console;
    EXPECT_NE(console.find("1 of the level's 1 layout scripts not saved"), std::string::npos) << console;
    EXPECT_EQ(reloaded, 2) << written;
}

} // namespace

namespace {

// One shape of script a designer writes: its rows of the table below are saved with no edit
// and with one edit, converted again and loaded. Every row's script is included by the level's
// layout script, so the save writes into it. "@" in a script stands for the row's own label
// prefix, so that all rows convert as one level.
struct ScriptShape {
    const char* what;
    const char* script;
    // The edit: of the object from the block holding `block` (of its first child, with `child`),
    // `field` is set to `value`; the saved script is the row's with `before` become `after`
    // ("%OWN%" there stands for the label the save gives an edited child of its own).
    const char* block;
    bool child;
    const char* field;
    const char* value;
    const char* before;
    const char* after;
    // A script the row's script includes ("%INC%" there stands for its name), which holds the
    // edited block: `before` and `after` are of its text.
    const char* included = nullptr;
    // The script has changed since its conversion: `since` became `sinceNow` in it before the
    // save.
    const char* since = nullptr;
    const char* sinceNow = nullptr;
    // An edit the script cannot take: the save leaves the script as it is and says so, as `said`
    // ("%PATH%" there stands for the script's path).
    const char* said = nullptr;
};

const ScriptShape kShapes[] = {
    {"every statement kind of a field, with comments and a message among them",
     "// Statements around the blocks stay as written.\n"
     "String @Note \"LayoutParams @Fake GLayoutCrate { }\"\n"
     "EmbeddedParams @Lid GLayoutCrate\n{\n    int Count = 11\n}\n\n"
     "LayoutParams @Crate GLayoutCrate\n{\n    player = 2\n    int Count = -5 // the count\n"
     "    float Speed = -2.75;\n    DWORD Weight = 4000000000\n    id Kind = Wooden\n"
     "    CZelHandle Greeting = LayoutGreeting\n    void *pThing = LayoutGreeting\n    embedded pLid = @Lid\n"
     "    /* inside } the block */\n    Message \"converted\"\n    char *pText = \"inside { the } crate\"\n}\n",
     "player = 2", false, "Speed", "3.5", "float Speed = -2.75;", "float Speed = 3.500000;"},
    {"the other statement kinds: long, unsigned long, CCRC32, zellabel, a text from a file",
     "LayoutParams @Crate GLayoutCrate\n{\n    long Count = 3\n    unsigned long Weight = 7\n"
     "    CCRC32 Kind = 0x0000ABCD\n    zellabel Tag\n    char *pText = greeting.txt\n}\n",
     "long Count = 3", false, "Weight", "9", "unsigned long Weight = 7", "DWORD Weight = 9"},
    {"a field the block does not set gets a statement of its own, after the last one",
     "LayoutParams GLayoutCrate\n{\n    int Count = 9 // nine\n}\n// after\n", "Count = 9", false, "Speed", "2.5",
     "int Count = 9 // nine\n", "int Count = 9 // nine\n    float Speed = 2.500000\n"},
    {"an unlabelled block in a branch that was not converted, before two that were",
     "Ifdef CONSOLEBUILD\nLayoutParams GLayoutCrate\n{\n    int Count = 1\n}\nEndif\n"
     "LayoutParams GLayoutCrate\n{\n    int Count = 2\n}\nLayoutParams GLayoutCrate\n{\n    int Count = 3\n}\n",
     "Count = 3", false, "Count", "4", "int Count = 3", "int Count = 4"},
    {"one label in each branch of an #ifdef, the last converted",
     "#ifdef CONSOLEBUILD\nLayoutParams @Box GLayoutCrate\n{\n    int Count = 1\n}\n"
     "Elif PS2\nLayoutParams @Box GLayoutCrate\n{\n    int Count = 2\n}\n"
     "Else\nLayoutParams @Box GLayoutCrate\n{\n    int Count = 3\n}\nEndif\n",
     "Count = 3", false, "Count", "5", "int Count = 3", "int Count = 5"},
    {"a template two blocks embed: the edited child gets a block of its own",
     "VeskTemplateParams @Sign GLayoutCrate\n{\n    int Count = 6\n}\n"
     "LayoutParams @A GLayoutCrate\n{\n    embedded pLid = @Sign\n}\n"
     "LayoutParams @B GLayoutCrate\n{\n    embedded pLid = @Sign\n}\n",
     "@A GLayoutCrate", true, "Count", "7", "LayoutParams @A GLayoutCrate\n{\n    embedded pLid = @Sign\n}",
     "EmbeddedParams %OWN% GLayoutCrate : @Sign\n{\n\tint Count = 7;\n}\n\n"
     "LayoutParams @A GLayoutCrate\n{\n    Embedded pLid = %OWN%\n}"},
    {"an embedded block two blocks name is a template too",
     "EmbeddedParams @Sign GLayoutCrate\n{\n    int Count = 6\n}\n"
     "LayoutParams @A GLayoutCrate\n{\n    embedded pLid = @Sign\n}\n"
     "LayoutParams @B GLayoutCrate\n{\n    embedded pLid = @Sign\n}\n",
     "@B GLayoutCrate", true, "Speed", "1.25", "LayoutParams @B GLayoutCrate\n{\n    embedded pLid = @Sign\n}",
     "EmbeddedParams %OWN% GLayoutCrate : @Sign\n{\n\tfloat Speed = 1.250000;\n}\n\n"
     "LayoutParams @B GLayoutCrate\n{\n    Embedded pLid = %OWN%\n}"},
    {"a child stored in no field, of a block only one block embeds, is edited in its block",
     "EmbeddedParams @Item GLayoutCrate\n{\n    int Count = 2\n    char *pText = \"item\"\n}\n"
     "LayoutParams @Menu GLayoutCrate\n{\n    embedded = @Item\n}\n",
     "@Menu GLayoutCrate", true, "Count", "3", "int Count = 2", "int Count = 3"},
    {"a child stored in no field, of a template two blocks embed",
     "VeskTemplateParams @Item GLayoutCrate\n{\n    int Count = 2\n}\n"
     "LayoutParams @Menu GLayoutCrate\n{\n    embedded = @Item;\n}\n"
     "LayoutParams @Other GLayoutCrate\n{\n    embedded = @Item;\n}\n",
     "@Menu GLayoutCrate", true, "Count", "8", "LayoutParams @Menu GLayoutCrate\n{\n    embedded = @Item;\n}",
     "EmbeddedParams %OWN% GLayoutCrate : @Item\n{\n\tint Count = 8;\n}\n\n"
     "LayoutParams @Menu GLayoutCrate\n{\n    embedded = %OWN%;\n}"},
    {"a block of its own before an unlabelled block moves it, past one in a branch not converted",
     "VeskTemplateParams @T GLayoutCrate\n{\n    int Count = 6\n}\n"
     "Ifdef CONSOLEBUILD\nLayoutParams GLayoutCrate\n{\n    embedded pLid = @T\n}\nEndif\n"
     "LayoutParams GLayoutCrate\n{\n    embedded pLid = @T // converted\n}\n"
     "LayoutParams @Other GLayoutCrate\n{\n    embedded pLid = @T\n}\n",
     "// converted", true, "Count", "9", "LayoutParams GLayoutCrate\n{\n    embedded pLid = @T // converted",
     "EmbeddedParams %OWN% GLayoutCrate : @T\n{\n\tint Count = 9;\n}\n\n"
     "LayoutParams GLayoutCrate\n{\n    Embedded pLid = %OWN% // converted"},
    {"a block derived from another keeps its derivation; a field set there is set here",
     "VeskTemplateParams @Look GLayoutCrate\n{\n    float Speed = 4\n    char *pText = \"look\"\n}\n"
     "LayoutParams @Post GLayoutCrate : @Look\n{\n    int Count = 1;\n}\n",
     "@Post GLayoutCrate", false, "Speed", "6", "int Count = 1;\n", "int Count = 1;\n    float Speed = 6.000000;\n"},
    {"a script saved with a byte-order mark and CR LF line ends",
     "\xEF\xBB\xBFLayoutParams @Crlf GLayoutCrate\r\n{\r\n"
     "    int Count = 1\r\n}\r\n",
     "@Crlf GLayoutCrate", false, "Count", "3", "int Count = 1", "int Count = 3"},
    {"a field the block does not set, in a script of CR LF line ends: the added line ends so too",
     "LayoutParams @Crlf GLayoutCrate\r\n{\r\n    int Count = 1 // one\r\n}\r\n", "@Crlf GLayoutCrate", false, "Speed",
     "2.5", "int Count = 1 // one\r\n", "int Count = 1 // one\r\n    float Speed = 2.500000\r\n"},
    {"a template two blocks embed, in a script of CR LF line ends: the child's own block ends its lines so",
     "VeskTemplateParams @Sign GLayoutCrate\r\n{\r\n    int Count = 6\r\n}\r\n"
     "LayoutParams @A GLayoutCrate\r\n{\r\n    embedded pLid = @Sign\r\n}\r\n"
     "LayoutParams @B GLayoutCrate\r\n{\r\n    embedded pLid = @Sign\r\n}\r\n",
     "@A GLayoutCrate", true, "Count", "7", "LayoutParams @A GLayoutCrate\r\n{\r\n    embedded pLid = @Sign\r\n}",
     "EmbeddedParams %OWN% GLayoutCrate : @Sign\r\n{\r\n\tint Count = 7;\r\n}\r\n\r\n"
     "LayoutParams @A GLayoutCrate\r\n{\r\n    Embedded pLid = %OWN%\r\n}"},
    {"a block of a script the row's script includes, two includes below the layout script",
     "// The block lies in the script below.\n#include <%INC%>\n", "@Deep GLayoutCrate", false, "Count", "5",
     "int Count = 3", "int Count = 5", "LayoutParams @Deep GLayoutCrate\n{\n    int Count = 3\n}\n"},
    {"a comment line added at the top since the conversion: the converted block is no longer at its line, and the "
     "block of the branch not converted takes nothing",
     "Ifdef CONSOLEBUILD\nLayoutParams @Box GLayoutCrate\n{\n    int Count = 1\n}\n"
     "Else\nLayoutParams @Box GLayoutCrate\n{\n    int Count = 2\n}\nEndif\n",
     "Count = 2", false, "Count", "7", nullptr, nullptr, nullptr, "Ifdef", "// noted since the conversion\nIfdef",
     "the edit of @Box is not written to %PATH%: the script has changed since it was converted: no block begins at "
     "line 7 any more; convert the script again first"},
    {"the converted block's own text changed since the conversion",
     "LayoutParams @Lamp GLayoutCrate\n{\n    int Count = 1\n}\n", "@Lamp GLayoutCrate", false, "Count", "2", nullptr,
     nullptr, nullptr, "int Count = 1", "int Count = 4",
     "the edit of @Lamp is not written to %PATH%: the script has changed since it was converted: the block at line 1 "
     "is no longer the one converted; convert the script again first"},
    {"a child of a template named only by the block its block derives from: the block has no line to rename",
     "VeskTemplateParams @Item GLayoutCrate\n{\n    int Count = 2\n}\n"
     "VeskTemplateParams @Base GLayoutCrate\n{\n    embedded = @Item\n}\n"
     "LayoutParams @Menu GLayoutCrate : @Base\n{\n}\n",
     "@Menu GLayoutCrate", true, "Count", "8", nullptr, nullptr, nullptr, nullptr, nullptr,
     "the change of @Item in @Menu is not written: its block names it only through the block it derives from"},

};

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string Own(size_t row, const char* text) { return Replaced(text, "@", "S" + std::to_string(row)); }

std::string ShapeFile(size_t row) { return "shape" + std::to_string(row) + ".rhu"; }

std::string IncludedFile(size_t row) { return "shape" + std::to_string(row) + "inc.rhu"; }

std::string ShapeScript(size_t row) { return Replaced(Own(row, kShapes[row].script), "%INC%", IncludedFile(row)); }

// The script that holds the row's edited block, as the conversion read it, and its name.
std::string EditedScript(size_t row)
{
    return kShapes[row].included != nullptr ? Own(row, kShapes[row].included) : ShapeScript(row);
}

std::string EditedFile(size_t row) { return kShapes[row].included != nullptr ? IncludedFile(row) : ShapeFile(row); }

// The script as it lies in the folder when the level is saved: as converted, or as changed since.
std::string ScriptAtSave(size_t row)
{
    const ScriptShape& shape = kShapes[row];
    std::string script = EditedScript(row);
    if (shape.since != nullptr)
        script.replace(script.find(shape.since), strlen(shape.since), shape.sinceNow);
    return script;
}

// The name the conversion gave the script, as its objects carry it.
const char* CollectedName(const std::string& file)
{
    for (CVeskExtraData* extra = CVeskExtraData::First(); extra != nullptr; extra = extra->pNext)
        if (extra->FileName() != nullptr && strstr(extra->FileName(), ("/" + file).c_str()) != nullptr)
            return extra->FileName();
    return nullptr;
}

CVeskExtraData* ConvertedRecord(GObject* object)
{
    CVeskExtraData* extra = object->GetLabel() != 0 ? CVeskExtraData::Find(object->GetLabel()) : nullptr;
    return extra != nullptr && extra->pReference != nullptr ? extra : nullptr;
}

std::vector<GObject*> ShapeObjects(const char* collected)
{
    std::vector<GObject*> objects;
    for (GObject* top = GObject::GetRoot()->pChild; top != nullptr && collected != nullptr; top = top->pNext)
        if (CVeskExtraData* extra = ConvertedRecord(top))
            if (extra->FileName() != nullptr && strcmp(extra->FileName(), collected) == 0)
                objects.push_back(top);
    return objects;
}

std::string DumpShape(const std::vector<GObject*>& objects)
{
    std::vector<std::string> tops;
    for (GObject* object : objects)
        tops.push_back(DumpObject(object, 0));
    std::sort(tops.begin(), tops.end());
    std::string text;
    for (const std::string& top : tops)
        text += top;
    return text;
}

// The object converted from the block holding `marker`.
GObject* ObjectOfBlock(const std::string& script, const std::vector<GObject*>& objects, const std::string& marker)
{
    const size_t at = script.find(marker);
    int line = 0;
    for (const LayoutStatement& block : FindLayoutStatements(script))
        if (block.Begin <= at && at < block.End)
            line = LineAt(script, block.Begin);
    for (GObject* object : objects)
        if (ConvertedRecord(object)->SourceLine == line)
            return object;
    return nullptr;
}

void SetField(GObject* object, const char* name, const char* value)
{
    ZPtrArray<EditableInfo, 64> fields;
    object->GetEditableInfoList(fields);
    for (EditableInfo* info : fields)
        if (strcmp(info->Name, name) == 0) {
            BYTE* at = reinterpret_cast<BYTE*>(object) + info->Place;
            if (info->Type == EDITABLE_FLOAT) {
                const float number = strtof(value, nullptr);
                memcpy(at, &number, 4);
            } else {
                const DWORD number = strtoul(value, nullptr, 10);
                memcpy(at, &number, 4);
            }
            return;
        }
    ADD_FAILURE() << "no field " << name;
}

class LayoutShapes : public ShellLoopTest {
protected:
    void SetUp() override
    {
        levelFolder = "shapes_" + std::to_string(getpid());
        folder = fs::path(ZEL_FIXTURE_DIR) / levelFolder;
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string level = "String LayoutGreeting \"hello from the level\"\n"
                                  "DefaultParams GLayoutCrate\n{\n    int Count = 4\n}\n#include <LAYOUTPARAMS.RHU>\n";
        std::string layout = "// The level's layout script: the blocks lie in the scripts it includes.\n";
        for (size_t row = 0; row < std::size(kShapes); ++row) {
            WriteText(folder / ShapeFile(row), ShapeScript(row));
            if (kShapes[row].included != nullptr)
                WriteText(folder / IncludedFile(row), EditedScript(row));
            layout += "#include <" + ShapeFile(row) + ">\n";
        }
        WriteText(folder / "greeting.txt", "from a file");
        WriteText(folder / "LAYOUTPARAMS.RHU", layout);
        WriteText(folder / "shapes.rhu", level);
        ShellLoopTest::SetUp();
    }
    void TearDown() override
    {
        ShellLoopTest::TearDown();
        fs::remove_all(folder);
    }

    // What the run said on the console.
    std::string Run(int last, std::function<void(int)> perTurn)
    {
        testing::internal::CaptureStdout();
        RunLoop(last, std::move(perTurn));
        const std::string chatter = testing::internal::GetCapturedStdout();
        if (HasFailure())
            printf("%s", chatter.c_str());
        return chatter;
    }

    // The scripts that hold the rows' edited blocks, as they lie in the folder.
    std::vector<std::string> Scripts() const
    {
        std::vector<std::string> scripts;
        for (size_t row = 0; row < std::size(kShapes); ++row)
            scripts.push_back(ReadFileText(folder / EditedFile(row)));
        return scripts;
    }

    std::string levelFolder;
    fs::path folder;
};

// Every shape in one level, each script included by the level's layout script: the level saved
// with no edit leaves every script as it was; saved after one edit a row, only that statement
// changes, and saved once more, nothing; converted again, the level holds what the editor held.
// A script changed since its conversion takes no edit, keeps the change and says so; the save
// does not say "saved" of it.
TEST_F(LayoutShapes, EachShapeSavesAsWrittenAndChangesOnlyTheEditedStatement)
{
    Convert(folder);
    std::vector<std::string> atSave, expected, edited(std::size(kShapes));
    for (size_t row = 0; row < std::size(kShapes); ++row) {
        atSave.push_back(ScriptAtSave(row));
        WriteText(folder / EditedFile(row), atSave.back());
    }
    bool saved[3] = {};
    std::vector<std::string> afterNoEdit, afterEdit, afterAgain;
    CShell::SetNextLevel((levelFolder + "\\shapes.zel").c_str());
    const std::string console = Run(4, [&](int t) {
        if (t == 2) {
            saved[0] = GObject::VeskTextSave(false, CShell::GetCurrentLevel());
            afterNoEdit = Scripts();
            std::vector<GObject*> targets;
            for (size_t row = 0; row < std::size(kShapes); ++row) {
                const ScriptShape& shape = kShapes[row];
                const std::vector<GObject*> objects = ShapeObjects(CollectedName(EditedFile(row)));
                ASSERT_FALSE(objects.empty()) << shape.what;
                GObject* target = ObjectOfBlock(EditedScript(row), objects, Own(row, shape.block));
                ASSERT_NE(target, nullptr) << shape.what;
                if (shape.child)
                    target = target->pChild;
                ASSERT_NE(target, nullptr) << shape.what;
                SetField(target, shape.field, shape.value);
                targets.push_back(target);
            }
            saved[1] = GObject::VeskTextSave(false, CShell::GetCurrentLevel());
            afterEdit = Scripts();
            for (size_t row = 0; row < std::size(kShapes); ++row) {
                const ScriptShape& shape = kShapes[row];
                const CVeskExtraData* label = CVeskExtraData::Find(targets[row]->GetLabel());
                const std::string own = label != nullptr ? label->Label() : "";
                if (shape.after != nullptr)
                    edited[row] = DumpShape(ShapeObjects(CollectedName(EditedFile(row))));
                const auto named = [&](const char* text) { return Replaced(Own(row, text), "%OWN%", own); };
                expected.push_back(shape.after == nullptr
                                       ? atSave[row]
                                       : Replaced(atSave[row], named(shape.before), named(shape.after)));
            }
            // A second save of the run finds what the first wrote and writes it again as it is.
            saved[2] = GObject::VeskTextSave(false, CShell::GetCurrentLevel());
            afterAgain = Scripts();
            Convert(folder);
            CShell::SetNextLevel((levelFolder + "\\shapes.zel").c_str());
        } else if (t == 3) {
            // A script that took no edit holds what the designer changed since: its text is checked.
            for (size_t row = 0; row < std::size(kShapes); ++row) {
                if (kShapes[row].after == nullptr)
                    continue;
                EXPECT_EQ(DumpShape(ShapeObjects(CollectedName(EditedFile(row)))), edited[row]) << kShapes[row].what;
            }
        }
    });
    ASSERT_EQ(afterAgain.size(), std::size(kShapes));
    EXPECT_TRUE(saved[0]);
    EXPECT_FALSE(saved[1]);
    EXPECT_FALSE(saved[2]);
    const auto count = [&](const std::string& line) {
        size_t n = 0;
        for (size_t at = console.find(line); at != std::string::npos; at = console.find(line, at + 1))
            ++n;
        return n;
    };
    size_t refused = 0;
    for (size_t row = 0; row < std::size(kShapes); ++row) {
        const ScriptShape& shape = kShapes[row];
        EXPECT_EQ(afterNoEdit[row], atSave[row]) << shape.what;
        EXPECT_EQ(afterEdit[row], expected[row]) << shape.what;
        EXPECT_EQ(afterAgain[row], expected[row]) << shape.what;
        const std::string path = fs::canonical(folder / EditedFile(row)).string();
        const std::string written = "to " + path + "; the previous script is kept as " + path + ".BAK\n";
        if (shape.said == nullptr) {
            EXPECT_EQ(count("Layout saved " + written), 3u) << shape.what;
            continue;
        }
        ++refused;
        EXPECT_EQ(count("Layout saved " + written), 1u) << shape.what;
        EXPECT_EQ(count("Layout written to " + path +
                        " without the edits named above; the previous script is kept as " + path + ".BAK\n"),
                  2u)
            << shape.what;
        EXPECT_EQ(count("Layout save: " + Replaced(Own(row, shape.said), "%PATH%", path) + "\n"), 2u)
            << shape.what << "\n"
            << console;
    }
    EXPECT_EQ(count(std::to_string(refused) +
                    " of the level's edits not written, each named above with its block kept as it was; the level "
                    "keeps its edits\n"),
              2u)
        << console;
}

} // namespace
