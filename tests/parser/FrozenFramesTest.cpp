// The frozen-frame encoding on its own: a chunk thawed must be the chunk frozen, word for word,
// and frames that follow the grammar's usual patterns must take only a few bytes each.
#include "FrozenFrames.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Frame = ParserImp::Frame;

const long kChunk = ParserImp::kChunkFrames;

std::vector<Frame> RoundTrip(const std::vector<Frame>& frames, qvparse::FreezeBuffer& scratch, size_t& length)
{
    length = qvparse::FreezeFrames(frames.data(), static_cast<long>(frames.size()), scratch);
    const std::vector<uint8_t> encoding(scratch.begin(), scratch.begin() + static_cast<long>(length));
    std::vector<Frame> thawed(frames.size());
    qvparse::ThawFrames(encoding, thawed.data(), static_cast<long>(thawed.size()));
    return thawed;
}

void ExpectSame(const std::vector<Frame>& a, const std::vector<Frame>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(0, memcmp(&a[i], &b[i], sizeof(Frame))) << "frame " << i;
}

// Frames as a parse leaves them: a few instructions pushed in a fixed order, each a little
// further into the input with the budget shrinking to match, tree marks growing, the parent
// mostly the frame below.
std::vector<Frame> Ordinary(long count)
{
    const int32_t order[] = {845, 641, 4595, 4543, 4968};
    std::vector<Frame> frames(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        Frame& f = frames[static_cast<size_t>(i)];
        memset(&f, 0, sizeof f);
        const int k = static_cast<int>(i % 5);
        f.instruction = order[k];
        f.start = static_cast<int32_t>(1000 + i);
        f.budget = static_cast<int32_t>(90000 - i);
        f.treeMark = static_cast<int32_t>(i / 5);
        f.node = k == 3 ? f.treeMark : 0;
        f.parent = static_cast<int32_t>(i - 1);
        f.attach = static_cast<int32_t>(i / 5);
        f.symbol = k == 3 ? 33 : 0;
        f.state = 1;
        f.flags = 1;
        f.pushedFor = k;
        f.settings.wsChars = -1;
        f.settings.bits = 0x10;
        f.settings.spaceSymbol = 22654;
    }
    return frames;
}

TEST(FrozenFrames, OrdinaryFramesTakeAFewBytesEach)
{
    qvparse::FreezeBuffer scratch;
    size_t length = 0;
    const std::vector<Frame> frames = Ordinary(kChunk);
    ExpectSame(frames, RoundTrip(frames, scratch, length));
    // Once the order is seen, a frame is its changed-word mask's byte, the one byte its start
    // moved by and, around the frame that makes a node, the node and tree marks: about three
    // bytes. The instruction and the budget's end are as predicted; predicted from the frame
    // below, each would add a byte or two to every frame.
    EXPECT_LT(length, static_cast<size_t>(kChunk) * 7 / 2);
}

// Every word anything, from small steps to the extremes of its range, instructions sharing the
// predictor's slots, and more combinations of changed words than the mask table has names for.
TEST(FrozenFrames, AnyWordsThawAsTheyWereFrozen)
{
    std::mt19937 random(12345);
    std::vector<Frame> frames = Ordinary(3 * kChunk);
    const int32_t extremes[] = {0, -1, 1, INT_MIN, INT_MAX, 127, 128, -64, -65, 0x1FFFFF, 0x200000};
    for (Frame& f : frames) {
        int32_t* words = reinterpret_cast<int32_t*>(&f);
        const int changes = static_cast<int>(random() % 6);
        for (int c = 0; c < changes; ++c) {
            int32_t& word = words[random() % (sizeof(Frame) / 4)];
            switch (random() % 3) {
            case 0:
                word = extremes[random() % (sizeof extremes / sizeof extremes[0])];
                break;
            case 1:
                word += static_cast<int32_t>(random() % 200) - 100;
                break;
            default:
                word = static_cast<int32_t>(random());
                break;
            }
        }
    }
    // The same frames again: the combinations named late in the first run recur.
    frames.insert(frames.end(), frames.begin(), frames.end());
    qvparse::FreezeBuffer scratch;
    size_t length = 0;
    ExpectSame(frames, RoundTrip(frames, scratch, length));
    // The scratch buffer kept from a larger chunk serves a smaller one.
    const std::vector<Frame> part(frames.begin() + 7, frames.begin() + 7 + kChunk / 3);
    ExpectSame(part, RoundTrip(part, scratch, length));
}

} // namespace
