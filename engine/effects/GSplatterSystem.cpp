/*
 * Runs a splatter effect on a fixed 1/30 s step. Each Process call banks frame time, then each
 * step moves every particle ballistically, drops the released ones from the array, emits new ones
 * from the current emitter stage and advances the stage clock. Particles come from a shared pool
 * and are counted on their budget channel and in a global total; ForceSpawn, Release and the
 * destructor each change both counts together. Colliding particles are tested against the terrain
 * height and, on contact, leave landing objects and then bounce or die. Render draws camera-facing
 * quads, or one mesh per particle.
 */
#include "engine/effects/GSplatterSystem.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <algorithm>

#include "core/heap/ZHeap.h"
#include "core/names/CRandom.h"
#include "engine/effects/EffectBudgetTables.h"
#include "engine/effects/EffectModifiers.h"
#include "engine/effects/EffectRandom.h"
#include "engine/effects/EmitterPlacement.h"
#include "engine/effects/GDynaDecal.h"
#include "engine/effects/GEffectBudget.h"
#include "engine/effects/GParticleSystem.h"
#include "engine/effects/ParticleDrawing.h"
#include "engine/effects/ParticlePool.h"
#include "engine/object/CFillData.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/GPhysical.h"
#include "engine/render/CRendResource.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/PrimBatch.h"
#include "engine/world/GFOWManager.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GSplatterSystem, 0x08808000, PEER_MAY_MAKE)
IMPLEMENT_GOBJECT_FOR_PEERS(GSplatterSystemNoSave, 0x04808000, PEER_MAY_MAKE)

void* const GSplatterSystem::kCollidingMark = reinterpret_cast<void*>(1);

namespace {

// One fixed step, 1/30 s. Every particle's age and the stage clock advance by exactly this much
// per loop in Process.
const float kStep = 0.033333335f;
// Sentinel meaning "not started yet". Process replaces it with zero on its first call, so the
// first frame begins from an empty accumulator.
const float kLowestFloat = -3.4028235e38f;
// A frame longer than this (a stall, or a clock gone wrong) runs no more steps than this; the
// rest of its time is dropped rather than spent in one frame.
const int kMaxStepsPerFrame = 60;

// Red, green and blue by one random; alpha is the lower colour's.
CVector4 DrawColour(const rhu::ParticleDef& def)
{
    const CVector4 low = ToVector4(def.MinColor), high = ToVector4(def.MaxColor);
    // A single random for all three channels keeps the colour on the straight line between the two
    // ends.
    const float r = EffectRandom();
    return CVector4(LerpFloat(low.x, high.x, r), LerpFloat(low.y, high.y, r), LerpFloat(low.z, high.z, r), low.w);
}

// The previous position lives in the end-damping words, which a splatter particle has no use
// for: the landing needs the last movement.
CVector& PreviousPosition(ParticleStub* p) { return p->EndDamp; }
const CVector& PreviousPosition(const ParticleStub* p) { return p->EndDamp; }

} // namespace

GSplatterSystem::GSplatterSystem()
{
    // When EditableEvaluation is non-zero the constructor does nothing, and the destructor returns
    // on the same test, so ActiveSystems is raised and lowered only as a pair.
    if (EditableEvaluation != 0)
        return;
    ++GParticleSystem::ActiveSystems;
    // Zero means unset; the default cull radius is 10.
    if (BoundingBloat == 0.0f)
        BoundingBloat = 10.0f;
    // Clamped here, before any use as an index into ChannelParticleCount.
    BudgetChannel = ClampBudgetChannel(BudgetChannel);
    pResource = nullptr;
    StepAccumulator = kLowestFloat;
    PrepareEmitter();
    // The current world transform is baked into Position and Rotation before the parent is
    // dropped, so the system starts where it would have been. PrepareEmitter has already run
    // above.
    if (SpawnEjected) {
        const CMatrix world = ComputeWorldMatrix();
        world.GetEuler(CMatrix::XYZ, Position, Rotation);
        ParentAttach = 0;
        Ejected = 1;
        SetParent(nullptr);
        SetUpOwnRender();
    }
}

