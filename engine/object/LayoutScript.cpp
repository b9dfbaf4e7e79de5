/*
 * Reads a layout script's text the way the converter reads it: its top-level LayoutParams and
 * EmbeddedParams blocks, the one TypeInfo line naming the type file saves write, and the field
 * statements in a block's body. Every scan passes over comments and quoted text, so braces and
 * words inside them never count. A save builds its changes as edits that each replace a range of
 * the original text. ApplyLayoutEdits joins those edits in order of where they begin,
 * WithLineEndsOf gives their text the script's own line ends, and the place functions map an
 * offset of the original text onto the edited text.
 */
#include "engine/object/LayoutScript.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Used both as "not found" from find and as "to the end" in append.
const size_t kNone = std::string::npos;

// The one type-file line saves wrote, word for word.
const char kForeignTypeFile[] = "l:\\brimosdk\\include\\rhutypes.hxx";

bool IsNameChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Past the comment that starts at `at`, or `at` where none does.
size_t SkipComment(const std::string& s, size_t at)
{
    // A line comment stops at its newline without taking it, so SkipBlank then passes the newline
    // as a blank; an unclosed block comment runs to the end of the text.
    if (s.compare(at, 2, "//") == 0) {
        const size_t end = s.find('\n', at);
        return end == kNone ? s.size() : end;
    }
    if (s.compare(at, 2, "/*") == 0) {
        const size_t end = s.find("*/", at + 2);
        return end == kNone ? s.size() : end + 2;
    }
    return at;
}

// Past a quoted text as the converter reads one: a backslash takes the next character as it is,
// and a line break ends the text unclosed.
size_t SkipQuoted(const std::string& s, size_t at)
{
    // Starts past the opening quote. A text broken by a line end returns at the newline rather
    // than past it, so the scan goes on from that line. In "a\"b" the escaped quote is passed over
    // and the scan returns past the last quote.
    for (++at; at < s.size(); ++at) {
        if (s[at] == '\\' && at + 1 < s.size())
            ++at;
        else if (s[at] == '"')
            return at + 1;
        else if (s[at] == '\n')
            return at;
    }
    return s.size();
}

// Past blanks, separators and comments.
size_t SkipBlank(const std::string& s, size_t at)
{
    // A semicolon counts as a blank, so the separators between statements never start a word.
    while (at < s.size()) {
        const size_t comment = SkipComment(s, at);
        if (comment != at)
            at = comment;
        else if (isspace(static_cast<unsigned char>(s[at])) || s[at] == ';')
            ++at;
        else
            break;
    }
    return at;
}

size_t SkipName(const std::string& s, size_t at)
{
    while (at < s.size() && IsNameChar(s[at]))
        ++at;
    return at;
}

// A word of a statement: a command, a name, a number or a file name.
bool IsWordChar(const std::string& s, size_t at)
{
    const char c = s[at];
    // A word also stops where a comment begins, so "abc//x" reads as the word "abc".
    return !isspace(static_cast<unsigned char>(c)) && c != '"' && c != '{' && c != '}' && c != ';' &&
           SkipComment(s, at) == at;
}

size_t SkipWord(const std::string& s, size_t at)
{
    while (at < s.size() && IsWordChar(s, at))
        ++at;
    return at;
}

// Past the brace that closes the one at `at`; kNone when none does.
size_t MatchBrace(const std::string& s, size_t at)
{
    // `at` must point at the opening brace, so the first step makes the depth 1. Braces inside
    // comments or quotes are not counted, and the block's End is one past its closing brace.
    int depth = 0;
    while (at < s.size()) {
        const size_t comment = SkipComment(s, at);
        if (comment != at) {
            at = comment;
        } else if (s[at] == '"') {
            at = SkipQuoted(s, at);
        } else {
            if (s[at] == '{')
                ++depth;
            else if (s[at] == '}' && --depth == 0)
                return at + 1;
            ++at;
        }
    }
    return kNone;
}

bool WordIs(const std::string& s, size_t begin, size_t end, const char* word)
{
    // The lengths must match and case is ignored, so "layoutparams" counts as the word but
    // "LayoutParamsX" does not.
    return end - begin == strlen(word) && strncasecmp(s.c_str() + begin, word, end - begin) == 0;
}

