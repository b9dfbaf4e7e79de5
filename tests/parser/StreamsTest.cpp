// Memory and file streams: line queries against an independent Python oracle, the file
// stream's window, and the input reader's literal rules.
#include "qvrn/FileFunctions.h"
#include "qvrn/InputReader.h"
#include "qvrn/InputStream.h"
#include "../support/TestScratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

std::string OracleDir()
{
    std::string dir = mgtest::ScratchPath("line_oracle");
    mkdir(dir.c_str(), 0755);
    std::string command = std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/parser/line_oracle.py " + dir;
    EXPECT_EQ(system(command.c_str()), 0);
    return dir;
}

std::string Hex(const char* text)
{
    std::string out;
    char byte[3];
    for (const char* p = text; *p; ++p) {
        snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(*p));
        out += byte;
    }
    return out.empty() ? "-" : out;
}

void CheckAnswers(const std::string& dir, bool fileStream)
{
    FILE* answers = fopen((dir + "/answers.txt").c_str(), "r");
    ASSERT_NE(answers, nullptr);
    int current = -1;
    char* text = nullptr;
    std::unique_ptr<QVInputStream> stream;
    int n;
    char kind[16];
    long a;
    while (fscanf(answers, "%d %15s %ld", &n, kind, &a) == 3) {
        if (n != current) {
            std::string path = dir + "/case" + std::to_string(n) + ".txt";
            free(text);
            text = LoadFile(path.c_str());
            stream.reset(fileStream ? static_cast<QVInputStream*>(QVFileStream::Open(path.c_str(), 64))
                                    : QVMemoryStream::Open(text, 0));
            ASSERT_NE(stream, nullptr);
            current = n;
        }
        SCOPED_TRACE(std::to_string(n) + " " + kind + " " + std::to_string(a));
        std::string kindText = kind;
        if (kindText == "count") {
            EXPECT_EQ(stream->GetLineCount(), a);
            continue;
        }
        char expected[65536];
        ASSERT_EQ(fscanf(answers, "%65535s", expected), 1);
        if (kindText == "number") {
            EXPECT_EQ(stream->GetLineNumber(a), atol(expected));
        } else if (kindText == "start") {
            EXPECT_EQ(stream->GetLineStart(a), atol(expected));
        } else {
            char line[2048];
            EXPECT_EQ(Hex(stream->GetLineText(a, line, sizeof line)), expected);
        }
    }
    free(text);
    fclose(answers);
}

TEST(StreamLines, MemoryAndFileStreamsMatchTheOracle)
{
    std::string dir = OracleDir();
    CheckAnswers(dir, false);
    CheckAnswers(dir, true);
}

// Line queries keep their count between calls: answers must not depend on the order of the
// positions asked (on, a little back, far back, past the end), for either kind of stream.
TEST(StreamLines, AnswersDoNotDependOnTheOrderOfQueries)
{
    std::string text;
    for (int line = 0; line < 500; ++line)
        text += std::string(line % 7, 'x') + "\n";
    const std::string path = mgtest::ScratchPath("stream_lines_order.txt");
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
    const long size = static_cast<long>(text.size());
    // The line of the character at pos, counting that character: 1 + the line feeds up to it.
    auto expected = [&](long pos) -> long {
        if (pos < 0 || pos > size)
            return 0;
        return 1 + static_cast<long>(std::count(text.begin(), text.begin() + std::min(pos + 1, size), '\n'));
    };
    const long order[] = {0, 5, 4, 1500, 1400, 1499, 10, size - 1, size, size / 2, size / 2 - 1, 3, 2000, 1999, 1};
    std::unique_ptr<QVInputStream> memory(QVMemoryStream::Open(text.c_str(), size));
    std::unique_ptr<QVInputStream> windowed(QVFileStream::Open(path.c_str(), 64));
    ASSERT_NE(windowed, nullptr);
    for (long pos : order) {
        EXPECT_EQ(memory->GetLineNumber(pos), expected(pos)) << pos;
        EXPECT_EQ(windowed->GetLineNumber(pos), expected(pos)) << pos;
    }
}

