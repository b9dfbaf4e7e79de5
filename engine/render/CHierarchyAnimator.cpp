/*
 * Attach calls fill slots: the first four (pBaseSlots) hold base animations and the last four
 * (pOverlaySlots) hold overlays, and later id-based calls find them again through FindSlot or
 * FindBaseSlot. Each Animate moves every slot on through AdvanceSlot, which runs the clock, fires
 * triggers in WalkTriggers, gathers root movement and moves weights toward their targets. Pass
 * then blends each group with BlendSlots and lays the overlay group over the base group. Angles
 * are kept as unsigned fractions of a full turn, so wrap-around arithmetic needs no range checks
 * until the final conversion to radians.
 */
#include "engine/render/CHierarchyAnimator.h"

#include <windows.h>

#include <cstring>

#include "engine/object/CGameTimer.h"
#include "engine/object/CoreMessages.h"
#include "engine/object/GObject.h"
#include "engine/render/CAnimation.h"
#include "engine/render/CRendResource.h"
#include "engine/render/CRender.h"
#include "engine/render/CRenderer.h"

// An entry is free for a frame when its stamp differs from CRenderer::FrameNumber. Animate claims
// one by stamping it, so other animators skip it for the rest of that frame.
CHierarchyAnimator::PoseCacheEntry CHierarchyAnimator::PoseCache[kPoseCacheSize];
// Counts up across every animator and wraps past 0. Only overlays attached with an id pointer take
// a value.
unsigned long CHierarchyAnimator::LastOverlayId = 0;

namespace {

// One full turn spread over 2^32 steps. For example, 0x40000000 becomes π/2.
const double kAngleToRadians = 6.283185307179586 / 4294967296.0;

// The stamps start on a frame that never comes, so every entry starts free.
struct PoseCacheReset {
    // PoseCache is defined earlier in this translation unit, so it already exists when this static
    // object's constructor runs at load.
    PoseCacheReset() { CHierarchyAnimator::ResetPoseCache(); }
} ResetAtLoad;

// Picks one of three 10-bit fields (axis 0 in bits 0-9, axis 1 in bits 10-19, axis 2 in bits
// 20-29) and moves it to the top bits, so it reads as a fraction of a turn. For example, a field
// of 256 becomes 0x40000000, a quarter turn.
unsigned long PackedAngle(unsigned long rotation, int axis) { return ((rotation >> (10 * axis)) & 1023UL) << 22; }

// from + g x (to - from), the difference taken the short way round.
unsigned long LerpAngle(unsigned long from, unsigned long to, double g)
{
    // The wrapped difference is read as signed, so 0xF0000000 to 0x10000000 is a step of
    // +0x20000000. At g 0.5 this gives 0x00000000, crossing the wrap point instead of going back
    // through half a turn.
    return from + (unsigned long)(long long)(g * (double)(long)(to - from));
}

CVector Lerp(const CVector& a, const CVector& b, float g)
{
    return CVector(a.x + (b.x - a.x) * g, a.y + (b.y - a.y) * g, a.z + (b.z - a.z) * g);
}

// Bit 31 tells the owner that this slot will no longer write the word. WalkTriggers uses the same
// bit to detach the word.
void SetBit31(int* flagWord)
{
    if (flagWord)
        *flagWord |= int(0x80000000UL);
}

// The starting key pointer is key 1, so SlotPose first interpolates from key 0 to key 1. A one-key
// animation stays on key 0.
HierarchyKey* SecondKey(const CHierarchyAnimation* animation) { return animation->Key(animation->NoKeys > 1 ? 1 : 0); }

} // namespace

void CHierarchyAnimator::ResetPoseCache()
{
    for (PoseCacheEntry& entry : PoseCache)
        entry.Stamp = 0xFFFFFFFFUL;
}

// Base slots are Slots[0..3] and overlays are Slots[4..7]. The index and pointer comparisons
// elsewhere (`slot < pOverlaySlots`, `i >= kBaseSlots`) depend on this layout.
CHierarchyAnimator::CHierarchyAnimator()
    : pPendingPose(nullptr), pMovement(nullptr), Reserved{0, 0, 0}, MovementEnded(1), MessageObject(0),
      pCurrentSlot(Slots), pBaseSlots(Slots), pOverlaySlots(Slots + kBaseSlots)
{
    // All-zero slots are free, have OverlayId 0 and have no flag word.
    std::memset(static_cast<void*>(Slots), 0, sizeof Slots);
}

