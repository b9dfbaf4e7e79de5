#pragma once
// The rasterizer's worker threads. ForEach deals out the items of a job through an atomic
// counter to the calling thread and to whichever workers are free to join in, and returns once
// every item is done. It never waits for a worker that has not started on the job: on a
// machine busy with other work a worker may get no processor for a while, and the caller then
// does its share instead of idling until it wakes.
//
// A frame runs several jobs a few hundred microseconds apart (shading, recording, covering the
// tiles), and waking a sleeping thread takes about as long as such a gap. So a worker that has
// finished a job watches for the next one for a while before it sleeps, and the caller
// publishes a job with one atomic store, waking sleepers only when there are any. No more
// threads take part in a job than the process has processors to run on: a worker beyond that would only
// take a processor from the caller or from another worker half-way through a tile.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace d3d9sw {

class WorkerPool {
public:
    // threads counts the caller: a pool of one runs everything on the calling thread.
    // processors: how many may run items at once, the caller among them (0: those the process
    // may run on).
    explicit WorkerPool(int threads, int processors = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int Threads() const { return int(workers_.size()) + 1; }
    // Runs item(0) .. item(count - 1), each index once, handed out in order.
    void ForEach(size_t count, const std::function<void(size_t)>& item);

private:
    // state_ packs the current job's generation, whether workers may still join it, and how
    // many are running its items, so that joining and closing a job cannot cross.
    static constexpr uint64_t kJoinedMask = 0xFFFF;
    static constexpr uint64_t kOpen = uint64_t(1) << 16;
    static constexpr int kGenerationShift = 17;

    void Work(int index);
    // Waits for a job newer than seen; false when the pool is stopping.
    bool AwaitJob(int index, uint64_t seen);
    // Joins the job of generation, if it is still open and has room; false otherwise.
    bool Join(uint64_t generation);
    void Leave();
    // Waits until no worker runs an item of the current job and closes it to late joiners.
    void Close();
    // Runs items of the current job until none are left to hand out.
    void Drain(const std::function<void(size_t)>& item, size_t count);

    std::vector<std::thread> workers_;
    int joiners_; // workers that may run items of one job at once
    bool spin_;   // whether waiting threads watch before they sleep: not on one processor
    std::atomic<uint64_t> state_{0};
    const std::function<void(size_t)>* item_ = nullptr; // the current job, set while it is closed
    size_t count_ = 0;
    std::atomic<size_t> next_{0}; // the next item to hand out

    std::mutex mutex_; // guards the sleeps below
    std::condition_variable start_, done_;
    std::atomic<int> sleepers_{0};         // workers asleep waiting for a job
    std::atomic<bool> callerWaits_{false}; // the caller sleeps until the last worker leaves
    std::atomic<bool> stopping_{false};
};

} // namespace d3d9sw
