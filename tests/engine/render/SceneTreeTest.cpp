// The scene tree and view culling: where renders are plotted, what a layer draws for a known
// frustum against an independent clip-space test of every render and node, and the adaptive
// rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "engine/render/COctTree.h"
#include "engine/render/CRendResource.h"
#include "engine/render/CRender.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"

namespace {

// Records which renders it was asked to draw.
class CountingResource : public CRendResource {
public:
    void Render(CRender* render) override { Drawn.insert(render); }
    std::set<CRender*> Drawn;
};

// A resource with a local box of +-1 on each axis.
class BoxResource : public CountingResource {
public:
    int GetSize(CVector& min, CVector& max) override
    {
        min = CVector(-1, -1, -1);
        max = CVector(1, 1, 1);
        return 1;
    }
};

struct Thing {
    CVector Pos;
    CRender Render;
};

// The camera at (50, -40, 30) looking at (50, 60, 0) along +y, z up; 40 degrees vertically.
void LoadWorldCamera()
{
    CMatrix camera;
    camera.LookAt(CVector(50, -40, 30), CVector(50, 60, 0), CVector(0, 0, 1));
    for (int row = 0; row < 4; ++row)
        camera.m[4 * row + 2] = -camera.m[4 * row + 2];
    LoadCamera(0, camera);
    CMatrix projection;
    projection.Perspective(40.0f * 3.14159265f / 180.0f, 640.0f / 480.0f, 1.0f, 300.0f);
    for (int row = 0; row < 4; ++row)
        projection.m[4 * row + 1] = -projection.m[4 * row + 1];
    LoadProjection(0, projection);
}

// Independent of the tree: the point in homogeneous clip coordinates of the camera, with the
// frustum's depth range (the device's depth z' = (z + w) / 2 from 0 to w, and the near side
// where z' >= -w). The margin keeps points that sit on a plane out of both answers.
void ClipMargins(const CVector& p, float* margins)
{
    const CVector4& h = World2View(0, p);
    const float zd = (h.z + h.w) / 2;
    const float m[6] = {h.w - h.x, h.w + h.x, h.w - h.y, h.w + h.y, h.w - zd, h.w + zd};
    for (int i = 0; i < 6; ++i)
        margins[i] = m[i];
}

enum Seen { SEEN_OUT, SEEN_IN, SEEN_EDGE };
Seen ClipTest(const CVector& p)
{
    float margins[6];
    ClipMargins(p, margins);
    Seen seen = SEEN_IN;
    for (float m : margins) {
        if (m < -1e-3f)
            return SEEN_OUT;
        if (m < 1e-3f)
            seen = SEEN_EDGE;
    }
    return seen;
}

class SceneTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTransformState();
        COctTree::EmptyAll();
        COctTree::BuildUniform(CVector(-1, -2, -50), CVector(105, 155, 225), 4);
        LoadWorldCamera();
        CRenderer::CurrentResViewport = 0;
    }
    void TearDown() override
    {
        for (Thing& t : things)
            t.Render.Unlink();
        COctTree::EmptyAll();
        CRenderer::CurrentResViewport = -1;
    }

    void Scatter(int count, CRendResource* resource)
    {
        things = std::vector<Thing>(count);
        std::srand(7);
        for (Thing& t : things) {
            t.Pos = CVector(float(std::rand() % 10000) / 100.0f, float(std::rand() % 15000) / 100.0f,
                            float(std::rand() % 6000) / 100.0f - 20.0f);
            t.Render.Attach(&t.Pos, nullptr, nullptr, nullptr);
            t.Render.Attach(resource, 0);
            t.Render.Link();
        }
    }

    // The tree culls whole nodes: a render is drawn when the frustum reaches its node's box and
    // not when that box lies wholly outside one plane; every render the clip test sees is drawn.
    // Renders whose node touches a plane are left out of both answers.
    void ExpectCulledByNodes(const CountingResource& resource)
    {
        int seen = 0, culled = 0;
        for (Thing& t : things) {
            const COctTreeNode* node = t.Render.GetTreeNode();
            ASSERT_NE(node, nullptr);
            const Seen nodeSeen = NodeClipTest(*node);
            const bool drawn = resource.Drawn.count(&t.Render) == 1;
            if (ClipTest(t.Pos) == SEEN_IN) {
                ++seen;
                EXPECT_TRUE(drawn) << t.Pos.x << "," << t.Pos.y << "," << t.Pos.z;
            }
            if (nodeSeen == SEEN_EDGE)
                continue;
            culled += nodeSeen == SEEN_OUT;
            EXPECT_EQ(drawn, nodeSeen == SEEN_IN) << t.Pos.x << "," << t.Pos.y << "," << t.Pos.z;
        }
        EXPECT_GT(seen, 10);
        EXPECT_GT(culled, 10);
    }

    // A node's box against the clip planes: out when all eight corners lie outside one plane,
    // in when every plane has a corner clearly inside.
    static Seen NodeClipTest(const COctTreeNode& node)
    {
        Seen seen = SEEN_IN;
        float best[6];
        for (float& b : best)
            b = -3.4e38f;
        for (int k = 0; k < 8; ++k) {
            const CVector& c = node.Centre;
            const CVector& h = node.HalfSize;
            CVector corner(c.x + ((k & 1) ? h.x : -h.x), c.y + ((k & 2) ? h.y : -h.y), c.z + ((k & 4) ? h.z : -h.z));
            float margins[6];
            ClipMargins(corner, margins);
            for (int p = 0; p < 6; ++p)
                best[p] = std::max(best[p], margins[p]);
        }
        for (int p = 0; p < 6; ++p) {
            if (best[p] < -1e-3f)
                return SEEN_OUT;
            if (best[p] < 1e-3f)
                seen = SEEN_EDGE;
        }
        return seen;
    }

    void Draw()
    {
        ViewFrustum frustum;
        COctTree::BuildFrustum(0, 0, 0, 640, 480, frustum);
        COctTree::CullAndDraw(0, frustum);
    }

    std::vector<Thing> things;
};

