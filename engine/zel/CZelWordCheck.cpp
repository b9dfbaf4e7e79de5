#include "engine/zel/CZelWordCheck.h"

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "engine/zel/CZelStaticResource.h"

using ZelWords::Leads;

namespace {

const void* ReadWord(const unsigned char* field)
{
    uint32_t word;
    std::memcpy(&word, field, 4);
    return reinterpret_cast<const void*>(uintptr_t(word));
}

} // namespace

// Only the file being loaded knows which of its words it fixed up; elsewhere (a word of another
// file an import leads to) there is nothing to ask.
bool CZelWordCheck::FindSegment(const unsigned char* p, unsigned long bytes)
{
    const CZelFile::LiveSegment* live = CZelFile::FindLive(p);
    if (!live || live->File != &File || !File.bFixedFieldsListed)
        return false;
    const std::vector<uint32_t>& bits = File.FixedFields[CZelFile::FixedPointer][live->Segment];
    Segment = Fixed{live->Begin, live->Bytes, bits.data(), bits.size()};
    return Segment.Holds(p, bytes);
}

void CZelWordCheck::Run(const void* const* records, size_t count, unsigned long key, unsigned long size,
                        const ZelWords::Layout* words)
{
    if (count == 0)
        return;
    if (words) {
        const unsigned char* first = static_cast<const unsigned char*>(records[0]);
        size_t together = 1;
        while (together < count && records[together] == first + together * size)
            ++together;
        Span = RunSpan{first, together == count ? count * size : 0, size, (size & (size - 1)) == 0 ? size - 1 : 0, key};
        if (together == count && size % 4 == 0 && words->PlainWords())
            PlainRun(count, *words);
        else
            for (size_t k = 0; k < count; ++k)
                Record(static_cast<const unsigned char*>(records[k]), *words);
        Span = RunSpan{};
        return;
    }
    // A class that declares no words may hold no fixed-up word: records stored back to back are
    // asked at once.
    for (size_t k = 0; k < count;) {
        const unsigned char* begin = static_cast<const unsigned char*>(records[k]);
        const unsigned char* end = begin + size;
        while (++k < count && records[k] == end)
            end += size;
        RequireNoFixedWords(begin, (unsigned long)(end - begin), size);
    }
}

// The bits of the words from begin on, 32 to a step: a level's records hold few fixed-up words
// where their classes declare none, so most steps find none.
void CZelWordCheck::RequireNoFixedWords(const unsigned char* begin, unsigned long bytes, unsigned long size)
{
    if (!FindFixed(begin, bytes))
        return;
    const size_t offset = size_t(begin - Segment.Begin);
    const size_t first = (offset + 3) / 4, end = (offset + bytes) / 4;
    for (size_t w = first / 32; w * 32 < end; ++w) {
        uint32_t bits = Segment.Bits[w];
        if (bits == 0)
            continue;
        if (w * 32 < first)
            bits &= ~uint32_t(0) << (first % 32);
        if (end - w * 32 < 32)
            bits &= (uint32_t(1) << (end - w * 32)) - 1;
        if (bits == 0)
            continue;
        int n = 0;
        while (!(bits >> n & 1))
            ++n;
        const unsigned char* word = Segment.Begin + 4 * (w * 32 + size_t(n));
        const unsigned char* record = begin + size_t(word - begin) / size * size;
        RefuseUndeclared(record, word);
    }
}

// The fixed part of the holder: every fixed-up word in it is one its layout names.
void CZelWordCheck::RequireDeclared(const unsigned char* holder, const ZelWords::Layout& layout)
{
    if (!FindFixed(holder, layout.Size))
        return;
    const size_t offset = size_t(holder - Segment.Begin);
    const size_t first = (offset + 3) / 4, end = (offset + layout.Size) / 4;
    const bool aligned = offset % 4 == 0;
    for (size_t index = first; index < end; index += 32) {
        uint32_t bits = Segment.BitsFrom(index);
        if (end - index < 32)
            bits &= (uint32_t(1) << (end - index)) - 1;
        if (aligned)
            bits &= ~layout.DeclaredBits(uint32_t((index - first) / 32));
        for (int n = 0; bits != 0; ++n, bits >>= 1) {
            const unsigned char* word = Segment.Begin + 4 * (index + size_t(n));
            if ((bits & 1) && (aligned || !layout.Declares(uint32_t(word - holder))))
                RefuseUndeclared(Current, word);
        }
    }
}

