/*
 * A directional light object. The constructor types its light record as directional for its
 * viewport, Process keeps the record enabled each frame, and SetDirection stores a rotation and
 * writes the direction translated from it into the record.
 */
#include "engine/render/GDirectionalLight.h"

#include "engine/render/LightHandles.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GDirectionalLight, 0x82008001, PEER_MAY_MAKE)

GDirectionalLight::GDirectionalLight()
{
    if (EditableEvaluation != 0)
        return;
    LightHandleSelect(hLight);
    LightSetType(LightRecord::TYPE_DIRECTIONAL);
    LightSetViewport(ViewportIndex);
}

bool GDirectionalLight::Process()
{
    LightEnable(hLight, true);
    return false;
}

void GDirectionalLight::SetDirection(const CVector& rotation)
{
    Rotation = rotation;
    LightHandleSelect(hLight);
    TranslateDirection(NormVector, Rotation);
    LightSetDirection(NormVector);
}
