// Instructions qvgc does not write (constraints, tests, built symbols, computed lengths),
// assembled by hand through the Context tables and run by the engine.
#include "qv_test_support.h"

#include "qvrn/Context.h"
#include "qvrn/Instructions.h"
#include "qvrn/QVError.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qvtest;

// A grammar whose rules are added one instruction at a time.
class Assembler {
public:
    // Puts the banner at byte 20 of the image header, looks up the name IDs of the two context
    // kinds once, and creates the top grammar "G" with parent 0. Grammar and Rule name it by
    // passing 1 as the parent.
    Assembler()
    {
        memcpy(image_.GetHeader() + 20, kQVGrammarBanner, strlen(kQVGrammarBanner));
        grammarKind_ = image_.GetNameID("grammar");
        symbolKind_ = image_.GetNameID("symbol");
        image_.CreateContext(image_.GetNameID("G"), 0, grammarKind_);
    }

    // Creates a symbol context under the given grammar and returns its id; the rule has no body
    // until SetRule gives it a bytecode offset.
    long Rule(const char* name, long grammar = 1)
    {
        return image_.CreateContext(image_.GetNameID(name), grammar, symbolKind_);
    }
    // A grammar inside the top one, whose rules resolve names from it.
    long Grammar(const char* name) { return image_.CreateContext(image_.GetNameID(name), 1, grammarKind_); }
    // The context's value is a bytecode offset as returned by Emit, Sequence or the helpers built
    // on them.
    void SetRule(long ctx, long offset) { image_.SetValue(ctx, offset); }

    // Each word goes in as its 4 raw bytes in host order, followed by the unpadded bytes. For
    // example, Emit({QV_LITERAL, 2}, "ab") appends 10 bytes. The returned offset is how other
    // instructions and SetRule refer to this one.
    long Emit(std::initializer_list<int32_t> words, const std::string& bytes = std::string())
    {
        std::string code;
        for (int32_t w : words)
            code.append(reinterpret_cast<const char*>(&w), 4);
        code += bytes;
        return image_.AppendByteCode(code.data(), static_cast<long>(code.size()));
    }
    // Opcode, text length, then the text, so the reader knows where the literal ends.
    long Literal(const std::string& text) { return Emit({QV_LITERAL, static_cast<int32_t>(text.size())}, text); }
    // Part count 1 and one name ID; the two-part form below gives 2, then the outer grammar's ID
    // before the name's, as in Ref("A", "R").
    long Ref(const char* name) { return Emit({QV_SYMBOL, 1, static_cast<int32_t>(image_.GetNameID(name))}); }
    long Ref(const char* outer, const char* name)
    {
        return Emit({QV_SYMBOL, 2, static_cast<int32_t>(image_.GetNameID(outer)),
                     static_cast<int32_t>(image_.GetNameID(name))});
    }
    // A sequence with the first-term list given as {term, item index} pairs (none when empty).
    long Sequence(std::initializer_list<int32_t> items, const std::vector<std::pair<int32_t, int32_t>>& firstTerms = {})
    {
        // The record is 0, the pair count, then each pair flattened. For example, {{query, 2}}
        // gives the words 0, 1, query, 2: 16 bytes, emitted with no opcode of its own.
        std::vector<int32_t> list = {0, static_cast<int32_t>(firstTerms.size())};
        for (const auto& pair : firstTerms)
            list.insert(list.end(), {pair.first, pair.second});
        // Without first terms the sequence's last word is 0 instead of a record offset.
        long listAt =
            firstTerms.empty() ? 0 : Emit({}, std::string(reinterpret_cast<const char*>(list.data()), 4 * list.size()));
        // Layout: QV_CONJUNCTION, item count, item offsets, record offset; two items make 5 words,
        // 20 bytes. It is built as a vector because Emit's initializer_list cannot take a variable
        // number of items.
        std::vector<int32_t> words = {QV_CONJUNCTION, static_cast<int32_t>(items.size())};
        words.insert(words.end(), items.begin(), items.end());
        words.push_back(static_cast<int32_t>(listAt));
        std::string code(reinterpret_cast<const char*>(words.data()), 4 * words.size());
        return image_.AppendByteCode(code.data(), static_cast<long>(code.size()));
    }
    // Both strings follow the four words back to back with no separator; the two length words are
    // what divide them.
    long Test(const std::string& first, const std::string& second, int32_t mode)
    {
        return Emit({QV_TEST, static_cast<int32_t>(first.size()), static_cast<int32_t>(second.size()), mode},
                    first + second);
    }
    // A leading 0 word and the length, then the text; used for the expression a computed length
    // reads.
    long TextRecord(const std::string& text) { return Emit({0, static_cast<int32_t>(text.size())}, text); }
    // 0 and the part count, then each part behind its own 4-byte length. For example, {"\"Item\"",
    // "#"} gives 0, 2, then 6 and the six characters, then 1 and "#".
    long NameParts(std::initializer_list<std::string> parts)
    {
        std::string bytes;
        for (const std::string& part : parts) {
            int32_t n = static_cast<int32_t>(part.size());
            bytes.append(reinterpret_cast<const char*>(&n), 4);
            bytes += part;
        }
        return Emit({0, static_cast<int32_t>(parts.size())}, bytes);
    }

