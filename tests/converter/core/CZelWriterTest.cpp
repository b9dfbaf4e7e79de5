// The packed data writer: golden files, every fixup kind read back by table, compression
// decided per segment and undone by the core decompressor, the Python walker's view of the
// chunk tree, and the writer's fatal errors.
#include "converter/core/CDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/ZSearchTable.h"
#include "converter/core/ZVariant.h"

#include "FatalTest.h"
#include "TypeFixtures.h"
#include "ZelFiles.h"

#include "core/compress/CKzqCompressor.h"
#include "core/names/CCRC32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace zelfiles;

namespace {

// The FourCC each list here is begun with; Walk shows it as "PCX ".
const unsigned long PCX = MAKEFOURCC('P', 'C', 'X', ' ');

using typefixtures::Value;
using typefixtures::WriteLabelFixup;

// A string element as the String command makes it: a public symbol holding the text.
class StringElement : public CdbElement {
public:
    // Dump defines the label as a public symbol at the current position and writes the text there,
    // which gives the PUBL and DATA chunks.
    StringElement(const char* label, const char* text, CDatabase* database) : CdbElement(label, database)
    {
        Text.SetString(text);
    }
    void Dump(CZelWriter& writer) override
    {
        writer.DefineSymbol(GetLabel(), nullptr, true, 0);
        Text.Write(writer, nullptr);
    }
    ZVariant Text;
};

// The database is local, so it is dumped with true to empty it before it goes out of scope; the
// element lands in whatever list the caller has begun.
void WriteGreeting(CZelWriter& writer)
{
    CDatabase database;
    new StringElement("Greeting", "Hello", &database);
    database.Dump(writer, true);
}

class ZelWriterTest : public testing::Test {
protected:
    std::string Folder = ScratchFolder();
    std::string Path = Folder + "/out.zel";
};

TEST_F(ZelWriterTest, OneStringElementMatchesItsGoldenBytes)
{
    {
        CZelWriter writer;
        writer.Open(Path.c_str());
        // Compression is on, but six bytes of data stay under the threshold, so the chunk stays
        // DATA.
        writer.SetCompression(true);
        writer.BeginList(PCX);
        WriteGreeting(writer);
        writer.EndList();
        writer.Finish();
    }
    const Bytes golden = {'R', 'I',  'F', 'F', 0x32, 0,   0,    0,    'Z',  'E',  'L', '2', 'L', 'I',  'S',
                          'T', 0x26, 0,   0,   0,    'P', 'C',  'X',  ' ',  'P',  'U', 'B', 'L', 0x0C, 0,
                          0,   0,    1,   0,   0,    0,   0x02, 0x39, 0x6A, 0x40, 0,   0,   0,   0,    'D',
                          'A', 'T',  'A', 6,   0,    0,   0,    'H',  'e',  'l',  'l', 'o', 0};
    EXPECT_EQ(ReadAll(Path), golden);
    // 50 is 4 for the form type plus the list's 8-byte header and its 38; the list is 38 = 4 + (8
    // + 12) + (8 + 6).
    EXPECT_EQ(Walk(Path), "RIFF ZEL2 50\n  LIST PCX  38\n    PUBL 12\n    DATA 6\n");
    struct stat status;
    // The writer works through a ".temp" file, which is gone once Finish has put the output in
    // place.
    EXPECT_NE(stat((Path + ".temp").c_str(), &status), 0);
}

TEST_F(ZelWriterTest, OneStringElementWithItsDebugLabelMatchesItsGoldenBytes)
{
    {
        CZelWriter writer;
        writer.Open(Path.c_str());
        writer.BeginList(PCX);
        WriteGreeting(writer);
        // The label fixup brings a TYPE and an EXTA chunk. EXTA's 17 bytes are padded to 18, so
        // the list is 4 + 20 + 20 + 14 + 8 + 18 = 84.
        WriteLabelFixup(writer, "Greeting");
        writer.EndList();
        writer.Finish();
    }
    EXPECT_EQ(ReadAll(Path), GreetingFile());
    EXPECT_EQ(Walk(Path), "RIFF ZEL2 96\n  LIST PCX  84\n    TYPE 12\n    PUBL 12\n    DATA 6\n    EXTA 17\n");
}

TEST_F(ZelWriterTest, ADatabaseDumpedToAFileOfItsOwnHasNoPlatformBlock)
{
    CDatabase database;
    new StringElement("Greeting", "Hello", &database);
    database.DumpToFile(Path.c_str(), true);
    EXPECT_EQ(database.GetSize(), 0);
    // Written alone, the chunks sit directly in the RIFF with no list: 4 + 20 + 14 = 38. The
    // database is emptied as with Dump.
    EXPECT_EQ(Walk(Path), "RIFF ZEL2 38\n  PUBL 12\n  DATA 6\n");
}

TEST_F(ZelWriterTest, EveryFixupKindEndsUpInItsTableOrItsField)
{
    {
        CZelWriter writer;
        writer.Open(Path.c_str());
        writer.BeginList(PCX);
        // Eight bytes come first so Private lies at 8 and, after 40 more, Public at 48; the
        // trailing comments give each field's position.
        writer.WriteData("HEAD1234", 1, 8, nullptr);
        writer.DefineSymbol("Private", nullptr, false, 0);
        writer.WriteData(std::string(40, 'p').data(), 1, 40, nullptr);
        writer.DefineSymbol("Public", nullptr, true, 0);
        Value("offset", "Private").Write(writer, nullptr);    // 48: 40 bytes back
        writer.AddOffsetFixup("Missing", nullptr);            // 50: no target, 0
        Value("pointer", "Private").Write(writer, nullptr);   // 52
        writer.AddPointerFixup("Private", nullptr);           // 56: the same target again
        writer.AddPointerFixup("Elsewhere", nullptr);         // 60: an import
        writer.AddPointerFixup(nullptr, nullptr);             // 64: null
        Value("CZelHandle", "Public").Write(writer, nullptr); // 68
        writer.AddPointerFixup("Later", nullptr);             // 72: defined further on
        writer.AddOffsetFixup("Later", nullptr);              // 76
        writer.DefineSymbol("Later", nullptr, true, 0);       // aligned to 80
        writer.WriteData("LATE", 1, 4, nullptr);
        // A pointer to a symbol that will be defined in segment 1.
        writer.AddPointerFixup("Temp", nullptr); // 84: into the temporary segment
        // Begins a 4-byte record with a table pointer at 88, after LATE and the pointer at 84;
        // this adds the TYPE entry and the public symbol Res.
        typefixtures::StaticResource()->Begin(writer, "Res", true, 0);
        // Moving to 92 ends the main segment there, which gives the DATA size of 92.
        writer.SetPosition(92);
        writer.SelectSegment(1);
        writer.DefineSymbol("Temp", nullptr, true, 0);
        writer.WriteData("TEMP", 1, 4, nullptr);
        writer.SelectSegment(0);
        writer.EndList();
        writer.Finish();
    }
    const Bytes file = ReadAll(Path);
    EXPECT_EQ(Walk(Path), "RIFF ZEL2 260\n  LIST PCX  248\n    TYPE 12\n    HNDL 12\n    PUBL 36\n    EXTN 12\n"
                          "    OFFS 20\n    DATA 92\n    TEMP 4\n");
    const unsigned long key = CCRC32::GetCRC("CZelStaticResource");
    // Each table is a count followed by its entries. TYPE holds the type's key and 88, and HNDL
    // holds the handle target's CRC and its field at 68.
    EXPECT_EQ(Words(Chunk(file, "LIST/TYPE")), (std::vector<uint32_t>{1, key, 88}));
    EXPECT_EQ(Words(Chunk(file, "LIST/HNDL")), (std::vector<uint32_t>{1, CCRC32::GetCRC("Public"), 68}));
    // PUBL lists only public symbols, so Private is absent. A place in segment 1 carries the
    // segment in its top bits, so Temp at offset 0 reads 0x10000000.
    EXPECT_EQ(Words(Chunk(file, "LIST/PUBL")),
              (std::vector<uint32_t>{4, CCRC32::GetCRC("Public"), 48, CCRC32::GetCRC("Later"), 80,
                                     CCRC32::GetCRC("Res"), 88, CCRC32::GetCRC("Temp"), 0x10000000}));
    // A pointer to a name never defined becomes an import at its field, 60; a null pointer enters
    // no table.
    EXPECT_EQ(Words(Chunk(file, "LIST/EXTN")), (std::vector<uint32_t>{1, CCRC32::GetCRC("Elsewhere"), 60}));
    // OFFS lists the pointer fields that resolved within this file: 52, 56, 72 and 84.
    EXPECT_EQ(Words(Chunk(file, "LIST/OFFS")), (std::vector<uint32_t>{4, 52, 56, 72, 84}));
    const Bytes data = Chunk(file, "LIST/DATA");
    ASSERT_EQ(data.size(), 92u);
    // Offset fields hold two bytes of target minus field: 8 − 48 = −40, which is 0xFFD8, and Later
    // at 80 from the field at 76 gives 4. A field with no target stays 0.
    EXPECT_EQ(data[48] | data[49] << 8, 0xFFD8); // -40
    EXPECT_EQ(data[50] | data[51] << 8, 0);
    // Pointer fields hold the target's place, whether it was defined before (8) or after (80) the
    // field; imports, null and handles hold 0 in the data.
    EXPECT_EQ(Word(data, 52), 8u);
    EXPECT_EQ(Word(data, 56), 8u);
    EXPECT_EQ(Word(data, 60), 0u);
    EXPECT_EQ(Word(data, 64), 0u);
    EXPECT_EQ(Word(data, 68), 0u);
    EXPECT_EQ(Word(data, 72), 80u);
    EXPECT_EQ(data[76] | data[77] << 8, 4);
    EXPECT_EQ(Word(data, 84), 0x10000000u);
}

// Decompressor input callback: hands out up to size bytes from the front of the vector, removes
// them, and returns 0 once the vector is empty.
int ReadFromBytes(void* user, void* buffer, int size)
{
    Bytes& source = *static_cast<Bytes*>(user);
    const int n = std::min<int>(size, source.size());
    memcpy(buffer, source.data(), n);
    source.erase(source.begin(), source.begin() + n);
    return n;
}

// A compressed chunk begins with its raw size word, and the rest is the stream. The output is
// sized with 64 bytes to spare, and a negative Read counts as nothing.
Bytes Decompress(const Bytes& chunk)
{
    Bytes stream(chunk.begin() + 4, chunk.end());
    Bytes out(Word(chunk, 0) + 64);
    CKzqCompressor decompressor;
    decompressor.Decompress(ReadFromBytes, &stream);
    const int n = decompressor.Read(out.data(), out.size());
    // Once the stream has ended, another Decompress call must report false.
    EXPECT_FALSE(decompressor.Decompress(nullptr, nullptr));
    out.resize(n < 0 ? 0 : n);
    return out;
}

// Every seventh byte, from index 0, takes the top byte of a linear congruential step, and the rest
// hold i / 64. These runs make the data compressible: byte 1 is 0 and byte 65 is 1.
Bytes Pattern(size_t size, unsigned seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(i % 7 == 0 ? seed >> 24 : i / 64);
    }
    return bytes;
}

