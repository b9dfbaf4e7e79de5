/*
 * A demo object that asks the level's time-sliced path finder for one route that avoids high
 * ground, then prints the result. The constructor puts a height test into the request's position
 * filter. The first Process sets up the world, the section grid and the path finder from creation
 * data, then sends the request; later frames poll its status, and Report prints the result once.
 * The destructor stops a request still running and frees the path it holds. Prototypes built while
 * EditableEvaluation is set skip both setup and teardown.
 */
#include "DemoPath.h"

#include <cstdio>

#include "DemoCursor.h"
#include "engine/object/CFillData.h"
#include "engine/render/CRenderer.h"
#include "engine/world/GPathFinder.h"
#include "engine/world/GSectionMgr.h"
#include "engine/world/GmvWorld.h"

IMPLEMENT_GOBJECT(GDemoPath, 0x00000000)

namespace {
// A viewport no layer shows: the level's own ground object draws the terrain.
const int UNSEEN_VIEWPORT = 31;
} // namespace

// Answers 1 for a point whose terrain height is above Limit and 0 otherwise.
BYTE DemoHighGround::Test(const CVector& p) { return CRenderer::GetHeightData(p) > Limit; }

GDemoPath::GDemoPath()
{
    if (EditableEvaluation != 0)
        return;
    HighGround.Limit = HeightLimit;
    Filter.Add(&HighGround, 1);
}

GDemoPath::~GDemoPath()
{
    if (EditableEvaluation != 0)
        return;
    if (GPathFinder::pThe)
        GPathFinder::pThe->Stop(&Request);
    CPathData::FreePath(Request.pPath);
}

int GDemoPath::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "pMap", "CRendResource *", pMap);
    AddEditable(cursor, "pPathFinderData", "CEmbeddedFillData *", pPathFinderData);
    AddEditable(cursor, "StartX", "float", StartX);
    AddEditable(cursor, "StartY", "float", StartY);
    AddEditable(cursor, "GoalX", "float", GoalX);
    AddEditable(cursor, "GoalY", "float", GoalY);
    AddEditable(cursor, "HeightLimit", "float", HeightLimit);
    return count + 7;
}

// The level's path finder comes from its creation data, as a level's fog of war would make it.
bool GDemoPath::SetUp()
{
    if (!pMap || !GSectionMgr::pThe) {
        std::printf("demo: no map or section grid for the path finder\n");
        return false;
    }
    if (!GmvWorld::pThe)
        GmvWorld::Create()->Viewport = UNSEEN_VIEWPORT;
    GmvWorld::RegisterLocation(reinterpret_cast<CRendMap*>(pMap), true);
    GSectionMgr::pThe->New(pPathFinderData);
    if (!GPathFinder::pThe) {
        std::printf("demo: the level's data made no time-sliced path finder\n");
        return false;
    }
    return true;
}

bool GDemoPath::Process()
{
    // bAsked is set before SetUp, so a setup that fails is not retried every frame.
    if (!bAsked) {
        bAsked = true;
        if (!SetUp())
            return false;
        const CVector start(StartX, StartY, 0.0f), goal(GoalX, GoalY, 0.0f);
        Request.pPositionFilter = &Filter;
        Request.SetGlobal(start, goal, PATH_NEW);
        GPathFinder::pThe->GetPath(&Request);
        std::printf("demo: frame %d path asked from %.0f,%.0f to %.0f,%.0f round ground above %.1f\n",
                    GDemoCursor::Turn, StartX, StartY, GoalX, GoalY, HeightLimit);
    }
    // Polled each frame until the status reaches PATHSTATUS_CUT_OFF or a later value; bReported
    // keeps the report to a single printing.
    if (!bReported && Request.iStatus >= PATHSTATUS_CUT_OFF)
        Report();
    return false;
}

void GDemoPath::Report()
{
    bReported = true;
    const CPath* path = Request.pPath;
    if (!path) {
        std::printf("demo: frame %d no path (status %d)\n", GDemoCursor::Turn, Request.iStatus);
        return;
    }
    // iTop is the highest point index, so an iTop of 3 means four points, printed from index 3
    // down to 0.
    std::printf("demo: frame %d path found (status %d): %d points, %.1f units:", GDemoCursor::Turn, Request.iStatus,
                path->iTop + 1, path->fLength);
    for (int i = path->iTop; i >= 0; --i)
        std::printf(" %.1f,%.1f", path->pPoints[i].x, path->pPoints[i].y);
    std::printf("\n");
}
