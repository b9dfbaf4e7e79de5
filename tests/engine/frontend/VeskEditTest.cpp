// The in-game editor through both deliverables: wexlorn converts a level whose snooper starts
// the editor on the first frame; a scripted editing run selects a crate, moves it with shift
// held and the grid on, edits its label and a field, clones it and saves the layout. The layout
// file equals the golden one (the designer's comment kept, the renamed crate's old block gone,
// the new blocks at the end), the previous file lies beside it, and converting it again and
// reloading gives the edited level.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../../support/FileBytes.h"
#include "../../support/OverridePowers.h"
#include "../../support/RunCommand.h"
#include "ShellLoopTest.h"
#include "ZelTestSupport.h"
#include "core/names/CCRC32.h"
#include "engine/devices/COSInput.h"
#include "engine/devices/GInputDevice.h"
#include "engine/frontend/GBaseVeskSnooper.h"
#include "engine/frontend/GMenuButton.h"
#include "engine/frontend/GVeskMenus.h"
#include "engine/frontend/GVeskPointer.h"
#include "engine/frontend/GVeskSelect.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/GPosRot.h"
#include "engine/shell/CShell.h"

// The edited objects: positioned, with a field of their own.
class GVeskCrate : public GPosRot {
    DECLARE_GOBJECT(GVeskCrate, GPosRot)

    int SpecifyEditable(EditableInfo*& cursor) override
    {
        int count = GPosRot::SpecifyEditable(cursor);
        AddEditable(cursor, "Count", "int", Count);
        return count + 1;
    }

    int Count;
};
IMPLEMENT_GOBJECT(GVeskCrate, 0x80008000)

namespace {

namespace fs = std::filesystem;

const fs::path Sources = fs::path(MG_TESTS_DIR) / "engine" / "frontend" / "vesk";

GVeskCrate* Crate(const char* label) { return static_cast<GVeskCrate*>(GObject::Find(CCRC32::GetCRC(label))); }

int CountCrates()
{
    int count = 0;
    for (GObject* top = GObject::GetRoot()->pChild; top != nullptr; top = top->pNext)
        count += top->IsDerivedFromClassId(GVeskCrate::ClassId) ? 1 : 0;
    return count;
}

int RowOf(GObject* object, const char* field)
{
    ZPtrArray<EditableInfo, 64> fields;
    object->GetEditableInfoList(fields);
    for (int i = 0; i < fields.GetSize(); ++i)
        if (std::strcmp(fields[i]->Name, field) == 0)
            return 2 + i;
    return -1;
}

class VeskEdit : public ShellLoopTest {
protected:
    void SetUp() override
    {
        levelFolder = "vesk_" + std::to_string(getpid());
        folder = fs::path(ZEL_FIXTURE_DIR) / levelFolder;
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(Sources / "vesk.rhu", folder / "vesk.rhu");
        fs::copy_file(Sources / "LAYOUTPARAMS.RHU", folder / "LAYOUTPARAMS.RHU");
        GBaseVeskSnooper::VeskEnable();
        GBaseVeskSnooper::SetVeskMode(true);
        ShellLoopTest::SetUp();
    }
    void TearDown() override
    {
        ShellLoopTest::TearDown();
        fs::remove_all(folder);
    }

    void Convert()
    {
        const mgtest::CommandResult run =
            mgtest::RunCommand("cd '" + folder.string() + "' && '" + MG_WEXLORN + "' '" + folder.string() + "' 2>&1");
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }

    // What the run said on the console.
    std::string Run(int last, std::function<void(int)> perTurn)
    {
        testing::internal::CaptureStdout();
        RunLoop(last, std::move(perTurn));
        const std::string chatter = testing::internal::GetCapturedStdout();
        if (HasFailure())
            std::fputs(chatter.c_str(), stdout);
        return chatter;
    }

    std::string Level() const { return levelFolder + "\\vesk.zel"; }

