#include "qvrn/ParserImp.h"

#include "FrozenFrames.h"
#include "ParserImpInternal.h"

#include "qvrn/Grammar.h"
#include "qvrn/InputReader.h"
#include "qvrn/InputStream.h"
#include "qvrn/Instructions.h"
#include "qvrn/ParseTree.h"
#include "qvrn/QVError.h"
#include "qvrn/QuorvaneAPI.h"
#include "qvrn/Scanners.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

using namespace qvparse;

namespace {

// Kept per thread from one parse to the next, as the frame stack's chunks are (TakeChunk): the
// frozen frames' encoder's buffer, which takes the most a chunk's encoding may (about a quarter
// of a MB; only what the encodings write is touched), and the list of choices in use. The list is
// kept up to 256 KB, what a script of about 1 MB leaves; a far larger script's list is given
// back, not held by the thread through all the work after its parse.
thread_local qvparse::FreezeBuffer freezeScratch;
struct SpareChoices {
    static const size_t kMax = 1u << 18;
    ChoiceStack list;
};
thread_local SpareChoices spareChoices;

} // namespace

ParserImp::ParserImp(QuorvaneAPI* api) : api_(api)
{
    FillHandlers();
    choices_.Swap(spareChoices.list);
}

ParserImp* ParserImp::CreateNew(QuorvaneAPI* api) { return new (std::nothrow) ParserImp(api); }

void ParserImp::Delete(ParserImp* parser) { delete parser; }

ParserImp::~ParserImp()
{
    Cleanup();
    delete tree_;
    if (choices_.Capacity() <= SpareChoices::kMax && choices_.Capacity() > spareChoices.list.Capacity())
        choices_.Swap(spareChoices.list);
}

namespace {

// The frame stack's chunks of the last parse on this thread, kept for the next one: a fresh
// chunk is new memory whose every page faults in as the stack reaches it, which costs a small
// script more than its parse, and a script of several hundred KB a tenth of it. The bound
// (23 MB of frames, what a script of about 800 KB leaves) keeps a thread that once parsed a
// huge script from holding its stack; chunks past it are given back.
struct SpareChunks {
    static const long kMax = (1L << 18) / ParserImp::kChunkFrames;
    void* chunks[kMax] = {};
    long count = 0;
    ~SpareChunks()
    {
        while (count)
            free(chunks[--count]);
    }
};
thread_local SpareChunks spareChunks;

void* TakeChunk()
{
    return spareChunks.count ? spareChunks.chunks[--spareChunks.count]
                             : malloc(sizeof(ParserImp::Frame) * ParserImp::kChunkFrames);
}

void GiveBackChunk(void* chunk)
{
    if (spareChunks.count < SpareChunks::kMax)
        spareChunks.chunks[spareChunks.count++] = chunk;
    else
        free(chunk);
}

// The instructions ApplyEntry has work for. Most frames pushed are sequences, choices and
// literals, which enter with their parent's settings and budget unchanged.
bool ChangesOnEntry(int32_t op)
{
    switch (op) {
    case QV_SYMBOL:
    case QV_LENGTH:
    case QV_COMPUTEDLENGTH:
    case QV_ATTRIBUTES:
    case QV_WHITESPACE:
    case QV_TOKEN:
        return true;
    default:
        return false;
    }
}

} // namespace

void ParserImp::Cleanup()
{
    for (long chunk = capacity_ / kChunkFrames; chunk-- > 0; chunks_[chunk] = nullptr) {
        if (chunks_[chunk])
            GiveBackChunk(chunks_[chunk]);
        else
            std::vector<uint8_t>().swap(frozen_[chunk]);
    }
    capacity_ = top_ = frozenLimit_ = 0;
    choices_.Clear();
    current_ = -1;
    delete reader_;
    reader_ = nullptr;
    text_ = nullptr;
    if (context_ && byteCodeLength_)
        context_->TruncateByteCode(byteCodeLength_);
    byteCodeLength_ = 0;
}

const ParserImp::Frame* ParserImp::GetFrameAt(long index)
{
    if (index < 0 || index >= top_)
        return nullptr;
    if (Frozen(index))
        ThawChunk(index >> kChunkBits);
    return &F(index);
}

QVParseTree* ParserImp::GetTree() { return tree_; }

