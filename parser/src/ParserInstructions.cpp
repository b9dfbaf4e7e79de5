// The parse engine's actions for the core instructions: symbols, sequences, choices,
// repetitions, literals and tokens, attributes, the root and the lookahead tests.
#include "qvrn/ParserImp.h"

#include "ParserImpInternal.h"

#include "qvrn/Grammar.h"
#include "qvrn/InputReader.h"
#include "qvrn/InputStream.h"
#include "qvrn/Instructions.h"
#include "qvrn/ParseTree.h"
#include "qvrn/QVError.h"
#include "qvrn/QuorvaneAPI.h"
#include "qvrn/Scanners.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace qvparse;

// How many of the whitespace characters in force (one or more) follow one another at `position`.
long ParserImp::WhitespaceRun(const Settings& s, long position)
{
    const char* set = s.wsChars < 0 ? kDefaultWhitespace : Bytes(s.wsChars);
    long count = s.wsCount;
    long n = 0;
    for (char c; position + n < size_ && (c = reader_->FastCharAt(position + n)) != 0 && memchr(set, c, count); ++n) {
    }
    return n;
}

// Skips whitespace at position: characters directly, by walking the space symbol, or by pushing
// it (then the caller continues when that frame returns). Returns true when a frame was pushed.
// `f` is the frame at `index`, as its execution found it.
[[gnu::always_inline]] inline bool ParserImp::SkipWhitespace(const Frame& f, long index, long position, long pushedFor,
                                                             long parentSaved, long& after)
{
    const Settings& s = f.settings;
    if (s.spaceSymbol && !(s.bits & kInSpace)) {
        if (WalkSpace(f, index, position, after))
            return false;
        Push(s.spaceSymbol, position, pushedFor | kSpacePhase, parentSaved, kSpaceFrame);
        return true;
    }
    after = position + WhitespaceSpan(s, position);
    return false;
}

void ParserImp::ExecSymbol(long index, Frame& f)
{
    switch (f.state) {
    case kSymbolFirst:
        break;
    case kHiddenRuleEntered:
        return PushHiddenRuleBody(f);
    case kHiddenRuleBody:
        return HiddenRuleBodyReturned(index, f);
    case kHiddenRuleReturned:
        f.state = kHiddenRuleBody;
        return f.saved1 >= 0 ? Match(f.saved1) : Fail();
    default:
        return ChildMatched() ? Match(LengthThroughChild(f)) : Fail();
    }
    f.state = kSymbolRulePushed;
    if (f.symbol) {
        long rule = context_->GetValue(f.symbol);
        if (!rule) {
            char name[256];
            return Fatal(kQVUnresolvedSymbol, context_->BuildQualifiedName(f.symbol, 0, name, sizeof name));
        }
        if (HiddenRuleInFrame(f, rule))
            return EnterHiddenRule(index, f, rule);
        long start = f.start;
        PushChild(f, rule, start, 0, 0);
        return;
    }
    long predefined = PredefinedAt(f.instruction);
    if (predefined < 0) {
        char name[256];
        return Fatal(kQVUnresolvedSymbol, QVGetInstructionName(*context_, f.instruction, name, sizeof name));
    }
    long error = 0;
    long length = reader_->ScanPredefined(predefined, f.start, f.budget, error);
    if (error)
        pendingCode_ = error;
    return length > 0 ? Match(length) : Fail();
}

// A rule that only hides its node (nearly always the choice between a language's statements)
// is entered in its symbol's frame: the rule's frame would change nothing of what is in force
// but the node, so the symbol's frame takes the rule's steps in turn, each counted and leaving
// what the rule's frame would have left. Only where nobody looks at the frames between steps
// and no walk would take the rule's frame on (inside a flat rule without backtracking), and not
// while resynchronising, which admits frames one by one. A grammar with outside symbols pauses
// the parse at them, and whoever resumes it may set breakpoints that see every frame from then
// on, so its rules keep their own frames.
bool ParserImp::HiddenRuleInFrame(const Frame& f, long rule) const
{
    const Settings& s = f.settings;
    return Int(rule) == QV_ATTRIBUTES && Int(rule + 4) == QVA_HIDDEN && Int(rule + 8) && quickOn_ && !hasOutside_ &&
           resyncFrame_ < 0 && !context_->yieldListener && (!(s.bits & kInFlat) || (s.bits & kBacktrack));
}

