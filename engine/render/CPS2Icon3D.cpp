#include "engine/render/CPS2Icon3D.h"

#include "engine/include/RhuTypes.h"
#include "engine/zel/CZelFixupManager.h"

static_assert(sizeof(CPS2Icon3D) == sizeof(rhu::CPS2Icon3D), "CPS2Icon3D differs from the record header");

ZEL_REGISTER_RECORD(CPS2Icon3D);
