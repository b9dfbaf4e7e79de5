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
    unsigned long BaseTile;
    unsigned long TopTile;
    unsigned long VertNormal; // bytes 0-2 the normal as signed bytes of length 127, byte 3 the decal timer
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
    bool IsEmpty() const { return Map.MapWidth < 2 || Map.MapHeight < 2; }

    // Inline, as are the helpers below: objects, effects and the renderer ask for heights many
    // times a frame, and a call into the library costs more than the arithmetic.
    float GetHeightData(const CVector& point, CVector& normal)
    {
        if (IsEmpty()) {
            normal = CVector(0.0f, 0.0f, 1.0f);
            return WorldShear.At(point.x, point.y);
        }
        float fx, fy;
        const BasicCell& cell = QuadAt(point, fx, fy);
        normal = CellNormal(cell);
        return QuadHeight(cell, fx, fy, point);
    }
    // The height alone, for callers that drop the normal.
    float GetHeight(const CVector& point)
    {
        if (IsEmpty())
            return WorldShear.At(point.x, point.y);
        float fx, fy;
        const BasicCell& cell = QuadAt(point, fx, fy);
        return QuadHeight(cell, fx, fy, point);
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
    const BasicCell& QuadAt(const CVector& p, float& fx, float& fy)
    {
        int c, r;
        ClampToQuad((p.x - Map.Origin.x) * Map.ooTileWidth, Map.MapWidth, c, fx);
        ClampToQuad((p.y - Map.Origin.y) * Map.ooTileWidth, Map.MapHeight, r, fy);
        return Cell(c, r);
    }
    // Grid position of a world coordinate, kept on the edge quads: below the map the fraction is
    // 0, past it 1. The work is on the float's bits, without branches or float compares, which
    // cost most where the program is emulated: non-negative floats order as their bits do, so
    // clamping the bits to [0, cells - 1] takes negative values (and -0, whose heights are
    // those of 0) to 0, and values past the map, infinities and not-a-numbers to the far edge.
    static void ClampToQuad(float f, int cells, int& index, float& fraction)
    {
        std::int32_t bits = Bits(f);
        const std::int32_t last = FloatBitsOf(unsigned(cells - 1));
        bits = bits < 0 ? 0 : bits;
        bits = bits > last ? last : bits;
        std::memcpy(&f, &bits, sizeof f);
        index = int(f);
        index = index > cells - 2 ? cells - 2 : index;
        fraction = f - float(index);
    }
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
    // The bits of float(n) for 0 < n < 2^24, from integer operations alone.
    static std::int32_t FloatBitsOf(unsigned n)
    {
        const int top = 31 - __builtin_clz(n);
        return std::int32_t((unsigned(127 + top) << 23) | ((n << (23 - top)) & 0x7FFFFFu));
    }
    static CVector CellNormal(const BasicCell& cell)
    {
        const float scale = 0.007874016f; // 1/127
        const unsigned long n = cell.VertNormal;
        return CVector(static_cast<signed char>(n & 0xFF) * scale, static_cast<signed char>(n >> 8 & 0xFF) * scale,
                       static_cast<signed char>(n >> 16 & 0xFF) * scale);
    }
    // Every triangle's height is base + u a + v b, with the differences in whole sixteenths.
    // The operands are picked without branches, as which triangle a point falls in is as good as
    // random to the processor (and every branch costs where the program is emulated), and the sum
    // keeps the same order of operations per triangle. The fractions are non-negative, so they
    // compare as their bits.
    float QuadHeight(const BasicCell& cell, float fx, float fy, const CVector& p) const
    {
        const unsigned char* at = reinterpret_cast<const unsigned char*>(&cell);
        const int h00 = cell.Height;
        const int h10 = reinterpret_cast<const BasicCell*>(at + Map.CellSize)->Height;
        const int h01 = reinterpret_cast<const BasicCell*>(at + Map.MapRowSize)->Height;
        const int h11 = reinterpret_cast<const BasicCell*>(at + Map.MapRowSize + Map.CellSize)->Height;
        // The four triangles: the plain split's near and far one, the flipped split's left and
        // right one; each picks its base corner, its two differences and whether its fractions
        // run from the far corner. Tables indexed by the triangle keep the choice free of
        // branches (which a compiler tends to make of nested selections).
        const bool flip = (cell.Flags & rhu::BACKGROUND_FLIP_SPLIT) != 0;
        const bool upper = Bits(fx) > Bits(fy);         // flipped split: the triangle on the right edge
        const bool far = !(Bits(fx + fy) < Bits(1.0f)); // plain split: the triangle at the diagonal corner
        const int triangle = flip ? 2 + upper : far;
        const int bases[4] = {h00, h11, h00, h00};
        const int as[4] = {h10 - h00, h01 - h11, h11 - h01, h10 - h00};
        const int bs[4] = {h01 - h00, h10 - h11, h01 - h00, h11 - h10};
        const std::int32_t us[2] = {Bits(fx), Bits(1.0f - fx)}, vs[2] = {Bits(fy), Bits(1.0f - fy)};
        const int fromFar = triangle == 1;
        const int base = bases[triangle], a = as[triangle], b = bs[triangle];
        const float u = FromBits(us[fromFar]), v = FromBits(vs[fromFar]);
        const float h = base + u * float(a) + v * float(b);
        // h is never -0 (base is a converted int), so the unsheared answer needs no "+ 0".
        return Sheared() ? h * 0.0625f + WorldShear.At(p.x, p.y) : h * 0.0625f;
    }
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
static_assert(sizeof(BackgroundBatch) == 140, "BackgroundBatch is a 140-byte record");
static_assert(sizeof(CRendMap) == 156, "CRendMap is a 156-byte record");
