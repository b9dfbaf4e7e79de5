// Frameless matching. Inside a flat rule without backtracking nothing a subtree builds outlives
// it: its nodes are cut when the flat rule ends and its frames are dropped as each finishes. A
// subtree made only of instructions that read the input (characters, literals, sequences,
// choices, repetitions, symbols and settings) is then matched by a recursive walk instead of a
// frame per instruction. The walk counts the steps the frames would have taken and keeps the
// furthest failure, the last match and the other bookkeeping exactly as their Finish would, so
// error positions, codes, step numbers and trees come out the same. Whatever the walk cannot
// do as the frames do (a space symbol whose rule it cannot walk, a token symbol before a
// literal, backtracking switched on inside) abandons it; the frame then runs the ordinary way.
// Elsewhere a symbol's frame may still be walked, but only for a failure that comes before
// anything matched text: its nodes would all be cut, and with no choice left open inside it
// there is nothing to come back to. Most alternatives of a long choice end that way.
#include "qvrn/ParserImp.h"

#include "ParserImpInternal.h"

#include "qvrn/Grammar.h"
#include "qvrn/InputReader.h"
#include "qvrn/Instructions.h"
#include "qvrn/ParseTree.h"
#include "qvrn/Scanners.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <strings.h>
#include <utility>

using namespace qvparse;

namespace {

// Rules that share their alternatives can make the instructions below one many times more
// than the grammar has, and rules can reach themselves: past these the first bytes of an
// instruction are not worked out.
const long kMaxStartVisits = 4096;
const int kMaxStartDepth = 32;

// A walk standing for a failure that meets a match instead is thrown away and the frames redo
// it. Where one did on a byte, this many of the next on that byte are left to the frames; the
// one after them is walked again, in case the input there has turned to failures.
const uint8_t kRefusedWalksSkipped = 15;

// Budgets this short are left to the walk: a replayed space walk is not asked how far it may read.
const long kSpaceSummaryBudget = 64;

bool IsLeaf(int32_t op)
{
    return op == QV_CHARRANGE || op == QV_NULL || op == QV_LITERAL || op == QV_STRINGLIST || op == QV_POSITION;
}

} // namespace

// Which instructions a walk may take on: those whose kind it handles and whose every target
// (for a symbol, its rule) is such an instruction. Decided once per set of tables, from the
// impure instructions backwards, so rules that reach themselves are decided correctly.
void ParserImp::BuildPurity()
{
    tables_->pure.assign(context_->GetByteCodeLength(), 0);
    tables_->hasOutside = false;
    std::vector<std::pair<long, long>> edges; // (target, instruction that reaches it)
    std::vector<long> pending, impure;
    for (long ctx = 2; ctx < context_->GetContextCount(); ++ctx)
        if (long rule = context_->GetValue(ctx))
            pending.push_back(rule);
    while (!pending.empty()) {
        long at = pending.back();
        pending.pop_back();
        if (at <= 0 || at + 4 > static_cast<long>(tables_->pure.size()) || tables_->pure[at])
            continue;
        tables_->pure[at] = 1;
        int32_t op = Int(at);
        std::vector<long> targets;
        bool supported = true;
        switch (op) {
        case QV_CHARRANGE:
        case QV_NULL:
        case QV_LITERAL:
        case QV_STRINGLIST:
            break;
        case QV_POSITION:
            supported = Int(at + 4) != QVP_EXPECTED;
            break;
        case QV_PRODUCTION:
            supported = IsLastMatchTest(at);
            targets = QVInstructionTargets(code_, at, format7_);
            break;
        case QV_SYMBOL: {
            long symbol = ResolveSymbol(at);
            long rule = symbol ? context_->GetValue(symbol) : 0;
            if (rule)
                targets.push_back(rule);
            else
                supported =
                    !symbol && Int(at + 4) == 1 && QVLookupPredefinedSymbol(context_->GetName(Int(at + 8))) >= 0;
            break;
        }
        case QV_ATTRIBUTES:
            supported = !(Int(at + 4) & QVA_OUTSIDE);
            tables_->hasOutside = tables_->hasOutside || !supported;
            targets = QVInstructionTargets(code_, at, format7_);
            break;
        case QV_WHITESPACE:
        case QV_TOKEN:
        case QV_CONJUNCTION:
        case QV_DISJUNCTION:
        case QV_REPETITION:
        case QV_NOTCHAR:
        case QV_NOTTERM:
        case QV_SKIPTO:
            targets = QVInstructionTargets(code_, at, format7_);
            break;
        default:
            supported = false;
            break;
        }
        if (!supported)
            impure.push_back(at);
        for (long target : targets) {
            edges.emplace_back(target, at);
            pending.push_back(target);
        }
    }
    std::sort(edges.begin(), edges.end());
    while (!impure.empty()) {
        long at = impure.back();
        impure.pop_back();
        if (tables_->pure[at] == 2)
            continue;
        tables_->pure[at] = 2;
        auto range = std::equal_range(
            edges.begin(), edges.end(), std::make_pair(at, 0L),
            [](const std::pair<long, long>& a, const std::pair<long, long>& b) { return a.first < b.first; });
        for (auto it = range.first; it != range.second; ++it)
            impure.push_back(it->second);
    }
    BuildCharRuns();
    tables_->walkKind.assign(tables_->pure.size(), 0);
    tables_->startOf.assign(tables_->pure.size(), nullptr);
    tables_->startKind.assign(tables_->pure.size(), QuickTables::kStartUnknown);
    tables_->starts.clear();
}

// The tables of the repetitions a walk may take on whose item reads one character.
void ParserImp::BuildCharRuns()
{
    tables_->charRunOf.assign(tables_->pure.size(), 0);
    tables_->charRuns.clear();
    CharRun run;
    for (long at = 1; at + 20 <= static_cast<long>(tables_->pure.size()); ++at) {
        if (tables_->pure[at] != 1 || Int(at) != QV_REPETITION || tables_->charRuns.size() >= INT16_MAX ||
            !MakeCharRun(Int(at + 12), run))
            continue;
        tables_->charRuns.push_back(run);
        tables_->charRunOf[at] = static_cast<int16_t>(tables_->charRuns.size());
    }
}

bool ParserImp::MakeCharRun(long item, CharRun& run)
{
    const long size = static_cast<long>(tables_->pure.size());
    if (item <= 0 || item + 8 > size)
        return false;
    run.item = item;
    run.symbol = 0;
    run.attributes = 0;
    run.wrappers = 0;
    if (Int(item) != QV_SYMBOL)
        return CharRunRanges(item, run);
    run.symbol = ResolveSymbol(item);
    long body = run.symbol ? context_->GetValue(run.symbol) : 0;
    run.wrappers = 1;
    if (body > 0 && body + 12 <= size && Int(body) == QV_ATTRIBUTES) {
        // Backtracking inside would leave the choice open behind a match.
        if (Int(body + 4) & (QVA_BACKTRACK | QVA_OUTSIDE))
            return false;
        run.attributes = body;
        body = Int(body + 8);
        run.wrappers = 2;
    }
    return body > 0 && body + 8 <= size && CharRunRanges(body, run);
}

bool ParserImp::CharRunRanges(long item, CharRun& run) const
{
    const long size = static_cast<long>(tables_->pure.size());
    run.framed = Int(item) == QV_DISJUNCTION;
    if (!run.framed && Int(item) != QV_CHARRANGE)
        return false;
    run.alternatives = run.framed ? Int(item + 4) : 1;
    if (run.alternatives <= 0 || (run.framed && item + 8 + 4 * run.alternatives > size))
        return false;
    auto alternative = [&](long k) { return run.framed ? static_cast<long>(Int(item + 8 + 4 * k)) : item; };
    long ranges = 0;
    while (ranges < run.alternatives && ranges < CharRun::kNoRange && alternative(ranges) > 0 &&
           alternative(ranges) + 6 <= size && Int(alternative(ranges)) == QV_CHARRANGE)
        ++ranges;
    if (ranges == 0)
        return false;
    run.firstRange = alternative(0);
    run.ranges = ranges == run.alternatives;
    for (int caseSensitive = 0; caseSensitive < 2; ++caseSensitive) {
        for (int c = 0; c < 256; ++c) {
            uint8_t& first = run.first[caseSensitive][c];
            first = CharRun::kNoRange;
            for (long k = 0; k < ranges && first == CharRun::kNoRange; ++k) {
                unsigned char byte = static_cast<unsigned char>(c);
                unsigned char low = static_cast<unsigned char>(Bytes(alternative(k) + 4)[0]);
                unsigned char high = static_cast<unsigned char>(Bytes(alternative(k) + 5)[0]);
                if (!caseSensitive) {
                    byte = kFold[byte];
                    low = kFold[low];
                    high = kFold[high];
                }
                if (low <= byte && byte <= high)
                    first = static_cast<uint8_t>(k);
            }
        }
    }
    return true;
}

// The walk of a frame's first execution, once TryQuick has found its kind one a walk may take on.
bool ParserImp::WalkFrame(Frame& f, uint8_t kind)
{
    const long at = f.instruction;
    if (quickMustFail_ && (kind & kChoiceRuleSymbol))
        return false;
    // The choice that pushed this frame in the step before walked it just so, to no use.
    if (quickMustFail_ && refusedWalk_.instruction == at && refusedWalk_.start == f.start &&
        refusedWalk_.steps == steps_ - 1)
        return false;

    Virtual v{at, f.symbol, f.start, f.budget, f.settings, (f.flags & kChoice) != 0};
    // The step that executes this frame for the first time is already counted.
    --steps_;
    long status;
    if (!QuickWalk(v, 0, status)) {
        ++steps_;
        return false;
    }
    // A hidden rule entered directly below this frame takes this frame's node away, as its
    // frame would have on entry (the tree has not changed since).
    if (quickHidden_ && f.node && f.node == tree_->Count() - 1) {
        tree_->CutBack(f.node);
        f.node = 0;
    }
    pendingCode_ = 0;
    status_ = status;
    return true;
}

// A reference to a symbol whose rule is flat without backtracking: nothing below its frame
// outlives it but its result, so the frame may be walked whole, match or not, wherever it is.
bool ParserImp::IsFlatRuleSymbol(long symbol) const
{
    long rule = context_->GetValue(symbol);
    if (!rule || Int(rule) != QV_ATTRIBUTES)
        return false;
    int32_t a = Int(rule + 4);
    return (a & QVA_FLAT) && !(a & (QVA_BACKTRACK | QVA_OUTSIDE));
}

// A symbol whose rule is a choice is left to its frames where the walk must fail: the choice
// skips each alternative that fails as a walk would, and where one matches, the walk would have
// been made to no use.
bool ParserImp::IsChoiceRuleSymbol(long symbol) const
{
    long rule = context_->GetValue(symbol);
    if (rule > 0 && Int(rule) == QV_ATTRIBUTES)
        rule = Int(rule + 8);
    return rule > 0 && Int(rule) == QV_DISJUNCTION;
}