// The step after this one taken within it, where nothing between the two would look at the
// frames or end the parse: counted as the step loop counts it.
bool ParserImp::TakeNextStep()
{
    if (!quickAllowed_ || context_->yieldListener || steps_ >= stepLimit_)
        return false;
    ++steps_;
    pendingCode_ = 0;
    return true;
}

// What pushing the rule's frame does: the symbol's node, just made, gives way to the nodes the
// rule's body makes. The rule's frame keeps its place above the symbol's, written as Push would
// have written it, so that the frames are numbered, frozen and limited as before; nothing reads
// it but a failure's search for a choice to resume, which passes over it. The rule's first step,
// pushing its body, follows in the same step.
void ParserImp::EnterHiddenRule(long index, Frame& f, long rule)
{
    if (!(top_ & (kChunkFrames - 1)) && !GrowFrames(rule, f.start))
        return;
    if (f.node && f.node == tree_->Count() - 1) {
        tree_->CutBack(f.node);
        f.node = 0;
    }
    Frame& r = F(index + 1);
    r.instruction = static_cast<int32_t>(rule);
    r.node = 0;
    r.treeMark = static_cast<int32_t>(tree_->Count());
    r.start = f.start;
    r.parent = static_cast<int32_t>(index);
    r.attach = f.attach;
    r.symbol = 0;
    r.budget = f.budget;
    r.state = 1;
    r.length = 0;
    r.counter = 0;
    r.saved1 = r.saved2 = r.saved3 = 0;
    r.userValue = 0;
    r.flags = f.flags & kChoice;
    r.pushedFor = 0;
    r.parentSaved = 0;
    r.settings = f.settings;
    top_ = index + 2;
    f.state = kHiddenRuleEntered;
    eventType_ = 1;
    eventSymbol_ = 0;
    eventInstruction_ = rule;
    eventFrame_ = index + 1;
    status_ = -2;
    if (TakeNextStep())
        PushHiddenRuleBody(f);
}

void ParserImp::PushHiddenRuleBody(Frame& f)
{
    f.state = kHiddenRuleBody;
    const long body = Int(context_->GetValue(f.symbol) + 8);
    const long start = f.start;
    Push(body, start, 0, 0);
}

// The rule's finish for its body's result, and the symbol's step after it, in the same step
// where it may be. The rule's frame would have ended with the symbol's start, budget and tree
// mark, so the symbol's finish leaves the furthest failure, the last match and the tree as the
// two finishes did; a failure still records the rule's in between.
void ParserImp::HiddenRuleBodyReturned(long index, Frame& f)
{
    long status = ChildMatched() ? LengthThroughChild(f) : -1;
    if (status > f.budget)
        status = -1;
    const long rule = context_->GetValue(f.symbol);
    if (status >= 0) {
        eventType_ = 2;
        if (status > 0) {
            lastStart_ = f.start;
            lastLength_ = status;
        }
        if (f.start + status > furthestEnd_)
            furthestEnd_ = f.start + status;
    } else {
        eventType_ = 4;
        tree_->CutBack(f.treeMark);
        Furthest().FrameFailed(f.start, rule, 0, steps_);
    }
    eventSymbol_ = 0;
    eventInstruction_ = rule;
    eventFrame_ = index + 1;
    if (TakeNextStep())
        return status >= 0 ? Match(status) : Fail();
    f.saved1 = static_cast<int32_t>(status);
    f.state = kHiddenRuleReturned;
    status_ = -2;
}

