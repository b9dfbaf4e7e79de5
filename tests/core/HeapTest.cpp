#include "core/heap/ZHeap.h"
#include "core/heap/ZHeapArena.h"

#include "../support/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <thread>
#include <string>
#include <vector>

namespace {

// A private arena over a buffer of our own, so block layouts are exact whatever else the
// process allocates.
class HeapArena : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory.assign(kSize / 4, 0xDEADBEEF);
        arena.Init(memory.data(), kSize);
    }
    void TearDown() override { arena.Release(); }
    static ZHeapBlock* HeaderOf(void* p) { return static_cast<ZHeapBlock**>(p)[-1]; }
    static unsigned long Gap(void* a, void* b)
    {
        return static_cast<unsigned long>(static_cast<char*>(b) - static_cast<char*>(a));
    }

    static constexpr unsigned long kSize = 1 << 20;
    std::vector<uint32_t> memory;
    ZHeapArena arena;
};

TEST_F(HeapArena, BlockSizesFollowTheEdgeTable)
{
    struct Case {
        unsigned long request, blockSize;
    };
    const Case cases[] = {{0, 16}, {1, 20}, {4, 20}, {5, 24}, {8192, 8208}, {8193, 8216}, {20000, 20020}};
    for (const Case& c : cases) {
        void* p = arena.Alloc(c.request);
        void* next = arena.Alloc(4);
        EXPECT_EQ(Gap(p, next), c.blockSize) << "zmalloc(" << c.request << ")";
        EXPECT_EQ(HeaderOf(p)->size, c.blockSize);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
    }
    // The first block starts the arena and zero-byte blocks are still distinct.
    arena.Reset();
    EXPECT_NE(arena.Alloc(0), arena.Alloc(0));
}

TEST_F(HeapArena, SplitsOnlyWhenMoreThan24BytesAreLeft)
{
    // Carve a free hole of exactly 64 bytes between two live blocks.
    void* a = arena.Alloc(48); // block of 64
    void* fence = arena.Alloc(4);
    arena.Free(a);
    // 20 bytes need 40 of the 64 (block 36 + 4): 28 left over, split.
    void* split = arena.Alloc(20);
    EXPECT_EQ(split, a);
    EXPECT_EQ(HeaderOf(split)->size, 36UL);
    EXPECT_EQ(HeaderOf(split)->next->size, 28UL);
    arena.Free(split);
    arena.Reset();
    // 24 bytes take a block of 40 out of 64: exactly 24 left over, handed out whole.
    void* whole = arena.Alloc(24);
    EXPECT_EQ(whole, a);
    EXPECT_EQ(HeaderOf(whole)->size, 64UL);
    EXPECT_EQ(HeaderOf(whole)->next, HeaderOf(fence));
}

TEST_F(HeapArena, FreesMergeOnlyOnSearchOrReset)
{
    unsigned long before = arena.Available();
    EXPECT_EQ(before, kSize - 12 - 12);
    void* a = arena.Alloc(4000);
    void* b = arena.Alloc(4000);
    arena.Alloc(4000); // keeps a and b away from the big free tail
    void* fence = arena.Alloc(kSize - 3 * 4016 - 12 - 16 - 16);
    ASSERT_LT(arena.Available(), 4000UL);
    arena.Free(a);
    arena.Free(b);
    EXPECT_EQ(arena.Available(), 4016UL - 12); // still two blocks
    arena.Reset();
    EXPECT_EQ(arena.Available(), 2 * 4016UL - 12);
    arena.Free(fence);

    // A search merges too: a request larger than either hole is served from the pair.
    void* c = arena.Alloc(100);
    void* d = arena.Alloc(100);
    arena.Alloc(100);
    arena.Free(c);
    arena.Free(d);
    EXPECT_EQ(arena.Alloc(200), c);
}

