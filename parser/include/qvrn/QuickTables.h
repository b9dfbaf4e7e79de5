#pragma once

#include <bitset>
#include <cstdint>
#include <deque>
#include <vector>

// What frameless walks (ParserQuick.cpp) work from: which instructions a walk may take on,
// the repetitions whose items read one character, and per instruction the bytes it may start
// with and the failures replayed where it cannot. All of it follows from the grammar's byte
// code and the context its symbol references are resolved from, none of it from the input or
// the parse's settings, so a grammar keeps one set per such context for all its parses:
// working it out cost a short input more than parsing it. The per-offset tables cover the code
// as the first parse left it; the default instructions later parses append are never walked.
struct QuickTables {
    // A repetition's item that reads one character: a character range, or a choice whose
    // leading alternatives are character ranges, or a symbol whose rule is one of those (its
    // attributes around it or not). Per byte, folded and not, the first of those alternatives
    // that takes it (kNoRange where none does), so a run of such items is matched by one loop
    // over the input instead of a walk per character.
    struct CharRun {
        static const uint8_t kNoRange = 0xFF;
        uint8_t first[2][256]; // [case-sensitive][byte]
        long firstRange;       // the range a failing item reports
        long alternatives;     // of the choice; 1 for a range
        bool ranges;           // every alternative is a character range: a byte none takes ends the run
        bool framed;           // the ranges are a choice's, with a frame of its own around them
        long item;             // the repetition's item
        long symbol;           // the item's symbol, 0 where the item is the choice or range itself
        long attributes;       // the attributes the symbol's rule enters before the choice, 0 for none
        int wrappers;          // frames around the choice's: the symbol's and its rule's attributes
    };
    // Where a failure replayed from a position leaves the furthest failure: every field set when
    // it starts past the furthest failure, the fields not -1 when it starts at it. Steps count
    // from the replay's first.
    struct FurthestChange {
        int32_t pastCode = 0, pastInstruction = 0, pastStep = 0;
        int32_t atCode = -1, atInstruction = -1, atStep = -1;
    };
    // What walking an instruction does where it fails at its start without matching anything,
    // which its first byte alone decides for a byte none of its first tests takes: the steps it
    // takes and where it leaves the furthest failure. Steps -1 not known yet, -2 for a walk that
    // must not be replayed.
    struct QuickFailure {
        int32_t steps = -1, depth = 0;
        FurthestChange furthest;
    };
    // Most tests that take a first byte are keywords, which differ from the input at a later
    // byte as often as at the first. Where every first test that takes the first byte is two
    // bytes long or more, the second byte tells as well that they all fail at the start, and
    // the walk then fails as it does on a byte none takes.
    // Looked up before most children a walk tries, and most lookups find the child failing: what
    // they read comes first, on a cache line of its own, and the larger tables after it are read
    // only for a byte that some first test takes.
    struct alignas(64) QuickStart {
        static constexpr uint8_t kAnyNext = 0xFF;
        // [case-sensitive]: a bit per byte 0..255 that some first test takes (takes not 0).
        uint64_t mayTake[2][4];
        QuickFailure failures[8]; // by token in force, backtracking, quickMustFail_
        bool any;                 // it may take every byte: never replayed
        // [case-sensitive][byte]: whether it may take the byte (256 the end of the input): 0 not,
        // kAnyNext whatever byte follows, otherwise 1 + the index in next of the bytes that may.
        uint8_t takes[2][257];
        std::vector<std::bitset<257>> next;
        // [case-sensitive][byte]: how many more walks standing for a failure that start on the
        // byte are left to the frames, as the last such walk met a match there instead.
        uint8_t refused[2][257];
    };

    // A run of a choice's alternatives, from one of them on, each of which fails at its start as
    // its first bytes show and is replayed (SkipFailingAlternative): what skipping the whole run
    // does to the counts, so that a choice of many alternatives skips them in one go. The
    // furthest failure changes as one alternative's failure changes it.
    struct SkipRun {
        int32_t count = 0; // alternatives in the run
        int32_t steps = 0; // their steps, with the choice's resumption after each
        int32_t lastAlternative = 0, lastSymbol = 0;
        bool marker = false; // one of them begins with a symbol that makes a node
        FurthestChange furthest;
    };

    long grammarContext = 0;  // the context symbol references are resolved from
    std::vector<int8_t> pure; // per instruction offset: 0 unknown, 1 pure, 2 not, 3 being decided
    // Per instruction offset, what a frame of it may be walked for (ParserImp::WalkKind), 0 not
    // worked out yet: asked on every frame's first execution.
    std::vector<uint8_t> walkKind;
    bool hasOutside = true;         // the grammar may have outside symbols, where a parse pauses
    std::vector<int16_t> charRunOf; // per repetition offset: 1 + index in charRuns, 0 for none
    std::vector<CharRun> charRuns;
    std::vector<QuickStart*> startOf; // per instruction offset, null where not made yet
    // Per instruction offset, whether its QuickStart is made and takes every byte (kAnyStart):
    // asked before every child a walk tries, so kept apart from the large records.
    static constexpr uint8_t kStartUnknown = 0, kAnyStart = 1, kSomeStart = 2;
    std::vector<uint8_t> startKind;
    std::deque<QuickStart> starts; // a deque: recording a failure makes more while one is in use
    // By choice, first alternative of the run, the two bytes it starts on and what selects a
    // failure record (SkipKey in ParserQuick.cpp; never 0, which marks a free slot). Looked up
    // on every choice executed: open addressing in a power-of-two table, at most half full.
    struct SkipSlot {
        uint64_t key = 0;
        SkipRun run;
    };
    std::vector<SkipSlot> skipRuns;
    long skipRunCount = 0;
};
