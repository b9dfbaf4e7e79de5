// The parse engine on small grammars compiled by qvgc: backtracking, repetitions, budgets,
// node shapes, failures at the furthest position and bad input.
#include "qv_test_support.h"

#include "qvrn/InputStream.h"
#include "qvrn/ParseTree.h"
#include "qvrn/ParserImp.h"
#include "qvrn/QVError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

namespace {

using namespace qvtest;

class Engine : public ::testing::Test {
protected:
    void TearDown() override
    {
        api_.DeleteParseTree(tree_);
        api_.UnloadGrammar(grammar_);
    }

    void Load(const std::string& source)
    {
        api_.UnloadGrammar(grammar_);
        grammar_ = CompileAndLoad(api_, source, "engine");
        ASSERT_NE(grammar_, nullptr);
    }

    std::string Parse(const std::string& text, unsigned long flags = 5)
    {
        api_.DeleteParseTree(tree_);
        input_ = text;
        tree_ = api_.Parse(grammar_, nullptr, input_.c_str(), static_cast<long>(input_.size()), flags);
        return DumpTree(tree_);
    }

    // Each warning as "code@start+length", oldest first.
    std::vector<std::string> Warnings()
    {
        std::vector<std::string> warnings;
        for (QVError* w = api_.GetFirstWarning(); w; w = api_.GetNextWarning(w))
            warnings.push_back(std::to_string(w->GetCode()) + "@" + std::to_string(w->GetIntAttribute("StartPos")) +
                               "+" + std::to_string(w->GetIntAttribute("NumChars")));
        return warnings;
    }

    std::vector<long> Codes()
    {
        std::vector<long> codes;
        for (QVError* e = api_.GetLastError(); e; e = api_.GetPrevError(e))
            codes.push_back(e->GetCode());
        return codes;
    }