TEST(StreamLines, SpecifiedExamples)
{
    std::unique_ptr<QVInputStream> stream(QVMemoryStream::Open("a\nb", 0));
    EXPECT_EQ(stream->GetLineNumber(0), 1);
    EXPECT_EQ(stream->GetLineNumber(1), 2);
    EXPECT_EQ(stream->GetLineNumber(3), 2);
    EXPECT_EQ(stream->GetLineNumber(4), 0);
    std::unique_ptr<QVInputStream> crlf(QVMemoryStream::Open("x\r\nyz\n", 0));
    char line[16];
    EXPECT_STREQ(crlf->GetLineText(2, line, sizeof line), "yz");
    EXPECT_STREQ(crlf->GetLineText(9, line, sizeof line), "");
    EXPECT_EQ(crlf->Tell(), 0);
}

// Line numbers are counted on from the previous query: any order of queries, forwards, backwards
// and repeated, gives the count from the start of the text.
TEST(StreamLines, LineNumbersInAnyQueryOrder)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += std::string(size_t(i % 7), 'x') + "\n";
    std::unique_ptr<QVInputStream> stream(QVMemoryStream::Open(text.data(), long(text.size())));
    unsigned seed = 7;
    for (int query = 0; query < 400; ++query) {
        seed = seed * 1103515245u + 12345u;
        long pos = query < 100 ? query * 9 : long((seed >> 8) % text.size());
        long expected = 1;
        for (long i = 0; i <= pos; ++i)
            expected += text[size_t(i)] == '\n' ? 1 : 0;
        ASSERT_EQ(stream->GetLineNumber(pos), expected) << "query " << query << " at " << pos;
    }
}

TEST(MemoryStream, ReadSeekAndEnd)
{
    std::unique_ptr<QVInputStream> stream(QVMemoryStream::Open("abc", 0));
    EXPECT_EQ(stream->GetSize(), 3);
    EXPECT_EQ(stream->Seek(5), 0);
    EXPECT_EQ(stream->Seek(2), 2);
    EXPECT_EQ(stream->GetNextChar(), 'c');
    EXPECT_EQ(stream->GetNextChar(), 0);
    stream->Seek(0);
    char buffer[8] = "zzzzzzz";
    EXPECT_EQ(stream->Read(buffer, 5), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(QVMemoryStream::Open(nullptr, 0), nullptr);
}

TEST(FileStream, WindowServesEveryPosition)
{
    std::string path = std::string(MG_BINARY_DIR) + "/qv_window.txt";
    std::string data;
    for (int i = 0; i < 20000; ++i)
        data += static_cast<char>('a' + i % 26);
    WriteBufferToFile(path.c_str(), data.data(), static_cast<long>(data.size()));
    std::unique_ptr<QVInputStream> stream(QVFileStream::Open(path.c_str(), 0));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetWholeBuffer(), nullptr);
    stream->Seek(19999);
    EXPECT_EQ(stream->GetNextChar(), data[19999]);
    EXPECT_EQ(stream->GetNextChar(), 0);
    const char* p = stream->PointerAt(100, 10000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 10000), data.substr(100, 10000));
    stream->Seek(8190);
    char buffer[20];
    EXPECT_EQ(stream->Read(buffer, 20), 20);
    EXPECT_EQ(std::string(buffer, 20), data.substr(8190, 20));
    EXPECT_EQ(QVFileStream::Open("", 0), nullptr);
    EXPECT_EQ(QVFileStream::Open((path + ".missing").c_str(), 0), nullptr);
}