    std::string levelFolder;
    fs::path folder;
};

// The main menu's save item, chosen.
void ChooseSave()
{
    GVeskMainMenu* menu = static_cast<GVeskMainMenu*>(GObject::Create(GVeskMainMenu::ClassId, HGOBJECT(0), nullptr));
    GMenuItem* save = static_cast<GMenuItem*>(menu->Create(GMenuItem::ClassId, nullptr));
    save->ItemId = CCRC32::GetCRC("VeskMain_SaveLayout");
    menu->ItemActivated(save);
}

// The editing run, as the editor's triggers and menus would drive it.
void EditAndSave(GVeskPointer* editor)
{
    GVeskCrate* crate = Crate("Crate");
    ASSERT_NE(crate, nullptr);
    editor->Select(crate->GetHandle());
    editor->ComputeOffsets();
    editor->Input_Grid(nullptr);
    editor->Input_ShiftDown(nullptr);
    editor->WorldPos = CVector(10.4f, 20.6f, 0.0f);
    CInputData still = {};
    editor->Input_UpdatePosition(&still);
    editor->Input_ShiftUp(nullptr);
    EXPECT_FLOAT_EQ(crate->GetPos().x, 10.0f);
    EXPECT_FLOAT_EQ(crate->GetPos().y, 21.0f);

    GVeskEditMenu::Apply(crate, 1, "MovedCrate");
    GVeskEditMenu::Apply(crate, RowOf(crate, "Count"), "17");
    GVeskEditMenu::Apply(crate, 1, "0x1234"); // a key is not a name: the label stays
    EXPECT_EQ(crate->GetLabel(), CCRC32::GetCRC("MovedCrate"));
    char row[128];
    GVeskEditMenu::RowText(crate, 1, row, sizeof row);
    EXPECT_STREQ(row, "Label \a210MovedCrate");

    editor->Clone();
    EXPECT_EQ(CountCrates(), 3);
    ASSERT_EQ(editor->GetSelectedCount(), 1);
    EXPECT_EQ(editor->GetSelected(0), crate);
    GVeskCrate* copy = nullptr;
    for (GObject* top = GObject::GetRoot()->pChild; top != nullptr; top = top->pNext)
        if (top->IsDerivedFromClassId(GVeskCrate::ClassId) && top != crate && top != Crate("Barrel"))
            copy = static_cast<GVeskCrate*>(top);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Count, 17);
    EXPECT_FLOAT_EQ(copy->GetPos().x, 10.0f);
    GVeskEditMenu::Apply(copy, 1, "CopiedCrate");

    // The main menu's save item writes the layout and ends editing.
    ChooseSave();
}

TEST_F(VeskEdit, EditedLayoutMatchesTheGoldenFileAndConvertsBack)
{
    Convert();
    CShell::SetNextLevel(Level().c_str());
    bool edited = false;
    Run(6, [&](int t) {
        GVeskPointer* editor = GVeskPointer::GetEditor();
        if (t == 3 && editor != nullptr) {
            EXPECT_TRUE(CGameTimer::bPaused);
            EditAndSave(editor);
            edited = true;
        } else if (t == 4) {
            EXPECT_EQ(GVeskPointer::GetEditor(), nullptr);
            EXPECT_FALSE(CGameTimer::bPaused);
            Convert();
            CShell::SetNextLevel(Level().c_str());
        }
    });
    ASSERT_TRUE(edited);
    const std::string written = mgtest::ReadFileBytes((folder / "LAYOUTPARAMS.RHU").string());
    EXPECT_EQ(written, mgtest::ReadFileBytes((Sources / "golden" / "LAYOUTPARAMS.RHU").string()));
    EXPECT_FALSE(fs::exists(folder / "LAYOUTPARAMS.RHU.NEW")); // written aside, then put in place
    // What the designer wrote lies beside it.
    EXPECT_EQ(mgtest::ReadFileBytes((folder / "LAYOUTPARAMS.RHU.BAK").string()),
              mgtest::ReadFileBytes((Sources / "LAYOUTPARAMS.RHU").string()));

    GVeskCrate* crate = Crate("MovedCrate");
    ASSERT_NE(crate, nullptr);
    EXPECT_FLOAT_EQ(crate->GetPos().x, 10.0f);
    EXPECT_FLOAT_EQ(crate->GetPos().y, 21.0f);
    EXPECT_EQ(crate->Count, 17);
    EXPECT_EQ(Crate("Crate"), nullptr);
    ASSERT_NE(Crate("Barrel"), nullptr);
    EXPECT_FLOAT_EQ(Crate("Barrel")->GetPos().x, 30.0f);
    ASSERT_NE(Crate("CopiedCrate"), nullptr);
    EXPECT_FLOAT_EQ(Crate("CopiedCrate")->GetPos().y, 21.0f);
    EXPECT_EQ(CountCrates(), 3);
}

