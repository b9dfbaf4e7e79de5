/*
 * Draws the visible part of a terrain map for the current viewport. The frustum's ground footprint
 * is clipped to the map and turned into a span of quad columns per row. Rows of corner vertices
 * are then built two at a time, and each quad is drawn into the batch for its materials, tiles and
 * light set. Batches live in a fixed hash table of buckets, and each one fills blocks of vertices
 * and indices that go to the device as draw entries when full, when the table overflows, or at the
 * end. The spans, rows and buckets are static and shared by every MapDrawer, so one draw must
 * finish before another starts.
 */
#include "engine/render/TerrainDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/render/CLightTree.h"
#include "engine/render/CRendMap.h"
#include "engine/render/CRendTexture.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"

ITerrainFOW* CTerrainDraw::pFOW;
bool CTerrainDraw::UserValueView;
// Reset by each Draw, including one that finds nothing to draw, and raised as quads, vertices,
// batches and submissions happen.
int CTerrainDraw::LastQuads, CTerrainDraw::LastVertices, CTerrainDraw::LastBatches, CTerrainDraw::LastSubmits;

namespace {

// Indexed by a cell's user-value field (cell.Flags shifted down by BACKGROUND_USER_SHIFT), which
// must therefore be below 16.
const unsigned long kUserColours[16] = {0xFFFFFFFF, 0xFFDDDDDD, 0xFFBBBBBB, 0xFF999999, 0xFFFF0000, 0xFFFFFF00,
                                        0xFF00FF00, 0xFF00BBFF, 0xFF0000FF, 0xFFFF00FF, 0xFFC00000, 0xFFC0C000,
                                        0xFF00C000, 0xFF00A0C0, 0xFF0000C0, 0xFFC000C0};
// Plane bits are 1 << i for at most six frustum planes, so bit 31 never collides with them.
const unsigned long kColoured = 0x80000000; // clip-word bit: the colour is filled this frame
const int kMaxRows = rhu::MAX_MAP_HEIGHT + 1;

struct Point2 {
    float x, y;
};
typedef std::vector<Point2> Polygon;

// One grid corner of a row: position relative to the map origin, unpacked normal, this build's
// colour and its clip bits (bit i set when the corner lies outside plane i).
struct RowVertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR Colour;
    unsigned long Clip;
    // Where this corner's vertex was last written, with the colour and coordinates it had
    // (its position and normal are the corner's own): a quad of the same block that would
    // write the same bits reuses it by index. Block serials start at 1; 0 is "written nowhere".
    unsigned BlockSerial;
    unsigned short Index;
    D3DCOLOR WrittenColour;
    float WrittenUV[3][2];
};

// The frustum face as the height z = a x + b y + c over world x, y.
struct ClipPlane {
    float a, b, c;
    // For an upward face the inside is below it, so a corner above it is outside; for a downward
    // face a corner below it is outside.
    unsigned long Upward; // the entry's bit when the face looks upward
};

// Empty when Left >= End.
struct Span {
    int Left, End; // columns Left .. End - 1
};

// Key fields plus the batch's device state and current block; only the key fields are compared.
// TopTile -1 means no top layer, and DecalTile -1 with DecalMaterial 255 means no decal.
struct BatchEntry {
    bool TopAsBase;
    int BaseMaterial, TopMaterial, DecalMaterial;
    int BaseTile, TopTile, DecalTile;
    const CLightSet* Lights;
    DrawState* State;
    TerrainBlock* Block;
    unsigned BlockSerial; // tells this block from earlier ones, which may share its address

    // State, Block and BlockSerial are left out, so a batch whose state failed still matches and
    // absorbs its key's quads.
    bool Matches(const BatchEntry& k) const
    {
        return TopAsBase == k.TopAsBase && BaseMaterial == k.BaseMaterial && TopMaterial == k.TopMaterial &&
               DecalMaterial == k.DecalMaterial && BaseTile == k.BaseTile && TopTile == k.TopTile &&
               DecalTile == k.DecalTile && Lights == k.Lights;
    }
};

