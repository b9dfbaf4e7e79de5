// The documentation that can be checked is checked: the tutorial's files are taken from its page,
// converted and run to a screenshot, the generated reference must match what the programs
// define now, and the words it gives a script author must convert.
#include "../support/HostGame.h"
#include "../support/RunCommand.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Documentation : public ::testing::Test {
protected:
    void SetUp() override { folder = mgtest::TestFolder(fs::path("tests") / "end_to_end"); }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

// An uncompressed 32-bit TGA's pixel at (x, y) counted from the top, as blue, green, red.
struct Screenshot {
    int width = 0, height = 0;
    bool topDown = false;
    std::string bytes;
    const unsigned char* At(int x, int y) const
    {
        const int row = topDown ? y : height - 1 - y;
        return reinterpret_cast<const unsigned char*>(bytes.data()) + 18 + (size_t(row) * width + x) * 4;
    }
};

Screenshot ReadScreenshot(const fs::path& path)
{
    Screenshot shot;
    shot.bytes = ReadText(path);
    if (shot.bytes.size() < 18)
        return shot;
    const auto* header = reinterpret_cast<const unsigned char*>(shot.bytes.data());
    shot.width = header[12] | header[13] << 8;
    shot.height = header[14] | header[15] << 8;
    shot.topDown = (header[17] & 0x20) != 0;
    if (header[2] != 2 || header[16] != 32 || shot.bytes.size() < 18 + size_t(shot.width) * shot.height * 4)
        shot.width = shot.height = 0;
    return shot;
}

// A message a page quotes, its "…" (the folder a reader's game lies in) made the given folder as
// the system resolves it, as the converter names scripts found in the current folder.
std::string WithFolder(std::string quoted, const fs::path& game)
{
    const std::string ellipsis = "\xE2\x80\xA6";
    const size_t at = quoted.find(ellipsis);
    if (at != std::string::npos)
        quoted.replace(at, ellipsis.size(), fs::canonical(game).string());
    return quoted;
}

// The part of a trace of the overlay that a frame showed.
std::string TracedFrame(const std::string& trace, int frame)
{
    const size_t at = trace.find("frame " + std::to_string(frame) + " level");
    const size_t next = trace.find("frame " + std::to_string(frame + 1) + " level");
    return at == std::string::npos ? "" : trace.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

} // namespace

// The page's files and commands, run in page order: the converter says nothing is wrong, the
// trigger moves the cursor twice, the screenshot shows the crate and the moved cursor, and the
// recorded sound is not silent.
TEST_F(Documentation, TheFirstLevelTutorialRunsAsWritten)
{
    const mgtest::CommandResult run =
        mgtest::RunCommand(std::string(MG_PYTHON) +
                           " " MG_TESTS_DIR "/end_to_end/doc_tutorial.py " MG_SOURCE_DIR "/docs/first-level.md '" +
                           folder.string() + "' " MG_SOURCE_DIR " " MG_BINARY_DIR " 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("demo: frame 10 right, cursor at 40,420"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("demo: frame 20 right, cursor at 60,420"), std::string::npos) << run.output;

    const Screenshot shot = ReadScreenshot(folder / "mygame" / "PCX_Cap_000000.tga");
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // The cursor's white square now spans 60..100 by 420..460; where it started is background.
    const unsigned char* cursor = shot.At(80, 440);
    EXPECT_GT(cursor[0] + cursor[1] + cursor[2], 700);
    const unsigned char* home = shot.At(30, 440);
    EXPECT_LT(home[0] + home[1] + home[2], 200);
    // The crate stands in the middle: wood is red above blue, the background blue above red.
    int wood = 0;
    for (int y = 160; y < 300; ++y)
        for (int x = 260; x < 380; ++x)
            wood += shot.At(x, y)[2] > shot.At(x, y)[0] + 40;
    EXPECT_GT(wood, 1000);

    const std::string sound = ReadText(folder / "mygame" / "level1.wav");
    ASSERT_GT(sound.size(), 44u);
    int loudest = 0;
    for (size_t at = 44; at + 1 < sound.size(); at += 2)
        loudest = std::max(loudest, std::abs(int(int16_t(uint8_t(sound[at]) | uint8_t(sound[at + 1]) << 8))));
    EXPECT_GT(loudest, 1000);

    // The page's example of a mistake: its line put in place of the level's, the converter
    // prints the very warning the page quotes.
    const std::string page = ReadText(fs::path(MG_SOURCE_DIR) / "docs" / "first-level.md");
    std::smatch example;
    ASSERT_TRUE(std::regex_search(
        page, example, std::regex("Had line (\\d+) of the level read `([^`]+)`, it would print\\s+`([^`]+)`")))
        << "the page lost its example of a warning";
    const fs::path level = folder / "mygame" / "zel" / "level1.rhu";
    std::istringstream lines(ReadText(level));
    const std::string mistake = example[2].str();
    std::string changed, line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (number == std::stoi(example[1])) {
            // The same statement with another value: the page names the line the file has.
            EXPECT_EQ(line.substr(0, line.find('=')), "\t" + mistake.substr(0, mistake.find('=')))
                << "line " << number << " of the level holds another statement";
            line = "\t" + mistake;
        }
        changed += line + "\n";
    }
    std::ofstream(level, std::ios::binary) << changed;
    const mgtest::CommandResult mistaken =
        mgtest::RunCommand("cd '" + (folder / "mygame" / "zel").string() + "' && " MG_WEXLORN " 2>&1");
    // Run without a folder, the converter names the script by its full path, which the page
    // writes from the game's folder on.
    const std::string quoted = WithFolder(example[3].str(), folder / "mygame");
    EXPECT_NE(("\n" + mistaken.output).find("\n" + quoted), std::string::npos) << quoted << "\n" << mistaken.output;
}

