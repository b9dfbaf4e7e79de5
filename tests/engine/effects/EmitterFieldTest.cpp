// The emitter field and the wake tracker on a real particle system: the rate and its carry,
// pre-simulation on coming into view, the system freed out of view once empty, the shelves,
// and wakes spawned every half second, by kind, over the fields a unit stands in.
#include <gtest/gtest.h>

#include "SceneEffectsSupport.h"
#include "core/names/CRandom.h"
#include "engine/effects/EffectBudgetTables.h"
#include "engine/effects/GEmitterField.h"
#include "engine/effects/GParticleSystem.h"
#include "engine/effects/GWakeTracker.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/GPhysical.h"
#include "engine/render/CRendResource.h"
#include "engine/render/Camera.h"

namespace {

// A concrete CRendResource with nothing added; the wake test hands its address to the unit as
// "pResource" so a GPhysical can be created.
class TPlainResource : public CRendResource {};

// Every test starts from the same state: a fixed random seed, an eye at the origin looking along
// +Y, a 90-degree projection, 30 frames per second at game time zero, and a particle budget so
// large that no channel limits spawning.
class EmitterFieldTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        ResetTransformState();
        // Resetting the counter as well as reseeding makes spawn positions repeat from run to run.
        GlobalRandom.counter = 0;
        GlobalRandom.Seed(0xE417);
        // With the eye at the origin facing +Y, fields placed at y = 100 are in view, and moving
        // one to x = 500 puts it out of view; the tests rely on both.
        LoadEyeCamera(0, CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, 1.0f, 0.0f));
        CMatrix projection;
        projection.Perspective(3.14159265f / 2.0f, 1.0f, 1.0f, 1000.0f);
        LoadProjection(0, projection);
        // One thirtieth of a second per frame, so a field emitting 30 per second adds one particle
        // each frame.
        CGameTimer::tFrameTime = 1.0f / 30.0f;
        CGameTimer::tGameTime = 0.0f;
        for (int channel = 0; channel < BUDGET_CHANNELS; ++channel) {
            ParticleBudgetTable[channel] = 100000;
            ChannelParticleCount[channel] = 0;
        }
        // A lifespan of 100 s means no particle dies while a test counts, so counts only ever
        // grow.
        for (rhu::ParticleDef* def : {&dust, &rest, &mobile}) {
            *def = rhu::ParticleDef{};
            def->Lifespan = rhu::RangeData{100.0f, 100.0f, 1.0f};
            def->Scale = rhu::RangeData{1.0f, 1.0f, 1.0f};
        }
        // The level's emitter: 5 particles every 0.1 s living 2 s. The first test checks that the
        // field's system runs on a copy that overrides these, and that these values stay as set
        // here.
        emitter = rhu::EmitterDef{};
        emitter.Period = rhu::RangeData{0.1f, 0.1f, 1.0f};
        emitter.Count = rhu::RangeData{5.0f, 5.0f, 1.0f};
        emitter.Lifespan = rhu::RangeData{2.0f, 2.0f, 1.0f};
        emitter.pParticle = &dust;
        systemData.Word("pEmitter", reinterpret_cast<unsigned long>(&emitter));
        // An embedded GParticleSystem record whose fill data carries the emitter's address;
        // FieldData points every field at it through "pParticleSystem".
        record = EmbeddedRecordForTest{0, GParticleSystem::ClassId, 0, systemData.Get(), 0};
    }
    void TearDown() override
    {
        ObjectTest::TearDown();
        // Zeroing the timer and resetting transforms keeps state from leaking into later tests.
        CGameTimer::tFrameTime = 0.0f;
        CGameTimer::tGameTime = 0.0f;
        ResetTransformState();
    }
    // An 8 by 6 field at the given place, emitting the given number per second, ignoring wind and
    // ground. The stored CycleTime of 99 lets the first test show that the value is not used.
    FillData FieldData(const CVector& at, float frequency)
    {
        FillData data;
        data.Float("Locator.Position.X", at.x).Float("Locator.Position.Y", at.y).Float("Locator.Position.Z", at.z);
        data.Float("Width", 8.0f).Float("Height", 6.0f).Float("Frequency", frequency).Int("IgnoreWind", 1);
        data.Int("IgnoreGround", 1).Float("CycleTime", 99.0f);
        data.Word("pParticleSystem", reinterpret_cast<unsigned long>(&record));
        return data;
    }
    static GEmitterField* Make(FillData& data)
    {
        return static_cast<GEmitterField*>(GObject::Create(GEmitterField::ClassId, HGOBJECT(0), data.Get()));
    }
    static void Frame()
    {
        // Game time advances before the frame runs, so lastSeen and the pre-simulated span are
        // measured in game time.
        CGameTimer::tGameTime += CGameTimer::tFrameTime;
        ObjectTest::RunFrame();
    }
    // Returns -1 when the field has no system, which tells "no system" apart from "an empty
    // system".
    static int Particles(GEmitterField* field) { return field->system ? field->system->GetNumParticles() : -1; }

    // dust is the field's particle; rest and mobile are the two wake kinds.
    rhu::ParticleDef dust, rest, mobile;
    rhu::EmitterDef emitter;
    FillData systemData;
    EmbeddedRecordForTest record;
};