    // Writes the image to a scratch file named by the tag and expects Serialize to return 1. It
    // returns LoadGrammar's result unchecked, so callers assert it is not null.
    QVGrammar* Load(QuorvaneAPI& api, const std::string& tag)
    {
        std::string path = mgtest::ScratchPath(tag + ".gmr");
        EXPECT_EQ(image_.Serialize(path.c_str(), 1), 1);
        return api.LoadGrammar(path.c_str());
    }

private:
    // The grammar image being built; every helper appends to it, so offsets from one Assembler
    // mean nothing in another.
    Context image_;
    long grammarKind_, symbolKind_;
};

// Holds one grammar and one parse tree at a time; tests that replace either release or null the
// old one first, so TearDown frees only what is current.
class Directives : public ::testing::Test {
protected:
    // The tree goes first, then the grammar it was parsed with.
    void TearDown() override
    {
        api_.DeleteParseTree(tree_);
        api_.UnloadGrammar(grammar_);
    }

    // Deletes the previous tree before parsing again. The text is kept in input_, so the pointer
    // handed to the engine stays valid after the call. No start name is passed, and the dump is
    // returned for failure messages.
    std::string Parse(const std::string& text, unsigned long flags)
    {
        api_.DeleteParseTree(tree_);
        input_ = text;
        tree_ = api_.Parse(grammar_, nullptr, input_.c_str(), static_cast<long>(input_.size()), flags);
        return DumpTree(tree_);
    }

    QuorvaneAPI api_;
    QVGrammar* grammar_ = nullptr;
    QVParseTree* tree_ = nullptr;
    std::string input_;
};

// S is a constraint over a sequence of a #warn test carrying "5" and the literal x. Parsing "y"
// fails that sequence, yet gives no error, only warning 1007 whose ConstraintID is the test's
// second string, 5.
TEST_F(Directives, ConstraintWarnsInsteadOfFailing)
{
    Assembler a;
    long s = a.Rule("S");
    long test = a.Test("#warn", "5", 1);
    a.SetRule(s, a.Emit({QV_CONSTRAINT, static_cast<int32_t>(a.Sequence(
                                            {static_cast<int32_t>(test), static_cast<int32_t>(a.Literal("x"))}))}));
    grammar_ = a.Load(api_, "constraint");
    ASSERT_NE(grammar_, nullptr);
    Parse("y", 4);
    EXPECT_EQ(api_.GetNumErrors(), 0);
    ASSERT_EQ(api_.GetNumWarnings(), 1);
    EXPECT_EQ(api_.GetFirstWarning()->GetCode(), 1007);
    EXPECT_EQ(api_.GetFirstWarning()->GetIntAttribute("ConstraintID"), 5);
}

// One "ab" literal is shared by two sequences. S tests it against "AB" and is rejected; T wraps
// the same sequence in QVA_NOCASE and is accepted; U, with mode 2 against "zz", is accepted.
TEST_F(Directives, ValueTestsAndCase)
{
    Assembler a;
    long s = a.Rule("S");
    long word = a.Literal("ab");
    long sensitive = a.Sequence({static_cast<int32_t>(word), static_cast<int32_t>(a.Test("#value", "\"AB\"", 1))});
    long insensitive = a.Emit({QV_ATTRIBUTES, QVA_NOCASE, static_cast<int32_t>(sensitive)});
    long different = a.Sequence({static_cast<int32_t>(word), static_cast<int32_t>(a.Test("#value", "\"zz\"", 2))});
    a.SetRule(s, a.Emit({QV_DISJUNCTION, 1, static_cast<int32_t>(sensitive)}));
    long t = a.Rule("T");
    a.SetRule(t, insensitive);
    long u = a.Rule("U");
    a.SetRule(u, different);
    grammar_ = a.Load(api_, "tests");
    ASSERT_NE(grammar_, nullptr);
    struct Case {
        const char* start;
        bool accepted;
    } cases[] = {{"S", false}, {"T", true}, {"U", true}};
    for (const Case& c : cases) {
        api_.DeleteParseTree(tree_);
        tree_ = api_.Parse(grammar_, c.start, "ab", 2, 5);
        EXPECT_EQ(api_.GetNumErrors() == 0, c.accepted) << c.start;
    }
}