    QuorvaneAPI api_;
    QVGrammar* grammar_ = nullptr;
    QVParseTree* tree_ = nullptr;
    std::string input_;
};

TEST_F(Engine, ToyProgramTree)
{
    Load(ReadAll(DataPath("toy.qvg")));
    EXPECT_EQ(Parse("x = 1 + y\nprint \"hi\", (2)"), "Parse Tree 0 25 \"x = 1 + y\nprint \"hi\", (2)\"\n"
                                                     "  Program 0 25 \"x = 1 + y\nprint \"hi\", (2)\"\n"
                                                     "    Statement 0 9 \"x = 1 + y\"\n"
                                                     "      Assign 0 9 \"x = 1 + y\"\n"
                                                     "        Ident 0 1 \"x\"\n"
                                                     "        Number 4 1 \"1\"\n"
                                                     "        Op 6 1 \"+\"\n"
                                                     "        Ident 8 1 \"y\"\n"
                                                     "    Statement 10 15 \"print \"hi\", (2)\"\n"
                                                     "      Print 10 15 \"print \"hi\", (2)\"\n"
                                                     "        QuotedString 16 4 \"\"hi\"\"\n"
                                                     "        Number 23 1 \"2\"\n");
    EXPECT_TRUE(Codes().empty());
}

// Navigation answers come from sibling links after a parse and from the pre-order layout
// before linking; both must agree on every node.
TEST_F(Engine, LinkedAndUnlinkedTreesAnswerAlike)
{
    Load(ReadAll(DataPath("toy.qvg")));
    Parse("x = 1 + y\n{ print 2 { z = (3) } }\nprint \"s\", x");
    ParseTreeImp* tree = static_cast<ParseTreeImp*>(tree_);
    ASSERT_TRUE(tree->IsLinked());
    auto answers = [&] {
        std::string out;
        for (long node = 1; node < tree->Count(); ++node) {
            out += std::to_string(tree->GetNumChildren(node)) + " " + std::to_string(tree->GetChild(node, 1)) + " " +
                   std::to_string(tree->GetNextSibling(node)) + " " + std::to_string(tree->GetPrevSibling(node)) + " " +
                   std::to_string(tree->GetChildIndex(node)) + " " + std::to_string(tree->GetDepth(node)) + " " +
                   std::to_string(tree->FindNode("*Ident", node)) + "\n";
        }
        return out;
    };
    std::string linked = answers();
    long count = tree->Count();
    tree->AddNode(1, 0, 0, 0, 0);
    tree->CutBack(count);
    ASSERT_FALSE(tree->IsLinked());
    EXPECT_EQ(answers(), linked);
}

// A sibling far behind a large subtree (farther than the short distance most links keep) is
// found linked as unlinked, and a stored tree keeps it; a stored link that goes backwards, which
// would send a walk of the children round for ever, is refused.
TEST(ParseTreeLinks, FarSiblingsAndStoredLinks)
{
    std::unique_ptr<ParseTreeImp> tree(ParseTreeImp::CreateNew());
    ASSERT_TRUE(tree);
    const long root = tree->AddNode(0, 0, 0, 0, 10);
    const long big = tree->AddNode(root, 0, 0, 0, 5);
    for (long parent = big, i = 0; i < 70000; ++i)
        parent = i % 2 ? tree->AddNode(big, 0, 0, 0, 1) : tree->AddNode(parent, 0, 0, 0, 1);
    const long after = tree->AddNode(root, 0, 0, 5, 5);
    const long last = tree->AddNode(root, 0, 0, 9, 1);
    const long unlinked = tree->GetNextSibling(big);
    tree->Link();
    ASSERT_TRUE(tree->IsLinked());
    EXPECT_EQ(unlinked, after);
    EXPECT_EQ(tree->GetNextSibling(big), after);
    EXPECT_EQ(tree->GetNextSibling(after), last);
    EXPECT_EQ(tree->GetNextSibling(last), 0);
    EXPECT_EQ(tree->GetNumChildren(root), 3);

    const std::string path = ::testing::TempDir() + "far_siblings.tree";
    fclose(fopen(path.c_str(), "wb"));
    ASSERT_EQ(tree->Serialize(path.c_str(), 0, 1), 1);
    std::unique_ptr<ParseTreeImp> loaded(ParseTreeImp::CreateNew());
    ASSERT_EQ(loaded->Serialize(path.c_str(), 0, 0), 1);
    ASSERT_TRUE(loaded->IsLinked());
    EXPECT_EQ(loaded->Count(), tree->Count());
    EXPECT_EQ(loaded->GetNextSibling(big), after);
    EXPECT_EQ(loaded->GetNextSibling(after), last);
    EXPECT_EQ(loaded->GetChild(root, 2), last);

    // The stored tree: magic, version, linked flag, count, then 24 bytes a node, its next last.
    FILE* file = fopen(path.c_str(), "r+b");
    ASSERT_TRUE(file);
    const int32_t backwards = static_cast<int32_t>(big);
    fseek(file, 18 + 4 + 1 + 4 + 24 * last + 20, SEEK_SET);
    fwrite(&backwards, 4, 1, file);
    fclose(file);
    std::unique_ptr<ParseTreeImp> refused(ParseTreeImp::CreateNew());
    EXPECT_EQ(refused->Serialize(path.c_str(), 0, 0), 0);
    remove(path.c_str());
}

// The first alternative matches "a", the "c" that follows fails at "b", and control goes
// back into the finished choice, whose second alternative matches "ab".
TEST_F(Engine, BacktracksIntoAFinishedChoice)
{
    Load("grammar G; attributes no literal nodes; S = ( A | B ) C; A = 'a'; B = 'a' 'b'; C = 'c';");
    EXPECT_EQ(Parse("abc"), "Parse Tree 0 3 \"abc\"\n"
                            "  S 0 3 \"abc\"\n"
                            "    B 0 2 \"ab\"\n"
                            "      <char-range> 0 1 \"a\"\n"
                            "      <char-range> 1 1 \"b\"\n"
                            "    C 2 1 \"c\"\n"
                            "      <char-range> 2 1 \"c\"\n");
    EXPECT_TRUE(Codes().empty());
}

TEST_F(Engine, RepetitionsAndBudgets)
{
    struct Case {
        const char* rule;
        const char* input;
        const char* tree;
    } cases[] = {
        {"S = @repeat(2, 0, D) @eof; D (flat) = '0'..'9';", "1", "    ErrorCode -1 4 \"1005\"\n"},
        {"S = @repeat(0, 0, D) \"x\"; D (flat) = '0'..'9';", "x", "Parse Tree 0 1 \"x\"\n  S 0 1 \"x\"\n"},
        {"S = { <empty> } \"x\";", "x", "Parse Tree 0 1 \"x\"\n  S 0 1 \"x\"\n"},
        {"S = @length(0, 3, { D }) { D }; D (flat) = '0'..'9';", "12345",
         "Parse Tree 0 5 \"12345\"\n  S 0 5 \"12345\"\n    D 0 1 \"1\"\n    D 1 1 \"2\"\n    D 2 1 \"3\"\n"
         "    D 3 1 \"4\"\n    D 4 1 \"5\"\n"},
        {"S = { Item / \",\" };  Item (flat) = 'a'..'z';", "a, b ,c",
         "Parse Tree 0 7 \"a, b ,c\"\n  S 0 7 \"a, b ,c\"\n    Item 0 1 \"a\"\n    Item 3 1 \"b\"\n"
         "    Item 6 1 \"c\"\n"},
        {"S = \"#\" @skipto(\"!\");", "# never",
         "Parse Tree 0 7 \"# never\"\n  S 0 7 \"# never\"\n    * 2 5 \"never\"\n"},
        {"S = [ \"x\" ];", "", "Parse Tree 0 0 \"\"\n  S 0 0 \"\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        Load(std::string("grammar G; attributes no literal nodes, no repetition nodes; ") + c.rule);
        std::string tree = Parse(c.input);
        EXPECT_NE(tree.find(c.tree), std::string::npos) << tree;
    }
}

TEST_F(Engine, FlatAndHiddenShapes)
{
    Load("grammar G; attributes no literal nodes, no repetition nodes;"
         "S = { Word }; Word = Inner; Inner (no node) = Letters; Letters (flat) = @token({ L }); L = 'a'..'z';");
    EXPECT_EQ(Parse("ab cd"), "Parse Tree 0 5 \"ab cd\"\n"
                              "  S 0 5 \"ab cd\"\n"
                              "    Word 0 2 \"ab\"\n"
                              "      Letters 0 2 \"ab\"\n"
                              "    Word 3 2 \"cd\"\n"
                              "      Letters 3 2 \"cd\"\n");
}

TEST_F(Engine, KeywordsNeedADelimiter)
{
    Load("grammar G; attributes no literal nodes; S = Kw | Name; Kw = \"if\" [ \"(\" ]; Name (flat) = identifier;");
    struct Case {
        const char* input;
        const char* first;
    } cases[] = {{"if", "    Kw 0 2"}, {"if(", "    Kw 0 3"}, {"ifx", "    Name 0 3"}, {"if_", "    Name 0 3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::string tree = Parse(c.input);
        EXPECT_NE(tree.find(std::string("\n") + c.first), std::string::npos) << tree;
    }
}

TEST_F(Engine, FailureIsReportedAtTheFurthestPosition)
{
    Load(ReadAll(DataPath("toy.qvg")));
    std::string tree = Parse("x = 1\ny = 2 +\nprint 3");
    ASSERT_EQ(Codes().size(), 1u) << tree;
    QVError* error = api_.GetLastError();
    EXPECT_EQ(error->GetCode(), 1006);
    EXPECT_EQ(error->GetIntAttribute("Severity"), 2);
    EXPECT_EQ(error->GetIntAttribute("StartPos"), 14);
    EXPECT_NE(tree.find("  Error 14 1 \"p\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("    LineNumber -1 1 \"3\""), std::string::npos) << tree;

    Parse("= 1");
    ASSERT_EQ(Codes().size(), 1u);
    EXPECT_EQ(api_.GetLastError()->GetCode(), 1006);
    EXPECT_EQ(api_.GetLastError()->GetIntAttribute("StartPos"), 0);

    Parse("print \"open");
    ASSERT_EQ(Codes().size(), 1u);
    EXPECT_EQ(api_.GetLastError()->GetCode(), 1011);
}

TEST_F(Engine, AStartRuleThatFailsGives1005)
{
    Load("grammar G; S = \"a\" \"b\";");
    std::string tree = Parse("a c");
    ASSERT_EQ(Codes().size(), 1u);
    EXPECT_EQ(api_.GetLastError()->GetCode(), 1005);
    EXPECT_EQ(api_.GetLastError()->GetIntAttribute("StartPos"), 2);
    EXPECT_NE(tree.find("    ErrorType -1 25 \"Unrecoverable Parse Error\""), std::string::npos) << tree;
}

// After a syntax error near the end of a long input, the search through earlier choices is
// bounded: the error is reported at its place with work proportional to the input.
TEST_F(Engine, LateSyntaxErrorsInLongInputsStayCheap)
{
    Load(ReadAll(DataPath("rhu_excerpt.qvg")));
    std::string text;
    for (int i = 0; text.size() < 60000; ++i)
        text += "texture t" + std::to_string(i) + ".bmp ALPHA mips=on\nAnimTable a" + std::to_string(i) +
                " { B { One, Two } }\n";
    size_t errorAt = text.size();
    text += "texture = = broken\n";
    QVInputStream* stream = api_.OpenBufferStream(text.c_str(), static_cast<long>(text.size()));
    ParserImp* parser = ParserImp::CreateNew(&api_);
    ASSERT_EQ(parser->StartParse(grammar_, nullptr, stream, 5), -2);
    while (parser->Step() == -2) {
    }
    long steps = parser->GetStepCount();
    api_.DeleteParseTree(parser->EndParse());
    ParserImp::Delete(parser);
    api_.CloseStream(stream);
    ASSERT_EQ(api_.GetNumErrors(), 1);
    EXPECT_EQ(api_.GetLastError()->GetCode(), 1006);
    EXPECT_EQ(api_.GetLastError()->GetIntAttribute("StartPos"), static_cast<long>(errorAt) + 8);
    EXPECT_LT(steps, 200L * static_cast<long>(text.size()));
}

// A rule that matches nothing loses its node, but an error recorded inside it stays.
TEST_F(Engine, ErrorNodesOutliveEmptyRules)
{
    Load("grammar G; attributes no literal nodes; S = \"a\" W \"b\"; W = @error(\"odd\", <empty>);");
    std::string tree = Parse("a b");
    EXPECT_EQ(api_.GetNumErrors(), 0);
    ASSERT_EQ(api_.GetNumWarnings(), 1) << tree;
    EXPECT_EQ(api_.GetFirstWarning()->GetCode(), 1700);
    EXPECT_STREQ(api_.GetFirstWarning()->GetTextAttribute("Description"), "odd");
    EXPECT_EQ(tree.find("  W "), std::string::npos) << tree;
    EXPECT_NE(tree.find("    Error 0 1 \"a\"\n      ErrorType -1 18 \"User-Defined Error\""), std::string::npos)
        << tree;
}

// A sequence marked expected reports a missing item as a warning instead of failing.
TEST_F(Engine, ExpectedItemsAreReportedNotFailed)
{
    Load("grammar G; attributes no literal nodes; S = { Stmt }; Stmt (expected terms) = Word @expected \";\" ;"
         "Word (flat) = @token({ 'a'..'z' });");
    std::string tree = Parse("one; two three;");
    EXPECT_EQ(api_.GetNumErrors(), 0) << tree;
    ASSERT_EQ(api_.GetNumWarnings(), 1) << tree;
    EXPECT_EQ(api_.GetFirstWarning()->GetCode(), 1703);
    EXPECT_EQ(api_.GetFirstWarning()->GetIntAttribute("StartPos"), 9);
    EXPECT_NE(tree.find("      Word 5 3 \"two\"\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("      Word 9 5 \"three\"\n"), std::string::npos) << tree;
}

// Without expected terms, a sequence marked expected skips ahead to the next place where one
// of its remaining items can begin, and reports what it skipped: the expected item found
// after unexpected text is unexpected text; a later item found at once means the expected one
// is missing.
TEST_F(Engine, ResynchronisesAfterAMissingItem)
{
    Load("grammar G; attributes no literal nodes; S = { Stmt }; Stmt = Word @expected \"=\" Word \";\";"
         "Word (flat) = @token({ 'a'..'z' });");
    std::string tree = Parse("a = b; c d = e; f = g;");
    EXPECT_EQ(api_.GetNumErrors(), 0) << tree;
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"1703@9+1", "1702@11+3"})) << tree;
    EXPECT_STREQ(api_.GetFirstWarning()->GetTextAttribute("Expecting"), "\"=\"");
    EXPECT_NE(tree.find("    Stmt 16 6 \"f = g;\""), std::string::npos) << tree;
}