TEST_F(ZelWriterTest, SegmentsAboveOneKilobyteAreCompressedExceptExtraData)
{
    // 1025 bytes goes over 1 KiB and 1024 does not; the extra data in segment 2 stays raw whatever
    // its size.
    const Bytes main = Pattern(1025, 1), temp = Pattern(1024, 2), extra = Pattern(5000, 3), platform = Pattern(3000, 4);
    {
        CZelWriter writer;
        writer.Open(Path.c_str());
        writer.SetCompression(true);
        writer.BeginList(PCX);
        const Bytes* contents[4] = {&main, &temp, &extra, &platform};
        // Writing the segments from 3 down to 0 shows that chunk order follows segment number, not
        // write order.
        for (int segment = 3; segment >= 0; --segment) {
            writer.SelectSegment(segment);
            writer.WriteData(contents[segment]->data(), 1, contents[segment]->size(), nullptr);
        }
        writer.EndList();
        writer.Finish();
    }
    const Bytes file = ReadAll(Path);
    const std::string tree = Walk(Path);
    EXPECT_NE(tree.find("    DATX "), std::string::npos) << tree;
    // The main segment is rounded up to an even 1026 before compressing, which is why the expected
    // bytes gain a trailing zero.
    EXPECT_NE(tree.find(" raw=1026\n    TEMP 1024\n    EXTA 5000\n    PLAX "), std::string::npos) << tree;
    Bytes evenMain = main;
    evenMain.push_back(0);
    EXPECT_EQ(Decompress(Chunk(file, "LIST/DATX")), evenMain);
    // PythonDecode is a second decoder, and both decoders must give the same bytes.
    EXPECT_EQ(PythonDecode(Chunk(file, "LIST/DATX"), Folder), evenMain);
    EXPECT_EQ(Decompress(Chunk(file, "LIST/PLAX")), platform);
    EXPECT_EQ(Chunk(file, "LIST/TEMP"), temp);
    EXPECT_EQ(Chunk(file, "LIST/EXTA"), extra);
}