// First sight pre-simulates a whole cycle (7.5 s at 30 per second); a sighting 3 s after the
// last one pre-simulates those 3 s; each frame in view adds its own share.
TEST_F(EmitterFieldTest, ComingIntoViewPreSimulatesUpToACycle)
{
    FillData data = FieldData(CVector(0.0f, 100.0f, 0.0f), 30.0f);
    GEmitterField* field = Make(data);
    EXPECT_EQ(field->CycleTime, 7.5f) << "the stored cycle time is not used";
    Frame();
    ASSERT_NE(field->system, nullptr);
    EXPECT_EQ(field->system->BudgetChannel, 9);
    const rhu::EmitterDef* own = field->system->GetEmitter();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, &emitter) << "the system runs on its own copy";
    EXPECT_EQ(own->Count.Max, 0.0f) << "the system spawns only what the field hands it";
    EXPECT_EQ(own->Lifespan.Min, -1.0f);
    EXPECT_EQ(own->pParticle, &dust);
    EXPECT_EQ(emitter.Count.Max, 5.0f) << "the level's definition stays as stored for other systems";
    EXPECT_EQ(emitter.Period.Min, 0.1f);
    EXPECT_EQ(emitter.Lifespan.Max, 2.0f);
    // 225 particles come from 7.5 s × 30 per second, pre-simulated at first sight, plus 1 for the
    // frame's own share (30 × 1/30).
    EXPECT_EQ(Particles(field), 225 + 1);
    Frame();
    EXPECT_EQ(Particles(field), 225 + 2);

    // Moving out of view must clear Populated before the next sighting is measured.
    field->Position.x = 500.0f;
    Frame();
    ASSERT_EQ(field->Populated, 0);
    const float seen = field->lastSeen;
    // The next Frame adds one frame time, so the field comes back into view exactly 3 s after
    // lastSeen.
    CGameTimer::tGameTime = seen + 3.0f - CGameTimer::tFrameTime;
    const int before = Particles(field);
    field->Position.x = 0.0f;
    Frame();
    // 3 s × 30 per second = 90 pre-simulated particles, plus 1 for that frame.
    EXPECT_EQ(Particles(field), before + 90 + 1);
}

TEST_F(EmitterFieldTest, WithoutWindOrRecordNothingIsEmittedAndAnEmptySystemGoes)
{
    FillData noRecord;
    noRecord.Float("Width", 4.0f).Float("Height", 4.0f);
    // This field has no "pParticleSystem", so after one frame the root has no children left.
    Make(noRecord);
    Frame();
    EXPECT_EQ(CountRootChildren(), 0) << "a field without a particle system is gone once the game runs";

    FillData data = FieldData(CVector(0.0f, 100.0f, 0.0f), 30.0f);
    // With wind heeded and no wind object in the scene, the field spawns nothing.
    data.Int("IgnoreWind", 0);
    GEmitterField* field = Make(data);
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    ASSERT_NE(field->system, nullptr);
    EXPECT_EQ(Particles(field), 0);
    // An empty system that goes out of view is freed; a system that still held particles is not
    // covered here.
    field->Position.x = 500.0f;
    Frame();
    EXPECT_EQ(field->system, nullptr) << "out of view and empty";
    field->Position.x = 0.0f;
    Frame();
    EXPECT_NE(field->system, nullptr) << "made again on the next sighting";
}

TEST_F(EmitterFieldTest, ShelvesDropOrClampTheSpawnHeights)
{
    // Heights 0..10 above the origin; a high shelf at 6, a low shelf at 2.
    const struct {
        int highMode, lowMode;
        bool dropped;
        float lowest, highest;
    } cases[] = {{0, 0, false, 0.0f, 10.0f}, {1, 0, true, 0.0f, 6.0f}, {2, 0, false, 0.0f, 6.0f},
                 {0, 1, true, 2.0f, 10.0f},  {1, 2, true, 2.0f, 6.0f}, {2, 2, false, 2.0f, 6.0f}};
    // Frequency 0 means the frame spawns nothing on its own, so n counts only the 300 asked of
    // EmitBatch. Mode 1 drops spawns beyond a shelf and mode 2 clamps them onto it.
    for (const auto& c : cases) {
        FillData data = FieldData(CVector(0.0f, 100.0f, 0.0f), 0.0f);
        data.Float("HeightOffsetMax", 10.0f).Float("HighShelf", 6.0f).Int("HighShelfMode", c.highMode);
        data.Float("LowShelf", 2.0f).Int("LowShelfMode", c.lowMode).Float("HeightOffsetPost", 0.5f);
        GEmitterField* field = Make(data);
        Frame();
        ASSERT_NE(field->system, nullptr);
        field->EmitBatch(300);
        const int n = Particles(field);
        // Dropping shows as fewer than 300 particles; clamping keeps all 300.
        EXPECT_EQ(n < 300, c.dropped) << c.highMode << c.lowMode;
        bool onShelf = false;
        for (int i = 0; i < n; ++i) {
            // Subtracting HeightOffsetPost (0.5) gives the spawn height before the lift.
            const float z = field->system->GetParticle(i)->Position.z - 0.5f;
            ASSERT_GE(z, c.lowest - 1e-4f) << c.highMode << c.lowMode;
            ASSERT_LE(z, c.highest + 1e-4f) << c.highMode << c.lowMode;
            // Landing exactly on a shelf height marks a clamped spawn.
            onShelf |= z == 6.0f || z == 2.0f;
        }
        EXPECT_EQ(onShelf, c.highMode == 2 || c.lowMode == 2) << c.highMode << c.lowMode;
        // Destroying the field and running a frame keeps the previous case out of the next one.
        field->Destroy();
        Frame();
    }
}