TEST_F(HeapArena, FreeBelowTheRoverPullsItBack)
{
    void* low = arena.Alloc(64);
    arena.Alloc(64);
    arena.Alloc(64);
    arena.Free(low);
    // The freed block of 80 bytes serves a request needing at most 80 (60 + 20), not 64.
    EXPECT_EQ(arena.Alloc(60), low);
    arena.Free(low);
    EXPECT_NE(arena.Alloc(64), low);
}

TEST_F(HeapArena, AlignedBlocksAreAlignedAndFreeable)
{
    arena.Alloc(4); // moves the next header off a 16-byte boundary
    for (unsigned long alignment : {16UL, 32UL, 64UL, 4096UL}) {
        void* p = arena.AllocAlign(10, alignment);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
        void* next = arena.Alloc(4);
        EXPECT_GE(Gap(p, next), 16UL + 16); // (10 + a) & ~(a - 1) leaves at least 16 bytes
        arena.Free(p);
        arena.Free(next);
    }
    void* tiny = arena.AllocAlign(5, 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tiny) % 4, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(arena.Alloc(1)) % 4, 0u);
}

// The search of the rules as written, block by block from the rover, over an arena of its own:
// what the arena's search, which leaps over the blocks in use, must find and merge alike.
class BlockByBlockArena {
public:
    BlockByBlockArena(uint32_t* memory, unsigned long size) : start(reinterpret_cast<unsigned char*>(memory))
    {
        first()->next = sentinel(size);
        first()->size = size - 12;
        first()->owner = nullptr;
        sentinel(size)->next = first();
        sentinel(size)->size = 0;
        sentinel(size)->owner = &rover;
        rover = first();
    }
    unsigned long Alloc(unsigned long bytes)
    {
        bytes = (bytes + 3) & ~3UL;
        ZHeapBlock* block = rover;
        for (int sentinels = 0;;) {
            if (block->owner) {
                if (block->size == 0 && ++sentinels == 2)
                    return ~0UL;
                block = block->next;
            } else if (block->size >= bytes + 20) {
                break;
            } else if (!block->next->owner) {
                block->size += block->next->size;
                block->next = block->next->next;
            } else {
                block = block->next;
            }
        }
        const unsigned long size = bytes <= 8192 ? bytes + 16 : bytes + 20;
        rover = block;
        if (block->size - size > 24) {
            ZHeapBlock* rest = reinterpret_cast<ZHeapBlock*>(reinterpret_cast<unsigned char*>(block) + size);
            *rest = ZHeapBlock{block->next, block->size - size, nullptr, nullptr};
            block->next = rest;
            block->size = size;
            rover = rest;
        }
        block->owner = &rover;
        return Offset(block) + 16;
    }
    void Free(unsigned long offset)
    {
        ZHeapBlock* block = reinterpret_cast<ZHeapBlock*>(start + offset - 16);
        block->owner = nullptr;
        if (block < rover)
            rover = block;
    }
    unsigned long Available() const
    {
        unsigned long largest = 0;
        for (const ZHeapBlock* block = first(); block->size != 0 || !block->owner; block = block->next)
            if (!block->owner && block->size > largest)
                largest = block->size;
        return largest > 12 ? largest - 12 : 0;
    }

private:
    ZHeapBlock* first() const { return reinterpret_cast<ZHeapBlock*>(start); }
    ZHeapBlock* sentinel(unsigned long size) const { return reinterpret_cast<ZHeapBlock*>(start + size - 12); }
    unsigned long Offset(const ZHeapBlock* block) const
    {
        return static_cast<unsigned long>(reinterpret_cast<const unsigned char*>(block) - start);
    }

    unsigned char* start;
    ZHeapBlock* rover;
};

