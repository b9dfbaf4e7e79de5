// One scene holding each particle-based effect class on a world of two terrain locations:
// 200 frames of a seeded run, with the draw calls of every fiftieth frame (strips, particle
// quads, terrain decals with their cell ranges, light-handle calls) against a golden file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SceneEffectsSupport.h"
#include "TerrainSceneSupport.h"
#include "core/names/CRandom.h"
#include "engine/effects/EffectBudgetTables.h"
#include "engine/effects/GBeam.h"
#include "engine/effects/GDynaDecal.h"
#include "engine/effects/GParticleDecal.h"
#include "engine/effects/GParticleLight.h"
#include "engine/effects/GParticleSystem.h"
#include "engine/effects/GStaticParticle.h"
#include "engine/effects/GTrailInstance.h"
#include "engine/effects/GTrailSystem.h"
#include "engine/object/GPhysical.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/PrimBatch.h"
#include "engine/world/GSectionMgr.h"
#include "engine/world/GmvCamera.h"
#include "engine/world/GmvWorld.h"

namespace {

// Collects every primitive-trace line of the frames being traced, each ending in a newline.
std::string Recorded;

// Callback handed to SetPrimitiveTrace; it appends one traced call per line.
void Record(const char* line)
{
    Recorded += line;
    Recorded += "\n";
}

// A particle definition with the given red, lifespan and flags; the green, blue, alpha, size 0.5,
// scale 1 to 2, gravity 2 and Facing 1 are the same for every effect.
rhu::ParticleDef Def(float red, float life, unsigned long flags)
{
    rhu::ParticleDef def = {};
    def.MinColor.X = red, def.MinColor.Y = 80.0f, def.MinColor.W = 255.0f;
    def.MaxColor.X = red, def.MaxColor.Z = 200.0f, def.MaxColor.W = 128.0f;
    def.Size.X = def.Size.Y = 0.5f;
    def.Scale = rhu::RangeData{1.0f, 2.0f, 1.0f};
    def.Lifespan = rhu::RangeData{life, life, 1.0f};
    def.Gravity = 2.0f;
    def.Flags = flags;
    def.Facing = 1;
    return def;
}

// Two terrain locations from a fixed seed, particle and trail budgets too large to limit anything,
// and a camera at (16, -20, 20) looking down at (16, 16, 0) over the scene.
class EveryEffectTest : public TwoLocationTest {
protected:
    void SetUp() override
    {
        SetUpWorld(0xE11);
        CGameTimer::tGameTime = 0.0f;
        for (int c = 0; c < BUDGET_CHANNELS; ++c) {
            ParticleBudgetTable[c] = 100000;
            ChannelParticleCount[c] = ChannelTrailCount[c] = 0;
        }
        GmvCamera* eye = GmvCamera::Create();
        eye->SetEye(CVector(16.0f, -20.0f, 20.0f));
        eye->SetFocus(CVector(16.0f, 16.0f, 0.0f));
    }
    // With a parent the object is created as its child, which is how the track decal ends up under
    // the unit.
    static GObject* Make(DWORD classId, FillData& data, GObject* parent = nullptr)
    {
        return parent ? parent->Create(classId, data.Get()) : GObject::Create(classId, HGOBJECT(0), data.Get());
    }
    static FillData Placed(float x, float y, float z)
    {
        FillData data;
        data.Float("Locator.Position.X", x).Float("Locator.Position.Y", y).Float("Locator.Position.Z", z);
        return data;
    }
    // Fill data takes addresses as words, so pointers are passed as unsigned long.
    static unsigned long Address(const void* p) { return reinterpret_cast<unsigned long>(p); }
    // Draws every effect in the tree, depth first.
    static void RenderEffects(GObject* object)
    {
        for (GObject* child = object->pChild; child; child = child->pNext) {
            if (child->IsDerivedFromClassId(GEffect::ClassId))
                static_cast<GEffect*>(child)->Render();
            // The recursion goes into every child, not just effects, so effects nested under
            // non-effect objects such as the unit are drawn too.
            RenderEffects(child);
        }
    }
};

TEST_F(EveryEffectTest, TwoHundredFramesOfEachEffectClassDrawAsTheGoldenSays)
{
    rhu::ParticleDef spark = Def(255.0f, 0.8f, rhu::PARDEF_ALPHA | rhu::PARDEF_ADDITIVE);
    rhu::ParticleDef path = Def(100.0f, 1.2f, rhu::PARDEF_PATHSTYLE | rhu::PARDEF_ALPHA);
    rhu::ParticleDef ribbon = Def(40.0f, 0.5f, rhu::PARDEF_ALPHA);
    rhu::ParticleDef glow = Def(200.0f, 9.0f, rhu::PARDEF_ALPHA);
    rhu::ParticleDef splash = Def(90.0f, 4.0f, 0);
    // A larger splash than the 0.5 default set by Def.
    splash.Size.X = splash.Size.Y = 3.0f;
    rhu::EmitterDef fountain = {};
    fountain.ArpetureIn = rhu::RangeData{0.0f, 0.3f, 1.0f};
    fountain.Velocity = rhu::RangeData{2.0f, 4.0f, 1.0f};
    fountain.Period = rhu::RangeData{0.2f, 0.2f, 1.0f};
    fountain.Count = rhu::RangeData{2.0f, 3.0f, 1.0f};
    fountain.Lifespan = rhu::RangeData{-1.0f, -1.0f, 1.0f};
    fountain.pParticle = &spark;
    // The trail system's emitter starts as a copy of the fountain and differs only in particle,
    // period and count.
    rhu::EmitterDef paths = fountain;
    paths.pParticle = &path;
    paths.Period = rhu::RangeData{0.5f, 0.5f, 1.0f};
    paths.Count = rhu::RangeData{1.0f, 1.0f, 1.0f};

    FillData system = Placed(10.0f, 10.0f, 0.0f);
    system.Word("pEmitter", Address(&fountain)).Int("SelfRender", 1).Float("BoundingBloat", -1.0f);
    Make(GParticleSystem::ClassId, system);
    FillData still = Placed(20.0f, 10.0f, 1.0f);
    still.Word("pParticle", Address(&glow));
    Make(GStaticParticle::ClassId, still);
    FillData trails = Placed(14.0f, 20.0f, 0.0f);
    trails.Word("pEmitter", Address(&paths)).Word("pParticle", Address(&ribbon)).Int("SelfRender", 1);
    trails.Float("BoundingBloat", -1.0f).Float("TrailSpan", 0.4f).Float("TrailPeriod", 0.1f);
    Make(GTrailSystem::ClassId, trails);
    FillData instance = Placed(4.0f, 4.0f, 1.0f);
    instance.Word("pTrail", Address(&ribbon)).Int("SelfRender", 1).Float("TrailSpan", 0.3f).Float("TrailPeriod", 0.1f);
    // The trail instance is kept so each frame can push it 0.1 along x, which draws it out into a
    // streak.
    GTrailInstance* streak = static_cast<GTrailInstance*>(Make(GTrailInstance::ClassId, instance));
    FillData decal = Placed(30.0f, 12.0f, 0.0f);
    decal.Float("Width", 6.0f).Float("Height", 3.0f).Float("Color.Red", 255.0f).Float("Color.Alpha", 255.0f);
    decal.Int("UseRotation", 1).Float("Locator.Rotation.Z", 0.5f).Float("FOWMode", -1.0f);
    Make(GDynaDecal::ClassId, decal);
    FillData puddle = Placed(8.0f, 24.0f, 0.0f);
    puddle.Word("pParticle", Address(&splash)).Float("FOWMode", -1.0f);
    Make(GParticleDecal::ClassId, puddle);
    FillData walker = Placed(24.0f, 24.0f, 0.0f);
    GPhysical* unit = static_cast<GPhysical*>(Make(GPhysical::ClassId, walker));
    unit->Render.SetHackFloat1(0.5f);
    FillData track;
    track.Float("Width", 2.0f).Float("Height", 2.0f).Float("Color.Alpha", 200.0f).Int("TrackParent", 1);
    track.Float("FOWMode", -1.0f);
    // The track decal is a child of the unit, with TrackParent set.
    Make(GUnitTrackDecal::ClassId, track, unit);
    FillData beam;
    beam.Float("Lifetime", 10.0f).Float("WaxDuration", 2.0f).Float("WaneDuration", 2.0f);
    for (int k = 0; k < 4; ++k)
        beam.Float("Width", 1.0f, k).Float("LeadColorBlue", 255.0f, k).Float("TrailColorAlpha", 255.0f, k);
    GBeam* ray = static_cast<GBeam*>(Make(GBeam::ClassId, beam));
    // The beam gets its end points set directly rather than from a locator.
    ray->SetEndPoints(CVector(26.0f, 6.0f, 2.0f), CVector(6.0f, 6.0f, 2.0f));
    FillData light = Placed(16.0f, 16.0f, 3.0f);
    light.Word("pParticleOverride", Address(&glow));
    Make(GParticleLight::ClassId, light);

    std::string text;
    CGameTimer::tFrameTime = 1.0f / 30.0f;
    for (int frame = 0; frame < 200; ++frame) {
        CGameTimer::tGameTime += CGameTimer::tFrameTime;
        streak->Position.x += 0.1f;
        // Frames 49, 99, 149 and 199 are traced, which gives the golden four sections.
        const bool traced = frame % 50 == 49;
        Recorded.clear();
        // The trace is installed only for the object update and render of a traced frame, and it
        // is removed again at once so nothing else records into Recorded.
        SetPrimitiveTrace(traced ? Record : nullptr);
        GObject::ProcessObjects();
        // The renderer's frame number is bumped between the update and the draw on every frame,
        // traced or not.
        ++CRenderer::FrameNumber;
        RenderEffects(GObject::GetRoot());
        SetPrimitiveTrace(nullptr);
        if (traced)
            text += "== frame " + std::to_string(frame) + "\n" + Recorded;
    }
    ExpectSceneGolden("every_effect.txt", text);
    // This guards against a golden that lacks any strip, particle-quad, map-decal or light call.
    for (const char* call : {"AddPrimitiveVertex", "ReserveParticleQuads", "BeginMapDecal", "LightSetDiffuse"})
        EXPECT_NE(text.find(call), std::string::npos) << call;
}

} // namespace
