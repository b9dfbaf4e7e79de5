// marlgate_host in a tree of its own: bin/marlgate_host beside zel/, as the demo lays it out.
// The data comes from the independent fixture writer, and from wexlorn over the demo game's
// scripts once the converter can convert them.
#include "EditorPageGame.h"
#include "../support/HostGame.h"
#include "../support/RunCommand.h"
#include "../support/TwoMachines.h"
#include "../../engine/include/ZelFormat.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using RunResult = mgtest::CommandResult;

// Both output streams, so a failure shows whatever the program said.
RunResult Execute(const std::string& command) { return mgtest::RunCommand(command + " 2>&1"); }

class HostRun : public ::testing::Test {
protected:
    void SetUp() override { root = mgtest::HostGameFolder(fs::path("tests") / "end_to_end", MG_HOST_PROGRAM); }
    void TearDown() override { fs::remove_all(root); }

    std::string Host() const { return (root / "bin" / "marlgate_host").string(); }

    // The demo game as scripts/demo.sh lays it out: its art generated, its scripts converted by
    // wexlorn in place, its display settings beside the data folder.
    void ConvertDemo()
    {
        for (const auto& entry : fs::directory_iterator(MG_DATA_SOURCE_DIR))
            if (entry.path().extension() == ".rhu")
                fs::copy_file(entry.path(), root / "zel" / entry.path().filename());
        fs::copy_file(fs::path(MG_DATA_SOURCE_DIR) / "render.cfg", root / "render.cfg");
        RunResult art = Execute(std::string(MG_PYTHON) + " " + MG_DATA_SOURCE_DIR + "/../scripts/demo_art.py " +
                                (root / "zel").string());
        ASSERT_EQ(art.exitCode, 0) << art.output;
        RunResult font =
            Execute(std::string(MG_PYTHON) + " " + MG_DATA_SOURCE_DIR + "/demo_menu.py " + (root / "zel").string());
        ASSERT_EQ(font.exitCode, 0) << font.output;
        RunResult fieldArt =
            Execute(std::string(MG_PYTHON) + " " + MG_DATA_SOURCE_DIR + "/fields_art.py " + (root / "zel").string());
        ASSERT_EQ(fieldArt.exitCode, 0) << fieldArt.output;
        RunResult convert = Execute("cd '" + (root / "zel").string() + "' && " + MG_WEXLORN);
        ASSERT_EQ(convert.exitCode, 0) << convert.output;
    }

    fs::path root;
};

TEST_F(HostRun, RunsFixtureLevelsForTheGivenFrames)
{
    RunResult fixtures = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/engine/zel/zelfix.py testdata " +
                                 (root / "zel").string());
    ASSERT_EQ(fixtures.exitCode, 0) << fixtures.output;
    RunResult run = Execute(Host() + " --frames 30 --frame-time 0.02 second.zel");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Load complete"), std::string::npos) << run.output;
}

// Without "zlp.zlp" every file is a loose one; the empty pack index must not be walked.
TEST_F(HostRun, RunsWithoutAPackFile)
{
    RunResult fixtures = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/engine/zel/zelfix.py testdata " +
                                 (root / "zel").string());
    ASSERT_EQ(fixtures.exitCode, 0) << fixtures.output;
    fs::remove(root / "zel" / "zlp.zlp");
    RunResult run = Execute(Host() + " --frames 3 mainmenu.zel");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Load complete"), std::string::npos) << run.output;
}

// The ".zel" files of a folder, sorted, as "a.zel, b.zel".
std::string LevelsIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".zel")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

TEST_F(HostRun, MissingLevelEndsWithTheLoadersFatalError)
{
    RunResult fixtures = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/engine/zel/zelfix.py testdata " +
                                 (root / "zel").string());
    ASSERT_EQ(fixtures.exitCode, 0) << fixtures.output;
    RunResult run = Execute(Host() + " --frames 5 nosuch.zel");
    EXPECT_EQ(run.exitCode, 3);
    // Said once, naming the file as the command line wrote it, the folder searched and the
    // levels lying there.
    const std::string message = "Cannot load nosuch.zel: there is no such file in the data folder " +
                                (root / "zel").string() + "/ (levels there: " + LevelsIn(root / "zel");
    EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(") [FATAL ERROR]\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Cannot load nosuch.zel"), run.output.rfind("Cannot load nosuch.zel")) << run.output;
}

TEST_F(HostRun, RefusesABadCommandLine)
{
    const char* lines[] = {"--frames many",
                           "--camera 1,2",
                           "--look-at 1,2,3,4",
                           "--fov 0",
                           "--fov 180",
                           "--screenshot-frame 0",
                           "--camera 5,5,5 --look-at 5,5,5",
                           "--screenshot-frame",
                           "--audio-out",
                           "--input-script",
                           "--input-script --headless",
                           "--frames 10 --screenshot-frame 11"};
    for (const char* line : lines) {
        RunResult run = Execute(Host() + " " + line);
        EXPECT_EQ(run.exitCode, 2) << line;
        EXPECT_NE(run.output.find("usage: marlgate_host"), std::string::npos) << run.output;
    }
    // A frame the run never reaches would leave an older screenshot looking current.
    EXPECT_NE(Execute(Host() + " --frames 10 --screenshot-frame 11")
                  .output.find("--screenshot-frame 11 is after the last frame (--frames 10)"),
              std::string::npos);
}

TEST_F(HostRun, HelpPrintsTheUsage)
{
    for (const char* help : {" --help", " -h"}) {
        RunResult run = Execute(Host() + help);
        EXPECT_EQ(run.exitCode, 0) << help;
        EXPECT_NE(run.output.find("usage: marlgate_host [--frames N] [--frame-time SECONDS] [--camera X,Y,Z]"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("unexpected argument"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("--frames quits after N frames (0, the default, runs until"), std::string::npos)
            << run.output;
    }
}

// A name in packed data reaches no file outside the data folder, even one that is there.
TEST_F(HostRun, PackedDataNamesNoFileOutsideTheDataFolder)
{
    const std::string outside = "outside_" + std::to_string(getpid()) + ".zel";
    std::ofstream(root / "zel" / "master.rhu") << "String M \"m\"\n";
    std::ofstream(root / "zel" / "mainmenu.rhu") << "LoadZel ..\\..\\" << outside << "\nString A \"a\"\n";
    RunResult convert = Execute(std::string(MG_WEXLORN) + " " + (root / "zel").string());
    ASSERT_EQ(convert.exitCode, 0) << convert.output;
    fs::copy_file(root / "zel" / "mainmenu.zel", root.parent_path() / outside);
    RunResult run = Execute(Host() + " --frames 5");
    fs::remove(root.parent_path() / outside);
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("files inside the data folder only"), std::string::npos) << run.output;
}

// A video player's name is packed data's too: a name leaving the data folder is not played but
// refused with a message naming it, and the game goes on.
TEST_F(HostRun, VideoNamesStayInsideTheDataFolder)
{
    std::ofstream(root / "zel" / "master.rhu") << "String M \"m\"\n";
    std::ofstream(root / "zel" / "mainmenu.rhu")
        << "LayoutParams GameClock CGameTimer\n{\n}\n"
           "LayoutParams Intro GVideoPlayer\n{\n\tchar *pVideoName = \"../../outside\"\n}\n";
    RunResult convert = Execute(std::string(MG_WEXLORN) + " " + (root / "zel").string());
    ASSERT_EQ(convert.exitCode, 0) << convert.output;
    RunResult run = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 5");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Cannot play ../../outside.avi: packed data names files inside the data folder only"),
              std::string::npos)
        << run.output;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The script without the blocks the editor's save writes (the cursor's and the block's): what
// the save must keep as it was.
std::string WithoutSavedBlocks(const std::string& script)
{
    static const std::regex saved("LayoutParams (Cursor|Block) \\w+\\s*\\{[^}]*\\}");
    return std::regex_replace(script, saved, "<saved>");
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The in-game editor on the host, as a designer uses it: a level whose objects come from
// edlayoutparams.rhu, with the editor's starter (auto start), its main menu with a "Save layout"
// item, a clock, an input device, a cursor and a block. In play the arrow key moves the cursor
// and Return chooses "Save layout"; in the second row the starter's key starts the editor again
// and the cursor is moved and saved once more. The script keeps every statement the save does
// not write, in its order; the previous script lies beside it; converted again without a
// warning, it runs as the level that was saved: its cursor where it was, its input, its starter
// and its menu, which saves once more. However the converter was given the data folder (".",
// "zel", a relative path through a symbolic link) and wherever the host runs from, even beside
// a spare copy of the script, the save writes into the script the level was converted from,
// which converts again. A game folder copied after the conversion (the original still there) or
// moved saves into its own script, beside the level it runs, and names it.
TEST_F(HostRun, TheEditorsLayoutSaveKeepsTheScriptAndTheLevelRunsAsSaved)
{
    const fs::path sources = fs::path(MG_TESTS_DIR) / "end_to_end" / "editor";
    const fs::path script = root / "zel" / "edlayoutparams.rhu";
    const fs::path backup = root / "zel" / "edlayoutparams.rhu.BAK";
    const std::string original = ReadText(sources / "edlayoutparams.rhu");
    // Where the game's folder is once converted: where it was, copied with the original kept, or
    // moved.
    enum Relocation { IN_PLACE, COPIED, MOVED };
    const std::string saveOnce = "frame 5 tap RIGHT\nframe 9 tap RETURN\n";
    const char* const firstSave = "float Locator.Position.X = 40.000000;";
    const struct {
        size_t saves;
        std::string input;
        const char* cursorSaved; // the cursor's place in the saved script
        const char* movedOn;     // the next run's line when the key moves it on from there; null: not run
        const char* convertIn;   // the folder of the tree wexlorn runs in
        const char* folder;      // the folder it is given; empty: none
        const char* runIn;       // the folder of the tree the host runs in, with a spare copy of the
                                 // script in it where `spare`; null: the test's own
        bool spare;
        Relocation relocation = IN_PLACE;
    } rows[] = {
        {1, saveOnce, firstSave, "demo: frame 5 right, cursor at 60,420\n", "zel", "", nullptr, false},
        {2, saveOnce + "frame 14 tap F2\nframe 18 tap RIGHT\nframe 22 tap RETURN\n",
         "float Locator.Position.X = 60.000000;", "demo: frame 5 right, cursor at 80,420\n", "zel", "", nullptr, false},
        {1, saveOnce, firstSave, nullptr, "zel", ".", "", true},
        {1, saveOnce, firstSave, nullptr, "", "zel", "bin", false},
        {1, saveOnce, firstSave, nullptr, "bin", "../game", "", false},
        {1, saveOnce, firstSave, nullptr, "zel", "", nullptr, false, COPIED},
        {1, saveOnce, firstSave, nullptr, "zel", "", nullptr, false, MOVED},
    };
    fs::create_directory_symlink("zel", root / "game");
    const auto savedTo = [](const fs::path& to) {
        return "Layout saved to " + to.string() + "; the previous script is kept as " + to.string() + ".BAK\n";
    };
    const std::string saved = savedTo(script);
    for (const auto& row : rows) {
        const auto named = [](const char* folder) { return *folder != '\0' ? folder : "the game's folder"; };
        SCOPED_TRACE(std::string("wexlorn ") + row.folder + " in " + named(row.convertIn) + ", the host run in " +
                     (row.runIn != nullptr ? named(row.runIn) : "the test's folder") +
                     (row.relocation == COPIED  ? ", the game's folder copied"
                      : row.relocation == MOVED ? ", the game's folder moved"
                                                : ""));
        const std::string convert = "cd '" + (root / row.convertIn).string() + "' && " + MG_WEXLORN + " " + row.folder;
        const std::string runIn = row.runIn != nullptr ? "cd '" + (root / row.runIn).string() + "' && " : "";
        const fs::path spare = root / (row.runIn != nullptr ? row.runIn : "") / "edlayoutparams.rhu";
        fs::copy_file(sources / "master.rhu", root / "zel" / "master.rhu", fs::copy_options::overwrite_existing);
        fs::copy_file(sources / "edlayoutparams.rhu", script, fs::copy_options::overwrite_existing);
        if (row.spare)
            fs::copy_file(sources / "edlayoutparams.rhu", spare, fs::copy_options::overwrite_existing);
        fs::remove(backup);
        RunResult first = Execute(convert);
        ASSERT_EQ(first.exitCode, 0) << first.output;
        // The ids the editor's menus act on name something.
        EXPECT_EQ(first.output.find("warning"), std::string::npos) << first.output;
        // The game's folder as the host runs it: the test's, or where it was copied or moved.
        const fs::path game =
            row.relocation == IN_PLACE ? root : fs::path(root.string() + (row.relocation == COPIED ? "-try" : "2"));
        if (row.relocation == COPIED) {
            RunResult copy = Execute("cp -a '" + root.string() + "' '" + game.string() + "'");
            ASSERT_EQ(copy.exitCode, 0) << copy.output;
        } else if (row.relocation == MOVED) {
            fs::rename(root, game);
        }
        const fs::path played = game / "zel" / "edlayoutparams.rhu";
        std::ofstream(game / "edit.input") << row.input;
        RunResult edit = Execute(runIn + (game / "bin" / "marlgate_host").string() +
                                 " --editor --headless --frames 30 --frame-time 0.02 --input-script " +
                                 (game / "edit.input").string() + " edlayoutparams.zel");
        EXPECT_EQ(edit.exitCode, 0) << edit.output;
        EXPECT_EQ(Count(edit.output, savedTo(played)), row.saves) << edit.output;

        const std::string written = ReadText(played);
        EXPECT_EQ(WithoutSavedBlocks(written), WithoutSavedBlocks(original)) << written;
        EXPECT_NE(written.find(row.cursorSaved), std::string::npos) << written;
        const std::string kept = ReadText(played.string() + ".BAK");
        EXPECT_EQ(WithoutSavedBlocks(kept), WithoutSavedBlocks(original)) << kept;
        EXPECT_EQ(kept == original, row.saves == 1) << kept;
        // Nothing is written where the host runs, a spare copy of the script there least of all.
        if (row.runIn != nullptr) {
            EXPECT_EQ(ReadText(spare), row.spare ? original : "");
            EXPECT_FALSE(fs::exists(spare.string() + ".NCO"));
            EXPECT_FALSE(fs::exists(spare.string() + ".BAK"));
            fs::remove(spare);
        }
        // The copy's script converts again where it lies; the original is left as it was.
        if (row.relocation != IN_PLACE) {
            RunResult again = Execute("cd '" + (game / "zel").string() + "' && " + MG_WEXLORN);
            EXPECT_EQ(again.exitCode, 0) << again.output << written;
            EXPECT_EQ(again.output.find("warning"), std::string::npos) << again.output;
            if (row.relocation == COPIED) {
                EXPECT_EQ(ReadText(script), original);
                EXPECT_FALSE(fs::exists(backup));
                fs::remove_all(game);
            } else {
                fs::rename(game, root);
            }
            continue;
        }

        RunResult again = Execute(convert);
        ASSERT_EQ(again.exitCode, 0) << again.output << written;
        EXPECT_EQ(again.output.find("warning"), std::string::npos) << again.output;
        if (row.movedOn == nullptr)
            continue;
        std::ofstream(root / "run.input") << saveOnce;
        RunResult run = Execute(Host() + " --headless --frames 12 --frame-time 0.02 --input-script " +
                                (root / "run.input").string() + " edlayoutparams.zel");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(row.movedOn), std::string::npos) << run.output;
        EXPECT_EQ(Count(run.output, saved), 1u) << run.output;
    }
}

// A designer's input script: clicks at points of the 640 by 480 overlay, typing and Backspaces,
// a few frames apart, after F2 has started the editor with the pointer in the middle.
class DesignerInput {
public:
    DesignerInput& Click(float toX, float toY)
    {
        Line(frame, "mouse " + std::to_string(int(toX - x)) + " " + std::to_string(int(toY - y)) + " 0");
        Line(frame + 1, "mousedown 1");
        Line(frame + 2, "mouseup 1");
        x = toX;
        y = toY;
        frame += 4;
        return *this;
    }
    DesignerInput& Erase(int characters)
    {
        for (int i = 0; i < characters; ++i)
            Line(frame, "char 8");
        ++frame;
        return *this;
    }
    DesignerInput& Type(const std::string& text)
    {
        Line(frame, "text " + text);
        frame += 2;
        return *this;
    }
    DesignerInput& Char(int code)
    {
        Line(frame, "char " + std::to_string(code));
        frame += 2;
        return *this;
    }
    std::string Script() const { return script; }
    int Frames() const { return frame + 1; }

private:
    void Line(int at, const std::string& what) { script += "frame " + std::to_string(at) + " " + what + "\n"; }

    std::string script = "frame 3 tap F2\n";
    int frame = 5;
    float x = 320.0f, y = 240.0f;
};