// Long-lived blocks among short-lived ones of many sizes, freed in any order, the free space
// running low now and then: every allocation lands where the search block by block puts it, and
// the free blocks are merged as it merges them.
TEST_F(HeapArena, FindsWhatASearchBlockByBlockFinds)
{
    std::vector<uint32_t> modelMemory(kSize / 4);
    BlockByBlockArena model(modelMemory.data(), kSize);
    const unsigned char* base = reinterpret_cast<unsigned char*>(memory.data());
    std::vector<unsigned long> live;
    uint32_t seed = 20261215;
    const auto random = [&seed](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    for (int step = 0; step < 60000; ++step) {
        const bool allocate = live.empty() || random(100) < (live.size() < 400 ? 60u : 45u);
        if (allocate) {
            const unsigned long bytes = random(16) == 0 ? random(12000) : random(300);
            const unsigned long expected = model.Alloc(bytes);
            ASSERT_NE(expected, ~0UL) << "step " << step << ": the arena is too small for the steps";
            void* p = arena.Alloc(bytes);
            ASSERT_EQ(static_cast<unsigned long>(static_cast<unsigned char*>(p) - base), expected) << "step " << step;
            live.push_back(expected);
        } else {
            const size_t at = random(uint32_t(live.size()));
            model.Free(live[at]);
            arena.Free(memory.data() + live[at] / 4);
            live[at] = live.back();
            live.pop_back();
        }
        if (step % 1000 == 0) {
            ASSERT_EQ(arena.Available(), model.Available()) << "step " << step;
        }
    }
}

// The index of free blocks against an ordered map of the same positions and keys, over ranges
// of one to four levels whose ends fall inside a run of 64: keys raised as the arena raises
// them, and lowered without a word, as a claim or a neighbour taken lowers them.
TEST(FreeBlockIndex, AnswersAsAnOrderedMapOfTheBlocksDoes)
{
    for (size_t positions : {100u, 5000u, 300001u, 20000000u}) {
        ZFreeBlockIndex index;
        index.Init(positions);
        std::map<size_t, uint32_t> blocks;
        const auto keyOf = [&blocks](size_t position) { return blocks.at(position); };
        uint64_t seed = positions;
        const auto random = [&seed](uint64_t below) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            return (seed >> 33) % below;
        };
        for (int step = 0; step < 100000; ++step) {
            const size_t at = size_t(random(positions));
            const uint32_t key = random(8) == 0 ? ZFreeBlockIndex::kMostKey : uint32_t(random(1000));
            const auto next = blocks.lower_bound(at);
            switch (random(5)) {
            case 0:
                if (blocks.emplace(at, key).second)
                    index.Add(at, key);
                break;
            case 1:
                if (blocks.erase(at))
                    index.Remove(at);
                break;
            case 2:
                if (next != blocks.end()) {
                    if (key > next->second)
                        index.Raise(next->first, key);
                    next->second = key;
                }
                break;
            case 3: {
                const uint32_t least = uint32_t(random(1200));
                size_t expected = ZFreeBlockIndex::npos;
                for (auto block = next; block != blocks.end() && expected == ZFreeBlockIndex::npos; ++block)
                    if (block->second >= least)
                        expected = block->first;
                ASSERT_EQ(index.FirstAtLeast(at, least, keyOf), expected) << positions << " step " << step;
                break;
            }
            default:
                ASSERT_EQ(index.Before(at), next == blocks.begin() ? ZFreeBlockIndex::npos : std::prev(next)->first)
                    << positions << " step " << step;
            }
        }
        index.Release();
    }
}

using HeapArenaDeathTest = HeapArena;

TEST_F(HeapArenaDeathTest, RunningOutIsFatalWithExitCode3)
{
    EXPECT_EXIT(arena.Alloc(kSize), ::testing::ExitedWithCode(3), "Out of Game Memory!!");
    EXPECT_EXIT(arena.Alloc(0xFFFFFFF0UL), ::testing::ExitedWithCode(3), "Out of Game Memory!!");
    EXPECT_EXIT(
        {
            for (;;)
                arena.Alloc(100000);
        },
        ::testing::ExitedWithCode(3), "FATAL ERROR");
}

