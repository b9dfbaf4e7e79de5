#pragma once

#include "converter/core/CzParseFrame.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CzParseAhead;
class CzParser;
class ParserInterface;

// A command handler reads its statement's arguments from the parse tree and returns null on
// success or a message that the interpreter reports as "Could not understand".
typedef const char* (CzParser::*CommandHandler)(int node);

// One row of a command table; tables end with a row whose name is null.
struct CommandRow {
    const char* name;
    CommandHandler handler;
    const char* synopsis;
    const char* help;
    unsigned long flag; // CommandRunsWhenInactive: also runs inside an inactive conditional block
};

const unsigned long CommandRunsWhenInactive = 1;

// A line the usage listing prints after a command's help, where the help (kept as it stands)
// says something this converter does not do.
struct HelpCorrection {
    const char* name;
    const char* text;
};

// Runs scripts through the parser runtime: parses a file or a built-in script resource with the
// named compiled grammar, walks the statements under the root and dispatches each to the first
// registered command row of the same name. Frames nest, so a command may parse another file.
class CzParser {
public:
    CzParser();
    virtual ~CzParser();
    CzParser(const CzParser&) = delete;
    CzParser& operator=(const CzParser&) = delete;

    void Parse(const char* fileName);
    // Where the scripts of the run's list may have been parsed ahead; the top-level file parsed
    // first is taken from there when it is ready.
    void ParseAheadWith(CzParseAhead* ahead) { m_pParseAhead = ahead; }
    // Ends the program, at the node that names it, when the file cannot be parsed from where the
    // chain of open files stands: it is already open (a cycle) or the chain is at its deepest.
    void CheckIncludable(int node, const char* fileName);
    void ParseResource(const char* resourceName);
    void DispatchStatement(int node);

    // The child of a node with the given symbol name, or 0; when required and absent, error 2.
    int FindChild(int node, const char* symbol, bool required);
    // The text of that child (valid until the next fetch), or null when absent and not required.
    const char* GetChildText(int node, const char* symbol, bool required);
    const char* NodeName(int node);
    const char* NodeText(int node);
    // Whether a child's name ends with the suffix, compared as FindChild compares (ignoring
    // case); the node must not be 0.
    bool HasChildNameEnding(int node, const char* suffix);

    // A child with its name, which lasts as long as the parse.
    struct NamedChild {
        const char* name;
        size_t length;
        int node;
        // Whether the name is the symbol of that length, compared as FindChild compares. Most
        // children differ from the symbol in length: that settles it without a call.
        bool Is(const char* symbol, size_t symbolLength) const
        {
            return length == symbolLength && SameLengthNameIs(symbol);
        }
        bool SameLengthNameIs(const char* symbol) const;
    };
    // The children of a node (not 0) in order, named; valid until another node is asked about.
    // A statement with several parts to find walks these once instead of searching for each.
    const std::vector<NamedChild>& Children(int node)
    {
        NameChildren(node);
        return m_Children;
    }

    // Reports an error of the error table, formatted with the arguments, at a node of the frame.
    void ReportError(CzParseFrame* frame, int errorNumber, int node, bool fatal, ...);
    // Prints the formatted text and ends the program with it as error 65535 at the node.
    [[noreturn]] void Error(int node, const char* format, ...);

    void ListCommands() const;
    void RegisterCommands(const CommandRow* table);
    // The corrections the usage listing prints; one table for the program, like its commands.
    static void RegisterHelpCorrections(const HelpCorrection* table) { s_HelpCorrections = table; }

    CzParseFrame* CurrentFrame() const { return m_Frames.empty() ? nullptr : m_Frames.back().get(); }
    // The script files being read, the outermost first, each as it resolves: the last is the one
    // read now, and each of the others includes the next.
    const std::vector<std::string>& OpenPaths() const { return m_OpenPaths; }
    // Asked for by every tree query: kept inline, as a call costs more than the answer.
    ParserInterface* Parser() const { return m_Frames.empty() ? nullptr : m_Frames.back()->Parser(); }

protected:
    virtual void ExecuteCommand(int node, const CommandRow& row);

    // Opens a frame, loads the grammar and parses the input (a file, or a script resource when
    // fromResource is set); returns the first node of the root symbol from searchFrom on.
    // CloseFrame ends it. A built-in script resource is parsed once per run: its text and the
    // grammar never change, so later opens share the first frame's tree.
    int OpenParse(const char* name, bool fromResource, const char* rootSymbol, int searchFrom);
    void CloseFrame();

    std::string m_GrammarName;

private:
    // Loads the grammar into a new frame and parses the input into it.
    void ParseInto(CzParseFrame* frame, const char* name, bool fromResource);
    void RunStatements(int root);
    int FindNamedChild(int node, const char* symbol, size_t length);
    void NameChildren(int node);
    void ForgetChildren() { m_ChildrenOf = nullptr; }
    // The names of the registered commands, for the suggestion made for a misspelled one.
    std::vector<std::string> CommandNames() const;

    static const HelpCorrection* s_HelpCorrections;
    std::vector<const CommandRow*> m_Rows;
    // The first row of each name, so a statement finds its command without comparing it with
    // every row before; row names are static texts.
    std::unordered_map<std::string_view, const CommandRow*> m_RowsByName;
    std::vector<std::string> m_FileNames;
    // Where each open file resolves to, so that another spelling of the same file is the same.
    std::vector<std::string> m_OpenPaths;
    std::vector<std::shared_ptr<CzParseFrame>> m_Frames;
    CzParseAhead* m_pParseAhead = nullptr;

    // The children of the node queried last, with their names: a command asks one node for many
    // symbols in a row, and every search through the runtime would walk and name them all again.
    // Trees never change once parsed; a frame opened or closed may reuse an interface's address,
    // and forgets the children. A name is the runtime's own, which lasts as long as the parse,
    // except a very long one: that is copied, as the runtime answers it from a buffer it reuses.
    ParserInterface* m_ChildrenOf = nullptr;
    int m_ChildrenNode = 0;
    std::vector<NamedChild> m_Children;
    std::deque<std::string> m_LongChildNames;
};
