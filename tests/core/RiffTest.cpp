/*
 * Tests CZRiffFile's reading and writing of RIFF and big-endian FORM files, partly against a
 * Python helper script that writes WAV and AIFF files and reports what it reads back. Each test
 * works in its own scratch folder and either builds a file through CZRiffFile or writes its bytes
 * by hand with Chunk, then walks it: Open, Create or Attach starts at the top chunk, Descend
 * enters a child, Read, Write and Seek work inside it, and Ascend leaves it, in nested order.
 * Read, Write, Seek and the string calls return false on success and true on failure.
 */
#include "core/riff/CZRiffFile.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

unsigned long FourCC(const char* text) { return CZRiffFile::MakeFourCC(text); }

std::string RiffCheck(const std::string& command, const std::string& path)
{
    // The path is wrapped in single quotes so the script receives it as one argument.
    return RunPython(MG_TESTS_DIR "/core/riff_check.py", "", command + " '" + path + "'");
}

// Writes the bytes of one chunk file by hand: pieces are appended as given.
std::string Chunk(const char* id, const std::string& data, bool pad = true)
{
    // Exactly four bytes of id are taken, so the id must have at least four characters.
    std::string out(id, 4);
    unsigned long size = static_cast<unsigned long>(data.size());
    // The size is stored little-endian, one byte at a time: 5 becomes 05 00 00 00.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(size >> (8 * i));
    out += data;
    // The size field keeps the unpadded length: "abc" gives a size of 3 but 12 bytes in all.
    if (pad && (data.size() & 1))
        out += '\0';
    return out;
}

class RiffFile : public ::testing::Test {
protected:
    void SetUp() override { dir = ScratchDir("riff"); }
    std::string Path(const char* name) const { return dir + "/" + name; }
    std::string dir;
};

TEST_F(RiffFile, WavWrittenHereIsReadByPythonWave)
{
    std::string path = Path("out.wav");
    std::string samples;
    for (int i = 0; i < 1001; ++i)
        samples += static_cast<char>(i * 13);
    {
        CZRiffFile riff;
        ASSERT_NE(riff.Create(path.c_str(), FourCC("WAVE")), nullptr);
        // The body of the fmt chunk; the Python reader's line "1 1 11025 1001" reports channels,
        // bytes per sample, rate and frames in that order.
        const unsigned char fmt[16] = {1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0, 1, 0, 8, 0};
        ASSERT_NE(riff.Descend(FourCC("fmt "), 0, true), nullptr);
        EXPECT_FALSE(riff.Write(fmt, sizeof fmt));
        riff.Ascend();
        ASSERT_NE(riff.Descend(FourCC("LIST"), FourCC("INFO"), true), nullptr);
        riff.Descend(FourCC("INAM"), 0, true);
        EXPECT_FALSE(riff.WriteString("tone")); // 5 bytes and a pad
        riff.Ascend();
        riff.Ascend();
        ASSERT_NE(riff.Descend(FourCC("data"), 0, true), nullptr);
        EXPECT_FALSE(riff.Write(samples.data(), 1001)); // odd: a pad byte follows
        // Tell counts the pad byte written after an odd chunk: 1001 bytes of data give 1002.
        EXPECT_EQ(riff.Tell(), 1002u);
        // Leaving the rest open: Close patches every size on the way out.
    }
    std::string file = ReadWholeFile(path);
    // 12 for the RIFF header and form type, 24 for fmt (8 + 16), 26 for LIST (8 + "INFO" + INAM's
    // 8 + "tone" with its end and pad), 8 for the data header and 1002 for the data with its pad:
    // 1072.
    ASSERT_EQ(file.size(), 12u + 24 + 26 + 8 + 1002);
    // The last two bytes are the final sample and the pad.
    EXPECT_EQ(file.substr(file.size() - 2), samples.substr(1000, 1) + '\0');
    EXPECT_EQ(RiffCheck("readwav", path), "1 1 11025 1001\n" + HexOf(samples) + "\n");

    // And back through our reader: the data chunk's size excludes the pad.
    CZRiffFile riff;
    ASSERT_NE(riff.Open(path.c_str(), FourCC("WAVE")), nullptr);
    // Searching from the top skips the fmt and LIST chunks.
    ZRIFFCKINFO* data = riff.Descend(FourCC("data"), 0, true);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->size, 1001u);
    EXPECT_STREQ(data->printableId, "data");
    std::string back(1001, '\0');
    EXPECT_FALSE(riff.Read(&back[0], 1001, false));
    EXPECT_EQ(back, samples);
    // Ids of 0 ask for any next chunk, and none follows data.
    EXPECT_EQ(riff.Descend(0, 0, true), nullptr); // nothing after it inside the RIFF
}

