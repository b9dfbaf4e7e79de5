#pragma once

// Constants shared by the parse engine's source files.

#include <cstdint>

#include "qvrn/Grammar.h"
#include "qvrn/InputReader.h"
#include "qvrn/Instructions.h"
#include "qvrn/ParserImp.h"
#include "qvrn/QuickTables.h"

namespace qvparse {

// Settings bits.
const uint16_t kCase = 0x1;
const uint16_t kLiteralNodes = 0x2;
const uint16_t kRepetitionNodes = 0x4;
const uint16_t kKeepSeparators = 0x8;
const uint16_t kBacktrack = 0x10;
const uint16_t kExpectedTerms = 0x20;
const uint16_t kInSpace = 0x40;
const uint16_t kInToken = 0x80;
const uint16_t kInFlat = 0x100;

const char kDefaultWhitespace[] = "\r\n\t ";

// Deeper walks are left to the frames, which report a stack overflow the walk could not.
const int kMaxQuickDepth = 200;

// What a child frame was pushed for: the low bits name the phase, the rest carry a count.
const long kSpacePhase = 1L << 30;
enum RepetitionPhase { kItem = 1, kAfterItem = 2, kSeparator = 3, kAfterSeparator = 4 };
enum RootPhase { kLeadingSpace = 1, kStartRule = 2, kTrailingSpace = 3, kEndOfInput = 4 };

// Steps allowed per input character before a hopeless parse is given up; ordinary input
// needs a small fraction of this. Once the whole input has failed to parse a first time, the
// search through earlier choices gets a smaller allowance: it rarely finds another parse, and
// after a syntax error in a long script it would otherwise try alternatives for a long time.
const long kStepsPerCharacter = 2000;
const long kMinimumSteps = 4000000;
const long kRetryStepsPerCharacter = 50;
const long kMinimumRetrySteps = 1000000;

// The step count so far plus an allowance for an input of the given size, held at the largest
// count the step counter can reach: for inputs past about a megabyte the plain product would
// overflow and end the parse before its first step.
inline long StepAllowance(long stepsSoFar, long minimum, long perCharacter, long size)
{
    const int64_t allowance = int64_t(stepsSoFar) + minimum + int64_t(perCharacter) * size;
    return allowance > INT32_MAX ? long(INT32_MAX) : long(allowance);
}

inline int32_t Clamp(long value) { return value < 0 ? 0 : static_cast<int32_t>(value); }

// Lower case of every byte in the C locale, for every case-folded comparison of the input.
struct FoldTable {
    unsigned char map[256];
    FoldTable()
    {
        for (int c = 0; c < 256; ++c)
            map[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    unsigned char operator[](unsigned char c) const { return map[c]; }
};
inline const FoldTable kFold;

// The furthest failure's fields, wherever they are followed: the parser's own, or a fold of a
// run of failures made before the run is replayed. One set of rules for both keeps a skipped
// run leaving exactly what replaying its failures one by one would.
struct FurthestRef {
    long &pos, &code, &instruction, &step;

    // A failure replayed from `start`, its first step after `steps`. Always inline: out of line,
    // the fields' references went through memory for a call of a few instructions.
    [[gnu::always_inline]] void Replay(const QuickTables::FurthestChange& change, long start, long steps) const
    {
        if (start > pos) {
            code = change.pastCode;
            pos = start;
            instruction = change.pastInstruction;
            step = steps + change.pastStep;
        } else if (start == pos) {
            if (change.atCode >= 0)
                code = change.atCode;
            if (change.atInstruction >= 0)
                instruction = change.atInstruction;
            if (change.atStep >= 0)
                step = steps + change.atStep;
        }
    }

    // What a frame's finish records for it failing at `start` with no code pending: a symbol's
    // frame (`symbol` not 0) takes a tie, a sequence's or a character's not.
    void FrameFailed(long start, long at, long symbol, long steps) const
    {
        if (start > pos || (start == pos && symbol)) {
            if (start > pos)
                code = 0;
            pos = start;
            instruction = at;
            step = steps;
        }
    }
};

// The attributes that come in pairs of on and off, each setting one of the bits above.
const int32_t kSettingPairs = QVA_CASE | QVA_NOCASE | QVA_LITERAL_NODES | QVA_NO_LITERAL_NODES | QVA_REPETITION_NODES |
                              QVA_NO_REPETITION_NODES | QVA_KEEP_SEPARATORS | QVA_DROP_SEPARATORS | QVA_BACKTRACK |
                              QVA_NO_BACKTRACK | QVA_EXPECTED_TERMS | QVA_NO_EXPECTED_TERMS;
void ApplySettingPairs(int32_t a, uint16_t& bits);

} // namespace qvparse

inline bool ParserImp::CaseSensitive(const Settings& s) const { return (s.bits & qvparse::kCase) != 0; }

// Keywords need a delimiter only where whitespace separates items and no token rules.
inline bool ParserImp::DelimiterCheck(const Settings& s) const
{
    if (s.token || (s.bits & qvparse::kInToken))
        return false;
    return s.wsCount > 0 || (s.spaceSymbol && !(s.bits & qvparse::kInSpace));
}

inline qvparse::FurthestRef ParserImp::Furthest()
{
    return {furthestPos_, furthestCode_, furthestInstruction_, furthestStep_};
}

// Always inline: left to itself the compiler kept it out of line in the first-byte lookups.
[[gnu::always_inline]] inline int ParserImp::ByteAt(long pos) const
{
    if (pos >= size_)
        return 256;
    return static_cast<unsigned char>(text_ && pos >= 0 ? text_[pos] : reader_->CharAt(pos));
}

// The settings an attributes, whitespace or token instruction puts in force on entry. Inline: the
// walk enters about as many rules as the frames do, each through one of these.
inline void ParserImp::EnterSettings(int32_t op, long instruction, Settings& s) const
{
    switch (op) {
    case QV_ATTRIBUTES: {
        // Most rules name only flat or hidden: the setting pairs are looked at one by one only
        // when one is named.
        int32_t a = Int(instruction + 4);
        if (a & qvparse::kSettingPairs)
            qvparse::ApplySettingPairs(a, s.bits);
        if (a & QVA_FLAT) {
            s.bits |= qvparse::kInFlat;
            if (!(a & QVA_BACKTRACK))
                s.bits &= ~qvparse::kBacktrack;
        }
        break;
    }
    case QV_WHITESPACE: {
        int32_t n = Int(instruction + 8);
        if (n == -1) {
            s.wsCount = 0;
            s.spaceSymbol = Int(instruction + 12);
        } else {
            s.wsChars = static_cast<int32_t>(instruction + 12);
            s.wsCount = static_cast<int16_t>(n > 0x7FFF ? 0x7FFF : n);
            s.spaceSymbol = 0;
        }
        s.bits &= ~qvparse::kInSpace;
        break;
    }
    case QV_TOKEN: {
        int32_t token = Int(instruction + 8);
        s.token = token == QV_TOKEN_NONE ? 0 : token;
        break;
    }
    default:
        break;
    }
}

// Every frame that ends sets the top, most of them from the step loop: inline.
inline void ParserImp::SetTop(long top)
{
    top_ = top;
    while (choices_.Back() >= top_)
        choices_.Pop();
    if (top_ < frozenLimit_)
        UncoverTop();
}

// The node new nodes attach to: that of the nearest frame with one. Inside the root frame
// the start context's node takes that place once it exists.
inline long ParserImp::NearestNode(long frame) const
{
    if (frame < 0)
        return 0;
    if (frame == 0 && startContextNode_)
        return startContextNode_;
    return F(frame).node ? F(frame).node : F(frame).attach;
}

inline long ParserImp::WhitespaceSpan(const Settings& s, long position)
{
    return s.wsCount > 0 ? WhitespaceRun(s, position) : 0;
}

// Whether the first bytes at `start` may begin what the record is made for, with the case
// `table` picks. Always inline: asked before nearly every child a walk tries.
[[gnu::always_inline]] inline bool ParserImp::MayStartAt(const QuickStart& known, int table, long start) const
{
    const int byte = ByteAt(start);
    if (byte != 256 && !(known.mayTake[table][byte >> 6] >> (byte & 63) & 1))
        return false;
    const uint8_t takes = known.takes[table][byte];
    // Where every first test that takes the byte is two bytes long or more, the second byte
    // tells as well; it is read only where the input is in memory, as a stream would be read
    // further than the walk reads it.
    return takes && (takes == QuickStart::kAnyNext || !text_ || known.next[takes - 1][ByteAt(start + 1)]);
}

// The alternatives from `next` on that SkipFailingAlternative would replay one by one, skipped
// in one go with the same changes to the counts, the furthest failure and the stack; the
// first alternative not skipped. Only where the input is in memory: the run is looked up by
// the two bytes a replay may read. `mayStart` tells that the first bytes may begin the
// alternative at `next` returned, where that ended the run. Inline in the choice's execution up
// to the lookup: most choices are told here that no run starts at `next`. `f` is the choice's
// frame, at `index`.
[[gnu::always_inline]] inline long ParserImp::SkipKnownFailures(Frame& f, long index, long next, Virtual& v,
                                                                bool& mayStart)
{
    mayStart = false;
    const long choice = f.instruction;
    if (!reader_->InMemory() || choice >= (1L << 28) || next >= (1L << 14) || next >= Int(choice + 4))
        return next;
    // A run ends before an alternative that is neither a symbol nor a sequence starting with
    // one, so one starting there is empty: told without the lookup. Most choices end in such an
    // alternative (an option's empty one), asked for after the others failed.
    const long alternative = Int(choice + 8 + 4 * next);
    const int32_t op = Int(alternative);
    const long firstItem = op == QV_CONJUNCTION && Int(alternative + 4) > 0 ? Int(alternative + 8) : 0;
    if (op != QV_SYMBOL && (firstItem <= 0 || Int(firstItem) != QV_SYMBOL))
        return next;
    // So is one starting with an alternative its first bytes may begin, as the failure lookup
    // that ends the run there would show: this lookup is cheaper.
    const long start = v.start;
    const Settings& s = v.settings;
    const int table = CaseSensitive(s) ? 1 : 0;
    if (alternative >= static_cast<long>(tables_->startKind.size()))
        return next;
    const uint8_t kind = tables_->startKind[alternative];
    mayStart = kind == QuickTables::kAnyStart ||
               (kind != QuickTables::kStartUnknown && MayStartAt(*tables_->startOf[alternative], table, start));
    return mayStart ? next : SkipKnownRun(f, index, next, v, table);
}

// A symbol, or a sequence that starts with one: either frame makes a node on the way only
// where that symbol does, made on entry and cut again. `first` is that symbol's reference,
// `symbol` the alternative's own (0 for a sequence).
inline bool ParserImp::SkippableAlternative(long alternative, long& first, long& symbol)
{
    const int32_t op = Int(alternative);
    first = op == QV_CONJUNCTION && Int(alternative + 4) > 0 ? Int(alternative + 8) : alternative;
    if ((op != QV_SYMBOL && op != QV_CONJUNCTION) || first <= 0 || Int(first) != QV_SYMBOL)
        return false;
    symbol = op == QV_SYMBOL ? ResolveSymbol(alternative) : 0;
    return op != QV_SYMBOL || symbol != 0;
}

// Inline in the choice's execution up to whether the alternative may be skipped at all: a
// quarter of those asked are not, and the call saved registers only to say so.
[[gnu::always_inline]] inline bool ParserImp::SkipFailingAlternative(long index, long alternative, Virtual& v,
                                                                     bool mayStart)
{
    long first, symbol;
    return SkippableAlternative(alternative, first, symbol) &&
           SkipWalkedFailure(index, alternative, symbol, v, mayStart);
}

// What TryQuick asks of a frame's instruction. It follows from the code and the resolved
// references alone, as the tables do, so it is kept with them for the instructions they cover.
inline uint8_t ParserImp::WalkKind(long instruction)
{
    if (instruction <= 0 || instruction >= static_cast<long>(tables_->walkKind.size()))
        return MakeWalkKind(instruction);
    uint8_t& kind = tables_->walkKind[instruction];
    if (!kind)
        kind = MakeWalkKind(instruction);
    return kind;
}

// Whether a symbol pushed by a sequence or a choice is a flat rule's that a walk takes whole,
// asked inline before FlatSymbolWalkedBeforePush: for two symbols in five it is not, and the
// call saved and restored registers only to say so.
inline bool ParserImp::IsWalkedFlatSymbol(long instruction)
{
    return quickOn_ && (WalkKind(instruction) & (kWalkWhole | kFlatRuleSymbol)) == (kWalkWhole | kFlatRuleSymbol);
}

// A frame's first execution (the caller sees to that), walked where the walk may take it on.
// Inline in the step loop up to the walk kind, which turns most first executions away: the call
// and the registers it saved cost more than the checks.
[[gnu::always_inline]] inline bool ParserImp::TryQuick(Frame& f)
{
    const Settings& s = f.settings;
    if (resyncFrame_ >= 0 || context_->yieldListener || top_ + qvparse::kMaxQuickDepth + 8 >= kMaxFrames)
        return false;
    const uint8_t kind = WalkKind(f.instruction);
    quickMustFail_ = (!(s.bits & qvparse::kInFlat) || (s.bits & qvparse::kBacktrack)) && !(kind & kFlatRuleSymbol);
    if (!(kind & (quickMustFail_ ? kNamedSymbol : kWalkWhole)))
        return false;
    return WalkFrame(f, kind);
}

// Whether the choice's alternatives may be skipped, which nothing in skipping one changes, and
// what Push would give each one's frame: the choice's start, budget and settings. Inline in the
// choice's execution: the call cost about as much as the checks. `p` is the choice's frame, at
// `index`.
[[gnu::always_inline]] inline bool ParserImp::CanSkipAlternatives(const Frame& p, long index, Virtual& v) const
{
    if (!quickOn_ || index == 0 || top_ != index + 1 || top_ >= capacity_ || resyncFrame_ >= 0 ||
        context_->yieldListener || top_ + qvparse::kMaxQuickDepth + 8 >= kMaxFrames)
        return false;
    const Settings& s = p.settings;
    // Inside a flat rule without backtracking the frame would be walked whole, match or not.
    if ((s.bits & qvparse::kInFlat) && !(s.bits & qvparse::kBacktrack))
        return false;
    v = Virtual{0, 0, p.start, qvparse::Clamp(p.budget), s, (s.bits & qvparse::kBacktrack) != 0};
    return true;
}
