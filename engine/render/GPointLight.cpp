/*
 * A GLight set to the point type. Each Process call, when AttachId is nonzero and the parent is a
 * physical other than the root, attaches to the parent once and follows its attach point named by
 * AttachId while the parent has a render resource; the light is then enabled in every case.
 */
#include "engine/render/GPointLight.h"

#include "engine/render/LightHandles.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GPointLight, 0x82008000, PEER_MAY_MAKE)

GPointLight::GPointLight()
{
    if (EditableEvaluation != 0)
        return;
    LightHandleSelect(hLight);
    LightSetType(LightRecord::TYPE_POINT);
}

bool GPointLight::Process()
{
    GPhysical* parent = GPhysical::FromObject(GetParent());
    if (AttachId != 0 && parent && parent != GObject::GetRoot()) {
        if (!IsAttached())
            AttachMeTo(parent, false, DWORD(AttachId), true, false);
        if (parent->Render.GetResource()) {
            SetPos(parent->GetAttachPos(CCRC32(DWORD(AttachId))));
            LightHandleSelect(hLight);
            LightSetPosition(GetPos());
        }
    }
    LightEnable(hLight, true);
    return false;
}
