#include "engine/world/GMover.h"

#include <string.h>

#include "engine/include/RhuTypes.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/GPosRot.h"
#include "engine/world/GmvWorld.h"

// The stored record's layout is the 32-bit product's: a 64-bit measurement build compiles the
// movers' clip here, but loads no packed data.
#ifndef MG_WIN32_TYPES_64
static_assert(sizeof(CMoverData) == sizeof(rhu::CMoverData), "CMoverData differs from the record header");
static_assert(offsetof(CMoverData, State) == offsetof(rhu::CMoverData, State), "CMoverData");
#endif

IMPLEMENT_GOBJECT_FOR_PEERS(GMover, 0x04808000, PEER_MAY_MAKE)

CMoverData::CMoverData() { memset(this, 0, sizeof *this); }

bool GMover::Process()
{
    if (!pData)
        return false;
    PreProcess();
    if (!pData->IsState(CMoverData::STATE_PAUSED))
        RunSlices();
    PostProcess();
    return false;
}

// A stationary mover throws its time away, so that it does not start with a burst of slices.
void GMover::RunSlices()
{
    fSliceTime += CGameTimer::FrameTime();
    while (fSliceTime > MOVER_TIMESLICE) {
        if (pData->State == 0) {
            fSliceTime = 0.0f;
            return;
        }
        fSliceTime -= MOVER_TIMESLICE;
        ProcessTimeslice();
        if (pData->IsState(CMoverData::STATE_STOP_AFTER_SLICE)) {
            pData->ClearFlag(CMoverData::STATE_STOP_AFTER_SLICE);
            return;
        }
    }
}

void GMover::Attach(CMoverData* data)
{
    pData = data;
    if (data)
        data->pGMover = this;
}

void GMover::MoveTo(const CVector&) {}
void GMover::TurnTo(const CVector&) {}

void GMover::Stop()
{
    if (pData)
        pData->State = 0;
}

void GMover::PreProcess()
{
    if (!pData->pObject)
        return;
    Position = pData->pObject->GetPos();
    Rotation = pData->pObject->GetRot();
}

void GMover::PostProcess()
{
    if (pData->bClipToWorld)
        ClipMoverPosition(Position);
    if (pData->pObject)
        pData->pObject->SetPosRot(Position, Rotation);
}

void GMover::ProcessTimeslice() {}

const LocationEntry* MoverClipBox::pEntry;
DWORD MoverClipBox::EdgeBits[4];
float MoverClipBox::MinX, MoverClipBox::MinY, MoverClipBox::MaxX, MoverClipBox::MaxY;

// The margins are taken as the clip takes them, so that the box's edges are the clip's own to the
// bit. Always true: the box is empty where the margins cross, and then holds nothing.
bool MoverClipBox::Take(const LocationEntry* entry)
{
    pEntry = entry;
    EdgeBits[0] = FloatBits(entry->MinX);
    EdgeBits[1] = FloatBits(entry->MinY);
    EdgeBits[2] = FloatBits(entry->MaxX);
    EdgeBits[3] = FloatBits(entry->MaxY);
    MinX = entry->MinX + MOVER_CLIP_MARGIN;
    MaxX = entry->MaxX - MOVER_CLIP_MARGIN;
    MinY = entry->MinY + MOVER_CLIP_MARGIN;
    MaxY = entry->MaxY - MOVER_CLIP_MARGIN;
    return true;
}