// Resynchronisation tries only the terms the first-term lists name: an item that may match
// nothing is no place to take up again, a choice offers only its listed alternatives, a
// predefined scanner is a term like a rule, and inside a flat symbol nothing is tried, so the
// sequence ends where its matched text ends.
TEST_F(Engine, ResynchronisationTakesUpWhereTheFirstTermListsSay)
{
    struct Case {
        const char* name;
        const char* rules;
        const char* input;
        std::vector<std::string> warnings;
        const char* statements;
    } cases[] = {
        {"item that may match nothing",
         "Stmt = Word @expected \"=\" Mark Word \";\";",
         "a = b; c ? = d; e = f;",
         {"1702@9+2"},
         "Stmt 0 6 \"a = b;\"|Stmt 7 8 \"c ? = d;\"|Stmt 16 6 \"e = f;\"|"},
        {"choice with an empty way",
         "Stmt = Word @expected \"=\" [ \"!\" ] Word \";\";",
         "a = b; c ? = d; e = f;",
         {"1702@9+2"},
         "Stmt 0 6 \"a = b;\"|Stmt 7 8 \"c ? = d;\"|Stmt 16 6 \"e = f;\"|"},
        {"scanner as the next item",
         "Stmt = Word @expected \"=\" numeric \";\";",
         "a = 1; b 2; c = 3;",
         {"1703@9+1"},
         "Stmt 0 6 \"a = 1;\"|Stmt 7 4 \"b 2;\"|Stmt 12 6 \"c = 3;\"|"},
        {"flat symbol",
         "Stmt (flat) = Word @expected \"=\" Word \";\";",
         "a = b; c d = e; f = g;",
         {"1703@8+0"},
         "Stmt 0 6 \"a = b;\"|Stmt 7 1 \"c\"|Stmt 9 6 \"d = e;\"|Stmt 16 6 \"f = g;\"|"},
    };
    for (const Case& c : cases) {
        Load(std::string("grammar G; attributes no literal nodes; S = { Stmt };") + c.rules +
             " Word (flat) = @token({ 'a'..'z' }); Mark = [ \"!\" ];");
        // Errors kept as records, and as nodes of the tree (which a flat symbol must not drop).
        for (unsigned long flags : {1ul, 5ul}) {
            SCOPED_TRACE(std::string(c.name) + ", flags " + std::to_string(flags));
            std::string tree = Parse(c.input, flags);
            EXPECT_EQ(api_.GetNumErrors(), 0) << tree;
            EXPECT_EQ(Warnings(), c.warnings) << tree;
            std::string statements;
            std::istringstream lines(tree);
            for (std::string line; std::getline(lines, line);)
                if (line.compare(0, 11, "      Stmt ") == 0)
                    statements += line.substr(6) + "|";
            EXPECT_EQ(statements, c.statements) << tree;
        }
    }
}