TEST_F(ZelWriterTest, WithoutCompressionAnOddSegmentIsPadded)
{
    const Bytes main = Pattern(1025, 5);
    {
        CZelWriter writer;
        writer.Open(Path.c_str());
        writer.BeginList(PCX);
        writer.WriteData(main.data(), 1, main.size(), nullptr);
        writer.EndList();
        writer.Finish();
    }
    // The chunk header keeps the odd size 1025 while the file adds a pad byte: 4 + 8 + 1025 + 1 =
    // 1038, and 4 + 8 + 1038 = 1050.
    EXPECT_EQ(Walk(Path), "RIFF ZEL2 1050\n  LIST PCX  1038\n    DATA 1025\n");
    EXPECT_EQ(Chunk(ReadAll(Path), "LIST/DATA"), main);
}

// Segment buffers pass from one file to the next: what an earlier file wrote must read as zero
// wherever the next leaves its bytes unwritten, the byte the even rounding adds included; and a
// segment grown past its first 4 MiB keeps what it held.
// A segment's buffer grows many times over while a block is written: what was written before
// stays, a field written early is patched once the symbol it names is defined far behind it, and
// the gap the position skips reads as zeros.
TEST_F(ZelWriterTest, AGrowingSegmentKeepsItsBytesAndPatchesEarlyFields)
{
    const Bytes piece = Pattern(1000, 9);
    const unsigned long gap = 5000;
    {
        CZelWriter writer;
        writer.Open(Path.c_str());
        writer.BeginList(PCX);
        // The pointer field at 0 names a symbol defined only after 300 writes of 1000 bytes and a
        // skipped gap.
        writer.AddPointerFixup("Far", nullptr);
        for (int i = 0; i < 300; ++i)
            writer.WriteData(piece.data(), 1, piece.size(), nullptr);
        writer.SetPosition(writer.GetPosition() + gap);
        writer.DefineSymbol("Far", nullptr, false, 4);
        writer.WriteData(piece.data(), 1, 4, nullptr);
        writer.EndList();
        writer.Finish();
    }
    // 4 + 300 × 1000 + 5000 = 305004 is already a multiple of 4. Far therefore lies there, unmoved
    // by its alignment, and the field at 0 holds that number.
    const uint32_t far = static_cast<uint32_t>(4 + 300 * piece.size() + gap);
    Bytes expected(4, 0);
    memcpy(expected.data(), &far, 4);
    for (int i = 0; i < 300; ++i)
        expected.insert(expected.end(), piece.begin(), piece.end());
    expected.resize(far, 0);
    expected.insert(expected.end(), piece.begin(), piece.begin() + 4);
    EXPECT_EQ(Chunk(ReadAll(Path), "LIST/DATA"), expected);
}

