/*
 * Fills a rectangle, or the ellipse inside it, with particles from one particle system that the
 * field owns. While Populated, Process emits a wind-scaled number of particles each frame at
 * random points. Each point is lifted by a height band, plus the ground height unless IgnoreGround
 * is set. When populated again, Populate pre-simulates the time the field went unseen, capped by
 * CycleTime. After depopulation the system is kept until its last particle is gone. Fields with a
 * wake effect are chained in a static list from pFirstWake.
 */
#include "engine/effects/GEmitterField.h"

#include <math.h>

#include "core/names/CRandom.h"
#include "engine/effects/FieldGusts.h"
#include "engine/effects/GParticleSystem.h"
#include "engine/effects/GWind.h"
#include "engine/object/CFillData.h"
#include "engine/object/CGameTimer.h"
#include "engine/render/CRenderer.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GEmitterField, 0x06008001, PEER_MAY_MAKE)

GEmitterField* GEmitterField::pFirstWake = nullptr;

GEmitterField::GEmitterField()
{
    if (EditableEvaluation != 0)
        return;
    system = nullptr;
    nextWake = prevWake = nullptr;
    // Without a particle system record the field has nothing to emit, so it removes itself.
    if (pParticleSystem == nullptr) {
        Destroy();
        return;
    }
    if (Density != 0.0f)
        Frequency = Height * Width * Density;
    // The -10 makes the first Populate pre-simulate min(CycleTime, game time + 10).
    lastSeen = -10.0f;
    CycleTime = kCycleTime;
    // A field without extent spawns on its centre line instead of dividing by zero.
    invHalfWidth = Width != 0.0f ? 2.0f / Width : 0.0f;
    invHalfHeight = Height != 0.0f ? 2.0f / Height : 0.0f;
    // Only fields with a wake effect join the list, and they go at its head.
    if (pWakeEffectRest != nullptr || pWakeEffectMobile != nullptr) {
        nextWake = pFirstWake;
        if (pFirstWake != nullptr)
            pFirstWake->prevWake = this;
        pFirstWake = this;
    }
}

GEmitterField::~GEmitterField()
{
    if (EditableEvaluation != 0)
        return;
    if (pFirstWake == this)
        pFirstWake = nextWake;
    if (prevWake != nullptr)
        prevWake->nextWake = nextWake;
    if (nextWake != nullptr)
        nextWake->prevWake = prevWake;
    nextWake = prevWake = nullptr;
}

int GEmitterField::DueOver(float dt)
{
    float strength = 1.0f;
    if (!IgnoreWind) {
        float wx, wy;
        FieldWind(wx, wy);
        strength = sqrtf(wx * wx + wy * wy);
    }
    // Wind speed scales the rate: Frequency 100, dt 0.02 and wind (3,4) ask for 100 × 0.02 × 5 =
    // 10. CarriedCount returns the whole count from that, using emitCarry.
    return CarriedCount(dt * Frequency * strength, emitCarry);
}

bool GEmitterField::Process()
{
    GDebrisField::Process();
    if (system == nullptr)
        return false;
    if (Populated) {
        lastSeen = CGameTimer::GameTime();
        const int due = DueOver(CGameTimer::FrameTime());
        if (due != 0)
            EmitBatch(due);
    } else if (system->GetNumParticles() < 1) {
        system->Destroy();
        system = nullptr;
    }
    return false;
}

void GEmitterField::CreateSystem()
{
    GObject* created = Create(pParticleSystem);
    if (created == nullptr)
        return;
    // The record may name any class; only a particle system can take the field's particles.
    if (!created->IsDerivedFromClassId(GParticleSystem::ClassId)) {
        created->Destroy();
        return;
    }
    system = static_cast<GParticleSystem*>(created);
}

// The field's units are never spawned: its particles come from EmitBatch.
void GEmitterField::Populate()
{
    if (system == nullptr)
        CreateSystem();
    if (system == nullptr)
        return;
    system->BudgetChannel = kBudgetChannel;
    system->SetPos(Position);
    system->SetBoundingBloat(Radius * 1.2f);
    system->OwnRender.SetCullRadius(Radius * 1.2f);
    // The system spawns only what the field hands it.
    system->EmitOnlyWhenFed();
    PreSimulate();
}

