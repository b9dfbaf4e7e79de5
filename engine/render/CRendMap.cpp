/*
 * Holds a terrain grid read from a file record and keeps it consistent. The word layouts tell the
 * loader which words are pointers and how long each list is. The constructor checks sizes, and for
 * a map inside a loaded file it also checks every pointer and tile, before it builds normals and
 * the height grid. A refused map is shrunk to zero size, so no later loop reaches a cell. Cells
 * are the vertices of a grid of quads, each split along one of two diagonals, and the normal
 * building and the ray tests both follow that choice. Editing calls write cells through run lists
 * and then update the height range and the normals around the written cells.
 */
#include "engine/render/CRendMap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "core/names/CCRC32.h"
#include "engine/devices/GStartPosition.h"
#include "engine/render/CRendBaseMesh.h"
#include "engine/render/CRendTexture.h"
#include "engine/render/CRender.h"
#include "engine/render/TerrainDraw.h"
#include "engine/world/GmvWorld.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/ZelRecordWords.h"
#include "engine/render/CRendMesh.h"
#include "engine/render/Material.h"

// These records are used in place from the file's bytes, so each class must have exactly its
// header's size.
static_assert(sizeof(CRendMap) == sizeof(rhu::CRendMap), "CRendMap differs from the record header");
static_assert(sizeof(BackgroundBatch) == sizeof(rhu::BackgroundBatch), "BackgroundBatch differs");
static_assert(sizeof(BasicCell) == sizeof(rhu::BasicCell), "BasicCell differs from the record header");
static_assert(sizeof(DecalData) == sizeof(rhu::DecalData), "DecalData differs from the record header");
static_assert(sizeof(BorderExclude) == sizeof(rhu::BorderExclude), "BorderExclude differs");
static_assert(sizeof(MapWritePos) == sizeof(rhu::MapWritePos), "MapWritePos differs from the record header");
static_assert(sizeof(MapWriteCell) == sizeof(rhu::MapWriteCell), "MapWriteCell differs from the record header");
static_assert(sizeof(CRendMap::DecalEntry) == sizeof(rhu::DecalEntry), "DecalEntry differs");

ZEL_REGISTER_RECORD(CRendMap);

namespace {

// A map's material lists hold sets of 16 materials, up to its default set at least.
// The materials of a list of sets of 16, up to its default set at least.
template <auto Count, auto Default> uint64_t MaterialSets(const void* map)
{
    const BackgroundBatch& m = *static_cast<const BackgroundBatch*>(map);
    // For example, 2 lists with default list 3 give 16 * max(2, 4) = 64 materials, so the default
    // set is always covered.
    return 16ull * std::max<unsigned long>(m.*Count, m.*Default + 1ul);
}

ZelWords::Target MaterialList(uint64_t (*count)(const void* map))
{
    return ZelWords::DataOf(sizeof(Material)).CountedBy(count).Of(MaterialWords);
}

// The cells, the material sets, the first texture of the tile set and of the decal tile set
// (each tile is asked as the texture record its number names, CheckTiles), the decals, the
// border list and the decal hash table, whose lists and buckets end where their values say.
const ZelWords::Layout kBatchWords{
    "BackgroundBatch",
    sizeof(BackgroundBatch),
    {ZEL_WORD(BackgroundBatch, pMapCells, ZelWords::DataOf(1).CountedBy([](const void* map) -> uint64_t {
         const BackgroundBatch& m = *static_cast<const BackgroundBatch*>(map);
         // The cell bytes are width times height times the cell size. For example, a 64 by 64 map
         // of 16-byte cells is 65536 bytes.
         return uint64_t(m.MapWidth) * m.MapHeight * m.CellSize;
     })),
     ZEL_WORD(BackgroundBatch, pMaterialList,
              MaterialList(MaterialSets<&BackgroundBatch::NumMaterialLists, &BackgroundBatch::DefaultMaterialList>)),
     ZEL_WORD(BackgroundBatch, pTextures, ZelWords::RecordOf<CRendTexture>("CRendTexture")),
     ZEL_WORD(BackgroundBatch, pDecalMaterialList,
              MaterialList(
                  MaterialSets<&BackgroundBatch::NumDecalMaterialLists, &BackgroundBatch::DefaultDecalMaterialList>)),
     ZEL_WORD(BackgroundBatch, pDecalTextures, ZelWords::RecordOf<CRendTexture>("CRendTexture")),
     ZEL_WORD(BackgroundBatch, pDecals, ZelWords::DataOf(sizeof(DecalData))),
     ZEL_INLINE(BackgroundBatch, VBatch, ZelWords::DataOf(sizeof(rhu::VertexBatch)).Of(VertexBatchWords)),
     ZEL_WORD(BackgroundBatch, pBorderExcludeList, ZelWords::DataOf(sizeof(BorderExclude)))}};
// Each pointer in the hash table points at a bucket of DecalEntry records, and the bucket ends at
// an entry whose Crc is 0.
const ZelWords::Target kDecalBucket = ZelWords::DataOf(sizeof(CRendMap::DecalEntry));
const ZelWords::Layout kMapWords{
    "CRendMap",
    sizeof(CRendMap),
    {ZEL_INLINE(CRendMap, Map, ZelWords::DataOf(sizeof(BackgroundBatch)).Of(kBatchWords)),
     ZEL_WORD(CRendMap, ppDecalHashTable, ZelWords::PointersTo(kDecalBucket).CountedBy([](const void*) -> uint64_t {
         // The table always has DECAL_HASH_MASK + 1 buckets, one for each value of key &
         // DECAL_HASH_MASK.
         return rhu::DECAL_HASH_MASK + 1;
     }))}};

} // namespace
ZEL_RECORD_WORDS(CRendMap, kMapWords);

