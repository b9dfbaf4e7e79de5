// Effects that draw away from the point their render stands on, culled by the scene tree the
// way a frame culls them: each stands just outside the view with what it draws reaching into
// it, and is drawn; a plain render at the same point is not.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "SceneEffectsSupport.h"
#include "engine/effects/GDynaDecal.h"
#include "engine/effects/GEnviroSwarm.h"
#include "engine/effects/GLightningBolt.h"
#include "engine/effects/GOrbitalStrike.h"
#include "engine/render/COctTree.h"
#include "engine/render/CRendResource.h"
#include "engine/render/CRenderer.h"

namespace {

// Put on an effect's own render: records every render the layer displays.
class DisplayProbe : public CRendResource {
public:
    void Render(CRender* render) override { Drawn.insert(render); }
    std::set<CRender*> Drawn;
};

// The view looks along +y from (50, 0, 5) through 90 degrees: at y = 12 it ends at x = 62.
// The anchor stands 13 further out, in a node of the renderer's tree wholly outside the view.
const CVector kAnchor(75.0f, 12.0f, 5.0f);

class EffectCullingTest : public TracedSceneTest {
protected:
    void SetUp() override
    {
        SetUpScene(0xC011, CVector(50.0f, 0.0f, 5.0f));
        // The tree the renderer builds for the world when it is created.
        COctTree::BuildUniform(CVector(-1, -2, -50), CVector(105, 155, 225), 4);
        CRenderer::CurrentResViewport = 0;
    }
    void TearDown() override
    {
        TracedSceneTest::TearDown();
        COctTree::EmptyAll();
        CRenderer::CurrentResViewport = -1;
    }
    static FillData Placed(const CVector& at)
    {
        FillData data;
        data.Float("Locator.Position.X", at.x).Float("Locator.Position.Y", at.y).Float("Locator.Position.Z", at.z);
        return data;
    }
    template <class Effect> static Effect* Make(FillData data)
    {
        return static_cast<Effect*>(GObject::Create(Effect::ClassId, HGOBJECT(0), data.Get()));
    }
    // Whether the layer displays the render the effect put itself on.
    bool Displayed(GEffect* effect)
    {
        CRender* render = effect->GetOwner();
        EXPECT_NE(render, nullptr);
        if (render == nullptr)
            return false;
        render->Attach(&probe, 0);
        return Displayed(render);
    }
    bool Displayed(CRender* render)
    {
        probe.Drawn.clear();
        ViewFrustum frustum;
        COctTree::BuildFrustum(0, 0, 0, 640, 480, frustum);
        COctTree::CullAndDraw(0, frustum);
        return probe.Drawn.count(render) == 1;
    }

    DisplayProbe probe;
};

TEST_F(EffectCullingTest, AnEffectReachingIntoTheViewIsDrawnWithItsAnchorOutside)
{
    // A plain render at the anchor, culled as the point it is: the anchor is truly out of view.
    CVector at = kAnchor;
    CRender plain;
    plain.Attach(&at, nullptr, nullptr, nullptr);
    plain.Attach(&probe, 0);
    plain.Link();
    EXPECT_FALSE(Displayed(&plain));
    plain.Unlink();

    FillData swarmData = Placed(kAnchor);
    swarmData.Int("ObjectCount", 4).Float("Ellipse.X", 2.0f).Float("Ellipse.Y", 2.0f).Float("WanderRadius", 15.0f);
    FillData decalData = Placed(CVector(kAnchor.x, kAnchor.y, 0.0f));
    decalData.Float("DrawRadius", 16.0f).Float("Width", 30.0f).Float("Height", 30.0f);
    GEnviroSwarm* swarm = Make<GEnviroSwarm>(swarmData);
    GDynaDecal* decal = Make<GDynaDecal>(decalData);
    GLightningBolt* bolt = Make<GLightningBolt>(Placed(kAnchor));
    bolt->Source = kAnchor;
    bolt->Target = CVector(50.0f, 12.0f, 5.0f); // straight ahead of the eye
    GOrbitalStrike* strike = Make<GOrbitalStrike>(FillData());
    // The beam leans from its point on the ground into the view.
    strike->SetStrike(CVector(kAnchor.x, kAnchor.y, 0.0f), CVector(-2.0f, 0.0f, 1.0f));
    RunFrame();

    const std::vector<std::pair<std::string, GEffect*>> effects = {
        {"swarm", swarm}, {"decal", decal}, {"bolt", bolt}, {"strike", strike}};
    for (const auto& effect : effects)
        EXPECT_TRUE(Displayed(effect.second)) << effect.first;
}

// A bolt whose ends move after it was placed is culled by where they are now.
TEST_F(EffectCullingTest, ABoltFollowsItsEndsIntoTheView)
{
    GLightningBolt* bolt = Make<GLightningBolt>(Placed(kAnchor));
    bolt->Source = bolt->Target = kAnchor;
    RunFrame();
    EXPECT_FALSE(Displayed(bolt));
    bolt->Target = CVector(50.0f, 12.0f, 5.0f);
    RunFrame();
    EXPECT_TRUE(Displayed(bolt));
}

} // namespace
