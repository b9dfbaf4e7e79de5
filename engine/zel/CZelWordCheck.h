#pragma once
// The check of the words a block's records hold for the engine to follow, made once the block's
// records are listed and before any of them is built (CZelFile::ConstructTypes): every word their
// declarations name (ZelRecordWords.h) is null or what its declaration holds, in a segment that
// stays unless it is read only while its record is built; and no word the loader fixed up lies
// inside a record where its declaration names none.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/zel/CZelFile.h"
#include "engine/zel/ZelRecordWords.h"

class CZelWordCheck {
public:
    explicit CZelWordCheck(CZelFile& file) : File(file) {}

    // The records of one run of a class, in the order the block lists them.
    void Run(const void* const* records, size_t count, unsigned long key, unsigned long size,
             const ZelWords::Layout* words);
    // The same records once every run of the block has passed Run, where their words pass calls
    // on: no record leads back to itself through such words, whichever records lie between.
    void RequireNoRings(const void* const* records, size_t count, const ZelWords::Layout& words);

private:
    // A step of the path from the record to the word being checked: a member, and the element
    // of its array taken (-1 for none).
    struct Step {
        const char* Name;
        long Index;
    };
    // The segment of the file being loaded that holds the bytes asked about, with the words the
    // loader fixed up there.
    struct Fixed {
        const unsigned char* Begin = nullptr;
        unsigned long Bytes = 0;
        const uint32_t* Bits = nullptr;
        size_t BitWords = 0;
        bool Holds(const unsigned char* p, unsigned long bytes) const
        {
            return (uintptr_t)p - (uintptr_t)Begin <= Bytes && bytes <= Bytes - ((uintptr_t)p - (uintptr_t)Begin);
        }
        // Bit n: the word at 4 x (index + n) bytes from Begin is fixed up, for an index of a word
        // inside the segment (its bits run a word past it).
        uint32_t BitsFrom(size_t index) const
        {
            const size_t w = index / 32;
            return uint32_t((Bits[w] | uint64_t(Bits[w + 1]) << 32) >> (index % 32));
        }
    };
    // The run being checked, where its records lie back to back: a record of it that a word
    // leads to is known by its place, without a search.
    struct RunSpan {
        const unsigned char* Begin = nullptr;
        uintptr_t Bytes = 0;
        unsigned long Size = 0;
        unsigned long Low = 0; // Size - 1 where Size is a power of two
        unsigned long Key = 0;
        bool Holds(const unsigned char* p) const
        {
            const uintptr_t offset = (uintptr_t)p - (uintptr_t)Begin;
            return offset < Bytes && (Low ? (offset & Low) == 0 : offset % Size == 0);
        }
    };

    bool FindFixed(const unsigned char* p, unsigned long bytes)
    {
        return (Segment.Bits && Segment.Holds(p, bytes)) || FindSegment(p, bytes);
    }
    bool FindSegment(const unsigned char* p, unsigned long bytes);
    void RequireNoFixedWords(const unsigned char* begin, unsigned long bytes, unsigned long size);
    void RequireDeclared(const unsigned char* holder, const ZelWords::Layout& layout);
    void Record(const unsigned char* record, const ZelWords::Layout& words);
    void PlainRun(size_t count, const ZelWords::Layout& layout);
    void Words(const ZelWords::Layout& layout, const unsigned char* holder);
    void Follow(const ZelWords::Target& target, const unsigned char* holder, const unsigned char* field,
                const unsigned char* to);
    void FollowRecord(const ZelWords::Target& target, const unsigned char* to);
    void FollowData(const ZelWords::Target& target, const unsigned char* holder, const unsigned char* field,
                    const unsigned char* to);
    void FollowPointers(const ZelWords::Target& target, const unsigned char* holder, const unsigned char* to);
    void FollowWord(const ZelWords::Target& target, const unsigned char* holder, const unsigned char* field);

    // The walk for rings: a record is open while the walk is inside what it leads to, and done
    // once all of that is walked. Its stack is its own, as a chain may be as long as a file.
    enum class Colour : uint8_t { Open, Done };
    void WalkRings(const unsigned char* start, const ZelWords::Layout& words);
    static const ZelWords::Layout* PassingLayout(const unsigned char* record);
    bool PassedOn(const ZelWords::Layout& layout, const unsigned char* holder, std::vector<const unsigned char*>& out,
                  size_t stop);
    [[noreturn]] void RefuseRing(const unsigned char* holder, const ZelWords::Layout& words, size_t word,
                                 const unsigned char* to, size_t length);

    std::string PathText() const;
    [[noreturn]] void RefuseTarget(const void* target, const char* what, ...);
    [[noreturn]] void RefuseTemporary(const unsigned char* field, const void* target);
    [[noreturn]] void RefuseUndeclared(const unsigned char* record, const unsigned char* word);

    CZelFile& File;
    const unsigned char* Current = nullptr; // the record whose words are checked
    bool Inside = false;                    // the word checked lies in the record, its tail included
    std::vector<Step> Path;
    Fixed Segment;
    RunSpan Span;
    std::unordered_map<const unsigned char*, Colour> Colours;
};
