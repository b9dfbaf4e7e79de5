// The section grid against brute force: every query's answer is compared with a scan of all
// objects, on a 64 x 64 level with objects of both plotter kinds moving across section borders.
#include <gtest/gtest.h>

#include <math.h>
#include <mg_win32.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../object/ObjectTestSupport.h"
#include "../object/PhysicalTestSupport.h"
#include "TerrainTestSupport.h"
#include "engine/object/CGameTimer.h"
#include "engine/world/CCollisionPlotter.h"
#include "engine/world/CCollisionData.h"
#include "engine/world/CPathFinder.h"
#include "engine/world/GSectionMgr.h"
#include "engine/world/GmvWorld.h"

namespace {

// The handle that Blocked, BlockedOnRay and BlockedOnPathSegment return when the ground, not an
// object, stops a position; the tests compare it as a DWORD.
const HGOBJECT TERRAIN(0xFFFFFFFF);
// SetUp writes passability 15 into every row of this column, and the tests then expect terrain to
// block there: a sample whose x truncates to 40 counts as wall, and a ray from x 35 stops at 39.5.
const int WALL_COLUMN = 40;
// Every mask bit set, so the mask queries consider objects of any collision class.
const DWORD ALL = 0xFFFFFFFF;

// One collision block and the resource that shows it, kept alive for the object.
struct Body {
    // Owns the shape data that Resource.pData points into, so a Body must stay at one address for
    // as long as its object lives.
    CollisionBlock Block;
    TCollidingResource Resource{nullptr};
};

// Builds a 64 x 64 unit level with one impassable column, then a section grid over it; Add and
// AddOffset keep each object's Body and pointer, so the brute force scans can run over every
// object.
class SectionGridTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // Creates the section manager that Grid() reaches through GSectionMgr::pThe; it and the
        // world are made before the map is built.
        GObject::Create(GSectionMgr::ClassId, HGOBJECT(0), nullptr);
        GmvWorld::Create();
        // 65 vertices with tile width 1 give 0 to 64 units on each axis, the range RandomPlace
        // draws from.
        m_Map.reset(new TestMap(65, 65, 1, CVector(0.0f, 0.0f, 0.0f)));
        for (int row = 0; row < 65; ++row)
            m_Map->SetPassability(WALL_COLUMN, row, 15);
        m_Map->Build();
        // Sizes the grid from the built map, so it comes after Build; the wide-level test calls
        // New again after building a second map.
        Grid().New(nullptr);
    }
    void TearDown() override
    {
        ObjectTest::TearDown();
        m_Map.reset();
    }
    // Dereferences pThe unchecked, so it is only usable between SetUp and TearDown.
    static GSectionMgr& Grid() { return *GSectionMgr::pThe; }

    // Both shapes get radius `radius` and mask 0x03; the cylinder's own numbers are passed
    // unchanged. After EnableCollisions the object is in the grid, as the plotted counts in the
    // tests show.
    GPhysical* Add(bool sphere, float radius, const CVector& at, WORD player)
    {
        // The Body is heap-allocated, so growing m_Bodies moves only the pointer and pData stays
        // valid.
        m_Bodies.emplace_back(new Body);
        Body& body = *m_Bodies.back();
        body.Block = sphere ? CollisionBlock::Sphere(radius, 0x03, NullVector, radius)
                            : CollisionBlock::Cylinder(radius, 0x03, 0.0f, 0.0f, 2.0f, 0.0f, radius);
        body.Resource.pData = body.Block.Get();
        GPhysical* object = MakePhysical(&body.Resource, at, player);
        object->EnableCollisions();
        m_Objects.push_back(object);
        return object;
    }

    // A cylinder standing off the object's position, turned with the object.
    GPhysical* AddOffset(float offsetX, float radius, const CVector& at, float yaw, WORD player)
    {
        m_Bodies.emplace_back(new Body);
        Body& body = *m_Bodies.back();
        body.Block = CollisionBlock::Cylinder(radius, 0x03, offsetX, 0.0f, 2.0f, 0.0f, radius);
        body.Block.Get()->PlotX = offsetX;
        body.Resource.pData = body.Block.Get();
        GPhysical* object = MakePhysical(&body.Resource, at, player);
        object->EnableCollisions();
        // The yaw is applied after the object is already plotted, so the turned shape is what
        // Blocked must find in the probe test.
        object->SetRot(CVector(0.0f, 0.0f, yaw));
        m_Objects.push_back(object);
        return object;
    }

    // Draws x and y uniformly from [margin, 64 - margin] with z at 0: margin 0 covers the whole
    // level, and the default keeps 2 units off each edge.
    CVector RandomPlace(float margin = 2.0f)
    {
        std::uniform_real_distribution<float> place(margin, 64.0f - margin);
        return CVector(place(m_Random), place(m_Random), 0.0f);
    }

    // 50 objects, a third of them large enough for the multi plotter.
    void Populate()
    {
        std::uniform_real_distribution<float> radius(0.2f, 2.5f);
        std::uniform_int_distribution<int> player(1, 3);
        for (int i = 0; i < 50; ++i)
            Add(i % 2 == 0, i % 3 == 0 ? radius(m_Random) : 0.2f + radius(m_Random) * 0.3f, RandomPlace(),
                static_cast<WORD>(player(m_Random)));
    }

    // Moves every object a random distance of up to 6 units: many cross section borders.
    void Shuffle()
    {
        std::uniform_real_distribution<float> step(-6.0f, 6.0f);
        for (GPhysical* object : m_Objects) {
            CVector to = object->GetPos();
            to.x = std::min(62.0f, std::max(2.0f, to.x + step(m_Random)));
            to.y = std::min(62.0f, std::max(2.0f, to.y + step(m_Random)));
            object->SetPos(to);
        }
    }

    // Turns a query's array into a set, so answers compare without regard to order; an object
    // found twice fails the test.
    std::set<DWORD> Answer(const CZArray<HGOBJECT>& found)
    {
        std::set<DWORD> handles;
        for (int i = 0; i < found.GetSize(); ++i)
            EXPECT_TRUE(handles.insert(found[i]).second) << "an object is listed twice";
        return handles;
    }

    // The objects that block obj at pos, as the mask query defines blocking.
    std::set<DWORD> BlockersByScan(GPhysical* obj, const CVector& pos)
    {
        std::set<DWORD> found;
        for (GPhysical* other : m_Objects)
            if (other != obj && obj->CanCollide(other) && other->CanCollide() && other->CanCollide(obj) &&
                obj->IsCollision(other, &pos))
                found.insert(other->GetHandle());
        return found;
    }

    // Walks each section's list through pNext. A multi-plotted object counts once per section it
    // touches: one small object plus one in four sections makes 5.
    int LinkedEntries()
    {
        int count = 0;
        for (int row = 0; row < Grid().GetHeight(); ++row)
            for (int column = 0; column < Grid().GetWidth(); ++column)
                for (PlotEntry* entry = Grid().GetSection(column, row); entry; entry = entry->pNext)
                    ++count;
        return count;
    }

    // Each round checks three area forms and one Blocked call against scans over m_Objects: the
    // radius form against squared range, the Ex form against GetFatRange, and the box form against
    // a square of half-width `radius`.
    void ExpectQueriesMatchScan(int rounds)
    {
        for (int round = 0; round < rounds; ++round) {
            // Margin 0, so query centres may sit on the level's edges, where a query's reach runs
            // off the grid.
            const CVector centre = RandomPlace(0.0f);
            const float radius = std::uniform_real_distribution<float>(0.5f, 9.0f)(m_Random);
            std::set<DWORD> near, fat, inBox;
            for (GPhysical* object : m_Objects) {
                if (object->GetRangeSq(centre) <= radius * radius)
                    near.insert(object->GetHandle());
                if (object->GetFatRange(centre) <= radius)
                    fat.insert(object->GetHandle());
                const CVector& p = object->GetPos();
                if (fabsf(p.x - centre.x) <= radius && fabsf(p.y - centre.y) <= radius)
                    inBox.insert(object->GetHandle());
            }
            CZArray<HGOBJECT> found;
            Grid().GetHandles(found, centre, radius, nullptr, nullptr);
            EXPECT_EQ(Answer(found), near) << "radius query at " << centre.x << "," << centre.y << " r " << radius;
            CZArray<HGOBJECT> foundFat;
            Grid().GetHandlesEx(foundFat, centre, radius, nullptr, nullptr);
            EXPECT_EQ(Answer(foundFat), fat);
            // The box forms answer by whole sections: all inside the box, none far outside.
            CZArray<HGOBJECT> foundBox;
            Grid().GetHandles(foundBox, centre, radius, static_cast<CZFilter<HGOBJECT>*>(nullptr));
            const std::set<DWORD> box = Answer(foundBox);
            EXPECT_TRUE(std::includes(box.begin(), box.end(), inBox.begin(), inBox.end()));
            for (DWORD h : box) {
                GPhysical* object = GPhysical::FromObject(GObject::GetGobject(h));
                // The 2 is one section's width: a box answer may include objects in sections that
                // only partly overlap the box, widened by how far the object plots.
                const float reach = radius + 2.0f + object->GetPlottingRadius();
                EXPECT_LE(fabsf(object->GetPos().x - centre.x), reach);
                EXPECT_LE(fabsf(object->GetPos().y - centre.y), reach);
            }

            // Cycles the mover through the objects by round, so each object is tested in turn.
            GPhysical* mover = m_Objects[round % m_Objects.size()];
            const CVector pos = RandomPlace();
            const std::set<DWORD> blockers = BlockersByScan(mover, pos);
            const HGOBJECT hit = Grid().Blocked(mover, pos, ALL, 0);
            // Object blockers take precedence: terrain is expected only when the scan finds no
            // object. RandomPlace keeps x within [2, 62], so int(pos.x) == 40 means x lies in [40,
            // 41).
            if (blockers.empty()) {
                const bool wall = static_cast<int>(pos.x) == WALL_COLUMN;
                EXPECT_EQ(DWORD(hit), wall ? DWORD(TERRAIN) : 0u) << "at " << pos.x << "," << pos.y;
            } else {
                EXPECT_EQ(blockers.count(hit), 1u) << "at " << pos.x << "," << pos.y;
            }
        }
    }

    // A fixed seed, so every run draws the same positions, radii and owners.
    std::mt19937 m_Random{20261211};
    std::unique_ptr<TestMap> m_Map;
    // Holds the Bodies until the fixture ends, outliving every object that points into them.
    std::vector<std::unique_ptr<Body>> m_Bodies;
    // Raw pointers only; a test that destroys an object erases it here, so no later scan reads it.
    std::vector<GPhysical*> m_Objects;
};