void CHierarchyAnimator::FillSlot(AnimSlot& slot, CHierarchyAnimation* animation, float time, float speed,
                                  int* flagWord, float targetWeight)
{
    slot.pAnimation = animation;
    slot.Time = time;
    slot.Speed = speed;
    slot.pKey = SecondKey(animation);
    // pKeyEnd is one past the last key, and EndTime is the time of the last key.
    slot.pKeyEnd = animation->Key(animation->NoKeys);
    slot.EndTime = animation->Key(animation->NoKeys - 1)->Time;
    slot.Movement = CVector(0.0f, 0.0f, 0.0f);
    slot.pTrigger = animation->pTriggers;
    slot.TargetWeight = targetWeight;
    slot.pFlagWord = flagWord;
    slot.OverlayId = 0;
    slot.OutputMovement = 0;
    // Setting pCurrentSlot here makes id 0 in FindSlot and GetAnimation mean the slot filled most
    // recently, whether base or overlay.
    pCurrentSlot = &slot;
    // Triggers the start time has already passed are not fired; stops and loops still are.
    while (slot.pTrigger && slot.Time >= slot.pTrigger->Time && slot.pTrigger->Type != Trigger::STOP_ANIMATION &&
           slot.pTrigger->Type != Trigger::RESET_ANIMATION && slot.pTrigger->Type != Trigger::END_OF_LIST)
        ++slot.pTrigger;
}

void CHierarchyAnimator::Attach(CRender*, CAnimation* animation, float speed, int* flagWord, int keepTime)
{
    CHierarchyAnimation* hierarchy = static_cast<CHierarchyAnimation*>(animation);
    if (!hierarchy || !hierarchy->IsPlayable())
        return;
    // With keepTime, the new animation continues from base slot 0's clock. Otherwise it starts at
    // -1, which AdvanceSlot turns into 0 on the first frame without advancing.
    const float start = keepTime && pBaseSlots[0].pAnimation ? pBaseSlots[0].Time : -1.0f;
    AnimSlot* chosen = nullptr;
    // With no fade-in, the new animation cuts straight in. The other base slots are freed without
    // their flag words being written.
    if (hierarchy->FadeIn == 0.0f) {
        for (int i = 0; i < kBaseSlots; ++i)
            FreeSlot(pBaseSlots[i]);
        chosen = &pBaseSlots[0];
        chosen->Weight = 1.0f;
        chosen->WeightRate = 0.0f;
    } else {
        for (int i = 0; i < kBaseSlots && !chosen; ++i)
            if (!pBaseSlots[i].pAnimation)
                chosen = &pBaseSlots[i];
        // With no free base slot, the one whose clock has run furthest is reused.
        if (!chosen) {
            chosen = &pBaseSlots[0];
            for (int i = 1; i < kBaseSlots; ++i)
                if (pBaseSlots[i].Time > chosen->Time)
                    chosen = &pBaseSlots[i];
        }
        // The rate is in weight per second of frame time, reaching 1 when the animation clock
        // reaches FadeIn. For example, speed 2 and FadeIn 1 give 2/s, and the clock reaches 1
        // after 0.5 s.
        const float rate = speed / hierarchy->FadeIn;
        for (int i = 0; i < kBaseSlots; ++i) {
            AnimSlot& slot = pBaseSlots[i];
            if (!slot.pAnimation)
                continue;
            // Each playing slot, including the chosen one before it is rewritten below, fades from
            // its present weight to 0 over the same span. A slot whose weight is already 0 or less
            // gets no negative rate, so it is freed at once and flagged.
            slot.WeightRate = -(rate * slot.Weight);
            if (!(slot.WeightRate < 0.0f)) {
                SetBit31(slot.pFlagWord);
                FreeSlot(slot);
            }
        }
        chosen->Weight = 0.0f;
        chosen->WeightRate = rate;
    }
    FillSlot(*chosen, hierarchy, start, speed, flagWord, 1.0f);
}

void CHierarchyAnimator::AttachOverlay(CRender*, CAnimation* animation, float speed, float weight, int* flagWord,
                                       unsigned long* idOut, bool syncTime)
{
    CHierarchyAnimation* hierarchy = static_cast<CHierarchyAnimation*>(animation);
    if (!hierarchy || !hierarchy->IsPlayable())
        return;
    AnimSlot* chosen = nullptr;
    for (int i = 0; i < kSlots - kBaseSlots && !chosen; ++i)
        if (!pOverlaySlots[i].pAnimation)
            chosen = &pOverlaySlots[i];
    if (!chosen) {
        chosen = &pOverlaySlots[0];
        for (int i = 1; i < kSlots - kBaseSlots; ++i)
            if (pOverlaySlots[i].Time > chosen->Time)
                chosen = &pOverlaySlots[i];
    }
    if (hierarchy->FadeIn != 0.0f) {
        chosen->Weight = 0.0f;
        // The overlay reaches its target weight when its clock reaches FadeIn. For example, weight
        // 0.6, FadeIn 0.3 and speed 1 give 2/s.
        chosen->WeightRate = weight / hierarchy->FadeIn * speed;
    } else {
        chosen->Weight = weight;
        chosen->WeightRate = 0.0f;
    }
    // With syncTime, the overlay's clock starts at base slot 0's clock, so both play in step.
    const float start = syncTime && pBaseSlots[0].pAnimation ? pBaseSlots[0].Time : -1.0f;
    FillSlot(*chosen, hierarchy, start, speed, flagWord, weight);
    // Without an id pointer, OverlayId stays 0, so the overlay can only be reached through id 0
    // while it remains the current slot.
    if (idOut) {
        // Ids are never 0: 0 names the current slot.
        if (++LastOverlayId == 0)
            LastOverlayId = 1;
        chosen->OverlayId = LastOverlayId;
        *idOut = LastOverlayId;
    }
}