// Why a save could not write the layout, made so in the level's folder, and undone.
struct SaveObstacle {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::function<void(const fs::path&)> undo;
    const char* said;    // the console's lines, "%F%" standing for the level's folder
    const char* closing; // the save's last line
};

const char kScriptsNotSaved[] = "1 of the level's 1 layout scripts not saved, each kept as it was; the level keeps its "
                                "edits: mend what is said above and save again\n";

// The layout script with a line added at its top, as a designer may add one after converting it.
void AddLineOnTop(const fs::path& folder)
{
    const std::string script = mgtest::ReadFileBytes((folder / "LAYOUTPARAMS.RHU").string());
    std::ofstream(folder / "LAYOUTPARAMS.RHU", std::ios::binary) << "// Crates moved in the editor.\n" << script;
}

void TakeLineOffTop(const fs::path& folder)
{
    const std::string script = mgtest::ReadFileBytes((folder / "LAYOUTPARAMS.RHU").string());
    std::ofstream(folder / "LAYOUTPARAMS.RHU", std::ios::binary) << script.substr(script.find('\n') + 1);
}

const SaveObstacle kObstacles[] = {
    // The previous script is kept first, so its copy is the first file refused.
    {"ReadOnlyFolder", [](const fs::path& folder) { chmod(folder.c_str(), 0555); },
     [](const fs::path& folder) { chmod(folder.c_str(), 0755); },
     "Error opening layout file\n%F%/LAYOUTPARAMS.RHU.BAK\nPermission denied\n", kScriptsNotSaved},
    // The save writes the script beside it first, here into a device that is always full.
    {"FullDisk", [](const fs::path& folder) { fs::create_symlink("/dev/full", folder / "LAYOUTPARAMS.RHU.NEW"); },
     [](const fs::path&) {}, "Error writing layout file\n%F%/LAYOUTPARAMS.RHU\nNo space left on device\n",
     kScriptsNotSaved},
    // The script changed since its conversion: the crate's block is no longer at its line, and the
    // rest of the script is written.
    {"ChangedSinceConversion", AddLineOnTop, TakeLineOffTop,
     "Layout save: the edit of Crate is not written to %F%/LAYOUTPARAMS.RHU: the script has changed since it was "
     "converted: no block begins at line 2 any more; convert the script again first\n"
     "Layout written to %F%/LAYOUTPARAMS.RHU without the edits named above; the previous script is kept as "
     "%F%/LAYOUTPARAMS.RHU.BAK\n",
     "1 of the level's edits not written, each named above with its block kept as it was; the level keeps its "
     "edits\n"},
};

void PrintTo(const SaveObstacle& obstacle, std::ostream* out) { *out << obstacle.name; }

class VeskSaveObstacle : public VeskEdit, public ::testing::WithParamInterface<SaveObstacle> {};

