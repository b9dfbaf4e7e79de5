#pragma once

#include <string>
#include <vector>

// Where a script's syntax error is on its line, what stands there and, for the places scripts
// most often go wrong, what belongs there. Worked out from the place the parser runtime reports
// (the furthest place any rule failed) and the symbol it names, only once a parse has failed.
struct SyntaxErrorDetail {
    size_t position = 0; // offset in the input of the text found
    size_t caret = 0;    // the same, in its line
    int column = 1;      // of the caret, in characters as an editor counts them
    std::string text;    // "column N: found ..., expected ..."
};

// input: the script's bytes; position: the failure's offset; expecting: the grammar symbol the
// runtime names there (may be empty); commands: the command names scripts may use. Without
// commands (a header, not a script) the column and the text found are all that is said.
SyntaxErrorDetail DescribeSyntaxError(const std::string& input, long position, const std::string& expecting,
                                      const std::vector<std::string>& commands);

// A line of blanks with a caret under the byte at offset of lineText; tabs are kept, so that
// the caret lines up under the line however wide a tab is shown.
std::string CaretLine(const std::string& lineText, size_t offset);

// True for the first bytes of a script saved as UTF-16 (or as no text at all): a byte-order mark
// of two bytes, or a zero byte, at which the parser's text ends. Such bytes describe a syntax
// error better than the text the parser read.
bool IsWideScript(const std::string& head);