long ParserImp::StartParse(QVGrammar* grammar, const char* startName, QVInputStream* stream, unsigned long flags)
{
    grammar_ = grammar;
    flags_ = flags;
    status_ = -1;
    steps_ = 0;
    refusedWalk_ = {-1, -1, -1};
    furthestPos_ = -1;
    lastStart_ = lastLength_ = -1;
    fatal_ = false;
    if (!grammar || !stream) {
        RecordError(1, 0, nullptr, kQVInternalError, 0, 0, 0, 0, 0);
        return -1;
    }
    context_ = static_cast<GrammarImp*>(grammar)->GetContext();
    format7_ = context_->GetFormat() == 7;
    byteCodeLength_ = context_->GetByteCodeLength();
    stream_ = stream;
    size_ = stream->GetSize();
    stepLimit_ = StepAllowance(0, kMinimumSteps, kStepsPerCharacter, size_);
    const bool haveFrames = capacity_ > 0 || AddChunk();
    reader_ = QVInputReader::Create(stream);
    text_ = reader_ ? reader_->WholeText() : nullptr;
    tree_ = ParseTreeImp::CreateNew();
    if (!haveFrames || !reader_ || !tree_) {
        RecordError(1, 0, nullptr, kQVOutOfMemory, 0, 0, 0, 0, 0);
        return -1;
    }
    tree_->Initialize(grammar, stream);

    startContext_ = startName && *startName ? context_->Resolve(1, startName) : 0;
    if (!startContext_ && startName && *startName)
        startContext_ = context_->Resolve(0, startName);
    if (!startContext_ && !(startName && *startName))
        startContext_ = context_->GetDefaultStartRule();
    if (!startContext_) {
        RecordError(1, 0, nullptr, kQVStartSymbolUnresolved, 0, 0, 0, 0, 0);
        return -1;
    }
    grammarContext_ = context_->FindSuperContext(startContext_);
    startRule_ = context_->GetValue(startContext_);

    GrammarImp* kept = static_cast<GrammarImp*>(grammar);
    GrammarImp::StartLookups& lookups = kept->LookupsFrom(grammarContext_);
    auto appendDefault = [&](std::initializer_list<int32_t> words) {
        int32_t code[4] = {};
        long n = 0;
        for (int32_t w : words)
            code[n++] = w;
        return context_->AppendByteCode(code, sizeof code);
    };
    rootInstruction_ = lookups.start ? lookups.start : appendDefault({QV_ROOT, 0, 0, 0});
    errorInstruction_ = lookups.error ? lookups.error : appendDefault({QV_ERROR, 0, 0, 0});
    eofInstruction_ = lookups.eof ? lookups.eof : appendDefault({QV_POSITION, QVP_END_OF_INPUT, 0, 0});
    termListInstruction_ = lookups.termList ? lookups.termList : appendDefault({QV_TERMLIST, 0, 0, 0});
    resyncInstruction_ = lookups.synchronizing ? lookups.synchronizing : appendDefault({QV_RESYNC, 0, 0, 0});
    tree_->SetDefaultInstructions(lookups.start ? -1 : rootInstruction_, lookups.error ? -1 : errorInstruction_);
    if (!rootInstruction_ || !errorInstruction_ || !eofInstruction_ || !resyncInstruction_ || !termListInstruction_) {
        RecordError(1, 0, nullptr, kQVOutOfMemory, 0, 0, 0, 0, 0);
        return -1;
    }
    // This parse appends nothing more; one run meanwhile by a handler, a listener or the caller
    // may still move the byte code, after which the pointer is read again (RereadByteCode).
    code_ = context_->GetByteCode();
    // Symbol references lie in the grammar's own code, which the first parse's length covers.
    std::vector<int32_t>& resolved = kept->ResolvedSymbols();
    const bool firstParse = resolved.empty();
    if (firstParse)
        resolved.assign(context_->GetByteCodeLength(), -1);
    else if (lookups.symbols.empty())
        lookups.symbols = resolved;
    // The first parse's setup lookups become part of what every later parse starts from; a
    // later one's land where its walk would put them.
    symbolCache_ = firstParse ? resolved.data() : lookups.symbols.data();
    std::vector<int8_t>& predefined = kept->PredefinedSymbols();
    if (predefined.empty())
        predefined.assign(context_->GetByteCodeLength(), -2);
    predefinedCache_ = predefined.data();

    rootSettings_ = Settings{-1, 4, static_cast<uint16_t>(kCase | kLiteralNodes | kRepetitionNodes | kBacktrack), 0, 0};
    for (long offset : lookups.settings) {
        if (offset) {
            Frame scratch = {};
            scratch.instruction = static_cast<int32_t>(offset);
            scratch.settings = rootSettings_;
            ApplyEntry(scratch);
            rootSettings_ = scratch.settings;
        }
    }
    if (firstParse) {
        BuildSymbolCache();
        lookups.symbols = resolved;
        symbolCache_ = lookups.symbols.data();
    }
    eolContext_ = lookups.eolContext;
    hasListeners_ = static_cast<GrammarImp*>(grammar)->GetContext()->eventListeners.GetSize() > 0;
    quick_ = !hasListeners_ && context_->positionListeners.GetSize() == 0;
    quickOn_ = quick_ && quickAllowed_;
    // Only the walk over every rule that BuildPurity makes finds whether outside symbols exist.
    hasOutside_ = true;
    if (quick_) {
        UseQuickTables(static_cast<GrammarImp*>(grammar));
        hasOutside_ = tables_->hasOutside;
    }
    // Nodes inside a flat rule are cut when it ends; they need not be made unless a listener,
    // an outside symbol, an abort or the error nodes could look at them before that.
    skipFlatNodes_ = quick_ && !hasOutside_ && !context_->yieldListener && !(flags_ & 4);
    if (!Push(rootInstruction_, 0, 0, 0))
        return -1;
    return -2;
}

// Asked for every frame pushed: kept inline in Push.
inline bool ParserImp::MakesNode(int32_t op, const Frame& f) const
{
    switch (op) {
    case QV_SYMBOL:
        return Int(f.instruction + 4) == 1;
    case QV_REPETITION:
        return (f.settings.bits & kRepetitionNodes) != 0;
    case QV_LITERAL:
    case QV_STRINGLIST:
        return (f.settings.bits & kLiteralNodes) != 0;
    case QV_SKIPTO:
    case QV_CHARRANGE:
    case QV_NOTCHAR:
    case QV_ROOT:
        return true;
    default:
        return false;
    }
}

// Out of Push's body, so that the call through the library's procedure table does not have
// every push set up the 32-bit base register. A push that begins a chunk comes here: the chunk
// may be new, or one the stack fell back from that was frozen and is empty now.
[[gnu::noinline]] bool ParserImp::GrowFrames(long instruction, long position)
{
    const long chunk = top_ >> kChunkBits;
    bool ready = top_ < capacity_ ? chunks_[chunk] != nullptr : capacity_ < kMaxFrames && AddChunk();
    if (!ready && top_ < capacity_ && (chunks_[chunk] = static_cast<Frame*>(TakeChunk())))
        ready = true;
    if (ready) {
        FreezeIdleChunk(chunk - 2);
        return true;
    }
    RecordError(0, 0, nullptr, kQVMaxStackExceeded, 0, position, 0, instruction, 0);
    fatal_ = true;
    status_ = -1;
    current_ = -1;
    return false;
}

