// "Restart level" and the saves of a run, on the editor page's example game driven through the
// real host with an input script: squares placed by a layout script that includes two others, each
// with blocks of one label in the branches of Ifdef, Elif and Else. After each run the scripts
// convert again, and the level converted shows the squares where the host showed them at the last
// save; the branches not converted stay as they were, byte for byte.
#include "EditorPageGame.h"
#include "../support/HostGame.h"
#include "../support/RunCommand.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using RunResult = mgtest::CommandResult;

RunResult Execute(const std::string& command) { return mgtest::RunCommand(command + " 2>&1"); }

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A square of the level: its label (empty for one placed in the editor) and where it stands.
struct Square {
    std::string label;
    int x, y;
};

bool operator==(const Square& a, const Square& b) { return a.label == b.label && a.x == b.x && a.y == b.y; }

std::string SquareBlock(const Square& square)
{
    return "LayoutParams " + square.label +
           " GDemoCursor\n{\n\tCRendResource *pResource = WhiteSquare;\n"
           "\tfloat Locator.Position.X = " +
           std::to_string(square.x) + ".0;\n\tfloat Locator.Position.Y = " + std::to_string(square.y) +
           ".0;\n\tint Locator.Viewports = 7;\n}\n";
}

// The level's scripts: the layout script and the two it includes. Only the Else branches are
// converted (neither CONSOLEBUILD nor PS2 is defined); the other branches hold blocks of the same
// labels elsewhere.
const char* const kLevelSquares = "#include <walkleft.rhi>\n#include <walkright.rhi>\n\n"
                                  "Ifdef CONSOLEBUILD\n@L1:120,120@Elif PS2\n@L1:180,120@Else\n@L1:60,60@Endif\n"
                                  "@L2:180,60@\n"
                                  "Ifdef CONSOLEBUILD\n@L3:60,180@@Console:120,240@Else\n@L3:300,180@Endif\n";
const char* const kLeftSquares = "Ifdef CONSOLEBUILD\n@A1:120,420@Else\n@A1:60,420@Endif\n@A2:120,360@\n";
const char* const kRightSquares =
    "@B1:300,420@\nIfdef CONSOLEBUILD\n@B2:240,120@Elif PS2\n@B2:240,180@Else\n@B2:240,240@Endif\n";

// "@L1:60,60@" becomes the block of the square L1 at 60,60.
std::string WithBlocks(std::string text)
{
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) {
        const size_t end = text.find('@', at + 1);
        Square square;
        const std::string spec = text.substr(at + 1, end - at - 1);
        square.label = spec.substr(0, spec.find(':'));
        std::sscanf(spec.c_str() + spec.find(':') + 1, "%d,%d", &square.x, &square.y);
        text.replace(at, end + 1 - at, SquareBlock(square));
    }
    return text;
}

// The parts of a script in branches not converted: from each "Ifdef" or "Elif" line to the next
// branch line.
std::string UnconvertedBranches(const std::string& script)
{
    std::string kept;
    std::istringstream lines(script);
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        const bool opens = line.rfind("Ifdef", 0) == 0 || line.rfind("Elif", 0) == 0;
        if (opens || line.rfind("Else", 0) == 0 || line.rfind("Endif", 0) == 0)
            inside = opens;
        if (inside || opens)
            kept += line + "\n";
    }
    return kept;
}

// The frames of a host's trace: for each frame, the places of the overlay's instances of the
// resource `key`, sorted.
using Places = std::vector<std::pair<float, float>>;
std::map<int, Places> TracedPlaces(const std::string& trace, const std::string& key)
{
    std::map<int, Places> frames;
    std::istringstream lines(trace);
    int frame = 0;
    for (std::string line; std::getline(lines, line);) {
        if (std::sscanf(line.c_str(), "frame %d", &frame) == 1)
            continue;
        std::istringstream words(line);
        std::string resource, word;
        words >> resource;
        float x = 0.0f, y = 0.0f;
        while (words >> word)
            if (word == "pos" && words >> word)
                std::sscanf(word.c_str(), "%f,%f", &x, &y);
        if (resource == key)
            frames[frame].emplace_back(x, y);
    }
    for (auto& [frame, places] : frames)
        std::sort(places.begin(), places.end());
    return frames;
}

// The places the trace shows for squares at the model's points: the offset of a drawn sprite
// from its point is the trace's own, learnt from the first frame of the first run.
Places PlacesOf(const std::vector<Square>& squares, float dx, float dy)
{
    Places places;
    for (const Square& square : squares)
        places.emplace_back(float(square.x) + dx, float(square.y) + dy);
    std::sort(places.begin(), places.end());
    return places;
}

