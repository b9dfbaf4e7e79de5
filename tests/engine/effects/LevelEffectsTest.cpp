// Levels the converter made from levels/*.rhu, loaded by the engine and run frame by frame:
// what a level's data can ask of the effects, from objects that give up while they are created
// to values that would otherwise hang a frame or change shared definitions.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ObjectTestSupport.h"
#include "core/math/CMatrix.h"
#include "core/names/CCRC32.h"
#include "engine/effects/GDebrisField.h"
#include "engine/effects/GSplatterSystem.h"
#include "engine/render/Camera.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"

namespace {

class LevelEffects : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        CZelFile::LoadChunkCategories(0x11);
    }
    void TearDown() override
    {
        // The objects go before the file whose creation data they were made from.
        ObjectTest::TearDown();
        delete level;
        ResetTransformState();
    }
    void LoadLevel(const char* name)
    {
        level = new CZelFile;
        ASSERT_EQ(level->Load(name), 0) << name;
    }
    static GObject* Labelled(const char* label) { return GObject::Find(CCRC32::GetCRC(label)); }
    // The start of the line an effect prints about the record with this label: the converter
    // stores the label's text with the level, so the line names it as the script wrote it.
    static std::string RecordLine(const char* className, const char* label)
    {
        return std::string(className) + " " + label + ": ";
    }
    static std::string Frame()
    {
        CGameTimer::tFrameTime = 1.0f / 30.0f;
        return CaptureStdout([] { RunFrame(1.0f / 30.0f); });
    }

    CZelFile* level = nullptr;
};

// Each of these destroys itself while being created; the loader still labels it, so it must
// stay whole until creation is over, and be gone once the game runs.
TEST_F(LevelEffects, ObjectsThatGiveUpWhileBeingCreatedAreGoneAfterTheFirstFrame)
{
    LoadLevel("giveup.zel");
    const std::vector<const char*> quitters = {"NoSystemField", "NoParticleFlare", "NoParticleFader", "TeamDecal"};
    for (const char* label : quitters) {
        GObject* object = Labelled(label);
        ASSERT_NE(object, nullptr) << label;
        EXPECT_TRUE(object->IsDestroyPending()) << label;
    }
    RunFrame(1.0f / 30.0f);
    for (const char* label : quitters)
        EXPECT_EQ(Labelled(label), nullptr) << label;
    GObject* keeper = Labelled("Keeper");
    ASSERT_NE(keeper, nullptr);
    EXPECT_FALSE(keeper->IsDestroyPending());
}

// A splatter the level places keeps what its fill data gives it: its emitter, its decal and its
// settings, so it runs its emitter and is still there after its first frames (without its
// emitter it would have nothing to do and destroy itself at once).
TEST_F(LevelEffects, ASplatterPlacedWithFillDataKeepsItsEmitterAndRuns)
{
    LoadLevel("splatter.zel");
    GObject* object = Labelled("Splat");
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->IsDerivedFromClassId(GSplatterSystem::ClassId));
    GSplatterSystem* splatter = static_cast<GSplatterSystem*>(object);
    EXPECT_NE(splatter->pEmitter, nullptr);
    EXPECT_EQ(static_cast<void*>(splatter->pEmitter), CZelFixupManager::GetAddress(CCRC32::GetCRC("Spray")));
    EXPECT_EQ(static_cast<void*>(splatter->pDecal[0]), CZelFixupManager::GetAddress(CCRC32::GetCRC("Stain")));
    EXPECT_FLOAT_EQ(splatter->DecalFrequency, 0.5f);
    EXPECT_EQ(splatter->SelfRender, 1);
    for (int frame = 0; frame < 6; ++frame)
        Frame();
    ASSERT_EQ(Labelled("Splat"), object);
    EXPECT_FALSE(object->IsDestroyPending());
    EXPECT_GT(splatter->GetNumParticles(), 0);
}

// Both would spin for ever in their first frame; bounded, each says once what it did with the
// value and goes on running.
TEST_F(LevelEffects, ValuesThatWouldHangAFrameAreBoundedAndReportedOnce)
{
    LoadLevel("hangs.zel");
    const std::string printed = Frame();
    EXPECT_NE(printed.find(RecordLine("GKeyedFader", "EndlessFader") + "its keys loop"), std::string::npos) << printed;
    EXPECT_NE(printed.find(RecordLine("GParticleSystem", "FarAhead") + "PreProcess of 2e+06 s is more than the 600 s"),
              std::string::npos)
        << printed;
    EXPECT_EQ(Frame(), "") << "each is reported once";
    EXPECT_NE(Labelled("EndlessFader"), nullptr) << "the fader keeps fading";
    CGameTimer::tFrameTime = 0.0f;
}

// A population the engine heap could never hold is refused with a line naming the field, once;
// the field stays empty and the game runs on, its neighbour scattered as usual.
TEST_F(LevelEffects, AFieldTooCrowdedForTheHeapStaysEmptyAndSaysSo)
{
    // A view that holds the whole level, so both fields come into view and populate.
    CMatrix camera, projection;
    camera.SetIdentity();
    projection.SetIdentity();
    projection.m0 = projection.m5 = projection.m10 = 0.001f;
    LoadCamera(0, camera);
    LoadProjection(0, projection);
    LoadLevel("crowded.zel");
    const std::string printed = Frame();
    for (const auto& [className, label] : {std::pair{"GDebrisField", "CrowdedField"}, {"GDecalField", "CrowdedDecals"}})
        EXPECT_NE(printed.find(RecordLine(className, label) + "Population 2000000000 is more than"), std::string::npos)
            << printed;
    EXPECT_EQ(printed.find("SparseField"), std::string::npos) << printed;
    const GDebrisField* crowded = static_cast<GDebrisField*>(Labelled("CrowdedField"));
    const GDebrisField* sparse = static_cast<GDebrisField*>(Labelled("SparseField"));
    ASSERT_NE(crowded, nullptr);
    ASSERT_NE(sparse, nullptr);
    EXPECT_TRUE(crowded->Populated);
    EXPECT_EQ(crowded->Population, 0);
    EXPECT_TRUE(sparse->Populated);
    ASSERT_NE(sparse->units, nullptr);
    EXPECT_EQ(sparse->Population, 12);
    EXPECT_EQ(Frame(), "") << "said once";
}

} // namespace