WorldShearValues WorldShear;

namespace {

// Only these flip and split bits can be changed by a tile write; WriteTileData also limits each
// source entry's FlagMask to them.
const unsigned char kSplitFlagMask =
    rhu::BACKGROUND_FLIP_UV_BASE | rhu::BACKGROUND_FLIP_UV_TOP | rhu::BACKGROUND_FLIP_SPLIT;

// A zero-byte span is always accepted. Otherwise the pointer must be non-null and its bytes must
// lie inside loaded file data.
bool Inside(const void* p, unsigned long bytes) { return bytes == 0 || (p && CZelFile::IsLoadedData(p, bytes)); }

// Upward unit normal of a triangle.
CVector TriangleNormal(const CVector& a, const CVector& b, const CVector& c)
{
    CVector n;
    n.Cross(b - a, c - a);
    // The sign is flipped so that the normal points up, whichever order the corners wind in, and
    // summed normals don't cancel out.
    if (n.z < 0.0f)
        n = -n;
    n.Normalize();
    return n;
}

// Moller-Trumbore: distance along dir (unit) from origin to the triangle, false on a miss.
bool RayTriangle(const CVector& origin, const CVector& dir, const CVector& v0, const CVector& v1, const CVector& v2,
                 float& t)
{
    const CVector e1 = v1 - v0, e2 = v2 - v0;
    CVector p;
    p.Cross(dir, e2);
    const double det = e1.Dot(p);
    // A determinant near zero means the ray runs parallel to the triangle's plane.
    if (std::fabs(det) < 1e-9)
        return false;
    const double inv = 1.0 / det;
    const CVector s = origin - v0;
    const double u = s.Dot(p) * inv;
    // u and v are barycentric coordinates; the hit lies inside the triangle only when both are at
    // least 0 and u + v is at most 1.
    if (u < 0.0 || u > 1.0)
        return false;
    CVector q;
    q.Cross(s, e1);
    const double v = dir.Dot(q) * inv;
    if (v < 0.0 || u + v > 1.0)
        return false;
    const double distance = e2.Dot(q) * inv;
    // Hits behind the origin are rejected. t is written only on a hit.
    if (distance < 0.0)
        return false;
    t = float(distance);
    return true;
}

// Clamps to the range of short. For example, 32000 + 1000 gives 32767.
short ClampHeight(long h) { return short(std::max<long>(SHRT_MIN, std::min<long>(SHRT_MAX, h))); }

} // namespace