// 64 units in sections of 2 make 32, plus one for the edge at 64: 33.
TEST_F(SectionGridTest, TheGridCoversEveryLocationAndItsLastEdge)
{
    EXPECT_EQ(Grid().GetWidth(), 33);
    EXPECT_EQ(Grid().GetHeight(), 33);
    // (64, 3) lies in row 3 / 2 = 1 and column 64 / 2 = 32, packed as row << 8 | column.
    EXPECT_EQ(Grid().GetGridIndex(CVector(64.0f, 3.0f, 0.0f)), GridIndex(1 << 8 | 32));
    // x 5.5 lies in the section from 4 to 6, whose centre is 5; y 0.2 lies in 0 to 2, whose centre
    // is 1.
    const CVector centre = Grid().GetGridIndexCenter(CVector(5.5f, 0.2f, 0.0f));
    EXPECT_EQ(centre, CVector(5.0f, 1.0f, 0.0f));
    // Path cells are one unit wide, so (5.9, 2.1) maps to the centre of cell (5, 2): (5.5, 2.5).
    EXPECT_EQ(Grid().GetPathGridCenter(CVector(5.9f, 2.1f, 0.0f)), CVector(5.5f, 2.5f, 0.0f));
    EXPECT_NE(Grid().GetPathFinder(), nullptr);
}

