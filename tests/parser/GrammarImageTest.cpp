// Compiled grammar images: loading from memory and files, checksums, writing back, name
// resolution, and refusal of damaged or hostile images.
#include "qv_test_support.h"

#include "qvrn/Context.h"
#include "qvrn/Grammar.h"
#include "qvrn/QVError.h"
#include "qvrn/QuorvaneAPI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

namespace {

using namespace qvtest;

// Fixture for the grammar image tests. The toy grammar is compiled once per suite into the static
// path_ and bytes_, which every test shares. Each test gets its own fixture object and so its own
// api_, which means errors posted in one test never show up in the next.
class GrammarImage : public ::testing::Test {
protected:
    // This runs once before the first test. Tests that damage an image copy bytes_ first, so the
    // shared bytes stay intact for the rest of the suite.
    static void SetUpTestSuite()
    {
        path_ = CompileGrammar("toy.qvg", "qv_toy.gmr");
        bytes_ = ReadAll(path_);
    }

    QVGrammar* LoadBytes(const std::string& image)
    {
        // The explicit size lets a loaded image stop anywhere, including cut-short images; the API
        // takes the size as a long.
        return api_.LoadGrammarFromBuffer(image.data(), static_cast<long>(image.size()));
    }

    // Walks the error chain from the newest error back through GetPrevError. For example, an
    // expected {1103, 1105} means 1103 was posted last and 1105 before it.
    std::vector<long> Codes()
    {
        std::vector<long> codes;
        for (QVError* e = api_.GetLastError(); e; e = api_.GetPrevError(e))
            codes.push_back(e->GetCode());
        return codes; // newest first
    }