// A production whose name is "#value" in any case, or that with anything after a NUL, tests
// the last match's text; any other name is looked up as a node, and none is found here.
TEST_F(Directives, ProductionNamesTheLastMatchOrANode)
{
    struct Case {
        std::string name;
        bool accepted;
    } cases[] = {
        {"#VALUE", true}, {"#Value", true}, {std::string("#value\0xy", 9), true}, {"#valuex", false}, {"#valu", false}};
    int tag = 0;
    for (const Case& c : cases) {
        Assembler a;
        long w = a.Rule("W");
        a.SetRule(w, a.Literal("ab"));
        // The length is size(), so the third case's embedded NUL and "xy" reach the instruction in
        // full, 9 bytes.
        long production = a.Emit(
            {QV_PRODUCTION, static_cast<int32_t>(c.name.size()), static_cast<int32_t>(a.Literal("ab")), 1}, c.name);
        a.SetRule(a.Rule("S"), a.Sequence({static_cast<int32_t>(a.Ref("W")), static_cast<int32_t>(production)}));
        // Nulled after deletion so that, if the ASSERT below returns early, TearDown does not
        // delete the same tree again.
        api_.DeleteParseTree(tree_);
        tree_ = nullptr;
        grammar_ = a.Load(api_, "production" + std::to_string(tag++));
        ASSERT_NE(grammar_, nullptr);
        tree_ = api_.Parse(grammar_, "S", "ab", 2, 5);
        EXPECT_EQ(api_.GetNumErrors() == 0, c.accepted) << c.name;
    }
}

// A name its rule's grammar leaves open resolves from the grammar the parse starts in, each
// time: a shared rule's Y is B's for a parse started in B and C's for one started in C, in
// whatever order the parses come. So does the space each grammar names: B skips blanks and
// C dashes.
TEST_F(Directives, OpenNamesResolveFromEachParsesStartGrammar)
{
    // A's rule R refers to Y, which A never defines. B and C each define Y as the literal of their
    // own name, an S that calls A.R, and their own <SPACE>. The case order alternates B and C, so
    // a resolution left over from one parse would fail the next.
    Assembler a;
    long shared = a.Grammar("A");
    a.SetRule(a.Rule("R", shared), a.Ref("Y"));
    for (const char* name : {"B", "C"}) {
        long grammar = a.Grammar(name);
        a.SetRule(a.Rule("Y", grammar), a.Literal(name));
        a.SetRule(a.Rule("S", grammar), a.Ref("A", "R"));
        a.SetRule(a.Rule("<SPACE>", grammar), a.Emit({QV_WHITESPACE, 0, 1}, *name == 'B' ? " " : "-"));
    }
    grammar_ = a.Load(api_, "open_names");
    ASSERT_NE(grammar_, nullptr);
    struct Case {
        const char* start;
        const char* input;
        bool accepted;
    } cases[] = {{"B.S", "B", true},    {"C.S", "C", true},   {"C.S", "B", false},  {"B.S", "B", true},
                 {"B.S", "C", false},   {"C.S", "--C", true}, {"B.S", "  B", true}, {"B.S", "--B", false},
                 {"C.S", "  C", false}, {"B.S", " B", true}};
    // Rejected inputs still produce a tree here; only the error count decides acceptance.
    for (const Case& c : cases) {
        api_.DeleteParseTree(tree_);
        tree_ = api_.Parse(grammar_, c.start, c.input, static_cast<long>(strlen(c.input)), 0);
        ASSERT_NE(tree_, nullptr);
        EXPECT_EQ(api_.GetNumErrors() == 0, c.accepted) << c.start << " " << c.input;
    }
}