CRendMap::CRendMap()
{
    pFOWBuffer = nullptr;
    iFOWStride = 0;
    // Whatever a file holds in the batch's lists is not a grid of this map's.
    ClearHeights(Map);
    if (!CheckRecord())
        return;
    // Every normal starts pointing straight up, and then the computed normals overwrite the
    // vertices that CalcNormals reaches.
    FillNormals();
    CalcNormals();
    MakeHeights(Map);
    // A zero mask is widened to all bits, so the map shows in every viewport and to every camera.
    if (Map.ViewportData == 0)
        Map.ViewportData = 0xFFFFFFFF;
    if (Map.CameraMask == 0)
        Map.CameraMask = 0xFFFFFFFF;
    // The map's origin is moved by the current start position before it is registered with the
    // world.
    if (GStartPosition::pCurrent)
        Map.Origin += GStartPosition::pCurrent->GetPos();
    GmvWorld::RegisterLocation(this, true);
}

CRendMap::~CRendMap()
{
    GmvWorld::RegisterLocation(this, false);
    FreeHeights(Map);
}

CRendMap::CRendMap(const CRendMap& other) : CRendResource()
{
    ClearHeights(Map);
    *this = other;
}

// A copy shares the cells and their height grid.
CRendMap& CRendMap::operator=(const CRendMap& other)
{
    // Without this check, FreeHeights would release the grid that ShareHeights was about to share.
    if (this == &other)
        return *this;
    FreeHeights(Map);
    pFOWBuffer = other.pFOWBuffer;
    iFOWStride = other.iFOWStride;
    Map = other.Map;
    ppDecalHashTable = other.ppDecalHashTable;
    ShareHeights(Map);
    return *this;
}

void CRendMap::Refuse(const char* what)
{
    const char* file = CZelFile::NameOf(this);
    std::printf("Terrain map %s%s%s: %s; it is not drawn\n", MeshLabel(this), file ? " in " : "", file ? file : "",
                what);
    // With the width and height at zero, every cell loop runs zero times, and GetBasicCell returns
    // null for any point because no column is below 0.
    Map.MapWidth = Map.MapHeight = 0;
    Map.MapRowSize = 0;
    Map.pMapCells = nullptr;
    Map.pBorderExcludeList = nullptr;
    ppDecalHashTable = nullptr;
}

// What a file gives is checked before anything is built from it. Sizes are checked for every
// map; where the map lies in a loaded file, every pointer it follows must stay inside that file
// and every tile must name one of the texture records of its tile set.
bool CRendMap::CheckRecord()
{
    char text[160];
    auto refuse = [this](const char* what) {
        Refuse(what);
        return false;
    };
    // The size limits come before any other check, so that no later check computes from a width or
    // height past the limits.
    if (Map.MapWidth > rhu::MAX_MAP_WIDTH || Map.MapHeight > rhu::MAX_MAP_HEIGHT) {
        std::snprintf(text, sizeof text, "its size %u by %u is past the limit of %lu", Map.MapWidth, Map.MapHeight,
                      rhu::MAX_MAP_WIDTH);
        return refuse(text);
    }
    if (Map.CellSize < sizeof(BasicCell)) {
        std::snprintf(text, sizeof text, "its cells of %u bytes are smaller than a cell record", Map.CellSize);
        return refuse(text);
    }
    // The row size must equal the width times the cell size. For example, 64 cells of 16 bytes
    // need a row size of 1024.
    if (Map.MapRowSize != static_cast<unsigned long>(Map.MapWidth) * Map.CellSize) {
        std::snprintf(text, sizeof text, "its row size %lu is not %u cells of %u bytes", Map.MapRowSize, Map.MapWidth,
                      Map.CellSize);
        return refuse(text);
    }
    if (Map.TileWidth == 0)
        return refuse("its tile width is 0");
    const unsigned long cellBytes = Map.MapRowSize * Map.MapHeight;
    if (cellBytes && !Map.pMapCells)
        return refuse("it has no cells");
    // A map outside loaded file data gets only the size checks; only a loaded record has its
    // pointers and tiles checked.
    if (!CZelFile::IsLoadedData(this, sizeof *this))
        return true;
    // The checks stop at the first failure, and each failing check has already called Refuse.
    return CheckTiles() && CheckDecals() && CheckLists();
}

