/*
 * Adds up each part's seconds through a per-thread chain of open timers: a new timer first credits
 * the enclosing one with its time so far, and ending a timer restarts the enclosing one's clock,
 * so nested time counts once.
 */
#include "PartTimes.h"

#ifdef MG_D3D9_PART_TIMES

namespace d3d9sw {

namespace {

// Indexed by int(Part); PartSeconds reads it and ResetPartTimes zeroes it.
double g_Seconds[int(Part::Count)];
thread_local PartTimer* t_Current = nullptr;

double Between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

double PartSeconds(Part part) { return g_Seconds[int(part)]; }

void ResetPartTimes()
{
    for (double& seconds : g_Seconds)
        seconds = 0;
}

PartTimer::PartTimer(Part part) : part_(part), outer_(t_Current), start_(std::chrono::steady_clock::now())
{
    if (outer_)
        g_Seconds[int(outer_->part_)] += Between(outer_->start_, start_);
    t_Current = this;
}

PartTimer::~PartTimer()
{
    const auto now = std::chrono::steady_clock::now();
    g_Seconds[int(part_)] += Between(start_, now);
    t_Current = outer_;
    if (outer_)
        outer_->start_ = now;
}

} // namespace d3d9sw

#endif
