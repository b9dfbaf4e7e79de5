/*
 * Runs grid path searches for CPathData requests one at a time. Waiting requests form a doubly
 * linked queue that ends at the static QueueEnd marker. Process starts the front request, and
 * RunSearch then pops open nodes from Search until it reaches the goal cell, the open list
 * empties, the node pool runs out or the frame's time runs out. Before a PATH_NEW request is
 * searched, a stored path whose ends lie near its own may answer it instead. BuildPath turns the
 * search's turning points into a CPath, merged with the request's old path when asked, and long
 * non-local paths are copied into a small store for that reuse.
 */
#include "engine/world/GPathFinder.h"

#include <math.h>
#include <string.h>
#include <windows.h>

#include "core/heap/ZHeap.h"
#include "core/output/ZOutput.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/GPhysical.h"
#include "engine/render/CRenderer.h"
#include "engine/world/GSectionMgr.h"
#include "engine/world/GmvWorld.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GPathFinder, 0x00000100, PEER_NOT_ENGINE_WIDE)

GPathFinder* GPathFinder::pThe = nullptr;
// The queue's end marker: the last queued request's pNext points here rather than at null, and
// Dequeue leaves pQueueFront pointing here once the last request leaves.
CPathData GPathFinder::QueueEnd;
// Null while the queue is empty; Enqueue uses that to know it must also set the front.
CPathData* GPathFinder::pQueueBack = nullptr;

namespace {

// Where a local step is sampled between the node's position and the neighbour's centre.
const float kLocalSamples[5] = {0.1f, 0.25f, 0.5f, 0.75f, 0.9f};
// The goal is kept this far inside the world, and its ring candidates this far.
const float GOAL_MARGIN = 3.0f;
const float RING_MARGIN = 2.0f;
// The path grid covers no more than the section grid can hold.
const int MAX_CELLS_PER_SIDE = GSectionMgr::MAX_SECTIONS * GSectionMgr::SECTION_SIZE;

// Squared distance in the plane, ignoring z; the reuse tests compare it with REUSE_RANGE_SQ, so no
// square root is taken.
float DistanceSq2D(float ax, float ay, float bx, float by) { return (ax - bx) * (ax - bx) + (ay - by) * (ay - by); }

int Smaller(int a, int b) { return a < b ? a : b; }

} // namespace

// The front is set to the end marker before the editable-evaluation return, so every instance
// starts with an empty queue.
GPathFinder::GPathFinder()
{
    pQueueFront = &QueueEnd;
    if (EditableEvaluation)
        return;
    pThe = this;
    // The static back end is reset, so a new finder starts with an empty queue.
    pQueueBack = nullptr;
    if (MaxPathTime == 0.0f)
        MaxPathTime = DEFAULT_PATH_TIME;
    GSectionMgr* grid = GSectionMgr::pThe;
    // Each side is the section grid's extent, capped at MAX_CELLS_PER_SIDE; with no section
    // manager it is 0, and then there are no cells.
    const int width = grid ? Smaller(grid->GetExtentX(), MAX_CELLS_PER_SIDE) : 0;
    const int height = grid ? Smaller(grid->GetExtentY(), MAX_CELLS_PER_SIDE) : 0;
    // For example, a 40 x 30 grid gives 1200 cells; a side of 0 or less gives none.
    const int cells = width > 0 && height > 0 ? width * height : 0;
    // A MaxNodes of zero or less means as many nodes as cells.
    if (MaxNodes <= 0)
        MaxNodes = cells;
    // Never more nodes than cells: a search cannot reach more.
    const int capacity = Smaller(MaxNodes, cells) + 1;
    // For example, MaxNodes 500 with 1200 cells gives a capacity of 501; the found-path print
    // subtracts that extra one again.
    Search.SetGrid(grid ? grid->GetMinX() : 0.0f, grid ? grid->GetMinY() : 0.0f, width, height, capacity);
    // TurningPoints writes up to capacity node pointers into this buffer, so it must be as large
    // as the pool.
    pMarked = static_cast<CPathNode**>(zmalloc(sizeof(CPathNode*) * capacity));
}

// Requests still queued are told they are in no queue: they outlive the finder.
GPathFinder::~GPathFinder()
{
    // An editable-evaluation instance set no pThe and allocated no buffer, so there is nothing to
    // undo.
    if (EditableEvaluation)
        return;
    while (!QueueIsEmpty())
        Dequeue(pQueueFront);
    pCurrent = nullptr;
    // The stored reuse paths belong to the finder, unlike the requests.
    for (int i = 0; i < STORED_PATHS; ++i)
        CPathData::FreePath(pStored[i]);
    zfree(pMarked);
    pMarked = nullptr;
    // Cleared only if it still points here, so that a newer finder's pointer is kept.
    if (pThe == this)
        pThe = nullptr;
}