bool CRendMap::CheckTiles()
{
    static const unsigned long textureKey = CCRC32::GetCRC("CRendTexture");
    unsigned highest = 0;
    bool any = false;
    // Only cells that start a quad are read, so the last row and column are skipped because their
    // tiles are never drawn.
    for (int r = 0; r + 1 < Map.MapHeight; ++r)
        for (int c = 0; c + 1 < Map.MapWidth; ++c) {
            const BasicCell& cell = Cell(c, r);
            for (unsigned long tile : {cell.BaseTile, cell.TopTile})
                if (tile) {
                    highest = std::max(highest, TileNumber(tile));
                    any = true;
                }
        }
    // A map with no nonzero tile needs no tile textures at all.
    if (!any)
        return true;
    // Every texture from 0 up to the highest tile must be a texture record. A gap anywhere below
    // the highest tile is refused as well.
    for (unsigned t = 0; t <= highest; ++t)
        if (!Map.pTextures || !CZelFile::IsTypedRecord(Map.pTextures + t, textureKey)) {
            char text[120];
            std::snprintf(text, sizeof text, "tile %u is past its tile set, which has %u textures", highest, t);
            Refuse(text);
            return false;
        }
    return true;
}

bool CRendMap::CheckDecals()
{
    static const unsigned long textureKey = CCRC32::GetCRC("CRendTexture");
    char text[120];
    for (int r = 0; r < Map.MapHeight; ++r)
        for (int c = 0; c < Map.MapWidth; ++c) {
            unsigned d = Cell(c, r).DecalIndex;
            // A decal's chain of successors stays inside the decal records too.
            for (int step = 0; d != 0 && step < 256; ++step) {
                const DecalData* decal = Map.pDecals ? Map.pDecals + (d - 1) : nullptr;
                if (!Inside(decal, sizeof(DecalData))) {
                    std::snprintf(text, sizeof text, "cell (%d, %d) names decal %u past its decal records", c, r, d);
                    Refuse(text);
                    return false;
                }
                if (!Map.pDecalTextures ||
                    !CZelFile::IsTypedRecord(Map.pDecalTextures + TileNumber(decal->DecalTile), textureKey)) {
                    std::snprintf(text, sizeof text, "decal %u names tile %u past its decal tile set", d,
                                  TileNumber(decal->DecalTile));
                    Refuse(text);
                    return false;
                }
                d = decal->NextDecal;
            }
        }
    return true;
}

// The map draws with its material sets; its border list and decal hash buckets end inside the
// file.
bool CRendMap::CheckLists()
{
    if (!Map.pMaterialList) {
        Refuse("it has no material sets");
        return false;
    }
    // The border list is walked until its terminating entry. Each entry must lie inside the file
    // and name a side no higher than BORDER_WEST.
    for (const BorderExclude* b = Map.pBorderExcludeList; b; ++b) {
        if (!Inside(b, sizeof *b) || b->Side > rhu::BORDER_WEST) {
            Refuse("its border exclusions are not ended inside its file");
            return false;
        }
        if (b->Side == rhu::BORDER_TERMINATE)
            break;
    }
    if (!ppDecalHashTable)
        return true;
    // A null bucket is skipped. Every other bucket must reach an entry with Crc 0 before it leaves
    // the file.
    for (unsigned long b = 0; b <= rhu::DECAL_HASH_MASK; ++b)
        for (const DecalEntry* e = ppDecalHashTable[b]; e; ++e) {
            if (!Inside(e, sizeof *e)) {
                Refuse("a decal hash bucket is not ended inside its file");
                return false;
            }
            if (e->Crc == 0)
                break;
        }
    return true;
}

// A null render draws with a null material list.
void CRendMap::Render(CRender* render) { CTerrainDraw::Draw(*this, render ? render->GetMaterialList() : nullptr); }

int CRendMap::GetSize(CVector& min, CVector& max)
{
    min = Map.Origin;
    // The extent is MapWidth tiles. For example, 64 cells with a tile width of 32 reach 2048 past
    // the origin.
    max = CVector(Map.Origin.x + float(Map.TileWidth) * Map.MapWidth,
                  Map.Origin.y + float(Map.TileWidth) * Map.MapHeight, Map.Origin.z);
    return 1;
}

