#include "converter/core/CzParser.h"

#include "converter/core/ConsoleOutput.h"
#include "converter/core/CzParseAhead.h"
#include "converter/core/CzParseFrame.h"
#include "converter/core/ParserErrors.h"
#include "converter/core/ScriptPath.h"
#include "converter/core/ScriptResource.h"
#include "core/output/TextFormat.h"
#include "qvrn/ParserInterface.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// Real scripts nest a handful of levels; far more is a runaway chain that would exhaust the stack.
const size_t MaxIncludeDepth = 64;

// The file's canonical path, or its mapped name when it cannot be resolved (it does not exist:
// opening it reports that).
std::string ResolvedPath(const char* name)
{
    const std::string mapped = ScriptPath(name);
    char resolved[PATH_MAX];
    return realpath(mapped.c_str(), resolved) ? std::string(resolved) : mapped;
}

// Help texts are wrapped to lines of at most 79 columns, breaking at a blank from column 64 on.
void PrintWrapped(const char* text)
{
    const size_t LineEnd = 79;
    const size_t EarliestBreak = 64;
    std::string rest = text ? text : "";
    while (!rest.empty()) {
        std::string line = "    ";
        size_t used = 0;
        while (used < rest.size() && rest[used] != '\n' && line.size() < LineEnd)
            line += rest[used++];
        if (used < rest.size() && rest[used] != '\n') {
            const size_t blank = line.find_last_of(' ');
            if (blank != std::string::npos && blank >= EarliestBreak) {
                used -= line.size() - blank - 1;
                line.resize(blank);
            }
        }
        if (used < rest.size() && rest[used] == '\n')
            ++used;
        printf("%s\n", line.c_str());
        rest.erase(0, used);
    }
}