GSplatterSystem::~GSplatterSystem()
{
    if (EditableEvaluation != 0)
        return;
    // Every live particle was counted on the channel and globally when it spawned. Both counts are
    // taken back before the particles return to the pool.
    ChannelParticleCount[BudgetChannel] -= Count;
    GParticleSystem::ActiveParticles -= Count;
    --GParticleSystem::ActiveSystems;
    for (int i = 0; i < Count; ++i)
        ParticlePoolGive(ppParticles[i]);
    Count = 0;
    zfree(ppParticles);
    ppParticles = nullptr;
    RenderInstance.Detach(this);
}

int GSplatterSystem::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GPosRot::SpecifyEditable(cursor);
    AddEditable(cursor, "Viewport", "int", Viewport);
    AddEditable(cursor, "pEmitter", "EmitterDef *", pEmitter, 0x21);
    AddEditable(cursor, "pEmitOverride", "EmitterDef *", pEmitOverride, 0x21);
    AddEditable(cursor, "BoundingBloat", "float", BoundingBloat);
    AddEditable(cursor, "ParentAttach", "DWORD", ParentAttach);
    AddEditable(cursor, "UseMeshes", "int", UseMeshes);
    AddEditable(cursor, "CollidePhaseShift", "int", CollidePhaseShift);
    AddEditable(cursor, "AutoAttach", "int", AutoAttach);
    AddEditable(cursor, "SelfRender", "int", SelfRender);
    AddEditable(cursor, "SpawnEjected", "int", SpawnEjected);
    AddEditable(cursor, "SelfOrient", "int", SelfOrient);
    AddEditable(cursor, "pResource", "CRendResource *", pResource, 0x21);
    AddEditable(cursor, "RendPriority", "DWORD", RendPriority);
    AddEditable(cursor, "SoundID", "DWORD", SoundID);
    AddEditable(cursor, "FOWMode", "float", FOWMode);
    static const char* const decals[LANDING_CHOICES] = {"pDecal1", "pDecal2", "pDecal3", "pDecal4", "pDecal5"};
    static const char* const effects[LANDING_CHOICES] = {"pEffect1", "pEffect2", "pEffect3", "pEffect4", "pEffect5"};
    for (int i = 0; i < LANDING_CHOICES; ++i)
        AddEditable(cursor, decals[i], "CEmbeddedFillData *", pDecal[i], 0x21);
    for (int i = 0; i < LANDING_CHOICES; ++i)
        AddEditable(cursor, effects[i], "CEmbeddedFillData *", pEffect[i], 0x21);
    AddEditable(cursor, "DecalFrequency", "float", DecalFrequency);
    AddEditable(cursor, "DecalAccum", "float", DecalAccum);
    AddEditable(cursor, "BudgetChannel", "int", BudgetChannel);
    // The returned count must match the entries added above. That is 15 single fields, five
    // decals, five effects and three more, so 28; adding a field means raising it.
    return count + 28;
}

void GSplatterSystem::StartStage(const rhu::EmitterDef* stage, bool fromEnd)
{
    Lifespan = RangeValue(stage->Lifespan);
    // fromEnd carries on from where the previous stage's aperture blend ended, so a chained stage
    // starts without a jump. The first stage instead samples its own ranges for both ends.
    if (fromEnd) {
        InnerStart = InnerEnd;
        OuterStart = OuterEnd;
    } else {
        InnerStart = InnerEnd = RangeValue(stage->ArpetureIn);
        OuterStart = OuterEnd = RangeValue(stage->ArpetureEx);
    }
    // With a following stage, the end values are sampled from it, so the aperture blends towards
    // them over this stage's Lifespan. Without one the end values stay as set above.
    if (const rhu::EmitterDef* next = stage->pNextDef) {
        InnerEnd = RangeValue(next->ArpetureIn);
        OuterEnd = RangeValue(next->ArpetureEx);
    }
}

void GSplatterSystem::PrepareEmitter()
{
    Countdown = 0.0f;
    // Countdown is cleared even without an emitter.
    if (pEmitter == nullptr)
        return;
    Age = 0.0f;
    StartStage(pEmitter, false);
}

