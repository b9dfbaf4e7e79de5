// No page of the editor is a dead end, on the editor page's own example: every line of the object
// page's three blocks (the page, its list and the list's entry template) left out in turn, and
// each block left empty. Every row is converted and played with the page's scripted input, which
// drags around the panel, carries it, clicks "Add object", the list's entry, places a square and
// clicks "Save layout". Either the square is placed and the layout saved as the page shows, or the
// object page says why it shows nothing to choose and goes back, and "Save layout" saves the move
// made before. The rows of a shard are played in this process one after another, each level in a
// shell of its own set up as the host sets up a game: a process per shard, not a host per row.
// The same example with the template's look taken from a panel: saved, converted again and drawn,
// or, where the save cannot name the panel, said.
#include "../core/TestUtil.h"
#include "../support/RunCommand.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <mg_dinput.h>
#include <mg_win32.h>
#include <mg_window.h>
#include <windows.h>

#include "core/math/CMatrix.h"
#include "core/names/CCRC32.h"
#include "engine/frontend/GBaseVeskSnooper.h"
#include "engine/frontend/GMenuListBox.h"
#include "engine/frontend/GVeskMenus.h"
#include "engine/frontend/GVeskPointer.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/shell/CShell.h"

namespace fs = std::filesystem;

namespace {

const int kShards = 2;

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The body of the page's fenced block that names the file.
std::string PageFile(const std::string& page, const std::string& name)
{
    std::vector<std::string> lines = SplitLines(page);
    for (size_t at = 0; at < lines.size(); ++at)
        if (lines[at].rfind("```", 0) == 0 && lines[at].find(" file=" + name) != std::string::npos) {
            std::vector<std::string> body;
            for (size_t line = at + 1; line < lines.size() && lines[line] != "```"; ++line)
                body.push_back(lines[line]);
            return Joined(body);
        }
    return "";
}

// A block of the level: the lines of its statements lie between its braces.
struct Block {
    std::string label;
    size_t open = 0, close = 0; // the lines of "{" and "}"
};

// The block whose heading names the label, or the class when byClass.
Block FindBlock(const std::vector<std::string>& lines, const std::string& name, bool byClass)
{
    const std::regex heading("^\\w+Params (\\w+) (\\w+)");
    for (size_t at = 0; at + 1 < lines.size(); ++at) {
        std::smatch words;
        if (std::regex_search(lines[at], words, heading) && words[byClass ? 2 : 1] == name && lines[at + 1] == "{") {
            Block block{words[1], at + 1, at + 1};
            while (block.close < lines.size() && lines[block.close] != "}")
                ++block.close;
            return block;
        }
    }
    return Block{};
}

// The label a statement of the block names after "MEMBER =".
std::string Named(const std::vector<std::string>& lines, const Block& block, const std::string& member)
{
    const std::regex statement("\\b" + member + " = (\\w+);");
    for (size_t at = block.open + 1; at < block.close; ++at) {
        std::smatch label;
        if (std::regex_search(lines[at], label, statement))
            return label[1];
    }
    return "";
}

// The member a statement sets: "embedded pList = ChoiceList;" sets pList, "float Size.X = 1;"
// Size.X.
std::string MemberOf(const std::string& statement)
{
    std::smatch words;
    if (std::regex_search(statement, words, std::regex("([\\w.]+) =")))
        return words[1];
    return "";
}

// What the object page says when the row leaves out a member it cannot do without: a page
// without its list, a list without its entry template. Every other line may be left out.
struct Indispensable {
    const char* member;
    const char* said;
};
const Indispensable kIndispensable[] = {
    {"pList", "it has no list: its pList names no GMenuListBox"},
    {"pDefaultItemData", "(a plain GMenuItem as its class's defaults make it, the list having no entry template in its "
                         "pDefaultItemData), draws nothing"},
};

struct Row {
    std::string name;   // what was left out
    std::string script; // the level as the row has it
    std::string said;   // the object page's reason for going back; empty where the square is placed
};

std::vector<Row> RowsOf(const std::string& level)
{
    const std::vector<std::string> lines = SplitLines(level);
    const Block page = FindBlock(lines, "GVeskGobjectMenu", true);
    const Block list = FindBlock(lines, Named(lines, page, "embedded pList"), false);
    const Block entry = FindBlock(lines, Named(lines, list, "pDefaultItemData"), false);
    std::vector<Row> rows;
    for (const Block& block : {page, list, entry}) {
        if (block.label.empty() || block.close <= block.open + 1)
            return {};
        const auto row = [&](const std::string& name, size_t from, size_t to) {
            Row made{block.label + " " + name, "", ""};
            std::vector<std::string> kept(lines.begin(), lines.begin() + long(from));
            kept.insert(kept.end(), lines.begin() + long(to), lines.end());
            made.script = Joined(kept);
            for (size_t at = from; at < to; ++at)
                for (const Indispensable& member : kIndispensable)
                    if (MemberOf(lines[at]) == member.member)
                        made.said = member.said;
            rows.push_back(made);
        };
        for (size_t at = block.open + 1; at < block.close; ++at)
            row("without \"" + lines[at].substr(lines[at].find_first_not_of('\t')) + "\"", at, at + 1);
        row("left empty", block.open + 1, block.close);
    }
    return rows;
}

// The places the page quotes for what the save writes: the panel's, then the square's.
std::vector<std::pair<float, float>> QuotedPlaces(const std::string& page)
{
    const std::regex quoted("`float Locator\\.Position\\.X = ([0-9.]+);` and\\s+"
                            "`float Locator\\.Position\\.Y = ([0-9.]+);`");
    std::vector<std::pair<float, float>> places;
    for (std::sregex_iterator at(page.begin(), page.end(), quoted), end; at != end; ++at)
        places.emplace_back(std::stof((*at)[1]), std::stof((*at)[2]));
    return places;
}

// The place a block of the saved script gives, or -1,-1.
std::pair<float, float> PlaceIn(const std::string& script, const std::string& heading)
{
    std::smatch block, x, y;
    if (!std::regex_search(script, block, std::regex(heading + "\\s*\\{([^}]*)\\}")))
        return {-1.0f, -1.0f};
    const std::string body = block[1];
    if (!std::regex_search(body, x, std::regex("float Locator\\.Position\\.X = ([-0-9.]+);")) ||
        !std::regex_search(body, y, std::regex("float Locator\\.Position\\.Y = ([-0-9.]+);")))
        return {-1.0f, -1.0f};
    return {std::stof(x[1]), std::stof(y[1])};
}

// How long the page runs its game: so many frames of so many seconds.
struct RunLength {
    int frames = 0;
    LONGLONG ticksPerFrame = 0;
};

RunLength RunLengthOf(const std::string& page)
{
    std::smatch run;
    if (!std::regex_search(page, run, std::regex("--frames (\\d+) --frame-time ([0-9.]+)")))
        return {};
    return {std::stoi(run[1]), LONGLONG(std::stod(run[2]) * double(MG_PERF_FREQUENCY) + 0.5)};
}

// One line of the input script: its frame and the rest.
struct InputLine {
    int frame;
    std::string rest;
};

std::vector<InputLine> InputLines(const std::string& script)
{
    std::vector<InputLine> lines;
    for (const std::string& line : SplitLines(script)) {
        int frame = 0, used = 0;
        if (std::sscanf(line.c_str(), "frame %d %n", &frame, &used) == 1 && used > 0)
            lines.push_back(InputLine{frame, line.substr(size_t(used))});
    }
    return lines;
}

// The object page on show, or null.
GVeskGobjectMenu* ShownObjectPage()
{
    for (GObject* top = GObject::GetRoot()->pChild; top != nullptr; top = top->pNext)
        if (top->IsDerivedFromClassId(GVeskGobjectMenu::ClassId)) {
            GVeskGobjectMenu* page = static_cast<GVeskGobjectMenu*>(top);
            if (page->Is(MENUITEM_DISPLAYED) && page->pList != nullptr && page->pList->Get(0) != nullptr)
                return page;
        }
    return nullptr;
}

// A row's run, turn by turn. The designer clicks the list's entry where the page shows it: where
// a row's list lies elsewhere than the page's, the move onto the entry goes there instead, and the
// next move makes up for it, so the square is placed where the page places it.
class Play {
public:
    Play(const std::string& input, const RunLength& length) : Input(InputLines(input)), Length(length) {}