// The editor page's edit page as a designer drives it, on the page's own game: the panel
// clicked, "Edit object", a row clicked, its value in the box beside it erased and another typed,
// Done, "Save layout". The script holds the typed value, converts again without a word, and the
// level converted again shows it on its edit page. The second row edits the player and the label
// through a box that takes typing as it shows (AutoActivate); the third has no trigger TEXT in
// the master file: the box says so, takes nothing, and nothing is written.
TEST_F(HostRun, AValueTypedOnTheEditPageIsSavedAndTheLevelConvertedAgainHasIt)
{
    RunResult game = Execute(mgtest::WriteEditorPageGame(root));
    ASSERT_EQ(game.exitCode, 0) << game.output;
    // The overlay is laid out on 640 by 480, which draws a frame fastest.
    std::ofstream(root / "render.cfg") << "width: 640\nheight: 480\n";
    const std::string master = ReadText(root / "zel" / "master.rhu");
    std::string level = ReadText(root / "zel" / "edlayoutparams.rhu");
    const std::string textTrigger = "Trigger TEXT TEXT\n";
    const std::string boxBlock = "EmbeddedParams ValueBox GMenuEditBox : SaveItem\n{\n";
    ASSERT_NE(master.find(textTrigger), std::string::npos) << master;
    ASSERT_NE(level.find(boxBlock), std::string::npos) << level;
    // The panel takes the look of the square, a sprite the master file makes, which a save names
    // in the block it writes for a renamed panel.
    const std::string panelLook = "CRendResource *pResource = MenuButton;\n\tfloat Locator.Position.X = 20.0;";
    ASSERT_NE(level.find(panelLook), std::string::npos) << level;
    level.replace(level.find(panelLook), panelLook.find(';') + 1, "CRendResource *pResource = WhiteSquare;");

    // The page's places: the panel's square about 20,400; "Edit object" at 400,190; the rows from
    // 20,40, 36 apart, each row's box at the row + 240; Done at 400,420; "Save layout" at 400,40.
    const auto rowY = [](int index) { return 58.0f + 36.0f * float(index); };
    const auto opened = [](float panelX) { return DesignerInput().Click(panelX, 400.0f).Click(500.0f, 208.0f); };
    const int kPlayerRow = 0, kLabelRow = 1, kXRow = 4;
    const auto typedX = [&](const char* value) {
        return opened(20.0f)
            .Click(100.0f, rowY(kXRow))
            .Click(360.0f, rowY(kXRow))
            .Erase(2)
            .Type(value)
            .Click(500.0f, 438.0f)
            .Click(500.0f, 58.0f);
    };
    const struct {
        const char* name;
        bool autoActivate, textTrigger;
        DesignerInput input;
        std::vector<std::string> saved; // statements the saved script holds
        float panelX;                   // where the level converted again has the panel
        std::vector<std::string> shown; // rows the edit page of the level converted again shows
        const char* said;               // the console's line about the box; null: none
    } rows[] = {
        {"a field's value typed in the box clicked",
         false,
         true,
         typedX("123"),
         {"\tfloat Locator.Position.X = 123.000000;\n"},
         123.0f,
         {"Locator.Position.X \\x07210123\""},
         nullptr},
        {"the player and the label, in a box that takes typing as it shows",
         true,
         true,
         opened(20.0f)
             .Click(100.0f, rowY(kPlayerRow))
             .Erase(1)
             .Type("2")
             .Click(100.0f, rowY(kLabelRow))
             .Erase(5)
             .Type("GATE")
             .Click(500.0f, 438.0f)
             .Click(500.0f, 58.0f),
         {"LayoutParams GATE GDemoCursor\n{\n\tPlayer = 2;\n"},
         20.0f,
         {"Player \\x072102\"", "Label \\x07210GATE\""},
         nullptr},
        {"a master file without the trigger TEXT",
         false,
         false,
         typedX("123"),
         {"\tfloat Locator.Position.X = 20.0;\n"},
         20.0f,
         {"Locator.Position.X \\x0721020\""},
         "Menu: the edit box \"ValueBox\" takes no typing: no loaded file holds a trigger named TEXT, through which "
         "typed characters reach it (write \"Trigger TEXT TEXT\" in the master file)\n"},
    };
    const fs::path script = fs::canonical(root / "zel") / "edlayoutparams.rhu";
    const std::string convert = "cd '" + (root / "zel").string() + "' && " + MG_WEXLORN;
    const auto play = [&](const DesignerInput& input, const std::string& extra) {
        std::ofstream(root / "edit.input") << input.Script();
        return Execute(Host() + " --editor --headless --frames " + std::to_string(input.Frames()) +
                       " --frame-time 0.02 --input-script " + (root / "edit.input").string() + extra +
                       " edlayoutparams.zel");
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string masterText = master, levelText = level;
        if (!row.textTrigger)
            masterText.erase(masterText.find(textTrigger), textTrigger.size());
        if (row.autoActivate)
            levelText.insert(levelText.find(boxBlock) + boxBlock.size(), "\tint AutoActivate = 1;\n");
        std::ofstream(root / "zel" / "master.rhu", std::ios::binary) << masterText;
        std::ofstream(script, std::ios::binary) << levelText;
        RunResult first = Execute(convert);
        ASSERT_EQ(first.exitCode, 0) << first.output;

        RunResult edit = play(row.input, "");
        EXPECT_EQ(edit.exitCode, 0) << edit.output;
        EXPECT_NE(edit.output.find("Layout saved to " + script.string()), std::string::npos) << edit.output;
        EXPECT_EQ(edit.output.find("Editor: "), std::string::npos) << edit.output;
        if (row.said != nullptr)
            EXPECT_NE(edit.output.find(row.said), std::string::npos) << edit.output;
        else
            EXPECT_EQ(edit.output.find("Menu: "), std::string::npos) << edit.output;
        const std::string saved = ReadText(script);
        for (const std::string& statement : row.saved)
            EXPECT_NE(saved.find(statement), std::string::npos) << statement << "\n" << saved;

        RunResult again = Execute(convert);
        ASSERT_EQ(again.exitCode, 0) << again.output;
        EXPECT_EQ(again.output.find("warning"), std::string::npos) << again.output;
        if (row.shown.empty()) {
            RunResult run = play(DesignerInput(), "");
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find("Load complete"), std::string::npos) << run.output;
            continue;
        }
        const fs::path trace = root / "fields.trace";
        RunResult check = play(opened(row.panelX), " --trace " + trace.string());
        EXPECT_EQ(check.exitCode, 0) << check.output;
        const std::string traced = ReadText(trace);
        ASSERT_NE(traced.rfind("frame "), std::string::npos) << check.output;
        const std::string last = traced.substr(traced.rfind("frame "));
        for (const std::string& shown : row.shown)
            EXPECT_NE(last.find("text \"" + shown), std::string::npos) << shown << "\n" << last;
    }
}

// What a row of the edit page takes, each typed as a designer does on the editor page's game and
// followed by "Save layout": a value the converter would refuse or the engine not make leaves
// the row as it was, said on the console, and the script converts again into the level as it
// was; every value a row takes is written, converts again without a word, and shows again on
// the edit page of the level converted once more.
TEST_F(HostRun, ARowOfTheEditPageTakesOnlyWhatTheConverterReadsBack)
{
    RunResult game = Execute(mgtest::WriteEditorPageGame(root));
    ASSERT_EQ(game.exitCode, 0) << game.output;
    std::ofstream(root / "render.cfg") << "width: 640\nheight: 480\n";
    const fs::path script = fs::canonical(root / "zel") / "edlayoutparams.rhu";
    const std::string level = ReadText(script);
    const std::string panelBlock = "LayoutParams Panel GDemoCursor\n{\n";
    ASSERT_NE(level.find(panelBlock), std::string::npos) << level;

    // The panel about 20,400 opens on "Edit object" at 400,190; its rows lie from 20,40, 36
    // apart, each row's box at the row + 240; Done at 400,420; "Save layout" at 400,40.
    const auto rowY = [](int index) { return 58.0f + 36.0f * float(index); };
    const auto opened = [](float panelX) { return DesignerInput().Click(panelX, 400.0f).Click(500.0f, 208.0f); };
    // The list shows the rows that lie within its 400 units from 20,40; a row past them is
    // brought up by moving the list up, and making it longer, by as many rows as it lies past
    // the fifth.
    enum { kPlayer, kLabel, kMover, kLayoutId, kX, kResource = 11, kPassibility = 16 };
    const std::map<int, const char*> rowNames = {{kPlayer, "Player"},
                                                 {kLabel, "Label"},
                                                 {kMover, "pMover"},
                                                 {kLayoutId, "LayoutId"},
                                                 {kX, "Locator.Position.X"},
                                                 {kResource, "pResource"},
                                                 {kPassibility, "PassibilityIndex"}};
    const int kLowestRow = kX;
    const auto listPlace = [](int shift) {
        return "EmbeddedParams FieldList GMenuListBox\n{\n\tCEmbeddedFillData *pDefaultItemData = FieldRow;\n\tfloat "
               "Locator.Position.X = 20.0;\n\tfloat Locator.Position.Y = " +
               std::to_string(40 - 36 * shift) +
               ".0;\n\tfloat Size.X = 200.0;\n\tfloat Size.Y = " + std::to_string(400 + 36 * shift) + ".0;";
    };
    ASSERT_NE(level.find(listPlace(0)), std::string::npos) << level;
    const auto typed = [&](int row, const std::string& text) {
        const float y = rowY(std::min(row, kLowestRow));
        DesignerInput input = opened(20.0f).Click(100.0f, y).Click(360.0f, y).Erase(12);
        // Characters past ASCII reach the box one by one, as the keyboard types them.
        if (static_cast<unsigned char>(text[0]) >= 0x80)
            input.Char(0xE9);
        else
            input.Type(text);
        return input.Click(500.0f, 438.0f).Click(500.0f, 58.0f);
    };
    const struct {
        int row;
        std::string text;
        const char* why;         // the refusal's reason; null: the row takes the text
        const char* saved;       // a statement the saved script holds; null: the script as it was
        std::string shown;       // the row's value on the level converted again
        const char* blockBefore; // statements the panel's block starts with, else none
    } rows[] = {
        {kLabel, "Gate 2", "a label is one word of ASCII letters, digits and _", nullptr, "Panel", nullptr},
        {kLabel, "layoutparams", "LayoutParams is a word of the script language", nullptr, "Panel", nullptr},
        {kLabel, "\xC3\xA9", "a label is one word of ASCII letters, digits and _", nullptr, "Panel", nullptr},
        {kLabel, "Gate\"2", "a label is one word of ASCII letters, digits and _", nullptr, "Panel", nullptr},
        {kLabel, "WhiteSquare", "WhiteSquare is the label of a symbol the level loads", nullptr, "Panel", nullptr},
        {kLabel, "0x1234", "a text starting with 0x is a label's key, not a name", nullptr, "Panel", nullptr},
        {kMover, "WhiteSquare", "WhiteSquare is not a CMover, and the member (a CMover *) takes null", nullptr, "null",
         nullptr},
        {kMover, "NoSuchLabel", "no file the level loads exports a label NoSuchLabel", nullptr, "null", nullptr},
        {kLayoutId, "abc", "it is not a whole number", nullptr, "0", nullptr},
        {kLayoutId, "3OO", "it is not a whole number", nullptr, "0", nullptr},
        {kX, "1e39", "it is outside what a float holds", nullptr, "20", nullptr},
        {kPlayer, "65535", "a player is -1 (none) or 0 to 9", nullptr, "0", nullptr},
        {kPlayer, "70000", "a player is -1 (none) or 0 to 9", nullptr, "0", nullptr},
        {kPlayer, "15", "a player is -1 (none) or 0 to 9", nullptr, "0", nullptr},
        {kPlayer, "-1", nullptr, "\tplayer = 0;\n", "0", "\tplayer = 3;\n"},
        {kPlayer, "0", nullptr, "\tplayer = 0;\n", "0", "\tplayer = 3;\n"},
        {kPlayer, "9", nullptr, "\tplayer = 9;\n", "9", nullptr},
        {kLabel, "Gate_2", nullptr, "LayoutParams Gate_2 GDemoCursor\n", "Gate_2", nullptr},
        {kLayoutId, "-3", nullptr, "\tint LayoutId = -3;\n", "-3", nullptr},
        {kLayoutId, "0x10", nullptr, "\tint LayoutId = 16;\n", "16", nullptr},
        {kX, "1.5e2", nullptr, "\tfloat Locator.Position.X = 150.000000;\n", "150", nullptr},
        {kResource, "DoneItem", "DoneItem is not a CRendResource", nullptr, "MenuButton", nullptr},
        {kResource, "WhiteSquare", nullptr, "\tvoid *pResource = WhiteSquare;\n", "WhiteSquare", nullptr},
        {kPassibility, "-1", "it is outside 0 to 4294967295", nullptr, "0x0", nullptr},
        {kPassibility, "0x1F", nullptr, "\tDWORD PassibilityIndex = 31;\n", "0x1f", nullptr},
        // A panel without a look cannot be clicked: the level converted again only loads.
        {kResource, "null", nullptr, "\tvoid *pResource = NULL;\n", "", nullptr},
    };
    const std::string convert = "cd '" + (root / "zel").string() + "' && " + MG_WEXLORN;
    const auto play = [&](const DesignerInput& input, const std::string& extra) {
        std::ofstream(root / "edit.input") << input.Script();
        return Execute(Host() + " --editor --headless --frames " + std::to_string(input.Frames()) +
                       " --frame-time 0.02 --input-script " + (root / "edit.input").string() + extra +
                       " edlayoutparams.zel");
    };
    for (const auto& row : rows) {
        const std::string name = std::string(rowNames.at(row.row)) + " given " + row.text;
        SCOPED_TRACE(name);
        std::string levelText = level;
        if (row.row > kLowestRow)
            levelText.replace(levelText.find(listPlace(0)), listPlace(0).size(), listPlace(row.row - kLowestRow));
        if (row.blockBefore != nullptr)
            levelText.insert(levelText.find(panelBlock) + panelBlock.size(), row.blockBefore);
        std::ofstream(script, std::ios::binary) << levelText;
        RunResult first = Execute(convert);
        ASSERT_EQ(first.exitCode, 0) << first.output;

        RunResult edit = play(typed(row.row, row.text), "");
        EXPECT_EQ(edit.exitCode, 0) << edit.output;
        EXPECT_NE(edit.output.find("Layout saved to " + script.string()), std::string::npos) << edit.output;
        const std::string refusal = std::string("Editor: the row ") + rowNames.at(row.row) + " of GDemoCursor keeps ";
        if (row.why != nullptr) {
            EXPECT_EQ(Count(edit.output, refusal), 1u) << edit.output;
            const size_t said = edit.output.find(refusal);
            if (said == std::string::npos)
                continue;
            const std::string line = edit.output.substr(said, edit.output.find('\n', said) - said);
            EXPECT_NE(line.find(row.why), std::string::npos) << line;
            if (static_cast<unsigned char>(row.text[0]) < 0x80) {
                EXPECT_NE(line.find("\"" + row.text + "\" is refused"), std::string::npos) << line;
            }
            EXPECT_EQ(ReadText(script), levelText);
        } else {
            EXPECT_EQ(edit.output.find("Editor: "), std::string::npos) << edit.output;
            EXPECT_NE(ReadText(script).find(row.saved), std::string::npos) << row.saved << "\n" << ReadText(script);
        }

        RunResult again = Execute(convert);
        ASSERT_EQ(again.exitCode, 0) << again.output << ReadText(script);
        EXPECT_EQ(again.output.find("warning"), std::string::npos) << again.output;
        if (row.shown.empty()) {
            RunResult run = play(DesignerInput(), "");
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find("Load complete"), std::string::npos) << run.output;
            continue;
        }
        const fs::path trace = root / "fields.trace";
        RunResult check =
            play(opened(row.row == kX && row.why == nullptr ? 150.0f : 20.0f), " --trace " + trace.string());
        EXPECT_EQ(check.exitCode, 0) << check.output;
        EXPECT_EQ(check.output.find("AddHandle"), std::string::npos) << check.output;
        const std::string traced = ReadText(trace);
        ASSERT_NE(traced.rfind("frame "), std::string::npos) << check.output;
        const std::string last = traced.substr(traced.rfind("frame "));
        const std::string shown = std::string("text \"") + rowNames.at(row.row) + " \\x07210" + row.shown + "\"";
        EXPECT_NE(last.find(shown), std::string::npos) << shown << "\n" << last;
    }
}