// A level wider than the grid keeps the limit and says so on the console, with its extent.
TEST_F(SectionGridTest, ALevelLargerThanTheGridIsReportedWithItsExtent)
{
    std::string said;
    // The sink appends every debug line to `said` through the user pointer. It is cleared right
    // after New, so no later output writes into the string.
    MgSetDebugOutputSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &said);
    // 300 vertices at tile width 2 span 598 units, from -40 to 558; the fixture's 0 to 64 map
    // still counts, so the extent is 598 x 64.
    TestMap wide(300, 20, 2, CVector(-40.0f, 0.0f, 0.0f));
    wide.Build();
    Grid().New(nullptr);
    MgSetDebugOutputSink(nullptr, nullptr);
    // 598 / 2 + 1 = 300 sections are needed across, but the grid stops at 256.
    EXPECT_EQ(Grid().GetWidth(), 256);
    EXPECT_NE(said.find("spans 598 x 64 units (-40,0 to 558,64), 300 x 33 sections"), std::string::npos) << said;
    EXPECT_NE(said.find("neither plotted nor collided"), std::string::npos) << said;
}

TEST_F(SectionGridTest, SmallObjectsTakeOneSectionLargeOnesEveryTouchedSection)
{
    // Radius 0.8 gets a single plotter and 1.2 a multi plotter.
    GPhysical* small = Add(true, 0.8f, CVector(5.0f, 5.0f, 0.0f), 1);
    GPhysical* large = Add(true, 1.2f, CVector(10.0f, 10.0f, 0.0f), 1);
    EXPECT_NE(dynamic_cast<CSinglePlotter*>(small->pPlotter), nullptr);
    ASSERT_NE(dynamic_cast<CMultiPlotter*>(large->pPlotter), nullptr);
    // A circle of 1.2 around a section corner touches the four sections that meet there.
    EXPECT_EQ(static_cast<CMultiPlotter*>(large->pPlotter)->GetCount(), 4);
    // One entry for the small object plus four for the large one.
    EXPECT_EQ(Grid().GetPlottedCount(), 5);
    EXPECT_TRUE(small->bPlotted);

    // The nowhere position takes an object out until it is moved elsewhere.
    small->SetPos(NowhereVector);
    EXPECT_EQ(Grid().GetPlottedCount(), 4);
    EXPECT_FALSE(small->bPlotted);
    small->SetPos(CVector(7.0f, 7.0f, 0.0f));
    EXPECT_EQ(Grid().GetPlottedCount(), 5);

    // A new owner's handle reaches the entries.
    large->ChangePlayer(2);
    CZArray<HGOBJECT> found;
    // The large object has four entries, yet the query lists it once.
    Grid().GetHandles(found, CVector(10.0f, 10.0f, 0.0f), 0.5f, nullptr, nullptr);
    ASSERT_EQ(found.GetSize(), 1);
    EXPECT_EQ(DWORD(found[0]), DWORD(large->GetHandle()));
    EXPECT_EQ(found[0].Player(), 2);

    // Destroying leaves the grid at once.
    large->Destroy();
    // Removed from m_Objects so no later step reads the destroyed object.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), large));
    EXPECT_EQ(Grid().GetPlottedCount(), 1);
}

