/*
 * Keeps a static table of terrain maps ("locations"), each drawn through its own CRender, and
 * answers point queries against them. AddLocation fills a zmalloc'd entry with the map's extent
 * and a copy of its grid layout. RemoveLocation frees an entry and closes the gap, so the table
 * stays packed from index 0 and every scan stops at the first null slot. Most queries take the
 * first location, in table order, whose extent holds the point, then find the cell by subtracting
 * the map origin and scaling by the inverse tile width. Terrain queries read cells through
 * CRendMap; the writers and the FOW calls only forward to the entry's map.
 */
#include "engine/world/GmvWorld.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <new>

#include "core/heap/ZHeap.h"
#include "core/output/ZOutput.h"
#include "engine/render/CRenderer.h"
#include "engine/world/GSectionMgr.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GmvWorld, 0x8000, PEER_NOT_ENGINE_WIDE)
IMPLEMENT_GOBJECT_FOR_PEERS(GMapUnlinkRender, 0x4808000, PEER_NOT_ACTS_ON_GAME)

LocationEntry* GmvWorld::LocationArray[GmvWorld::MAX_LOCATIONS];
float GmvWorld::TILEWIDTH;
float GmvWorld::VIEW_SCALE;
float GmvWorld::SCALE;
float GmvWorld::ONE_OVER_SCALE;
float GmvWorld::TILE2WORLD;
// World distance times WORLD2TILE gives a tile index in GetTileFromPosition and in the vector
// forms of PlotDecal and GetDecal, not the map's own ooTileWidth.
float GmvWorld::WORLD2TILE;
DWORD GmvWorld::TILESHIFT;
GmvWorld* GmvWorld::pThe;

namespace {

// Bit 3 of a cell's flags: the quad is split from corner (0,0) to (1,1).
const unsigned char BACKGROUND_FLIP_SPLIT = 0x08;
// Maps whose viewport word has none of these bits take no part in the blackness queries.
const unsigned long ANY_VIEWPORT = 0x7FFFFFFF;
// A render flag: never culled.
const unsigned long RENDER_NEVER_CULLED = 0x08;
// ReadTileData flag: copy BaseTile.
const unsigned long READ_BASE = 0x02;
// Bytes of one texture entry.
const int TEXTURE_RECORD = 12;

// The cell under (x, y) of a location's map; false outside its cell grid.
bool CellAt(const LocationEntry* entry, float x, float y, int& column, int& row)
{
    // Measured from the map's Origin, which AddLocation also copied into MinX and MinY. With
    // origin x 100 and ooTileWidth 0.25, x = 109 gives floorf(2.25) = 2; floorf rather than a cast
    // keeps x = 99 at -1, so it is rejected instead of being truncated to column 0.
    const BackgroundBatch& map = entry->pMap->Map;
    if (!map.pMapCells)
        return false;
    const float fx = floorf((x - map.Origin.x) * map.ooTileWidth);
    const float fy = floorf((y - map.Origin.y) * map.ooTileWidth);
    // Written negated so that a NaN coordinate, which fails every comparison, is also rejected.
    if (!(fx >= 0.0f && fx < map.MapWidth && fy >= 0.0f && fy < map.MapHeight))
        return false;
    column = static_cast<int>(fx);
    row = static_cast<int>(fy);
    return true;
}

bool HasCells(const LocationEntry* entry)
{
    const BasicCell* cells = entry->pMap->Map.pMapCells;
    // A pointer of all ones is treated like null: such a map has no cells to read or edit.
    return cells && reinterpret_cast<uintptr_t>(cells) != 0xFFFFFFFF;
}

// Pins value into 0..high: Clamp(-3, 63) is 0 and Clamp(70, 63) is 63.
int Clamp(int value, int high) { return value < 0 ? 0 : value > high ? high : value; }

// A cell's passability index, its flags' high four bits.
void SetUserValue(CRendMap* map, int column, int row, int index)
{
    map->EditCell(column, row, [index](BasicCell& cell) {
        // Keeps the low four bits, including the split bit, and replaces the high four. The cast
        // drops anything past eight bits, so index 17 is stored as 1.
        cell.Flags = static_cast<unsigned char>((cell.Flags & 0x0F) | (index << 4));
    });
}

// The height of the plane through a cell's triangle at fraction (u, v), in sixteenths.
float TriangleHeight(bool flipSplit, float u, float v, float h00, float h10, float h01, float h11)
{
    // The quad's two triangles share a diagonal: u = v when split flipped, u + v = 1 otherwise.
    // base is the corner opposite the diagonal, and a and b are the distances from it along each
    // axis.
    float base, first, second, a, b;
    if (flipSplit) {
        if (u > v) {
            base = h10, a = 1.0f - u, first = h00, b = v, second = h11;
        } else {
            base = h01, a = u, first = h11, b = 1.0f - v, second = h00;
        }
    } else if (v < 1.0f - u) {
        // Unflipped, at u = v = 0.25 this gives h00 + 0.25*(h10 - h00) + 0.25*(h01 - h00).
        base = h00, a = u, first = h10, b = v, second = h01;
    } else {
        base = h11, a = 1.0f - u, first = h01, b = 1.0f - v, second = h10;
    }
    // At the base corner a + b is 0; a NaN fraction also fails the test, and both return the base
    // height.
    if (!(a + b > 0.0f))
        return base;
    return base + a * (first - base) + b * (second - base);
}

} // namespace

