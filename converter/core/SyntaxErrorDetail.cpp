#include "converter/core/SyntaxErrorDetail.h"

#include "converter/core/NearestName.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

const char ByteOrderMark[] = "\xEF\xBB\xBF";

// Longer texts found are cut: the line printed below the message shows the rest.
const size_t MaxFoundText = 32;

const char* const TypeWords[] = {"unsigned",   "long",   "int",  "id",       "float",  "DWORD",
                                 "CZelHandle", "CCRC32", "char", "embedded", "player", "zellabel"};

const char TypeList[] = "unsigned long, long, int, id, float, DWORD, CZelHandle, CCRC32, char *, embedded, player, "
                        "zellabel, or a class name and * for a pointer";

const char FileNameRule[] = "a file name holds only letters, digits and _ : \\ / . (rename the file)";

// What a token symbol of the script grammar holds, for the symbols the runtime names where a
// statement's own word fails; the whitespace and comment rules name no expectation at all.
struct SymbolMeaning {
    const char* symbol;
    const char* meaning;
};
const SymbolMeaning Meanings[] = {
    {"Number", "a number"},
    {"ScaleFactor", "a number"},
    {"numeric", "a whole number"},
    {"Value", "a value: a number or a word, without quotes"},
    {"Label", "a label: letters, digits and _"},
    {"Label2", "a label: letters, digits and _"},
    {"Word", "a label: letters, digits and _"},
    {"MemberLabel", "a member name"},
    {"Ident", "a name"},
    {"HiddenIdent", "a name"},
    {"identifier", "a name"},
    {"QuotedString", "a text in double quotes"},
    {"Text", "letters and commas"},
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';'; }

int LowerCase(char c) { return tolower(static_cast<unsigned char>(c)); }

bool SameWord(const std::string& a, const char* b)
{
    return a.size() == strlen(b) &&
           std::equal(a.begin(), a.end(), b, [](char x, char y) { return LowerCase(x) == LowerCase(y); });
}

bool HasByteOrderMark(const std::string& text, size_t at) { return text.compare(at, 3, ByteOrderMark) == 0; }

bool HasWideByteOrderMark(const std::string& text)
{
    return text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0;
}

// The text from at up to the next blank, as a message quotes it.
std::string WordAt(const std::string& input, size_t at)
{
    size_t end = at;
    while (end < input.size() && !IsBlank(input[end]))
        ++end;
    return input.substr(at, end - at);
}

std::string Quoted(const std::string& word)
{
    const std::string shown = word.size() > MaxFoundText ? word.substr(0, MaxFoundText) + "..." : word;
    return word[0] == '"' ? shown : '"' + shown + '"';
}

std::string FoundAt(const std::string& input, size_t at)
{
    if (at >= input.size())
        return "the end of the file";
    if (input[at] == '\n' || input[at] == '\r')
        return "the end of the line";
    if (HasByteOrderMark(input, at))
        return "a byte-order mark";
    const std::string word = WordAt(input, at);
    return word[0] == '"' ? "the quoted text " + Quoted(word) : Quoted(word);
}

// The first byte of each blank-separated word of the line from lineStart, up to lineEnd.
std::vector<size_t> WordStarts(const std::string& input, size_t lineStart, size_t lineEnd)
{
    std::vector<size_t> starts;
    for (size_t at = lineStart; at < lineEnd; ++at)
        if (!IsBlank(input[at]) && (at == lineStart || IsBlank(input[at - 1])))
            starts.push_back(at);
    return starts;
}

size_t LineStartOf(const std::string& input, size_t at)
{
    const size_t newline = at == 0 ? std::string::npos : input.rfind('\n', at - 1);
    return newline == std::string::npos ? 0 : newline + 1;
}

size_t TextStartOf(const std::string& input, size_t lineStart)
{
    return lineStart == 0 && HasByteOrderMark(input, 0) ? 3 : lineStart;
}

size_t LineEndOf(const std::string& input, size_t at)
{
    size_t end = std::min(input.find('\n', at), input.size());
    if (end > at && input[end - 1] == '\r')
        --end;
    return end;
}

// The offset of the innermost '{' still open at limit, skipping comments and quoted texts as
// the grammar does; npos when none is.
size_t OpenBrace(const std::string& input, size_t limit)
{
    std::vector<size_t> open;
    for (size_t at = 0; at < limit; ++at) {
        const char c = input[at];
        if (c == '/' && input.compare(at, 2, "//") == 0)
            at = std::min(input.find('\n', at), input.size());
        else if (c == '/' && input.compare(at, 2, "/*") == 0)
            at = std::min(input.find("*/", at + 2), input.size()) + 1;
        else if (c == '"') {
            while (++at < limit && input[at] != '"' && input[at] != '\n')
                at += input[at] == '\\' && input[at + 1] != '\n' ? 1 : 0;
        } else if (c == '{')
            open.push_back(at);
        else if (c == '}' && !open.empty())
            open.pop_back();
    }
    return open.empty() ? std::string::npos : open.back();
}