    static void OnTurn(void* user)
    {
        Play* play = static_cast<Play*>(user);
        MgAdvanceVirtualClock(play->Length.ticksPerFrame);
        CRenderer::GetDevice().SetScreenshotRequest(play->Turn + 1 == play->ScreenshotTurn);
        if (++play->Turn > play->Length.frames) {
            play->EditorRanToTheEnd = GVeskMainMenu::IsRunning();
            PostQuitMessage(0);
        } else if (!play->Aimed) {
            play->AimAtTheEntry();
        }
    }

    int Turn = 0;
    int ScreenshotTurn = 0; // the frame written as PCX_Cap_…tga beside the data folder; 0: none
    bool EditorRanToTheEnd = false;

private:
    void AimAtTheEntry()
    {
        GVeskGobjectMenu* page = ShownObjectPage();
        GVeskPointer* pointer = GVeskPointer::GetEditor();
        if (page == nullptr || pointer == nullptr)
            return;
        Aimed = true;
        std::vector<InputLine> rest;
        for (const InputLine& line : Input)
            if (line.frame > Turn)
                rest.push_back(InputLine{line.frame - Turn, line.rest});
        std::vector<InputLine*> moves;
        for (InputLine& line : rest)
            if (line.rest.rfind("mouse ", 0) == 0)
                moves.push_back(&line);
        float dx = 0.0f, dy = 0.0f;
        if (moves.size() < 2 || std::sscanf(moves[0]->rest.c_str(), "mouse %f %f", &dx, &dy) != 2)
            return;
        GMenuItem* entry = page->pList->Get(0);
        const CVector at = entry->GetPos();
        const float x = pointer->GetPos().x + dx, y = pointer->GetPos().y + dy;
        if (x > at.x && x < at.x + entry->GetWidth() && y > at.y && y < at.y + entry->GetHeight())
            return;
        const float shiftX = at.x + entry->GetWidth() / 2 - x, shiftY = at.y + entry->GetHeight() / 2 - y;
        const auto shifted = [](InputLine* move, float byX, float byY) {
            float mx = 0.0f, my = 0.0f;
            std::sscanf(move->rest.c_str(), "mouse %f %f", &mx, &my);
            move->rest = "mouse " + std::to_string(int(mx + byX)) + " " + std::to_string(int(my + byY)) + " 0";
        };
        shifted(moves[0], shiftX, shiftY);
        shifted(moves[1], -shiftX, -shiftY);
        std::string script;
        for (const InputLine& line : rest)
            script += "frame " + std::to_string(line.frame) + " " + line.rest + "\n";
        MgLoadInputScriptText(script.c_str(), "edit.input, aimed at the entry");
    }