TEST_F(SectionGridTest, QueriesEqualBruteForceBeforeAndAfterMoves)
{
    // 50 random objects; plotted count must equal the entries actually linked before and after
    // each of five shuffles.
    Populate();
    EXPECT_EQ(Grid().GetPlottedCount(), LinkedEntries());
    ExpectQueriesMatchScan(200);
    for (int move = 0; move < 5; ++move) {
        Shuffle();
        EXPECT_EQ(Grid().GetPlottedCount(), LinkedEntries());
        ExpectQueriesMatchScan(100);
    }
}

TEST_F(SectionGridTest, TurnedShapesStandingOffTheirObjectAreFoundWhereTheyStand)
{
    // Yaw covers one full turn in radians.
    std::uniform_real_distribution<float> yaw(0.0f, 6.2831853f);
    for (int i = 0; i < 40; ++i)
        AddOffset(i % 2 ? 1.5f : 0.8f, i % 2 ? 1.2f : 0.6f, RandomPlace(), yaw(m_Random), 2);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Grid().GetPlottedCount(), LinkedEntries());
        for (int probe = 0; probe < 300; ++probe) {
            GPhysical* mover = m_Objects[probe % m_Objects.size()];
            const CVector pos = RandomPlace();
            const std::set<DWORD> blockers = BlockersByScan(mover, pos);
            const HGOBJECT hit = Grid().Blocked(mover, pos, ALL, 8);
            if (blockers.empty())
                EXPECT_EQ(DWORD(hit), 0u) << "at " << pos.x << "," << pos.y;
            else
                EXPECT_EQ(blockers.count(hit), 1u) << "at " << pos.x << "," << pos.y;
        }
        // Moves and turns every object at once, so the next round probes a newly plotted layout.
        for (GPhysical* object : m_Objects)
            object->SetPosRot(RandomPlace(), CVector(0.0f, 0.0f, yaw(m_Random)));
    }
}