void GEmitterField::PreSimulate()
{
    // A field unseen for 30 with CycleTime 8 has eight units simulated, in steps of kPreStep.
    float left = fminf(CycleTime, CGameTimer::GameTime() - lastSeen);
    while (left > 0.0f && system != nullptr) {
        const float step = fminf(left, kPreStep);
        system->PreProcess = step;
        const int due = DueOver(step);
        left -= step;
        if (due != 0)
            EmitBatch(due);
        // A true result ends the catch-up and leaves system null.
        if (system->Process())
            system = nullptr;
    }
}

void GEmitterField::Depopulate() {}

bool GEmitterField::ShelveHeight(float& z) const
{
    // A mode of 0 or below ignores a shelf, 1 drops the particle, and any other positive mode
    // clamps z. For example, HighShelf 50 in mode 2 moves z from 60 to 50. High is applied before
    // low, so a clamped z can still meet the low shelf.
    if (HighShelfMode > 0 && z > HighShelf) {
        if (HighShelfMode == 1)
            return false;
        z = HighShelf;
    }
    if (LowShelfMode > 0 && z < LowShelf) {
        if (LowShelfMode == 1)
            return false;
        z = LowShelf;
    }
    return true;
}

void GEmitterField::EmitBatch(int count)
{
    // A rejected point still uses up one of count, so fewer particles than asked may come out.
    for (int i = 0; i < count && system != nullptr; ++i) {
        float x, y;
        do {
            x = GlobalRandom.Rand(Width) - Width * 0.5f;
            y = GlobalRandom.Rand(Height) - Height * 0.5f;
        } while (Rounded && (x * invHalfWidth) * (x * invHalfWidth) + (y * invHalfHeight) * (y * invHalfHeight) > 1.0f);
        const float X = Position.x + x, Y = Position.y + y;
        float z = HeightOffsetMin +
                  (GlobalRandom.Rand(10.0f) + GlobalRandom.Rand(10.0f)) * 0.05f * (HeightOffsetMax - HeightOffsetMin);
        if (!IgnoreGround)
            z += CRenderer::GetHeightData(CVector(X, Y, z));
        if (!ShelveHeight(z))
            continue;
        CMatrix at;
        at.SetIdentity();
        at.m[12] = X;
        at.m[13] = Y;
        // HeightOffsetPost is added after the shelves, so it can lift a particle past them.
        at.m[14] = z + HeightOffsetPost;
        system->ForceSpawn(1, at, at, 1.0f, 0.0f);
    }
}

int GEmitterField::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GDebrisField::SpecifyEditable(cursor);
    AddEditable(cursor, "pParticleSystem", "CEmbeddedFillData*", pParticleSystem, 0x21);
    AddEditable(cursor, "Frequency", "float", Frequency);
    AddEditable(cursor, "Density", "float", Density);
    AddEditable(cursor, "HeightOffsetMin", "float", HeightOffsetMin);
    AddEditable(cursor, "HeightOffsetPost", "float", HeightOffsetPost);
    AddEditable(cursor, "HeightOffsetMax", "float", HeightOffsetMax);
    AddEditable(cursor, "IgnoreWind", "int", IgnoreWind);
    AddEditable(cursor, "HighShelf", "float", HighShelf);
    AddEditable(cursor, "HighShelfMode", "int", HighShelfMode);
    AddEditable(cursor, "LowShelf", "float", LowShelf);
    AddEditable(cursor, "LowShelfMode", "int", LowShelfMode);
    AddEditable(cursor, "IgnoreGround", "int", IgnoreGround);
    AddEditable(cursor, "CycleTime", "float", CycleTime);
    AddEditable(cursor, "pWakeEffectRest", "ParticleDef*", pWakeEffectRest, 0x21);
    AddEditable(cursor, "pWakeEffectMobile", "ParticleDef*", pWakeEffectMobile, 0x21);
    return count + 15;
}
