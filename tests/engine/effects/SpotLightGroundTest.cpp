// A spot light that learns its reach measures its height above the terrain under it, not above
// height 0: over ground raised 6 units it reaches less far than over the flat map beside it.
#include <gtest/gtest.h>

#include "TerrainSceneSupport.h"
#include "engine/object/CoreMessages.h"
#include "engine/render/GSpotLight.h"
#include "engine/render/LightHandles.h"

namespace {

class SpotLightGround : public TwoLocationTest {
protected:
    void SetUp() override { SetUpWorld(0x5B07); }
};

TEST_F(SpotLightGround, LearntReachIsTheHeightAboveTheGroundUnderTheLight)
{
    // The left map (x 0..32) raised to 6 units; the right one stays flat.
    CRendMap* raised = maps[0]->Get();
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c)
            raised->Cell(c, r).Height = 6 * 16;
    FillData data;
    data.Float("Locator.Rotation.Z", -1.0f).Float("cosA", 0.5f).Int("LearnRadius", 1);
    GSpotLight* spot = static_cast<GSpotLight*>(GObject::Create(GSpotLight::ClassId, HGOBJECT(0), data.Get()));
    ASSERT_NE(spot, nullptr);
    const struct {
        CVector at;
        float radius; // (height above the ground) / (1 - cosA) + 1
    } cases[] = {{CVector(16, 16, 10), 9.0f}, {CVector(48, 16, 10), 21.0f}};
    for (const auto& c : cases) {
        CSetPosMessage move;
        move.MessageId = CSetPosMessage::CMessageId;
        move.Priority = CMessage::DefaultPriority;
        move.Pos = c.at;
        EXPECT_TRUE(spot->ReceiveMessage(&move));
        EXPECT_FLOAT_EQ(spot->Radius, c.radius) << c.at.x;
    }
}

} // namespace