// The engine dispatches on the opcode of the frame it runs: one it does not know, below, between
// or past the opcodes it does, ends the parse with an internal error that names the instruction,
// at the position the frame began.
TEST_F(Directives, UnknownInstructionsEndTheParse)
{
    // Each round builds the sequence "x" then a four-word frame with the opcode under test. The
    // expected StartPos 2 is where "y" begins in "x y", after "x" and the blank.
    for (int32_t opcode : {6, 22, 26, 34, 99, -1}) {
        Assembler a;
        long unknown = a.Emit({opcode, 0, 0, 0});
        a.SetRule(a.Rule("S"), a.Sequence({static_cast<int32_t>(a.Literal("x")), static_cast<int32_t>(unknown)}));
        grammar_ = a.Load(api_, "unknown_" + std::to_string(opcode));
        ASSERT_NE(grammar_, nullptr) << opcode;
        Parse("x y", 0);
        ASSERT_EQ(api_.GetNumErrors(), 1) << opcode;
        QVError* error = api_.GetLastError();
        EXPECT_EQ(error->GetCode(), kQVInternalError) << opcode;
        EXPECT_EQ(error->GetIntAttribute("StartPos"), 2) << opcode;
        EXPECT_STRNE(error->GetTextAttribute("Description"), "") << opcode;
        // Releasing and nulling both here keeps the next round and TearDown from freeing them
        // twice.
        api_.DeleteParseTree(tree_);
        tree_ = nullptr;
        api_.UnloadGrammar(grammar_);
        grammar_ = nullptr;
    }
}

// S is a capital letter followed by a symbol built from the parts "\"Item\"" and "#". With "A!" it
// reaches ItemA, which matches "!", as the dumped line shows; with "B!" no ItemB exists and the
// error is 1009. L is the digit rule Count followed by letters under a computed length whose
// expression names ^L.Count.
TEST_F(Directives, BuiltSymbolsAndComputedLengths)
{
    Assembler a;
    long s = a.Rule("S");
    long itemA = a.Rule("ItemA");
    a.SetRule(itemA, a.Literal("!"));
    long letter = a.Emit({QV_CHARRANGE}, "AZ");
    long built = a.Emit({QV_BUILTSYMBOL, static_cast<int32_t>(a.NameParts({"\"Item\"", "#"}))});
    a.SetRule(s, a.Sequence({static_cast<int32_t>(letter), static_cast<int32_t>(built)}));
    long count = a.Rule("Count");
    a.SetRule(count, a.Emit({QV_CHARRANGE}, "09"));
    long l = a.Rule("L");
    long digits = a.Emit({QV_REPETITION, 1, 0, static_cast<int32_t>(a.Emit({QV_CHARRANGE}, "az")), 0});
    long limited = a.Emit(
        {QV_COMPUTEDLENGTH, 0, static_cast<int32_t>(a.TextRecord("#Int(^L.Count)")), static_cast<int32_t>(digits)});
    a.SetRule(l, a.Sequence({static_cast<int32_t>(a.Ref("Count")), static_cast<int32_t>(limited)}));
    grammar_ = a.Load(api_, "built");
    ASSERT_NE(grammar_, nullptr);

    // tree_ is assigned inside the call so the fixture owns the tree it dumps.
    std::string tree = DumpTree(tree_ = api_.Parse(grammar_, "S", "A!", 2, 5));
    EXPECT_EQ(api_.GetNumErrors(), 0);
    EXPECT_NE(tree.find("  ItemA 1 1 \"!\""), std::string::npos) << tree;
    api_.DeleteParseTree(tree_);
    tree_ = api_.Parse(grammar_, "S", "B!", 2, 5);
    ASSERT_EQ(api_.GetNumErrors(), 1);
    EXPECT_EQ(api_.GetLastError()->GetCode(), 1009);

    api_.DeleteParseTree(tree_);
    tree_ = api_.Parse(grammar_, "L", "3abcdef", 7, 4);
    EXPECT_EQ(api_.GetNumErrors(), 0);
    EXPECT_EQ(tree_->GetNodeLength(2), 4);
}

// QV_NEXT_TERM builds a list of the terms that may follow and matches the first that fits.
TEST_F(Directives, NextTermLists)
{
    Assembler a;
    long s = a.Rule("S");
    long lead = a.Rule("Lead");
    long tail = a.Rule("Tail");
    a.SetRule(s, a.Sequence({static_cast<int32_t>(a.Ref("Lead")), static_cast<int32_t>(a.Ref("Tail"))}));
    long next = a.Emit({QV_BUILTSYMBOL, static_cast<int32_t>(a.NameParts({"QV_NEXT_TERM"}))});
    a.SetRule(lead, a.Sequence({static_cast<int32_t>(a.Literal("a")), static_cast<int32_t>(next)}));
    a.SetRule(tail,
              a.Emit({QV_DISJUNCTION, 2, static_cast<int32_t>(a.Literal("!")), static_cast<int32_t>(a.Literal("?"))}));
    grammar_ = a.Load(api_, "nextterm");
    ASSERT_NE(grammar_, nullptr);
    struct Case {
        const char* input;
        bool accepted;
    } cases[] = {{"a??", true}, {"a!?", true}, {"a?", false}, {"a", false}};
    for (const Case& c : cases) {
        std::string tree = Parse(c.input, 5);
        EXPECT_EQ(api_.GetNumErrors() == 0, c.accepted) << c.input << "\n" << tree;
    }
}