void CZelWordCheck::Record(const unsigned char* record, const ZelWords::Layout& words)
{
    Current = record;
    Inside = true;
    RequireDeclared(record, words);
    Words(words, record);
}

// Most records are stored back to back in runs of one class and hold plain pointers: to records
// of their own run, or to a struct beside them in their segment. A level holds hundreds of
// thousands, so one loop asks a whole run's words, a few instructions each: the words fixed up
// are the declared ones, and each leads where it may (a record of the run lies in the segment
// with the word, so in no other file's temporary segment). A record it cannot pass (a pointer to
// a record elsewhere, or any fault, which the walk names) goes the whole way.
void CZelWordCheck::PlainRun(size_t count, const ZelWords::Layout& layout)
{
    struct Plain {
        uint32_t Offset;
        bool Record;
        bool HoldsRun; // a record of the run is one the word may hold
        uint32_t Bytes;
    };
    std::vector<Plain> plain;
    for (const ZelWords::Word* word : *layout.PlainWords())
        plain.push_back(Plain{word->Offset, word->Leads.Kind == Leads::Record,
                              word->Leads.Kind == Leads::Record && word->Leads.HoldsType(Span.Key),
                              word->Leads.ElementSize});
    const uint32_t declared = layout.DeclaredBits(0);
    const uint32_t inRecord = Span.Size < 128 ? (uint32_t(1) << (Span.Size / 4)) - 1 : ~uint32_t(0);
    const bool fixedKnown = FindFixed(Span.Begin, (unsigned long)Span.Bytes) && (Span.Begin - Segment.Begin) % 4 == 0;
    size_t index = fixedKnown ? size_t(Span.Begin - Segment.Begin) / 4 : 0;
    const Plain* const words = plain.data();
    const Plain* const wordsEnd = words + plain.size();
    const unsigned char* record = Span.Begin;
    for (size_t k = 0; k < count; ++k, record += Span.Size, index += Span.Size / 4) {
        const uint32_t fixed = fixedKnown ? Segment.BitsFrom(index) & inRecord : ~declared;
        const Plain* word = words;
        if (!(fixed & ~declared))
            for (; word != wordsEnd; ++word) {
                const unsigned char* to = static_cast<const unsigned char*>(ReadWord(record + word->Offset));
                if (to && !((fixed >> (word->Offset / 4) & 1) &&
                            (word->Record ? word->HoldsRun && Span.Holds(to) : Segment.Holds(to, word->Bytes))))
                    break;
            }
        if (word != wordsEnd || (fixed & ~declared))
            Record(record, layout);
    }
}

void CZelWordCheck::Words(const ZelWords::Layout& layout, const unsigned char* holder)
{
    for (const ZelWords::Word& word : layout.Words) {
        if (word.Applies && !word.Applies(holder))
            continue;
        Path.push_back(Step{word.Name, -1});
        const unsigned char* at = holder + word.Offset;
        if (word.Inline)
            Follow(word.Leads, holder, nullptr, at);
        else
            FollowWord(word.Leads, holder, at);
        Path.pop_back();
    }
}

// A word the file being loaded stores in a field: null, or an address its loader fixed up there
// (a place word left unrelocated, or a number, is no address), leading to what target holds.
void CZelWordCheck::FollowWord(const ZelWords::Target& target, const unsigned char* holder, const unsigned char* field)
{
    const unsigned char* to = static_cast<const unsigned char*>(ReadWord(field));
    if (!to)
        return;
    if (CZelFile::IsUnfixedField(field, CZelFile::FixedPointer))
        CZelFile::RefuseUnfixedPointer(Current, "%s", PathText().c_str());
    Follow(target, holder, field, to);
}

