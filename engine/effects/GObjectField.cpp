/*
 * Keeps a debris field split in two: the first half of the units rest with one resource, and the
 * rest are mobile objects of another resource that roll along the wind while a gust lasts. Each
 * unit has an Object record holding its render instance, rotation, colour, fade and gust timer.
 * Every frame the mobile objects roll, fade once outside the field bounds and reappear on a
 * resting one, and then every unit is fog-tinted. The renders read position, angles and tint
 * through pointers.
 */
#include "engine/effects/GObjectField.h"

#include <math.h>
#include <new>

#include "core/heap/ZHeap.h"
#include "core/names/CRandom.h"
#include "engine/effects/FieldGusts.h"
#include "engine/effects/GWind.h"
#include "engine/object/CGameTimer.h"
#include "engine/render/CRendResource.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/world/GFOWManager.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GObjectField, 0x06008000, PEER_MAY_MAKE)

namespace {

float Lerp(float low, float high, float f) { return low + f * (high - low); }

CVector* Angles(DebrisUnit& unit) { return reinterpret_cast<CVector*>(unit.orientation); }

// unit.pExtra must point at this unit's Object record; Populate takes the records from
// AllocateUnits.
GObjectField::Object& RecordOf(DebrisUnit& unit) { return *static_cast<GObjectField::Object*>(unit.pExtra); }

} // namespace

GObjectField::GObjectField()
{
    if (EditableEvaluation != 0)
        return;
    objects = nullptr;
    FieldBounds(bounds);
}

GObjectField::~GObjectField()
{
    if (EditableEvaluation != 0)
        return;
    FreeObjects();
}

void GObjectField::FreeObjects()
{
    if (objects != nullptr) {
        // Every render leaves its chain before any is destroyed, and destruction runs in the
        // reverse order of construction. The block itself is released by GDebrisField::Depopulate
        // below.
        const int count = UnitCount();
        for (int i = 0; i < count; ++i)
            objects[i].render.Unlink();
        for (int i = count - 1; i >= 0; --i)
            objects[i].render.~CRender();
        // The objects share the units' block.
        objects = nullptr;
    }
    GDebrisField::Depopulate();
}

void GObjectField::SetUpRender(DebrisUnit& unit, CRendResource* resource)
{
    CRender& render = RecordOf(unit).render;
    // The render reads these pointers every frame, so later writes to the unit's position, angles
    // or tinted colour move and recolour it without touching the render. Only the low five bits of
    // Viewport are passed on.
    render.Attach(&unit.position, Angles(unit), &RecordOf(unit).tinted, nullptr);
    render.Index(0);
    render.Attach(resource, 0);
    render.SetViewport(static_cast<short>(Viewport & 0x1F));
    render.Link();
}

void GObjectField::Populate()
{
    // The previous records are unlinked and destroyed before the block is allocated again.
    FreeObjects();
    objects = static_cast<Object*>(AllocateUnits(sizeof(Object)));
    const int count = UnitCount();
    for (int i = 0; i < count; ++i) {
        new (&objects[i].render) CRender();
        SpawnDebris(&units[i]);
    }
    // Example: 7 units give 3 resting ones (indices 0 to 2, pSpawner) and 4 mobile ones (3 to 6,
    // pMobile). The mobile ones are raised by MobileRadius, the same height that Roll keeps above
    // the terrain.
    const int resting = count / 2;
    for (int i = 0; i < count; ++i) {
        DebrisUnit& unit = units[i];
        if (i < resting) {
            // Resting objects stand upright; only their turn about Z is random.
            unit.orientation[0] = 0.0f;
            unit.orientation[1] = 0.0f;
            SetUpRender(unit, pSpawner);
        } else {
            unit.position.z += MobileRadius;
            SetUpRender(unit, pMobile);
        }
    }
}

void GObjectField::Depopulate() { FreeObjects(); }

void GObjectField::SpawnDebris(DebrisUnit* unit)
{
    GDebrisField::SpawnDebris(unit);
    Object& object = RecordOf(*unit);
    for (float& angle : unit->orientation)
        angle = GlobalRandom.Rand(100.0f);
    object.rotation.SetEuler_XYZS(NullVector, *Angles(*unit));
    // The weight is drawn between MinWeight and MaxWeight, and mobility is what remains of 1.
    // Example: MinWeight 0.2, MaxWeight 0.6 and a draw of 50 give weight 0.4 and mobility 0.6.
    object.mobility = 1.0f - (MinWeight + GlobalRandom.Rand(100.0f) * 0.01f * (MaxWeight - MinWeight));
    // One fraction e serves all four channels, so the colour lies on the line from MinColor to
    // MaxColor, with each 0 to 255 component scaled to 0 to 1.
    const float e = GlobalRandom.Rand(100.0f) * 0.01f;
    const float toUnit = 1.0f / 255.0f;
    object.colour = CVector4(Lerp(MinColor[0], MaxColor[0], e) * toUnit, Lerp(MinColor[1], MaxColor[1], e) * toUnit,
                             Lerp(MinColor[2], MaxColor[2], e) * toUnit, Lerp(MinColor[3], MaxColor[3], e) * toUnit);
    object.tinted = object.colour;
    object.baseAlpha = object.colour.w;
    object.fade = 1.0f;
    object.gustTime = 0.0f;
}

