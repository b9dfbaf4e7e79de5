/*
 * Keeps the single shared input state in a file-local object, with helpers to reset the
 * controller, restore the axis settings and scale raw axis readings. MgState is the only accessor,
 * and its first call restores the axis settings. MgClearState wipes everything except the pad
 * generation, which it carries over and advances. MgConnectToWindow installs the window's input
 * hooks once.
 */
#include "InputState.h"

#include <cstring>

#include <mg_window.h>

namespace {
MgInputState g_State;
bool g_Connected;
} // namespace

MgInputState& MgState()
{
    // The axes start with DirectInput's settings, before anything cleared the state.
    static const bool axesSet = (MgResetAxes(), true);
    (void)axesSet;
    return g_State;
}

void MgClearPad()
{
    std::memset(&g_State.Pad, 0, sizeof g_State.Pad);
    // A zeroed hat would read as pointing up; all ones is the centred value.
    for (DWORD& pov : g_State.Pad.rgdwPOV)
        pov = 0xFFFFFFFFu;
}

void MgResetAxes()
{
    for (MgAxisProperties& axis : g_State.Axes)
        axis = MgAxisProperties{0, 65535, 0, 10000};
}

LONG MgScaleAxis(int axis, int raw)
{
    const MgAxisProperties& p = g_State.Axes[axis];
    // The two divisors map both ends to ±1. Example with default settings: raw 16384 gives a
    // reading of about 0.500015 and an `out` of the same value, so 32767.5 + 0.500015 × 32767.5 =
    // 49151.75, which rounds to 49152.
    const double reading = raw < 0 ? raw / 32768.0 : raw / 32767.0;
    const double magnitude = (reading < 0 ? -reading : reading) * 10000.0;
    double out = 0.0; // the share of the way from the centre to the end
    if (magnitude >= double(p.Saturation))
        out = 1.0;
    else if (magnitude > double(p.DeadZone))
        out = (magnitude - p.DeadZone) / (double(p.Saturation) - p.DeadZone);
    const double centre = (double(p.Min) + double(p.Max)) / 2.0;
    const double half = (double(p.Max) - double(p.Min)) / 2.0;
    const double value = centre + (reading < 0 ? -out : out) * half;
    // Rounds half away from zero on both sides of the centre.
    return LONG(value < 0 ? value - 0.5 : value + 0.5);
}

void MgClearState()
{
    DWORD generation = g_State.PadGeneration;
    // The generation is saved before the wipe so that the count survives it and still advances.
    std::memset(&g_State, 0, sizeof g_State);
    g_State.PadGeneration = generation + 1;
    MgClearPad();
    MgResetAxes();
}

void MgConnectToWindow()
{
    if (g_Connected)
        return;
    g_Connected = true;
    MgSetInputHooks(MgInputPumpTurn, MgSdlInputEvent, nullptr);
}
