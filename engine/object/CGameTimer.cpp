/*
 * Keeps one game clock in static state that every instance shares. The first timer built fixes a
 * performance-counter origin and the tick length. A base offset, which SetSeconds moves, turns
 * counter readings into game seconds. Process runs once per frame: it measures the span since the
 * last call, caps a long break, and while paused lets only slip frames or slip time through before
 * adding the scaled span to tGameTime. Resume moves tPrevTime forward so the paused span never
 * reaches a frame.
 */
#include "engine/object/CGameTimer.h"

#include "core/names/CRandom.h"
#include "engine/devices/GSoundSystem.h"

IMPLEMENT_GOBJECT_FOR_PEERS(CGameTimer, 0x0080F000, PEER_NOT_ENGINE_WIDE)

__int64 CGameTimer::SysTicks;
float CGameTimer::SecsPerTick;
float CGameTimer::tBaseTime;
float CGameTimer::tPrevTime;
float CGameTimer::tGameTime;
float CGameTimer::tFrameTime;
float CGameTimer::tPauseFrameTime;
float CGameTimer::tFrameScale = 1.0f;
float CGameTimer::tPauseScale = 1.0f;
float CGameTimer::tBreakLimit = 60.0f;
float CGameTimer::tBreakTime = 60.0f;
int CGameTimer::tSlipFrames;
float CGameTimer::tSlipTime;
bool CGameTimer::bPaused;
bool CGameTimer::bReportPaused;

__int64 CGameTimer::ReadCounter()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

float CGameTimer::CounterSecondsPerTick()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1.0f / static_cast<float>(frequency.QuadPart);
}

CGameTimer::CGameTimer()
{
    if (EditableEvaluation != 0)
        return;
    bPaused = false;
    bReportPaused = false;
    // Only the first timer sets the origin and tick length; later timers keep them so SysSeconds
    // stays continuous across level loads.
    if (SysTicks == 0) {
        SecsPerTick = CounterSecondsPerTick();
        SysTicks = ReadCounter();
        tBaseTime = SysSeconds();
        // Each level load seeds the random numbers from the time since this first clock started.
        CRandomizer::BindGameClock(&SysTicks, &SecsPerTick);
    }
    tGameTime = Seconds();
}

float CGameTimer::SysSeconds() { return static_cast<float>(ReadCounter() - SysTicks) * SecsPerTick; }

float CGameTimer::Seconds() { return SysSeconds() - tBaseTime; }

void CGameTimer::SetSeconds(float seconds)
{
    tPrevTime = 0;
    tGameTime = seconds;
    tFrameTime = 0;
    tPauseFrameTime = 0;
    tBaseTime = SysSeconds();
}

// Game time between frames: the last frame's game time plus the span since it, scaled by
// tPauseScale. With tGameTime 10, tPrevTime 5, Seconds 5.5 and scale 1, the result is 10.5.
float CGameTimer::NowTime() { return (Seconds() - tPrevTime) * tPauseScale + tGameTime; }

void CGameTimer::Stall(float seconds)
{
    const float until = SysSeconds() + seconds;
    while (SysSeconds() < until) {
    }
}

void CGameTimer::Pause()
{
    bPaused = true;
    if (GSoundSystem::pThe != nullptr)
        GSoundSystem::pThe->Pause(true);
}

void CGameTimer::Resume()
{
    // A Resume with no Pause before it returns here, so tPrevTime is not moved.
    if (!bPaused)
        return;
    bPaused = false;
    bReportPaused = false;
    // The paused span is not counted as a frame.
    tPrevTime = Seconds();
    if (GSoundSystem::pThe != nullptr)
        GSoundSystem::pThe->Pause(false);
}

bool CGameTimer::Process()
{
    float now = Seconds();
    if (now < 0)
        now = 0;
    float dt = now - tPrevTime;
    tPrevTime = now;
    // A gap of tBreakLimit or more, such as a 90 s stall, counts as tBreakTime (60 s by default).
    if (dt >= tBreakLimit)
        dt = tBreakTime;

    // tPauseFrameTime takes the full span even while paused.
    tPauseFrameTime = dt * tPauseScale;
    bReportPaused = bPaused;
    if (bPaused) {
        // While paused, each slip frame passes a whole frame and reports it unpaused. With no slip
        // frames left, up to tSlipTime seconds leak through: tSlipTime 0.05 and dt 0.016 leave dt
        // at 0.016 and tSlipTime at 0.034. Once tSlipTime is 0, dt becomes 0 and game time stands
        // still.
        if (tSlipFrames > 0) {
            --tSlipFrames;
            bReportPaused = false;
        } else {
            if (tSlipTime != 0)
                bReportPaused = false;
            if (tSlipTime < dt)
                dt = tSlipTime;
            tSlipTime -= dt;
        }
    }

    tFrameTime = dt * tFrameScale;
    tGameTime += tFrameTime;
    return false;
}
