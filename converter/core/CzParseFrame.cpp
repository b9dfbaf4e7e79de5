#include "converter/core/CzParseFrame.h"

#include "converter/core/ConsoleOutput.h"
#include "converter/core/ParserErrors.h"
#include "converter/core/ScriptPath.h"
#include "converter/core/ScriptResource.h"
#include "converter/core/SyntaxErrorDetail.h"
#include "core/output/TextFormat.h"
#include "qvrn/ParserInterface.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <ctime>
#include <vector>

namespace {

// Kept to the widths the report has always used, so one long line cannot swamp the console.
const size_t MaxReportedFileName = 259;
const size_t MaxReportedLineText = 1023;
// How much of a script is read again to tell one saved as UTF-16.
const size_t WideScriptProbe = 4096;

const char* ReportHeader()
{
    const unsigned long now = static_cast<unsigned long>(time(nullptr));
    if ((now & 0xFF) == 0xFF)
        return "\nYo big badass parsething be all messed up!\nAnd I mean fo real, too.";
    if ((now & 0x0F) == 0x0F)
        return "\nThere most definitely was an error...\n";
    return "";
}

// Interfaces of retired frames, each with its grammar loaded. A run parses every script with
// the same grammar, and loading a compiled grammar costs about as much as parsing a short
// script; setting the next input discards everything of the previous parse. Frames are made and
// retired on the thread that parses ahead too.
class IdleParsers {
public:
    void Put(const std::string& grammar, ParserInterface* parser)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Idle.push_back({grammar, parser});
    }
    ParserInterface* Take(const std::string& grammar)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (auto idle = m_Idle.begin(); idle != m_Idle.end(); ++idle) {
            if (idle->grammar == grammar) {
                ParserInterface* parser = idle->parser;
                m_Idle.erase(idle);
                return parser;
            }
        }
        return nullptr;
    }

private:
    struct Idle {
        std::string grammar;
        ParserInterface* parser;
    };
    std::vector<Idle> m_Idle;
    std::mutex m_Lock;
};

// The line of the first '{' of a script that no '}' closes, or 0: a block left open runs the
// parse to the end of the file, and the error there says nothing of where the block began.
int UnclosedBlockLine(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> open;
    int line = 1;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\n')
            ++line;
        else if (c == '/' && text.compare(at, 2, "//") == 0)
            at = std::min(text.find('\n', at), text.size()) - 1;
        else if (c == '/' && text.compare(at, 2, "/*") == 0) {
            const size_t end = std::min(text.find("*/", at + 2), text.size());
            line += static_cast<int>(std::count(text.begin() + at, text.begin() + end, '\n'));
            at = end + 1;
        } else if (c == '"') {
            // As the grammar reads it, a quoted text ends on its own line, escaped or not.
            while (++at < text.size() && text[at] != '"' && text[at] != '\n')
                at += text[at] == '\\' && at + 1 < text.size() && text[at + 1] != '\n' ? 1 : 0;
            if (at < text.size() && text[at] == '\n')
                --at;
        } else if (c == '{')
            open.push_back(line);
        else if (c == '}' && !open.empty())
            open.pop_back();
    }
    return open.empty() ? 0 : open.front();
}

// Never torn down: the program may exit while the thread that parses ahead still uses it, and
// the interfaces it holds are the process's memory, given back with it.
IdleParsers& IdleInterfaces()
{
    static IdleParsers* idle = new IdleParsers;
    return *idle;
}

} // namespace

CzParseFrame::CzParseFrame() : m_pParser(GetParserInterface())
{
    if (!m_pParser)
        vbail("Cannot create a parser interface - out of memory\n");
}

CzParseFrame::~CzParseFrame()
{
    if (m_pParser)
        ReleaseParserInterface(m_pParser);
}

void CzParseFrame::Retire()
{
    if (m_Grammar.empty() || !m_pParser->SetInputBuffer(nullptr))
        return;
    IdleInterfaces().Put(m_Grammar, m_pParser);
    m_pParser = nullptr;
}

void CzParseFrame::LoadGrammar(const char* grammarResource)
{
    if (TryLoadGrammar(grammarResource))
        return;
    Report(ParserErrorText(ErrGrammarNotLoadable), ErrGrammarNotLoadable, 0, -1, false);
    ErrorSummary(true, true);
}

bool CzParseFrame::TryLoadGrammar(const char* grammarResource)
{
    if (ParserInterface* loaded = IdleInterfaces().Take(grammarResource)) {
        ReleaseParserInterface(m_pParser);
        m_pParser = loaded;
        m_Grammar = grammarResource;
        return true;
    }
    std::string image;
    if (!LoadResourceBytes(grammarResource, GrammarResourceType, image) ||
        !m_pParser->LoadGrammarFromBuffer(image.data()))
        return false;
    m_Grammar = grammarResource;
    return true;
}

