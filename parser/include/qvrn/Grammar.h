#pragma once

#include "qvrn/Context.h"
#include "qvrn/InputReader.h"
#include "qvrn/Listeners.h"
#include "qvrn/PtrArray.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class QuorvaneAPI;
struct QuickTables;

// A compiled grammar as the runtime's callers see it.
class QVGrammar {
public:
    virtual ~QVGrammar() = default;
    virtual char* GetStartSymbolName(char* dst, long len) = 0;
    virtual char* GetQualifiedName(long ctx, char* dst, long len) = 0;
    virtual long Resolve(const char* name) = 0;
    virtual long RegisterOutsideSymbol(const char* name, QVOutsideSymbolHandler* handler) = 0;
    virtual void UnregisterOutsideSymbol(QVOutsideSymbolHandler* handler) = 0;
    virtual long RegisterEventListener(const char* name, long mask, QVEventListener* listener) = 0;
    virtual void UnregisterEventListener(QVEventListener* listener) = 0;
    virtual char* GetVersionStr(const char* prefix, char* dst, long len) = 0;
};

// The grammar tables plus the listeners registered on them.
class GrammarContext : public Context {
public:
    struct EventEntry {
        long symbol;
        long mask;
        QVEventListener* listener;
    };
    struct PositionEntry {
        long position;
        QVPositionListener* listener;
    };
    struct OutsideEntry {
        long symbol;
        QVOutsideSymbolHandler* handler;
    };

    static GrammarContext* CreateNew();
    static void Delete(GrammarContext* context);
    ~GrammarContext() override;

    long GetSymbolType(long offset) const;
    char* GetSymbolName(long offset, char* dst, long len) const;
    long RegisterPositionListener(long position, QVPositionListener* listener);
    void UnregisterPositionListener(QVPositionListener* listener);

    PtrArray eventListeners;
    PtrArray positionListeners;
    PtrArray outsideSymbols;
    QVYieldListener* yieldListener = nullptr;
    bool format7 = false;

private:
    GrammarContext() = default;
};

class GrammarImp : public QVGrammar {
public:
    static GrammarImp* CreateNew(GrammarContext* context, QuorvaneAPI* api);
    static GrammarImp* LoadGrammar(const char* path, QuorvaneAPI* api);
    static GrammarImp* LoadGrammarFromBuffer(const char* image, QuorvaneAPI* api);
    // Sized form: an image that runs past `size` is refused as invalid.
    static GrammarImp* LoadGrammarFromBuffer(const char* image, long size, QuorvaneAPI* api);
    static void Delete(GrammarImp* grammar);

    ~GrammarImp() override;
    char* GetStartSymbolName(char* dst, long len) override;
    char* GetQualifiedName(long ctx, char* dst, long len) override;
    long Resolve(const char* name) override;
    long RegisterOutsideSymbol(const char* name, QVOutsideSymbolHandler* handler) override;
    void UnregisterOutsideSymbol(QVOutsideSymbolHandler* handler) override;
    long RegisterEventListener(const char* name, long mask, QVEventListener* listener) override;
    void UnregisterEventListener(QVEventListener* listener) override;
    char* GetVersionStr(const char* prefix, char* dst, long len) override;

    void SetYieldListener(QVYieldListener* listener) { context_->yieldListener = listener; }
    GrammarContext* GetContext() { return context_; }
    QuorvaneAPI* GetAPI() { return api_; }
    // Symbol references resolved where their rules are defined, by byte-code offset (-1 for
    // none): they depend on the grammar alone, and working them out cost a short input more
    // than parsing it. Empty until the first parse fills it.
    std::vector<int32_t>& ResolvedSymbols() { return resolvedSymbols_; }
    // The built-in scanner each one-name symbol reference names, by byte-code offset (-2 not
    // looked up yet): found by name, which depends on the grammar alone.
    std::vector<int8_t>& PredefinedSymbols() { return predefinedSymbols_; }
    // Where a symbol reference its rule's context leaves open resolves from a parse's start
    // context (0 for nowhere, -1 not looked up yet): by that context and byte-code offset, as
    // the grammar alone decides it and each such lookup searches the whole context tree.
    int32_t& SymbolResolvedFrom(long grammarContext, long offset)
    {
        return symbolsResolvedFrom_.emplace(std::make_pair(grammarContext, offset), -1).first->second;
    }
    // The frameless walks' tables for parses resolving from `grammarContext`, null until the
    // first such parse keeps them; they live as long as the grammar.
    std::shared_ptr<QuickTables> KeptQuickTables(long grammarContext) const;
    // What a parse from `grammarContext` finds by name before it starts: a loaded grammar's
    // names and rules stay as they are, so each is looked up once, by the first such parse.
    struct StartLookups {
        // Rules named from the top: 0 where the grammar leaves them to the parser's defaults.
        long start = 0, error = 0, eof = 0, termList = 0, synchronizing = 0;
        // Setting rules named from the grammar context, in the order they apply.
        long settings[3] = {};
        long eolContext = 0;
        // The symbol cache of parses from this context, empty until the first one copies
        // ResolvedSymbols into it; never resized, so a waiting parse's pointer into it holds.
        std::vector<int32_t> symbols;
    };
    StartLookups& LookupsFrom(long grammarContext);
    void KeepQuickTables(const std::shared_ptr<QuickTables>& tables) { quickTables_.push_back(tables); }
    // The index of the string list at a byte-code offset, made when a parse first meets it.
    const QVStringListIndex& StringListIndex(long offset, const char* record);

private:
    GrammarImp(GrammarContext* context, QuorvaneAPI* api) : context_(context), api_(api) {}
    static GrammarImp* Finish(GrammarContext* context, QuorvaneAPI* api);
    long ResolveForRegistration(const char* name, long code);

    GrammarContext* context_;
    QuorvaneAPI* api_;
    std::vector<int32_t> resolvedSymbols_;
    std::vector<int8_t> predefinedSymbols_;
    std::map<std::pair<long, long>, int32_t> symbolsResolvedFrom_;
    std::vector<std::shared_ptr<QuickTables>> quickTables_; // one per grammar context parsed from
    std::map<long, StartLookups> startLookups_;             // node-based, as their symbols are shared
    // Node-based: an index stays where it is while a nested parse adds another.
    std::unordered_map<long, QVStringListIndex> stringLists_;
};
