#include "KzqTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Repetitive(size_t size)
{
    std::string text;
    while (text.size() < size)
        text += "GObject GPosRot GPhysical 0123 " + std::to_string(text.size() % 97);
    return text.substr(0, size & ~size_t(1));
}

const char* const kRealFile = MG_TESTDATA_DIR "/lightwave/lwo2/UglyVertexColors.lwo";

std::string RealFile()
{
    std::string bytes = ReadWholeFile(kRealFile);
    EXPECT_GT(bytes.size(), 60000u);
    return bytes.substr(0, bytes.size() & ~size_t(1));
}

std::vector<unsigned short> Words(const std::string& bytes)
{
    std::vector<unsigned short> words(bytes.size() / 2);
    std::memcpy(words.data(), bytes.data(), words.size() * 2);
    return words;
}

TEST(Kzq, RoundTripsAtEveryLevelWhateverTheChunking)
{
    MG_SKIP_WITHOUT_TESTDATA(kRealFile);
    const std::vector<std::pair<const char*, std::string>> inputs = {
        {"empty", ""},
        {"random", SeededBytes(1, 40000)},
        {"repetitive", Repetitive(70000)},
        {"real file", RealFile()},
    };
    for (int level = 0; level <= 3; ++level) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(std::string(input.first) + " at level " + std::to_string(level));
            KzqStream whole = KzqCompress(input.second, level, 1 << 30);
            for (int chunk : {2, 6, 4096, 16384})
                EXPECT_EQ(KzqCompress(input.second, level, chunk).bytes, whole.bytes) << "chunk " << chunk;
            bool ok = false;
            // 556 and 558 bytes: the largest read that goes through the decoder's window and the
            // smallest it decodes in place, from the stream's first word on.
            for (int chunk : {2, 6, 556, 558, 4096, 16384, 1 << 20})
                EXPECT_EQ(KzqDecompress(whole.bytes, chunk, ok), input.second) << "chunk " << chunk;
            EXPECT_TRUE(ok);
            EXPECT_EQ(KzqDecompress(whole.bytes, 4096, ok, 3), input.second); // input in dribbles
            EXPECT_TRUE(ok);
        }
    }
    EXPECT_LT(KzqCompress(Repetitive(70000), 3, 4096).bytes.size(), 70000u / 10);
}

TEST(Kzq, IndependentPythonDecoderReadsOurStreams)
{
    MG_SKIP_WITHOUT_TESTDATA(kRealFile);
    std::string data = RealFile() + Repetitive(30000) + SeededBytes(2, 20000);
    for (int level = 0; level <= 3; ++level) {
        std::string stream = KzqCompress(data, level, 4096).bytes;
        std::string decoded = RunPython(MG_TESTS_DIR "/core/kzq_decode.py", stream);
        EXPECT_TRUE(decoded == data) << "level " << level << ": " << decoded.size() << " bytes";
    }
}

TEST(Kzq, EmptyStreamAndLevelHandling)
{
    EXPECT_EQ(KzqCompress("", 3, 2).bytes, std::string("\xFF\x07\x00\x80\x00\x00", 6));
    EXPECT_EQ(KzqCompress("", 9, 2).bytes, KzqCompress("", 3, 2).bytes);
    EXPECT_EQ(KzqCompress("", 0, 2).bytes.substr(0, 2), std::string("\xFF\x00", 2));
    CKzqCompressor compressor;
    EXPECT_TRUE(compressor.Compress([](void*, void*, int n) { return n; }, nullptr, -1));
    EXPECT_EQ(compressor.Write("ab", 2), -1); // never started
}