// The demo: its art generated, wexlorn converts the demo game's scripts in place, the host runs
// its first level with the demo's input script and writes frame 70 beside the data folder; an
// independent reader finds the banner and the menu on the world layer's clear colour, the
// focused button, the cursor where the script's keys moved it, and the chime in the sound.
TEST_F(HostRun, RunsTheDemoGameConvertedByWexlorn)
{
    ConvertDemo();
    if (HasFatalFailure())
        return;
    const fs::path wav = root / "demo_sound.wav";
    RunResult run = Execute(Host() + " --headless --frames 70 --frame-time 0.016666667 --screenshot-frame 70" +
                            " --input-script " + MG_DATA_SOURCE_DIR + "/demo.input --audio-out " + wav.string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Load complete"), std::string::npos) << run.output;
    for (const char* line : {"demo: frame 10 right, cursor at 40,420\n", "demo: frame 22 up, cursor at 80,400\n",
                             "demo: frame 41 Ctrl+R home, cursor at 20,420\n", "demo: frame 60 typed 'h'\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    EXPECT_EQ(run.output.find("no trigger"), std::string::npos) << run.output;
    // The engine's editable fields are declared as their types say: no start-up warning.
    EXPECT_EQ(run.output.find("Editable:"), std::string::npos) << run.output;
    const fs::path shot = root / "PCX_Cap_000000.tga";
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_FALSE(fs::exists(root / "PCX_Cap_000001.tga")); // one frame only
    RunResult pixels =
        Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/compat/d3d9/tga_pixels.py " + shot.string() +
                " 5,5 200,100 119,100 120,100 225,155 225,200 320,300 440,300 30,430 50,430 225,360 260,398 310,398");
    // The banner, the menu with "Load" focused (white) after the first Down, the other buttons
    // and the difficulty choice dark blue, a dark tile of the terrain beside the menu (440,300), the
    // cursor one step right of home, and the bar's gold-tinted checker filled to 40 of 100: 80
    // of its 200 pixels, ending at 300.
    EXPECT_EQ(pixels.output, "640 480\n5,5=182040\n200,100=FFFFFF\n119,100=182040\n120,100=FFFFFF\n"
                             "225,155=293873\n225,200=FFFFFF\n320,300=293873\n440,300=242413\n30,430=182040\n"
                             "50,430=FFFFFF\n225,360=293873\n260,398=9B902D\n310,398=182040\n");
    // The focused button's label "Load" in the menu font, dark blue on white: the L's stem and the
    // white beside it, the o's left stroke and its hole.
    RunResult glyphs = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/compat/d3d9/tga_pixels.py " +
                               shot.string() + " 297,213 301,213 309,214 313,214");
    EXPECT_EQ(glyphs.output, "640 480\n297,213=1A1F4D\n301,213=FFFFFF\n309,214=1A1F4D\n313,214=FFFFFF\n");

    // 70 frames of 44.1 kHz stereo (the mix starts with the level), not silent.
    const std::string oracle = std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/compat/dsound/wav_oracle.py ";
    RunResult info = Execute(oracle + "info " + wav.string());
    int rate = 0, channels = 0, width = 0;
    long frames = 0;
    ASSERT_EQ(std::sscanf(info.output.c_str(), "%d %d %d %ld", &rate, &channels, &width, &frames), 4) << info.output;
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_NEAR(frames, 44100 * 70 / 60, 2000);
    RunResult peak = Execute(oracle + "peak " + wav.string() + " 0 " + std::to_string(frames));
    EXPECT_GT(std::atoi(peak.output.c_str()), 1000) << peak.output;
}

// On a display the host's one window both shows the presented frames and is where the keys come
// from: under a virtual X display, the Right arrow pressed in the game window (by xdotool, through
// the X server) moves the demo's cursor off its home corner, as a capture of the screen shows.
TEST_F(HostRun, OnADisplayTheWindowShowsTheFramesAndTakesTheKeys)
{
    for (const char* tool : {"xvfb-run", "xdotool", "xwd"})
        if (Execute(std::string("command -v ") + tool).exitCode != 0)
            GTEST_SKIP() << tool << " is not installed";
    if (!fs::exists("/usr/bin/convert"))
        GTEST_SKIP() << "needs ImageMagick";
    ConvertDemo();
    if (HasFatalFailure())
        return;
    RunResult run = Execute("xvfb-run -a -s '-screen 0 640x480x24' bash " + std::string(MG_TESTS_DIR) +
                            "/end_to_end/host_on_display.sh " + Host() + " " + root.string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The banner drawn by the renderer, and the background where the cursor started.
    EXPECT_NE(run.output.find("120,100=FFFFFF 30,430=182040"), std::string::npos) << run.output;
}

// A damaged line of an input script is reported with the file and line and the run goes on; a
// script that cannot be read stops the host before it starts.
// A fatal error raised inside the allocator, with the rasterizer's workers about, still ends
// the process: 10 MB of typed text in one frame exhausts the game heap once the renderer has
// started. The run is bounded from outside, so that a hang fails the test instead of stalling
// it.
TEST_F(HostRun, RunningOutOfGameMemoryEndsTheProcess)
{
    RunResult fixtures = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/engine/zel/zelfix.py testdata " +
                                 (root / "zel").string());
    ASSERT_EQ(fixtures.exitCode, 0) << fixtures.output;
    const fs::path script = root / "huge.input";
    std::ofstream(script) << "frame 1 text " << std::string(10 << 20, 'a') << "\n";
    RunResult run = Execute("MG_RASTER_THREADS=4 timeout -s KILL 300 " + Host() +
                            " --headless --frames 5 --input-script " + script.string());
    EXPECT_EQ(run.exitCode, 3) << run.output.substr(0, 2000);
    EXPECT_NE(run.output.find("Out of Game Memory"), std::string::npos) << run.output.substr(0, 2000);
}

// A valid level can stand for more objects than the heap holds: 32 blocks that each embed the
// next twice, named twice by the level's layout block, are 2^33 objects. The heap's fatal error
// names the record whose objects it was making, the file it was loading and the heap.
TEST_F(HostRun, RunningOutOfGameMemoryMakingALevelsObjectsNamesTheRecord)
{
    std::ofstream(root / "zel" / "master.rhu") << "String M \"m\"\n";
    {
        std::ofstream level(root / "zel" / "big.rhu");
        for (int block = 1; block < 32; ++block)
            level << "EmbeddedParams B" << block << " GPosRot\n{\n    embedded = B" << block + 1 << "\n    embedded = B"
                  << block + 1 << "\n}\n";
        level << "EmbeddedParams B32 GPosRot\n{\n}\nLayoutParams Top GPosRot\n{\n    embedded = B1\n    embedded = "
                 "B1\n}\n";
    }
    RunResult convert = Execute("cd '" + (root / "zel").string() + "' && " + MG_WEXLORN);
    ASSERT_EQ(convert.exitCode, 0) << convert.output;
    RunResult run = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 1 big.zel");
    EXPECT_EQ(run.exitCode, 3) << run.output.substr(0, 2000);
    EXPECT_NE(run.output.find("Out of Game Memory!! (making the objects of GPosRot Top of big.zel) while loading "
                              "big.zel; the engine heap holds 256 MB, as the program's \"MorvikMemorySize\" resource "
                              "sets it [FATAL ERROR]"),
              std::string::npos)
        << run.output.substr(0, 2000);
}

// An embedded field may name an EmbeddedParams block of the master file or of a file it loads
// (named through a folder and back, which stays in the data folder), as one of the level's own:
// the level converts without a word and runs, and the engine makes
// the child from the other file's block. Blocks of the master file that each embed the next twice
// stand for more objects than the heap holds, so a level embedding the first runs out of memory
// making them, naming its own record.
// A level below the data folder converted before the master file that now holds its block warns
// at the field; loaded before the master is converted again, it stops the game naming the label's
// key, and it runs once the master is converted.
TEST_F(HostRun, EmbeddedBlocksOfTheMasterFileAndOfAFileItLoadsMakeTheLevelsChildren)
{
    const fs::path zel = root / "zel";
    fs::create_directories(zel / "levels");
    std::ofstream(zel / "master.rhu") << "String Title \"t\"\n";
    std::ofstream(zel / "levels" / "early.rhu")
        << "LayoutParams Page GMenu\n{\n    embedded pStartingButton = Button\n}\n";
    RunResult before = Execute("cd '" + zel.string() + "' && " + MG_WEXLORN + " && cd levels && " + MG_WEXLORN);
    ASSERT_EQ(before.exitCode, 0) << before.output;
    EXPECT_NE(before.output.find("levels/early.rhu(3) : warning : embedded pStartingButton = Button: neither this "
                                 "script, the master file nor a file loaded before this one exports a label Button"),
              std::string::npos)
        << before.output;
    RunResult key = Execute(std::string(MG_PYTHON) + " -c \"import zlib; print('0x%08X' % (zlib.crc32(b'Button') ^ "
                                                     "0xFFFFFFFF), end='')\"");
    ASSERT_EQ(key.exitCode, 0) << key.output;
    RunResult stops = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 1 levels/early.zel");
    EXPECT_EQ(stops.exitCode, 3) << stops.output.substr(0, 2000);
    EXPECT_NE(stops.output.find("Cannot load levels/early.zel: the field values of a CPresetFillData for class "
                                "2F7DC60A embed the block " +
                                key.output + ", which no loaded file exports"),
              std::string::npos)
        << stops.output.substr(0, 2000);
    {
        std::ofstream master(zel / "master.rhu");
        for (int block = 1; block < 32; ++block)
            master << "EmbeddedParams B" << block << " GPosRot\n{\n    embedded = B" << block + 1
                   << "\n    embedded = B" << block + 1 << "\n}\n";
        master << "EmbeddedParams B32 GPosRot\n{\n}\nEmbeddedParams Button GMenuButton\n{\n}\n"
               << "LoadZel sub/../shared.zel\n";
    }
    std::ofstream(zel / "shared.rhu") << "EmbeddedParams Loaded GPosRot\n{\n}\n";
    std::ofstream(zel / "level.rhu") << "LayoutParams Page GMenu\n{\n    embedded pStartingButton = Button\n}\n"
                                        "LayoutParams Top GPosRot\n{\n    embedded = Loaded\n    embedded = B32\n}\n"
                                        "VeskTemplateParams Kit GPosRot\n{\n    embedded = Loaded\n}\n";
    std::ofstream(zel / "big.rhu") << "LayoutParams Top GPosRot\n{\n    embedded = B1\n}\n";
    RunResult convert = Execute("cd '" + zel.string() + "' && " + MG_WEXLORN);
    ASSERT_EQ(convert.exitCode, 0) << convert.output;
    EXPECT_EQ(convert.output.find("warning"), std::string::npos) << convert.output;

    RunResult runs = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 3 level.zel");
    EXPECT_EQ(runs.exitCode, 0) << runs.output.substr(0, 2000);
    EXPECT_NE(runs.output.find("Load complete"), std::string::npos) << runs.output.substr(0, 2000);
    RunResult big = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 1 big.zel");
    EXPECT_EQ(big.exitCode, 3) << big.output.substr(0, 2000);
    EXPECT_NE(big.output.find("Out of Game Memory!! (making the objects of GPosRot Top of big.zel)"), std::string::npos)
        << big.output.substr(0, 2000);
    RunResult early = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 3 levels/early.zel");
    EXPECT_EQ(early.exitCode, 0) << early.output.substr(0, 2000);
    EXPECT_NE(early.output.find("Load complete"), std::string::npos) << early.output.substr(0, 2000);
}

// Class defaults that embed an object of their own class, from two fields or one, give that
// object the defaults again, and so on without end. Written past the converter, which refuses
// the script, such a level is refused as it loads, naming the file, the record and the class
// (576CB4FC is GPosRot's name key), before any object is made.
TEST_F(HostRun, ClassDefaultsThatEmbedAnObjectOfTheirClassAreRefusedAtLoad)
{
    RunResult fixtures = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/engine/zel/zelfix.py testdata " +
                                 (root / "zel").string());
    ASSERT_EQ(fixtures.exitCode, 0) << fixtures.output;
    for (const char* ring : {"defaults_twice", "defaults_once"}) {
        const std::string level = std::string("rings/") + ring + ".zel";
        RunResult run = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 1 " + level);
        EXPECT_EQ(run.exitCode, 3) << level << "\n" << run.output.substr(0, 2000);
        EXPECT_NE(run.output.find("Cannot load " + level +
                                  ": the field values of a CDefaultFillData for class 576CB4FC lead to an embedded "
                                  "object that embeds itself through the defaults of class GPosRot"),
                  std::string::npos)
            << level << "\n"
            << run.output.substr(0, 2000);
    }
}

// The display settings must be plain files of sane length: a FIFO would block the open for ever,
// a device never end, a folder read as nothing. Each is ignored with a message naming its path,
// and the game runs on.
TEST_F(HostRun, DisplaySettingsThatAreNoPlainFileAreIgnoredNamingThem)
{
    RunResult fixtures = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/engine/zel/zelfix.py testdata " +
                                 (root / "zel").string());
    ASSERT_EQ(fixtures.exitCode, 0) << fixtures.output;
    const auto makeFifo = [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); };
    const auto makeFolder = [](const fs::path& path) { fs::create_directory(path); };
    const auto makeDevice = [](const fs::path& path) { fs::create_symlink("/dev/zero", path); };
    const auto makeLong = [](const fs::path& path) { std::ofstream(path) << std::string(70000, ';'); };
    const std::string device = ": it is a device or a pipe, not a file", folder = ": it is a folder, not a file";
    const struct {
        std::function<void(const fs::path&)> render, overrides;
        std::string renderSays, overridesSays;
    } cases[] = {
        {makeFifo, makeDevice, device, device},
        {makeFolder, makeFifo, folder, device},
        {makeLong, makeFolder, ": longer than 65536 bytes", folder},
    };
    for (const auto& c : cases) {
        fs::remove_all(root / "render.cfg");
        fs::remove_all(root / "overrides.cfg");
        c.render(root / "render.cfg");
        c.overrides(root / "overrides.cfg");
        RunResult run = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 3");
        EXPECT_EQ(run.exitCode, 0) << run.output.substr(0, 2000);
        for (const auto& [name, says] : {std::pair{"render.cfg", c.renderSays}, {"overrides.cfg", c.overridesSays}})
            EXPECT_NE(run.output.find("Ignoring the display settings in " + (root / name).string() + says),
                      std::string::npos)
                << name << says << "\n"
                << run.output.substr(0, 2000);
        EXPECT_NE(run.output.find("Load complete"), std::string::npos) << run.output.substr(0, 2000);
    }
}

// A size the display cannot show becomes the nearest mode, and that is said once, with why a
// window takes a smaller mode than a screen would. Settings put inside the data folder are not
// read, and that is said, naming where they belong.
TEST_F(HostRun, DisplaySettingsNotUsedAsWrittenAreSaidOnce)
{
    RunResult fixtures = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/engine/zel/zelfix.py testdata " +
                                 (root / "zel").string());
    ASSERT_EQ(fixtures.exitCode, 0) << fixtures.output;
    const struct {
        const char* file;
        const char* settings;
        std::string said;
    } cases[] = {
        {"render.cfg", "width: 1000\nheight: 700\nfullscreen:\n",
         "The display settings ask for 1000 x 700; the nearest display mode, 800 x 600, is used\n"},
        {"render.cfg", "width: 1280\nheight: 1024\nwindowed:\n",
         "The display settings ask for 1280 x 1024; the nearest display mode, 1024 x 768, is used (a window must "
         "be smaller than the 1280 x 1024 desktop)\n"},
        {"zel/render.cfg", "width: 1000\nheight: 700\nfullscreen:\n",
         "Ignoring the display settings in " + (root / "zel" / "render.cfg").string() + ": they are read from " +
             (root / "render.cfg").string() + ", beside the data folder\n"},
    };
    for (const auto& c : cases) {
        fs::remove(root / "render.cfg");
        fs::remove(root / "zel" / "render.cfg");
        std::ofstream(root / c.file) << c.settings;
        RunResult run = Execute(Host() + " --headless --frames 5");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.said << run.output;
        EXPECT_EQ(run.output.find(c.said), run.output.rfind(c.said)) << run.output;
    }
}

