#include "engine/effects/GDebrisField.h"

#include <math.h>

#include "core/heap/ZHeap.h"
#include "core/names/CRandom.h"
#include "engine/effects/EffectDataReport.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/PrimBatch.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GDebrisField, 0x86008000, PEER_MAY_MAKE)

namespace {

const unsigned long kUnsizedHeap = 1UL << 30;

// In [-1, 1], peaked at 0: the sum of two uniform draws.
float Triangular() { return (GlobalRandom.Rand(10.0f) + GlobalRandom.Rand(10.0f) - 10.0f) * 0.1f; }

} // namespace

GDebrisField::GDebrisField()
{
    if (EditableEvaluation != 0)
        return;
    new (&render) CRender();
    Position.z = CRenderer::GetHeightData(Position);
    Radius = Rounded ? 0.5f * fmaxf(Width, Height) : 0.5f * sqrtf(Width * Width + Height * Height);
    Populated = 0;
    units = nullptr;
}

GDebrisField::~GDebrisField()
{
    if (EditableEvaluation != 0)
        return;
    zfree(units);
    units = nullptr;
    // Leaving the own render's chain first keeps GEffect's destructor from detaching from a
    // render that is already gone.
    if (ownRender && GetOwner() == &render)
        render.Detach(this);
    render.~CRender();
}

void GDebrisField::SpawnDebris(DebrisUnit* unit)
{
    float u, v;
    do {
        u = Triangular();
        v = Triangular();
    } while (Rounded && u * u + v * v > 1.0f);
    unit->position = CVector(u * Width * 0.5f + Position.x, v * Height * 0.5f + Position.y, 0.0f);
    unit->position.z = CRenderer::GetHeightData(CVector(unit->position.x, unit->position.y, Position.z));
    unit->spawnWord = 0;
}

void* GDebrisField::AllocateUnits(unsigned long recordSize)
{
    zfree(units);
    units = nullptr;
    const unsigned long each = sizeof(DebrisUnit) + recordSize;
    // A field may take a quarter of the engine heap; a population beyond that is a mistake in
    // the level, which would otherwise end the game with the heap exhausted. It is said once,
    // and the field stays empty. A heap of no stated size (the C heap) counts as kUnsizedHeap.
    const unsigned long heap = GetHeapSize() != 0 ? GetHeapSize() : kUnsizedHeap;
    const unsigned long most = heap / 4 / each;
    if (static_cast<unsigned long>(UnitCount()) > most) {
        ReportEffectData(this,
                         "Population %d is more than the %lu units of %lu bytes a field may hold (a quarter of "
                         "the engine heap); the field stays empty",
                         Population, most, each);
        Population = 0;
    }
    const unsigned long count = static_cast<unsigned long>(UnitCount());
    units = static_cast<DebrisUnit*>(zmalloc(count * each));
    unsigned char* records = reinterpret_cast<unsigned char*>(units + count);
    for (unsigned long i = 0; i < count; ++i)
        units[i].pExtra = recordSize != 0 ? records + i * recordSize : nullptr;
    return records;
}

void GDebrisField::FieldBounds(float bounds[4]) const
{
    bounds[0] = Position.x - Width * 0.5f;
    bounds[1] = Position.y - Height * 0.5f;
    bounds[2] = Position.x + Width * 0.5f;
    bounds[3] = Position.y + Height * 0.5f;
}

void GDebrisField::Populate()
{
    AllocateUnits(0);
    for (int i = 0; i < UnitCount(); ++i)
        SpawnDebris(&units[i]);
}

void GDebrisField::Depopulate()
{
    zfree(units);
    units = nullptr;
}

void GDebrisField::SetUpOwnRender()
{
    ownRender = true;
    render.Attach(&GetPos(), &Rotation, nullptr, nullptr);
    render.Index(0);
    render.SetSelectable(GetHandle());
    render.Attach(this);
    render.SetViewport(static_cast<short>(Viewport & 0x1F));
    // Without a resource the renderer culls the instance by its position and cull radius: a
    // radius of 0 would hide every unit whenever the field's centre left the view, though
    // units nearer the camera were still in sight.
    render.SetCullRadius(Radius * kHysteresis + (BoundingBloat > 0.0f ? BoundingBloat : 0.0f));
    render.Link();
}

bool GDebrisField::Process()
{
    if (GetOwner() == nullptr)
        SetUpOwnRender();
    const float radius = BoundingBloat + (Populated ? Radius * kHysteresis : Radius);
    const int visible = IsInFrustrum(Viewport, Position, radius) ? 1 : 0;
    if (visible != Populated) {
        if (visible)
            Populate();
        else
            Depopulate();
        Populated = visible;
    }
    return false;
}

bool GDebrisField::Render()
{
    if (units == nullptr || UnitCount() == 0)
        return false;
    PushMatrix();
    BeginPrimitives(1, 1, 1);
    SetPrimitiveStage(0, 0, 0x2C12, nullptr);
    SetPrimitiveStageFloat(0, 1.0f);
    SetPrimitiveTexture(0, nullptr);
    SetPrimitivePriority(static_cast<int>(RendPriority));
    const float low[2] = {0.0f, 0.5f}, high[2] = {1.0f, 0.5f};
    for (int i = 0; i < UnitCount(); ++i) {
        const CVector& at = units[i].position;
        StartPrimitive(0);
        SetPrimitiveNormal(CVector(0.0f, 0.0f, 0.0f));
        SetPrimitiveColor(CVector4(255.0f, 255.0f, 255.0f, 128.0f));
        SetPrimitiveTexCoord(0, low);
        AddPrimitiveVertex(at);
        SetPrimitiveTexCoord(0, high);
        AddPrimitiveVertex(CVector(at.x, at.y, at.z + 1.0f));
        EndPrimitive();
    }
    EndPrimitives();
    PopMatrix();
    return false;
}

int GDebrisField::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GEffect::SpecifyEditable(cursor);
    AddEditable(cursor, "Width", "float", Width);
    AddEditable(cursor, "Height", "float", Height);
    AddEditable(cursor, "Radius", "float", Radius);
    AddEditable(cursor, "BoundingBloat", "float", BoundingBloat);
    AddEditable(cursor, "Rounded", "int", Rounded);
    AddEditable(cursor, "Population", "int", Population);
    AddEditable(cursor, "RendPriority", "DWORD", RendPriority);
    return count + 7;
}
