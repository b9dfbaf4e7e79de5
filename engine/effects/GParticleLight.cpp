/*
 * Drives a light from a chain of particle definitions. Each frame's time is cut into fixed steps
 * that age the current definition and pass to its successor when its lifespan runs out. The
 * light's colours, radius, attenuation and aperture are then interpolated between the current
 * definition and the next by the stage's progress. PrepareLight must run whenever the definition
 * changes, because it resets the stage clock and lifespan that Process reads. The object destroys
 * itself when the chain ends, and the diffuse colour's brightness can start and stop a sound.
 */
#include "engine/effects/GParticleLight.h"

#include "engine/effects/EffectObjects.h"
#include "engine/effects/ParticleDefs.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/CoreMessages.h"
#include "engine/object/EditableInfo.h"
#include "engine/object/GPhysical.h"
#include "engine/render/CRenderer.h"
#include "engine/render/LightHandles.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GParticleLight, 0x86008000, PEER_MAY_MAKE)

namespace {

// Only the X, Y and Z channels are taken, so the colour's alpha never reaches the light.
CVector Colour(const rhu::ColourRGBA& c) { return CVector(c.X, c.Y, c.Z); }

CVector LerpVector(const CVector& a, const CVector& b, float t)
{
    return CVector(Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t));
}

} // namespace

GParticleLight::GParticleLight()
{
    // While the editor only evaluates the object's editable fields, no light is set up; the
    // destructor makes the same check before touching the sound.
    if (EditableEvaluation != 0)
        return;
    // kNeverRun marks the first frame, so Process starts the clock from zero instead of adding to
    // a stale value.
    Accumulated = kNeverRun;
    PrepareLight();
}

GParticleLight::~GParticleLight()
{
    if (EditableEvaluation == 0 && SoundID && GSoundSystem::pThe)
        GSoundSystem::pThe->Stop(Sound);
}

int GParticleLight::SpecifyEditable(EditableInfo*& cursor)
{
    // The returned count must match the number of AddEditable calls: seven here on top of the base
    // class's.
    const int count = GLight::SpecifyEditable(cursor);
    AddEditable(cursor, "LightType", "int", LightType);
    AddEditable(cursor, "LearnRadius", "int", LearnRadius);
    AddEditable(cursor, "SoundID", "DWORD", SoundID);
    AddEditable(cursor, "SoundOnIntensity", "float", SoundOnIntensity);
    AddEditable(cursor, "SoundOffIntensity", "float", SoundOffIntensity);
    AddEditable(cursor, "pParticle", "ParticleDef*", pParticle, kResolvedPointerFlags);
    AddEditable(cursor, "pParticleOverride", "ParticleDef*", pParticleOverride, kResolvedPointerFlags);
    return count + 7;
}

void GParticleLight::StartStage()
{
    Age = 0.0f;
    Lifespan = RangeValue(pParticle->Lifespan);
    // A zero or negative lifespan gives a huge inverse, so the first step's age times it reaches 1
    // and the stage ends at once.
    InvLifespan = Lifespan > 0.0f ? 1.0f / Lifespan : 3.4028235e38f;
}

void GParticleLight::PrepareLight()
{
    if (!pParticle)
        return;
    StartStage();
    LightHandleSelect(hLight);
    // Types 0, 1 and 2 are the renderer's directional, point and spot kinds.
    LightSetType(LightType + 1);
}

