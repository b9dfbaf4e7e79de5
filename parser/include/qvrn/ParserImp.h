#pragma once

#include "qvrn/ChoiceStack.h"
#include "qvrn/Listeners.h"
#include "qvrn/QuickTables.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class GrammarContext;
class GrammarImp;
class ParseTreeImp;
class QuorvaneAPI;
class QVGrammar;
class QVInputReader;
class QVInputStream;
class QVParseTree;
struct QVStringListIndex;
namespace qvparse {
struct FurthestRef;
}

// The backtracking parse engine: interprets a compiled grammar's byte code over an input with
// an explicit frame stack, one frame action per Step, and builds the parse tree.
class ParserImp : public QVParseEventContext {
public:
    // Settings in force for a frame: derived from its parent's when it is pushed, so leaving a
    // frame restores whatever was in force before it.
    struct Settings {
        int32_t wsChars; // byte-code offset of the whitespace characters, -1 for CR LF TAB blank
        int16_t wsCount;
        uint16_t bits;
        int32_t spaceSymbol; // offset of the space symbol's reference, 0 for none
        int32_t token;       // offset of the token symbol's reference, 0 for none
    };

    // The fields where a frame stands (instruction, tree marks, start, parent, budget) come
    // first and what it is doing after them: frozen frames are encoded four words at a time
    // against one prediction for each kind (FrozenFrames.cpp).
    struct Frame {
        int32_t instruction;
        int32_t node;
        int32_t treeMark;
        int32_t start;
        int32_t parent;
        int32_t attach; // the node the nodes of this frame's children hang under when it has none
        int32_t symbol;
        int32_t budget;
        int32_t state;
        int32_t length;
        int32_t counter;
        int32_t saved1, saved2, saved3;
        int32_t userValue;
        int32_t flags;
        int32_t pushedFor;
        int32_t parentSaved;
        Settings settings;
    };

    enum FrameFlag : int32_t {
        kChoice = 0x1, // pushed while backtracking was on
        kExpected = 0x8,
        kResync = 0x10,
        kSpaceFrame = 0x20, // pushed to skip whitespace
        kTokenFrame = 0x40, // pushed to match the token symbol before a literal
        kEntered = 0x80,    // an outside symbol paused here and was resumed
        kSynched = 0x100,   // while resynchronising: found through a first-term list, runs freely
        kRefused = 0x200,   // while resynchronising: cannot begin here, fails at once
    };

    // Finished choices stay on the stack as backtracking points, so the stack grows with the
    // length of ordinary input, not only with its nesting: enough for inputs of several MB.
    static const long kMaxFrames = 1L << 22;
    // The stack is kept in chunks of this many frames: growing it adds a chunk and copies
    // nothing, and a frame stays where it is while the stack grows past it. A chunk well below
    // the top that holds none of the frames in progress is frozen (FrozenFrames.h): only a later
    // failure can come back to its frames, and it is thawed whole when one does. The chunks not
    // frozen (about three) and those kept for the thread's next parse are held through all the
    // work after a parse: 2,048 frames (176 KB) a chunk hold half what 4,096 did, for a chunk
    // frozen twice as often.
    static const long kChunkBits = 11;
    static const long kChunkFrames = 1L << kChunkBits;

    static ParserImp* CreateNew(QuorvaneAPI* api);
    static void Delete(ParserImp* parser);
    ~ParserImp() override;

    long StartParse(QVGrammar* grammar, const char* startName, QVInputStream* stream, unsigned long flags);
    // One step; the caller may have parsed with the grammar since the last.
    long Step();
    // Steps until the parse ends (its status) or an outside symbol is about to be entered
    // (-2): the caller's loop when it has no breakpoints to check after each step.
    long StepToOutside();
    QVParseTree* EndParse();
    long GetNodeFromContext(long frame);
    QVParseTree* Run(QVGrammar* grammar, const char* startName, QVInputStream* stream, unsigned long flags);