bool ParserImp::AddChunk()
{
    void* chunk = TakeChunk();
    if (!chunk)
        return false;
    chunks_[capacity_ / kChunkFrames] = static_cast<Frame*>(chunk);
    capacity_ += kChunkFrames;
    return true;
}

// Freezes a chunk two below the one the stack has just entered (the one between takes the
// stack's swings back and forth) where none of its frames is in progress or about to be read
// by the frame in progress: the rest can only be come back to by a failure, which thaws it.
// Not while anyone may look at the frames between steps, where looking would thaw chunks.
void ParserImp::FreezeIdleChunk(long chunk)
{
    if (chunk < 0 || !chunks_[chunk] || !quickOn_)
        return;
    const long first = chunk << kChunkBits;
    const long end = first + kChunkFrames;
    if (lastChild_ >= first && lastChild_ < end)
        return;
    for (long i = current_; i >= first; i = F(i).parent)
        if (i < end)
            return;
    // Short of memory for the encoding, the chunk simply stays as it is.
    try {
        const size_t length = FreezeFrames(chunks_[chunk], kChunkFrames, freezeScratch);
        if (frozen_.empty())
            frozen_.resize(kMaxFrames / kChunkFrames);
        frozen_[chunk].assign(freezeScratch.begin(), freezeScratch.begin() + length);
    } catch (const std::bad_alloc&) {
        return;
    }
    GiveBackChunk(chunks_[chunk]);
    chunks_[chunk] = nullptr;
    frozenLimit_ = std::max(frozenLimit_, end);
}

// Allocation failing here cannot be reported as a parse error: the frames exist only in the
// encoding until the chunk is back.
void ParserImp::ThawChunk(long chunk)
{
    Frame* frames = static_cast<Frame*>(TakeChunk());
    if (!frames)
        throw std::bad_alloc();
    ThawFrames(frozen_[chunk], frames, kChunkFrames);
    std::vector<uint8_t>().swap(frozen_[chunk]);
    chunks_[chunk] = frames;
}

// A choice a failure goes back to is in progress again, and once it is done so are the frames
// it hangs under, up to the failed frame's parent: their chunks must be thawed.
void ParserImp::ThawAncestors(long index, long parent)
{
    for (long i = index; i > parent && parent + 1 < frozenLimit_; i = F(i).parent)
        if (Frozen(i))
            ThawChunk(i >> kChunkBits);
}

// The stack fell back into or below frozen chunks: the chunk the top is in is thawed, as the
// next push writes there and the frame just dropped at the top may still be read, and the
// frozen frames above it are of no use any more. Chunks left empty get a buffer again when a
// push reaches them.
void ParserImp::UncoverTop()
{
    const long topChunk = top_ >> kChunkBits;
    for (long chunk = topChunk + 1; chunk < frozenLimit_ >> kChunkBits; ++chunk)
        if (!chunks_[chunk])
            std::vector<uint8_t>().swap(frozen_[chunk]);
    if (!chunks_[topChunk])
        ThawChunk(topChunk);
    long below = topChunk;
    while (below > 0 && chunks_[below - 1])
        --below;
    frozenLimit_ = below << kChunkBits;
}

bool ParserImp::Push(long instruction, long position, long pushedFor, long parentSaved, int32_t extraFlags)
{
    return PushOnto(current_ >= 0 ? &F(current_) : nullptr, instruction, position, pushedFor, parentSaved, extraFlags);
}

// Push for the handlers that have the frame in progress, the new frame's parent, at hand: the
// commonest pushes do not look it up again.
bool ParserImp::PushChild(const Frame& parent, long instruction, long position, long pushedFor, long parentSaved)
{
    return PushOnto(&parent, instruction, position, pushedFor, parentSaved, 0);
}

