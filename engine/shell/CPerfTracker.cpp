/*
 * Times frames and named spans with the performance counter and draws a text report and bars over
 * the screen. MarkFrame closes each frame: it stores the frame's ticks in a ring, derives the
 * average frame time and rate from it, empties the trace stack and formats the report from the
 * core totals and the camera position. RenderReport draws bars for the rate, the frame time and
 * each CPerfBar, then the report and each bar's label, while Showing is set and a frame length
 * exists. Hide unlinks every renderer. One static instance is reached through pThe.
 */
#include "engine/shell/CPerfTracker.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/names/CCRC32.h"
#include "engine/render/CRendResource.h"
#include "engine/render/PrimBatch.h"
#include "engine/shell/CPerfBar.h"
#include "engine/world/GmvCamera.h"
#include "engine/zel/CZelFile.h"

namespace {

__int64 Now()
{
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

CPerfTracker s_PerfTracker;

// Where the report and its bars go on the overlay, in virtual-screen pixels.
const float kLeft = 8.0f, kBarsTop = 40.0f, kLine = 12.0f, kBarLength = 200.0f, kBarHeight = 8.0f;
const float kFullFramesPerSecond = 60.0f;

} // namespace

CPerfTracker* CPerfTracker::pThe = &s_PerfTracker;
float CPerfTracker::OOPerfFreq = 1.0f / float(CPerfTracker::QueryFrequency());

__int64 CPerfTracker::QueryFrequency()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // A non-positive frequency falls back to 1, so OOPerfFreq, the seconds per tick, never comes
    // from a division by zero.
    return frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}

CPerfTracker::CPerfTracker()
    : Showing(false), FrameRing{}, FrameCursor(0), PrevMark(0), FrameCount(0), TotalSeconds(0), FramesPerSecond(0),
      AverageFrameTime(0), CoreTicks{}, CoreCount{}, AltData{-1.0f, -1.0f, -1.0f, -1.0f}, VIFStart(0), VIFTicks(0),
      VSyncStart(0), VSyncSeconds(0), TraceCount(0), Depth(0), MaxDepth(0), Report{}, ReportPos(kLeft, 8.0f, 0),
      ReportRot(0, 0, 0), LinePos(0, 0, 0)
{
    ReportRender.Attach(&ReportPos, &ReportRot, nullptr, nullptr);
    ReportRender.SetPriority(0xFFF0);
    // LineRender shares ReportRot, but its position LinePos is moved to each bar's row in
    // RenderReport.
    LineRender.Attach(&LinePos, &ReportRot, nullptr, nullptr);
    LineRender.SetPriority(0xFFF0);
}

CPerfTracker::~CPerfTracker() { Hide(); }

void CPerfTracker::AccumCore(int index, __int64 ticks)
{
    // Indices outside the core table are dropped; totals grow until ClearCore.
    if (index < 0 || index >= kCores)
        return;
    CoreTicks[index] += ticks;
    ++CoreCount[index];
}

void CPerfTracker::ClearCore()
{
    for (int i = 0; i < kCores; ++i) {
        CoreTicks[i] = 0;
        CoreCount[i] = 0;
    }
}

int CPerfTracker::BeginTrace(unsigned long nameKey)
{
    // A full table returns -1 without raising Depth, and EndTrace ignores -1, so dropped spans
    // keep the depth balanced.
    if (TraceCount >= kTraceRoom)
        return -1;
    const int entry = TraceCount++;
    ++Depth;
    if (Depth > MaxDepth)
        MaxDepth = Depth;
    // Depths are 1-based: the outermost open span records 1. Duration stays 0 until EndTrace.
    Trace[entry] = TraceEntry{nameKey, Depth, 0};
    return entry;
}

void CPerfTracker::EndTrace(int entry, __int64 ticks)
{
    if (entry < 0 || entry >= TraceCount)
        return;
    Trace[entry].Duration = ticks;
    // An extra EndTrace cannot drive the depth below zero.
    if (Depth > 0)
        --Depth;
}

void CPerfTracker::MarkVIFStart() { VIFStart = Now(); }
void CPerfTracker::MarkVIFStop() { VIFTicks = Now() - VIFStart; }
void CPerfTracker::MarkVSyncStart() { VSyncStart = Now(); }
// VSync time is kept in seconds, while VIF time stays in raw ticks.
void CPerfTracker::MarkVSyncStop() { VSyncSeconds = float(Now() - VSyncStart) * OOPerfFreq; }