    // State the parser interface reads while a parse runs.
    ParseTreeImp* GetTreeImp() { return tree_; }
    long GetCurrentFrameIndex() const { return current_; }
    const Frame* GetFrameAt(long index);
    long GetStepCount() const { return steps_; }
    long GetEventType() const { return eventType_; }
    long GetEventSymbol() const { return eventSymbol_; }
    long GetEventInstruction() const { return eventInstruction_; }
    long GetEventFrame() const { return eventFrame_; }
    long GetStartRule() const { return startRule_; }
    long GetStartContext() const { return startContext_; }
    long GetFrameCount() const { return top_; }
    void SetStatus(long status)
    {
        status_ = status;
        outsideResult_ = status;
    }
    bool CurrentIsPendingOutside() const;
    void MarkCurrentEntered();
    void SetUserValueAt(long value);
    long GetUserValueAt(bool inherit) const;
    void SetPauseOnOutside(bool pause) { pauseOnOutside_ = pause; }
    // Whether pure stretches of flat rules may be matched without frames of their own, and
    // frames only a failure can come back to kept frozen. A caller that looks at every step
    // (breakpoints) turns this off; listeners turn it off by themselves.
    void SetQuickMatching(bool on)
    {
        quickAllowed_ = on;
        quickOn_ = quick_ && on;
    }

    // QVParseEventContext
    QVGrammar* GetGrammar() override { return grammar_; }
    QVParseTree* GetTree() override;
    long GetUserValue() override { return GetUserValueAt(false); }
    void SetUserValue(long value) override { SetUserValueAt(value); }
    long GetInheritedUserValue() override { return GetUserValueAt(true); }
    QVInputStream* GetStream() override { return stream_; }
    char* GetText(char* dst, long len) override;
    long GetStart() override;
    long GetLength() override;
    long GetSymbol() override;
    long GetInstruction() override;
    QVError* PostError(long code) override;
    QVError* PostWarning(long code) override;

private:
    struct Record {
        long severity, nodeCount, code, start, length, step, constraintId;
        std::string description, expecting;
    };

    explicit ParserImp(QuorvaneAPI* api);

    int32_t Int(long offset) const
    {
        int32_t value;
        memcpy(&value, code_ + offset, 4);
        return value;
    }
    const char* Bytes(long offset) const { return code_ + offset; }
    // Handlers, listeners and the caller between steps may run another parse with this grammar;
    // the default instructions it appends can move the byte code to a larger buffer.
    void RereadByteCode();
    // Step's work, for loops that run no code of the caller's between steps.
    long NextStep();
    Frame& F(long index) { return chunks_[index >> kChunkBits][index & (kChunkFrames - 1)]; }
    const Frame& F(long index) const { return chunks_[index >> kChunkBits][index & (kChunkFrames - 1)]; }
    bool Push(long instruction, long position, long pushedFor, long parentSaved, int32_t extraFlags = 0);
    bool PushChild(const Frame& parent, long instruction, long position, long pushedFor, long parentSaved);
    bool PushOnto(const Frame* p, long instruction, long position, long pushedFor, long parentSaved,
                  int32_t extraFlags);
    bool GrowFrames(long instruction, long position);
    bool AddChunk();
    bool Frozen(long index) const { return index < frozenLimit_ && !chunks_[index >> kChunkBits]; }
    void FreezeIdleChunk(long chunk);
    void ThawChunk(long chunk);
    void ThawAncestors(long index, long parent);
    void UncoverTop();
    void ApplyEntry(Frame& frame);
    void EnterSettings(int32_t op, long instruction, Settings& settings) const;
    bool MakesNode(int32_t op, const Frame& frame) const;
    long NearestNode(long frame) const;
    // Asked on every rule entered, by the frames and the walk alike: the table lookup stays
    // inline, the first resolution of a reference does not.
    long ResolveSymbol(long offset)
    {
        const int32_t known = symbolCache_[offset];
        return known >= 0 ? known : ResolveUncached(offset);
    }
    long ResolveUncached(long offset);
    long PredefinedAt(long offset);
    const QVStringListIndex& StringListAt(long offset);
    void BuildSymbolCache();
    void KeepErrorNodes(long cut);
    void Finish(long index, Frame& frame);
    bool IsLiveChoice(long index) const;
    bool LiveChoiceAt(long index);
    long ResumePoint(long parent, long index);
    void SetTop(long top);
    void Move(long index, const Frame& frame, long status);
    void Execute(long index, Frame& frame);
    // Execute's handlers by opcode, kept in the object: in a 32-bit position-independent library
    // a switch's jump table needs the base register set up on every step, a table reached
    // through the object does not. Opcodes past the table take its last entry, no opcode's own,
    // which reports an unknown instruction as every unfilled entry does.
    // The commonest take the frame the step found, which they would otherwise look up again.
    using Handler = void (*)(ParserImp& parser, long index, Frame& frame);
    static const uint32_t kOpcodeCount = 35;
    template <void (ParserImp::*Method)(long)> static void Dispatch(ParserImp& parser, long index, Frame& frame);
    template <void (ParserImp::*Method)(long, Frame&)>
    static void DispatchFrame(ParserImp& parser, long index, Frame& frame);
    void FillHandlers();
    void ExecNull(long index);
    void ExecSettingsBody(long index);
    void ExecUnknown(long index);
    void Match(long length) { status_ = length; }
    void Fail() { status_ = -1; }
    // Whether the child frame that just returned matched, and the length from a frame's start to
    // the end of what that child matched.
    bool ChildMatched() const { return lastChild_ >= 0 && status_ >= 0; }
    long LengthThroughChild(const Frame& frame) const { return F(lastChild_).start - frame.start + status_; }
    bool BodyMatched(long index, long body, long& length);
    void Fatal(long code, const std::string& description);
    void RootFail(long index, long code);
    void GiveUp();

