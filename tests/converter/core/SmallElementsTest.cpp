// The small elements written through the element database into packed data: records checked
// against the bytes the engine's loader reads, and the string element's text rules.
#include "converter/core/CDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/CdbBinthing.h"
#include "converter/core/CdbDebugLabel.h"
#include "converter/core/CdbLoadZel.h"
#include "converter/core/CdbString.h"

#include "FatalTest.h"
#include "TypeFixtures.h"
#include "ZelFiles.h"

#include "core/names/CCRC32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace zelfiles;

namespace {

// Tag of the single list block DumpToFile opens; Walk prints it back as "LIST PCX ".
const unsigned long PCX = MAKEFOURCC('P', 'C', 'X', ' ');

// Opened in binary mode so each byte, including \r, lands in the file exactly as given.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class SmallElements : public testing::Test {
protected:
    // Each test starts from a type database holding only the label fixup and these two layouts.
    // CZelLoad is a pointer followed by its char path, and CZelBinary is a length followed by its
    // bytes. Elements whose type is absent are dropped from the dump.
    void SetUp() override
    {
        TypeDatabase.Reset();
        typefixtures::LabelFixup();
        CType* load = typefixtures::NewType("CZelLoad", CType::Class, typefixtures::StaticResource());
        typefixtures::Add(load, "pZel", "pointer");
        typefixtures::Add(load, "File", "char", 0);
        CType* binary = typefixtures::NewType("CZelBinary", CType::Struct);
        typefixtures::Add(binary, "Length", "unsigned long");
        typefixtures::Add(binary, "Data", "unsigned char", 0);
    }
    // The type database is shared by every test in the program, so it is emptied again here and
    // the types built in SetUp do not carry over.
    void TearDown() override { TypeDatabase.Reset(); }

    // Dumps the database into one uncompressed PCX block and returns the file's bytes.
    Bytes DumpToFile()
    {
        {
            // The writer lives in its own scope so its destructor has closed the file before
            // ReadAll reads it back.
            CZelWriter writer;
            writer.Open(Path.c_str());
            // Without compression, the DATA chunk holds the raw records the tests index by byte
            // offset.
            writer.SetCompression(false);
            writer.BeginList(PCX);
            Database.Dump(writer, true);
            writer.EndList();
            writer.Finish();
        }
        return ReadAll(Path);
    }

    // Folder must stay declared before Path, whose initializer reads it. Each test gets a fresh
    // folder and its own out.zel.
    std::string Folder = ScratchFolder();
    std::string Path = Folder + "/out.zel";
    CDatabase Database;
};

TEST_F(SmallElements, StringTextLosesItsQuotesAndEscapes)
{
    struct Case {
        const char* written;
        bool raw;
        std::string stored;
    };
    // Quotes and the \n, \a and \v escapes are stripped. A CR LF pair inside the text vanishes
    // whole, while a lone LF stays: "one\r\ntwo\nthree" becomes "onetwo\nthree". Byte 0x85 becomes
    // three dots, and a lone quote is kept as it is.
    const Case cases[] = {
        {"\"Hello\"", false, "Hello"},
        {"\"Hello\"", true, "\"Hello\""},
        {"\"\"", false, ""},
        {"\"a\\nb\\ac\\vd\"", false, "a\nb\ac\vd"},
        {"\"one\r\ntwo\nthree\"", false, "onetwo\nthree"},
        {"\"wait\x85\"", false, "wait..."},
        // Only \n, \a and \v are escapes: a quoted quote keeps its backslash.
        {"\"say \\\"hi\\\"\"", false, "say \\\"hi\\\""},
        {"\"", false, "\""},
    };
    for (const Case& c : cases) {
        // A fresh element for each case, so no earlier text remains in it.
        CdbString element("Text", &Database);
        element.SetText(c.written, true, 0, c.raw, false);
        EXPECT_EQ(element.Text(), c.stored) << c.written;
    }
}

TEST_F(SmallElements, StringFileMayHoldUpTo65535Bytes)
{
    const std::string path = Folder + "/text.txt";
    WriteFile(path, std::string(65535, 'x'));
    CdbString element("Long", &Database);
    element.LoadFile(path.c_str(), true, 0, true, false);
    EXPECT_EQ(element.Text().size(), 65535u);

    // One byte past the limit is fatal, and so is a file that cannot be opened.
    WriteFile(path, std::string(65536, 'x'));
    EXPECT_FATAL(element.LoadFile(path.c_str(), true, 0, true, false), "too large");
    EXPECT_FATAL(element.LoadFile((Folder + "/missing.txt").c_str(), true, 0, true, false), "Cannot open file");
}

