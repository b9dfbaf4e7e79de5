// Debugger output and message boxes. There is no debugger to attach here: the output goes to a
// sink tests can capture (stderr by default), and a message box prints its caption and text.
#include <mg_win32.h>

#include <cstdio>
#include <cstring>

namespace {
MG_DEBUG_SINK g_Sink = nullptr;
void* g_SinkUser = nullptr;
// What the last debug output put on the console: a fatal error sends its text there and then to
// a message box, and on a console it is said once. A fixed buffer: a fatal error may come
// before there is a heap.
char g_LastOnConsole[2048];
} // namespace

void MgSetDebugOutputSink(MG_DEBUG_SINK sink, void* user)
{
    g_Sink = sink;
    g_SinkUser = user;
}

void WINAPI OutputDebugStringA(LPCSTR text)
{
    if (text == nullptr)
        return;
    if (g_Sink != nullptr) {
        g_Sink(text, g_SinkUser);
        return;
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
    const size_t length = std::strlen(text);
    // A text too long to keep is never taken for a repeat.
    g_LastOnConsole[0] = '\0';
    if (length < sizeof g_LastOnConsole)
        std::memcpy(g_LastOnConsole, text, length + 1);
}

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    // The text is on the console already: the box adds its caption to that line.
    if (text != nullptr && *text != '\0' && std::strcmp(g_LastOnConsole, text) == 0) {
        const bool lineEnded = text[std::strlen(text) - 1] == '\n';
        std::fprintf(stderr, "%s[%s]\n", lineEnded ? "" : " ", caption ? caption : "");
        std::fflush(stderr);
        g_LastOnConsole[0] = '\0';
        return IDOK;
    }
    std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    return IDOK;
}