void ParserImp::ExecConjunction(long index, Frame& f)
{
    long n = Int(f.instruction + 4);
    long itemsAt = f.instruction + 8;
    if (!f.state) {
        f.state = 1;
        if (n == 0)
            return Match(0);
        return PushConjunctionItem(f, index, 0, f.start, 0);
    }
    if (lastChild_ < 0)
        return Fail();
    const Frame& child = F(lastChild_);
    long item = child.pushedFor & (kSpacePhase - 1);
    if (child.flags & kResync) {
        if (status_ < 0) {
            // Nothing to resume at: the missing item is reported where the matched text ends.
            RecordError(3, 0, nullptr, kQVExpectedTermNotFound, 0, f.start + child.parentSaved, 0,
                        Int(itemsAt + 4 * child.saved1), 0);
            return Match(child.parentSaved);
        }
        item = child.saved3;
    }
    if (child.pushedFor & kSpacePhase)
        return PushConjunctionItem(f, index, item, ChildEnd(child, status_), child.parentSaved);
    if (status_ < 0)
        return ConjunctionItemFailed(index, item, child.start, child.parentSaved);
    ConjunctionItemMatched(f, index, item, child.start, child.parentSaved);
}

// The sequence going on after an item that started at `start` and matched (status_ holds its
// length); `length` is the sequence's length before it. `f` is the sequence's frame, found once
// by its execution: these two calls take turns for every item matched before its frame would be
// pushed.
void ParserImp::ConjunctionItemMatched(const Frame& f, long index, long item, long start, long length)
{
    // An item that matched nothing leaves the length where the previous item ended, before
    // the whitespace that followed it.
    const long position = start + status_;
    if (status_ > 0)
        length = position - f.start;
    const long next = item + 1;
    if (next >= Int(f.instruction + 4))
        return Match(length);
    long after = position;
    if (status_ > 0 && SkipWhitespace(f, index, position, next, length, after))
        return;
    PushConjunctionItem(f, index, next, after, length);
}

// A keyword item that matches, and a flat rule's symbol, are matched before their frames would
// be pushed, and the sequence goes on after them in the same step; other items get their frames.
void ParserImp::PushConjunctionItem(const Frame& f, long index, long item, long position, long length)
{
    const long instruction = Int(f.instruction + 8 + 4 * item);
    const int32_t op = Int(instruction);
    if (op == QV_LITERAL && LiteralMatchedBeforePush(f, instruction, position))
        return ConjunctionItemMatched(f, index, item, position, length);
    if (op == QV_SYMBOL && IsWalkedFlatSymbol(instruction) &&
        FlatSymbolWalkedBeforePush(f, index, instruction, position, top_ == index + 1))
        return status_ >= 0 ? ConjunctionItemMatched(f, index, item, position, length)
                            : ConjunctionItemFailed(index, item, position, length);
    PushChild(f, instruction, position, item, length);
}

// A choice resuming after an alternative that matched (two executions in five) is done without
// the registers the search for the next alternative needs saved.
void ParserImp::ExecDisjunction(long index, Frame& f)
{
    if (f.state && ChildMatched()) {
        // The child is found once: after the store into the frame the compiler would look it up
        // again, as a frame may lie anywhere.
        const Frame& child = F(lastChild_);
        const long length = child.start - f.start + status_;
        f.counter = child.pushedFor;
        return Match(length);
    }
    TryAlternatives(index, f);
}

// The choice's next alternative: skipped where its failure is known, matched or walked before
// its frame where it may be, or pushed.
[[gnu::noinline]] void ParserImp::TryAlternatives(long index, Frame& f)
{
    const long n = Int(f.instruction + 4);
    long next = f.state ? f.counter + 1 : 0;
    f.state = 1;
    Virtual skipped;
    const bool skipping = CanSkipAlternatives(f, index, skipped);
    for (;; ++next) {
        bool mayStart = false;
        if (skipping)
            next = SkipKnownFailures(f, index, next, skipped, mayStart);
        if (next >= n)
            return Fail();
        f.counter = static_cast<int32_t>(next);
        long alternative = Int(f.instruction + 8 + 4 * next);
        if (!skipping || !SkipFailingAlternative(index, alternative, skipped, mayStart)) {
            long start = f.start;
            // A failure goes on to the next alternative, as the choice resuming after it would.
            if (Int(alternative) == QV_SYMBOL && IsWalkedFlatSymbol(alternative) &&
                FlatSymbolWalkedBeforePush(f, index, alternative, start, top_ == index + 1)) {
                if (status_ >= 0)
                    return Match(status_);
                continue;
            }
            PushChild(f, alternative, start, next, 0);
            return;
        }
    }
}

