/*
 * Times positioned objects, each carrying a BenchMover child, through one frame of the engine's
 * object processing, against a plain loop that steps position arrays the same way. Movers draws
 * the seeded start and target points once. Each run then destroys the previous run's objects,
 * builds fresh ones, times GObject::ProcessObjects and the plain loop, and exits the process if
 * any object's place differs. Report prints both medians per count and their growth.
 */
#include "MoverRuns.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <vector>

#include "BenchStats.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/GPosRot.h"

void BenchMover::MoveTo(const CVector& target)
{
    TargetVector = target;
    AddFlag(FLAG_MOVING);
}

int BenchMover::ProcessTimeslice()
{
    const float dx = TargetVector.x - TimeslicePos.x, dy = TargetVector.y - TimeslicePos.y;
    const float length = sqrtf(dx * dx + dy * dy);
    // The step is exactly 0.1 units along the unit direction. Within 0.1 of the target the mover
    // stays put rather than snapping onto it.
    if (length > 0.1f)
        TimeslicePos += CVector(dx * 0.1f / length, dy * 0.1f / length, 0.0f);
    return 0;
}
IMPLEMENT_GOBJECT(BenchMover, 0x04808000)

namespace mover_runs {

namespace {

const float kFrame = 0.1f;

// Only the movers' objects go: the world and whatever else the caller made stay.
void Destroy(std::vector<GPosRot*>& things)
{
    for (GPosRot*& thing : things) {
        if (thing)
            thing->Destroy();
        thing = nullptr;
    }
}

} // namespace

Pair Movers(int count, int runs)
{
    // The fixed seed gives every call the same points, so times from separate counts or builds
    // compare like with like.
    std::mt19937 random(124);
    std::uniform_real_distribution<float> place(10.0f, 240.0f);
    std::vector<CVector> from, to;
    for (int i = 0; i < count; ++i) {
        from.push_back(CVector(place(random), place(random), 0.0f));
        to.push_back(CVector(place(random), place(random), 0.0f));
    }
    BenchTimes ours, peer;
    std::vector<GPosRot*> things(count);
    for (int run = 0; run < runs; ++run) {
        // Empties the previous run's objects first. On the first run every slot is null and
        // nothing is destroyed.
        Destroy(things);
        for (int i = 0; i < count; ++i) {
            GPosRot* thing = static_cast<GPosRot*>(GObject::Create(GPosRot::ClassId, HGOBJECT(0), nullptr));
            things[i] = thing;
            thing->SetPos(from[i]);
            BenchMover* mover = static_cast<BenchMover*>(thing->Create(BenchMover::ClassId, nullptr));
            mover->MoveTo(to[i]);
        }
        // Set before each timed frame, so the engine sees the same 0.1 s frame the plain loop
        // divides.
        CGameTimer::tFrameTime = kFrame;
        ours.Add(TimeOnce([] { GObject::ProcessObjects(); }));

        std::vector<CVector> at = from;
        std::vector<float> left(count, 0.0f);
        peer.Add(TimeOnce([&] {
            for (int i = 0; i < count; ++i) {
                left[i] += kFrame;
                // With 0.1 s left this steps three times: 0.1 → 0.066667 → 0.033334 → 0.000001,
                // which stops the loop.
                while (left[i] > 0.033333f) {
                    left[i] -= 0.033333f;
                    const float dx = to[i].x - at[i].x, dy = to[i].y - at[i].y;
                    const float length = sqrtf(dx * dx + dy * dy);
                    if (length > 0.1f)
                        at[i] += CVector(dx * 0.1f / length, dy * 0.1f / length, 0.0f);
                }
                if (at[i].x > 250.0f)
                    at[i].x = 250.0f; // the world's clip
            }
        }));
        // Both sides must have moved every object to the same place.
        for (int i = 0; i < count; ++i) {
            const CVector& pos = things[i]->GetPos();
            // Only x and y are compared, within 1e-4. The movers never change z.
            if (fabsf(pos.x - at[i].x) > 1e-4f || fabsf(pos.y - at[i].y) > 1e-4f) {
                fprintf(stderr, "mover %d: ours at %.5f,%.5f, the peer at %.5f,%.5f\n", i, pos.x, pos.y, at[i].x,
                        at[i].y);
                exit(1);
            }
        }
    }
    // Leaves none of this function's objects alive after it returns.
    Destroy(things);
    return {ours.Median(), peer.Median()};
}

void Report(const char* what, const char* unit, int small, int large, const Pair& a, const Pair& b)
{
    // Times are in seconds, so ×1e6 gives microseconds. A ratio above 1 means ours is faster.
    printf("%-7s %6d %-8s ours %10.1f us/frame  peer %10.1f us/frame  peer/ours %.2f\n", what, small, unit,
           a.Ours * 1e6, a.Peer * 1e6, a.Peer / a.Ours);
    printf("%-7s %6d %-8s ours %10.1f us/frame  peer %10.1f us/frame  peer/ours %.2f\n", what, large, unit,
           b.Ours * 1e6, b.Peer * 1e6, b.Peer / b.Ours);
    // For counts of 1000 and 10000, growth near 10 means time rises in proportion to the count.
    printf("%-7s growth x%d: ours %.2f  peer %.2f  (10 is linear)\n", what, large / small, b.Ours / a.Ours,
           b.Peer / a.Peer);
}

} // namespace mover_runs
