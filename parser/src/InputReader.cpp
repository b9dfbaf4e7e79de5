#include "qvrn/InputReader.h"
#include "qvrn/QVError.h"

#include "ParserImpInternal.h"
#include "qvrn/InputStream.h"
#include "qvrn/Instructions.h"
#include "qvrn/Scanners.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

namespace {

// By table: literal comparisons run on every step.
char Fold(char c) { return static_cast<char>(qvparse::kFold[static_cast<unsigned char>(c)]); }

bool SameText(const char* a, const char* b, long len, bool caseSensitive)
{
    if (caseSensitive)
        return memcmp(a, b, len) == 0;
    for (long i = 0; i < len; ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

// Compares as strncmp does, over two character sources: the first difference orders them and
// a NUL both hold ends the comparison early.
template <typename CharA, typename CharB> long CompareChars(long len, bool caseSensitive, CharA charA, CharB charB)
{
    for (long i = 0; i < len; ++i) {
        char a = charA(i);
        char b = charB(i);
        if (!caseSensitive) {
            a = Fold(a);
            b = Fold(b);
        }
        if (a != b)
            return a < b ? -1 : 1;
        if (a == 0)
            return 0;
    }
    return 0;
}

} // namespace

QVInputReader* QVInputReader::Create(QVInputStream* stream)
{
    return stream ? new (std::nothrow) QVInputReader(stream) : nullptr;
}

QVInputReader::QVInputReader(QVInputStream* stream)
    : stream_(stream), whole_(stream->GetWholeBuffer()), size_(stream->GetSize())
{
    if (!whole_)
        whole_ = ReadWhole();
}

// A parse reads its input many times over, a character or a short run at a time, and through
// a file stream's window each of those reads is a call and a window check. A stream that cannot
// hand out its whole text is therefore read once into a copy the reader keeps for the parse,
// with the stream's position left where it was; where the copy cannot be made (no memory, or
// the stream gives fewer characters than its size) the reader works through the stream.
const char* QVInputReader::ReadWhole()
{
    if (size_ <= 0)
        return nullptr;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[size_ + 1]);
    if (!copy)
        return nullptr;
    const long position = stream_->Tell();
    stream_->Seek(0);
    const long read = stream_->Read(copy.get(), size_);
    stream_->Seek(position);
    if (read != size_)
        return nullptr;
    copy[size_] = 0;
    copy_ = std::move(copy);
    return copy_.get();
}

const char* QVInputReader::PointerAt(long pos, long len)
{
    if (pos < 0 || len < 0 || pos + len > size_)
        return nullptr;
    return whole_ ? whole_ + pos : stream_->PointerAt(pos, len);
}

char QVInputReader::CharAt(long pos)
{
    const char* p = PointerAt(pos, 1);
    return p ? *p : 0;
}

long QVInputReader::CopyText(char* dst, long pos, long len)
{
    if (pos < 0 || pos > size_)
        return 0;
    if (len > size_ - pos)
        len = size_ - pos;
    const char* p = PointerAt(pos, len);
    if (!p || len <= 0)
        return 0;
    memcpy(dst, p, len);
    return len;
}

long QVInputReader::WhitespaceSpan(const char* set, long pos)
{
    long n = 0;
    for (;;) {
        char c = CharAt(pos + n);
        if (c == 0 || !strchr(set, c))
            return n;
        ++n;
    }
}

namespace {

// The classes of byte the keyword delimiter test tells apart, by table in the C locale, the one
// the parse's case folding follows as well: a letter or '_', and a digit. The test runs for every
// keyword that matches, where the C library's classification calls cost more than the rest of it.
struct DelimiterClasses {
    enum : uint8_t { kWord = 1, kDigit = 2 };
    uint8_t of[256];
    DelimiterClasses()
    {
        for (int c = 0; c < 256; ++c) {
            const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            of[c] = static_cast<uint8_t>(word ? kWord : c >= '0' && c <= '9' ? kDigit : 0);
        }
    }
    uint8_t operator[](char c) const { return of[static_cast<unsigned char>(c)]; }
};
const DelimiterClasses kDelimiterClasses;

} // namespace

// A word character may not follow a keyword ending in one, nor a digit one ending in a digit;
// anything else may, whitespace and the end of the input among them.
bool QVInputReader::DelimiterRefuses(char last, long pos)
{
    return (kDelimiterClasses[FastCharAt(pos)] & kDelimiterClasses[last]) != 0;
}

long QVInputReader::MatchLiteral(const char* text, long len, long pos, bool caseSensitive, bool delimiterCheck,
                                 long& error)
{
    // Most literals a parse tries differ from the input at their first character.
    if (whole_ && len > 0 && pos >= 0 && pos < size_ && !SameText(whole_ + pos, text, 1, caseSensitive))
        return 0;
    const char* p = PointerAt(pos, len);
    if (!p || !SameText(p, text, len, caseSensitive))
        return 0;
    if (delimiterCheck && len > 0 && DelimiterRefuses(text[len - 1], pos + len)) {
        error = kQVNoDelimiterAfterLiteral;
        return 0;
    }
    return len;
}

// Scans a window that grows until the run ends inside it, so a stream is never read whole
// for a short token.
long QVInputReader::ScanPredefined(long index, long pos, long budget, long& error)
{
    long available = size_ - pos;
    if (budget > available)
        budget = available;
    if (budget <= 0 || pos < 0)
        return 0;
    for (long window = budget < 1024 || whole_ ? budget : 1024;; window *= 2) {
        if (window > budget)
            window = budget;
        const char* p = PointerAt(pos, window);
        if (!p)
            return 0;
        long scanError = 0;
        long n = QVScanPredefined(index, p, window, scanError);
        bool cutByWindow = window < budget && (n == window || (index == 6 && scanError != 0 && n == 0));
        if (!cutByWindow) {
            if (scanError)
                error = scanError;
            return n;
        }
    }
}

QVStringListIndex::QVStringListIndex(const char* record)
{
    int32_t count = QVReadInt(record, 0);
    for (int caseSensitive = 0; caseSensitive < 2; ++caseSensitive) {
        // Counted first, then placed in the record's order: a stable sort by first byte.
        int32_t* begin = this->begin[caseSensitive];
        std::fill(begin, begin + 257, 0);
        std::vector<uint8_t> firsts;
        const char* entry = record + 4;
        for (int32_t i = 0; i < count; ++i) {
            int32_t len = QVReadInt(entry, 0);
            char first = len > 0 ? (caseSensitive ? entry[4] : Fold(entry[4])) : 0;
            firsts.push_back(static_cast<uint8_t>(first));
            if (len > 0)
                ++begin[firsts.back() + 1];
            entry += 4 + len;
        }
        for (int b = 0; b < 256; ++b)
            begin[b + 1] += begin[b];
        std::vector<int32_t> next(begin, begin + 256);
        entries[caseSensitive].resize(begin[256]);
        entry = record + 4;
        for (int32_t i = 0; i < count; ++i) {
            int32_t len = QVReadInt(entry, 0);
            if (len > 0)
                entries[caseSensitive][next[firsts[i]]++] = static_cast<int32_t>(entry - record);
            entry += 4 + len;
        }
    }
}

// One entry {int32 length, bytes} tried at pos: its length, or 0 with any delimiter error left.
long QVInputReader::MatchListEntry(const char* entry, long pos, long budget, long tokenLength, bool caseSensitive,
                                   bool delimiterCheck, long& error)
{
    int32_t len = QVReadInt(entry, 0);
    if (len > budget || (tokenLength > 0 && len != tokenLength))
        return 0;
    long entryError = 0;
    long n = MatchLiteral(entry + 4, len, pos, caseSensitive, delimiterCheck, entryError);
    if (n <= 0 && entryError)
        error = entryError;
    return n > 0 ? n : 0;
}

long QVInputReader::MatchStringList(const char* record, long pos, long budget, long tokenLength, bool caseSensitive,
                                    bool delimiterCheck, long& error)
{
    int32_t count = QVReadInt(record, 0);
    const char* entry = record + 4;
    // Most entries differ from the input at their first character; MatchLiteral would refuse
    // them without an error, so they are passed over here without the call.
    const bool firstKnown = whole_ && pos >= 0 && pos < size_;
    const char first = firstKnown ? (caseSensitive ? whole_[pos] : Fold(whole_[pos])) : 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t len = QVReadInt(entry, 0);
        const char* current = entry;
        entry += 4 + len;
        if (firstKnown && len > 0 && (caseSensitive ? current[4] : Fold(current[4])) != first)
            continue;
        long n = MatchListEntry(current, pos, budget, tokenLength, caseSensitive, delimiterCheck, error);
        if (n > 0)
            return n;
    }
    return 0;
}

