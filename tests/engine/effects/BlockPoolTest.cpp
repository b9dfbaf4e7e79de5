// The effects' record block pools: the order records are handed out in, growth by exactly one
// block, full marks cleared by a give, reservation, and the budget channels' load.
#include "engine/effects/EffectBudgetTables.h"
#include "engine/effects/TBlockPool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Drop {
    float Values[7];
};
typedef TBlockPool<Drop> DropPool;

TEST(BlockPool, HandsOutRecordsInIndexOrderAndGrowsByOneBlockAtThe129th)
{
    DropPool pool;
    std::vector<Drop*> taken;
    for (int i = 0; i < 128; ++i)
        taken.push_back(pool.Take());
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(taken[i], &pool.Head()->Records[i]) << i;
    EXPECT_EQ(pool.Head()->pNext, nullptr);

    Drop* next = pool.Take();
    DropPool::Block* added = pool.Head()->pNext;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(next, &added->Records[0]);
    EXPECT_EQ(added->FreeBits[0], 0xFFFFFFFEu);
    EXPECT_EQ(added->pNext, nullptr);
    EXPECT_EQ(pool.Head()->Full, 1u);
}

TEST(BlockPool, AGivenRecordOfAFullBlockIsTakenAgainWithoutGrowing)
{
    DropPool pool;
    std::vector<Drop*> taken;
    for (int i = 0; i < 129; ++i)
        taken.push_back(pool.Take());
    pool.Give(taken[70]);
    pool.Give(taken[33]);
    EXPECT_EQ(pool.Head()->Full, 0u);
    EXPECT_EQ(pool.Take(), taken[33]);
    EXPECT_EQ(pool.Take(), taken[70]);
    EXPECT_EQ(pool.Take(), &pool.Head()->pNext->Records[1]);
    EXPECT_EQ(DropPool::Count(pool.Head()), 2);
}

TEST(BlockPool, ReserveExtendsTheChainToTheRequestedLengthOnly)
{
    DropPool pool;
    EXPECT_EQ(pool.Reserve(pool.Head(), 16), 16);
    EXPECT_EQ(pool.Reserve(pool.Head(), 4), 16);
    EXPECT_EQ(pool.Reserve(pool.Head()->pNext, 15), 15);
    for (int i = 0; i < 16 * 128; ++i)
        pool.Take();
    EXPECT_EQ(DropPool::Count(pool.Head()), 16);
    pool.Take();
    EXPECT_EQ(DropPool::Count(pool.Head()), 17);
    pool.Release();
    EXPECT_EQ(DropPool::Count(pool.Head()), 1);
    EXPECT_EQ(pool.Take(), &pool.Head()->Records[0]);
}

// Long chains keep the rule a chain walk gives: a take hands out the lowest free record of the
// first block that has one, a give finds its block wherever the heap put it, and the chain grows
// only when every record is in use. Checked against a plain model over thousands of records.
TEST(BlockPool, ALongChainHandsOutTheLowestFreeRecordOfTheFirstOpenBlock)
{
    DropPool pool;
    std::vector<DropPool::Block*> blocks;
    std::vector<Drop*> live;
    std::vector<std::vector<bool>> used;
    auto expected = [&]() -> Drop* {
        for (size_t b = 0; b < used.size(); ++b)
            for (int r = 0; r < 128; ++r)
                if (!used[b][r])
                    return &blocks[b]->Records[r];
        return nullptr;
    };
    auto locate = [&](Drop* d, size_t& b, int& r) {
        for (b = 0; !blocks[b]->Holds(d); ++b) {
        }
        r = static_cast<int>(d - blocks[b]->Records);
    };
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 20000; ++step) {
        // Mostly takes until about 5,000 records are live, then as many gives as takes.
        const bool take = live.empty() || (live.size() < 5000 ? next(4) != 0 : next(2) == 0);
        if (take) {
            Drop* want = expected();
            Drop* got = pool.Take();
            if (want == nullptr) {
                DropPool::Block* last = blocks.empty() ? pool.Head() : blocks.back()->pNext;
                ASSERT_NE(last, nullptr) << step;
                ASSERT_EQ(got, &last->Records[0]) << step;
                blocks.push_back(last);
                used.emplace_back(128, false);
            } else {
                ASSERT_EQ(got, want) << step;
            }
            size_t b;
            int r;
            locate(got, b, r);
            used[b][r] = true;
            live.push_back(got);
        } else {
            const size_t pick = next(static_cast<uint32_t>(live.size()));
            size_t b;
            int r;
            locate(live[pick], b, r);
            pool.Give(live[pick]);
            used[b][r] = false;
            live[pick] = live.back();
            live.pop_back();
        }
    }
    EXPECT_EQ(DropPool::Count(pool.Head()), static_cast<int>(blocks.size()));
    EXPECT_GT(blocks.size(), 30u);

    // A record of no block, even one just past a block's records, changes nothing.
    Drop stray;
    pool.Give(&stray);
    pool.Give(blocks[3]->Records + 128);
    Drop* want = expected();
    EXPECT_EQ(pool.Take(), want);
}

TEST(BudgetTables, ChannelLoadIsClampedAndAZeroBudgetAllowsNothing)
{
    const struct {
        int budget, live;
        float load;
    } cases[] = {{1000, 0, 0.0f}, {1000, 500, 0.5f}, {1000, 1500, 1.0f}, {0, 0, 1.0f}, {0, 3, 1.0f}};
    for (const auto& c : cases) {
        ParticleBudgetTable[4] = c.budget;
        ChannelParticleCount[4] = c.live;
        EXPECT_FLOAT_EQ(ChannelLoad(4), c.load) << c.budget << " " << c.live;
    }
    ParticleBudgetTable[4] = 1000;
    ChannelParticleCount[4] = 0;
}

} // namespace
