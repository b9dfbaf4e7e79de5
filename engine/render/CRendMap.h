#pragma once
// A level's terrain: a regular grid of height vertices ("cells") built in place from packed
// data. Besides drawing it answers height, cell and segment queries for the world, and takes
// run-list writes from the world, the fog of war and the decal effects while the level runs.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "engine/include/RhuTypes.h"
#include "engine/render/CRendResource.h"
#include "engine/render/Material.h"

class CRendTexture;

#pragma pack(push, 1)
struct BasicCell {
    unsigned char Flags; // BACKGROUND_* bits 0-3, the user value (passability) in bits 4-7
    unsigned char DecalIndex;
    short Height; // sixteenths of a world unit
    // DWORD, the 32-bit build's unsigned long, keeps the record 16 bytes where a measurement
    // build reads the height query 64-bit.
    DWORD BaseTile;
    DWORD TopTile;
    DWORD VertNormal; // bytes 0-2 the normal as signed bytes of length 127, byte 3 the decal timer
};

struct DecalData {
    unsigned char Flags; // DECAL_FLIP_UV, DECAL_ADDITIVE
    unsigned char Time;
    unsigned char NextDecal;
    unsigned char pad0;
    unsigned long DecalTile;
};

struct BorderExclude {
    unsigned long Side;
    unsigned short Start;
    unsigned short End;
};

// One run of a run list: cells from (x + dx, y + dy) towards increasing column. A count of 0
// ends the list.
struct MapWritePos {
    short dx;
    short dy;
    long count;
};

struct MapWriteCell {
    unsigned char Flags;
    unsigned char FlagMask; // on writing, the flag bits replaced; on reading, the DecalIndex
    short Height;
    unsigned long BaseTile;
    unsigned long TopTile;
};

struct BackgroundBatch {
    unsigned long Flags;
    CVector Origin;
    unsigned short MapWidth;
    unsigned short MapHeight;
    unsigned short CellSize;
    unsigned short UserDataOffset;
    unsigned short UserDataSize;
    unsigned short TileWidth;
    float ooTileWidth;
    unsigned long MapRowSize;
    float MaxZheight;
    float MinZheight;
    BasicCell* pMapCells;
    unsigned short NumMaterialLists;
    unsigned short DefaultMaterialList;
    Material* pMaterialList; // sets of 16
    CRendTexture* pTextures;
    unsigned short LastFOWDecal;
    unsigned char NumDecalMaterialLists;
    unsigned char DefaultDecalMaterialList;
    Material* pDecalMaterialList;
    CRendTexture* pDecalTextures;
    DecalData* pDecals; // decal n is entry n - 1
    // Not drawn from: the terrain draws its cells. While a map lives, the batch's edge and face
    // normal lists, empty in every map file, point at its height grid (CRendMap::MakeHeights),
    // which the record has no other room for.
    rhu::VertexBatch VBatch;
    unsigned long ViewportData;
    unsigned long CameraMask;
    BorderExclude* pBorderExcludeList;
};
#pragma pack(pop)

struct MapInfo {
    CVector* pOrigin;
    unsigned char* pDecals; // the first cell's DecalIndex, step CellSize
    unsigned short MapWidth;
    unsigned short MapHeight;
    unsigned short TileWidth;
    unsigned short CellSize;
    unsigned long MapRowSize;
};

// The linear height tilt every terrain height adds; the world sets it when it is made.
struct WorldShearValues {
    float ShearCenterX;
    float ShearCenterY;
    float ShearSlopeX;
    float ShearSlopeY;

    float At(float x, float y) const { return (x - ShearCenterX) * ShearSlopeX + (y - ShearCenterY) * ShearSlopeY; }
};
extern WorldShearValues WorldShear;

// Tile word fields.
inline unsigned TileNumber(unsigned long tile) { return unsigned(tile & 0xFFF); }
inline unsigned TileMaterial(unsigned long tile) { return unsigned(tile >> 12 & 15); }

#pragma pack(push, 1)
class CRendMap : public CRendResource {
public:
    struct DecalEntry {
        unsigned long Crc; // the decal's name key; 0 ends a bucket
        unsigned long Index;
    };
    enum : unsigned long {
        WRITE_CONSTANT = 0x01,
        WRITE_BASE = 0x02,
        WRITE_TOP = 0x04,
        WRITE_HEIGHT = 0x08,
        READ_FLAGS = 0x10,
        READ_DECAL = 0x20,
    };

    // Built in place over packed data: a map that fails its checks is refused with a message
    // naming its file and is kept empty (no cells, drawn as nothing, not registered).
    CRendMap();
    ~CRendMap() override;
    CRendMap(const CRendMap& other);
    CRendMap& operator=(const CRendMap& other);