    std::vector<InputLine> Input;
    RunLength Length;
    bool Aimed = false;
};

// The page's game, with a folder of its data folder for the levels a test writes.
class EditorGame : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        MgUseVirtualClock(MG_PERF_FREQUENCY);
        MgSetHeadless(1);
        GBaseVeskSnooper::VeskEnable();
    }

    void MakeFolder(const std::string& name)
    {
        page = ReadWholeFile((fs::path(MG_SOURCE_DIR) / "docs" / "editor.md").string());
        shard = name + "_" + std::to_string(getpid());
        folder = fs::path(MG_EDITOR_GAME) / "zel" / shard;
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // What the level said on the console, played as the host plays it with the input script.
    static std::string PlayLevel(const std::string& level, const std::string& input, const RunLength& length)
    {
        Play play(input, length);
        return PlayLevel(level, input, play);
    }

    static std::string PlayLevel(const std::string& level, const std::string& input, Play& play)
    {
        MgResetWindows();
        MgLoadInputScriptText(input.c_str(), "edit.input");
        MgSetMessagePumpHook(&Play::OnTurn, &play);
        testing::internal::CaptureStdout();
        CShell* shell = new CShell(GetModuleHandleA(nullptr), 0, 0);
        SetUpLayersAndCamera();
        CShell::SetNextLevel(level.c_str());
        shell->MainLoop();
        delete shell;
        MgSetMessagePumpHook(nullptr, nullptr);
        return testing::internal::GetCapturedStdout();
    }

    // The host's layers (the 3-D world of viewport 0, the 640 by 480 overlay of viewport 7) and
    // its default camera.
    static void SetUpLayersAndCamera()
    {
        const fRECT full = {0.0f, 0.0f, 1.0f, 1.0f};
        CRenderer& renderer = *CRenderer::pThe;
        renderer.ConfigureLayers(8);
        renderer.DefineLayer(0, RenderLayer::CLEAR_COLOUR | RenderLayer::CLEAR_DEPTH | RenderLayer::ENABLED, full,
                             CVector4(24.0f, 32.0f, 64.0f, 0.0f), 1.0f);
        renderer.DefineLayer(7, RenderLayer::CLEAR_DEPTH | RenderLayer::ENABLED, full, CVector4(0.0f, 0.0f, 0.0f, 0.0f),
                             1.0f);
        LoadEyeCamera(0, CVector(50.0f, -60.0f, 80.0f), CVector(50.0f, 60.0f, 0.0f));
        CMatrix projection;
        projection.Perspective(60.0f * 3.14159265f / 180.0f, 640.0f / 480.0f, 1.0f, 1000.0f);
        for (int row = 0; row < 4; ++row)
            projection.m[4 * row + 1] = -projection.m[4 * row + 1];
        LoadProjection(0, projection);
    }

    std::string Convert()
    {
        const mgtest::CommandResult run = mgtest::RunCommand("cd '" + folder.string() + "' && " MG_WEXLORN " 2>&1");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    }

    std::string page, shard;
    fs::path folder;
};

