#pragma once
// A level's terrain: a regular grid of height vertices ("cells") built in place from packed
// data. Besides drawing it answers height, cell and segment queries for the world, and takes
// run-list writes from the world, the fog of war and the decal effects while the level runs.
#include <cstdint>
#include <cstring>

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

    BackgroundBatch* GetMapData() { return &Map; }
    BorderExclude* GetBorderExcludes() { return Map.pBorderExcludeList; }
    void GetMapInfo(CRender* render, MapInfo& info);
    BasicCell* GetBasicCell(float x, float y);
    // The cell of column c, row r; the caller keeps both inside the map.
    BasicCell& Cell(int c, int r)
    {
        return *reinterpret_cast<BasicCell*>(reinterpret_cast<unsigned char*>(Map.pMapCells) + r * Map.MapRowSize +
                                             c * Map.CellSize);
    }
    bool IsEmpty() const { return IsEmpty(Map); }

    // Inline, as are the helpers below: objects, effects and the renderer ask for heights many
    // times a frame, and a call into the library costs more than the arithmetic.
    float GetHeightData(const CVector& point, CVector& normal) { return HeightData(Map, point, normal); }
    // The height alone, for callers that drop the normal.
    float GetHeight(const CVector& point) { return Height(Map, point); }
    // The same queries over a grid record alone: they read nothing else of the map, so a grid can
    // be asked without a map object around it (the 64-bit measurement build has none).
    static float HeightData(const BackgroundBatch& map, const CVector& point, CVector& normal)
    {
        if (IsEmpty(map)) {
            normal = CVector(0.0f, 0.0f, 1.0f);
            return WorldShear.At(point.x, point.y);
        }
        float fx, fy;
        const BasicCell& cell = QuadAt(map, point, fx, fy);
        normal = CellNormal(cell);
        return QuadHeight(map, cell, fx, fy, point);
    }
    static float Height(const BackgroundBatch& map, const CVector& point)
    {
        if (IsEmpty(map))
            return WorldShear.At(point.x, point.y);
        float fx, fy;
        const BasicCell& cell = QuadAt(map, point, fx, fy);
        return QuadHeight(map, cell, fx, fy, point);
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
    // The quad's first cell (its other three are the next cell and the next row) and the
    // point's fractions across it.
    static bool IsEmpty(const BackgroundBatch& map) { return map.MapWidth < 2 || map.MapHeight < 2; }
    static const BasicCell& QuadAt(const BackgroundBatch& map, const CVector& p, float& fx, float& fy)
    {
        int c, r;
        ClampToQuad((p.x - map.Origin.x) * map.ooTileWidth, map.MapWidth, c, fx);
        ClampToQuad((p.y - map.Origin.y) * map.ooTileWidth, map.MapHeight, r, fy);
        return *reinterpret_cast<const BasicCell*>(reinterpret_cast<const unsigned char*>(map.pMapCells) +
                                                   r * map.MapRowSize + c * map.CellSize);
    }
    // Grid position of a world coordinate, kept on the edge quads: below the map the fraction is
    // 0, past it 1. Non-negative floats order as their bits do, so clamping the bits takes
    // negative values (and -0, whose heights are those of 0) to 0 and keeps infinities and
    // not-a-numbers (as 2^30) inside what a conversion to int holds; everything past the last
    // quad then takes it with fraction 1. That case is rare, so it is a branch the processor
    // predicts: a selection would lengthen the way to the cell's address, which the next
    // queries' reads wait behind.
    static void ClampToQuad(float f, int cells, int& index, float& fraction)
    {
        std::int32_t bits = Bits(f);
        bits = bits < 0 ? 0 : bits;
        bits = bits > kFarBits ? kFarBits : bits;
        f = FromBits(bits);
        index = int(f);
        if (__builtin_expect(index > cells - 2, 0)) {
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
    // Every triangle's height is base + u a + v b, with the differences in whole sixteenths; the
    // sum keeps the same order of operations per triangle. Of the four triangles (the plain
    // split's near and far one, the flipped split's left and right one), the plain far one is
    // the near one seen from the opposite corner: its base is h11, its steps run back along the
    // row and the column, and its fractions from the far corner. The flipped ones share the near
    // one's base and fractions, and take one step on the far row (left: h11 - h01) or the far
    // column (right: h11 - h10). So the triangle only moves the addresses the heights are read
    // from, which masks do without a branch: where a point lies is as good as random to the
    // processor, and every branch costs where the program is emulated. The fractions are
    // non-negative, so they compare as their bits.
    static float QuadHeight(const BackgroundBatch& map, const BasicCell& cell, float fx, float fy, const CVector& p)
    {
        // The next row's cells are another cache line; asking for it now overlaps its fetch with
        // choosing the triangle, which the reads wait for.
        __builtin_prefetch(reinterpret_cast<const unsigned char*>(&cell) + map.MapRowSize);
        const bool flip = (cell.Flags & rhu::BACKGROUND_FLIP_SPLIT) != 0;
        const bool upper = Bits(fx) > Bits(fy);
        const bool far = !flip & (Bits(fx + fy) >= kOneBits);
        const std::intptr_t column = map.CellSize, row = map.MapRowSize;
        const std::intptr_t farMask = -std::intptr_t(far);
        const unsigned char* origin = reinterpret_cast<const unsigned char*>(&cell) + (farMask & (row + column));
        const std::intptr_t stepX = (column ^ farMask) - farMask, stepY = (row ^ farMask) - farMask;
        const std::intptr_t farRow = -std::intptr_t(flip & !upper) & row;
        const std::intptr_t farColumn = -std::intptr_t(flip & upper) & column;
        const int base = HeightAt(origin);
        const int a = HeightAt(origin + farRow + stepX) - HeightAt(origin + farRow);
        const int b = HeightAt(origin + farColumn + stepY) - HeightAt(origin + farColumn);
        const std::int32_t fromFar = std::int32_t(farMask);
        const float u = FromBits(Bits(fx) ^ ((Bits(fx) ^ Bits(1.0f - fx)) & fromFar));
        const float v = FromBits(Bits(fy) ^ ((Bits(fy) ^ Bits(1.0f - fy)) & fromFar));
        const float h = base + u * float(a) + v * float(b);
        // h is never -0 (base is a converted int), so the unsheared answer needs no "+ 0".
        return Sheared() ? h * 0.0625f + WorldShear.At(p.x, p.y) : h * 0.0625f;
    }
    static int HeightAt(const unsigned char* cell) { return reinterpret_cast<const BasicCell*>(cell)->Height; }
    // Most worlds have no tilt; the slopes' bits are tested, as integer tests cost less than
    // float compares where the program is emulated (either zero counts as zero).
    static bool Sheared() { return ((Bits(WorldShear.ShearSlopeX) | Bits(WorldShear.ShearSlopeY)) & 0x7FFFFFFF) != 0; }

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
