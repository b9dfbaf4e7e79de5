// A light that learns its reach measures its height above the terrain under it, not above
// height 0: over ground raised 6 units it reaches less far than over the flat map beside it.
#include <gtest/gtest.h>

#include "TerrainSceneSupport.h"
#include "engine/effects/GParticleLight.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/CoreMessages.h"
#include "engine/render/GSpotLight.h"
#include "engine/render/LightHandles.h"

namespace {

class SpotLightGround : public TwoLocationTest {
protected:
    void SetUp() override
    {
        SetUpWorld(0x5B07);
        // The left map (x 0..32) raised to 6 units; the right one stays flat.
        CRendMap* raised = maps[0]->Get();
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 9; ++c)
                raised->EditCell(c, r, [](BasicCell& cell) { cell.Height = 6 * 16; });
    }
    static bool Move(GObject* object, const CVector& to)
    {
        CSetPosMessage move;
        move.MessageId = CSetPosMessage::CMessageId;
        move.Priority = CMessage::DefaultPriority;
        move.Pos = to;
        return object->ReceiveMessage(&move);
    }
};

TEST_F(SpotLightGround, LearntReachIsTheHeightAboveTheGroundUnderTheLight)
{
    FillData data;
    data.Float("Locator.Rotation.Z", -1.0f).Float("cosA", 0.5f).Int("LearnRadius", 1);
    GSpotLight* spot = static_cast<GSpotLight*>(GObject::Create(GSpotLight::ClassId, HGOBJECT(0), data.Get()));
    ASSERT_NE(spot, nullptr);
    const struct {
        CVector at;
        float radius; // (height above the ground) / (1 - cosA) + 1
    } cases[] = {{CVector(16, 16, 10), 9.0f}, {CVector(48, 16, 10), 21.0f}};
    for (const auto& c : cases) {
        EXPECT_TRUE(Move(spot, c.at));
        EXPECT_FLOAT_EQ(spot->Radius, c.radius) << c.at.x;
    }
}

// A particle light that learns its reach keeps what it learnt at a move over the radius of its
// definitions, frame after frame; one that does not learn keeps the definitions' radius.
TEST_F(SpotLightGround, AParticleLightLearnsItsReachWhenMovedAndKeepsIt)
{
    rhu::ParticleDef glow = {};
    glow.MinColor.X = 200.0f;
    glow.Scale = rhu::RangeData{3.0f, 3.0f, 1.0f};
    glow.Absorption = 0.5f; // the aperture
    glow.Lifespan = rhu::RangeData{100.0f, 100.0f, 1.0f};
    glow.Facing = 1;
    CGameTimer::tFrameTime = 1.0f / 30.0f;
    for (const int learn : {1, 0}) {
        FillData data;
        data.Word("pParticle", reinterpret_cast<unsigned long>(&glow)).Int("LearnRadius", learn);
        GParticleLight* light =
            static_cast<GParticleLight*>(GObject::Create(GParticleLight::ClassId, HGOBJECT(0), data.Get()));
        ASSERT_NE(light, nullptr);
        light->Process();
        EXPECT_FLOAT_EQ(light->Radius, 3.0f);
        const struct {
            CVector at;
            float radius; // (height above the ground) / (1 - aperture) + 1
        } cases[] = {{CVector(16, 16, 10), 9.0f}, {CVector(48, 16, 10), 21.0f}};
        for (const auto& c : cases) {
            EXPECT_TRUE(Move(light, c.at));
            const float expected = learn ? c.radius : 3.0f;
            EXPECT_FLOAT_EQ(light->Radius, expected) << learn << " " << c.at.x;
            light->Process();
            EXPECT_FLOAT_EQ(light->Radius, expected) << learn << " " << c.at.x;
            EXPECT_FLOAT_EQ(reinterpret_cast<LightRecord*>(light->GetLightHandle())->Radius, expected);
            EXPECT_EQ(reinterpret_cast<LightRecord*>(light->GetLightHandle())->Position, c.at);
        }
        light->Destroy();
    }
}

} // namespace