TEST_F(HostRun, InputScriptLinesAreCheckedAndAMissingScriptRefused)
{
    RunResult fixtures = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/engine/zel/zelfix.py testdata " +
                                 (root / "zel").string());
    ASSERT_EQ(fixtures.exitCode, 0) << fixtures.output;
    const fs::path script = root / "bad.input";
    std::ofstream(script) << "frame 2 tap SPACE\nframe 3 jump\nframe 4 down NOKEY\nframe 5 tap ESCAPE\n";
    RunResult run = Execute(Host() + " --headless --frames 6 --input-script " + script.string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(script.string() + ":2: unknown command \"jump\"; line skipped"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(script.string() + ":3: unknown key \"NOKEY\"; line skipped"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Load complete"), std::string::npos) << run.output;

    // Said once, with the reason.
    RunResult missing = Execute(Host() + " --headless --frames 6 --input-script " + (root / "none.input").string());
    EXPECT_EQ(missing.exitCode, 2) << missing.output;
    EXPECT_NE(missing.output.find("none.input: cannot read the input script (No such file or directory)"),
              std::string::npos)
        << missing.output;
    EXPECT_EQ(missing.output.find("input script"), missing.output.rfind("input script")) << missing.output;

    // Only a plain file is a script: a folder would read as no script, a device never end, a
    // FIFO block the start. Each is refused at once, naming the file.
    ASSERT_EQ(mkfifo((root / "fifo.input").c_str(), 0644), 0);
    for (const auto& [path, why] : {std::pair<std::string, std::string>{root.string(), "it is a folder, not a file"},
                                    {"/dev/zero", "it is a device or a pipe, not a file"},
                                    {(root / "fifo.input").string(), "it is a device or a pipe, not a file"}}) {
        RunResult refused = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 6 --input-script " + path);
        EXPECT_EQ(refused.exitCode, 2) << path << ": " << refused.output.substr(0, 2000);
        EXPECT_NE(refused.output.find(path + ": cannot read the input script (" + why + ")"), std::string::npos)
            << refused.output.substr(0, 2000);
    }
}

// "a loads b, which loads c, ... N files more ..., which loads x, which loads y, which loads z": a
// chain of loads as a refusal or a warning names it, its first three files and its last three.
std::string ChainOfLoads(const std::vector<std::string>& files)
{
    const size_t n = files.size();
    return files[0] + " loads " + files[1] + ", which loads " + files[2] + ", ... " + std::to_string(n - 6) +
           " files more ..., which loads " + files[n - 3] + ", which loads " + files[n - 2] + ", which loads " +
           files[n - 1];
}

// The files <prefix><first>.zel to <prefix><last>.zel.
std::vector<std::string> Numbered(const char* prefix, unsigned long first, unsigned long last)
{
    std::vector<std::string> files;
    for (unsigned long n = first; n <= last; ++n)
        files.push_back(prefix + std::to_string(n) + ".zel");
    return files;
}

// Files that load each other in a ring would load without end: wexlorn warns at every load of
// the ring, and the host refuses the file loaded again with its fatal error, naming the ring as
// its files name each other (another spelling of a name reaches the same file). Two files that
// load a third (a diamond) load it twice, one after the other, and run.
TEST_F(HostRun, FilesThatLoadEachOtherInARingAreRefused)
{
    // A ring of a hundred files, longer than the console's line: the refusal names its ends.
    const int ringLength = 100;
    std::vector<std::pair<std::string, std::string>> longRing = {{"mainmenu.rhu", "LoadZel r1.zel\n"}};
    std::vector<std::string> longRingLoads, longRingFiles = Numbered("r", 1, ringLength);
    for (int n = 1; n <= ringLength; ++n) {
        longRing.push_back(
            {"r" + std::to_string(n) + ".rhu", "LoadZel r" + std::to_string(n % ringLength + 1) + ".zel\n"});
        longRingLoads.push_back("r" + std::to_string(n) + ".rhu(1)");
    }
    longRingFiles.push_back("r1.zel");
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> scripts;
        std::vector<std::string> warnedAt; // "script(line)" of each load of the ring, named by its full path
        std::string refusal;               // empty: the level runs
    } cases[] = {
        {"a level loading itself",
         {{"mainmenu.rhu", "String A \"a\"\nLoadZel mainmenu.zel\n"}},
         {"mainmenu.rhu(2)"},
         "Cannot load mainmenu.zel: it is already being loaded, and loading it again would never end: mainmenu.zel "
         "loads mainmenu.zel"},
        {"two levels",
         {{"mainmenu.rhu", "LoadZel level2.zel\n"}, {"level2.rhu", "String B \"b\"\nLoadZel MAINMENU.ZEL\n"}},
         {"mainmenu.rhu(1)", "level2.rhu(2)"},
         "Cannot load MAINMENU.ZEL: it is already being loaded, and loading it again would never end: mainmenu.zel "
         "loads level2.zel, which loads MAINMENU.ZEL"},
        {"two helper files",
         {{"mainmenu.rhu", "LoadZel help1.zel\n"},
          {"help1.rhu", "LoadZel help2.zel\n"},
          {"help2.rhu", "LoadZel help1.zel\n"}},
         {"help1.rhu(1)", "help2.rhu(1)"},
         "Cannot load help1.zel: it is already being loaded, and loading it again would never end: help1.zel "
         "loads help2.zel, which loads help1.zel"},
        {"a diamond",
         {{"mainmenu.rhu", "LoadZel left.zel\nLoadZel right.zel\n"},
          {"left.rhu", "LoadZel common.zel\n"},
          {"right.rhu", "LoadZel common.zel\n"},
          {"common.rhu", "String C \"c\"\n"}},
         {},
         ""},
        {"a hundred files", longRing, longRingLoads,
         "Cannot load r1.zel: it is already being loaded, and loading it again would never end: " +
             ChainOfLoads(longRingFiles)},
    };
    for (const auto& c : cases) {
        fs::remove_all(root / "zel");
        fs::create_directories(root / "zel");
        std::ofstream(root / "zel" / "master.rhu") << "String M \"m\"\n";
        for (const auto& [name, text] : c.scripts)
            std::ofstream(root / "zel" / name) << text;
        RunResult convert = Execute("cd '" + (root / "zel").string() + "' && " + MG_WEXLORN);
        ASSERT_EQ(convert.exitCode, 0) << c.name << "\n" << convert.output;
        for (const std::string& place : c.warnedAt)
            EXPECT_NE(convert.output.find("/zel/" + place + " : warning : LoadZel "), std::string::npos)
                << c.name << ": " << place << "\n"
                << convert.output;
        const size_t warnings = c.warnedAt.size();
        if (warnings == 0)
            EXPECT_EQ(convert.output.find("warning"), std::string::npos) << c.name << "\n" << convert.output;
        else
            EXPECT_NE(convert.output.find("wexlorn: " + std::to_string(warnings) + " warning"), std::string::npos)
                << c.name << "\n"
                << convert.output;

        RunResult run = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 3");
        if (c.refusal.empty()) {
            EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
            EXPECT_NE(run.output.find("Load complete"), std::string::npos) << c.name << "\n" << run.output;
        } else {
            EXPECT_EQ(run.exitCode, 3) << c.name << "\n" << run.output;
            EXPECT_NE(run.output.find(c.refusal), std::string::npos) << c.name << "\n" << run.output;
            EXPECT_NE(run.output.find("[FATAL ERROR]"), std::string::npos) << c.name << "\n" << run.output;
        }
    }
}

// A run of the host that loads and runs, with an empty refusal, or ends with the fatal error
// that says it; in the sanitizer build, with no report of the sanitizers either.
void ExpectRunsOrIsRefused(const RunResult& run, const std::string& refusal, const std::string& what)
{
    const std::string shown = what + "\n" + run.output.substr(0, 4000);
    EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << shown;
    if (refusal.empty()) {
        EXPECT_EQ(run.exitCode, 0) << shown;
        EXPECT_NE(run.output.find("Load complete"), std::string::npos) << shown;
    } else {
        EXPECT_EQ(run.exitCode, 3) << shown;
        EXPECT_NE(run.output.find(refusal), std::string::npos) << refusal << "\n" << shown;
    }
}

// A chain of files each loading the next, as long as no level is: each file loads inside the one
// before it, and the loader's frames for it stay on the stack. The engine refuses the file past
// its bound with its fatal error, naming the file, the bound and the chain's ends, and a chain as
// deep as the bound loads and runs. The pack holds 10,000 members, the host starts the chain at
// one of them; the sanitizer build runs this too, where a level of nesting costs the most stack,
// and where the fatal error says its message without the message box's caption.
TEST_F(HostRun, AChainOfLoadsDeeperThanTheEngineLoadsIsRefused)
{
    const unsigned long count = 10000, bound = ZelFormat::kMaxLoadDepth;
    RunResult chain = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/engine/zel/zelfix.py chain " +
                              (root / "zel").string() + " " + std::to_string(count));
    ASSERT_EQ(chain.exitCode, 0) << chain.output;
    const struct {
        unsigned long start;
        std::string refusal; // empty: the level runs
    } cases[] = {
        {0, "Cannot load c" + std::to_string(bound) + ".zel: files would load each other " + std::to_string(bound + 1) +
                " deep here, and the engine loads them at most " + std::to_string(bound) +
                " deep: " + ChainOfLoads(Numbered("c", 0, bound))},
        {count - bound - 1, "Cannot load c" + std::to_string(count - 1) + ".zel: files would load each other " +
                                std::to_string(bound + 1) + " deep here, and the engine loads them at most " +
                                std::to_string(bound) +
                                " deep: " + ChainOfLoads(Numbered("c", count - bound - 1, count - 1))},
        {count - bound, ""},
    };
    for (const auto& c : cases) {
        RunResult run =
            Execute("timeout -s KILL 600 " + Host() + " --headless --frames 3 c" + std::to_string(c.start) + ".zel");
        ExpectRunsOrIsRefused(run, c.refusal, "from c" + std::to_string(c.start) + ".zel");
    }
}

// The chain of loads to the nth file a level started at top.zel loads, as the engine loads them:
// each file's loads in order, each load's own loads first. Layers of two files a<k> and b<k>, each
// loading both files of the next layer, the last loading bottom.zel (zelfix.py's diamond).
std::vector<std::string> ChainToLoad(int layers, unsigned long n)
{
    unsigned long loaded = 0;
    std::vector<std::string> chain;
    const std::function<bool(const std::string&, int)> load = [&](const std::string& name, int layer) {
        chain.push_back(name);
        if (++loaded == n)
            return true;
        const std::vector<std::string> next = layer == layers ? std::vector<std::string>{"bottom.zel"}
                                              : layer > layers
                                                  ? std::vector<std::string>{}
                                                  : std::vector<std::string>{"a" + std::to_string(layer + 1) + ".zel",
                                                                             "b" + std::to_string(layer + 1) + ".zel"};
        for (const std::string& file : next)
            if (load(file, layer + 1))
                return true;
        chain.pop_back();
        return false;
    };
    load("top.zel", 0);
    return chain;
}

// Files that share the files they load: top.zel loads a1.zel and b1.zel, both of which load a2.zel
// and b2.zel, and so on twenty layers down to bottom.zel. Each load record loads a copy of its
// own, so these 42 files would make 3 x 2^20 - 1 loads, for hours. The engine refuses the file
// past its bound on the files one level loads, naming it, the bound and the chain of loads that
// leads there; ten layers (3,071 loads) load and run. The sanitizer build runs this too.
TEST_F(HostRun, FilesThatShareTheFilesTheyLoadArentLoadedPastTheBound)
{
    const unsigned long bound = ZelFormat::kMaxLoadedFiles;
    const std::vector<std::string> refused = ChainToLoad(20, bound + 1);
    const struct {
        int layers;
        std::string refusal; // empty: the level runs
    } cases[] = {
        {20, "Cannot load " + refused.back() + ": it would be file " + std::to_string(bound + 1) +
                 " of one load, counting a copy for every load of a file that several load, and the engine loads "
                 "at most " +
                 std::to_string(bound) + " files for a level: " + ChainOfLoads(refused)},
        {10, ""},
    };
    for (const auto& c : cases) {
        RunResult diamond = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/engine/zel/zelfix.py diamond " +
                                    (root / "zel").string() + " " + std::to_string(c.layers));
        ASSERT_EQ(diamond.exitCode, 0) << diamond.output;
        RunResult run = Execute("timeout -s KILL 900 " + Host() + " --headless --frames 3 top.zel");
        ExpectRunsOrIsRefused(run, c.refusal, std::to_string(c.layers) + " layers");
    }
}

// wexlorn follows the loads through the files it wrote and warns where a chain passes the depth
// the engine loads: at the load of the file past it, counting the level that no file loads as the
// engine does, and nowhere else. The host refuses that file. Without the level on top the chain
// is as deep as the bound: no warning, and it runs. Beside it lie files that each load both files
// of the next pair, forty pairs deep: a walk that followed every way down would never end, and
// the copies they load, more than a 32-bit count holds, pass the number the engine loads, which
// is said once, where the engine's walk of the copies passes it.
TEST_F(HostRun, WexlornWarnsAtTheLoadWhereFilesLoadEachOtherTooDeep)
{
    const unsigned long bound = ZelFormat::kMaxLoadDepth;
    std::ofstream(root / "zel" / "master.rhu") << "String M \"m\"\n";
    std::ofstream(root / "zel" / "mainmenu.rhu") << "LoadZel d1.zel\n";
    for (unsigned long n = 1; n < bound; ++n)
        std::ofstream(root / "zel" / ("d" + std::to_string(n) + ".rhu")) << "LoadZel d" << n + 1 << ".zel\n";
    std::ofstream(root / "zel" / ("d" + std::to_string(bound) + ".rhu")) << "String Last \"l\"\n";
    std::ofstream(root / "zel" / "pairs.rhu") << "LoadZel left1.zel\nLoadZel right1.zel\n";
    const int pairs = 40;
    for (int n = 1; n <= pairs; ++n)
        for (const char* side : {"left", "right"})
            std::ofstream(root / "zel" / (side + std::to_string(n) + ".rhu"))
                << (n == pairs ? "String P \"p\"\n"
                               : "LoadZel left" + std::to_string(n + 1) + ".zel\nLoadZel right" +
                                     std::to_string(n + 1) + ".zel\n");
    const std::string convert = "cd '" + (root / "zel").string() + "' && timeout -s KILL 900 " + MG_WEXLORN;

    RunResult deep = Execute(convert);
    ASSERT_EQ(deep.exitCode, 0) << deep.output.substr(0, 4000);
    std::vector<std::string> files = Numbered("d", 1, bound);
    files.insert(files.begin(), "mainmenu.zel");
    const std::string past = "d" + std::to_string(bound) + ".zel";
    const std::string warning = "/zel/d" + std::to_string(bound - 1) + ".rhu(1) : warning : LoadZel " + past +
                                ": through this load files would load each other more than " + std::to_string(bound) +
                                " deep, the most the engine loads (" + ChainOfLoads(files) + "); it refuses " + past +
                                " and the game stops when it loads them\n";
    std::vector<std::string> pairChain = Numbered("left", 1, 29);
    pairChain.insert(pairChain.begin(), "pairs.zel");
    for (const std::string& file : Numbered("right", 30, 36))
        pairChain.push_back(file);
    for (const std::string& file : Numbered("left", 37, 39))
        pairChain.push_back(file);
    const std::string copies = "/zel/left38.rhu(1) : warning : LoadZel left39.zel: through this load pairs.zel would "
                               "load more than " +
                               std::to_string(ZelFormat::kMaxLoadedFiles) +
                               " files in all, a copy of a file for each load of it, the most the engine loads (" +
                               ChainOfLoads(pairChain) +
                               "); it refuses left39.zel and the game stops when it loads pairs.zel\n";
    EXPECT_NE(deep.output.find(warning), std::string::npos) << warning << "\n" << deep.output.substr(0, 4000);
    EXPECT_NE(deep.output.find(copies), std::string::npos) << copies << "\n" << deep.output.substr(0, 4000);
    EXPECT_NE(deep.output.find("wexlorn: 2 warnings"), std::string::npos) << deep.output.substr(0, 4000);
    RunResult refused = Execute("timeout -s KILL 600 " + Host() + " --headless --frames 3");
    EXPECT_EQ(refused.exitCode, 3) << refused.output.substr(0, 4000);
    EXPECT_NE(refused.output.find("Cannot load " + past + ": files would load each other " + std::to_string(bound + 1) +
                                  " deep here"),
              std::string::npos)
        << refused.output.substr(0, 4000);

    fs::remove(root / "zel" / "mainmenu.rhu");
    fs::remove(root / "zel" / "mainmenu.zel");
    RunResult under = Execute(convert);
    ASSERT_EQ(under.exitCode, 0) << under.output.substr(0, 4000);
    EXPECT_NE(under.output.find(copies), std::string::npos) << under.output.substr(0, 4000);
    EXPECT_NE(under.output.find("wexlorn: 1 warning"), std::string::npos) << under.output.substr(0, 4000);
    RunResult runs = Execute("timeout -s KILL 600 " + Host() + " --headless --frames 3 d1.zel");
    EXPECT_EQ(runs.exitCode, 0) << runs.output.substr(0, 4000);
    EXPECT_NE(runs.output.find("Load complete"), std::string::npos) << runs.output.substr(0, 4000);
}

// Parts of a level that each load one shared file keep a copy of it each: forty parts loading
// 8 MB (a compressed file of 300 KB on disk) outgrow the host's 256 MB heap. wexlorn warns at the
// load where the copies pass it, naming the file copied most and what a shared file should be;
// the host stops as the heap runs out, naming the file it was loading, the chain of loads to it
// and the heap with the resource that sets it, at the very copy wexlorn named: for a file of
// plain data wexlorn weighs a copy as the engine keeps it. A shared file of art, whose data goes
// once it has made the device's texture, sound and mesh, is weighed by what those keep, and one
// of parameter blocks by what checking their field values keeps, and one of placed objects by
// what each object and the layout save's record of its values keep: the warning comes at or
// before the copy the host stops at. The same file loaded once by the level converts without a
// word and runs.
TEST_F(HostRun, ALevelWhoseCopiesOutgrowTheHeapIsNamedByWexlornAndTheHost)
{
    const int parts = 40;
    std::ofstream(root / "zel" / "master.rhu") << "String M \"m\"\n";
    std::ofstream(root / "zel" / "common.rhu") << "Binary Blob big.bin\n";
    std::ofstream(root / "zel" / "big.bin", std::ios::binary) << std::string(8 << 20, '\0');
    std::string level;
    for (int n = 1; n <= parts; ++n) {
        level += "LoadZel part" + std::to_string(n) + ".zel\n";
        std::ofstream(root / "zel" / ("part" + std::to_string(n) + ".rhu")) << "LoadZel common.zel\n";
    }
    std::ofstream(root / "zel" / "mainmenu.rhu") << level;
    const std::string convert = "cd '" + (root / "zel").string() + "' && " + MG_WEXLORN;
    const std::string stopped =
        "Out of Game Memory!!(?: \\(making [^)]*\\))? while loading common\\.zel: mainmenu\\.zel loads "
        "part([0-9]+)\\.zel, "
        "which loads common\\.zel; the engine heap holds 256 MB, as the program's "
        "\"MorvikMemorySize\" resource sets it \\[FATAL ERROR\\]\n";
    RunResult copies = Execute(convert);
    ASSERT_EQ(copies.exitCode, 0) << copies.output;
    // 32 copies of a little more than 8 MB pass 256 MB.
    const std::string warning =
        "/zel/part32.rhu(1) : warning : LoadZel common.zel: through this load the files mainmenu.zel loads would "
        "outgrow the 256 MB engine heap the host gives the game, each load of a file keeping a copy of its own as "
        "large as the engine keeps the file once loaded (mainmenu.zel loads part32.zel, which loads common.zel); the "
        "40 copies of common.zel take the most, 8.0 MB each, where a shared file that the master file or the level "
        "loads once costs one copy; the game stops with \"Out of Game Memory!!\" when it loads mainmenu.zel\n"
        "wexlorn: 1 warning\n";
    EXPECT_NE(copies.output.find(warning), std::string::npos) << copies.output;
    RunResult run = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 3");
    EXPECT_EQ(run.exitCode, 3) << run.output;
    std::smatch stop;
    ASSERT_TRUE(std::regex_search(run.output, stop, std::regex(stopped))) << run.output;
    EXPECT_EQ(std::stoi(stop[1]), 32) << run.output;

    std::ofstream(root / "zel" / "mainmenu.rhu") << "LoadZel common.zel\n" << level;
    for (int n = 1; n <= parts; ++n)
        std::ofstream(root / "zel" / ("part" + std::to_string(n) + ".rhu")) << "String P \"p\"\n";
    RunResult once = Execute(convert);
    ASSERT_EQ(once.exitCode, 0) << once.output;
    EXPECT_EQ(once.output.find("warning"), std::string::npos) << once.output;
    RunResult runs = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 3");
    EXPECT_EQ(runs.exitCode, 0) << runs.output;
    EXPECT_NE(runs.output.find("Load complete"), std::string::npos) << runs.output;

    // A texture of 256 by 256 texels, a sound of 2 s and a mesh, 230 KB on disk: the device keeps
    // about 490 KB of each copy, and the host stops a little past 500 copies.
    const int artParts = 600;
    std::ofstream(root / "art.py") << "import sys, wave\nfrom PIL import Image\n"
                                      "Image.frombytes('RGB', (256, 256), bytes((i * 7919) % 251 for i in "
                                      "range(256 * 256 * 3))).save(sys.argv[1] + '/tex.png')\n"
                                      "w = wave.open(sys.argv[1] + '/chime.wav', 'wb')\nw.setnchannels(1)\n"
                                      "w.setsampwidth(2)\nw.setframerate(22050)\nw.writeframes(bytes(88200))\n";
    std::ofstream(root / "crate.json") << R"({"surfaces": ["Crate"], "layers": [{"points": [[0, 0, 0], [8, 0, 0],
        [8, 8, 0], [0, 8, 0]], "polys": [[0, 1, 2, 3]], "surf": [0]}]})";
    for (const std::string& make :
         {std::string(MG_PYTHON) + " " + (root / "art.py").string() + " " + (root / "zel").string(),
          std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/converter/import3d/make_lwo.py " +
              (root / "zel" / "crate.lwo").string() + " " + (root / "crate.json").string()}) {
        RunResult made = Execute(make);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    // A thousand parameter blocks of five field values each, which the engine checks as it loads
    // them, keeping a table of every value met: a copy of about 300 KB in the host.
    std::string blocks;
    for (int n = 0; n < 1000; ++n)
        blocks += "EmbeddedParams E" + std::to_string(n) +
                  " GPhysical\n{\n\tfloat Locator.Position.X = 1;\n\tfloat Locator.Position.Y = 2;\n"
                  "\tfloat Locator.Position.Z = 3;\n\tfloat Locator.Rotation.X = 4;\n\tint LayoutId = 5;\n}\n";
    // A thousand decals placed by layout blocks, each object with the layout save's record of the
    // values it was made with (a decal's class has 33 members): a copy of about 880 KB in the host.
    // The level first loads a file of 215 MB of data once, so that the host stops after some forty
    // copies rather than three hundred (its objects' list, walked for each object placed, would
    // take minutes).
    std::string decals;
    for (int n = 0; n < 1000; ++n)
        decals += "LayoutParams D" + std::to_string(n) + " GDynaDecal\n{\n}\n";
    const struct {
        const char* what;
        std::string common;
        int parts;
        uintmax_t ground; // bytes of data the level loads once before the parts, if any
    } shapes[] = {
        {"a texture, a sound and a mesh", "Texture Tex tex.png\nSound Chime chime.wav\nMesh Crate crate.lwo\n",
         artParts, 0},
        {"parameter blocks", blocks, 900, 0},
        {"placed objects", decals, 80, uintmax_t(215) << 20},
    };
    for (const auto& shape : shapes) {
        std::ofstream(root / "zel" / "common.rhu") << shape.common;
        level.clear();
        if (shape.ground > 0) {
            std::ofstream(root / "zel" / "ground.rhu") << "Binary Ground ground.bin\n";
            std::ofstream(root / "zel" / "ground.bin").close();
            fs::resize_file(root / "zel" / "ground.bin", shape.ground);
            level = "LoadZel ground.zel\n";
        }
        for (int n = 1; n <= shape.parts; ++n) {
            level += "LoadZel part" + std::to_string(n) + ".zel\n";
            std::ofstream(root / "zel" / ("part" + std::to_string(n) + ".rhu")) << "LoadZel common.zel\n";
        }
        // The parts of an earlier shape past this one's are converted no more.
        for (int n = shape.parts + 1; fs::remove(root / "zel" / ("part" + std::to_string(n) + ".rhu")); ++n)
            fs::remove(root / "zel" / ("part" + std::to_string(n) + ".zel"));
        std::ofstream(root / "zel" / "mainmenu.rhu") << level;
        RunResult converted = Execute(convert);
        ASSERT_EQ(converted.exitCode, 0) << shape.what << "\n" << converted.output.substr(0, 4000);
        std::smatch warned;
        ASSERT_TRUE(std::regex_search(converted.output, warned,
                                      std::regex("/zel/part([0-9]+)\\.rhu\\(1\\) : warning : LoadZel common\\.zel: "
                                                 "through this load the files mainmenu\\.zel loads would outgrow the "
                                                 "256 MB")))
            << shape.what << "\n"
            << converted.output.substr(0, 4000);
        RunResult ran = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 3");
        EXPECT_EQ(ran.exitCode, 3) << shape.what << "\n" << ran.output.substr(0, 4000);
        std::smatch stopAt;
        ASSERT_TRUE(std::regex_search(ran.output, stopAt, std::regex(stopped))) << shape.what << "\n"
                                                                                << ran.output.substr(0, 4000);
        EXPECT_LE(std::stoi(warned[1]), std::stoi(stopAt[1])) << shape.what << "\n" << converted.output.substr(0, 4000);
        // Not so early that a level well within the heap is warned about.
        EXPECT_GT(std::stoi(warned[1]), std::stoi(stopAt[1]) / 2) << shape.what << "\n"
                                                                  << converted.output.substr(0, 4000);
    }
}

