#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class QVInputStream;

// A string list record's entries grouped by their first byte, folded and not, each group in
// the record's order: a match at a known byte tries only the entries that can start there.
// Empty entries never match, so no group holds them.
struct QVStringListIndex {
    explicit QVStringListIndex(const char* record);
    std::vector<int32_t> entries[2]; // [case-sensitive]: entry offsets into the record, by group
    int32_t begin[2][257];           // [case-sensitive][byte]: where each byte's group starts in entries
};

// The matching primitives the parse engine needs, over one stream. Over a stream that has
// its whole text in memory the reader works on that text; any other stream is read into a
// copy of the reader's own at the start, and only where that fails does every access go
// through the stream's window. Positions outside the input read as NUL.
// Final: the engine's calls to it need no table lookup.
class QVInputReader final {
public:
    static QVInputReader* Create(QVInputStream* stream);

    virtual QVInputStream* GetStream() { return stream_; }
    virtual long GetSize() { return size_; }
    virtual char CharAt(long pos);
    // CharAt without a call where the whole text is in memory: the engine's inner loops ask
    // for single characters most of all.
    char FastCharAt(long pos) { return whole_ && pos >= 0 && pos < size_ ? whole_[pos] : CharAt(pos); }
    bool InMemory() const { return whole_ != nullptr; }
    // The whole text where it is in memory, null otherwise; it stays where it is for the
    // reader's life.
    const char* WholeText() const { return whole_; }
    virtual long CopyText(char* dst, long pos, long len);
    virtual long WhitespaceSpan(const char* set, long pos);
    virtual long MatchLiteral(const char* text, long len, long pos, bool caseSensitive, bool delimiterCheck,
                              long& error);
    virtual long ScanPredefined(long index, long pos, long budget, long& error);
    // record: int32 count, then count entries {int32 length, bytes}.
    virtual long MatchStringList(const char* record, long pos, long budget, long tokenLength, bool caseSensitive,
                                 bool delimiterCheck, long& error);
    // The same answer, from the record's index where the input's byte at pos is known.
    long MatchStringList(const char* record, const QVStringListIndex& index, long pos, long budget, long tokenLength,
                         bool caseSensitive, bool delimiterCheck, long& error);
    virtual long FindLiteral(const char* text, long len, long pos, long budget, bool caseSensitive, bool delimiterCheck,
                             long& error);
    virtual long CompareRanges(long posA, long posB, long len, bool caseSensitive);
    virtual long CompareText(const char* text, long pos, long len, bool caseSensitive);
    virtual const char* PointerAt(long pos, long len);
    virtual ~QVInputReader() = default;

private:
    explicit QVInputReader(QVInputStream* stream);
    const char* ReadWhole();
    bool DelimiterRefuses(char last, long pos);
    long MatchListEntry(const char* entry, long pos, long budget, long tokenLength, bool caseSensitive,
                        bool delimiterCheck, long& error);

    QVInputStream* stream_;
    std::unique_ptr<char[]> copy_; // the stream's text, where the stream cannot hand it out
    const char* whole_;
    long size_;
};