TEST(Kzq, RunOfOneWordDoublesItsTokens)
{
    std::string run;
    for (int i = 0; i < 200; ++i)
        run += "\x34\x12";
    std::vector<unsigned short> w = Words(KzqCompress(run, 3, 4096).bytes);
    ASSERT_GE(w.size(), 10u);
    EXPECT_EQ(w[0], 0x07FF);
    EXPECT_EQ(w[1], 0x3FF8); // literal, literal, ten tokens, the end token
    EXPECT_EQ(w[2], 0x1234);
    EXPECT_EQ(w[3], 0x1234);
    const unsigned short tokens[] = {2 << 5 | 2, 4 << 5 | 4, 8 << 5 | 8, 16 << 5 | 16, 32 << 5 | 31};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w[4 + i], tokens[i]) << i;
}

TEST(Kzq, TokensStayWithinTheLevelsLimits)
{
    MG_SKIP_WITHOUT_TESTDATA(kRealFile);
    std::string data = RealFile() + Repetitive(20000);
    for (int level = 0; level <= 3; ++level) {
        const int window = (256 << level) - 1;
        const int shift = 8 - level;
        std::vector<unsigned short> w = Words(KzqCompress(data, level, 4096).bytes);
        size_t pos = 1;
        bool ended = false;
        while (!ended && pos < w.size()) {
            unsigned flags = w[pos++];
            for (unsigned bit = 0x8000; bit && !ended; bit >>= 1) {
                unsigned item = w[pos++];
                if (!(flags & bit))
                    continue;
                ended = item == 0;
                int length = item & ((1 << shift) - 1), distance = item >> shift;
                if (!ended) {
                    ASSERT_GE(length, 2);
                    ASSERT_LE(length, distance);
                    ASSERT_LE(distance, window);
                }
            }
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(pos, w.size());
    }
}

TEST(Kzq, OutputReachesTheCallbackIn16KPieces)
{
    // Random words are all literals: 34 bytes a group, so groups straddle the boundaries.
    for (size_t size : {size_t(0), size_t(15420), size_t(200000)}) {
        KzqStream stream = KzqCompress(SeededBytes(3, size), 3, 6000);
        ASSERT_FALSE(stream.pieces.empty());
        for (size_t i = 0; i + 1 < stream.pieces.size(); ++i)
            EXPECT_EQ(stream.pieces[i], 16384);
        EXPECT_LE(stream.pieces.back(), 16384);
        EXPECT_GT(stream.pieces.back(), 0);
        bool ok = false;
        EXPECT_EQ(KzqDecompress(stream.bytes, 512, ok), SeededBytes(3, size));
    }
}

struct Reader {
    std::string stream;
    size_t at = 0;
    static int Supply(void* user, void* buffer, int count)
    {
        Reader* r = static_cast<Reader*>(user);
        int take = static_cast<int>(std::min(r->stream.size() - r->at, static_cast<size_t>(count)));
        std::memcpy(buffer, r->stream.data() + r->at, static_cast<size_t>(take));
        r->at += static_cast<size_t>(take);
        return take;
    }
};

TEST(Kzq, ReadingPastTheEndGivesTheRestThenNothing)
{
    Reader reader{KzqCompress("abcdefgh", 3, 2).bytes};
    CKzqCompressor d;
    d.Decompress(Reader::Supply, &reader);
    char buffer[6];
    EXPECT_EQ(d.Read(buffer, 6), 6);
    EXPECT_EQ(d.Read(buffer, 6), 2);
    EXPECT_EQ(std::string(buffer, 2), "gh");
    EXPECT_EQ(d.Read(buffer, 6), 0);
    EXPECT_FALSE(d.Decompress(nullptr, nullptr));
}

TEST(Kzq, DamagedStreamsAreRefused)
{
    std::string good = KzqCompress(Repetitive(5000), 3, 4096).bytes;
    struct Case {
        const char* what;
        std::string stream;
    };
    std::string badWindow = good;
    badWindow[0] = 0x00;
    badWindow[1] = 0x04;
    // A token reaching back 100 words when only 2 have been decoded.
    std::string farBack("\xFF\x07\x00\x20\x41\x00\x42\x00", 8);
    farBack += static_cast<char>((100 << 5 | 4) & 0xFF);
    farBack += static_cast<char>((100 << 5 | 4) >> 8);
    farBack += std::string(30, '\0');
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"cut before the end token", good.substr(0, good.size() - 2)},
        {"odd length", good.substr(0, 3)},
        {"no header", ""},
        {"bad window", badWindow},
        {"distance beyond the data", farBack},
    };
    // Small reads go through the decoder's window; large ones are decoded in place.
    for (const Case& c : cases)
        for (int chunk : {4096, 1 << 20}) {
            bool ok = true;
            KzqDecompress(c.stream, chunk, ok);
            EXPECT_FALSE(ok) << c.what << ", chunk " << chunk;
        }
    Reader reader{good};
    CKzqCompressor d;
    d.Decompress([](void*, void*, int) { return -1; }, &reader);
    char buffer[2];
    EXPECT_EQ(d.Read(buffer, 2), -1);
    EXPECT_NE(d.GetErrorText(), nullptr);
    EXPECT_TRUE(d.Decompress(nullptr, nullptr));
}