// The first word of the statement that opened the block of the brace at brace: of the brace's
// line, or of the line before when the brace stands first on its own.
std::string BlockCommand(const std::string& input, size_t brace)
{
    size_t lineStart = LineStartOf(input, brace);
    std::vector<size_t> words = WordStarts(input, lineStart, brace);
    while (words.empty() && lineStart > 0) {
        const size_t previous = LineStartOf(input, lineStart - 1);
        words = WordStarts(input, previous, LineEndOf(input, previous));
        lineStart = previous;
    }
    return words.empty() ? std::string() : WordAt(input, words.front());
}

bool InParameterBlock(const std::string& input, size_t at)
{
    const size_t brace = OpenBrace(input, at);
    if (brace == std::string::npos)
        return false;
    const std::string command = BlockCommand(input, brace);
    const std::string suffix = "params";
    return command.size() > suffix.size() && SameWord(command.substr(command.size() - suffix.size()), suffix.c_str());
}

// A quoted text ends on its own line, as the grammar reads it: a backslash takes the next
// character, but not a line break.
bool ClosesOnItsLine(const std::string& input, size_t quote)
{
    for (size_t at = quote + 1; at < input.size() && input[at] != '\n'; ++at) {
        if (input[at] == '"')
            return true;
        if (input[at] == '\\' && at + 1 < input.size() && input[at + 1] != '\n')
            ++at;
    }
    return false;
}

bool IsTypeWord(const std::string& word)
{
    return std::any_of(std::begin(TypeWords), std::end(TypeWords),
                       [&](const char* type) { return SameWord(word, type); });
}

// " (did you mean NAME?)" for the command nearest the word, when it is a likely slip.
std::string Suggestion(const std::string& word, const std::vector<std::string>& commands)
{
    const std::string best = NearestName(word, commands);
    return best.empty() ? std::string() : " (did you mean " + best + "?)";
}

const char* MeaningOf(const std::string& expecting)
{
    // The runtime names a symbol by its path of rule names; the last is the symbol itself.
    const std::string symbol = expecting.substr(expecting.rfind('.') + 1);
    for (const SymbolMeaning& meaning : Meanings)
        if (SameWord(symbol, meaning.symbol))
            return meaning.meaning;
    return nullptr;
}

bool IsFileNameSymbol(const std::string& expecting)
{
    const std::string symbol = expecting.substr(expecting.rfind('.') + 1);
    return symbol == "FileChar" || symbol == "FileNameText" || symbol == "FileName" || symbol == "FileName2";
}

class Describer {
public:
    Describer(const std::string& input, size_t at, const std::string& expecting,
              const std::vector<std::string>& commands)
        : m_Input(input), m_At(at), m_Expecting(expecting), m_Commands(commands), m_LineStart(LineStartOf(input, at)),
          m_TextStart(TextStartOf(input, m_LineStart)),
          m_Words(WordStarts(input, m_TextStart, LineEndOf(input, m_LineStart)))
    {
    }

    SyntaxErrorDetail Describe()
    {
        if (IsWideScript(m_Input))
            return DescribeWideText();
        size_t caret = m_At;
        // What belongs where is known of the script language alone.
        const std::string explanation = m_Commands.empty() ? std::string() : ", " + Explain(caret);
        SyntaxErrorDetail detail;
        detail.position = caret;
        detail.caret = caret - m_LineStart;
        detail.column = Column(caret);
        detail.text = "column " + std::to_string(detail.column) + ": found " + FoundAt(m_Input, caret) + explanation;
        return detail;
    }

private:
    SyntaxErrorDetail DescribeWideText() const
    {
        SyntaxErrorDetail detail;
        detail.position = m_At;
        detail.caret = m_At - m_LineStart;
        detail.column = Column(m_At);
        detail.text = "column " + std::to_string(detail.column) +
                      ": found UTF-16 text (two bytes a character), expected a script saved as UTF-8: save the "
                      "script as UTF-8 (an editor's Save As offers the encoding)";
        return detail;
    }

    // What belongs where the parse stopped; may move the caret to the word at fault.
    std::string Explain(size_t& caret) const
    {
        const char c = m_At < m_Input.size() ? m_Input[m_At] : '\n';
        if (HasByteOrderMark(m_Input, m_At))
            return "expected a statement: a byte-order mark belongs only at the very start of a script";
        if (c == '#')
            return "expected a command: comments are // or /* */ (the directives are #include, #ifdef, #elif, "
                   "#else and #endif)";
        if (c == '"' && !ClosesOnItsLine(m_Input, m_At))
            return "expected its closing quote on the same line: a quoted text ends on the line where it starts";
        if (!m_Words.empty() && SameWord(WordAt(m_Input, m_Words[0]), "#include") && m_At > m_Words[0] && c != '<')
            return ExplainInclude();
        if (IsFileNameSymbol(m_Expecting))
            return ExplainFileName(caret, c);
        if (const char* meaning = MeaningOf(m_Expecting))
            return std::string("expected ") + meaning;
        if (c == '"')
            return "expected no quoted text here: file names, labels and numbers are written without quotes";
        if (m_Expecting.size() > 2 && m_Expecting.front() == '"' && m_Expecting.back() == '"')
            return "expected " + m_Expecting;
        return ExplainWord(caret);
    }