    // File path of the compiled image, also handed to the external reader and the disassembler.
    static std::string path_;
    // Exact bytes of that file. Tests load, mutate or compare against them.
    static std::string bytes_;
    QuorvaneAPI api_;
};

// Static members declared in the class still need these out-of-class definitions.
std::string GrammarImage::path_;
std::string GrammarImage::bytes_;

TEST_F(GrammarImage, LoadsFromMemoryAndFilesAndWritesBackIdentically)
{
    // An empty image would make every later null result meaningless, so the test stops here.
    ASSERT_FALSE(bytes_.empty());
    QVGrammar* fromMemory = LoadBytes(bytes_);
    ASSERT_NE(fromMemory, nullptr);
    // The overload without a size must load the same image as the sized call.
    QVGrammar* unsized = api_.LoadGrammarFromBuffer(bytes_.data());
    ASSERT_NE(unsized, nullptr);
    // The copy gets a .GOB extension, which LoadGrammar accepts, unlike the .txt refused in
    // WrongExtensionAndBanner.
    std::string gob = BinaryPath("qv_toy_copy.GOB");
    WriteAll(gob, bytes_);
    QVGrammar* fromFile = api_.LoadGrammar(gob.c_str());
    ASSERT_NE(fromFile, nullptr);

    char name[64];
    EXPECT_STREQ(fromMemory->GetStartSymbolName(name, sizeof name), "Program");
    EXPECT_STREQ(fromFile->GetVersionStr("", name, sizeof name), "toy 1.0");
    // Two separately loaded grammars give the same id for differently cased spellings, so
    // resolution ignores case.
    EXPECT_EQ(fromMemory->Resolve("Statement"), fromFile->Resolve("STATEMENT"));

    std::string rewritten = BinaryPath("qv_toy_rewritten.gmr");
    // Writing the memory-loaded grammar back must reproduce the compiled file byte for byte, as
    // the next line checks.
    ASSERT_EQ(static_cast<GrammarImp*>(fromMemory)->GetContext()->Serialize(rewritten.c_str(), 1), 1);
    EXPECT_EQ(ReadAll(rewritten), bytes_);
    for (QVGrammar* g : {fromMemory, unsized, fromFile})
        api_.UnloadGrammar(g);
}

TEST_F(GrammarImage, IndependentReaderAgreesOnCountsAndChecksum)
{
    std::string listing;
    // The Python reader parses the image on its own. Its output is streamed on failure so the
    // reason is visible.
    ASSERT_EQ(RunCommand(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/parser/grammar_image.py " + path_, &listing),
              0)
        << listing;
    QVGrammar* grammar = LoadBytes(bytes_);
    GrammarContext* context = static_cast<GrammarImp*>(grammar)->GetContext();
    std::ostringstream expected;
    // The expected first line is built from the loader's own counts, so the reader and the loader
    // must agree on every figure, on zero parents and on the checksum.
    expected << "format 7 contexts " << context->GetContextCount() << " names " << context->GetNameCount()
             << " parents 0 bytecode " << context->GetByteCodeLength() << " checksum ok\n";
    api_.UnloadGrammar(grammar);
    // Only the first line is compared, newline included. If there is no newline, find gives npos,
    // npos + 1 wraps to 0, and the empty prefix then fails the comparison.
    EXPECT_EQ(listing.substr(0, listing.find('\n') + 1), expected.str());
    // Matches NameResolution, where Program is context 2, resolved from context 1.
    EXPECT_NE(listing.find("context 2 Program parent 1 kind symbol"), std::string::npos);
}

// The independent reader recomputes every sequence's first-term list from the byte code; the
// converter's grammars give it many shapes of sequences, choices and wrappers.
TEST_F(GrammarImage, IndependentReaderRecomputesTheFirstTermLists)
{
    // The converter's grammar sources sit beside the tests directory.
    std::string converterGrammars = std::string(MG_TESTS_DIR) + "/../converter/res/";
    for (const std::string& source :
         {DataPath("toy.qvg"), converterGrammars + "RhuParser.qvg", converterGrammars + "HParser.qvg"}) {
        SCOPED_TRACE(source);
        // One scratch image is reused, and each compile overwrites it.
        std::string image = mgtest::ScratchPath("first_terms.gmr");
        ASSERT_EQ(RunCommand(BinaryPath("bin/qvgc") + " " + source + " -o " + image), 0);
        std::string report;
        EXPECT_EQ(
            RunCommand(std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/parser/grammar_image.py --first-terms " + image,
                       &report),
            0)
            << report;
        // The reader must report that no first-term list was wrong.
        EXPECT_NE(report.find(" checked 0 wrong"), std::string::npos) << report;
        // This also rejects a report that checked no lists at all, so a reader that checks nothing
        // cannot pass.
        EXPECT_EQ(report.find("first-term lists 0 checked"), std::string::npos) << report;
    }
}

TEST_F(GrammarImage, DisassemblyMatchesTheGoldenListing)
{
    std::string listing;
    // The -d listing is compared whole with the golden file, so any change to code generation for
    // the toy grammar needs toy.listing updated.
    ASSERT_EQ(RunCommand(BinaryPath("bin/qvgc") + " -d " + path_, &listing), 0);
    EXPECT_EQ(listing, ReadAll(DataPath("toy.listing")));
}

TEST_F(GrammarImage, NameResolution)
{
    GrammarImp* grammar = static_cast<GrammarImp*>(LoadBytes(bytes_));
    ASSERT_NE(grammar, nullptr);
    Context& context = *grammar->GetContext();
    // Lookups ignore case.
    EXPECT_EQ(context.LookupName("PROGRAM"), context.LookupName("program"));
    EXPECT_NE(context.LookupName("Program"), 0);
    // LookupName answers 0 here, the same value it gives for a name not yet added (as in the Beta
    // check further down).
    EXPECT_EQ(context.LookupName("<NULL>"), 0);
    // A qualified name whose first part names nothing resolves to 0.
    EXPECT_EQ(context.Resolve(1, "Nothing.Program"), 0);
    // Resolving from context 1 finds Program as 2, and from Program finds Statement as 3.
    EXPECT_EQ(context.Resolve(1, "Program"), 2);
    EXPECT_EQ(context.Resolve(2, "Statement"), 3);
    std::string longPart(200, 'a');
    // A 200-character part is expected to resolve to 0.
    EXPECT_EQ(context.Resolve(1, longPart.c_str()), 0);
    char name[64];
    // With 0 the name carries the enclosing grammar's name (Toy). With 1 it is the bare context
    // name.
    EXPECT_STREQ(context.BuildQualifiedName(3, 0, name, sizeof name), "Toy.Statement");
    EXPECT_STREQ(context.BuildQualifiedName(3, 1, name, sizeof name), "Statement");
    api_.UnloadGrammar(grammar);
}

// Names compare ignoring case and each keeps its first id: also names added after earlier
// lookups, and none of a context's old names once it has read an image in their place.
TEST_F(GrammarImage, NamesAddedAfterLookupsAreFoundAndReadImagesReplaceThem)
{
    // A bare Context, with no API, so names can be added before any image is read.
    Context context;
    // GetNameID adds a missing name and returns its id, while LookupName only finds names.
    long alpha = context.GetNameID("Alpha");
    EXPECT_EQ(context.LookupName("ALPHA"), alpha);
    EXPECT_EQ(context.LookupName("Beta"), 0);
    long beta = context.GetNameID("beta");
    EXPECT_NE(beta, alpha);
    EXPECT_EQ(context.LookupName("BETA"), beta);
    // Asking again with different case returns the first id rather than adding a duplicate.
    EXPECT_EQ(context.GetNameID("alpha"), alpha);
    EXPECT_EQ(context.LookupName("<NULL>"), 0);
    // Reading an image replaces the names added above, so Beta is gone afterwards.
    ASSERT_EQ(context.SerializeFromBuffer(bytes_.data(), static_cast<long>(bytes_.size())), 1);
    EXPECT_EQ(context.LookupName("Beta"), 0);
    // Context 2 of the toy image is Program.
    EXPECT_EQ(context.LookupName("program"), context.GetContextNameID(2));
    EXPECT_EQ(context.LookupName("<NULL>"), 0);
}

TEST_F(GrammarImage, InheritanceEntriesResolveNamesOfOtherContexts)
{
    // Builds Top, Base under Top, Shared under Base, Derived under Top and Rule under Derived.
    Context context;
    long symbol = context.GetNameID("symbol");
    long grammarKind = context.GetNameID("grammar");
    long top = context.CreateContext(context.GetNameID("Top"), 0, grammarKind);
    long base = context.CreateContext(context.GetNameID("Base"), top, grammarKind);
    long shared = context.CreateContext(context.GetNameID("Shared"), base, symbol);
    long derived = context.CreateContext(context.GetNameID("Derived"), top, grammarKind);
    long rule = context.CreateContext(context.GetNameID("Rule"), derived, symbol);
    // A path of one name id, naming Base.
    long path[] = {context.LookupName("Base")};
    // Before any parent is set, Shared is not visible from Rule.
    EXPECT_EQ(context.Resolve(rule, context.LookupName("Shared")), 0);
    // Attaches Base as the parent Derived inherits from, with a one-element path.
    ASSERT_EQ(context.SetParentContext(derived, path, 1), 1);
    // After this, the outer context found for Derived is Base.
    EXPECT_EQ(context.FindOuterContext(derived), base);
    // Rule now resolves Shared through Derived's parent, Base.
    EXPECT_EQ(context.Resolve(rule, context.LookupName("Shared")), shared);
    EXPECT_EQ(context.Resolve(derived, context.LookupName("Base")), base);
    EXPECT_EQ(context.SetParentContext(derived, path, 9), 0);
}

TEST_F(GrammarImage, WrongExtensionAndBanner)
{
    // A wrong extension is refused with exactly one error, and that error names the expected
    // extension.
    EXPECT_EQ(api_.LoadGrammar((path_ + ".txt").c_str()), nullptr);
    ASSERT_EQ(api_.GetNumErrors(), 1);
    EXPECT_EQ(api_.GetLastError()->GetCode(), 1102);
    EXPECT_STREQ(api_.GetLastError()->GetTextAttribute("ExtensionExpected"), ".GMR");

    std::string image = bytes_;
    // Changes one byte of the banner. The load fails, with 1105 posted before 1103.
    image[25] = 'X';
    EXPECT_EQ(LoadBytes(image), nullptr);
    EXPECT_EQ(Codes(), (std::vector<long>{1103, 1105}));
}

// Every byte of the byte code but the first (which always holds 0 and has checksum weight 0)
// takes part in the checksum.
TEST_F(GrammarImage, EveryChangedByteCodeByteIsRefused)
{
    // The byte code length is taken from a valid load, because the byte code ends the image.
    QVGrammar* valid = LoadBytes(bytes_);
    long length = static_cast<GrammarImp*>(valid)->GetContext()->GetByteCodeLength();
    api_.UnloadGrammar(valid);
    // Example: a 1000-byte image with 300 bytes of code has its code start at 700.
    long codeStart = static_cast<long>(bytes_.size()) - length;
    // Each byte is changed alone, on a fresh copy of the image.
    for (long i = 1; i < length; ++i) {
        std::string image = bytes_;
        // XOR with a nonzero mask always changes the byte.
        image[codeStart + i] = static_cast<char>(image[codeStart + i] ^ 0x5A);
        // The assertion stops at the first byte that is accepted and streams its index.
        ASSERT_EQ(LoadBytes(image), nullptr) << i;
        ASSERT_EQ(Codes(), (std::vector<long>{1103, 1105})) << i;
    }
}

// Hostile images carry a matching checksum, so only the structural checks stand between
// them and out-of-bounds reads.
std::string Reseal(std::string image)
{
    // Recompute the checksum independently of the loader, over contexts, names, lists, code.
    int32_t contexts;
    // The context count is read from offset 256.
    memcpy(&contexts, &image[256], 4);
    // The sum starts at 1, so an image whose weighted bytes are all zero still has a checksum of
    // 1.
    uint32_t sum = 1;
    // Each byte counts as its signed value times its weight, base plus its index within the run.
    // For example, byte 0xFF at index 2 of a run with base 0 adds -1 × 2 modulo 2^32.
    auto add = [&](size_t at, size_t n, uint32_t base) {
        // Runs are clipped at the end of the image, so a run claiming to go past the end adds only
        // what exists.
        for (size_t i = 0; i < n && at + i < image.size(); ++i)
            sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(image[at + i]))) *
                   (base + static_cast<uint32_t>(i));
    };
    // The context table starts at offset 260, with 20 bytes per context.
    size_t at = 260;
    // If the count is implausible or the table does not fit, the image comes back unchanged and
    // keeps its old checksum.
    if (contexts < 0 || contexts > 1024 || at + 20 * contexts + 4 > image.size())
        return image;
    add(at, 20 * contexts, 0);
    at += 20 * contexts;
    int32_t names;
    memcpy(&names, &image[at], 4);
    at += 4;
    // Each name is a 4-byte length followed by its bytes. Name j weighs 32 × j + i, so the third
    // byte of name 2 weighs 66.
    for (int32_t j = 0; j < names; ++j) {
        int32_t length;
        if (at + 4 > image.size())
            return image;
        memcpy(&length, &image[at], 4);
        // A negative length or one that runs past the end stops the recomputation.
        if (length < 0 || at + 4 + length > image.size())
            return image;
        add(at + 4, length, 32 * j);
        at += 4 + length;
    }
    if (at + 4 > image.size())
        return image;
    int32_t lists;
    memcpy(&lists, &image[at], 4);
    // Allows 0 to 63 lists of 292 bytes each. They are summed as one run, so byte k of the whole
    // block weighs k.
    if (lists < 0 || lists > 63)
        return image;
    add(at + 4, 292 * lists, 0);
    at += 4 + 292 * lists;
    if (at + 4 > image.size())
        return image;
    int32_t code;
    memcpy(&code, &image[at], 4);
    // The byte code run is added only for a positive length.
    if (code > 0)
        add(at + 4, code, 0);
    // The new checksum overwrites the 4 bytes at offset 4.
    memcpy(&image[4], &sum, 4);
    return image;
}

