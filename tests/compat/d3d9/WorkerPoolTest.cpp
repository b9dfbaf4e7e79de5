// The raster threads' pool on its own: every item of every job runs once and is done when
// ForEach returns, however many workers may join, and workers that have gone to sleep between
// jobs are woken for the next one.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "WorkerPool.h"

namespace {

using d3d9sw::WorkerPool;

// Threads, the caller among them, and how many may run items at once (0: the machine's processors).
struct PoolShape {
    int threads, processors;
};

class WorkerPoolTest : public ::testing::TestWithParam<PoolShape> {};

// Many jobs back to back, of sizes around the thread count, each item adding to its own
// counter with a plain write: a late worker running an item of a finished job, an item run
// twice or skipped, or a write not yet visible when ForEach returns shows as a wrong count.
TEST_P(WorkerPoolTest, EveryItemRunsOnceAndIsDoneOnReturn)
{
    WorkerPool pool(GetParam().threads, GetParam().processors);
    std::vector<int> counts(64);
    for (int job = 0; job < 3000; ++job) {
        const size_t items = size_t(job % 23);
        pool.ForEach(items, [&](size_t i) { counts[i] += 1 + int(i); });
        for (size_t i = 0; i < items; ++i) {
            ASSERT_EQ(counts[i], 1 + int(i)) << "job " << job << " item " << i;
            counts[i] = 0;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, WorkerPoolTest,
                         ::testing::Values(PoolShape{1, 0}, PoolShape{2, 2}, PoolShape{4, 0}, PoolShape{9, 8},
                                           PoolShape{9, 3}),
                         [](const ::testing::TestParamInfo<PoolShape>& info) {
                             return "threads" + std::to_string(info.param.threads) + "_processors" +
                                    std::to_string(info.param.processors);
                         });

// Item 0 waits for item 1 to start, which only a worker can do while the caller is in item 0.
// The workers are left idle long enough to fall asleep first, so a job that fails to wake them
// leaves item 0 waiting out its bound.
TEST(WorkerPoolWakeTest, SleepingWorkersAreWokenForTheNextJob)
{
    WorkerPool pool(3, 2);
    for (int round = 0; round < 5; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::atomic<bool> second{false};
        bool met = false;
        pool.ForEach(2, [&](size_t i) {
            if (i == 1) {
                second = true;
                return;
            }
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!second && std::chrono::steady_clock::now() < bound)
                std::this_thread::yield();
            met = second;
        });
        EXPECT_TRUE(met) << "round " << round;
    }
}

} // namespace
