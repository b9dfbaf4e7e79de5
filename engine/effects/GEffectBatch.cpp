/*
 * Spawns a set of effect records on a schedule and then removes itself. Each slot holds a fill
 * record, a delay and a random offset box. Process adds frame time to Timer and calls Spawn for
 * each slot whose delay has passed. Spawn creates the record under the batch's parent and can move
 * the result into the batch's frame. Once no slot holds a record, the batch destroys itself.
 */
#include "engine/effects/GEffectBatch.h"

#include "core/math/CMatrix.h"
#include "engine/effects/EffectRandom.h"
#include "engine/object/CFillData.h"
#include "engine/object/CGameTimer.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GEffectBatch, 0x0480F000, PEER_MAY_MAKE)

// The batch's own children belong with what it spawns: they move to its parent.
GEffectBatch::GEffectBatch()
{
    if (EditableEvaluation != 0)
        return;
    // The loop ends only because SetParent takes each child off this batch, so pChild moves on
    // every time.
    while (pChild != nullptr)
        pChild->SetParent(GetParent());
}

int GEffectBatch::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GPosRot::SpecifyEditable(cursor);
    AddEditable(cursor, "pSpawns", "CEmbeddedFillData *", pSpawns, 0x21);
    AddEditable(cursor, "DoOffsets", "int", DoOffsets);
    AddEditable(cursor, "OffsetsXMin", "float", OffsetsXMin);
    AddEditable(cursor, "OffsetsYMin", "float", OffsetsYMin);
    AddEditable(cursor, "OffsetsZMin", "float", OffsetsZMin);
    AddEditable(cursor, "OffsetsXMax", "float", OffsetsXMax);
    AddEditable(cursor, "OffsetsYMax", "float", OffsetsYMax);
    AddEditable(cursor, "OffsetsZMax", "float", OffsetsZMax);
    AddEditable(cursor, "Delays", "float", Delays);
    return count + 9;
}

void GEffectBatch::Spawn(int slot)
{
    CEmbeddedFillData* record = pSpawns[slot];
    // The slot is emptied before Create, so a failed creation is never retried and Process stops
    // counting the slot.
    pSpawns[slot] = nullptr;
    GObject* parent = GetParent();
    GObject* created = parent->Create(record);
    if (created == nullptr)
        return;
    created->SetLabel(record->LabelId);
    GPosRot* placed = DoOffsets[slot] ? GPosRot::FromObject(created) : nullptr;
    if (placed == nullptr)
        return;
    const CVector offset(EffectLerpRandom(OffsetsXMin[slot], OffsetsXMax[slot]),
                         EffectLerpRandom(OffsetsYMin[slot], OffsetsYMax[slot]),
                         EffectLerpRandom(OffsetsZMin[slot], OffsetsZMax[slot]));
    CMatrix m;
    m.SetEuler_XYZS(Position + offset, Rotation);
    const CVector p = placed->GetPos();
    // The created position is read as local to the batch. With no rotation, a batch at (10,0,0),
    // an offset of (0,0,2) and a created position of (1,0,0) give (11,0,2).
    placed->SetPos(CVector(p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
                           p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
                           p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]));
}

bool GEffectBatch::Process()
{
    Timer += CGameTimer::FrameTime();
    bool held = false;
    for (int slot = 0; slot < SLOTS; ++slot) {
        if (pSpawns[slot] == nullptr)
            continue;
        held = true;
        if (Timer > Delays[slot])
            Spawn(slot);
    }
    // A slot spawned this frame still counts as held, so the batch is destroyed one Process later.
    if (held)
        return false;
    Destroy();
    return true;
}
