#include "WorkerPool.h"

#include <algorithm>
#include <chrono>

#include <emmintrin.h>
#include <sched.h>

namespace d3d9sw {

namespace {

// The processors this process may run on: a process confined to some of the machine's (by an
// affinity mask, as a timing run pins itself) must not count the others.
int AllowedProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return CPU_COUNT(&allowed);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// How long a worker watches for the next job, and the caller for the last worker to finish,
// before sleeping: longer than the gaps between the jobs of a frame, short enough that an idle
// device hands its processors back at once.
constexpr auto kWorkerSpin = std::chrono::microseconds(500);
constexpr auto kCallerSpin = std::chrono::microseconds(500);

// Spins until done() or until the budget runs out; returns done()'s last answer.
template <class Done> bool SpinUntil(std::chrono::microseconds budget, Done done)
{
    const auto end = std::chrono::steady_clock::now() + budget;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done())
                return true;
            _mm_pause();
        }
        if (std::chrono::steady_clock::now() >= end)
            return done();
    }
}

} // namespace

WorkerPool::WorkerPool(int threads, int processors)
{
    if (processors <= 0)
        processors = AllowedProcessors();
    joiners_ = std::clamp(processors - 1, threads > 1 ? 1 : 0, std::max(0, threads - 1));
    // On one processor a spinning thread only holds back the one it waits for.
    spin_ = processors > 1;
    for (int i = 1; i < threads; ++i)
        workers_.emplace_back([this, i] { Work(i - 1); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_.store(true);
    }
    start_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void WorkerPool::ForEach(size_t count, const std::function<void(size_t)>& item)
{
    // One item is not worth waking anyone for.
    if (workers_.empty() || count <= 1) {
        for (size_t i = 0; i < count; ++i)
            item(i);
        return;
    }
    // The job is closed: no worker reads these until the store below opens it.
    item_ = &item;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    const uint64_t generation = (state_.load(std::memory_order_relaxed) >> kGenerationShift) + 1;
    state_.store(generation << kGenerationShift | kOpen);
    // Sleepers count themselves before they look at the state (both in one total order), so
    // either they see this job or this sees them.
    if (sleepers_.load() > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        start_.notify_all();
    }
    Drain(item, count);
    Close();
}

void WorkerPool::Close()
{
    // Every item is handed out; the workers still running theirs finish them soon.
    auto closed = [this] {
        // Sequentially consistent, like the workers' leaving, so that a worker that leaves last
        // either sees callerWaits_ or is seen here.
        uint64_t state = state_.load();
        return (state & kJoinedMask) == 0 && state_.compare_exchange_strong(state, state & ~kOpen);
    };
    if (spin_ && SpinUntil(kCallerSpin, closed))
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    callerWaits_.store(true);
    done_.wait(lock, closed);
    callerWaits_.store(false);
}

bool WorkerPool::Join(uint64_t generation)
{
    uint64_t state = state_.load(std::memory_order_relaxed);
    while ((state >> kGenerationShift) == generation && (state & kOpen) && int(state & kJoinedMask) < joiners_) {
        if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void WorkerPool::Leave()
{
    // The caller may be asleep waiting for the last worker of the job.
    if ((state_.fetch_sub(1) & kJoinedMask) == 1 && callerWaits_.load()) {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.notify_one();
    }
}

void WorkerPool::Drain(const std::function<void(size_t)>& item, size_t count)
{
    for (size_t i = next_.fetch_add(1, std::memory_order_relaxed); i < count;
         i = next_.fetch_add(1, std::memory_order_relaxed))
        item(i);
}

bool WorkerPool::AwaitJob(int index, uint64_t seen)
{
    auto fresh = [&] { return stopping_.load() || (state_.load() >> kGenerationShift) != seen; };
    // Workers beyond the ones that may join a job sleep at once: spinning, they would take a
    // processor from those that can.
    if (spin_ && index < joiners_ && SpinUntil(kWorkerSpin, fresh))
        return !stopping_.load();
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1);
    start_.wait(lock, fresh);
    sleepers_.fetch_sub(1);
    return !stopping_.load();
}

void WorkerPool::Work(int index)
{
    uint64_t seen = 0;
    while (AwaitJob(index, seen)) {
        seen = state_.load() >> kGenerationShift;
        if (!Join(seen))
            continue;
        Drain(*item_, count_);
        Leave();
    }
}

} // namespace d3d9sw