// Entries [0, Count) are in use; buckets only grow until FlushAll empties them all at once.
struct Bucket {
    int Count;
    BatchEntry Entries[CTerrainDraw::kBucketEntries];
};

// The coordinates of a tile word's four corners, (c, r), (c+1, r), (c, r+1), (c+1, r+1).
void TileCoordinates(unsigned long tile, bool flip, float uv[4][2])
{
    // Four 4-bit fields in eighths: bits 16-19 give u1, 20-23 u2, 24-27 v1 and 28-31 v2, so a
    // field value of 3 gives 0.375.
    const float u1 = float(tile >> 16 & 15) * 0.125f, u2 = float(tile >> 20 & 15) * 0.125f;
    const float v1 = float(tile >> 24 & 15) * 0.125f, v2 = float(tile >> 28 & 15) * 0.125f;
    const float corners[4][2] = {{u1, v1}, {u2, v1}, {u1, v2}, {u2, v2}};
    for (int k = 0; k < 4; ++k) {
        // With flip set, u and v of every corner are swapped.
        uv[k][0] = corners[k][flip ? 1 : 0];
        uv[k][1] = corners[k][flip ? 0 : 1];
    }
}

// Whether n floats are the same bits (a -0 is not a 0, a NaN is itself).
bool SameBits(const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i) {
        uint32_t x, y;
        // The float bits are read through memcpy, so they are compared exactly rather than as
        // values.
        std::memcpy(&x, &a[i], sizeof x);
        std::memcpy(&y, &b[i], sizeof y);
        if (x != y)
            return false;
    }
    return true;
}

D3DCOLOR ColourOf(const CVector4& c)
{
    // Scaled, clamped to 0..255 and truncated: 0.5 gives 127 and 1.2 gives 255. Alpha is always
    // opaque and c.w is not read.
    auto channel = [](float v) { return DWORD(std::min(std::max(v * 255.0f, 0.0f), 255.0f)); };
    return 0xFF000000u | channel(c.x) << 16 | channel(c.y) << 8 | channel(c.z);
}