uint8_t ParserImp::MakeWalkKind(long at)
{
    uint8_t kind = kWalkKnown;
    if (at > 0 && at < static_cast<long>(tables_->pure.size()) && tables_->pure[at] == 1 && !IsLeaf(Int(at)))
        kind |= kWalkWhole;
    const long symbol = Int(at) == QV_SYMBOL ? ResolveSymbol(at) : 0;
    if (symbol) {
        kind |= kNamedSymbol;
        if (IsFlatRuleSymbol(symbol))
            kind |= kFlatRuleSymbol;
        if (IsChoiceRuleSymbol(symbol))
            kind |= kChoiceRuleSymbol;
    }
    return kind;
}

// The walk of one frame's subtree. False, with every count as it was before, where the frames
// must do it: the walk met something it cannot do, the frames would end differently, or the
// step allowance would run out within it or within the `stepsAfter` steps that follow it.
bool ParserImp::QuickWalk(Virtual& v, long stepsAfter, long& status, WalkCounts* kept)
{
    WalkCounts own;
    WalkCounts& saved = kept ? *kept : own;
    saved = SaveWalkCounts();
    quickUnsupported_ = false;
    quickHidden_ = false;
    status = QuickExec(v, 0);
    quickRefused_ = quickUnsupported_ || (quickMustFail_ && status >= 0);
    if (quickRefused_ || steps_ + stepsAfter > stepLimit_) {
        RestoreWalkCounts(saved);
        return false;
    }
    return true;
}

ParserImp::WalkCounts ParserImp::SaveWalkCounts() const
{
    return {steps_,       furthestPos_, furthestInstruction_, furthestStep_, furthestCode_,
            furthestEnd_, lastStart_,   lastLength_,          eolEnd_};
}

void ParserImp::RestoreWalkCounts(const WalkCounts& counts)
{
    steps_ = counts.steps;
    furthestPos_ = counts.furthestPos;
    furthestInstruction_ = counts.furthestInstruction;
    furthestStep_ = counts.furthestStep;
    furthestCode_ = counts.furthestCode;
    furthestEnd_ = counts.furthestEnd;
    lastStart_ = counts.lastStart;
    lastLength_ = counts.lastLength;
    eolEnd_ = counts.eolEnd;
}

// A choice tried while backtracking is on mostly meets alternatives that fail before they match
// anything. Each would cost a frame pushed in one step, walked to its failure and finished in
// the next (a sequence's frame pushing its first item's between), and the choice resuming after
// it. Where the walk shows that failure before any frame exists, this makes the same changes to
// the counts, the furthest failure and the stack that those steps would, and the choice goes
// straight on to its next alternative. False where the frame must be pushed. Only for an
// alternative SkippableAlternative takes, `symbol` being the one it gave.
bool ParserImp::SkipWalkedFailure(long index, long alternative, long symbol, Virtual& v, bool mayStart)
{
    const long first = Int(alternative) == QV_CONJUNCTION ? Int(alternative + 8) : alternative;
    quickMustFail_ = true;
    v.instruction = alternative;
    v.symbol = symbol;
    // Where its first bytes may begin it, no failure it had before is replayed.
    if ((mayStart || !ReplayAlternative(v)) && !WalkAlternative(v))
        return false;
    // What Finish and Move would record for the failed frame, then the step in which the
    // choice resumes.
    Furthest().FrameFailed(v.start, alternative, symbol, steps_);
    if (Int(first + 4) == 1)
        tree_->UpdateTreeMarker();
    eventType_ = 4;
    eventSymbol_ = symbol;
    eventInstruction_ = alternative;
    eventFrame_ = index + 1;
    lastChild_ = index + 1;
    status_ = -1;
    ++steps_;
    pendingCode_ = 0;
    return true;
}

namespace {

// The furthest failure as replaying alternatives at one position leaves it, followed from a
// start past it (every field then set) or at it (-1: a field still as it was). Positions are
// the run's own: 1 where the alternatives start.
struct FurthestFold {
    long pos, code = -1, instruction = -1, step = -1;
    explicit FurthestFold(bool past) : pos(past ? 0 : 1) {}
    // One alternative: its failure replayed after `steps` steps of the run, then what the
    // choice records for the failed frame, as ReplayFailure and SkipFailingAlternative do.
    void Add(const QuickTables::QuickFailure& failure, long alternative, long symbol, long steps)
    {
        const long start = 1;
        const FurthestRef fields{pos, code, instruction, step};
        fields.Replay(failure.furthest, start, steps);
        fields.FrameFailed(start, alternative, symbol, steps + failure.steps);
    }
};

// What selects a run: the choice, its first alternative, the two bytes at the start and the
// failure record the settings pick (KnownFailure's table and slot).
uint64_t SkipKey(long choice, long next, int table, int slot, int first, int second)
{
    return static_cast<uint64_t>(choice) << 36 | static_cast<uint64_t>(next) << 22 |
           static_cast<uint64_t>(table) << 21 | static_cast<uint64_t>(slot) << 18 | static_cast<uint64_t>(first) << 9 |
           static_cast<uint64_t>(second);
}

} // namespace

// The run of known failures SkipKnownFailures found may start at `next`: looked up by the two
// bytes a replay may read, and skipped where there is one. Out of line, so that the choices
// that end before the lookup save no registers for it. `f` is the choice's frame, at `index`.
long ParserImp::SkipKnownRun(Frame& f, long index, long next, Virtual& v, int table)
{
    const long choice = f.instruction;
    const long start = v.start;
    const Settings& s = v.settings;
    const int first = ByteAt(start);
    const int second = ByteAt(start + 1);
    const int slot = (s.token ? 1 : 0) | ((s.bits & kBacktrack) ? 2 : 0) | 4;
    const uint64_t key = SkipKey(choice, next, table, slot, first, second);
    const SkipRun& run = SkipRunFor(key, choice, next, v);
    if (!run.count || steps_ + run.steps > stepLimit_)
        return next;
    Furthest().Replay(run.furthest, start, steps_);
    steps_ += run.steps;
    if (run.marker)
        tree_->UpdateTreeMarker();
    quickCode_ = 0;
    quickMustFail_ = true;
    v.instruction = run.lastAlternative;
    v.symbol = run.lastSymbol;
    eventType_ = 4;
    eventSymbol_ = run.lastSymbol;
    eventInstruction_ = run.lastAlternative;
    eventFrame_ = index + 1;
    lastChild_ = index + 1;
    status_ = -1;
    pendingCode_ = 0;
    f.counter = static_cast<int32_t>(next + run.count - 1);
    return next + run.count;
}

// The run a key selects, made the first time.
const ParserImp::SkipRun& ParserImp::SkipRunFor(uint64_t key, long choice, long next, Virtual& v)
{
    std::vector<QuickTables::SkipSlot>& slots = tables_->skipRuns;
    auto find = [&slots](uint64_t wanted) -> QuickTables::SkipSlot& {
        const uint64_t mask = slots.size() - 1;
        uint64_t at = (wanted * 0x9E3779B97F4A7C15ull) >> 40 & mask;
        while (slots[at].key && slots[at].key != wanted)
            at = (at + 1) & mask;
        return slots[at];
    };
    if (slots.empty())
        slots.resize(1024);
    QuickTables::SkipSlot* slot = &find(key);
    if (slot->key)
        return slot->run;
    if (2 * (tables_->skipRunCount + 1) > static_cast<long>(slots.size())) {
        std::vector<QuickTables::SkipSlot> old(slots.size() * 2);
        old.swap(slots);
        for (const QuickTables::SkipSlot& kept : old)
            if (kept.key)
                find(kept.key) = kept;
        slot = &find(key);
    }
    // Making the run looks up failure records only, never this table.
    MakeSkipRun(choice, next, v, slot->run);
    slot->key = key;
    ++tables_->skipRunCount;
    return slot->run;
}

// The run from `next`: the alternatives whose failures KnownFailure has (recording those not
// recorded yet, as their replay would), up to the first it has none for.
void ParserImp::MakeSkipRun(long choice, long next, Virtual& v, SkipRun& run)
{
    const bool mustFail = quickMustFail_;
    FurthestFold past(true), at(false);
    long steps = 0;
    for (long k = next, n = Int(choice + 4); k < n; ++k) {
        const long alternative = Int(choice + 8 + 4 * k);
        long first, symbol;
        if (!SkippableAlternative(alternative, first, symbol) ||
            alternative >= static_cast<long>(tables_->startOf.size()))
            break;
        quickMustFail_ = true;
        v.instruction = alternative;
        v.symbol = symbol;
        const QuickFailure* failure = KnownFailure(alternative, v.start, v, -1);
        if (!failure)
            break;
        past.Add(*failure, alternative, symbol, steps);
        at.Add(*failure, alternative, symbol, steps);
        steps += failure->steps + 1;
        run.marker = run.marker || Int(first + 4) == 1;
        run.lastAlternative = static_cast<int32_t>(alternative);
        run.lastSymbol = static_cast<int32_t>(symbol);
        ++run.count;
    }
    quickMustFail_ = mustFail;
    run.steps = static_cast<int32_t>(steps);
    QuickTables::FurthestChange& furthest = run.furthest;
    furthest.pastCode = static_cast<int32_t>(past.code);
    furthest.pastInstruction = static_cast<int32_t>(past.instruction);
    furthest.pastStep = static_cast<int32_t>(past.step);
    furthest.atCode = static_cast<int32_t>(at.code);
    furthest.atInstruction = static_cast<int32_t>(at.instruction);
    furthest.atStep = static_cast<int32_t>(at.step);
}

// The walk of an alternative that fails at its start, which its first byte shows, replayed
// as a child of the choice would be: the walk that child makes is the frame's own, and the
// furthest failure its finish records is the one recorded for the failed frame after it.
// False where it must be walked, or the step after it would pass the allowance.
inline bool ParserImp::ReplayAlternative(const Virtual& v)
{
    if (v.instruction >= static_cast<long>(tables_->startOf.size()))
        return false;
    // One level above the walk's top, so the child's walk runs at the walk's depths.
    const QuickFailure* failure = KnownFailure(v.instruction, v.start, v, -1);
    if (!failure || steps_ + failure->steps + 1 > stepLimit_)
        return false;
    ReplayFailure(*failure, v.start);
    return true;
}

// The walk of an alternative its first bytes do not show failing, unless walks of it that
// started on the same byte met a match lately. False where its frame must be pushed; the walk
// that frame's first execution would make is then known to be of no use as well.
bool ParserImp::WalkAlternative(Virtual& v)
{
    uint8_t* refused = nullptr;
    if (v.instruction < static_cast<long>(tables_->startOf.size())) {
        const int byte = ByteAt(v.start);
        refused = &StartOf(v.instruction).refused[CaseSensitive(v.settings) ? 1 : 0][byte];
        if (*refused) {
            --*refused;
            refusedWalk_ = {v.instruction, v.start, steps_};
            return false;
        }
    }
    long status;
    if (QuickWalk(v, 1, status))
        return true;
    if (quickRefused_) {
        refusedWalk_ = {v.instruction, v.start, steps_};
        if (refused)
            *refused = kRefusedWalksSkipped;
    }
    return false;
}

// One more execution of a frame: a step, with no error code pending yet.
#define QUICK_STEP() (++steps_, quickCode_ = 0)