void GSplatterSystem::Splatter_SpawnHelper(ParticleStub* p, rhu::ParticleDef* def)
{
    SetDef(p, def);
    p->Lifespan = RangeValue(def->Lifespan);
    p->InvLifespan = Reciprocal(p->Lifespan);
    p->Age = 0.0f;
    // Clears any colliding mark; ForceSpawn and Land set it again after this call where they want
    // it.
    p->pExtra = nullptr;
    p->StartColor = DrawColour(*def);
    p->StartScale = RangeValue(def->Scale);
    // End colour and scale come from the next definition, so blending by age heads towards it.
    // With none, start and end are equal and the particle holds steady.
    if (def->pNextDef) {
        p->EndColor = DrawColour(*def->pNextDef);
        p->EndScale = RangeValue(def->pNextDef->Scale);
    } else {
        p->EndColor = p->StartColor;
        p->EndScale = p->StartScale;
    }
    const CVector minDamp = ToVector(def->MinDamp), maxDamp = ToVector(def->MaxDamp);
    // StartDamp serves as the spin rate: StepParticle adds StartDamp times the step to StartOrient
    // on every step.
    p->StartDamp = maxDamp + (maxDamp - minDamp) * EffectRandom();
    const CVector minSpin = ToVector(def->MinSpin), maxSpin = ToVector(def->MaxSpin);
    p->StartOrient = maxSpin + (maxSpin - minSpin) * EffectRandom();
}

void GSplatterSystem::Release(ParticleStub* particle)
{
    // Undoes one particle's share of the counts that ForceSpawn added.
    --ChannelParticleCount[BudgetChannel];
    --GParticleSystem::ActiveParticles;
    ParticlePoolGive(particle);
}

void GSplatterSystem::Grow(int total) { GrowParticleArray(ppParticles, Capacity, Count, total); }

void GSplatterSystem::ForceSpawn(int count, const CMatrix& previous, const CMatrix& current, float previousWeight,
                                 float s)
{
    const rhu::EmitterDef* stage = pEmitter;
    // Nothing spawns for a count below one, for a missing stage, or for a stage with no particle
    // definition.
    if (count < 1 || stage == nullptr || stage->pParticle == nullptr)
        return;
    // The budget may cut the request; the array grows only to the reduced figure.
    count = GEffectBudget::SplatterSpawnCount(count, BudgetChannel);
    Grow(Count + count);
    const rhu::EmitterDef* next = stage->pNextDef;
    CVector vector, ellipse;
    StageShape(*stage, s, vector, ellipse);
    const CMatrix frame = EmissionFrame(vector);
    // s is the stage's progress, 0 to 1, and blends the inner and outer aperture radii.
    const float inner = LerpFloat(InnerStart, InnerEnd, s), outer = LerpFloat(OuterStart, OuterEnd, s);
    for (int i = 0; i < count; ++i) {
        ParticleStub* particle = ParticlePoolTake();
        Splatter_SpawnHelper(particle, stage->pParticle);
        // Speed is sampled per particle, blended towards the next stage's velocity range by s.
        const float speed = StageValue(stage->Velocity, next ? &next->Velocity : nullptr, s);
        const EmitterPlacement place = PlaceParticle(frame, inner, outer, ellipse, previous, current, previousWeight);
        // The previous position is set too, so the first landing test measures a real movement
        // rather than whatever the reused words held.
        particle->Position = PreviousPosition(particle) = place.Position;
        particle->Velocity = place.Direction * speed;
        // A frequency of nothing (or less) makes no colliding particles at all.
        if (DecalFrequency > 0.0f) {
            // DecalAccum persists between calls, so spacing carries across frames. With frequency
            // 2.5 it runs 1, 2, 3 (mark, 0.5 left), then 1.5, 2.5 (mark, 0 left), so the gaps
            // between colliding particles alternate 3 and 2.
            DecalAccum += 1.0f;
            if (DecalAccum >= DecalFrequency) {
                DecalAccum -= DecalFrequency;
                particle->pExtra = kCollidingMark;
            }
        }
        ppParticles[Count++] = particle;
        ++ChannelParticleCount[BudgetChannel];
        ++GParticleSystem::ActiveParticles;
    }
}

