#include "TextFormat.h"

#include <cstdio>

std::string FormatTextV(const char* format, va_list args)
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
        return std::string();
    if (static_cast<size_t>(length) < sizeof buffer)
        return std::string(buffer, static_cast<size_t>(length));
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(&text[0], text.size() + 1, format, args);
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
