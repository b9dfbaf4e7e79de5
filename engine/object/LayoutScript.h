#pragma once
// The editor's layout save writes its objects into a script a designer writes as well: each
// parameter block it writes takes the place of the script's block of the same label, and the
// rest of the script (blocks it does not write, templates, comments, other commands) stays as it
// was, in its order. Only the text is handled here; which blocks the save owns is the caller's.
#include <cstddef>
#include <functional>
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
    size_t LeadBegin;      // the save's "/* === label === */" heading right before it, else Begin
};

// The parameter blocks and the old type-file lines of a script in their order; whatever lies
// inside other braces, comments and quoted texts is passed over.
std::vector<LayoutStatement> FindLayoutStatements(const std::string& script);

// The old script with the written blocks (the text of one save, its blocks found by
// FindLayoutStatements) merged in: a block of the old script whose label a written block
// has is replaced by it; else a block `owned` says the save rewrites is dropped with its
// heading (its object is gone); every other statement stays. The type-file line goes. A new
// child comes with its parent; the other written blocks no old block stood for follow at the
// end, in their order, with the save's headings.
std::string MergeLayoutScript(const std::string& old, const std::vector<LayoutStatement>& oldStatements,
                              const std::string& written, const std::vector<LayoutStatement>& writtenStatements,
                              const std::function<bool(const LayoutStatement&)>& owned);