// `p` is the frame in progress (the parent), null for the root's push. It keeps its place while
// the stack grows.
[[gnu::always_inline]] inline bool ParserImp::PushOnto(const Frame* p, long instruction, long position, long pushedFor,
                                                       long parentSaved, int32_t extraFlags)
{
    if (!(top_ & (kChunkFrames - 1)) && !GrowFrames(instruction, position))
        return false;
    // The parser's fields the frame takes are read before the frame is written: after each
    // store into it the compiler would read them again, as a frame may lie anywhere.
    const int32_t op = Int(instruction);
    const long parent = current_;
    const long index = top_;
    const long treeMark = tree_->Count();
    Frame& f = F(index);
    // Every field is written once, here or below: clearing the frame first costs a string
    // store per push, which shows in profiles.
    if (p) {
        f.budget = Clamp(p->budget - (position - p->start));
        f.settings = p->settings;
        const long nearest = p->node ? p->node : p->attach;
        f.attach = static_cast<int32_t>(parent == 0 && startContextNode_ ? startContextNode_ : nearest);
    } else {
        f.budget = static_cast<int32_t>(size_);
        f.settings = rootSettings_;
        f.attach = 0;
    }
    f.instruction = static_cast<int32_t>(instruction);
    f.symbol = 0;
    f.state = 0;
    f.start = static_cast<int32_t>(position);
    f.length = 0;
    f.node = 0;
    f.treeMark = static_cast<int32_t>(treeMark);
    f.counter = 0;
    f.saved1 = f.saved2 = f.saved3 = 0;
    f.userValue = 0;
    f.parent = static_cast<int32_t>(parent);
    f.flags = extraFlags;
    f.pushedFor = static_cast<int32_t>(pushedFor);
    f.parentSaved = static_cast<int32_t>(parentSaved);
    if (extraFlags & kSpaceFrame) {
        f.settings.bits |= kInSpace;
        f.settings.wsCount = 0;
        f.settings.spaceSymbol = 0;
    }
    if (extraFlags & kTokenFrame) {
        f.settings.bits |= kInToken;
        f.settings.token = 0;
    }
    if (f.settings.bits & kBacktrack)
        f.flags |= kChoice;
    if ((f.flags & kChoice) && op == QV_DISJUNCTION)
        choices_.Push(static_cast<int32_t>(index));
    if (resyncFrame_ >= 0 && parent >= resyncFrame_)
        f.flags |= ResyncAdmission(parent, instruction, extraFlags);
    current_ = index;
    top_ = index + 1;
    if (op == QV_SYMBOL)
        f.symbol = static_cast<int32_t>(ResolveSymbol(instruction));
    else if (ChangesOnEntry(op))
        ApplyEntry(f);
    if (MakesNode(op, f) && !(skipFlatNodes_ && quickAllowed_ && (f.settings.bits & kInFlat)))
        f.node = static_cast<int32_t>(tree_->AddNode(f.attach, instruction, f.symbol, position, 0));
    eventType_ = 1;
    eventSymbol_ = f.symbol;
    eventInstruction_ = instruction;
    eventFrame_ = index;
    if (hasListeners_)
        NotifyListeners(index, 1);
    status_ = -2;
    return true;
}

// The effects an instruction has on the settings (and on its enclosing node) when entered.
void ParserImp::ApplyEntry(Frame& f)
{
    const int32_t op = Int(f.instruction);
    switch (op) {
    case QV_SYMBOL:
        f.symbol = static_cast<int32_t>(ResolveSymbol(f.instruction));
        break;
    case QV_LENGTH:
    case QV_COMPUTEDLENGTH: {
        int32_t max = op == QV_LENGTH ? Int(f.instruction + 8) : Expression(Int(f.instruction + 8), f.parent);
        if (max >= 0 && max < f.budget)
            f.budget = max;
        break;
    }
    case QV_ATTRIBUTES:
        EnterSettings(op, f.instruction, f.settings);
        if ((Int(f.instruction + 4) & QVA_HIDDEN) && f.parent >= 0) {
            Frame& p = F(f.parent);
            if (p.node && p.node == tree_->Count() - 1) {
                tree_->CutBack(p.node);
                p.node = 0;
                f.attach = p.attach;
                f.treeMark = static_cast<int32_t>(tree_->Count());
            }
        }
        break;
    case QV_WHITESPACE:
    case QV_TOKEN:
        EnterSettings(op, f.instruction, f.settings);
        break;
    default:
        break;
    }
}

// Looked at one by one only where an attributes instruction names one of the pairs.
void qvparse::ApplySettingPairs(int32_t a, uint16_t& bits)
{
    auto pair = [&](int32_t on, int32_t off, uint16_t bit) {
        if (a & on)
            bits |= bit;
        if (a & off)
            bits &= ~bit;
    };
    pair(QVA_CASE, QVA_NOCASE, kCase);
    pair(QVA_LITERAL_NODES, QVA_NO_LITERAL_NODES, kLiteralNodes);
    pair(QVA_REPETITION_NODES, QVA_NO_REPETITION_NODES, kRepetitionNodes);
    pair(QVA_KEEP_SEPARATORS, QVA_DROP_SEPARATORS, kKeepSeparators);
    pair(QVA_BACKTRACK, QVA_NO_BACKTRACK, kBacktrack);
    pair(QVA_EXPECTED_TERMS, QVA_NO_EXPECTED_TERMS, kExpectedTerms);
}

long ParserImp::GetNodeFromContext(long frame)
{
    long node = NearestNode(frame);
    if (!node)
        return 0;
    long last = 0;
    for (long child = tree_->GetChild(node, 0); child; child = tree_->GetNextSibling(child))
        last = child;
    return last ? last : node;
}

// Every symbol reference reachable from a rule is resolved where that rule is defined. With
// several inheritance entries a name found through one counts only when that entry's context
// and the rule's are related.
void ParserImp::BuildSymbolCache()
{
    std::vector<char> seen(context_->GetByteCodeLength(), 0);
    for (long ctx = 2; ctx < context_->GetContextCount(); ++ctx) {
        long rule = context_->GetValue(ctx);
        if (!rule || !context_->IsKind(ctx, "symbol"))
            continue;
        long definedIn = context_->FindSuperContext(ctx);
        std::vector<long> pending{rule};
        while (!pending.empty()) {
            long at = pending.back();
            pending.pop_back();
            if (seen[at])
                continue;
            seen[at] = 1;
            if (Int(at) == QV_SYMBOL && symbolCache_[at] < 0) {
                long n = Int(at + 4);
                long ids[128];
                for (long i = 0; i < n && i < 128; ++i)
                    ids[i] = Int(at + 8 + 4 * i);
                long found = context_->Resolve(definedIn, ids, n);
                long list = context_->GetContext(definedIn).parentList;
                bool related = !found || list <= 0 || context_->GetParentList(list).count < 2 || found == definedIn ||
                               context_->IsAncestor(definedIn, found) ||
                               context_->IsAncestor(context_->FindSuperContext(found), definedIn) ||
                               context_->FindSuperContext(found) == definedIn;
                if (found && related)
                    symbolCache_[at] = static_cast<int32_t>(found);
            }
            for (long target : QVInstructionTargets(code_, at, format7_))
                pending.push_back(target);
        }
    }
}