// Four entries are added after the base class's, and the returned count must grow with them:
// change the two together.
int GPathFinder::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "MaxPathTime", "float", MaxPathTime);
    AddEditable(cursor, "MaxPathControlCount", "int", MaxPathControlCount);
    AddEditable(cursor, "MaxLocalPathControlCount", "int", MaxLocalPathControlCount);
    AddEditable(cursor, "MaxNodes", "int", MaxNodes);
    return count + 4;
}

bool GPathFinder::Process()
{
    // Only Process resets the time, so the time limit applies per frame. A search that times out
    // keeps pCurrent and resumes on the next frame with a fresh budget.
    FrameTime = 0.0f;
    if (!pCurrent && !QueueIsEmpty()) {
        CPathData* request = pQueueFront;
        // The start is read again when the search begins, because the unit may have moved while it
        // was queued.
        if (request->pOwner)
            request->StartPos = request->pOwner->GetPos();
        request->iStatus = PATHSTATUS_STARTING;
        // A reused path dequeues the request itself. Otherwise the request leaves the queue and
        // becomes current; if SetPathData fails, Drop clears pCurrent again and no search runs.
        if (!(request->eCommand == PATH_NEW && FindSimilarPath(request))) {
            Dequeue(request);
            pCurrent = request;
            SetPathData(request);
        }
    }
    if (pCurrent)
        RunSearch();
    return false;
}

// A request is searched at once only when nothing else is running or queued; otherwise it is
// queued. Reuse of a stored path comes before both.
void GPathFinder::GetPath(CPathData* request)
{
    // A unit asking again while its own search runs wants the new request searched.
    if (request == pCurrent)
        pCurrent = nullptr;
    request->iStatus = PATHSTATUS_STARTING;
    if (request->eCommand == PATH_NEW && FindSimilarPath(request))
        return;
    if (QPath(request, nullptr))
        return;
    pCurrent = request;
    if (SetPathData(request))
        RunSearch();
}

// The request goes back into the queue with its slice count reset; one that is still linked keeps
// its place.
void GPathFinder::ReQPath(CPathData* request)
{
    if (request == pCurrent)
        pCurrent = nullptr;
    request->iStatus = PATHSTATUS_QUEUED;
    request->iSlices = 0;
    if (!request->IsLinked())
        Enqueue(request);
}

// The request's existing path is left as it is; only its queue place and its current status go.
void GPathFinder::Stop(CPathData* request)
{
    Dequeue(request);
    request->iSlices = 0;
    if (request == pCurrent)
        pCurrent = nullptr;
}

// Passing a non-null other forces queuing even when the finder is idle. A request that is already
// linked keeps its place and only changes status.
bool GPathFinder::QPath(CPathData* request, CPathData* other)
{
    if (!request->IsLinked()) {
        if (!pCurrent && QueueIsEmpty() && !other)
            return false;
        Enqueue(request);
    }
    request->iStatus = PATHSTATUS_QUEUED;
    return true;
}

// The request is appended at the back. Callers check IsLinked first, since the request's old links
// are overwritten here.
void GPathFinder::Enqueue(CPathData* request)
{
    request->pPrev = pQueueBack;
    request->pNext = &QueueEnd;
    if (pQueueBack)
        pQueueBack->pNext = request;
    else
        pQueueFront = request;
    pQueueBack = request;
}

// The front has a null pPrev and the back points at the end marker, so either end updates the
// queue's own pointers instead of a neighbour.
void GPathFinder::Dequeue(CPathData* request)
{
    if (!request->IsLinked())
        return;
    if (request->pPrev)
        request->pPrev->pNext = request->pNext;
    else
        pQueueFront = request->pNext;
    if (request->pNext != &QueueEnd)
        request->pNext->pPrev = request->pPrev;
    else
        pQueueBack = request->pPrev;
    request->pNext = request->pPrev = nullptr;
}