class EditorPageRows : public EditorGame, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { MakeFolder("pages" + std::to_string(GetParam())); }
};

TEST_P(EditorPageRows, EachRowPlacesTheSquareOrSaysWhyAndSavesTheMoveMadeBefore)
{
    const std::vector<Row> rows = RowsOf(PageFile(page, "zel/edlayoutparams.rhu"));
    ASSERT_FALSE(rows.empty()) << "the editor page lost its object page, its list or the list's entry template";
    const std::string input = PageFile(page, "edit.input");
    const RunLength length = RunLengthOf(page);
    ASSERT_GT(length.frames, 0) << "the page lost its run's --frames and --frame-time";
    const std::vector<std::pair<float, float>> quoted = QuotedPlaces(page);
    ASSERT_EQ(quoted.size(), 2u) << "the page lost the panel's or the square's saved place";
    // The level's script must be a layout script: its name holds LAYOUTPARAMS.RHU.
    const auto script = [&](size_t row) {
        return fs::canonical(folder) / ("row" + std::to_string(row) + "edlayoutparams.rhu");
    };
    std::vector<size_t> mine;
    for (size_t row = size_t(GetParam()); row < rows.size(); row += kShards) {
        std::ofstream(folder / ("row" + std::to_string(row) + "edlayoutparams.rhu"), std::ios::binary)
            << rows[row].script;
        mine.push_back(row);
    }
    Convert();
    for (size_t row : mine) {
        SCOPED_TRACE(rows[row].name);
        const std::string level = shard + "\\row" + std::to_string(row) + "edlayoutparams.zel";
        const std::string console = PlayLevel(level, input, length);
        const std::string saved = ReadWholeFile(script(row).string());
        const std::string written = "Layout saved to " + script(row).string() + "; the previous script is kept as " +
                                    script(row).string() + ".BAK\n";
        const size_t savedAt = console.find(written);
        EXPECT_NE(savedAt, std::string::npos) << console;
        EXPECT_EQ(PlaceIn(saved, "LayoutParams Panel GDemoCursor"), quoted[0]) << saved;
        if (rows[row].said.empty()) {
            EXPECT_EQ(console.find("Editor: "), std::string::npos) << console;
            const std::string square = "LayoutParams GDemoCursor_[0-9A-F]+_[0-9A-F]+ GDemoCursor";
            EXPECT_EQ(PlaceIn(saved, square), quoted[1]) << saved;
            EXPECT_NE(saved.find("void *pResource = WhiteSquare;"), std::string::npos) << saved;
        } else {
            const size_t saidAt = console.find("Editor: the object page \"VeskGobjectMenu\" shows nothing to choose, ");
            const std::string said =
                saidAt == std::string::npos ? console : console.substr(saidAt, console.find('\n', saidAt) - saidAt);
            EXPECT_NE(said.find(rows[row].said), std::string::npos) << said;
            EXPECT_NE(said.find("; back to the main menu"), std::string::npos) << said;
            EXPECT_LT(saidAt, savedAt) << console;
            EXPECT_EQ(saved.find("GDemoCursor_"), std::string::npos) << saved;
        }
    }
    // What every row saved converts again without a word.
    const std::string again = Convert();
    EXPECT_EQ(again.find("warning"), std::string::npos) << again;
}

