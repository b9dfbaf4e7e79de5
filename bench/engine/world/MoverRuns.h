// The mover half of world_mover_bench, shared by the 32-bit benchmark and its 64-bit native build
// (scripts/mover_native64.sh): positioned objects, each with a child mover stepping it toward a
// target, through one 0.1 s frame (three slices each), against plain position arrays stepped the
// same three times, and every mover's place compared with the plain arrays'. The caller sets up
// the world first: one location from the origin to 256, 256, as the benchmark's map makes it.
#pragma once

#include "engine/world/CMover.h"

// Steps its parent 0.1 units a slice toward TargetVector.
class BenchMover : public CMover {
    DECLARE_GOBJECT(BenchMover, CMover)

    void MoveTo(const CVector& target) override;
    int ProcessTimeslice() override;
};

namespace mover_runs {

// Seconds per frame, the median of the runs, of ours and of the plain loop.
struct Pair {
    double Ours, Peer;
};

// Runs `count` movers through `runs` frames; ends the process when a mover's place differs.
Pair Movers(int count, int runs);

// Prints both counts' times and ratios, and each side's growth from the small to the large count.
void Report(const char* what, const char* unit, int small, int large, const Pair& a, const Pair& b);

} // namespace mover_runs