void CRendMap::GetBoundingBox(RECT& box, int)
{
    // This box spans MapWidth - 1 tiles, the distance between the first and last vertex. For
    // example, 64 cells with a tile width of 32 give 2016.
    box = RECT{0, 0, LONG(Map.TileWidth) * (LONG(Map.MapWidth) - 1), LONG(Map.TileWidth) * (LONG(Map.MapHeight) - 1)};
}

void CRendMap::GetMapInfo(CRender*, MapInfo& info)
{
    info.pOrigin = &Map.Origin;
    // This points at the first cell's decal field, and callers step through the others by CellSize
    // and MapRowSize.
    info.pDecals = Map.pMapCells ? &Map.pMapCells->DecalIndex : nullptr;
    info.MapWidth = Map.MapWidth;
    info.MapHeight = Map.MapHeight;
    info.TileWidth = Map.TileWidth;
    info.CellSize = Map.CellSize;
    info.MapRowSize = Map.MapRowSize;
}

const BasicCell* CRendMap::GetBasicCell(float x, float y) const
{
    const float fc = (x - Map.Origin.x) * Map.ooTileWidth, fr = (y - Map.Origin.y) * Map.ooTileWidth;
    // Truncation toward zero would take the strip just left of (or below) the map as column 0.
    if (!(fc >= 0.0f) || !(fr >= 0.0f))
        return nullptr;
    const int c = int(fc), r = int(fr);
    if (c >= Map.MapWidth || r >= Map.MapHeight)
        return nullptr;
    return &Cell(c, r);
}

void CRendMap::FillNormals()
{
    for (int r = 0; r < Map.MapHeight; ++r)
        for (int c = 0; c < Map.MapWidth; ++c) {
            BasicCell& cell = MutableCell(c, r);
            // The top byte is the decal timer, which is kept. The normal becomes (0, 0, 127),
            // straight up.
            cell.VertNormal = (cell.VertNormal & 0xFF000000) | 127ul << 16;
            // Unless the map stores its own split flags, quads get a checkerboard of diagonals.
            // For example, cells (0, 1) and (1, 0) are split and (0, 0) is not.
            if (!(Map.Flags & rhu::BACKGROUND_BATCH_USE_SPLIT_FLAG) && ((r ^ c) & 1))
                cell.Flags |= rhu::BACKGROUND_FLIP_SPLIT;
        }
}

void CRendMap::CalcNormals() { CalcNormals(0, 0, Map.MapWidth - 1, Map.MapHeight - 1); }

void CRendMap::CalcNormals(int x0, int y0, int x1, int y1)
{
    // The end bounds are exclusive and capped below the last row and column. The last row and
    // column keep the normal that FillNormals gave them.
    const int cEnd = std::min(x1, Map.MapWidth - 1), rEnd = std::min(y1, Map.MapHeight - 1);
    auto corner = [this](int c, int r) { return CVector(float(c), float(r), Cell(c, r).Height / 16.0f); };
    for (int r = std::max(y0, 0); r < rEnd; ++r)
        for (int c = std::max(x0, 0); c < cEnd; ++c) {
            CVector sum(0, 0, 0);
            // The vertex sums the normals of the up to four quads around it, and within each quad
            // only the triangles that touch this corner.
            for (int qr = r - 1; qr <= r; ++qr)
                for (int qc = c - 1; qc <= c; ++qc) {
                    if (qc < 0 || qr < 0 || qc >= Map.MapWidth - 1 || qr >= Map.MapHeight - 1)
                        continue;
                    const CVector a = corner(qc, qr), b = corner(qc + 1, qr), cc = corner(qc, qr + 1),
                                  d = corner(qc + 1, qr + 1);
                    // Which corner of the quad the vertex is: 0 a, 1 b, 2 cc, 3 d.
                    const int at = (c - qc) + 2 * (r - qr);
                    if (Cell(qc, qr).Flags & rhu::BACKGROUND_FLIP_SPLIT) {
                        if (at != 2)
                            sum += TriangleNormal(a, b, d);
                        if (at != 1)
                            sum += TriangleNormal(a, d, cc);
                    } else {
                        if (at != 3)
                            sum += TriangleNormal(a, b, cc);
                        if (at != 0)
                            sum += TriangleNormal(b, d, cc);
                    }
                }
            const float length = sum.GetLength();
            // The sum is scaled to length 127 and each part is stored as a signed byte. A zero sum
            // is stored as zero.
            if (length > 0.0f)
                sum *= 127.0f / length;
            BasicCell& cell = MutableCell(c, r);
            cell.VertNormal = (cell.VertNormal & 0xFF000000) | (unsigned long)(unsigned char)(signed char)int(sum.x) |
                              (unsigned long)(unsigned char)(signed char)int(sum.y) << 8 |
                              (unsigned long)(unsigned char)(signed char)int(sum.z) << 16;
        }
}

