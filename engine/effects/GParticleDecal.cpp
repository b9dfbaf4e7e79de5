/*
 * Runs one particle through a chain of definitions and shows it as a dynamic decal. On entering a
 * definition, the values reached at the end of the last one become the start values, and the end
 * colour, scale and z turn are sampled for the next one. Process advances the age in fixed steps,
 * follows pNextDef, and interpolates colour, size and texture into the decal's Color, Width,
 * Height and pTexture. The Lock values let ColorTween, ScaleTween and SpinTween keep one random
 * draw across samples.
 */
#include "engine/effects/GParticleDecal.h"

#include "engine/effects/EffectObjects.h"
#include <cmath>

#include "core/names/CRandom.h"
#include "engine/effects/ParticleDefs.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/EditableInfo.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GParticleDecal, 0x08008000, PEER_MAY_MAKE)
IMPLEMENT_GOBJECT_FOR_PEERS(GParticleDecalEx, 0x88008000, PEER_MAY_MAKE)
IMPLEMENT_GOBJECT_FOR_PEERS(GParticleDecalNoSave, 0x04808000, PEER_MAY_MAKE)

namespace {

// Drops the low eight bits and scales by 2^-24 to give a fraction below 1; a raw value of 2^30
// gives 0.25.
float Unit(int raw) { return float(static_cast<unsigned long>(raw) >> 8) * (1.0f / 16777216.0f); }

// Min + u^Bias x (Max - Min); an empty range is its minimum.
float RangeAt(const rhu::RangeData& range, float u)
{
    if (range.Min == range.Max)
        return range.Min;
    // Example: Min 1, Max 3, Bias 2 and u 0.5 give 1 + 0.25 x 2 = 1.5.
    return range.Min + (range.Bias != 1.0f ? std::pow(u, range.Bias) : u) * (range.Max - range.Min);
}

} // namespace

GParticleDecal::GParticleDecal()
{
    if (EditableEvaluation != 0)
        return;
    pParticleOverride = nullptr;
    Accumulated = 0.0f;
    Particle = ParticleStub{};
    // The end values are sampled first so that EnterDefinition, reached through PrepareParticle,
    // copies them in as the start values.
    if (pParticle)
        SampleEnd(*pParticle);
    PrepareParticle();
}

int GParticleDecal::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GDynaDecal::SpecifyEditable(cursor);
    AddEditable(cursor, "pParticle", "ParticleDef*", pParticle, kResolvedPointerFlags);
    AddEditable(cursor, "pParticleOverride", "ParticleDef*", pParticleOverride, kResolvedPointerFlags);
    AddEditable(cursor, "ColorTween", "int", ColorTween);
    AddEditable(cursor, "ScaleTween", "int", ScaleTween);
    AddEditable(cursor, "SpinTween", "int", SpinTween);
    AddEditable(cursor, "LockColorTween", "float", LockColorTween);
    AddEditable(cursor, "LockScaleTween", "float", LockScaleTween);
    AddEditable(cursor, "LockSpinTween", "float", LockSpinTween);
    AddEditable(cursor, "ForceWidth", "float", ForceWidth);
    AddEditable(cursor, "ForceHeight", "float", ForceHeight);
    return count + 10;
}

float GParticleDecal::Draw(float lock, int& stored)
{
    // A zero lock, or a stored draw of 0, takes a fresh random draw and stores it. Otherwise the
    // stored draw is reused, so a locked tween gives the same fraction on every sample.
    if (lock == 0.0f || stored == 0)
        stored = static_cast<int>(GlobalRandom.Rand());
    return Unit(stored);
}