// Tables built from one context hold only for parses that resolve from it: each grammar
// context gets its own set, built by its first parse.
void ParserImp::UseQuickTables(GrammarImp* grammar)
{
    std::shared_ptr<QuickTables> kept = grammar->KeptQuickTables(grammarContext_);
    // The whitespace summaries point into the tables they were made from and are known by their
    // address: once other tables come, a later set could be given the same address.
    if (!kept || kept != tables_)
        for (SpaceSummary& summary : spaceSummaries_)
            summary = SpaceSummary{};
    tables_ = std::move(kept);
    if (tables_)
        return;
    tables_ = std::make_shared<QuickTables>();
    tables_->grammarContext = grammarContext_;
    BuildPurity();
    grammar->KeepQuickTables(tables_);
}

long ParserImp::ResolveUncached(long offset)
{
    int32_t& kept = static_cast<GrammarImp*>(grammar_)->SymbolResolvedFrom(grammarContext_, offset);
    if (kept < 0) {
        long n = Int(offset + 4);
        long ids[128];
        for (long i = 0; i < n && i < 128; ++i)
            ids[i] = Int(offset + 8 + 4 * i);
        long ctx = context_->Resolve(grammarContext_, ids, n);
        if (!ctx && grammarContext_ != 1)
            ctx = context_->Resolve(1, ids, n);
        kept = static_cast<int32_t>(ctx);
    }
    symbolCache_[offset] = kept;
    return kept;
}

// The built-in scanner a one-name symbol reference names, -1 for none: looked up by name once.
long ParserImp::PredefinedAt(long offset)
{
    if (predefinedCache_[offset] == -2)
        predefinedCache_[offset] = static_cast<int8_t>(
            Int(offset + 4) == 1 ? QVLookupPredefinedSymbol(context_->GetName(Int(offset + 8))) : -1);
    return predefinedCache_[offset];
}

// Kept on the grammar: an index depends on the list alone, and later parses meet the same lists.
const QVStringListIndex& ParserImp::StringListAt(long offset)
{
    return static_cast<GrammarImp*>(grammar_)->StringListIndex(offset, Bytes(offset + 4));
}

void ParserImp::RereadByteCode() { code_ = context_->GetByteCode(); }

template <void (ParserImp::*Method)(long)> void ParserImp::Dispatch(ParserImp& parser, long index, Frame&)
{
    (parser.*Method)(index);
}

template <void (ParserImp::*Method)(long, ParserImp::Frame&)>
void ParserImp::DispatchFrame(ParserImp& parser, long index, Frame& frame)
{
    (parser.*Method)(index, frame);
}

void ParserImp::ExecNull(long) { Match(0); }

void ParserImp::ExecSettingsBody(long index) { ExecBody(index, Int(F(index).instruction + 4)); }

void ParserImp::ExecUnknown(long index)
{
    char name[64];
    Fatal(kQVInternalError, QVGetInstructionName(*context_, F(index).instruction, name, sizeof name));
}

void ParserImp::FillHandlers()
{
    for (Handler& handler : handlers_)
        handler = Dispatch<&ParserImp::ExecUnknown>;
    handlers_[QV_SYMBOL] = DispatchFrame<&ParserImp::ExecSymbol>;
    handlers_[QV_CONJUNCTION] = DispatchFrame<&ParserImp::ExecConjunction>;
    handlers_[QV_DISJUNCTION] = DispatchFrame<&ParserImp::ExecDisjunction>;
    handlers_[QV_REPETITION] = DispatchFrame<&ParserImp::ExecRepetition>;
    handlers_[QV_SKIPTO] = Dispatch<&ParserImp::ExecSkipTo>;
    handlers_[QV_LITERAL] = Dispatch<&ParserImp::ExecLiteral>;
    handlers_[QV_STRINGLIST] = Dispatch<&ParserImp::ExecLiteral>;
    handlers_[QV_NULL] = Dispatch<&ParserImp::ExecNull>;
    handlers_[QV_CHARRANGE] = Dispatch<&ParserImp::ExecCharRange>;
    handlers_[QV_LENGTH] = Dispatch<&ParserImp::ExecLength>;
    handlers_[QV_ATTRIBUTES] = Dispatch<&ParserImp::ExecAttributes>;
    handlers_[QV_WHITESPACE] = Dispatch<&ParserImp::ExecSettingsBody>;
    handlers_[QV_TOKEN] = Dispatch<&ParserImp::ExecSettingsBody>;
    handlers_[QV_CONSTRAINT] = Dispatch<&ParserImp::ExecConstraint>;
    handlers_[QV_TEST] = Dispatch<&ParserImp::ExecTest>;
    handlers_[QV_BUILTSYMBOL] = Dispatch<&ParserImp::ExecBuiltSymbol>;
    handlers_[QV_SYMBOLTEST] = Dispatch<&ParserImp::ExecBuiltSymbol>;
    handlers_[QV_COMPUTEDLENGTH] = Dispatch<&ParserImp::ExecComputedLength>;
    handlers_[QV_RESYNC] = Dispatch<&ParserImp::ExecResync>;
    handlers_[QV_TERMLIST] = Dispatch<&ParserImp::ExecTermList>;
    handlers_[QV_NOTCHAR] = Dispatch<&ParserImp::ExecNotChar>;
    handlers_[QV_ROOT] = Dispatch<&ParserImp::ExecRoot>;
    handlers_[QV_PRODUCTION] = Dispatch<&ParserImp::ExecProduction>;
    handlers_[QV_NOTTERM] = Dispatch<&ParserImp::ExecNotTerm>;
    handlers_[QV_POSITION] = Dispatch<&ParserImp::ExecPosition>;
    handlers_[QV_ERROR] = Dispatch<&ParserImp::ExecError>;
}