int CRendMap::GetDecalIndex(unsigned long key)
{
    if (!ppDecalHashTable)
        return 0;
    // Each bucket is scanned until an entry with Crc 0. A match returns its index plus 1, so 0
    // means not found.
    for (const DecalEntry* e = ppDecalHashTable[key & rhu::DECAL_HASH_MASK]; e && e->Crc; ++e)
        if (e->Crc == key)
            return int(e->Index) + 1;
    return 0;
}

void CRendMap::UpdateDecals()
{
    for (int r = 0; r < Map.MapHeight; ++r)
        for (int c = 0; c < Map.MapWidth; ++c) {
            BasicCell& cell = MutableCell(c, r);
            if (cell.DecalIndex == 0 || !Map.pDecals)
                continue;
            // The top byte counts down each call. When it reaches 0, the cell moves to the next
            // decal in its chain and reloads the timer from that decal's Time. A byte of 0 wraps
            // to 255 and keeps counting.
            const unsigned long timer = ((cell.VertNormal >> 24) - 1) & 0xFF;
            cell.VertNormal = (cell.VertNormal & 0x00FFFFFF) | timer << 24;
            if (timer != 0)
                continue;
            const DecalData& decal = Map.pDecals[cell.DecalIndex - 1];
            cell.DecalIndex = decal.NextDecal;
            cell.VertNormal = (cell.VertNormal & 0x00FFFFFF) | (unsigned long)decal.Time << 24;
        }
}

// Runs every clipped cell of a run list: visit(column, row, source entry). Entries of cells off
// the map are consumed and skipped, so a per-cell source stays in step with the runs.
template <class Visit> void CRendMap::ForRuns(int x, int y, const MapWritePos* runs, Visit visit)
{
    long entry = 0;
    for (const MapWritePos* run = runs; run && run->count != 0; ++run) {
        // A negative count is taken as 0, and a count of 0 ends the list.
        const long count = std::max<long>(run->count, 0);
        const int row = y + run->dy;
        const long column = long(x) + run->dx;
        if (row >= 0 && row < Map.MapHeight && !IsEmpty()) {
            // For example, dx = -2 with count 5 at x = 0 visits columns 0 to 2 with entries 2 to
            // 4, and entry then moves on by 5.
            const long first = std::max<long>(column, 0), end = std::min<long>(column + count, Map.MapWidth);
            for (long c = first; c < end; ++c)
                visit(int(c), row, entry + (c - column));
        }
        entry += count;
    }
}

void CRendMap::WriteFOWData(int, int, const MapWritePos*, float)
{
    // The fog of war lives in the buffer SetFOWPtr gives, not in the cells.
}

void CRendMap::WriteDecalData(int x, int y, const MapWritePos* runs, const unsigned char* source, unsigned long flags)
{
    if (!source)
        return;
    const bool constant = flags & WRITE_CONSTANT;
    // With WRITE_CONSTANT every cell gets source[0]. Otherwise each cell gets its own entry from
    // the run order.
    ForRuns(x, y, runs, [&](int c, int r, long entry) { MutableCell(c, r).DecalIndex = source[constant ? 0 : entry]; });
}

