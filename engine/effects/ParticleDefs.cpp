#include "engine/effects/ParticleDefs.h"

#include <cmath>
#include <new>

#include "core/names/CCRC32.h"
#include "core/names/CRandom.h"
#include "engine/effects/ParticleStub.h"
#include "engine/render/CRendTexture.h"
#include "engine/object/LoadedPointerRule.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/CZelStaticResource.h"
#include "engine/zel/ZelRecordWords.h"

typedef rhu::ParticleDef ParticleDef;
typedef rhu::EmitterDef EmitterDef;

namespace {

// Packed data holds the definitions as records of plain data, used in place. A file lists them as
// typed records, a stage leading to the next as a record of its kind whose words the loader checks
// as its own (every stage a chain reaches is one the loader has checked, however long the chain,
// and round a ring too); or, as files have always been free to, it stores them unlisted, and an
// object's definition member judges the chain by these same words (ZelWords::IsKept).
ZEL_REGISTER_RECORD_AS(ParticleDef, "ParticleDef");
ZEL_REGISTER_RECORD_AS(EmitterDef, "EmitterDef");

const ZelWords::Layout kParticleWords{
    "ParticleDef",
    sizeof(ParticleDef),
    {ZEL_WORD(ParticleDef, pTexture, ZelWords::RecordOf<CRendTexture>("CRendTexture")),
     ZEL_WORD(ParticleDef, pNextDef, ZelWords::RecordOf<ParticleDef>("ParticleDef"))},
    true};
const ZelWords::Layout kEmitterWords{"EmitterDef",
                                     sizeof(EmitterDef),
                                     {ZEL_WORD(EmitterDef, pParticle, ZelWords::RecordOf<ParticleDef>("ParticleDef")),
                                      ZEL_WORD(EmitterDef, pNextDef, ZelWords::RecordOf<EmitterDef>("EmitterDef"))},
                                     true};
ZEL_RECORD_WORDS_AS(ParticleDef, "ParticleDef", kParticleWords);
ZEL_RECORD_WORDS_AS(EmitterDef, "EmitterDef", kEmitterWords);

unsigned long ParticleKey()
{
    static const unsigned long key = CCRC32::GetCRC("ParticleDef");
    return key;
}
unsigned long EmitterKey()
{
    static const unsigned long key = CCRC32::GetCRC("EmitterDef");
    return key;
}

} // namespace

template <> bool LoadedPointer::Holds<rhu::ParticleDef>(const void* target)
{
    return ZelWords::IsKept(ParticleKey(), target);
}

template <> bool LoadedPointer::Holds<rhu::EmitterDef>(const void* target)
{
    return ZelWords::IsKept(EmitterKey(), target);
}

float UnitRandom() { return GlobalRandom.Rand(1.0f); }

float RangeValue(const rhu::RangeData& range)
{
    if (range.Min == range.Max)
        return range.Min;
    float r = UnitRandom();
    if (range.Bias != 1.0f)
        r = std::pow(r, range.Bias);
    return range.Min + r * (range.Max - range.Min);
}

CVector4 SampleColour(const rhu::ParticleDef& def)
{
    const float u = UnitRandom();
    const rhu::ColourRGBA& a = def.MinColor;
    const rhu::ColourRGBA& b = def.MaxColor;
    return CVector4(a.X + u * (b.X - a.X), a.Y + u * (b.Y - a.Y), a.Z + u * (b.Z - a.Z), a.W);
}

// The ranges run from the lower end to the upper one, so every value stays inside them.
CVector SampleVector(const CVector& low, const CVector& high)
{
    const float u = UnitRandom();
    return CVector(low.x + u * (high.x - low.x), low.y + u * (high.y - low.y), low.z + u * (high.z - low.z));
}

void SampleStartValues(const rhu::ParticleDef& def, ParticleStub& particle)
{
    particle.StartColor = SampleColour(def);
    particle.StartScale = RangeValue(def.Scale);
    particle.StartDamp = SampleVector(ToVector(def.MinDamp), ToVector(def.MaxDamp));
    particle.StartOrient = SampleVector(ToVector(def.MinSpin), ToVector(def.MaxSpin));
}

void SampleEndValues(const rhu::ParticleDef& next, ParticleStub& particle)
{
    particle.EndColor = SampleColour(next);
    particle.EndScale = RangeValue(next.Scale);
    particle.EndDamp = SampleVector(ToVector(next.MinDamp), ToVector(next.MaxDamp));
    particle.EndOrient = SampleVector(ToVector(next.MinSpin), ToVector(next.MaxSpin));
}

namespace {
void StartLife(ParticleStub& particle, rhu::ParticleDef* def)
{
    particle.pDef = def;
    particle.Lifespan = RangeValue(def->Lifespan);
    // An empty lifespan ends the definition at the first step instead of giving a NaN age ratio.
    particle.InvLifespan = particle.Lifespan > 0.0f ? 1.0f / particle.Lifespan : 3.4028235e38f;
}
} // namespace

void EnterFirstDefinition(ParticleStub& particle, rhu::ParticleDef* def)
{
    StartLife(particle, def);
    particle.Age = 0.0f;
    SampleStartValues(*def, particle);
    if (def->pNextDef) {
        SampleEndValues(*def->pNextDef, particle);
        return;
    }
    particle.EndColor = particle.StartColor;
    particle.EndScale = particle.StartScale;
    particle.EndDamp = particle.StartDamp;
    particle.EndOrient = particle.StartOrient;
}

void EnterNextDefinition(ParticleStub& particle, rhu::ParticleDef* def)
{
    StartLife(particle, def);
    particle.StartColor = particle.EndColor;
    particle.StartScale = particle.EndScale;
    particle.StartDamp = particle.EndDamp;
    particle.StartOrient = particle.EndOrient;
    if (def->pNextDef)
        SampleEndValues(*def->pNextDef, particle);
}