GmvWorld::GmvWorld()
{
    // A world built only for editing leaves the shared table and pThe alone.
    if (EditableEvaluation)
        return;
    // The table is static, so it is emptied here in case a previous world left entries.
    memset(LocationArray, 0, sizeof(LocationArray));
    LocationCount = 0;
    // HeightOver reads the shear from WorldShear, so the edited values are copied in once, at
    // construction.
    WorldShear.ShearCenterX = ShearCenterX;
    WorldShear.ShearCenterY = ShearCenterY;
    WorldShear.ShearSlopeX = ShearSlopeX;
    WorldShear.ShearSlopeY = ShearSlopeY;
    pThe = this;
}

GmvWorld::~GmvWorld()
{
    if (EditableEvaluation)
        return;
    // Entries came from zmalloc with a placement-new CRender, so the destructor is called by hand
    // before the memory is freed.
    for (int i = LocationCount - 1; i >= 0; --i) {
        LocationArray[i]->Render.~CRender();
        zfree(LocationArray[i]);
        LocationArray[i] = nullptr;
    }
    LocationCount = 0;
    if (GSectionMgr::pThe)
        GSectionMgr::pThe->Delete();
    // A newer world may already have replaced pThe; only the world it names clears it.
    if (pThe == this)
        pThe = nullptr;
}

int GmvWorld::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GPosRot::SpecifyEditable(cursor);
    AddEditable(cursor, "Viewport", "int", Viewport);
    AddEditable(cursor, "PathTime", "float", PathTime);
    AddEditable(cursor, "ShearCenterX", "float", ShearCenterX);
    AddEditable(cursor, "ShearCenterY", "float", ShearCenterY);
    AddEditable(cursor, "ShearSlopeX", "float", ShearSlopeX);
    AddEditable(cursor, "ShearSlopeY", "float", ShearSlopeY);
    // The base class's count plus the six fields added here.
    return count + 6;
}

int GmvWorld::GetMapSize(RECT& rect, int index)
{
    if (index < 0 || index >= MAX_LOCATIONS || !LocationArray[index])
        return 0;
    const LocationEntry* entry = LocationArray[index];
    entry->pMap->GetBoundingBox(rect, 0);
    // The box is relative to the map; shifting it by MinX and MinY, truncated toward zero, places
    // it in world space.
    const LONG dx = static_cast<LONG>(entry->MinX), dy = static_cast<LONG>(entry->MinY);
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
    return 1;
}

bool GmvWorld::OnMap(CVector&) { return true; }

const CVector& GmvWorld::World2Screen(const CVector&) { return NullVector; }

const CVector& GmvWorld::World2Screen(const CVector&, float&) { return NullVector; }

const CVector& GmvWorld::Screen2World(const CVector&, CVector&) { return NullVector; }

float GmvWorld::World2ScreenZ(const CVector&, float&) { return 0.0f; }