// "[Label] Class [: Base] { ... }" after the block's word; a LayoutParams block may leave the
// label out, an EmbeddedParams block may not.
bool ReadBlock(const std::string& s, size_t wordEnd, LayoutStatement& block)
{
    // With one name before the brace, that name is the class and the label stays empty; with two,
    // the first is the label. "Crate GBox : GObject {" gives Label Crate and ClassName GBox; the
    // base name is read but not kept.
    size_t at = SkipBlank(s, wordEnd);
    const size_t firstEnd = SkipName(s, at);
    if (firstEnd == at)
        return false;
    const std::string first = s.substr(at, firstEnd - at);
    at = SkipBlank(s, firstEnd);
    std::string second;
    if (at < s.size() && IsNameChar(s[at])) {
        const size_t secondEnd = SkipName(s, at);
        second = s.substr(at, secondEnd - at);
        at = SkipBlank(s, secondEnd);
    }
    if (at < s.size() && s[at] == ':') {
        at = SkipBlank(s, at + 1);
        const size_t baseEnd = SkipName(s, at);
        if (baseEnd == at)
            return false;
        at = SkipBlank(s, baseEnd);
    }
    if (at >= s.size() || s[at] != '{' || (second.empty() && block.Type == LayoutStatement::EMBEDDED_BLOCK))
        return false;
    // A block whose brace is never closed gives End kNone and is not read as a block.
    block.Body = at + 1;
    block.End = MatchBrace(s, at);
    block.Label = second.empty() ? std::string() : first;
    block.ClassName = second.empty() ? first : second;
    return block.End != kNone;
}

// The heading the save writes before a top-level block, when it stands right before it.
size_t LeadOf(const std::string& s, const LayoutStatement& block)
{
    // Only a labelled block can have its heading. The walk back passes blanks, and where the exact
    // heading ends there, the lead starts at the heading, so edits running from LeadBegin take the
    // heading along with the block.
    if (block.Label.empty())
        return block.Begin;
    const std::string heading = "/* === " + block.Label + " === */";
    size_t at = block.Begin;
    while (at > 0 && isspace(static_cast<unsigned char>(s[at - 1])))
        --at;
    const bool headed = at >= heading.size() && s.compare(at - heading.size(), heading.size(), heading) == 0;
    return headed ? at - heading.size() : block.Begin;
}

bool ReadStatement(const std::string& s, size_t begin, size_t end, LayoutStatement& statement)
{
    statement.Begin = begin;
    if (WordIs(s, begin, end, "LayoutParams") || WordIs(s, begin, end, "EmbeddedParams")) {
        const bool layout = WordIs(s, begin, end, "LayoutParams");
        statement.Type = layout ? LayoutStatement::LAYOUT_BLOCK : LayoutStatement::EMBEDDED_BLOCK;
        if (!ReadBlock(s, end, statement))
            return false;
        statement.LeadBegin = LeadOf(s, statement);
        return true;
    }
    // A TypeInfo line naming any other file is no statement, and the scan passes it as plain
    // words.
    if (!WordIs(s, begin, end, "TypeInfo"))
        return false;
    const size_t file = SkipBlank(s, end);
    const size_t fileEnd = SkipWord(s, file);
    if (!WordIs(s, file, fileEnd, kForeignTypeFile))
        return false;
    // The line has no body, so Body and End both sit past the file name.
    statement.Type = LayoutStatement::FOREIGN_TYPE_FILE;
    statement.End = fileEnd;
    statement.Body = fileEnd;
    statement.LeadBegin = begin;
    return true;
}

// Past a token of a field statement: a quoted text, one of "*=[]", or a word.
size_t SkipToken(const std::string& s, size_t at)
{
    // Each of "*=[]" is a token on its own, so "x=5" splits into x, = and 5.
    if (s[at] == '"')
        return SkipQuoted(s, at);
    if (strchr("*=[]", s[at]) != nullptr)
        return at + 1;
    size_t end = at;
    while (end < s.size() && IsWordChar(s, end) && strchr("*=[]", s[end]) == nullptr)
        ++end;
    return end;
}

struct Token {
    size_t Begin;
    size_t End;
};

