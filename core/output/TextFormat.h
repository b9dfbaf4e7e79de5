// printf-style formatting into a string as long as the text needs.
#pragma once

#include <cstdarg>
#include <string>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);
// The same, onto the end of `text`, for callers that put a line together in a buffer they keep.
void AppendTextV(std::string& text, const char* format, va_list args);