// Parts of a level that each load one helper: the level binds its pointers before any part
// loads, the first part before its helper loads, and every later part after the first part's
// copy of the helper has loaded, which it reaches, as it reaches the labels of the parts before
// it. wexlorn warns where the host finds a pointer null, and nowhere else, naming the helper
// that exports the label; the host says so for the same two files.
TEST_F(HostRun, PartsSharingAHelperReachTheCopyTheFirstOneLoaded)
{
    const std::string pointer = "LayoutParams Crate GChainLight\n{\n\tCEmbeddedFillData *pLinkData = ";
    std::ofstream(root / "zel" / "master.rhu") << "String M \"m\"\n";
    std::ofstream(root / "zel" / "helper.rhu") << "EmbeddedParams Shared GChainLight\n{\n}\n";
    std::ofstream(root / "zel" / "mainmenu.rhu")
        << "LoadZel partA.zel\nLoadZel partB.zel\nLoadZel partC.zel\n" + pointer + "Shared;\n}\n";
    std::ofstream(root / "zel" / "partA.rhu")
        << "LoadZel helper.zel\n" + pointer + "Shared;\n}\nEmbeddedParams FromA GPhysical\n{\n}\n";
    std::ofstream(root / "zel" / "partB.rhu") << "LoadZel helper.zel\n" + pointer + "Shared;\n}\n";
    std::ofstream(root / "zel" / "partC.rhu") << "LoadZel helper.zel\n" + pointer + "FromA;\n}\n";
    RunResult convert = Execute("cd '" + (root / "zel").string() + "' && " + MG_WEXLORN);
    ASSERT_EQ(convert.exitCode, 0) << convert.output;
    const std::string late = "but the engine binds this file's pointers before it loads the files it names (labels "
                             "of the master file and of the files it loads are found); the pointer stays null\n";
    EXPECT_NE(
        convert.output.find("/zel/mainmenu.rhu(6) : warning : CEmbeddedFillData *pLinkData = Shared: only helper.zel, "
                            "loaded in turn by a file this script loads (partA.zel loads helper.zel), exports "
                            "Shared, " +
                            late),
        std::string::npos)
        << convert.output;
    EXPECT_NE(convert.output.find(
                  "/zel/partA.rhu(4) : warning : CEmbeddedFillData *pLinkData = Shared: only helper.zel, a file "
                  "this script loads, exports Shared, " +
                  late),
              std::string::npos)
        << convert.output;
    EXPECT_NE(convert.output.find("wexlorn: 2 warnings"), std::string::npos) << convert.output;

    RunResult run = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 3");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Load complete"), std::string::npos) << run.output;
    for (const char* file : {"mainmenu.zel", "partA.zel"})
        EXPECT_NE(run.output.find(std::string(file) + ": 1 of the labels it imports (Shared) read as null"),
                  std::string::npos)
            << file << "\n"
            << run.output;
    EXPECT_EQ(run.output.find("partB.zel"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("partC.zel"), std::string::npos) << run.output;
}

// A level converted with its master file, which is then converted again alone without two of
// the labels the level imports: the level still loads and runs, without what it named, and the
// host says so once, naming the level, the labels (by their name keys: a file keeps the text of
// its exports only) and what to do. A label only a file the level loads exports reads null as
// well, as the level's imports are bound before that file loads: that is said apart, by the
// label's text, which that file keeps.
TEST_F(HostRun, ALevelSaysWhichOfItsImportsNoLoadedFileExports)
{
    // One square face for the meshes.
    std::ofstream(root / "crate.json") << R"({"surfaces": ["Crate"], "layers": [{"points": [[0, 0, 0], [8, 0, 0],
        [8, 8, 0], [0, 8, 0]], "polys": [[0, 1, 2, 3]], "surf": [0]}]})";
    RunResult mesh = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/converter/import3d/make_lwo.py " +
                             (root / "zel" / "crate.lwo").string() + " " + (root / "crate.json").string());
    ASSERT_EQ(mesh.exitCode, 0) << mesh.output;
    std::ofstream(root / "zel" / "master.rhu") << "Mesh SharedCrate crate.lwo\nMesh SharedLid crate.lwo\n";
    std::ofstream(root / "zel" / "parts.rhu") << "Mesh PartWheel crate.lwo\n";
    std::ofstream(root / "zel" / "mainmenu.rhu")
        << "LoadZel parts.zel\n"
           "LayoutParams Crate GPhysical\n{\n\tCRendResource *pResource = SharedCrate;\n}\n"
           "LayoutParams Lid GPhysical\n{\n\tCRendResource *pResource = SharedLid;\n}\n"
           "LayoutParams Wheel GPhysical\n{\n\tCRendResource *pResource = PartWheel;\n}\n";
    const std::string convert = "cd '" + (root / "zel").string() + "' && " + MG_WEXLORN;
    RunResult together = Execute(convert);
    ASSERT_EQ(together.exitCode, 0) << together.output;
    ASSERT_EQ(together.output.find("Shared"), std::string::npos) << together.output;
    const std::string says = "mainmenu.zel: no loaded file exports ";
    const std::string loadedLater = "mainmenu.zel: 1 of the labels it imports (PartWheel) read as null: only files it "
                                    "loads itself export them, and a file's imports are bound before the files it "
                                    "loads are loaded; export them from the master file or a file loaded before it\n";
    RunResult current = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 3");
    EXPECT_EQ(current.exitCode, 0) << current.output;
    EXPECT_EQ(current.output.find(says), std::string::npos) << current.output;
    EXPECT_NE(current.output.find(loadedLater), std::string::npos) << current.output;

    std::ofstream(root / "zel" / "master.rhu") << "String M \"m\"\n";
    fs::rename(root / "zel" / "mainmenu.rhu", root / "mainmenu.rhu");
    ASSERT_EQ(Execute(convert).exitCode, 0);
    // The keys in ascending order, as an independent CRC gives them.
    RunResult keys = Execute(std::string(MG_PYTHON) +
                             " -c \"import zlib; print(', '.join(sorted('0x%08X' % (zlib.crc32(n) ^ 0xFFFFFFFF) "
                             "for n in (b'SharedCrate', b'SharedLid'))), end='')\"");
    ASSERT_EQ(keys.exitCode, 0) << keys.output;
    RunResult stale = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 3");
    EXPECT_EQ(stale.exitCode, 0) << stale.output;
    EXPECT_NE(stale.output.find("Load complete"), std::string::npos) << stale.output;
    const std::string line = says + "2 of the labels it imports (" + keys.output +
                             "), which read as null: no file defines them, their files do not export them (a "
                             "LayoutParams block or a sound is never exported), or a file converted since no longer "
                             "has them; converting its script again warns at each line that names one\n";
    EXPECT_NE(stale.output.find(line), std::string::npos) << stale.output;
    EXPECT_EQ(stale.output.find(says), stale.output.rfind(says)) << stale.output;
    EXPECT_NE(stale.output.find(loadedLater), std::string::npos) << stale.output;
}

// A label of the master file or of a file it loads, given to a member of another kind: the
// converter stops at the line once the files it binds to are written (the level is converted
// before them), and keeps the level's previous file byte for byte, and no file of the run: the
// master file and the file it loads wait with the level, and the run puts none of them in place.
// The engine refuses the level's file, converted when the label named nothing yet, naming the
// label beside its address. A level that gives the right kinds loads.
TEST_F(HostRun, ALabelOfAnotherFileIsJudgedByItsKindAtItsLineAndAtLoad)
{
    const fs::path zel = root / "zel";
    std::ofstream(zel / "level.rhu") << "LayoutParams Bar GMenuBarIndicator\n{\n\tvoid *pTexture = Box;\n}\n";
    RunResult before = Execute("cd '" + zel.string() + "' && " + MG_WEXLORN);
    ASSERT_EQ(before.exitCode, 0) << before.output;
    const std::string previous = ReadText(zel / "level.zel");
    std::ofstream(zel / "sheet.tga", std::ios::binary)
        << std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x08\0\x08\0\x20\x08", 18) << std::string(256, '\x7f');
    for (const char* model : {"boxuv.lwo", "boxuv.png"})
        fs::copy_file(fs::path(MG_TESTDATA_DIR) / "lightwave" / "lwo2" / model, zel / model);
    std::ofstream(zel / "master.rhu") << "Texture Sheet sheet.tga\nLoadZel parts.zel\n";
    std::ofstream(zel / "parts.rhu") << "Mesh Box boxuv.lwo\n";
    std::ofstream(zel / "right.rhu") << "LayoutParams Bar GMenuBarIndicator\n{\n\tvoid *pTexture = Sheet;\n}\n"
                                        "LayoutParams Crate GPhysical\n{\n\tCRendResource *pResource = Box;\n}\n";
    RunResult convert = Execute("cd '" + zel.string() + "' && " + MG_WEXLORN);
    EXPECT_EQ(convert.exitCode, 3) << convert.output;
    EXPECT_EQ(ReadText(zel / "level.zel"), previous);
    for (const auto& entry : fs::directory_iterator(zel))
        for (const char* end : {".kept", ".temp"})
            EXPECT_NE(entry.path().extension().string(), end) << entry.path().string();
    const std::string error = "/zel/level.rhu(3) : error : void *pTexture = Box: Box is a record of type CRendPCXMesh, "
                              "not CRendTexture, and the engine would refuse the level or use it as one\n";
    EXPECT_NE(convert.output.find(error), std::string::npos) << convert.output;
    EXPECT_EQ(convert.output.find("error"), convert.output.rfind("error")) << convert.output;
    EXPECT_EQ(convert.output.find("warning"), std::string::npos) << convert.output;

    // The run stopped before it judged right.zel; none of its files took its name. Without the
    // faulty level, the run writes them, and the engine refuses the level's previous file while
    // right.zel loads.
    for (const char* file : {"master.zel", "parts.zel", "right.zel"})
        EXPECT_FALSE(fs::exists(zel / file)) << file;
    fs::remove(zel / "level.rhu");
    RunResult again = Execute("cd '" + zel.string() + "' && " + MG_WEXLORN);
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(ReadText(zel / "level.zel"), previous);

    const std::string play = "timeout -s KILL 300 " + Host() + " --headless --frames 3 ";
    RunResult refused = Execute(play + "level.zel");
    EXPECT_EQ(refused.exitCode, 3) << refused.output;
    EXPECT_TRUE(std::regex_search(refused.output,
                                  std::regex("Cannot load level\\.zel: the field values of GMenuBarIndicator Bar set "
                                             "pTexture to [0-9A-F]{8} \\(the label Box of parts\\.zel\\), which is "
                                             "neither null nor a CRendTexture \\* that lasts as long as the object")))
        << refused.output;
    RunResult loads = Execute(play + "right.zel");
    EXPECT_EQ(loads.exitCode, 0) << loads.output;
    EXPECT_NE(loads.output.find("Load complete"), std::string::npos) << loads.output;
}

// A run that an end-of-run check refuses leaves the whole set of files the game ran with, byte
// for byte and with their times, and nothing beside it, whichever comes first: a level before the
// master file (the master file waits with it), or the master file before the level (put in place,
// then given its previous file back), and a new script's file beside them. The game still runs.
// A run first removes the temporary files a killed run left, and never writes through a link
// planted under a temporary file's name.
TEST_F(HostRun, ARunRefusedAtItsEndKeepsTheWholePreviousSetAndTheGameRuns)
{
    const fs::path zel = root / "zel";
    std::ofstream(zel / "sheet.tga", std::ios::binary)
        << std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x08\0\x08\0\x20\x08", 18) << std::string(256, '\x7f');
    const std::string level = "LayoutParams Bar GMenuBarIndicator\n{\n\tvoid *pTexture = Sheet;\n}\n";
    std::ofstream(zel / "master.rhu") << "Texture Sheet sheet.tga\n";
    std::ofstream(zel / "a.rhu") << level;
    std::ofstream(zel / "town.rhu") << level;
    const fs::path outside = root / "outside.txt";
    std::ofstream(outside) << "not the game's";
    fs::create_symlink(outside, zel / "town.zel.temp");
    std::ofstream(zel / "gone.zel.temp") << "left by a killed run whose script is gone";
    const std::string convert = "cd '" + zel.string() + "' && " + MG_WEXLORN;
    RunResult first = Execute(convert);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(ReadText(outside), "not the game's");
    const auto leftovers = [&] {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(zel))
            if (entry.path().extension() == ".temp")
                left.push_back(entry.path().filename().string());
        return left;
    };
    EXPECT_EQ(leftovers(), std::vector<std::string>());

    const std::string play = "timeout -s KILL 300 " + Host() + " --headless --frames 3 ";
    const auto runs = [&](const char* file) {
        RunResult run = Execute(play + file);
        EXPECT_EQ(run.exitCode, 0) << file << run.output;
        EXPECT_NE(run.output.find("Load complete"), std::string::npos) << file << run.output;
    };
    runs("a.zel");
    runs("town.zel");
    struct Kept {
        std::string bytes;
        fs::file_time_type time;
    };
    std::vector<std::pair<std::string, Kept>> set;
    for (const char* file : {"master.zel", "a.zel", "town.zel"})
        set.push_back({file, {ReadText(zel / file), fs::last_write_time(zel / file)}});

    std::ofstream(zel / "master.rhu") << "Particle Sheet\n{\n\tLifespan 1, 1\n}\n";
    std::ofstream(zel / "extra.rhu") << "String Extra \"a script new to the game\"\n";
    const struct {
        const char* removed; // a script taken out of the folder before the run
        const char* refusedAt;
    } rows[] = {{"", "a.rhu"}, {"a.rhu", "town.rhu"}};
    for (const auto& row : rows) {
        if (*row.removed)
            fs::remove(zel / row.removed);
        RunResult refused = Execute(convert);
        EXPECT_EQ(refused.exitCode, 3) << refused.output;
        EXPECT_NE(refused.output.find("/zel/" + std::string(row.refusedAt) +
                                      "(3) : error : void *pTexture = Sheet: Sheet is a record of type ParticleDef, "
                                      "not CRendTexture"),
                  std::string::npos)
            << refused.output;
        for (const auto& [file, kept] : set) {
            EXPECT_EQ(ReadText(zel / file), kept.bytes) << row.refusedAt << " " << file;
            EXPECT_TRUE(fs::last_write_time(zel / file) == kept.time) << row.refusedAt << " " << file;
        }
        EXPECT_FALSE(fs::exists(zel / "extra.zel")) << row.refusedAt;
        EXPECT_EQ(leftovers(), std::vector<std::string>()) << row.refusedAt;
        runs("town.zel");
    }
}