// A save that cannot be written says which script and why, leaves the script as it was and the
// editor running with the level as edited; once the cause is gone, the same save writes it.
TEST_P(VeskSaveObstacle, IsSaidAndTheEditorStaysOpenToSaveAgain)
{
    const SaveObstacle& obstacle = GetParam();
    Convert();
    CShell::SetNextLevel(Level().c_str());
    const std::string script = (folder / "LAYOUTPARAMS.RHU").string();
    const std::string designed = mgtest::ReadFileBytes(script);
    bool refused = false;
    const std::string console = Run(7, [&](int t) {
        GVeskPointer* editor = GVeskPointer::GetEditor();
        if (t == 3 && editor != nullptr) {
            VeskSendPos(Crate("Crate"), CVector(7.0f, 8.0f, 0.0f));
            obstacle.make(folder);
            {
                mgtest::WithoutOverridePowers asDesigner;
                ChooseSave();
            }
            obstacle.undo(folder);
            refused = true;
        } else if (t == 4) {
            EXPECT_NE(editor, nullptr);
            EXPECT_TRUE(CGameTimer::bPaused);
            EXPECT_EQ(mgtest::ReadFileBytes(script), designed);
            ChooseSave();
        } else if (t == 5) {
            EXPECT_EQ(editor, nullptr);
        }
    });
    ASSERT_TRUE(refused);
    std::string said = obstacle.said;
    for (size_t at = said.find("%F%"); at != std::string::npos; at = said.find("%F%"))
        said.replace(at, 3, folder.string());
    EXPECT_NE(console.find(said + obstacle.closing), std::string::npos) << console;
    EXPECT_EQ(console.find("Layout saved"), console.rfind("Layout saved")) << console;
    const std::string saved = mgtest::ReadFileBytes(script);
    EXPECT_NE(saved.find("float Locator.Position.X = 7.000000\n"), std::string::npos) << saved;
    EXPECT_EQ(mgtest::ReadFileBytes(script + ".BAK"), designed);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "LAYOUTPARAMS.RHU.NEW")));
}

INSTANTIATE_TEST_SUITE_P(Obstacles, VeskSaveObstacle, ::testing::ValuesIn(kObstacles),
                         [](const ::testing::TestParamInfo<SaveObstacle>& info) { return info.param.name; });

// The main menu's page as the keys drive it: Return on "Save layout" fails while the folder is
// read-only; the page stays with the item focused, and once the folder is writable one Return
// saves and ends editing.
TEST_F(VeskEdit, ReturnChoosesTheSaveAgainAfterItFailed)
{
    Convert();
    CShell::SetNextLevel(Level().c_str());
    GVeskMainMenu* menu = nullptr;
    GMenuItem* save = nullptr;
    const std::string console = Run(6, [&](int t) {
        if (t == 3 && GVeskPointer::GetEditor() != nullptr) {
            menu = static_cast<GVeskMainMenu*>(GObject::Create(GVeskMainMenu::ClassId, HGOBJECT(0), nullptr));
            save = static_cast<GMenuItem*>(menu->Create(GMenuButton::ClassId, nullptr));
            save->ItemId = CCRC32::GetCRC("VeskMain_SaveLayout");
            menu->DisplayMenu(nullptr);
            save->Focus(true);
            ASSERT_EQ(menu->GetFocusedItem(), save);
            VeskSendPos(Crate("Crate"), CVector(7.0f, 8.0f, 0.0f));
            chmod(folder.c_str(), 0555);
            {
                mgtest::WithoutOverridePowers asDesigner;
                menu->InputActivate(nullptr);
            }
            chmod(folder.c_str(), 0755);
        } else if (t == 4) {
            ASSERT_NE(GVeskPointer::GetEditor(), nullptr);
            EXPECT_EQ(menu->GetFocusedItem(), save);
            menu->InputActivate(nullptr);
        } else if (t == 5) {
            EXPECT_EQ(GVeskPointer::GetEditor(), nullptr);
        }
    });
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(console.find("Permission denied\n"), std::string::npos) << console;
    EXPECT_NE(console.find("Layout saved to "), std::string::npos) << console;
    const std::string saved = mgtest::ReadFileBytes((folder / "LAYOUTPARAMS.RHU").string());
    EXPECT_NE(saved.find("float Locator.Position.X = 7.000000\n"), std::string::npos) << saved;
}