void CRendMap::WriteTileData(int x, int y, short heightOffset, const MapWritePos* runs, const MapWriteCell* source,
                             unsigned long flags)
{
    if (!source)
        return;
    const bool constant = flags & WRITE_CONSTANT;
    int left = INT_MAX, right = INT_MIN, bottom = INT_MAX, top = INT_MIN;
    int low = INT_MAX, high = INT_MIN;
    ForRuns(x, y, runs, [&](int c, int r, long entry) {
        BasicCell& cell = MutableCell(c, r);
        const MapWriteCell& from = source[constant ? 0 : entry];
        const unsigned char mask = from.FlagMask & kSplitFlagMask;
        // Only the flag bits that the entry's FlagMask selects are changed, and only within
        // kSplitFlagMask.
        cell.Flags = (unsigned char)((cell.Flags & ~mask) | (from.Flags & mask));
        if (flags & WRITE_BASE)
            cell.BaseTile = from.BaseTile;
        if (flags & WRITE_TOP)
            cell.TopTile = from.TopTile;
        if (flags & WRITE_HEIGHT) {
            cell.Height = ClampHeight(long(heightOffset) + from.Height);
            left = std::min(left, c);
            // The bounds are tracked only for height writes. right is exclusive and top is the
            // last row written.
            right = std::max(right, c + 1);
            bottom = std::min(bottom, r);
            top = std::max(top, r);
            low = std::min<int>(low, cell.Height);
            high = std::max<int>(high, cell.Height);
        }
        // TakeCell is called for every visited cell, whatever the flags.
        TakeCell(Map, c, r);
    });
    // When no height was written, low stays above high, and the height range and normals are left
    // as they were.
    if (low > high)
        return;
    Map.MaxZheight = std::max(Map.MaxZheight, high / 16.0f);
    Map.MinZheight = std::min(Map.MinZheight, low / 16.0f);
    // The normals of the written cells and of the ring round them; the bounds are exclusive.
    CalcNormals(left - 1, bottom - 1, right + 1, top + 2);
}

void CRendMap::WriteTileHeight(int x, int y, short height)
{
    if (x < 0 || y < 0 || x >= Map.MapWidth || y >= Map.MapHeight)
        return;
    MutableCell(x, y).Height = height;
    TakeCell(Map, x, y);
    // MaxZheight and MinZheight are in world units while the height is in sixteenths, so each
    // bound is scaled up to compare and then scaled back down.
    Map.MaxZheight = std::max(Map.MaxZheight * 16.0f, float(height)) / 16.0f;
    Map.MinZheight = std::min(Map.MinZheight * 16.0f, float(height)) / 16.0f;
    // This recomputes the vertices from x - 1 to x + 1 and from y - 1 to y + 1, all of whose quads
    // touch the changed vertex.
    CalcNormals(x - 1, y - 1, x + 2, y + 2);
}

void CRendMap::ReadTileData(int x, int y, const MapWritePos* runs, MapWriteCell* destination, unsigned long flags)
{
    if (!destination)
        return;
    ForRuns(x, y, runs, [&](int c, int r, long entry) {
        const BasicCell& cell = Cell(c, r);
        MapWriteCell& to = destination[entry];
        if (flags & WRITE_BASE)
            to.BaseTile = cell.BaseTile;
        if (flags & WRITE_TOP)
            to.TopTile = cell.TopTile;
        if (flags & WRITE_HEIGHT)
            to.Height = cell.Height;
        if (flags & READ_FLAGS)
            to.Flags = cell.Flags;
        if (flags & READ_DECAL)
            to.FlagMask = cell.DecalIndex;
    });
}

// Both triangles of quad (a, b) against the segment from start along the unit dir; the nearest
// hit distance.
bool CRendMap::CellTest(int a, int b, const CVector& start, const CVector& dir, float& t)
{
    // Corners are in cell units with the raw height in sixteenths, the same space that
    // FindIntersection maps its segment into.
    auto corner = [this](int c, int r) { return CVector(float(c), float(r), float(Cell(c, r).Height)); };
    const CVector v00 = corner(a, b), v10 = corner(a + 1, b), v01 = corner(a, b + 1), v11 = corner(a + 1, b + 1);
    const bool split = Cell(a, b).Flags & rhu::BACKGROUND_FLIP_SPLIT;
    // A split quad uses the diagonal from v00 to v11, and an unsplit one uses the diagonal from
    // v10 to v01, the same triangles CalcNormals sums.
    const CVector* tris[2][3] = {{&v00, &v10, split ? &v11 : &v01}, {split ? &v00 : &v10, &v11, &v01}};
    bool hit = false;
    for (const auto& tri : tris) {
        float d;
        // The nearer of the two hits is kept, and t is left untouched when neither triangle is
        // hit.
        if (RayTriangle(start, dir, *tri[0], *tri[1], *tri[2], d) && (!hit || d < t)) {
            t = d;
            hit = true;
        }
    }
    return hit;
}

