#include "core/heap/ZHeap.h"

#include "core/output/ZOutput.h"

namespace {
// The room Describe has for each kind. A load names a chain of files, each name up to 495
// characters, and the heap's size at its end. Both texts and the words around them go into one
// fatal error's message whole.
constexpr unsigned long TextBytes[ZHeapActivity::KindCount] = {512, 960};
static_assert(TextBytes[ZHeapActivity::Making] + TextBytes[ZHeapActivity::Loading] + 32 <= kOutputBufferSize,
              "the fatal error's message holds what the heap's texts say");

// Per thread: a renderer's worker that runs out did not run out making the main thread's record.
struct Activity {
    ZHeapActivity::Describe Describe;
    const void* Subject;
};
thread_local Activity g_Activity[ZHeapActivity::KindCount];
} // namespace

ZHeapActivity::ZHeapActivity(Describe describe, const void* subject, Kind kind)
    : m_Kind(kind), m_Outermost(g_Activity[kind].Describe == nullptr)
{
    if (m_Outermost)
        g_Activity[kind] = Activity{describe, subject};
}

ZHeapActivity::~ZHeapActivity()
{
    if (m_Outermost)
        g_Activity[m_Kind] = Activity{nullptr, nullptr};
}

void OutOfGameMemory()
{
    // The heap has nothing left to format a message in.
    static char making[TextBytes[ZHeapActivity::Making]];
    static char loading[TextBytes[ZHeapActivity::Loading]];
    char* const text[ZHeapActivity::KindCount] = {making, loading};
    for (int kind = 0; kind < ZHeapActivity::KindCount; ++kind) {
        text[kind][0] = '\0';
        if (g_Activity[kind].Describe)
            g_Activity[kind].Describe(g_Activity[kind].Subject, text[kind], TextBytes[kind]);
    }
    vbail("Out of Game Memory!!%s%s%s%s%s", *making ? " (" : "", making, *making ? ")" : "", *loading ? " " : "",
          loading);
}