TEST_F(SectionGridTest, AreaQueriesFindNeighboursOnTheFarSideAndInsideOneSection)
{
    GPhysical* right = Add(true, 0.3f, CVector(2.5f, 1.0f, 0.0f), 1);
    CZArray<HGOBJECT> found;
    // The query centre lies in section column 0 (x 0 to 2) and the object in column 1. It is still
    // found because 2.5 - 1.9 is within radius 1.
    EXPECT_TRUE(Grid().GetHandles(found, CVector(1.9f, 1.0f, 0.0f), 1.0f, nullptr, nullptr));
    EXPECT_EQ(DWORD(found[0]), DWORD(right->GetHandle()));
    CZArray<HGOBJECT> inBox;
    // This box lies wholly inside the section from x 2 to 4, and the object is still found.
    EXPECT_TRUE(Grid().GetHandles(inBox, CVector(2.2f, 0.5f, 0.0f), CVector(2.8f, 1.5f, 0.0f), nullptr, nullptr));
    // An object at the end of one row of sections is no neighbour of the next row's start.
    GPhysical* edge = Add(true, 0.3f, CVector(64.5f - 0.6f, 3.0f, 0.0f), 1);
    CZArray<HGOBJECT> wrapped;
    // x 63.9 lies in column 31. This query reaches from x -1.5, to the left of column 0; the loop
    // checks that this overhang does not pick up the row's last column.
    Grid().GetHandles(wrapped, CVector(0.5f, 5.0f, 0.0f), 2.0f, nullptr, nullptr);
    for (int i = 0; i < wrapped.GetSize(); ++i)
        EXPECT_NE(DWORD(wrapped[i]), DWORD(edge->GetHandle()));
}

TEST_F(SectionGridTest, CoreHandleFilterTable)
{
    // Three owners (1, 0 and 9) and two health levels, so the table rows can tell them apart.
    GPhysical* mine = Add(true, 0.3f, CVector(5.0f, 5.0f, 0.0f), 1);
    GPhysical* neutral = Add(true, 0.3f, CVector(5.0f, 5.2f, 0.0f), 0);
    GPhysical* spectator = Add(true, 0.3f, CVector(5.0f, 5.4f, 0.0f), 9);
    mine->SetHealth(1.0f);
    neutral->SetHealth(0.05f);
    spectator->SetHealth(1.0f);
    // Each row gives a flag word and whether each of the three objects passes CoreHandleFilter
    // under it.
    struct Case {
        DWORD flags;
        bool mine, neutral, spectator;
    } cases[] = {
        {0x00, true, true, true},  {0x01, true, false, false}, {0x02, false, true, true},  {0x04, true, false, true},
        {0x20, true, true, false}, {0x08, true, false, true},  {0x80, false, true, false}, {0x10, false, true, true},
    };
    for (const Case& c : cases) {
        CoreFilterData data = {1, c.flags, mine->GetHandle().Id(), 0};
        EXPECT_EQ(GSectionMgr::CoreHandleFilter(mine->GetHandle(), &data), c.mine) << std::hex << c.flags;
        EXPECT_EQ(GSectionMgr::CoreHandleFilter(neutral->GetHandle(), &data), c.neutral) << std::hex << c.flags;
        EXPECT_EQ(GSectionMgr::CoreHandleFilter(spectator->GetHandle(), &data), c.spectator) << std::hex << c.flags;
    }
    // A null data pointer lets the handle pass.
    EXPECT_TRUE(GSectionMgr::CoreHandleFilter(mine->GetHandle(), nullptr));
    CZArray<HGOBJECT> found;
    CoreFilterData enemies = {2, 0x01 | 0x02, 0, 0};
    // GetHandles reports false when the filter leaves nothing in range.
    EXPECT_FALSE(Grid().GetHandles(found, CVector(5.0f, 5.0f, 0.0f), 3.0f, &GSectionMgr::CoreHandleFilter, &enemies));
}

