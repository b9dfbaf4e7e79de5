/*
 * Registers the two animation record kinds and describes, for the record loader, where each
 * record's pointer words lead and how long their data runs. The static asserts keep these classes
 * the same size as the rhu declarations. Each constructor checks a loaded record before it is
 * played: a record whose values its animator cannot use is reported and emptied, so IsPlayable
 * turns false. CreateAnimator builds the matching animator in engine heap memory with placement
 * new.
 */
#include "engine/render/CAnimation.h"

#include <windows.h>

#include <cstdio>
#include <new>

#include "core/heap/ZHeap.h"
#include "engine/include/RhuTypes.h"
#include "engine/render/CHierarchyAnimator.h"
#include "engine/render/CSimpleAnimator.h"
#include "engine/render/CRendStaticSkeleton.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/ZelRecordWords.h"

ZEL_REGISTER_RECORD(CHierarchyAnimation);
ZEL_REGISTER_RECORD(CSimpleAnimation);

namespace {

// A trigger list runs to its end record, which the record looks for itself.
const ZelWords::Target kTriggers = ZelWords::DataOf(sizeof(Trigger));
// pKeys spans NoKeys keys of KeySize bytes each, and pMovementKeys one CVector per key, so both
// lengths come from counts the record itself holds.
const ZelWords::Layout kHierarchyWords{
    "CHierarchyAnimation",
    sizeof(CHierarchyAnimation),
    {ZEL_WORD(CHierarchyAnimation, pTriggers, kTriggers),
     ZEL_WORD(CHierarchyAnimation, pSkeleton, ZelWords::RecordOf<CRendStaticSkeleton>("CRendStaticSkeleton")),
     ZEL_WORD(CHierarchyAnimation, pKeys,
              ZelWords::DataOf(1)
                  .Counted(ZEL_MEMBER(CHierarchyAnimation, NoKeys))
                  .ScaledBy(ZEL_MEMBER(CHierarchyAnimation, KeySize))),
     ZEL_WORD(CHierarchyAnimation, pMovementKeys,
              ZelWords::DataOf(sizeof(CVector)).Counted(ZEL_MEMBER(CHierarchyAnimation, NoKeys)))}};
const ZelWords::Layout kSimpleWords{
    "CSimpleAnimation",
    sizeof(CSimpleAnimation),
    {ZEL_WORD(CSimpleAnimation, pTriggers, kTriggers),
     ZEL_WORD(CSimpleAnimation, pKeys,
              ZelWords::DataOf(sizeof(SimpleKey)).Counted(ZEL_MEMBER(CSimpleAnimation, NoKeys)))}};

} // namespace

ZEL_RECORD_WORDS(CHierarchyAnimation, kHierarchyWords);
ZEL_RECORD_WORDS(CSimpleAnimation, kSimpleWords);

// The engine classes are laid over the rhu record structures, so a size change must be made on
// both sides.
static_assert(sizeof(CHierarchyAnimation) == sizeof(rhu::CHierarchyAnimation), "CHierarchyAnimation differs");
static_assert(sizeof(CSimpleAnimation) == sizeof(rhu::CSimpleAnimation), "CSimpleAnimation differs");
static_assert(sizeof(Trigger) == sizeof(rhu::Trigger) && sizeof(SimpleKey) == sizeof(rhu::SimpleKey) &&
                  sizeof(HierarchyKey) == sizeof(rhu::HierarchyKey),
              "animation keys differ from the record header");

namespace {

// Names the record and its file, then says why it is not played.
void Refuse(const void* record, const char* kind, const char* why)
{
    const char* label = CZelFixupManager::GetLabel(const_cast<void*>(record));
    const char* file = CZelFile::NameOf(record);
    // Text past 319 characters is cut off by snprintf rather than overrunning the buffer.
    char text[320];
    std::snprintf(text, sizeof text, "%s \"%s\" in %s: %s; it is not played\n", kind, label ? label : "(unnamed)",
                  file ? file : "(no file)", why);
    OutputDebugStringA(text);
}

} // namespace

bool TriggerListFits(const Trigger* first)
{
    // Only whole triggers within the loaded bytes are searched: with 40 bytes left, 40 / 12 gives
    // 3 triggers, and a list whose end lies past them is refused.
    const unsigned long count = CZelFile::BytesAvailable(first) / sizeof(Trigger);
    for (unsigned long i = 0; i < count; ++i)
        if (first[i].Type == Trigger::END_OF_LIST)
            return true;
    return false;
}

CHierarchyAnimation::CHierarchyAnimation()
{
    // Records made at run time lie outside loaded data and skip these checks.
    if (!CZelFile::IsLoadedData(this, sizeof *this))
        return;
    const char* fault = nullptr;
    // NumChannels is bounded first, so the later size checks compute with at most 32 channels.
    if (NumChannels > kMaxChannels)
        fault = "more than 32 channels";
    else if (KeySize < 16 + 4 * NumChannels)
        fault = "its keys are too short for its channels";
    else if (!CZelFile::IsLoadedData(this, HeaderSize(NumChannels)))
        fault = "its channel weights run past the packed data";
    else if (NoKeys == 0 || !pKeys)
        fault = "it has no keys";
    else if (pTriggers && !TriggerListFits(pTriggers))
        fault = "its trigger list has no end inside the packed data";
    if (!fault)
        return;
    Refuse(this, "Hierarchy animation", fault);
    // Clearing the counts and pointers makes IsPlayable false, so animators never read the refused
    // data.
    NoKeys = 0;
    pKeys = nullptr;
    pTriggers = nullptr;
    pMovementKeys = nullptr;
    NumChannels = 0;
}

CAnimator* CHierarchyAnimation::CreateAnimator()
{
    // Null when the engine heap has no room; no animator is then constructed.
    void* block = zmalloc(sizeof(CHierarchyAnimator));
    return block ? new (block) CHierarchyAnimator() : nullptr;
}

void CHierarchyAnimation::FreeAnimation() { zfree(this); }

CSimpleAnimation::CSimpleAnimation()
{
    if (!CZelFile::IsLoadedData(this, sizeof *this))
        return;
    const char* fault = nullptr;
    if (NoKeys == 0 || !pKeys)
        fault = "it has no keys";
    else if (pTriggers && !TriggerListFits(pTriggers))
        fault = "its trigger list has no end inside the packed data";
    if (!fault)
        return;
    Refuse(this, "Simple animation", fault);
    NoKeys = 0;
    pKeys = nullptr;
    pTriggers = nullptr;
}

CAnimator* CSimpleAnimation::CreateAnimator()
{
    void* block = zmalloc(sizeof(CSimpleAnimator));
    return block ? new (block) CSimpleAnimator() : nullptr;
}