TEST_F(ZelWriterTest, BytesAnEarlierFileWroteAreZeroInTheNext)
{
    // Over 4 MiB in all, so the main segment's buffer has to grow past its first 4 MiB.
    const Bytes large = Pattern(0x400000, 6), tail = Pattern(100, 7);
    {
        CZelWriter writer;
        writer.Open(Path.c_str());
        writer.BeginList(PCX);
        writer.WriteData(large.data(), 1, large.size(), nullptr);
        writer.WriteData(tail.data(), 1, tail.size(), nullptr);
        writer.EndList();
        writer.Finish();
    }
    Bytes both = large;
    both.insert(both.end(), tail.begin(), tail.end());
    EXPECT_EQ(Chunk(ReadAll(Path), "LIST/DATA"), both);

    const unsigned char last = 0xAB;
    {
        CZelWriter writer;
        writer.Open(Path.c_str());
        writer.SetCompression(true);
        writer.BeginList(PCX);
        // This second file skips to 3000, over bytes the first file had filled; 3001 bytes are
        // rounded up to 3002, all zero but the one written.
        writer.SetPosition(3000);
        writer.WriteData(&last, 1, 1, nullptr);
        writer.EndList();
        writer.Finish();
    }
    Bytes expected(3002, 0);
    expected[3000] = last;
    EXPECT_EQ(Decompress(Chunk(ReadAll(Path), "LIST/DATX")), expected);
}

