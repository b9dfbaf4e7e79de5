/*
 * Loads a compiled grammar from a file or a memory image into a GrammarContext, and wraps it in a
 * GrammarImp once its format is accepted. GrammarImp owns its context and deletes it when it is
 * destroyed. On every failure path the loaders and Finish delete the context themselves. The
 * context keeps heap-allocated listener and outside-symbol entries in pointer arrays, and frees
 * them when it is destroyed. GrammarImp also caches per-context start-rule lookups and per-offset
 * string-list indices, so each is built only on its first request.
 */
#include "qvrn/Grammar.h"

#include "qvrn/Instructions.h"
#include "qvrn/QuickTables.h"
#include "qvrn/QVError.h"
#include "qvrn/QuorvaneAPI.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

// Uses nothrow new, so a failed allocation gives null instead of throwing; every loader checks for
// it.
GrammarContext* GrammarContext::CreateNew() { return new (std::nothrow) GrammarContext(); }

void GrammarContext::Delete(GrammarContext* context) { delete context; }

// Each pointer is cast back to its entry type before deletion so the right destructor runs; the
// list is then emptied so no freed pointer stays in it.
template <typename Entry> static void FreeEntries(PtrArray& list)
{
    for (long i = 0; i < list.GetSize(); ++i)
        delete static_cast<Entry*>(list.GetAt(i));
    list.RemoveAll();
}

// Takes a new listener entry into its list; one the list has no room for is freed.
template <typename Entry> static long AddEntry(PtrArray& list, Entry* entry)
{
    // A null entry, from a failed nothrow allocation, is handled like a refused Add. Delete on
    // null does nothing and the caller gets 0; success gives 1.
    if (!entry || list.Add(entry) < 0) {
        delete entry;
        return 0;
    }
    return 1;
}

// Removes and frees the first entry whose `field` holds `value`.
template <typename Entry, typename Field> static void RemoveEntry(PtrArray& list, Field Entry::*field, Field value)
{
    for (long i = 0; i < list.GetSize(); ++i) {
        Entry* entry = static_cast<Entry*>(list.GetAt(i));
        // Only the first match is removed, so a listener registered twice stays registered once.
        // Returning right after RemoveAt keeps the loop from using shifted indices.
        if (entry->*field == value) {
            list.RemoveAt(i);
            delete entry;
            return;
        }
    }
}

GrammarContext::~GrammarContext()
{
    FreeEntries<EventEntry>(eventListeners);
    FreeEntries<PositionEntry>(positionListeners);
    FreeEntries<OutsideEntry>(outsideSymbols);
}

long GrammarContext::GetSymbolType(long offset) const
{
    // QVReadInt reads four bytes, so offsets in the last four bytes are refused. With a length of
    // 100, offset 96 reads bytes 96..99 and 97 returns -1. Offset 0 is refused as well.
    if (offset <= 0 || offset > GetByteCodeLength() - 4)
        return -1;
    return QVReadInt(GetByteCode(), offset);
}

char* GrammarContext::GetSymbolName(long offset, char* dst, long len) const
{
    // A zero offset is posted as an error, but the name lookup still runs.
    if (offset == 0)
        Post(kQVNoSymbolName);
    return QVGetInstructionName(*this, offset, dst, len);
}

long GrammarContext::RegisterPositionListener(long position, QVPositionListener* listener)
{
    return AddEntry(positionListeners, new (std::nothrow) PositionEntry{position, listener});
}

void GrammarContext::UnregisterPositionListener(QVPositionListener* listener)
{
    RemoveEntry(positionListeners, &PositionEntry::listener, listener);
}

GrammarImp* GrammarImp::CreateNew(GrammarContext* context, QuorvaneAPI* api)
{
    return context ? new (std::nothrow) GrammarImp(context, api) : nullptr;
}

void GrammarImp::Delete(GrammarImp* grammar) { delete grammar; }

// The grammar owns its context; deleting the grammar frees the context and its listener lists.
GrammarImp::~GrammarImp() { GrammarContext::Delete(context_); }