void CPerfTracker::MarkFrame()
{
    for (CPerfBar* bar = CPerfBar::pRoot; bar; bar = bar->GetNext())
        bar->MarkFrame();
    const __int64 now = Now();
    // A clock started again (a new run of the game loop in the same process) reads less than the
    // last mark: that frame has no length, rather than a negative one that would upset the ring.
    const __int64 elapsed = PrevMark && now >= PrevMark ? now - PrevMark : 0;
    FrameRing[FrameCursor] = elapsed;
    // The cursor wraps, so the oldest frame is overwritten next.
    FrameCursor = (FrameCursor + 1) % kRingSize;
    PrevMark = now;
    TotalSeconds += float(elapsed) * OOPerfFreq;
    ++FrameCount;
    const PerfFigures frame = RingFigures(FrameRing, kRingSize, FrameCursor, OOPerfFreq);
    AverageFrameTime = frame.Average;
    // An average of 0.0167 s gives 60 fps. A zero average, before any frame is measured, gives 0
    // rather than infinity.
    FramesPerSecond = frame.Average > 0.0f ? 1.0f / frame.Average : 0.0f;
    // Spans are recorded per frame: entries returned by BeginTrace are valid only until the next
    // MarkFrame.
    TraceCount = 0;
    Depth = 0;
    CVector camera(0, 0, 0);
    if (GmvCamera::pThe)
        camera = GmvCamera::pThe->GetPos();
    // The number of milliseconds per tick, so core tick totals print as milliseconds.
    const float ms = OOPerfFreq * 1000.0f;
    std::snprintf(Report, sizeof Report,
                  "%#05.2ft %#05.2fd %#05.2fe %#05.2fm %#05.2fs %d %d\n%2.0ffp %1.2fms %1.2f,%1.2f,%1.2fxyz",
                  double(float(CoreTicks[0]) * ms), double(float(CoreTicks[1]) * ms), double(float(CoreTicks[2]) * ms),
                  double(float(CoreTicks[3]) * ms), double(float(CoreTicks[4]) * ms), CoreCount[3], CoreCount[4],
                  double(FramesPerSecond), double(AverageFrameTime * 1000.0f), double(camera.x), double(camera.y),
                  double(camera.z));
}

void CPerfTracker::Hide()
{
    ReportRender.Unlink();
    for (CPerfBar* bar = CPerfBar::pRoot; bar; bar = bar->GetNext())
        bar->GetRender().Unlink();
}

// A frame of the bar's full length and its filled part, as screen rectangles.
void CPerfTracker::DrawBar(float x, float y, float length, float fill, const CVector4& colour)
{
    // The fill is clamped to 0..1, so 1.4 draws a full bar and -0.2 an empty one.
    fill = fill < 0.0f ? 0.0f : fill > 1.0f ? 1.0f : fill;
    const CVector4 shades[2] = {CVector4(64, 64, 64, 255),
                                CVector4(colour.x * 255, colour.y * 255, colour.z * 255, colour.w * 255)};
    const float widths[2] = {length, length * fill};
    // The filled part lies nearer, so it sorts after the frame.
    const float depths[2] = {0.1f, 0.0f};
    for (int i = 0; i < 2; ++i) {
        // A zero-width part is skipped, so an empty fill draws only the grey frame.
        if (widths[i] <= 0.0f)
            continue;
        StartPrimitive(0);
        SetPrimitiveColor(shades[i]);
        AddPrimitiveVertex(CVector(x, y, depths[i]));
        AddPrimitiveVertex(CVector(x + widths[i], y, depths[i]));
        AddPrimitiveVertex(CVector(x + widths[i], y + kBarHeight, depths[i]));
        AddPrimitiveVertex(CVector(x, y + kBarHeight, depths[i]));
        EndPrimitive();
    }
}

void CPerfTracker::RenderReport()
{
    // The negated test also hides the overlay when the average is NaN, not only when it is zero.
    if (!Showing || !(AverageFrameTime > 0.0f)) {
        Hide();
        return;
    }
    // The font is taken for this draw only: the file that holds it may go before the next, and
    // the tracker outlives the engine heap its workspaces come from.
    CRendResource* font = CZelFile::KeptRecord<CRendResource>(CCRC32::GetCRC("TheFont"));
    ReportRender.Attach(font, 0);
    ReportRender.AttachText(Report);
    LineRender.Attach(font, 0);
    BeginPrimitives(0, 1, 0);
    SetPrimitiveStage(0, 0, 0x10, nullptr);
    SetPrimitivePriority(0xFFF00000);
    const float ms = AverageFrameTime * 1000.0f;
    // The rate is taken as a fraction of 60: 30 fps fills half the bar and mixes red and green
    // equally.
    const float fps = FramesPerSecond / kFullFramesPerSecond;
    DrawBar(kLeft, kBarsTop, kBarLength, fps, CVector4(1.0f - fps, fps, 0, 1));
    // A square-root scale: 16.7 ms fills about 4.08/15, or 0.27, and the bar is full at 225 ms.
    DrawBar(kLeft, kBarsTop + kLine, kBarLength, std::sqrt(ms) / 15.0f, CVector4(1, 1, 0, 1));
    float y = kBarsTop + 2 * kLine;
    // Bar rows start two lines below the top, under the rate and frame-time bars.
    for (CPerfBar* bar = CPerfBar::pRoot; bar; bar = bar->GetNext(), y += kLine) {
        // A non-positive value is read as 1, so the fill never divides by zero.
        const float value = bar->GetValue() > 0.0f ? bar->GetValue() : 1.0f;
        const float fill = bar->GetFigures().Average * 1000.0f * bar->GetScale() / value;
        DrawBar(kLeft, y, bar->GetLength(), fill, bar->GetColour());
    }
    EndPrimitives();
    // The text is drawn only after every bar primitive has been ended.
    ReportRender.CoreRender();
    // The row restarts so that each label sits level with its bar, 8 pixels right of the bar's
    // end.
    y = kBarsTop + 2 * kLine;
    for (CPerfBar* bar = CPerfBar::pRoot; bar; bar = bar->GetNext(), y += kLine) {
        LinePos = CVector(kLeft + bar->GetLength() + 8.0f, y, 0);
        LineRender.AttachText(bar->GetText());
        LineRender.CoreRender();
    }
    // The font is released after the draw, so the renderers hold no reference to it between
    // frames.
    ReportRender.DetachResource();
    LineRender.DetachResource();
}
