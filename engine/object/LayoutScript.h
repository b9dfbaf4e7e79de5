#pragma once
// The editor's layout save writes its objects into a script a designer writes as well: it
// changes the statements of the fields the editor changed, in place, and adds blocks for new
// objects; the rest of the script stays as it was. Only the text is read and edited here; what
// to change is the caller's.
#include <cstddef>
#include <string>
#include <vector>

struct LayoutStatement {
    enum Kind {
        LAYOUT_BLOCK,   // LayoutParams: an object of the level
        EMBEDDED_BLOCK, // EmbeddedParams: a child object, or a template
        // The type-file line saves used to begin a script with: it names a file of another
        // machine, and the converter has its types built in.
        FOREIGN_TYPE_FILE,
    };
    Kind Type;
    std::string Label;     // empty for an unlabelled LayoutParams block
    std::string ClassName; // empty for the type-file line
    size_t Begin;          // the statement's first word
    size_t End;            // past its closing brace or its last word
    size_t Body;           // past its opening brace (the type-file line: End)
    size_t LeadBegin;      // the save's "/* === label === */" heading right before it, else Begin
};

// The parameter blocks and the old type-file lines of a script in their order; whatever lies
// inside other braces, comments and quoted texts is passed over.
std::vector<LayoutStatement> FindLayoutStatements(const std::string& script);

// A field statement inside a block's braces, as written: "int Count = 4", "char *pText =
// \"a\"", "zellabel Tag", "embedded = Sign" (an unstored child), "player = 2".
struct LayoutField {
    std::string Type;   // its words, one blank between them: "unsigned long", "char *", "GFoo *"
    std::string Member; // empty where none is written
    int ArrayIndex;     // 0 where none is written
    std::string Value;  // empty where none is written; a quoted text with its quotes
    size_t Begin;       // its first word
    size_t End;         // past its last word
};

// The field statements of a parameter block, in their order; messages and comments are passed
// over.
std::vector<LayoutField> FindBlockFields(const std::string& script, const LayoutStatement& block);

// The line (from 1) the text at `at` stands on.
int LineAt(const std::string& script, size_t at);
// The lines of places given in ascending order, in one pass over the script.
std::vector<int> LinesAt(const std::string& script, const std::vector<size_t>& places);

// One change to a script's text: what lies from Begin to End becomes Text.
struct LayoutTextEdit {
    size_t Begin;
    size_t End;
    std::string Text;
};

// The script with the edits made, everything else as it was. Edits do not overlap; insertions
// at one place go in the order given.
std::string ApplyLayoutEdits(const std::string& script, std::vector<LayoutTextEdit> edits);

// The edits with the line breaks of their texts written as the script's own: CR LF where the
// script's first line ends so, else as they are.
std::vector<LayoutTextEdit> WithLineEndsOf(const std::string& script, std::vector<LayoutTextEdit> edits);

// Where the text at `at` stands once the edits are made.
size_t PlaceAfterEdits(const std::vector<LayoutTextEdit>& edits, size_t at);
// Where the text of the edit at `index` begins once the edits are made.
size_t PlaceOfEdit(const std::vector<LayoutTextEdit>& edits, size_t index);