INSTANTIATE_TEST_SUITE_P(Shard, EditorPageRows, ::testing::Range(0, kShards));

// The page's example with the list's entries made without the entry template: plain menu items,
// or items of a template that states nothing, take what GMenuItem's class defaults give. Where
// they give a font, the selectable state and the overlay viewport, the designer sees the entry's
// text and chooses it with Return, which chooses the focused entry, and the square is placed and
// saved; where they give nothing, the object page says why and goes back.
struct PlainEntries {
    const char* name;
    const char* entryTemplate; // the block the list's pDefaultItemData names; null: none
    bool classDefaults;
    const char* said; // the object page's reason for going back; null where the square is placed
};

const PlainEntries kPlainEntries[] = {
    {"no entry template, class defaults that show and choose", nullptr, true, nullptr},
    {"a template that states nothing, the same class defaults", "EmbeddedParams PlainEntry GMenuItem\n{\n}\n", true,
     nullptr},
    {"no entry template, no class defaults", nullptr, false,
     "the first entry of its list \"ChoiceList\", \"Square\" (a plain GMenuItem as its class's defaults make it, the "
     "list having no entry template in its pDefaultItemData), draws nothing"},
};

// Class defaults reach every menu item of the level that does not set the member itself: the
// list box, made selectable, would take the page's focus from its entries, so its own class takes
// the selectable state back.
const char kMenuItemDefaults[] = "DefaultParams GMenuItem\n{\n\tCRendFont *pFont = MenuText;\n\tint State = 8;\n"
                                 "\tint Viewport = 7;\n\tfloat Size.X = 200.0;\n\tfloat Size.Y = 36.0;\n}\n\n"
                                 "DefaultParams GMenuListBox\n{\n\tint State = 0;\n}\n\n";

class EditorPlainEntries : public EditorGame {
protected:
    void SetUp() override { MakeFolder("plain"); }
};