TEST_F(SectionGridTest, RaysStopAtWallsAndObjects)
{
    GPhysical* walker = Add(true, 0.3f, CVector(30.0f, 10.0f, 0.0f), 1);
    CVector last;
    // The wall column is impassable: the ray stops on entering it.
    EXPECT_EQ(DWORD(Grid().BlockedOnRay(walker, CVector(35.0f, 10.0f, 1.0f), CVector(45.0f, 10.0f, 1.0f), 0.5f, ALL, 0,
                                        HGOBJECT(0), 1, &last)),
              DWORD(TERRAIN));
    // With a step of 0.5 from x 35 the samples run 35, 35.5 and so on; 40 enters the wall, so 39.5
    // is the last clear sample.
    EXPECT_EQ(last, CVector(39.5f, 10.0f, 1.0f));
    // Clear ground: the end is reached.
    EXPECT_EQ(DWORD(Grid().BlockedOnRay(walker, CVector(10.0f, 10.0f, 1.0f), CVector(20.0f, 12.0f, 1.0f), 0.5f, ALL, 0,
                                        HGOBJECT(0), 1, &last)),
              0u);
    // On clear ground, `last` ends at the ray's end point.
    EXPECT_EQ(last, CVector(20.0f, 12.0f, 1.0f));
    // An enemy on the way stops it; a friend does not count.
    GPhysical* enemy = Add(false, 0.5f, CVector(15.0f, 20.0f, 0.0f), 2);
    GPhysical* ally = Add(false, 0.5f, CVector(12.0f, 20.0f, 0.0f), 1);
    EXPECT_EQ(DWORD(Grid().BlockedOnRay(walker, CVector(10.0f, 20.0f, 1.0f), CVector(20.0f, 20.0f, 1.0f), 0.25f, ALL, 0,
                                        HGOBJECT(0), 1, &last)),
              DWORD(enemy->GetHandle()));
    // The ray passes the same-owner object at x 12 and stops short of the enemy's surface at 14.5.
    EXPECT_LT(last.x, 15.0f - 0.5f);
    EXPECT_GT(last.x, 12.0f);
    (void)ally;
    // Below the ground counts as terrain; a ray of no length or step samples its end only.
    EXPECT_EQ(DWORD(Grid().BlockedOnRay(walker, CVector(5.0f, 5.0f, -1.0f), CVector(6.0f, 5.0f, -1.0f), 0.5f, ALL, 0,
                                        HGOBJECT(0), 1, &last)),
              DWORD(TERRAIN));
    EXPECT_EQ(DWORD(Grid().BlockedOnRay(walker, CVector(5.0f, 5.0f, 1.0f), CVector(6.0f, 5.0f, 1.0f), 0.0f, ALL, 0,
                                        HGOBJECT(0), 1, &last)),
              0u);
    // x 70 lies beyond the 64 unit level.
    EXPECT_TRUE(Grid().BlockedByBlackness(CVector(10.0f, 10.0f, 0.0f), CVector(70.0f, 10.0f, 0.0f), 1.0f));
    EXPECT_FALSE(Grid().BlockedByBlackness(CVector(10.0f, 10.0f, 0.0f), CVector(30.0f, 10.0f, 0.0f), 0.0f));
}

