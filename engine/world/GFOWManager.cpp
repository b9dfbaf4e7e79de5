/*
 * Keeps a fog-of-war grid of floats, one per unit cell, over the bounding rectangle of the level's
 * locations, with a guard ring of one cell around it. Negative cells count as never seen. Any
 * other value is a game time: the cell is visible until that time and visited after it. PlotFOW
 * and PlotFOWEx stamp circles into the grid. TintFOW reads it to fade an object's colour, and
 * RenderFOW copies it into a shared mini-map texture. GFOWSaver stores one seen-or-not bit per
 * cell, and GFOWManagerFaux turns the fog off for a level. Only the first manager built becomes
 * pThe and owns the location links and the overlay.
 */
#include "engine/world/GFOWManager.h"

#include <math.h>
#include <string.h>

#include <new>

#include "core/heap/ZHeap.h"
#include "engine/object/CFillData.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/CLoadSaveBuffer.h"
#include "engine/render/CDynamicTexture.h"
#include "engine/render/CRendTexture.h"
#include "engine/render/CRender.h"
#include "engine/render/Camera.h"
#include "engine/render/PrimBatch.h"
#include "engine/world/GSectionMgr.h"
#include "engine/world/GmvWorld.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GFOWManager, 0x0480EFFF, PEER_NOT_ENGINE_WIDE)
IMPLEMENT_GOBJECT_FOR_PEERS(GFOWSaver, 0x0880EFFF, PEER_NOT_ENGINE_WIDE)
IMPLEMENT_GOBJECT_FOR_PEERS(GFOWManagerFaux, 0x0480EFFF, PEER_NOT_ENGINE_WIDE)
IMPLEMENT_GOBJECT_FOR_PEERS(GFog, 0x00008000, PEER_NOT_ACTS_ON_GAME)

GFOWManager* GFOWManager::pThe;
GFOWSaver* GFOWSaver::pThe;

// Thirteen names: four coverage bands each of edge, corner and inside corner, from most to least
// covered, then the one full fill.
const char* const GFOWManager::FOWSpriteNames[13] = {
    "Edge_75-100",        "Edge_50-75",        "Edge_25-50",  "Edge_0-25",           "Corner_75-100",
    "Corner_50-75",       "Corner_25-50",      "Corner_0-25", "InsideCorner_75-100", "InsideCorner_50-75",
    "InsideCorner_25-50", "InsideCorner_0-25", "Fill_100"};