// A run that stops for any reason leaves the set of files it found. The game: a master file and
// many levels that take their names one by one as the run goes (no check of theirs waits for the
// end of the run), so that a signal sent once a file has been replaced meets a run in progress.
class StoppedRun : public HostRun {
protected:
    static constexpr int Levels = 400;

    fs::path Zel() const { return root / "zel"; }

    void WriteGame(const std::string& version)
    {
        std::ofstream(Zel() / "sheet.tga", std::ios::binary)
            << std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x08\0\x08\0\x20\x08", 18) << std::string(256, '\x7f');
        std::ofstream(Zel() / "master.rhu") << "Texture Sheet sheet.tga\nString Title \"" << version << "\"\n";
        for (int i = 0; i < Levels; ++i) {
            char name[32];
            snprintf(name, sizeof name, "l%03d.rhu", i);
            std::ofstream level(Zel() / name);
            for (int line = 0; line < 20; ++line)
                level << "String Line" << line << " \"" << version << " " << std::string(200, 'x') << "\"\n";
        }
    }

    std::string Convert() const { return "cd '" + Zel().string() + "' && " + MG_WEXLORN; }

    // The run's own files: temporary files and the hidden backups of replaced files.
    std::vector<std::string> RunsOwnFiles() const
    {
        std::vector<std::string> own;
        for (const auto& entry : fs::directory_iterator(Zel())) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".temp" || entry.path().extension() == ".kept")
                own.push_back(name);
        }
        return own;
    }

    bool HasABackup() const
    {
        const std::vector<std::string> own = RunsOwnFiles();
        return std::any_of(own.begin(), own.end(), [](const std::string& name) { return name[0] == '.'; });
    }

    // Every .zel file of the folder, with its bytes and time.
    struct File {
        std::string bytes;
        fs::file_time_type time;
        bool operator==(const File& other) const { return bytes == other.bytes && time == other.time; }
    };
    std::map<std::string, File> Set() const
    {
        std::map<std::string, File> set;
        for (const auto& entry : fs::directory_iterator(Zel()))
            if (entry.path().extension() == ".zel")
                set[entry.path().filename().string()] = {ReadText(entry.path()), fs::last_write_time(entry.path())};
        return set;
    }

    // A run stopped by an error in a script of its own leaves `set`, and the game runs.
    void AStoppedRunLeaves(const std::map<std::string, File>& set, const std::string& after)
    {
        std::ofstream(Zel() / "zz.rhu") << "String Bad-Label \"y\"\n";
        RunResult stopped = Execute(Convert());
        EXPECT_EQ(stopped.exitCode, 3) << stopped.output;
        EXPECT_TRUE(Set() == set) << after;
        EXPECT_EQ(RunsOwnFiles(), std::vector<std::string>());
        GameRuns(after);
    }

    // The game converted once, and its scripts changed since: the set the next run finds.
    std::map<std::string, File> ConvertedThenChanged()
    {
        WriteGame("first");
        RunResult first = Execute(Convert());
        EXPECT_EQ(first.exitCode, 0) << first.output;
        const auto found = Set();
        WriteGame("second");
        return found;
    }

    void GameRuns(const std::string& why)
    {
        RunResult run = Execute("timeout -s KILL 300 " + Host() + " --headless --frames 3 l000.zel");
        EXPECT_EQ(run.exitCode, 0) << why << run.output;
        EXPECT_NE(run.output.find("Load complete"), std::string::npos) << why << run.output;
    }

    // Starts the run as `prefix` asks, and once it has replaced a file does `meanwhile` and sends
    // it `signal`; the wait status, or -1 where the run ended before it replaced a file.
    int SignalledRun(int signal, const std::string& prefix = "", const std::function<void()>& meanwhile = {})
    {
        const std::string command = "exec " + prefix + "sh -c \"cd '" + Zel().string() + "' && exec " + MG_WEXLORN +
                                    " > '" + (root / "run.log").string() + "' 2>&1\"";
        const pid_t run = fork();
        if (run == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        while (!HasABackup()) {
            if (waitpid(run, &status, WNOHANG) == run)
                return -1;
            usleep(1000);
        }
        if (meanwhile)
            meanwhile();
        kill(run, signal);
        waitpid(run, &status, 0);
        return status;
    }
};

// A fatal error in a later script, SIGINT and SIGTERM after files took their names: the run gives
// back every file it put in place and removes the new one, the whole previous set stays byte for
// byte with its times, and the game runs. A run that ends well replaces every file and leaves
// none of its own.
TEST_F(StoppedRun, GivesBackTheSetItFoundAndTheGameRuns)
{
    WriteGame("first");
    RunResult first = Execute(Convert());
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(RunsOwnFiles(), std::vector<std::string>());
    const auto found = Set();
    GameRuns("first run");

    WriteGame("second");
    std::ofstream(Zel() / "extra.rhu") << "String Extra \"a script new to the game\"\n";
    const struct {
        const char* stop;
        int signal; // 0: a syntax error in the last script
    } rows[] = {{"a syntax error in the last script", 0}, {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stop);
        if (row.signal == 0) {
            std::ofstream(Zel() / "zz.rhu") << "String Bad-Label \"y\"\n";
            RunResult stopped = Execute(Convert());
            fs::remove(Zel() / "zz.rhu");
            EXPECT_EQ(stopped.exitCode, 3) << stopped.output;
            EXPECT_NE(stopped.output.find("zz.rhu(1) : error 0000 : Syntax/Parse error."), std::string::npos)
                << stopped.output;
        } else {
            const int status = SignalledRun(row.signal);
            ASSERT_NE(status, -1) << "the run ended before it replaced a file";
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal) << status;
        }
        EXPECT_TRUE(Set() == found);
        EXPECT_EQ(RunsOwnFiles(), std::vector<std::string>());
        GameRuns(row.stop);
    }

    RunResult good = Execute(Convert());
    ASSERT_EQ(good.exitCode, 0) << good.output;
    const auto replaced = Set();
    EXPECT_EQ(replaced.size(), found.size() + 1);
    for (const auto& [name, file] : found)
        EXPECT_NE(replaced.at(name).bytes, file.bytes) << name;
    EXPECT_EQ(replaced.count("extra.zel"), 1u);
    EXPECT_EQ(RunsOwnFiles(), std::vector<std::string>());
    GameRuns("a run that ended well");
}

// A run killed outright leaves what it put in place and the backups of what that replaced: the
// next run gives them their names back before it starts, so that, stopped too, it leaves the
// set the killed run found.
TEST_F(StoppedRun, TheRunAfterAKilledOneGivesBackWhatItReplaced)
{
    const auto found = ConvertedThenChanged();
    const int status = SignalledRun(SIGKILL);
    ASSERT_NE(status, -1) << "the run ended before it replaced a file";
    EXPECT_TRUE(HasABackup());

    AStoppedRunLeaves(found, "after the killed run");
}

// A run killed once all its files took their names, while it removes the backups, leaves a whole
// new set and a mark saying so: the next run keeps that set, rather than giving back the backups
// still there beside the new files whose backups went.
TEST_F(StoppedRun, TheRunAfterOneKilledAsItRemovedItsBackupsKeepsTheNewSet)
{
    const auto found = ConvertedThenChanged();
    RunResult second = Execute(Convert());
    ASSERT_EQ(second.exitCode, 0) << second.output;
    const auto made = Set();
    // What such a run leaves: the mark, and the backups of the files it had not reached.
    for (const auto& [name, file] : found)
        if (name < "l200")
            std::ofstream(Zel() / ("." + name + ".kept"), std::ios::binary) << file.bytes;
    std::ofstream(Zel() / ".wexlorn.zel.done");

    AStoppedRunLeaves(made, "after the run killed as it removed its backups");
    EXPECT_FALSE(fs::exists(Zel() / ".wexlorn.zel.done"));
}

// Where a name cannot be given back (the folder made read-only under a run that does not run as
// root), one line names each file as the run's new one and where the one it replaced is kept; the
// next run in the folder puts those back.
TEST_F(StoppedRun, ANameThatCannotBeGivenBackIsSaidToHoldTheNewFile)
{
    const auto found = ConvertedThenChanged();
    // Root renames in a read-only folder: the run is made another user's.
    std::string asUser;
    if (geteuid() == 0) {
        if (Execute("setpriv --reuid=65534 --regid=65534 --clear-groups true").exitCode != 0)
            GTEST_SKIP() << "no other user to run the converter as";
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        ASSERT_EQ(Execute("chown -R 65534:65534 '" + Zel().string() + "' '" + root.string() + "'").exitCode, 0);
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    // Made read-only once a file is replaced: the run stops at its next file or at the signal,
    // whichever comes first.
    const int status = SignalledRun(SIGTERM, asUser, [this] { chmod(Zel().c_str(), 0555); });
    chmod(Zel().c_str(), 0755);
    ASSERT_NE(status, -1) << "the run ended before it replaced a file";
    const std::string log = ReadText(root / "run.log");
    const std::regex line("wexlorn: (.*)/l000\\.zel is the run's new file: the one it replaced, kept as "
                          "(.*)/\\.l000\\.zel\\.kept, cannot be put back: Permission denied\n");
    EXPECT_TRUE(std::regex_search(log, line)) << log;
    EXPECT_NE(ReadText(Zel() / "l000.zel"), found.at("l000.zel").bytes);
    EXPECT_EQ(ReadText(Zel() / ".l000.zel.kept"), found.at("l000.zel").bytes);

    AStoppedRunLeaves(found, "after the run that could not give its files back");
}

// A file the run would replace but cannot keep (its backup's name is taken by a folder) is not
// replaced: the run stops saying why and gives back what it put in place before. With the name
// free, the same run replaces every file.
TEST_F(StoppedRun, AFileThatCannotBeKeptIsNotReplaced)
{
    std::ofstream(Zel() / "master.rhu") << "String Title \"first\"\n";
    std::ofstream(Zel() / "l000.rhu") << "String Name \"first\"\n";
    RunResult first = Execute(Convert());
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const auto found = Set();
    std::ofstream(Zel() / "master.rhu") << "String Title \"second\"\n";
    std::ofstream(Zel() / "l000.rhu") << "String Name \"second\"\n";
    fs::create_directory(Zel() / ".master.zel.kept");
    RunResult refused = Execute(Convert());
    EXPECT_EQ(refused.exitCode, 3) << refused.output;
    EXPECT_TRUE(std::regex_search(refused.output,
                                  std::regex("Cannot replace output file .*master\\.zel: the file it replaces cannot "
                                             "be kept as .*/\\.master\\.zel\\.kept: File exists\n")))
        << refused.output;
    EXPECT_TRUE(Set() == found);
    GameRuns("a file that could not be kept");

    fs::remove(Zel() / ".master.zel.kept");
    RunResult good = Execute(Convert());
    ASSERT_EQ(good.exitCode, 0) << good.output;
    for (const auto& [name, file] : found)
        EXPECT_NE(ReadText(Zel() / name), file.bytes) << name;
    EXPECT_EQ(RunsOwnFiles(), std::vector<std::string>());
}

// Without one open file for each file it replaces: a run of 200 scripts converts under a limit of
// 64 open files, as the first run and as one that replaces every file, and the game runs.
TEST_F(StoppedRun, TwoHundredScriptsConvertUnderALimitOf64OpenFiles)
{
    WriteGame("first");
    for (int i = 200; i < Levels; ++i) {
        char name[32];
        snprintf(name, sizeof name, "l%03d.rhu", i);
        fs::remove(Zel() / name);
    }
    for (const char* run : {"the first run", "a run that replaces every file"}) {
        RunResult limited = Execute("ulimit -n 64 && " + Convert());
        EXPECT_EQ(limited.exitCode, 0) << run << limited.output;
        EXPECT_EQ(Set().size(), 201u) << run;
        EXPECT_EQ(RunsOwnFiles(), std::vector<std::string>()) << run;
    }
    GameRuns("converted under the limit");
}

// A script's Binary or String of a file the run wrote before it reads that file, whether it has
// taken its name or waits for the run's checks (its level names a label of the master file).
TEST_F(StoppedRun, BinaryAndStringOfAFileTheRunWroteReadIt)
{
    std::ofstream(Zel() / "sheet.tga", std::ios::binary)
        << std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x08\0\x08\0\x20\x08", 18) << std::string(256, '\x7f');
    std::ofstream(Zel() / "master.rhu") << "Texture Sheet sheet.tga\n";
    const struct {
        const char* level;
        const char* reader;
    } rows[] = {
        {"String Plain \"taken its name\"\n", "Binary Blob a.zel\n"},
        {"String Plain \"taken its name\"\n", "String Text a.zel\n"},
        {"LayoutParams Bar GMenuBarIndicator\n{\n\tvoid *pTexture = Sheet;\n}\n", "Binary Blob a.zel\n"},
        {"LayoutParams Bar GMenuBarIndicator\n{\n\tvoid *pTexture = Sheet;\n}\n", "String Text a.zel\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.level) + row.reader);
        std::ofstream(Zel() / "a.zel") << "the previous file";
        std::ofstream(Zel() / "a.rhu") << row.level;
        std::ofstream(Zel() / "b.rhu") << row.reader;
        RunResult run = Execute(Convert());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string written = ReadText(Zel() / "a.zel");
        const std::string reader = ReadText(Zel() / "b.zel");
        EXPECT_EQ(reader.find("the previous file"), std::string::npos);
        // A String holds the text up to the file's first zero byte.
        const std::string read = row.reader[0] == 'B' ? written : written.substr(0, written.find('\0'));
        EXPECT_NE(reader.find(read, 4), std::string::npos);
    }
}

// Labels a level names that the engine will not find when it binds them: a mistyped one, a
// master's LayoutParams block and a master's sound (neither exported), and one only a helper file
// the level loads exports (named "./parts.zel", which the converter writes as the pack knows it);
// and NULL, which names none. The converter warns at the Event line; the host says at load which
// labels read null and, when the create message comes, stops naming the event script and the
// label. A sound point of a
// level whose master file is converted again without its sound plays nothing, said once.
TEST_F(HostRun, LabelsTheEngineWillNotFindAreNamedAtTheirLineAtLoadAndAtTheEvent)
{
    std::ofstream(root / "crate.json") << R"({"surfaces": ["Crate"], "layers": [{"points": [[0, 0, 0], [8, 0, 0],
        [8, 8, 0], [0, 8, 0]], "polys": [[0, 1, 2, 3]], "surf": [0]}]})";
    const fs::path zel = root / "zel";
    RunResult art = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/converter/import3d/make_lwo.py " +
                            (zel / "crate.lwo").string() + " " + (root / "crate.json").string() + " && " + MG_PYTHON +
                            " -c \"import wave; w = wave.open('" + (zel / "chime.wav").string() +
                            "', 'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050); "
                            "w.writeframes(bytes(4000)); w.close()\"");
    ASSERT_EQ(art.exitCode, 0) << art.output;
    const std::string masterLayout = "Mesh SharedCrate crate.lwo\nLayoutParams MasterLayout GPhysical\n{\n"
                                     "\tCRendResource *pResource = SharedCrate;\n}\n";
    std::ofstream(zel / "master.rhu") << masterLayout << "Sound SharedChime chime.wav\n";
    std::ofstream(zel / "parts.rhu") << "EmbeddedParams PartWheel GPhysical\n{\n}\n";
    const std::string clock = "LayoutParams GameClock CGameTimer\n{\n}\n";
    std::ofstream(zel / "sound.rhu") << clock
                                     << "LayoutParams Point GSoundPoint\n{\n\tid SoundEffect = SharedChime;\n}\n";
    // The keys as an independent CRC gives them.
    RunResult keys =
        Execute(std::string(MG_PYTHON) + " -c \"import zlib; print(' '.join('0x%08X' % (zlib.crc32(n) ^ 0xFFFFFFFF) "
                                         "for n in (b'Cursr', b'MasterLayout', b'SharedChime')), end='')\"");
    ASSERT_EQ(keys.exitCode, 0) << keys.output;
    std::istringstream keyWords(keys.output);
    std::string cursr, layout, chime;
    keyWords >> cursr >> layout >> chime;
    const std::string noneExports = "no loaded file exports 1 of the labels it imports (";
    const struct {
        const char* level;
        const char* label;
        std::string converterSays; // after "LABEL: " at the Event line
        std::string loadSays;      // after "LEVEL.zel: "; empty: the level imports nothing
        std::string eventSays;     // after "its pCreateMe "
    } cases[] = {
        {"typo", "Cursr", "neither the master file nor a file this script loads exports a label Cursr",
         noneExports + cursr + ")", "imports " + cursr + ", which no loaded file exports"},
        {"layout", "MasterLayout", "master.zel holds MasterLayout as a LayoutParams block without exporting it",
         noneExports + layout + ")", "imports " + layout + ", which no loaded file exports"},
        {"chime", "SharedChime", "master.zel holds SharedChime as a sound without exporting it",
         noneExports + chime + ")", "imports " + chime + ", which no loaded file exports"},
        {"helper", "PartWheel", "only ./parts.zel, a file this script loads, exports PartWheel",
         "1 of the labels it imports (PartWheel) read as null: only files it loads itself export them",
         "imports PartWheel, which read as null: only files helper.zel loads itself export it, and a file's imports "
         "are bound before the files it loads are loaded"},
        {"empty", "NULL",
         "playback makes a create message's object from the parameter block it names, and NULL names none", "",
         "is NULL"},
    };
    for (const auto& c : cases)
        std::ofstream(zel / (std::string(c.level) + ".rhu"))
            << "NoCompression\n"
            << clock
            << "EventScript Intro 0 0\nEvent Make 0.2 CCineCreateMessage { CEmbeddedFillData* pCreateMe = " << c.label
            << " }\n"
            << (std::string(c.level) == "helper" ? "LoadZel ./parts.zel\n" : "");
    const std::string convert = "cd '" + zel.string() + "' && " + MG_WEXLORN;
    RunResult together = Execute(convert);
    ASSERT_EQ(together.exitCode, 0) << together.output;
    EXPECT_NE(together.output.find("wexlorn: " + std::to_string(std::size(cases)) + " warnings"), std::string::npos)
        << together.output;
    size_t stops = 0;
    for (size_t at = 0; (at = together.output.find("; the pointer stays null, and playback stops the game at this "
                                                   "event (\"Playback doesn't know what to create!\")\n",
                                                   at)) != std::string::npos;
         ++at)
        ++stops;
    EXPECT_EQ(stops, std::size(cases)) << together.output;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_NE(together.output.find("/zel/" + std::string(c.level) +
                                       ".rhu(6) : warning : event Make: CEmbeddedFillData* pCreateMe = " + c.label +
                                       ": " + c.converterSays),
                  std::string::npos)
            << together.output;
        RunResult run =
            Execute("timeout -s KILL 300 " + Host() + " --headless --frames 30 --frame-time 0.02 " + c.level + ".zel");
        EXPECT_EQ(run.exitCode, 3) << run.output;
        if (c.loadSays.empty())
            EXPECT_EQ(run.output.find("labels it imports"), std::string::npos) << run.output;
        else
            EXPECT_NE(run.output.find(std::string(c.level) + ".zel: " + c.loadSays), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Playback doesn't know what to create! Event script CRecordedScript Intro in " +
                                  std::string(c.level) + ".zel, message 0 at 0.2 s: its pCreateMe " + c.eventSays +
                                  " [FATAL ERROR]"),
                  std::string::npos)
            << run.output;
    }
    // The load record names the helper file as the pack does, without the "./".
    std::ifstream helperFile(zel / "helper.zel", std::ios::binary);
    const std::string helper((std::istreambuf_iterator<char>(helperFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(helper.find(std::string("parts.zel\0", 10)), std::string::npos);
    EXPECT_EQ(helper.find("./parts.zel"), std::string::npos);

    const std::string unheard =
        "sound.zel asks for sound " + chime + ", which no loaded file holds: it plays nothing\n";
    const std::string play = "timeout -s KILL 300 " + Host() + " --headless --frames 30 --frame-time 0.02 sound.zel";
    RunResult heard = Execute(play);
    EXPECT_EQ(heard.exitCode, 0) << heard.output;
    EXPECT_EQ(heard.output.find("asks for sound"), std::string::npos) << heard.output;
    // The master file alone, without its sound.
    std::ofstream(zel / "master.rhu") << masterLayout;
    fs::create_directories(root / "aside");
    for (const char* level : {"typo", "layout", "chime", "helper", "empty", "sound"})
        fs::rename(zel / (std::string(level) + ".rhu"), root / "aside" / (std::string(level) + ".rhu"));
    ASSERT_EQ(Execute(convert).exitCode, 0);
    RunResult silent = Execute(play);
    EXPECT_EQ(silent.exitCode, 0) << silent.output;
    EXPECT_NE(silent.output.find(unheard), std::string::npos) << silent.output;
    EXPECT_EQ(silent.output.find("asks for sound"), silent.output.rfind("asks for sound")) << silent.output;
    // Converting the level again says where it names the sound.
    fs::rename(root / "aside" / "sound.rhu", zel / "sound.rhu");
    RunResult again = Execute(convert);
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("/zel/sound.rhu(6) : warning : id SoundEffect = SharedChime: "), std::string::npos)
        << again.output;
}

} // namespace