// Streams written item by item, as another encoder might: tokens may overlap the words they
// produce (length beyond distance), which ours never writes.
class HandStream {
public:
    explicit HandStream(int window) : m_Shift(16 - BitLength(window)) { m_Words.push_back(window); }
    void Literal(unsigned short word)
    {
        Item(false, word);
        m_Expected.push_back(word);
    }
    // A token, and its words front to back as the format defines them.
    void Token(int distance, int length)
    {
        Item(true, static_cast<unsigned short>(distance << m_Shift | length));
        for (int i = 0; i < length; ++i)
            m_Expected.push_back(m_Expected[m_Expected.size() - distance]);
    }
    void Raw(bool token, unsigned short word) { Item(token, word); }
    std::string Finish()
    {
        Item(true, 0);
        std::string bytes(m_Words.size() * 2, '\0');
        std::memcpy(&bytes[0], m_Words.data(), bytes.size());
        return bytes;
    }
    std::string Expected() const
    {
        return std::string(reinterpret_cast<const char*>(m_Expected.data()), m_Expected.size() * 2);
    }
    int Mask() const { return (1 << m_Shift) - 1; }

private:
    static int BitLength(int value) { return value ? 1 + BitLength(value >> 1) : 0; }
    void Item(bool token, unsigned short word)
    {
        if (m_Bit == 0) {
            m_Flags = m_Words.size();
            m_Words.push_back(0);
            m_Bit = 0x8000;
        }
        if (token)
            m_Words[m_Flags] |= m_Bit;
        m_Words.push_back(word);
        m_Bit >>= 1;
    }
    int m_Shift;
    std::vector<unsigned short> m_Words;
    std::vector<unsigned short> m_Expected;
    size_t m_Flags = 0;
    unsigned short m_Bit = 0;
};

// Every distance up to beyond a copy block, with lengths from one word to the level's longest,
// overlapping or not, far enough into the stream to pass the decoder's window several times.
TEST(Kzq, OverlappingTokensRepeatTheirWordsAtEveryDistance)
{
    for (int window : {255, 511, 1023, 2047}) {
        HandStream stream(window);
        for (int i = 0; i < 20; ++i)
            stream.Literal(static_cast<unsigned short>(0x1000 + i));
        for (int round = 0; round < 12; ++round)
            for (int distance = 1; distance <= 20; ++distance)
                for (int length : {1, 2, 7, 8, 9, 17, stream.Mask()}) {
                    stream.Token(distance, length);
                    if ((distance + length + round) % 3 == 0)
                        stream.Literal(static_cast<unsigned short>(distance * 977 + length + round));
                }
        stream.Token(window, stream.Mask());
        const std::string bytes = stream.Finish();
        for (int chunk : {2, 4096, 1 << 22}) {
            SCOPED_TRACE("window " + std::to_string(window) + ", chunk " + std::to_string(chunk));
            bool ok = false;
            EXPECT_TRUE(KzqDecompress(bytes, chunk, ok) == stream.Expected());
            EXPECT_TRUE(ok);
            EXPECT_TRUE(KzqDecompress(bytes, chunk, ok, 5) == stream.Expected()); // input in dribbles
            EXPECT_TRUE(ok);
        }
    }
}