// Stored paths keep the goal at index 0 and the start at iTop. A stored path is reused when both
// ends lie within reuse range of the request's, and its start is no farther from the request's
// start than the whole trip. For example, start (0,0) and goal (3,4) give d = 25, so a stored
// start at (4,0), with 16 ≤ 25, passes that last test.
bool GPathFinder::FindSimilarPath(CPathData* request)
{
    // The raw goal is reset here, so that a reused path ends exactly where this request asked
    // rather than at an earlier cleared goal.
    request->ClearGoalPos = request->GoalPos;
    const CVector& start = request->StartPos;
    const CVector& goal = request->GoalPos;
    const float d = DistanceSq2D(start.x, start.y, goal.x, goal.y);
    for (int i = 0; i < STORED_PATHS; ++i) {
        CPath* stored = pStored[i];
        if (!stored || stored->iTop < 0)
            continue;
        const CPathPoint& end = stored->pPoints[0];
        const CPathPoint& begin = stored->pPoints[stored->iTop];
        const float fromStart = DistanceSq2D(begin.x, begin.y, start.x, start.y);
        if (DistanceSq2D(end.x, end.y, goal.x, goal.y) <= REUSE_RANGE_SQ && fromStart <= REUSE_RANGE_SQ &&
            fromStart <= d) {
            BuildSimilarPath(request, stored);
            return true;
        }
    }
    return false;
}

// The request learns of its new path through bRenewed whether or not it was being searched:
// a reused path is as new to its unit as a searched one.
void GPathFinder::BuildSimilarPath(CPathData* request, CPath* stored)
{
    // Marking the stored path as just used spares it from RegisterPath's oldest-first replacement.
    stored->fTime = CGameTimer::GameTime();
    CPath* copy = CopyPath(stored);
    // Only x and y of the two ends are overwritten; the copy's inner points and length stay the
    // stored path's.
    copy->pPoints[copy->iTop].x = request->StartPos.x;
    copy->pPoints[copy->iTop].y = request->StartPos.y;
    copy->pPoints[0].x = request->ClearGoalPos.x;
    copy->pPoints[0].y = request->ClearGoalPos.y;
    CPathData::FreePath(request->pPath);
    request->pPath = copy;
    request->iStatus = PATHSTATUS_REUSED;
    request->iSlices = 0;
    Dequeue(request);
    request->bRenewed = 1;
    if (request == pCurrent)
        pCurrent = nullptr;
}

// A request that cannot be searched (no cells, a start outside them, no free cell near the
// goal) ends as one without a path.
bool GPathFinder::SetPathData(CPathData* request)
{
    request->ClearGoalPos = request->GoalPos;
    const char* why = nullptr;
    if (!Search.HasGrid())
        why = "the level has no path grid";
    else if (!Search.CellOf(request->StartPos, request->StartGrid))
        why = "the start lies outside the path grid";
    else if (!FindClearDestination(request))
        why = "no free cell near the goal";
    if (why) {
        _printf("GPathFinder: no path: %s\n", why);
        request->iStatus = PATHSTATUS_NO_PATH;
        Drop(request);
        return false;
    }
    // The start node is kept so that BuildPath can place the exact start position for it instead
    // of its cell centre.
    request->pStartNode = Search.Begin(request->StartGrid, request->GoalGrid, Search.GetCapacity());
    return true;
}