// Takes ownership of the context: it either ends up inside the returned grammar or is deleted
// here. Contexts are sorted before the format is read.
GrammarImp* GrammarImp::Finish(GrammarContext* context, QuorvaneAPI* api)
{
    context->SortContexts();
    long format = context->GetFormat();
    // Only formats 4 through 7 are accepted; 3 or 8 throws kQVWrongGrammarVersion when an api is
    // given, and returns null either way.
    if (format < 4 || format > 7) {
        if (api)
            api->ThrowError(kQVWrongGrammarVersion);
        GrammarContext::Delete(context);
        return nullptr;
    }
    context->format7 = format == 7;
    GrammarImp* grammar = CreateNew(context, api);
    // No grammar was created to own the context, so it is freed here.
    if (!grammar)
        GrammarContext::Delete(context);
    return grammar;
}

GrammarImp* GrammarImp::LoadGrammarFromBuffer(const char* image, QuorvaneAPI* api)
{
    GrammarContext* context = GrammarContext::CreateNew();
    if (!context)
        return nullptr;
    // Without an api there is no error manager, and failures only show as a null return.
    context->SetErrorManager(api ? api->GetErrorManager() : nullptr);
    if (!context->SerializeFromBuffer(image)) {
        if (api)
            api->ThrowError(kQVGrammarOpenFailed);
        GrammarContext::Delete(context);
        return nullptr;
    }
    return Finish(context, api);
}

GrammarImp* GrammarImp::LoadGrammarFromBuffer(const char* image, long size, QuorvaneAPI* api)
{
    GrammarContext* context = GrammarContext::CreateNew();
    if (!context)
        return nullptr;
    context->SetErrorManager(api ? api->GetErrorManager() : nullptr);
    if (!context->SerializeFromBuffer(image, size)) {
        if (api)
            api->ThrowError(kQVGrammarOpenFailed);
        GrammarContext::Delete(context);
        return nullptr;
    }
    return Finish(context, api);
}

GrammarImp* GrammarImp::LoadGrammar(const char* path, QuorvaneAPI* api)
{
    // Only the text after the last dot counts, compared case-insensitively, so "a.gob" and "A.GMR"
    // pass. The error always names .GMR as the expected extension.
    const char* dot = path ? strrchr(path, '.') : nullptr;
    if (!dot || (strcasecmp(dot, ".GMR") != 0 && strcasecmp(dot, ".GOB") != 0)) {
        if (api) {
            QVError* error = api->ThrowError(kQVBadGrammarExtension);
            if (error) {
                error->SetTextAttribute("PathName", path ? path : "");
                error->SetTextAttribute("ExtensionExpected", ".GMR");
            }
        }
        return nullptr;
    }
    GrammarContext* context = GrammarContext::CreateNew();
    if (!context)
        return nullptr;
    context->SetErrorManager(api ? api->GetErrorManager() : nullptr);
    if (!context->Serialize(path, 0)) {
        if (api) {
            QVError* error = api->ThrowError(kQVGrammarOpenFailed);
            if (error)
                error->SetTextAttribute("PathName", path);
        }
        GrammarContext::Delete(context);
        return nullptr;
    }
    return Finish(context, api);
}

// Linear search over the kept tables; null when none has this grammar context.
std::shared_ptr<QuickTables> GrammarImp::KeptQuickTables(long grammarContext) const
{
    for (const std::shared_ptr<QuickTables>& tables : quickTables_)
        if (tables->grammarContext == grammarContext)
            return tables;
    return nullptr;
}

// Computed once per grammar context and then returned from the cache. The five global rules
// resolve from context 0, while the three settings and EOL resolve from the given context.
GrammarImp::StartLookups& GrammarImp::LookupsFrom(long grammarContext)
{
    auto found = startLookups_.find(grammarContext);
    if (found != startLookups_.end())
        return found->second;
    StartLookups& lookups = startLookups_[grammarContext];
    auto rule = [&](const char* name, long from) { return context_->GetValue(context_->Resolve(from, name)); };
    lookups.start = rule("<START>", 0);
    lookups.error = rule("<ERROR>", 0);
    lookups.eof = rule("<EOF>", 0);
    lookups.termList = rule("<TERMLIST>", 0);
    lookups.synchronizing = rule("<SYNCHRONIZING>", 0);
    lookups.settings[0] = rule("<SPACE>", grammarContext);
    lookups.settings[1] = rule("<TOKEN>", grammarContext);
    lookups.settings[2] = rule("<ATTRS>", grammarContext);
    lookups.eolContext = context_->Resolve(grammarContext, "EOL");
    return lookups;
}