// A chunk started with its size stated writes the same bytes as one patched on the way out,
// whether the size stated was right, wrong, or left for the pad byte to settle; an empty one too.
TEST_F(RiffFile, ChunksStartedWithTheirSizeWriteTheSameBytes)
{
    const std::string odd = "12345";
    struct Case {
        const char* name;
        bool sized;
        unsigned long stated;
    } cases[] = {{"patched", false, 0}, {"stated", true, 5}, {"statedWithPad", true, 6}, {"statedShort", true, 3}};
    std::vector<std::string> files;
    for (const Case& c : cases) {
        const std::string path = Path(c.name);
        {
            CZRiffFile riff;
            ASSERT_NE(riff.Create(path.c_str(), FourCC("TEST")), nullptr);
            ASSERT_NE(c.sized ? riff.DescendSized(FourCC("odd "), c.stated) : riff.Descend(FourCC("odd "), 0, true),
                      nullptr);
            EXPECT_FALSE(riff.Write(odd.data(), 5));
            riff.Ascend();
            ASSERT_NE(c.sized ? riff.DescendSized(FourCC("none"), 0) : riff.Descend(FourCC("none"), 0, true), nullptr);
            riff.Ascend();
        }
        files.push_back(ReadWholeFile(path));
        EXPECT_EQ(files.back(), files.front()) << c.name;
    }
    // The RIFF size here is 4 + (8 + 5 + 1) + 8 = 26.
    EXPECT_EQ(files.front(), Chunk("RIFF", "TEST" + Chunk("odd ", odd) + Chunk("none", "")));
}

TEST_F(RiffFile, ReadsPythonWaveOutput)
{
    std::string path = Path("py.wav");
    RiffCheck("writewav", path);
    CZRiffFile riff;
    ASSERT_NE(riff.Open(path.c_str(), FourCC("WAVE")), nullptr);
    ASSERT_NE(riff.Descend(FourCC("fmt "), 0, true), nullptr);
    unsigned short formatAndChannels[2] = {};
    // Two little-endian shorts: the format tag, then the channel count.
    riff.Read(formatAndChannels, 4, false);
    EXPECT_EQ(formatAndChannels[0], 1);
    EXPECT_EQ(formatAndChannels[1], 2);
    riff.Ascend();
    ZRIFFCKINFO* data = riff.Descend(FourCC("data"), 0, true);
    ASSERT_NE(data, nullptr);
    // 333 frames of two 16-bit channels.
    EXPECT_EQ(data->size, 333u * 4);
    short frame[2];
    // Seek counts from the start of the chunk's data, so 40 bytes in is frame 10.
    riff.Seek(4 * 10);
    riff.Read(frame, 4, false);
    EXPECT_EQ(frame[0], 70);
    EXPECT_EQ(frame[1], -30);
}