long QVInputReader::MatchStringList(const char* record, const QVStringListIndex& index, long pos, long budget,
                                    long tokenLength, bool caseSensitive, bool delimiterCheck, long& error)
{
    if (!whole_ || pos < 0 || pos >= size_)
        return MatchStringList(record, pos, budget, tokenLength, caseSensitive, delimiterCheck, error);
    const uint8_t first = static_cast<uint8_t>(caseSensitive ? whole_[pos] : Fold(whole_[pos]));
    const int32_t* begin = index.begin[caseSensitive];
    const int32_t* entries = index.entries[caseSensitive].data();
    // The entries of one first byte mostly differ at their second, where MatchLiteral would
    // refuse them without an error: passed over here without the call.
    const bool secondKnown = pos + 1 < size_;
    const char second = secondKnown ? (caseSensitive ? whole_[pos + 1] : Fold(whole_[pos + 1])) : 0;
    for (int32_t i = begin[first]; i < begin[first + 1]; ++i) {
        const char* entry = record + entries[i];
        if (secondKnown && QVReadInt(entry, 0) >= 2 && (caseSensitive ? entry[5] : Fold(entry[5])) != second)
            continue;
        long n = MatchListEntry(entry, pos, budget, tokenLength, caseSensitive, delimiterCheck, error);
        if (n > 0)
            return n;
    }
    return 0;
}

// Positions where only the delimiter check refused the literal are passed over silently.
long QVInputReader::FindLiteral(const char* text, long len, long pos, long budget, bool caseSensitive,
                                bool delimiterCheck, long&)
{
    for (long p = pos; p <= pos + budget - len && p + len <= size_; ++p) {
        long ignored = 0;
        if (len > 0 && MatchLiteral(text, len, p, caseSensitive, delimiterCheck, ignored) == len)
            return p;
    }
    return -1;
}

long QVInputReader::CompareRanges(long posA, long posB, long len, bool caseSensitive)
{
    return CompareChars(
        len, caseSensitive, [&](long i) { return CharAt(posA + i); }, [&](long i) { return CharAt(posB + i); });
}

long QVInputReader::CompareText(const char* text, long pos, long len, bool caseSensitive)
{
    return CompareChars(
        len, caseSensitive, [&](long i) { return text[i]; }, [&](long i) { return CharAt(pos + i); });
}