TEST_F(EditorPlainEntries, EntriesWithoutATemplateAreWhatTheClassDefaultsMakeThem)
{
    const std::string level = PageFile(page, "zel/edlayoutparams.rhu");
    const std::string named = "\tCEmbeddedFillData *pDefaultItemData = ChoiceEntry;\n";
    const std::string list = "EmbeddedParams ChoiceList GMenuListBox\n{\n";
    ASSERT_NE(level.find(list + named), std::string::npos) << "the page's list no longer names ChoiceEntry";
    // The page's input, with the list's entry chosen by the page's Activate key in place of the
    // click on it: the pointer presses a graphic, never a text.
    const std::string click = "frame 19 mousedown 1\nframe 20 mouseup 1\n";
    std::string input = PageFile(page, "edit.input");
    ASSERT_NE(input.find(click), std::string::npos) << "the page's input no longer clicks the entry at frame 19";
    input.replace(input.find(click), click.size(), "frame 19 tap RETURN\n");
    const RunLength length = RunLengthOf(page);
    ASSERT_GT(length.frames, 0) << "the page lost its run's --frames and --frame-time";
    const std::vector<std::pair<float, float>> quoted = QuotedPlaces(page);
    ASSERT_EQ(quoted.size(), 2u) << "the page lost the panel's or the square's saved place";
    const auto script = [&](size_t row) { return folder / ("plain" + std::to_string(row) + "edlayoutparams.rhu"); };
    for (size_t row = 0; row < std::size(kPlainEntries); ++row) {
        const PlainEntries& c = kPlainEntries[row];
        std::string text = level;
        text.replace(text.find(list + named), list.size() + named.size(),
                     c.entryTemplate != nullptr ? std::string(c.entryTemplate) + "\n" + list +
                                                      "\tCEmbeddedFillData *pDefaultItemData = PlainEntry;\n"
                                                : list);
        std::ofstream(script(row), std::ios::binary) << (c.classDefaults ? kMenuItemDefaults : "") + text;
    }
    const std::string first = Convert();
    EXPECT_EQ(first.find("warning"), std::string::npos) << first;
    for (size_t row = 0; row < std::size(kPlainEntries); ++row) {
        const PlainEntries& c = kPlainEntries[row];
        SCOPED_TRACE(c.name);
        const std::string console =
            PlayLevel(shard + "\\plain" + std::to_string(row) + "edlayoutparams.zel", input, length);
        const std::string path = fs::canonical(script(row)).string();
        const std::string saved = ReadWholeFile(path);
        EXPECT_NE(console.find("Layout saved to " + path + ";"), std::string::npos) << console;
        if (c.said == nullptr) {
            EXPECT_EQ(console.find("Editor: "), std::string::npos) << console;
            // Choosing the entry let go of the panel, which stays where it was carried.
            EXPECT_EQ(PlaceIn(saved, "LayoutParams Panel GDemoCursor"), quoted[0]) << saved;
            EXPECT_EQ(PlaceIn(saved, "LayoutParams GDemoCursor_[0-9A-F]+_[0-9A-F]+ GDemoCursor"), quoted[1]) << saved;
            EXPECT_NE(saved.find("void *pResource = WhiteSquare;"), std::string::npos) << saved;
        } else {
            EXPECT_NE(console.find("Editor: the object page \"VeskGobjectMenu\" shows nothing to choose, " +
                                   std::string(c.said)),
                      std::string::npos)
                << console;
            // Nothing was chosen: the panel is still selected, and the right button moved it there.
            EXPECT_EQ(PlaceIn(saved, "LayoutParams Panel GDemoCursor"), quoted[1]) << saved;
            EXPECT_EQ(saved.find("GDemoCursor_"), std::string::npos) << saved;
        }
    }
    const std::string again = Convert();
    EXPECT_EQ(again.find("warning"), std::string::npos) << again;
}