TEST_F(GrammarImage, HostileImagesAreRefusedWithoutReadingOutOfBounds)
{
    QVGrammar* valid = LoadBytes(bytes_);
    // The byte code offsets used below are measured from the start of the byte code.
    long codeStart =
        static_cast<long>(bytes_.size()) - static_cast<GrammarImp*>(valid)->GetContext()->GetByteCodeLength();
    api_.UnloadGrammar(valid);
    // Writes a 32-bit value in host byte order at the given offset.
    auto setInt = [](std::string& image, long at, int32_t value) { memcpy(&image[at], &value, 4); };

    std::vector<std::string> hostile;
    // The cuts fall before the header's start-context offset (244) and the count at 256, inside
    // the context table, and one byte short of the end.
    for (long cut : {10L, 255L, 300L, static_cast<long>(bytes_.size()) - 1})
        hostile.push_back(bytes_.substr(0, cut));
    std::string image = bytes_;
    // This one is not resealed, so its checksum no longer matches either.
    setInt(image, 256, 5000); // context count beyond the table
    hostile.push_back(image);
    image = bytes_;
    // Byte 4 of the fourth context entry (index 3).
    setInt(image, 260 + 20 * 3 + 4, 900); // a parent id outside the contexts
    hostile.push_back(Reseal(image));
    image = bytes_;
    // Byte 12 of the third context entry (index 2).
    setInt(image, 260 + 20 * 2 + 12, 1 << 20); // a rule offset outside the byte code
    hostile.push_back(Reseal(image));
    image = bytes_;
    // Offset 244 in the header.
    setInt(image, 244, 77); // start context outside the table
    hostile.push_back(Reseal(image));
    image = bytes_;
    setInt(image, codeStart + 13 + 12, 999999); // repetition item outside the byte code
    hostile.push_back(Reseal(image));
    image = bytes_;
    setInt(image, codeStart + 1 + 8, 5000); // symbol reference naming no name
    hostile.push_back(Reseal(image));
    image = bytes_;
    setInt(image, codeStart + 37 + 4, 0x40000000); // disjunction count past the end
    hostile.push_back(Reseal(image));
    image = bytes_;
    setInt(image, codeStart + 142 + 8, 999999); // a first-term list naming a term outside the byte code
    hostile.push_back(Reseal(image));
    image = bytes_;
    setInt(image, codeStart + 142 + 4, 0x10000000); // a first-term list running past the end
    hostile.push_back(Reseal(image));
    image = bytes_;
    // The value written is the image's own size.
    setInt(image, codeStart + 174 + 20, static_cast<int32_t>(bytes_.size())); // a first-term list outside
    hostile.push_back(Reseal(image));

    for (size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(i);
        // Other codes may be posted too, but the oldest error of every refusal must be 1105.
        EXPECT_EQ(LoadBytes(hostile[i]), nullptr);
        std::vector<long> codes = Codes();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.back(), 1105);
    }

    // A fixed seed makes failing rounds repeatable. Each of 300 rounds overwrites 3 random bytes,
    // and about half are resealed so the checksum passes and only the structural checks are left.
    // No result is asserted, and the grammar, null or not, goes to UnloadGrammar either way.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string mutated = bytes_;
        for (int k = 0; k < 3; ++k)
            mutated[random() % mutated.size()] = static_cast<char>(random());
        if (random() % 2)
            mutated = Reseal(mutated);
        QVGrammar* grammar = LoadBytes(mutated);
        api_.UnloadGrammar(grammar);
    }
}

} // namespace
