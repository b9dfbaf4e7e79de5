#pragma once
// Movers advance a positioned object in fixed time slices, so movement is the same at any frame
// rate: a long frame runs several slices, a short one may run none and carry its time over.
// GMover drives the object a CMoverData record names; what one slice does is up to the classes
// a game derives from it.
#include <string.h>

#include "core/math/CVector.h"
#include "engine/object/GObject.h"
#include "engine/world/GmvWorld.h"

class GMover;

// Length of one movement slice in seconds.
const float MOVER_TIMESLICE = 0.033333f;
// World clipping keeps a moved object this far inside its location.
const float MOVER_CLIP_MARGIN = 0.01f;

#pragma pack(push, 1)
class CMoverData {
public:
    enum : DWORD {
        STATE_STOP_AFTER_SLICE = 0x10000, // run one more slice, then clear this bit
        STATE_PAUSED = 0x20000,           // no slices while set
    };

    CMoverData();

    bool ExactState(DWORD state) const { return State == state; }
    bool IsState() const { return State != 0; }
    bool IsState(DWORD bits) const { return (State & bits) != 0; }
    void AddFlag(DWORD bits) { State |= bits; }
    void ClearFlag(DWORD bits) { State &= ~bits; }
    void ClearFlag() { State = 0; }

    GMover* pGMover;
    GPosRot* pObject;
    BYTE bClipToWorld;
    DWORD Reserved[9]; // the derived movers' own state
    DWORD State;
};
#pragma pack(pop)

class GMover : public GObject {
    DECLARE_GOBJECT(GMover, GObject)

    bool Process() override;

    // The operations movers add, in table order.
    virtual void Attach(CMoverData* data);
    virtual void MoveTo(const CVector& target);
    virtual void TurnTo(const CVector& target);
    virtual void Stop();
    virtual void PreProcess();
    virtual void PostProcess();
    virtual void ProcessTimeslice();

    bool Stationary() const { return !pData || pData->State == 0; }

    CMoverData* pData;
    float fSliceTime; // time not yet run in slices
    CVector Position; // the moved object's, for the frame
    CVector Rotation;

private:
    void RunSlices();
};

// A float's bits: equal bits are the same value for every later operation, which float equality
// does not promise (a NaN is equal to nothing, the two zeros are equal).
inline DWORD FloatBits(float f)
{
    DWORD bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The first location's extent drawn in by the clip margin, kept while the first location and its
// extent stay as they were. A position inside it is one the clip leaves as it is (the location
// holding it is the first, and it lies within the margins): most moved objects are, and they
// then pay four comparisons for their clip instead of finding their location and drawing its
// edges in, every one of them every frame.
class MoverClipBox {
public:
    static const DWORD ANY_LOCATION = 0x7FFFFFFF; // whatever its viewport

    [[gnu::always_inline]] static bool Keeps(const CVector& p)
    {
        const LocationEntry* first = GmvWorld::LocationArray[0];
        if (!first || !(first->pMap->Map.ViewportData & ANY_LOCATION) || !(Holds(first) || Take(first)))
            return false;
        return p.x >= MinX && p.x <= MaxX && p.y >= MinY && p.y <= MaxY;
    }

private:
    // The edges are compared by their bits, so that an edge that became a NaN or changed the sign
    // of its zero counts as changed.
    static bool Holds(const LocationEntry* entry)
    {
        return entry == pEntry && FloatBits(entry->MinX) == EdgeBits[0] && FloatBits(entry->MinY) == EdgeBits[1] &&
               FloatBits(entry->MaxX) == EdgeBits[2] && FloatBits(entry->MaxY) == EdgeBits[3];
    }
    static bool Take(const LocationEntry* entry);

    static const LocationEntry* pEntry;
    static DWORD EdgeBits[4];
    static float MinX, MinY, MaxX, MaxY;
};

// Clips a moved position into the world: into the location holding it, else the nearest.
// Inline: every mover clips every frame.
[[gnu::always_inline]] inline void ClipMoverPosition(CVector& position)
{
    if (!MoverClipBox::Keeps(position))
        GmvWorld::ClipToWorld(position, MOVER_CLIP_MARGIN, GmvWorld::GetLocation(position, MoverClipBox::ANY_LOCATION));
}
