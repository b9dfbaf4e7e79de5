#include "core/heap/ZHeap.h"

#include "core/output/ZOutput.h"

namespace {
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
    static char text[ZHeapActivity::KindCount][512];
    for (int kind = 0; kind < ZHeapActivity::KindCount; ++kind) {
        text[kind][0] = '\0';
        if (g_Activity[kind].Describe)
            g_Activity[kind].Describe(g_Activity[kind].Subject, text[kind], sizeof text[kind]);
    }
    const char* making = text[ZHeapActivity::Making];
    const char* loading = text[ZHeapActivity::Loading];
    vbail("Out of Game Memory!!%s%s%s%s%s", *making ? " (" : "", making, *making ? ")" : "", *loading ? " " : "",
          loading);
}