// The reference is generated; a command, class member or constant changed without
// regenerating it (python3 scripts/make_reference.py build/bin/wexlorn
// build/converter/rhutypes/RhuTypes.txt . docs/reference.md) fails here.
TEST_F(Documentation, TheReferenceMatchesWhatTheProgramsDefine)
{
    const fs::path generated = folder / "reference.md";
    const mgtest::CommandResult run =
        mgtest::RunCommand(std::string(MG_PYTHON) +
                           " " MG_SOURCE_DIR "/scripts/make_reference.py " MG_WEXLORN " " MG_BINARY_DIR
                           "/converter/rhutypes/RhuTypes.txt " MG_SOURCE_DIR " '" +
                           generated.string() + "' 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string committed = ReadText(fs::path(MG_SOURCE_DIR) / "docs" / "reference.md");
    const std::string fresh = ReadText(generated);
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(committed == fresh) << "docs/reference.md is out of date: regenerate it with scripts/make_reference.py";
}

// The reference's example scripts, trigger keys and condition words convert; each modifier word
// the converter's own help offers is shown working or marked as refused, and is refused.
TEST_F(Documentation, TheWordsTheReferenceGivesConvert)
{
    const mgtest::CommandResult run =
        mgtest::RunCommand(std::string(MG_PYTHON) +
                           " " MG_TESTS_DIR "/end_to_end/doc_reference_words.py " MG_SOURCE_DIR "/docs/reference.md '" +
                           folder.string() + "' " MG_WEXLORN " 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

// The game programmer's page: its listing is the example program the build compiles; the page's
// own commands compile and link the listing out of the tree into a game folder, and its level,
// converted and run with that program, moves the program's own class by its trigger.
TEST_F(Documentation, TheGameProgrammingExampleRunsAsWritten)
{
    const mgtest::CommandResult run =
        mgtest::RunCommand(std::string(MG_PYTHON) +
                           " " MG_TESTS_DIR "/end_to_end/doc_tutorial.py " MG_SOURCE_DIR "/docs/game-programming.md '" +
                           folder.string() + "' " MG_SOURCE_DIR " " MG_BINARY_DIR " 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadText(folder / "grow_game.cpp"),
              ReadText(fs::path(MG_SOURCE_DIR) / "docs" / "examples" / "grow_game.cpp"))
        << "the page's listing differs from docs/examples/grow_game.cpp";
    const size_t first = run.output.find("grow bar: 55 pixels wide");
    EXPECT_NE(first, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("grow bar: 80 pixels wide", first), std::string::npos) << run.output;
    // The converter does not know the program's class and says so as the page quotes it.
    std::smatch warning;
    const std::string page = ReadText(fs::path(MG_SOURCE_DIR) / "docs" / "game-programming.md");
    ASSERT_TRUE(std::regex_search(page, warning, std::regex("`(\\S*/level1\\.rhu\\(\\d+\\) : warning : [^`]+)`")));
    const std::string quoted = WithFolder(warning[1].str(), folder / "growgame");
    EXPECT_NE(("\n" + run.output).find("\n" + quoted), std::string::npos) << quoted << "\n" << run.output;
}

// The editor's page as written: the starter's key starts the editor though the input device and
// the trigger come after the starter; the page shows; the mouse selects the panel by dragging
// around it, carries it with Shift held, opens the object page, chooses its entry, places a
// square and clicks "Save layout"; the saved script places the panel and the square where the
// page says, and converts again without a word. A second run opens the edit page on the panel,
// where the box shows the row's value beside it and takes the typed value, which the save
// writes. The screenshot taken while dragging shows the
// drag rectangle and the pointer's arrow in the colours the page gives them.
TEST_F(Documentation, TheEditorPageRunsAsWritten)
{
    const mgtest::CommandResult run = mgtest::RunCommand(
        std::string(MG_PYTHON) + " " MG_TESTS_DIR "/end_to_end/doc_tutorial.py " MG_SOURCE_DIR "/docs/editor.md '" +
        folder.string() + "' " MG_SOURCE_DIR " " MG_BINARY_DIR " 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("no trigger"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Editor: "), std::string::npos) << run.output;
    const std::string script = (fs::canonical(folder / "edgame") / "zel" / "edlayoutparams.rhu").string();
    EXPECT_NE(run.output.find("Layout saved to " + script + "; the previous script is kept as " + script + ".BAK\n"),
              std::string::npos)
        << run.output;

    // The places the page quotes: the panel's, then the placed square's.
    const std::string page = ReadText(fs::path(MG_SOURCE_DIR) / "docs" / "editor.md");
    const std::regex quotedPlace("`float Locator\\.Position\\.X = ([0-9.]+);` and\\s+"
                                 "`float Locator\\.Position\\.Y = ([0-9.]+);`");
    std::vector<std::pair<float, float>> quoted;
    for (std::sregex_iterator at(page.begin(), page.end(), quotedPlace), end; at != end; ++at)
        quoted.emplace_back(std::stof((*at)[1]), std::stof((*at)[2]));
    ASSERT_EQ(quoted.size(), 2u) << "the page lost the panel's or the square's saved place";
    const std::string saved = ReadText(script);
    const auto placeOf = [&](const std::string& block) {
        std::smatch x, y;
        EXPECT_TRUE(std::regex_search(block, x, std::regex("float Locator\\.Position\\.X = ([-0-9.]+);"))) << block;
        EXPECT_TRUE(std::regex_search(block, y, std::regex("float Locator\\.Position\\.Y = ([-0-9.]+);"))) << block;
        return x.empty() || y.empty() ? std::make_pair(-1.0f, -1.0f) : std::make_pair(std::stof(x[1]), std::stof(y[1]));
    };
    std::smatch panel, square, typed;
    ASSERT_TRUE(std::regex_search(page, typed, std::regex("now reads `float Locator\\.Position\\.X = ([0-9.]+);`")))
        << "the page lost the value its edit page types";
    ASSERT_TRUE(std::regex_search(saved, panel, std::regex("LayoutParams Panel GDemoCursor\\s*\\{([^}]*)\\}")))
        << saved;
    EXPECT_EQ(placeOf(panel[1].str()), std::make_pair(std::stof(typed[1]), quoted[0].second)) << saved;
    ASSERT_TRUE(std::regex_search(
        saved, square, std::regex("LayoutParams GDemoCursor_[0-9A-F]+_[0-9A-F]+ GDemoCursor\\s*\\{([^}]*)\\}")))
        << saved;
    EXPECT_EQ(placeOf(square[1].str()), quoted[1]) << saved;
    EXPECT_NE(square[1].str().find("void *pResource = WhiteSquare;"), std::string::npos) << saved;

    // The main page shows from the frame after the key, with its button and text; the object page
    // with its entry takes its place from the frame after "Add object", and the main page comes
    // back once the entry is chosen.
    const std::string trace = ReadText(folder / "edgame" / "edit.trace");
    EXPECT_EQ(TracedFrame(trace, 2).find("Save layout"), std::string::npos) << trace;
    const std::string shown = TracedFrame(trace, 4);
    EXPECT_NE(shown.find("pos 400.0,40.0 colour 0.16,0.22,0.45,1.00 viewport 7"), std::string::npos) << trace;
    EXPECT_NE(shown.find("Save layout\"\n"), std::string::npos) << trace;
    const std::string listed = TracedFrame(trace, 16);
    EXPECT_NE(listed.find("Square\"\n"), std::string::npos) << trace;
    EXPECT_EQ(listed.find("Save layout"), std::string::npos) << trace;
    EXPECT_NE(TracedFrame(trace, 19).find("Save layout\"\n"), std::string::npos) << trace;
    EXPECT_EQ(TracedFrame(trace, 19).find("Square\"\n"), std::string::npos) << trace;

    // The edit page: the row clicked keeps its name, the box shows its value at the row + 240
    // (rows from 20,40, 36 apart; the text 6,11 into the box) and then what was typed.
    const std::string fields = ReadText(folder / "edgame" / "fields.trace");
    const auto boxShows = [&](int frame, const std::string& value) {
        return std::regex_search(TracedFrame(fields, frame),
                                 std::regex("pos 266\\.0,195\\.0 [^\\n]*text \"" + value + "\"\n"));
    };
    EXPECT_NE(TracedFrame(fields, 16).find("text \"Locator.Position.X \"\n"), std::string::npos) << fields;
    EXPECT_TRUE(boxShows(16, "300")) << fields;
    EXPECT_TRUE(boxShows(23, "123")) << fields;

    // Frame 7: the drag runs from 10,390 to the pointer at 240,450 on the 640 by 480 overlay,
    // which the screenshot shows at its own size. Inside the rectangle lies its yellow; the arrow
    // points down and right from its tip, white, with the rectangle's yellow beside it.
    const Screenshot shot = ReadScreenshot(folder / "edgame" / "PCX_Cap_000000.tga");
    ASSERT_GT(shot.width, 0);
    const auto at = [&](float x, float y) {
        return shot.At(int(x * float(shot.width) / 640.0f), int(y * float(shot.height) / 480.0f));
    };
    const unsigned char* inside = at(100.0f, 420.0f);
    EXPECT_EQ(inside[2], 255);
    EXPECT_NEAR(inside[1], 217, 2);
    EXPECT_NEAR(inside[0], 51, 2);
    const unsigned char* arrow = at(242.0f, 460.0f);
    EXPECT_GT(arrow[0] + arrow[1] + arrow[2], 740);
    const unsigned char* beforeTip = at(236.0f, 446.0f);
    EXPECT_EQ(beforeTip[2], 255);
    EXPECT_NEAR(beforeTip[0], 51, 2);
}

// The page's square given the menu's panel for its look, the art the page has the designer make:
// the save writes the look by its label, the script converts again without a word, and the level
// draws the panel where the square was placed.
TEST_F(Documentation, TheEditorPageSavesASquareThatLooksLikeTheMenuPanel)
{
    std::string page = ReadText(fs::path(MG_SOURCE_DIR) / "docs" / "editor.md");
    const std::string square = "VeskTemplateParams Square GDemoCursor\n{\n\tCRendResource *pResource = ";
    const size_t at = page.find(square + "WhiteSquare;");
    ASSERT_NE(at, std::string::npos) << "the page's Square template changed";
    page.replace(at + square.size(), std::string("WhiteSquare").size(), "MenuButton");
    std::ofstream(folder / "editor.md") << page;
    const mgtest::CommandResult run = mgtest::RunCommand(
        std::string(MG_PYTHON) + " " MG_TESTS_DIR "/end_to_end/doc_tutorial.py '" + (folder / "editor.md").string() +
        "' '" + folder.string() + "' " MG_SOURCE_DIR " " MG_BINARY_DIR " 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    const fs::path game = folder / "edgame";
    const std::string saved = ReadText(game / "zel" / "edlayoutparams.rhu");
    std::smatch block;
    ASSERT_TRUE(std::regex_search(saved, block,
                                  std::regex("LayoutParams GDemoCursor_[0-9A-F]+_[0-9A-F]+ GDemoCursor\\s*\\{[^}]*"
                                             "float Locator\\.Position\\.X = ([0-9]+)\\.0+;\\s*"
                                             "float Locator\\.Position\\.Y = ([0-9]+)\\.0+;[^}]*"
                                             "void \\*pResource = MenuButton;")))
        << saved;

    const mgtest::CommandResult drawn = mgtest::RunCommand(
        "cd '" + game.string() + "' && bin/marlgate_host --headless --frames 1 --trace shown.trace edlayoutparams.zel");
    ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
    const std::string shown = ReadText(game / "shown.trace");
    const std::string place = block[1].str() + "\\.0," + block[2].str() + "\\.0";
    EXPECT_TRUE(std::regex_search(shown, std::regex("\n  MenuButton sort [0-9A-F]+ pos " + place + " "))) << shown;
}
