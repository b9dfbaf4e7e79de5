/*
 * Moves a position along 0 to 1 and turns it into the morph value and tint of a render instance
 * linked at construction. Process copies ManualLERP, or integrates Velocity, Accel and the wind
 * term and then applies the loop style. ProcessState maps the result to a lerp value scaled by
 * LastFrame and to a tint blended between four keys. The render instance reads Tint through its
 * attached pointer, so writing the field is enough to recolour it.
 */
#include "engine/effects/GMeshLerper.h"

#include <math.h>

#include "engine/effects/EmitterPlacement.h"
#include "engine/effects/GWind.h"
#include "engine/object/CGameTimer.h"
#include "engine/render/CRendResource.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GMeshLerper, 0x04808000, PEER_MAY_MAKE)

GMeshLerper::GMeshLerper()
{
    if (EditableEvaluation != 0)
        return;
    // The state is computed before Link, so the first frame drawn already has a lerp value and a
    // tint.
    Current = ManualLERP;
    ProcessState();
    RenderInstance.Attach(pResource, 0);
    RenderInstance.SetViewport(static_cast<short>(Viewport));
    RenderInstance.SetCullRadius(CullRadius);
    RenderInstance.SetPriority(static_cast<unsigned short>(RendPriority));
    RenderInstance.Attach(&Position, &Rotation, &Tint, nullptr);
    RenderInstance.Attach(this);
    RenderInstance.Link();
}

GMeshLerper::~GMeshLerper()
{
    if (EditableEvaluation != 0)
        return;
    RenderInstance.Detach(this);
}

int GMeshLerper::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GEffect::SpecifyEditable(cursor);
    AddEditable(cursor, "pResource", "CRendResource *", pResource, 0x21);
    AddEditable(cursor, "LastFrame", "float", LastFrame);
    AddEditable(cursor, "CullRadius", "float", CullRadius);
    AddEditable(cursor, "RendPriority", "DWORD", RendPriority);
    AddEditable(cursor, "UseManual", "int", UseManual);
    AddEditable(cursor, "ManualLERP", "float", ManualLERP);
    AddEditable(cursor, "LoopStyle", "int", LoopStyle);
    AddEditable(cursor, "LoopPos", "float", LoopPos);
    AddEditable(cursor, "WindMin", "float", WindMin);
    AddEditable(cursor, "WindMax", "float", WindMax);
    AddEditable(cursor, "WindMinVelocity", "float", WindMinVelocity);
    AddEditable(cursor, "WindMaxVelocity", "float", WindMaxVelocity);
    AddEditable(cursor, "Velocity", "float", Velocity);
    AddEditable(cursor, "Accel", "float", Accel);
    AddEditable(cursor, "TintTime", "float", TintTime);
    AddEditable(cursor, "Red", "float", Red);
    AddEditable(cursor, "Green", "float", Green);
    AddEditable(cursor, "Blue", "float", Blue);
    AddEditable(cursor, "Alpha", "float", Alpha);
    // The 19 must match the number of AddEditable calls above.
    return count + 19;
}

// The morph value follows the position; the tint runs between the last key not past the
// position and the key after it.
void GMeshLerper::ProcessState()
{
    RenderInstance.SetLerpValue(Clamp01(Current) * GetMaxLERP());
    int key = 0;
    // There is no break, so the last qualifying key wins; if no key time is at or below Current,
    // key 0 is used. Example: times 0, 0.3, 0.6, 1 and Current 0.45 give key 1, next 2 and d =
    // 0.5.
    for (int i = 0; i < KEYS; ++i)
        if (TintTime[i] <= Current)
            key = i;
    const int next = key + 1 < KEYS ? key + 1 : KEYS - 1;
    const float span = TintTime[next] - TintTime[key];
    // At the last key next equals key, the span is zero and the tint holds that key's colour.
    const float d = span != 0.0f ? Clamp01((Current - TintTime[key]) / span) : 0.0f;
    Tint = CVector4(LerpFloat(Red[key], Red[next], d), LerpFloat(Green[key], Green[next], d),
                    LerpFloat(Blue[key], Blue[next], d), LerpFloat(Alpha[key], Alpha[next], d));
}

void GMeshLerper::SetManualLERP(float value, int useManual)
{
    ManualLERP = value;
    UseManual = useManual;
    if (UseManual)
        Current = ManualLERP;
    ProcessState();
}

float GMeshLerper::WindTerm() const
{
    if (GWind::pThe == nullptr)
        return 0.0f;
    const float w = GWind::pThe->speed;
    // When WindMin equals WindMax, these two returns take every speed, so the division below never
    // sees a zero span. Example: limits 2 and 6, velocities 0 and 0.4, and speed 3 give 0.1.
    if (w <= WindMin)
        return WindMinVelocity;
    if (w >= WindMax)
        return WindMaxVelocity;
    return LerpFloat(WindMinVelocity, WindMaxVelocity, (w - WindMin) / (WindMax - WindMin));
}

bool GMeshLerper::Process()
{
    if (UseManual) {
        Current = ManualLERP;
        ProcessState();
        return false;
    }
    // The check runs before moving, so the frame that leaves the range is still drawn with the
    // clamped value and the object goes on the next one.
    if (LoopStyle == LOOP_NONE && (Current < 0.0f || Current > 1.0f)) {
        Destroy();
        return true;
    }
    const float frameTime = CGameTimer::FrameTime();
    Velocity += frameTime * Accel;
    Current += (Velocity + WindTerm()) * frameTime;
    if (LoopStyle == LOOP_WRAP && Current >= 1.0f) {
        // A loop that starts at 1 or beyond has no length: it stays at its start.
        const float length = 1.0f - LoopPos;
        // Example: LoopPos 0.2 and Current 1.1 give 0.2 + fmod(0.1, 0.8) = 0.3.
        Current = length > 0.0f ? LoopPos + fmodf(fmodf(Current, 1.0f), length) : LoopPos;
    } else if (LoopStyle == LOOP_BOUNCE && (Current < 0.0f || Current > 1.0f)) {
        // The position is set just inside the range so the next frame does not bounce again.
        // Reversing Accel as well keeps a motion that was slowing down still slowing in the new
        // direction.
        Current = Current < 0.0f ? 0.001f : 0.999f;
        Velocity = -Velocity;
        Accel = -Accel;
    }
    ProcessState();
    return false;
}