namespace {

// Entry i is the half-width of a unit circle at height i / 127 (0.007874 is the stored step).
float CircleTable[128];
// Set once, so the table is filled at most once per run.
bool CircleTableBuilt;

void BuildCircleTable()
{
    if (CircleTableBuilt)
        return;
    // The fminf keeps asinf in its domain. Entry 0 is 1, and entry 127 (127 * 0.007874 = 0.999998)
    // is close to 0.
    for (int i = 0; i < 128; ++i)
        CircleTable[i] = cosf(asinf(fminf(i * 0.007874f, 1.0f)));
    CircleTableBuilt = true;
}

// Truncates the fraction to an entry. For example, 0.25 gives index 31.75, which reads entry 31,
// about 0.970. Fractions of one or more, and NaN, read the last entry, a width near zero.
float Circle(float fraction)
{
    const float index = fraction * 127.0f;
    return CircleTable[index >= 127.0f || index != index ? 127 : static_cast<int>(index)];
}

// Every grid conversion rounds value - 0.4999999 to the nearest integer: floor, except for
// values a hair below an integer.
int ToCell(float value) { return static_cast<int>(lrintf(value - 0.4999999f)); }

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

float Toward(float value, float target, float step)
{
    if (value < target)
        return fminf(value + step, target);
    if (value > target)
        return fmaxf(value - step, target);
    return value;
}

// Seconds of visibility left beyond which a large object stops sampling its ring.
const float RING_SEEN = 2.0f;
// Only objects wider than this sample a ring of points.
const float RING_RADIUS = 3.0f;
// The largest arc, in world units, between two ring samples of a large object.
const float RING_STEP = 6.0f;
const float TWO_PI = 6.28319f;

// The overlay: a dynamic texture and the texture record the primitives draw it through.
struct Overlay {
    // Owned here; ReleaseOverlay deletes it.
    CDynamicTexture* pTexture;
    // Allocated with zmalloc and built in place by DrawOverlayQuad; it only points at the
    // texture's surface.
    CRendTexture* pRecord;
    // The square texture side, a power of two from 32 to 256.
    int Side;
    // The part of the square that holds the grid, in texels.
    int Width, Height;
};
// One overlay for the whole program, whichever manager draws it.
Overlay TheOverlay;

void ReleaseOverlay()
{
    if (TheOverlay.pRecord) {
        // The record only names the dynamic texture; the texture goes with its own holder.
        TheOverlay.pRecord->pTexture = nullptr;
        // The record was placement-built in zmalloc memory, so it is destroyed by hand and then
        // given back with zfree.
        TheOverlay.pRecord->~CRendTexture();
        zfree(TheOverlay.pRecord);
    }
    delete TheOverlay.pTexture;
    // Zeroes every field, so the next RenderFOW rebuilds the texture and the next draw rebuilds
    // the record.
    TheOverlay = Overlay();
}

unsigned short Texel(const CVector4& colour)
{
    // Each channel becomes 0 to 15 by truncation. For example, 0.5 gives floor(7.5) = 7.
    auto nibble = [](float c) { return static_cast<unsigned short>(floorf(fminf(fmaxf(c * 15.0f, 0.0f), 15.0f))); };
    // Packs alpha, red, green, blue from high nibble to low. For example, (x 1, y 0.5, z 0, w 1)
    // packs to 0xFF70.
    return static_cast<unsigned short>(nibble(colour.w) << 12 | nibble(colour.x) << 8 | nibble(colour.y) << 4 |
                                       nibble(colour.z));
}

} // namespace

// A second manager stays inert; the first becomes the level's, builds its grid, hands every
// location its part, carves the borders and has the section grid built.
GFOWManager::GFOWManager()
{
    // A manager built for editable evaluation, or while another manager is the level's, does no
    // setup and owns nothing.
    if (EditableEvaluation != 0 || pThe)
        return;
    pThe = this;
    // The saver must exist before a save, so the level's manager creates one if there is none.
    if (!GFOWSaver::pThe)
        GObject::Create(GFOWSaver::ClassId, HGOBJECT(0), nullptr);
    // Storage must exist before HandOut gives the locations pointers into it.
    BuildGrid();
    HandOut();
    Fill(UNSEEN);
    CTerrainDraw::pFOW = this;
    if (GSectionMgr::pThe)
        GSectionMgr::pThe->New(pPathFinderData);
}

GFOWManager::~GFOWManager()
{
    if (EditableEvaluation != 0)
        return;
    // Only the level's manager undoes the location links, the terrain link and the overlay; every
    // manager frees its own storage.
    if (pThe == this) {
        pThe = nullptr;
        DetachLocations();
        ReleaseOverlay();
    }
    zfree(pStorage);
    pStorage = pCells = nullptr;
}