// Reads are decoded straight into the caller's buffer up to its last word, tokens and literal
// runs that reach its end copied exactly and those that cross it left for the next read: no
// word may land beyond the buffer, whatever its size and whichever kind of group comes last
// (a token now and then among literals, tokens only, or a mix).
TEST(Kzq, ReadsWriteNothingBeyondTheirBuffer)
{
    HandStream stream(2047);
    for (int i = 0; i < 40; ++i)
        stream.Literal(static_cast<unsigned short>(i + 1));
    for (int i = 0; i < 20000; ++i) {
        const int stretch = i / 480 % 3;
        if (stretch == 0 ? i % 3 == 0 : stretch == 1 || i % 16 == 5)
            stream.Token(1 + i % 37, 1 + i % stream.Mask());
        else
            stream.Literal(static_cast<unsigned short>(i * 31));
    }
    const std::string bytes = stream.Finish();
    const unsigned short kGuard = 0xABCD;
    for (int words : {1, 3, 17, 300, 509, 2049, 2500, 3001, 4099, 6001}) {
        SCOPED_TRACE("reads of " + std::to_string(words) + " words");
        Reader reader{bytes};
        CKzqCompressor d;
        d.Decompress(Reader::Supply, &reader);
        std::vector<unsigned short> buffer(static_cast<size_t>(words) + 64, kGuard);
        std::string out;
        int got = 0;
        while ((got = d.Read(buffer.data(), words * 2)) > 0) {
            out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(got));
            for (size_t i = static_cast<size_t>(words); i < buffer.size(); ++i)
                ASSERT_EQ(buffer[i], kGuard) << "word " << i - words << " beyond the buffer";
        }
        EXPECT_EQ(got, 0);
        EXPECT_TRUE(out == stream.Expected());
    }
}

// A token of distance 0 but not the end token, deep in the stream or at its start.
TEST(Kzq, TokenOfNoDistanceIsRefusedWhereverItComes)
{
    for (int before : {0, 3, 5000, 40000}) {
        HandStream stream(2047);
        for (int i = 0; i < before; ++i)
            stream.Literal(static_cast<unsigned short>(i * 7));
        stream.Raw(true, 5);
        for (int i = 0; i < 40; ++i)
            stream.Literal(1);
        const std::string bytes = stream.Finish();
        for (int chunk : {4096, 1 << 20}) {
            bool ok = true;
            KzqDecompress(bytes, chunk, ok);
            EXPECT_FALSE(ok) << before << " words before, chunk " << chunk;
        }
    }
}

// A well-formed stream whose token reaches back one word before the stream's start. A read of
// 558 bytes decodes in place only up to its first word, then the window must go on knowing how
// few words there are behind it.
TEST(Kzq, TokenReachingBeforeTheStartIsRefusedWhateverTheReadSize)
{
    for (int before : {2, 40, 1500}) {
        HandStream stream(2047);
        for (int i = 0; i < before; ++i)
            stream.Literal(static_cast<unsigned short>(i + 1));
        stream.Raw(true, static_cast<unsigned short>((before + 1) << 5 | 4));
        for (int i = 0; i < 40; ++i)
            stream.Literal(1);
        const std::string bytes = stream.Finish();
        for (int chunk : {556, 558, 4096, 1 << 20}) {
            bool ok = true;
            KzqDecompress(bytes, chunk, ok);
            EXPECT_FALSE(ok) << before << " words before, chunk " << chunk;
        }
    }
}

