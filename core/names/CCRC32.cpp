/*
 * Sends name-key diagnostics to DiagFile while one is set, else drops them; LogKey writes a key
 * and its name.
 */
#include "core/names/CCRC32.h"

#include <cstdarg>

std::FILE* CCRC32::DiagFile = nullptr;

void CCRC32::DiagPrintf(const char* format, ...)
{
    if (!DiagFile)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(DiagFile, format, args);
    va_end(args);
}

void CCRC32::LogKey(unsigned long key, const char* name) { DiagPrintf("%08lX - %s\n", key, name); }