void CZelWordCheck::Follow(const ZelWords::Target& target, const unsigned char* holder, const unsigned char* field,
                           const unsigned char* to)
{
    if (target.Kind == Leads::Record)
        FollowRecord(target, to);
    else if (target.Kind == Leads::Text && !CZelFile::IsLoadedText(to))
        RefuseTarget(to, "a text whose terminating zero lies in its segment");
    // Checked before what the data holds, which goes with it where it is read only while built.
    if (field && !target.WhileBuilt && CZelFile::LeadsIntoTemporary(field, to))
        RefuseTemporary(field, to);
    if (target.Kind != Leads::Data && target.Kind != Leads::Pointers)
        return;
    // What a word leads to lies outside the record; what lies at the word's place is the record's.
    const bool inside = Inside;
    Inside = inside && !field;
    if (target.Kind == Leads::Data)
        FollowData(target, holder, field, to);
    else
        FollowPointers(target, holder, to);
    Inside = inside;
}

// A record another file, or this one, lists as of a type that derives from the class, or an
// object of the class the engine published; for a class whose records may go unlisted, also one
// stored unlisted whose chain holds. What a listed record holds is checked as its own file's.
void CZelWordCheck::FollowRecord(const ZelWords::Target& target, const unsigned char* to)
{
    if (Span.Holds(to) && target.HoldsType(Span.Key))
        return;
    if (CZelFile::IsLoadedData(to, 1)) {
        const unsigned long key = CZelFile::ListedClassAt(to);
        if (key != 0 && target.HoldsType(key))
            return;
        // A definition another file, or this one, stores unlisted is judged along its chain, as
        // an object's member judges it.
        if (key == 0 && ZelWords::HoldsUnlisted(target, to))
            return;
    } else if (CZelFile::IsPublishedObject(to) &&
               target.HoldsObject(static_cast<const CZelStaticResource*>(static_cast<const void*>(to)))) {
        return;
    }
    RefuseTarget(to, "a record of class %s that a loaded file lists or the engine publishes%s", target.ClassName,
                 ZelWords::MayGoUnlisted(target) ? ", nor one a file stores unlisted whose words lead where they may"
                                                 : "");
}

void CZelWordCheck::FollowData(const ZelWords::Target& target, const unsigned char* holder, const unsigned char* field,
                               const unsigned char* to)
{
    const uint64_t count = target.CountOf         ? target.CountOf(holder)
                           : target.Count.Given() ? target.Count.Read(holder)
                                                  : 1;
    const uint64_t each =
        target.ElementBytes.Given() ? target.ElementBytes.Read(holder) * target.ElementSize : target.ElementSize;
    const uint64_t available = CZelFile::BytesAvailable(to);
    const uint64_t bytes = target.BytesOf ? target.BytesOf(to, available) : count * each;
    if (bytes == 0)
        return;
    if (bytes > available) {
        if (target.IsArray() && each != 1)
            RefuseTarget(to, "%llu elements of %llu bytes inside one segment of a loaded file",
                         (unsigned long long)count, (unsigned long long)each);
        RefuseTarget(to, "%llu bytes inside one segment of a loaded file", (unsigned long long)bytes);
    }
    if (target.Apart && CZelFile::OverlapsRecord(to, (unsigned long)bytes))
        RefuseTarget(to, "%llu bytes clear of every record, which the engine writes", (unsigned long long)bytes);
    if (!target.Element && !target.Choose)
        return;
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char* element = to + i * each;
        if (target.IsArray())
            Path.back().Index = long(i);
        const ZelWords::Layout* layout = target.Choose ? target.Choose(element) : target.Element;
        if (!layout)
            continue;
        if (layout->Size > each && !CZelFile::IsLoadedData(element, layout->Size))
            RefuseTarget(element, "%lu bytes inside one segment of a loaded file", (unsigned long)layout->Size);
        // The structs an array inside a record holds are the record's too.
        if (!field && target.IsArray())
            RequireDeclared(element, *layout);
        Words(*layout, element);
    }
}