// A picture the converter's Sprite command reads, drawn as the page's make_editor_art.py draws
// one: on a background colour, the top left pixel gives the colour of the frame around the
// picture and the next one that of the two marks, right of the frame and below it, that give the
// sprite's point, here its middle. The picture is of one colour (blue, green, red).
std::string SpritePicture(int width, int height, const unsigned char colour[3])
{
    const unsigned char back[4] = {255, 0, 255, 255}, frame[4] = {0, 255, 0, 255}, point[4] = {0, 0, 255, 255};
    const int w = width + 8, h = height + 8;
    std::vector<const unsigned char*> pixels(size_t(w * h), back);
    const auto at = [&](int x, int y) -> const unsigned char*& { return pixels[size_t(y * w + x)]; };
    at(0, 0) = frame;
    at(1, 0) = point;
    for (int x = 3; x < width + 5; ++x)
        at(x, 3) = at(x, height + 4) = frame;
    for (int y = 3; y < height + 5; ++y)
        at(3, y) = at(width + 4, y) = frame;
    const unsigned char inside[4] = {colour[0], colour[1], colour[2], 255};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            at(x + 4, y + 4) = inside;
    at(width + 5, height / 2 + 4) = at(width + 6, height / 2 + 4) = point;
    at(width / 2 + 4, height + 5) = at(width / 2 + 4, height + 6) = point;
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = char(w), tga[13] = char(w >> 8), tga[14] = char(h), tga[15] = char(h >> 8);
    tga[16] = 32;
    tga[17] = 8 | 0x20;
    for (const unsigned char* pixel : pixels)
        tga.append(reinterpret_cast<const char*>(pixel), 4);
    return tga;
}

// A look the page's "Square" template takes in place of the white square: its pResource statement.
struct Look {
    const char* name;
    const char* resource;
    const char* unnamedIn; // the file that keeps no text of the label; null where the save names it
};

const Look kLooks[] = {
    // A panel of the level's own, which the Sprite statement gives a named label.
    {"a panel sprite the converter made", "OrangePanel", nullptr},
    // The demo's panel, which the master file loads from menu.zel, converted from menu.rhu.
    {"the menu's panel from menu.zel", "MenuButton", nullptr},
    // A panel the game's build adds to the master file, from a packed file written with the
    // tests' own writer, which keeps the labels' keys but not their texts.
    {"a panel from a file that keeps no label texts", "PlainPanel", "plainpanel.zel"},
};

const unsigned char kOrange[3] = {0, 128, 255};

class EditorTemplateLooks : public EditorGame {
protected:
    void SetUp() override { MakeFolder("looks"); }
};