std::string Shown(const Places& places)
{
    std::string text;
    for (const auto& [x, y] : places)
        text += std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y)) + " ";
    return text;
}

// What a designer does, one step at a time.
enum Op { ADD, MOVE, EDIT_X, DELETE, RESTART, SAVE, NAME };
struct Step {
    Op op;
    int square;                  // the model's index of the square acted on (MOVE, EDIT_X, DELETE, NAME)
    int x, y;                    // where to (ADD, MOVE); EDIT_X: x only
    const char* label = nullptr; // NAME: the label typed in the Label row
};

// The designer's hands: the input script of one host run, keeping the pointer's place. F2 starts
// the editor with the pointer in the middle of the 640 by 480 overlay; the main page's items:
// "Save layout" at 400,40, "Add object" at 400,90 (its list's entry at 400,140), "Edit object" at
// 400,190 and "Restart level" at 400,240, each 200 by 36; the edit page's rows from 20,40, 36
// apart, Locator.Position.X the fifth, its box 240 right of it, "Done" at 400,420.
class Hands {
public:
    void Open()
    {
        if (open)
            return;
        Line(frame, "tap F2");
        frame += 3;
        x = 320;
        y = 240;
        open = true;
    }
    void Click(int toX, int toY, int button = 1)
    {
        Line(frame, "mouse " + std::to_string(toX - x) + " " + std::to_string(toY - y) + " 0");
        Line(frame + 1, "mousedown " + std::to_string(button));
        Line(frame + 2, "mouseup " + std::to_string(button));
        x = toX;
        y = toY;
        frame += 4;
    }
    void Tap(const std::string& key)
    {
        Line(frame, "tap " + key);
        frame += 2;
    }
    // Backspaces over what the box shows, then the text.
    void Type(const std::string& text, int shown = 6)
    {
        for (int i = 0; i < shown; ++i)
            Line(frame, "char 8");
        Line(frame + 1, "text " + text);
        frame += 3;
    }
    // The page closes: a save that wrote every edit, a restart.
    void Closed() { open = false; }
    // The frame the next click's pointer move is seen in, before its press.
    int Frame() const { return frame; }
    int Frames() const { return frame + 2; }
    std::string Script() const { return script; }

private:
    void Line(int at, const std::string& what) { script += "frame " + std::to_string(at) + " " + what + "\n"; }

    std::string script;
    int frame = 3;
    int x = 320, y = 240;
    bool open = false;
};

// The level as the designer sees it, and what each step does to it; the input that does it.
class Designer {
public:
    explicit Designer(std::vector<Square> converted) : Converted(converted), Now(std::move(converted)) {}

    // The step's input, and what it leaves of the squares.
    void Do(const Step& step)
    {
        hands.Open();
        switch (step.op) {
        case ADD:
            hands.Tap("ESCAPE");
            hands.Click(500, 108);
            hands.Click(500, 158);
            hands.Click(step.x, step.y, 2);
            Now.push_back({"", step.x, step.y});
            break;
        case MOVE:
            Select(step.square);
            hands.Click(step.x, step.y, 2);
            hands.Tap("ESCAPE");
            Now[size_t(step.square)].x = step.x;
            Now[size_t(step.square)].y = step.y;
            break;
        case EDIT_X:
            Select(step.square);
            hands.Click(500, 208);
            hands.Click(100, 58 + 36 * 4);
            hands.Click(360, 58 + 36 * 4);
            hands.Type(std::to_string(step.x));
            hands.Click(500, 438);
            hands.Tap("ESCAPE");
            Now[size_t(step.square)].x = step.x;
            break;
        case NAME:
            Select(step.square);
            hands.Click(500, 208);
            hands.Click(100, 58 + 36);
            hands.Click(360, 58 + 36);
            hands.Type(step.label, 32);
            hands.Click(500, 438);
            hands.Tap("ESCAPE");
            Now[size_t(step.square)].label = step.label;
            break;
        case DELETE:
            Select(step.square);
            hands.Tap("DELETE");
            Now.erase(Now.begin() + step.square);
            break;
        case RESTART:
            hands.Click(500, 258);
            if (RestartRestarts()) {
                hands.Closed();
                Now = Converted;
                ++Restarts;
            } else {
                ++Refusals;
            }
            break;
        case SAVE:
            SaveFrames.emplace_back(hands.Frame(), Now);
            hands.Click(500, 58);
            hands.Closed();
            SavedChanged = SavedChanged || Now != LastSaved();
            Saved = Now;
            ++Saves;
            break;
        }
    }