// The fatal error says what the thread that ran out was making: the outermost activity under
// way on that thread, and nothing once it has ended (its subject may be gone) or for another
// thread's allocation. A load is said apart, after it: its outermost scope too, with or without
// something being made.
TEST_F(HeapArenaDeathTest, RunningOutNamesWhatTheThreadWasMaking)
{
    const ZHeapActivity::Describe describe = [](const void* subject, char* text, unsigned long size) {
        snprintf(text, size, "making %s", static_cast<const char*>(subject));
    };
    EXPECT_EXIT(
        {
            const ZHeapActivity outer(describe, "the level");
            const ZHeapActivity inner(describe, "one object");
            arena.Alloc(kSize);
        },
        ::testing::ExitedWithCode(3), "Out of Game Memory!! \\(making the level\\)");
    const ZHeapActivity::Describe describeLoad = [](const void* subject, char* text, unsigned long size) {
        snprintf(text, size, "while loading %s", static_cast<const char*>(subject));
    };
    EXPECT_EXIT(
        {
            const ZHeapActivity level(describeLoad, "level.zel", ZHeapActivity::Loading);
            const ZHeapActivity part(describeLoad, "part.zel", ZHeapActivity::Loading);
            const ZHeapActivity making(describe, "the level", ZHeapActivity::Making);
            arena.Alloc(kSize);
        },
        ::testing::ExitedWithCode(3),
        "Out of Game Memory!! \\(making the level\\) while loading level.zel \\[FATAL ERROR\\]");
    EXPECT_EXIT(
        {
            const ZHeapActivity level(describeLoad, "level.zel", ZHeapActivity::Loading);
            arena.Alloc(kSize);
        },
        ::testing::ExitedWithCode(3), "Out of Game Memory!! while loading level.zel \\[FATAL ERROR\\]");
    EXPECT_EXIT(
        {
            {
                const ZHeapActivity ended(describe, "the level");
            }
            arena.Alloc(kSize);
        },
        ::testing::ExitedWithCode(3), "Out of Game Memory!! \\[FATAL ERROR\\]");
    EXPECT_EXIT(
        {
            const ZHeapActivity elsewhere(describe, "the level");
            std::thread([this] { arena.Alloc(kSize); }).join();
        },
        ::testing::ExitedWithCode(3), "Out of Game Memory!! \\[FATAL ERROR\\]");
}

TEST(EngineHeap, ServesNewAndDeleteFromTheResourceSizedArena)
{
    int* p = new int[100];
    std::string* s = new std::string(1000, 'x');
    unsigned long start = GetHeapStart();
    EXPECT_EQ(GetHeapSize(), 64UL * 1024 * 1024);
    EXPECT_GE(reinterpret_cast<unsigned long>(p), start);
    EXPECT_LT(reinterpret_cast<unsigned long>(p), start + GetHeapSize());
    EXPECT_GE(reinterpret_cast<unsigned long>(s->data()), start);
    delete s;
    delete[] p;
    void* aligned = zmalloc_align(100, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
    zfree(aligned);
    ResetHeapAllocation();
    EXPECT_GT(GetHeapAvailable(), 60UL * 1024 * 1024);
    TypedHeapPos pos;
    EXPECT_EQ(pos.First, -2);
}

TEST(EngineHeap, MissingSizeResourceIsFatal)
{
    const mgtest::CommandResult run = mgtest::RunCommand(std::string(MG_BINARY_DIR) + "/bin/core_heap_probe 2>&1");
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("Memory manager could not find memory size resource!"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[FATAL ERROR]"), std::string::npos) << run.output;
}

} // namespace

namespace {

// Threads of the platform layers and of the C++ runtime allocate through the same global new.
TEST(EngineHeap, ThreadsAllocatingAtOnceKeepTheArenaWhole)
{
    auto churn = [] {
        std::vector<std::string*> live;
        for (int i = 0; i < 20000; ++i) {
            live.push_back(new std::string(static_cast<size_t>(20 + i % 200), 'x'));
            if (live.size() > 50) {
                delete live.front();
                live.erase(live.begin());
            }
        }
        for (std::string* s : live)
            delete s;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(churn);
    for (std::thread& t : threads)
        t.join();
    ResetHeapAllocation();
    EXPECT_GT(GetHeapAvailable(), 60UL * 1024 * 1024);
}

} // namespace