// A child of a choice, a sequence or a repetition: character ranges, the commonest, are tested
// here without the call that sets up a virtual frame.
inline long ParserImp::QuickItem(long instruction, long start, const Virtual& parent, int depth)
{
    const int32_t op = Int(instruction);
    if (op == QV_CHARRANGE && depth < kMaxQuickDepth)
        return QuickCharRange(instruction, start, Clamp(parent.budget - (start - parent.start)), parent.settings);
    // The empty alternative of an option: its one step and the end it reaches, as its frame's.
    if (op == QV_NULL && depth < kMaxQuickDepth) {
        QUICK_STEP();
        if (start > furthestEnd_)
            furthestEnd_ = start;
        return 0;
    }
    return QuickChild(instruction, start, parent, depth);
}

// The first item starts on its parent's first byte, where below the top the parent was looked
// up for a known failure already (it shares its first bytes), so the item is walked straight away.
inline long ParserImp::QuickFirstItem(long instruction, const Virtual& parent, int depth)
{
    const int32_t op = Int(instruction);
    if (depth > 0 && depth < kMaxQuickDepth && op == QV_LITERAL)
        return QuickLiteral(instruction, parent.start, parent);
    if (depth > 0 && depth + 1 < kMaxQuickDepth && (op == QV_WHITESPACE || op == QV_TOKEN))
        return QuickSpacing(parent, instruction, op, parent.start, depth);
    if (depth > 0 && depth < kMaxQuickDepth && op != QV_CHARRANGE && op != QV_NULL)
        return WalkChild(instruction, parent.start, parent, depth);
    return QuickItem(instruction, parent.start, parent, depth);
}

// A child that fails at its start without matching anything, which its first byte shows, is
// not walked again: the failure it had there before is replayed.
long ParserImp::QuickChild(long instruction, long start, const Virtual& parent, int depth)
{
    if (depth >= kMaxQuickDepth) {
        quickUnsupported_ = true;
        return -1;
    }
    if (depth == 0 && Int(instruction) == QV_ATTRIBUTES && (Int(instruction + 4) & QVA_HIDDEN))
        quickHidden_ = true;
    // A child any byte may begin (three in ten) has no known failure: it goes on without the
    // registers the lookup and the replay need saved.
    if (tables_->startKind[instruction] == QuickTables::kAnyStart)
        return Int(instruction) == QV_LITERAL ? QuickLiteral(instruction, start, parent)
                                              : WalkChild(instruction, start, parent, depth);
    return QuickChildLookedUp(instruction, start, parent, depth);
}

// QuickChild for a child whose first bytes may show a failure it had before.
[[gnu::noinline]] long ParserImp::QuickChildLookedUp(long instruction, long start, const Virtual& parent, int depth)
{
    if (const QuickFailure* failure = KnownFailure(instruction, start, parent, depth)) {
        ReplayFailure(*failure, start);
        return -1;
    }
    if (Int(instruction) == QV_LITERAL)
        return QuickLiteral(instruction, start, parent);
    return WalkChild(instruction, start, parent, depth);
}

// A literal child: its frame's one execution and finish, as WalkChild and QuickLeaf give them,
// without the virtual frame's dispatch.
long ParserImp::QuickLiteral(long instruction, long start, const Virtual& parent)
{
    const Settings& s = parent.settings;
    const Virtual f{instruction, 0, start, Clamp(parent.budget - (start - parent.start)), s, false};
    QUICK_STEP();
    // A token symbol in force would be matched by a frame of its own first.
    if (s.token) {
        quickUnsupported_ = true;
        return -1;
    }
    const long n = Int(instruction + 4);
    long status = n > f.budget ? -1 : 0;
    if (n != 0 && status == 0) {
        long error = 0;
        const long length =
            reader_->MatchLiteral(Bytes(instruction + 8), n, start, CaseSensitive(s), DelimiterCheck(s), error);
        quickCode_ = error;
        status = length == n ? n : -1;
    }
    if (quickMustFail_ && status > 0) {
        quickUnsupported_ = true;
        return -1;
    }
    QuickFinish(f, status);
    return status;
}

// A child frame's whole life: what Push sets up, its executions and what Finish records.
long ParserImp::WalkChild(long instruction, long start, const Virtual& parent, int depth)
{
    // What Push and ApplyEntry would set up; of the instructions a walk takes on only these
    // four change anything on entry.
    Virtual f{instruction,     0,
              start,           Clamp(parent.budget - (start - parent.start)),
              parent.settings, (parent.settings.bits & kBacktrack) != 0};
    const int32_t op = Int(instruction);
    switch (op) {
    case QV_SYMBOL:
        f.symbol = ResolveSymbol(instruction);
        break;
    case QV_ATTRIBUTES:
        EnterSettings(op, instruction, f.settings);
        if (!quickMustFail_ && (f.settings.bits & kBacktrack)) {
            quickUnsupported_ = true;
            return -1;
        }
        break;
    case QV_WHITESPACE:
    case QV_TOKEN:
        EnterSettings(op, instruction, f.settings);
        break;
    default:
        break;
    }
    long status = QuickExec(f, depth + 1);
    if (quickUnsupported_)
        return -1;
    if (status >= 0 && status > f.budget)
        status = -1;
    if (quickMustFail_ && status > 0) {
        quickUnsupported_ = true;
        return -1;
    }
    QuickFinish(f, status);
    return status;
}

// The failure a child would have at its start, where its first bytes show it fail there and
// it was walked to such a failure before (walked now, the first time); null where it must be
// walked. What makes a failing walk end otherwise is in the key: a token symbol in force meets
// a literal, backtracking meets a flat rule's attributes, and the depth. Inline where it is
// asked: out of line, the call and the registers it saved cost about a third of its work.
[[gnu::always_inline]] inline const ParserImp::QuickFailure* ParserImp::KnownFailure(long instruction, long start,
                                                                                     const Virtual& parent, int depth)
{
    const uint8_t kind = tables_->startKind[instruction];
    if (kind == QuickTables::kAnyStart)
        return nullptr;
    // A known kind tells whether it takes every byte; only a record just made is asked.
    QuickStart& known = kind == QuickTables::kStartUnknown ? MakeStart(instruction) : *tables_->startOf[instruction];
    if (kind == QuickTables::kStartUnknown && known.any)
        return nullptr;
    const Settings& s = parent.settings;
    if (MayStartAt(known, CaseSensitive(s) ? 1 : 0, start))
        return nullptr;
    QuickFailure& failure =
        known.failures[(s.token ? 1 : 0) | ((s.bits & kBacktrack) ? 2 : 0) | (quickMustFail_ ? 4 : 0)];
    if (failure.steps == -1)
        RecordFailure(failure, instruction, start, parent, depth);
    return failure.steps >= 0 && depth <= failure.depth ? &failure : nullptr;
}

ParserImp::QuickStart& ParserImp::MakeStart(long instruction)
{
    tables_->starts.emplace_back();
    QuickStart& made = tables_->starts.back();
    made.any = true;
    for (int caseSensitive = 0; caseSensitive < 2; ++caseSensitive) {
        std::fill(made.refused[caseSensitive], made.refused[caseSensitive] + 257, 0);
        uint8_t* takes = made.takes[caseSensitive];
        std::fill(takes, takes + 257, 0);
        long visits = kMaxStartVisits;
        if (!AddStartBytes(instruction, caseSensitive != 0, made, caseSensitive, visits, 0))
            std::fill(takes, takes + 257, QuickStart::kAnyNext);
        made.any = made.any && std::all_of(takes, takes + 257, [](uint8_t b) { return b != 0; });
        std::fill(made.mayTake[caseSensitive], made.mayTake[caseSensitive] + 4, 0);
        for (int c = 0; c < 256; ++c)
            if (takes[c])
                made.mayTake[caseSensitive][c >> 6] |= uint64_t(1) << (c & 63);
    }
    tables_->startOf[instruction] = &made;
    tables_->startKind[instruction] = made.any ? QuickTables::kAnyStart : QuickTables::kSomeStart;
    return made;
}

// Adds the bytes that match `byte`, folded or not.
void ParserImp::AddFolded(std::bitset<257>& bytes, unsigned char byte, bool caseSensitive)
{
    if (caseSensitive) {
        bytes[byte] = true;
        return;
    }
    for (int c = 0; c < 256; ++c)
        if (kFold[c] == kFold[byte])
            bytes[c] = true;
}

// The bytes at which the instruction's walk may do anything but fail at its start: the bytes
// its first tests take, and for tests two bytes long or more the second bytes. False where that
// is not told by the first byte: it may match nothing, its first test is not a character test,
// or finding out would visit too many instructions.
bool ParserImp::AddStartBytes(long at, bool caseSensitive, QuickStart& made, int table, long& visits, int depth)
{
    if (--visits < 0 || depth > kMaxStartDepth)
        return false;
    uint8_t* takes = made.takes[table];
    auto addText = [&](const char* text, long length) {
        const unsigned char first = static_cast<unsigned char>(text[0]);
        const unsigned char second = length > 1 ? static_cast<unsigned char>(text[1]) : 0;
        for (int c = 0; c < 256; ++c) {
            if (caseSensitive ? c != first : kFold[c] != kFold[first])
                continue;
            // A one-byte test takes any next byte; so does a byte past the rows next may hold.
            if (length == 1 || takes[c] == QuickStart::kAnyNext ||
                (!takes[c] && made.next.size() + 1 >= QuickStart::kAnyNext)) {
                takes[c] = QuickStart::kAnyNext;
                continue;
            }
            if (!takes[c]) {
                made.next.emplace_back();
                takes[c] = static_cast<uint8_t>(made.next.size());
            }
            AddFolded(made.next[takes[c] - 1], second, caseSensitive);
        }
    };
    switch (Int(at)) {
    case QV_CHARRANGE: {
        unsigned char low = static_cast<unsigned char>(Bytes(at + 4)[0]);
        unsigned char high = static_cast<unsigned char>(Bytes(at + 5)[0]);
        for (int c = 0; c < 256; ++c) {
            unsigned char byte = static_cast<unsigned char>(c);
            if (caseSensitive ? low <= byte && byte <= high : kFold[low] <= kFold[byte] && kFold[byte] <= kFold[high])
                takes[c] = QuickStart::kAnyNext;
        }
        return true;
    }
    case QV_LITERAL:
        if (Int(at + 4) <= 0)
            return false;
        addText(Bytes(at + 8), Int(at + 4));
        return true;
    case QV_STRINGLIST: {
        const long count = Int(at + 4);
        for (long i = 0, entry = at + 8; i < count; ++i) {
            const long length = Int(entry);
            if (length <= 0)
                return false;
            addText(Bytes(entry + 4), length);
            entry += 4 + length;
        }
        return true;
    }
    case QV_SYMBOL: {
        const long symbol = ResolveSymbol(at);
        const long rule = symbol ? context_->GetValue(symbol) : 0;
        return rule && AddStartBytes(rule, caseSensitive, made, table, visits, depth + 1);
    }
    case QV_ATTRIBUTES: {
        const int32_t a = Int(at + 4);
        const bool inner = (a & QVA_CASE) ? true : (a & QVA_NOCASE) ? false : caseSensitive;
        return !(a & QVA_OUTSIDE) && Int(at + 8) && AddStartBytes(Int(at + 8), inner, made, table, visits, depth + 1);
    }
    case QV_WHITESPACE:
    case QV_TOKEN:
        return Int(at + 4) && AddStartBytes(Int(at + 4), caseSensitive, made, table, visits, depth + 1);
    case QV_CONJUNCTION:
        return Int(at + 4) > 0 && AddStartBytes(Int(at + 8), caseSensitive, made, table, visits, depth + 1);
    case QV_DISJUNCTION:
        for (long k = 0; k < Int(at + 4); ++k)
            if (!AddStartBytes(Int(at + 8 + 4 * k), caseSensitive, made, table, visits, depth + 1))
                return false;
        return true;
    case QV_REPETITION:
        return Int(at + 4) > 0 && AddStartBytes(Int(at + 12), caseSensitive, made, table, visits, depth + 1);
    default:
        return false;
    }
}