    // Whether "Restart level" restarts, as the level shows: it does while no save of the run wrote
    // a script other than as converted. A restart where the saves wrote the scripts and then wrote
    // them back to the level as converted is not certain either way (their texts differ), and the
    // walk does not choose it.
    bool RestartRestarts() const { return !SavedChanged; }
    bool RestartCertain() const { return !SavedChanged || Saved != Converted; }

    const std::vector<Square>& Squares() const { return Now; }
    const std::vector<Square>& LastSaved() const { return Saves != 0 ? Saved : Converted; }
    const Hands& Input() const { return hands; }

    // The frame before each save's press and the squares then.
    std::vector<std::pair<int, std::vector<Square>>> SaveFrames;
    int Saves = 0, Restarts = 0, Refusals = 0;

private:
    void Select(int square)
    {
        hands.Tap("ESCAPE");
        hands.Click(Now[size_t(square)].x, Now[size_t(square)].y);
    }

    Hands hands;
    std::vector<Square> Converted, Now, Saved;
    bool SavedChanged = false;
};

class EditorRestart : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = mgtest::HostGameFolder(fs::path("tests") / "end_to_end", MG_HOST_PROGRAM);
        RunResult game = Execute(mgtest::WriteEditorPageGame(root));
        ASSERT_EQ(game.exitCode, 0) << game.output;
        std::ofstream(root / "render.cfg") << "width: 640\nheight: 480\n";
        std::ofstream(root / "zel" / "master.rhu", std::ios::app)
            << "\nTrigger VeskPointerDelete DELETE\nTrigger VeskPointerClearSelect ESCAPE\n";
        // The page's level with a "Restart level" item, its panel replaced by the squares.
        std::string level = ReadText(root / "zel" / "edlayoutparams.rhu");
        const std::string menu = "EmbeddedParams VeskMenu GVeskMainMenu\n";
        ASSERT_NE(level.find(menu), std::string::npos) << level;
        level.insert(level.find(menu),
                     "EmbeddedParams RestartItem GMenuButton : SaveItem\n{\n\tchar *pText = \"Restart "
                     "level\";\n\tid ItemId = VeskMain_RestartLevel;\n\tfloat Locator.Position.Y = "
                     "240.0;\n}\n\n");
        const std::string added = "\tembedded = AddItem;\n";
        level.insert(level.find(added) + added.size(), "\tembedded = RestartItem;\n");
        const std::string panel = "// What the editor moves";
        ASSERT_NE(level.find(panel), std::string::npos) << level;
        level = level.substr(0, level.find(panel)) + WithBlocks(kLevelSquares) + "\nTrigger VeskIt F2\n";
        std::ofstream(Script(), std::ios::binary) << level;
        std::ofstream(root / "zel" / "walkleft.rhi", std::ios::binary) << WithBlocks(kLeftSquares);
        std::ofstream(root / "zel" / "walkright.rhi", std::ios::binary) << WithBlocks(kRightSquares);
        for (const fs::path& script : Scripts())
            branches.push_back(UnconvertedBranches(ReadText(script)));
        Convert();
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path Script() const { return root / "zel" / "edlayoutparams.rhu"; }
    std::vector<fs::path> Scripts() const
    {
        return {Script(), root / "zel" / "walkleft.rhi", root / "zel" / "walkright.rhi"};
    }

    void Convert()
    {
        RunResult run = Execute("cd '" + (root / "zel").string() + "' && " + MG_WEXLORN);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    }

    // One host run of the designer's input, with a trace.
    RunResult Play(const std::string& input, int frames, const std::string& extra = " --editor")
    {
        std::ofstream(root / "edit.input") << input;
        fs::remove(root / "edit.trace");
        RunResult run =
            Execute((root / "bin" / "marlgate_host").string() + extra + " --headless --frames " +
                    std::to_string(frames) + " --frame-time 0.02 --input-script " + (root / "edit.input").string() +
                    " --trace " + (root / "edit.trace").string() + " edlayoutparams.zel");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run;
    }

    // The squares the level shows as converted, on its first frame, and the trace's key of the
    // square sprite and its offset from a square's point, learnt there from the first run.
    Places ConvertedPlaces(const std::vector<Square>& expected)
    {
        Play("", 2, "");
        const std::string trace = ReadText(root / "edit.trace");
        if (key.empty()) {
            std::istringstream lines(trace.substr(trace.find('\n') + 1));
            lines >> key;
        }
        const Places shown = TracedPlaces(trace, key)[1];
        if (!learnt && !shown.empty()) {
            const Places points = PlacesOf(expected, 0.0f, 0.0f);
            dx = shown[0].first - points[0].first;
            dy = shown[0].second - points[0].second;
            learnt = true;
        }
        return shown;
    }

    // Plays the steps on the level as converted, then checks what the run showed and said, that
    // the scripts convert again to the level of the last save, and that every branch not
    // converted is as it was. Returns the squares of the last save.
    std::vector<Square> PlayAndCheck(const std::vector<Square>& converted, const std::vector<Step>& steps,
                                     const std::string& what)
    {
        SCOPED_TRACE(what);
        EXPECT_EQ(Shown(ConvertedPlaces(converted)), Shown(PlacesOf(converted, dx, dy)));
        Designer designer(converted);
        for (const Step& step : steps)
            designer.Do(step);
        const RunResult run = Play(designer.Input().Script(), designer.Input().Frames());
        const std::map<int, Places> traced = TracedPlaces(ReadText(root / "edit.trace"), key);
        for (const auto& [frame, squares] : designer.SaveFrames) {
            const auto at = traced.find(frame);
            EXPECT_EQ(Shown(at != traced.end() ? at->second : Places()), Shown(PlacesOf(squares, dx, dy)))
                << "at the save of frame " << frame << "\n"
                << designer.Input().Script() << run.output;
        }
        // Each save writes the three scripts; the layout script's line says it once a save.
        EXPECT_EQ(Count(run.output, "Layout saved to "), size_t(3 * designer.Saves)) << run.output;
        EXPECT_EQ(Count(run.output, "edlayoutparams.rhu; the previous script is kept as "), size_t(designer.Saves))
            << run.output;
        EXPECT_EQ(Count(run.output, "Load complete"), size_t(1 + designer.Restarts)) << run.output;
        EXPECT_EQ(Count(run.output,
                        "Editor: the level is not restarted: it would be shown as converted, without what the saves of "
                        "this run wrote to "),
                  size_t(designer.Refusals))
            << run.output;
        EXPECT_EQ(Count(run.output, "not written"), 0u) << run.output;
        const std::vector<fs::path> scripts = Scripts();
        for (size_t i = 0; i < scripts.size(); ++i)
            EXPECT_EQ(UnconvertedBranches(ReadText(scripts[i])), branches[i]) << scripts[i];
        Convert();
        EXPECT_EQ(Shown(ConvertedPlaces(designer.LastSaved())), Shown(PlacesOf(designer.LastSaved(), dx, dy)))
            << run.output;
        return designer.LastSaved();
    }

    fs::path root;
    std::vector<std::string> branches;
    std::string key;
    float dx = 0.0f, dy = 0.0f;
    bool learnt = false;
};