// A tracked unit leaves a wake each half second (every fourth frame of 1/8 s) while it is
// drawn: the rest kind while it stands, the mobile kind once it moved; none outside the field
// or above the water surface, none while it is not drawn.
TEST_F(EmitterFieldTest, WakesEveryHalfSecondByKindInsideTheField)
{
    // At 1/8 s per frame, half a second is four frames.
    CGameTimer::tFrameTime = 0.125f;
    FillData data = FieldData(CVector(0.0f, 100.0f, 0.0f), 0.0f);
    data.Word("pWakeEffectRest", reinterpret_cast<unsigned long>(&rest));
    data.Word("pWakeEffectMobile", reinterpret_cast<unsigned long>(&mobile));
    data.Float("HeightOffsetMax", 0.5f).Float("HighShelf", 1.0f).Float("HeightOffsetPost", 0.25f);
    GEmitterField* field = Make(data);
    // The field was given wake kinds, so it becomes the head of the wake-field list.
    EXPECT_EQ(GEmitterField::pFirstWake, field);
    TPlainResource resource;
    FillData unitData;
    unitData.Word("pResource", reinterpret_cast<unsigned long>(&resource));
    unitData.Float("Locator.Position.Y", 100.0f);
    // The unit stands at y = 100, inside the field's rectangle.
    GPhysical* unit = static_cast<GPhysical*>(GObject::Create(GPhysical::ClassId, HGOBJECT(0), unitData.Get()));
    // The tracker is created as a child of the unit.
    GWakeTracker* tracker = static_cast<GWakeTracker*>(unit->Create(GWakeTracker::ClassId, FillData().Get()));
    unit->Render.SetHackFloat1(1.0f);

    std::string kinds;
    const struct {
        CVector at;
        float drawn;
    } frames[] = {{{0, 100, 0}, 1}, {{0, 100, 0}, 1}, {{0, 100, 0}, 1}, {{0, 100, 0}, 1}, {{0, 100, 0}, 1},
                  {{0, 100, 0}, 1}, {{1, 100, 0}, 1}, {{1, 100, 0}, 1}, {{2, 100, 0}, 1}, {{2, 101, 0}, 1},
                  {{2, 101, 0}, 1}, {{2, 101, 0}, 1}, {{2, 101, 0}, 0}, {{2, 101, 0}, 0}, {{2, 101, 0}, 0},
                  {{2, 101, 0}, 0}, {{9, 100, 0}, 1}, {{9, 100, 0}, 1}, {{9, 100, 0}, 1}, {{9, 100, 0}, 1},
                  {{0, 100, 2}, 1}, {{0, 100, 2}, 1}, {{0, 100, 2}, 1}, {{0, 100, 2}, 1}};
    for (const auto& f : frames) {
        unit->SetPos(f.at);
        // Each frame's drawn value is fed through SetHackFloat1; 0 counts as not drawn.
        unit->Render.SetHackFloat1(f.drawn);
        // Before the first frame the field may have no system yet, so the count starts at 0.
        const int before = field->system ? Particles(field) : 0;
        Frame();
        // Wakes are spawned by the tracker's Render, so it runs after each frame and before the
        // new particles are read.
        tracker->Render();
        for (int i = before; i < Particles(field); ++i) {
            kinds += field->system->GetParticle(i)->pDef == &rest     ? "r"
                     : field->system->GetParticle(i)->pDef == &mobile ? "m"
                                                                      : "?";
            // On the water: the surface 0.5 above the ground, lifted by the field's 0.25.
            EXPECT_FLOAT_EQ(field->system->GetParticle(i)->Position.z, 0.75f);
        }
        // One dot closes every frame, and any letters for that frame's wakes come before it.
        kinds += ".";
    }
    // There are 24 frames. Wakes appear in frames 1 and 5 (standing, so rest) and in frame 9
    // (moved, so mobile). Frames 13 to 16 are not drawn, frames 17 to 20 are outside at x = 9, and
    // frames 21 to 24 are above the water at z = 2, which gives the 12 trailing dots.
    EXPECT_EQ(kinds, "r....r....m...." + std::string(12, '.'));
    // The wakes are spawned with the rest and mobile definitions, yet the emitter's own particle
    // must be dust again afterwards.
    EXPECT_EQ(emitter.pParticle, &dust) << "the field's own particle is put back";
}

} // namespace