// Walks the child from no steps twice, once starting past the furthest failure and once at
// it, and keeps what it did if both times it failed at its start without matching anything or
// meeting what only frames can do. Every count is left as it was.
void ParserImp::RecordFailure(QuickFailure& failure, long instruction, long start, const Virtual& parent, int depth)
{
    const WalkCounts saved = SaveWalkCounts();
    const long code = quickCode_;
    const bool hidden = quickHidden_;
    long steps[2] = {0, 0};
    bool replayable = true;
    for (int at = 0; at < 2 && replayable; ++at) {
        steps_ = 0;
        furthestPos_ = at ? start : start - 1;
        furthestCode_ = furthestInstruction_ = furthestStep_ = -1;
        const long status = WalkChild(instruction, start, parent, depth);
        replayable = status < 0 && !quickUnsupported_ && furthestPos_ == start && furthestEnd_ == saved.furthestEnd &&
                     lastStart_ == saved.lastStart && lastLength_ == saved.lastLength && eolEnd_ == saved.eolEnd;
        steps[at] = steps_;
        QuickTables::FurthestChange& change = failure.furthest;
        (at ? change.atCode : change.pastCode) = static_cast<int32_t>(furthestCode_);
        (at ? change.atInstruction : change.pastInstruction) = static_cast<int32_t>(furthestInstruction_);
        (at ? change.atStep : change.pastStep) = static_cast<int32_t>(furthestStep_);
    }
    failure.steps = replayable && steps[0] == steps[1] ? static_cast<int32_t>(steps[0]) : -2;
    failure.depth = depth;
    RestoreWalkCounts(saved);
    quickCode_ = code;
    quickUnsupported_ = false;
    quickHidden_ = hidden;
}

inline void ParserImp::ReplayFailure(const QuickFailure& failure, long start)
{
    Furthest().Replay(failure.furthest, start, steps_);
    steps_ += failure.steps;
    quickCode_ = 0;
}

// A character range as a child: its one step, its test and what its Finish records, without a
// virtual frame. Token characters are matched this way, several alternatives per character.
inline long ParserImp::QuickCharRange(long instruction, long start, long budget, const Settings& settings)
{
    QUICK_STEP();
    if (start < size_ && budget >= 1) {
        unsigned char c = static_cast<unsigned char>(reader_->FastCharAt(start));
        unsigned char low = static_cast<unsigned char>(Bytes(instruction + 4)[0]);
        unsigned char high = static_cast<unsigned char>(Bytes(instruction + 5)[0]);
        if (!CaseSensitive(settings)) {
            c = kFold[c];
            low = kFold[low];
            high = kFold[high];
        }
        if (low <= c && c <= high) {
            if (quickMustFail_) {
                quickUnsupported_ = true;
                return -1;
            }
            lastStart_ = start;
            lastLength_ = 1;
            if (start + 1 > furthestEnd_)
                furthestEnd_ = start + 1;
            return 1;
        }
    }
    Furthest().FrameFailed(start, instruction, 0, steps_);
    return -1;
}

// What Finish records for a walked frame, at the end of every walked child: always inline, as with
// more callers the compiler moved it out of line.
[[gnu::always_inline]] inline void ParserImp::QuickFinish(const Virtual& f, long status)
{
    if (status >= 0) {
        if (status > 0) {
            lastStart_ = f.start;
            lastLength_ = status;
            if (eolContext_ && f.symbol == eolContext_)
                eolEnd_ = f.start + status;
        }
        if (f.start + status > furthestEnd_)
            furthestEnd_ = f.start + status;
        return;
    }
    if (f.start > furthestPos_ || (f.start == furthestPos_ && f.symbol)) {
        if (quickCode_ || f.start > furthestPos_)
            furthestCode_ = quickCode_;
        furthestPos_ = f.start;
        furthestInstruction_ = f.instruction;
        furthestStep_ = steps_;
    } else if (f.start == furthestPos_ && quickCode_) {
        furthestCode_ = quickCode_;
    }
}

// Whitespace between items: the characters in force are skipped directly. A space symbol is
// walked as the frame its parent would push for it (a walk of its own, as its rule is pure),
// and the parent resumes after it in a step of its own; the next item starts where the space
// symbol's match ends, or where it began if it failed. Inline in the walks of sequences and
// repetitions, which ask it between every two items.
[[gnu::always_inline]] inline bool ParserImp::QuickSpace(const Virtual& f, long position, long& after, int depth)
{
    const Settings& s = f.settings;
    if (!s.spaceSymbol || (s.bits & kInSpace)) {
        after = position + WhitespaceSpan(s, position);
        return true;
    }
    const long symbol = s.spaceSymbol;
    if (quickMustFail_ || depth >= kMaxQuickDepth || symbol >= static_cast<long>(tables_->pure.size()) ||
        tables_->pure[symbol] != 1) {
        quickUnsupported_ = true;
        return false;
    }
    // What Push gives a frame pushed to skip whitespace.
    Virtual space = f;
    space.settings.bits |= kInSpace;
    space.settings.wsCount = 0;
    space.settings.spaceSymbol = 0;
    long status;
    if (!SpaceReplayed(space, symbol, position, depth, status)) {
        status = WalkChild(symbol, position, space, depth);
        if (quickUnsupported_)
            return false;
    }
    QUICK_STEP();
    after = status >= 0 ? position + status : position;
    return true;
}

// The space symbol's walk inside a walk answered from its summary, as the skips between the items
// of frames are: what WalkChild would leave. The marks of a hidden rule entered and of a refused
// walk are the top's, and stay as they are; only a depth the replayed walk cannot take past the
// limit is answered.
[[gnu::noinline]] bool ParserImp::SpaceReplayed(const Virtual& space, long instruction, long position, int depth,
                                                long& status)
{
    const long budget = Clamp(space.budget - (position - space.start));
    if (recordingSpace_ || depth + kMaxStartDepth + 16 >= kMaxQuickDepth || budget < kSpaceSummaryBudget ||
        ByteAt(position) == 256)
        return false;
    const Virtual v{instruction,    ResolveSymbol(instruction),
                    position,       budget,
                    space.settings, (space.settings.bits & kBacktrack) != 0};
    const bool hidden = quickHidden_, refused = quickRefused_;
    const bool replayed = ReplaySpaceFrom(SpaceSummaryFor(v), &v, position, budget, status);
    quickHidden_ = hidden;
    quickRefused_ = refused;
    if (!replayed)
        return false;
    // Every walk of a rule ends on a step of its own, which leaves no error code pending.
    quickCode_ = 0;
    if (status > budget)
        status = -1;
    QuickFinish(v, status);
    return true;
}