TEST_F(SceneTreeTest, DrawsTheRendersOfEveryNodeTheCameraReaches)
{
    CountingResource points;
    Scatter(400, &points);
    Draw();
    ExpectCulledByNodes(points);
}

TEST_F(SceneTreeTest, RebuiltTreeAfterMovesAgreesWithTheClipTest)
{
    BoxResource boxes;
    Scatter(300, &boxes);
    for (size_t i = 0; i < things.size(); ++i) {
        things[i].Pos.x = 100.0f - things[i].Pos.x;
        things[i].Pos.z += float(i % 7);
    }
    COctTree::Rebuild();
    EXPECT_NE(COctTree::GetRoot()->pChildren, nullptr);
    Draw();
    ExpectCulledByNodes(boxes);
}

// A flat world of two layers, far wider than it is high: its thin axis is still divided where
// the layers part, so below the root no node spans both layers.
TEST_F(SceneTreeTest, RebuildDividesAThinAxisBetweenLayers)
{
    BoxResource boxes;
    things = std::vector<Thing>(200);
    std::srand(11);
    for (size_t i = 0; i < things.size(); ++i) {
        Thing& t = things[i];
        t.Pos = CVector(float(std::rand() % 10000) / 100.0f, float(std::rand() % 10000) / 100.0f, i % 2 ? 6.0f : 0.0f);
        if (i % 2)
            t.Pos.x = things[i - 1].Pos.x, t.Pos.y = things[i - 1].Pos.y;
        t.Render.Attach(&t.Pos, nullptr, nullptr, nullptr);
        t.Render.Attach(&boxes, 0);
        t.Render.Link();
    }
    COctTree::Rebuild();
    const COctTreeNode* root = COctTree::GetRoot();
    ASSERT_LT(root->HalfSize.z * 4.0f, root->HalfSize.x);
    EXPECT_GT(root->Split.z, 1.0f);
    EXPECT_LT(root->Split.z, 5.0f);
    int below = 0;
    for (Thing& t : things) {
        const COctTreeNode* node = t.Render.GetTreeNode();
        if (node == root)
            continue;
        ++below;
        EXPECT_FALSE(node->Centre.z - node->HalfSize.z < 0.0f && node->Centre.z + node->HalfSize.z > 6.0f)
            << t.Pos.x << "," << t.Pos.y << "," << t.Pos.z;
    }
    EXPECT_GT(below, int(things.size()) / 2);
}

