// The ParserInterface object as the converter uses it: grammar, input, parse, tree walk,
// searches, errors, breakpoints, outside symbols and the parse cache file.
#include "qv_test_support.h"

#include "qvrn/ParserInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

namespace {

using namespace qvtest;

// Fixture for the ParserInterface tests. The toy image is compiled once per suite into image_.
// Each test gets a new interface in SetUp, released in TearDown.
class Interface : public ::testing::Test {
protected:
    static void SetUpTestSuite() { image_ = ReadAll(CompileGrammar("toy.qvg", "iface_toy.gmr")); }

    void SetUp() override { parser_ = GetParserInterface(); }
    void TearDown() override { ReleaseParserInterface(parser_); }

    void LoadToy() { ASSERT_EQ(parser_->LoadGrammarImage(image_.data(), static_cast<long>(image_.size())), 1); }

    // A null string becomes "(null)", so a null answer fails visibly instead of building a
    // std::string from a null pointer.
    std::string Str(const QVString& s) { return static_cast<const char*>(s) ? static_cast<const char*>(s) : "(null)"; }

    std::string TempFile(const std::string& name, const std::string& data)
    {
        // The data goes to a scratch path, which is returned for the call under test.
        std::string path = mgtest::ScratchPath(name);
        WriteAll(path, data);
        return path;
    }

