// The engine's fatal error: debugger output, then a message box, then exit code 3.
#include "core/output/ZOutput.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// What the engine was doing when the error came, when it can say so, on a line of its own
// after the message: the box is all a player sees, and the message alone may blame a file that
// was only loaded because of another.
void AppendPlace()
{
    const char* place = FatalPlace ? FatalPlace() : nullptr;
    if (place == nullptr || *place == '\0' || std::strstr(OutputBuffer, place) != nullptr)
        return;
    const size_t used = std::strlen(OutputBuffer);
    const bool lineEnded = used > 0 && OutputBuffer[used - 1] == '\n';
    std::snprintf(OutputBuffer + used, kOutputBufferSize - used, "%s%s", lineEnded ? "" : "\n", place);
}

} // namespace

void vbail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatOutput(format, args);
    va_end(args);
    AppendPlace();
    OutputDebugStringA(OutputBuffer);
    MessageBoxA(nullptr, OutputBuffer, "FATAL ERROR", MB_OK | MB_ICONINFORMATION);
    // No exit handlers: the error may come from inside the allocator, holding the heap's lock,
    // while the rasterizer's workers wait for that lock; the handlers would join those workers
    // and wait for ever. Nothing the handlers do is needed after a fatal error: files are
    // written whole or not at all, and what was printed only needs flushing.
    std::fflush(nullptr);
    _exit(3);
}