int GFOWManager::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "VisibleRGB.Red", "float", VisibleRGB.x);
    AddEditable(cursor, "VisibleRGB.Green", "float", VisibleRGB.y);
    AddEditable(cursor, "VisibleRGB.Blue", "float", VisibleRGB.z);
    AddEditable(cursor, "UnvisitedRGB.Red", "float", UnvisitedRGB.x);
    AddEditable(cursor, "UnvisitedRGB.Green", "float", UnvisitedRGB.y);
    AddEditable(cursor, "UnvisitedRGB.Blue", "float", UnvisitedRGB.z);
    AddEditable(cursor, "VisitedRGB.Red", "float", VisitedRGB.x);
    AddEditable(cursor, "VisitedRGB.Green", "float", VisitedRGB.y);
    AddEditable(cursor, "VisitedRGB.Blue", "float", VisitedRGB.z);
    AddEditable(cursor, "EdgeRGB.Red", "float", EdgeRGB.x);
    AddEditable(cursor, "EdgeRGB.Green", "float", EdgeRGB.y);
    AddEditable(cursor, "EdgeRGB.Blue", "float", EdgeRGB.z);
    AddEditable(cursor, "VisibleMAP.Alpha", "float", VisibleMAP.w);
    AddEditable(cursor, "VisibleMAP.Red", "float", VisibleMAP.x);
    AddEditable(cursor, "VisibleMAP.Green", "float", VisibleMAP.y);
    AddEditable(cursor, "VisibleMAP.Blue", "float", VisibleMAP.z);
    AddEditable(cursor, "UnvisitedMAP.Alpha", "float", UnvisitedMAP.w);
    AddEditable(cursor, "UnvisitedMAP.Red", "float", UnvisitedMAP.x);
    AddEditable(cursor, "UnvisitedMAP.Green", "float", UnvisitedMAP.y);
    AddEditable(cursor, "UnvisitedMAP.Blue", "float", UnvisitedMAP.z);
    AddEditable(cursor, "VisitedMAP.Alpha", "float", VisitedMAP.w);
    AddEditable(cursor, "VisitedMAP.Red", "float", VisitedMAP.x);
    AddEditable(cursor, "VisitedMAP.Green", "float", VisitedMAP.y);
    AddEditable(cursor, "VisitedMAP.Blue", "float", VisitedMAP.z);
    AddEditable(cursor, "EdgeMAP.Alpha", "float", EdgeMAP.w);
    AddEditable(cursor, "EdgeMAP.Red", "float", EdgeMAP.x);
    AddEditable(cursor, "EdgeMAP.Green", "float", EdgeMAP.y);
    AddEditable(cursor, "EdgeMAP.Blue", "float", EdgeMAP.z);
    AddEditable(cursor, "pPathFinderData", "CEmbeddedFillData *", pPathFinderData);
    // Twenty-eight colour components plus the path-finder data.
    return count + 29;
}

// The grid covers the bounding rectangle of every location, with a guard ring of one cell.
void GFOWManager::BuildGrid()
{
    // The bounds start from the first location instead of from zero. With no locations the grid
    // has no rows and no columns.
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    bool any = false;
    // The location array ends at its first null entry or at MAX_LOCATIONS.
    for (int i = 0; i < GmvWorld::MAX_LOCATIONS && GmvWorld::LocationArray[i]; ++i) {
        const LocationEntry* l = GmvWorld::LocationArray[i];
        minX = any ? fminf(minX, l->MinX) : l->MinX;
        minY = any ? fminf(minY, l->MinY) : l->MinY;
        maxX = any ? fmaxf(maxX, l->MaxX) : l->MaxX;
        maxY = any ? fmaxf(maxY, l->MaxY) : l->MaxY;
        any = true;
    }
    fOriginX = minX;
    fOriginY = minY;
    // One column per whole unit of width, plus one. For example, minX 10.3 and maxX 14.9 give
    // floor(4.6) + 1 = 5 columns.
    iColumns = any ? static_cast<int>(floorf(maxX - minX)) + 1 : 0;
    iRows = any ? static_cast<int>(floorf(maxY - minY)) + 1 : 0;
    // One guard column on each side.
    iStride = iColumns + 2;
    pStorage = static_cast<float*>(zmalloc(sizeof(float) * GetStorageCount()));
    // Skips the top guard row and the left guard column, so pCells[r * iStride + c] is the cell at
    // row r, column c, and indices -1 and iColumns stay in storage.
    pCells = pStorage + iStride + 1;
    Fill(UNSEEN);
}

void GFOWManager::HandOut()
{
    for (int i = 0; i < GmvWorld::MAX_LOCATIONS && GmvWorld::LocationArray[i]; ++i) {
        LocationEntry* l = GmvWorld::LocationArray[i];
        // Each location gets the cell at its minimum corner and the row stride, and indexes its
        // own rectangle from there.
        float* corner = pCells + Row(l->MinY) * iStride + Column(l->MinX);
        GmvWorld::SetLocationFOWPtr(l, corner, iStride);
        if (const BorderExclude* excludes = GmvWorld::GetBorderExcludes(l))
            CarveBorder(l, excludes);
    }
}