TEST_F(RiffFile, RealRecordingMatchesPythonWave)
{
    const std::string path = MG_TESTDATA_DIR "/wav/Front_Center.wav";
    MG_SKIP_WITHOUT_TESTDATA(path);
    std::vector<std::string> python = SplitLines(RiffCheck("readwav", path));
    ASSERT_EQ(python.size(), 2u);
    CZRiffFile riff;
    ASSERT_NE(riff.Open(path.c_str(), FourCC("WAVE")), nullptr);
    ASSERT_NE(riff.Descend(FourCC("fmt "), 0, true), nullptr);
    unsigned short fmt[8];
    EXPECT_FALSE(riff.Read(fmt, sizeof fmt, false));
    riff.Ascend();
    ZRIFFCKINFO* data = riff.Descend(FourCC("data"), 0, true);
    ASSERT_NE(data, nullptr);
    std::string samples(data->size, '\0');
    EXPECT_FALSE(riff.Read(&samples[0], data->size, false));
    // fmt holds 16-bit words: [1] channels, [2] and [3] the low and high halves of the rate, [6]
    // bytes per frame and [7] bits per sample; frames are size / fmt[6].
    unsigned long rate = fmt[2] | static_cast<unsigned long>(fmt[3]) << 16;
    EXPECT_EQ(python[0], std::to_string(fmt[1]) + " " + std::to_string(fmt[7] / 8) + " " + std::to_string(rate) + " " +
                             std::to_string(data->size / fmt[6]));
    // A plain comparison keeps a mismatch from printing both hex dumps.
    EXPECT_TRUE(python[1] == HexOf(samples));
}

TEST_F(RiffFile, FormFilesReadBigEndianUntilARiffHeader)
{
    std::string path = Path("sound.aiff");
    RiffCheck("writeaiff", path);
    CZRiffFile riff;
    ZRIFFCKINFO* form = riff.Open(path.c_str(), FourCC("AIFF"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->id, FourCC("FORM"));
    EXPECT_TRUE(riff.IsBigEndian());
    ZRIFFCKINFO* comm = riff.Descend(FourCC("COMM"), 0, true);
    ASSERT_NE(comm, nullptr);
    // COMM's size is 18; it is read big-endian like every size in a FORM file.
    EXPECT_EQ(comm->size, 18u);
    unsigned short channels = 0;
    unsigned long frames = 0;
    // Passing IsBigEndian() makes Read swap the bytes into the host's order.
    EXPECT_FALSE(riff.Read(&channels, 2, riff.IsBigEndian()));
    EXPECT_FALSE(riff.Read(&frames, 4, riff.IsBigEndian()));
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(frames, 1000u);
    riff.Ascend();
    // The odd-sized chunk and its pad byte are skipped by the search.
    ZRIFFCKINFO* ssnd = riff.Descend(FourCC("SSND"), 0, true);
    ASSERT_NE(ssnd, nullptr);
    EXPECT_EQ(ssnd->size, 12u);
    riff.Ascend();
    // The second Ascend leaves the FORM itself, so the next search runs at the top of the file.
    riff.Ascend();
    // A RIFF header after the FORM block switches back to little-endian.
    ZRIFFCKINFO* test = riff.Descend(FourCC("RIFF"), FourCC("TEST"), false);
    ASSERT_NE(test, nullptr);
    EXPECT_FALSE(riff.IsBigEndian());
    ZRIFFCKINFO* abcd = riff.Descend(FourCC("abcd"), 0, true);
    ASSERT_NE(abcd, nullptr);
    EXPECT_EQ(abcd->size, 2u);
}

TEST_F(RiffFile, ChunkEdgeCases)
{
    // odd1 holds 3 bytes and a pad, the LIST has list type SUBS, four holds bytes 1 to 4, and tail
    // holds 3 bytes and a pad.
    std::string body = "TYPE" + Chunk("odd1", "abc") + Chunk("LIST", "SUBSlist") + Chunk("four", "\x01\x02\x03\x04") +
                       Chunk("tail", "xyz");
    std::string path = Path("edges.riff");
    WriteWholeFile(path, Chunk("RIFF", body));
    CZRiffFile riff;
    ASSERT_NE(riff.Open(path.c_str(), FourCC("TYPE")), nullptr);

    // Asking for a list type skips plain chunks.
    ZRIFFCKINFO* list = riff.Descend(0, FourCC("SUBS"), true);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->id, FourCC("LIST"));
    riff.Ascend();
    ZRIFFCKINFO* four = riff.Descend(0, 0, true); // anything: the next chunk
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->id, FourCC("four"));
    unsigned char bytes[4];
    // A swapped read reverses the four bytes, so 1 2 3 4 arrives as 4 3 2 1.
    EXPECT_FALSE(riff.Read(bytes, 4, true));
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_FALSE(riff.Seek(4)); // exactly the size is allowed
    EXPECT_TRUE(riff.Seek(5));
    riff.Ascend();
    // A read of 8 with 3 left fails and reads nothing: the chunk is shorter than its reader
    // needs. A read of the 3 consumes the pad: the next header follows.
    ASSERT_NE(riff.Descend(FourCC("tail"), 0, true), nullptr);
    char tail[8] = {};
    EXPECT_TRUE(riff.Read(tail, 8, false));
    EXPECT_STREQ(tail, "");
    EXPECT_EQ(riff.BytesLeft(), 3u);
    EXPECT_FALSE(riff.Read(tail, 3, false));
    EXPECT_STREQ(tail, "xyz");
    // Reading the last 3 bytes also consumes the pad, so Tell gives 4.
    EXPECT_EQ(riff.Tell(), 4u);
    EXPECT_EQ(riff.BytesLeft(), 0u);
    EXPECT_TRUE(riff.Read(tail, 1, false));
    riff.Ascend();

    // An odd read in mid-chunk keeps the next data byte.
    riff.Close();
    ASSERT_NE(riff.Open(path.c_str(), FourCC("TYPE")), nullptr);
    riff.Descend(FourCC("odd1"), 0, true);
    char one = 0, two = 0;
    // After one byte at an odd offset, the next read gets 'b' rather than skipping it as a pad.
    riff.Read(&one, 1, false);
    riff.Read(&two, 1, false);
    EXPECT_EQ(one, 'a');
    EXPECT_EQ(two, 'b');

    // Text shorter than four characters is padded with spaces.
    EXPECT_EQ(CZRiffFile::MakeFourCC("ALL"), FourCC("ALL "));
    EXPECT_STREQ(CZRiffFile::FourCCToString(FourCC("PCX")), "PCX ");
    // A zero byte and a byte with its high bit set in the top position both make a FourCC bad.
    EXPECT_TRUE(CZRiffFile::IsBadFourCC(0x00414141UL));
    EXPECT_TRUE(CZRiffFile::IsBadFourCC(0x80414141UL));
}