// A nonzero id can only match an overlay, because base slots always keep OverlayId 0. A found slot
// that has since been freed counts as not found.
CHierarchyAnimator::AnimSlot* CHierarchyAnimator::FindSlot(unsigned long id)
{
    AnimSlot* slot = nullptr;
    if (id == 0)
        slot = pCurrentSlot;
    else
        for (int i = 0; i < kSlots && !slot; ++i)
            if (Slots[i].OverlayId == id)
                slot = &Slots[i];
    return slot && slot->pAnimation ? slot : nullptr;
}

// Base slots always have OverlayId 0, so only id 0 matches, and it returns the lowest-index
// playing base slot. Any other id returns null.
CHierarchyAnimator::AnimSlot* CHierarchyAnimator::FindBaseSlot(unsigned long id)
{
    for (int i = 0; i < kBaseSlots; ++i)
        if (pBaseSlots[i].pAnimation && pBaseSlots[i].OverlayId == id)
            return &pBaseSlots[i];
    return nullptr;
}

// A new target weight: a lower one is taken at once, a higher one is faded to by the end of
// the animation's fade-in, or taken at once when the fade-in is over.
static void RetargetWeight(CHierarchyAnimator::AnimSlot& slot, bool isBase, float weight)
{
    // Base slots always aim at full weight; the weight argument only counts for overlays.
    slot.TargetWeight = isBase ? 1.0f : weight;
    if (slot.TargetWeight < slot.Weight)
        slot.Weight = slot.TargetWeight;
    const float fadeIn = slot.pAnimation->FadeIn;
    // While the clock is still short of FadeIn and no fade-out is running, the rate is set so the
    // remaining gap closes by FadeIn. For example, FadeIn 1, Time 0.5, speed 1 and weight 0.2
    // toward 0.8 give 1.2/s. A rate of 0 or less leaves the old rate in place.
    if (fadeIn > slot.Time && !(slot.WeightRate < 0.0f)) {
        const float rate = slot.Speed / (fadeIn - slot.Time) * (slot.TargetWeight - slot.Weight);
        if (rate > 0.0f)
            slot.WeightRate = rate;
    }
    // If no fade is running at all, a higher target is taken at once.
    if (slot.WeightRate == 0.0f && slot.TargetWeight > slot.Weight)
        slot.Weight = slot.TargetWeight;
}

void CHierarchyAnimator::AttachAnimationData(CRender*, unsigned long id, float speed, float weight, int* flagWord)
{
    AnimSlot* slot = FindSlot(id);
    // A speed of 0 makes the whole call a no-op. The flag word is replaced even when the new one
    // is null.
    if (!slot || speed == 0.0f)
        return;
    slot->Speed = speed;
    slot->pFlagWord = flagWord;
    // Pointer order tells base from overlay, because the base slots come first in Slots.
    RetargetWeight(*slot, slot < pOverlaySlots, weight);
}

void CHierarchyAnimator::AttachWeight(CRender*, unsigned long id, float weight)
{
    AnimSlot* slot = FindSlot(id);
    // A weight that is not positive (or is NaN) is ignored. A slot halted by a stop trigger has
    // speed 0 and keeps its weight.
    if (!slot || !(weight > 0.0f) || slot->Speed == 0.0f)
        return;
    RetargetWeight(*slot, slot < pOverlaySlots, weight);
}

void CHierarchyAnimator::SetTimecode(CRender*, unsigned long id, float time)
{
    // Only the clock moves. On the next AdvanceSlot, a jump forward fires every trigger between
    // the old and new times, and the key pointer catches up forward.
    if (AnimSlot* slot = FindBaseSlot(id))
        slot->Time = time;
}

void CHierarchyAnimator::ReScaleAnimation(CRender*, float speed)
{
    // Only base slot 0 is touched. A speed of 0, set by a stop trigger, stays 0, so this call does
    // not restart a halted animation.
    if (pBaseSlots[0].pAnimation && pBaseSlots[0].Speed != 0.0f)
        pBaseSlots[0].Speed = speed;
}

void CHierarchyAnimator::DeleteAnimFlag(int* flagWord)
{
    // Free slots are cleared too, so a slot that is later refilled cannot write through the old
    // pointer.
    for (AnimSlot& slot : Slots)
        if (slot.pFlagWord == flagWord)
            slot.pFlagWord = nullptr;
}

