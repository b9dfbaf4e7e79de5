/*
 * Plays one base animation row and up to kOverlays overlay animations on the object's Render.
 * Animations come from a table of rows, where each row is a table of variants. ApplyAnim starts or
 * rescales the base row and can lock it until AnimTriggered sees a negative trigger word. The
 * renderer writes trigger words into TriggerWord and into each overlay's Trigger. Process reads
 * these once per frame: it passes the base word to AnimTriggered, then restarts or clears finished
 * overlays. A CAnimMoveMessage marks the base as a move animation, which AnimOverwrite cuts when
 * the row changes.
 */
#include "engine/object/GAnimatable.h"

#include <cstdlib>

#include "engine/include/RhuTypes.h"
#include "engine/object/CoreMessages.h"
#include "engine/render/CAnimation.h"
#include "engine/zel/CZelFile.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GAnimatable, 0x00008000, PEER_MAY_MAKE)

namespace {

// A table from packed data is read only as far as its bytes go.
const rhu::CAnimTable* Table(const CAnimTable* table)
{
    const rhu::CAnimTable* t = reinterpret_cast<const rhu::CAnimTable*>(table);
    if (!t)
        return nullptr;
    // A table whose header lies in loaded data is refused when its Count data words do not: a
    // Count of 10 needs 40 bytes at Data.
    if (CZelFile::IsLoadedData(t, 4) && !CZelFile::IsLoadedData(t->Data, 4UL * t->Count))
        return nullptr;
    return t;
}

} // namespace

GAnimatable::GAnimatable()
{
    for (ApplyAnimDataType& overlay : Overlays)
        overlay.Clear();
    Busy = false;
    // With ReserveIndex at -1, every slot is open to the free-slot search in ApplyOverlay; slots
    // at or below it are kept out.
    ReserveIndex = -1;
    CurrentRow = -1;
    TriggerWord = 0;
    Locked = false;
    AnimMovement = CVector(0.0f, 0.0f, 0.0f);
    MoveAnim = false;
    pCurrentTable = pDefaultAnimTable;
    // Only objects that are not being evaluated for editing register their movement vector with
    // the renderer.
    if (EditableEvaluation == 0)
        Render.RegisterAnimationMovementPointer(&AnimMovement);
}

int GAnimatable::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GAttachable::SpecifyEditable(cursor);
    // The flags 0x21 are EDITABLE_FROM_FILLDATA and EDITABLE_RESOLVED_POINTER; the count grows by
    // the one field added here.
    AddEditable(cursor, "pDefaultAnimTable", "CAnimTable *", pDefaultAnimTable, 0x21);
    return count + 1;
}

bool GAnimatable::OnReceiveMessage(CMessage* message)
{
    if (message->MessageId == CAnimMoveMessage::CMessageId) {
        MoveAnim = true;
        return true;
    }
    return GAttachable::OnReceiveMessage(message);
}

ApplyAnimDataType* GAnimatable::OverlayTriggered(ApplyAnimDataType* slot) { return slot; }
void GAnimatable::OverlayOverwrite(ApplyAnimDataType*, bool) {}

void GAnimatable::AnimTriggered(int)
{
    // A negative trigger word means the base row has ended, so its movement is reset and the lock
    // is released.
    if (TriggerWord < 0) {
        ResetMoveAnim();
        Locked = false;
    }
}

// A move animation carries the object along, so it is cut rather than faded into the next
// row; overlays play on. Flags the cut animation raised but nobody has seen yet belong to it,
// not to the row that follows.
void GAnimatable::AnimOverwrite(int, int)
{
    if (!MoveAnim)
        return;
    ResetMoveAnim();
    Render.KillBaseAnimation();
    TriggerWord = 0;
}

void GAnimatable::ResetMoveAnim()
{
    if (!MoveAnim)
        return;
    AnimMovement = CVector(0.0f, 0.0f, 0.0f);
    MoveAnim = false;
}

CAnimation* GAnimatable::GetActionAnim(int row, int& variant, CAnimTable* table)
{
    const rhu::CAnimTable* t = Table(table ? table : pCurrentTable);
    if (!t || row < 0 || row >= t->Count)
        return nullptr;
    const rhu::CAnimTable* rowTable = Table(static_cast<CAnimTable*>(t->Data[row]));
    if (!rowTable || rowTable->Count == 0 || rowTable->HasResources == 0)
        return nullptr;
    // A negative variant picks at random and writes the pick back. A variant past the end picks at
    // random without writing back: a row of 3 asked for variant 5 plays 0 to 2, and variant stays
    // 5. An empty row, or one with no resources, gives null.
    int pick = variant;
    if (variant < 0) {
        pick = std::rand() % rowTable->Count;
        variant = pick;
    } else if (variant >= rowTable->Count) {
        pick = std::rand() % rowTable->Count;
    }
    return static_cast<CAnimation*>(rowTable->Data[pick]);
}

bool GAnimatable::StartBase(CAnimation* animation, float speed, int flags)
{
    TriggerWord = 0;
    Render.Attach(animation, &TriggerWord, speed, flags);
    Render.RegisterAnimationMessageObject(GetHandle());
    Render.LinkAnimated();
    return true;
}

