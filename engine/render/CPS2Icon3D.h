#pragma once
// A console memory-card icon carried in packed data: its description and its model, each as raw
// bytes between a head and a tail. The PC never shows it; the record is built in place so that a
// level naming one loads whole, and it owns nothing to release.
#include "engine/zel/CZelStaticResource.h"

#pragma pack(push, 1)
class CPS2Icon3D : public CZelStaticResource {
public:
    void* pIconSysHead;
    void* pIconSysTail;
    void* pIconListHead;
    void* pIconListTail;
};
#pragma pack(pop)
static_assert(sizeof(CPS2Icon3D) == 20, "CPS2Icon3D: table pointer and four byte bounds");