// Past the first window, streams of groups with few tokens and now and then one or two groups of
// literals only: literal runs that go on from one group into the next (up to 46 words), tokens
// of every size, and the end token or a token of no distance at each item of a group deep in
// such a stretch.
TEST(Kzq, GroupsOfFewTokensEndOrFailAtAnyItem)
{
    for (int at = 0; at < 16; ++at)
        for (bool damaged : {false, true}) {
            HandStream stream(2047);
            int items = 0;
            for (; items < 2100; ++items)
                stream.Literal(static_cast<unsigned short>(items * 13 + 1));
            unsigned seed = 7u + static_cast<unsigned>(at);
            bool literalsOnly = false, tokenInGroup = false;
            for (int groups = 0; groups < 300 || items % 16 != at; ++items) {
                seed = seed * 1103515245u + 12345u;
                const unsigned draw = seed >> 8;
                if (items % 16 == 0)
                    literalsOnly = draw % 5 == 0;
                // Tokens rarely, and at the last item of a group that has none yet.
                if (!literalsOnly && (draw % 8 == 0 || (items % 16 == 15 && !tokenInGroup))) {
                    stream.Token(1 + static_cast<int>(draw / 8 % 2047), 1 + static_cast<int>(draw / 20000 % 31));
                    tokenInGroup = true;
                } else {
                    stream.Literal(static_cast<unsigned short>(draw));
                }
                if (items % 16 == 15) {
                    tokenInGroup = false;
                    ++groups;
                }
            }
            if (damaged) {
                stream.Raw(true, 9);
                for (int i = 0; i < 40; ++i)
                    stream.Literal(static_cast<unsigned short>(i));
            }
            const std::string bytes = stream.Finish();
            const std::string expected = stream.Expected();
            for (int chunk : {4096, 1 << 20}) {
                SCOPED_TRACE("item " + std::to_string(at) + (damaged ? ", damaged" : "") + ", chunk " +
                             std::to_string(chunk));
                bool ok = !damaged;
                const std::string out = KzqDecompress(bytes, chunk, ok);
                EXPECT_EQ(ok, !damaged);
                if (!damaged) {
                    EXPECT_TRUE(out == expected);
                }
            }
        }
}

// Past the first window, stretches of groups of tokens only (one to several in a row) among
// groups of literals only and groups of few tokens, and then the end token or a token of no
// distance at each item of a group of tokens only, more tokens after it in the group.
TEST(Kzq, GroupsOfTokensOnlyEndOrFailAtAnyItem)
{
    for (int at = 0; at < 16; ++at)
        for (bool damaged : {false, true}) {
            HandStream stream(2047);
            for (int i = 0; i < 2112; ++i) // whole groups
                stream.Literal(static_cast<unsigned short>(i * 13 + 1));
            unsigned seed = 11u + static_cast<unsigned>(at);
            auto draw = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
            auto token = [&stream](unsigned value) {
                stream.Token(1 + static_cast<int>(value / 8 % 2047), 1 + static_cast<int>(value / 20000 % 31));
            };
            for (int group = 0; group < 300; ++group) {
                const unsigned kind = draw() % 5; // 0: literals only, 1: few tokens, else tokens only
                for (int item = 0; item < 16; ++item) {
                    const unsigned value = draw();
                    if (kind >= 2 || (kind == 1 && (value % 8 == 0 || item == 15)))
                        token(value);
                    else
                        stream.Literal(static_cast<unsigned short>(value));
                }
            }
            // A stretch of at least two, so that it is taken as such and not within a batch.
            for (int item = 0; item < 16; ++item)
                token(draw());
            for (int item = 0; item < 16; ++item) {
                if (item < at)
                    token(draw());
                else
                    stream.Raw(true, item == at ? (damaged ? 9 : 0) : 0x1234);
            }
            for (int item = 0; item < 40; ++item)
                stream.Raw(false, static_cast<unsigned short>(item));
            const std::string bytes = stream.Finish();
            for (int chunk : {4096, 1 << 20}) {
                SCOPED_TRACE("item " + std::to_string(at) + (damaged ? ", damaged" : "") + ", chunk " +
                             std::to_string(chunk));
                bool ok = false;
                const std::string out = KzqDecompress(bytes, chunk, ok);
                EXPECT_EQ(ok, !damaged);
                if (!damaged) {
                    EXPECT_TRUE(out == stream.Expected());
                }
            }
        }
}