// The demo opens with its video: a frame of it is on the screen half a second in, matching the
// frame FFmpeg decodes there; when the video ends the player requests the menu level, which is
// on the screen at two seconds.
TEST_F(HostRun, TheDemoOpensWithItsVideoAndGoesOnToTheMenu)
{
    for (const auto& entry : fs::directory_iterator(MG_DATA_SOURCE_DIR))
        if (entry.path().extension() == ".rhu")
            fs::copy_file(entry.path(), root / "zel" / entry.path().filename());
    fs::copy_file(fs::path(MG_DATA_SOURCE_DIR) / "render.cfg", root / "render.cfg");
    const std::string zel = (root / "zel").string();
    ASSERT_EQ(Execute(std::string(MG_PYTHON) + " " + MG_DATA_SOURCE_DIR + "/../scripts/demo_art.py " + zel).exitCode,
              0);
    ASSERT_EQ(Execute(std::string(MG_PYTHON) + " " + MG_DATA_SOURCE_DIR + "/demo_menu.py " + zel).exitCode, 0);
    ASSERT_EQ(Execute(std::string(MG_PYTHON) + " " + MG_DATA_SOURCE_DIR + "/fields_art.py " + zel).exitCode, 0);
    RunResult convert = Execute("cd '" + zel + "' && " + MG_WEXLORN);
    ASSERT_EQ(convert.exitCode, 0) << convert.output;
    RunResult video = Execute(std::string("bash ") + MG_DATA_SOURCE_DIR + "/demo_video.sh " + zel);
    ASSERT_EQ(video.exitCode, 0) << video.output;

    const fs::path shot = root / "PCX_Cap_000000.tga";
    RunResult during =
        Execute(Host() + " --headless --frames 31 --frame-time 0.016666667 --screenshot-frame 31 intro.zel");
    EXPECT_EQ(during.exitCode, 0) << during.output;
    ASSERT_TRUE(fs::exists(shot)) << during.output;
    RunResult match = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/compat/dshow/video_oracle.py match " +
                              zel + "/intro.avi " + shot.string());
    int best = -1;
    float err = 0, p99 = 0, next = 0;
    ASSERT_EQ(std::sscanf(match.output.c_str(), "best=%d err=%f p99=%f next=%f", &best, &err, &p99, &next), 4)
        << match.output;
    EXPECT_EQ(best, 15) << "video frames come every other game frame from the first: frame 31 shows the 16th";
    // The fractal's fine detail loses most to the filtered draw over the screen.
    EXPECT_LT(err, 8.0f) << match.output;
    EXPECT_GT(next, 2 * err) << match.output;

    fs::remove(shot);
    RunResult after =
        Execute(Host() + " --headless --frames 120 --frame-time 0.016666667 --screenshot-frame 120 intro.zel");
    EXPECT_EQ(after.exitCode, 0) << after.output;
    ASSERT_TRUE(fs::exists(shot)) << after.output;
    RunResult pixels = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/compat/d3d9/tga_pixels.py " +
                               shot.string() + " 5,5 200,100");
    EXPECT_EQ(pixels.output, "640 480\n5,5=182040\n200,100=FFFFFF\n") << "the menu level: " << after.output;
}

// A typed key cancels the opening video: the player hears it through the level's input device,
// stops, and the menu level loads in the frames after the key, long before the video's end.
TEST_F(HostRun, ATypedKeyCancelsTheVideoAndTheMenuFollows)
{
    ConvertDemo();
    const std::string zel = (root / "zel").string();
    RunResult video = Execute(std::string("bash ") + MG_DATA_SOURCE_DIR + "/demo_video.sh " + zel);
    ASSERT_EQ(video.exitCode, 0) << video.output;
    const fs::path script = root / "cancel.input";
    std::ofstream(script) << "frame 10 text x\n";
    auto loads = [](const std::string& output) {
        int count = 0;
        for (size_t at = output.find("Load complete"); at != std::string::npos;
             at = output.find("Load complete", at + 1))
            ++count;
        return count;
    };
    // Up to the key the video plays; by frame 12 the menu has loaded.
    RunResult before = Execute(Host() + " --headless --frames 10 --frame-time 0.016666667 --input-script " +
                               script.string() + " intro.zel");
    EXPECT_EQ(before.exitCode, 0) << before.output;
    EXPECT_EQ(loads(before.output), 1) << before.output;
    const fs::path shot = root / "PCX_Cap_000000.tga";
    RunResult after = Execute(Host() + " --headless --frames 12 --frame-time 0.016666667 --screenshot-frame 12 " +
                              "--input-script " + script.string() + " intro.zel");
    EXPECT_EQ(after.exitCode, 0) << after.output;
    EXPECT_EQ(loads(after.output), 2) << after.output;
    ASSERT_TRUE(fs::exists(shot)) << after.output;
    RunResult pixels = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/compat/d3d9/tga_pixels.py " +
                               shot.string() + " 5,5 200,100");
    EXPECT_EQ(pixels.output, "640 480\n5,5=182040\n200,100=FFFFFF\n") << "the menu level: " << after.output;
}

// The demo's cinematic level: its recorded script starts on load and slides the block from the
// middle to the left (at 0.5 s) and the right (1 s), then plays its second pass timed from the
// end of the first (left at 1.5 s). Screenshots show the block's stone tower where it stands.
TEST_F(HostRun, TheCinemaLevelsRecordedScriptSlidesTheBlockTwice)
{
    ConvertDemo();
    const fs::path shot = root / "PCX_Cap_000000.tga";
    const std::string background = "182040";
    const struct {
        int frame;
        const char* stands; // left, middle or right
    } cases[] = {{20, "middle"}, {45, "left"}, {75, "right"}, {105, "left"}};
    for (const auto& c : cases) {
        fs::remove(shot);
        const std::string n = std::to_string(c.frame);
        RunResult run = Execute(Host() + " --headless --frames " + n + " --frame-time 0.016666667 --screenshot-frame " +
                                n + " --camera 0,-70,10 --look-at 0,0,10 cinema.zel");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        RunResult pixels = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/compat/d3d9/tga_pixels.py " +
                                   shot.string() + " 230,220 330,220 430,220");
        std::istringstream lines(pixels.output);
        std::string size, left, middle, right;
        lines >> size >> size >> left >> middle >> right;
        const std::string where = std::string(c.stands);
        EXPECT_EQ(left.substr(8) != background, where == "left") << "frame " << n << ": " << pixels.output;
        EXPECT_EQ(middle.substr(8) != background, where == "middle") << "frame " << n << ": " << pixels.output;
        EXPECT_EQ(right.substr(8) != background, where == "right") << "frame " << n << ": " << pixels.output;
    }
}

// The demo's figure level: the converted skeleton stands lit by its level's light (a mesh
// without light draws black) and swings its arms, so frames 1 and 40 differ where they pass.
TEST_F(HostRun, TheFigureLevelShowsTheLitFigureSwingingItsArms)
{
    ConvertDemo();
    const fs::path shot = root / "PCX_Cap_000000.tga";
    auto pixels = [&](int frame) {
        fs::remove(shot);
        const std::string n = std::to_string(frame);
        RunResult run = Execute(Host() + " --headless --frames " + n + " --frame-time 0.016666667 --screenshot-frame " +
                                n + " --camera 0,-5,1.2 --look-at 0,0,1 figure.zel");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/compat/d3d9/tga_pixels.py " + shot.string() +
                       " 320,280 250,145 392,145 215,320")
            .output;
    };
    const std::string first = pixels(1), later = pixels(40);
    // The torso, lit by the sun over the viewer's shoulder and by the sparks' point light (the sun
    // alone gives A06E37: the lamp adds its green and blue); one arm at 250,145 in frame 1 and
    // swung out of it by frame 40, the other swung into 392,145; the dark blue clear colour where
    // no arm is. The level's particle system has thrown its sparks past 215,320 by frame 40.
    EXPECT_EQ(first, "640 480\n320,280=A08E3B\n250,145=D09844\n392,145=182040\n215,320=182040\n");
    EXPECT_EQ(later, "640 480\n320,280=A08E3B\n250,145=182040\n392,145=AC7137\n215,320=FFFFFF\n");
}

// Under Scroll Lock with the debug keys allowed, Ctrl+F2 shows the performance report over the
// game (here the menu, whose level has the input device the keys come through): its two lines
// of figures top left and, below them, the frame rate and frame time bars, each 200 pixels long.
TEST_F(HostRun, CtrlF2ShowsThePerformanceReportOverTheGame)
{
    ConvertDemo();
    std::ofstream(root / "render.cfg", std::ios::app) << "scrolllock:\n";
    const fs::path script = root / "perf.input";
    std::ofstream(script) << "frame 2 scrolllock on\nframe 3 down LCONTROL F2\nframe 4 up LCONTROL F2\n";
    const fs::path shot = root / "PCX_Cap_000000.tga";
    // Points along the report's first line, then one on each bar, right of the menu's own text.
    std::string points;
    for (int x = 9; x < 120; x += 2)
        points += " " + std::to_string(x) + ",12";
    points += " 150,44 150,56";
    auto frame = [&](const std::string& keys) {
        fs::remove(shot);
        RunResult run = Execute(Host() + " --headless --frames 12 --frame-time 0.033333333 --screenshot-frame 12" +
                                keys + " mainmenu.zel");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        RunResult pixels = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/compat/d3d9/tga_pixels.py " +
                                   shot.string() + points);
        std::istringstream lines(pixels.output);
        std::vector<std::string> colours;
        for (std::string line; std::getline(lines, line);)
            if (line.find('=') != std::string::npos)
                colours.push_back(line.substr(line.find('=') + 1));
        return colours;
    };
    const std::vector<std::string> plain = frame(""), shown = frame(" --input-script " + script.string());
    ASSERT_EQ(plain.size(), shown.size());
    ASSERT_GE(shown.size(), 2u);
    const size_t bars = shown.size() - 2;
    int text = 0;
    for (size_t i = 0; i < bars; ++i)
        text += plain[i] != shown[i];
    EXPECT_GT(text, 5) << "the report's figures";
    EXPECT_NE(shown[bars], plain[bars]) << "the frame rate bar";
    EXPECT_NE(shown[bars + 1], plain[bars + 1]) << "the frame time bar";
}

// The demo's fog-of-war level as the main command shows it: by frame 90 the walker stands on the
// ground in the middle of what it uncovered, drawn in front of the hills behind it; the ground it
// never saw stays dark and the clear colour shows round the map.
TEST_F(HostRun, TheFogLevelShowsTheWalkerInTheGroundItUncovered)
{
    ConvertDemo();
    const fs::path shot = root / "PCX_Cap_000000.tga";
    RunResult run = Execute(Host() + " --headless --frames 90 --frame-time 0.033333 --screenshot-frame 90" +
                            " --camera 12,-4,34 --look-at 12,12,0 fogwalk.zel");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(fs::exists(shot)) << run.output;
    RunResult pixels = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/compat/d3d9/tga_pixels.py " +
                               shot.string() + " 334,230 335,240 310,235 200,180 540,100");
    unsigned walker[2] = {}, seen = 0, unseen = 0, clear = 0;
    ASSERT_EQ(std::sscanf(pixels.output.c_str(), "640 480\n334,230=%x\n335,240=%x\n310,235=%x\n200,180=%x\n540,100=%x",
                          &walker[0], &walker[1], &seen, &unseen, &clear),
              5)
        << pixels.output;
    auto r = [](unsigned c) { return int(c >> 16 & 0xFF); };
    auto g = [](unsigned c) { return int(c >> 8 & 0xFF); };
    auto b = [](unsigned c) { return int(c & 0xFF); };
    // The post's stone is red; the sand round it bright, the never-seen ground nearly black.
    for (unsigned c : walker)
        EXPECT_TRUE(r(c) > 150 && g(c) < r(c) / 2 && b(c) < r(c) / 2) << pixels.output;
    EXPECT_TRUE(r(seen) > 150 && g(seen) > 150) << pixels.output;
    EXPECT_LT(r(unseen) + g(unseen) + b(unseen), 120) << pixels.output;
    EXPECT_EQ(clear, 0x182040u) << pixels.output;
}

// The demo's effects level from above the map's near edge: by frame 60 the fountain's sparks
// glow white, the embers' ribbons are blue, the scorch decal lies dark red on the ground and
// the puddle decal green, and the beam's band runs white to magenta across them. The same level
// with its particle and emitter definitions stored unlisted, as files may store them, plays the
// same picture to the pixel.
TEST_F(HostRun, TheEffectsLevelShowsParticlesTrailsDecalsAndABeam)
{
    ConvertDemo();
    const fs::path shot = root / "PCX_Cap_000000.tga";
    const auto play = [&](const std::string& level) {
        return Execute(Host() + " --headless --frames 60 --frame-time 0.033333 --screenshot-frame 60" +
                       " --camera 12,-6,16 --look-at 12,11,0 " + level);
    };
    RunResult unlist = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/engine/zel/unlist.py " +
                               (root / "zel" / "effects.zel").string() + " " +
                               (root / "zel" / "unlisted.zel").string() + " ParticleDef EmitterDef");
    ASSERT_EQ(unlist.exitCode, 0) << unlist.output;
    RunResult run = play("unlisted.zel");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Editable:"), std::string::npos) << run.output;
    ASSERT_TRUE(fs::exists(shot)) << run.output;
    fs::rename(shot, root / "unlisted.tga");
    run = play("effects.zel");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(fs::exists(shot)) << run.output;
    std::ifstream listedShot(shot, std::ios::binary), unlistedShot(root / "unlisted.tga", std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(listedShot), std::istreambuf_iterator<char>()) ==
                std::string(std::istreambuf_iterator<char>(unlistedShot), std::istreambuf_iterator<char>()))
        << "the level with its definitions unlisted plays another picture";
    RunResult pixels = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/compat/d3d9/tga_pixels.py " +
                               shot.string() + " 435,180 247,185 120,250 400,120 210,272");
    unsigned spark = 0, ribbon = 0, scorch = 0, puddle = 0, beam = 0;
    ASSERT_EQ(std::sscanf(pixels.output.c_str(), "640 480\n435,180=%x\n247,185=%x\n120,250=%x\n400,120=%x\n210,272=%x",
                          &spark, &ribbon, &scorch, &puddle, &beam),
              5)
        << pixels.output;
    auto r = [](unsigned c) { return int(c >> 16 & 0xFF); };
    auto g = [](unsigned c) { return int(c >> 8 & 0xFF); };
    auto b = [](unsigned c) { return int(c & 0xFF); };
    EXPECT_TRUE(r(spark) > 230 && g(spark) > 230) << pixels.output;
    EXPECT_TRUE(b(ribbon) > 200 && r(ribbon) < 100) << pixels.output;
    EXPECT_TRUE(r(scorch) > 50 && g(scorch) < 30 && b(scorch) < 30) << pixels.output;
    EXPECT_TRUE(g(puddle) > 2 * r(puddle) && g(puddle) > b(puddle)) << pixels.output;
    EXPECT_TRUE(r(beam) > 230 && b(beam) > 230 && g(beam) < r(beam)) << pixels.output;
}

