#include "engine/effects/ParticleDefs.h"

#include <cmath>
#include <new>

#include "core/names/CCRC32.h"
#include "core/names/CRandom.h"
#include "engine/effects/ParticleStub.h"
#include "engine/object/GObject.h"
#include "engine/object/LoadedPointerRule.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/CZelStaticResource.h"

// Packed data holds the definitions as typed records; they are plain data, used in place.
typedef rhu::ParticleDef ParticleDef;
typedef rhu::EmitterDef EmitterDef;

namespace {

// The definitions as the loader builds them: their bytes stay, and a pointer among them that
// the file does not fix up refuses the file before anything follows it.
struct ParticleDefRecord : ParticleDef {
    ParticleDefRecord()
    {
        CZelFile::RequireFixedPointer(this, &pTexture, "pTexture");
        CZelFile::RequireFixedPointer(this, &pNextDef, "pNextDef");
    }
};
struct EmitterDefRecord : EmitterDef {
    EmitterDefRecord()
    {
        CZelFile::RequireFixedPointer(this, &pParticle, "pParticle");
        CZelFile::RequireFixedPointer(this, &pNextDef, "pNextDef");
    }
};
static_assert(sizeof(ParticleDefRecord) == sizeof(ParticleDef) && sizeof(EmitterDefRecord) == sizeof(EmitterDef),
              "the definitions are built over their stored bytes");
ZEL_REGISTER_RECORD_AS(ParticleDefRecord, "ParticleDef");
ZEL_REGISTER_RECORD_AS(EmitterDefRecord, "EmitterDef");

// Definitions are plain data, with no class to ask: what a definition leads to must be listed by
// its file as a record of the kind the member holds, in data that lasts. Every definition a chain
// reaches is then one the loader has checked, however long the chain.
template <unsigned long (*Key)()> bool IsLastingTyped(const void* p)
{
    return LoadedPointer::IsLastingData(p, 1) && CZelFile::IsTypedRecord(p, Key());
}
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
unsigned long TextureKey()
{
    static const unsigned long key = CCRC32::GetCRC("CRendTexture");
    return key;
}
ZEL_RECORD_POINTER_AS(ParticleDefRecord, "ParticleDef", pTexture, IsLastingTyped<TextureKey>);
ZEL_RECORD_POINTER_AS(ParticleDefRecord, "ParticleDef", pNextDef, IsLastingTyped<ParticleKey>);
ZEL_RECORD_POINTER_AS(EmitterDefRecord, "EmitterDef", pParticle, IsLastingTyped<ParticleKey>);
ZEL_RECORD_POINTER_AS(EmitterDefRecord, "EmitterDef", pNextDef, IsLastingTyped<EmitterKey>);

// Definitions are plain data, not typed records, so a damaged file can only be caught where
// its pointers lead: every definition a file's chain reaches lies whole inside loaded data, and a
// particle's texture is a texture record. Stages may loop, so a chain is followed this far and
// no further.
const int kChainChecked = 64;

bool IsParticleChain(const ParticleDef* def)
{
    static const unsigned long textureKey = CCRC32::GetCRC("CRendTexture");
    for (int n = 0; def && n < kChainChecked; ++n, def = def->pNextDef)
        if (!CZelFile::IsLoadedData(def, sizeof *def) ||
            (def->pTexture && !CZelFile::IsTypedRecord(def->pTexture, textureKey)))
            return false;
    return true;
}

bool IsEmitterChain(const EmitterDef* def)
{
    for (int n = 0; def && n < kChainChecked; ++n, def = def->pNextDef)
        if (!CZelFile::IsLoadedData(def, sizeof *def) || !IsParticleChain(def->pParticle))
            return false;
    return true;
}

const bool kChecksRegistered =
    (GObject::RegisterPointerCheck("ParticleDef",
                                   [](const void* p) { return IsParticleChain(static_cast<const ParticleDef*>(p)); }),
     GObject::RegisterPointerCheck("EmitterDef",
                                   [](const void* p) { return IsEmitterChain(static_cast<const EmitterDef*>(p)); }),
     true);

} // namespace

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