TEST(InputReader, ImplicitDelimiterRule)
{
    // A letter or '_' may not follow a literal ending in one, nor a digit one ending in a digit;
    // any other byte may, whitespace of every kind and bytes past ASCII among them.
    struct Case {
        const char* literal;
        const char* input;
        long expected;
        long error;
    } cases[] = {{"if", "ifx", 0, 1010}, {"if", "if_", 0, 1010}, {"if", "if(", 2, 0},  {"if", "if x", 2, 0},
                 {"if", "if", 2, 0},     {"if", "if1", 2, 0},    {"if", "if\v", 2, 0}, {"if", "if\f", 2, 0},
                 {"if", "if\xE9", 2, 0}, {"v1", "v12", 0, 1010}, {"v1", "v1x", 2, 0},  {"v_", "v_a", 0, 1010},
                 {"v.", "v.a", 2, 0}};
    for (const Case& c : cases) {
        std::unique_ptr<QVInputStream> stream(QVMemoryStream::Open(c.input, 0));
        std::unique_ptr<QVInputReader> reader(QVInputReader::Create(stream.get()));
        long error = 0;
        SCOPED_TRACE(c.input);
        EXPECT_EQ(reader->MatchLiteral(c.literal, 2, 0, true, true, error), c.expected);
        EXPECT_EQ(error, c.error);
    }
    std::unique_ptr<QVInputStream> digits(QVMemoryStream::Open("12a 1 Tex1", 0));
    std::unique_ptr<QVInputReader> reader(QVInputReader::Create(digits.get()));
    long error = 0;
    EXPECT_EQ(reader->MatchLiteral("12", 2, 0, true, true, error), 2);
    EXPECT_EQ(reader->MatchLiteral("TEX", 3, 6, false, true, error), 3);
    EXPECT_EQ(reader->MatchLiteral("TEX", 3, 6, true, true, error), 0);
}

// A string list answers with its first entry that matches, in the list's order, whatever
// its first character; an entry refused only by the delimiter rule leaves its error behind.
// Its index by first byte gives the same answers, and over a stream read through a window,
// where the byte is not at hand, the index is passed over.
TEST(InputReader, StringListTakesTheFirstEntryThatMatches)
{
    std::string record(4, '\0');
    int32_t count = 0;
    for (const char* entry : {"", "b", "Ab", "abc", "x", "ab"}) {
        int32_t len = static_cast<int32_t>(strlen(entry));
        record.append(reinterpret_cast<const char*>(&len), 4).append(entry);
        ++count;
    }
    memcpy(&record[0], &count, 4);
    const QVStringListIndex index(record.data());
    const char* text = "abc abx ABC b";
    std::string path = mgtest::ScratchPath("string_list.txt");
    WriteBufferToFile(path.c_str(), text, static_cast<long>(strlen(text)));
    std::unique_ptr<QVInputStream> memory(QVMemoryStream::Open(text, 0));
    std::unique_ptr<QVInputStream> file(QVFileStream::Open(path.c_str(), 4));
    ASSERT_NE(file, nullptr);
    struct Case {
        long pos, budget, tokenLength;
        bool caseSensitive, delimiter;
        long expected, error;
    } cases[] = {{0, 9, 0, true, false, 3, 0},    {0, 9, 0, false, false, 2, 0},   {0, 9, 2, true, false, 2, 0},
                 {0, 2, 0, true, false, 2, 0},    {4, 9, 0, false, true, 0, 1010}, {8, 9, 0, false, false, 2, 0},
                 {8, 9, 0, false, true, 3, 1010}, {12, 9, 0, true, true, 1, 0},    {13, 9, 0, true, false, 0, 0}};
    for (QVInputStream* stream : {memory.get(), file.get()}) {
        std::unique_ptr<QVInputReader> reader(QVInputReader::Create(stream));
        for (const Case& c : cases)
            for (bool indexed : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "at " << c.pos << " case " << c.caseSensitive << " delimiter " << c.delimiter
                             << " indexed " << indexed << " file " << (stream == file.get()));
                long error = 0;
                long n = indexed ? reader->MatchStringList(record.data(), index, c.pos, c.budget, c.tokenLength,
                                                           c.caseSensitive, c.delimiter, error)
                                 : reader->MatchStringList(record.data(), c.pos, c.budget, c.tokenLength,
                                                           c.caseSensitive, c.delimiter, error);
                EXPECT_EQ(n, c.expected);
                EXPECT_EQ(error, c.error);
            }
    }
}

// A stream that says it is bigger than the text it gives: its reader must not take a short read
// for the whole text, and goes on through the stream's own answers instead.
class ShortReadStream : public QVInputStream {
public:
    explicit ShortReadStream(QVInputStream* inner) : inner_(inner) {}
    long GetSize() override { return inner_->GetSize(); }
    int GetNextChar() override { return inner_->GetNextChar(); }
    long Read(char* dst, long n) override { return inner_->Read(dst, n > 1 ? n - 1 : n); }
    long Seek(long pos) override { return inner_->Seek(pos); }
    long Tell() override { return inner_->Tell(); }
    const char* PointerAt(long pos, long len) override { return inner_->PointerAt(pos, len); }
    const char* GetWholeBuffer() override { return nullptr; }

private:
    QVInputStream* inner_;
};