void GmvWorld::RegisterLocation(CRendMap* map, bool add)
{
    // Ignores a null map and does nothing while no world exists.
    if (pThe && map)
        pThe->Register(map, add);
}

void GmvWorld::Register(CRendMap* map, bool add)
{
    if (add)
        AddLocation(map);
    else
        RemoveLocation(map);
}

void GmvWorld::AddLocation(CRendMap* map)
{
    if (LocationCount >= MAX_LOCATIONS)
        vbail("Too many locations");
    // The memory is zeroed before CRender is constructed in place, so every field not set below
    // starts at 0.
    LocationEntry* entry = static_cast<LocationEntry*>(zmalloc(sizeof(LocationEntry)));
    memset(static_cast<void*>(entry), 0, sizeof(LocationEntry));
    new (&entry->Render) CRender();
    // The slot is filled now, but LocationCount grows only at the end of this method.
    LocationArray[LocationCount] = entry;
    const BackgroundBatch& m = map->Map;
    entry->pMap = map;
    entry->MinX = m.Origin.x;
    entry->MinY = m.Origin.y;
    entry->MinZ = m.Origin.z;
    entry->Render.Attach(map, 0);
    // The render's position is read from MinX, MinY and MinZ as one CVector, so those three floats
    // must stay adjacent and in that order.
    entry->Render.Attach(reinterpret_cast<const CVector*>(&entry->MinX), nullptr, nullptr, nullptr);
    entry->Render.SetPriority(0);
    // Only the low five bits of Viewport are used, giving 0..31.
    entry->Render.SetViewport(static_cast<short>(Viewport & 0x1F));
    entry->Render.SetFlags(RENDER_NEVER_CULLED, RENDER_NEVER_CULLED);
    RECT box;
    map->GetBoundingBox(box, 0);
    // With origin x 100 and a box right edge of 256, MaxX is 356.
    entry->MaxX = box.right + entry->MinX;
    entry->MaxY = box.bottom + entry->MinY;
    // MinZ took the origin's z above; from here it holds the map's lowest height, which
    // ValidLocationZ and GetLocationPos read.
    entry->MinZ = m.MinZheight;
    entry->MaxZ = m.MaxZheight;
    entry->Render.Link();
    entry->pMapData = &map->Map.Origin;
    // Points at the first cell's DecalIndex, or is null for a map without cells; GetLocationInfo
    // hands it out.
    entry->pDecals = m.pMapCells ? &m.pMapCells->DecalIndex : nullptr;
    entry->Width = m.MapWidth;
    entry->Height = m.MapHeight;
    entry->TileWidth = m.TileWidth;
    entry->CellStride = m.CellSize;
    entry->RowPitch = static_cast<int>(m.MapRowSize);
    ++LocationCount;
}

void GmvWorld::RemoveLocation(CRendMap* map)
{
    for (int i = 0; i < LocationCount; ++i) {
        if (LocationArray[i]->pMap != map)
            continue;
        LocationArray[i]->Render.~CRender();
        zfree(LocationArray[i]);
        // Later entries move down one slot in order. Removing index 0 of three moves 1 and 2 to 0
        // and 1 and nulls slot 2. An unknown map changes nothing.
        for (int j = i; j + 1 < LocationCount; ++j)
            LocationArray[j] = LocationArray[j + 1];
        LocationArray[--LocationCount] = nullptr;
        return;
    }
}

LocationEntry* GmvWorld::GetNearestLocation(const CVector& p, LocationEntry* skip)
{
    // Where extents overlap, the location registered earlier wins.
    for (int i = 0; i < MAX_LOCATIONS && LocationArray[i]; ++i)
        if (LocationArray[i] != skip && InExtent(LocationArray[i], p.x, p.y))
            return LocationArray[i];
    return nullptr;
}

// -1 also for an empty table: 0 would name a location that does not exist.
int GmvWorld::GetLocationNumber(CVector p)
{
    for (int i = 0; i < MAX_LOCATIONS && LocationArray[i]; ++i)
        if (InExtent(LocationArray[i], p.x, p.y))
            return i;
    return -1;
}

bool GmvWorld::ValidLocationPosition(CVector p) { return GetNearestLocation(p, nullptr) != nullptr; }

