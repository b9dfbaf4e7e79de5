// The converter program on scripts with the slips authors make most: every syntax error keeps
// its numbered report and adds the column, a caret under the line, the text found there and
// what belongs there; a byte-order mark an editor wrote converts as if it were not there.
#include "../../support/RunCommand.h"
#include "ZelFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>

using namespace zelfiles;

namespace {

class ParseErrorReport : public testing::Test {
protected:
    struct Run {
        int exitCode;
        std::string errors;
    };

    Run Convert(const std::string& script)
    {
        std::ofstream(Folder + "/bad.rhu", std::ios::binary) << script;
        const std::string errors = ScratchFolder() + "/errors.txt";
        const mgtest::CommandResult run =
            mgtest::RunCommand("cd '" + Folder + "' && " MG_BINARY_DIR "/bin/wexlorn 2>'" + errors + "'");
        const Bytes text = ReadAll(errors);
        return {run.exitCode, std::string(text.begin(), text.end())};
    }

    const std::string Folder = ScratchFolder();
};

// The text as UTF-16 writes it, each character two bytes, the low one first or last.
std::string Utf16(const std::string& text, bool lowFirst)
{
    std::string wide;
    for (char c : text)
        wide += lowFirst ? std::string(1, c) + '\0' : '\0' + std::string(1, c);
    return wide;
}

const char ParseError[] = " : error 0000 : Syntax/Parse error.\n  ";
// The runtime's code and message where no rule could go on; a detail that starts with a code
// of its own gives the runtime's other one.
const char Unrecoverable[] = "1006 : Unrecoverable Parse Error\n  ";

TEST_F(ParseErrorReport, EachSlipIsShownWhereItIsWithWhatBelongsThere)
{
    struct Case {
        std::string script;
        int line;
        const char* detail; // the line after the runtime's code and message, or both
        const char* shown;  // the script's line and the caret under it
    };
    const Case cases[] = {
        {"NoCompression\nTextur crate.png\n", 2,
         "column 1: found \"Textur\", expected a command (did you mean Texture?)", "Textur crate.png\n^\n"},
        {"LayoutParams Crate GPhysical\n{\n\tflaot Locator.Position.X = 5.0;\n}\n", 3,
         "column 2: found \"flaot\", expected a type: unsigned long, long, int, id, float, DWORD, CZelHandle, "
         "CCRC32, char *, embedded, player, zellabel, or a class name and * for a pointer",
         "\tflaot Locator.Position.X = 5.0;\n\t^\n"},
        {"DefaultParams GPhysical\n{\n  double Speed = 5.0\n}\n", 3,
         "column 3: found \"double\", expected a type: ", "  double Speed = 5.0\n  ^\n"},
        {"Texture Crate crate-1.png\n", 1,
         "column 20: found \"-1.png\", expected the rest of the file name \"crate-1.png\": a file name holds only "
         "letters, digits and _ : \\ / . (rename the file)",
         "Texture Crate crate-1.png\n                   ^\n"},
        // A name may start with "./" or "../", not with a dot alone.
        {"LoadZel .parts.zel\n", 1,
         "column 9: found \".parts.zel\", expected a file name, not \".parts.zel\": a file name starts with a letter, "
         "a digit, _ or a folder (./ and ../ among them), not with a dot",
         "LoadZel .parts.zel\n        ^\n"},
        {"Texture Crate \"crate.png\"\n", 1,
         "column 15: found the quoted text \"crate.png\", expected no quoted text here: file names, labels and "
         "numbers are written without quotes",
         "Texture Crate \"crate.png\"\n              ^\n"},
        {"Texture Crate crate\nString After \"x\"\n", 1,
         "column 15: found \"crate\", expected a file name (with a dot and an extension, like crate.png), a "
         "modifier of the statement or the next command",
         "Texture Crate crate\n              ^\n"},
        {"Mesh crate.lwo\n", 1, "column 11: found \".lwo\", expected a file name after the label \"crate\"",
         "Mesh crate.lwo\n          ^\n"},
        {"Sound Chime chime.wav VOLUM=5\n", 1, "column 23: found \"VOLUM=5\", expected a file name",
         "Sound Chime chime.wav VOLUM=5\n                      ^\n"},
        {"Sound Chime chime.wav VOLUME=loud\n", 1, "column 30: found \"loud\", expected a number\n",
         "Sound Chime chime.wav VOLUME=loud\n                             ^\n"},
        {"Mesh Boat boat.lwo zbufer\n", 1,
         "column 20: found \"zbufer\", expected a modifier of the statement or the "
         "next command",
         "Mesh Boat boat.lwo zbufer\n                   ^\n"},
        {"# the crates\nNoCompression\n", 1,
         "column 1: found \"#\", expected a command: comments are // or /* */ (the directives are #include, "
         "#ifdef, #elif, #else and #endif)",
         "# the crates\n^\n"},
        {"NoCompression // fine\nString A \"a\" # not fine\n", 2,
         "column 14: found \"#\", expected a command: "
         "comments are // or /* */",
         "String A \"a\" # not fine\n             ^\n"},
        // Columns count characters, as an editor shows them: the mark and a UTF-8 letter are one
        // each at most.
        {"\xEF\xBB\xBFTextur cr\xC3\xA4te.png\n", 1, "column 1: found \"Textur\", expected a command",
         "\xEF\xBB\xBFTextur cr\xC3\xA4te.png\n^\n"},
        {"String \xC3\x84pfel \"a\"\n", 1, "column 8: found \"\xC3\x84pfel\"", "String \xC3\x84pfel \"a\"\n       ^\n"},
        {"NoCompression\n\xEF\xBB\xBFString A \"a\"\n", 2,
         "column 1: found a byte-order mark, expected a statement: a byte-order mark belongs only at the very start "
         "of a script",
         "^\n"},
        {"LayoutParams Block GPhysical\n{\n\tfloat Locator.Position.X = 5.0;\n", 4,
         "column 1: found the end of the file, expected \"}\"\n  the block opened by '{' at line 2 is not closed",
         "\n^\n"},
        // An included file is written in angle brackets, whatever form the slip took.
        {"NoCompression\n#include \"parts.rhi\"\n", 2,
         "column 10: found the quoted text \"parts.rhi\", expected \"<\": an included file is named in angle "
         "brackets, as in #include <parts.rhi>",
         "#include \"parts.rhi\"\n         ^\n"},
        {"NoCompression\n#include parts.rhi\n", 2,
         "column 10: found \"parts.rhi\", expected \"<\": an included file is named in angle brackets, as in "
         "#include <parts.rhi>",
         "#include parts.rhi\n         ^\n"},
        // A quoted text ends on its line: a quote left open is reported where it opened, not at
        // the next quote lines later, also when the line ends in a backslash or a block is open.
        {"NoCompression\nString A \"abc\nString B \"x\"\nString C \"y\"\n", 2,
         "1011 : No ending quote found for 'quotedstring'\n  column 10: found the quoted text \"abc, expected its "
         "closing quote on the same line: a quoted text ends on the line where it starts",
         "String A \"abc\n         ^\n"},
        {"NoCompression\nString A \"abc\\\r\ndef\"\n", 2,
         "1011 : No ending quote found for 'quotedstring'\n  column 10: found the quoted text \"abc\\, expected its "
         "closing quote on the same line",
         "String A \"abc\\\n         ^\n"},
        {"LayoutParams Crate GPhysical\n{\n\tchar *pName = \"crate;\n}\nString B \"x\"\n", 3,
         "1011 : No ending quote found for 'quotedstring'\n  column 16: found the quoted text \"crate, expected "
         "its closing quote on the same line",
         "\tchar *pName = \"crate;\n\t              ^\n"},
        // A script saved as UTF-16, with its byte-order mark or without.
        {"\xFF\xFE" + Utf16("// level\nNoCompression\n", true), 1,
         "column 1: found UTF-16 text (two bytes a character), expected a script saved as UTF-8: save the script as "
         "UTF-8",
         "^\n"},
        {Utf16("// level\nNoCompression\n", false), 1, "column 1: found UTF-16 text (two bytes a character)", "^\n"},
    };
    for (const Case& c : cases) {
        const Run run = Convert(c.script);
        EXPECT_EQ(run.exitCode, 3) << c.script;
        const std::string runtime = isdigit(static_cast<unsigned char>(c.detail[0])) ? "" : Unrecoverable;
        const std::string report = "bad.rhu(" + std::to_string(c.line) + ")" + ParseError + runtime + c.detail;
        const size_t at = run.errors.find(report);
        ASSERT_NE(at, std::string::npos) << c.script << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.shown, at + report.size()), std::string::npos) << c.script << "\n" << run.errors;
        EXPECT_NE(run.errors.find("\nFatal Error, program terminated\n"), std::string::npos) << run.errors;
    }
}

