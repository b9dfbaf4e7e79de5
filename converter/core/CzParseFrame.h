#pragma once

#include "converter/core/ConsoleOutput.h"

#include <string>
#include <vector>

class ParserInterface;

// One parse in progress: the parser runtime's interface for it, the name of the file being
// read and the text of the last node or message fetched. Errors found while a frame is open
// are reported against its input (file name, line and line text).
class CzParseFrame {
public:
    CzParseFrame();
    ~CzParseFrame();
    CzParseFrame(const CzParseFrame&) = delete;
    CzParseFrame& operator=(const CzParseFrame&) = delete;

    ParserInterface* Parser() const { return m_pParser; }

    // Hands the named compiled grammar resource to the runtime; a grammar that cannot be found
    // or loaded ends the program after error 5.
    void LoadGrammar(const char* grammarResource);
    // The same, saying nothing: false when the grammar cannot be found or loaded.
    bool TryLoadGrammar(const char* grammarResource);
    // Ends a frame nobody reads any more: its interface drops the parse and input and waits,
    // grammar loaded, for the next frame of the same grammar.
    void Retire();

    // Formats and prints an error of the given number at a node (or, with node 0, at a source
    // position; -1 means no position), with a caret under the given byte of the line printed
    // when one is given. A fatal report ends the program.
    static const size_t NoCaret = static_cast<size_t>(-1);
    void Report(const char* message, int errorNumber, int node, int position, bool fatal, size_t caret = NoCaret);

    // "file(line)" of a node of this frame's input.
    std::string Place(int node) const;
    SourcePlace PlaceOf(int node) const;

    // Reports the runtime's syntax errors of the last parse, in the order of the input, each with
    // its column and what was found there; commands are the command names a script may use, to
    // suggest one for a misspelled command. Returns 0 when there were none and force is off; ends
    // the program when there were errors (or force is on) and fatal is on.
    int ErrorSummary(bool fatal, bool force, const std::vector<std::string>& commands = {});

    std::string m_FileName;
    std::string m_Text;

private:
    ParserInterface* m_pParser;
    std::string m_Grammar;                            // loaded into m_pParser; empty until a load succeeded
    mutable const std::string* m_PlaceName = nullptr; // the input's name as places show it
};