// Both point forms test x and y only; z is never compared.
bool GmvWorld::ValidLocationPositionXY(CVector p) { return GetNearestLocation(p, nullptr) != nullptr; }

bool GmvWorld::ValidLocationPosition(const LocationEntry* entry, CVector p)
{
    return entry && InExtent(entry, p.x, p.y);
}

bool GmvWorld::ValidLocationPositionXY(const LocationEntry* entry, CVector p)
{
    return entry && InExtent(entry, p.x, p.y);
}

bool GmvWorld::ValidLocationZ(const LocationEntry* entry, float z, float tolerance)
{
    // A null entry is never valid; z may lie up to tolerance outside MinZ..MaxZ.
    return entry && entry->MinZ - tolerance <= z && z <= entry->MaxZ + tolerance;
}

bool GmvWorld::IsLocationValid(const LocationEntry* entry, const CVector& p, short viewport)
{
    // Unlike InExtent, these comparisons are strict, so points on the edges are rejected; the
    // viewport must also equal the world's.
    return entry && pThe && viewport == static_cast<short>(pThe->Viewport) && entry->MinX < p.x && p.x < entry->MaxX &&
           entry->MinY < p.y && p.y < entry->MaxY;
}

CVector GmvWorld::GetLocationPos(const LocationEntry* entry)
{
    return entry ? CVector(entry->MinX, entry->MinY, entry->MinZ) : NullVector;
}

CRender* GmvWorld::GetLocationRender(CVector p)
{
    LocationEntry* entry = GetNearestLocation(p, nullptr);
    // A point outside every location still gets the first location's render; null comes only from
    // an empty table.
    if (!entry)
        entry = LocationArray[0];
    return entry ? &entry->Render : nullptr;
}

CRender* GmvWorld::GetLocationRender(int index)
{
    if (index < 0 || index >= MAX_LOCATIONS || !LocationArray[index])
        return nullptr;
    return &LocationArray[index]->Render;
}

DWORD GmvWorld::GetCameraMask(const LocationEntry* entry) { return entry ? entry->pMap->Map.CameraMask : 0; }

short GmvWorld::GetViewport(const LocationEntry* entry)
{
    // The entry is only tested for null; the answer is always the world's viewport.
    return entry && pThe ? static_cast<short>(pThe->Viewport) : 0;
}

// The location holding p, else the one whose edge is nearest.
LocationEntry* GmvWorld::ClosestLocation(const CVector& p)
{
    LocationEntry* entry = GetNearestLocation(p, nullptr);
    if (entry)
        return entry;
    float best = FLT_MAX;
    for (int i = 0; i < MAX_LOCATIONS && LocationArray[i]; ++i) {
        const LocationEntry* l = LocationArray[i];
        // d is the least of four gaps, each measured along one axis to an edge line. p.x = 50 with
        // MinX 100 and MaxX 200 gives 50 from the x edges.
        const float d =
            fminf(fminf(fabsf(p.x - l->MinX), fabsf(p.x - l->MaxX)), fminf(fabsf(p.y - l->MinY), fabsf(p.y - l->MaxY)));
        // !entry makes the first location the starting pick, even when its d is NaN.
        if (!entry || d < best) {
            best = d;
            entry = LocationArray[i];
        }
    }
    return entry;
}

bool GmvWorld::ViewportMatches(short viewport) { return pThe && viewport == static_cast<short>(pThe->Viewport); }