// The values the particle reaches at the end of its current definition: def's colour, scale
// and turn about z.
void GParticleDecal::SampleEnd(const rhu::ParticleDef& def)
{
    const float c = Draw(LockColorTween, ColorTween);
    Particle.EndColor = CVector4(Lerp(def.MinColor.X, def.MaxColor.X, c), Lerp(def.MinColor.Y, def.MaxColor.Y, c),
                                 Lerp(def.MinColor.Z, def.MaxColor.Z, c), Lerp(def.MinColor.W, def.MaxColor.W, c));
    Particle.EndScale = RangeAt(def.Scale, Draw(LockScaleTween, ScaleTween));
    Particle.EndOrient = CVector(0, 0, Lerp(def.MinSpin.Z, def.MaxSpin.Z, Draw(LockSpinTween, SpinTween)));
}

void GParticleDecal::EnterDefinition(rhu::ParticleDef* def)
{
    Particle.pDef = def;
    Particle.Lifespan = RangeValue(def->Lifespan);
    // A lifespan of zero or less gets the largest float as its inverse, so the definition ends on
    // its first step.
    Particle.InvLifespan = Particle.Lifespan > 0.0f ? 1.0f / Particle.Lifespan : 3.4028235e38f;
    Particle.StartColor = Particle.EndColor;
    Particle.StartScale = Particle.EndScale;
    Particle.StartOrient = Particle.EndOrient;
    // With no next definition, the end stays equal to the start and the values hold steady.
    if (def->pNextDef)
        SampleEnd(*def->pNextDef);
}

void GParticleDecal::PrepareParticle()
{
    if (!pParticle)
        return;
    Particle.Age = 0.0f;
    EnterDefinition(pParticle);
}

bool GParticleDecal::Process()
{
    if (GDynaDecal::Process())
        return true;
    if (pParticleOverride) {
        // The override applies once: it is cleared, and the particle restarts at age 0 with start
        // values sampled from the override itself.
        pParticle = pParticleOverride;
        pParticleOverride = nullptr;
        SampleEnd(*pParticle);
        PrepareParticle();
    }
    if (!Particle.pDef) {
        Destroy();
        return true;
    }
    Accumulated += CGameTimer::FrameTime();
    while (Accumulated >= kParticleStep) {
        Accumulated -= kParticleStep;
        Particle.Age += kParticleStep;
        if (Particle.Age * Particle.InvLifespan < 1.0f)
            continue;
        // The overshoot carries into the next definition: a lifespan of 0.5 reached at age 0.52
        // starts the next definition at 0.02. One frame can cross several definitions.
        Particle.Age -= Particle.Lifespan;
        if (!Particle.pDef->pNextDef) {
            Destroy();
            return true;
        }
        EnterDefinition(Particle.pDef->pNextDef);
    }
    const rhu::ParticleDef& def = *Particle.pDef;
    const float t = Clamp01(Particle.Age * Particle.InvLifespan);
    Color = CVector4(
        Lerp(Particle.StartColor.x, Particle.EndColor.x, t), Lerp(Particle.StartColor.y, Particle.EndColor.y, t),
        Lerp(Particle.StartColor.z, Particle.EndColor.z, t), Lerp(Particle.StartColor.w, Particle.EndColor.w, t));
    const float scale = Lerp(Particle.StartScale, Particle.EndScale, t);
    const rhu::ParticleDef* next = def.pNextDef;
    Width = (next ? Lerp(def.Size.X, next->Size.X, t) : def.Size.X) * scale;
    Height = (next ? Lerp(def.Size.Y, next->Size.Y, t) : def.Size.Y) * scale;
    // A zero in ForceWidth or ForceHeight leaves that size as sampled; any other value multiplies
    // it.
    if (ForceWidth != 0.0f)
        Width *= ForceWidth;
    if (ForceHeight != 0.0f)
        Height *= ForceHeight;
    pTexture = reinterpret_cast<CRendTexture*>(def.pTexture);
    return false;
}

bool GParticleDecal::Render()
{
    if (Color.w <= 0.0f)
        return false;
    // CapOn is set only for the length of the base render.
    CapOn = true;
    GDynaDecal::Render();
    CapOn = false;
    return false;
}