    // Inline in ParserImpInternal.h: most skips are inside tokens, where no character counts as
    // whitespace, and those need no call.
    long WhitespaceSpan(const Settings& settings, long position);
    long WhitespaceRun(const Settings& settings, long position);
    bool SkipWhitespace(const Frame& f, long index, long position, long pushedFor, long parentSaved, long& after);
    // Defined inline in ParserImpInternal.h: asked for every literal and character tried.
    bool CaseSensitive(const Settings& s) const;
    bool DelimiterCheck(const Settings& s) const;
    long ChildEnd(const Frame& child, long status) const { return status >= 0 ? child.start + status : child.start; }

    // Frameless matching (ParserQuick.cpp): a frame whose subtree only reads the input, inside
    // a flat rule without backtracking, is matched by a direct recursive walk that keeps the
    // step count, the furthest failure and the other bookkeeping exactly as its frames would.
    struct Virtual {
        long instruction, symbol, start, budget;
        Settings settings;
        bool choice; // pushed while backtracking was on
    };
    using CharRun = QuickTables::CharRun;
    using QuickFailure = QuickTables::QuickFailure;
    using QuickStart = QuickTables::QuickStart;
    // Where a repetition's walk stands between two items.
    struct RepetitionState {
        long count, lastItem, length, childStart;
    };
    void UseQuickTables(GrammarImp* grammar);
    void BuildPurity();
    void BuildCharRuns();
    bool MakeCharRun(long item, CharRun& run);
    bool CharRunRanges(long item, CharRun& run) const;
    bool TryQuick(Frame& frame);
    bool WalkFrame(Frame& f, uint8_t kind);
    bool IsFlatRuleSymbol(long symbol) const;
    bool IsChoiceRuleSymbol(long symbol) const;
    enum WalkKindBit : uint8_t {
        kWalkKnown = 0x1,
        kWalkWhole = 0x2,        // the walk may take it on whole, match or not
        kNamedSymbol = 0x4,      // a symbol reference that resolves
        kFlatRuleSymbol = 0x8,   // ... to a flat rule without backtracking
        kChoiceRuleSymbol = 0x10 // ... to a rule that is a choice
    };
    uint8_t WalkKind(long instruction);
    uint8_t MakeWalkKind(long instruction);
    // What a walk changes of the step count, the furthest failure and the last match: kept
    // before it, so that a walk the frames must do after all leaves every count as it was.
    struct WalkCounts {
        long steps, furthestPos, furthestInstruction, furthestStep, furthestCode, furthestEnd, lastStart, lastLength,
            eolEnd;
    };
    WalkCounts SaveWalkCounts() const;
    void RestoreWalkCounts(const WalkCounts& counts);
    // `kept`, where given, receives the counts as they were before the walk.
    bool QuickWalk(Virtual& v, long stepsAfter, long& status, WalkCounts* kept = nullptr);
    bool CanSkipAlternatives(const Frame& p, long index, Virtual& v) const;
    bool SkipFailingAlternative(long index, long alternative, Virtual& v, bool mayStart);
    bool SkipWalkedFailure(long index, long alternative, long symbol, Virtual& v, bool mayStart);
    using SkipRun = QuickTables::SkipRun;
    long SkipKnownFailures(Frame& f, long index, long next, Virtual& v, bool& mayStart);
    long SkipKnownRun(Frame& f, long index, long next, Virtual& v, int table);
    const SkipRun& SkipRunFor(uint64_t key, long choice, long next, Virtual& v);
    void MakeSkipRun(long choice, long next, Virtual& v, SkipRun& run);
    bool SkippableAlternative(long alternative, long& first, long& symbol);
    bool ReplayAlternative(const Virtual& v);
    bool WalkAlternative(Virtual& v);
    long QuickChild(long instruction, long start, const Virtual& parent, int depth);
    long QuickChildLookedUp(long instruction, long start, const Virtual& parent, int depth);
    long WalkChild(long instruction, long start, const Virtual& parent, int depth);
    long QuickLiteral(long instruction, long start, const Virtual& parent);
    const QuickFailure* KnownFailure(long instruction, long start, const Virtual& parent, int depth);
    bool MayStartAt(const QuickStart& known, int table, long start) const;
    QuickStart& StartOf(long instruction)
    {
        QuickStart* known = tables_->startOf[instruction];
        return known ? *known : MakeStart(instruction);
    }
    QuickStart& MakeStart(long instruction);
    bool AddStartBytes(long instruction, bool caseSensitive, QuickStart& made, int table, long& visits, int depth);
    static void AddFolded(std::bitset<257>& bytes, unsigned char byte, bool caseSensitive);
    // The byte at `pos` (0..255), 256 at or past the end: read for every first-byte test, so
    // straight from the text where it is in memory.
    // Defined inline in ParserImpInternal.h.
    int ByteAt(long pos) const;
    void RecordFailure(QuickFailure& failure, long instruction, long start, const Virtual& parent, int depth);
    void ReplayFailure(const QuickFailure& failure, long start);
    // The furthest failure's fields, for the rules walks and replays change them by.
    qvparse::FurthestRef Furthest();
    long QuickItem(long instruction, long start, const Virtual& parent, int depth);
    long QuickFirstItem(long instruction, const Virtual& parent, int depth);
    long QuickExec(Virtual& f, int depth);
    long QuickDisjunction(Virtual& f, int depth);
    long QuickSkipTo(Virtual& f, int depth);
    long QuickSkipToChar(const Virtual& f, long target);
    long QuickNot(Virtual& f, int depth);
    long QuickBody(Virtual& f, long body, int depth);
    long QuickAttributedRule(Virtual& f, long rule, int depth);
    long QuickSpacing(const Virtual& parent, long instruction, int32_t op, long start, int depth);
    long QuickRepetition(Virtual& f, int depth);
    const CharRun* QuickCharRunFor(const Virtual& f, long separator, int depth) const;
    bool QuickCharRun(const Virtual& f, const CharRun& run, RepetitionState& r, long& status);
    long RepetitionResult(const Virtual& f, const RepetitionState& r) const;
    long QuickConjunction(Virtual& f, int depth);
    bool IsLastMatchTest(long at) const;
    long QuickProduction(Virtual& f, int depth);
    long QuickLeaf(Virtual& f);
    long QuickCharRange(long instruction, long start, long budget, const Settings& settings);
    void QuickFinish(const Virtual& f, long status);
    void WalkedFrameFinished(const Virtual& v, long instruction, long status);
    void ParentResumesAfterWalk(long symbol, long instruction, long status);
    bool QuickSpace(const Virtual& f, long position, long& after, int depth);
    bool WalkSpace(const Frame& p, long index, long position, long& after);
    bool WalkSpaceFrom(long index, long position, long budget, long& after);
    void SpaceWalked(long index, long instruction, long symbol, const Settings& settings, long position, long status,
                     long& after);
    // What walking the space symbol does at a byte its first test does not take (it matches
    // nothing there, or fails, whatever the byte), and at a blank that one-byte tests take
    // followed by such a byte (it matches the blank, per blank): the walk is made once per symbol
    // and settings and replayed after, as nearly every skip between items is one of the two.
    struct SpaceWalk {
        long steps = -1; // -1 not made yet, -2 not replayable
        long status = 0;
        long skipped = 0; // a line comment's walk: the bytes its skip passed over when made
        bool hidden = false, endsThere = false;
        QuickTables::FurthestChange furthest; // from where its last failures are
    };
    struct SpaceSummary {
        const QuickTables* tables = nullptr;
        long instruction = 0;
        long symbol = 0;
        Settings settings = {};
        bool makesNode = false;            // the symbol's frame makes a node on entry
        Settings frameSettings = {};       // of the frames whose skips it answers
        const QuickStart* start = nullptr; // the first test's bytes; null where none decides
        long repetition = 0;               // the first test where it is a repetition of one item
        int table = 0;                     // case-sensitive lookup
        SpaceWalk none;
        std::vector<SpaceWalk> blank; // per byte, made on first use
        // The line comment among the repetition's items (its literal, 0 for none, and the byte its
        // skip ends at), and its walks by the one-byte blank before it (256: none), made on first
        // use: a few such blanks come before the comments of one input.
        long commentLiteral = 0;
        int commentEnd = 0;
        struct CommentWalk {
            int before = -1; // -1: a free slot
            SpaceWalk walk;
        } comment[4];
    };
    SpaceSummary& SpaceSummaryFor(const Virtual& v);
    long SpaceFirstTest(long at, bool& caseSensitive, int depth);
    bool OneByteItem(long item, int byte, int table);
    void RecordSpace(SpaceWalk& walk, const Virtual& v, long length);
    bool ReplaySpace(const Virtual& v, long& status);
    bool ReplaySpaceFrom(SpaceSummary& summary, const Virtual* v, long start, long budget, long& status);
    const SpaceWalk* ShortSpaceWalk(const Settings& s, long position, long budget) const;
    long LineCommentLiteral(long item, int& end);
    const SpaceWalk* ReplayComment(SpaceSummary& summary, const Virtual* v, long start, long budget, long& status);
    bool SpaceReplayed(const Virtual& space, long instruction, long position, int depth, long& status);