TEST_F(RiffFile, BadHeadersStopTheSearchWhereItBegan)
{
    // A header whose id holds a 0x01 byte.
    std::string bad = std::string("ab\x01d", 4) + std::string(4, '\0');
    // A size of 0xFFFFFFF0, which overflows once added to the chunk's offset.
    std::string huge = std::string("huge") + "\xF0\xFF\xFF\xFF";
    // A child claiming more than its parent holds, and a size running past 4 GiB.
    std::string path = Path("bad.riff");
    WriteWholeFile(path, Chunk("RIFF", "TYPE" + Chunk("good", "12") + bad + Chunk("more", "x")));
    CZRiffFile riff;
    ASSERT_NE(riff.Open(path.c_str(), FourCC("TYPE")), nullptr);
    riff.Descend(FourCC("good"), 0, true);
    riff.Ascend();
    unsigned long before = riff.Tell();
    EXPECT_EQ(riff.Descend(FourCC("more"), 0, true), nullptr);
    // A failed search leaves the position where it started.
    EXPECT_EQ(riff.Tell(), before);

    // Sizes beyond the end of a cut file: the top chunk, then a child in an intact parent.
    WriteWholeFile(path, Chunk("RIFF", "TYPE" + Chunk("kid1", std::string(40, 'k'))).substr(0, 20));
    EXPECT_EQ(riff.Open(path.c_str(), FourCC("TYPE")), nullptr);
    // The child claims 40 bytes but only 12 follow, while the RIFF's own size matches what is
    // there.
    std::string kid = Chunk("kid1", std::string(40, 'k')).substr(0, 20);
    WriteWholeFile(path, Chunk("RIFF", "TYPE" + kid));
    ASSERT_NE(riff.Open(path.c_str(), FourCC("TYPE")), nullptr);
    EXPECT_EQ(riff.Descend(FourCC("kid1"), 0, true), nullptr);

    WriteWholeFile(path, Chunk("RIFF", "TYPE" + huge + "more"));
    ASSERT_NE(riff.Open(path.c_str(), FourCC("TYPE")), nullptr);
    EXPECT_EQ(riff.Descend(FourCC("none"), 0, true), nullptr);
    EXPECT_EQ(riff.Open(Path("missing").c_str(), FourCC("TYPE")), nullptr);
    // Open fails when the form type differs from the one asked for.
    EXPECT_EQ(riff.Open(path.c_str(), FourCC("WAVE")), nullptr);
}

