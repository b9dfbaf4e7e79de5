// The pointer's world point on the demo game's terrain (wexlorn's conversion of data/): for
// points of the screen it must be where the camera ray through the point first meets the
// ground. The test finds that point on its own: it inverts World2Screen by Newton steps on
// planes of constant height and walks the ray down to the terrain's height, so neither the
// engine's ray cast back nor its terrain intersection is used. Also the drag shape's helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "ZelTestSupport.h"
#include "core/names/CCRC32.h"
#include "engine/frontend/GmvPointer.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/world/GmvWorld.h"

namespace {

const CVector kEye(50.0f, -60.0f, 80.0f); // the host's default camera
const CVector kFocus(50.0f, 60.0f, 0.0f);

// The world point at height z that World2Screen maps to the screen point s, by Newton steps
// from the guess in `out` (a neighbouring solution: far from it the projection bends too much).
bool PointAtHeight(const CVector& s, float z, CVector& out)
{
    double x = out.x, y = out.y;
    for (int step = 0; step < 50; ++step) {
        float invW;
        const CVector at = World2Screen(0, CVector(float(x), float(y), z), invW);
        const double ex = at.x - s.x, ey = at.y - s.y;
        if (std::fabs(ex) < 1e-3 && std::fabs(ey) < 1e-3) {
            out = CVector(float(x), float(y), z);
            return invW > 0.0f;
        }
        const double h = 0.01;
        const CVector dx = World2Screen(0, CVector(float(x + h), float(y), z), invW);
        const double a = (dx.x - at.x) / h, c = (dx.y - at.y) / h;
        const CVector dy = World2Screen(0, CVector(float(x), float(y + h), z), invW);
        const double b = (dy.x - at.x) / h, d = (dy.y - at.y) / h;
        const double det = a * d - b * c;
        if (std::fabs(det) < 1e-12)
            return false;
        x -= (d * ex - b * ey) / det;
        y -= (a * ey - c * ex) / det;
    }
    return false;
}

// The first ground the ray through s meets, walking down its points from 40 units up (above
// every hill) in quarter units, then halving the step where it went below the terrain.
bool GroundUnder(const CVector& s, CVector& ground)
{
    CVector point = kFocus;
    for (float z = 0.0f; z <= 40.0f; z += 1.0f)
        if (!PointAtHeight(s, z, point))
            return false;
    float high = 40.0f;
    CVector above = point;
    for (float low = high - 0.25f; low > -50.0f; low -= 0.25f) {
        if (!PointAtHeight(s, low, point))
            return false;
        if (low > CRenderer::GetHeightData(point)) {
            high = low;
            above = point;
            continue;
        }
        for (int i = 0; i < 30; ++i) {
            const float mid = 0.5f * (high + low);
            point = above;
            if (!PointAtHeight(s, mid, point))
                return false;
            if (mid > CRenderer::GetHeightData(point)) {
                high = mid;
                above = point;
            } else {
                low = mid;
            }
        }
        ground = above;
        return true;
    }
    return false;
}

class PointerWorld : public ZelLoadTest {
protected:
    void SetUp() override
    {
        ZelLoadTest::SetUp();
        ResetTransformState();
        LoadEyeCamera(0, kEye, kFocus);
        CMatrix projection;
        projection.Perspective(60.0f * 3.14159265f / 180.0f, 640.0f / 480.0f, 1.0f, 1000.0f);
        for (int row = 0; row < 4; ++row)
            projection.m[4 * row + 1] = -projection.m[4 * row + 1];
        LoadProjection(0, projection);
    }
};

TEST_F(PointerWorld, TheWorldPointIsWhereTheRayThroughThePointerFirstMeetsTheDemoTerrain)
{
    CZelFile master;
    ASSERT_EQ(master.Load("demo/master.zel"), 0);
    CZelFile level;
    ASSERT_EQ(level.Load("demo/mainmenu.zel"), 0);
    CRendMap* terrain = static_cast<CRendMap*>(CZelFixupManager::GetAddress(CCRC32::GetCRC("DemoTerrain")));
    ASSERT_NE(terrain, nullptr);
    if (!GmvWorld::pThe)
        GmvWorld::Create();
    GmvWorld::RegisterLocation(terrain, true);

    GmvPointer* pointer = GmvPointer::Create();
    ASSERT_NE(pointer, nullptr);
    // The camera looks south from the map's north side, so the map's east is on the left.
    const CVector screen[] = {{320.0f, 240.0f, 0.0f},
                              {460.0f, 330.0f, 0.0f},
                              {170.0f, 300.0f, 0.0f},
                              {340.0f, 350.0f, 0.0f},
                              {80.0f, 320.0f, 0.0f}};
    for (const CVector& s : screen) {
        CVector expected;
        ASSERT_TRUE(GroundUnder(s, expected)) << s.x << "," << s.y;
        // On the map (24 tiles of 5 units): off it the height query answers 0 for any point.
        ASSERT_TRUE(expected.x > 0.0f && expected.x < 115.0f && expected.y > 0.0f && expected.y < 115.0f);
        pointer->SetPos(s);
        pointer->UpdateWorldPos();
        const CVector& got = pointer->GetWorldPos();
        EXPECT_NEAR(got.x, expected.x, 0.05f) << s.x << "," << s.y;
        EXPECT_NEAR(got.y, expected.y, 0.05f) << s.x << "," << s.y;
        EXPECT_NEAR(got.z, expected.z, 0.05f) << s.x << "," << s.y;
    }
    // Above the horizon the ray meets nothing: the last point stays.
    const CVector last = pointer->GetWorldPos();
    pointer->SetPos(CVector(320.0f, 5.0f, 0.0f));
    pointer->UpdateWorldPos();
    EXPECT_EQ(pointer->GetWorldPos(), last);
    GmvWorld::RegisterLocation(terrain, false);
    pointer->Destroy();
}

TEST_F(PointerWorld, TheDragShapeSpansTheOrderedCorners)
{
    GmvPointer* pointer = GmvPointer::Create();
    ASSERT_NE(pointer, nullptr);
    pointer->Corner1 = CVector(300.0f, 50.0f, 0.0f);
    pointer->Corner2 = CVector(100.0f, 200.0f, 0.0f);
    pointer->NormalizeCornerVectors();
    EXPECT_EQ(pointer->Corner1, CVector(100.0f, 50.0f, 0.0f));
    EXPECT_EQ(pointer->Corner2, CVector(300.0f, 200.0f, 0.0f));
    EXPECT_FALSE(pointer->SelectorRenderIsLinked());
    pointer->SetSelectorMethod(1);
    pointer->LinkSelectorRender();
    EXPECT_TRUE(pointer->SelectorRenderIsLinked());
    EXPECT_EQ(pointer->Selector.GetResource(), CZelFixupManager::GetAddress(CCRC32::GetCRC("RendEllipse")));
    pointer->SetSelectorMethod(0);
    EXPECT_EQ(pointer->Selector.GetResource(), CZelFixupManager::GetAddress(CCRC32::GetCRC("RendRectangle")));
    pointer->Destroy();
}

} // namespace