TEST_F(SectionGridTest, CallbackRayAndPathSegments)
{
    GPhysical* walker = Add(true, 0.3f, CVector(30.0f, 30.0f, 0.0f), 1);
    CRaycastData ray;
    // A default CRaycastData starts at NowhereVector.
    EXPECT_EQ(ray.Start, NowhereVector);
    ray.pCaster = walker;
    ray.Start = CVector(38.0f, 30.0f, 1.0f);
    ray.End = CVector(44.0f, 30.0f, 1.0f);
    ray.Step = 1.0f;
    ray.Mask = ALL;
    int calls = 0;
    // The callback gets the counter's address back through User.
    ray.User = reinterpret_cast<DWORD>(&calls);
    auto stop = [](CRaycastData& data) {
        ++*reinterpret_cast<int*>(data.User);
        return true;
    };
    EXPECT_TRUE(Grid().BlockedOnRay(stop, ray));
    EXPECT_EQ(DWORD(ray.Hit), DWORD(TERRAIN));
    // Samples at 38, 39 and then 40: the wall stops the ray, and the callback runs once, for that
    // hit.
    EXPECT_EQ(ray.Last, CVector(39.0f, 30.0f, 1.0f));
    EXPECT_EQ(calls, 1);
    ray.Start = CVector(10.0f, 30.0f, 1.0f);
    ray.End = CVector(20.0f, 30.0f, 1.0f);
    // On a clear ray the call returns false, leaves Hit at 0 and sets Last to End.
    EXPECT_FALSE(Grid().BlockedOnRay(stop, ray));
    EXPECT_EQ(ray.Last, ray.End);
    EXPECT_EQ(DWORD(ray.Hit), 0u);

    // Player -1 lets terrain pass; a player given reports it.
    EXPECT_EQ(DWORD(Grid().BlockedOnPathSegment(walker, CVector(35.0f, 30.0f, 0.0f), CVector(45.0f, 30.0f, 0.0f), 0.5f,
                                                ALL, -1)),
              0u);
    EXPECT_EQ(DWORD(Grid().BlockedOnPathSegment(walker, CVector(35.0f, 30.0f, 0.0f), CVector(45.0f, 30.0f, 0.0f), 0.5f,
                                                ALL, 1)),
              DWORD(TERRAIN));
    // 39.9 is 0.1 short of the wall column, closer than the walker's radius of 0.3, and is
    // reported as blocked.
    EXPECT_TRUE(Grid().BlockedByTerrain(walker, CVector(39.9f, 30.0f, 0.0f), false));
    EXPECT_FALSE(Grid().BlockedByTerrain(walker, CVector(35.0f, 30.0f, 0.0f), false));
    EXPECT_TRUE(Grid().BlockedByTerrainAndObject(0, CVector(39.9f, 20.0f, 0.0f), 0.3f, false, nullptr));
    EXPECT_FALSE(Grid().BlockedByTerrainAndObject(0, CVector(20.5f, 20.0f, 0.0f), 0.3f, false, nullptr));
    // 30.2 is 0.2 from the walker's centre, within the two radii of 0.3, and is reported as
    // blocked.
    EXPECT_TRUE(Grid().BlockedByTerrainAndObject(0, CVector(30.2f, 30.0f, 0.0f), 0.3f, false, &walker->Render));
    EXPECT_TRUE(walker->CanGoHere(CVector(20.0f, 20.0f, 0.0f)));
    EXPECT_FALSE(walker->CanGoHere(CVector(40.5f, 20.0f, 0.0f)));
    // x 80 lies outside the level.
    EXPECT_FALSE(walker->CanGoHere(CVector(80.0f, 20.0f, 0.0f)));
}

// A position filter that blocks everything and counts what it was asked.
class CountingBlocker : public VVector {
public:
    // Answers 1 for every position, so no position passes, and counts how often it was asked.
    BYTE Test(const CVector&) override
    {
        ++Calls;
        return 1;
    }
    int Calls = 0;
};

// Answers 1 only for the Excluded handle; the test below shows that Blocked passes over any handle
// for which the filter answers 1.
class ExcludeOne : public VHandleOffset {
public:
    explicit ExcludeOne(HGOBJECT h) : Excluded(h) {}
    BYTE Test(const HandleOffset& value) override { return value.Handle == Excluded; }
    HGOBJECT Excluded;
};

TEST_F(SectionGridTest, FindClearPositionTriesOneRingOfEightAndFilters)
{
    GPhysical* walker = Add(true, 0.3f, CVector(20.0f, 20.0f, 0.0f), 1);
    CVector pos(20.0f, 20.0f, 0.0f);
    // The start position is clear, so the call succeeds and leaves pos unchanged.
    EXPECT_TRUE(Grid().FindClearPosition(pos, walker, nullptr, nullptr, 1.0f, 1.0f));
    EXPECT_EQ(pos, CVector(20.0f, 20.0f, 0.0f));
    CountingBlocker blocker;
    CZFilter<CVector> positions;
    positions.Add(&blocker, 1);
    EXPECT_FALSE(Grid().FindClearPosition(pos, walker, nullptr, &positions, 1.0f, 1.0f));
    // One test of the start position plus one for each of the eight around it.
    EXPECT_EQ(blocker.Calls, 1 + 8);

    // A handle filter passes over the objects it excludes and stops at the others.
    GPhysical* crate = Add(true, 0.5f, CVector(25.0f, 25.0f, 0.0f), 2);
    ExcludeOne notCrate(crate->GetHandle());
    CZFilter<HandleOffset> handles;
    handles.Add(&notCrate, 1);
    EXPECT_EQ(DWORD(Grid().Blocked(walker, CVector(25.0f, 25.0f, 0.0f), &handles, nullptr)), 0u);
    // Handle 0 names no object here, so this filter passes over nothing and the crate blocks.
    ExcludeOne none(HGOBJECT(0));
    CZFilter<HandleOffset> everything;
    everything.Add(&none, 1);
    EXPECT_EQ(DWORD(Grid().Blocked(walker, CVector(25.0f, 25.0f, 0.0f), &everything, nullptr)),
              DWORD(crate->GetHandle()));
    CVector moved(25.0f, 25.0f, 0.0f);
    // The crate blocks (25, 25), so the call must move the position to succeed.
    EXPECT_TRUE(Grid().FindClearPosition(moved, walker, &everything, nullptr, 2.0f, 0.0f));
    EXPECT_NE(moved, CVector(25.0f, 25.0f, 0.0f));
    // x 90 lies outside the level, so the ground blocks.
    EXPECT_EQ(DWORD(Grid().Blocked(walker, CVector(90.0f, 25.0f, 0.0f), nullptr, nullptr)), DWORD(TERRAIN));
}