// Event listeners see every symbol event; answering -1 to a match turns it into a failure.
TEST_F(Engine, EventListenersCanRefuseAMatch)
{
    Load("grammar G; S = A | B; A = \"x\"; B = \"x\";");
    struct Refuse : QVEventListener {
        long OnEvent(long, long eventType, QVParseEventContext*) override
        {
            ++events;
            return eventType == 2 ? -1 : 0;
        }
        int events = 0;
    } refuse;
    ASSERT_EQ(grammar_->RegisterEventListener("A", 2, &refuse), 1);
    std::string tree = Parse("x");
    EXPECT_NE(tree.find("  B 0 1"), std::string::npos) << tree;
    EXPECT_EQ(refuse.events, 1);
    EXPECT_EQ(grammar_->RegisterEventListener("Nothing", 2, &refuse), 0);
    EXPECT_EQ(api_.GetLastError()->GetCode(), 1150);
    grammar_->UnregisterEventListener(&refuse);
}

// An outside symbol's handler supplies its match, and is handed the event listener registered
// for that symbol or for every symbol, so that it can report what it reads.
TEST_F(Engine, OutsideSymbolHandlersGetTheSymbolsEventListener)
{
    Load("grammar G; S = \"<\" Magic \">\"; Magic (outside) = <empty>;");
    struct Events : QVEventListener {
        long OnEvent(long, long, QVParseEventContext*) override { return 0; }
    } events;
    struct Handler : QVOutsideSymbolHandler {
        long Match(long, QVInputStream*, long, int, const char*, QVEventListener* listener) override
        {
            given = listener;
            return 3;
        }
        QVEventListener* given = nullptr;
    } handler;
    ASSERT_EQ(grammar_->RegisterOutsideSymbol("Magic", &handler), 1);
    struct Case {
        const char* registeredFor; // null: no listener
        bool handedOver;
    } cases[] = {{nullptr, false}, {"S", false}, {"Magic", true}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registeredFor ? c.registeredFor : "none");
        if (c.registeredFor) {
            ASSERT_EQ(grammar_->RegisterEventListener(c.registeredFor, 0, &events), 1);
        }
        handler.given = nullptr;
        std::string tree = Parse("<abc>");
        EXPECT_NE(tree.find("  Magic 1 3 \"abc\""), std::string::npos) << tree;
        EXPECT_EQ(handler.given, c.handedOver ? &events : nullptr);
        grammar_->UnregisterEventListener(&events);
    }
    grammar_->UnregisterOutsideSymbol(&handler);
}

// Handlers, listeners and the caller between steps may parse with the grammar of a parse
// that waits on them. Each parse adds instructions of its own to the grammar's byte code for
// as long as it runs, so a chain of such parses moves the code to a larger buffer: the parse
// that waits must still read it right, and the code must end as it began.
TEST_F(Engine, ParsesWithTheGrammarMayRunWhileItsParsesWait)
{
    static const int kLevels = 64;
    // Parses "<m>", whose outside symbol parses it again, `levels` times over.
    struct Nesting : QVOutsideSymbolHandler {
        long Match(long, QVInputStream*, long, int, const char*, QVEventListener*) override
        {
            if (levels > 0)
                Nest(levels - 1);
            return 1;
        }
        void Nest(int count)
        {
            int saved = levels;
            levels = count;
            QVParseTree* tree = api->Parse(grammar, nullptr, "<m>", 3, 5);
            trees.push_back(DumpTree(tree));
            api->DeleteParseTree(tree);
            levels = saved;
        }
        QuorvaneAPI* api = nullptr;
        QVGrammar* grammar = nullptr;
        int levels = 0;
        std::vector<std::string> trees;
    } nesting;
    nesting.api = &api_;

    enum Where { kHandler, kEventListener, kPositionListener, kYieldListener, kBetweenSteps };
    // Starts the chain the first time it is called in the way `where` names.
    struct Hook : QVEventListener, QVPositionListener, QVYieldListener {
        Hook(Nesting& nesting, Where where) : QVYieldListener(1), nesting(nesting), where(where) {}
        long OnEvent(long, long, QVParseEventContext*) override { return Fire(kEventListener); }
        long OnPosition(QVParseEventContext*, long, long) override { return Fire(kPositionListener); }
        long OnYield(long, QVParseEventContext*) override { return Fire(kYieldListener); }
        long Fire(Where from)
        {
            if (from == where && !fired) {
                fired = true;
                nesting.Nest(kLevels - 1);
            }
            return 0;
        }
        Nesting& nesting;
        Where where;
        bool fired = false;
    };
    const std::string expected = "Parse Tree 0 3 \"<m>\"\n"
                                 "  S 0 3 \"<m>\"\n"
                                 "    \"<\" 0 1 \"<\"\n"
                                 "    Magic 1 1 \"m\"\n"
                                 "    \">\" 2 1 \">\"\n";
    for (Where where : {kHandler, kEventListener, kPositionListener, kYieldListener, kBetweenSteps}) {
        SCOPED_TRACE(where);
        // Loaded again for each case: a byte code buffer once grown stays large enough.
        Load("grammar G; S = \"<\" Magic \">\"; Magic (outside) = <empty>;");
        GrammarImp* grammar = static_cast<GrammarImp*>(grammar_);
        const long codeLength = grammar->GetContext()->GetByteCodeLength();
        nesting.grammar = grammar_;
        ASSERT_EQ(grammar_->RegisterOutsideSymbol("Magic", &nesting), 1);
        Hook hook(nesting, where);
        nesting.trees.clear();
        nesting.levels = where == kHandler ? kLevels : 0;
        // Position listeners are told only where event listeners are registered.
        if (where == kEventListener || where == kPositionListener) {
            ASSERT_EQ(grammar_->RegisterEventListener("Magic", 1, &hook), 1);
        }
        if (where == kPositionListener) {
            ASSERT_EQ(grammar->GetContext()->RegisterPositionListener(0, &hook), 1);
        }
        if (where == kYieldListener)
            grammar->SetYieldListener(&hook);
        std::string outer;
        if (where == kBetweenSteps) {
            QVInputStream* stream = api_.OpenBufferStream("<m>", 3);
            ParserImp* parser = ParserImp::CreateNew(&api_);
            ASSERT_EQ(parser->StartParse(grammar_, nullptr, stream, 5), -2);
            while (parser->Step() == -2)
                hook.Fire(kBetweenSteps);
            QVParseTree* tree = parser->EndParse();
            outer = DumpTree(tree);
            api_.DeleteParseTree(tree);
            ParserImp::Delete(parser);
            api_.CloseStream(stream);
        } else {
            outer = Parse("<m>");
        }
        grammar_->UnregisterOutsideSymbol(&nesting);
        grammar_->UnregisterEventListener(&hook);
        grammar->GetContext()->UnregisterPositionListener(&hook);
        grammar->SetYieldListener(nullptr);
        EXPECT_EQ(outer, expected);
        ASSERT_EQ(nesting.trees.size(), static_cast<size_t>(kLevels));
        EXPECT_EQ(std::count(nesting.trees.begin(), nesting.trees.end(), expected), kLevels);
        EXPECT_TRUE(Codes().empty());
        EXPECT_EQ(grammar->GetContext()->GetByteCodeLength(), codeLength);
    }
}