TEST_F(ZelWriterTest, EachBlockResolvesItsOwnSymbols)
{
    {
        CZelWriter writer;
        writer.Open(Path.c_str());
        // Each list defines "Same" again with no redefinition error and gets its own PUBL and
        // OFFS: 4 + 20 + 16 + 12 = 52.
        for (const char* platform : {"ALL ", "PCX "}) {
            writer.BeginList(MAKEFOURCC(platform[0], platform[1], platform[2], platform[3]));
            writer.DefineSymbol("Same", nullptr, true, 0);
            writer.AddPointerFixup("Same", nullptr);
            writer.EndList();
        }
        writer.Finish();
    }
    EXPECT_EQ(Walk(Path), "RIFF ZEL2 124\n  LIST ALL  52\n    PUBL 12\n    OFFS 8\n    DATA 4\n"
                          "  LIST PCX  52\n    PUBL 12\n    OFFS 8\n    DATA 4\n");
}

// The names behind symbols and fixups: thousands of names widen the index several times, a name
// entered again is the same entry, names of one key are told apart and the first entered is the
// first of its key, only a name with a symbol is the defined one of its key, and Clear forgets
// everything.
TEST(ZelNameTable, KeepsEachNameOnceAndFindsItsKeyAsItGrows)
{
    ZelNameTable names;
    const auto key = [](const char* name) { return static_cast<uint32_t>(CCRC32::GetCRC(name)); };
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        const std::string name = "Symbol" + std::to_string(i);
        // Enter hands out indexes in entry order, starting at 0.
        ASSERT_EQ(names.Enter(name.c_str(), key(name.c_str())), static_cast<uint32_t>(i));
    }
    for (int i = 0; i < count; i += 7) {
        const std::string name = "Symbol" + std::to_string(i);
        // Entering a name again returns its first index, and FirstOfKey gives the earliest name of
        // a key.
        ASSERT_EQ(names.Enter(name.c_str(), key(name.c_str())), static_cast<uint32_t>(i));
        ASSERT_EQ(names.FirstOfKey(key(name.c_str())), static_cast<uint32_t>(i));
        ASSERT_STREQ(names.Text(static_cast<uint32_t>(i)), name.c_str());
    }
    // A name never entered gives None.
    EXPECT_EQ(names.Find("Symbol3000", key("Symbol3000")), ZelNameTable::None);

    // Two names of one key (as in the converter's hardening tests).
    const uint32_t sharedKey = key("ObjDNEP7");
    // These two names share a CRC, so the table must tell them apart by their text.
    ASSERT_EQ(key("ItemnCaJ3"), sharedKey);
    const uint32_t first = names.Enter("ObjDNEP7", sharedKey);
    const uint32_t second = names.Enter("ItemnCaJ3", sharedKey);
    EXPECT_NE(first, second);
    EXPECT_EQ(names.FirstOfKey(sharedKey), first);
    EXPECT_EQ(names.Find("ItemnCaJ3", sharedKey), second);
    // A key's defined name is the one SetSymbol marked; before that the key has none.
    EXPECT_EQ(names.DefinedOfKey(sharedKey), ZelNameTable::None);
    names.SetSymbol(second, 1);
    EXPECT_EQ(names.DefinedOfKey(sharedKey), second);

    names.Clear();
    EXPECT_EQ(names.FirstOfKey(key("Symbol1")), ZelNameTable::None);
    // After Clear, numbering starts again at 0.
    EXPECT_EQ(names.Enter("Symbol1", key("Symbol1")), 0u);
}

