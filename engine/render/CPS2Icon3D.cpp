#include "engine/render/CPS2Icon3D.h"

#include "engine/include/RhuTypes.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/ZelRecordWords.h"

static_assert(sizeof(CPS2Icon3D) == sizeof(rhu::CPS2Icon3D), "CPS2Icon3D differs from the record header");

ZEL_REGISTER_RECORD(CPS2Icon3D);

namespace {

uint64_t Between(const void* head, const void* tail) { return uint32_t(uintptr_t(tail) - uintptr_t(head)); }

// Each part's bytes run from its head to its tail, which marks where they end (and may lie just
// past its segment): a tail is asked before the head whose bytes it bounds.
const ZelWords::Target kEnd = ZelWords::DataOf(0);
const ZelWords::Layout kIconWords{
    "CPS2Icon3D",
    sizeof(CPS2Icon3D),
    {ZEL_WORD(CPS2Icon3D, pIconSysTail, kEnd),
     ZEL_WORD(CPS2Icon3D, pIconSysHead, ZelWords::DataOf(1).CountedBy([](const void* icon) {
         const CPS2Icon3D& i = *static_cast<const CPS2Icon3D*>(icon);
         return Between(i.pIconSysHead, i.pIconSysTail);
     })),
     ZEL_WORD(CPS2Icon3D, pIconListTail, kEnd),
     ZEL_WORD(CPS2Icon3D, pIconListHead, ZelWords::DataOf(1).CountedBy([](const void* icon) {
         const CPS2Icon3D& i = *static_cast<const CPS2Icon3D*>(icon);
         return Between(i.pIconListHead, i.pIconListTail);
     }))}};

} // namespace
ZEL_RECORD_WORDS(CPS2Icon3D, kIconWords);
