#pragma once
// The converter reports everything on the console: progress gated by a verbosity level on the
// output stream; warnings and errors on the error stream, each naming the script and line of
// the statement it arose at; the console form of the fatal error (vbail) ends the process with
// exit code 3.
#include "core/output/ZOutput.h"

#include <string>

// Output of a level above this is suppressed. The program entry sets it to 0.
extern int VerboseLevel;

// Prints through vprintf when level <= VerboseLevel; returns vprintf's result, else 0. With
// VerboseTimestamps on, what it prints is preceded by PrintTimestamp's prefix.
int VerbosePrintf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Off: the program never turns it on. A developer timing a conversion sets it to see where the
// time goes, on the console and in the name-key diagnostic stream.
extern bool VerboseTimestamps;

// The seconds since its first use, as "%3.4f: " on the console and "Timestamp: %3.4f\n" in the
// name-key diagnostic stream (when one is open).
void PrintTimestamp();

class CzParseFrame;

// Where a statement stands: its script and line, made into "script(line)" only for a message;
// nearly every element notes the place that made it, and few are ever named. A place may also
// be given as text.
struct SourcePlace {
    const std::string* Script = nullptr; // the script's name, kept for the run
    int Line = 0;
    // The place as text, when no script is named (kept for the run too): nearly every element
    // holds a place, and hardly any of them a given one.
    const std::string* Given = nullptr;

    std::string Text() const;
    // The one copy of a script's name, or of a place given as text, that places refer to.
    static const std::string* KeepScriptName(const std::string& name);
};

// The statement being run, as its frame and node: pushed while a command runs, so that a
// message from deep inside a reader can name the script and line that asked for it.
class StatementPlace {
public:
    StatementPlace(CzParseFrame* frame, int node);
    // A place worked out before, for work done after its script was read (writing the output).
    explicit StatementPlace(const std::string& place);
    explicit StatementPlace(const SourcePlace& place);
    ~StatementPlace();
    StatementPlace(const StatementPlace&) = delete;
    StatementPlace& operator=(const StatementPlace&) = delete;

    // "script(line)" of the innermost statement, or empty outside any.
    static std::string Current();
    static SourcePlace CurrentPlace();
};

// Prints "script(line) : warning : <message>" on the error stream and counts it. A warning is
// a mistake of meaning the conversion goes on past (a value of the wrong kind, a name nothing
// defines): the data it drops would otherwise go missing without a word.
void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
int WarningCount();

// Why a write failed, in words, from the system's error number: a full disk says so; a file
// past the process's size limit is named as that limit (the system's text says only that the
// file is too large).
std::string WriteErrorText(int error);

// Makes running out of memory the fatal error "Out of memory converting SCRIPT": the message, the
// flushed log and the removal of the unfinished output come with vbail, where the uncaught
// exception aborted without any of them.
void ReportOutOfMemoryAsFatal();
// The script that message names.
void SetScriptInProgress(const char* path);