TEST(ZelWriterLayout, SymbolsAlignAndFixupsTakeTheirWidth)
{
    CZelWriter writer;
    writer.Open(nullptr);
    writer.WriteData("12345", 1, 5, nullptr);
    // An alignment of 0 takes position 5 up to 8, and an alignment of 16 takes 17 up to 32.
    writer.DefineSymbol("A", nullptr, false, 0);
    EXPECT_EQ(writer.GetPosition(), 8u);
    writer.SetPosition(17);
    writer.DefineSymbol("B", nullptr, false, 16);
    EXPECT_EQ(writer.GetPosition(), 32u);
    // Offset fixups take 2 bytes and handle fixups 4, so 32 → 34 → 38. WriteData writes size ×
    // count, 3 × 10 = 30, reaching 68.
    writer.AddOffsetFixup("A", nullptr);
    EXPECT_EQ(writer.GetPosition(), 34u);
    writer.AddHandleFixup(nullptr, nullptr);
    EXPECT_EQ(writer.GetPosition(), 38u);
    writer.WriteData(std::string(30, 'w').data(), 3, 10, nullptr);
    EXPECT_EQ(writer.GetPosition(), 68u);
    writer.Finish();
}

TEST_F(ZelWriterTest, AFatalErrorLeavesThePreviousOutputInPlace)
{
    {
        // A file that a fatal write must leave untouched.
        std::ofstream(Path) << "previous";
    }
    EXPECT_FATAL(
        {
            CZelWriter writer;
            writer.Open(Path.c_str());
            writer.BeginList(PCX);
            writer.DefineSymbol("Twice", nullptr, true, 0);
            writer.DefineSymbol("Twice", nullptr, true, 0);
        },
        "Redefinition of symbol Twice");
    // The fatal error came before Finish, so the old output is still in place.
    const Bytes previous = ReadAll(Path);
    EXPECT_EQ(std::string(previous.begin(), previous.end()), "previous");
    {
        CZelWriter writer;
        writer.Open(Path.c_str());
        writer.BeginList(PCX);
        WriteGreeting(writer);
        writer.EndList();
        writer.Finish();
    }
    // A completed write does replace it: the 50 bytes the RIFF header counts plus its own 8 make
    // 58.
    EXPECT_EQ(ReadAll(Path).size(), 58u);

    // A finished file that cannot take the old one's place is an error, not a success.
    const std::string blocked = Folder + "/blocked.zel";
    // A non-empty folder stands where the output should go, so putting the finished file there
    // fails.
    mkdir(blocked.c_str(), 0755);
    {
        std::ofstream(blocked + "/keep") << "x";
    }
    EXPECT_FATAL(
        {
            CZelWriter writer;
            writer.Open(blocked.c_str());
            writer.BeginList(PCX);
            WriteGreeting(writer);
            writer.EndList();
            writer.Finish();
        },
        "Cannot replace output file .*blocked.zel");
}

TEST_F(ZelWriterTest, FaultsThatWouldCorruptTheFileAreFatal)
{
    const std::string path = Path;
    // Opening a second output while one is open is fatal, and the message names both files.
    EXPECT_FATAL(
        {
            CZelWriter writer;
            writer.Open(path.c_str());
            writer.Open(path.c_str());
        },
        "Tried to create output file .*out.zel,\nbut already was generating .*out.zel");
    EXPECT_FATAL(
        {
            CZelWriter writer;
            writer.Open((path + "/no/such/folder.zel").c_str());
        },
        "Cannot create output file!");
    // An offset must lie in the same segment as its target.
    EXPECT_FATAL(
        {
            CZelWriter writer;
            writer.Open(path.c_str());
            writer.BeginList(PCX);
            writer.DefineSymbol("Target", nullptr, false, 0);
            writer.SelectSegment(1);
            writer.AddOffsetFixup("Target", nullptr);
            writer.EndList();
        },
        "OFFSET Target in different output segment than data it offsets to");
    // The field lies 40000 bytes after its target, so 0 − 40000 = −40000, which no two-byte field
    // holds.
    EXPECT_FATAL(
        {
            CZelWriter writer;
            writer.Open(path.c_str());
            writer.BeginList(PCX);
            writer.DefineSymbol("Far", nullptr, false, 0);
            writer.Reserve(40000);
            writer.SetPosition(40000);
            writer.AddOffsetFixup("Far", nullptr);
            writer.EndList();
        },
        "OFFSET Far lies -40000 bytes from the data it offsets to");
    EXPECT_FATAL(
        {
            CZelWriter writer;
            writer.Open(nullptr);
            writer.HexList(1, 3, nullptr);
        },
        "Bad radix");
    // 0x10000000 is one past 268435455, the largest offset a place word keeps beside the segment
    // bits.
    EXPECT_FATAL(
        {
            CZelWriter writer;
            writer.Open(nullptr);
            writer.SetPosition(0x10000000);
            writer.DefineSymbol("Huge", nullptr, false, 0);
        },
        "Segment 0 is past 268435455 bytes at Huge: the offset no longer fits a place word");
    // Reaching the limit through a write is also fatal, and the message names Big, the symbol
    // defined before the write.
    EXPECT_FATAL(
        {
            CZelWriter writer;
            writer.Open(nullptr);
            writer.DefineSymbol("Big", nullptr, false, 0);
            writer.WriteData("x", 0x10000, 0x10000, nullptr);
        },
        "Segment 0 is past 268435455 bytes at Big");
    // A bucket counts its pairs in 16 bits.
    EXPECT_FATAL(
        {
            ZSearchTable table(255);
            for (unsigned long i = 0; i <= 65535; ++i)
                table.Add(i << 8, &table);
        },
        "Search table bucket overflow");
}