    static std::string image_;
    ParserInterface* parser_ = nullptr;
};

std::string Interface::image_;

TEST_F(Interface, FreshState)
{
    // The version strings are exact values the interface must report.
    EXPECT_EQ(Str(parser_->GetVersion()), "1.01");
    EXPECT_EQ(Str(parser_->GetBuildVersion()), "1.01e");
    EXPECT_EQ(parser_->GetErrorCount(), 0);
    EXPECT_EQ(parser_->GetNodeCount(), 0);
    // Before any parse, node queries answer defaults: a leaf, and depth -1.
    EXPECT_EQ(parser_->IsLeafNode(1), 1);
    EXPECT_EQ(parser_->GetNodeDepth(1), -1);
    // Parsing with no grammar returns 2 and posts 1600 and then 1601.
    EXPECT_EQ(parser_->RunParse(), 2);
    EXPECT_EQ(parser_->GetErrorCode(0), 1600);
    EXPECT_EQ(parser_->GetErrorCode(1), 1601);
    // Index 65536 answers as index 0 does, while 40000 answers 0.
    EXPECT_EQ(parser_->GetErrorCode(65536), 1600);
    EXPECT_EQ(parser_->GetErrorCode(40000), 0);
    EXPECT_EQ(Str(parser_->GetErrorText(0)), "No grammar has been set");
    EXPECT_EQ(Str(parser_->GetErrorText(5)), "");
    EXPECT_EQ(parser_->GetErrorCode(5), 0);
    // A missing attribute answers "0", and the description gives it as Missing=0.
    EXPECT_EQ(Str(parser_->GetErrorAttribute(0, "Missing")), "0");
    EXPECT_EQ(Str(parser_->GetErrorDescription(0)), "Missing=0");
    // An empty grammar path and an empty buffer are both accepted. The empty buffer has no lines,
    // and the error at index 0 is then 1603.
    EXPECT_EQ(parser_->LoadGrammar(""), 1);
    EXPECT_EQ(parser_->SetInputBuffer(""), 1);
    EXPECT_EQ(parser_->GetLineCount(), 0);
    EXPECT_EQ(parser_->GetErrorCode(0), 1603);
    EXPECT_EQ(parser_->FindFirstNode("Anything", 0), 0);
    // Grammar source text passed to LoadGrammar is refused with this message.
    EXPECT_EQ(parser_->LoadGrammar("%QUORVANE_GDL%grammar G;"), 0);
    EXPECT_EQ(Str(parser_->GetErrorText(0)), "runtime grammar compiler is not installed");
    // Releasing a null interface must be accepted.
    ReleaseParserInterface(nullptr);
}

// Out-of-range ids, null texts and calls in the wrong state answer defaults and post the
// stated errors; none crashes.
TEST_F(Interface, MisuseIsAnsweredWithDefaults)
{
    EXPECT_EQ(Str(parser_->GetNodeName(-5)), "");
    EXPECT_EQ(parser_->FindNode(nullptr, 0), 0);
    EXPECT_EQ(parser_->FindFirstNode(nullptr, 3), 0);
    // A missing grammar file and a 5-byte image both post 1103.
    EXPECT_EQ(parser_->LoadGrammar("/no/such/grammar.GMR"), 0);
    EXPECT_EQ(parser_->GetErrorCode(0), 1103);
    EXPECT_EQ(parser_->LoadGrammarFromBuffer(nullptr), 0);
    EXPECT_EQ(parser_->LoadGrammarImage("short", 5), 0);
    EXPECT_EQ(parser_->GetErrorCode(0), 1103);
    // Asking for an attribute without a parse posts 1604.
    EXPECT_EQ(parser_->TestAttribute(4), 0);
    EXPECT_EQ(parser_->GetErrorCode(0), 1604);
    EXPECT_EQ(parser_->GetUserValue(1), 0);
    EXPECT_EQ(parser_->SetStepResult(3), 0);
    EXPECT_EQ(parser_->GetCurrentSymbol(), 0);
    LoadToy();
    ASSERT_EQ(parser_->SetInputBuffer("x = 1"), 1);
    // An unknown start symbol id is accepted, and the parse that follows still succeeds with no
    // errors.
    EXPECT_EQ(parser_->SetStartSymbol(9999), 1);
    EXPECT_EQ(parser_->RunParse(), 1);
    EXPECT_EQ(parser_->GetErrorCount(), 0);
    std::string path(300, 'p');
    // A 70-character path part finds nothing.
    EXPECT_EQ(parser_->FindNode((std::string(70, 'N') + ".x").c_str(), 0), 0);
    // A 300-character quoted value finds nothing.
    EXPECT_EQ(parser_->FindNode(("*Ident=\"" + std::string(300, 'x') + "\"").c_str(), 0), 0);
    EXPECT_EQ(parser_->GetChildNode(1, -1), 0);
    EXPECT_EQ(parser_->GetNodeDepth(12345), -1);
    // A 300-character input path is refused.
    EXPECT_EQ(parser_->SetInputFile(path.c_str()), 0);
}

TEST_F(Interface, InputQueries)
{
    ASSERT_EQ(parser_->SetInputBuffer("a\nb"), 1);
    EXPECT_EQ(parser_->GetLineNumber(0), 1);
    EXPECT_EQ(parser_->GetLineNumber(1), 2);
    EXPECT_EQ(parser_->GetLineNumber(3), 2);
    EXPECT_EQ(parser_->GetLineNumber(4), 0);
    EXPECT_EQ(parser_->GetInputSize(), 3);
    // From position 2 with 0 as the second argument the answer is "b", and past the end it is
    // empty.
    EXPECT_EQ(Str(parser_->GetInputText(2, 0)), "b");
    EXPECT_EQ(Str(parser_->GetInputText(5, 0)), "");
    EXPECT_EQ(parser_->GetInputChar(0), 'a');
    ASSERT_EQ(parser_->SetInputBuffer("x\r\nyz\n"), 1);
    EXPECT_EQ(Str(parser_->GetLineText(2)), "yz");
    EXPECT_EQ(parser_->SetInputFile("/no/such/file.rhu"), 0);
    // A missing input file posts 1602.
    EXPECT_EQ(parser_->GetErrorCode(0), 1602);
}

TEST_F(Interface, ParsesAndWalksTheTree)
{
    LoadToy();
    EXPECT_EQ(Str(parser_->GetGrammarVersion()), "toy 1.0");
    std::string path = TempFile("iface_input.txt", "x = 1\n{ print y }\nprint \"s\", 2\n");
    ASSERT_EQ(parser_->SetInputFile(path.c_str()), 1);
    ASSERT_EQ(parser_->RunParse(), 1);
    EXPECT_EQ(parser_->GetErrorCount(), 0);
    EXPECT_EQ(Str(parser_->GetInputName()), path);
    int program = parser_->FindNode("Program", 0);
    // Node 1 is the tree's root (named "Parse Tree" in Cache.RestoresTheTree), so Program is node
    // 2.
    ASSERT_EQ(program, 2);
    ASSERT_EQ(parser_->GetNumChildren(program), 3);
    // Child 1 of Program is the second statement, and that statement's child 0 is the block.
    int block = parser_->GetChildNode(parser_->GetChildNode(program, 1), 0);
    EXPECT_EQ(Str(parser_->GetNodeName(block)), "Block");
    EXPECT_EQ(Str(parser_->GetNodeText(block)), "{ print y }");
    EXPECT_EQ(parser_->GetNodeStartPos(block), 6);
    EXPECT_EQ(parser_->GetLineNumber(parser_->GetNodeStartPos(block)), 2);
    EXPECT_EQ(Str(parser_->GetNodeName(parser_->GetParentNode(block))), "Statement");

    // A leading * searches descendants at any depth. ="…" matches text ignoring case (Y finds y).
    // .1 takes child 1 of the start node. ^Name goes to the parent and ^* to any ancestor, so
    // ^Program from the block fails because its parent is Statement. A null text means the text is
    // not checked.
    struct PathCase {
        const char* path;
        int start;
        const char* name;
        const char* text;
    } cases[] = {
        {"Program", 0, "Program", nullptr},          {"*Print", 0, "Print", "print y"},
        {"Program.*Ident", 0, "Ident", "x"},         {"*Ident=\"Y\"", 0, "Ident", "y"},
        {".1", program, "Statement", "{ print y }"}, {"^Statement", block, "Statement", "{ print y }"},
        {"^*Program", block, "Program", nullptr},    {"^Program", block, nullptr, nullptr},
        {"*Nothing", 0, nullptr, nullptr},           {"*QuotedString", 0, "QuotedString", "\"s\""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        int node = parser_->FindNode(c.path, c.start);
        if (!c.name) {
            EXPECT_EQ(node, 0);
            continue;
        }
        ASSERT_NE(node, 0);
        EXPECT_EQ(Str(parser_->GetNodeName(node)), c.name);
        if (c.text) {
            EXPECT_EQ(Str(parser_->GetNodeText(node)), c.text);
        }
    }

    // FindFirstNode returns a search handle, not a node, and FindNextNode yields nodes until 0.
    int handle = parser_->FindFirstNode("*Statement", 0);
    ASSERT_EQ(handle, 1);
    std::vector<int> statements;
    for (int node; (node = parser_->FindNextNode(handle)) != 0;)
        statements.push_back(node);
    // There are three top-level statements plus print y inside the block, four in all.
    EXPECT_EQ(statements.size(), 4u);
    parser_->FreeFind(handle);
    // A freed handle yields nothing more, and freeing an unknown handle (77) is accepted.
    EXPECT_EQ(parser_->FindNextNode(handle), 0);
    parser_->FreeFind(77);
}

// A null string becomes empty, so listings can be concatenated.
std::string Text(const QVString& s) { return static_cast<const char*>(s) ? static_cast<const char*>(s) : ""; }

// Every node's depth, name and text in document order.
std::string TreeListing(ParserInterface* parser, int node, int depth = 0)
{
    // Each node's line is indented one space per depth. Recursion visits the first child and then
    // its siblings, giving document order.
    std::string listing =
        std::string(depth, ' ') + Text(parser->GetNodeName(node)) + " [" + Text(parser->GetNodeText(node)) + "]\n";
    for (int child = parser->GetChildNode(node, 0); child; child = parser->GetNextSibling(child))
        listing += TreeListing(parser, child, depth + 1);
    return listing;
}

// The string-free queries answer as GetNodeName and GetNodeText for every node id, in range
// or not: before a parse, for a text past the interface's text buffer and for one with a zero
// byte (cut there, as a runtime string is).
void ExpectStringFreeQueriesAgree(ParserInterface* parser)
{
    // The text starts non-empty, so NodeTextInto has to overwrite it for every id, invalid ones
    // included.
    std::string text = "unchanged";
    // Ids from -1 to count + 1 cover out-of-range ids on both sides.
    for (int node = -1; node <= parser->GetNodeCount() + 1; ++node) {
        SCOPED_TRACE(node);
        const std::string name = Text(parser->GetNodeName(node));
        EXPECT_EQ(std::string(parser->NodeNameChars(node)), name);
        // Set to 99 so a length the call never writes would fail the next check.
        size_t length = 99;
        const char* chars = parser->NodeNameChars(node, length);
        EXPECT_EQ(length, strlen(chars));
        EXPECT_EQ(std::string(chars, length), name);
        parser->NodeTextInto(node, text);
        EXPECT_EQ(text, Text(parser->GetNodeText(node)));
    }
}

TEST_F(Interface, StringFreeNodeQueries)
{
    // Runs before any grammar is loaded.
    ExpectStringFreeQueriesAgree(parser_);
    LoadToy();
    const std::string input =
        "x = 1 # a" + std::string(1, '\0') + "b\nprint \"" + std::string(3000, 'l') + "\", 2\n{ print y }\n";
    ASSERT_EQ(parser_->SetInputFile(TempFile("string_free.txt", input).c_str()), 1);
    ASSERT_EQ(parser_->RunParse(), 1);
    ASSERT_EQ(parser_->GetErrorCount(), 0);
    ExpectStringFreeQueriesAgree(parser_);
    std::string text;
    parser_->NodeTextInto(parser_->FindNode("*Print", 0), text);
    // "print \"" is 7 characters, plus 3000 l's, plus one quote, plus ", 2", which makes 3011. The
    // text is longer than the text buffer and comes back whole.
    EXPECT_EQ(text.size(), 3011u);
    parser_->NodeTextInto(parser_->FindNode("Program", 0), text);
    // Program's text is cut at the zero byte.
    EXPECT_EQ(text, "x = 1 # a");
}

// A rule whose name is longer than the interface's text buffer: its nodes are named as
// GetNodeName cuts them, with the length of the cut name, however often asked and whichever
// name was asked before.
TEST_F(Interface, NamesPastTheTextBufferAreCut)
{
    const std::string longName(3000, 'L');
    const std::string source = mgtest::ScratchPath("long_names.qvg");
    // The rule name is 3000 characters long, far past the text buffer.
    WriteAll(source, "grammar Long;\nstart Program;\nspace Blank;\nProgram = [ { Item } ];\nItem = " + longName +
                         " | Short;\n" + longName + " = \"x\";\nShort = \"y\";\n" +
                         "Blank (flat, no node) = [ { ' ' | '\\n' } ];\n");
    const std::string image = mgtest::ScratchPath("long_names.gmr");
    ASSERT_EQ(RunCommand(BinaryPath("bin/qvgc") + " " + source + " -o " + image), 0);
    const std::string bytes = ReadAll(image);
    ASSERT_EQ(parser_->LoadGrammarImage(bytes.data(), static_cast<long>(bytes.size())), 1);
    ASSERT_EQ(parser_->SetInputBuffer("x y x y"), 1);
    ASSERT_EQ(parser_->RunParse(), 1);
    ASSERT_EQ(parser_->GetErrorCount(), 0);
    ExpectStringFreeQueriesAgree(parser_);
    std::vector<std::string> names;
    for (int node = 1; node <= parser_->GetNodeCount(); ++node) {
        size_t length = 0;
        const char* name = parser_->NodeNameChars(node, length);
        // Only nodes of the long rule (starting with L) or of Short are collected.
        if (name[0] == 'L' || name[0] == 'S')
            names.push_back(std::string(name, length));
    }
    // The 3000-character name comes back cut to its first 2047 characters.
    const std::string cut = longName.substr(0, 2047);
    // "x y x y" alternates the long rule and Short.
    EXPECT_EQ(names, (std::vector<std::string>{cut, "Short", cut, "Short"}));
}

// Every error as code@position: text.
std::string ErrorListing(ParserInterface* parser)
{
    // Positions come from each error's StartPos attribute.
    std::string listing;
    for (int i = 0; i < parser->GetErrorCount(); ++i)
        listing += std::to_string(parser->GetErrorCode(i)) + "@" + Text(parser->GetErrorAttribute(i, "StartPos")) +
                   ": " + Text(parser->GetErrorText(i)) + "\n";
    return listing;
}

// Parses after the first take the grammar's symbol references and walk tables as earlier
// parses left them, the failures recorded at first bytes included: each must build what a
// freshly loaded grammar builds, and fail where it fails, whatever the input and the start
// symbol. The inputs run digits and blanks, start items with bytes no alternative takes, and
// fail in the middle and at the end of the input.
TEST_F(Interface, LaterParsesOfAGrammarMatchAFreshOne)
{
    // parser_ is reused for every case, while fresh is a new interface each time. The last case
    // repeats the first to check that the earlier failures left nothing behind.
    LoadToy();
    const struct {
        const char* start;
        const char* input;
    } cases[] = {{nullptr, "x = 1\n{ print y }\nprint \"s\", 2\n"},
                 {"Block", "{ x = (1 + 2) * 3 # note\n print x }"},
                 {nullptr, "x = = 2\n{ y = 4 }"},
                 {"Print", "print a, b"},
                 {nullptr, "n = 1234567 +  89 # c\n\n   print n / 42 - 7\nprinter = n"},
                 {nullptr, "x = 12 % 3"},
                 {nullptr, "{ x = 1 print (x"},
                 {nullptr, "x = 1\n{ print y }\nprint \"s\", 2\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ParserInterface* fresh = GetParserInterface();
        ASSERT_EQ(fresh->LoadGrammarImage(image_.data(), static_cast<long>(image_.size())), 1);
        for (ParserInterface* parser : {parser_, fresh}) {
            // A null start takes the grammar's default start symbol.
            parser->SetStartSymbol(c.start ? parser->LookupSymbol(c.start) : parser->GetDefaultStartSymbol());
            ASSERT_EQ(parser->SetInputBuffer(c.input), 1);
            // RunParse returns 1 even for failing inputs. Their errors are compared through
            // ErrorListing.
            ASSERT_EQ(parser->RunParse(), 1);
        }
        EXPECT_EQ(ErrorListing(parser_), ErrorListing(fresh));
        // HasNodes is used as the root id for TreeListing.
        EXPECT_EQ(TreeListing(parser_, parser_->HasNodes()), TreeListing(fresh, fresh->HasNodes()));
        // The fresh parse must build a tree, so an empty tree on both sides cannot pass.
        EXPECT_NE(fresh->HasNodes(), 0);
        ReleaseParserInterface(fresh);
    }
}

TEST_F(Interface, SyntaxErrorReport)
{
    LoadToy();
    ASSERT_EQ(parser_->SetInputBuffer("x = 1\ny = = 2\n"), 1);
    EXPECT_EQ(parser_->RunParse(), 1);
    ASSERT_EQ(parser_->GetErrorCount(), 1);
    EXPECT_EQ(parser_->GetErrorCode(0), 1006);
    int start = atoi(parser_->GetErrorAttribute(0, "StartPos"));
    // "x = 1\n" is 6 characters and "y = " another 4, so the error starts at 10, the second '='.
    EXPECT_EQ(start, 10);
    EXPECT_EQ(parser_->GetLineNumber(start), 2);
    EXPECT_EQ(Str(parser_->GetLineText(2)), "y = = 2");
    EXPECT_EQ(Str(parser_->GetErrorText(0)), "Unrecoverable Parse Error");
    EXPECT_EQ(parser_->GetErrorSeverity(0), 2);
    // PostTreeErrors reports 1, and the error count grows from 1 to 2.
    EXPECT_EQ(parser_->PostTreeErrors(), 1);
    EXPECT_EQ(parser_->GetErrorCount(), 2);
}

TEST_F(Interface, BreakpointsAndOutsideSymbols)
{
    LoadToy();
    ASSERT_EQ(parser_->SetInputBuffer("x = 1 print x"), 1);
    int assign = parser_->LookupSymbol("Assign");
    ASSERT_NE(assign, 0);
    EXPECT_EQ(Str(parser_->GetSymbolName(assign)), "Assign");
    // The first breakpoint gets id 1.
    int id = parser_->AddBreakpoint(2, assign);
    EXPECT_EQ(id, 1);
    // A stop at the breakpoint returns 3, with reason 2 and Assign as the current symbol.
    EXPECT_EQ(parser_->RunParse(), 3);
    EXPECT_EQ(parser_->GetBreakpointHit(), id);
    EXPECT_EQ(parser_->GetBreakReason(), 2);
    EXPECT_EQ(parser_->GetCurrentSymbol(), assign);
    EXPECT_EQ(parser_->RemoveBreakpoint(id), 0);
    // With the breakpoint removed, the parse runs on to completion.
    EXPECT_EQ(parser_->RunParse(), 1);
    EXPECT_EQ(parser_->GetNumChildren(parser_->FindNode("Program", 0)), 2);

    QuorvaneAPI api;
    // CompileAndLoad leaves outside.gmr in the scratch directory, which is read below.
    QVGrammar* grammar = CompileAndLoad(api, "grammar G; S = \"<\" Magic \">\"; Magic (outside) = <empty>;", "outside");
    ASSERT_NE(grammar, nullptr);
    api.UnloadGrammar(grammar);
    std::string image = ReadAll(mgtest::ScratchPath("outside.gmr"));
    ASSERT_EQ(parser_->LoadGrammarImage(image.data(), static_cast<long>(image.size())), 1);
    ASSERT_EQ(parser_->SetInputBuffer("<abc>"), 1);
    // The parse pauses (4) at Magic, at position 1, just after "<".
    EXPECT_EQ(parser_->RunParse(), 4);
    EXPECT_EQ(parser_->GetCurrentPosition(), 1);
    // Telling the parser that Magic took 3 characters covers "abc", so parsing resumes at position
    // 4, the ">".
    EXPECT_EQ(parser_->SetStepResult(3), 1);
    EXPECT_EQ(parser_->RunParse(), 1);
    EXPECT_EQ(Str(parser_->GetNodeText(parser_->FindNode("*Magic", 0))), "abc");
}

// Breakpoints set while the parse waits at an outside symbol see from there on what breakpoints
// set before it started see: every step, every symbol's events, every match over a place,
// with the frames of rules that hide their nodes (entered before the pause, around the outside
// symbol) still on the stack.
TEST_F(Interface, BreakpointsSetAtAnOutsideSymbolSeeWhatEarlierOnesSee)
{
    QuorvaneAPI api;
    QVGrammar* grammar = CompileAndLoad(api,
                                        "grammar O; attributes backtrack;"
                                        "S = E \";\" E \";\";"
                                        "E = T { \"+\" T } | T;"
                                        "T (no node) = \"(\" E \")\" | \"[\" Magic \"]\" | Num;"
                                        "Num = \"1\";"
                                        "Magic (outside) = <empty>;",
                                        "outside_hidden");
    ASSERT_NE(grammar, nullptr);
    api.UnloadGrammar(grammar);
    const std::string image = ReadAll(mgtest::ScratchPath("outside_hidden.gmr"));
    const char* input = "(1)+((1));((1)+([]+(1+1)));";
    // Every hit after the first pause at the outside symbol, one line each.
    auto hitsAfterPause = [&](int kind, int value, bool setAtPause) {
        ParserInterface* parser = GetParserInterface();
        EXPECT_EQ(parser->LoadGrammarImage(image.data(), static_cast<long>(image.size())), 1);
        EXPECT_EQ(parser->SetInputBuffer(input), 1);
        // The breakpoint is set either before parsing or at the first pause.
        if (!setAtPause)
            parser->AddBreakpoint(kind, value);
        std::string hits;
        bool paused = false;
        for (int state; (state = parser->RunParse()) != 1;) {
            if (state == 4 && !paused) {
                paused = true;
                if (setAtPause)
                    parser->AddBreakpoint(kind, value);
            }
            if (state == 4)
                parser->SetStepResult(0);
            else if (state != 3) {
                ADD_FAILURE() << "parse state " << state;
                break;
            } else if (paused) {
                // Each hit is recorded as step count, reason, position, symbol and node.
                hits += std::to_string(parser->GetStepCount()) + " " + std::to_string(parser->GetBreakReason()) + " " +
                        std::to_string(parser->GetCurrentPosition()) + " " +
                        std::to_string(parser->GetCurrentSymbol()) + " " + std::to_string(parser->GetCurrentNode()) +
                        "\n";
            }
        }
        EXPECT_TRUE(paused);
        EXPECT_EQ(parser->GetErrorCount(), 0);
        ReleaseParserInterface(parser);
        return hits;
    };
    const std::pair<int, int> breakpoints[] = {{0x400, 1}, {7, 0}, {0x800, 17}, {0x100, 16}, {0x200, 400}};
    for (const auto& [kind, value] : breakpoints) {
        SCOPED_TRACE(kind);
        const std::string fromStart = hitsAfterPause(kind, value, false);
        // The list must be non-empty, so the comparison below cannot pass vacuously.
        EXPECT_NE(fromStart, "");
        EXPECT_EQ(hitsAfterPause(kind, value, true), fromStart);
    }
}

// Each Cache test starts from a grammar loaded from a file, a parse of an input file, a listing of
// that tree in dump_, and a saved cache file.
class Cache : public Interface {
protected:
    void SetUp() override
    {
        Interface::SetUp();
        grammarPath_ = TempFile("cache_toy.gmr", image_);
        sourcePath_ = TempFile("cache_source.txt", "a = 1\nprint a\n");
        cachePath_ = mgtest::ScratchPath("cache.qvc");
        // The grammar is loaded from a file. BufferInputAndGrammarsFromMemory shows that a
        // memory-loaded grammar cannot be saved.
        ASSERT_EQ(parser_->LoadGrammar(grammarPath_.c_str()), 1);
        ASSERT_EQ(parser_->SetInputFile(sourcePath_.c_str()), 1);
        ASSERT_EQ(parser_->RunParse(), 1);
        dump_ = Dump();
        ASSERT_EQ(parser_->SaveTreeToCache(cachePath_.c_str()), 1);
    }

    std::string Dump()
    {
        // Lists every node id's name and text, so restored trees can be compared line for line.
        std::string out;
        for (int node = 1; node <= parser_->GetNodeCount(); ++node)
            out += Str(parser_->GetNodeName(node)) + "|" + Str(parser_->GetNodeText(node)) + "\n";
        return out;
    }

    static void Touch(const std::string& path, int secondsLater)
    {
        struct stat info;
        stat(path.c_str(), &info);
        // Keeps the access time and shifts the modification time by the given seconds.
        struct utimbuf times = {info.st_atime, info.st_mtime + secondsLater};
        utime(path.c_str(), &times);
    }

    std::string grammarPath_, sourcePath_, cachePath_, dump_;
};

TEST_F(Cache, RestoresTheTree)
{
    // A new interface ensures that the restored tree comes only from the cache.
    ReleaseParserInterface(parser_);
    parser_ = GetParserInterface();
    ASSERT_EQ(parser_->LoadTreeFromCache(cachePath_.c_str()), 1);
    EXPECT_EQ(Dump(), dump_);
    EXPECT_EQ(parser_->GetParseState(), 1);
    // The restored root is node 1, "Parse Tree", and the parse state is 1.
    EXPECT_EQ(Str(parser_->GetNodeName(1)), "Parse Tree");
}

// A restored tree's texts come from the cache file, not from an input.
TEST_F(Cache, StringFreeQueriesOfARestoredTree)
{
    ReleaseParserInterface(parser_);
    parser_ = GetParserInterface();
    ASSERT_EQ(parser_->LoadTreeFromCache(cachePath_.c_str()), 1);
    ExpectStringFreeQueriesAgree(parser_);
}

TEST_F(Cache, RefusesStaleOrDamagedFiles)
{
    // A source newer than the cache is refused with 1613, and a grammar newer than it with 1612.
    // Each timestamp is set back afterwards so the next check tests one cause at a time.
    Touch(sourcePath_, 10);
    EXPECT_EQ(parser_->LoadTreeFromCache(cachePath_.c_str()), 0);
    EXPECT_EQ(parser_->GetErrorCode(0), 1613);
    Touch(sourcePath_, -10);
    Touch(grammarPath_, 10);
    EXPECT_EQ(parser_->LoadTreeFromCache(cachePath_.c_str()), 0);
    EXPECT_EQ(parser_->GetErrorCode(0), 1612);
    Touch(grammarPath_, -10);

    std::string bytes = ReadAll(cachePath_);
    std::string versionTwo = bytes;
    // Byte 18 set to 2 is refused with 1611.
    versionTwo[18] = 2;
    WriteAll(cachePath_, versionTwo);
    EXPECT_EQ(parser_->LoadTreeFromCache(cachePath_.c_str()), 0);
    EXPECT_EQ(parser_->GetErrorCode(0), 1611);

    // A 10-byte file is refused with 1614.
    WriteAll(cachePath_, bytes.substr(0, 10));
    EXPECT_EQ(parser_->LoadTreeFromCache(cachePath_.c_str()), 0);
    EXPECT_EQ(parser_->GetErrorCode(0), 1614);

    // Cutting the last 7 bytes still returns 1, but it posts 1615 and leaves no nodes.
    WriteAll(cachePath_, bytes.substr(0, bytes.size() - 7));
    EXPECT_EQ(parser_->LoadTreeFromCache(cachePath_.c_str()), 1);
    EXPECT_EQ(parser_->GetErrorCode(0), 1615);
    EXPECT_EQ(parser_->GetNodeCount(), 0);

    std::string hostile = bytes;
    int32_t huge = 0x7FFFFFF0;
    // A huge source length at offset 54 is refused with 1614, and an empty path with 1610.
    memcpy(&hostile[14 + 4 * 10], &huge, 4); // source length
    WriteAll(cachePath_, hostile);
    EXPECT_EQ(parser_->LoadTreeFromCache(cachePath_.c_str()), 0);
    EXPECT_EQ(parser_->GetErrorCode(0), 1614);
    EXPECT_EQ(parser_->LoadTreeFromCache(""), 0);
    EXPECT_EQ(parser_->GetErrorCode(0), 1610);
}

TEST_F(Cache, BufferInputAndGrammarsFromMemory)
{
    // This cache comes from a buffer input, so there is no source file behind it, and the restored
    // text still reads "b = 2".
    ASSERT_EQ(parser_->SetInputBuffer("b = 2"), 1);
    ASSERT_EQ(parser_->RunParse(), 1);
    ASSERT_EQ(parser_->SaveTreeToCache(cachePath_.c_str()), 1);
    ReleaseParserInterface(parser_);
    parser_ = GetParserInterface();
    ASSERT_EQ(parser_->LoadTreeFromCache(cachePath_.c_str()), 1);
    EXPECT_EQ(Str(parser_->GetNodeText(parser_->FindNode("*Assign", 0))), "b = 2");

    LoadToy();
    // After a grammar is loaded from memory, saving fails with 1001 and the message that the
    // grammar filename is empty.
    EXPECT_EQ(parser_->SaveTreeToCache(cachePath_.c_str()), 0);
    EXPECT_EQ(parser_->GetErrorCode(0), 1001);
    EXPECT_EQ(Str(parser_->GetErrorAttribute(0, "DESCRIPTION")), "Grammar filename is empty");
}

} // namespace