    void Render(CRender* render) override;
    int GetSize(CVector& min, CVector& max) override;
    void GetBoundingBox(RECT& box, int index) override;

    const BackgroundBatch* GetMapData() const { return &Map; }
    BorderExclude* GetBorderExcludes() { return Map.pBorderExcludeList; }
    void GetMapInfo(CRender* render, MapInfo& info);
    const BasicCell* GetBasicCell(float x, float y) const;
    // The cell of column c, row r; the caller keeps both inside the map. Cells are read here and
    // written through the writers below or EditCell, which keep the height grid in step.
    const BasicCell& Cell(int c, int r) const { return CellOf(Map, c, r); }
    // Runs edit(cell) on the cell of column c, row r (inside the map) and then takes its height
    // and split into the height grid: the one way to change a cell from outside the map.
    template <class Edit> void EditCell(int c, int r, Edit edit)
    {
        edit(MutableCell(c, r));
        TakeCell(Map, c, r);
    }
    bool IsEmpty() const { return IsEmpty(Map); }

    // Inline, as are the helpers below, and kept inline where the compiler would weigh a call:
    // objects, effects and the renderer ask for heights many times a frame, and a call costs
    // about what the arithmetic does.
    [[gnu::always_inline]] float GetHeightData(const CVector& point, CVector& normal) const
    {
        return HeightData(Map, point, normal);
    }
    // The height alone, for callers that drop the normal.
    [[gnu::always_inline]] float GetHeight(const CVector& point) const { return Height(Map, point); }
    // The same queries over a grid record alone: they read its height grid and, for the normal,
    // its cells, so a grid can be asked without a map object around it (the 64-bit measurement
    // build has none; it gives the record a grid with MakeHeights).
    [[gnu::always_inline]] static float HeightData(const BackgroundBatch& map, const CVector& point, CVector& normal)
    {
        Quad quad;
        if (!QuadAt(map, point, quad)) {
            normal = CVector(0.0f, 0.0f, 1.0f);
            return WorldShear.At(point.x, point.y);
        }
        normal = CellNormal(CellOf(map, First(quad.place), First(Second(quad.place))));
        return QuadHeight(map, quad, point);
    }
    [[gnu::always_inline]] static float Height(const BackgroundBatch& map, const CVector& point)
    {
        Quad quad;
        if (!QuadAt(map, point, quad))
            return WorldShear.At(point.x, point.y);
        return QuadHeight(map, quad, point);
    }
    // The height grid the queries read: every corner's height (in sixteenths, as a float) and
    // then every corner's split (a mask byte, -1 where the quad from that corner is plain),
    // made from the cells. The cells spread four corners' heights over a cache line, so random
    // queries of a 256 x 256 map touched 1 MB where the grid's heights take 256 KB, and the wait
    // for those reads was most of a query. A map makes its grid when it is built and takes every
    // write of a height or a split into it (TakeCell); a grid record without a map object (the
    // 64-bit measurement build) is given one here. A map with fewer than two corners a side has
    // no quads and no grid: it answers its tilt.
    static void MakeHeights(BackgroundBatch& map)
    {
        ClearHeights(map);
        if (IsEmpty(map))
            return;
        const std::size_t corners = std::size_t(map.MapWidth) * map.MapHeight;
        // The head (the bounds of the quads, the count of records sharing the grid), the
        // heights, the splits.
        float* block = new float[kHead + corners + (corners + sizeof(float) - 1) / sizeof(float)];
        block[kHead + kQuadsX] = float(map.MapWidth - 1);
        block[kHead + kQuadsY] = float(map.MapHeight - 1);
        const std::uint32_t one = 1;
        std::memcpy(block + kHead + kUsers, &one, sizeof one);
        map.VBatch.pEdgeList = block + kHead;
        map.VBatch.pFaceNormals = block + kHead + corners;
        for (int r = 0; r < map.MapHeight; ++r)
            for (int c = 0; c < map.MapWidth; ++c)
                TakeCell(map, c, r);
    }
    // A copy of a record shares its cells, so it shares their grid too: a write through either
    // keeps the one grid in step. The last record to let go frees it.
    static void ShareHeights(BackgroundBatch& map)
    {
        if (HasHeights(map))
            CountUsers(map, 1);
    }
    static void FreeHeights(BackgroundBatch& map)
    {
        if (HasHeights(map) && CountUsers(map, -1) == 0)
            delete[](static_cast<float*>(map.VBatch.pEdgeList) - kHead);
        ClearHeights(map);
    }
    // Fraction 0..1 along the segment of its first hit with the terrain, or -1.
    float FindIntersection(const CVector& from, const CVector& to, int* out);
    void CalcNormals(int x0, int y0, int x1, int y1);
    void CalcNormals();
    void FillNormals();
    int GetDecalIndex(unsigned long key);
    void UpdateDecals();