// Every step but a walked one comes through here.
inline void ParserImp::Execute(long index, Frame& frame)
{
    const uint32_t op = static_cast<uint32_t>(Int(frame.instruction));
    handlers_[op < kOpcodeCount ? op : kOpcodeCount - 1](*this, index, frame);
}

long ParserImp::Step()
{
    if (current_ >= 0)
        RereadByteCode();
    return NextStep();
}

// Inline in the loops that call it, as Finish and Move are in it: a call per step saved and
// restored most registers, and -O3 left to itself keeps Move out of line once NextStep is in.
[[gnu::always_inline]] inline long ParserImp::NextStep()
{
    if (current_ < 0)
        return status_;
    if (++steps_ > stepLimit_) {
        GiveUp();
        return current_ < 0 ? status_ : -2;
    }
    pendingCode_ = 0;
    long index = current_;
    // A frame in progress keeps its place while it executes: its chunk is neither frozen nor
    // replaced, and the chunks pushed onto are added, never moved. Found once, it is not looked
    // up again after each call and store.
    Frame& frame = F(index);
    if (frame.flags & kRefused)
        Fail();
    // Only a frame's first execution may be walked; most steps resume a frame after a child.
    else if (!quickOn_ || frame.state || !TryQuick(frame))
        Execute(index, frame);
    if (fatal_)
        return -1;
    if (status_ != -2) {
        if (status_ >= 0 && status_ > frame.budget)
            status_ = -1;
        Finish(index, frame);
    }
    QVYieldListener* yield = context_->yieldListener;
    if (yield && yield->interval > 0 && steps_ % yield->interval == 0) {
        long answer = yield->OnYield(steps_, this);
        RereadByteCode();
        if (answer != 0) {
            RecordError(1, 0, nullptr, kQVParseAborted, 0, 0, 0, 0, 0);
            fatal_ = true;
            status_ = -1;
            current_ = -1;
            return -1;
        }
    }
    return current_ < 0 ? status_ : -2;
}

long ParserImp::StepToOutside()
{
    if (current_ >= 0)
        RereadByteCode();
    long state;
    while ((state = NextStep()) == -2) {
        if (hasOutside_ && CurrentIsPendingOutside())
            return -2;
    }
    return state;
}

// Runs for every frame that ends: kept inline in NextStep, as Move is in Finish.
[[gnu::always_inline]] inline void ParserImp::Finish(long index, Frame& f)
{
    long status = status_;
    if (status >= 0) {
        f.length = static_cast<int32_t>(status);
        if (f.node) {
            tree_->SetLength(f.node, status);
            if (status == 0 && index != 0) {
                KeepErrorNodes(f.node);
                f.node = 0;
            }
        }
        if (hasListeners_) {
            NotifyListeners(index, 2);
            status = status_;
        }
    }
    if (status >= 0) {
        eventType_ = 2;
        if (status > 0) {
            lastStart_ = f.start;
            lastLength_ = status;
            if (f.flags & kTokenFrame) {
                tokenStart_ = f.start;
                tokenInstruction_ = f.instruction;
                tokenLength_ = status;
            }
            if (eolContext_ && f.symbol == eolContext_)
                eolEnd_ = f.start + status;
        }
        if (f.start + status > furthestEnd_) {
            furthestEnd_ = f.start + status;
            if (hasListeners_)
                NotifyPositionListeners(f.start, status);
        }
    } else {
        tree_->CutBack(f.treeMark);
        if (f.parent == 0 && f.instruction == eofInstruction_ && !retrying_) {
            retrying_ = true;
            long allowance = StepAllowance(steps_, kMinimumRetrySteps, kRetryStepsPerCharacter, size_);
            if (allowance < stepLimit_)
                stepLimit_ = allowance;
        }
        if (f.start > furthestPos_ || (f.start == furthestPos_ && f.symbol)) {
            // An enclosing symbol failing at the same place keeps the more precise code.
            if (pendingCode_ || f.start > furthestPos_)
                furthestCode_ = pendingCode_;
            furthestPos_ = f.start;
            furthestInstruction_ = f.instruction;
            furthestStep_ = steps_;
        } else if (f.start == furthestPos_ && pendingCode_) {
            furthestCode_ = pendingCode_;
        }
        eventType_ = 4;
        if (hasListeners_)
            NotifyListeners(index, 4);
    }
    eventSymbol_ = f.symbol;
    eventInstruction_ = f.instruction;
    eventFrame_ = index;
    Move(index, f, status);
}

// A choice of the list of open choices, whose frame is a choice pushed while backtracking (only
// such frames are listed, and the list drops those the stack falls below): only whether an
// alternative is left is asked. A choice of the frozen frames is asked about only where a frame
// below them matches.
inline bool ParserImp::LiveChoiceAt(long index)
{
    if (Frozen(index))
        ThawChunk(index >> kChunkBits);
    const Frame& f = F(index);
    return f.counter + 1 < Int(f.instruction + 4);
}

// Asked for every frame that matches under backtracking: kept inline in Move.
inline bool ParserImp::IsLiveChoice(long index) const
{
    const Frame& f = F(index);
    return Int(f.instruction) == QV_DISJUNCTION && (f.flags & kChoice) && f.counter + 1 < Int(f.instruction + 4);
}