// Running out of memory while a file is being written goes the way of every fatal error: the
// log written so far and the message come out, and the unfinished file is removed.
TEST_F(ZelWriterTest, RunningOutOfMemoryIsTheFatalErrorAndLeavesNoTemporary)
{
    const std::string path = Path;
    volatile size_t impossible = static_cast<size_t>(-1) - 4096; // more than any process can have
    // volatile keeps the size from being fixed at compile time, so the allocation is really
    // attempted. The printed line is still buffered when the error hits, and the expected output
    // shows it flushed before the message that names the script.
    EXPECT_FATAL(
        {
            ReportOutOfMemoryAsFatal();
            SetScriptInProgress("levels\\big.rhu");
            printf("\nProcessing levels\\big.rhu\n"); // still in the stream's buffer
            CZelWriter writer;
            writer.Open(path.c_str());
            writer.BeginList(PCX);
            ::operator delete(::operator new(impossible));
        },
        "^\nProcessing levels.big.rhu\n\nOut of memory converting levels.big.rhu\n$");
    // Neither the temporary nor the output remains afterwards.
    struct stat status;
    EXPECT_NE(stat((Path + ".temp").c_str(), &status), 0);
    EXPECT_NE(stat(Path.c_str(), &status), 0);
}

TEST_F(ZelWriterTest, TheListingReportsEveryTable)
{
    const int saved = VerboseLevel;
    // Level 4 prints the writer's full listing, which is then searched line by line.
    VerboseLevel = 4;
    testing::internal::CaptureStdout();
    {
        CZelWriter writer;
        writer.Open(Path.c_str());
        writer.SetCompression(true);
        writer.LogSize("Strings");
        writer.BeginList(PCX);
        WriteGreeting(writer);
        // Hidden is private and lies at 8, after the six bytes of "Hello". So the offset field at
        // 8 reads 0 − 8 = 0xFFF8 relative to Greeting, and the pointer at 10 points to 8.
        writer.DefineSymbol("Hidden", nullptr, false, 0);
        writer.AddOffsetFixup("Greeting", "back");
        writer.AddPointerFixup("Hidden", "self");
        writer.AddPointerFixup("Import", nullptr);
        writer.AddHandleFixup("Greeting", nullptr);
        // The pointer at 10, the import at 14 and the handle at 18 end at 22, and 4 × 500 bytes
        // follow, for the 2022 bytes the compression line reports.
        writer.WriteData(Pattern(2000, 7).data(), 4, 500, "block");
        writer.EndList();
        writer.Finish();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    VerboseLevel = saved;
    for (const char* line :
         {"LIST DESCEND!!! - FCC = 0x20584350 --> \"PCX \"", "Type Section, 0 entries:",
          "CZelHandles Section, 1 entries:", "Public Section, 1 entries (1 private symbols):",
          "00000000  Public Greeting CRC=406A3902", "Private Hidden, Not output",
          "Extern Section, 1 entries:", "Offset Section, 1 entries:", "0000000A  Offset Points to 00000008 (Hidden)",
          "00000008  Short Offset is FFF8, Relative to Greeting", "Compression: 2022 Bytes data, ",
          "Size Log Report for ", "  Strings = 2020 bytes"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

} // namespace