// Settings compared as the two words they fill: every field, none of it padding.
inline bool SameSettings(const ParserImp::Settings& a, const ParserImp::Settings& b)
{
    static_assert(sizeof(ParserImp::Settings) == 16, "settings are two words");
    uint64_t x[2], y[2];
    memcpy(x, &a, sizeof x);
    memcpy(y, &b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

// Most skips come one after another under the same settings and find no blank, or one blank
// before a byte the space rule's first test does not take: the walk summarised for that in the
// summary the last skip was answered from, found without the checks and the lookup that found
// the summary. Null for any other skip, for one not summarised yet, one that would pass the step
// limit, and one whose walk fails or leaves a node (the longer way records those).
[[gnu::always_inline]] inline const ParserImp::SpaceWalk* ParserImp::ShortSpaceWalk(const Settings& s, long position,
                                                                                    long budget) const
{
    const SpaceSummary* summary = lastSpaceSummary_;
    if (!summary || summary->tables != tables_.get() || !SameSettings(summary->frameSettings, s) ||
        budget < kSpaceSummaryBudget || !summary->start)
        return nullptr;
    // The byte and the one after it read straight from the text (the last byte is left to the
    // lookups, as is a position no text is kept for).
    if (!text_ || static_cast<unsigned long>(position) + 1 >= static_cast<unsigned long>(size_))
        return nullptr;
    const int byte = static_cast<unsigned char>(text_[position]);
    auto takes = [&](int b) { return summary->start->mayTake[summary->table][b >> 6] >> (b & 63) & 1; };
    const SpaceWalk* walk = &summary->none;
    if (takes(byte)) {
        const int next = static_cast<unsigned char>(text_[position + 1]);
        if (!summary->repetition || takes(next) || summary->blank.empty())
            return nullptr;
        walk = &summary->blank[byte];
    }
    if (walk->steps < 0 || steps_ + walk->steps + 1 > stepLimit_ || walk->status < 0 ||
        (walk->status > 0 && !walk->hidden))
        return nullptr;
    return walk;
}

// Whitespace between a frame's items, where the space symbol's frame would be walked whole in
// the step after it is pushed: the walk is made before the frame exists, with what Push, that
// step, Finish and Move would leave, and the step in which the parent resumes after it is
// counted. The frame was the larger part of skipping whitespace. False where it must be pushed.
// `p` is the frame at `index`, as its execution found it.
bool ParserImp::WalkSpace(const Frame& p, long index, long position, long& after)
{
    if (!quickOn_ || index == 0 || resyncFrame_ >= 0 || context_->yieldListener ||
        top_ + 1 + kMaxQuickDepth + 8 >= kMaxFrames)
        return false;
    const long budget = Clamp(p.budget - (position - p.start));
    const SpaceWalk* walk = ShortSpaceWalk(p.settings, position, budget);
    if (!walk)
        return WalkSpaceFrom(index, position, budget, after);
    // What SpaceWalked leaves after the replay, for a walk that adds no node: with no call left,
    // the skip saves no registers.
    const SpaceSummary& last = *lastSpaceSummary_;
    const long status = walk->status;
    const long end = position + status;
    Furthest().Replay(walk->furthest, end, steps_);
    steps_ += walk->steps;
    quickHidden_ = walk->hidden;
    quickUnsupported_ = false;
    quickRefused_ = false;
    quickMustFail_ = false;
    if (last.makesNode && !(skipFlatNodes_ && (last.settings.bits & kInFlat)))
        tree_->UpdateTreeMarker();
    quickCode_ = 0;
    // The replay's furthest end and the finish's are the same here.
    if (status > 0) {
        lastStart_ = position;
        lastLength_ = status;
        if (eolContext_ && last.symbol == eolContext_)
            eolEnd_ = end;
    }
    if (end > furthestEnd_)
        furthestEnd_ = end;
    ParentResumesAfterWalk(last.symbol, last.instruction, status);
    after = end;
    return true;
}

// WalkSpace for the skips its own replay does not answer: the last summary again (a line
// comment), else the summary looked up, made where it is missing, or the walk itself.
[[gnu::noinline]] bool ParserImp::WalkSpaceFrom(long index, long position, long budget, long& after)
{
    const Frame& p = F(index);
    const long instruction = p.settings.spaceSymbol;
    if (SpaceSummary* last = lastSpaceSummary_) {
        const Settings& s = p.settings;
        long status;
        if (last->tables == tables_.get() && last->instruction == instruction &&
            last->settings.bits == (s.bits | kInSpace) && last->settings.token == s.token &&
            last->settings.wsChars == s.wsChars && budget >= kSpaceSummaryBudget &&
            ReplaySpaceFrom(*last, nullptr, position, budget, status)) {
            quickMustFail_ = false;
            SpaceWalked(index, instruction, last->symbol, last->settings, position, status, after);
            return true;
        }
    }
    if (Int(instruction) != QV_SYMBOL)
        return false;
    // What Push gives a frame pushed to skip whitespace.
    Settings settings = p.settings;
    settings.bits |= kInSpace;
    settings.wsCount = 0;
    settings.spaceSymbol = 0;
    // As TryQuick decides for the frame: walked whole, never a walk that stands for a failure.
    const uint8_t kind = WalkKind(instruction);
    if (!(kind & kWalkWhole) ||
        ((!(settings.bits & kInFlat) || (settings.bits & kBacktrack)) && !(kind & kFlatRuleSymbol)))
        return false;
    quickMustFail_ = false;
    Virtual v{instruction, ResolveSymbol(instruction), position, budget, settings, (settings.bits & kBacktrack) != 0};
    long status;
    if (!ReplaySpace(v, status) && !QuickWalk(v, 1, status))
        return false;
    if (status > budget)
        status = -1;
    SpaceWalked(index, instruction, v.symbol, settings, position, status, after);
    return true;
}

// What the space symbol's frame, walked to `status`, leaves from its push to the step in which
// its parent resumes. Always inline: nearly every skip between items of frames ends here, and the
// call cost a tenth of the skip.
[[gnu::always_inline]] inline void ParserImp::SpaceWalked(long index, long instruction, long symbol,
                                                          const Settings& settings, long position, long status,
                                                          long& after)
{
    // The frame's node: made on entry, cut again by a hidden rule below it, by Finish where the
    // frame matched nothing, or else given its length.
    if (Int(instruction + 4) == 1 && !(skipFlatNodes_ && (settings.bits & kInFlat))) {
        if (!quickHidden_ && status > 0)
            tree_->AddNode(NearestNode(index), instruction, symbol, position, status);
        else
            tree_->UpdateTreeMarker();
    }
    WalkedFrameFinished(Virtual{instruction, symbol, position, 0, settings, false}, instruction, status);
    after = status >= 0 ? position + status : position;
}

// The Finish of a frame walked before it was pushed, and the step in which its parent resumes.
// Always inline: with two callers the compiler kept it out of line for one of them.
[[gnu::always_inline]] inline void ParserImp::WalkedFrameFinished(const Virtual& v, long instruction, long status)
{
    quickCode_ = 0;
    QuickFinish(v, status);
    ParentResumesAfterWalk(v.symbol, instruction, status);
}

// The step in which a walked frame's parent resumes, with what the frame's finish reports.
[[gnu::always_inline]] inline void ParserImp::ParentResumesAfterWalk(long symbol, long instruction, long status)
{
    eventType_ = status >= 0 ? 2 : 4;
    eventSymbol_ = symbol;
    eventInstruction_ = instruction;
    eventFrame_ = top_;
    lastChild_ = top_;
    status_ = status;
    ++steps_;
    pendingCode_ = 0;
}

// What pushing a literal's frame, its step matching it, its Finish and its parent resuming after
// it would leave, without the frame. Only where nobody looks between steps, no token symbol or
// literal nodes are in force and no resynchronisation is under way; false, with nothing changed,
// where the literal does not match there or its frame must be pushed. `p` is the parent's frame.
bool ParserImp::LiteralMatchedBeforePush(const Frame& p, long instruction, long position)
{
    const Settings& s = p.settings;
    const long n = Int(instruction + 4);
    if (!quickOn_ || s.token || (s.bits & kLiteralNodes) || resyncFrame_ >= 0 || context_->yieldListener ||
        top_ + 1 + kMaxQuickDepth + 8 >= kMaxFrames || steps_ + 2 > stepLimit_ || n <= 0 ||
        n > Clamp(p.budget - (position - p.start)))
        return false;
    long error = 0;
    if (reader_->MatchLiteral(Bytes(instruction + 8), n, position, CaseSensitive(s), DelimiterCheck(s), error) != n)
        return false;
    // The frame's first step asks whether it may be walked, which leaves this behind.
    quickMustFail_ = !(s.bits & kInFlat) || (s.bits & kBacktrack);
    lastStart_ = position;
    lastLength_ = n;
    if (position + n > furthestEnd_)
        furthestEnd_ = position + n;
    eventType_ = 2;
    eventSymbol_ = 0;
    eventInstruction_ = instruction;
    eventFrame_ = top_;
    lastChild_ = top_;
    status_ = n;
    steps_ += 2;
    pendingCode_ = 0;
    return true;
}

// A flat rule's symbol whose frame would be walked whole in its first step, pushed by a sequence
// or a choice: walked before the frame exists, with what Push, that step, Finish and Move would
// leave, and the step in which the parent resumes counted; status_ is the symbol's. A failure is
// taken so only where `mayFail`: the parent is the top frame, so that Move would go back to it;
// otherwise, and where the frame must be pushed, false with every count as it was. Only for a
// symbol IsWalkedFlatSymbol takes. `p` is the parent's frame, at `index`.
bool ParserImp::FlatSymbolWalkedBeforePush(const Frame& p, long index, long instruction, long position, bool mayFail)
{
    if (resyncFrame_ >= 0 || context_->yieldListener || top_ + 1 + kMaxQuickDepth + 8 >= kMaxFrames)
        return false;
    quickMustFail_ = false;
    const Settings& s = p.settings;
    const long budget = Clamp(p.budget - (position - p.start));
    Virtual v{instruction, ResolveSymbol(instruction), position, budget, s, (s.bits & kBacktrack) != 0};
    WalkCounts saved;
    long status;
    if (!QuickWalk(v, 1, status, &saved))
        return false;
    if (status > budget)
        status = -1;
    if (status < 0 && !mayFail) {
        RestoreWalkCounts(saved);
        return false;
    }
    // The frame's node: made on entry, cut again by a hidden rule below it, by Finish where the
    // frame matched nothing or failed, or else given its length.
    if (Int(instruction + 4) == 1 && !(skipFlatNodes_ && (s.bits & kInFlat))) {
        if (!quickHidden_ && status > 0)
            tree_->AddNode(NearestNode(index), instruction, v.symbol, position, status);
        else
            tree_->UpdateTreeMarker();
    }
    WalkedFrameFinished(v, instruction, status);
    return true;
}

// The instruction whose first test decides the space symbol's walk: below the symbol, its
// rule, attributes, whitespace turned off, a token, options and repetitions that may match
// nothing, each of which does the same whatever the byte where that test fails at its start.
// 0 where there is none.
long ParserImp::SpaceFirstTest(long at, bool& caseSensitive, int depth)
{
    if (depth > kMaxStartDepth || at <= 0)
        return 0;
    switch (Int(at)) {
    case QV_SYMBOL: {
        const long symbol = ResolveSymbol(at);
        return symbol ? SpaceFirstTest(context_->GetValue(symbol), caseSensitive, depth + 1) : 0;
    }
    case QV_ATTRIBUTES: {
        const int32_t a = Int(at + 4);
        if (a & QVA_OUTSIDE)
            return 0;
        caseSensitive = (a & QVA_CASE) ? true : (a & QVA_NOCASE) ? false : caseSensitive;
        return SpaceFirstTest(Int(at + 8), caseSensitive, depth + 1);
    }
    case QV_TOKEN:
        return SpaceFirstTest(Int(at + 4), caseSensitive, depth + 1);
    case QV_WHITESPACE:
        // Only where it turns whitespace off, as flat rules do: none is skipped inside.
        return Int(at + 8) == 0 ? SpaceFirstTest(Int(at + 4), caseSensitive, depth + 1) : 0;
    case QV_REPETITION:
        if (Int(at + 4) == 0)
            return SpaceFirstTest(Int(at + 12), caseSensitive, depth + 1);
        return at;
    case QV_DISJUNCTION:
        // An option: its item, or nothing.
        if (Int(at + 4) == 2 && Int(Int(at + 12)) == QV_NULL)
            return SpaceFirstTest(Int(at + 8), caseSensitive, depth + 1);
        return at;
    case QV_CHARRANGE:
    case QV_LITERAL:
    case QV_STRINGLIST:
    case QV_CONJUNCTION:
        return at;
    default:
        return 0;
    }
}

ParserImp::SpaceSummary& ParserImp::SpaceSummaryFor(const Virtual& v)
{
    const Settings& s = v.settings;
    for (SpaceSummary& known : spaceSummaries_)
        if (known.tables == tables_.get() && known.instruction == v.instruction && known.settings.bits == s.bits &&
            known.settings.token == s.token && known.settings.wsChars == s.wsChars)
            return known;
    // Few symbol and settings pairs skip whitespace in one grammar: the oldest slot is reused.
    std::rotate(spaceSummaries_, spaceSummaries_ + 3, spaceSummaries_ + 4);
    SpaceSummary& made = spaceSummaries_[0];
    made = SpaceSummary{};
    made.tables = tables_.get();
    made.instruction = v.instruction;
    made.symbol = v.symbol;
    made.settings = s;
    made.makesNode = Int(v.instruction + 4) == 1;
    made.frameSettings = s;
    made.frameSettings.bits &= ~kInSpace;
    made.frameSettings.spaceSymbol = static_cast<int32_t>(v.instruction);
    bool caseSensitive = CaseSensitive(s);
    const long first = SpaceFirstTest(v.instruction, caseSensitive, 0);
    if (first && first < static_cast<long>(tables_->startKind.size()) &&
        tables_->startKind[first] != QuickTables::kAnyStart) {
        QuickStart& start = StartOf(first);
        if (!start.any)
            made.start = &start;
        // A repetition of one item with nothing between items: a blank its item matches alone
        // and the failure of the next are what a one-blank skip does.
        if (Int(first) == QV_REPETITION && Int(first + 4) >= 1 && Int(first + 16) == 0) {
            made.repetition = first;
            made.commentLiteral = LineCommentLiteral(Int(first + 12), made.commentEnd);
        }
    }
    made.table = caseSensitive ? 1 : 0;
    return made;
}

// Whether the repetition's item, at a byte it takes, matches that one byte reading no other:
// it is a one-byte test, or a choice whose alternatives are one-byte tests or fail at the byte
// as their first bytes show.
bool ParserImp::OneByteItem(long item, int byte, int table)
{
    auto oneByte = [&](long at) { return Int(at) == QV_CHARRANGE || (Int(at) == QV_LITERAL && Int(at + 4) == 1); };
    if (oneByte(item))
        return true;
    if (Int(item) != QV_DISJUNCTION)
        return false;
    for (long k = 0; k < Int(item + 4); ++k) {
        const long alternative = Int(item + 8 + 4 * k);
        if (oneByte(alternative))
            continue;
        if (alternative >= static_cast<long>(tables_->startKind.size()) ||
            tables_->startKind[alternative] == QuickTables::kAnyStart)
            return false;
        const QuickStart& start = StartOf(alternative);
        if (start.any || (start.mayTake[table][byte >> 6] >> (byte & 63) & 1))
            return false;
    }
    return true;
}

// The literal that begins the choice's line comment: an alternative, after one-byte tests only,
// that is a symbol whose rule is a literal of punctuation followed by a skip to one byte that is
// no letter (its end, matched by a blank after it). 0 where there is none.
long ParserImp::LineCommentLiteral(long item, int& end)
{
    if (Int(item) != QV_DISJUNCTION)
        return 0;
    for (long k = 0; k < Int(item + 4); ++k) {
        const long alternative = Int(item + 8 + 4 * k);
        if (Int(alternative) == QV_CHARRANGE || (Int(alternative) == QV_LITERAL && Int(alternative + 4) == 1))
            continue;
        const long symbol = Int(alternative) == QV_SYMBOL ? ResolveSymbol(alternative) : 0;
        long rule = symbol ? context_->GetValue(symbol) : 0;
        if (rule > 0 && Int(rule) == QV_ATTRIBUTES) {
            if (Int(rule + 4) & ~(QVA_FLAT | QVA_HIDDEN))
                return 0;
            rule = Int(rule + 8);
        }
        if (rule <= 0 || Int(rule) != QV_CONJUNCTION || Int(rule + 4) != 2)
            return 0;
        const long literal = Int(rule + 8), skip = Int(rule + 12);
        if (Int(literal) != QV_LITERAL || Int(literal + 4) < 1 || Int(literal + 4) > 8 || Int(skip) != QV_SKIPTO)
            return 0;
        // Bytes case folding or the keyword delimiter test could treat otherwise are left out.
        auto letter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
        for (long i = 0; i < Int(literal + 4); ++i) {
            const char c = Bytes(literal + 8)[i];
            if (letter(c) || (c >= '0' && c <= '9') || c == '_')
                return 0;
        }
        const long target = Int(skip + 4);
        if (target <= 0 || Int(target) != QV_CHARRANGE || Bytes(target + 4)[0] != Bytes(target + 5)[0] ||
            letter(Bytes(target + 4)[0]))
            return 0;
        end = static_cast<unsigned char>(Bytes(target + 4)[0]);
        return literal;
    }
    return 0;
}

// The counts of the space symbol's walk over a line comment, perhaps after one blank, to the blank
// that ends it and a byte the first test does not take. Such walks differ only in the bytes the
// comment's skip passes over, two steps each: one made at a comment is replayed at the others
// with its steps and the step of its last failures moved by that difference. The walk replayed,
// null where it must be walked.
[[gnu::noinline]] const ParserImp::SpaceWalk* ParserImp::ReplayComment(SpaceSummary& summary, const Virtual* v,
                                                                       long start, long budget, long& status)
{
    const long literal = summary.commentLiteral;
    const long n = Int(literal + 4);
    if (!text_ || start + 1 + n >= size_)
        return nullptr;
    const long item = Int(summary.repetition + 12);
    const char* const text = Bytes(literal + 8);
    long key = 256, at = start;
    if (memcmp(text_ + start, text, n) != 0) {
        key = static_cast<unsigned char>(text_[start]);
        at = start + 1;
        if (memcmp(text_ + at, text, n) != 0)
            return nullptr;
    }
    const void* found = memchr(text_ + at + n, summary.commentEnd, size_ - (at + n));
    if (!found)
        return nullptr;
    const long skipped = static_cast<const char*>(found) - text_ - (at + n);
    const long end = at + n + skipped + 1;
    const int after = ByteAt(end);
    if (after == 256 || (summary.start->mayTake[summary.table][after >> 6] >> (after & 63) & 1) ||
        end - start + kSpaceSummaryBudget > budget)
        return nullptr;
    SpaceSummary::CommentWalk* slot = summary.comment;
    while (slot->before != key && slot->before != -1)
        if (++slot == summary.comment + 4)
            return nullptr;
    // A blank has a slot only once its item was found to match it alone.
    if (slot->before == -1 && key != 256 && !OneByteItem(item, static_cast<int>(key), summary.table))
        return nullptr;
    SpaceWalk& walk = slot->walk;
    if (walk.steps == -1) {
        if (!v)
            return nullptr;
        RecordSpace(walk, *v, end - start);
        walk.skipped = skipped;
        slot->before = static_cast<int>(key);
    }
    const long shift = 2 * (skipped - walk.skipped);
    if (walk.steps < 0 || steps_ + walk.steps + shift + 1 > stepLimit_)
        return nullptr;
    QuickTables::FurthestChange furthest = walk.furthest;
    furthest.pastStep += static_cast<int32_t>(shift);
    if (furthest.atStep >= 0)
        furthest.atStep += static_cast<int32_t>(shift);
    Furthest().Replay(furthest, end, steps_);
    steps_ += walk.steps + shift;
    lastStart_ = start;
    lastLength_ = end - start;
    if (walk.endsThere && end > furthestEnd_)
        furthestEnd_ = end;
    status = end - start;
    return &walk;
}

// Walks the space symbol from no steps twice, once starting past the furthest failure and once
// at it, and keeps what it did if both times it matched `length` bytes (0: nothing, or failed)
// with its last failures there. Every count is left as it was.
void ParserImp::RecordSpace(SpaceWalk& walk, const Virtual& v, long length)
{
    // A space symbol of its own inside the walks made here is walked, not answered from the
    // summaries: making a summary for it could move the one `walk` is kept in.
    const bool recording = recordingSpace_;
    recordingSpace_ = true;
    const WalkCounts saved = SaveWalkCounts();
    const long code = quickCode_;
    const long end = v.start + length;
    long steps[2] = {0, 0}, status[2] = {0, 0};
    bool hidden[2] = {false, false}, ends[2] = {false, false};
    bool replayable = true;
    for (int at = 0; at < 2 && replayable; ++at) {
        steps_ = 0;
        furthestPos_ = at ? end : end - 1;
        furthestCode_ = furthestInstruction_ = furthestStep_ = -1;
        furthestEnd_ = -1;
        lastStart_ = lastLength_ = eolEnd_ = -2;
        quickUnsupported_ = false;
        quickHidden_ = false;
        Virtual w = v;
        status[at] = QuickExec(w, 0);
        const bool matched =
            length ? status[at] == length && lastStart_ == v.start && lastLength_ == length && furthestEnd_ == end
                   : status[at] <= 0 && lastStart_ == -2 && lastLength_ == -2 &&
                         (furthestEnd_ == -1 || furthestEnd_ == end);
        replayable = matched && !quickUnsupported_ && furthestPos_ == end && eolEnd_ == -2;
        steps[at] = steps_;
        hidden[at] = quickHidden_;
        ends[at] = furthestEnd_ == end;
        QuickTables::FurthestChange& change = walk.furthest;
        (at ? change.atCode : change.pastCode) = static_cast<int32_t>(furthestCode_);
        (at ? change.atInstruction : change.pastInstruction) = static_cast<int32_t>(furthestInstruction_);
        (at ? change.atStep : change.pastStep) = static_cast<int32_t>(furthestStep_);
    }
    replayable =
        replayable && steps[0] == steps[1] && status[0] == status[1] && hidden[0] == hidden[1] && ends[0] == ends[1];
    walk.steps = replayable ? steps[0] : -2;
    walk.status = status[0];
    walk.hidden = hidden[0];
    walk.endsThere = ends[0];
    RestoreWalkCounts(saved);
    quickCode_ = code;
    quickUnsupported_ = false;
    recordingSpace_ = recording;
}

// The space symbol's walk answered from its summary: at a byte its first test does not take,
// or at a one-byte blank followed by such a byte. False where it must be walked.
bool ParserImp::ReplaySpace(const Virtual& v, long& status)
{
    if (v.budget < kSpaceSummaryBudget || ByteAt(v.start) == 256)
        return false;
    SpaceSummary& summary = SpaceSummaryFor(v);
    lastSpaceSummary_ = &summary;
    return ReplaySpaceFrom(summary, &v, v.start, v.budget, status);
}

// The replay from a summary of the walk at `start` (a budget of kSpaceSummaryBudget or more).
// A walk not summarised yet is made from `v`; without it the replay is refused. Inline: most
// skips between items of frames are answered here, and the call cost a fifth of the answer.
[[gnu::always_inline]] inline bool ParserImp::ReplaySpaceFrom(SpaceSummary& summary, const Virtual* v, long start,
                                                              long budget, long& status)
{
    const int byte = ByteAt(start);
    if (byte == 256 || !summary.start)
        return false;
    auto takes = [&](int b) { return summary.start->mayTake[summary.table][b >> 6] >> (b & 63) & 1; };
    SpaceWalk* walk = &summary.none;
    long length = 0;
    if (takes(byte)) {
        const int next = ByteAt(start + 1);
        if (!summary.repetition || next == 256 || takes(next)) {
            const SpaceWalk* comment =
                summary.commentLiteral ? ReplayComment(summary, v, start, budget, status) : nullptr;
            if (!comment)
                return false;
            quickHidden_ = comment->hidden;
            quickUnsupported_ = false;
            quickRefused_ = false;
            return true;
        }
        if (summary.blank.empty()) {
            if (!v)
                return false;
            summary.blank.resize(256);
        }
        walk = &summary.blank[byte];
        length = 1;
        if (walk->steps == -1 && v && !OneByteItem(Int(summary.repetition + 12), byte, summary.table))
            walk->steps = -2;
    }
    if (walk->steps == -1) {
        if (!v)
            return false;
        RecordSpace(*walk, *v, length);
    }
    if (walk->steps < 0 || steps_ + walk->steps + 1 > stepLimit_)
        return false;
    const long end = start + length;
    Furthest().Replay(walk->furthest, end, steps_);
    steps_ += walk->steps;
    if (length) {
        lastStart_ = start;
        lastLength_ = length;
    }
    if (walk->endsThere && end > furthestEnd_)
        furthestEnd_ = end;
    quickHidden_ = walk->hidden;
    quickUnsupported_ = false;
    quickRefused_ = false;
    status = walk->status;
    return true;
}

long ParserImp::QuickExec(Virtual& f, int depth)
{
    const long at = f.instruction;
    switch (Int(at)) {
    case QV_SYMBOL: {
        if (!f.symbol) {
            QUICK_STEP();
            return QuickLeaf(f);
        }
        long rule = context_->GetValue(f.symbol);
        if (!rule) {
            quickUnsupported_ = true;
            return -1;
        }
        if (Int(rule) == QV_ATTRIBUTES && depth < kMaxQuickDepth)
            return QuickAttributedRule(f, rule, depth);
        return QuickBody(f, rule, depth);
    }
    case QV_ATTRIBUTES:
        if (Int(at + 4) & QVA_OUTSIDE) {
            quickUnsupported_ = true;
            return -1;
        }
        return QuickBody(f, Int(at + 8), depth);
    case QV_WHITESPACE:
    case QV_TOKEN:
        return QuickBody(f, Int(at + 4), depth);
    case QV_DISJUNCTION:
        return QuickDisjunction(f, depth);
    case QV_CONJUNCTION:
        return QuickConjunction(f, depth);
    case QV_PRODUCTION:
        return QuickProduction(f, depth);
    case QV_REPETITION:
        return QuickRepetition(f, depth);
    case QV_SKIPTO:
        return QuickSkipTo(f, depth);
    case QV_NOTCHAR:
    case QV_NOTTERM:
        return QuickNot(f, depth);
    default:
        QUICK_STEP();
        return QuickLeaf(f);
    }
}

// Out of QuickExec, as are the other kinds' walks: the dispatch every walked frame goes through
// stays small enough to need few registers saved on entry.
[[gnu::noinline]] long ParserImp::QuickDisjunction(Virtual& f, int depth)
{
    const long at = f.instruction;
    long n = Int(at + 4);
    QUICK_STEP();
    for (long k = 0; k < n; ++k) {
        long status = QuickItem(Int(at + 8 + 4 * k), f.start, f, depth);
        if (quickUnsupported_)
            return -1;
        QUICK_STEP();
        if (status >= 0) {
            // An alternative left untried would stay open for a later failure to come back to.
            if (f.choice && k + 1 < n) {
                quickUnsupported_ = true;
                return -1;
            }
            return status;
        }
    }
    return -1;
}

[[gnu::noinline]] long ParserImp::QuickSkipTo(Virtual& f, int depth)
{
    const long at = f.instruction;
    long target = Int(at + 4);
    QUICK_STEP();
    if (!target)
        return f.budget;
    int32_t op = Int(target);
    bool caseSensitive = CaseSensitive(f.settings);
    bool delimiter = DelimiterCheck(f.settings);
    long error = 0;
    if (op == QV_LITERAL) {
        long found = reader_->FindLiteral(Bytes(target + 8), Int(target + 4), f.start, f.budget, caseSensitive,
                                          delimiter, error);
        return found < 0 ? f.budget : found - f.start;
    }
    if (op == QV_STRINGLIST) {
        const QVStringListIndex& list = StringListAt(target);
        for (long p = f.start; p < f.start + f.budget; ++p)
            if (reader_->MatchStringList(Bytes(target + 4), list, p, f.start + f.budget - p, 0, caseSensitive,
                                         delimiter, error) > 0)
                return p - f.start;
        return f.budget;
    }
    if (op == QV_CHARRANGE && depth < kMaxQuickDepth)
        return QuickSkipToChar(f, target);
    for (long offset = 0; offset < f.budget; ++offset) {
        long status = QuickChild(target, f.start + offset, f, depth);
        if (quickUnsupported_)
            return -1;
        QUICK_STEP();
        if (status >= 0)
            return offset;
    }
    return f.budget;
}

// Skipping to a character: one pass over the input for what the walk of the range at each
// offset and the skip resuming after it would do. Two steps an offset; each failed offset past
// the furthest failure moves it there, so the last of them is where it ends; the matching
// offset is the last match.
long ParserImp::QuickSkipToChar(const Virtual& f, long target)
{
    const bool caseSensitive = CaseSensitive(f.settings);
    auto fold = [&](unsigned char c) { return caseSensitive ? c : kFold[c]; };
    const unsigned char low = fold(static_cast<unsigned char>(Bytes(target + 4)[0]));
    const unsigned char high = fold(static_cast<unsigned char>(Bytes(target + 5)[0]));
    long offset = 0;
    // One byte, in text held in memory, that only itself matches (a line comment's end): the C
    // library's search, as the byte-by-byte loop cost about thirty instructions a byte.
    if (text_ && low == high && (caseSensitive || low < 'a' || low > 'z')) {
        const long end = std::min(f.start + f.budget, size_);
        const void* found = f.start < end ? memchr(text_ + f.start, low, end - f.start) : nullptr;
        offset = found ? static_cast<const char*>(found) - text_ - f.start : f.budget;
    }
    for (; offset < f.budget; ++offset) {
        const long p = f.start + offset;
        if (p >= size_)
            continue;
        const unsigned char c = fold(static_cast<unsigned char>(reader_->FastCharAt(p)));
        if (low <= c && c <= high)
            break;
    }
    if (offset > 0 && f.start + offset - 1 > furthestPos_) {
        furthestCode_ = 0;
        furthestPos_ = f.start + offset - 1;
        furthestInstruction_ = target;
        furthestStep_ = steps_ + 2 * offset - 1;
    }
    steps_ += 2 * offset;
    quickCode_ = 0;
    if (offset == f.budget)
        return f.budget;
    QUICK_STEP();
    if (quickMustFail_) {
        quickUnsupported_ = true;
        return -1;
    }
    lastStart_ = f.start + offset;
    lastLength_ = 1;
    if (f.start + offset + 1 > furthestEnd_)
        furthestEnd_ = f.start + offset + 1;
    QUICK_STEP();
    return offset;
}

[[gnu::noinline]] long ParserImp::QuickNot(Virtual& f, int depth)
{
    const long at = f.instruction;
    long body = Int(at + 4);
    QUICK_STEP();
    if (!body)
        return 0;
    long status = QuickChild(body, f.start, f, depth);
    if (quickUnsupported_)
        return -1;
    QUICK_STEP();
    bool itemFailed = status < 0;
    if (Int(at) == QV_NOTTERM)
        return itemFailed ? 0 : -1;
    return itemFailed && f.budget >= 1 && f.start < size_ ? 1 : -1;
}

// The symbol of a rule that enters attributes first, as most rules do: the attributes' frame is
// walked here as QuickBody, QuickChild, WalkChild and QuickExec would walk it, without their
// calls and the dispatch between them (a fifth of the children walked are such frames).
[[gnu::noinline]] long ParserImp::QuickAttributedRule(Virtual& f, long rule, int depth)
{
    QUICK_STEP();
    // At the top the rule was not looked up yet for a known failure, as below it its symbol was.
    if (depth == 0) {
        if (Int(rule + 4) & QVA_HIDDEN)
            quickHidden_ = true;
        if (const QuickFailure* failure = KnownFailure(rule, f.start, f, 0)) {
            ReplayFailure(*failure, f.start);
            if (quickUnsupported_)
                return -1;
            QUICK_STEP();
            return -1;
        }
    }
    Virtual a{rule, 0, f.start, Clamp(f.budget), f.settings, (f.settings.bits & kBacktrack) != 0};
    EnterSettings(QV_ATTRIBUTES, rule, a.settings);
    if ((!quickMustFail_ && (a.settings.bits & kBacktrack)) || (Int(rule + 4) & QVA_OUTSIDE)) {
        quickUnsupported_ = true;
        return -1;
    }
    QUICK_STEP();
    long status = 0;
    if (const long body = Int(rule + 8)) {
        const int32_t op = Int(body);
        if (depth + 2 < kMaxQuickDepth && (op == QV_WHITESPACE || op == QV_TOKEN))
            status = QuickSpacing(a, body, op, a.start, depth + 1);
        // A keyword rule's literal is matched without the walk's dispatch.
        else if (depth + 1 < kMaxQuickDepth && op == QV_LITERAL)
            status = QuickLiteral(body, a.start, a);
        else
            status = depth + 1 < kMaxQuickDepth ? WalkChild(body, a.start, a, depth + 1)
                                                : QuickChild(body, a.start, a, depth + 1);
        if (quickUnsupported_)
            return -1;
        QUICK_STEP();
        if (status < 0)
            status = -1;
        else if (status > a.budget)
            status = -1;
    }
    if (quickMustFail_ && status > 0) {
        quickUnsupported_ = true;
        return -1;
    }
    QuickFinish(a, status);
    QUICK_STEP();
    return status;
}

// Whitespace or token settings as a child, as @token() makes them, most often right inside a
// rule's attributes: the frame WalkChild would walk, without the dispatch of QuickExec.
[[gnu::always_inline]] inline long ParserImp::QuickSpacing(const Virtual& parent, long instruction, int32_t op,
                                                           long start, int depth)
{
    Virtual w{instruction,     0,
              start,           Clamp(parent.budget - (start - parent.start)),
              parent.settings, (parent.settings.bits & kBacktrack) != 0};
    EnterSettings(op, instruction, w.settings);
    QUICK_STEP();
    long status = 0;
    if (const long body = Int(instruction + 4)) {
        status = WalkChild(body, w.start, w, depth + 1);
        if (quickUnsupported_)
            return -1;
        QUICK_STEP();
        if (status < 0 || status > w.budget)
            status = -1;
    }
    if (quickMustFail_ && status > 0) {
        quickUnsupported_ = true;
        return -1;
    }
    QuickFinish(w, status);
    return status;
}

// A frame that wraps one body: one step to enter it, one to take its result.
long ParserImp::QuickBody(Virtual& f, long body, int depth)
{
    QUICK_STEP();
    if (!body)
        return 0;
    // The body starts on its frame's first byte. Below the top the frame was looked up there
    // already (a known failure would not have been walked), so its body is walked straight away.
    long status =
        depth > 0 && depth < kMaxQuickDepth ? WalkChild(body, f.start, f, depth) : QuickChild(body, f.start, f, depth);
    if (quickUnsupported_)
        return -1;
    QUICK_STEP();
    return status >= 0 ? status : -1;
}

// A test of the last match's text, the one test of a production a walk can make: others look
// for nodes, which a walk does not build.
bool ParserImp::IsLastMatchTest(long at) const
{
    // Asked on every walk of one: six folded bytes compared inline, as the library call cost
    // more than the rest of the walk of most of them.
    static const char kValue[] = "#value";
    const long n = Int(at + 4);
    const char* text = Bytes(at + 16);
    if (n < 6 || (n > 6 && text[6] != '\0'))
        return false;
    for (int i = 0; i < 6; ++i)
        if (kFold[static_cast<unsigned char>(text[i])] != kValue[i])
            return false;
    return true;
}

// The body is matched over exactly the last match's text; the test holds where it takes all of
// that text (mode 1) or where it does not (mode 2). A refusal is reported where the text
// begins, which a walk can only do below its top.
[[gnu::noinline]] long ParserImp::QuickProduction(Virtual& f, int depth)
{
    const long body = Int(f.instruction + 8);
    if (depth == 0 || !body || !IsLastMatchTest(f.instruction)) {
        quickUnsupported_ = true;
        return -1;
    }
    QUICK_STEP();
    const long start = lastStart_, length = lastLength_;
    if (start < 0 || length < 0)
        return -1;
    Virtual text = f;
    text.start = start;
    text.budget = length;
    const long status = QuickChild(body, start, text, depth);
    if (quickUnsupported_)
        return -1;
    QUICK_STEP();
    const bool exact = status >= 0 && status == length;
    const long mode = Int(f.instruction + 12);
    if ((mode == 1 && exact) || (mode == 2 && !exact))
        return 0;
    f.start = start;
    return -1;
}

[[gnu::noinline]] long ParserImp::QuickConjunction(Virtual& f, int depth)
{
    const long n = Int(f.instruction + 4);
    const long items = f.instruction + 8;
    QUICK_STEP();
    if (n == 0)
        return 0;
    long position = f.start, length = 0;
    for (long item = 0;; ++item) {
        long status =
            item == 0 ? QuickFirstItem(Int(items), f, depth) : QuickItem(Int(items + 4 * item), position, f, depth);
        if (quickUnsupported_)
            return -1;
        QUICK_STEP();
        if (status < 0)
            return -1;
        long end = position + status;
        if (status > 0)
            length = end - f.start;
        if (item + 1 >= n)
            return length;
        position = end;
        if (status > 0 && !QuickSpace(f, end, position, depth))
            return -1;
    }
}

[[gnu::noinline]] long ParserImp::QuickRepetition(Virtual& f, int depth)
{
    const long at = f.instruction;
    const long item = Int(at + 12), separator = Int(at + 16), max = Int(at + 8);
    const CharRun* run = QuickCharRunFor(f, separator, depth);
    RepetitionState r{0, 0, 0, f.start};
    bool separatorNext = false;
    QUICK_STEP();
    for (;;) {
        long status;
        if (run && QuickCharRun(f, *run, r, status))
            return status;
        status = QuickItem(separatorNext ? separator : item, r.childStart, f, depth);
        if (quickUnsupported_)
            return -1;
        QUICK_STEP();
        if (status < 0)
            return RepetitionResult(f, r);
        long after;
        if (!separatorNext) {
            r.count += 1;
            if (status > 0 || r.count == 1)
                r.length = r.childStart - f.start + status;
            r.lastItem = status;
            if (max && r.count >= max)
                return RepetitionResult(f, r);
            if (!QuickSpace(f, f.start + r.length, after, depth))
                return -1;
            if (after - f.start >= f.budget || (!separator && r.lastItem == 0))
                return RepetitionResult(f, r);
            separatorNext = separator != 0;
        } else {
            if (status == 0 && r.lastItem == 0)
                return RepetitionResult(f, r);
            if (!QuickSpace(f, r.childStart + status, after, depth))
                return -1;
            if (after - f.start >= f.budget)
                return RepetitionResult(f, r);
            separatorNext = false;
        }
        r.childStart = after;
    }
}

long ParserImp::RepetitionResult(const Virtual& f, const RepetitionState& r) const
{
    return r.count < Int(f.instruction + 4) ? -1 : (r.count ? r.length : 0);
}

// A run of one-character items needs nothing between them that only a walk could do: no
// separator, no space symbol, and no choice left open behind a match.
const ParserImp::CharRun* ParserImp::QuickCharRunFor(const Virtual& f, long separator, int depth) const
{
    const Settings& s = f.settings;
    if (separator || (s.bits & kBacktrack) || (s.spaceSymbol && !(s.bits & kInSpace)) ||
        f.instruction >= static_cast<long>(tables_->charRunOf.size()))
        return nullptr;
    const long index = tables_->charRunOf[f.instruction];
    if (!index || depth + 1 + tables_->charRuns[index - 1].wrappers >= kMaxQuickDepth)
        return nullptr;
    return &tables_->charRuns[index - 1];
}

// Items of one character each, matched by one loop over the input. Per item it adds what the
// walk of the item would: two steps per range tried (its own and the choice's after it), two
// for the choice's frame, two for each frame around it (a symbol's, its rule's attributes'),
// one for the repetition's; the first range tried that fails records the furthest failure,
// and a symbol that fails where the furthest failure is records itself there; a match is the
// last match. True where the repetition ends here, with its status; false where the next item
// needs the walk.
bool ParserImp::QuickCharRun(const Virtual& f, const CharRun& run, RepetitionState& r, long& status)
{
    Settings inner = f.settings;
    if (run.attributes)
        EnterSettings(QV_ATTRIBUTES, run.attributes, inner);
    const uint8_t* first = run.first[CaseSensitive(inner) ? 1 : 0];
    const long max = Int(f.instruction + 8);
    const long framed = run.framed ? 1 : 0;
    const long wrappers = run.wrappers;
    const long perItem = 2 + 2 * framed + 2 * wrappers;
    const long limit = f.start + f.budget;
    const long end = limit < size_ ? limit : size_;
    const long maxCount = max ? max : LONG_MAX;
    const bool spaces = f.settings.wsCount > 0;
    const char* const text = text_;
    // The counts move in locals and are stored once the run stops: read through a byte pointer,
    // the input may alias any of the parser's fields, so kept in them each would be stored and
    // loaded again for every character. What an item's match leaves (the last match, the
    // furthest end, the end of line) is the last item's, as each one moves them forward.
    long p = r.childStart, count = r.count, steps = steps_, furthest = furthestPos_, furthestStep = 0;
    bool matched = false, movedFurthest = false;
    long lastP = 0;
    auto store = [&] {
        steps_ = steps;
        r.childStart = p;
        if (movedFurthest) {
            furthestCode_ = 0;
            furthestPos_ = furthest;
            furthestInstruction_ = run.firstRange;
            furthestStep_ = furthestStep;
        }
        if (!matched)
            return;
        lastStart_ = lastP;
        lastLength_ = 1;
        if (run.symbol && run.symbol == eolContext_)
            eolEnd_ = lastP + 1;
        if (lastP + 1 > furthestEnd_)
            furthestEnd_ = lastP + 1;
        r.count = count;
        r.length = lastP + 1 - f.start;
        r.lastItem = 1;
    };
    // Most runs are read from the text in memory with no whitespace between their items: that
    // loop keeps everything in registers, where the general one below reloads its invariants
    // around the whitespace call. It stops at the byte that ends the run, which the general loop
    // then looks at again.
    if (text && !spaces && !quickMustFail_) {
        // The byte whose match ends the repetition, by its count or by the budget.
        const long from = p;
        const long room = maxCount - count;
        long last = limit - 1;
        if (room <= 1)
            last = p;
        else if (room - 1 < last - p)
            last = p + room - 1;
        // The steps before the last byte whose first range failed: its failure's step follows.
        long failedAfter = 0;
        bool ends = false;
        while (p < end) {
            const uint8_t k = first[static_cast<unsigned char>(text[p])];
            if (k == CharRun::kNoRange)
                break;
            if (k != 0 && p > furthest) {
                movedFurthest = true;
                furthest = p;
                failedAfter = steps;
            }
            steps += 2 * k + perItem;
            if (p >= last) {
                ends = true;
                break;
            }
            ++p;
        }
        if (movedFurthest)
            furthestStep = failedAfter + 1 + framed + wrappers;
        if (ends) {
            matched = true;
            lastP = p;
            count += p - from + 1;
            store();
            status = RepetitionResult(f, r);
            return true;
        }
        if (p > from) {
            matched = true;
            lastP = p - 1;
            count += p - from;
        }
    }
    for (;;) {
        const uint8_t k =
            p < end ? first[static_cast<unsigned char>(text ? text[p] : reader_->FastCharAt(p))] : CharRun::kNoRange;
        if (k == CharRun::kNoRange && !run.ranges) {
            store();
            return false;
        }
        if (k != 0 && p > furthest) {
            movedFurthest = true;
            furthest = p;
            furthestStep = steps + 1 + framed + wrappers;
        }
        if (k == CharRun::kNoRange) {
            steps += 2 * run.alternatives + perItem - 2;
            store();
            if (run.symbol && p == furthest) {
                furthestInstruction_ = run.item;
                furthestStep_ = steps - 1;
            }
            status = RepetitionResult(f, r);
            return true;
        }
        if (quickMustFail_) {
            store();
            quickUnsupported_ = true;
            status = -1;
            return true;
        }
        steps += 2 * k + perItem;
        matched = true;
        lastP = p;
        count += 1;
        const long after = spaces ? p + 1 + WhitespaceSpan(f.settings, p + 1) : p + 1;
        if (count >= maxCount || after >= limit) {
            store();
            status = RepetitionResult(f, r);
            return true;
        }
        p = after;
    }
}

// The instructions that finish in one execution (the step is already counted).
long ParserImp::QuickLeaf(Virtual& f)
{
    const long at = f.instruction;
    const bool caseSensitive = CaseSensitive(f.settings);
    long error = 0;
    switch (Int(at)) {
    case QV_SYMBOL: {
        long predefined = PredefinedAt(at);
        if (predefined < 0) {
            quickUnsupported_ = true;
            return -1;
        }
        long length = reader_->ScanPredefined(predefined, f.start, f.budget, error);
        quickCode_ = error;
        return length > 0 ? length : -1;
    }
    case QV_CHARRANGE: {
        if (f.start >= size_ || f.budget < 1)
            return -1;
        unsigned char c = static_cast<unsigned char>(reader_->FastCharAt(f.start));
        unsigned char low = static_cast<unsigned char>(Bytes(at + 4)[0]);
        unsigned char high = static_cast<unsigned char>(Bytes(at + 5)[0]);
        if (!caseSensitive) {
            c = kFold[c];
            low = kFold[low];
            high = kFold[high];
        }
        return low <= c && c <= high ? 1 : -1;
    }
    case QV_NULL:
        return 0;
    case QV_LITERAL:
    case QV_STRINGLIST: {
        // A token symbol in force would be matched by a frame of its own first.
        if (f.settings.token) {
            quickUnsupported_ = true;
            return -1;
        }
        bool delimiter = DelimiterCheck(f.settings);
        if (Int(at) == QV_STRINGLIST) {
            long length = reader_->MatchStringList(Bytes(at + 4), StringListAt(at), f.start, f.budget, 0, caseSensitive,
                                                   delimiter, error);
            quickCode_ = error;
            return length > 0 ? length : -1;
        }
        long n = Int(at + 4);
        if (n > f.budget)
            return -1;
        if (n == 0)
            return 0;
        long length = reader_->MatchLiteral(Bytes(at + 8), n, f.start, caseSensitive, delimiter, error);
        quickCode_ = error;
        return length == n ? n : -1;
    }
    case QV_POSITION:
        switch (Int(at + 4)) {
        case QVP_LINE_START:
            if (f.start == 0 || (eolContext_ && eolEnd_ == f.start))
                return 0;
            return !eolContext_ && f.start >= 2 && reader_->CharAt(f.start - 2) == '\r' &&
                           reader_->CharAt(f.start - 1) == '\n'
                       ? 0
                       : -1;
        case QVP_LINE_END:
            return reader_->CharAt(f.start) == '\r' && reader_->CharAt(f.start + 1) == '\n' ? 0 : -1;
        case QVP_END_OF_INPUT:
            return f.start >= size_ ? 0 : -1;
        case QVP_EXPECTED:
            quickUnsupported_ = true;
            return -1;
        default:
            return -1;
        }
    default:
        quickUnsupported_ = true;
        return -1;
    }
}