// The words lie at to, counted or ended by a null word; each leads to what Each declares.
void CZelWordCheck::FollowPointers(const ZelWords::Target& target, const unsigned char* holder, const unsigned char* to)
{
    const unsigned long room = CZelFile::BytesAvailable(to) / 4;
    uint64_t count = 0;
    if (target.UntilNull) {
        while (count < room && ReadWord(to + 4 * count) != nullptr)
            ++count;
        if (count == room) {
            char described[160];
            CZelFile::DescribeRecord(Current, described, sizeof described);
            File.Damaged("%s stores in %s a list of pointers that no null word ends inside its segment", described,
                         PathText().c_str());
        }
    } else {
        count = target.CountOf ? target.CountOf(holder) : target.Count.Read(holder);
        if (count > room)
            RefuseTarget(to, "%llu pointers inside one segment of a loaded file", (unsigned long long)count);
    }
    for (uint64_t i = 0; i < count; ++i) {
        Path.back().Index = long(i);
        FollowWord(*target.Each, holder, to + 4 * i);
    }
}

void CZelWordCheck::RequireNoRings(const void* const* records, size_t count, const ZelWords::Layout& words)
{
    for (size_t k = 0; k < count; ++k)
        WalkRings(static_cast<const unsigned char*>(records[k]), words);
}

// Depth first from the record: a word leading to a record still open closes a ring. A record
// reached again once done (two resources sharing a third) is no ring.
void CZelWordCheck::WalkRings(const unsigned char* start, const ZelWords::Layout& words)
{
    if (Colours.count(start))
        return;
    struct Frame {
        const unsigned char* Record;
        const ZelWords::Layout* Words;
        std::vector<const unsigned char*> Next;
        size_t At;
    };
    std::vector<Frame> stack;
    const auto enter = [&](const unsigned char* record, const ZelWords::Layout& layout) {
        Colours[record] = Colour::Open;
        stack.push_back(Frame{record, &layout, {}, 0});
        PassedOn(layout, record, stack.back().Next, SIZE_MAX);
        Path.clear();
    };
    enter(start, words);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.At == frame.Next.size()) {
            Colours[frame.Record] = Colour::Done;
            stack.pop_back();
            continue;
        }
        const size_t word = frame.At++;
        const unsigned char* to = frame.Next[word];
        const auto seen = Colours.find(to);
        if (seen != Colours.end()) {
            if (seen->second == Colour::Done)
                continue;
            size_t length = 1;
            while (stack[stack.size() - length].Record != to)
                ++length;
            RefuseRing(frame.Record, *frame.Words, word, to, length);
        }
        if (const ZelWords::Layout* layout = PassingLayout(to))
            enter(to, *layout);
    }
}

// The layout of a listed record whose words pass calls on, or null for any other (an object the
// engine published, a record that passes none on).
const ZelWords::Layout* CZelWordCheck::PassingLayout(const unsigned char* record)
{
    if (!CZelFile::IsLoadedData(record, 1))
        return nullptr;
    const unsigned long key = CZelFile::ListedClassAt(record);
    const ZelWords::Layout* layout = key ? ZelWords::Find(key) : nullptr;
    return layout && layout->PassesCallsOn() ? layout : nullptr;
}