// Sutherland-Hodgman against the half plane a x + b y >= d.
Polygon ClipHalf(const Polygon& in, float a, float b, float d)
{
    // Empty input yields empty output, and the modulo is never reached.
    Polygon out;
    for (size_t i = 0; i < in.size(); ++i) {
        const Point2 p = in[i], q = in[(i + 1) % in.size()];
        const float fp = a * p.x + b * p.y - d, fq = a * q.x + b * q.y - d;
        if (fp >= 0)
            out.push_back(p);
        // The edge crosses the boundary, so fp and fq differ in sign and fp - fq is nonzero. fp =
        // 2, fq = -2 puts the new point halfway, at t = 0.5.
        if ((fp >= 0) != (fq >= 0)) {
            const float t = fp / (fp - fq);
            out.push_back(Point2{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
        }
    }
    return out;
}

// Monotone chain: points are sorted by x then y, and the lower hull and then the upper hull are
// built with the cross product. Collinear points are dropped (<= 0), and inputs of fewer than
// three points come back sorted but otherwise unchanged.
Polygon ConvexHull(std::vector<Point2> points)
{
    std::sort(points.begin(), points.end(),
              [](const Point2& a, const Point2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (points.size() < 3)
        return points;
    auto cross = [](const Point2& o, const Point2& a, const Point2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    Polygon hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // t = k + 1 keeps the upper pass from popping points of the lower hull.
    for (size_t i = points.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    // The last point written repeats the first one, so it is cut.
    hull.resize(k - 1);
    return hull;
}

// One draw of one map.
class MapDrawer {
public:
    MapDrawer(CRendMap& map, const Material* overrides);
    void Run();

private:
    bool VisibleRegion();
    void ChooseMaterials(const Material* overrides);
    void BuildRow(RowVertex* row, int r, int left, int end);
    D3DCOLOR CornerColour(RowVertex& v, int c, int r);
    // A negative value means the corner was never visited; other values are times compared with
    // now.
    float FOWValue(int c, int r) const { return map.pFOWBuffer[c + map.iFOWStride * r]; }
    void DrawQuad(int c, int r, RowVertex* low, RowVertex* high);
    unsigned short CornerIndex(RowVertex& corner, const BatchEntry& entry, D3DCOLOR colour, const float (*uv)[2]);
    void NewBlock(BatchEntry& entry);
    BatchEntry* FindEntry(const BatchEntry& key, const DecalData* decal);
    void Submit(BatchEntry& entry);
    void FlushAll();

    CRendMap& map;
    BackgroundBatch& m;
    CRenderDevice& device;
    int viewport;
    unsigned long engineFlags;
    Material baseSet[16], decalSet[16];
    std::vector<ClipPlane> planes;
    // Starting at kMaxRows and -1 leaves the row range empty until VisibleRegion sets it.
    int lowRow, highRow;
    // Null when the map has no fog buffer, which also leaves the corners white.
    ITerrainFOW* fow;
    CVector4 visible, unvisited, visited, edge;
    float now;
    // Counts the blocks begun in this draw; the first gets 1, so a corner's 0 never matches a
    // block.
    unsigned blockSerial;

    static Span spans[kMaxRows];
    static RowVertex rows[2][kMaxRows];
    static Bucket buckets[CTerrainDraw::kBuckets];
};

Span MapDrawer::spans[kMaxRows];
RowVertex MapDrawer::rows[2][kMaxRows];
Bucket MapDrawer::buckets[CTerrainDraw::kBuckets];

MapDrawer::MapDrawer(CRendMap& target, const Material* overrides)
    : map(target), m(target.Map), device(CRenderer::GetDevice()), viewport(GetCurrentViewport()),
      engineFlags(device.GetEngineFlags()), lowRow(kMaxRows), highRow(-1),
      fow(target.pFOWBuffer ? CTerrainDraw::pFOW : nullptr), now(0), blockSerial(0)
{
    // The fog colours and game time are read once here and serve every corner of the draw.
    ChooseMaterials(overrides);
    if (fow) {
        fow->GetFOWColours(visible, unvisited, visited, edge);
        now = fow->GetGameTime();
    }
}

void MapDrawer::ChooseMaterials(const Material* overrides)
{
    static Material plain;
    plain.Diffuse = plain.Ambient = CVector(1, 1, 1);
    plain.Alpha = 1.0f;
    const unsigned long index = CRenderer::pThe ? CRenderer::pThe->GetViewportMaterialIndex(viewport) : 0;
    // A viewport index outside the map's lists falls back to the default: with 2 lists, index 5
    // uses DefaultMaterialList.
    const unsigned set = index < m.NumMaterialLists ? unsigned(index) : m.DefaultMaterialList;
    const unsigned decalSetNumber = index < m.NumDecalMaterialLists ? unsigned(index) : m.DefaultDecalMaterialList;
    for (int i = 0; i < 16; ++i) {
        // Each list holds 16 materials, so set s starts at entry 16 * s.
        baseSet[i] = m.pMaterialList ? m.pMaterialList[16 * set + i] : plain;
        // Without decal lists, decals take copies of the base materials.
        decalSet[i] = m.pDecalMaterialList ? m.pDecalMaterialList[16 * decalSetNumber + i] : baseSet[i];
    }
    if (!overrides)
        return;
    // The overrides change only these copies, never the map's lists.
    for (int i = 0; i < 16; ++i) {
        baseSet[i].ApplyOverrides(overrides);
        decalSet[i].ApplyOverrides(overrides);
    }
}

// The frustum box of the view cut to the map's heights, seen from above, clipped to the map
// and scan-converted into a span of columns per row.
bool MapDrawer::VisibleRegion()
{
    CVector box[8];
    for (int k = 0; k < 4; ++k)
        View2World(viewport, CVector(k & 1 ? 1.15f : -1.15f, k & 2 ? 1.15f : -1.15f, 0), box[2 * k], box[2 * k + 1]);
    CVector centre(0, 0, 0);
    for (const CVector& v : box)
        centre += v;
    // The mean of the eight corners lies inside the convex box and is used to orient every face
    // normal.
    centre *= 0.125f;
    static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2},
                                     {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
    for (const auto& face : kFaces) {
        CVector n;
        n.Cross(box[face[1]] - box[face[0]], box[face[2]] - box[face[0]]);
        if (n.Dot(centre - box[face[0]]) > 0) // outward
            n = -n;
        // A vertical face cannot be written as a height over x, y; the map outline below bounds
        // the view on that side instead.
        if (n.z == 0.0f)
            continue;
        const float a = -n.x / n.z, b = -n.y / n.z, c = n.Dot(box[face[0]]) / n.z;
        // Near-vertical faces are dropped for the same reason, and the bit records the plane's
        // index at the time it is pushed.
        if (std::fabs(a) < 100.0f && std::fabs(b) < 100.0f)
            planes.push_back(ClipPlane{a, b, c, n.z > 0 ? 1ul << planes.size() : 0ul});
    }
    // The slab the ground can lie in.
    const float x1 = m.Origin.x + float(m.TileWidth) * (m.MapWidth - 1),
                y1 = m.Origin.y + float(m.TileWidth) * (m.MapHeight - 1);
    const float shears[4] = {WorldShear.At(m.Origin.x, m.Origin.y), WorldShear.At(x1, m.Origin.y),
                             WorldShear.At(m.Origin.x, y1), WorldShear.At(x1, y1)};
    // The slab between the lowest and highest possible ground, with the shear taken at the map's
    // four corners.
    const float low = m.MinZheight + *std::min_element(shears, shears + 4);
    const float high = m.MaxZheight + *std::max_element(shears, shears + 4);
    std::vector<Point2> points;
    for (const CVector& v : box)
        if (v.z >= low && v.z <= high)
            points.push_back(Point2{v.x, v.y});
    static const int kEdges[12][2] = {{0, 2}, {2, 6}, {6, 4}, {4, 0}, {1, 3}, {3, 7},
                                      {7, 5}, {5, 1}, {0, 1}, {2, 3}, {4, 5}, {6, 7}};
    for (const auto& e : kEdges)
        for (float level : {low, high}) {
            const CVector &p = box[e[0]], &q = box[e[1]];
            // Only strict crossings are added; endpoints lying on a level are already taken by the
            // inclusive test above.
            if ((p.z - level) * (q.z - level) < 0) {
                const float t = (level - p.z) / (q.z - p.z);
                points.push_back(Point2{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
            }
        }
    // The hull of the in-slab corners and crossings is the footprint of the box, seen from above,
    // inside the ground slab.
    Polygon outline = ConvexHull(points);
    const float w = float(m.TileWidth);
    outline = ClipHalf(outline, 1, 0, m.Origin.x + 0.0001f);
    // The 0.0001 margins keep the far edge below the last corner: with MapWidth 64 the outline
    // ends at 62.9999 tiles, so the last column is 62, the last quad.
    outline = ClipHalf(outline, -1, 0, -(m.Origin.x + w * (m.MapWidth - 1.0001f)));
    outline = ClipHalf(outline, 0, 1, m.Origin.y + 0.0001f);
    outline = ClipHalf(outline, 0, -1, -(m.Origin.y + w * (m.MapHeight - 1.0001f)));
    if (outline.empty())
        return false;
    for (Point2& p : outline)
        p = Point2{(p.x - m.Origin.x) * m.ooTileWidth, (p.y - m.Origin.y) * m.ooTileWidth};
    float minY = outline[0].y, maxY = outline[0].y;
    for (const Point2& p : outline) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    lowRow = std::max(int(minY), 0);
    // Row MapHeight - 2 is the last row of quads, since each quad needs the row below.
    highRow = std::min(int(maxY), m.MapHeight - 2);
    for (int r = lowRow; r <= highRow; ++r) {
        const Polygon strip = ClipHalf(ClipHalf(outline, 0, 1, float(r)), 0, -1, -float(r + 1));
        if (strip.empty()) {
            spans[r] = Span{0, 0};
            continue;
        }
        float minX = strip[0].x, maxX = strip[0].x;
        for (const Point2& p : strip) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
        }
        // End is exclusive: a strip from x = 3.2 to 7.8 gives columns 3 to 7, Span{3, 8}.
        spans[r] = Span{std::max(int(minX), 0), std::min(int(maxX), m.MapWidth - 2) + 1};
    }
    return lowRow <= highRow;
}

void MapDrawer::BuildRow(RowVertex* row, int r, int left, int end)
{
    const float w = float(m.TileWidth);
    // end is inclusive because a span's End is the right corner of its last quad.
    for (int c = left; c <= end && c < m.MapWidth; ++c) {
        const BasicCell& cell = map.Cell(c, r);
        RowVertex& v = row[c];
        v.x = c * w;
        v.y = r * w;
        // Heights are stored in 1/16 units, and the world shear is added at the corner's world
        // position.
        v.z = cell.Height / 16.0f + WorldShear.At(m.Origin.x + v.x, m.Origin.y + v.y);
        // Signed bytes over 127: 127 becomes 1.0 and -127 becomes -1.0.
        v.nx = static_cast<signed char>(cell.VertNormal & 0xFF) * 0.007874016f;
        v.ny = static_cast<signed char>(cell.VertNormal >> 8 & 0xFF) * 0.007874016f;
        v.nz = static_cast<signed char>(cell.VertNormal >> 16 & 0xFF) * 0.007874016f;
        // Clearing Clip also clears kColoured, and a BlockSerial of 0 stops reuse of whatever this
        // slot held for an earlier row.
        v.Clip = 0;
        v.BlockSerial = 0;
        // The planes are in world coordinates, while the stored x, y are relative to the origin.
        const float wx = m.Origin.x + v.x, wy = m.Origin.y + v.y;
        for (size_t i = 0; i < planes.size(); ++i) {
            const bool below = v.z < planes[i].a * wx + planes[i].b * wy + planes[i].c;
            if (below != (planes[i].Upward != 0))
                v.Clip |= 1ul << i;
        }
    }
}

D3DCOLOR MapDrawer::CornerColour(RowVertex& v, int c, int r)
{
    // Up to four quads read a corner; it is coloured only on the first.
    if (v.Clip & kColoured)
        return v.Colour;
    v.Clip |= kColoured;
    v.Colour = 0xFFFFFFFF;
    if (!fow)
        return v.Colour;
    const float value = FOWValue(c, r);
    if (value < 0) {
        v.Colour = ColourOf(unvisited);
        return v.Colour;
    }
    // Values under now + 2 blend from visited to visible: with now 10, a value of 11 gives z =
    // 0.5, halfway, and a value at or below now gives pure visited.
    float z = (value - now) / 2.0f;
    if (z < 1.0f) {
        z = std::max(z, 0.0f);
        v.Colour = ColourOf(visited * (1.0f - z) + visible * z);
        return v.Colour;
    }
    // Visible inside the seen area; at its edge when a neighbour fades sooner. Neighbours off
    // the map are not read, so a buffer needs no guard ring.
    bool inner = true;
    // The loop stops at the first neighbour on the map that is not beyond now + 2, which makes the
    // corner an edge.
    for (int dr = -1; dr <= 1 && inner; ++dr)
        for (int dc = -1; dc <= 1 && inner; ++dc) {
            const int nc = c + dc, nr = r + dr;
            if ((dc || dr) && nc >= 0 && nr >= 0 && nc < m.MapWidth && nr < m.MapHeight)
                inner = FOWValue(nc, nr) > now + 2.0f;
        }
    v.Colour = ColourOf(inner ? visible : edge);
    return v.Colour;
}

void MapDrawer::Submit(BatchEntry& entry)
{
    TerrainBlock* block = entry.Block;
    // Both buffers are unlocked before the block is drawn, even a block with no triangles, which
    // is then not handed over.
    block->pVertices->Unlock();
    block->pIndices->Unlock();
    if (block->Triangles) {
        // When no draw entry is given, the block is not drawn and not counted.
        if (DrawEntry* draw = device.AllocDraw(1)) {
            *draw = DrawEntry{CTerrainDraw::kSortKey, 0, entry.State, block};
            ++CTerrainDraw::LastSubmits;
        }
    }
}

// Hands every entry's block to the back end and empties the table.
void MapDrawer::FlushAll()
{
    for (Bucket& bucket : buckets) {
        for (int i = 0; i < bucket.Count; ++i)
            if (bucket.Entries[i].Block)
                Submit(bucket.Entries[i]);
        // Emptied counts make the next FindEntry begin fresh batches.
        bucket.Count = 0;
    }
}

BatchEntry* MapDrawer::FindEntry(const BatchEntry& key, const DecalData* decal)
{
    const unsigned long hash = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(key.Lights) >> 11);
    // kBuckets is a power of two, so the mask takes the sum modulo 32: BaseTile 5 plus hash 40
    // lands in bucket 13.
    const int first = int((unsigned long)key.BaseTile + hash) & (CTerrainDraw::kBuckets - 1);
    Bucket* room = nullptr;
    // Probing runs toward the end of the table without wrapping. A key is always inserted into the
    // first bucket with room on its probe, so stopping there cannot miss an existing match.
    for (int b = first; b < CTerrainDraw::kBuckets; ++b) {
        Bucket& bucket = buckets[b];
        for (int i = 0; i < bucket.Count; ++i)
            if (bucket.Entries[i].Matches(key))
                return &bucket.Entries[i];
        if (bucket.Count < CTerrainDraw::kBucketEntries) {
            room = &bucket;
            break;
        }
    }
    if (!room) {
        // Every bucket from the first one on is full: hand all batches over and start again.
        FlushAll();
        // All older entries are gone now, so their pointers must not be kept past this call.
        room = &buckets[first];
    }
    BatchEntry& entry = room->Entries[room->Count++];
    entry = key;
    TerrainBatchSetup setup = {};
    auto texture = [](CRendTexture* set, int tile) { return set ? set[tile].GetDeviceTexture() : nullptr; };
    // Layers go in the order base, top, decal, giving one to three of them, and the decal uses the
    // decal material set.
    setup.Materials[setup.Layers] = &baseSet[key.BaseMaterial];
    setup.Textures[setup.Layers++] = texture(m.pTextures, key.BaseTile);
    if (key.TopTile >= 0) {
        setup.Materials[setup.Layers] = &baseSet[key.TopMaterial];
        setup.Textures[setup.Layers++] = texture(m.pTextures, key.TopTile);
    }
    if (key.DecalTile >= 0) {
        setup.Materials[setup.Layers] = &decalSet[key.DecalMaterial];
        setup.Textures[setup.Layers++] = texture(m.pDecalTextures, key.DecalTile);
    }
    setup.Blend = decal && (decal->Flags & rhu::DECAL_ADDITIVE);
    setup.Lights = key.Lights;
    // A null state leaves the entry without a block, and DrawQuad then skips its quads until the
    // next flush.
    entry.State = device.BeginTerrainBatch(setup, float(m.TileWidth), m.Origin.x, m.Origin.y);
    entry.Block = nullptr;
    if (entry.State)
        NewBlock(entry);
    ++CTerrainDraw::LastBatches;
    return &entry;
}

void MapDrawer::NewBlock(BatchEntry& entry)
{
    entry.Block = device.NextTerrainBlock();
    // A new serial invalidates every corner written into this entry's earlier blocks.
    entry.BlockSerial = ++blockSerial;
}

// Where a quad's corner lies in the entry's block: the vertex the corner wrote there before
// when it is the same to the bit (neighbouring quads of one tile whose coordinates run on),
// otherwise a new one. Every vertex the device shades costs it more than the index.
unsigned short MapDrawer::CornerIndex(RowVertex& corner, const BatchEntry& entry, D3DCOLOR colour, const float (*uv)[2])
{
    // All six coordinates are compared; unused layers are zeros on both sides because DrawQuad
    // zero-fills them.
    if (corner.BlockSerial == entry.BlockSerial && corner.WrittenColour == colour &&
        SameBits(corner.WrittenUV[0], uv[0], 6))
        return corner.Index;
    TerrainBlock* block = entry.Block;
    corner.BlockSerial = entry.BlockSerial;
    // Takes the next free slot and advances the block's vertex count.
    corner.Index = block->Vertices++;
    corner.WrittenColour = colour;
    std::memcpy(corner.WrittenUV, uv, sizeof corner.WrittenUV);
    TerrainVertex& out = block->pVertexWrite[corner.Index];
    out = TerrainVertex{corner.x, corner.y, corner.z, corner.nx, corner.ny, corner.nz, colour, {}};
    std::memcpy(out.uv, uv, sizeof out.uv);
    ++CTerrainDraw::LastVertices;
    return corner.Index;
}

void MapDrawer::DrawQuad(int c, int r, RowVertex* low, RowVertex* high)
{
    const BasicCell& cell = map.Cell(c, r);
    unsigned long base = cell.BaseTile, top = cell.TopTile;
    bool topAsBase = false;
    // A cell without a base tile is drawn only under FLAG_TOP_ONLY_CELLS with a top tile, which
    // then becomes the base layer.
    if (base == 0) {
        if (!(engineFlags & CTerrainDraw::FLAG_TOP_ONLY_CELLS) || top == 0)
            return;
        base = top;
        top = 0;
        topAsBase = true;
    }
    // The corner order matches TileCoordinates: k & 1 adds a column and k >> 1 adds a row.
    RowVertex* corners[4] = {&low[c], &low[c + 1], &high[c], &high[c + 1]};
    // The quad is culled when all four corners lie outside one plane; kColoured is masked because
    // all four may carry it.
    if (corners[0]->Clip & corners[1]->Clip & corners[2]->Clip & corners[3]->Clip & ~kColoured)
        return;
    D3DCOLOR colours[4];
    if (CTerrainDraw::UserValueView) {
        std::fill(colours, colours + 4, kUserColours[cell.Flags >> rhu::BACKGROUND_USER_SHIFT]);
    } else {
        for (int k = 0; k < 4; ++k)
            colours[k] = CornerColour(*corners[k], c + (k & 1), r + (k >> 1));
    }
    // With no fog buffer every quad counts as seen; otherwise one corner with a value of at least
    // 0 is enough.
    bool seen = !map.pFOWBuffer;
    for (int k = 0; k < 4 && !seen; ++k)
        seen = FOWValue(c + (k & 1), r + (k >> 1)) >= 0;
    const DecalData* decal = nullptr;
    // DecalIndex counts from 1, and decals numbered up to LastFOWDecal appear only on seen quads.
    if (cell.DecalIndex && m.pDecals && (cell.DecalIndex > m.LastFOWDecal || seen))
        decal = &m.pDecals[cell.DecalIndex - 1];
    const float w = float(m.TileWidth);
    const CVector centre(m.Origin.x + (c + 0.5f) * w, m.Origin.y + (r + 0.5f) * w, 0);
    BatchEntry key = {topAsBase,
                      int(TileMaterial(base)),
                      top ? int(TileMaterial(top)) : -1,
                      decal ? int(TileMaterial(decal->DecalTile)) : 255,
                      int(TileNumber(base)),
                      top ? int(TileNumber(top)) : -1,
                      decal ? int(TileNumber(decal->DecalTile)) : -1,
                      CLightTree::The().FindLightSet(viewport, centre),
                      nullptr,
                      nullptr,
                      0};
    BatchEntry* entry = FindEntry(key, decal);
    TerrainBlock* block = entry->Block;
    if (!block)
        return;
    // Zero-filled so that missing layers compare equal in CornerIndex.
    float layers[3][4][2] = {};
    int count = 0;
    // A promoted top tile keeps the flip flag of the top layer.
    const bool baseFlip = cell.Flags & (topAsBase ? rhu::BACKGROUND_FLIP_UV_TOP : rhu::BACKGROUND_FLIP_UV_BASE);
    TileCoordinates(base, baseFlip, layers[count++]);
    if (top)
        TileCoordinates(top, cell.Flags & rhu::BACKGROUND_FLIP_UV_TOP, layers[count++]);
    if (decal)
        TileCoordinates(decal->DecalTile, decal->Flags & rhu::DECAL_FLIP_UV, layers[count++]);
    unsigned short at[4];
    for (int k = 0; k < 4; ++k) {
        const float uv[3][2] = {
            {layers[0][k][0], layers[0][k][1]}, {layers[1][k][0], layers[1][k][1]}, {layers[2][k][0], layers[2][k][1]}};
        at[k] = CornerIndex(*corners[k], *entry, colours[k], uv);
    }
    // kPlain cuts the quad along the corner 1 to 2 diagonal and kSplit along corner 0 to 3.
    static const unsigned short kSplit[6] = {0, 1, 3, 0, 3, 2}, kPlain[6] = {0, 1, 2, 1, 3, 2};
    const unsigned short* order = (cell.Flags & rhu::BACKGROUND_FLIP_SPLIT) ? kSplit : kPlain;
    unsigned short* indices = block->pIndexWrite + 3 * block->Triangles;
    for (int i = 0; i < 6; ++i)
        indices[i] = at[order[i]];
    block->Triangles += 2;
    ++CTerrainDraw::LastQuads;
    // Shared corners make vertices grow slower than triangles: a block is full at its quad
    // count, which bounds both its vertices and its indices.
    if (block->Triangles >= 2 * CTerrainDraw::kBlockQuads) {
        Submit(*entry);
        NewBlock(*entry);
    }
}

void MapDrawer::Run()
{
    if (!VisibleRegion())
        return;
    // Every batch of this draw starts from an empty table.
    for (Bucket& bucket : buckets)
        bucket.Count = 0;
    auto unionOf = [](const Span& a, const Span& b) {
        if (a.Left >= a.End)
            return b;
        if (b.Left >= b.End)
            return a;
        return Span{std::min(a.Left, b.Left), std::max(a.End, b.End)};
    };
    // rows[current] holds row r and the other buffer row r + 1; they swap after each row.
    int current = 0;
    BuildRow(rows[current], lowRow, spans[lowRow].Left, spans[lowRow].End);
    for (int r = lowRow; r <= highRow; ++r) {
        // Row r + 1 is the bottom of row r's quads and the top of its own, so it covers both
        // spans: {3, 8} and {5, 10} build corners 3 to 10.
        const Span next = r < highRow ? unionOf(spans[r], spans[r + 1]) : spans[r];
        BuildRow(rows[1 - current], r + 1, next.Left, next.End);
        for (int c = spans[r].Left; c < spans[r].End; ++c)
            DrawQuad(c, r, rows[current], rows[1 - current]);
        current = 1 - current;
    }
    // Blocks still open when the last row is done are handed over here.
    FlushAll();
}

} // namespace

void CTerrainDraw::Draw(CRendMap& map, const Material* overrides)
{
    LastQuads = LastVertices = LastBatches = LastSubmits = 0;
    // An empty map, or a renderer without a device, draws nothing.
    if (map.IsEmpty() || !CRenderer::GetDevice().GetDevice())
        return;
    MapDrawer(map, overrides).Run();
}