float CRendMap::FindIntersection(const CVector& from, const CVector& to, int* out)
{
    if (IsEmpty())
        return -1.0f;
    // Cell space: x and y in cells, z in the cells' sixteenths less the shear. Scaling each axis
    // on its own keeps the fraction along the segment, whatever the tile width.
    auto toCells = [this](const CVector& p) {
        return CVector((p.x - Map.Origin.x) * Map.ooTileWidth, (p.y - Map.Origin.y) * Map.ooTileWidth,
                       (p.z - WorldShear.At(p.x, p.y)) * 16.0f);
    };
    const CVector s = toCells(from), e = toCells(to);
    const float maxX = Map.MapWidth - 1.0f, maxY = Map.MapHeight - 1.0f;
    auto outcode = [&](const CVector& p) {
        return (p.y < 0 ? 1 : 0) | (p.y >= maxY ? 2 : 0) | (p.x < 0 ? 4 : 0) | (p.x >= maxX ? 8 : 0);
    };
    // When both ends lie past the same edge, the segment cannot cross the grid and it is rejected
    // at once.
    if (outcode(s) & outcode(e))
        return -1.0f;
    if (out)
        *out = 0;
    // Clip to the inside of the grid.
    float t0 = 0.0f, t1 = 1.0f;
    const CVector d = e - s;
    auto clip = [&](float p, float dp, float lo, float hi) {
        if (dp == 0.0f)
            return p >= lo && p <= hi;
        float a = (lo - p) / dp, b = (hi - p) / dp;
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        return t0 <= t1;
    };
    // Clipping stays just inside the edges, so that truncating a clipped point always gives a cell
    // that starts a quad.
    if (!clip(s.x, d.x, 0.001f, maxX - 0.001f) || !clip(s.y, d.y, 0.001f, maxY - 0.001f))
        return -1.0f;
    const float length = d.GetLength();
    if (!(length > 0.0f))
        return -1.0f;
    const CVector dir = d * (1.0f / length);
    // Visit the cells under the clipped piece in order along it; the first cell with a hit has
    // the nearest one.
    const CVector p0 = s + d * t0;
    int a = int(p0.x), b = int(p0.y);
    const int stepA = d.x > 0 ? 1 : -1, stepB = d.y > 0 ? 1 : -1;
    const float inf = 1e30f;
    // nextA and nextB are the fractions of d at which the segment crosses the next column or row
    // boundary, and deltaA and deltaB are the fraction per whole cell. For example, going from x =
    // 0.5 to x = 3.5 gives nextA = 1/6 and deltaA = 1/3.
    float nextA = d.x != 0 ? ((stepA > 0 ? a + 1 - s.x : a - s.x) / d.x) : inf;
    float nextB = d.y != 0 ? ((stepB > 0 ? b + 1 - s.y : b - s.y) / d.y) : inf;
    const float deltaA = d.x != 0 ? std::fabs(1.0f / d.x) : inf, deltaB = d.y != 0 ? std::fabs(1.0f / d.y) : inf;
    // The guard caps the number of steps at about the number of cells a straight line can cross.
    for (int guard = 0; guard < 2 * (Map.MapWidth + Map.MapHeight) + 4; ++guard) {
        float t;
        if (a >= 0 && b >= 0 && a < Map.MapWidth - 1 && b < Map.MapHeight - 1 && CellTest(a, b, s, dir, t)) {
            // t is a distance along the unit direction, so dividing by the segment length gives
            // the fraction from from to to.
            const float fraction = t / length;
            if (fraction >= 0.0f && fraction <= 1.0f)
                return fraction;
        }
        const float next = std::min(nextA, nextB);
        // The walk stops once the next boundary lies past the clipped end of the segment.
        if (next > t1)
            break;
        if (nextA < nextB) {
            a += stepA;
            nextA += deltaA;
        } else {
            b += stepB;
            nextB += deltaB;
        }
    }
    return -1.0f;
}