    void SetFOWPtr(float* buffer, int stride)
    {
        pFOWBuffer = buffer;
        iFOWStride = stride;
    }
    float* GetFOWPtr(int& stride)
    {
        stride = int(iFOWStride);
        return pFOWBuffer;
    }

    void WriteFOWData(int x, int y, const MapWritePos* runs, float value);
    void WriteDecalData(int x, int y, const MapWritePos* runs, const unsigned char* source, unsigned long flags);
    void WriteTileData(int x, int y, short heightOffset, const MapWritePos* runs, const MapWriteCell* source,
                       unsigned long flags);
    void WriteTileHeight(int x, int y, short height);
    void ReadTileData(int x, int y, const MapWritePos* runs, MapWriteCell* destination, unsigned long flags);

    float* pFOWBuffer;
    long iFOWStride;
    BackgroundBatch Map;
    DecalEntry** ppDecalHashTable;

private:
    // The grid's head, before its first height: where a coordinate leaves the quads on either
    // axis (the last corner's column and row, as floats) and the count of records sharing it.
    static constexpr int kHead = 3;
    static constexpr int kQuadsX = -3, kQuadsY = -2, kUsers = -1;
    static bool IsEmpty(const BackgroundBatch& map) { return map.MapWidth < 2 || map.MapHeight < 2; }
    // Changes the count of records sharing the grid; the new count.
    static std::uint32_t CountUsers(const BackgroundBatch& map, int change)
    {
        float* count = static_cast<float*>(map.VBatch.pEdgeList) + kUsers;
        std::uint32_t users;
        std::memcpy(&users, count, sizeof users);
        users += std::uint32_t(change);
        std::memcpy(count, &users, sizeof users);
        return users;
    }
    // A record without a grid points at this head instead: its bounds of no quads (0) put every
    // coordinate off the quads, so the queries' one test for leaving them also finds a map
    // without a grid, and only then look at which of the two it is. A grid's bounds are at
    // least 1. Records never point at nothing, and the grid is told from the head by its
    // contents, which every copy of this head shares.
    static constexpr float kNoGrid[kHead] = {};
    static void ClearHeights(BackgroundBatch& map)
    {
        map.VBatch.pEdgeList = const_cast<float*>(kNoGrid + kHead);
        map.VBatch.pFaceNormals = nullptr;
    }
    static bool HasHeights(const BackgroundBatch& map)
    {
        return BitsAt(static_cast<const float*>(map.VBatch.pEdgeList) + kQuadsX) != 0;
    }
    // Where a point falls: the quad's column and row (its first corner; the other three are the
    // next corner and the next row) and the point's fractions across it, each pair in the low
    // two lanes of one register, x first. One register takes both coordinates through the
    // subtraction, the scale, the test for leaving the quads and the conversions with one
    // instruction each, where two took one each and the test two compares and two branches; the
    // lanes' arithmetic is the scalar's, so every answer is the same to the bit. The conversion's
    // instruction is defined for every input where a C++ conversion is not. The row width and
    // the splits' address ride along, read before the test for leaving the quads: read after
    // it, on a path some queries skip, they were read again for every query of a loop; read on
    // every path, the compiler keeps them in registers across the loop as it does the origin.
    struct Quad {
        __m128i place;
        __m128 fraction;
        std::uintptr_t row;
        const signed char* splits;
    };
    // False for a map without a grid, which has no quads.
    [[gnu::always_inline]] static bool QuadAt(const BackgroundBatch& map, const CVector& p, Quad& quad)
    {
        const __m128 g = _mm_mul_ps(_mm_sub_ps(LoadPair(&p.x), LoadPair(&map.Origin.x)), _mm_set1_ps(map.ooTileWidth));
        const float* head = static_cast<const float*>(map.VBatch.pEdgeList);
        quad.row = map.MapWidth;
        quad.splits = static_cast<const signed char*>(map.VBatch.pFaceNormals);
        if (__builtin_expect(OffQuads(g, LoadPair(head + kQuadsX)), 0)) {
            if (!HasHeights(map))
                return false;
            int column, row;
            float fx, fy;
            ClampToQuad(_mm_cvtss_f32(g), map.MapWidth, column, fx);
            ClampToQuad(_mm_cvtss_f32(Second(g)), map.MapHeight, row, fy);
            quad.place = _mm_setr_epi32(column, row, 0, 0);
            quad.fraction = _mm_setr_ps(fx, fy, 0.0f, 0.0f);
        } else {
            quad.place = _mm_cvttps_epi32(g);
            quad.fraction = _mm_sub_ps(g, _mm_cvtepi32_ps(quad.place));
        }
        return true;
    }
    // Two floats into the low lanes, the others 0.
    static __m128 LoadPair(const float* f)
    {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f)));
    }
    static int First(__m128i v) { return _mm_cvtsi128_si32(v); }
    // The second lane in the first; a shuffle of integers, which copies as it moves.
    static __m128i Second(__m128i v) { return _mm_shuffle_epi32(v, 1); }
    static __m128 Second(__m128 v) { return _mm_castsi128_ps(Second(_mm_castps_si128(v))); }
    // Whether either coordinate lies off the quads: not below the last corner's (a whole number,
    // at least 0), or not a number, or negative (-0 included, whose sign the fraction would
    // keep). "Not less than" holds for the first two, and the sign bit marks the third; the OR
    // of the two gives one mask bit a coordinate. The upper lanes (0 against 0) are left out.
    static bool OffQuads(__m128 g, __m128 last)
    {
        return (_mm_movemask_ps(_mm_or_ps(_mm_cmpnlt_ps(g, last), g)) & 3) != 0;
    }
    // The corner's index in the grid, computed at the width of an address: column and row
    // (below 65535) come out of their lanes already widened, so the index needs no widening of
    // its own.
    static std::uintptr_t CornerAt(const Quad& quad)
    {
        return std::uintptr_t(std::uint32_t(First(Second(quad.place)))) * quad.row + std::uint32_t(First(quad.place));
    }
    static const BasicCell& CellOf(const BackgroundBatch& map, int c, int r)
    {
        return *reinterpret_cast<const BasicCell*>(reinterpret_cast<const unsigned char*>(map.pMapCells) +
                                                   r * map.MapRowSize + c * map.CellSize);
    }
    BasicCell& MutableCell(int c, int r) { return const_cast<BasicCell&>(Cell(c, r)); }
    // A corner's height and split into the grid, after a write of either; a refused map has no
    // grid. Heights are whole numbers below 2^24, so the float differences the query takes are
    // the cells' integer differences to the bit.
    static void TakeCell(const BackgroundBatch& map, int c, int r)
    {
        if (!HasHeights(map))
            return;
        const BasicCell& cell = CellOf(map, c, r);
        const std::intptr_t corner = r * std::intptr_t(map.MapWidth) + c;
        static_cast<float*>(map.VBatch.pEdgeList)[corner] = float(cell.Height);
        static_cast<signed char*>(map.VBatch.pFaceNormals)[corner] =
            static_cast<signed char>((cell.Flags & rhu::BACKGROUND_FLIP_SPLIT) ? 0 : -1);
    }
    // Grid position of a world coordinate, kept on the edge quads: below the map the fraction is
    // 0, past it 1. Non-negative floats order as their bits do, so clamping the bits takes
    // negative values (and -0, whose heights are those of 0) to 0 and keeps infinities and
    // not-a-numbers (as 2^30) inside what a conversion to int holds; everything past the last
    // quad then takes it with fraction 1.
    static void ClampToQuad(float f, int cells, int& index, float& fraction)
    {
        std::int32_t bits = Bits(f);
        bits = bits < 0 ? 0 : bits;
        bits = bits > kFarBits ? kFarBits : bits;
        f = FromBits(bits);
        index = int(f);
        if (index > cells - 2) {
            index = cells - 2;
            fraction = 1.0f;
        } else {
            fraction = f - float(index);
        }
    }
    static constexpr std::int32_t kFarBits = 0x4E800000; // 2^30
    static constexpr std::int32_t kOneBits = 0x3F800000; // 1.0f
    static std::int32_t Bits(float f)
    {
        std::int32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    }
    static float FromBits(std::int32_t bits)
    {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    static CVector CellNormal(const BasicCell& cell)
    {
        const float scale = 0.007874016f; // 1/127
        const unsigned long n = cell.VertNormal;
        return CVector(static_cast<signed char>(n & 0xFF) * scale, static_cast<signed char>(n >> 8 & 0xFF) * scale,
                       static_cast<signed char>(n >> 16 & 0xFF) * scale);
    }
    // Every triangle's height is base + u a + v b, in sixteenths; the sum keeps the same order
    // of operations per triangle. Of the four triangles (the plain split's near and far one, the
    // flipped split's left and right one), the plain far one is the near one seen from the
    // opposite corner: base h11, steps back along the far row and column, fractions 1 - fx and
    // 1 - fy. Its terms are taken as (fx - 1)(h11 - h01): the same product to the bit, as both
    // factors only change sign, so every triangle steps from fx and fy less 0 or 1. The flipped
    // ones share the near one's base and fractions and take one step on the far row (left: h11
    // - h01) or the far column (right: h11 - h10). Calling the far side of the diagonal the
    // point is on "side" (plain: past fx + fy = 1; flipped: fx > fy), the column step is the far
    // one exactly on that side, the row step where side and split differ. So the triangle only
    // moves the addresses the heights are read from, which masks do without a branch: where a
    // point lies is as good as random to the processor, and every branch costs where the
    // program is emulated. The fractions are non-negative, so they compare as their bits.
    [[gnu::always_inline]] static float QuadHeight(const BackgroundBatch& map, const Quad& quad, const CVector& p)
    {
        const __m128 fraction = quad.fraction;
        const __m128 second = Second(fraction);
        const float fx = _mm_cvtss_f32(fraction), fy = _mm_cvtss_f32(second);
        const std::uintptr_t row = quad.row;
        const std::uintptr_t corner = CornerAt(quad);
        const float* origin = static_cast<const float*>(map.VBatch.pEdgeList) + corner;
        // Both rows' reads can start while the split is on its way.
        __builtin_prefetch(origin);
        __builtin_prefetch(origin + row);
        // Masks of all ones or none, unsigned so that they widen to offsets for free.
        const std::uint32_t plain = std::uint32_t(quad.splits[corner]);
        // The two side tests with the sign bit set on the far side: the split picks one and a
        // single shift makes the mask. fy < fx exactly where fy's bits less fx's are negative;
        // the sum (at most 2, so its bits at most 2^30) reaches 1 exactly where its bits plus the
        // distance from 1's bits to 2^31 carry into the sign.
        const std::uint32_t toRight =
            std::uint32_t(First(_mm_sub_epi32(_mm_castps_si128(second), _mm_castps_si128(fraction))));
        const std::uint32_t toBeyond =
            std::uint32_t(First(_mm_castps_si128(_mm_add_ss(fraction, second)))) + (0x80000000u - kOneBits);
        const std::uint32_t side = std::uint32_t(std::int32_t(Select(plain, toBeyond, toRight)) >> 31);
        const std::uint32_t far = side & plain;
        const float* stepX = origin + (~(side ^ plain) & row);
        const float* stepY = origin + (side & 1);
        const float a = stepX[1] - stepX[0];
        const float b = stepY[row] - stepY[0];
        const float base = origin[far & (row + 1)];
        const float one = FromBits(std::int32_t(far & kOneBits));
        const float h = base + (fx - one) * a + (fy - one) * b;
        // h is never -0 (its base is a converted int), so the unsheared answer needs no "+ 0".
        return Sheared() ? h * 0.0625f + WorldShear.At(p.x, p.y) : h * 0.0625f;
    }
    // Masks of all ones or none.
    static std::uint32_t Select(std::uint32_t mask, std::uint32_t ifSet, std::uint32_t ifClear)
    {
        return ifClear ^ ((ifSet ^ ifClear) & mask);
    }
    // Most worlds have no tilt; the slopes' bits are tested, as integer tests cost less than
    // float compares where the program is emulated (either zero counts as zero).
    static bool Sheared()
    {
        return ((BitsAt(&WorldShear.ShearSlopeX) | BitsAt(&WorldShear.ShearSlopeY)) & 0x7FFFFFFF) != 0;
    }
    // The bits read straight from memory, where Bits would load a float register first.
    static std::int32_t BitsAt(const float* f)
    {
        std::int32_t bits;
        std::memcpy(&bits, f, sizeof bits);
        return bits;
    }

    bool CheckRecord();
    bool CheckTiles();
    bool CheckDecals();
    bool CheckLists();
    void Refuse(const char* what);
    template <class Visit> void ForRuns(int x, int y, const MapWritePos* runs, Visit visit);
    bool CellTest(int a, int b, const CVector& start, const CVector& dir, float& t);
};
#pragma pack(pop)
static_assert(sizeof(BasicCell) == 16, "BasicCell is a 16-byte record");
// The records' sizes are the 32-bit product's; a 64-bit measurement build reads this header
// for its inline code only.
#ifndef MG_WIN32_TYPES_64
static_assert(sizeof(BackgroundBatch) == 140, "BackgroundBatch is a 140-byte record");
static_assert(sizeof(CRendMap) == 156, "CRendMap is a 156-byte record");
#endif