// A reader over a stream without its text in memory answers as one over the same bytes in
// memory, NUL bytes and the end included, whether it works from a copy of the text (a file
// stream with a tiny window) or through the stream (one whose reads come up short), and leaves
// the stream's position where it was.
TEST(InputReader, StreamReadersAnswerAsTheMemoryReaderDoes)
{
    const char bytes[] = "if x\0ab 12  \"q\\\"s\" end\r\n";
    const long size = sizeof bytes - 1;
    std::string path = mgtest::ScratchPath("reader_copy.txt");
    WriteBufferToFile(path.c_str(), bytes, size);
    std::unique_ptr<QVInputStream> memory(QVMemoryStream::Open(bytes, size));
    std::unique_ptr<QVInputStream> file(QVFileStream::Open(path.c_str(), 4));
    std::unique_ptr<QVInputStream> shortFile(QVFileStream::Open(path.c_str(), 4));
    ASSERT_NE(file, nullptr);
    ASSERT_NE(shortFile, nullptr);
    ShortReadStream shortReads(shortFile.get());
    std::unique_ptr<QVInputReader> expected(QVInputReader::Create(memory.get()));
    ASSERT_TRUE(expected->InMemory());
    for (QVInputStream* stream : {file.get(), static_cast<QVInputStream*>(&shortReads)}) {
        const bool copied = stream == file.get();
        SCOPED_TRACE(copied ? "copied" : "through the stream");
        stream->Seek(3);
        std::unique_ptr<QVInputReader> reader(QVInputReader::Create(stream));
        EXPECT_EQ(stream->Tell(), 3);
        EXPECT_EQ(reader->InMemory(), copied);
        for (long pos = -1; pos <= size + 1; ++pos) {
            SCOPED_TRACE(pos);
            EXPECT_EQ(reader->CharAt(pos), expected->CharAt(pos));
            long errorA = 0, errorB = 0;
            EXPECT_EQ(reader->MatchLiteral("if", 2, pos, false, true, errorA),
                      expected->MatchLiteral("if", 2, pos, false, true, errorB));
            EXPECT_EQ(errorA, errorB);
            for (long index = 0; index < 10; ++index) {
                errorA = errorB = 0;
                EXPECT_EQ(reader->ScanPredefined(index, pos, size, errorA),
                          expected->ScanPredefined(index, pos, size, errorB));
                EXPECT_EQ(errorA, errorB);
            }
        }
        EXPECT_EQ(reader->CompareRanges(0, 5, 6, true), expected->CompareRanges(0, 5, 6, true));
    }
}

// Comparisons order as strncmp does, fold case only when asked, and stop at a NUL both sides
// hold: positions past the end read as NUL.
TEST(InputReader, ComparisonsOrderFoldAndStopAtTheEnd)
{
    std::unique_ptr<QVInputStream> stream(QVMemoryStream::Open("Apple apple apricot", 0));
    std::unique_ptr<QVInputReader> reader(QVInputReader::Create(stream.get()));
    struct TextCase {
        const char* text;
        long pos, len;
        bool caseSensitive;
        long expected;
    } texts[] = {{"Apple", 0, 5, true, 0},     {"apple", 0, 5, true, 1},    {"apple", 0, 5, false, 0},
                 {"apo", 6, 3, true, -1},      {"apq", 6, 3, true, 1},      {"apricot", 12, 10, true, 0},
                 {"APRICOT", 12, 7, false, 0}, {"apricots", 12, 8, true, 1}};
    for (const TextCase& c : texts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(reader->CompareText(c.text, c.pos, c.len, c.caseSensitive), c.expected);
    }
    EXPECT_EQ(reader->CompareRanges(0, 6, 5, true), -1);
    EXPECT_EQ(reader->CompareRanges(0, 6, 5, false), 0);
    EXPECT_EQ(reader->CompareRanges(12, 6, 3, false), 1);
    EXPECT_EQ(reader->CompareRanges(19, 40, 4, true), 0);
}

} // namespace