void ParserImp::ExecRepetition(long index, Frame& f)
{
    long item = Int(f.instruction + 12);
    if (!f.state) {
        f.state = 1;
        f.saved2 = static_cast<int32_t>(tree_->Count());
        long start = f.start;
        PushChild(f, item, start, kItem, 0);
        return;
    }
    if (lastChild_ < 0)
        return Fail();
    const Frame& child = F(lastChild_);
    long phase = child.pushedFor & 0xF;
    long count = (child.pushedFor & (kSpacePhase - 1)) >> 4;
    long length = child.parentSaved;
    if (child.pushedFor & kSpacePhase) {
        long position = ChildEnd(child, status_);
        if (phase == kAfterItem)
            return RepetitionAfterItem(f, position, count, length);
        if (position - f.start >= f.budget)
            return RepetitionFinish(f, length);
        PushChild(f, item, position, kItem | (count << 4), length);
        return;
    }
    if (status_ < 0)
        return RepetitionFinish(f, length);
    if (phase == kItem) {
        count += 1;
        f.counter = static_cast<int32_t>(count);
        if (status_ > 0 || count == 1)
            length = child.start - f.start + status_;
        f.saved1 = static_cast<int32_t>(length);
        f.saved2 = static_cast<int32_t>(tree_->Count());
        f.saved3 = static_cast<int32_t>(status_);
        long max = Int(f.instruction + 8);
        if (max && count >= max)
            return RepetitionFinish(f, length);
        long after;
        if (SkipWhitespace(f, index, f.start + length, kAfterItem | (count << 4), length, after))
            return;
        return RepetitionAfterItem(f, after, count, length);
    }
    // A separator matched.
    if (!(f.settings.bits & kKeepSeparators))
        tree_->CutBack(child.treeMark);
    if (status_ == 0 && f.saved3 == 0)
        return RepetitionFinish(f, length);
    long after;
    if (SkipWhitespace(f, index, child.start + status_, kAfterSeparator | (count << 4), length, after))
        return;
    if (after - f.start >= f.budget)
        return RepetitionFinish(f, length);
    PushChild(f, item, after, kItem | (count << 4), length);
}

void ParserImp::RepetitionAfterItem(const Frame& f, long position, long count, long length)
{
    long separator = Int(f.instruction + 16);
    bool budgetUsed = position - f.start >= f.budget;
    if (budgetUsed || (!separator && f.saved3 == 0))
        return RepetitionFinish(f, length);
    long next = separator ? separator : Int(f.instruction + 12);
    PushChild(f, next, position, (separator ? kSeparator : kItem) | (count << 4), length);
}

void ParserImp::RepetitionFinish(const Frame& f, long length)
{
    if (f.counter < Int(f.instruction + 4))
        return Fail();
    tree_->CutBack(f.saved2);
    Match(f.counter ? length : 0);
}

void ParserImp::ExecSkipTo(long index)
{
    Frame& f = F(index);
    long target = Int(f.instruction + 4);
    long budget = f.budget;
    if (!target)
        return Match(budget);
    int32_t op = Int(target);
    bool caseSensitive = CaseSensitive(f.settings);
    bool delimiter = DelimiterCheck(f.settings);
    long error = 0;
    if (op == QV_LITERAL) {
        long n = Int(target + 4);
        long at = reader_->FindLiteral(Bytes(target + 8), n, f.start, budget, caseSensitive, delimiter, error);
        return Match(at < 0 ? budget : at - f.start);
    }
    if (op == QV_STRINGLIST) {
        const QVStringListIndex& list = StringListAt(target);
        for (long at = f.start; at < f.start + budget; ++at)
            if (reader_->MatchStringList(Bytes(target + 4), list, at, f.start + budget - at, 0, caseSensitive,
                                         delimiter, error) > 0)
                return Match(at - f.start);
        return Match(budget);
    }
    if (f.state && ChildMatched()) {
        tree_->CutBack(F(lastChild_).treeMark);
        return Match(f.counter);
    }
    long offset = f.state ? f.counter + 1 : 0;
    f.state = 1;
    if (offset >= budget)
        return Match(budget);
    f.counter = static_cast<int32_t>(offset);
    long start = f.start;
    Push(target, start + offset, 0, 0);
}