TEST_F(SmallElements, StringAndItsDebugLabelMatchTheGoldenFile)
{
    (new CdbString("Greeting", &Database))->SetText("\"Hello\"", true, 0, false, false);
    (new CdbDebugLabel("label", &Database))->SetText("Greeting");
    EXPECT_EQ(DumpToFile(), GreetingFile());
}

TEST_F(SmallElements, DebugLabelWithoutItsTypeWritesNothing)
{
    // This drops the label fixup type SetUp made, so the label has no type. The PCX list then
    // holds only its 4-byte tag.
    TypeDatabase.Reset();
    (new CdbDebugLabel("label", &Database))->SetText("Greeting");
    DumpToFile();
    EXPECT_EQ(Walk(Path), "RIFF ZEL2 16\n  LIST PCX  4\n");
}

TEST_F(SmallElements, BinaryFollowsItsLengthAlignedTo16)
{
    std::string bytes;
    // The values wrap past 255, so a shifted or truncated copy shows up in the comparison.
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>(i * 7);
    WriteFile(Folder + "/blob.bin", bytes);
    WriteFile(Folder + "/empty.bin", "");
    (new CdbString("Pad", &Database))->SetText("\"x\"", false, 0, false, false);
    (new CdbBinthing("Blob", &Database))->SetFileName((Folder + "/blob.bin").c_str());
    (new CdbBinthing("Nothing", &Database))->SetFileName((Folder + "/empty.bin").c_str());

    const Bytes file = DumpToFile();
    const Bytes data = Chunk(file, "LIST/DATA");
    // The Pad string takes 16 bytes. Blob's 4-byte length plus 3000 bytes is 3004; 3004 % 16 = 12,
    // so 4 bytes of padding make 3008. Nothing's zero length then sits at 3024, giving 3028 in
    // all.
    ASSERT_EQ(data.size(), 16u + 4 + 3000 + 16 - (4 + 3000) % 16 + 4);
    EXPECT_EQ(Word(data, 16), 3000u);
    EXPECT_EQ(std::string(data.begin() + 20, data.begin() + 3020), bytes);
    EXPECT_EQ(Word(data, data.size() - 4), 0u);
    // The count, then name key and offset for each public. Pad, set with false where the Greeting
    // string passes true, is not listed.
    const std::vector<uint32_t> publics = Words(Chunk(file, "LIST/PUBL"));
    EXPECT_EQ(publics, (std::vector<uint32_t>{2, CCRC32::GetCRC("Blob"), 16, CCRC32::GetCRC("Nothing"),
                                              static_cast<uint32_t>(data.size() - 4)}));
}

TEST_F(SmallElements, LoadZelIsATypedPrivateRecordOfItsPath)
{
    new CdbLoadZel("levels\\b.zel", &Database);
    const Bytes file = DumpToFile();
    const Bytes data = Chunk(file, "LIST/DATA");
    // Eight zero bytes precede the path, whose backslash is written as a slash and which ends in a
    // zero.
    const std::string expected = std::string(8, '\0') + "levels/b.zel" + std::string(1, '\0');
    EXPECT_EQ(std::string(data.begin(), data.end()).substr(0, expected.size()), expected);
    EXPECT_EQ(Words(Chunk(file, "LIST/TYPE")), (std::vector<uint32_t>{1, CCRC32::GetCRC("CZelLoad"), 0}));
    EXPECT_TRUE(Chunk(file, "LIST/PUBL").empty());
}

// The file system gives such files a size of 0: the size is a first guess, the end of the
// file the answer.
TEST_F(SmallElements, BinaryWhoseSizeTheFileSystemUnderstatesIsReadWhole)
{
    std::ifstream stream("/proc/version", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    (new CdbBinthing("Version", &Database))->SetFileName("/proc/version");
    const Bytes data = Chunk(DumpToFile(), "LIST/DATA");
    ASSERT_GE(data.size(), 4 + bytes.size());
    // The length word is the count actually read, not the size the file system reported.
    EXPECT_EQ(Word(data, 0), bytes.size());
    EXPECT_EQ(std::string(data.begin() + 4, data.begin() + 4 + bytes.size()), bytes);
}

TEST_F(SmallElements, MissingBinaryFileStopsTheDump)
{
    (new CdbBinthing("Blob", &Database))->SetFileName((Folder + "/missing.bin").c_str());
    // SetFileName accepts the missing file; the failure surfaces only when the dump opens it.
    EXPECT_FATAL(DumpToFile(), "Could not open");
}

} // namespace
