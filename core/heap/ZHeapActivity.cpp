#include "core/heap/ZHeap.h"

#include "core/output/ZOutput.h"

namespace {
// Per thread: a renderer's worker that runs out did not run out making the main thread's record.
struct Activity {
    ZHeapActivity::Describe Describe;
    const void* Subject;
};
thread_local Activity g_Activity;
} // namespace

ZHeapActivity::ZHeapActivity(Describe describe, const void* subject) : m_Outermost(g_Activity.Describe == nullptr)
{
    if (m_Outermost)
        g_Activity = Activity{describe, subject};
}

ZHeapActivity::~ZHeapActivity()
{
    if (m_Outermost)
        g_Activity = Activity{nullptr, nullptr};
}

void OutOfGameMemory()
{
    // The heap has nothing left to format a message in.
    static char text[512];
    if (!g_Activity.Describe)
        vbail("Out of Game Memory!!");
    g_Activity.Describe(g_Activity.Subject, text, sizeof text);
    vbail("Out of Game Memory!! (%s)", text);
}
