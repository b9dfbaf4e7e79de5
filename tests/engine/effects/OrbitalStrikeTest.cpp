// The orbital strike: fifty particles sown down the beam in its first fifth of a second, from
// the top to the point, one pass a frame whatever the frame rate, the beam's fins as handed to
// the renderer, and the strike gone after a second with its particles kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "ObjectTestSupport.h"
#include "SceneEffectsSupport.h"
#include "core/names/CRandom.h"
#include "engine/effects/EffectBudgetTables.h"
#include "engine/effects/GOrbitalStrike.h"
#include "engine/effects/GParticleSystem.h"
#include "engine/object/CGameTimer.h"
#include "engine/render/Camera.h"
#include "engine/render/PrimBatch.h"

namespace {

// Runs on the traced scene, so Recorded collects each primitive call the strike's Render makes.
// The strike's fill data holds the addresses of spark, emitter, systemData and record, so all four
// must stay in place for as long as any strike made in a test lives.
class OrbitalStrikeTest : public TracedSceneTest {
protected:
    void SetUp() override
    {
        // Each test sets the frame time it runs at.
        SetUpScene(0x0B17, CVector(0.0f, 0.0f, 5.0f), 0.0f);
        // Every budget channel gets a ceiling far above fifty and a count of zero, so the budget
        // never cuts the sown particles and counts left by earlier tests do not carry over.
        for (int channel = 0; channel < BUDGET_CHANNELS; ++channel) {
            ParticleBudgetTable[channel] = 100000;
            ChannelParticleCount[channel] = 0;
        }
        // A spark lives 100 s, so none of the fifty dies within the test's frames and the particle
        // counts stay exact.
        spark = rhu::ParticleDef{};
        spark.Lifespan = rhu::RangeData{100.0f, 100.0f, 1.0f};
        spark.Scale = rhu::RangeData{1.0f, 1.0f, 1.0f};
        emitter = rhu::EmitterDef{};
        // As stored, the emitter would give 4 particles every 0.1 s. The first test checks that
        // the strike's system has Count.Max at 0 while this definition keeps its 4.
        emitter.Period = rhu::RangeData{0.1f, 0.1f, 1.0f};
        emitter.Count = rhu::RangeData{4.0f, 4.0f, 1.0f};
        emitter.Lifespan = rhu::RangeData{1.0f, 1.0f, 1.0f};
        emitter.pParticle = &spark;
        systemData.Word("pEmitter", reinterpret_cast<unsigned long>(&emitter));
        // The strike builds its system from this embedded record: class GParticleSystem, with
        // systemData as fill data pointing at the emitter.
        record = EmbeddedRecordForTest{0, GParticleSystem::ClassId, 0, systemData.Get(), 0};
    }
    GOrbitalStrike* Make()
    {
        FillData data;
        data.Word("pParticleSystem", reinterpret_cast<unsigned long>(&record)).Word("RendPriority", 0x60008005);
        // Made at the root with no parent. The expectations below place the beam's top 10 offsets
        // above the first point (z 20) and particle 49 near 0.2 offsets up (z 0.4), about a fifth
        // of an offset between sown particles.
        auto* strike = static_cast<GOrbitalStrike*>(GObject::Create(GOrbitalStrike::ClassId, HGOBJECT(0), data.Get()));
        strike->SetStrike(CVector(0.0f, 30.0f, 0.0f), CVector(0.5f, 0.0f, 2.0f));
        return strike;
    }
    // Walks only the root's direct children and compares addresses.
    static bool Alive(GObject* object)
    {
        for (GObject* child = GObject::GetRoot()->pChild; child != nullptr; child = child->pNext)
            if (child == object)
                return true;
        return false;
    }

    rhu::ParticleDef spark;
    rhu::EmitterDef emitter;
    FillData systemData;
    EmbeddedRecordForTest record;
};

TEST_F(OrbitalStrikeTest, FiftyParticlesInAFifthOfASecondAtAnyFrameRate)
{
    // At 0.5 s a single frame already passes the fifth of a second, so all fifty must come from
    // one pass.
    for (float frameTime : {1.0f / 30.0f, 1.0f / 60.0f, 0.05f, 0.5f}) {
        CGameTimer::tFrameTime = frameTime;
        GOrbitalStrike* strike = Make();
        GParticleSystem* system = strike->system;
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->GetEmitter()->Count.Max, 0.0f) << "the system emits only what is sown";
        EXPECT_EQ(emitter.Count.Max, 4.0f) << "the level's definition stays as stored for other systems";
        // The 1e-4 slack keeps float sums of many short frames from needing one frame more.
        while (strike->elapsed < 0.2f - 1e-4f)
            RunFrame();
        EXPECT_EQ(system->GetNumParticles(), 50) << frameTime;
        // Sown from the top of the beam (10 offsets up) down towards the point.
        EXPECT_NEAR(system->GetParticle(0)->Position.z, 20.0f, 0.5f) << frameTime;
        EXPECT_NEAR(system->GetParticle(49)->Position.z, 0.4f, 0.5f) << frameTime;
        for (int frame = 0; frame < 10; ++frame)
            RunFrame();
        EXPECT_EQ(system->GetNumParticles(), 50) << "no more sown after the fiftieth";
        // Clears this rate's strike and system before the next rate, so the counts do not mix.
        GObject::GetRoot()->DestroyChildren();
        RunFrame();
    }
}

TEST_F(OrbitalStrikeTest, TheBeamFadesAndTheStrikeGoesAfterASecondKeepingItsParticles)
{
    // Ten frames of 0.1 s make the strike's second.
    CGameTimer::tFrameTime = 0.1f;
    GOrbitalStrike* strike = Make();
    GParticleSystem* system = strike->system;
    RunFrame();
    Recorded.clear();
    strike->Render();
    ExpectSceneGolden("orbital_strike.txt", Recorded);
    EXPECT_EQ(std::count(Recorded.begin(), Recorded.end(), '\n') > 0, true);
    // Counts the frame already run. The limit of 30 only bounds the loop if the strike never goes.
    int frames = 1;
    while (Alive(strike) && frames < 30) {
        RunFrame();
        ++frames;
    }
    EXPECT_EQ(frames, 11) << "ten frames of 0.1 s, then gone";
    EXPECT_TRUE(Alive(system)) << "the sown particles outlive the beam";
}

} // namespace
