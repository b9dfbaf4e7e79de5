// The stack of choices in use, kept as distances between them: every sequence of pushes and pops
// must leave the same top as a plain list of frame numbers would, whatever the distances.
#include "qvrn/ChoiceStack.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Pushes rising frame numbers with gaps of the given widths (near and past what a byte holds)
// and pops at random, checking the top against a plain list after every operation.
TEST(ChoiceStack, FollowsAPlainListOfFrames)
{
    const int gaps[] = {1, 2, 255, 256, 257, 70000, 1 << 21};
    std::mt19937 random(7);
    ChoiceStack stack;
    std::vector<int32_t> plain;
    for (int round = 0; round < 20000; ++round) {
        if (!plain.empty() && random() % 3 == 0) {
            stack.Pop();
            plain.pop_back();
        } else {
            const int32_t below = plain.empty() ? -1 : plain.back();
            const int gap = gaps[random() % (sizeof gaps / sizeof gaps[0])];
            if (below + gap > (1 << 30))
                continue;
            stack.Push(below + gap);
            plain.push_back(below + gap);
        }
        ASSERT_EQ(plain.empty() ? -1 : plain.back(), stack.Back()) << "round " << round;
        ASSERT_EQ(plain.empty(), stack.Empty());
        ASSERT_EQ(plain.size(), stack.Size());
    }
    while (!plain.empty()) {
        ASSERT_EQ(plain.back(), stack.Back());
        stack.Pop();
        plain.pop_back();
    }
    EXPECT_EQ(-1, stack.Back());
}

// Frame 0 is a choice like any other: the empty stack's -1 lies below it.
TEST(ChoiceStack, FrameZeroAndClear)
{
    ChoiceStack stack;
    stack.Push(0);
    stack.Push(300);
    EXPECT_EQ(300, stack.Back());
    stack.Pop();
    EXPECT_EQ(0, stack.Back());
    EXPECT_FALSE(stack.Empty());

    stack.Push(5);
    stack.Clear();
    EXPECT_TRUE(stack.Empty());
    EXPECT_EQ(-1, stack.Back());
    stack.Push(1000);
    stack.Pop();
    EXPECT_TRUE(stack.Empty());

    ChoiceStack other;
    other.Push(9);
    stack.Swap(other);
    EXPECT_EQ(9, stack.Back());
    EXPECT_TRUE(other.Empty());
}

} // namespace
