/*
 * Drives a render through a CSimpleAnimation. Attach points the animator at the animation's keys
 * and triggers. Each Animate advances a clock by frame time times speed, lets WalkTriggers act on
 * the triggers the clock has passed, then moves to the last key reached and sets the render's
 * frame index when it changes. Triggers can stop the clock, set bits in a caller's flag word or
 * loop back to the start.
 */
#include "engine/render/CSimpleAnimator.h"

#include <windows.h>

#include "core/heap/ZHeap.h"
#include "engine/object/CGameTimer.h"
#include "engine/render/CAnimation.h"
#include "engine/render/CRender.h"

// Runs the destructor by hand and returns the memory with zfree, so it suits only animators built
// in zmalloc'd memory; null does nothing.
void DestroyAnimator(CAnimator* animator)
{
    if (!animator)
        return;
    animator->~CAnimator();
    zfree(animator);
}

CSimpleAnimator::CSimpleAnimator()
    : Time(-1.0f), Speed(1.0f), FrameIndex(-1), pAnimation(nullptr), pKey(nullptr), pKeyEnd(nullptr), pTrigger(nullptr),
      pFlagWord(nullptr)
{
}

// A record refused at load keeps no keys and plays nothing.
void CSimpleAnimator::Attach(CRender*, CAnimation* animation, float speed, int* flagWord, int)
{
    CSimpleAnimation* simple = static_cast<CSimpleAnimation*>(animation);
    if (!simple || !simple->IsPlayable())
        return;
    pAnimation = simple;
    Time = -1.0f;
    Speed = speed;
    FrameIndex = -1;
    // Key 0 shows from the start, so the first key to reach is key 1 when there are several. Time
    // -1 makes the first Animate start the clock at 0, and FrameIndex -1 forces it to set the
    // frame.
    pKey = simple->pKeys + (simple->NoKeys > 1 ? 1 : 0);
    pKeyEnd = simple->pKeys + simple->NoKeys;
    pTrigger = simple->pTriggers;
    pFlagWord = flagWord;
}

void CSimpleAnimator::AttachAnimationData(CRender*, unsigned long, float speed, float, int* flagWord)
{
    Speed = speed;
    pFlagWord = flagWord;
}

void CSimpleAnimator::SetTimecode(CRender*, unsigned long, float time)
{
    if (pAnimation)
        Time = time;
}

void CSimpleAnimator::ReScaleAnimation(CRender*, float speed) { Speed = speed; }

// Lets go of the word only when it is the one triggers write to, so a word its owner is freeing is
// not written later.
void CSimpleAnimator::DeleteAnimFlag(int* flagWord)
{
    if (pFlagWord == flagWord)
        pFlagWord = nullptr;
}

// A simple animation is all base: it stops where it stands, the frame shown kept.
void CSimpleAnimator::KillBaseAnimation(CRender*) { pAnimation = nullptr; }

CAnimation* CSimpleAnimator::GetAnimation() { return pAnimation; }

bool CSimpleAnimator::DescribeAnimation(CRender*, unsigned long, float&, float& weight, float& time, float& endTime)
{
    if (!pAnimation)
        return false;
    weight = 1.0f;
    time = Time;
    endTime = pAnimation->EndTime;
    return true;
}

void CSimpleAnimator::WalkTriggers()
{
    while (pTrigger && Time >= pTrigger->Time) {
        const Trigger& t = *pTrigger++;
        switch (t.Type) {
        case Trigger::STOP_ANIMATION:
            Speed = 0.0f;
            [[fallthrough]];
        case Trigger::SET_ANIMATION_FLAG:
            if (pFlagWord) {
                *pFlagWord |= int(t.Flag);
                // A flag with the top bit set is the last one written; the word is dropped after
                // it.
                if (t.Flag & 0x80000000UL)
                    pFlagWord = nullptr;
            }
            if (t.Type == Trigger::STOP_ANIMATION)
                return;
            break;
        case Trigger::RESET_ANIMATION:
            // A loop of no length would never end: the clock stays at its start.
            if (t.Time <= 0.0f) {
                Time = 0.0f;
                pTrigger = pAnimation->pTriggers;
                pKey = pAnimation->pKeys + (pAnimation->NoKeys > 1 ? 1 : 0);
                return;
            }
            // With a reset at 2.0 and Time 2.3, Time becomes 0.3 and keys and triggers start over;
            // the while then walks the rewound triggers against the new time.
            Time -= t.Time;
            pKey = pAnimation->pKeys + (pAnimation->NoKeys > 1 ? 1 : 0);
            pTrigger = pAnimation->pTriggers;
            break;
        case Trigger::END_OF_LIST:
            // Reaching the list's end means no stop or reset came first. The flag word gets every
            // bit, and no trigger is walked again.
            OutputDebugStringA("Error in timeline triggers.\n");
            if (pFlagWord)
                *pFlagWord = int(0xFFFFFFFFUL);
            pFlagWord = nullptr;
            pTrigger = nullptr;
            return;
        default:
            break;
        }
    }
}

void CSimpleAnimator::Animate(CRender* render, int)
{
    if (!pAnimation)
        return;
    if (Time < 0.0f)
        Time = 0.0f;
    else
        Time += CGameTimer::tFrameTime * Speed;
    WalkTriggers();
    // With keys at 0, 1 and 2 and Time 1.5, pKey moves from key 1 to key 2 and stops there. Key 2
    // is not reached, so key 1 is shown.
    while (Time >= pKey->Time && pKey + 1 < pKeyEnd)
        ++pKey;
    // The key reached shows from its time on, the last one included.
    const SimpleKey* shown = (Time >= pKey->Time || pKey == pAnimation->pKeys) ? pKey : pKey - 1;
    const int index = int(shown->Index);
    if (index != FrameIndex) {
        FrameIndex = index;
        render->Index(index);
    }
}
