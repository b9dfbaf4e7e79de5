/*
 * Wraps one renderer light handle and copies the object's editable fields into it. The setter
 * calls take no handle, so every path selects hLight with LightHandleSelect before using them. The
 * constructor fills a default attenuation, derives NormVector, acquires the handle, pushes all
 * fields and leaves the light disabled with no type, for derived lights to change. The three
 * handled messages then re-push only the parts they affect, and SpecifyEditable lists the fields
 * after GAttachable's.
 */
#include "engine/render/GLight.h"

#include <cmath>

#include "core/math/CMatrix.h"
#include "engine/object/CoreMessages.h"
#include "engine/render/LightHandles.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GLight, 0x28000, PEER_MAY_MAKE)

GLight::GLight() : hLight(0)
{
    // When EditableEvaluation is set the constructor stops here: no handle is acquired, hLight
    // stays 0 and the destructor releases nothing.
    if (EditableEvaluation != 0)
        return;
    // Without its own terms the light fades out over its radius; a light without a radius
    // has no fall-off (the reciprocal of its root would be infinite).
    if (Attenuate.x == 0.0f) {
        // Only an Attenuate.x of zero gets defaults. Example: Radius 16 has root 4, so Attenuate
        // becomes (0.0001, 0.0625, 0.25).
        Attenuate = Radius > 0.0f ? CVector(0.0001f, 0.25f / std::sqrt(Radius), 1.0f / std::sqrt(Radius))
                                  : CVector(1.0f, 0.0f, 0.0f);
    }
    TranslateDirection();
    hLight = LightHandleAquire();
    LightHandleSelect(hLight);
    // Starts disabled; GPointLight and GSpotLight enable it in their Process.
    LightEnable(hLight, false);
    SetLightFields();
    // Base constructors run first, so a derived constructor's LightSetType replaces this none
    // type.
    LightSetType(LightRecord::TYPE_NONE);
    LightSetDirection(NormVector);
    LightSetCull(NoCull == 0);
}

GLight::~GLight()
{
    if (hLight)
        LightHandleRelease(hLight);
}

// Pushes every field except type and direction to whichever handle is selected, so callers select
// hLight first; the position comes from GetPos().
void GLight::SetLightFields()
{
    LightSetName(Name);
    LightSetPriority(Priority);
    LightSetIntensity(Intensity);
    LightSetAmbient(ambC);
    LightSetDiffuse(difC);
    LightSetSpecular(specC);
    LightSetAttenuation(Attenuate);
    LightSetViewport(ViewportIndex);
    LightSetRadius(Radius);
    LightSetExtents(MinX, MaxX, MinY, MaxY, LimitLeft, LimitTop, LimitRight, LimitBottom);
    LightSetPosition(GetPos());
}

void GLight::SetDirection(const CVector&) {}

void GLight::TranslateDirection(CVector& direction, const CVector& rotation)
{
    CMatrix m;
    m.SetEuler_XYZS(CVector(0.0f, 0.0f, 0.0f), rotation);
    direction = CVector(m.m8, m.m9, m.m10);
}

// With DirMode nonzero, Rotation holds Euler angles and NormVector is derived from them. With
// DirMode zero, Rotation is first read as a direction vector: it is normalised into NormVector, a
// zero vector falling back to (0, 0, -1), then replaced by matching angles, and DirMode becomes 1
// so later calls take the angle path.
void GLight::TranslateDirection()
{
    if (DirMode != 0) {
        TranslateDirection(NormVector, Rotation);
        return;
    }
    DirMode = 1;
    const CVector& v = Rotation;
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    NormVector = length > 0.0f ? CVector(v.x / length, v.y / length, v.z / length) : CVector(0.0f, 0.0f, -1.0f);
    const CVector& n = NormVector;
    // x becomes the angle of NormVector from the +z axis and z its heading from atan2(x, -y).
    // Example: Rotation (0, -3, 0) normalises to (0, -1, 0) and becomes (pi/2, 0, 0).
    Rotation = CVector(std::atan2(std::sqrt(n.x * n.x + n.y * n.y), n.z), 0.0f, std::atan2(n.x, -n.y));
}

bool GLight::OnReceiveMessage(CMessage* message)
{
    switch (message->MessageId) {
    case CVeskUpdateMessage::CMessageId:
        LightHandleSelect(hLight);
        SetLightFields();
        TranslateDirection();
        LightSetDirection(NormVector);
        return true;
    case CSetPosMessage::CMessageId:
        SetPos(static_cast<CSetPosMessage*>(message)->Pos);
        LightHandleSelect(hLight);
        LightSetPosition(GetPos());
        return true;
    case CSetRotMessage::CMessageId:
        SetRot(static_cast<CSetRotMessage*>(message)->Rot);
        LightHandleSelect(hLight);
        TranslateDirection();
        LightSetDirection(NormVector);
        return true;
    default:
        return GAttachable::OnReceiveMessage(message);
    }
}

int GLight::SpecifyEditable(EditableInfo*& cursor)
{
    // The returned count is the parent's entries plus the 33 added below, so adding or removing an
    // entry here means changing 33.
    const int count = GAttachable::SpecifyEditable(cursor);
    AddEditable(cursor, "Intensity", "float", Intensity);
    AddEditable(cursor, "ambC.Red", "float", ambC.x);
    AddEditable(cursor, "ambC.Green", "float", ambC.y);
    AddEditable(cursor, "ambC.Blue", "float", ambC.z);
    AddEditable(cursor, "difC.Red", "float", difC.x);
    AddEditable(cursor, "difC.Green", "float", difC.y);
    AddEditable(cursor, "difC.Blue", "float", difC.z);
    AddEditable(cursor, "specC.Red", "float", specC.x);
    AddEditable(cursor, "specC.Green", "float", specC.y);
    AddEditable(cursor, "specC.Blue", "float", specC.z);
    AddEditable(cursor, "AttachId", "int", AttachId);
    AddEditable(cursor, "Radius", "float", Radius);
    AddEditable(cursor, "Attenuate.X", "float", Attenuate.x);
    AddEditable(cursor, "Attenuate.Y", "float", Attenuate.y);
    AddEditable(cursor, "Attenuate.Z", "float", Attenuate.z);
    AddEditable(cursor, "MinX", "float", MinX);
    AddEditable(cursor, "MaxX", "float", MaxX);
    AddEditable(cursor, "MinY", "float", MinY);
    AddEditable(cursor, "MaxY", "float", MaxY);
    AddEditable(cursor, "LimitLeft", "int", LimitLeft);
    AddEditable(cursor, "LimitTop", "int", LimitTop);
    AddEditable(cursor, "LimitRight", "int", LimitRight);
    AddEditable(cursor, "LimitBottom", "int", LimitBottom);
    AddEditable(cursor, "Name", "DWORD", Name);
    AddEditable(cursor, "Priority", "int", Priority);
    AddEditable(cursor, "ViewportIndex", "int", ViewportIndex);
    AddEditable(cursor, "ShadowFlag", "int", ShadowFlag);
    AddEditable(cursor, "DirMode", "int", DirMode);
    AddEditable(cursor, "NormVector.X", "float", NormVector.x);
    AddEditable(cursor, "NormVector.Y", "float", NormVector.y);
    AddEditable(cursor, "NormVector.Z", "float", NormVector.z);
    AddEditable(cursor, "NoCull", "int", NoCull);
    AddEditable(cursor, "cosA", "float", cosA);
    return count + 33;
}