// A flat world whose heights are spread evenly has no plane across its thin axis that parts the
// renders: every one would keep a share of them in the node, drawn whenever the node is partly
// seen. The axis stays whole, and the renders go down the tree by their place on the ground.
TEST_F(SceneTreeTest, RebuildKeepsAThinAxisWholeWhereNoPlanePartsTheRenders)
{
    BoxResource boxes;
    things = std::vector<Thing>(400);
    std::srand(13);
    for (Thing& t : things) {
        t.Pos = CVector(float(std::rand() % 10000) / 100.0f, float(std::rand() % 10000) / 100.0f,
                        float(std::rand() % 1000) / 100.0f);
        t.Render.Attach(&t.Pos, nullptr, nullptr, nullptr);
        t.Render.Attach(&boxes, 0);
        t.Render.Link();
    }
    COctTree::Rebuild();
    const COctTreeNode* root = COctTree::GetRoot();
    EXPECT_EQ(root->Split.z, root->Centre.z + root->HalfSize.z);
    int atRoot = 0;
    for (const CRender* r = root->pFirstRender; r; r = r->GetTreeNext())
        ++atRoot;
    EXPECT_LT(atRoot, int(things.size()) / 20);
}

TEST_F(SceneTreeTest, PlacesRendersByTheirBoxes)
{
    CountingResource resource;
    things = std::vector<Thing>(4);
    // The root's split is its centre (52, 76.5, 87.5); a point box on it goes to the low side.
    things[0].Pos = CVector(52, 76.5f, 87.5f);
    // A box larger than the root goes to the unsorted list.
    things[1].Pos = CVector(50, 50, 50);
    things[1].Render.SetCullRadius(500);
    // A never-culled render with a position is unsorted too.
    things[2].Pos = CVector(10, 10, 10);
    things[2].Render.SetFlags(CRender::FLAG_NEVER_CULLED, CRender::FLAG_NEVER_CULLED);
    // Another viewport's render never enters the tree.
    things[3].Pos = CVector(10, 10, 10);
    things[3].Render.SetViewport(3);
    for (Thing& t : things) {
        t.Render.Attach(&t.Pos, nullptr, nullptr, nullptr);
        t.Render.Attach(&resource, 0);
        t.Render.Link();
    }
    const COctTreeNode* node = things[0].Render.GetTreeNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Centre + node->HalfSize, things[0].Pos);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(things[i].Render.GetTreeNode()->pChildren, nullptr);
    EXPECT_EQ(things[1].Render.GetTreeNode(), things[2].Render.GetTreeNode()); // viewport 0's unsorted list
    // Render viewports reach 31, beyond the eight cameras: each has an unsorted list of its own.
    CVector far(1, 1, 1);
    CRender high;
    high.Attach(&far, nullptr, nullptr, nullptr);
    high.SetViewport(20);
    high.Link();
    EXPECT_EQ(COctTree::GetUnsorted(20), &high);
    high.Unlink();
    EXPECT_EQ(COctTree::GetUnsorted(20), nullptr);
    // Never-culled and oversized renders are drawn whatever the camera looks at.
    CMatrix away;
    away.LookAt(CVector(0, 0, 0), CVector(-10, -10, 0), CVector(0, 0, 1));
    LoadCamera(0, away);
    Draw();
    EXPECT_EQ(resource.Drawn.count(&things[1].Render), 1u);
    EXPECT_EQ(resource.Drawn.count(&things[2].Render), 1u);
    EXPECT_EQ(resource.Drawn.count(&things[3].Render), 0u); // not the layer's viewport
    CRenderer::CurrentResViewport = 3;
    resource.Drawn.clear();
    ViewFrustum frustum;
    COctTree::BuildFrustum(0, 0, 0, 640, 480, frustum);
    COctTree::CullAndDraw(3, frustum);
    EXPECT_EQ(resource.Drawn, std::set<CRender*>{&things[3].Render});
}

// With no box of positive volume the bounds stay empty, nothing fits the root, and every
// render of viewport 0 is drawn from the unsorted list.
TEST_F(SceneTreeTest, RebuildWithoutVolumesLeavesEverythingUnsorted)
{
    CountingResource points;
    Scatter(50, &points);
    COctTree::Rebuild();
    size_t unsorted = 0;
    for (CRender* r = COctTree::GetUnsorted(0); r; r = r->GetTreeNext())
        ++unsorted;
    CMatrix away;
    away.LookAt(CVector(0, 0, 0), CVector(-10, -10, 0), CVector(0, 0, 1));
    LoadCamera(0, away);
    Draw();
    EXPECT_EQ(points.Drawn.size(), things.size());
    EXPECT_EQ(unsorted, things.size());
}

} // namespace