bool GObjectField::Process()
{
    GDebrisField::Process();
    if (units == nullptr)
        return false;
    float wx, wy;
    FieldWind(wx, wy);
    float dx = 0.0f, dy = 0.0f, heading = 0.0f;
    if (GWind::pThe != nullptr) {
        dx = GWind::pThe->direction.x;
        dy = GWind::pThe->direction.y;
        heading = GWind::pThe->heading;
    }
    const float t = CGameTimer::FrameTime();
    const int resting = UnitCount() / 2;
    // With fewer than two objects there is no resting one to come back at: nothing moves.
    if (resting > 0) {
        // Gusts start first, then the mobile objects roll, then they fade from their rolled
        // positions; the tint below covers every unit, resting ones included, after its alpha has
        // been set.
        StartGusts(resting, t, GustStrength(wx, wy));
        for (int i = resting; i < UnitCount(); ++i)
            Roll(units[i], t, heading, dx, dy);
        for (int i = resting; i < UnitCount(); ++i)
            FadeOut(resting, units[i], t);
    }
    for (int i = 0; i < UnitCount(); ++i)
        Tint(units[i]);
    return false;
}

void GObjectField::StartGusts(int resting, float t, float strength)
{
    // gustCarry is handed to GustsDue every frame, and at most resting gusts start in one frame.
    const int due = GustsDue(UnitCount(), strength, t, gustCarry);
    for (int i = 0; i < resting && i < due; ++i) {
        Object& object = objects[PickMember(resting, resting)];
        const float T = GlobalRandom.Rand(5.0f);
        // A running gust is only lengthened, never cut short by a shorter draw.
        if (object.gustTime <= 0.0f || object.gustTime < T)
            object.gustTime = T;
    }
}

void GObjectField::Roll(DebrisUnit& unit, float t, float heading, float dx, float dy)
{
    Object& object = RecordOf(unit);
    const float g = object.gustTime;
    if (g <= 0.0f)
        return;
    // The gust factor stays full while gustTime is 2 or more and then falls linearly, for example
    // to 0.5 at g = 1.
    const float roll = MobileRadius * t * object.mobility * fminf(g * 0.5f, 1.0f) * 6.25f;
    // Turn the wind onto the Y axis, roll about X, and turn back: the object rolls about the
    // horizontal axis across the wind.
    CMatrix step;
    step.SetEuler_XYZS(NullVector, CVector(0.0f, 0.0f, -heading));
    object.rotation *= step;
    step.SetEuler_XYZS(NullVector, CVector(roll, 0.0f, heading));
    object.rotation *= step;
    unit.position.x += roll * MobileRadius * dx;
    unit.position.y += roll * MobileRadius * dy;
    // The height is read again after the move, so the object stays MobileRadius above the terrain
    // beneath it.
    unit.position.z = CRenderer::GetHeightData(unit.position) + MobileRadius;
    CVector ignored;
    object.rotation.GetEuler(0, ignored, *Angles(unit));
    object.gustTime = fmaxf(g - t, 0.0f);
}

void GObjectField::FadeOut(int resting, DebrisUnit& unit, float t)
{
    Object& object = RecordOf(unit);
    // A fade that began when the object left the bounds runs on even if it rolls back inside.
    // Example: FadeRate 0.5 takes fade from 1 to 0 in two time units.
    if (object.fade < 1.0f || OutsideBounds(bounds, unit.position)) {
        object.fade -= t * FadeRate;
        if (object.fade <= 0.0f) {
            // A faded object reappears above a random resting object, fully shown and with no
            // gust.
            const DebrisUnit& rest = units[PickMember(0, resting)];
            object.fade = 1.0f;
            unit.position = CVector(rest.position.x, rest.position.y, rest.position.z + MobileRadius);
            object.gustTime = 0.0f;
        }
    }
    object.colour.w = object.baseAlpha * object.fade;
}

void GObjectField::Tint(DebrisUnit& unit)
{
    Object& object = RecordOf(unit);
    CVector4 fog(1.0f, 1.0f, 1.0f, 1.0f);
    if (GFOWManager::pThe != nullptr) {
        float rate = 100.0f;
        GFOWManager::pThe->TintFOW(0.0f, fog, &unit.position, nullptr, &rate);
    }
    object.tinted =
        CVector4(object.colour.x * fog.x, object.colour.y * fog.y, object.colour.z * fog.z, object.colour.w * fog.w);
}

bool GObjectField::Render()
{
    // The objects draw through their own render instances.
    PushMatrix();
    PopMatrix();
    return false;
}

int GObjectField::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GDebrisField::SpecifyEditable(cursor);
    AddEditable(cursor, "MinWeight", "float", MinWeight);
    AddEditable(cursor, "MaxWeight", "float", MaxWeight);
    AddEditable(cursor, "MobileRadius", "float", MobileRadius);
    AddEditable(cursor, "FadeRate", "float", FadeRate);
    AddEditable(cursor, "pMobile", "CRendResource *", pMobile, 0x21);
    AddEditable(cursor, "pSpawner", "CRendResource *", pSpawner, 0x21);
    AddEditable(cursor, "MinColor.Red", "float", MinColor[0]);
    AddEditable(cursor, "MinColor.Green", "float", MinColor[1]);
    AddEditable(cursor, "MinColor.Blue", "float", MinColor[2]);
    AddEditable(cursor, "MinColor.Alpha", "float", MinColor[3]);
    AddEditable(cursor, "MaxColor.Red", "float", MaxColor[0]);
    AddEditable(cursor, "MaxColor.Green", "float", MaxColor[1]);
    AddEditable(cursor, "MaxColor.Blue", "float", MaxColor[2]);
    AddEditable(cursor, "MaxColor.Alpha", "float", MaxColor[3]);
    return count + 14;
}