// The token symbol, when one is in force, must match first; its length is cached per start.
bool ParserImp::TokenLength(long index, long& tokenLength)
{
    Frame& f = F(index);
    tokenLength = 0;
    if (!f.settings.token)
        return true;
    if (f.state && lastChild_ >= 0) {
        if (status_ < 0)
            return false;
        tokenLength = status_;
        return true;
    }
    if (tokenStart_ == f.start && tokenInstruction_ == f.settings.token) {
        tokenLength = tokenLength_;
        return true;
    }
    f.state = 1;
    long start = f.start;
    Push(f.settings.token, start, 0, 0, kTokenFrame);
    return false;
}

void ParserImp::ExecLiteral(long index)
{
    long tokenLength = 0;
    if (!TokenLength(index, tokenLength)) {
        if (status_ != -2)
            Fail();
        return;
    }
    const Frame& f = F(index);
    bool caseSensitive = CaseSensitive(f.settings);
    bool delimiter = DelimiterCheck(f.settings);
    long error = 0;
    if (Int(f.instruction) == QV_STRINGLIST) {
        long length = reader_->MatchStringList(Bytes(f.instruction + 4), StringListAt(f.instruction), f.start, f.budget,
                                               tokenLength, caseSensitive, delimiter, error);
        if (error)
            pendingCode_ = error;
        return length > 0 ? Match(length) : Fail();
    }
    long n = Int(f.instruction + 4);
    if ((tokenLength > 0 && tokenLength != n) || n > f.budget)
        return Fail();
    if (n == 0)
        return Match(0);
    long length = reader_->MatchLiteral(Bytes(f.instruction + 8), n, f.start, caseSensitive, delimiter, error);
    if (error)
        pendingCode_ = error;
    return length == n ? Match(n) : Fail();
}

void ParserImp::ExecCharRange(long index)
{
    const Frame& f = F(index);
    if (f.start >= size_ || f.budget < 1)
        return Fail();
    unsigned char c = static_cast<unsigned char>(reader_->FastCharAt(f.start));
    unsigned char low = static_cast<unsigned char>(Bytes(f.instruction + 4)[0]);
    unsigned char high = static_cast<unsigned char>(Bytes(f.instruction + 5)[0]);
    if (!CaseSensitive(f.settings)) {
        c = kFold[c];
        low = kFold[low];
        high = kFold[high];
    }
    return low <= c && c <= high ? Match(1) : Fail();
}

void ParserImp::ExecLength(long index)
{
    const long instruction = F(index).instruction;
    long length;
    if (BodyMatched(index, Int(instruction + 12), length))
        length < Int(instruction + 4) ? Fail() : Match(length);
}

// For a frame that wraps one body: the first visit pushes the body; on the way back, whether the
// body matched (a failed body fails the frame) and the length through it.
bool ParserImp::BodyMatched(long index, long body, long& length)
{
    if (!F(index).state) {
        ExecBody(index, body);
        return false;
    }
    if (!ChildMatched()) {
        Fail();
        return false;
    }
    length = LengthThroughChild(F(index));
    return true;
}

void ParserImp::ExecBody(long index, long body)
{
    Frame& f = F(index);
    if (f.state)
        return ChildMatched() ? Match(LengthThroughChild(f)) : Fail();
    f.state = 1;
    if (!body)
        return Match(0);
    long start = f.start;
    Push(body, start, 0, 0);
}

void ParserImp::ExecAttributes(long index)
{
    Frame& f = F(index);
    int32_t flags = Int(f.instruction + 4);
    if (flags & QVA_OUTSIDE)
        return ExecOutside(index);
    ExecBody(index, Int(f.instruction + 8));
    // A flat symbol keeps only its own node, but an error recorded inside it is still an error.
    if (status_ >= 0 && (flags & QVA_FLAT))
        KeepErrorNodes(F(index).treeMark);
}