// The terrain height of one location's map at p, shear included.
float GmvWorld::HeightOver(const LocationEntry* entry, const CVector& p)
{
    CRendMap* map = entry->pMap;
    const BackgroundBatch& m = map->Map;
    const float fx = (p.x - m.Origin.x) * m.ooTileWidth;
    const float fy = (p.y - m.Origin.y) * m.ooTileWidth;
    // Inside the extent fx is not negative. With origin 0, ooTileWidth 0.25 and x = 10, fx is 2.5,
    // so the column is 2 and u is 0.5.
    int column = static_cast<int>(fx), row = static_cast<int>(fy);
    float u = fx - column, v = fy - row;
    // The column is kept at most MapWidth - 2 so that column + 1 exists. Past the last cell, u = 1
    // gives the edge height.
    if (column < 0)
        column = 0, u = 0.0f;
    else if (column > m.MapWidth - 2)
        column = m.MapWidth - 2, u = 1.0f;
    if (row < 0)
        row = 0, v = 0.0f;
    else if (row > m.MapHeight - 2)
        row = m.MapHeight - 2, v = 1.0f;
    const BasicCell& c00 = map->Cell(column, row);
    const float h =
        TriangleHeight((c00.Flags & BACKGROUND_FLIP_SPLIT) != 0, u, v, c00.Height, map->Cell(column + 1, row).Height,
                       map->Cell(column, row + 1).Height, map->Cell(column + 1, row + 1).Height);
    // Cell heights are in sixteenths, hence 0.0625. The shear adds a tilted plane: a slope of 0.1
    // at 10 units from its centre adds 1.
    return (p.x - WorldShear.ShearCenterX) * WorldShear.ShearSlopeX + h * 0.0625f +
           (p.y - WorldShear.ShearCenterY) * WorldShear.ShearSlopeY;
}

float GmvWorld::GetHeight(short viewport, CVector& p)
{
    float best = -FLT_MAX;
    if (!LocationArray[0])
        return 0.0f;
    for (int i = 0; i < MAX_LOCATIONS && LocationArray[i]; ++i) {
        const LocationEntry* entry = LocationArray[i];
        // ViewportMatches compares with the world's viewport, not the entry's, so every location
        // passes or every location fails.
        if (!ViewportMatches(viewport) || !InExtent(entry, p.x, p.y) || !HasCells(entry))
            continue;
        best = fmaxf(best, HeightOver(entry, p));
    }
    // The highest height among the matching locations, or 0 when none holds p.
    return best > -FLT_MAX ? best : 0.0f;
}

float GmvWorld::GetSlope(const CVector& p)
{
    CVector normal;
    CRenderer::GetHeightData(p, normal);
    // acosf of the normal's z is the angle from vertical in radians (0 on flat ground), when the
    // normal is of unit length.
    return acosf(normal.z);
}

float GmvWorld::FindIntersection(short viewport, const CVector& from, const CVector& to, int* cellOut,
                                 LocationEntry** hitOut)
{
    if (!LocationArray[0])
        return -1.0f;
    // 2 stands for "no hit": only a t from 0 up to below 2 can be kept. hitOut is written only
    // when a closer hit is found.
    float best = 2.0f;
    for (int i = 0; i < MAX_LOCATIONS && LocationArray[i]; ++i) {
        if (!ViewportMatches(viewport))
            continue;
        const float t = LocationArray[i]->pMap->FindIntersection(from, to, cellOut);
        if (t >= 0.0f && t < best) {
            best = t;
            if (hitOut)
                *hitOut = LocationArray[i];
        }
    }
    return best < 2.0f ? best : -1.0f;
}

int GmvWorld::GetPassibilityIndex(const LocationEntry* entry, float x, float y)
{
    int column, row;
    if (!entry || !HasCells(entry) || !CellAt(entry, x, y, column, row))
        return OUTSIDE_GRID_PASSABILITY;
    // The high four bits give an index from 0 to 15.
    return entry->pMap->Cell(column, row).Flags >> 4;
}

void GmvWorld::SetPassibilityIndex(int index, LocationEntry* entry, float x, float y)
{
    int column, row;
    if (!entry || !HasCells(entry) || !CellAt(entry, x, y, column, row))
        return;
    SetUserValue(entry->pMap, column, row, index);
}

