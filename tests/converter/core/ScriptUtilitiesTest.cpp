// The small text utilities scripts rely on, the copy of built-in resources the parser reads, and
// the command tables' usage texts.
#include "converter/core/CBaseParser.h"
#include "converter/core/CRhuParser.h"
#include "converter/core/ParserErrors.h"
#include "converter/core/ScriptPath.h"
#include "converter/core/ScriptResource.h"
#include "converter/core/TextNumbers.h"

#include <gtest/gtest.h>
#include <mg_win32.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(TextNumbers, ReadScriptNumbers)
{
    struct Case {
        const char* text;
        long number;
        unsigned long unsignedNumber;
        bool isNumber;
    };
    const Case cases[] = {
        {"0x1F", 31, 31, true},
        {"0X10", 16, 16, true},
        {"017", 17, 17, true}, // a leading zero is not octal
        {"-5", -5, static_cast<unsigned long>(-5), true},
        {"000", 0, 0, true},
        {"0x00", 0, 0, true},
        {"0a", 0, 0, false},
        {"", 0, 0, false},
        {"abc", 0, 0, false},
        {"0xFFFFFFFF", static_cast<long>(0xFFFFFFFFul), 0xFFFFFFFFul, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseNumber(c.text), c.number) << c.text;
        EXPECT_EQ(ParseUnsigned(c.text), c.unsignedNumber) << c.text;
        EXPECT_EQ(IsNumber(c.text), c.isNumber) << c.text;
    }
    EXPECT_EQ(ParseNumber(nullptr), 0);
    EXPECT_EQ(ParseUnsigned(nullptr), 0ul);
    EXPECT_FALSE(IsNumber(nullptr));
}

// The target's 32-bit strtol and strtoul, on any host: out-of-range numbers saturate, an
// in-range negative wraps for the unsigned reading, and the end pointer is the libc one's.
TEST(TextNumbers, TargetConversionsSaturateAt32Bits)
{
    struct Case {
        const char* text;
        int base;
        long number;
        unsigned long unsignedNumber;
        size_t used;
    };
    const Case cases[] = {
        {"2147483647", 10, 2147483647L, 2147483647ul, 10},
        {"2147483648", 10, 2147483647L, 2147483648ul, 10},
        {"-2147483649", 10, -2147483647L - 1, 2147483647ul, 11},
        {"4294967296", 10, 2147483647L, 0xFFFFFFFFul, 10},
        {"-1", 10, -1, 0xFFFFFFFFul, 2},
        {" -4294967295", 10, -2147483647L - 1, 1, 12},
        {"-4294967296", 10, -2147483647L - 1, 0xFFFFFFFFul, 11},
        {"-99999999999999999999999", 10, -2147483647L - 1, 0xFFFFFFFFul, 24},
        {"0x100000000", 0, 2147483647L, 0xFFFFFFFFul, 11},
        {"FFFFFFFF", 16, 2147483647L, 0xFFFFFFFFul, 8},
        {"12abc", 10, 12, 12, 2},
    };
    for (const Case& c : cases) {
        char* end = nullptr;
        EXPECT_EQ(TargetStrtol(c.text, &end, c.base), c.number) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
        EXPECT_EQ(TargetStrtoul(c.text, &end, c.base), c.unsignedNumber) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
    }
}

TEST(ScriptPath, BackslashesBecomeSlashes)
{
    EXPECT_EQ(ScriptPath("levels\\art\\a.rhu"), "levels/art/a.rhu");
    EXPECT_EQ(ScriptPath("..\\a.bin"), "../a.bin");
    EXPECT_EQ(ScriptPath(nullptr), "");
}

TEST(ParserErrors, TableTextsAndUnknownNumbers)
{
    EXPECT_STREQ(ParserErrorText(ErrSymbolExpected), "Expected symbol named %s, didn't find it");
    EXPECT_STREQ(ParserErrorText(ErrFileNotFound), "File not found: %s\n");
    EXPECT_STREQ(ParserErrorText(ErrMaybe), "There may have been an error");
    // Messages of the caller's own (error 65535) are passed through as they are.
    EXPECT_STREQ(ParserErrorText(ErrCustom), "%s");
}

const char ScriptBytes[] = {'H', 'i', '!'};
MgResourceRegistrar ScriptRegistrar("UtilityTestScript", "ScriptResource", ScriptBytes, sizeof(ScriptBytes));

TEST(ScriptResource, CopyIsTerminatedBehindItsSize)
{
    std::string bytes;
    // Resource types are compared without regard to case, as Windows does.
    ASSERT_TRUE(LoadResourceBytes("UtilityTestScript", "SCRIPTRESOURCE", bytes));
    EXPECT_EQ(bytes.size(), 3u);
    EXPECT_EQ(strlen(bytes.c_str()), 3u);
    EXPECT_STREQ(bytes.c_str(), "Hi!");
    EXPECT_FALSE(LoadResourceBytes("NoSuchResource", ScriptResourceType, bytes));
}

// Every row of both command tables, in registration order, against the golden copy of the texts
// the usage listing must show (one row a line: name, flag, synopsis and help separated by tabs,
// a line break written \n and a tab \t).
TEST(CommandTables, RowsMatchTheGoldenCopy)
{
    auto escaped = [](const char* text) {
        std::string out;
        for (; *text; ++text)
            out += *text == '\n' ? "\\n" : *text == '\t' ? "\\t" : std::string(1, *text);
        return out;
    };
    std::ostringstream rows;
    for (const CommandRow* table : {CBaseParser::BaseCommands, CRhuParser::DataCommands})
        for (const CommandRow* row = table; row->name; ++row)
            rows << row->name << '\t' << row->flag << '\t' << escaped(row->synopsis) << '\t' << escaped(row->help)
                 << '\n';
    std::ifstream golden(MG_TESTS_DIR "/converter/core/golden/command_table.txt");
    std::ostringstream expected;
    expected << golden.rdbuf();
    ASSERT_FALSE(expected.str().empty());
    EXPECT_EQ(rows.str(), expected.str());
}

} // namespace
