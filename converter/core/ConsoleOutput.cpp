#include "converter/core/ConsoleOutput.h"

#include "converter/core/CzParseFrame.h"
#include "core/names/CCRC32.h"
#include "core/output/TextFormat.h"

#include <mg_win32.h>
#include <windows.h>

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>
#include <new>
#include <set>
#include <string>

int VerboseLevel = 1;
bool VerboseTimestamps = false;

namespace {
// Set before the memory runs out, so the report itself allocates nothing.
std::string ScriptInProgress;

void OutOfMemory() { vbail("\nOut of memory converting %s\n", ScriptInProgress.c_str()); }

// The converter runs without a debugger: what goes to the debugger output (the fatal
// message among it) is on the console already, and must not show there a second time.
void DropDebugOutput(const char*, void*) {}

struct QuietDebugOutput {
    QuietDebugOutput() { MgSetDebugOutputSink(DropDebugOutput, nullptr); }
} quietDebugOutput;

struct OpenStatement {
    CzParseFrame* frame;
    int node;
    // Without a frame, the place given; with one, the node's place once asked for: a statement
    // makes several elements, each noting it, and the line is counted for the first alone.
    SourcePlace place;
    bool placeKnown;
};

// The statements open now are the first `depth` entries; those past it keep their room, so
// that the place of every element written is noted without a string of its own each time.
struct OpenStatementStack {
    std::vector<OpenStatement> entries;
    size_t depth = 0;

    OpenStatement& Push(CzParseFrame* frame, int node)
    {
        if (depth == entries.size())
            entries.emplace_back();
        OpenStatement& top = entries[depth++];
        top.frame = frame;
        top.node = node;
        top.place.Script = nullptr;
        top.place.Line = 0;
        top.place.Given = nullptr;
        top.placeKnown = frame == nullptr;
        return top;
    }
    void Pop() { --depth; }
    OpenStatement* Top() { return depth ? &entries[depth - 1] : nullptr; }
};

OpenStatementStack& OpenStatements()
{
    static OpenStatementStack statements;
    return statements;
}

int g_Warnings = 0;

// The place is worked out only when a message needs it: the runtime counts lines on request.
const char* FatalStatementPlace()
{
    static std::string place;
    place = StatementPlace::Current();
    return place.c_str();
}

struct FatalPlaceHook {
    FatalPlaceHook() { FatalPlace = FatalStatementPlace; }
} fatalPlaceHook;
} // namespace

std::string SourcePlace::Text() const
{
    return Script ? *Script + '(' + std::to_string(Line) + ')' : Given ? *Given : std::string();
}

const std::string* SourcePlace::KeepScriptName(const std::string& name)
{
    static std::set<std::string> names;
    return &*names.insert(name).first;
}

StatementPlace::StatementPlace(CzParseFrame* frame, int node) { OpenStatements().Push(frame, node); }

StatementPlace::StatementPlace(const std::string& place)
{
    OpenStatements().Push(nullptr, 0).place.Given = SourcePlace::KeepScriptName(place);
}

StatementPlace::StatementPlace(const SourcePlace& place)
{
    SourcePlace& top = OpenStatements().Push(nullptr, 0).place;
    top.Script = place.Script;
    top.Line = place.Line;
    top.Given = place.Given;
}

StatementPlace::~StatementPlace() { OpenStatements().Pop(); }

std::string StatementPlace::Current() { return OpenStatements().Top() ? CurrentPlace().Text() : std::string(); }

SourcePlace StatementPlace::CurrentPlace()
{
    OpenStatement* statement = OpenStatements().Top();
    if (!statement)
        return SourcePlace();
    if (!statement->placeKnown) {
        statement->place = statement->frame->PlaceOf(statement->node);
        statement->placeKnown = true;
    }
    return statement->place;
}

void Warning(const char* format, ...)
{
    // A level may warn tens of thousands of times: the line is put together in a buffer the
    // thread keeps, the message formatted straight into it, and written in one piece as the
    // formatted print would write it (each part up to its first zero byte).
    thread_local std::string line;
    line.clear();
    const SourcePlace place = StatementPlace::CurrentPlace();
    if (place.Script) {
        line.append(place.Script->c_str());
        char number[16];
        const std::to_chars_result written = std::to_chars(number, number + sizeof number, place.Line);
        line += '(';
        line.append(number, written.ptr);
        line += ')';
    } else if (place.Given) {
        line.append(place.Given->c_str());
    }
    if (place.Script || (place.Given && !place.Given->empty()))
        line += " : ";
    line += "warning : ";
    const size_t message = line.size();
    va_list args;
    va_start(args, format);
    AppendTextV(line, format, args);
    va_end(args);
    line.resize(message + strnlen(line.data() + message, line.size() - message));
    line += '\n';
    fflush(stdout);
    fwrite(line.data(), 1, line.size(), stderr);
    ++g_Warnings;
}

int WarningCount() { return g_Warnings; }

void PrintTimestamp()
{
    // Read once, on first use, from whichever thread gets there first.
    struct Clock {
        LARGE_INTEGER start, frequency;
        Clock()
        {
            QueryPerformanceFrequency(&frequency);
            QueryPerformanceCounter(&start);
        }
    };
    static const Clock clock;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const double seconds =
        static_cast<double>(now.QuadPart - clock.start.QuadPart) / static_cast<double>(clock.frequency.QuadPart);
    printf("%3.4f: ", seconds);
    CCRC32::DiagPrintf("Timestamp: %3.4f\n", seconds);
}

int VerbosePrintf(int level, const char* format, ...)
{
    if (level > VerboseLevel)
        return 0;
    if (VerboseTimestamps)
        PrintTimestamp();
    va_list args;
    va_start(args, format);
    const int written = vprintf(format, args);
    va_end(args);
    return written;
}

std::string WriteErrorText(int error)
{
    if (error == 0)
        error = EIO;
    std::string text = strerror(error);
    if (error == EFBIG)
        text += ": the file-size limit (ulimit -f) is reached";
    return text;
}

void ReportOutOfMemoryAsFatal() { std::set_new_handler(OutOfMemory); }

void SetScriptInProgress(const char* path) { ScriptInProgress = path ? path : ""; }