TEST_F(Engine, BufferAndFileInputGiveTheSameTree)
{
    Load(ReadAll(DataPath("toy.qvg")));
    std::string text;
    for (int i = 0; i < 800; ++i)
        text += "v" + std::to_string(i) + " = (" + std::to_string(i) + " + w) * 2 # note\nprint \"s\", v\n";
    ASSERT_GT(text.size(), 20000u);
    std::string fromBuffer = Parse(text);
    std::string path = mgtest::ScratchPath("engine_input.txt");
    WriteAll(path, text);
    QVInputStream* stream = api_.OpenFileStream(path.c_str(), 64);
    ASSERT_NE(stream, nullptr);
    QVParseTree* tree = api_.Parse(grammar_, nullptr, stream, 5);
    EXPECT_EQ(DumpTree(tree), fromBuffer);
    EXPECT_TRUE(Codes().empty());
    api_.DeleteParseTree(tree);
    api_.CloseStream(stream);
}

// Inputs of several megabytes are ordinary for data scripts: neither the step allowance nor
// the stack of finished choices, which grows with the input's length, may refuse them.
TEST_F(Engine, MultiMegabyteInputsParse)
{
    Load(ReadAll(DataPath("toy.qvg")));
    std::string text;
    for (int i = 0; text.size() < 2500000; ++i)
        text += "v" + std::to_string(i) + " = (" + std::to_string(i) + " + w) * 2\n";
    Parse(text);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(Engine, BadInputEndsWithANumberedError)
{
    Load(ReadAll(DataPath("toy.qvg")));
    std::string garbage;
    for (int i = 0; i < 3000; ++i)
        garbage += static_cast<char>((i * 7919) % 251 + 1);
    Parse(garbage);
    ASSERT_FALSE(Codes().empty());
    EXPECT_EQ(api_.GetLastError()->GetCode(), 1006);

    std::string deep = "x = " + std::string(600000, '(') + "1" + std::string(600000, ')');
    Parse(deep);
    ASSERT_FALSE(Codes().empty());
    EXPECT_EQ(Codes().back(), 1004);

    // Each nesting level doubles the work of this grammar; the parse gives up instead of hanging.
    Load("grammar G; E = T { \"+\" T } | T; T = \"(\" E \")\" | \"1\";");
    Parse(std::string(40, '(') + "1" + std::string(40, ')') + "+");
    ASSERT_EQ(Codes().size(), 1u);
    EXPECT_EQ(api_.GetLastError()->GetCode(), 1005);
}

} // namespace

namespace {

std::string SourcePath(const std::string& name) { return std::string(MG_TESTS_DIR) + "/../" + name; }

std::string Repeated(const std::string& text, int count)
{
    std::string out;
    for (int k = 0; k < count; ++k)
        out += text;
    return out;
}

// The converter's own scripts, and copies with a character dropped or a brace added at several
// places, so that the converter's grammar fails in many different ways.
std::vector<std::string> ScriptsAndDamagedCopies()
{
    std::vector<std::string> inputs;
    for (const char* name :
         {"converter/res/RhuDefaults.rhu", "data/master.rhu", "data/mainmenu.rhu", "data/figure.rhu"}) {
        const std::string script = ReadAll(SourcePath(name));
        if (script.empty())
            continue;
        inputs.push_back(script);
        for (int k = 1; k <= 4; ++k) {
            const size_t at = script.size() * k / 5;
            inputs.push_back(script.substr(0, at) + script.substr(at + 1));
        }
        inputs.push_back(script.substr(0, script.size() / 2) + "{" + script.substr(script.size() / 2));
    }
    return inputs;
}

// Scripts long enough for most of the stack to be kept frozen below the top: whole, and with an
// error in the middle and at the end, which send the search back into frozen frames.
std::vector<std::string> LongScripts()
{
    std::string text;
    for (int i = 0; text.size() < 40000; ++i)
        text += "texture t" + std::to_string(i) + ".bmp ALPHA mips=on\nAnimTable a" + std::to_string(i) +
                " { B { One, Two } }\n";
    return {text, text.substr(0, text.size() / 2) + "texture = = broken\n" + text.substr(text.size() / 2),
            text + "AnimTable x { B { One, } }\n"};
}

} // namespace