TEST_F(SectionGridTest, ReservationsHoldFiveSecondsOfGameTime)
{
    // The reservations read CGameTimer::tGameTime, which the test sets directly and puts back to 0
    // at the end; EXPECT failures do not skip that reset.
    CGameTimer::tGameTime = 100.0f;
    Grid().MarkOccupied(HGOBJECT(0x10001), 7);
    Grid().MarkOccupied(HGOBJECT(0x10001), 8); // one reservation per owner
    EXPECT_FALSE(Grid().IsMarkedOccupied(7));
    Grid().MarkOccupied(HGOBJECT(0x20001), 8); // a key has one owner
    // 4.9 seconds after the mark, so key 8 is still held.
    CGameTimer::tGameTime = 104.9f;
    EXPECT_TRUE(Grid().IsMarkedOccupied(8));
    Grid().UnMarkOccupied(HGOBJECT(0x20001));
    EXPECT_FALSE(Grid().IsMarkedOccupied(8));
    // Marked at 104.9, so 109.95 is 5.05 seconds later and the reservation has lapsed.
    Grid().MarkOccupied(HGOBJECT(0x20001), 9);
    CGameTimer::tGameTime = 109.95f;
    EXPECT_FALSE(Grid().IsMarkedOccupied(9));
    CGameTimer::tGameTime = 0.0f;
}

TEST_F(SectionGridTest, DeleteEmptiesTheGridAndObjectsReplotIntoTheNextOne)
{
    GPhysical* object = Add(true, 1.5f, CVector(20.0f, 20.0f, 0.0f), 1);
    Add(true, 0.5f, CVector(21.0f, 20.0f, 0.0f), 1);
    // Removes the grid with both objects still in it.
    Grid().Delete();
    EXPECT_FALSE(Grid().HasGrid());
    CZArray<HGOBJECT> found;
    EXPECT_FALSE(Grid().GetHandles(found, CVector(20.0f, 20.0f, 0.0f), 5.0f, nullptr, nullptr));
    object->SetPos(CVector(22.0f, 20.0f, 0.0f)); // no grid: nothing happens
    Grid().New(nullptr);
    // Setting each object to its own position plots it into the new grid.
    for (GPhysical* each : m_Objects)
        each->SetPos(each->GetPos());
    EXPECT_EQ(Grid().GetPlottedCount(), LinkedEntries());
    EXPECT_TRUE(Grid().GetHandles(found, CVector(20.0f, 20.0f, 0.0f), 5.0f, nullptr, nullptr));
    // Both objects lie within 5 of (20, 20): the first was moved to 22 while no grid existed.
    EXPECT_EQ(found.GetSize(), 2);
}

TEST_F(SectionGridTest, ArcsAroundAnotherObject)
{
    GPhysical* a = Add(true, 0.5f, CVector(10.0f, 10.0f, 0.0f), 1);
    GPhysical* b = Add(true, 0.5f, CVector(10.0f, 20.0f, 0.0f), 1);
    float first, second;
    ASSERT_TRUE(a->GetArc(first, second, b));
    // The two headings straddle the heading towards b, as wide as the summed radii seen at 10.
    const float half = asinf(1.0f / 10.0f);
    float width = second - first;
    // The second heading can wrap past a full turn; adding 2π restores the true width.
    if (width < 0.0f)
        width += 2.0f * static_cast<float>(M_PI);
    EXPECT_NEAR(width, 2.0f * half, 1e-4f);
    b->SetPos(CVector(10.5f, 10.0f, 0.0f));
    // 0.5 apart is closer than the summed radii of 1, so no arc exists and both headings come back
    // as 0.
    EXPECT_FALSE(a->GetArc(first, second, b));
    EXPECT_EQ(first, 0.0f);
    EXPECT_EQ(second, 0.0f);
}

} // namespace