bool ParserImp::CurrentIsPendingOutside() const
{
    if (current_ < 0)
        return false;
    const Frame& f = F(current_);
    return Int(f.instruction) == QV_ATTRIBUTES && (Int(f.instruction + 4) & QVA_OUTSIDE) && !(f.flags & kEntered);
}

void ParserImp::MarkCurrentEntered()
{
    if (current_ >= 0) {
        F(current_).flags |= kEntered;
        outsideResult_ = -1;
    }
}

// An outside symbol's match comes from the caller: through the interface (which paused
// before this frame) or from a handler registered on the grammar.
void ParserImp::ExecOutside(long index)
{
    Frame& f = F(index);
    long result;
    if (f.flags & kEntered) {
        result = outsideResult_;
    } else {
        long symbol = f.parent >= 0 ? F(f.parent).symbol : 0;
        QVOutsideSymbolHandler* handler = nullptr;
        PtrArray& list = context_->outsideSymbols;
        for (long i = 0; i < list.GetSize() && !handler; ++i) {
            auto* entry = static_cast<GrammarContext::OutsideEntry*>(list.GetAt(i));
            if (entry->symbol == symbol || entry->symbol == 0)
                handler = entry->handler;
        }
        if (!handler)
            return Fatal(kQVExternalNotRegistered, std::string());
        stream_->Seek(f.start);
        char whitespace[64] = {};
        if (f.settings.wsChars < 0)
            strcpy(whitespace, kDefaultWhitespace);
        else
            memcpy(whitespace, Bytes(f.settings.wsChars), f.settings.wsCount < 63 ? f.settings.wsCount : 63);
        result = handler->Match(symbol, stream_, f.budget, CaseSensitive(f.settings) ? 1 : 0, whitespace,
                                EventListenerFor(symbol));
        RereadByteCode();
    }
    if (result < -1)
        return Fatal(kQVParseAborted, std::string());
    return result >= 0 ? Match(result) : Fail();
}

// The listener an outside symbol's handler reports its events to: the first registered for
// that symbol or for every symbol.
QVEventListener* ParserImp::EventListenerFor(long symbol) const
{
    PtrArray& list = context_->eventListeners;
    for (long i = 0; i < list.GetSize(); ++i) {
        auto* entry = static_cast<GrammarContext::EventEntry*>(list.GetAt(i));
        if (entry->symbol == symbol || entry->symbol == 0)
            return entry->listener;
    }
    return nullptr;
}

void ParserImp::ExecNotChar(long index)
{
    Frame& f = F(index);
    if (!f.state)
        return ExecBody(index, Int(f.instruction + 4));
    SetTop(index + 1);
    tree_->CutBack(f.node ? f.node + 1 : f.treeMark);
    bool itemFailed = !ChildMatched();
    return itemFailed && f.budget >= 1 && f.start < size_ ? Match(1) : Fail();
}

void ParserImp::ExecNotTerm(long index)
{
    Frame& f = F(index);
    if (!f.state)
        return ExecBody(index, Int(f.instruction + 4));
    SetTop(index + 1);
    tree_->CutBack(f.treeMark);
    bool itemFailed = !ChildMatched();
    return itemFailed ? Match(0) : Fail();
}

void ParserImp::ExecProduction(long index)
{
    Frame& f = F(index);
    if (f.state) {
        bool exact = ChildMatched() && status_ == f.saved1;
        SetTop(index + 1);
        tree_->CutBack(f.treeMark);
        long mode = Int(f.instruction + 12);
        if (lastChild_ >= 0 && ((mode == 1 && exact) || (mode == 2 && !exact)))
            return Match(0);
        // A refusal is reported where the refused text begins.
        f.start = f.saved2;
        return Fail();
    }
    f.state = 1;
    long start, length;
    // The name is made a string only for the node search: most productions test the last match.
    if (IsLastMatchTest(f.instruction)) {
        start = lastStart_;
        length = lastLength_;
    } else {
        const std::string text(Bytes(f.instruction + 16), Int(f.instruction + 4));
        long node = tree_->FindNode(text.c_str(), GetNodeFromContext(index));
        start = node ? tree_->GetNodeStart(node) : -1;
        length = node ? tree_->GetNodeLength(node) : -1;
    }
    if (start < 0 || length < 0)
        return Fail();
    F(index).saved1 = static_cast<int32_t>(length);
    F(index).saved2 = static_cast<int32_t>(start);
    if (Push(Int(f.instruction + 8), start, 0, 0))
        F(current_).budget = static_cast<int32_t>(length);
}