// Where control goes once a frame has finished: back to its parent, or, on a failure, into
// the nearest frame above the parent that can try another way.
[[gnu::always_inline]] inline void ParserImp::Move(long index, const Frame& f, long status)
{
    long parent = f.parent;
    lastChild_ = index;
    status_ = status;
    if (parent < 0) {
        current_ = -1;
        return;
    }
    if (index == resyncFrame_)
        resyncFrame_ = -1;
    if (!(f.settings.bits & kBacktrack) || (resyncFrame_ >= 0 && resyncFrame_ < index)) {
        SetTop(index);
        current_ = parent;
        return;
    }
    if (status >= 0) {
        // Only frames that a later failure can come back to need to stay: the choices with
        // untried alternatives, and the frames below them.
        while (choices_.Back() > index && !LiveChoiceAt(choices_.Back()))
            choices_.Pop();
        if (choices_.Back() > index)
            SetTop(choices_.Back() + 1);
        else
            SetTop(IsLiveChoice(index) ? index + 1 : index);
        current_ = parent;
        return;
    }
    const Frame& p = F(parent);
    if ((p.flags & kExpected) || Int(p.instruction) == QV_REPETITION || (f.flags & kSpaceFrame)) {
        SetTop(index);
        current_ = parent;
        return;
    }
    // Frames above the failed one are its own, already exhausted; the choice points left are
    // in the subtrees of its earlier siblings.
    const long c = ResumePoint(parent, index);
    if (c > parent) {
        ThawAncestors(c, parent);
        SetTop(c + 1);
        tree_->CutBack(F(c).treeMark);
        current_ = c;
        lastChild_ = -1;
        return;
    }
    SetTop(parent + 1);
    current_ = parent;
}

// The nearest frame below `index` and above `parent` that a failure goes back to, `parent`
// for none.
long ParserImp::ResumePoint(long parent, long index)
{
    for (long c = index - 1; c > parent; --c) {
        if (Frozen(c))
            ThawChunk(c >> kChunkBits);
        const Frame& candidate = F(c);
        const int32_t op = Int(candidate.instruction);
        const bool liveChoice = op == QV_DISJUNCTION && (candidate.flags & kChoice) &&
                                candidate.counter + 1 < Int(candidate.instruction + 4);
        if (liveChoice || op == QV_PRODUCTION || op == QV_TERMLIST || (candidate.flags & kResync))
            return c;
    }
    return parent;
}

void ParserImp::Fatal(long code, const std::string& description)
{
    long start = current_ >= 0 ? F(current_).start : 0;
    long instruction = current_ >= 0 ? F(current_).instruction : 0;
    RecordError(1, 0, description.empty() ? nullptr : description.c_str(), code, 0, start, 0, instruction, 0);
    fatal_ = true;
    status_ = -1;
    current_ = -1;
}

// A parse that has run out of steps ends as if every alternative had been tried: the error
// lands at the furthest failure, where a person would look for it.
void ParserImp::GiveUp()
{
    SetTop(1);
    current_ = 0;
    lastChild_ = -1;
    resyncFrame_ = -1;
    tree_->CutBack(startContextNode_ ? startContextNode_ + 1 : 2);
    RootFail(0, startRuleMatched_ ? kQVUnrecoverableParseError : kQVParseFailed);
    current_ = -1;
}

void ParserImp::RecordError(long severity, long node, const char* description, long code, long constraintId, long start,
                            long length, long instruction, long symbol)
{
    ++recordedCount_;
    std::string expecting;
    char name[512];
    if (symbol)
        expecting = context_->BuildQualifiedName(symbol, 1, name, sizeof name);
    else if (instruction && context_)
        expecting = QVGetInstructionName(*context_, instruction, name, sizeof name);
    if ((flags_ & 4) && tree_) {
        if (!node) {
            long parent = current_ >= 0 ? NearestNode(current_) : 1;
            if (current_ == 0 || parent == 0)
                parent = 1;
            node = tree_->AddNode(parent, errorInstruction_, 0, start, length);
            if (!node)
                return;
        }
        hasErrorNodes_ = true;
        auto text = [&](const char* key, const char* value) { tree_->AddLiteralNode(node, key, value); };
        auto number = [&](const char* key, long value) {
            char digits[32];
            snprintf(digits, sizeof digits, "%ld", value);
            text(key, digits);
        };
        const char* type = QVGetErrorTypeText(code);
        text("ErrorType", type ? type : "(null)");
        if (description)
            text("Description", description);
        if (!expecting.empty())
            text("Expecting", expecting.c_str());
        if (constraintId)
            number("ConstraintID", constraintId);
        number("ErrorCode", code);
        number("Severity", severity);
        number("LineNumber", stream_ ? stream_->GetLineNumber(start) : 0);
        number("StartPos", start);
        number("NumChars", length);
        number("StepNumber", steps_);
        number("GrammarOffset", instruction);
        number("NodeID", node);
        return;
    }
    if (node && tree_)
        tree_->CutBack(node);
    records_.push_back(Record{severity, tree_ ? tree_->Count() : 0, code, start, length, steps_, constraintId,
                              description ? description : "", expecting});
}

void ParserImp::PostRecords()
{
    for (const Record& r : records_) {
        QVError* error = r.severity > 2 ? api_->PostWarning(r.code) : api_->ThrowError(r.code);
        if (!error)
            continue;
        error->SetIntAttribute("Severity", r.severity);
        error->SetIntAttribute("StartPos", r.start);
        error->SetIntAttribute("NumChars", r.length);
        if (r.constraintId)
            error->SetIntAttribute("ConstraintID", r.constraintId);
        error->SetIntAttribute("StepNumber", r.step);
        if (!r.description.empty())
            error->SetTextAttribute("Description", r.description.c_str());
        if (!r.expecting.empty())
            error->SetTextAttribute("Expecting", r.expecting.c_str());
    }
    records_.clear();
}