bool GAnimatable::ApplyAnim(int row, int& variant, float speed, int flags, bool restart, bool lock)
{
    if (Locked)
        return false;
    if (speed < 0.01f)
        speed = 0.01f;
    // Asking for the row already playing only rescales it. It restarts only when restart is set
    // and the row has ended (TriggerWord negative), and a restarted row is never locked.
    if (row == CurrentRow) {
        Render.ReScaleAnimation(speed);
        if (!restart || TriggerWord >= 0)
            return false;
        CurrentRow = -1;
        lock = false;
    }
    CAnimation* animation = GetActionAnim(row, variant);
    // AnimOverwrite runs before CurrentRow changes, so it sees the old row. CurrentRow moves even
    // when no animation is found, so a repeated request only rescales.
    AnimOverwrite(CurrentRow, row);
    CurrentRow = row;
    if (!animation)
        return false;
    StartBase(animation, speed, flags);
    Locked = lock;
    return true;
}

bool GAnimatable::ApplyAnim(int row, CAnimation* animation, float speed, int flags)
{
    if (Locked)
        return false;
    AnimOverwrite(CurrentRow, row);
    CurrentRow = row;
    return animation && StartBase(animation, speed, flags);
}

bool GAnimatable::AddOverlay(ApplyAnimDataType* slot)
{
    int variant = slot->Variant;
    CAnimation* animation = GetActionAnim(slot->Row, variant);
    // The chosen variant is written back only when the slot asked for a random one.
    if (slot->Variant < 0)
        slot->Variant = variant;
    if (!animation)
        return false;
    slot->Trigger = 0;
    Render.AttachOverlay(animation, slot->Speed, &slot->Trigger, slot->Weight, &slot->AnimId, false);
    Render.RegisterAnimationMessageObject(GetHandle());
    Render.LinkAnimated();
    return true;
}

void GAnimatable::RemoveOverlay(int slot, bool kill)
{
    ApplyAnimDataType* overlay = GetOverlay(slot);
    // A Row below 0 marks an empty slot.
    if (!overlay || overlay->Row < 0)
        return;
    if (kill)
        Render.KillAnimation(overlay->AnimId);
    Render.DeleteAnimFlag(&overlay->Trigger);
    overlay->Clear();
}

void GAnimatable::RemoveOverlays(ApplyAnimDataType* except)
{
    for (int i = 0; i < kOverlays; ++i)
        if (&Overlays[i] != except)
            RemoveOverlay(i, true);
}

void GAnimatable::AdjustOverlay(int slot, float weight, float speed)
{
    ApplyAnimDataType* overlay = GetOverlay(slot);
    if (!overlay || overlay->Row < 0)
        return;
    overlay->Weight = weight;
    overlay->Speed = speed;
    Render.AttachAnimationData(overlay->AnimId, speed, weight, &overlay->Trigger);
}

bool GAnimatable::ApplyOverlay(const ApplyAnimDataType& request, int slot, bool clearAll, bool replace)
{
    if (clearAll)
        RemoveOverlays(nullptr);
    int chosen = -1;
    // A named slot is refused when it is locked, or already holds the row and replace is off.
    // Otherwise replace reuses a slot playing the same row, and failing that the free slots are
    // searched from the top down. With kOverlays 4 and ReserveIndex 1, only slots 3 and 2 are
    // tried.
    if (slot >= 0) {
        ApplyAnimDataType* target = GetOverlay(slot);
        if (!target || target->Locked || (target->Row == request.Row && !replace))
            return false;
        chosen = slot;
    } else {
        for (int i = 0; i < kOverlays && chosen < 0; ++i)
            if (replace && Overlays[i].Row == request.Row) {
                if (Overlays[i].Locked)
                    return false;
                chosen = i;
            }
        // With no free slot above the reserve the request is refused.
        for (int i = kOverlays - 1; i > ReserveIndex && chosen < 0; --i)
            if (Overlays[i].Row == -1)
                chosen = i;
        if (chosen < 0)
            return false;
    }
    RemoveOverlay(chosen, true);
    Overlays[chosen] = request;
    // The copied request's AnimId is cleared so AddOverlay starts from 0 rather than a value
    // carried in the request.
    Overlays[chosen].AnimId = 0;
    AddOverlay(&Overlays[chosen]);
    return true;
}

bool GAnimatable::ApplyOverlay(int row, int variant, float weight, float speed, bool repeat, bool locked, int slot)
{
    ApplyAnimDataType request;
    request.Set(row, variant, weight, speed, repeat, locked, false);
    return ApplyOverlay(request, slot, false, false);
}

void GAnimatable::ResetBaseOverlays()
{
    RemoveOverlays(nullptr);
    ResetMoveAnim();
}

void GAnimatable::KillAnimation(bool overlaysToo)
{
    if (overlaysToo)
        for (ApplyAnimDataType& overlay : Overlays)
            overlay.Clear();
    ResetMoveAnim();
    Render.KillAnimation();
    CurrentRow = -1;
    Locked = false;
}

bool GAnimatable::Process()
{
    if (TriggerWord) {
        AnimTriggered(CurrentRow);
        TriggerWord = 0;
    }
    // While Busy, the base trigger is still handled, but overlays wait.
    if (Busy)
        return false;
    for (ApplyAnimDataType& overlay : Overlays) {
        if (overlay.Row < 0 || overlay.Trigger == 0)
            continue;
        ApplyAnimDataType* slot = OverlayTriggered(&overlay);
        if (!slot)
            continue;
        // A negative Trigger means the overlay ended: a repeating one starts again, any other is
        // handed to OverlayOverwrite and cleared. A positive Trigger is only reset.
        if (slot->Trigger < 0) {
            if (slot->Repeat) {
                AddOverlay(slot);
            } else {
                OverlayOverwrite(slot, false);
                Render.DeleteAnimFlag(&slot->Trigger);
                slot->Clear();
            }
        } else {
            slot->Trigger = 0;
        }
    }
    return false;
}
