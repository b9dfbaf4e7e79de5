#pragma once
// The converter reports everything on the console: progress gated by a verbosity level on the
// output stream; warnings and errors on the error stream, each naming the script and line of
// the statement it arose at; the console form of the fatal error (vbail) ends the process with
// exit code 3.
#include "core/output/ZOutput.h"

#include <string>

// Output of a level above this is suppressed. The program entry sets it to 0.
extern int VerboseLevel;

// Prints through vprintf when level <= VerboseLevel; returns vprintf's result, else 0.
int VerbosePrintf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

class CzParseFrame;

// A statement's place kept for messages after its script is read (an element's art is read
// and checked when the output is written) without a text of its own: the script's name is kept
// once for the run, beside the line.
class NotedPlace {
public:
    // "script(line)", or empty when noted outside any statement.
    std::string Text() const;

private:
    friend class StatementPlace;
    const std::string* Name = nullptr; // the script's name, or with Line < 0 the whole place
    int Line = -1;
};

// The statement being run, as its frame and node: pushed while a command runs, so that a
// message from deep inside a reader can name the script and line that asked for it.
class StatementPlace {
public:
    StatementPlace(CzParseFrame* frame, int node);
    // A place worked out before, for work done after its script was read (writing the output).
    explicit StatementPlace(const std::string& place);
    explicit StatementPlace(const NotedPlace& place);
    ~StatementPlace();
    StatementPlace(const StatementPlace&) = delete;
    StatementPlace& operator=(const StatementPlace&) = delete;

    // "script(line)" of the innermost statement, or empty outside any.
    static std::string Current();
    // The same, to be kept.
    static NotedPlace Note();
};

// Prints "script(line) : warning : <message>" on the error stream and counts it. A warning is
// a mistake of meaning the conversion goes on past (a value of the wrong kind, a name nothing
// defines): the data it drops would otherwise go missing without a word.
void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
int WarningCount();

// Makes running out of memory the fatal error "Out of memory converting SCRIPT": the message, the
// flushed log and the removal of the unfinished output come with vbail, where the uncaught
// exception aborted without any of them.
void ReportOutOfMemoryAsFatal();
// The script that message names.
void SetScriptInProgress(const char* path);
