// Fence nodes in a running renderer: each frame draws every node's render, and the draw is what
// keeps the fence's order, so FencePoint follows what the editor changed from the next frame on.
#include <gtest/gtest.h>

#include <vector>

#include "FenceTestSupport.h"
#include "RenderResourceSupport.h"
#include "engine/world/GFenceNode.h"

namespace {

class FenceDrawTest : public RenderResourceTest {
protected:
    void SetUp() override
    {
        RenderResourceTest::SetUp();
        LoadTestCamera(CVector(5, -30, 20), CVector(5, 5, 0));
    }
    static GFenceNode* Node(int index, float x, float y) { return PlaceFenceNode(index, x, y); }
    static std::vector<GFenceNode*> List() { return FenceNodesInOrder(); }
    static CVector Fenced(float x, float y)
    {
        CVector p(x, y, 0.0f);
        GFenceNode::FencePoint(p);
        return p;
    }
    void DrawFrame() { Renderer->Process(); }
};

void ExpectAt(const CVector& p, float x, float y, const char* when)
{
    EXPECT_NEAR(p.x, x, 1e-5f) << when;
    EXPECT_NEAR(p.y, y, 1e-5f) << when;
}

// A square placed out of order with gaps in its indices. The first frame numbers the nodes in
// order; the editor then gives the second corner the third's number, which turns the square into
// a bow tie at the next frame: a point in the square's lower half is then outside and goes onto
// the nearest diagonal.
TEST_F(FenceDrawTest, FramesNumberTheNodesAndAnEditedIndexMovesTheFence)
{
    GFenceNode* c = Node(30, 10, 10);
    GFenceNode* a = Node(10, 0, 0);
    GFenceNode* d = Node(40, 0, 10);
    GFenceNode* b = Node(20, 10, 0);
    ASSERT_EQ(List(), (std::vector<GFenceNode*>{a, b, c, d}));
    EXPECT_EQ(a->RenderedIndex, GFenceNode::NOT_RENDERED);

    DrawFrame();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(List()[i]->Index, i);
        EXPECT_EQ(List()[i]->RenderedIndex, i);
    }
    ExpectAt(Fenced(4, 2), 4, 2, "inside the square");
    ExpectAt(Fenced(12, 5), 10, 5, "outside the square");

    b->Index = 2;
    ExpectAt(Fenced(4, 2), 4, 2, "the edit shows from the next frame");
    DrawFrame();
    EXPECT_EQ(List(), (std::vector<GFenceNode*>{a, c, b, d}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(List()[i]->Index, i);
    ExpectAt(Fenced(4, 2), 3, 3, "below the bow tie's waist");
    ExpectAt(Fenced(9, 5), 9, 5, "in the bow tie's right half");

    // A node destroyed between frames leaves its render and the fence together; the frames go
    // on with the other three.
    d->Destroy();
    DrawFrame();
    DrawFrame();
    EXPECT_EQ(List(), (std::vector<GFenceNode*>{a, c, b}));
    ExpectAt(Fenced(2, 8), 5, 5, "outside the triangle that is left");
}

} // namespace
