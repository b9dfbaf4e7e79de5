// Selection marks through the renderer: a pointer marks an object of the 3-D world, and the
// mark's marker shows on the overlay where the object stands on the screen (the projection of
// its ground point through the world camera), and follows it when it moves.
#include <gtest/gtest.h>

#include "RenderResourceSupport.h"
#include "engine/frontend/GMarkSelect.h"
#include "engine/frontend/GmvPointer.h"
#include "engine/object/GPhysical.h"
#include "engine/render/CSprite.h"
#include "engine/render/Camera.h"
#include "engine/zel/CZelFile.h"

namespace {

const D3DCOLOR kQuadrants[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};

using SelectionMarkTest = RenderResourceTest;

TEST_F(SelectionMarkTest, AMarkIsDrawnWhereItsObjectStandsOnTheScreen)
{
    WriteFixtures();
    CZelFile file;
    ASSERT_EQ(file.Load("sprites.zel"), 0);
    // A 32 by 32 marker round its point, its quadrants red, green, blue and yellow.
    CSprite* marker = Exported<CSprite>("WorldSprite");
    ASSERT_NE(marker, nullptr);
    TestTexture texture(CRenderer::GetDevice().GetDevice(), kQuadrants);
    marker->SpriteData.pTextures[0] = texture.Record();
    LoadTestCamera(CVector(0, -100, 80), CVector(0, 0, 0));

    GPhysical* unit = static_cast<GPhysical*>(GObject::Create(GPhysical::ClassId, HGOBJECT(0), nullptr));
    GmvPointer* pointer = static_cast<GmvPointer*>(GObject::Create(GmvPointer::ClassId, HGOBJECT(0), nullptr));
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(pointer, nullptr);
    GMarkSelect* mark = pointer->CreateSelect(unit);
    ASSERT_NE(mark, nullptr);
    mark->pResources[GMarkSelect::BAND_NEAR] = marker;

    for (const CVector& at : {CVector(-20, 10, 5), CVector(60, 50, 0)}) {
        unit->SetPos(at);
        float invW = 0;
        const CVector s = World2Screen(0, at, invW);
        ASSERT_GT(invW, 0.0f);
        ASSERT_TRUE(s.x > 40 && s.x < 600 && s.y > 40 && s.y < 440) << s.x << "," << s.y;
        const std::string points = Point(s.x - 8, s.y - 8) + " " + Point(s.x + 7, s.y + 7) + " " +
                                   Point(s.x + 24, s.y) + " " + Point(at.x + 7, at.y + 7);
        Frame(points); // the mark takes its marker as it is first drawn
        EXPECT_EQ(Frame(points), Expect({{Point(s.x - 8, s.y - 8), "FF0000"},
                                         {Point(s.x + 7, s.y + 7), "FFFF00"},
                                         {Point(s.x + 24, s.y), "000040"},
                                         // not at the object's world coordinates read as pixels
                                         {Point(at.x + 7, at.y + 7), "000040"}}))
            << at.x << "," << at.y;
    }
    pointer->Destroy();
    unit->Destroy();
}

} // namespace