void GFOWManager::DetachLocations()
{
    // The terrain link is cleared only if it still points at this manager.
    if (CTerrainDraw::pFOW == this)
        CTerrainDraw::pFOW = nullptr;
    for (int i = 0; i < GmvWorld::MAX_LOCATIONS && GmvWorld::LocationArray[i]; ++i)
        GmvWorld::SetLocationFOWPtr(GmvWorld::LocationArray[i], nullptr, 0);
}

void GFOWManager::Fill(float value)
{
    const int n = GetStorageCount();
    for (int i = 0; i < n; ++i)
        pStorage[i] = value;
}

// For example, with origin 10, x 12.7 goes through ToCell(2.7), which is lrint(2.2000001) = 2.
int GFOWManager::Column(float x) const { return ToCell(x - fOriginX); }
int GFOWManager::Row(float y) const { return ToCell(y - fOriginY); }

// Returns null without storage or outside the grid, so guard cells are never reached through a
// position.
float* GFOWManager::CellAt(const CVector& pos)
{
    if (!pStorage)
        return nullptr;
    const int c = Column(pos.x), r = Row(pos.y);
    if (c < 0 || c >= iColumns || r < 0 || r >= iRows)
        return nullptr;
    return pCells + r * iStride + c;
}

void GFOWManager::WriteFOW(CVector& pos, float& value)
{
    if (float* cell = CellAt(pos))
        *cell = value;
}

float GFOWManager::ReadFOW(CVector& pos)
{
    const float* cell = CellAt(pos);
    // Positions off the grid read as never seen.
    return cell ? *cell : UNSEEN;
}

// The whole storage, so that no row of the grid is left out.
void GFOWManager::ClearFOW(float& value)
{
    if (pStorage)
        Fill(value);
}

void GFOWManager::PlotFOW(float r, CVector& pos)
{
    // The test !(r >= 0) refuses negative radii and NaN.
    if (!pStorage || !(r >= 0.0f))
        return;
    BuildCircleTable();
    // Cells in the band between r and r + RIM get RIM_VALUE, and only where they are still
    // negative, so a rim never hides a visited or visible cell.
    const float R = r + RIM;
    // Cells inside radius r become visible for VISIBLE_TIME from now.
    const float until = CGameTimer::GameTime() + VISIBLE_TIME;
    // The +1 makes the end rows exclusive but still includes the last touched row. Clamping to
    // iRows keeps every row inside the grid.
    const int firstRow = Clamp(Row(pos.y - R), 0, iRows), endRow = Clamp(Row(pos.y + R) + 1, 0, iRows);
    const int firstInner = Clamp(Row(pos.y - r), 0, iRows), endInner = Clamp(Row(pos.y + r) + 1, 0, iRows);
    for (int j = firstRow; j < endRow; ++j) {
        // The distance is measured to the row's low edge, j + fOriginY, not to its middle.
        const float dy = fabsf(j + fOriginY - pos.y);
        const float outer = R * Circle(dy / R);
        const int c0 = Clamp(Column(pos.x - outer), 0, iColumns), c1 = Clamp(Column(pos.x + outer) + 1, 0, iColumns);
        // Rows outside the inner circle keep i0 = i1 = c1, so the whole span c0..c1 goes to the
        // rim loop.
        int i0 = c1, i1 = c1;
        if (j >= firstInner && j < endInner) {
            // For example, r 2 at x 5.5, with dy 0.5: Circle(0.25) is about 0.970, inner is 1.94,
            // i0 = Column(3.56) = 3 and i1 = Column(7.44) + 1 = 8, so cells 3 to 7 become visible.
            const float inner = r * Circle(dy / r);
            i0 = Clamp(Column(pos.x - inner), c0, c1);
            i1 = Clamp(Column(pos.x + inner) + 1, i0, c1);
        }
        float* row = pCells + j * iStride;
        for (int c = c0; c < i0; ++c)
            if (row[c] < 0.0f)
                row[c] = RIM_VALUE;
        for (int c = i0; c < i1; ++c)
            row[c] = until;
        for (int c = i1; c < c1; ++c)
            if (row[c] < 0.0f)
                row[c] = RIM_VALUE;
    }
}

