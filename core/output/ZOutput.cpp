/*
 * Debug output goes through one fixed buffer, which FormatOutput and _puts overwrite and cut to
 * size; _puts passes it on to the debugger. Both hook pointers stay null until a program sets
 * them.
 */
#include "core/output/ZOutput.h"
#include "core/output/FatalHook.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

char OutputBuffer[kOutputBufferSize];

const char* (*FatalPlace)() = nullptr;

void (*BeforeFatal)() = nullptr;

void FormatOutput(const char* format, va_list args) { std::vsnprintf(OutputBuffer, sizeof OutputBuffer, format, args); }

int _puts(const char* text)
{
    std::snprintf(OutputBuffer, sizeof OutputBuffer, "%s\n", text ? text : "");
    OutputDebugStringA(OutputBuffer);
    return 1;
}

int _printf(const char*, ...) { return 0; }

int _vprintf(const char*, va_list) { return 0; }

void JumpToDebugger() {}