// The squares as the scripts place them: the Else branches' and the blocks outside any branch.
std::vector<Square> ConvertedSquares()
{
    return {{"L1", 60, 60},   {"L2", 180, 60},  {"L3", 300, 180}, {"A1", 60, 420},
            {"A2", 120, 360}, {"B1", 300, 420}, {"B2", 240, 240}};
}

int IndexOf(const std::vector<Square>& squares, const char* label)
{
    for (size_t i = 0; i < squares.size(); ++i)
        if (squares[i].label == label)
            return int(i);
    return -1;
}

TEST_F(EditorRestart, TheRestartAfterASaveIsRefusedAndTheScriptsConvertToTheLevelSaved)
{
    std::vector<Square> level = ConvertedSquares();
    // L1's block removed by a save: the restart is refused, so L1 does not come back, and the
    // square moved and saved after it keeps its own block; the L1 blocks of the branches not
    // converted stay as they were.
    level = PlayAndCheck(level,
                         {{DELETE, IndexOf(level, "L1"), 0, 0},
                          {SAVE, 0, 0, 0},
                          {RESTART, 0, 0, 0},
                          {MOVE, IndexOf(level, "L2") - 1, 180, 300}, // L1 gone, L2 comes one earlier
                          {SAVE, 0, 0, 0}},
                         "a block removed by a save, then a restart");
    EXPECT_EQ(IndexOf(level, "L1"), -1);
    // A move in an included script and a square placed, saved; two refused restarts and a save
    // without an edit, which writes each script as the save before it did: its copy of each is it.
    level = PlayAndCheck(level,
                         {{MOVE, IndexOf(level, "A2"), 240, 360},
                          {ADD, 0, 180, 240},
                          {SAVE, 0, 0, 0},
                          {RESTART, 0, 0, 0},
                          {RESTART, 0, 0, 0},
                          {SAVE, 0, 0, 0}},
                         "a save without an edit after refused restarts");
    for (const fs::path& script : Scripts())
        EXPECT_EQ(ReadText(script), ReadText(script.string() + ".BAK")) << script;
    // Moved to 280,320 and saved; the restart refused, X typed 360 and saved: 360,320, as shown;
    // then X typed back to its converted value and saved: 300,320.
    const int L3 = IndexOf(level, "L3");
    level = PlayAndCheck(level,
                         {{MOVE, L3, 280, 320},
                          {SAVE, 0, 0, 0},
                          {RESTART, 0, 0, 0},
                          {EDIT_X, L3, 360, 0},
                          {SAVE, 0, 0, 0},
                          {EDIT_X, L3, 300, 0},
                          {SAVE, 0, 0, 0}},
                         "a place typed after a refused restart");
    EXPECT_EQ(level[size_t(IndexOf(level, "L3"))], (Square{"L3", 300, 320}));
    // What the restart allows: before any save, and after a save that changed nothing; a save from
    // the level restarted writes, and the restart after it is refused.
    PlayAndCheck(level,
                 {{SAVE, 0, 0, 0},
                  {RESTART, 0, 0, 0},
                  {MOVE, IndexOf(level, "L2"), 120, 300},
                  {RESTART, 0, 0, 0},
                  {EDIT_X, IndexOf(level, "B1"), 180, 0},
                  {SAVE, 0, 0, 0},
                  {RESTART, 0, 0, 0}},
                 "the restarts allowed");
}

