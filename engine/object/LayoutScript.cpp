#include "engine/object/LayoutScript.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

namespace {

const size_t kNone = std::string::npos;

// The one type-file line saves wrote, word for word.
const char kForeignTypeFile[] = "l:\\brimosdk\\include\\rhutypes.hxx";

bool IsNameChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Past the comment that starts at `at`, or `at` where none does.
size_t SkipComment(const std::string& s, size_t at)
{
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
    return end - begin == strlen(word) && strncasecmp(s.c_str() + begin, word, end - begin) == 0;
}

// "[Label] Class [: Base] { ... }" after the block's word; a LayoutParams block may leave the
// label out, an EmbeddedParams block may not.
bool ReadBlock(const std::string& s, size_t wordEnd, LayoutStatement& block)
{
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
    block.End = MatchBrace(s, at);
    block.Label = second.empty() ? std::string() : first;
    block.ClassName = second.empty() ? first : second;
    return block.End != kNone;
}

// The heading the save writes before a top-level block, when it stands right before it.
size_t LeadOf(const std::string& s, const LayoutStatement& block)
{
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
    if (!WordIs(s, begin, end, "TypeInfo"))
        return false;
    const size_t file = SkipBlank(s, end);
    const size_t fileEnd = SkipWord(s, file);
    if (!WordIs(s, file, fileEnd, kForeignTypeFile))
        return false;
    statement.Type = LayoutStatement::FOREIGN_TYPE_FILE;
    statement.End = fileEnd;
    statement.LeadBegin = begin;
    return true;
}

// Where the blank run before `at` starts, not before `from`.
size_t BlankBefore(const std::string& s, size_t from, size_t at)
{
    while (at > from && isspace(static_cast<unsigned char>(s[at - 1])))
        --at;
    return at;
}

// The save writes an object's children right before it: those the script holds no block of
// come with it when it takes its old place.
void AppendNewChildren(std::string& merged, const std::string& written, const std::vector<LayoutStatement>& blocks,
                       size_t parent, const std::vector<bool>& hasOld, std::vector<bool>& placed)
{
    if (blocks[parent].Type != LayoutStatement::LAYOUT_BLOCK)
        return;
    size_t child = parent;
    while (child > 0 && blocks[child - 1].Type == LayoutStatement::EMBEDDED_BLOCK)
        --child;
    for (; child < parent; ++child)
        if (!hasOld[child] && !placed[child]) {
            merged.append(written, blocks[child].Begin, blocks[child].End - blocks[child].Begin).append("\n\n");
            placed[child] = true;
        }
}

} // namespace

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
            depth = s[at] == '{' ? depth + 1 : std::max(depth - 1, 0);
            ++at;
        } else if (!IsWordChar(s, at)) {
            ++at;
        } else {
            const size_t end = SkipWord(s, at);
            LayoutStatement statement;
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

std::string MergeLayoutScript(const std::string& old, const std::vector<LayoutStatement>& oldStatements,
                              const std::string& written, const std::vector<LayoutStatement>& writtenStatements,
                              const std::function<bool(const LayoutStatement&)>& owned)
{
    std::unordered_map<std::string, size_t> writtenAt;
    for (size_t i = 0; i < writtenStatements.size(); ++i)
        writtenAt.emplace(writtenStatements[i].Label, i);
    std::vector<bool> hasOld(writtenStatements.size(), false);
    for (const LayoutStatement& statement : oldStatements) {
        const auto match = writtenAt.find(statement.Label);
        if (!statement.Label.empty() && match != writtenAt.end())
            hasOld[match->second] = true;
    }
    std::vector<bool> placed(writtenStatements.size(), false);

    std::string merged;
    size_t from = 0;
    for (const LayoutStatement& statement : oldStatements) {
        const auto match = statement.Label.empty() ? writtenAt.end() : writtenAt.find(statement.Label);
        if (match != writtenAt.end() && !placed[match->second]) {
            merged.append(old, from, statement.Begin - from);
            AppendNewChildren(merged, written, writtenStatements, match->second, hasOld, placed);
            const LayoutStatement& block = writtenStatements[match->second];
            merged.append(written, block.Begin, block.End - block.Begin);
            placed[match->second] = true;
        } else if (statement.Type == LayoutStatement::FOREIGN_TYPE_FILE ||
                   (match == writtenAt.end() && owned(statement))) {
            merged.append(old, from, BlankBefore(old, from, statement.LeadBegin) - from);
        } else {
            // A second block of a label already placed (the other branch of an #ifdef) stays.
            merged.append(old, from, statement.End - from);
        }
        from = statement.End;
    }
    merged.append(old, from, kNone);

    // The new blocks after the script's last line, each with the save's heading.
    if (std::find(placed.begin(), placed.end(), false) == placed.end())
        return merged;
    merged.erase(BlankBefore(merged, 0, merged.size()));
    if (!merged.empty())
        merged += '\n';
    for (size_t i = 0; i < writtenStatements.size(); ++i)
        if (!placed[i])
            merged.append("\n\n").append(written, writtenStatements[i].LeadBegin,
                                         writtenStatements[i].End - writtenStatements[i].LeadBegin);
    return merged + '\n';
}