CMatrix GSplatterSystem::ComputeWorldMatrix()
{
    CMatrix own;
    own.SetEuler_XYZS(Position, Rotation);
    // An ejected system, or one whose parent is the root, uses its own Position and Rotation as
    // its world transform.
    GPosRot* parent = Ejected || GetParent() == GetRoot() ? nullptr : GPosRot::FromObject(GetParent());
    if (parent == nullptr)
        return own;
    CMatrix placement;
    int found = 0;
    GPhysical* physical = GPhysical::FromObject(parent);
    // The attach point is looked up only for a physical parent with a loaded resource. If the
    // lookup fails or is skipped, the parent's own position and rotation are used.
    if (ParentAttach != 0 && physical != nullptr && physical->Render.GetResource() != nullptr)
        physical->Render.GetAttachPoint(CCRC32(ParentAttach), found, &placement);
    if (!found)
        placement.SetEuler_XYZS(parent->GetPos(), parent->GetRot());
    // SelfOrient keeps only the parent's translation, so the emitter is not turned with the
    // parent.
    if (SelfOrient) {
        const CVector at(placement.m[12], placement.m[13], placement.m[14]);
        placement.SetIdentity();
        placement.m[12] = at.x;
        placement.m[13] = at.y;
        placement.m[14] = at.z;
    }
    CMatrix world;
    world.Multiply(own, placement);
    return world;
}

void GSplatterSystem::SetUpOwnRender()
{
    // Already on its own render, so nothing is done; this lets Process call it every frame.
    if (GetOwner() == &RenderInstance)
        return;
    // Leaves any previous owner before attaching to RenderInstance.
    if (GetOwner() != nullptr)
        GetOwner()->Detach(this);
    RenderInstance.Attach(&WorldPosition, &Rotation, nullptr, nullptr);
    RenderInstance.Index(0);
    RenderInstance.SetViewport(static_cast<short>(Viewport));
    // A negative bloat gives a cull radius of zero.
    RenderInstance.SetCullRadius(BoundingBloat > 0.0f ? BoundingBloat : 0.0f);
    RenderInstance.Attach(this);
    RenderInstance.Link();
    OwnRenderSet = 1;
}

bool GSplatterSystem::IsVisible()
{
    // A negative BoundingBloat turns frustum culling off.
    if (BoundingBloat >= 0.0f && !IsInFrustrum(Viewport & 7, WorldPosition, BoundingBloat))
        return false;
    // FOWMode above 0 hides the system where the fog read is negative. Above 1 it also hides it
    // wherever the read is not later than the game time, which WriteParticle treats as not
    // currently visible.
    if (FOWMode > 0.0f && GFOWManager::pThe != nullptr) {
        const float fog = GFOWManager::pThe->ReadFOW(WorldPosition);
        if (fog < 0.0f || (FOWMode > 1.0f && fog < CGameTimer::GameTime()))
            return false;
    }
    return true;
}

// One 1/30 s step of a particle; false when it is released.
bool GSplatterSystem::StepParticle(ParticleStub* p)
{
    p->Age += kStep;
    // Multiplying by InvLifespan avoids a divide. The overshoot stays in Age: with lifespan 0.5
    // and age 0.5333, the next definition starts at about 0.0333.
    if (p->Age * p->InvLifespan >= 1.0f) {
        p->Age -= p->Lifespan;
        rhu::ParticleDef* next = DefOf(p)->pNextDef;
        SetDef(p, next);
        if (next == nullptr)
            return false;
        p->Lifespan = RangeValue(next->Lifespan);
        p->InvLifespan = Reciprocal(p->Lifespan);
        // The new definition starts from where the old one was heading. End values are redrawn
        // only if a further definition exists; otherwise they already equal the new start, so the
        // last stage holds constant.
        p->StartColor = p->EndColor;
        p->StartScale = p->EndScale;
        if (next->pNextDef) {
            p->EndColor = DrawColour(*next->pNextDef);
            p->EndScale = RangeValue(next->pNextDef->Scale);
        }
    }
    const rhu::ParticleDef& def = *DefOf(p);
    // Saved before moving, so Land and CreateLandingObjects see this step's movement.
    PreviousPosition(p) = p->Position;
    p->StartOrient += p->StartDamp * kStep;
    const float t = Clamp01(p->Age * p->InvLifespan);
    // Gravity is blended towards the next definition's by the particle's progress through its
    // current one.
    const float gravity = def.pNextDef ? LerpFloat(def.Gravity, def.pNextDef->Gravity, t) : def.Gravity;
    // Velocity is updated first, and the position then moves by the new velocity.
    p->Velocity.z -= gravity * kStep;
    p->Position += p->Velocity * kStep;
    // Only colliding particles are tested against the ground.
    return !IsColliding(p) || Land(p);
}