void GmvWorld::SetPassibilityIndex(int index, float radius, const CVector& p)
{
    LocationEntry* entry = nullptr;
    for (int i = 0; i < MAX_LOCATIONS && LocationArray[i] && !entry; ++i)
        if ((LocationArray[i]->pMap->Map.ViewportData & ANY_VIEWPORT) && InExtent(LocationArray[i], p.x, p.y))
            entry = LocationArray[i];
    if (!entry || !HasCells(entry))
        return;
    const BackgroundBatch& m = entry->pMap->Map;
    // With TileWidth 4 and radius 2, n is 9, and a square of 18 by 18 = 324 cells is written.
    const int n = static_cast<int>(m.TileWidth * radius) + 1;
    auto start = [n](float f) {
        const float first = f - static_cast<float>(n);
        const float whole = floorf(first);
        // Rounds f - n half up. For f = 5.3, first is -3.7 and whole is -4; the fraction 0.3 keeps
        // the start at -4.
        return static_cast<int>(whole) + (first - whole >= 0.5f ? 1 : 0);
    };
    const int startColumn = start((p.x - m.Origin.x) * m.ooTileWidth);
    const int startRow = start((p.y - m.Origin.y) * m.ooTileWidth);
    for (int j = 0; j < 4 * n * n; ++j) {
        // j walks the square row by row, 2n columns to a row.
        const int column = startColumn + j % (2 * n), row = startRow + j / (2 * n);
        // Cells outside the grid are skipped, so a square over the edge writes only its inside
        // part.
        if (column < 0 || column >= m.MapWidth || row < 0 || row >= m.MapHeight)
            continue;
        SetUserValue(entry->pMap, column, row, index);
    }
}

bool GmvWorld::IsBlackness(const CVector& p)
{
    for (int i = 0; i < MAX_LOCATIONS && LocationArray[i]; ++i) {
        const LocationEntry* entry = LocationArray[i];
        if ((entry->pMap->Map.ViewportData & ANY_VIEWPORT) && InExtent(entry, p.x, p.y))
            return GetPassibilityIndex(entry, p.x, p.y) >= 14;
    }
    return true;
}

void GmvWorld::GetTileFromPosition(const LocationEntry* entry, const CVector& p, int& column, int& row)
{
    // Truncates toward zero, without checking against the grid.
    column = static_cast<int>((p.x - entry->MinX) * WORLD2TILE);
    row = static_cast<int>((p.y - entry->MinY) * WORLD2TILE);
}

bool GmvWorld::HasHoleAtPosition(LocationEntry* entry, const CVector& p)
{
    if (!entry)
        return false;
    int column, row;
    GetTileFromPosition(entry, p, column, row);
    MapWritePos runs[2] = {{0, 0, 1}, {0, 0, 0}};
    MapWriteCell cell = {};
    entry->pMap->ReadTileData(column, row, runs, &cell, READ_BASE);
    // The cell starts zeroed, so if ReadTileData leaves it untouched, the point also reads as a
    // hole.
    return cell.BaseTile == 0;
}

bool GmvWorld::ValidLocationPositionEx(LocationEntry* entry, const CVector& p)
{
    return ValidLocationPosition(entry, p) && !HasHoleAtPosition(entry, p);
}

CRendTexture* GmvWorld::GetLocationTexture(CVector p, LocationEntry* entry)
{
    int column, row;
    if (!entry || !HasCells(entry) || !CellAt(entry, p.x, p.y, column, row))
        return nullptr;
    const BasicCell& cell = entry->pMap->Cell(column, row);
    // The top tile wins when it is set. Its low twelve bits index the texture records: tile 0x1005
    // gives record 5, 60 bytes in.
    const unsigned long tile = cell.TopTile ? cell.TopTile : cell.BaseTile;
    BYTE* textures = reinterpret_cast<BYTE*>(entry->pMap->Map.pTextures);
    return reinterpret_cast<CRendTexture*>(textures + (tile & 0xFFF) * TEXTURE_RECORD);
}

BYTE GmvWorld::GetDecalIndex(CCRC32 name, LocationEntry* entry)
{
    return entry ? static_cast<BYTE>(entry->pMap->GetDecalIndex(name)) : 0;
}

// The cell under p is counted from the location's origin, as every other cell query counts.
void GmvWorld::PlotDecal(CVector& p, BYTE decal, LocationEntry* entry)
{
    if (!entry)
        return;
    // The integer overload takes the row first, so y is passed before x.
    PlotDecal(static_cast<int>((p.y - entry->MinY) * WORLD2TILE), static_cast<int>((p.x - entry->MinX) * WORLD2TILE),
              decal, entry);
}