QVParseTree* ParserImp::EndParse()
{
    if (status_ == -1 && recordedCount_ == 0)
        RecordError(1, 0, nullptr, furthestCode_ ? furthestCode_ : kQVParseFailed, 0,
                    furthestPos_ < 0 ? 0 : furthestPos_, 0, furthestInstruction_, 0);
    Cleanup();
    ParseTreeImp* tree = tree_;
    tree_ = nullptr;
    if (tree)
        tree->Link();
    if (recordedCount_ && api_) {
        if (hasErrorNodes_ && tree)
            api_->PostTreeErrors(tree, grammar_);
        PostRecords();
    }
    if (tree && tree->Count() <= 1) {
        delete tree;
        tree = nullptr;
    }
    return tree;
}

QVParseTree* ParserImp::Run(QVGrammar* grammar, const char* startName, QVInputStream* stream, unsigned long flags)
{
    if (StartParse(grammar, startName, stream, flags) == -2)
        while (NextStep() == -2) {
        }
    return EndParse();
}

void ParserImp::NotifyListeners(long index, long eventType)
{
    const Frame& f = F(index);
    if (!f.symbol)
        return;
    long saved = current_;
    current_ = index;
    PtrArray& list = context_->eventListeners;
    for (long i = 0; i < list.GetSize(); ++i) {
        auto* entry = static_cast<GrammarContext::EventEntry*>(list.GetAt(i));
        if ((entry->symbol && entry->symbol != f.symbol) || (entry->mask && !(entry->mask & eventType)))
            continue;
        if (entry->listener->OnEvent(f.symbol, eventType, this) == -1 && eventType == 2)
            status_ = -1;
    }
    current_ = saved;
    RereadByteCode();
}

void ParserImp::SetUserValueAt(long value)
{
    long index = current_ >= 0 ? current_ : eventFrame_;
    if (index >= 0 && index < top_)
        F(index).userValue = static_cast<int32_t>(value);
}

long ParserImp::GetUserValueAt(bool inherit) const
{
    for (long index = current_ >= 0 ? current_ : eventFrame_; index >= 0 && index < top_; index = F(index).parent) {
        if (F(index).userValue || !inherit)
            return F(index).userValue;
    }
    return 0;
}

long ParserImp::GetStart() { return current_ >= 0 ? F(current_).start : 0; }
long ParserImp::GetLength() { return current_ >= 0 ? F(current_).length : 0; }
long ParserImp::GetSymbol() { return current_ >= 0 ? F(current_).symbol : 0; }
long ParserImp::GetInstruction() { return current_ >= 0 ? F(current_).instruction : 0; }

char* ParserImp::GetText(char* dst, long len)
{
    if (!dst || len <= 0)
        return dst;
    dst[0] = 0;
    if (current_ < 0 || !reader_)
        return dst;
    const Frame& f = F(current_);
    long n = f.length < len - 1 ? f.length : len - 1;
    n = reader_->CopyText(dst, f.start, n);
    dst[n] = 0;
    return dst;
}

QVError* ParserImp::PostError(long code) { return api_ ? api_->ThrowError(code) : nullptr; }
QVError* ParserImp::PostWarning(long code) { return api_ ? api_->PostWarning(code) : nullptr; }

std::string ParserImp::RecordText(long record) const
{
    return record ? std::string(Bytes(record + 8), Int(record + 4)) : std::string();
}

// Cuts the tree back to `cut`, except that error nodes made after it stay: each moves down to
// the cut point under its nearest ancestor that remains, with its attribute nodes.
void ParserImp::KeepErrorNodes(long cut)
{
    struct Kept {
        long errorNode;
        QVTreeNode node;
    };
    std::vector<Kept> kept;
    for (long j = cut; hasErrorNodes_ && j < tree_->Count(); ++j) {
        if (!tree_->IsErrorNode(j))
            continue;
        long parent = tree_->GetNode(j)->parent;
        while (parent >= cut)
            parent = tree_->GetNode(parent)->parent;
        QVTreeNode node = *tree_->GetNode(j);
        node.parent = static_cast<int32_t>(parent);
        kept.push_back({-1, node});
        for (long child = j + 1; child < tree_->Count() && tree_->GetNode(child)->parent == j; ++child)
            kept.push_back({j, *tree_->GetNode(child)});
    }
    tree_->CutBack(cut);
    long placed = 0;
    for (const Kept& k : kept) {
        if (k.errorNode < 0) {
            placed = tree_->AddNode(k.node.parent, k.node.symbol, k.node.value, k.node.start, k.node.length);
            continue;
        }
        char name[32];
        tree_->GetNodeName(tree_->AddNode(placed, k.node.symbol, k.node.value, k.node.start, 0), name, sizeof name);
        if (strcmp(name, "NodeID") == 0)
            tree_->SetStartString(tree_->Count() - 1, tree_->AddNumberString(placed));
    }
}

void ParserImp::NotifyPositionListeners(long start, long length)
{
    PtrArray& list = context_->positionListeners;
    for (long i = 0; i < list.GetSize(); ++i) {
        auto* entry = static_cast<GrammarContext::PositionEntry*>(list.GetAt(i));
        if (entry->position == 0 || (entry->position >= start && entry->position < start + length - 1))
            entry->listener->OnPosition(this, start, length);
    }
    RereadByteCode();
}