void CHierarchyAnimator::KillAnimation(CRender*, unsigned long id)
{
    // Id 0 is ignored, so slots without an id cannot be killed here. The freed slot's flag word is
    // not written.
    if (id == 0)
        return;
    for (AnimSlot& slot : Slots)
        if (slot.OverlayId == id && slot.pAnimation) {
            FreeSlot(slot);
            return;
        }
}

void CHierarchyAnimator::KillBaseAnimation(CRender*)
{
    bool moving = false;
    for (int i = 0; i < kBaseSlots; ++i) {
        AnimSlot& slot = pBaseSlots[i];
        if (!slot.pAnimation)
            continue;
        // Remembers whether any of the freed base slots was putting out root movement.
        moving |= slot.OutputMovement != 0;
        // A free slot is never advanced, so neither its flag word nor the message object hears
        // from it again.
        FreeSlot(slot);
    }
    // The movement of a base slot ends here as if it had played out.
    if (moving) {
        MovementEnded = 1;
        if (pMovement)
            *pMovement = CVector(0.0f, 0.0f, 0.0f);
    }
}

// pCurrentSlot always points into Slots, but that slot may since have been freed, in which case
// this returns null.
CAnimation* CHierarchyAnimator::GetAnimation() { return pCurrentSlot->pAnimation; }

bool CHierarchyAnimator::RegisterAnimationMovementPointer(CVector* movement)
{
    // SlotPose only reports movement while a pointer is registered. Animate writes each frame's
    // movement through it, and the ending of movement zeroes it.
    pMovement = movement;
    return true;
}

bool CHierarchyAnimator::RegisterAnimationMessageObject(HGOBJECT object)
{
    // The handle is resolved on every Send, so a null handle or an object that has gone away just
    // receives nothing.
    MessageObject = object;
    return true;
}

bool CHierarchyAnimator::DescribeAnimation(CRender*, unsigned long id, float& speed, float& weight, float& time,
                                           float& endTime)
{
    AnimSlot* slot = FindBaseSlot(id);
    if (!slot)
        return false;
    speed = slot->Speed;
    // Reports the target weight, not the current weight partway through a fade.
    weight = slot->TargetWeight;
    time = slot->Time;
    endTime = slot->EndTime;
    return true;
}

CRendStaticSkeleton* CHierarchyAnimator::FirstSkeleton() const
{
    // Returns the skeleton of the lowest-index playing slot, so base slots come before overlays.
    for (const AnimSlot& slot : Slots)
        if (slot.pAnimation)
            return slot.pAnimation->pSkeleton;
    return nullptr;
}

bool CHierarchyAnimator::ApplyCachedPose(CRender* render)
{
    bool playing = false;
    for (const AnimSlot& slot : Slots)
        playing |= slot.pAnimation != nullptr;
    if (!pPendingPose || !playing)
        return false;
    PoseCacheEntry* entry = pPendingPose;
    // Clearing the pointer makes the cached pose serve once. A second call returns false until a
    // later Animate caches another pose.
    pPendingPose = nullptr;
    if (CRendResource* resource = render->GetResource())
        resource->ApplyAnimation(entry->Root, entry->Rots, FirstSkeleton());
    return true;
}

// ---- advancing ----

void CHierarchyAnimator::Send(int messageType, unsigned long value)
{
    // Both messages are created once on first use, then reused by every animator and every send.
    // SoundId is overwritten before each delivery.
    static CAnimMessage* animMessage = nullptr;
    static CAnimMoveMessage* moveMessage = nullptr;
    GObject* object = MessageObject.IsNull() ? nullptr : GObject::GetGobject(MessageObject);
    if (!object)
        return;
    CMessage* message;
    // Any message type other than the animation message sends the move message.
    if (messageType == CAnimMessage::CMessageId) {
        if (!animMessage)
            animMessage = static_cast<CAnimMessage*>(CMessage::Create(CAnimMessage::CMessageId));
        animMessage->SoundId = value;
        message = animMessage;
    } else {
        if (!moveMessage)
            moveMessage = static_cast<CAnimMoveMessage*>(CMessage::Create(CAnimMoveMessage::CMessageId));
        message = moveMessage;
    }
    // A null result from CMessage::Create, or a filter that refuses, means no delivery.
    if (message && object->OnFilterMessage(message))
        object->OnReceiveMessage(message);
}