// Ground contact of a colliding particle; false when it is released.
bool GSplatterSystem::Land(ParticleStub* p)
{
    const CVector previous = PreviousPosition(p);
    // Only a particle that moved downward this step can land.
    if (!(p->Position.z < previous.z))
        return true;
    const rhu::ParticleDef& def = *DefOf(p);
    CVector normal(0, 0, 1);
    const float ground = CRenderer::GetHeightData(p->Position, normal);
    // For mesh particles the resting height is raised by the definition's Size.Z.
    const float rest = ground + (UseMeshes ? def.Size.Z : 0.0f);
    if (p->Position.z > rest)
        return true;
    // Called before the clamp below, so the decal's direction and stretch use the true movement,
    // including the part below the ground.
    CreateLandingObjects(p);
    p->Position.z = rest;
    const float absorption = def.pNextDef
                                 ? LerpFloat(def.Absorption, def.pNextDef->Absorption, Clamp01(p->Age * p->InvLifespan))
                                 : def.Absorption;
    const float keep = 1.0f - absorption;
    // Reflects the velocity about the normal, v − 2(v·n)n, then scales it by 1 − absorption. For v
    // = (1,0,−4), n = (0,0,1) and absorption 0.5, the result is (0.5,0,2).
    p->Velocity = (p->Velocity - normal * (2.0f * p->Velocity.Dot(normal))) * keep;
    // Quad particles are released on their first landing; mesh particles bounce.
    if (!UseMeshes)
        return false;
    // Spin slows by the same factor as speed.
    p->StartDamp *= keep;
    // Without phase shift the particle keeps its definition and can land again.
    if (!CollidePhaseShift)
        return true;
    // Phase shift jumps to the definition two ahead; if there is none, the particle is released.
    // Position, velocity, orientation and spin are kept across the helper, which resets the rest;
    // the mark is set again because the helper clears it.
    rhu::ParticleDef* afterNext = def.pNextDef ? def.pNextDef->pNextDef : nullptr;
    if (afterNext == nullptr)
        return false;
    const CVector position = p->Position, velocity = p->Velocity, orient = p->StartOrient, spin = p->StartDamp;
    Splatter_SpawnHelper(p, afterNext);
    p->pExtra = kCollidingMark;
    p->Position = PreviousPosition(p) = position;
    p->Velocity = velocity;
    p->StartOrient = orient;
    p->StartDamp = spin;
    return true;
}

// One of the five pairs, from the engine's seeded generator so a run repeats. The decal is
// stretched along the particle's path by how flat it came in: twice as long for a particle
// skimming the ground, round for one falling straight down.
void GSplatterSystem::CreateLandingObjects(const ParticleStub* p)
{
    const int choice = static_cast<int>(GlobalRandom.Rand(LANDING_CHOICES - 1));
    const CVector moved = p->Position - PreviousPosition(p);
    // Yaw from the movement in the ground plane; a particle moving along −y gets 0.
    const CVector rotation(0, 0, atan2f(moved.x, -moved.y));
    const float distance = moved.GetLength();
    // Movement (3,0,−4) has length 5, so stretch = 2 − 4/5 = 1.2. Straight down gives 1, and zero
    // movement also gives 1.
    const float stretch = distance > 0.0f ? 2.0f - fabsf(moved.z) / distance : 1.0f;
    // Slot 0 is the decal and slot 1 the effect; either may be null and is then skipped.
    CEmbeddedFillData* const records[2] = {pDecal[choice], pEffect[choice]};
    for (int i = 0; i < 2; ++i) {
        CEmbeddedFillData* record = records[i];
        if (record == nullptr)
            continue;
        // A failed create is skipped without affecting the other slot.
        GObject* created = GObject::Create(record->ClassId, HGOBJECT(DWORD(record->Player)), record->pData);
        if (created == nullptr)
            continue;
        created->SetLabel(record->LabelId);
        // Only the decal slot, and only when it is a GDynaDecal, takes the stretch.
        if (i == 0 && created->IsDerivedFromClassId(GDynaDecal::ClassId)) {
            GDynaDecal* decal = static_cast<GDynaDecal*>(created);
            decal->ShapeFactors[0] = 1.0f;
            decal->ShapeFactors[1] = stretch;
        }
        if (GPosRot* placed = GPosRot::FromObject(created))
            placed->SetPosRot(CVector(p->Position.x, p->Position.y, CRenderer::GetHeightData(p->Position)), rotation);
    }
}