char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// The program never leaves the C locale, where letters and digits are the ASCII ones. Looked up
// here rather than through the C library or a chain of comparisons: every symbol a command asks
// for is checked character by character, a few hundred thousand times in a large level.
struct NameCharTable {
    bool IsNameChar[256] = {};
    constexpr NameCharTable()
    {
        for (int c = 0; c < 256; ++c)
            IsNameChar[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
};
constexpr NameCharTable NameChars;

// The length of a symbol the runtime's search reads as a single child name of at most 64
// characters; 0 for any other symbol.
size_t PlainNameLength(const char* symbol)
{
    const size_t MaxPathName = 64;
    // The terminating zero is no name character: the scan stops there at the latest.
    size_t length = 0;
    while (NameChars.IsNameChar[static_cast<unsigned char>(symbol[length])])
        ++length;
    return symbol[length] || length > MaxPathName ? 0 : length;
}

// Names at least this long may come from a buffer the runtime fills again for the next such
// name; every grammar's own names are far shorter.
const size_t LongNodeName = 256;

// Node names compare as the runtime's search compares them: ignoring case. A command asks for
// a couple of dozen symbols a statement, most of them absent: the lengths settle nearly all.
bool SameName(const char* nodeName, size_t nodeLength, const char* symbol, size_t length)
{
    if (nodeLength != length)
        return false;
    // Commands spell the grammar's symbols as the grammar does: an exact match is the rule.
    if (memcmp(nodeName, symbol, length) == 0)
        return true;
    for (size_t i = 0; i < length; ++i)
        if (LowerCase(nodeName[i]) != LowerCase(symbol[i]))
            return false;
    return true;
}

// Resource parses that succeeded, by grammar and resource name. The frames are only read once
// parsed, so every interpreter of the run may share them.
std::map<std::string, std::shared_ptr<CzParseFrame>>& ResourceFrames()
{
    static std::map<std::string, std::shared_ptr<CzParseFrame>> frames;
    return frames;
}

} // namespace

CzParser::CzParser() = default;

CzParser::~CzParser() = default;

int CzParser::OpenParse(const char* name, bool fromResource, const char* rootSymbol, int searchFrom)
{
    ForgetChildren();
    const std::string resourceKey = fromResource ? m_GrammarName + '\n' + name : std::string();
    if (fromResource) {
        auto cached = ResourceFrames().find(resourceKey);
        if (cached != ResourceFrames().end()) {
            VerbosePrintf(3, "Parsing\n");
            m_Frames.push_back(cached->second);
            return FindChild(searchFrom, rootSymbol, true);
        }
    }
    // A script of the run's list, opened first, may have been parsed ahead already; what the
    // parse has to report is reported here all the same.
    std::shared_ptr<CzParseFrame> parsed =
        !fromResource && m_Frames.empty() && m_pParseAhead ? m_pParseAhead->Take(name, m_GrammarName) : nullptr;
    if (parsed) {
        VerbosePrintf(3, "Parsing %s\n", name);
        m_Frames.push_back(std::move(parsed));
    } else {
        m_Frames.push_back(std::make_shared<CzParseFrame>());
        ParseInto(CurrentFrame(), name, fromResource);
    }
    CzParseFrame* frame = CurrentFrame();
    ParserInterface* parser = frame->Parser();
    if (parser->GetErrorCount() > 0)
        frame->ErrorSummary(true, true, CommandNames());
    frame->ErrorSummary(true, false);
    if (fromResource && parser->GetErrorCount() == 0)
        ResourceFrames()[resourceKey] = m_Frames.back();
    return FindChild(searchFrom, rootSymbol, true);
}

void CzParser::ParseInto(CzParseFrame* frame, const char* name, bool fromResource)
{
    frame->LoadGrammar(m_GrammarName.c_str());
    ParserInterface* parser = frame->Parser();
    if (fromResource) {
        VerbosePrintf(3, "Parsing\n");
        std::string text;
        if (!LoadResourceBytes(name, ScriptResourceType, text) || text.empty() || !parser->SetInputBuffer(text.c_str()))
            ReportError(frame, ErrFileNotFound, 0, true, name);
        frame->m_FileName.clear();
    } else {
        VerbosePrintf(3, "Parsing %s\n", name);
        RequireRegularFile(name);
        if (!parser->SetInputFile(ScriptPath(name).c_str()))
            ReportError(frame, ErrFileNotFound, 0, true, WhereLooked(name).c_str());
        frame->m_FileName = name;
    }
    parser->RunParse();
}

void CzParser::CloseFrame()
{
    ForgetChildren();
    // A frame kept for the run's later resource parses is still read; any other is done with.
    // A top-level script's is retired where the next scripts are parsed, when they are.
    std::shared_ptr<CzParseFrame>& frame = m_Frames.back();
    if (frame.use_count() == 1 && !(m_Frames.size() == 1 && m_pParseAhead && m_pParseAhead->GiveBack(frame)))
        frame->Retire();
    m_Frames.pop_back();
}

void CzParser::Parse(const char* fileName)
{
    const std::string name = fileName;
    VerbosePrintf(3, "CzParser::Parse(%s)\n", name.c_str());
    m_FileNames.push_back(name);
    m_OpenPaths.push_back(ResolvedPath(fileName));
    RunStatements(OpenParse(name.c_str(), false, "CmdFile", 0));
    m_OpenPaths.pop_back();
    m_FileNames.pop_back();
    CloseFrame();
}

void CzParser::CheckIncludable(int node, const char* fileName)
{
    if (m_OpenPaths.size() >= MaxIncludeDepth)
        Error(node, "Cannot include %s: includes nest deeper than %u files\n", fileName,
              static_cast<unsigned>(MaxIncludeDepth));
    const std::string path = ResolvedPath(fileName);
    for (const std::string& open : m_OpenPaths)
        if (open == path)
            Error(node, "Cannot include %s: it is already being read (the includes form a cycle)\n", fileName);
}

void CzParser::ParseResource(const char* resourceName)
{
    const std::string name = resourceName;
    VerbosePrintf(3, "CzParser::ParseResource(%s)\n", name.c_str());
    RunStatements(OpenParse(name.c_str(), true, "CmdFile", 0));
    CloseFrame();
}

void CzParser::RunStatements(int root)
{
    // Children are walked by sibling links: finding the n-th child costs a walk of its own.
    ParserInterface* parser = Parser();
    for (int statement = parser->GetChildNode(root, 0); statement; statement = parser->GetNextSibling(statement))
        DispatchStatement(statement);
}

void CzParser::DispatchStatement(int node)
{
    size_t length = 0;
    const char* name = Parser()->NodeNameChars(node, length);
    auto row = m_RowsByName.find(std::string_view(name, length));
    if (row == m_RowsByName.end()) {
        ReportError(CurrentFrame(), ErrUndefinedCommand, node, true);
        return;
    }
    StatementPlace place(CurrentFrame(), node);
    ExecuteCommand(node, *row->second);
}

void CzParser::ExecuteCommand(int node, const CommandRow& row)
{
    if (const char* failure = (this->*row.handler)(node))
        ReportError(CurrentFrame(), ErrNotUnderstood, node, true, failure);
}

int CzParser::FindChild(int node, const char* symbol, bool required)
{
    // Node 0 stands for the root, and anything but a plain name is a path for the runtime.
    const size_t plainLength = node > 0 ? PlainNameLength(symbol) : 0;
    const int child = plainLength ? FindNamedChild(node, symbol, plainLength) : Parser()->FindNode(symbol, node);
    if (!child && required)
        ReportError(CurrentFrame(), ErrSymbolExpected, node, true, symbol);
    return child;
}

bool CzParser::HasChildNameEnding(int node, const char* suffix)
{
    const size_t length = strlen(suffix);
    NameChildren(node);
    if (length == 0)
        return !m_Children.empty();
    // Every statement is asked, and few children end so: their last letters settle most, inline.
    const char last = LowerCase(suffix[length - 1]);
    for (const NamedChild& child : m_Children)
        if (child.length >= length && LowerCase(child.name[child.length - 1]) == last &&
            SameName(child.name + child.length - length, length, suffix, length))
            return true;
    return false;
}

int CzParser::FindNamedChild(int node, const char* symbol, size_t length)
{
    NameChildren(node);
    for (const NamedChild& child : m_Children)
        if (child.Is(symbol, length))
            return child.node;
    return 0;
}

bool CzParser::NamedChild::SameLengthNameIs(const char* symbol) const { return SameName(name, length, symbol, length); }

void CzParser::NameChildren(int node)
{
    ParserInterface* parser = Parser();
    if (m_ChildrenOf != parser || m_ChildrenNode != node) {
        m_Children.clear();
        // Nearly always empty: clearing an empty deque still walks its map.
        if (!m_LongChildNames.empty())
            m_LongChildNames.clear();
        for (int child = parser->GetChildNode(node, 0); child; child = parser->GetNextSibling(child)) {
            size_t length = 0;
            const char* name = parser->NodeNameChars(child, length);
            if (length >= LongNodeName) {
                m_LongChildNames.emplace_back(name, length);
                name = m_LongChildNames.back().c_str();
            }
            m_Children.push_back({name, length, child});
        }
        m_ChildrenOf = parser;
        m_ChildrenNode = node;
    }
}

const char* CzParser::GetChildText(int node, const char* symbol, bool required)
{
    const int child = FindChild(node, symbol, required);
    return child ? NodeText(child) : nullptr;
}

// Both copy into the frame's text, valid until the next.
const char* CzParser::NodeName(int node)
{
    std::string& text = CurrentFrame()->m_Text;
    text = Parser()->NodeNameChars(node);
    return text.c_str();
}

const char* CzParser::NodeText(int node)
{
    std::string& text = CurrentFrame()->m_Text;
    Parser()->NodeTextInto(node, text);
    return text.c_str();
}

void CzParser::ReportError(CzParseFrame* frame, int errorNumber, int node, bool fatal, ...)
{
    va_list args;
    va_start(args, fatal);
    frame->m_Text = FormatTextV(ParserErrorText(errorNumber), args);
    va_end(args);
    const std::string message = frame->m_Text;
    frame->Report(message.c_str(), errorNumber, node, node ? 0 : -1, fatal);
}

void CzParser::Error(int node, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string message = FormatTextV(format, args);
    va_end(args);
    CzParseFrame* frame = CurrentFrame();
    if (!frame)
        vbail("%s", message.c_str());
    frame->m_Text = message;
    frame->Report(message.c_str(), ErrCustom, node, node ? 0 : -1, true);
    vbail("%s", message.c_str());
}

const HelpCorrection* CzParser::s_HelpCorrections = nullptr;

void CzParser::ListCommands() const
{
    printf("Recognized commands are:\n");
    for (const CommandRow* row : m_Rows) {
        printf("\n");
        printf("%-12s", (std::string(row->name) + " ").c_str());
        printf("%s\n\n", row->synopsis);
        PrintWrapped(row->help);
        for (const HelpCorrection* correction = s_HelpCorrections; correction && correction->name; ++correction)
            if (strcmp(correction->name, row->name) == 0)
                PrintWrapped((std::string("In this converter: ") + correction->text).c_str());
    }
}

std::vector<std::string> CzParser::CommandNames() const
{
    std::vector<std::string> names;
    for (const CommandRow* row : m_Rows)
        names.emplace_back(row->name);
    return names;
}

void CzParser::RegisterCommands(const CommandRow* table)
{
    for (const CommandRow* row = table; row->name; ++row) {
        m_Rows.push_back(row);
        m_RowsByName.emplace(row->name, row);
    }
}