// The records the holder's words that pass calls on lead to, in the order of its words, added to
// out; with Path at the word of the one numbered stop once it is reached (true). Every word was
// checked before: its counts stay inside its segment.
bool CZelWordCheck::PassedOn(const ZelWords::Layout& layout, const unsigned char* holder,
                             std::vector<const unsigned char*>& out, size_t stop)
{
    const auto add = [&](const void* to) {
        if (!to)
            return false;
        out.push_back(static_cast<const unsigned char*>(to));
        return out.size() == stop + 1;
    };
    for (const ZelWords::Word& word : layout.Words) {
        const ZelWords::Target& target = word.Leads;
        if (!target.LeadsOnCalls() || (word.Applies && !word.Applies(holder)))
            continue;
        const unsigned char* at =
            word.Inline ? holder + word.Offset : static_cast<const unsigned char*>(ReadWord(holder + word.Offset));
        if (!at)
            continue;
        Path.push_back(Step{word.Name, -1});
        if (target.Kind == Leads::Record) {
            if (add(at))
                return true;
        } else if (target.Kind == Leads::Pointers) {
            uint64_t count = 0;
            if (target.UntilNull)
                while (count < CZelFile::BytesAvailable(at) / 4 && ReadWord(at + 4 * count))
                    ++count;
            else
                count = target.CountOf ? target.CountOf(holder) : target.Count.Read(holder);
            for (uint64_t i = 0; i < count; ++i) {
                Path.back().Index = long(i);
                if (add(ReadWord(at + 4 * i)))
                    return true;
            }
        } else if (target.Kind == Leads::Data) {
            const uint64_t count = target.CountOf         ? target.CountOf(holder)
                                   : target.Count.Given() ? target.Count.Read(holder)
                                                          : 1;
            const uint64_t each = target.ElementBytes.Given() ? target.ElementBytes.Read(holder) * target.ElementSize
                                                              : target.ElementSize;
            for (uint64_t i = 0; i < count; ++i) {
                const unsigned char* element = at + i * each;
                const ZelWords::Layout* inner = target.Choose ? target.Choose(element) : target.Element;
                if (target.IsArray())
                    Path.back().Index = long(i);
                if (inner && inner->PassesCallsOn() && PassedOn(*inner, element, out, stop))
                    return true;
            }
        }
        Path.pop_back();
    }
    return false;
}

void CZelWordCheck::RefuseRing(const unsigned char* holder, const ZelWords::Layout& words, size_t word,
                               const unsigned char* to, size_t length)
{
    std::vector<const unsigned char*> out;
    Path.clear();
    PassedOn(words, holder, out, word);
    char described[160];
    CZelFile::DescribeRecord(holder, described, sizeof described);
    char back[160] = "itself";
    if (to != holder)
        CZelFile::DescribeRecord(to, back, sizeof back);
    File.Damaged("%s stores in %s %08lX, which leads back to %s: the calls it passes on would go round a ring of %lu "
                 "record%s",
                 described, PathText().c_str(), (unsigned long)(uintptr_t)to, back, (unsigned long)length,
                 length == 1 ? "" : "s");
}

std::string CZelWordCheck::PathText() const
{
    std::string text;
    for (const Step& step : Path) {
        if (!text.empty())
            text += '.';
        text += step.Name;
        if (step.Index >= 0)
            text += "[" + std::to_string(step.Index) + "]";
    }
    return text;
}

void CZelWordCheck::RefuseTarget(const void* target, const char* what, ...)
{
    char described[160];
    CZelFile::DescribeRecord(Current, described, sizeof described);
    char held[200];
    va_list args;
    va_start(args, what);
    std::vsnprintf(held, sizeof held, what, args);
    va_end(args);
    File.Damaged("%s stores in %s %08lX, which is neither null nor %s", described, PathText().c_str(),
                 (unsigned long)(uintptr_t)target, held);
}

// As the loader names a kept pointer into a temporary segment, with the member that holds it.
void CZelWordCheck::RefuseTemporary(const unsigned char* field, const void* target)
{
    const CZelFile::LiveSegment& segment = *CZelFile::FindLive(field);
    const unsigned long place =
        ZelFormat::MakePlace((unsigned long)segment.Segment, (unsigned long)(field - segment.Begin));
    char described[160];
    CZelFile::DescribeRecord(Current, described, sizeof described);
    File.Damaged("the pointer at %08lX %s %s leads into the temporary segment of %s, which is freed once that file "
                 "has loaded (member %s)",
                 place, Inside ? "in" : "reached from", described, CZelFile::NameOf(target), PathText().c_str());
}

void CZelWordCheck::RefuseUndeclared(const unsigned char* record, const unsigned char* word)
{
    char described[160];
    CZelFile::DescribeRecord(record, described, sizeof described);
    File.Damaged("%s holds a pointer the file fixes up at its byte %lu, where no declaration of its words names one",
                 described, (unsigned long)(word - record));
}
