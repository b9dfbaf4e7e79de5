// The converter's hash index: first match wins, removal swaps the last pair in, and buckets
// grow 2 -> doubling -> +32, taking again the arrays other buckets outgrew; keyed lists widen their index as they grow.
#include "converter/core/ZSearchArray.h"
#include "converter/core/ZSearchTable.h"
#include "core/names/CCRC32.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

int Values[200];

TEST(ZSearchTable, FindsTheFirstPairAndRefusesADuplicate)
{
    ZSearchTable table(255);
    EXPECT_EQ(table.Find(7), nullptr);
    EXPECT_FALSE(table.Add(7, &Values[0]));
    EXPECT_TRUE(table.Add(7, &Values[1]));
    EXPECT_EQ(table.Find(7), &Values[0]);
    // A pair with a null value does not count as holding the key.
    EXPECT_FALSE(table.Add(8, nullptr));
    EXPECT_FALSE(table.Add(8, &Values[2]));
    EXPECT_EQ(table.Find(8), nullptr);
}

TEST(ZSearchTable, RemoveTakesTheFirstPairAndMovesTheLastIntoItsPlace)
{
    ZSearchTable table(255);
    // Three pairs of one bucket; the first and the last share a key (the first is null).
    table.Add(0x105, nullptr);
    table.Add(0x205, &Values[1]);
    table.Add(0x105, &Values[2]);
    EXPECT_EQ(table.Find(0x105), nullptr);
    table.Remove(0x999);
    EXPECT_EQ(table.Find(0x205), &Values[1]);
    table.Remove(0x105);
    EXPECT_EQ(table.Find(0x105), &Values[2]);
    EXPECT_EQ(table.Find(0x205), &Values[1]);
    table.Remove(0x105);
    EXPECT_EQ(table.Find(0x105), nullptr);
}

TEST(ZSearchTable, BucketsGrowByDoublingThenBy32)
{
    ZSearchTable table(255);
    struct Step {
        int pairs;
        unsigned short capacity;
    };
    const Step steps[] = {{1, 2},   {2, 2},   {3, 4},   {5, 8},   {8, 8},   {9, 16},
                          {17, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 96}, {97, 128}};
    int added = 0;
    for (const Step& step : steps) {
        for (; added < step.pairs; ++added)
            table.Add(0x100u * (added + 1) + 3, &Values[added]);
        EXPECT_EQ(table.GetCapacity(3), step.capacity) << step.pairs << " pairs";
    }
    for (int i = 0; i < added; ++i)
        EXPECT_EQ(table.Find(0x100u * (i + 1) + 3), &Values[i]);
    EXPECT_EQ(table.GetCapacity(4), 0);
}

TEST(ZSearchTable, BucketsGrowingInTurnKeepTheirOwnPairs)
{
    // Eight buckets grow one pair at a time in turn, so each takes the arrays the others have
    // just left behind.
    ZSearchTable table(255);
    for (int pair = 0; pair < 160; ++pair)
        table.Add(0x100u * (pair / 8 + 1) + pair % 8, &Values[pair]);
    for (int pair = 0; pair < 160; ++pair)
        EXPECT_EQ(table.Find(0x100u * (pair / 8 + 1) + pair % 8), &Values[pair]) << pair;
}

TEST(ZSearchTable, RehashKeepsEveryAnswerAndTheOrderOfOneKey)
{
    ZSearchTable table(255);
    // One bucket of 256, two of 1024; a null pair comes before the held pair of its key.
    table.Add(0x405, nullptr);
    table.Add(0x105, &Values[0]);
    table.Add(0x405, &Values[1]);
    table.Add(0x505, &Values[2]);
    table.Rehash(1023);
    EXPECT_EQ(table.GetMask(), 1023u);
    EXPECT_EQ(table.Find(0x405), nullptr);
    EXPECT_EQ(table.Find(0x105), &Values[0]);
    EXPECT_EQ(table.Find(0x505), &Values[2]);
    EXPECT_EQ(table.GetCapacity(0x105), 2);
    EXPECT_EQ(table.GetCapacity(0x205), 0);
    table.Remove(0x405);
    EXPECT_EQ(table.Find(0x405), &Values[1]);
}

struct Named : CNamedArrayElement {
    explicit Named(const std::string& name) : CNamedArrayElement(name.c_str()) {}
};

// Thousands of names widen the index several times; the first element of a name stays the one
// found, renamed and destroyed elements leave it, and the order is the order of appending.
TEST(ZSearchTable, AGrowingListFindsEveryNameAsItWasAppended)
{
    const int count = 5000;
    ZSearchxArray<Named> list;
    std::vector<Named*> firsts;
    for (int i = 0; i < count; ++i) {
        firsts.push_back(new Named("name" + std::to_string(i)));
        list.Add(firsts.back());
        if (i % 1000 == 0)
            list.Add(new Named("name" + std::to_string(i)));
    }
    ASSERT_EQ(list.GetSize(), count + 5);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(list.Find(CCRC32::GetCRC(("name" + std::to_string(i)).c_str())), firsts[i]) << i;
    EXPECT_EQ(list[0], firsts[0]);
    EXPECT_STREQ(list[1]->GetName(), "name0");
    EXPECT_NE(list[1], firsts[0]);
    EXPECT_EQ(list[2], firsts[1]);

    firsts[7]->SetName("renamed");
    EXPECT_EQ(list.Find(CCRC32::GetCRC("name7")), nullptr);
    EXPECT_EQ(list.Find(CCRC32::GetCRC("renamed")), firsts[7]);
    list.Detach(firsts[8]);
    delete firsts[8];
    EXPECT_EQ(list.Find(CCRC32::GetCRC("name8")), nullptr);
}

} // namespace