void ParserImp::ExecPosition(long index)
{
    Frame& f = F(index);
    switch (Int(f.instruction + 4)) {
    case QVP_EXPECTED:
        if (f.parent >= 0)
            F(f.parent).flags |= kExpected;
        return Match(0);
    case QVP_LINE_START:
        if (f.start == 0 || (eolContext_ && eolEnd_ == f.start))
            return Match(0);
        return !eolContext_ && f.start >= 2 && reader_->CharAt(f.start - 2) == '\r' &&
                       reader_->CharAt(f.start - 1) == '\n'
                   ? Match(0)
                   : Fail();
    case QVP_LINE_END:
        return reader_->CharAt(f.start) == '\r' && reader_->CharAt(f.start + 1) == '\n' ? Match(0) : Fail();
    case QVP_END_OF_INPUT:
        return f.start >= size_ ? Match(0) : Fail();
    default:
        return Fail();
    }
}

void ParserImp::ExecError(long index)
{
    long length;
    if (!BodyMatched(index, Int(F(index).instruction + 4), length))
        return;
    const Frame& f = F(index);
    long message = Int(f.instruction + 8);
    std::string text = message ? std::string(Bytes(message + 8), Int(message + 4)) : std::string();
    long saved = current_;
    RecordError(3, 0, text.c_str(), kQVUserParseError, 0, lastStart_ < 0 ? f.start : lastStart_,
                lastLength_ < 0 ? 0 : lastLength_, f.instruction, 0);
    current_ = saved;
    Match(length);
}

void ParserImp::ExecRoot(long index)
{
    Frame& f = F(index);
    if (!f.state) {
        f.state = 1;
        long after;
        if (SkipWhitespace(f, index, 0, kLeadingSpace, 0, after))
            return;
        return RootRule(index, after);
    }
    const Frame& child = lastChild_ >= 0 ? F(lastChild_) : f;
    long phase = child.pushedFor & 0xF;
    if (lastChild_ < 0)
        return RootFail(index, startRuleMatched_ ? kQVUnrecoverableParseError : kQVParseFailed);
    switch (phase) {
    case kLeadingSpace:
        return RootRule(index, ChildEnd(child, status_));
    case kStartRule: {
        if (status_ < 0)
            return RootFail(index, kQVParseFailed);
        startRuleMatched_ = true;
        tree_->SetLength(startContextNode_, status_);
        long end = child.start + status_;
        long after;
        if (SkipWhitespace(f, index, end, kTrailingSpace, end, after))
            return;
        return RootAfterRule(after);
    }
    case kTrailingSpace:
        return RootAfterRule(ChildEnd(child, status_));
    default:
        if (status_ < 0)
            return RootFail(index, kQVUnrecoverableParseError);
        return Match(child.start);
    }
}

void ParserImp::RootRule(long index, long position)
{
    if (!startRule_) {
        char name[256];
        return Fatal(kQVUnresolvedSymbol, context_->BuildQualifiedName(startContext_, 0, name, sizeof name));
    }
    if (!startContextNode_)
        startContextNode_ = tree_->AddNode(F(index).node, QV_NODE_CONTEXT, startContext_, position, 0);
    Push(startRule_, position, kStartRule, 0);
}

void ParserImp::RootAfterRule(long position)
{
    if (!(flags_ & 1))
        return Match(position);
    Push(eofInstruction_, position, kEndOfInput, 0);
}

void ParserImp::RootFail(long index, long code)
{
    if (furthestCode_)
        code = furthestCode_;
    long position = furthestPos_ < 0 ? 0 : furthestPos_;
    long saved = current_;
    current_ = index;
    RecordError(2, 0, nullptr, code, 0, position, position < size_ ? 1 : 0, furthestInstruction_, 0);
    current_ = saved;
    Match(0);
}