// Each key interval k-1..k adds pMovementKeys[k] in proportion to how much of it the span covers,
// so pMovementKeys[0] is never read. For example, with keys at 0, 1 and 2 and movements x 2 and x
// 4, the span 0.5..1.5 adds 1 + 2 = 3.
void CHierarchyAnimator::AccumulateMovement(AnimSlot& slot, float from, float to)
{
    const CHierarchyAnimation* animation = slot.pAnimation;
    if (!animation->pMovementKeys || !slot.OutputMovement || from == to)
        return;
    const float lo = from < to ? from : to, hi = from < to ? to : from;
    CVector sum(0.0f, 0.0f, 0.0f);
    for (unsigned long k = 1; k < animation->NoKeys; ++k) {
        const float start = animation->Key(k - 1)->Time, end = animation->Key(k)->Time;
        const float length = end - start;
        const float overlap = (hi < end ? hi : end) - (lo > start ? lo : start);
        if (!(length > 0.0f) || !(overlap > 0.0f))
            continue;
        const float share = overlap >= length ? 1.0f : overlap / length;
        const CVector& move = animation->pMovementKeys[k];
        sum = CVector(sum.x + move.x * share, sum.y + move.y * share, sum.z + move.z * share);
    }
    // A span run backwards, as with a negative speed, gives the negated movement.
    if (from > to)
        sum = CVector(-sum.x, -sum.y, -sum.z);
    slot.Movement = CVector(slot.Movement.x + sum.x, slot.Movement.y + sum.y, slot.Movement.z + sum.z);
}

// Fires, in list order, every trigger the clock has reached. t0 is the start of the span whose
// movement has not yet been gathered.
void CHierarchyAnimator::WalkTriggers(AnimSlot& slot, float& t0, bool& accumulate)
{
    CHierarchyAnimation* animation = slot.pAnimation;
    while (slot.pTrigger && slot.Time >= slot.pTrigger->Time) {
        const Trigger& t = *slot.pTrigger++;
        switch (t.Type) {
        case Trigger::STOP_ANIMATION:
            if (t0 >= 0.0f)
                AccumulateMovement(slot, t0, t.Time);
            // accumulate is cleared so AdvanceSlot adds no movement past the stop. The clock
            // itself stays wherever this frame's step left it.
            accumulate = false;
            slot.Speed = 0.0f;
            [[fallthrough]];
        case Trigger::SET_ANIMATION_FLAG:
            if (slot.pFlagWord) {
                *slot.pFlagWord |= int(t.Flag);
                // A flag with bit 31 set is written once, then the word is detached from this
                // slot.
                if (t.Flag & 0x80000000UL)
                    slot.pFlagWord = nullptr;
            }
            if (t.Type == Trigger::STOP_ANIMATION)
                return;
            break;
        case Trigger::RESET_ANIMATION:
            if (t.Time > 0.0f) {
                // Each lap gathers its movement and takes the loop length off the clock. For
                // example, with a reset at 2 and a clock going from 1.5 to 4.7, the laps gather
                // 1.5..2 and then 0..2, leaving 0.7.
                do {
                    AccumulateMovement(slot, t0, t.Time);
                    slot.Time -= t.Time;
                    t0 = 0.0f;
                } while (slot.Time >= t.Time);
            } else {
                // A loop of no length would never end: the clock stays at its start.
                slot.Time = 0.0f;
                t0 = 0.0f;
            }
            // Keys and triggers rewind to their start, and the walk continues from the top of the
            // list with the clock that is left.
            slot.pKey = SecondKey(animation);
            slot.pTrigger = animation->pTriggers;
            // With a zero-length loop, walking the rewound list would reach this reset again and
            // never stop.
            if (!(t.Time > 0.0f))
                return;
            break;
        case Trigger::OUTPUT_ANIMATION_MOVEMENT:
            // Movement output is turned on only for animations that have movement keys. Nothing
            // but a new FillSlot turns it off.
            if (animation->pMovementKeys) {
                Send(CAnimMoveMessage::CMessageId, 0);
                slot.OutputMovement = 1;
            }
            break;
        case Trigger::ANIMATION_SEND_MESSAGE:
            Send(CAnimMessage::CMessageId, t.Flag);
            break;
        case Trigger::END_OF_LIST:
            OutputDebugStringA("Error in timeline triggers.\n");
            // All bits set tells the owner that the list ran out without a stop or reset. The slot
            // keeps playing, but it fires no more triggers.
            if (slot.pFlagWord)
                *slot.pFlagWord = int(0xFFFFFFFFUL);
            slot.pFlagWord = nullptr;
            slot.pTrigger = nullptr;
            return;
        default:
            break;
        }
    }
}