    void ExecSymbol(long index, Frame& f);
    // What a symbol's frame is doing: the last three where it takes its hidden rule's steps.
    enum SymbolState : int32_t {
        kSymbolFirst = 0,
        kSymbolRulePushed = 1,
        kHiddenRuleEntered = 2,
        kHiddenRuleBody = 3,
        kHiddenRuleReturned = 4,
    };
    bool HiddenRuleInFrame(const Frame& f, long rule) const;
    bool TakeNextStep();
    void EnterHiddenRule(long index, Frame& f, long rule);
    void PushHiddenRuleBody(Frame& f);
    void HiddenRuleBodyReturned(long index, Frame& f);
    void ExecConjunction(long index, Frame& f);
    void ConjunctionItemFailed(long index, long item, long position, long length);
    void ConjunctionItemMatched(const Frame& f, long index, long item, long start, long length);
    void PushConjunctionItem(const Frame& f, long index, long item, long position, long length);
    bool LiteralMatchedBeforePush(const Frame& p, long instruction, long position);
    bool IsWalkedFlatSymbol(long instruction);
    bool FlatSymbolWalkedBeforePush(const Frame& p, long index, long instruction, long position, bool mayFail);
    void ExecResync(long index);
    void ExecTermList(long index);
    void CollectFollowingTerms(long selector, std::vector<int32_t>& terms);
    void FirstTerms(long instruction, std::vector<int32_t>& terms, int depth);
    bool MayMatchEmpty(long instruction, int depth);
    bool WrappedBody(long instruction, long& body) const;
    long FirstTermList(long conjunction) const;
    bool InFirstTermList(long conjunction, long instruction) const;
    void ListedTermsOfItem(long conjunction, long item, std::vector<int32_t>& terms) const;
    bool IsResyncCandidate(long parent, long instruction, bool& listed);
    bool SymbolMayStart(long parent, long instruction);
    int32_t ResyncAdmission(long parent, long instruction, int32_t extraFlags);
    void ResyncNextCandidate(long index);
    void ExecDisjunction(long index, Frame& f);
    void TryAlternatives(long index, Frame& f);
    void ExecRepetition(long index, Frame& f);
    void RepetitionAfterItem(const Frame& f, long position, long count, long length);
    void RepetitionFinish(const Frame& f, long length);
    void ExecSkipTo(long index);
    void ExecLiteral(long index);
    bool TokenLength(long index, long& tokenLength);
    void ExecCharRange(long index);
    void ExecLength(long index);
    void ExecAttributes(long index);
    void ExecBody(long index, long body);
    void ExecNotChar(long index);
    void ExecRoot(long index);
    void RootRule(long index, long position);
    void RootAfterRule(long position);
    void ExecProduction(long index);
    void ExecNotTerm(long index);
    void ExecPosition(long index);
    void ExecError(long index);
    void ExecOutside(long index);
    QVEventListener* EventListenerFor(long symbol) const;
    void ExecConstraint(long index);
    void ExecTest(long index);
    void ExecBuiltSymbol(long index);
    void ExecComputedLength(long index);
    bool BuildName(long record, std::string& name);
    long Expression(long record, long frame);
    std::string RecordText(long record) const;
    std::string RangeText(long start, long length);
    bool FindRange(const std::string& path, long frame, long& start, long& length);