bool GParticleLight::Process()
{
    // An override replaces the chain and is consumed, so it takes effect once, at the start of the
    // next frame.
    if (pParticleOverride) {
        pParticle = pParticleOverride;
        pParticleOverride = nullptr;
        PrepareLight();
    }
    if (!pParticle) {
        Destroy();
        return true;
    }
    Accumulated = (Accumulated == kNeverRun ? 0.0f : Accumulated) + CGameTimer::FrameTime();
    while (Accumulated >= kParticleStep) {
        Age += kParticleStep;
        // The leftover age carries into the next stage: with a lifespan of 1.0 and an age of 1.02,
        // the next definition starts at 0.02. StartStage resets Age, so the overshoot is saved
        // first.
        if (Age * InvLifespan >= 1.0f) {
            pParticle = pParticle->pNextDef;
            if (!pParticle) {
                Destroy();
                return true;
            }
            const float over = Age - Lifespan;
            StartStage();
            Age = over;
        }
        Accumulated -= kParticleStep;
    }
    Progress = Clamp01(Age * InvLifespan);
    LightHandleSelect(hLight);
    // With facing bit 1 clear the light is off for this stage. PreviousIntensity drops to 0, so
    // when the light comes back the sound can start again on the upward crossing.
    if (!(pParticle->Facing & 1)) {
        LightEnable(hLight, false);
        if (SoundID) {
            PreviousIntensity = 0.0f;
            if (GSoundSystem::pThe)
                GSoundSystem::pThe->Stop(Sound);
        }
        return false;
    }
    const rhu::ParticleDef& def = *pParticle;
    // The last definition interpolates toward itself, so its values hold steady.
    const rhu::ParticleDef& next = def.pNextDef ? *def.pNextDef : def;
    const float t = Progress;
    difC = LerpVector(Colour(def.MinColor), Colour(next.MinColor), t);
    ambC = LerpVector(Colour(def.MaxColor), Colour(next.MaxColor), t);
    // Once a radius has been learnt, it replaces the definitions' interpolated radius.
    Radius = LearnRadius && LearntRadius > 0.0f ? LearntRadius : Lerp(def.Scale.Min, next.Scale.Min, t);
    Attenuate = LerpVector(ToVector(def.Size), ToVector(next.Size), t);
    cosA = Lerp(def.Absorption, next.Absorption, t);
    LightEnable(hLight, true);
    LightSetDiffuse(difC);
    LightSetAmbient(ambC);
    PlaceLight();
    if (SoundID)
        SwitchSound();
    return false;
}

bool GParticleLight::OnReceiveMessage(CMessage* message)
{
    const bool handled = GLight::OnReceiveMessage(message);
    if (message->MessageId == CSetPosMessage::CMessageId && LearnRadius)
        LearnRadiusHere();
    return handled;
}

// The cone, opened to the current aperture, reaches the ground under the light. A light below
// the ground still reaches one unit round itself.
void GParticleLight::LearnRadiusHere()
{
    float height = GetPos().z - CRenderer::GetHeightData(GetPos());
    if (height < 0.0f)
        height = 0.0f;
    // With a height of 10 and an aperture cosine of 0.5, the radius is 10 / 0.5 + 1 = 21. A cosine
    // of 1 or more leaves the radius at height + 1.
    LearntRadius = (cosA < 1.0f ? height / (1.0f - cosA) : height) + 1.0f;
    Radius = LearntRadius;
    LightHandleSelect(hLight);
    LightSetRadius(Radius);
}

void GParticleLight::PlaceLight()
{
    GObject* parent = GetParent();
    GPhysical* physical = parent && parent != GetRoot() && parent->IsDerivedFromClassId(GPhysical::ClassId)
                              ? static_cast<GPhysical*>(parent)
                              : nullptr;
    // A point light with an attach id is attached to its physical parent once; IsAttached stops a
    // repeat every frame.
    if (LightType == 1 && AttachId && physical && !IsAttached())
        AttachMeTo(physical, false, static_cast<DWORD>(AttachId), false, false);
    // A spot light takes its position from the translation row of the parent's attach point and
    // its direction from the third row. If the point is not found, neither is set this frame.
    if (LightType == 2 && physical && physical->Render.GetResource()) {
        int found = 0;
        CMatrix point;
        physical->Render.GetAttachPoint(CCRC32(static_cast<unsigned long>(AttachId)), found, &point);
        if (found) {
            LightSetPosition(CVector(point.m12, point.m13, point.m14));
            LightSetDirection(CVector(point.m8, point.m9, point.m10));
        }
    } else {
        LightSetPosition(GetPos());
    }
    if (LightType == 2)
        LightSetArpeture(cosA);
    LightSetAttenuation(Attenuate);
    LightSetRadius(Radius);
}

void GParticleLight::SwitchSound()
{
    // Brightness weights red, green and blue with the usual luma weights: 0.299, 0.587 and 0.114.
    const float intensity = 0.299f * difC.x + 0.587f * difC.y + 0.114f * difC.z;
    GSoundSystem* sound = GSoundSystem::pThe;
    // The two thresholds act as hysteresis. With an on level of 0.5 and an off level of 0.2, a
    // rise from 0.4 to 0.6 plays the sound if it is not already playing. It stops only when the
    // brightness falls from above 0.2 to 0.2 or below.
    if (sound && PreviousIntensity < SoundOnIntensity && intensity >= SoundOnIntensity && !sound->Status(Sound))
        Sound = sound->Play(SoundID, &Position);
    if (sound && PreviousIntensity > SoundOffIntensity && intensity <= SoundOffIntensity)
        sound->Stop(Sound);
    PreviousIntensity = intensity;
}