// A level whose objects come from no layout script: the save says where it would write, and the
// editor stays open.
TEST_F(VeskEdit, ASaveWithNoLayoutScriptSaysSo)
{
    GBaseVeskSnooper::SetVeskMode(false);
    fs::rename(folder / "LAYOUTPARAMS.RHU", folder / "crates.rhu");
    std::string level = mgtest::ReadFileBytes((folder / "vesk.rhu").string());
    level.replace(level.find("LAYOUTPARAMS.RHU"), 16, "crates.rhu");
    std::ofstream(folder / "vesk.rhu", std::ios::binary) << level;
    Convert();
    CShell::SetNextLevel(Level().c_str());
    bool saved = false;
    const std::string console = Run(5, [&](int t) {
        if (t == 3 && GVeskPointer::GetEditor() != nullptr) {
            ChooseSave();
            saved = true;
        } else if (t == 4) {
            EXPECT_NE(GVeskPointer::GetEditor(), nullptr);
        }
    });
    GBaseVeskSnooper::SetVeskMode(true);
    ASSERT_TRUE(saved);
    EXPECT_NE(console.find("Nothing saved: no script the level was converted from is a layout script (one whose "
                           "name holds LIGHTING.RHU, DESIGNPARAMS.RHU or LAYOUTPARAMS.RHU, such as "
                           "edlayoutparams.rhu)\n"),
              std::string::npos)
        << console;
    EXPECT_FALSE(fs::exists(folder / "crates.rhu.BAK"));
}