// The tokens of a block's body, comments and separators passed over.
std::vector<Token> BodyTokens(const std::string& s, size_t begin, size_t end)
{
    std::vector<Token> tokens;
    for (size_t at = SkipBlank(s, begin); at < end; at = SkipBlank(s, at)) {
        // Taking at least one character moves the loop past a stray brace, which SkipToken does
        // not take; the min keeps a token from running past `end`.
        const size_t next = std::min(std::max(SkipToken(s, at), at + 1), end);
        tokens.push_back({at, next});
        at = next;
    }
    return tokens;
}

// The words a field statement's type takes: two for "unsigned long", "char *" and "GFoo *".
size_t TypeWords(const std::string& s, const std::vector<Token>& tokens, size_t i)
{
    // A following "*" makes a pointer type, so "GFoo * pObj" gives the type "GFoo *".
    if (i + 1 >= tokens.size())
        return 1;
    const Token& next = tokens[i + 1];
    if (WordIs(s, next.Begin, next.End, "*") ||
        (WordIs(s, tokens[i].Begin, tokens[i].End, "unsigned") && WordIs(s, next.Begin, next.End, "long")))
        return 2;
    return 1;
}

std::string TokenText(const std::string& s, const Token& token)
{
    return s.substr(token.Begin, token.End - token.Begin);
}

// The statement whose first token is tokens[i], read into `field`; the index of the token after
// it.
size_t ReadField(const std::string& s, const std::vector<Token>& tokens, size_t i, LayoutField& field)
{
    // The type comes first, then a member name unless "=" or "[" follows, then any number of "[n]"
    // (the last one gives ArrayIndex), then "= value". "int Count[2] = 5" gives Type int, Member
    // Count, ArrayIndex 2, Value 5. End follows the last token taken.
    const size_t typeWords = TypeWords(s, tokens, i);
    field.Begin = tokens[i].Begin;
    field.Type = TokenText(s, tokens[i]);
    if (typeWords == 2)
        field.Type += " " + TokenText(s, tokens[i + 1]);
    field.ArrayIndex = 0;
    size_t at = i + typeWords;
    field.End = tokens[at - 1].End;
    const auto is = [&](size_t k, const char* word) {
        return k < tokens.size() && WordIs(s, tokens[k].Begin, tokens[k].End, word);
    };
    if (at < tokens.size() && !is(at, "=") && !is(at, "[")) {
        field.Member = TokenText(s, tokens[at]);
        field.End = tokens[at++].End;
    }
    while (is(at, "[") && at + 2 < tokens.size() && is(at + 2, "]")) {
        field.ArrayIndex = atoi(TokenText(s, tokens[at + 1]).c_str());
        field.End = tokens[at + 2].End;
        at += 3;
    }
    if (is(at, "=") && at + 1 < tokens.size()) {
        field.Value = TokenText(s, tokens[at + 1]);
        field.End = tokens[at + 1].End;
        at += 2;
    }
    return at;
}

} // namespace

std::vector<LayoutField> FindBlockFields(const std::string& s, const LayoutStatement& block)
{
    std::vector<LayoutField> fields;
    if (block.Type == LayoutStatement::FOREIGN_TYPE_FILE)
        return fields;
    // block.End - 1 is the closing brace, so the tokens stop before it.
    const std::vector<Token> tokens = BodyTokens(s, block.Body, block.End - 1);
    for (size_t i = 0; i < tokens.size();) {
        // A message prints its text at conversion; it sets no field.
        if (WordIs(s, tokens[i].Begin, tokens[i].End, "Message")) {
            // The word Message and the one token after it, its text.
            i += 2;
            continue;
        }
        LayoutField field;
        i = ReadField(s, tokens, i, field);
        fields.push_back(field);
    }
    return fields;
}

int LineAt(const std::string& s, size_t at)
{
    // Lines count from 1, and a place past the end counts every newline.
    return 1 + static_cast<int>(std::count(s.begin(), s.begin() + std::min(at, s.size()), '\n'));
}

std::vector<int> LinesAt(const std::string& s, const std::vector<size_t>& places)
{
    std::vector<int> lines;
    lines.reserve(places.size());
    // Counts in one pass, so the places are expected in ascending order. A place before one
    // already counted gets that one's line. With places {0, 10} and a newline at 5, the lines are
    // {1, 2}.
    int line = 1;
    size_t counted = 0;
    for (const size_t place : places) {
        const size_t to = std::min(std::max(place, counted), s.size());
        line += static_cast<int>(std::count(s.begin() + counted, s.begin() + to, '\n'));
        counted = to;
        lines.push_back(line);
    }
    return lines;
}

