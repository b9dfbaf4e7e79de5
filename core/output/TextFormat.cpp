#include "TextFormat.h"

#include <cstdio>

void AppendTextV(std::string& text, const char* format, va_list args)
{
    // Nearly every text is short: it is formatted once, into a buffer on the stack, and only a
    // longer one a second time into its string. The first pass consumes the argument list, so it
    // runs over a copy.
    char buffer[256];
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (length <= 0)
        return;
    if (static_cast<size_t>(length) < sizeof buffer) {
        text.append(buffer, static_cast<size_t>(length));
        return;
    }
    const size_t start = text.size();
    text.resize(start + static_cast<size_t>(length));
    std::vsnprintf(&text[start], static_cast<size_t>(length) + 1, format, args);
}

std::string FormatTextV(const char* format, va_list args)
{
    std::string text;
    AppendTextV(text, format, args);
    return text;
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}