// True when a base slot that was putting out root movement ended.
bool CHierarchyAnimator::AdvanceSlot(AnimSlot& slot, float dt, bool isOverlay)
{
    if (!slot.pAnimation)
        return false;
    slot.Movement = CVector(0.0f, 0.0f, 0.0f);
    // This is the first frame after an attach: the clock starts at 0 without advancing, firing
    // triggers or changing weight.
    if (slot.Time < 0.0f) {
        slot.Time = 0.0f;
        return false;
    }
    float t0 = slot.Time;
    slot.Time += dt * slot.Speed;
    bool accumulate = true;
    WalkTriggers(slot, t0, accumulate);
    if (accumulate && t0 >= 0.0f)
        AccumulateMovement(slot, t0, slot.Time);

    slot.Weight += dt * slot.WeightRate;
    // Reaching the target ends a fade-in. Fade-outs only lower the weight, so this cap never stops
    // them.
    if (slot.Weight > slot.TargetWeight) {
        slot.Weight = slot.TargetWeight;
        slot.WeightRate = 0.0f;
    }
    const CHierarchyAnimation* animation = slot.pAnimation;
    // Once their clock passes FadeOut, overlays fade so that their weight reaches 0 at EndTime.
    // Base slots only fade through Attach.
    if (isOverlay && !(slot.WeightRate < 0.0f) && slot.Time >= animation->FadeOut) {
        // A fade-out of no length ends the overlay now.
        const float span = animation->EndTime - animation->FadeOut;
        slot.WeightRate = span > 0.0f ? -(slot.Speed * slot.Weight / span) : 0.0f;
        // Catches up for the clock already past FadeOut. For example, weight 0.8, FadeOut 1,
        // EndTime 1.5 and speed 1 give -1.6/s, so at a clock of 1.1 the weight is 0.64.
        slot.Weight += slot.WeightRate * (slot.Time - animation->FadeOut);
        if (!(slot.WeightRate < 0.0f))
            slot.Weight = -1.0f;
    }
    if (slot.Weight < 0.0f) {
        SetBit31(slot.pFlagWord);
        // Only a base slot that was putting out movement reports its end, which makes Pass zero
        // the registered movement.
        const bool ended = slot.OutputMovement && !isOverlay;
        FreeSlot(slot);
        return ended;
    }
    // Moves pKey forward to the first key later than the clock, stopping at the last key. Keys are
    // KeySize bytes apart.
    while (slot.Time >= slot.pKey->Time && slot.pKey + 1 < slot.pKeyEnd)
        slot.pKey = reinterpret_cast<HierarchyKey*>(reinterpret_cast<char*>(slot.pKey) + animation->KeySize);
    return false;
}

// Projects this frame's step without changing the slot. Returns the frame-time seconds until the
// last flag trigger reached, or -1 if there is none. Stops, end markers and zero-length loops end
// the look-ahead.
float CHierarchyAnimator::TimeToFlagTrigger(const AnimSlot& slot, float dt) const
{
    if (!slot.pAnimation || slot.Time < 0.0f || slot.Speed == 0.0f)
        return -1.0f;
    float projected = slot.Time + dt * slot.Speed, current = slot.Time, result = -1.0f;
    const Trigger* t = slot.pTrigger;
    while (t && projected >= t->Time) {
        if (t->Type == Trigger::STOP_ANIMATION || t->Type == Trigger::END_OF_LIST)
            break;
        if (t->Type == Trigger::RESET_ANIMATION) {
            if (!(t->Time > 0.0f))
                break;
            // A loop shifts both clocks back by its length and restarts the list. For example,
            // Time 0.2, speed 2 and dt 0.1 with a reset at 0.35 give projected 0.05 and current
            // -0.15, so a flag at 0.02 is (0.02+0.15)/2 = 0.085 s ahead.
            projected -= t->Time;
            current -= t->Time;
            t = slot.pAnimation->pTriggers;
            continue;
        }
        // Only flags that can still be written count. Stop triggers also set flags, but they end
        // the walk above.
        if (t->Type == Trigger::SET_ANIMATION_FLAG && slot.pFlagWord)
            result = (t->Time - current) / slot.Speed;
        ++t;
    }
    return result;
}

// ---- blending ----

void CHierarchyAnimator::SlotPose(const AnimSlot& slot, Pose& out) const
{
    const CHierarchyAnimation* animation = slot.pAnimation;
    const HierarchyKey* next = slot.pKey;
    const HierarchyKey* previous = next;
    float g = 0.0f;
    // Interpolates from the key before pKey while the clock is short of pKey. At key 0, or past
    // the last key, that key alone is the pose. For example, keys at 1.0 and 1.5 with Time 1.2
    // give g 0.4.
    if (next != animation->pKeys && slot.Time < next->Time) {
        previous = reinterpret_cast<const HierarchyKey*>(reinterpret_cast<const char*>(next) - animation->KeySize);
        const float length = next->Time - previous->Time;
        g = length > 0.0f ? (slot.Time - previous->Time) / length : 0.0f;
        g = g < 0.0f ? 0.0f : g > 1.0f ? 1.0f : g;
    }
    out.Flags = 1;
    out.Position = Lerp(previous->Position, next->Position, g);
    out.RootWeight = slot.Weight * animation->RootWeight;
    out.Movement = CVector(0.0f, 0.0f, 0.0f);
    out.MoveWeight = 0.0f;
    if (slot.OutputMovement && pMovement) {
        out.Flags |= 2;
        out.Movement = slot.Movement;
        out.MoveWeight = out.RootWeight;
    }
    for (int i = 0; i < kChannels; ++i) {
        // Channels beyond NumChannels, or whose bit is clear in ActiveChannels, get weight 0, so
        // blends ignore them.
        const bool active = i < animation->NumChannels && (animation->ActiveChannels >> i & 1);
        for (int axis = 0; axis < 3; ++axis)
            out.Angles[i][axis] =
                active ? LerpAngle(PackedAngle(previous->Rots[i], axis), PackedAngle(next->Rots[i], axis), g) : 0;
        out.Weights[i] = active ? slot.Weight * animation->Weights[i] : 0.0f;
    }
}