TEST_F(RiffFile, StringsArePaddedToEvenLengths)
{
    std::string path = Path("strings.riff");
    {
        CZRiffFile riff;
        ASSERT_NE(riff.Create(path.c_str(), FourCC("STRS")), nullptr);
        riff.Descend(FourCC("strs"), 0, true);
        // Each string is written with its end byte and padded to an even length: "" takes 2 bytes,
        // "ab" 4 and "abc" 4.
        EXPECT_FALSE(riff.WriteString(""));
        EXPECT_FALSE(riff.WriteString("ab"));
        EXPECT_FALSE(riff.WriteString("abc"));
        // Writing zero bytes reports failure.
        EXPECT_TRUE(riff.Write("x", 0));
    }
    // 20 skips the 12-byte RIFF header and the 8-byte strs header.
    EXPECT_EQ(ReadWholeFile(path).substr(20), std::string("\0\0ab\0\0abc\0", 10));
    CZRiffFile riff;
    ASSERT_NE(riff.Open(path.c_str(), FourCC("STRS")), nullptr);
    riff.Descend(FourCC("strs"), 0, true);
    std::string text = "unchanged";
    char small[4];
    EXPECT_FALSE(riff.ReadString(text));
    EXPECT_EQ(text, "");
    // "ab" and its end fit in 3 bytes; its pad is consumed too, so the next read starts at "abc".
    EXPECT_FALSE(riff.ReadString(3, small));
    EXPECT_STREQ(small, "ab");
    // The failed read still stores "ab" and consumes those 2 bytes, leaving "c" and its end.
    EXPECT_TRUE(riff.ReadString(2, small)); // no NUL within 2 bytes of "abc"
    EXPECT_STREQ(small, "ab");
    EXPECT_FALSE(riff.ReadString(text));
    EXPECT_EQ(text, "c");
    EXPECT_TRUE(riff.ReadString(text)); // nothing left in the chunk
}

TEST_F(RiffFile, AttachedReaderGivesTheFileBack)
{
    std::string path = Path("pack.riff");
    WriteWholeFile(path, Chunk("RIFF", "ZEL2" + Chunk("DATA", "1234") + Chunk("MORE", "56")));
    CZRiffFile pack;
    ASSERT_NE(pack.Open(path.c_str(), FourCC("ZEL2")), nullptr);
    // A second reader is attached and destroyed; afterwards pack must stand exactly where it did.
    auto readMember = [&] {
        unsigned long before = pack.Tell();
        {
            CZRiffFile member;
            // Attaching finds the ZEL2 header again, so MORE is found whether pack stood after the
            // header or inside DATA.
            ASSERT_NE(member.Attach(&pack, FourCC("ZEL2")), nullptr);
            ASSERT_NE(member.Descend(FourCC("MORE"), 0, true), nullptr);
            char bytes[2];
            EXPECT_FALSE(member.Read(bytes, 2, false));
            EXPECT_EQ(std::string(bytes, 2), "56");
        }
        EXPECT_EQ(pack.Tell(), before);
    };
    readMember(); // right after the header
    ASSERT_NE(pack.Descend(FourCC("DATA"), 0, true), nullptr);
    char two[2];
    pack.Read(two, 2, false);
    readMember(); // in the middle of a chunk
    pack.Read(two, 2, false);
    // The read before the member's visit left 2 bytes consumed, and this read continues with "34".
    EXPECT_EQ(std::string(two, 2), "34");

    CZRiffFile failing;
    EXPECT_EQ(failing.Attach(&pack, FourCC("NONE")), nullptr);
    // A failed Attach leaves pack open and at its place, 4 bytes into DATA.
    EXPECT_EQ(pack.Tell(), 4u);
    EXPECT_TRUE(pack.IsOpen());
}

} // namespace