// An object whose block lies in a script the save does not write (neither a layout script nor
// one a layout script includes): its move is said, not lost unsaid; the layout script takes its
// own edits, the other script stays as it was, and the editor stays open.
TEST_F(VeskEdit, AnEditInAScriptTheSaveDoesNotWriteIsSaid)
{
    const std::string stray = "LayoutParams Stray GVeskCrate\n{\n\tfloat Locator.Position.X = 3\n}\n";
    std::ofstream(folder / "crates.rhu", std::ios::binary) << stray;
    std::ofstream(folder / "vesk.rhu", std::ios::app | std::ios::binary) << "#include <crates.rhu>\n";
    Convert();
    CShell::SetNextLevel(Level().c_str());
    bool saved = false;
    const std::string console = Run(5, [&](int t) {
        if (t == 3 && GVeskPointer::GetEditor() != nullptr) {
            VeskSendPos(Crate("Crate"), CVector(7.0f, 8.0f, 0.0f));
            VeskSendPos(Crate("Stray"), CVector(9.0f, 8.0f, 0.0f));
            ChooseSave();
            saved = true;
        } else if (t == 4) {
            EXPECT_NE(GVeskPointer::GetEditor(), nullptr);
        }
    });
    ASSERT_TRUE(saved);
    EXPECT_NE(console.find("Layout save: the edit of Stray is not written: its script " +
                           fs::canonical(folder / "crates.rhu").string() +
                           " is not one the save writes (a layout script, or a script a layout script includes)\n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("1 of the level's edits not written, each named above with its block kept as it was; the "
                           "level keeps its edits\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(mgtest::ReadFileBytes((folder / "crates.rhu").string()), stray);
    EXPECT_FALSE(fs::exists(folder / "crates.rhu.BAK"));
    const std::string layout = mgtest::ReadFileBytes((folder / "LAYOUTPARAMS.RHU").string());
    EXPECT_NE(layout.find("float Locator.Position.X = 7.000000\n"), std::string::npos) << layout;
}

// An object page that cannot offer anything, as a designer may build one: the main page's item
// that opens it, the label and class of the page's block, and how the page's list is wired.
struct EmptyObjectPage {
    const char* name;
    const char* item;        // the main page's item id
    const char* label;       // the page block's label: the editor opens "VeskGobjectMenu"
    const char* page;        // the page block's class
    const char* wiring;      // the object page's statement that names its list
    const char* said;        // why the page says it goes back
    const char* blocks = ""; // more of the level
    const char* alsoSaid = nullptr;
};

const char kGoesBack[] = "Editor: the object page \"VeskGobjectMenu\" shows nothing to choose, ";

const EmptyObjectPage kEmptyObjectPages[] = {
    // The list is a child of the page, but pList names none.
    {"NoList", "VeskMain_AddLayoutObject", "VeskGobjectMenu", "GVeskGobjectMenu", "embedded = ChoiceList;",
     "it has no list: its pList names no GMenuListBox"},
    {"NoTemplate", "VeskMain_AddTemplateObject", "VeskGobjectMenu", "GVeskGobjectMenu", "embedded pList = ChoiceList;",
     "no template to list: the level loads no VeskTemplateParams block"},
    // A template of a misspelt class would place nothing: it is left out, and said.
    {"OnlyATemplateOfAMisspeltClass", "VeskMain_AddTemplateObject", "VeskGobjectMenu", "GVeskGobjectMenu",
     "embedded pList = ChoiceList;",
     "no template to list: every VeskTemplateParams block the level loads is of a class the engine does not know",
     "VeskTemplateParams Square GDemoCursr\n{\n}\n",
     "Editor: the object page \"VeskGobjectMenu\" leaves out the template \"Square\": its class (key 0x"},
    {"NoDesignClass", "VeskMain_AddDesignObject", "VeskGobjectMenu", "GVeskGobjectMenu", "embedded pList = ChoiceList;",
     "no design class to list: no class with the design flag (0x00040000) is registered with the flag of the "
     "editor's list (0x02000000)"},
    // A page of the label the editor opens, but of a class that fills no list and never goes back.
    {"PageOfAnotherClass", "VeskMain_AddLayoutObject", "VeskGobjectMenu", "GMenu", "embedded = ChoiceList;",
     "its template is a GMenu block, not a GVeskGobjectMenu (write \"EmbeddedParams VeskGobjectMenu "
     "GVeskGobjectMenu\")"},
    // No page of the label the editor opens: the menu says so, and the main page stays.
    {"NoPage", "VeskMain_AddTemplateObject", "ObjectMenu", "GVeskGobjectMenu", "embedded pList = ChoiceList;", nullptr},
};

GVeskMainMenu* MainPage()
{
    for (GObject* top = GObject::GetRoot()->pChild; top != nullptr; top = top->pNext)
        if (top->IsDerivedFromClassId(GVeskMainMenu::ClassId))
            return static_cast<GVeskMainMenu*>(top);
    return nullptr;
}

bool AnyPageButTheMain()
{
    for (GObject* top = GObject::GetRoot()->pChild; top != nullptr; top = top->pNext)
        if (top->IsDerivedFromClassId(GMenu::ClassId) && !top->IsDerivedFromClassId(GVeskMainMenu::ClassId))
            return true;
    return false;
}

void PrintTo(const EmptyObjectPage& page, std::ostream* out) { *out << page.name; }

class VeskEmptyObjectPage : public VeskEdit, public ::testing::WithParamInterface<EmptyObjectPage> {};

// Chosen from the main page, an object page with nothing to choose, or none loaded, is said and
// the main page shows again with the item focused, and the pointer acts on the level again.
TEST_P(VeskEmptyObjectPage, SaysSoAndGoesBack)
{
    const EmptyObjectPage& page = GetParam();
    std::ofstream(folder / "vesk.rhu", std::ios::binary)
        << "LayoutParams Snooper GBaseVeskSnooper\n{\n\tint AutoStart = 1;\n"
           "\tCEmbeddedFillData *pVeskMenu = VeskMenu;\n}\n"
           "EmbeddedParams AddItem GMenuButton\n{\n\tid ItemId = "
        << page.item
        << ";\n}\n"
           "EmbeddedParams VeskMenu GVeskMainMenu\n{\n\tembedded = AddItem;\n}\n"
           "EmbeddedParams ChoiceList GMenuListBox\n{\n}\n"
           "EmbeddedParams "
        << page.label << " " << page.page << "\n{\n\t" << page.wiring << "\n}\n"
        << page.blocks;
    Convert();
    CShell::SetNextLevel(Level().c_str());
    bool chosen = false;
    const std::string console = Run(5, [&](int t) {
        GVeskMainMenu* main = MainPage();
        if (t == 3 && main != nullptr && GVeskPointer::GetEditor() != nullptr) {
            GMenuItem* add = GMenuItem::FromObject(main->pChild);
            ASSERT_NE(add, nullptr);
            add->Focus(true);
            main->InputActivate(nullptr);
            chosen = true;
            EXPECT_TRUE(main->Is(MENUITEM_DISPLAYED));
            EXPECT_EQ(main->GetFocusedItem(), add);
            EXPECT_EQ(GVeskPointer::GetEditor()->bMenuOpen, 0);
        } else if (t == 4) {
            EXPECT_FALSE(AnyPageButTheMain());
        }
    });
    ASSERT_TRUE(chosen);
    const std::string said = page.said != nullptr ? kGoesBack + std::string(page.said)
                                                  : "Menu: \"VeskGobjectMenu\" names no loaded menu template\n";
    EXPECT_NE(console.find(said), std::string::npos) << console;
    if (page.alsoSaid != nullptr) {
        EXPECT_NE(console.find(page.alsoSaid), std::string::npos) << console;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, VeskEmptyObjectPage, ::testing::ValuesIn(kEmptyObjectPages),
                         [](const ::testing::TestParamInfo<EmptyObjectPage>& info) { return info.param.name; });

// The starters' keys are bound on their first frame, so the input device and the trigger may
// come after them; a key that no loaded file defines is said.
TEST_F(VeskEdit, TheStartersKeyIsBoundWhateverTheOrderOfTheBlocks)
{
    std::ofstream(folder / "vesk.rhu", std::ios::binary)
        << "LayoutParams Early GBaseVeskSnooper\n{\n\tid VeskKeyCode = Later;\n}\n"
           "LayoutParams Unbound GBaseVeskSnooper\n{\n\tDWORD VeskKeyCode = 0x12345678;\n}\n"
           "LayoutParams Input GPCXInputDevice\n{\n\tint InputMode = 1;\n}\n"
           "Trigger Later F2\n";
    Convert();
    CShell::SetNextLevel(Level().c_str());
    bool bound = false;
    const std::string console = Run(4, [&](int t) {
        if (t == 3 && GInputDevice::pThe != nullptr) {
            EXPECT_TRUE(GInputDevice::pThe->IsRegistered(GObject::Find(CCRC32::GetCRC("Early"))->GetHandle()));
            bound = true;
        }
    });
    EXPECT_TRUE(bound);
    EXPECT_NE(console.find("Editor: no trigger 0x12345678 is loaded for the starter's VeskKeyCode: its key does not "
                           "start the editor\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("no trigger"), console.rfind("no trigger")) << console;
}

} // namespace

namespace {

// The editor pointer on its own, with objects made here.
class VeskPointer : public ::testing::Test {
protected:
    void SetUp() override
    {
        GObject::InitEditableInfo();
        editor = GVeskPointer::Create();
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override { GObject::DestroyObjects(); }

    GVeskCrate* MakeCrate(const CVector& at)
    {
        GVeskCrate* crate = static_cast<GVeskCrate*>(GObject::Create(GVeskCrate::ClassId, HGOBJECT(0), nullptr));
        crate->SetPos(at);
        return crate;
    }

    // Relative movement of (dx, dy) as the pointer's trigger reports it.
    void MoveBy(float dx, float dy)
    {
        CInputData input = {};
        memcpy(&input.Words[0], &dx, 4);
        memcpy(&input.Words[1], &dy, 4);
        editor->Input_UpdatePosition(&input);
    }

    GVeskPointer* editor = nullptr;
};

TEST_F(VeskPointer, ModifierCountsGroupMovesAndGridRotation)
{
    GVeskCrate* left = MakeCrate(CVector(0.0f, 0.0f, 0.0f));
    GVeskCrate* right = MakeCrate(CVector(4.0f, 2.0f, 0.0f));
    editor->Select(left->GetHandle());
    editor->Select(right->GetHandle());
    editor->ComputeOffsets();

    // Both shift keys down, one released: still held, the group keeps its shape.
    editor->Input_ShiftDown(nullptr);
    editor->Input_ShiftDown(nullptr);
    editor->Input_ShiftDown(nullptr);
    EXPECT_EQ(editor->ShiftCount, 2);
    editor->Input_ShiftUp(nullptr);
    EXPECT_EQ(editor->ShiftCount, 1);
    editor->WorldPos = CVector(10.0f, 10.0f, 0.0f);
    MoveBy(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(left->GetPos().x, 8.0f);
    EXPECT_FLOAT_EQ(left->GetPos().y, 9.0f);
    EXPECT_FLOAT_EQ(right->GetPos().x, 12.0f);
    EXPECT_FLOAT_EQ(right->GetPos().y, 11.0f);
    editor->Input_ShiftUp(nullptr);
    editor->Input_ShiftUp(nullptr);
    EXPECT_EQ(editor->ShiftCount, 0);
    // The offsets live in the editor's own marks.
    ASSERT_EQ(editor->Selection[1]->GetClassId(), GVeskSelect::ClassId);
    EXPECT_FLOAT_EQ(static_cast<GVeskSelect*>(editor->Selection[1])->Offset.x, 2.0f);

    // With the grid, a ctrl turn snaps to eighths of pi and continues from the unsnapped angle.
    editor->DeSelect();
    editor->Select(left->GetHandle());
    editor->Input_Grid(nullptr);
    editor->Input_CtrlDown(nullptr);
    const float step = 0.3926991f;
    MoveBy(0.0005f, 0.0f); // 0.5 radians
    EXPECT_FLOAT_EQ(left->GetRot().z, step);
    MoveBy(0.0005f, 0.0f); // 1.0 radians from the kept angle
    EXPECT_FLOAT_EQ(left->GetRot().z, 2.0f * step);
}

// Alt turns about x by the sideways movement and about y by the upward one, each kept in
// [0, 2pi), and leaves the heading alone.
TEST_F(VeskPointer, AltTurnsAboutXAndYWrappingTheAngles)
{
    GVeskCrate* crate = MakeCrate(CVector(0.0f, 0.0f, 0.0f));
    crate->SetRot(CVector(0.5f, 6.0f, 1.0f));
    editor->Select(crate->GetHandle());
    editor->Input_AltDown(nullptr);
    MoveBy(0.01f, 0.01f); // one radian each
    EXPECT_NEAR(crate->GetRot().x, 1.5f, 1e-5f);
    EXPECT_NEAR(crate->GetRot().y, 7.0f - 6.2831855f, 1e-5f);
    EXPECT_FLOAT_EQ(crate->GetRot().z, 1.0f);
    MoveBy(-0.02f, 0.0f);
    EXPECT_NEAR(crate->GetRot().x, 1.5f - 2.0f + 6.2831855f, 1e-5f);
    editor->Input_AltUp(nullptr);
    MoveBy(0.01f, 0.01f);
    EXPECT_NEAR(crate->GetRot().x, 1.5f - 2.0f + 6.2831855f, 1e-5f);
}

TEST_F(VeskPointer, DeleteCreateAndWhatTheEditorMayPick)
{
    GVeskCrate* crate = MakeCrate(CVector(1.0f, 1.0f, 0.0f));
    const HGOBJECT handle = crate->GetHandle();
    editor->Select(handle);

    // An open editor page stops object actions.
    editor->bMenuOpen = 1;
    editor->Input_Delete(nullptr);
    EXPECT_NE(GObject::GetGobject(handle), nullptr);
    editor->bMenuOpen = 0;
    editor->Input_Delete(nullptr);
    EXPECT_EQ(GObject::GetGobject(handle), nullptr);
    EXPECT_EQ(editor->GetSelectedCount(), 0);

    // A chosen class is created at the pointer's world point on every press, for the editor's
    // player, until the selection is cleared.
    GVeskPointer::SetPlayer(3);
    editor->SetCreation(GVeskCrate::ClassId, nullptr);
    editor->WorldPos = CVector(5.0f, 6.0f, 0.0f);
    editor->Input_ActionDown(nullptr);
    editor->Input_ActionDown(nullptr);
    int made = 0;
    for (GObject* top = GObject::GetRoot()->pChild; top != nullptr; top = top->pNext)
        if (top->IsDerivedFromClassId(GVeskCrate::ClassId)) {
            ++made;
            EXPECT_EQ(top->GetHandle().Player(), 3);
            EXPECT_FLOAT_EQ(static_cast<GVeskCrate*>(top)->GetPos().y, 6.0f);
        }
    EXPECT_EQ(made, 2);
    editor->Input_ClearSelect(nullptr);
    EXPECT_EQ(editor->CreateClass, 0u);

    // Menu items are never picked as objects.
    GObject* item = GObject::Create(GMenuItem::ClassId, HGOBJECT(0), nullptr);
    EXPECT_EQ(editor->FilterSelect(item->GetHandle(), 0, nullptr), nullptr);
    GVeskCrate* other = MakeCrate(CVector(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(editor->FilterSelect(other->GetHandle(), 0, nullptr), other);
}

} // namespace
