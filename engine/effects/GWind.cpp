/*
 * Moves the level's wind each frame. The constructor seeds the layers at their base intensity.
 * Process then moves each layer along its eased leg by the frame time, and Combine derives the
 * read-out fields from the sum. Both layers draw from the one global random stream, so stepping
 * layer1 before layer2 fixes which draws each gets.
 */
#include "engine/effects/GWind.h"

#include <math.h>

#include "core/names/CRandom.h"
#include "engine/object/CGameTimer.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GWind, 0x08008000, PEER_NOT_ENGINE_WIDE)

GWind* GWind::pThe = nullptr;

GWind::GWind()
{
    // A wind built while EditableEvaluation is set, or while another is in force, returns before
    // its layers are started or pThe is taken.
    if (EditableEvaluation != 0 || pThe != nullptr)
        return;
    pThe = this;
    StartLayer(layer1);
    StartLayer(layer2);
    // Only layer1's eased value and the read-outs are seeded, so wind and speed hold a value
    // before the first Process.
    layer1.current = layer1.Intensity;
    wind = layer1.Intensity;
    speed = layer1.Intensity.GetLength();
}

// Only the wind in force gives its place up: an inert second one going must not leave the
// level's wind unread while it still blows.
GWind::~GWind()
{
    if (pThe == this)
        pThe = nullptr;
}

// Elapsed equal to the period makes the first Process start a new leg at once.
void GWind::StartLayer(Layer& layer)
{
    layer.from = layer.Intensity;
    layer.to = layer.Intensity;
    layer.period = 1.0f;
    layer.elapsed = 1.0f;
    layer.exponent = 1.0f;
}

bool GWind::Process()
{
    const float t = CGameTimer::tFrameTime;
    StepLayer(layer1, t);
    StepLayer(layer2, t);
    Combine();
    return false;
}

void GWind::StepLayer(Layer& layer, float frameTime)
{
    layer.elapsed += frameTime;
    // On reaching the period the value stays at last frame's point rather than snapping to the
    // target, and the new leg starts from there.
    if (layer.elapsed >= layer.period) {
        StartLeg(layer);
        return;
    }
    // h runs from 0 to 1, shaped by the exponent. At half the period with exponent 2, h is 0.25,
    // so legs above 1 start slow and legs below 1 start fast.
    const float h = powf(layer.elapsed / layer.period, layer.exponent);
    layer.current = layer.from * (1.0f - h) + layer.to * h;
}

// The draws come in a fixed order so that a seeded level replays the same wind.
void GWind::StartLeg(Layer& layer)
{
    CRandom& random = GlobalRandom;
    layer.from = layer.current;
    layer.to = layer.Intensity;
    // Each unit draw u becomes u^e, so a larger e keeps offsets near the base: u = 0.5 with e = 2
    // gives a quarter of Variance. Z is never offset.
    const float e = (random.Rand(2.0f) - 1.0f) * layer.VarBiasRange + layer.VarBias;
    const float ox = powf(random.Rand(1.0f), e);
    const float oy = powf(random.Rand(1.0f), e);
    layer.elapsed = 0.0f;
    const float dx = layer.Variance * ox;
    layer.to.x += random.Rand(2.0f) < 1.0f ? -dx : dx;
    const float dy = layer.Variance * oy;
    layer.to.y += random.Rand(2.0f) < 1.0f ? -dy : dy;
    // A leg of no length would divide by zero in the easing.
    layer.period = (random.Rand(2.0f) - 1.0f) * layer.LERPTimeRange + layer.LERPTime;
    if (!(layer.period > 0.0f))
        layer.period = 0.001f;
    layer.exponent = (random.Rand(2.0f) - 1.0f) * layer.LERPBiasRange + layer.LERPBias;
    // The negated test also catches a NaN setting.
    if (!(layer.exponent >= 0.1f))
        layer.exponent = 0.1f;
}

void GWind::Combine()
{
    wind = layer1.current + layer2.current;
    speed = sqrtf(wind.x * wind.x + wind.y * wind.y);
    if (speed > 0.0f)
        direction = CVector(wind.x / speed, wind.y / speed, wind.z);
    else
        direction = wind;
    // Heading 0 is wind towards -Y, and wind (1, 0) gives pi/2.
    heading = atan2f(wind.x, -wind.y);
}

int GWind::SpecifyLayer(EditableInfo*& cursor, Layer& layer, const char* const names[10])
{
    float* const members[10] = {&layer.Intensity.x, &layer.Intensity.y,  &layer.Intensity.z, &layer.Variance,
                                &layer.VarBias,     &layer.VarBiasRange, &layer.LERPBias,    &layer.LERPBiasRange,
                                &layer.LERPTime,    &layer.LERPTimeRange};
    // The pointer table and the names must match position for position, so each name edits its own
    // member.
    for (int i = 0; i < 10; ++i)
        AddEditable(cursor, names[i], "float", *members[i]);
    return 10;
}

int GWind::SpecifyEditable(EditableInfo*& cursor)
{
    static const char* const names1[10] = {"Intensity.X",  "Intensity.Y", "Intensity.Z",   "Variance", "VarBias",
                                           "VarBiasRange", "LERPBias",    "LERPBiasRange", "LERPTime", "LERPTimeRange"};
    static const char* const names2[10] = {"Intensity2.X", "Intensity2.Y",  "Intensity2.Z", "Variance2",
                                           "VarBias2",     "VarBiasRange2", "LERPBias2",    "LERPBiasRange2",
                                           "LERPTime2",    "LERPTimeRange2"};
    const int count = GObject::SpecifyEditable(cursor);
    // The base class's editables come first, then layer1's and layer2's. The count returned is
    // their sum.
    return count + SpecifyLayer(cursor, layer1, names1) + SpecifyLayer(cursor, layer2, names2);
}
