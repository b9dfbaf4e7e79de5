#pragma once
// Where a frame's time goes inside the device, for measurement builds only: built with
// MG_D3D9_PART_TIMES (d3d9_replay's copy of the layer), each part adds up the time the drawing
// thread spends in it, less the time of the parts it encloses (a draw's shading and the
// flushes of a full batch are not counted as the draw's). Other builds compile the timers away.
#ifdef MG_D3D9_PART_TIMES
#include <chrono>
#endif

namespace d3d9sw {

enum class Part { Shading, Drawing, Covering, Count };

#ifdef MG_D3D9_PART_TIMES

// Seconds spent in the part since the last reset.
double PartSeconds(Part part);
void ResetPartTimes();

class PartTimer {
public:
    explicit PartTimer(Part part);
    ~PartTimer();
    PartTimer(const PartTimer&) = delete;
    PartTimer& operator=(const PartTimer&) = delete;

private:
    Part part_;
    PartTimer* outer_;
    std::chrono::steady_clock::time_point start_;
};

#else

class PartTimer {
public:
    explicit PartTimer(Part) {}
};

#endif

} // namespace d3d9sw