// Radii below one count as one: the row index divides by the whole radius.
void GFOWManager::PlotFOWEx(float r, CVector& pos, float value, int mode)
{
    // Mode 0 overwrites each cell in the circle. Mode 1 only raises cells to value. Any other mode
    // does nothing.
    if (!pStorage || !(r >= 0.0f) || (mode != 0 && mode != 1))
        return;
    BuildCircleTable();
    // These ends are exclusive and have no +1.
    const int c0 = Clamp(Column(pos.x - r), 0, iColumns), c1 = Clamp(Column(pos.x + r), 0, iColumns);
    const int r0 = Clamp(Row(pos.y - r), 0, iRows), r1 = Clamp(Row(pos.y + r), 0, iRows);
    if (c0 >= c1 || r0 >= r1)
        return;
    const int cy = Row(pos.y);
    const int ri = ToCell(r) > 1 ? ToCell(r) : 1;
    for (int j = r0; j < r1; ++j) {
        // The row's distance from the centre row is scaled to 0..128 of the radius. For example, r
        // 4 gives ri = lrint(3.5000001) = 4, and a row two away reads entry 64, so half is about
        // 3.45. Rows ri or more away read entry 127, a width near zero.
        const int index = abs(j - cy) * 128 / ri;
        const float half = r * CircleTable[index > 127 ? 127 : index];
        const int a = Clamp(Column(pos.x - half), c0, c1), b = Clamp(Column(pos.x + half), a, c1);
        float* row = pCells + j * iStride;
        for (int c = a; c < b; ++c)
            if (mode == 0 || value > row[c])
                row[c] = value;
    }
}

bool GFOWManager::TintFOW(float fowMode, CVector4& colour, CVector* pos, CRender* render, float* rate)
{
    // Samples the object's position moved by its render's plotting offset. Without a render the
    // radius stays 0 and no ring is sampled.
    CVector p = pos ? *pos : CVector(0.0f, 0.0f, 0.0f);
    float R = 0.0f;
    if (render) {
        CVector offset(0.0f, 0.0f, 0.0f);
        R = render->GetPlottingRadius(&offset);
        p += offset;
    }
    float v = ReadFOW(p);
    const float now = CGameTimer::GameTime();
    // Each call moves a channel by twice the elapsed time, so going from 0 to 1 takes half a
    // second.
    const float step = 2.0f * (rate ? *rate : CGameTimer::FrameTime());
    // Only objects wider than RING_RADIUS, and not seen for more than RING_SEEN seconds yet,
    // sample their outline. The brightest sample wins.
    if (R > RING_RADIUS && v - now < RING_SEEN) {
        // Samples are at most RING_STEP apart. For example, R 12 gives floor(12.566 - 0.5) = 12,
        // so k runs 1 to 11 at 30-degree steps. R 4 gives 5, so four samples at 72 degrees.
        const int n = static_cast<int>(floorf(TWO_PI * R / fminf(R, RING_STEP) - 0.5f));
        const float theta = n > 0 ? TWO_PI / n : 0.0f;
        float angle = 0.0f;
        for (int k = 1; k < n; ++k) {
            angle += theta;
            CVector sample(p.x - R * sinf(angle), p.y + R * cosf(angle), p.z);
            const float s = ReadFOW(sample);
            if (s > v) {
                v = s;
                // A sample visible beyond RING_SEEN cannot be beaten in a way that matters, so the
                // ring stops early.
                if (s - now > RING_SEEN)
                    break;
            }
        }
    }
    CVector4 target;
    float alpha = 1.0f;
    bool shown = true;
    if (v < 0.0f) {
        target = UnvisitedRGB;
        // fowMode below 1 shows never-seen objects, and below 2 shows visited ones. Visible
        // objects always show.
        shown = fowMode < 1.0f;
    } else {
        // f is half the seconds left. Two or more seconds left gives the full visible colour. For
        // example, one second left gives f 0.5, halfway between the visited and visible colours.
        const float f = (v - now) * 0.5f;
        if (f <= 0.0f) {
            target = VisitedRGB;
            shown = fowMode < 2.0f;
        } else if (f >= 1.0f) {
            target = VisibleRGB;
        } else {
            target = CVector4(f * VisibleRGB.x + (1 - f) * VisitedRGB.x, f * VisibleRGB.y + (1 - f) * VisitedRGB.y,
                              f * VisibleRGB.z + (1 - f) * VisitedRGB.z, 1.0f);
        }
    }
    // A hidden object fades its alpha toward 0 at the same rate, while its colour still moves
    // toward the target.
    if (!shown)
        alpha = 0.0f;
    colour.x = Toward(colour.x, target.x, step);
    colour.y = Toward(colour.y, target.y, step);
    colour.z = Toward(colour.z, target.z, step);
    colour.w = Toward(colour.w, alpha, step);
    // Returns the target state, which can differ from the faded colour while it is still moving.
    return shown;
}