    void RecordError(long severity, long node, const char* description, long code, long constraintId, long start,
                     long length, long instruction, long symbol);
    void PostRecords();
    void NotifyListeners(long index, long eventType);
    void NotifyPositionListeners(long start, long length);
    void Cleanup();

    QuorvaneAPI* api_;
    QVGrammar* grammar_ = nullptr;
    GrammarContext* context_ = nullptr;
    QVInputStream* stream_ = nullptr;
    QVInputReader* reader_ = nullptr;
    const char* text_ = nullptr; // the reader's whole text, null where it reads through the stream
    ParseTreeImp* tree_ = nullptr;
    unsigned long flags_ = 0;
    long size_ = 0;

    Frame* chunks_[kMaxFrames / kChunkFrames] = {}; // null for a frozen chunk
    long capacity_ = 0;                             // frames in the chunks held, frozen or not
    // Per chunk, the frozen frames' encoding; frozen chunks lie wholly below the top, below
    // this frame index.
    std::vector<std::vector<uint8_t>> frozen_;
    long frozenLimit_ = 0;
    long top_ = 0;
    long current_ = -1;
    long lastChild_ = -1;
    long status_ = -1;
    long steps_ = 0;
    long stepLimit_ = 0;
    bool fatal_ = false;
    bool format7_ = false;

