/*
 * Lets a physical object hang its render on a named point of another physical object. AttachMeTo
 * hands the render to the target's point and takes the object off the plot. While attached, GetPos
 * reads the point's place from the target. DetachMe gives the render back the object's own
 * position and rotation. Destroy, and the destructor outside prototype building, detach first so
 * the target drops the render.
 */
#include "engine/object/GAttachable.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GAttachable, 0x00008000, PEER_MAY_MAKE)

GAttachable::GAttachable()
    : pAttachedTo(nullptr), AttachPoint(0), pAttachedPosSource(nullptr), pAttachedRotSource(nullptr),
      AttachedPos(0.0f, 0.0f, 0.0f)
{
}

GAttachable::~GAttachable()
{
    if (EditableEvaluation == 0 && pAttachedTo)
        DetachMe(false, true);
}

void GAttachable::Destroy()
{
    if (pAttachedTo)
        DetachMe(false, true);
    GPhysical::Destroy();
}

const CVector& GAttachable::GetPos()
{
    if (!pAttachedTo)
        return GPhysical::GetPos();
    // The point's name is hashed on every call; the result is kept in AttachedPos so the returned
    // reference stays valid.
    AttachedPos = pAttachedTo->GetAttachPos(CCRC32(AttachPoint));
    return AttachedPos;
}

void GAttachable::AttachMeTo(GPhysical* target, bool keepRot, DWORD attachPoint, bool reparent, bool keepPos)
{
    // A null target, the object itself, or a call during prototype building changes nothing.
    if (!target || target == this || EditableEvaluation != 0)
        return;
    // Moving to a new target leaves the old one without replotting and keeps the parent.
    if (pAttachedTo)
        DetachMe(false, true);
    pAttachedRotSource = keepRot ? &Rotation : nullptr;
    pAttachedPosSource = keepPos ? &Position : nullptr;
    Render.Attach(pAttachedPosSource, pAttachedRotSource, Render.GetColour(), Render.GetOffset());
    DisablePlottability();
    UnPlot();
    AttachPoint = attachPoint;
    target->AttachRender(attachPoint, &Render);
    if (reparent)
        SetParent(target);
    // Set last, so GetPos still gives the object's own position while the steps above run.
    pAttachedTo = target;
}

GPhysical* GAttachable::DetachMe(bool replot, bool keepParent)
{
    GPhysical* target = pAttachedTo;
    if (!target)
        return nullptr;
    // The object comes off where it was last shown: on the point and, unless it kept its own
    // rotation while hanging, turned as the point was.
    const CVector last = GetPos();
    CVector lastRotation = Rotation;
    if (!pAttachedRotSource && target->Render.GetResource()) {
        int found = 0;
        CMatrix point;
        target->Render.GetAttachPoint(CCRC32(AttachPoint), found, &point);
        CVector at;
        if (found)
            point.GetEuler(0, at, lastRotation);
    }
    if (!keepParent)
        SetParent(GObject::GetRoot());
    target->DetachRender(CCRC32(AttachPoint));
    pAttachedTo = nullptr;
    AttachPoint = 0;
    Render.Attach(&Position, &Rotation, Render.GetColour(), Render.GetOffset());
    // Without replot the object stays unplotted and unplottable.
    if (replot) {
        SetPosRot(last, lastRotation);
        Render.Link();
        EnablePlottability();
        Plot();
    }
    return target;
}

GPhysical* GAttachable::IsAttached() { return pAttachedTo; }
