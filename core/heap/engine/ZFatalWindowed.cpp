// The engine's fatal error: debugger output, then a message box, then exit code 3.
#include "core/output/ZOutput.h"

#include <windows.h>

#include <cstdio>
#include <unistd.h>

void vbail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatOutput(format, args);
    va_end(args);
    OutputDebugStringA(OutputBuffer);
    MessageBoxA(nullptr, OutputBuffer, "FATAL ERROR", MB_OK | MB_ICONINFORMATION);
    // No exit handlers: the error may come from inside the allocator, holding the heap's lock,
    // while the rasterizer's workers wait for that lock; the handlers would join those workers
    // and wait for ever. Nothing the handlers do is needed after a fatal error: files are
    // written whole or not at all, and what was printed only needs flushing.
    std::fflush(nullptr);
    _exit(3);
}