// Editors write the mark at the start of a file: the script converts to the bytes it gives
// without it, also a file it includes.
TEST_F(ParseErrorReport, AByteOrderMarkAtTheStartIsSkipped)
{
    const std::string script =
        "NoCompression\n#include <parts.rhi>\nString Name \"level\"\nTrigger Quit ESCAPE ONPRESS\n";
    std::ofstream(Folder + "/parts.rhi", std::ios::binary) << "String Part \"included\"\n";
    ASSERT_EQ(Convert(script).exitCode, 0);
    const Bytes plain = ReadAll(Folder + "/bad.zel");
    std::ofstream(Folder + "/parts.rhi", std::ios::binary) << "\xEF\xBB\xBFString Part \"included\"\n";
    const Run marked = Convert("\xEF\xBB\xBF" + script);
    ASSERT_EQ(marked.exitCode, 0) << marked.errors;
    EXPECT_EQ(marked.errors, "");
    EXPECT_EQ(ReadAll(Folder + "/bad.zel"), plain);
}

// A key condition names the words that work, not the constant the converter would have made.
TEST_F(ParseErrorReport, AnUnknownTriggerConditionListsTheConditions)
{
    const Run run = Convert("NoCompression\nTrigger Quit ESCAPE DOWN\n");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.errors.find("bad.rhu(2) : error 65535 : Trigger Quit: DOWN is not a key condition; the conditions "
                              "are ONPRESS, ONRELEASE, ISDOWN, ISUP, ONCHANGE, STREAM (or none)"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("INPUT_CONDITION_DOWN"), std::string::npos) << run.errors;
}

} // namespace