BYTE GmvWorld::GetDecal(const CVector& p, LocationEntry* entry)
{
    if (!entry)
        return 0;
    return GetDecal(static_cast<int>((p.y - entry->MinY) * WORLD2TILE),
                    static_cast<int>((p.x - entry->MinX) * WORLD2TILE), entry);
}

void GmvWorld::PlotDecal(int row, int column, BYTE decal, LocationEntry* entry)
{
    if (!entry || !HasCells(entry))
        return;
    const BackgroundBatch& m = entry->pMap->Map;
    // Coordinates are clamped to the grid, so a point off the grid writes its nearest edge cell
    // instead of nothing.
    entry->pMap->EditCell(Clamp(column, m.MapWidth - 1), Clamp(row, m.MapHeight - 1),
                          [decal](BasicCell& cell) { cell.DecalIndex = decal; });
}

BYTE GmvWorld::GetDecal(int row, int column, LocationEntry* entry)
{
    if (!entry || !HasCells(entry))
        return 0;
    const BackgroundBatch& m = entry->pMap->Map;
    // Clamped as PlotDecal clamps, so reads and writes agree on the same cell.
    return entry->pMap->Cell(Clamp(column, m.MapWidth - 1), Clamp(row, m.MapHeight - 1)).DecalIndex;
}

bool GmvWorld::WriteFOWData(LocationEntry* entry, int column, int row, MapWritePos* runs, float value)
{
    if (!entry)
        return false;
    // The writers below fail only for a null entry; otherwise they return true without looking at
    // what the map did.
    entry->pMap->WriteFOWData(column, row, runs, value);
    return true;
}

bool GmvWorld::WriteDecalData(LocationEntry* entry, int column, int row, MapWritePos* runs, BYTE* data, DWORD size)
{
    if (!entry)
        return false;
    entry->pMap->WriteDecalData(column, row, runs, data, size);
    return true;
}

bool GmvWorld::WriteTileData(LocationEntry* entry, int column, int row, short layer, MapWritePos* runs,
                             MapWriteCell* cells, DWORD flags)
{
    if (!entry)
        return false;
    entry->pMap->WriteTileData(column, row, layer, runs, cells, flags);
    return true;
}

void GmvWorld::WriteTileHeight(LocationEntry* entry, int column, int row, short height)
{
    if (entry)
        entry->pMap->WriteTileHeight(column, row, height);
}

bool GmvWorld::ReadTileData(LocationEntry* entry, int column, int row, MapWritePos* runs, MapWriteCell* cells,
                            DWORD flags)
{
    if (!entry)
        return false;
    entry->pMap->ReadTileData(column, row, runs, cells, flags);
    return true;
}

bool GmvWorld::SetLocationFOWPtr(LocationEntry* entry, float* grid, int size)
{
    if (!entry)
        return false;
    entry->pMap->SetFOWPtr(grid, size);
    return true;
}

float* GmvWorld::GetLocationFOWPtr(LocationEntry* entry, int& size)
{
    // size is cleared first, so a null entry yields 0 and a null pointer.
    size = 0;
    return entry ? entry->pMap->GetFOWPtr(size) : nullptr;
}

int GmvWorld::GetLocationInfo(LocationEntry* entry, MapInfo& info)
{
    if (!entry)
        return 0;
    // These values were cached by AddLocation; they are not read from the map again.
    info.pOrigin = entry->pMapData;
    info.pDecals = entry->pDecals;
    info.MapWidth = entry->Width;
    info.MapHeight = entry->Height;
    info.TileWidth = entry->TileWidth;
    info.CellSize = entry->CellStride;
    info.MapRowSize = static_cast<unsigned long>(entry->RowPitch);
    return 1;
}

BorderExclude* GmvWorld::GetBorderExcludes(LocationEntry* entry)
{
    return entry ? entry->pMap->GetBorderExcludes() : nullptr;
}

GMapUnlinkRender::GMapUnlinkRender()
{
    if (EditableEvaluation)
        return;
    // Without a world nothing is unlinked. The entries are walked from the last one down.
    const int count = GmvWorld::pThe ? GmvWorld::pThe->GetLocationCount() : 0;
    for (int i = count - 1; i >= 0; --i)
        GmvWorld::LocationArray[i]->Render.Unlink();
    SleepTime = SLEEP_FOREVER;
}