namespace {

// The weighted mean of angles taken round the one whose furthest neighbour (counting
// forwards) is nearest, so that a cluster across the wrap point stays together.
unsigned long MeanAngle(const unsigned long* angles, const float* weights, int count)
{
    // For each weighted angle, finds the largest forward (wrapping) distance to any other weighted
    // angle, and keeps the angle with the smallest such distance. For example, with 350° and 10°,
    // 350° reaches 10° in 20° but 10° reaches 350° in 340°, so 350° is the reference and an even
    // mean is 0°.
    int reference = -1;
    unsigned long best = 0;
    for (int r = 0; r < count; ++r) {
        if (!(weights[r] > 0.0f))
            continue;
        unsigned long widest = 0;
        for (int k = 0; k < count; ++k)
            if (weights[k] > 0.0f && angles[k] - angles[r] > widest)
                widest = angles[k] - angles[r];
        if (reference < 0 || widest < best) {
            reference = r;
            best = widest;
        }
    }
    // With no positive weight, the mean is 0.
    if (reference < 0)
        return 0;
    double sum = 0.0, total = 0.0;
    for (int k = 0; k < count; ++k) {
        if (!(weights[k] > 0.0f))
            continue;
        sum += (double)weights[k] * (double)(unsigned long)(angles[k] - angles[reference]);
        total += weights[k];
    }
    return angles[reference] + (unsigned long)(sum / total);
}

} // namespace

bool CHierarchyAnimator::BlendSlots(AnimSlot* group, Pose& out) const
{
    // The overlay group also has kBaseSlots entries, so both groups fit.
    Pose poses[kBaseSlots];
    int count = 0;
    for (int i = 0; i < kBaseSlots; ++i)
        if (group[i].pAnimation)
            SlotPose(group[i], poses[count++]);
    if (count == 0)
        return false;
    // A single playing slot passes its pose through with its own weights.
    if (count == 1) {
        out = poses[0];
        return true;
    }
    out.Flags = 1;
    CVector position(0.0f, 0.0f, 0.0f), movement(0.0f, 0.0f, 0.0f);
    float rootTotal = 0.0f, moveTotal = 0.0f;
    out.RootWeight = out.MoveWeight = 0.0f;
    for (int k = 0; k < count; ++k) {
        const Pose& p = poses[k];
        position = CVector(position.x + p.Position.x * p.RootWeight, position.y + p.Position.y * p.RootWeight,
                           position.z + p.Position.z * p.RootWeight);
        rootTotal += p.RootWeight;
        // The group's weights are those of its strongest member, not sums, so they stay within the
        // members' own range when Pass uses them as overlay strengths.
        if (p.RootWeight > out.RootWeight)
            out.RootWeight = p.RootWeight;
        if (p.Flags & 2) {
            out.Flags |= 2;
            movement = CVector(movement.x + p.Movement.x * p.MoveWeight, movement.y + p.Movement.y * p.MoveWeight,
                               movement.z + p.Movement.z * p.MoveWeight);
            moveTotal += p.MoveWeight;
            if (p.MoveWeight > out.MoveWeight)
                out.MoveWeight = p.MoveWeight;
        }
    }
    // With no weight anywhere the plain mean stands in.
    if (rootTotal > 0.0f)
        out.Position = CVector(position.x / rootTotal, position.y / rootTotal, position.z / rootTotal);
    else {
        out.Position = CVector(0.0f, 0.0f, 0.0f);
        for (int k = 0; k < count; ++k)
            out.Position =
                CVector(out.Position.x + poses[k].Position.x / count, out.Position.y + poses[k].Position.y / count,
                        out.Position.z + poses[k].Position.z / count);
    }
    out.Movement = moveTotal > 0.0f ? CVector(movement.x / moveTotal, movement.y / moveTotal, movement.z / moveTotal)
                                    : CVector(0.0f, 0.0f, 0.0f);
    // A channel's weight is its largest member weight. Its angles are the MeanAngle of the
    // members, weighted per channel.
    for (int i = 0; i < kChannels; ++i) {
        float weights[kBaseSlots];
        out.Weights[i] = 0.0f;
        for (int k = 0; k < count; ++k) {
            weights[k] = poses[k].Weights[i];
            if (weights[k] > out.Weights[i])
                out.Weights[i] = weights[k];
        }
        for (int axis = 0; axis < 3; ++axis) {
            unsigned long angles[kBaseSlots];
            for (int k = 0; k < count; ++k)
                angles[k] = poses[k].Angles[i][axis];
            out.Angles[i][axis] = MeanAngle(angles, weights, count);
        }
    }
    return true;
}