// A group with a single token among literals, amid groups of literals only, the token at each
// item: copies of every reach, the end token, a token of no distance, and in the first window a
// token reaching to the stream's first word or one word beyond it.
TEST(Kzq, SingleTokenAmongLiteralsEndsOrFailsAtAnyItem)
{
    enum Kind { Copy, Ends, NoDistance, Beyond };
    struct Case {
        const char* name;
        int before; // literals ahead of the group, whole groups
        Kind kind;
        int distance; // 0: back to the stream's first word
        int length;
    };
    const Case cases[] = {
        {"near", 2112, Copy, 3, 5},
        {"a block back", 2112, Copy, 9, 12},
        {"longest", 2112, Copy, 2047, 31},
        {"end token", 2112, Ends, 0, 0},
        {"no distance", 2112, NoDistance, 0, 5},
        {"first window, to the start", 32, Copy, 0, 7},
        {"first window, beyond", 32, Beyond, 0, 7},
    };
    const int kShift = 5; // the token shift of window 2047
    for (const Case& c : cases)
        for (int at = 0; at < 16; ++at) {
            HandStream stream(2047);
            for (int i = 0; i < c.before; ++i)
                stream.Literal(static_cast<unsigned short>(i * 13 + 1));
            const int decoded = c.before + at;
            for (int item = 0; item < 16; ++item) {
                if (item > at && c.kind == Ends)
                    stream.Raw(false, static_cast<unsigned short>(0x4000 + item));
                else if (item != at)
                    stream.Literal(static_cast<unsigned short>(0x4000 + item));
                else if (c.kind == Copy)
                    stream.Token(c.distance ? c.distance : decoded, c.length);
                else if (c.kind == Beyond)
                    stream.Raw(true, static_cast<unsigned short>((decoded + 1) << kShift | c.length));
                else
                    stream.Raw(true, static_cast<unsigned short>(c.length));
            }
            for (int i = 0; i < 32; ++i) { // two more groups of literals, none decoded after the end token
                if (c.kind == Ends)
                    stream.Raw(false, 1);
                else
                    stream.Literal(static_cast<unsigned short>(0x5000 + i));
            }
            const std::string bytes = stream.Finish();
            const bool damaged = c.kind == NoDistance || c.kind == Beyond;
            for (int chunk : {4096, 1 << 20}) {
                SCOPED_TRACE(std::string(c.name) + ", item " + std::to_string(at) + ", chunk " + std::to_string(chunk));
                bool ok = false;
                const std::string out = KzqDecompress(bytes, chunk, ok);
                EXPECT_EQ(ok, !damaged);
                if (!damaged) {
                    EXPECT_TRUE(out == stream.Expected());
                }
            }
        }
}

TEST(Kzq, FailingOutputCallbackIsReported)
{
    CKzqCompressor c;
    c.Compress([](void*, void*, int) { return -1; }, nullptr, 3);
    std::string data = SeededBytes(4, 100000);
    int result = 0;
    for (size_t at = 0; at < data.size() && result >= 0; at += 1000)
        result = c.Write(data.data() + at, 1000);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(c.Compress(nullptr, nullptr, 0));
}

TEST(KzqDeathTest, OddCountsAreFatal)
{
    CKzqCompressor c;
    c.Compress([](void*, void*, int n) { return n; }, nullptr, 3);
    EXPECT_EXIT(c.Write("abc", 3), ::testing::ExitedWithCode(3), "Must compress even aligned data.");
    CKzqCompressor d;
    d.Decompress([](void*, void*, int) { return 0; }, nullptr);
    char buffer[3];
    EXPECT_EXIT(d.Read(buffer, 3), ::testing::ExitedWithCode(3), "Must decompress even aligned data.");
}

} // namespace