    long startContext_ = 0;
    long grammarContext_ = 0;
    long startRule_ = 0;
    long rootInstruction_ = 0;
    long errorInstruction_ = 0;
    long eofInstruction_ = 0;
    long resyncInstruction_ = 0;
    long termListInstruction_ = 0;
    std::vector<std::vector<int32_t>> termLists_;
    long resyncFrame_ = -1;
    long byteCodeLength_ = 0;
    long startContextNode_ = 0;
    bool startRuleMatched_ = false;
    bool retrying_ = false;
    Settings rootSettings_ = {};
    long eolContext_ = 0;
    long eolEnd_ = -1;

    long lastStart_ = -1, lastLength_ = -1;
    long tokenStart_ = -1, tokenInstruction_ = 0, tokenLength_ = 0;
    long furthestPos_ = -1, furthestInstruction_ = 0, furthestStep_ = 0, furthestCode_ = 0;
    long furthestEnd_ = 0;
    long pendingCode_ = 0;
    long eventType_ = 0, eventSymbol_ = 0, eventInstruction_ = 0, eventFrame_ = -1;
    bool hasListeners_ = false;
    bool pauseOnOutside_ = false;
    bool quickAllowed_ = true;
    bool quick_ = false;            // frameless matching possible in this parse (no listeners)
    bool quickOn_ = false;          // quick_ && quickAllowed_: one test for every step
    bool skipFlatNodes_ = false;    // nobody looks into flat rules before their nodes are cut
    bool quickUnsupported_ = false; // the walk met something only frames can do
    bool quickHidden_ = false;      // the walk entered a hidden rule right below its frame
    bool quickMustFail_ = false;    // outside flat rules a walk stands only for a failure
    bool quickRefused_ = false;     // the last walk could not stand for the frames, whatever the allowance
    long quickCode_ = 0;            // the error code the walk's current step leaves pending
    long outsideResult_ = -1;
    bool hasOutside_ = true; // the grammar may have outside symbols, where a parse pauses
    // The grammar's walk tables for the context this parse resolves symbol references from.
    std::shared_ptr<QuickTables> tables_;
    // The walk a choice last tried on an alternative and could not use, before pushing its frame:
    // executed in the next step, that frame would walk the same way.
    struct RefusedWalk {
        long instruction, start, steps;
    } refusedWalk_ = {-1, -1, -1};
    SpaceSummary spaceSummaries_[4];
    SpaceSummary* lastSpaceSummary_ = nullptr; // the one the last space walk was looked up for
    bool recordingSpace_ = false;              // a summary's walk is being made (RecordSpace)

    const char* code_ = nullptr; // reread after anything that may have parsed with the grammar
    // Resolved context per symbol-reference offset, -1 unknown: kept on the grammar for every
    // parse from the same grammar context, as each entry depends on that context alone.
    int32_t* symbolCache_ = nullptr;
    int8_t* predefinedCache_ = nullptr; // the grammar's built-in scanner per reference offset
    ChoiceStack choices_;               // frames in use that are disjunctions pushed while backtracking
    std::vector<Record> records_;
    long recordedCount_ = 0;
    bool hasErrorNodes_ = false;
    long attributeNames_ = -1;
    Handler handlers_[kOpcodeCount];
};