void GFOWManager::SetOverlayCorners(const CVector& corner1, const CVector& corner2)
{
    OverlayCorner1 = corner1;
    OverlayCorner2 = corner2;
}

void GFOWManager::GetFOWColours(CVector4& visible, CVector4& unvisited, CVector4& visited, CVector4& edge)
{
    visible = VisibleRGB;
    unvisited = UnvisitedRGB;
    visited = VisitedRGB;
    edge = EdgeRGB;
}

float GFOWManager::GetGameTime() { return CGameTimer::GameTime(); }

CDynamicTexture* GFOWManager::GetOverlayTexture() const { return TheOverlay.pTexture; }
int GFOWManager::GetOverlaySide() const { return TheOverlay.Side; }

void GFOWManager::GetOverlayExtents(int& width, int& height) const
{
    width = TheOverlay.Width;
    height = TheOverlay.Height;
}

// ---- saving ----

GFOWSaver::GFOWSaver()
{
    if (EditableEvaluation != 0)
        return;
    // The newest saver replaces an older one by destroying it.
    if (pThe)
        pThe->Destroy();
    pThe = this;
}

GFOWSaver::~GFOWSaver()
{
    if (pThe == this)
        pThe = nullptr;
}

// Every square of the storage, guard ring included, rounded up to whole words.
unsigned long GFOWSaver::WordCount()
{
    GFOWManager* fow = GFOWManager::pThe;
    // One bit per storage float. For example, 100 floats need (100 + 31) / 32 = 4 words. There are
    // no words without a manager or a grid.
    return fow && fow->HasGrid() ? (fow->GetStorageCount() + 31) / 32 : 0;
}

// The bits are built and written a word at a time, so any grid fits the stream.
void GFOWSaver::SaveEx(CLoadSaveBuffer& stream)
{
    const unsigned long words = WordCount();
    // The word count goes first so that LoadEx can compare grids or read past the bits.
    stream.Write(words);
    GFOWManager* fow = GFOWManager::pThe;
    const int n = words ? fow->GetStorageCount() : 0;
    const float* values = words ? fow->GetStorage() : nullptr;
    for (unsigned long k = 0; k < words; ++k) {
        unsigned long bits = 0;
        // A bit is set for any cell ever seen. Time stamps are not kept, and bits past the storage
        // in the last word stay 0.
        for (int i = 0; i < 32 && int(32 * k) + i < n; ++i)
            if (values[32 * k + i] >= 0.0f)
                bits |= 1ul << i;
        stream.Write(bits);
    }
}