// Emission for one step: the stage's count, blended towards the next stage's as it runs.
void GSplatterSystem::EmitStep(const CMatrix& current, float frameTime)
{
    const rhu::EmitterDef* stage = pEmitter;
    const rhu::EmitterDef* next = stage->pNextDef;
    // A non-positive Lifespan keeps s at 0.
    const float s = Lifespan > 0.0f ? Clamp01(Age / Lifespan) : 0.0f;
    float n = StageValue(stage->Count, next ? &next->Count : nullptr, s);
    // A negative Period minimum makes Count a rate per second, so Count 60 gives 2 per step.
    // Countdown then gains one step, which AdvanceStage takes off again, so emission happens on
    // every step. Otherwise Count is a burst size, and Countdown holds emission back for the
    // sampled period.
    if (stage->Period.Min < 0.0f) {
        n *= kStep;
        Countdown += kStep;
    } else {
        // The next stage's period is blended in only when its minimum is positive.
        Countdown += StageValue(stage->Period, next && next->Period.Min > 0.0f ? &next->Period : nullptr, s);
    }
    // Fractions carry over between steps: 0.4 per step runs 0.4, 0.8, 1.2 (one spawned, 0.2 kept),
    // then 0.6, 1.0 (one spawned).
    CountAccumulator += n;
    const float whole = floorf(CountAccumulator);
    CountAccumulator -= whole;
    if (whole > 0.0f)
        ForceSpawn(int(whole), PreviousMatrix, current, Clamp01(StepAccumulator / frameTime), s);
}

// The emitter's stage clock; true when the system has nothing left and went.
bool GSplatterSystem::AdvanceStage()
{
    if (!Paused) {
        // Countdown floors at zero.
        Countdown = Countdown - kStep > 0.0f ? Countdown - kStep : 0.0f;
        Age += kStep;
    }
    // A negative Lifespan means the stage never ends; otherwise the overshoot carries into the
    // next stage's Age.
    if (pEmitter != nullptr && Lifespan >= 0.0f && Age >= Lifespan) {
        Age -= Lifespan;
        // Past the last stage pEmitter becomes null. Emission stops, but the system lives on until
        // its particles are gone.
        pEmitter = pEmitter->pNextDef;
        if (pEmitter != nullptr)
            StartStage(pEmitter, true);
    }
    if (pEmitter != nullptr || Count > 0)
        return false;
    // Process returns at once when this reports true.
    Destroy();
    return true;
}

bool GSplatterSystem::Process()
{
    // An override replaces the chain once and restarts it from the override's first stage.
    if (pEmitOverride != nullptr) {
        pEmitter = pEmitOverride;
        pEmitOverride = nullptr;
        PrepareEmitter();
    }
    // Attachment is re-checked every frame. A self-rendering system takes its own render; an
    // attach-point system joins its parent's render while it has no owner.
    if (!Ejected) {
        if (SelfRender)
            SetUpOwnRender();
        else if (ParentAttach != 0 && GetOwner() == nullptr)
            if (CRender* render = ParentRender(this))
                render->Attach(this);
    }
    const float frameTime = CGameTimer::FrameTime();
    if (StepAccumulator == kLowestFloat)
        StepAccumulator = 0.0f;
    StepAccumulator += frameTime;
    // Caps the backlog at 60 steps, 2 s. The negated test also catches a NaN.
    if (!(StepAccumulator < kStep * kMaxStepsPerFrame))
        StepAccumulator = kStep * kMaxStepsPerFrame;
    const CMatrix current = ComputeWorldMatrix();
    WorldPosition = CVector(current.m[12], current.m[13], current.m[14]);
    // On the first frame the previous matrix is the current one, so the first spawns have no stale
    // placement to blend from.
    if (!PreviousFilled) {
        PreviousMatrix = current;
        PreviousFilled = 1;
    }
    // Read once per frame. An invisible system still steps its particles but emits none.
    const bool visible = IsVisible();
    int spawned = 0;
    while (StepAccumulator >= kStep) {
        // Compacts in place: kept particles slide down in order, and released ones go back to the
        // pool.
        int kept = 0;
        for (int i = 0; i < Count; ++i) {
            if (StepParticle(ppParticles[i]))
                ppParticles[kept++] = ppParticles[i];
            else
                Release(ppParticles[i]);
        }
        Count = kept;
        // Countdown below one step means the period has run out.
        if (!Paused && visible && pEmitter != nullptr && Countdown < kStep) {
            const int alive = Count;
            EmitStep(current, frameTime);
            spawned += Count - alive;
        }
        StepAccumulator -= kStep;
        if (AdvanceStage())
            return true;
    }
    // Sound is requested only on a frame that spawned something, and only when Status for the last
    // handle returns false.
    if (SoundID != 0 && spawned > 0 && GSoundSystem::pThe != nullptr && !GSoundSystem::pThe->Status(hSound)) {
        ++SoundRequests;
        hSound = GSoundSystem::pThe->Play(SoundID, &WorldPosition);
    }
    // Kept for the next frame's placement weighting.
    PreviousMatrix = current;
    return false;
}

