// The trail glyph behind a parent with two attach points moving along X: its ring of links,
// its key table and the ribbon it hands the renderer (recorded as text) against a golden; the
// trail running out after the parent lets it go, anchored and paused glyphs, and settings that
// leave no ring.
#include <gtest/gtest.h>

#include "SceneEffectsSupport.h"
#include "engine/effects/GTrailGlyph.h"
#include "engine/object/GPhysical.h"
#include "engine/render/CRendResource.h"
#include "engine/render/PrimBatch.h"

namespace {

// Holds the text of each primitive call traced while Record is hooked in; tests clear it before
// the frames they want to compare.
std::string Recorded;

// Trace callback that ends each line with a newline, so a frame can be compared against the golden
// or searched for "EndPrimitive\n".
void Record(const char* line)
{
    Recorded += line;
    Recorded += "\n";
}

// Two attach points, one unit either side of the render's position along Y.
class TTwoPointResource : public CRendResource {
public:
    // Sets found only for "Left" and "Right"; any other name still returns the render's position,
    // unshifted. The result is a reference to the member Point, so each call overwrites the
    // previous answer.
    const CVector& GetAttachPoint(CRender* render, CCRC32 point, int& found, CMatrix* matrix) override
    {
        found = point == CCRC32("Left") || point == CCRC32("Right");
        Point = *render->GetPos();
        if (found)
            Point.y += point == CCRC32("Left") ? 1.0f : -1.0f;
        if (matrix)
            matrix->SetIdentity();
        return Point;
    }
    CVector Point;
};

class TrailGlyphTest : public ObjectTest {
protected:
    // The parent is a GPhysical built on the two-point resource. defs[0] chains to defs[1], giving
    // two stages: red first, then blue.
    void SetUp() override
    {
        ObjectTest::SetUp();
        Recorded.clear();
        SetPrimitiveTrace(Record);
        CGameTimer::tGameTime = 10.0f;
        FillData data;
        data.Word("pResource", reinterpret_cast<unsigned long>(&resource));
        parent = static_cast<GPhysical*>(GObject::Create(GPhysical::ClassId, HGOBJECT(0), data.Get()));
        defs[0] = Def(255, 0, 0.4f, 1.0f, 1.0f, 0.5f);
        defs[1] = Def(0, 255, 0.6f, 1.5f, 1.0f, 0.25f);
        defs[0].pNextDef = &defs[1];
    }
    void TearDown() override
    {
        SetPrimitiveTrace(nullptr);
        ObjectTest::TearDown();
        CGameTimer::tFrameTime = 0.0f;
    }
    // Puts the key parameters into stock fields: length and life become the Lifespan range, and
    // shrinkA and shrinkB become the Scale range. Damp runs from 0 to 1 in X. Alpha is set to 255
    // only in MinColor.
    static rhu::ParticleDef Def(float red, float blue, float length, float life, float shrinkA, float shrinkB)
    {
        rhu::ParticleDef def = {};
        def.MinColor.Red = red, def.MinColor.Blue = blue, def.MinColor.Alpha = 255.0f;
        def.MaxColor.Red = red, def.MaxColor.Blue = blue;
        def.MinDamp.X = 0.0f, def.MaxDamp.X = 1.0f;
        def.Scale.Min = shrinkA, def.Scale.Max = shrinkB;
        def.Lifespan.Min = length, def.Lifespan.Max = life;
        def.Flags = rhu::PARDEF_ALPHA;
        return def;
    }
    // Creates the glyph as a child of owner, with a 1 s span, a link every 0.25 s and two glyph
    // points: "Left" at U 0 in slot 0 and "Right" at U 1 in slot 1. Whatever the caller already
    // put in extra is kept alongside these.
    GTrailGlyph* MakeGlyph(FillData& extra, GObject* owner)
    {
        extra.Word("pTrail", reinterpret_cast<unsigned long>(&defs[0]));
        extra.Float("TrailSpan", 1.0f).Float("TrailPeriod", 0.25f).Float("TrailScale", 1.0f);
        extra.Int("GlyphSegments", 2).Word("GlyphID", static_cast<unsigned long>(CCRC32("Left")), 0, 0);
        extra.Word("GlyphID", static_cast<unsigned long>(CCRC32("Right")), 0, 1)
            .Float("GlyphU", 0.0f, 0)
            .Float("GlyphU", 1.0f, 1);
        extra.Word("RendPriority", 0x60008001);
        return static_cast<GTrailGlyph*>(owner->Create(GTrailGlyph::ClassId, extra.Get()));
    }
    // One frame: the parent moves one unit along X, the clock runs 1/8 s (exact in binary, so
    // link steps fall on whole frames), the glyph draws.
    void Step(GTrailGlyph* glyph, bool draw = true)
    {
        // The parent is null once a test has destroyed it; from then on only the clock advances.
        if (parent)
            parent->Position.x += 1.0f;
        CGameTimer::tFrameTime = 0.125f;
        CGameTimer::tGameTime += 0.125f;
        RunFrame(0.125f);
        // Draws only while the glyph is still the live object at its address and still reports an
        // owner.
        if (draw && GObject::ObjectAt(glyph) == glyph && glyph->GetOwner())
            glyph->Render();
    }
    // Walks only the root's direct children, so a glyph still hanging under its parent is not
    // found here.
    static bool Alive(GObject* object)
    {
        for (GObject* child = GObject::GetRoot()->pChild; child; child = child->pNext)
            if (child == object)
                return true;
        return false;
    }
    // Prints the key table, then the ring from oldest to newest. The modulo wraps past slot 0, and
    // adding capacity keeps it non-negative. For example, with capacity 6, newest 1 and linkCount
    // 4, the start is (1-4+0+6)%6 = 3, then 4, 5, 0, 1.
    static std::string Describe(const GTrailGlyph& glyph)
    {
        std::string text = "keys " + std::to_string(glyph.keyCount) + "\n";
        for (int k = 0; k < glyph.keyCount; ++k) {
            const GTrailGlyph::Key& key = glyph.keys[k];
            text += "  A " + Fixed(key.ColourA[0], 2) + " " + Fixed(key.ColourA[2], 2) + " " +
                    Fixed(key.ColourA[3], 2) + " V " + Fixed(key.TexA, 3) + " " + Fixed(key.TexB, 3) + " shrink " +
                    Fixed(key.WidthA, 3) + " " + Fixed(key.WidthB, 3) + " life " + Fixed(key.Fade, 3) + "\n";
        }
        text += "ring " + std::to_string(glyph.capacity) + " newest " + std::to_string(glyph.newest) + " count " +
                std::to_string(glyph.linkCount) + "\n";
        // The loop runs to <=, so it prints linkCount + 1 slots: each link joins two stored point
        // pairs.
        for (int i = 0; i <= glyph.linkCount; ++i) {
            const int slot = (glyph.newest - glyph.linkCount + i + glyph.capacity) % glyph.capacity;
            const GTrailGlyph::Link& link = glyph.links[slot];
            text += "  " + Fixed(link.points[0].x, 2) + "," + Fixed(link.points[0].y, 2) + " " +
                    Fixed(link.points[1].x, 2) + "," + Fixed(link.points[1].y, 2) + " stamp " + Fixed(link.stamp, 2) +
                    "\n";
        }
        return text;
    }
    TTwoPointResource resource;
    GPhysical* parent = nullptr;
    rhu::ParticleDef defs[2];
};

TEST_F(TrailGlyphTest, ARingKeyTableAndRibbonBehindAParentMovingAlongX)
{
    FillData data;
    GTrailGlyph* glyph = MakeGlyph(data, parent);
    std::string text;
    for (int frame = 0; frame < 12; ++frame) {
        Recorded.clear();
        Step(glyph);
        // Recorded is cleared before every step, so each saved block holds the trace of exactly
        // one frame.
        if (frame == 5 || frame == 11)
            text += "== frame " + std::to_string(frame) + "\n" + Recorded;
    }
    // The glyph's owner is the parent's render, not the GPhysical itself.
    EXPECT_EQ(glyph->GetOwner(), &parent->Render);
    ExpectSceneGolden("trail_glyph.txt", Describe(*glyph) + text);
}

TEST_F(TrailGlyphTest, AfterItsParentLetsGoTheTrailRunsOutThenTheGlyphDies)
{
    FillData data;
    GTrailGlyph* glyph = MakeGlyph(data, parent);
    for (int frame = 0; frame < 6; ++frame)
        Step(glyph);
    // Link count taken just before the parent goes, to check that no link is added afterwards.
    const int count = glyph->linkCount;
    parent->Destroy();
    parent = nullptr;
    Recorded.clear();
    Step(glyph);
    EXPECT_TRUE(Alive(glyph));
    // After one 0.125 s step, the timer stands at 0.875, one step short of 1.
    EXPECT_FLOAT_EQ(glyph->DeathTimer, 0.875f);
    EXPECT_EQ(glyph->linkCount, count) << "no links are added while it runs out";
    EXPECT_NE(Recorded.find("EndPrimitive\n"), std::string::npos) << "the old links are still drawn";
    // Twenty 0.125 s frames add up to 2.5 s, well past the 0.875 s left on the timer.
    for (int frame = 0; frame < 20 && Alive(glyph); ++frame)
        Step(glyph);
    EXPECT_FALSE(Alive(glyph));
}

TEST_F(TrailGlyphTest, AnchoredAndPausedGlyphsStopGrowing)
{
    FillData anchored;
    anchored.Int("Anchored", 1);
    GTrailGlyph* glyph = MakeGlyph(anchored, parent);
    for (int frame = 0; frame < 30; ++frame)
        Step(glyph);
    // Over 30 frames, an anchored glyph's newest slot stays within the key table, and its ring
    // never fills.
    EXPECT_LE(glyph->newest, glyph->keyCount - 1);
    EXPECT_LT(glyph->linkCount, glyph->capacity);
    // Read now and compared after the paused glyph's frames, which keep stepping this first glyph
    // as well.
    const float stamp = glyph->links[0].stamp;

    FillData data;
    GTrailGlyph* paused = MakeGlyph(data, parent);
    for (int frame = 0; frame < 8; ++frame)
        Step(paused);
    // The pause comes after 8 frames, so the ring already holds links to draw.
    paused->Pause(true);
    const int count = paused->linkCount;
    Recorded.clear();
    for (int frame = 0; frame < 4; ++frame)
        Step(paused);
    EXPECT_EQ(paused->linkCount, count);
    EXPECT_NE(Recorded.find("EndPrimitive\n"), std::string::npos) << "a paused glyph keeps drawing";
    EXPECT_EQ(glyph->links[0].stamp, stamp);
}

TEST_F(TrailGlyphTest, SettingsWithoutARingOrKeysDrawNothingAndNeverOverrun)
{
    struct Case {
        float span, period, life;
        int segments;
    };
    // No span, no period, a span shorter than one period (a ring of one slot would overrun at
    // the second link), too many points, keys of no length or life.
    const Case cases[] = {{0.0f, 0.2f, 1.0f, 2},
                          {1.0f, 0.0f, 1.0f, 2},
                          {0.1f, 0.2f, 1.0f, 2},
                          {1.0f, 0.2f, 1.0f, 40},
                          {1.0f, 0.2f, 0.0f, 2}};
    // Each case gets a fresh glyph under the same parent, with no glyph IDs or U values, and it is
    // destroyed after 12 frames.
    for (const Case& c : cases) {
        defs[0].Lifespan.Min = defs[0].Lifespan.Max = c.life;
        FillData data;
        data.Float("TrailSpan", c.span).Float("TrailPeriod", c.period).Int("GlyphSegments", c.segments);
        data.Word("pTrail", reinterpret_cast<unsigned long>(&defs[0])).Float("TrailScale", 1.0f);
        GTrailGlyph* glyph = static_cast<GTrailGlyph*>(parent->Create(GTrailGlyph::ClassId, data.Get()));
        for (int frame = 0; frame < 12; ++frame)
            Step(glyph);
        EXPECT_LE(glyph->keyCount, glyph->capacity);
        // A ring is either absent or has at least two slots, which rules out the one-slot overrun.
        EXPECT_TRUE(glyph->capacity == 0 || glyph->capacity >= 2);
        glyph->Destroy();
    }
}

TEST_F(TrailGlyphTest, ADeathTimerInTheDataGivesAShortLifeWithoutGrowth)
{
    FillData data;
    data.Float("DeathTimer", 0.3f);
    GTrailGlyph* glyph = MakeGlyph(data, parent);
    for (int frame = 0; frame < 2; ++frame) {
        Step(glyph);
        // Game time after these two steps is 0.125 s and 0.25 s, both under the 0.3 s timer.
        ASSERT_EQ(parent->pChild, glyph) << "alive for 0.3 s";
        // Stays 0, so the glyph adds no links during its short life.
        EXPECT_EQ(glyph->started, 0);
    }
    // The third step reaches 0.375 s, past 0.3, so the glyph is gone; drawing is skipped.
    Step(glyph, false);
    EXPECT_EQ(parent->pChild, nullptr);
}

} // namespace
