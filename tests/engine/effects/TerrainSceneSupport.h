#pragma once
// A live world of two terrain locations for the effects that draw on the ground: two 8 x 8-cell
// maps of 4-unit cells side by side (x 0..32 and 32..64), flat at height 0, and a view that
// holds everything the tests place.
#include <memory>
#include <vector>

#include "ObjectTestSupport.h"
#include "TerrainTestSupport.h"

class TwoLocationTest : public ObjectTest {
protected:
    // Seeds the random sequence afresh, then builds the world, its maps and the view.
    void SetUpWorld(unsigned long seed);
    void TearDown() override;

    std::vector<std::unique_ptr<TestMap>> maps;
};