void GSplatterSystem::Eject(CRender*)
{
    // The world transform is baked into Position and Rotation before unparenting. The emitter then
    // restarts from whatever stage pEmitter points at now.
    const CMatrix world = ComputeWorldMatrix();
    world.GetEuler(CMatrix::XYZ, Position, Rotation);
    ParentAttach = 0;
    Ejected = 1;
    SetParent(nullptr);
    SetUpOwnRender();
    PrepareEmitter();
}

void GSplatterSystem::Interact(const CVector& point, float radius, float inner, float outer)
{
    PushParticlesFrom(ppParticles, Count, point, radius, inner, outer);
}

void GSplatterSystem::Interact(const CVector& push) { PushParticles(ppParticles, Count, push); }

void GSplatterSystem::WriteParticle(const ParticleStub* p, PrimVertex* v, const CVector& right, const CVector& up)
{
    const rhu::ParticleDef& def = *DefOf(p);
    const float t = Clamp01(p->Age * p->InvLifespan);
    CVector4 colour = LerpColour(p->StartColor, p->EndColor, t);
    // Fog tint: unvisited when the read is negative, visible when it is later than the game time,
    // visited otherwise. Alpha is left untouched.
    if (GFOWManager* fog = GFOWManager::pThe) {
        CVector at = p->Position;
        const float value = fog->ReadFOW(at);
        const CVector4& tint = value < 0.0f                     ? fog->UnvisitedRGB
                               : value > CGameTimer::GameTime() ? fog->VisibleRGB
                                                                : fog->VisitedRGB;
        colour = CVector4(colour.x * tint.x, colour.y * tint.y, colour.z * tint.z, colour.w);
    }
    const float scale = LerpFloat(p->StartScale, p->EndScale, t);
    // Quad size is the definition's Size times the blended scale; the spin index comes from the z
    // orientation.
    WriteFacingQuad(v, p->Position, right, up, def.Size.X * scale, def.Size.Y * scale, SpinIndex(p->StartOrient.z),
                    PackColour(colour));
}

bool GSplatterSystem::Render()
{
    if (Count == 0)
        return false;
    // Mesh particles replace the quad batch entirely.
    if (UseMeshes) {
        RenderMeshes();
        return false;
    }
    CVector right, up;
    CameraAxes(Viewport, right, up);
    DrawParticleBatches(ppParticles, Count, 3, RendPriority,
                        [&](const ParticleStub* p, PrimVertex* v) { WriteParticle(p, v, right, up); });
    return false;
}

// A mesh particle's stage names a mesh resource where a quad particle names its texture.
void GSplatterSystem::RenderMeshes()
{
    for (int i = 0; i < Count; ++i) {
        ParticleStub* p = ppParticles[i];
        CRendResource* resource = reinterpret_cast<CRendResource*>(DefOf(p)->pTexture);
        if (resource == nullptr)
            continue;
        // Only the start colour is used, scaled by 1/255.
        const CVector4 colour = p->StartColor * 0.003921569f;
        // A temporary render per particle points at the particle's position and orientation and at
        // this local colour. Its resource is cleared before it goes out of scope.
        CRender temporary;
        temporary.Attach(&p->Position, &p->StartOrient, &colour, nullptr);
        temporary.SetResource(resource);
        resource->Render(&temporary);
        temporary.SetResource(nullptr);
    }
}