    // The file's name as the author wrote it, quotes and all, goes between angle brackets.
    std::string ExplainInclude() const
    {
        std::string name = WordAt(m_Input, WordStartOf(m_At));
        name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
        if (name.empty() || name[0] == '#')
            name = "parts.rhi";
        return "expected \"<\": an included file is named in angle brackets, as in #include <" + name + ">";
    }

    std::string ExplainFileName(size_t& caret, char c) const
    {
        const size_t wordStart = WordStartOf(m_At);
        if (IsBlank(c) || c == '=') {
            caret = wordStart;
            return "expected a file name (with a dot and an extension, like crate.png), a modifier of the "
                   "statement or the next command";
        }
        // A dot ends no file name: what stands before it was read as a label.
        if (c == '.' && m_At > wordStart)
            return "expected a file name after the label " + Quoted(m_Input.substr(wordStart, m_At - wordStart));
        if (c == '.')
            return "expected a file name, not " + Quoted(WordAt(m_Input, wordStart)) +
                   ": a file name starts with a letter, a digit, _ or a folder (./ and ../ among them), not with a dot";
        return "expected the rest of the file name " + Quoted(WordAt(m_Input, wordStart)) + ": " + FileNameRule;
    }

    // Nothing the statement could take stands here: the word is a misspelled command, type or
    // modifier.
    std::string ExplainWord(size_t& caret) const
    {
        const size_t wordIndex = WordIndex(m_At);
        if (wordIndex <= 1 && InParameterBlock(m_Input, m_At)) {
            const std::string first = WordAt(m_Input, m_Words[0]);
            if (!IsTypeWord(first) && first != "}" && (m_Words.size() < 2 || WordAt(m_Input, m_Words[1]) != "*")) {
                caret = m_Words[0];
                return std::string("expected a type: ") + TypeList;
            }
            return std::string("expected a parameter, written TYPE NAME = VALUE, with TYPE one of ") + TypeList;
        }
        const std::string word = WordAt(m_Input, m_At);
        if (wordIndex == 0)
            return "expected a command" + Suggestion(word, m_Commands);
        return "expected a modifier of the statement or the next command";
    }

    size_t WordStartOf(size_t at) const
    {
        size_t start = at;
        while (start > m_TextStart && !IsBlank(m_Input[start - 1]))
            --start;
        return start;
    }

    // Which word of its line the one at at is (0 for the first), or npos when it is not the
    // start of a word.
    size_t WordIndex(size_t at) const
    {
        const auto word = std::find(m_Words.begin(), m_Words.end(), at);
        return word == m_Words.end() ? std::string::npos : static_cast<size_t>(word - m_Words.begin());
    }

    // Characters from the line's start, as an editor counts them: a UTF-8 sequence is one, and
    // a byte-order mark none.
    int Column(size_t at) const
    {
        int column = 1;
        for (size_t i = m_LineStart; i < at && i < m_Input.size(); ++i) {
            if (HasByteOrderMark(m_Input, i))
                i += 2;
            else if ((static_cast<unsigned char>(m_Input[i]) & 0xC0) != 0x80)
                ++column;
        }
        return column;
    }

    const std::string& m_Input;
    const size_t m_At;
    const std::string& m_Expecting;
    const std::vector<std::string>& m_Commands;
    const size_t m_LineStart;
    const size_t m_TextStart; // past the byte-order mark the first line may start with
    const std::vector<size_t> m_Words;
};

} // namespace

SyntaxErrorDetail DescribeSyntaxError(const std::string& input, long position, const std::string& expecting,
                                      const std::vector<std::string>& commands)
{
    const size_t at = position < 0 ? 0 : std::min(static_cast<size_t>(position), input.size());
    return Describer(input, at, expecting, commands).Describe();
}

std::string CaretLine(const std::string& lineText, size_t offset)
{
    std::string line;
    for (size_t i = 0; i < offset && i < lineText.size(); ++i) {
        if (HasByteOrderMark(lineText, i))
            i += 2;
        else if (lineText[i] == '\t')
            line += '\t';
        else if ((static_cast<unsigned char>(lineText[i]) & 0xC0) != 0x80)
            line += ' ';
    }
    return line + '^';
}

bool IsWideScript(const std::string& head)
{
    return HasWideByteOrderMark(head) || head.find('\0') != std::string::npos;
}
