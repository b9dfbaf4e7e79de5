/*
 * A directional light that, once its LifeTime of game time has passed, blends its light record
 * over DecayTime toward the values held by the linked fill data, then creates the linked object
 * and destroys itself. The constructor reads the targets. Each time EndTime passes, Process moves
 * one step from ALIVE to DECAYING to NEXT_CREATED to death, and Blend does the per-frame mix while
 * decaying. Without a positive LifeTime or DecayTime, EndTime stays 0 and the light never leaves
 * its first phase.
 */
#include "engine/render/GChainLight.h"

#include "core/math/CAngles.h"
#include "engine/object/CFillData.h"
#include "engine/object/CGameTimer.h"
#include "engine/render/LightHandles.h"

#include <cmath>

IMPLEMENT_GOBJECT_FOR_PEERS(GChainLight, 0x82008001, PEER_MAY_MAKE)

GChainLight::GChainLight()
    : EndTime(0.0f), CurrentPhase(PHASE_ALIVE), TargetIntensity(0.0f), InverseDecay(0.0f), DecayStart(0.0f)
{
    // When EditableEvaluation is set nothing below runs, so EndTime stays 0 and Process never
    // changes phase.
    if (EditableEvaluation != 0)
        return;
    // Targets start as the light's own values, so with no link data the blend mixes equal values
    // and nothing visibly changes.
    TargetIntensity = Intensity;
    TargetAmbient = ambC;
    TargetDiffuse = difC;
    TargetRotation = Rotation;
    if (!(LifeTime > 0.0f) && !(DecayTime > 0.0f))
        return;
    // The clamp keeps EndTime above zero, even at game time 0 with LifeTime 0, since Process
    // ignores an EndTime of 0.
    EndTime = CGameTimer::GameTime() + (LifeTime < 0.0001f ? 0.0001f : LifeTime);
    TargetIntensity = NextValue("Intensity", Intensity);
    TargetAmbient =
        CVector(NextValue("ambC.Red", ambC.x), NextValue("ambC.Green", ambC.y), NextValue("ambC.Blue", ambC.z));
    TargetDiffuse =
        CVector(NextValue("difC.Red", difC.x), NextValue("difC.Green", difC.y), NextValue("difC.Blue", difC.z));
    TargetRotation = CVector(NextValue("Locator.Rotation.X", Rotation.x), NextValue("Locator.Rotation.Y", Rotation.y),
                             NextValue("Locator.Rotation.Z", Rotation.z));
}

// Looks in the instance data first, then in the class defaults; the light's own value comes back
// when neither holds the item.
float GChainLight::NextValue(const char* name, float own) const
{
    float value = own;
    if (!pLinkData)
        return value;
    if (!GetDataItem(value, name, pLinkData->pData))
        GetDataItem(value, name, pLinkData->ClassId);
    return value;
}

void GChainLight::Blend(float now)
{
    // This is the fraction of the decay that has elapsed. With DecayTime 2 and 0.5 seconds gone, t
    // is 0.25 and s is 0.75. InverseDecay stays 0 when DecayTime is not positive, giving t 0.
    float t = (now - DecayStart) * InverseDecay;
    t = t < 1.0f ? t : 1.0f;
    const float s = 1.0f - t > 0.0f ? 1.0f - t : 0.0f;
    auto mix = [&](const CVector& target, const CVector& own) {
        return CVector(t * target.x + s * own.x, t * target.y + s * own.y, t * target.z + s * own.z);
    };
    const float pi = 3.14159265f;
    // X is wrapped into [-pi, pi) by hand so the turn takes the short way. From 3.0 to -3.0, dx
    // comes out near 0.28 rather than -6.0.
    float dx = TargetRotation.x - Rotation.x;
    dx = std::fmod(dx + pi, 2.0f * pi);
    dx = (dx < 0.0f ? dx + 2.0f * pi : dx) - pi;
    const CVector turned(Rotation.x + t * dx,
                         Rotation.y + t * CAngles::GetSmallestDeflection(Rotation.y, TargetRotation.y),
                         Rotation.z + t * CAngles::GetSmallestDeflection(Rotation.z, TargetRotation.z));
    CVector direction;
    TranslateDirection(direction, turned);
    // Only the light record changes: the object's own fields keep the values it began with.
    LightHandleSelect(hLight);
    LightSetIntensity(t * TargetIntensity + s * Intensity);
    LightSetAmbient(mix(TargetAmbient, ambC));
    LightSetDiffuse(mix(TargetDiffuse, difC));
    LightSetDirection(direction);
}

bool GChainLight::Process()
{
    const float now = CGameTimer::GameTime();
    // Each pass of EndTime advances exactly one phase, so death comes at least three Process calls
    // after the life ends.
    if (EndTime > 0.0f && now > EndTime) {
        switch (CurrentPhase) {
        case PHASE_ALIVE:
            if (DecayTime > 0.0f)
                InverseDecay = 1.0f / DecayTime;
            DecayStart = now;
            CurrentPhase = PHASE_DECAYING;
            EndTime = now + DecayTime;
            break;
        case PHASE_DECAYING:
            // The next object is made on the first frame after the decay ends. EndTime is reset to
            // now so the following frame reaches death.
            CreateNextLight();
            CurrentPhase = PHASE_NEXT_CREATED;
            break;
        default:
            DoDeath();
            return true;
        }
    }
    if (CurrentPhase == PHASE_DECAYING)
        Blend(now);
    // The light is re-enabled on every frame it lives, including while decaying.
    LightEnable(hLight, true);
    return false;
}

void GChainLight::DoDeath() { Destroy(); }

void GChainLight::CreateNextLight()
{
    if (pLinkData) {
        if (GObject* next = GObject::Create(pLinkData->ClassId, HGOBJECT(0), pLinkData->pData))
            next->SetLabel(pLinkData->LabelId);
    }
    EndTime = CGameTimer::GameTime();
}

int GChainLight::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GDirectionalLight::SpecifyEditable(cursor);
    AddEditable(cursor, "LifeTime", "float", LifeTime);
    AddEditable(cursor, "DecayTime", "float", DecayTime);
    AddEditable(cursor, "pLinkData", "CEmbeddedFillData *", pLinkData);
    // The three fields added here are counted on top of the directional light's own.
    return count + 3;
}