bool CHierarchyAnimator::Pass(float dt, CVector& root, CVector* rots, CVector& movement, bool& hasMovement)
{
    bool ended = false;
    for (int i = 0; i < kSlots; ++i)
        ended |= AdvanceSlot(Slots[i], dt, i >= kBaseSlots);
    // The end of a base slot's movement shows in MovementEnded and zeroes the registered movement.
    if (ended) {
        MovementEnded = 1;
        if (pMovement)
            *pMovement = CVector(0.0f, 0.0f, 0.0f);
    }
    // Static scratch poses, shared by every animator and overwritten on each pass.
    static Pose a, b;
    const bool hasA = BlendSlots(pBaseSlots, a);
    const bool hasB = BlendSlots(pOverlaySlots, b);
    if (!hasA && !hasB)
        return false;
    // When only one group plays, its pose is used at full strength whatever its weights.
    const Pose& only = hasA ? a : b;
    // The overlay group pulls the base root toward its own by its root weight. For example, 0.25
    // moves it a quarter of the way.
    root = hasA && hasB ? Lerp(a.Position, b.Position, b.RootWeight) : only.Position;
    const bool moveA = hasA && (a.Flags & 2), moveB = hasB && (b.Flags & 2);
    hasMovement = moveA || moveB;
    movement = moveA && moveB ? Lerp(a.Movement, b.Movement, b.MoveWeight)
               : moveA        ? a.Movement
               : moveB        ? b.Movement
                              : CVector(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < kChannels; ++i) {
        float radians[3];
        for (int axis = 0; axis < 3; ++axis) {
            // Each channel is laid over the base by the overlay group's weight for that channel,
            // the short way round. An overlay weight of 0 keeps the base angle.
            const unsigned long angle =
                hasA && hasB ? LerpAngle(a.Angles[i][axis], b.Angles[i][axis], b.Weights[i]) : only.Angles[i][axis];
            // Reading the angle as signed puts angles past half a turn below zero. For example,
            // 0xC0000000 gives -π/2.
            radians[axis] = float((double)(long)angle * kAngleToRadians);
        }
        rots[i] = CVector(radians[0], radians[1], radians[2]);
    }
    return true;
}

void CHierarchyAnimator::Animate(CRender* render, int)
{
    const float dt = CGameTimer::tFrameTime;
    // Clears the previous frame's pose, so ApplyCachedPose only serves a pose cached in this
    // frame.
    pPendingPose = nullptr;
    float split = -1.0f;
    for (const AnimSlot& slot : Slots) {
        const float t = TimeToFlagTrigger(slot, dt);
        if (t > split)
            split = t;
    }
    CVector root, rots[kChannels], movement;
    bool hasMovement = false, active;
    const unsigned long frame = CRenderer::FrameNumber;
    PoseCacheEntry* entry = nullptr;
    // A split is made only when some slot reaches a flag trigger this frame. If all sixteen
    // entries are already stamped with this frame, the frame runs as one pass and caches nothing.
    if (split > -1.0f)
        for (PoseCacheEntry& e : PoseCache)
            if (e.Stamp != frame) {
                entry = &e;
                break;
            }
    if (entry) {
        entry->Stamp = frame;
        pPendingPose = entry;
        // The first pass ends exactly at the trigger time and stores its pose in the entry. For
        // example, dt 0.1 and split 0.03 give passes of 0.03 and 0.07 s.
        Pass(split, entry->Root, entry->Rots, movement, hasMovement);
        // The frame's movement and pose come from the second pass alone.
        hasMovement = false;
        active = Pass(dt - split, root, rots, movement, hasMovement);
    } else {
        active = Pass(dt, root, rots, movement, hasMovement);
    }
    // With no slot playing, the resource keeps whatever pose it had.
    if (!active)
        return;
    // Root movement is added to the root and written to the registered pointer only on frames that
    // have movement.
    if (hasMovement) {
        root = CVector(root.x + movement.x, root.y + movement.y, root.z + movement.z);
        if (pMovement)
            *pMovement = movement;
    }
    // A render without a resource gets no pose.
    if (CRendResource* resource = render->GetResource())
        resource->ApplyAnimation(root, rots, FirstSkeleton());
}