// A square placed in the editor and named by the label of a block that only a branch not
// converted holds: the save writes a block of its own for it, and the branch's block stays as it
// was.
TEST_F(EditorRestart, ASquareNamedAsABlockOfABranchNotConvertedTakesABlockOfItsOwn)
{
    std::vector<Square> level = ConvertedSquares();
    const int added = int(level.size());
    level = PlayAndCheck(level, {{ADD, 0, 180, 420}, {NAME, added, 0, 0, "Console"}, {SAVE, 0, 0, 0}},
                         "a square named Console");
    EXPECT_EQ(level.back(), (Square{"Console", 180, 420}));
    EXPECT_EQ(Count(ReadText(Script()), "LayoutParams Console GDemoCursor"), 2u) << ReadText(Script());
}

// A walk of a designer's steps chosen at random (seeded), in three runs of the host, each on the
// level the run before saved, converted again: squares placed, moved, given an X on the edit page
// and deleted, the level restarted and saved. The squares stay on a grid, one to a point, so that a
// click picks the one meant. A restart is chosen where what it does is certain: before a save of
// the run changed a script, where it restarts, and after, where the level differs from the one
// converted and it is refused.
TEST_F(EditorRestart, ASeededWalkOfEditsRestartsAndSavesConvertsToTheLevelSaved)
{
    std::mt19937 random(119);
    const auto pick = [&](int count) { return int(random() % unsigned(count)); };
    // A free point of the grid, in the row given (0: any); 0,0 where none is found.
    const auto freePoint = [&](const std::vector<Square>& squares, int row) {
        for (int tries = 0; tries < 64; ++tries) {
            const int x = 60 * (1 + pick(6)), y = row != 0 ? row : 60 * (1 + pick(7));
            if (std::none_of(squares.begin(), squares.end(),
                             [&](const Square& square) { return square.x == x && square.y == y; }))
                return std::make_pair(x, y);
        }
        return std::make_pair(0, 0);
    };
    std::vector<Square> level = ConvertedSquares();
    const size_t kSteps = 22;
    for (int run = 0; run < 3; ++run) {
        Designer plan(level);
        std::vector<Step> steps;
        while (steps.size() < kSteps) {
            const std::vector<Square>& squares = plan.Squares();
            const int count = int(squares.size());
            Step step{Op(pick(6)), count != 0 ? pick(count) : 0, 0, 0};
            if ((step.op == ADD && count >= 12) || (step.op == DELETE && count <= 3) ||
                ((step.op == MOVE || step.op == EDIT_X) && count == 0) ||
                (step.op == RESTART && !plan.RestartCertain()))
                continue;
            std::tie(step.x, step.y) = freePoint(squares, step.op == EDIT_X ? squares[size_t(step.square)].y : 0);
            if (step.x == 0)
                continue;
            plan.Do(step);
            steps.push_back(step);
        }
        steps.push_back({SAVE, 0, 0, 0});
        level = PlayAndCheck(level, steps, "run " + std::to_string(run));
    }
}

} // namespace