// QV_NEXT_SYNCH tries only the following items' terms that their sequence lists as places to
// take up again; QV_NEXT_TERM tries every term that can come next.
TEST_F(Directives, NextSynchronisingTermsComeFromTheFirstTermLists)
{
    // S lists "?" as a first term at item 2, and "!" at item 1 only when bangListed. On "a!!?"
    // Lead's step must take the first "!". QV_NEXT_SYNCH fails when "!" is unlisted, while
    // QV_NEXT_TERM still takes it.
    struct Case {
        const char* selector;
        bool bangListed;
        bool accepted;
    } cases[] = {{"QV_NEXT_SYNCH", true, true}, {"QV_NEXT_SYNCH", false, false}, {"QV_NEXT_TERM", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selector) + (c.bangListed ? " listed" : " not listed"));
        Assembler a;
        long s = a.Rule("S");
        long lead = a.Rule("Lead");
        long bang = a.Literal("!");
        long query = a.Literal("?");
        std::vector<std::pair<int32_t, int32_t>> terms = {{static_cast<int32_t>(query), 2}};
        if (c.bangListed)
            terms.insert(terms.begin(), {static_cast<int32_t>(bang), 1});
        a.SetRule(s, a.Sequence(
                         {static_cast<int32_t>(a.Ref("Lead")), static_cast<int32_t>(bang), static_cast<int32_t>(query)},
                         terms));
        long next = a.Emit({QV_BUILTSYMBOL, static_cast<int32_t>(a.NameParts({c.selector}))});
        a.SetRule(lead, a.Sequence({static_cast<int32_t>(a.Literal("a")), static_cast<int32_t>(next)}));
        // Each case reloads under the same tag, so the previous grammar is unloaded first.
        api_.UnloadGrammar(grammar_);
        grammar_ = a.Load(api_, "nextsynch");
        ASSERT_NE(grammar_, nullptr);
        std::string tree = Parse("a!!?", 5);
        EXPECT_EQ(api_.GetNumErrors() == 0, c.accepted) << tree;
    }
}

// The terms that can come next look through an instruction that wraps one body: here a body
// that may match nothing, so both its own term and the term after it can come next.
TEST_F(Directives, NextTermsLookThroughWrappingInstructions)
{
    enum Wrapper { kAttributes, kLength, kToken };
    for (Wrapper wrapper : {kAttributes, kLength, kToken}) {
        SCOPED_TRACE(wrapper);
        Assembler a;
        long s = a.Rule("S");
        long lead = a.Rule("Lead");
        int32_t body = static_cast<int32_t>(
            a.Emit({QV_DISJUNCTION, 2, static_cast<int32_t>(a.Emit({QV_NULL})), static_cast<int32_t>(a.Literal("!"))}));
        long wrapped = wrapper == kAttributes ? a.Emit({QV_ATTRIBUTES, 0, body})
                       : wrapper == kLength   ? a.Emit({QV_LENGTH, 0, -1, body})
                                              : a.Emit({QV_TOKEN, body, QV_TOKEN_NONE});
        a.SetRule(s, a.Sequence({static_cast<int32_t>(a.Ref("Lead")), static_cast<int32_t>(wrapped),
                                 static_cast<int32_t>(a.Literal("?"))}));
        long next = a.Emit({QV_BUILTSYMBOL, static_cast<int32_t>(a.NameParts({"QV_NEXT_TERM"}))});
        a.SetRule(lead, a.Sequence({static_cast<int32_t>(a.Literal("a")), static_cast<int32_t>(next)}));
        api_.UnloadGrammar(grammar_);
        grammar_ = a.Load(api_, "nextwrapped");
        ASSERT_NE(grammar_, nullptr);
        for (const char* input : {"a!?", "a??"}) {
            std::string tree = Parse(input, 5);
            EXPECT_EQ(api_.GetNumErrors(), 0) << input << "\n" << tree;
        }
    }
}

} // namespace