// The page's example with the template's look changed: the object placed from it takes the look,
// and "Save layout" writes it into the object's block, which converted again draws it; a look the
// save cannot name is said with the object, the member and the symbol's key, its block is written
// without it, and the editor stays open.
TEST_F(EditorTemplateLooks, APlacedObjectsLookIsSavedOrSaid)
{
    const std::string level = PageFile(page, "zel/edlayoutparams.rhu");
    const std::string square = "VeskTemplateParams Square GDemoCursor\n{\n\tCRendResource *pResource = WhiteSquare;";
    ASSERT_NE(level.find(square), std::string::npos) << "the page's template no longer takes the white square";
    const std::string input = PageFile(page, "edit.input");
    const RunLength length = RunLengthOf(page);
    ASSERT_GT(length.frames, 0) << "the page lost its run's --frames and --frame-time";
    std::ofstream(folder / "orangepanel.tga", std::ios::binary) << SpritePicture(48, 24, kOrange);
    const auto script = [&](size_t row) { return folder / ("look" + std::to_string(row) + "edlayoutparams.rhu"); };
    for (size_t row = 0; row < std::size(kLooks); ++row) {
        std::string text = level;
        text.replace(text.find(square) + square.size() - std::strlen("WhiteSquare;"), std::strlen("WhiteSquare"),
                     kLooks[row].resource);
        std::ofstream(script(row), std::ios::binary) << "Sprite OrangePanel orangepanel.tga ALPHA SCREEN\n\n" + text;
    }
    const std::string first = Convert();
    EXPECT_EQ(first.find("warning"), std::string::npos) << first;

    const std::regex made("LayoutParams (GDemoCursor_[0-9A-F]+_[0-9A-F]+) GDemoCursor\\s*\\{([^}]*)\\}");
    for (size_t row = 0; row < std::size(kLooks); ++row) {
        SCOPED_TRACE(kLooks[row].name);
        Play play(input, length);
        const std::string console =
            PlayLevel(shard + "\\look" + std::to_string(row) + "edlayoutparams.zel", input, play);
        const std::string path = fs::canonical(script(row)).string();
        const std::string saved = ReadWholeFile(path);
        std::smatch block;
        ASSERT_TRUE(std::regex_search(saved, block, made)) << saved;
        const std::string statement = std::string("void *pResource = ") + kLooks[row].resource + ";";
        if (kLooks[row].unnamedIn == nullptr) {
            EXPECT_NE(console.find("Layout saved to " + path + ";"), std::string::npos) << console;
            EXPECT_NE(block[2].str().find(statement), std::string::npos) << saved;
            EXPECT_FALSE(play.EditorRanToTheEnd);
            continue;
        }
        char key[16];
        std::snprintf(key, sizeof key, "%08lX", static_cast<unsigned long>(CCRC32::GetCRC(kLooks[row].resource)));
        const std::string said = "Layout save: pResource of GDemoCursor " + block[1].str() +
                                 " is not written: it holds the symbol " + key + " (in ";
        const size_t saidAt = console.find(said);
        ASSERT_NE(saidAt, std::string::npos) << said << "\n" << console;
        EXPECT_NE(console.substr(saidAt, console.find('\n', saidAt) - saidAt)
                      .find(std::string(kLooks[row].unnamedIn) +
                            "), whose file keeps no text of its label, so no script can name it"),
                  std::string::npos)
            << console;
        EXPECT_NE(console.find("Layout written to " + path + " without the edits named above"), std::string::npos)
            << console;
        EXPECT_NE(console.find("1 of the level's members not written"), std::string::npos) << console;
        EXPECT_EQ(console.find("Layout saved"), std::string::npos) << console;
        EXPECT_EQ(block[2].str().find("pResource"), std::string::npos) << saved;
        EXPECT_TRUE(play.EditorRanToTheEnd) << "a save that left a member out ends the editor";
    }

    // Converted again, the square placed with the panel draws the panel where it was placed.
    const std::string again = Convert();
    EXPECT_EQ(again.find("warning"), std::string::npos) << again;
    const fs::path shot = fs::path(MG_EDITOR_GAME) / "PCX_Cap_000000.tga";
    fs::remove(shot);
    Play still("", RunLength{3, length.ticksPerFrame});
    still.ScreenshotTurn = 2;
    PlayLevel(shard + "\\look0edlayoutparams.zel", "", still);
    const std::string picture = ReadWholeFile(shot.string());
    fs::remove(shot);
    ASSERT_GE(picture.size(), 18u) << shot;
    const int width = static_cast<unsigned char>(picture[12]) | static_cast<unsigned char>(picture[13]) << 8;
    const int height = static_cast<unsigned char>(picture[14]) | static_cast<unsigned char>(picture[15]) << 8;
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    const std::vector<std::pair<float, float>> places = QuotedPlaces(page);
    ASSERT_EQ(places.size(), 2u);
    const size_t at = 18 + (size_t(places[1].second) * size_t(width) + size_t(places[1].first)) * 4;
    ASSERT_LT(at + 3, picture.size());
    // The texture keeps fewer bits a channel than the picture.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(static_cast<unsigned char>(picture[at + size_t(channel)]), kOrange[channel], 10) << channel;
}

} // namespace