std::string CzParseFrame::Place(int node) const { return PlaceOf(node).Text(); }

SourcePlace CzParseFrame::PlaceOf(int node) const
{
    // Every element a statement makes notes its place: the input's name is asked for once, as
    // a frame reads one input from its parse on.
    if (!m_PlaceName) {
        std::string placeName = "Unknown file";
        QVString inputName = m_pParser->GetInputName();
        const char* name = inputName;
        if (name && *name)
            placeName.assign(name, std::min(strlen(name), MaxReportedFileName));
        m_PlaceName = SourcePlace::KeepScriptName(placeName);
    }
    SourcePlace place;
    place.Script = m_PlaceName;
    place.Line = m_pParser->GetLineNumber(m_pParser->GetNodeStartPos(node));
    return place;
}

void CzParseFrame::Report(const char* message, int errorNumber, int node, int position, bool fatal, size_t caret)
{
    std::string fileName = "Unknown file";
    std::string lineText;
    int line = 0;
    if (node)
        position = m_pParser->GetNodeStartPos(node);
    if (position != -1) {
        line = m_pParser->GetLineNumber(position);
        QVString inputName = m_pParser->GetInputName();
        const char* name = inputName;
        if (name && *name)
            fileName.assign(name, std::min(strlen(name), MaxReportedFileName));
        QVString text = m_pParser->GetLineText(line);
        const char* chars = text;
        if (chars)
            lineText.assign(chars, std::min(strlen(chars), MaxReportedLineText));
    }
    // With no place in this frame's input (a file that could not be opened), the statement
    // that asked for the input is where the error is.
    const std::string statement = position == -1 ? StatementPlace::Current() : std::string();
    const std::string place = statement.empty() ? FormatText("%s(%d)", fileName.c_str(), line) : statement;
    std::string report = FormatText("%s\n%s : error %04d : %s\n%s\n", ReportHeader(), place.c_str(), errorNumber,
                                    message, lineText.c_str());
    if (caret != NoCaret && position != -1)
        report += CaretLine(lineText, caret) + '\n';
    if (fatal)
        vbail("%s\nFatal Error, program terminated\n", report.c_str());
    fflush(stdout);
    fprintf(stderr, "%s", report.c_str());
}

int CzParseFrame::ErrorSummary(bool fatal, bool force, const std::vector<std::string>& commands)
{
    const int count = m_pParser->GetErrorCount();
    // The runtime lists its newest error first; a person reads a script from the top.
    std::vector<std::pair<int, int>> errors; // start position, index
    for (int i = 0; i < count; ++i) {
        if (m_pParser->GetErrorCode(i) == 0)
            continue;
        QVString startPos = m_pParser->GetErrorAttribute(i, "StartPos");
        const char* posText = startPos;
        errors.emplace_back(posText ? atoi(posText) : -1, i);
    }
    std::stable_sort(errors.begin(), errors.end(),
                     [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
    std::string input;
    if (!errors.empty()) {
        QVString text = m_pParser->GetInputText(0, 0);
        input = static_cast<const char*>(text) ? static_cast<const char*>(text) : "";
        // The runtime's text ends at a zero byte: a script saved as UTF-16 shows in its own bytes.
        std::string head;
        if (!m_FileName.empty() && ReadScriptFile(m_FileName.c_str(), head, WideScriptProbe) && IsWideScript(head))
            input = head;
    }
    for (size_t k = 0; k < errors.size(); ++k) {
        const int i = errors[k].second;
        int position = errors[k].first;
        QVString errorText = m_pParser->GetErrorText(i);
        const char* text = errorText;
        std::string message = FormatText(ParserErrorText(ErrSyntax), m_pParser->GetErrorCode(i), text ? text : "");
        size_t caret = NoCaret;
        if (position != -1) {
            QVString expecting = m_pParser->GetErrorAttribute(i, "Expecting");
            const char* symbol = expecting;
            // An error without the attribute answers its integer value, 0.
            const std::string expected = symbol && strcmp(symbol, "0") != 0 ? symbol : "";
            const SyntaxErrorDetail detail = DescribeSyntaxError(input, position, expected, commands);
            message += "\n  " + detail.text;
            position = static_cast<int>(detail.position);
            caret = detail.caret;
        }
        if (const int opened = m_FileName.empty() ? 0 : UnclosedBlockLine(ScriptPath(m_FileName.c_str())))
            message += FormatText("\n  the block opened by '{' at line %d is not closed", opened);
        // Every error is shown before the last ends the program.
        Report(message.c_str(), ErrSyntax, 0, position, k + 1 == errors.size(), caret);
    }
    if (count == 0 && !force)
        return 0;
    if (fatal || force)
        vbail("\nFatal parse error, Program Terminated\n");
    return 1;
}
