// The converter's fatal error: the message goes to the debugger output and the console's error
// stream (so that a redirected log of the output still shows it), after the place it arose at
// when the program can say; the process ends with exit code 3.
#include "core/output/FatalHook.h"
#include "core/output/ZOutput.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void vbail(const char* format, ...)
{
    if (void (*before)() = BeforeFatal) {
        BeforeFatal = nullptr;
        before();
    }
    va_list args;
    va_start(args, format);
    FormatOutput(format, args);
    va_end(args);
    OutputDebugStringA(OutputBuffer);
    // What was printed before the error comes first, also when both streams go to one file.
    std::fflush(stdout);
    const char* place = FatalPlace ? FatalPlace() : nullptr;
    const char* message = OutputBuffer;
    // A message that names its place already (the script interpreter's reports do) keeps its own.
    if (place && *place && !std::strstr(OutputBuffer, place)) {
        std::fprintf(stderr, "%s : ", place);
        while (*message == '\n')
            ++message;
    }
    std::fputs(message, stderr);
    // Every message ends its line, so that the shell's prompt or the next output starts afresh.
    const size_t length = std::strlen(message);
    if (length == 0 || message[length - 1] != '\n')
        std::fputc('\n', stderr);
    std::fflush(stderr);
    std::exit(3);
}