// The index is built from `record` only on the first request for this offset; later calls return
// the cached index whatever record they pass.
const QVStringListIndex& GrammarImp::StringListIndex(long offset, const char* record)
{
    auto found = stringLists_.find(offset);
    if (found == stringLists_.end())
        found = stringLists_.emplace(offset, QVStringListIndex(record)).first;
    return found->second;
}

char* GrammarImp::GetStartSymbolName(char* dst, long len)
{
    return context_->BuildQualifiedName(context_->GetDefaultStartRule(), 1, dst, len);
}

char* GrammarImp::GetQualifiedName(long ctx, char* dst, long len)
{
    return context_->BuildQualifiedName(ctx, 1, dst, len);
}

long GrammarImp::Resolve(const char* name) { return context_->Resolve(1, name); }

// Returns 0 for a null or empty name, which callers register as symbol 0. It returns -1 for an
// unknown name, posting `code` only when an api is set.
long GrammarImp::ResolveForRegistration(const char* name, long code)
{
    if (!name || !*name)
        return 0;
    long symbol = context_->Resolve(1, name);
    if (!symbol && api_) {
        QVError* error = api_->ThrowError(code);
        if (error)
            error->SetTextAttribute("SymbolName", name);
        return -1;
    }
    // Reached with a zero symbol only when there is no api, so an unknown name still gives -1.
    return symbol ? symbol : -1;
}

long GrammarImp::RegisterOutsideSymbol(const char* name, QVOutsideSymbolHandler* handler)
{
    long symbol = ResolveForRegistration(name, kQVExternalRegistrationFailed);
    if (symbol < 0)
        return 0;
    return AddEntry(context_->outsideSymbols, new (std::nothrow) GrammarContext::OutsideEntry{symbol, handler});
}

void GrammarImp::UnregisterOutsideSymbol(QVOutsideSymbolHandler* handler)
{
    RemoveEntry(context_->outsideSymbols, &GrammarContext::OutsideEntry::handler, handler);
}

long GrammarImp::RegisterEventListener(const char* name, long mask, QVEventListener* listener)
{
    long symbol = ResolveForRegistration(name, kQVListenerRegistrationFailed);
    if (symbol < 0)
        return 0;
    return AddEntry(context_->eventListeners, new (std::nothrow) GrammarContext::EventEntry{symbol, mask, listener});
}

void GrammarImp::UnregisterEventListener(QVEventListener* listener)
{
    RemoveEntry(context_->eventListeners, &GrammarContext::EventEntry::listener, listener);
}

char* GrammarImp::GetVersionStr(const char* prefix, char* dst, long len)
{
    if (!dst || len <= 0)
        return dst;
    dst[0] = 0;
    char name[300];
    // Prefix "Lang" gives "Lang.<VERSION>"; a null or empty prefix gives "<VERSION>". The name is
    // tried from context 1, then from context 0.
    snprintf(name, sizeof name, "%s%s<VERSION>", prefix && *prefix ? prefix : "", prefix && *prefix ? "." : "");
    long ctx = context_->Resolve(1, name);
    if (!ctx)
        ctx = context_->Resolve(0, name);
    long offset = context_->GetValue(ctx);
    // A missing symbol or one that is not a literal leaves dst as the empty string set above.
    if (ctx && context_->GetSymbolType(offset) == QV_LITERAL) {
        const char* code = context_->GetByteCode();
        // The literal stores its length four bytes past its type, and its text four bytes after
        // that. snprintf cuts the copy to len - 1 characters.
        long n = QVReadInt(code, offset + 4);
        snprintf(dst, len, "%.*s", static_cast<int>(n), code + offset + 8);
    }
    return dst;
}