// A save of another grid is read past: the level keeps its fresh grid.
void GFOWSaver::LoadEx(CLoadSaveBuffer& stream)
{
    unsigned long stored = 0;
    stream.Read(stored);
    const unsigned long words = WordCount();
    GFOWManager* fow = GFOWManager::pThe;
    // The words are trusted only when the count matches this grid and is not zero.
    const bool matches = stored == words && words > 0;
    const int n = matches ? fow->GetStorageCount() : 0;
    float* values = matches ? fow->GetStorage() : nullptr;
    // Stops at the first stream error. Otherwise every stored word is read, even if it is then
    // ignored.
    for (unsigned long k = 0; k < stored && !stream.ErrorStatus(); ++k) {
        unsigned long bits = 0;
        stream.Read(bits);
        if (!matches)
            continue;
        // A set bit writes 0.0, which is seen but already past for any positive game time, so the
        // cell shows as visited. A clear bit leaves the fresh cell as it is.
        for (int i = 0; i < 32 && int(32 * k) + i < n; ++i)
            if (bits & (1ul << i))
                values[32 * k + i] = 0.0f;
    }
}

// ---- the level without fog ----

GFOWManagerFaux::GFOWManagerFaux()
{
    // The base constructor ran first, so pThe == this only when that manager became the level's.
    // The grid is filled with a non-negative value, then the links are dropped and pThe is
    // cleared, leaving the level with no manager.
    if (EditableEvaluation != 0 || pThe != this)
        return;
    Fill(1.0f);
    pThe = nullptr;
    DetachLocations();
    SleepTime = SLEEP_FOREVER;
}

bool GFog::OnReceiveMessage(CMessage*) { return false; }
bool GFog::Process() { return false; }

// ---- the mini-map overlay ----

// The texture is refilled every call but made again only when the drawn extents change.
void GFOWManager::RenderFOW(CVector& corner1, CVector& corner2, const void* rotation)
{
    if (!pStorage || iColumns <= 0 || iRows <= 0)
        return;
    // One cells-to-map scale fits the grid inside both sides. For example, a 200 by 100 rectangle
    // over 50 by 40 cells gives s = min(4, 2.5) = 2.5, and a drawn size of 125 by 100.
    const float s = fminf((corner2.x - corner1.x) / iColumns, (corner2.y - corner1.y) / iRows);
    if (!(s > 0.0f))
        return;
    const float W = iColumns * s, H = iRows * s;
    // A rectangle wider than the largest texture is sampled more coarsely, not cut.
    const float biggest = fmaxf(W, H);
    const float texelScale = biggest > MAX_OVERLAY_SIDE ? s * MAX_OVERLAY_SIDE / biggest : s;
    // With the example above, and within the limit, the texture part is 125 by 100 texels, inside
    // a 128 square.
    const int tw = static_cast<int>(floorf(iColumns * texelScale)), th = static_cast<int>(floorf(iRows * texelScale));
    if (tw <= 0 || th <= 0)
        return;
    const unsigned short unvisited = Texel(UnvisitedMAP);
    if (!TheOverlay.pTexture || tw != TheOverlay.Width || th != TheOverlay.Height) {
        TheOverlay.Width = tw;
        TheOverlay.Height = th;
        const int most = tw > th ? tw : th;
        // The square only grows to the next size up from the larger extent, with 256 the largest.
        TheOverlay.Side = most <= 32 ? 32 : most <= 64 ? 64 : most <= 128 ? 128 : 256;
        if (!TheOverlay.pTexture)
            TheOverlay.pTexture = new CDynamicTexture;
        // On failure nothing is drawn this call.
        if (!TheOverlay.pTexture->Update(TheOverlay.Side, TheOverlay.Side, 16, 2, 0))
            return;
        // The whole square is painted as never seen, so the margin outside the grid part is never
        // left unset.
        FillOverlay(unvisited, unvisited, unvisited, TheOverlay.Side, TheOverlay.Side, 0);
    }
    // The step is cells per texel in 16.16. For example, texelScale 2.5 gives 26214, so texel 5
    // reads cell (5 * 26214) >> 16 = 1.
    FillOverlay(unvisited, Texel(VisitedMAP), Texel(VisibleMAP), tw, th, static_cast<int>(65536.0f / texelScale));
    // The quad is centred in the corner rectangle. The unused length of the longer side stays
    // empty.
    const float cx = (corner1.x + corner2.x) * 0.5f, cy = (corner1.y + corner2.y) * 0.5f;
    DrawOverlayQuad(cx - W * 0.5f, cy - H * 0.5f, cx + W * 0.5f, cy + H * 0.5f,
                    rotation ? static_cast<const float*>(rotation) + 4 : nullptr);
}

