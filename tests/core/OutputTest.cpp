#include "core/output/TextFormat.h"
#include "core/output/ZOutput.h"

#include <mg_win32.h>

#include <gtest/gtest.h>

#include <string>

namespace {

void Collect(const char* text, void* user) { *static_cast<std::string*>(user) += text; }

TEST(Output, PutsGoesToTheDebuggerOutputAndPrintfIsSilent)
{
    std::string captured;
    MgSetDebugOutputSink(Collect, &captured);
    EXPECT_EQ(_puts("hello"), 1);
    EXPECT_EQ(_printf("%d", 5), 0);
    JumpToDebugger();
    std::string longText(5000, 'y');
    _puts(longText.c_str()); // cut to the shared buffer, never past it
    MgSetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(captured.substr(0, 6), "hello\n");
    EXPECT_EQ(captured.size(), 6u + kOutputBufferSize - 1);
}

TEST(OutputDeathTest, EngineFatalErrorShowsTheBoxAndExitsWith3)
{
    // On a console the message shows once, the box adding its caption to the line.
    EXPECT_EXIT(vbail("Bad thing %d", 42), ::testing::ExitedWithCode(3), "^Bad thing 42 \\[FATAL ERROR\\]\n$");
}

} // namespace

// Texts are formatted into a buffer on the stack first and again into the string only when
// longer (256 bytes with the end of text): every length around it must come out whole, the
// arguments read right on the second pass too.
TEST(TextFormat, TextsOfEveryLengthAroundTheFirstBufferComeOutWhole)
{
    for (size_t length : {0u, 1u, 247u, 248u, 249u, 250u, 300u, 5000u}) {
        std::string body;
        for (size_t i = 0; i < length; ++i)
            body += static_cast<char>('a' + i % 26);
        const std::string text = FormatText("%s|%d|%s", body.c_str(), 42, "end");
        EXPECT_EQ(text, body + "|42|end") << "body of " << length;
        EXPECT_EQ(text.size(), length + 7);
    }
    EXPECT_EQ(FormatText("%s", ""), "");
}