// The goal is clipped into the location nearest it, not the first one: a goal in another
// location would otherwise be dragged into the first.
bool GPathFinder::FindClearDestination(CPathData* request)
{
    CVector goal = request->ClearGoalPos;
    GmvWorld::ClipToWorld(goal, GOAL_MARGIN, nullptr);
    PathGrid cell;
    if (!Search.CellOf(goal, cell))
        return false;
    // The goal is moved to its cell's centre, with z from the height data.
    const CVector centre = GetGridCenter(cell);
    request->ClearGoalPos = centre;
    request->GoalGrid = cell;
    if (!IsBlocked(request, centre))
        return true;
    // Candidates are tried at distance r, in the four axis directions and then the diagonals; for
    // example, r = 2 tries (cx+2, cy) first. Rings go up to the grid's larger side, so they can
    // reach across the whole grid.
    static const int kRing[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    const int rings = Search.GetWidth() > Search.GetHeight() ? Search.GetWidth() : Search.GetHeight();
    for (int r = 1; r <= rings; ++r) {
        for (int k = 0; k < 8; ++k) {
            CVector candidate(centre.x + kRing[k][0] * r, centre.y + kRing[k][1] * r, centre.z);
            GmvWorld::ClipToWorld(candidate, RING_MARGIN, nullptr);
            // A candidate still off the path grid after clipping is skipped, not counted as
            // blocked.
            if (!Search.CellOf(candidate, cell))
                continue;
            candidate.z = CRenderer::GetHeightData(candidate);
            if (!IsBlocked(request, candidate)) {
                request->ClearGoalPos = candidate;
                request->GoalGrid = cell;
                return true;
            }
        }
    }
    return false;
}

GPhysical* GPathFinder::PhysicalOwner(CPathData* request)
{
    return request->pOwner ? GPhysical::FromObject(request->pOwner) : nullptr;
}

bool GPathFinder::IsBlocked(CPathData* request, const CVector& at)
{
    GSectionMgr* grid = GSectionMgr::pThe;
    // Without a section manager every position counts as blocked, so no goal is found and no step
    // is accepted.
    return !grid ||
           grid->Blocked(PhysicalOwner(request), at, request->GetHandleFilter(), request->pPositionFilter) != 0;
}

CVector GPathFinder::GetGridCenter(PathGrid cell)
{
    CVector centre = Search.CellCentre(cell);
    centre.z = CRenderer::GetHeightData(centre);
    return centre;
}

// A local request also tests five points along the step, so that an obstacle between two cell
// centres blocks it. A non-local request tests only the target centre.
bool GPathFinder::GetSuccessor(CPathData* request, const CVector& from, PathGrid to)
{
    const CVector centre = GetGridCenter(to);
    if (request->bLocal) {
        for (float f : kLocalSamples) {
            CVector sample = from + (centre - from) * f;
            sample.z = CRenderer::GetHeightData(sample);
            if (IsBlocked(request, sample))
                return false;
        }
    }
    return !IsBlocked(request, centre);
}

void GPathFinder::RunSearch()
{
    CPathData* request = pCurrent;
    // Timing starts here, so the time between frames is not charged to the search.
    LastTick = CGameTimer::ReadCounter();
    for (;;) {
        if (Search.OpenIsEmpty()) {
            request->iStatus = PATHSTATUS_NO_PATH;
            Drop(request);
            return;
        }
        CPathNode* node = Search.PopOpen();
        if (node->Cell == request->GoalGrid) {
            BuildPath(request, node);
            request->iStatus = PATHSTATUS_FOUND;
            _printf("GoodPath (nodes allocated: %d)\n", Search.GetNodeCount() - 1);
            return;
        }
        // The start node steps from the exact start position; every other node steps from its cell
        // centre.
        const CVector from = node == Search.GetStartNode() ? request->StartPos : GetGridCenter(node->Cell);
        auto accept = [&](int, PathGrid to) { return GetSuccessor(request, from, to); };
        // The successor test goes into Expand as a callback. A used-up pool ends the search with
        // what it has reached.
        if (Search.Expand(node, !request->bLocal, REPEAT_COST, TURN_COST, accept) == CPathSearch::POOL_USED_UP) {
            _printf("Partial Path (heapndx %d)\n", Search.GetNodeCount());
            EndWithoutGoal(PATHSTATUS_NODES_USED_UP, node);
            return;
        }
        if (OutOfTime()) {
            request->iStatus = PATHSTATUS_OUT_OF_TIME;
            _printf("Timeout (count %d)\n", ++request->iSlices);
            // For example, with a limit of 3 the first and second timeouts return and the search
            // resumes next frame; the third cuts it off.
            if (request->iSlices < (request->bLocal ? MaxLocalPathControlCount : MaxPathControlCount))
                return;
            _printf("Timeout Reached Max - Relinquish control\n");
            EndWithoutGoal(PATHSTATUS_CUT_OFF, node);
            return;
        }
    }
}

// 0 seconds means no limit: the counter is not even read.
bool GPathFinder::OutOfTime()
{
    if (MaxPathTime == 0.0f)
        return false;
    // The counter's rate is computed once, on the first timed check.
    static const float secondsPerTick = CGameTimer::CounterSecondsPerTick();
    const __int64 now = CGameTimer::ReadCounter();
    // FrameTime sums every RunSearch of the frame, including ones GetPath starts, since only
    // Process resets it.
    FrameTime += static_cast<float>(now - LastTick) * secondsPerTick;
    LastTick = now;
    return FrameTime > MaxPathTime;
}

// A search stopped short of the goal: a path to the open cell nearest the goal when the
// request asks for one (the node just expanded when none is open), else the request ends.
void GPathFinder::EndWithoutGoal(int status, CPathNode* expanded)
{
    CPathData* request = pCurrent;
    if (request->bPartial) {
        CPathNode* best = Search.FindBestNode();
        BuildPath(request, best ? best : expanded);
    } else {
        Drop(request);
    }
    // The status is set last, after BuildPath or Drop, so it is the request's final word.
    request->iStatus = status;
}

// The common end of a request: out of the queue, its slice count reset and no longer current.
void GPathFinder::Finish(CPathData* request)
{
    Dequeue(request);
    request->iSlices = 0;
    if (request == pCurrent)
        pCurrent = nullptr;
}

void GPathFinder::Drop(CPathData* request)
{
    Finish(request);
    // Cleared so that the unit does not take its old path as a new one.
    request->bRenewed = 0;
}

CPath* GPathFinder::NewPath(int points)
{
    CPath* path = static_cast<CPath*>(zmalloc(sizeof(CPath)));
    memset(static_cast<void*>(path), 0, sizeof(*path));
    // At least one point is allocated even for zero. An iTop of -1 marks an empty path, and memset
    // leaves its length 0.
    path->pPoints = static_cast<CPathPoint*>(zmalloc(sizeof(CPathPoint) * (points > 0 ? points : 1)));
    path->iTop = -1;
    return path;
}

CPath* GPathFinder::CopyPath(const CPath* path)
{
    CPath* copy = NewPath(path->iTop + 1);
    memcpy(copy->pPoints, path->pPoints, sizeof(CPathPoint) * (path->iTop + 1));
    copy->iTop = path->iTop;
    copy->fLength = path->fLength;
    // The copy is stamped with the time now, not the source's time.
    copy->fTime = CGameTimer::GameTime();
    return copy;
}

void GPathFinder::AddToPathLength(CPath* path, int index)
{
    if (index <= 0)
        return;
    const CPathPoint& a = path->pPoints[index - 1];
    const CPathPoint& b = path->pPoints[index];
    // For example, points (0,0) then (3,4) add 5; index 0 adds nothing.
    path->fLength += sqrtf(DistanceSq2D(a.x, a.y, b.x, b.y));
}

void GPathFinder::BuildPath(CPathData* request, CPathNode* last)
{
    const int marked = Search.TurningPoints(last, pMarked);
    CPath* old = request->pPath;
    const bool hasOld = old && old->iTop >= 0;
    // Merging happens only for PATH_THEN_OLD or PATH_OLD_FIRST with a non-empty old path.
    const bool merge = hasOld && (request->eCommand == PATH_THEN_OLD || request->eCommand == PATH_OLD_FIRST);
    const int oldCount = merge ? old->iTop + 1 : 0;
    CPath* path = NewPath(marked + oldCount);
    path->fTime = CGameTimer::GameTime();
    short sequence = 0;
    if (hasOld)
        sequence = static_cast<short>(old->pPoints[old->iTop].Sequence + (request->eCommand == PATH_THEN_OLD ? -1 : 1));
    auto add = [&](const CPathPoint& point) {
        path->pPoints[++path->iTop] = point;
        AddToPathLength(path, path->iTop);
    };
    // PATH_THEN_OLD puts the old points at the low indexes before the new ones; PATH_OLD_FIRST
    // puts them after.
    if (merge && request->eCommand == PATH_THEN_OLD)
        for (int i = 0; i < oldCount; ++i)
            add(old->pPoints[i]);
    for (int i = 0; i < marked; ++i) {
        const CPathNode* node = pMarked[i];
        // The start node takes the exact start, the goal cell the cleared goal, and every other
        // node its cell centre.
        CVector at = node == request->pStartNode       ? request->StartPos
                     : node->Cell == request->GoalGrid ? request->ClearGoalPos
                                                       : Search.CellCentre(node->Cell);
        const CPathPoint point = {at.x, at.y, request->bLocal, sequence};
        add(point);
    }
    if (merge && request->eCommand == PATH_OLD_FIRST)
        for (int i = 0; i < oldCount; ++i)
            add(old->pPoints[i]);
    // Local paths are never stored for reuse.
    if (!request->bLocal)
        RegisterPath(path);
    CPathData::FreePath(request->pPath);
    request->pPath = path;
    request->bRenewed = 1;
    Finish(request);
}

void GPathFinder::RegisterPath(const CPath* path)
{
    // Paths shorter than STORE_LENGTH are not kept. When no slot is free, the path with the oldest
    // fTime is freed and replaced; the store holds a copy, and the request keeps its own.
    if (path->fLength < STORE_LENGTH)
        return;
    int slot = -1;
    for (int i = 0; i < STORED_PATHS && slot < 0; ++i)
        if (!pStored[i])
            slot = i;
    if (slot < 0) {
        slot = 0;
        for (int i = 1; i < STORED_PATHS; ++i)
            if (pStored[i]->fTime < pStored[slot]->fTime)
                slot = i;
        CPathData::FreePath(pStored[slot]);
    }
    pStored[slot] = CopyPath(path);
}