// Flat rules and failing alternatives are matched without frames of their own, and nodes
// inside flat rules are not made, and frames only a failure can come back to are frozen, unless
// every step is watched; both ways must give the same trees, errors, positions and step
// counts, with error nodes in the tree and without them.
TEST_F(Engine, MatchingWithoutFramesChangesNothing)
{
    const std::string shapes = "grammar G; attributes no literal nodes, backtrack; space Blank;"
                               "S = [ { Item } ];"
                               "Item (no node) = Pair | Word | Quoted | Num | Neg;"
                               "Pair = Key \"=\" ( Num | Word );"
                               "Key (flat, nocase) = @token({ 'a'..'z' | '_' } [ '.' { 'a'..'z' } ]) except Res;"
                               "Word (flat) = @token({ 'A'..'Z' | 'a'..'z' }) except Res;"
                               "Res (no node) = @words(\"end\", \"begin\");"
                               "Quoted (flat) = @token('\"' [ { '\\\\' '\"' | @notchar('\"') } ] '\"');"
                               "Num (flat) = @token([ '-' ] { '0'..'9' } @not('x'));"
                               "Neg = \"!\" Word;"
                               "Blank (flat, no node) = @token([ { ' ' | '\\n' | Comment } ]);"
                               "Comment (no node) = \"//\" @skipto('\\n');";
    // Long enough that every skip before it may be answered from what an earlier one did.
    std::string tail;
    for (int i = 0; i < 12; ++i)
        tail += " a = b";
    // Rules that share their alternatives: every level makes four times the ways down to the
    // character.
    std::string shared = "grammar D; start A0; A0 (flat) = A1;";
    for (int level = 1; level < 20; ++level) {
        const std::string next = "A" + std::to_string(level + 1);
        shared += "A" + std::to_string(level) + " = " + next + " | " + next + " | " + next + " | " + next + ";";
    }
    shared += "A20 = 'x';";
    // Flat rules whose items are separated by a space symbol, walked between them: once with a
    // space symbol that may match nothing, once with one that fails where no blank follows.
    const std::string spaced = "grammar W; attributes no literal nodes; space Blank;"
                               "S = [ { Item } ];"
                               "Item (no node) = Ptr | List | Pair | Trio | Word;"
                               "Ptr (flat) = Word \"*\";"
                               "List (flat) = \"(\" [ { Word / \",\" } ] \")\";"
                               "Pair (flat) = Word \"=\" [ Word ];"
                               "Trio (flat) = \"#\" @repeat(1, 2, Word) \";\";"
                               "Word (flat) = @token({ 'a'..'z' });"
                               "Note (no node) = \"/*\" @skipto(\"*/\") \"*/\";";
    const std::vector<std::string> spacedInputs = {"a * b*c (x, y ,z) ( ) (a /* c */ , b) p = q r= (s) # a b ;#c;",
                                                   "r= s=",
                                                   "(a,",
                                                   "a /* open",
                                                   "(a b)",
                                                   "a *",
                                                   "# a b c;",
                                                   "(",
                                                   "x =",
                                                   "(a /**/,/**/b)/**/c*"};
    // Line comments between items, answered from the first such skip by the bytes between the
    // comment's marks: with and without one blank before them, inside flat rules, at the end of
    // the input, before a second blank or a failure, and those only a walk takes; once with a
    // space symbol that may match nothing, once with one that fails where no blank follows.
    const std::string commented = "grammar R; attributes no literal nodes, backtrack; space Blank;"
                                  "S = [ { Item } ];"
                                  "Item (no node) = Pair | Word;"
                                  "Pair (flat) = Word \"=\" [ Word ];"
                                  "Word (flat) = @token({ 'a'..'z' });"
                                  "Line (no node) = \"//\" @skipto('\\n');"
                                  "Block (no node) = \"/*\" @skipto(\"*/\") \"*/\";";
    const std::vector<std::string> commentedInputs = {"a = b // one\nc = d // a longer one\ne //\nf\t// tab\ng" + tail,
                                                      "a =// x\nb =\t// y\nc = //\nd" + tail,
                                                      tail + " a // x\r\nb // y\r\nc",
                                                      tail + " a // x",
                                                      tail + " a // x\n",
                                                      tail + " a // x\n\nb // y\n c",
                                                      "// x\na" + tail,
                                                      tail + " a  // x\nb /* c */ // d\ne",
                                                      tail + " a = // x\n= b",
                                                      tail + " a // x\n" + tail,
                                                      tail + " a // x\n/ b",
                                                      tail + " a =// x\n",
                                                      "a=b=c // x\nd=e" + tail};
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {shapes,
         {"alpha beta = 12 x.y = gamma \"q\\\"s\" // note\n -7 !w", "alpha = = 3", "a \"open", "end", "12x",
          "KEY.sub = Word // c\n", "!x \"q\" -1 !y ! \"r\" - 3", "ends = begin", "x.end = Ends x = end",
          "alpha end.x = 1"}},
        {ReadAll(DataPath("rhu_excerpt.qvg")),
         {"texture t1 t1.bmp ALPHA mips=on\nAnimTable a { B { One, Two } }\n", "texture = = broken\n",
          "Sound s s.wav\n Mesh m m.lwo SORT=ALPHA // x\n"}},
        {ReadAll(SourcePath("converter/res/RhuParser.qvg")), ScriptsAndDamagedCopies()},
        {ReadAll(DataPath("rhu_excerpt.qvg")), LongScripts()},
        // Runs of one-character items: spaces between them, a case-sensitive symbol item inside
        // a case-blind rule, a count limit, a length limit, a symbol after the ranges, a run to
        // the end.
        {"grammar P; attributes no literal nodes, nocase; space Blank;"
         "S = [ { Item } ];"
         "Item (no node) = Tag | Hex | Pin | Spread | Tail | Cut;"
         "Tag (flat) = \"<\" @spaces(\" .\", { 'a'..'z' | '0'..'9' }) \">\";"
         "Hex (flat, case) = \"#\" @token({ HexDigit });"
         "HexDigit (no node) = 'a'..'f' | '0'..'9';"
         "Pin (flat) = \"%\" @token(@repeat(2, 3, '0'..'9'));"
         "Spread (flat) = \"$\" @token({ 'x' | 'y' | Inner });"
         "Inner (no node) = \"zz\" | '-';"
         "Tail (flat) = \"~\" @token({ 'q' });"
         "Cut (flat) = \"&\" @length(0, 3, @token({ 'a'..'c' | '0'..'9' })) [ \"!\" ];"
         "Blank (flat, no node) = @token([ { ' ' | '\\n' | Note } ]);"
         "Note (no node) = \"/*\" @skipto(\"*/\") \"*/\";",
         {"<ab c.d1> #af09 %12 %123 $xyzz-y /* n */ ~qq", "<a B . 9 >\n#AF", "#aF", "<ab c", "%1", "%1234", "$xyz",
          "$-zzx-", "~qqq", "~qQq", "<>", "%123 ~", "#", "&a1b2c3", "&12! &c", "&9!", "&1234!", "&!"}},
        // Runs of symbols whose rules read one character: a rule without attributes, one whose
        // own case holds inside a case-blind rule, and the end of line a line start looks back at.
        {"grammar L; attributes no literal nodes; space Blank;"
         "S = [ { Item } ];"
         "Item (no node) = Num | Up | Gap;"
         "Num (flat) = \"=\" @token({ Digit } [ \".\" { Digit } ]);"
         "Digit = '0'..'9';"
         "Up (flat, nocase) = \"^\" @token({ Upper } [ \"-\" { Upper } ]);"
         "Upper (case, no node) = 'A'..'Z' | '_';"
         "Gap (flat) = \"|\" @token({ EOL } @bol 'x');"
         "EOL (no node) = '\\n' | '\\r';"
         "Blank (flat, no node) = @token([ { ' ' } ]);",
         {"=12.5 ^AB_-C |\n\nx =7", "=1.", "=1.x", "^ab", "^A-b", "^_Z9", "=", "|\n\ny", "|\r\nx", "=123 =", "^A ^"}},
        {shared, {"x"}},
        // Alternatives whose keywords share a first byte and differ at the second: with one-byte
        // tests on that byte beside them, a word list, a case-sensitive rule in a case-blind one,
        // failures after matched text and the input ending one byte in.
        {"grammar K; attributes no literal nodes, backtrack, nocase; space Blank;"
         "S = [ { Stmt } ];"
         "Stmt (no node) = Sound | Sprite | Str | Set | Sig | Tag;"
         "Sound = \"sound\" Name;"
         "Sprite = \"sprite\" Name \"{\" [ { Name } ] \"}\";"
         "Str = @words(\"string\", \"strip\") Name;"
         "Set (case) = \"Set\" Name \"=\" Name;"
         "Sig = \"s\" '0'..'9';"
         "Tag = 't'..'u' \"ag\";"
         "Name (flat) = @token({ 'a'..'z' | '0'..'9' | '.' });"
         "Blank (flat, no node) = @token([ { ' ' | '\\n' } ]);",
         // The first input records each keyword's failure where it meets another's, so later
         // ones replay it.
         {"sprite b { } sound a strip c string d Set e = f s2 tag sound g",
          "sound a sprite b { c d } string s strip t Set u = v s1 tag", "SOUND A\nSprite b {}\nSTRIP x", "spr x", "sou",
          "s", "st", "S", "SET a = b", "Set a b", "sprite b { c", "sound a sprite", "sx sound a", "strin g",
          "tug uag tax", "sound a s"}},
        // An alternative whose walk meets a match is left to its frames on that byte for a while,
        // then walked again: the same first bytes start a match and a failure in turn.
        {"grammar H; attributes no literal nodes, backtrack; space Blank;"
         "S = [ { Stmt } ];"
         "Stmt (no node) = Pair | Name;"
         "Pair = \"ab\" Name;"
         "Name (flat) = @token({ 'a'..'z' });"
         "Blank (flat, no node) = @token([ { ' ' } ]);",
         {"ab x" + Repeated(" abc", 20) + " ab y abc" + Repeated(" ab z abc abc", 10) + " ab", "abc ab", "ab"}},
        {spaced + "Blank (flat, no node) = @token([ { ' ' | Note } ]);", spacedInputs},
        {spaced + "Blank (flat, no node) = @token({ ' ' | Note });", spacedInputs},
        // Alternatives that are sequences starting with a symbol, failing where the furthest
        // failure already is: a sequence's frame does not take the tie, its first symbol's does.
        {"grammar Q; attributes no literal nodes, backtrack; space Blank;"
         "S = [ { Stmt } ];"
         "Stmt (no node) = Name \"=\" Name | Name \"(\" \")\" | Num \";\" | Num \",\" Num | \"!\" Num | Tail;"
         "Tail = \"x\" ( Name \"=\" Name | Num \";\" );"
         "Name (flat) = @token({ 'a'..'z' });"
         "Num = @token({ '0'..'9' });"
         "Blank (flat, no node) = @token([ { ' ' } ]);",
         {"a = b f ( ) 1; 2,3 !2 x c = d x 4;", "a = ", "f (", "1 2", "!x", "= a", "1,", "x ?", "a = b x 1; x a = ?",
          "f ( ) x", ""}},
        // Space symbols whose rules keep their nodes, between the items of rules that are not
        // flat: a node where blanks were skipped, none where the space matched nothing or failed.
        {"grammar N; attributes no literal nodes, backtrack; space Blank;"
         "S = [ { Stmt } ];"
         "Stmt = Name \"=\" Name | Name \"(\" { Name / \",\" } \")\" | Name;"
         "Name (flat) = @token({ 'a'..'z' });"
         "Blank (flat) = @token([ { ' ' } ]);",
         {"a = b c d=e f(g, h ,i) j", "a =", "a  b", "f(", "f( g,", " a", ""}},
        {"grammar M; attributes no literal nodes; space Blank;"
         "S = { Stmt };"
         "Stmt = Name \"=\" Name;"
         "Name (flat) = @token({ 'a'..'z' });"
         "Blank (flat) = @token({ ' ' | '\\n' });",
         {"a = b\nc = d", "a=b", "a = b c", "a =\n"}},
        // Skips that find no whitespace are answered from what the first such skip did, where the
        // byte is one the space rule's first test cannot take: that test's case is the one in
        // force where the space is skipped, or the space rule's own.
        {"grammar C; attributes no literal nodes; space Blank;"
         "S = { Stmt };"
         "Stmt = Name \"=\" Name | Up;"
         "Up (nocase) = \"up\" Name Name;"
         "Name (flat) = @token({ 'a'..'w' });"
         "Blank (flat, no node) = @token([ { ' ' | 'x' | \"//\" @skipto('\\n') } ]);",
         // The skips before "up" leave what the case-sensitive ones did as the last answered: the
         // blind ones after it must not be taken for them.
         {"a = b" + tail, "axXx=b" + tail, "up aXb" + tail, "a=b up aXb" + tail, "UP a Xb" + tail,
          "a = b //c\nup a b" + tail, tail + " aX= b" + tail, tail + " a =", tail + " a = bx" + tail, tail + " up aX",
          "a/b" + tail, tail}},
        {commented + "Blank (flat, no node) = @token([ { ' ' | '\\t' | '\\r' | '\\n' | Line | Block } ]);",
         commentedInputs},
        {commented + "Blank (flat, no node) = @token({ ' ' | '\\t' | '\\r' | '\\n' | Line | Block });",
         commentedInputs},
        // A blank that a longer alternative begins with is walked before a comment, as the comment's
        // marks may go on that alternative: before and after comments after a blank matched alone.
        {commented + "Blank (flat, no node) = @token([ { Line | ' ' \"//q\" | ' ' | '\\t' | '\\n' } ]);",
         {tail + " a // x\nb //q c // y\nd" + tail, tail + " a\t// x\nb // y\nc //q d\t//q\ne" + tail,
          "a //q\nb // x\nc" + tail}},
        {"grammar D; attributes no literal nodes; space Blank;"
         "S = { Name };"
         "Name (flat) = @token({ 'a'..'w' });"
         "Blank (flat, no node, nocase) = @token([ { ' ' | 'x' } ]);",
         {"aXb" + tail, "a X b" + tail, "aXxXb" + tail, "Xa" + tail, tail + "aX", "aY" + tail}},
        // Flat items walked before their frames: one that fails where an earlier item left a
        // choice open goes back into it; one that fails with none fails the sequence.
        {"grammar B; attributes no literal nodes, backtrack; space Blank;"
         "S = [ { Stmt } ];"
         "Stmt = Pick Dot | Star;"
         "Pick = Word | Word Word;"
         "Star = \"*\" Word Dot;"
         "Word (flat) = @token({ 'a'..'z' });"
         "Dot (flat) = @token(\".\" { 'a'..'z' });"
         "Blank (flat, no node) = @token([ { ' ' } ]);",
         {"a b .c a .d", "a b c .d", "* a .b * a b", "a .", "*"}},
        // Keywords of a sequence matched before their frames: with literal nodes in force, and
        // with a token symbol that must take the same text first.
        {"grammar V; attributes backtrack; space Blank;"
         "S = [ { Stmt } ];"
         "Stmt = \"set\" Name \"=\" Name | \"set\" Name | Tagged;"
         "Tagged (no literal nodes) = \"tag\" Name \"(\" [ { Name / \",\" } ] \")\";"
         "Name (flat) = @token({ 'a'..'z' });"
         "Blank (flat, no node) = @token([ { ' ' } ]);",
         {"set a = b set c tag x ( y , z )", "set a =", "tag x (", "set = b", "tag x ( y z )", "setx a"}},
        {"grammar U; attributes no literal nodes; space Blank; token Tok;"
         "S = [ { Stmt } ];"
         "Stmt = \"let\" Name \"=\" Name;"
         "Tok (flat) = @token({ 'a'..'z' } | '=');"
         "Name (flat) = @token({ 'a'..'z' });"
         "Blank (flat, no node) = @token([ { ' ' } ]);",
         {"let a = b let c = d", "letx a = b", "let a == b", "let a"}},
        // Keywords and word lists inside flat rules, first items and later ones, matching and not,
        // and a rule whose attributes enter its token settings and a sequence that begins empty.
        {"grammar W; attributes no literal nodes; space Blank;"
         "S = [ { Item } ];"
         "Item (no node) = Pair | Key | Opt;"
         "Pair (flat) = @words(\"on\", \"off\", \"one\") \"=\" @token({ 'a'..'z' });"
         "Key (flat) = \"key\" [ \":\" ] @words(\"up\", \"down\");"
         "Opt (flat) = @token([ \"-\" ] \"n\" [ \"o\" ]);"
         "Blank (flat, no node) = @token([ { ' ' } ]);",
         {"on=x off=yy one=z", "key:up key down -no n", "key left", "on x", "onex=1", "key:", "-n -", "of=a"}},
        // Rules that are one keyword or one word list, case-blind and not, taken and refused.
        {"grammar K; attributes no literal nodes, nocase; space Blank;"
         "S = [ { Item } ];"
         "Item (no node) = On | Off | Way | Name;"
         "On (flat) = \"on\";"
         "Off (flat, case) = \"OFF\";"
         "Way (flat) = @words(\"up\", \"down\");"
         "Name (flat) = @token({ 'a'..'z' });"
         "Blank (flat, no node) = @token([ { ' ' } ]);",
         {"on OFF up x", "onx off Down", "OFF on", "OFf on", "o", "on", "upon ON downup"}},
        // Skipping to a character, in a case-blind rule and in a case-sensitive one: found at once,
        // further on, never, and at the end of the input.
        {"grammar T; attributes no literal nodes, nocase; space Blank;"
         "S = [ { Item } ];"
         "Item (no node) = Tag | Mark | Word;"
         "Tag (flat) = \"<\" @skipto('Z') 'z' \">\";"
         "Mark (flat, case) = \"!\" @skipto('Q') \"Q\";"
         "Word (flat) = @token({ 'a'..'y' });"
         "Blank (flat, no node) = @token([ { ' ' | \"//\" @skipto('\\n') } ]);",
         {"<abcZ> ab <z> // c\n!q Q", "<abz> <Z>", "<ab", "<", "a // c", "!aq", "!Q !qQ", "a <b\nZ> //"}},
        // A blank that begins a longer alternative is no skip of one byte.
        {"grammar E; attributes no literal nodes; space Blank;"
         "S = { Name };"
         "Name (flat) = @token({ 'a'..'w' });"
         "Blank (flat, no node) = @token([ { ' ' 'y' | ' ' | '\\t' } ]);",
         {"a yb" + tail, "a b" + tail, "a b c yb" + tail, "a y b\tc" + tail, "a\tyb" + tail, tail + " y"}},
        // Rules that hide their nodes, nested and failing inside, and a nesting whose ways down
        // double with each level until the step allowance runs out within one of their steps.
        {"grammar H; attributes backtrack;"
         "E = T { \"+\" T } | T;"
         "T (no node) = \"(\" E \")\" | \"1\";",
         {"(1)+((1))", "(1+(1)", "((1)+", std::string(30, '(') + "1" + std::string(30, ')') + "+++"}},
    };
    for (const auto& [grammar, inputs] : cases) {
        Load(grammar);
        for (const std::string& text : inputs) {
            for (unsigned long flags : {5ul, 1ul}) {
                std::string results[2];
                for (int quick = 0; quick < 2; ++quick) {
                    QVInputStream* stream = api_.OpenBufferStream(text.c_str(), static_cast<long>(text.size()));
                    ParserImp* parser = ParserImp::CreateNew(&api_);
                    parser->SetQuickMatching(quick == 1);
                    ASSERT_EQ(parser->StartParse(grammar_, nullptr, stream, flags), -2);
                    while (parser->Step() == -2) {
                    }
                    std::ostringstream out;
                    out << "steps " << parser->GetStepCount() << "\n";
                    QVParseTree* tree = parser->EndParse();
                    out << DumpTree(tree);
                    for (QVError* e = api_.GetLastError(); e; e = api_.GetPrevError(e)) {
                        const char* expecting = e->GetTextAttribute("Expecting");
                        out << "error " << e->GetCode() << "@" << e->GetIntAttribute("StartPos") << " step "
                            << e->GetIntAttribute("StepNumber") << " expecting " << (expecting ? expecting : "")
                            << "\n";
                    }
                    results[quick] = out.str();
                    api_.DeleteParseTree(tree);
                    ParserImp::Delete(parser);
                    api_.CloseStream(stream);
                    api_.ClearErrors();
                }
                EXPECT_EQ(results[0], results[1]) << flags << " " << text;
            }
        }
    }
}