// step 0 fills with the unvisited colour; otherwise each texel samples its cell in 16.16.
void GFOWManager::FillOverlay(unsigned short unvisited, unsigned short visited, unsigned short visible, int width,
                              int height, int step)
{
    BYTE* bits = static_cast<BYTE*>(TheOverlay.pTexture->Lock());
    if (!bits)
        return;
    int w, h, depth, pitch;
    TheOverlay.pTexture->GetInfo(&w, &h, &depth, &pitch);
    const float now = CGameTimer::GameTime();
    for (int y = 0; y < height; ++y) {
        // Rows are pitch bytes apart, which can be more than width * 2.
        unsigned short* row = reinterpret_cast<unsigned short*>(bits + y * pitch);
        const float* cells = pCells + ((y * step) >> 16) * iStride;
        for (int x = 0; x < width; ++x) {
            if (step == 0) {
                row[x] = unvisited;
                continue;
            }
            const float v = cells[(x * step) >> 16];
            // Negative cells are never seen, cells later than now are visible, and the rest are
            // visited.
            row[x] = v < 0.0f ? unvisited : v > now ? visible : visited;
        }
    }
    TheOverlay.pTexture->Unlock();
}

void GFOWManager::DrawOverlayQuad(float x0, float y0, float x1, float y1, const float* rotation)
{
    // The record is built once, in zeroed zmalloc memory, and kept for later draws.
    if (!TheOverlay.pRecord) {
        TheOverlay.pRecord = static_cast<CRendTexture*>(zmalloc(sizeof(CRendTexture)));
        memset(static_cast<void*>(TheOverlay.pRecord), 0, sizeof(CRendTexture));
        new (TheOverlay.pRecord) CRendTexture();
    }
    // It is pointed at the current surface on every draw, because Update can replace that surface.
    TheOverlay.pRecord->pTexture = TheOverlay.pTexture->GetTexture();
    // Texture coordinates reach only the filled part. For example, 125 of 128 gives 0.977.
    const float u = float(TheOverlay.Width) / TheOverlay.Side, v = float(TheOverlay.Height) / TheOverlay.Side;
    const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, u, 0}, {x1, y1, u, v}, {x0, y1, 0, v}};
    PushMatrix();
    BeginPrimitives(0, 1, 0);
    SetPrimitiveStage(0, 0, 0x810, nullptr);
    SetPrimitivePriority(static_cast<int>(0x801E7FFF));
    SetPrimitiveStageFloat(0, 1.0f);
    SetPrimitiveTexture(0, TheOverlay.pRecord);
    StartPrimitive(0);
    SetPrimitiveNormal(CVector(0.0f, 0.0f, 1.0f));
    SetPrimitiveColor(CVector4(255.0f, 255.0f, 255.0f, 255.0f));
    for (const auto& corner : corners) {
        float x = corner[0], y = corner[1];
        // Each corner turns about the pivot by the given angle, with positive sine turning x
        // toward y.
        if (rotation) {
            const float sine = rotation[0], cosine = rotation[1], px = rotation[2], py = rotation[3];
            const float dx = x - px, dy = y - py;
            x = px + dx * cosine - dy * sine;
            y = py + dy * cosine + dx * sine;
        }
        const float uv[2] = {corner[2], corner[3]};
        SetPrimitiveTexCoord(0, uv);
        AddPrimitiveVertex(CVector(x, y, 0.0f));
    }
    EndPrimitive();
    EndPrimitives();
    PopMatrix();
}