// The demo's weather level as the main command shows it at frame 60: the dark blue clear above
// the hills, the grey smoke over the chimney, the green slope in front, pale rain streaks over
// the clear to the right of the map (beyond its west edge: the camera looks south), the midges'
// saturated yellow glow at the chimney's foot, and the far hills greyed by the level's mist.
TEST_F(HostRun, TheWeatherLevelShowsSmokeRainAndMidgesOverTheHills)
{
    ConvertDemo();
    const fs::path shot = root / "PCX_Cap_000000.tga";
    RunResult run = Execute(Host() + " --headless --frames 60 --frame-time 0.033333 --screenshot-frame 60" +
                            " --camera 12,-6,9 --look-at 12,12,2 weather.zel");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(fs::exists(shot)) << run.output;
    // Fixed points, then two areas sampled every other pixel: the rain's and the midges'.
    std::string points = " 540,100 320,50 290,200 310,220 340,420";
    for (int y = 300; y < 420; y += 2)
        for (int x = 560; x < 640; x += 2)
            points += " " + std::to_string(x) + "," + std::to_string(y);
    for (int y = 256; y < 290; y += 2)
        for (int x = 320; x < 380; x += 2)
            points += " " + std::to_string(x) + "," + std::to_string(y);
    RunResult pixels =
        Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/compat/d3d9/tga_pixels.py " + shot.string() + points);
    ASSERT_EQ(pixels.exitCode, 0) << pixels.output;
    std::istringstream lines(pixels.output);
    std::string size;
    std::getline(lines, size);
    EXPECT_EQ(size, "640 480");
    std::vector<unsigned> colours;
    std::vector<std::pair<int, int>> at;
    for (std::string line; std::getline(lines, line);) {
        int x = 0, y = 0;
        unsigned c = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d=%x", &x, &y, &c), 3) << line;
        at.emplace_back(x, y);
        colours.push_back(c);
    }
    ASSERT_GE(colours.size(), 5u);
    auto r = [](unsigned c) { return int(c >> 16 & 0xFF); };
    auto g = [](unsigned c) { return int(c >> 8 & 0xFF); };
    auto b = [](unsigned c) { return int(c & 0xFF); };
    EXPECT_EQ(colours[0], 0x182040u);
    EXPECT_EQ(colours[1], 0x182040u);
    for (int i : {2, 3}) // smoke: grey, a touch of blue at most
        EXPECT_TRUE(r(colours[i]) > 120 && std::abs(r(colours[i]) - g(colours[i])) < 8 &&
                    b(colours[i]) >= r(colours[i]) - 8)
            << std::hex << colours[i];
    EXPECT_TRUE(g(colours[4]) > r(colours[4]) && g(colours[4]) > b(colours[4])) << std::hex << colours[4];
    int rain = 0, midges = 0;
    for (size_t i = 5; i < colours.size(); ++i) {
        const unsigned c = colours[i];
        if (at[i].first >= 560)
            rain += r(c) > 200 && g(c) > 200 && b(c) > 200;
        else
            midges += r(c) == 255 && g(c) == 255 && b(c) < 230;
    }
    EXPECT_GE(rain, 3) << "rain streaks over the clear";
    EXPECT_GE(midges, 3) << "the midges' glow";

    // The level's mist (150, 160, 180 from 8 to 30 units): most of the far hills' ground takes
    // its colour, none of the near slope's does.
    auto misty = [&](int x0, int y0, int x1, int y1, int& ground) {
        std::string band;
        for (int y = y0; y < y1; y += 8)
            for (int x = x0; x < x1; x += 8)
                band += " " + std::to_string(x) + "," + std::to_string(y);
        RunResult sampled =
            Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/compat/d3d9/tga_pixels.py " + shot.string() + band);
        std::istringstream rows(sampled.output);
        std::string line;
        std::getline(rows, line);
        int count = 0;
        ground = 0;
        while (std::getline(rows, line)) {
            unsigned c = 0;
            int x = 0, y = 0;
            if (std::sscanf(line.c_str(), "%d,%d=%x", &x, &y, &c) != 3 || c == 0x182040u)
                continue;
            ++ground;
            count += std::abs(r(c) - 150) <= 30 && std::abs(g(c) - 160) <= 30 && std::abs(b(c) - 180) <= 30;
        }
        return count;
    };
    int far = 0, near = 0;
    const int farMisty = misty(160, 120, 520, 200, far);
    EXPECT_GE(2 * farMisty, far) << "the far hills in the mist's colour";
    EXPECT_EQ(misty(240, 380, 490, 470, near), 0) << "the near slope clear of it";
    EXPECT_GT(near, 100);
}

// Small levels of tests/end_to_end/scene_check.py (its independent LightWave writer and its
// own camera): written into the data folder, converted there by wexlorn.
class SceneRun : public HostRun {
protected:
    void Make(const std::string& kind)
    {
        fs::copy_file(fs::path(MG_DATA_SOURCE_DIR) / "render.cfg", root / "render.cfg");
        RunResult made = Execute(Scene() + kind + " " + (root / "zel").string());
        ASSERT_EQ(made.exitCode, 0) << made.output;
        RunResult convert = Execute("cd '" + (root / "zel").string() + "' && " + MG_WEXLORN);
        ASSERT_EQ(convert.exitCode, 0) << convert.output;
    }
    // The host's screenshot of frame 3 of a level.
    fs::path Shoot(const std::string& options)
    {
        const fs::path shot = root / "PCX_Cap_000000.tga";
        fs::remove(shot);
        RunResult run = Execute(Host() + " --headless --frames 3 --frame-time 0.02 --screenshot-frame 3 " + options);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(fs::exists(shot)) << run.output;
        return shot;
    }
    static std::string Scene() { return std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/end_to_end/scene_check.py "; }
};

// A box whose six faces have six colours and a square painted with an "F", modelled with their
// faces turned outwards by the LightWave rule and converted with the default axes, seen from
// above a corner: through --camera and --look-at, and through a camera object the level places.
// Where a true camera (east to the right when looking north) puts them, the three faces turned
// to the eye show their colours and the "F" reads as painted, not mirrored.
TEST_F(SceneRun, TheViewShowsTheFacesTurnedToTheEyeAndNoMirrorImage)
{
    Make("view");
    if (HasFatalFailure())
        return;
    const struct {
        const char* options;
        const char* eye;
        const char* target;
    } views[] = {{"--camera 22,-24,18 --look-at 5,0,4 view.zel", "22,-24,18", "5,0,4"},
                 {"placed.zel", "-20,-22,16", "0,0,0"}};
    for (const auto& v : views) {
        const fs::path shot = Shoot(v.options);
        RunResult check = Execute(Scene() + "check-view " + shot.string() + " " + v.eye + " " + v.target + " 60");
        EXPECT_EQ(check.exitCode, 0) << v.options << "\n" << check.output;
    }
}

// A point light 3 units over a floor lights the floor under it and less and less away from it,
// in the shaders and in the fixed-function path, once the level switches the renderer's point
// lights on (engine flag 8, through a GRendererConfigurator); without the switch it lights
// nothing.
TEST_F(SceneRun, APointLightLightsWhatIsNearItOnceTheLevelSwitchesPointLightsOn)
{
    Make("light");
    if (HasFatalFailure())
        return;
    const std::string view = " 0,-40,40 0,0,0 60 ";
    // Under the light, 6 units from its foot, and two far corners of the floor.
    const std::string points = "-10,-10,0 -4,-10,0 10,10,0 15,-15,0";
    for (const char* settings : {"shaders:\n", "noshaders:\n"}) {
        std::ofstream(root / "render.cfg") << "width: 640\nheight: 480\nbpp: 32\nwindowed:\n" << settings;
        for (const char* level : {"lamp.zel", "dark.zel"}) {
            const fs::path shot = Shoot(std::string("--camera 0,-40,40 --look-at 0,0,0 ") + level);
            RunResult grey = Execute(Scene() + "grey " + shot.string() + view + points);
            int under = -1, near = -1, far[2] = {-1, -1};
            ASSERT_EQ(std::sscanf(grey.output.c_str(), "%d %d %d %d", &under, &near, &far[0], &far[1]), 4)
                << grey.output;
            const std::string where = std::string(level) + (settings[0] == 's' ? " with shaders" : " fixed-function");
            if (std::string(level) == "lamp.zel") {
                EXPECT_GT(under, 60) << where;
                EXPECT_GT(under, near + 30) << where;
                EXPECT_GT(near, far[0]) << where;
            } else {
                EXPECT_EQ(under, 0) << where;
            }
            EXPECT_EQ(far[0] + far[1], 0) << where;
        }
    }
}

// A floor with a corner at the world's origin, under a sun straight overhead, looks the same
// with the point-light switch on and off, in the shaders (the default settings) and in the
// fixed-function path: the point slots of a light set that holds no light sit at the origin
// too, and a vertex there must not lose its light. A point light 10 units over the floor's
// middle, set up as the reference says, adds 3 to 7 % of its colour under it; with Attenuate
// (1, 0, 0.01) half of it, a pool far brighter than the corners.
TEST_F(SceneRun, AFloorAtTheOriginKeepsItsLightWithPointLightsOnAndTakesTheirPool)
{
    Make("origin");
    if (HasFatalFailure())
        return;
    const std::string view = " 20,-20,50 20,20,0 60 ";
    // Under the light, beside the origin, and near the three other corners.
    const std::string points = "20,20,0 1,1,0 39,39,0 1,39,0 39,1,0";
    struct Level {
        const char* name;
        int minAdded, maxAdded; // what the light adds under it, over the sun's 100
    };
    const Level levels[] = {{"sun.zel", 0, 0}, {"switched.zel", 0, 0}, {"pool.zel", 8, 18}, {"bright.zel", 100, 155}};
    // The default settings use the shaders.
    for (const char* settings : {"", "noshaders:\n"}) {
        std::ofstream(root / "render.cfg") << "width: 640\nheight: 480\nbpp: 32\nwindowed:\n" << settings;
        for (const Level& level : levels) {
            const fs::path shot = Shoot(std::string("--camera 20,-20,50 --look-at 20,20,0 ") + level.name);
            RunResult grey = Execute(Scene() + "grey " + shot.string() + view + points);
            int under = -1, corners[4] = {-1, -1, -1, -1};
            ASSERT_EQ(std::sscanf(grey.output.c_str(), "%d %d %d %d %d", &under, &corners[0], &corners[1], &corners[2],
                                  &corners[3]),
                      5)
                << grey.output;
            const std::string where = std::string(level.name) + (settings[0] ? " fixed-function" : " with shaders");
            for (int corner : corners) {
                EXPECT_GE(corner, 99) << where << ": " << grey.output;
                EXPECT_LE(corner, level.maxAdded ? 115 : 101) << where << ": " << grey.output;
            }
            EXPECT_GE(under - 100, level.minAdded) << where << ": " << grey.output;
            EXPECT_LE(under - 100, level.maxAdded + 1) << where << ": " << grey.output;
        }
    }
}

// A level whose only sound is an ambient area places no camera: the host's own camera stands
// where --camera puts it, so the area's hum plays when that is inside the area (the default
// camera, 50,-60,80) and not when it is east of it.
TEST_F(SceneRun, AnAmbientAreaPlaysWhereTheHostsCameraStands)
{
    Make("ambient");
    if (HasFatalFailure())
        return;
    const std::string oracle = std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/compat/dsound/wav_oracle.py ";
    const struct {
        const char* camera;
        bool heard;
    } cases[] = {{"", true}, {"--camera 150,-60,80 --look-at 150,60,0 ", false}};
    for (const auto& c : cases) {
        const fs::path wav = root / "ambient.wav";
        RunResult run = Execute(Host() + " --headless --frames 10 --frame-time 0.033333 " + c.camera + "--audio-out " +
                                wav.string() + " ambient.zel");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        RunResult peak = Execute(oracle + "peak " + wav.string() + " 0 14000");
        EXPECT_EQ(std::atoi(peak.output.c_str()) > 4000, c.heard) << c.camera << peak.output;
    }
}

// The fields level at one frame: the pixels sampled every fourth pixel over a box, counted by
// a colour test.
class FieldsRun : public HostRun {
protected:
    int CountIn(const fs::path& shot, int x0, int y0, int x1, int y1, bool (*test)(int r, int g, int b))
    {
        std::string points;
        for (int y = y0; y < y1; y += 4)
            for (int x = x0; x < x1; x += 4)
                points += " " + std::to_string(x) + "," + std::to_string(y);
        RunResult pixels = Execute(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/compat/d3d9/tga_pixels.py " +
                                   shot.string() + points);
        EXPECT_EQ(pixels.exitCode, 0) << pixels.output;
        std::istringstream lines(pixels.output);
        std::string line;
        std::getline(lines, line);
        int n = 0;
        while (std::getline(lines, line)) {
            int x = 0, y = 0;
            unsigned c = 0;
            if (std::sscanf(line.c_str(), "%d,%d=%x", &x, &y, &c) == 3)
                n += test(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF));
        }
        return n;
    }
    fs::path Shoot(const std::string& camera, const std::string& lookAt, int frame)
    {
        const fs::path shot = root / "PCX_Cap_000000.tga";
        fs::remove(shot);
        const std::string f = std::to_string(frame);
        RunResult run = Execute(Host() + " --headless --frames " + f + " --frame-time 0.033333 --screenshot-frame " +
                                f + " --camera " + camera + " --look-at " + lookAt + " fields.zel");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(fs::exists(shot)) << run.output;
        return shot;
    }
    // The ground's colours are greens, olives, sand and grey: none is this orange or red.
    static bool Leaf(int r, int g, int b) { return r > 180 && g < 130 && b < 60; }
    static bool Brick(int r, int g, int b) { return r > 100 && g < 100 && b < 90; }
    static bool Mote(int r, int g, int b) { return r > 200 && g > 220 && b > 220; }
};

// As the main command shows it at frame 60, the camera looking south: orange leaves draped over
// the valley in the west, on the right; the red stones at the back; the pale motes over the
// grass in the east, on the left.
TEST_F(FieldsRun, TheFieldsLevelShowsLeavesStonesAndMotes)
{
    ConvertDemo();
    const fs::path shot = Shoot("12,-6,16", "12,11,0", 60);
    EXPECT_GE(CountIn(shot, 330, 160, 510, 280, Leaf), 20) << "leaves";
    EXPECT_GE(CountIn(shot, 220, 120, 370, 200, Brick), 20) << "stones";
    EXPECT_GE(CountIn(shot, 0, 140, 240, 280, Mote), 20) << "motes";
}

// Seen from inside the leaf field, looking away from its centre: the leaves in front still
// show, though the field's centre is out of the view to the right.
TEST_F(FieldsRun, LeavesShowWhileTheFieldsCentreIsOutOfView)
{
    ConvertDemo();
    const fs::path shot = Shoot("9,9,3", "11,13,0", 30);
    EXPECT_GE(CountIn(shot, 390, 300, 640, 410, Leaf), 20);
}

// The demo's network levels on two machines (network namespaces the test makes): the host
// waits, the other finds it by broadcast, and each moves the other's block five times.
TEST_F(HostRun, TwoHostsOnTwoMachinesPlayTheNetworkLevelsTogether)
{
    TwoMachines machines;
    MG_REQUIRE_TWO_MACHINES(machines);
    for (const char* script : {"master.rhu", "nethost.rhu", "netjoin.rhu"})
        fs::copy_file(fs::path(MG_DATA_SOURCE_DIR) / script, root / "zel" / script);
    const std::string zel = (root / "zel").string();
    for (const char* maker : {"/../scripts/demo_art.py ", "/demo_menu.py "}) {
        RunResult made = Execute(std::string(MG_PYTHON) + " " + MG_DATA_SOURCE_DIR + maker + zel);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    RunResult convert = Execute("cd '" + zel + "' && " + MG_WEXLORN);
    ASSERT_EQ(convert.exitCode, 0) << convert.output;

    const std::string logs[2] = {(root / "host.log").string(), (root / "join.log").string()};
    // The game ends by itself once both sides moved each other five times, however many frames
    // that takes on this machine; the frame count only bounds a game that never connects.
    const std::string run = " timeout 180 " + Host() + " --headless --frames 100000 ";
    RunResult both = Execute(machines.On(0, run + "nethost.zel >" + logs[0] + " 2>&1 & ") +
                             machines.On(1, run + "netjoin.zel >" + logs[1] + " 2>&1; wait"));
    ASSERT_EQ(both.exitCode, 0) << both.output;
    std::string said[2];
    for (int i = 0; i < 2; ++i) {
        std::ifstream in(logs[i]);
        said[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(said[0].find("hosting a game on port 2300 at 10.201.0.1"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("player 1 connected to 10.201.0.2"), std::string::npos) << said[0];
    EXPECT_NE(said[1].find("player 2 connected to 10.201.0.1"), std::string::npos) << said[1];
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(said[i].find("both players moved five times, the game ends"), std::string::npos) << said[i];
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(said[0].find("the peer moved me to " + std::to_string(20 + i) + ",0,0"), std::string::npos)
            << said[0];
        EXPECT_NE(said[1].find("the peer moved me to " + std::to_string(10 + i) + ",0,0"), std::string::npos)
            << said[1];
    }
}