std::string ApplyLayoutEdits(const std::string& s, std::vector<LayoutTextEdit> edits)
{
    // The stable sort keeps the given order for edits that begin at the same place, so two
    // insertions there appear in that order. For "abcdef" and the single edit {1, 3, "X"}, the
    // result is "aXdef".
    std::stable_sort(edits.begin(), edits.end(),
                     [](const LayoutTextEdit& a, const LayoutTextEdit& b) { return a.Begin < b.Begin; });
    std::string edited;
    size_t from = 0;
    for (const LayoutTextEdit& edit : edits) {
        // An edit that begins inside a range already replaced copies no original text, and what
        // was already skipped is not written again.
        edited.append(s, from, std::max(edit.Begin, from) - from).append(edit.Text);
        from = std::max(from, edit.End);
    }
    return edited.append(s, from, kNone);
}

std::vector<LayoutStatement> FindLayoutStatements(const std::string& s)
{
    std::vector<LayoutStatement> found;
    int depth = 0;
    // Editors may open a script with a UTF-8 byte-order mark, which is no part of its first word.
    size_t at = s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < s.size()) {
        const size_t comment = SkipComment(s, at);
        if (comment != at) {
            at = comment;
        } else if (s[at] == '"') {
            at = SkipQuoted(s, at);
        } else if (s[at] == '{' || s[at] == '}') {
            // Depth never drops below 0, so a stray closing brace cannot hide the top-level
            // statements after it.
            depth = s[at] == '{' ? depth + 1 : std::max(depth - 1, 0);
            ++at;
        } else if (!IsWordChar(s, at)) {
            ++at;
        } else {
            const size_t end = SkipWord(s, at);
            LayoutStatement statement;
            // Only top-level words are read, and a statement that is found moves the scan past its
            // End, so its body is not scanned again and the depth stays as it was.
            if (depth == 0 && ReadStatement(s, at, end, statement)) {
                found.push_back(statement);
                at = statement.End;
            } else {
                at = end;
            }
        }
    }
    return found;
}

std::vector<LayoutTextEdit> WithLineEndsOf(const std::string& s, std::vector<LayoutTextEdit> edits)
{
    const size_t firstEnd = s.find('\n');
    // The first line alone decides the line ends: where it ends in "\r\n", every bare "\n" in the
    // edits' text gets a "\r", and a "\r\n" already there is not doubled.
    if (firstEnd == kNone || firstEnd == 0 || s[firstEnd - 1] != '\r')
        return edits;
    for (LayoutTextEdit& edit : edits) {
        std::string text;
        text.reserve(edit.Text.size() + edit.Text.size() / 16);
        for (size_t i = 0; i < edit.Text.size(); ++i) {
            if (edit.Text[i] == '\n' && (i == 0 || edit.Text[i - 1] != '\r'))
                text += '\r';
            text += edit.Text[i];
        }
        edit.Text = std::move(text);
    }
    return edits;
}

size_t PlaceAfterEdits(const std::vector<LayoutTextEdit>& edits, size_t at)
{
    // Each edit that ends at or before `at` shifts it by its change in length. The edit {2, 5,
    // "XY"} moves 10 to 9; edits that end after `at` move nothing.
    size_t place = at;
    for (const LayoutTextEdit& edit : edits)
        if (edit.End <= at)
            place = place + edit.Text.size() - (edit.End - edit.Begin);
    return place;
}

size_t PlaceOfEdit(const std::vector<LayoutTextEdit>& edits, size_t index)
{
    // Edits at one place go in the order given.
    const LayoutTextEdit& edit = edits[index];
    // Where the edit's text begins in the edited result. It counts the edits that ApplyLayoutEdits
    // places before this one: those that begin earlier, and those at the same place that come
    // earlier in the given order.
    size_t place = edit.Begin;
    for (size_t i = 0; i < edits.size(); ++i)
        if (edits[i].Begin < edit.Begin || (edits[i].Begin == edit.Begin && i < index))
            place = place + edits[i].Text.size() - (edits[i].End - edits[i].Begin);
    return place;
}
