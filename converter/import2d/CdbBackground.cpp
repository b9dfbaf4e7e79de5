/*
 * Turns a map-authoring file into a grid of terrain cells, stores that grid in the element
 * database and writes it out as the engine's map resource. ImportMap reads the file through
 * MapFile, which makes any short read fatal; it skips the first layer and takes the heights, base
 * tiles and tile textures from the second. Save and Load carry the same fields through FieldIO,
 * with CellFields giving the per-cell order both directions share. Dump writes either a decal
 * map's decal table and hash buckets or a terrain map's materials, cells, borders, map record and
 * vertex batch, in that order: the record points at symbols the other parts define and takes its
 * height range from the cell pass.
 */
#include "converter/import2d/CdbBackground.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "converter/core/CDatabase.h"
#include "converter/core/CRhuParser.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/ScriptPath.h"
#include "converter/import2d/CdbTexture.h"
#include "converter/import2d/CzBitmap.h"
#include "converter/import3d/CMaterial.h"
#include "converter/import3d/RecordOut.h"
#include "core/names/CCRC32.h"
#include "core/riff/CZRiffFile.h"
#include "engine/include/ZelFormat.h"

bool g_MapDiagnostics = false;

// Registered during static initialisation so the database can make elements of this type from the
// name "CdbBackground"; the returned id is what GetTypeId reports.
unsigned long CdbBackground::TypeId = CdbElement::RegisterFactory("CdbBackground", &CdbBackground::Create);

namespace {

const int kTileSide = 32;
// Each stored tile image is 32 by 32 pixels of four bytes each, so 4096 bytes.
const unsigned long kTileBytes = kTileSide * kTileSide * 4;
// Collision records are stepped over, never read, at nine bytes each.
const unsigned long kCollisionRecord = 9;

int MapTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a 512-byte buffer, truncating longer text, and prints at the given verbosity only
// while map diagnostics are on; otherwise it returns 0 without formatting anything.
int MapTrace(int level, const char* format, ...)
{
    if (!g_MapDiagnostics)
        return 0;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return VerbosePrintf(level, "%s", text);
}

// A map file read front to back; a read past its end is fatal, naming the file, the part
// being read and its place.
class MapFile {
public:
    // Opens through the script search path; a failure to open ends the run with the system's error
    // text.
    explicit MapFile(const char* name) : m_Name(name), m_File(OpenScriptFile(name, "rb"))
    {
        if (!m_File)
            vbail("\nUnable to open file, %s.\n%s", name, strerror(errno));
    }
    ~MapFile() { std::fclose(m_File); }
    void Read(void* out, unsigned long bytes, const char* what)
    {
        // The position is taken before reading, so the message points at where the failed part
        // begins.
        const long at = std::ftell(m_File);
        // A zero-byte read touches nothing, so an empty part never fails.
        if (bytes && std::fread(out, 1, bytes, m_File) != bytes)
            vbail("\nMap file %s ends inside %s (at byte %ld).\n", m_Name, what, at);
    }
    unsigned long Word(const char* what)
    {
        unsigned char b[4];
        Read(b, 4, what);
        // Assembles the word little-endian from four bytes, whatever the host's byte order: bytes
        // 01 00 00 00 give 1.
        return static_cast<unsigned long>(b[0]) | static_cast<unsigned long>(b[1]) << 8 |
               static_cast<unsigned long>(b[2]) << 16 | static_cast<unsigned long>(b[3]) << 24;
    }
    void Skip(unsigned long long bytes, const char* what)
    {
        // Reads and discards in chunks of up to 64 KiB rather than seeking, so a file that ends
        // inside a skipped part is caught like any other short read; 150000 bytes are read as
        // 65536, 65536 and 18928.
        std::vector<unsigned char> scratch(65536);
        while (bytes) {
            const unsigned long step = (unsigned long)std::min<unsigned long long>(bytes, scratch.size());
            Read(scratch.data(), step, what);
            bytes -= step;
        }
    }

private:
    const char* m_Name;
    FILE* m_File;
};

// A height row holds width + 1 bytes padded up to a multiple of four: a width of 10 tiles gives 11
// bytes, stored as 12.
unsigned long PaddedRow(unsigned long width) { return (width + 1 + 3) & ~3ul; }

} // namespace

CdbBackground::CdbBackground(const char* label, CDatabase* database) : CdbElement(label, database) {}

CdbElement* CdbBackground::Create(const char* label, CDatabase* database) { return new CdbBackground(label, database); }

void CdbBackground::SetSize(unsigned long width, unsigned long height)
{
    m_Width = width;
    m_Height = height;
    // Replaces every cell with a default one, so earlier contents are lost; At indexes this
    // row-major vector as y * width + x.
    m_Cells.assign(size_t(width) * height, Cell());
}

void CdbBackground::ImportMap(const char* fileName, float scale)
{
    // The scale becomes the tile width that DumpMapRecord range-checks and that border coordinates
    // are divided by.
    m_TileWidth = scale;
    MapFile file(fileName);
    const unsigned long version = file.Word("its version");
    if (version != 2 && version != 3)
        vbail("\nIncorrect orvel version, %s\n", fileName);
    const unsigned long w = file.Word("its width"), h = file.Word("its height");
    // The engine takes at most 1024 cells a side; a larger size is a damaged file.
    if (w + 1 > 1024 || h + 1 > 1024 || w == 0 || h == 0)
        vbail("\nMap file %s: its size %lu by %lu tiles is outside 1 to 1023 a side.\n", fileName, w, h);
    // The file gives tile counts; the grid holds one more cell each way because heights sit on
    // tile corners: a 10 by 8 tile map gets 11 by 9 cells, and the map words fill only the first
    // 10 by 8 of them.
    SetSize(w + 1, h + 1);
    MapTrace(2, "  MAP size: %lu by %lu tiles\n", w + 1, h + 1);
    // Both layers start with the same header of a ground-zero byte, an amplitude word and a
    // texture count; only layer 2 is kept.
    for (int layer = 1; layer <= 2; ++layer) {
        unsigned char groundZero = 0;
        file.Read(&groundZero, 1, "a layer's ground zero");
        const long amplitude = long(file.Word("a layer's amplitude"));
        MapTrace(2, "  Ground Zero = %g, Amplitude = %g\n", double(groundZero), double(amplitude));
        const unsigned long textures = file.Word("a layer's texture count");
        MapTrace(2, "  Texture count = %lu  - Loading textures\n", textures);
        // The skips mirror layer 2's reads in the same order: tile images, one word per tile,
        // padded height rows, then a counted list of collision records.
        if (layer == 1) {
            // The first layer is not used: step over it.
            file.Skip((unsigned long long)textures * kTileBytes, "layer 1's tiles");
            file.Skip((unsigned long long)w * h * 4, "layer 1's map words");
            file.Skip((unsigned long long)(h + 1) * PaddedRow(w), "layer 1's heights");
            file.Skip((unsigned long long)file.Word("layer 1's collision count") * kCollisionRecord,
                      "layer 1's collision records");
            continue;
        }
        for (unsigned long t = 0; t < textures; ++t) {
            std::vector<unsigned char> pixels(kTileBytes);
            file.Read(pixels.data(), kTileBytes, "a tile image");
            CzBitmap bitmap;
            bitmap.Allocate(kTileSide, kTileSide);
            for (int y = 0; y < kTileSide; ++y)
                for (int x = 0; x < kTileSide; ++x) {
                    // Pixels are packed four bytes each, row after row, so pixel (x, y) starts at
                    // byte 4 * (y * 32 + x).
                    const unsigned char* p = &pixels[size_t(4 * (y * kTileSide + x))];
                    bitmap.At(x, y) = CPixel(p[0], p[1], p[2], p[3]); // stored red, green, blue, alpha
                }
            char name[600];
            // Tile 0 gets the plain name Label_Textures and later ones a three-digit suffix such
            // as Label_Textures_007; only the first name is kept.
            if (t == 0)
                std::snprintf(name, sizeof name, "%s_Textures", GetLabel());
            else
                std::snprintf(name, sizeof name, "%s_Textures_%03lu", GetLabel(), t);
            CdbTexture* texture = new CdbTexture(name, GetDatabase());
            texture->LoadAbsolute(bitmap, GetDatabase()->CurrentFormat, true);
            // This object keeps only the first texture's name, by which FindSharedTexture later
            // looks the texture up in the database.
            if (t == 0)
                m_TextureName = name;
        }
        MapTrace(2, "  Textures loaded, loading map data\n");
        for (unsigned long y = 0; y < h; ++y)
            for (unsigned long x = 0; x < w; ++x) {
                // Map words fill only the w by h tile cells, row by row; the whole word is kept,
                // and its low 12 bits are the tile index into this layer's set.
                At(x, y).Base.Tile = file.Word("the map words");
                // The engine has no tile to draw past the layer's set.
                if ((At(x, y).Base.Tile & 0xFFF) >= textures)
                    vbail("\nMap file %s: cell (%lu, %lu) names tile %lu of a set of %lu.\n", fileName, x, y,
                          static_cast<unsigned long>(At(x, y).Base.Tile & 0xFFF), textures);
                MapTrace(3, "%4lu ", static_cast<unsigned long>(At(x, y).Base.Tile));
            }
        // Every cell, including the extra row and column, gets base weights of zero on the first
        // two corners and full on the last two; the top layer keeps its zero weights from SetSize.
        for (unsigned long y = 0; y <= h; ++y)
            for (unsigned long x = 0; x <= w; ++x) {
                const float weights[4] = {0, 0, 1.0f, 1.0f};
                std::copy(weights, weights + 4, At(x, y).Base.Weights);
            }
        MapTrace(2, "  Map data loaded, loading heightmap\n");
        // One padded row buffer is reused; each read takes the full padded size, but only the
        // first w + 1 bytes are heights.
        std::vector<unsigned char> row(PaddedRow(w));
        for (unsigned long y = 0; y <= h; ++y) {
            file.Read(row.data(), (unsigned long)row.size(), "the heights");
            for (unsigned long x = 0; x <= w; ++x) {
                // A byte of 0 to 255 is scaled to 0 to the amplitude and lowered by ground zero:
                // byte 255 with amplitude 64 and ground zero 10 gives 54, and byte 0 gives -10.
                At(x, y).Height = float(double(row[x]) * double(amplitude) * double(0.003921569f) - double(groundZero));
                MapTrace(3, "% 7.2f ", double(At(x, y).Height));
            }
        }
        const unsigned long collisions = file.Word("layer 2's collision count");
        MapTrace(2, "  heightmap data loaded, collision size = %lu - ignored\n", collisions);
        // The collision list is read past so the file position stays in step; nothing of it is
        // kept.
        file.Skip((unsigned long long)collisions * kCollisionRecord, "layer 2's collision records");
        MapTrace(2, "  Layer load complete\n\n");
    }
    MapTrace(2, "  Map load complete\n\n");
}

// Tile index, rotation and the four corner weights in eighths.
unsigned long CdbBackground::TileWord(const Layer& layer) const
{
    // A weight is stored as eighths in four bits: 1.0 becomes 8, 0.5 becomes 4, and fractions of
    // an eighth are dropped.
    auto eighths = [](float weight) { return (unsigned long)(long(weight * 8.0f)) & 15; };
    // Bits 0-11 hold the tile and 12-15 the rotation, and the weights of corners 0, 2, 1 and 3 go
    // to bits 16, 20, 24 and 28; an imported base layer with tile 5 and weights 0, 0, 1, 1 packs
    // to 0x80800005.
    return (layer.Tile & 0xFFF) | (unsigned long)(layer.Rotation & 15) << 12 | eighths(layer.Weights[0]) << 16 |
           eighths(layer.Weights[1]) << 24 | eighths(layer.Weights[2]) << 20 | eighths(layer.Weights[3]) << 28;
}

void CdbBackground::DumpMaterials(CZelWriter& writer)
{
    std::string name = std::string(GetLabel()) + "_Materials";
    // Writes 16 materials back to back named Label_Materials, Label_MaterialsX, Label_MaterialsXX
    // and so on, one X more each time; the map record points only at the first name.
    for (int i = 0; i < 16; ++i, name += "X") {
        CMaterial material;
        material.Name = name;
        material.Format = GetDatabase()->CurrentFormat;
        // Each material takes the database's current format but is marked as having an explicit
        // one.
        material.Format.ExplicitFormat = 1;
        // The first material keeps the default colour and the other fifteen are set to green.
        if (i > 0) {
            material.Red = 0.0f;
            material.Green = 1.0f;
            material.Blue = 0.0f;
        }
        material.Dump(writer, 0);
    }
}

void CdbBackground::DumpCells(CZelWriter& writer, float& low, float& high)
{
    // Starting low and high at opposite extremes lets the first cell set both; they stay there
    // when the grid is empty, and DumpMapRecord replaces them in that case.
    low = 1e30f;
    high = -1e30f;
    if (m_Cells.empty())
        return;
    // Cells are written row by row with x fastest, the layout that the record's MapRowSize of
    // width * cell size describes.
    writer.DefineSymbol((std::string(GetLabel()) + "_MapCells").c_str(), nullptr, false, 4);
    const unsigned long userShift = Constant("BACKGROUND_USER_SHIFT");
    const unsigned long flipBase = Constant("BACKGROUND_FLIP_UV_BASE"), flipTop = Constant("BACKGROUND_FLIP_UV_TOP");
    const unsigned long split = Constant("BACKGROUND_FLIP_SPLIT");
    for (unsigned long y = 0; y < m_Height; ++y)
        for (unsigned long x = 0; x < m_Width; ++x) {
            const Cell& cell = At(x, y);
            low = std::min(low, cell.Height);
            high = std::max(high, cell.Height);
            // Heights go out as signed 16-bit sixteenths of a unit after adding the map's height
            // offset, truncated toward zero: a height of 2.53 with offset 0 becomes 40, and
            // anything past about ±2048 units is fatal.
            const double sixteenths = std::trunc((double(cell.Height) + m_HeightOffset) * 16.0);
            if (sixteenths < SHRT_MIN || sixteenths > SHRT_MAX)
                vbail("Map %s: the height %g of cell (%lu, %lu) is outside the range of a terrain cell\n", GetLabel(),
                      double(cell.Height) + m_HeightOffset, x, y);
            RecordOut out(writer, "BasicCell", nullptr, false);
            // The user bits are kept to eight, shifted by the looked-up user shift and cut back to
            // the low byte, then combined with the flip and split bits.
            out.Unsigned("Flags",
                         (cell.Base.FlipUV ? flipBase : 0) | (cell.Top.FlipUV ? flipTop : 0) |
                             (cell.Split ? split : 0) | ((cell.UserBits & 0xFFul) << userShift & 0xFF),
                         "unsigned char");
            out.Unsigned("DecalIndex", 0, "unsigned char");
            out.Signed("Height", long(sixteenths));
            out.Unsigned("BaseTile", TileWord(cell.Base));
            out.Unsigned("TopTile", TileWord(cell.Top));
            // With g_MapHack set, each cell carries an ExtraCellData record right after it, which
            // DumpMapRecord counts into the cell size.
            if (g_MapHack) {
                RecordOut extra(writer, "ExtraCellData", nullptr, false);
                extra.Unsigned("Flags", 0, "unsigned char");
                extra.Unsigned("VertNormal", 0);
            }
        }
}

// The border list, when the map has one: true when written.
bool CdbBackground::DumpBorders(CZelWriter& writer)
{
    if (!m_Border)
        return false;
    writer.DefineSymbol((std::string(GetLabel()) + "_BorderExcludes").c_str(), nullptr, false, 4);
    for (const BorderEntry& b : m_Borders) {
        // An entry whose two ends share x runs along y and lies on the east side when that x is 0,
        // otherwise west; any other entry runs along x and lies north when its first end's y is 0,
        // otherwise south.
        const bool alongY = b.From[0] == b.To[0];
        unsigned long side;
        float start, end;
        if (alongY) {
            side = Constant(b.From[0] == 0 ? "BORDER_EAST" : "BORDER_WEST");
            start = std::min(b.From[1], b.To[1]);
            end = std::max(b.From[1], b.To[1]);
        } else {
            side = Constant(b.From[1] == 0 ? "BORDER_NORTH" : "BORDER_SOUTH");
            start = std::min(b.From[0], b.To[0]);
            end = std::max(b.From[0], b.To[0]);
        }
        RecordOut out(writer, "BorderExclude", nullptr, false);
        out.Unsigned("Side", side);
        // World coordinates become tile indices by dividing by the tile width and dropping the
        // fraction: ends at 64 and 0 with tile width 32 give Start 0 and End 2.
        out.Unsigned("Start", (unsigned long)(start / m_TileWidth), "unsigned short");
        out.Unsigned("End", (unsigned long)(end / m_TileWidth), "unsigned short");
    }
    // A closing entry with the terminate side marks the end of the list, so the list is written
    // even when it has no entries.
    RecordOut last(writer, "BorderExclude", nullptr, false);
    last.Unsigned("Side", Constant("BORDER_TERMINATE"));
    return true;
}

void CdbBackground::DumpMapRecord(CZelWriter& writer, float low, float high, bool borders)
{
    const std::string label = GetLabel();
    // The per-cell size must match what DumpCells wrote, including ExtraCellData when g_MapHack is
    // set.
    const unsigned long cellSize = TypeSize("BasicCell") + (g_MapHack ? TypeSize("ExtraCellData") : 0);
    // The tile width is written as an unsigned short and its reciprocal as a float, so it must lie
    // in 1 to 65535.
    if (m_TileWidth < 1.0f || m_TileWidth > 65535.0f)
        vbail("Map %s: its tile width %g is outside 1 to 65535 world units\n", label.c_str(), double(m_TileWidth));
    // With no cells, a range of 100 down to -100 is written instead of the untouched sentinels.
    if (m_Cells.empty()) {
        low = 100.0f;
        high = -100.0f;
    }
    RecordOut map(writer, "CRendMap", label.c_str(), true);
    map.Unsigned("Map.Flags", Constant("BACKGROUND_BATCH_USE_SPLIT_FLAG"));
    map.Unsigned("Map.MapWidth", m_Width, "unsigned short");
    map.Unsigned("Map.MapHeight", m_Height, "unsigned short");
    map.Unsigned("Map.CellSize", cellSize, "unsigned short");
    map.Unsigned("Map.UserDataOffset", 0, "unsigned short");
    map.Unsigned("Map.UserDataSize", 0, "unsigned short");
    // The stored tile width drops its fraction, while ooTileWidth uses the full float.
    map.Unsigned("Map.TileWidth", (unsigned long)m_TileWidth, "unsigned short");
    map.Float("Map.ooTileWidth", 1.0f / m_TileWidth);
    map.Unsigned("Map.MapRowSize", m_Width * cellSize);
    map.Float("Map.MaxZheight", high + m_HeightOffset);
    map.Float("Map.MinZheight", low + m_HeightOffset);
    // Pointers are written only for symbols that were defined: cells when the grid is not empty,
    // borders when DumpBorders wrote them, and decal data when a decal map is named.
    if (!m_Cells.empty())
        map.Pointer("Map.pMapCells", label + "_MapCells");
    map.Pointer("Map.pMaterialList", label + "_Materials");
    // The tiles point at the texture found by uniqueifier, which may carry another map's name once
    // textures are shared.
    map.Pointer("Map.pTextures", FindSharedTexture());
    if (borders)
        map.Pointer("Map.pBorderExcludeList", label + "_BorderExcludes");
    if (!m_DecalMapName.empty()) {
        map.Pointer("Map.pDecals", m_DecalMapName);
        map.Pointer("Map.pDecalTextures", m_DecalMapName + "_DecalTextures");
        // Maps of the texture-sharing tool are maps too.
        if (auto* decals = dynamic_cast<CdbBackground*>(GetDatabase()->FindElement(m_DecalMapName.c_str())))
            map.Unsigned("Map.LastFOWDecal", decals->LastFOWDecal(), "unsigned short");
        map.Pointer("Map.pDecalMaterialList", label + "_Materials");
        map.Pointer("ppDecalHashTable", m_DecalMapName + "_DecalHashTable");
    }
    map.Float("Map.Origin.X", m_OriginX);
    map.Float("Map.Origin.Y", m_OriginY);
    map.Unsigned("Map.ViewportData", m_ViewportData);
    map.Unsigned("Map.CameraMask", m_CameraMask);
    // This vertex layout must agree with DumpVertexBatch: 40-byte vertices with the normal at byte
    // 12 and two texture coordinate sets from byte 24.
    map.Unsigned("Map.VBatch.NumVerts", 4);
    map.Pointer("Map.VBatch.pVertexList", label + "_Verts");
    map.Pointer("Map.VBatch.pPrimitiveList", label + "_PBatch");
    map.Unsigned("Map.VBatch.Flags", Constant("VERT_TRANSFORM"));
    map.Unsigned("Map.VBatch.VertexSize", 40, "unsigned short");
    map.Unsigned("Map.VBatch.NormalOffset", 12, "unsigned short");
    map.Unsigned("Map.VBatch.NumNormals", 1, "unsigned short");
    map.Unsigned("Map.VBatch.TexCoordOffset", 24, "unsigned short");
    map.Unsigned("Map.VBatch.NumTexCoords", 2, "unsigned short");
}

// The one-quad vertex batch the map record carries: zero vertices, two triangles and the
// material slots of its two layers.
void CdbBackground::DumpVertexBatch(CZelWriter& writer)
{
    const std::string label = GetLabel();
    // Vertices are written as zeros of 40 bytes each: 4 vertices and 2 triangles normally, 8 and 4
    // with g_MapHack.
    const int vertices = g_MapHack ? 8 : 4, triangles = g_MapHack ? 4 : 2;
    writer.DefineSymbol((label + "_Verts").c_str(), nullptr, false, 4);
    const std::vector<unsigned char> zeros(size_t(vertices) * 40);
    writer.WriteData(zeros.data(), 1, (unsigned long)zeros.size(), "map vertices");
    RecordOut batch(writer, "PrimitiveBatch", (label + "_PBatch").c_str(), false);
    batch.Unsigned("NumPrimitives", 2, "unsigned short");
    batch.Unsigned("NumTriangles", 2, "unsigned short");
    // The material slots follow the indices; the offset counts from its own member.
    const unsigned long indexBytes = (unsigned long)triangles * 3 * 2;
    batch.Signed("OffsetToMaterialData", long(batch.Size() - 6 + indexBytes));
    batch.Unsigned("NumMaterials", 1, "unsigned short");
    batch.Unsigned("Flags", Constant("PRIM_CULL_BACK") | Constant("PRIM_ZBUFFER") | Constant("PRIM_ZWRITES"),
                   "unsigned short");
    // The all-zero indices are written right after the batch fields and before the material data
    // records, the gap that OffsetToMaterialData steps over.
    const std::vector<unsigned char> indices(indexBytes);
    writer.WriteData(indices.data(), 1, indexBytes, "map indices");
    const unsigned long bilinearLight = Constant("MAT_DATA_BILINEAR") | Constant("MAT_DATA_LIGHT");
    // The first material slot draws bilinear and lit; the second reads texture coordinate set 1
    // and adds alpha to the same flags.
    RecordOut first(writer, "MaterialData", (label + "_MatData").c_str(), false);
    first.Unsigned("Flags", bilinearLight, "unsigned short");
    RecordOut second(writer, "MaterialData", (label + "_MatData1").c_str(), false);
    second.Signed("TexCoordIndex", 1);
    second.Unsigned("Flags", bilinearLight | Constant("MAT_DATA_ALPHA"), "unsigned short");
}

void CdbBackground::Dump(CZelWriter& writer)
{
    VerbosePrintf(2, "  CdbBackground::Dump() : %s\n", GetLabel());
    // A decal map writes only its decal table; a terrain map writes its parts in an order where
    // the cell pass supplies the height range and the border pass tells the record whether a
    // border list exists.
    if (m_DecalMap) {
        DumpDecals(writer);
        return;
    }
    writer.SelectSegment(ZelFormat::kSegData);
    DumpMaterials(writer);
    float low, high;
    DumpCells(writer, low, high);
    const bool borders = DumpBorders(writer);
    DumpMapRecord(writer, low, high, borders);
    DumpVertexBatch(writer);
}

// Decal cells are numbered row by row, each row's run from its first column while the top
// layer has weight. Every numbered cell becomes a decal (number = index + 1); animated runs
// step to the next cell's decal and cycle back to their first, still ones stay.
std::vector<CdbBackground::DecalCell> CdbBackground::NumberDecals() const
{
    std::vector<DecalCell> out;
    for (unsigned long y = 0; y < m_Height; ++y) {
        // first indexes all decals numbered so far, not just this row's, so first + 1 is the
        // number of this row's first decal.
        const size_t first = out.size();
        unsigned long time = 0;
        for (unsigned long x = 0; x < m_Width; ++x) {
            const Cell& cell = m_Cells[y * m_Width + x];
            const float* w = cell.Top.Weights;
            // A cell whose top layer has no weight on any corner ends the row's run; later cells
            // in that row are not numbered even if they have weight.
            if (w[0] == 0 && w[1] == 0 && w[2] == 0 && w[3] == 0)
                break;
            // The time carries along the run: the first cell sets it and a later cell with a
            // nonzero time replaces it, so cells with times 3, 0, 5, 0 get 3, 3, 5, 5.
            if (x == 0 || cell.DecalTime)
                time = cell.DecalTime ? cell.DecalTime : time;
            out.push_back(DecalCell{&cell, time, 0, x == 0});
        }
        for (size_t i = first; i < out.size(); ++i) {
            const unsigned long number = (unsigned long)i + 1;
            const bool last = i + 1 == out.size();
            // For an animated run of decals 5, 6 and 7, Next becomes 6, 7 and 5; a cell with time
            // 0 points at its own number.
            out[i].Next = out[i].Time == 0 ? number : last ? (unsigned long)first + 1 : number + 1;
        }
    }
    return out;
}

std::string CdbBackground::FindSharedTexture() const
{
    CDatabase* database = GetDatabase();
    // When no element has the stored name, the name itself is returned and no uniqueifier check is
    // made.
    const CdbTexture* named = dynamic_cast<CdbTexture*>(database->FindElement(m_TextureName.c_str()));
    if (!named)
        return m_TextureName;
    if (named->GetUniqueifier() == m_Uniqueifier)
        return named->GetLabel();
    // Scans the database elements in order; the first texture with a matching uniqueifier wins,
    // and finding none is fatal.
    for (int i = 0; i < database->GetSize(); ++i) {
        const CdbTexture* texture = dynamic_cast<CdbTexture*>((*database)[i]);
        if (texture && texture->GetUniqueifier() == m_Uniqueifier)
            return texture->GetLabel();
    }
    vbail("\nCould not find renamed (shared) texture with matching uniqueifier\n%s\nThis generally means you need to "
          "run these maps thru the tamble again\n",
          m_TextureName.c_str());
}

unsigned long CdbBackground::LastFOWDecal() const
{
    const std::vector<DecalCell> cells = NumberDecals();
    // The first cell with flag bit 2 set ends the fog-of-war decals, and its zero-based index
    // equals the number of decals before it: a flag on the fourth cell returns 3. Without the
    // flag, every decal counts.
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].Source->DecalFlags & 2)
            return (unsigned long)i;
    return (unsigned long)cells.size();
}

void CdbBackground::DumpDecals(CZelWriter& writer)
{
    const std::string label = GetLabel();
    VerbosePrintf(2, "  CdbBackground::DumpDecal() : %s\n", label.c_str());
    // An empty texture name is fatal here, as is a name that FindSharedTexture resolves to no
    // element.
    CdbElement* textures = m_TextureName.empty() ? nullptr : GetDatabase()->FindElement(FindSharedTexture().c_str());
    if (!textures)
        vbail("Decal Map %s cannot find textures!\n%s", label.c_str(), m_TextureName.c_str());
    // The texture also answers to Label_DecalTextures, the name that a terrain map's
    // pDecalTextures points at.
    if (CdbTexture* texture = dynamic_cast<CdbTexture*>(textures))
        texture->SetAlias((label + "_DecalTextures").c_str());
    const std::vector<DecalCell> cells = NumberDecals();
    // Keys sorted by their bucket, each with the first decal of its run.
    std::vector<std::pair<unsigned long, unsigned long>> keys;
    for (size_t i = 0; i < cells.size(); ++i) {
        const unsigned long key = cells[i].Source->DecalKey;
        // Only the first cell of each row's run with a nonzero key enters the hash table, paired
        // with its zero-based decal index.
        if (!key || !cells[i].RunStart)
            continue;
        // Each key goes before the first key of a higher bucket (the key's low four bits), so
        // buckets ascend and keys within a bucket keep the order they were found in: buckets 3, 1,
        // 3 end up as 1, 3, 3.
        auto at = std::find_if(keys.begin(), keys.end(), [&](const std::pair<unsigned long, unsigned long>& k) {
            return (k.first & 15) > (key & 15);
        });
        keys.insert(at, std::make_pair(key, (unsigned long)i));
    }
    writer.SelectSegment(ZelFormat::kSegData);
    writer.DefineSymbol(label.c_str(), nullptr, true, 4);
    const unsigned long additive = Constant("DECAL_ADDITIVE"), flip = Constant("DECAL_FLIP_UV");
    // One DecalData record per numbered cell, in numbering order, so decal number n is record n -
    // 1; Time and NextDecal keep only their low byte.
    for (const DecalCell& d : cells) {
        RecordOut out(writer, "DecalData", nullptr, false);
        out.Unsigned("Flags", ((d.Source->DecalFlags & 1) ? additive : 0) | (d.Source->Top.FlipUV ? flip : 0));
        out.Unsigned("Time", d.Time & 0xFF);
        out.Unsigned("NextDecal", d.Next & 0xFF);
        out.Unsigned("DecalTile", TileWord(d.Source->Top));
    }
    char bucketName[700];
    auto nameOf = [&](unsigned long bucket) {
        // Bucket symbols take the form Label__DecalHashTable_03, with two digits for the bucket.
        std::snprintf(bucketName, sizeof bucketName, "%s_%s_%02lu", label.c_str(), "_DecalHashTable", bucket);
        return std::string(bucketName);
    };
    writer.DefineSymbol((label + "_DecalHashTable").c_str(), nullptr, false, 4);
    // The table itself is 16 pointers to the bucket symbols, which are defined further on.
    for (unsigned long b = 0; b < 16; ++b)
        writer.AddPointerFixup(nameOf(b).c_str(), "decal hash bucket");
    bool named[16] = {};
    for (const auto& k : keys) {
        // A bucket's symbol is defined right before its first entry, so it points at a run of
        // entries that goes on through the following buckets to the closing entry.
        if (!named[k.first & 15])
            writer.DefineSymbol(nameOf(k.first & 15).c_str(), nullptr, false, 4);
        named[k.first & 15] = true;
        RecordOut entry(writer, "DecalEntry", nullptr, false);
        entry.Unsigned("Crc", k.first);
        entry.Unsigned("Index", k.second);
    }
    // A bucket without keys points at the closing entry, so every bucket pointer is defined.
    for (unsigned long b = 0; b < 16; ++b)
        if (!named[b])
            writer.DefineSymbol(nameOf(b).c_str(), nullptr, false, 4);
    RecordOut end(writer, "DecalEntry", nullptr, false);
    end.Unsigned("Crc", 0);
}

namespace {

// Element-database fields: little-endian words; a byte is written with its pad byte.
static_assert(sizeof(CdbBackground::Layer) == 24 && sizeof(CdbBackground::BorderEntry) == 24, "stored records");

// Carries fields in either direction with one sticky failure flag: a true result from a read or
// write sets it, and once it is set later calls skip the file entirely.
struct FieldIO {
    CZRiffFile& file;
    bool writing;
    bool failed = false;
    // Field lets one list of calls serve both Save and Load, so their field orders cannot drift
    // apart.
    template <class T> void Field(T& value)
    {
        if (writing)
            Put(value);
        else
            Get(value);
    }
    // A long is stored as the 32-bit word it is on the target, whatever the host's width.
    void Put(const unsigned long& value) { Put(static_cast<uint32_t>(value)); }
    void Put(const long& value) { Put(static_cast<int32_t>(value)); }
    void Get(unsigned long& value) { GetWord<uint32_t>(value); }
    void Get(long& value) { GetWord<int32_t>(value); }
    // Reads the fixed-width word and widens it, sign-extending for long: a stored 0xFFFFFFFF loads
    // into a long as -1.
    template <class Word, class T> void GetWord(T& value)
    {
        Word word = 0;
        Get(word);
        value = word;
    }
    template <class T> void Put(const T& value) { failed = failed || file.Write(&value, sizeof value); }
    template <class T> void Get(T& value)
    {
        // A single-byte field is read as two bytes, keeping the first and skipping its pad byte.
        if constexpr (sizeof(T) == 1) {
            unsigned char padded[2];
            failed = failed || file.Read(padded, 2, false);
            std::memcpy(&value, padded, 1);
        } else {
            failed = failed || file.Read(&value, sizeof value, false);
        }
    }
    void PutText(const std::string& text) { failed = failed || file.WriteString(text.c_str()); }
    void GetText(std::string& text) { failed = failed || file.ReadString(text); }
};

// A cell's stored fields, the same for both directions.
void CellFields(FieldIO& io, CdbBackground::Cell& c)
{
    // The layers go through as raw 24-byte structures, their bytes as laid out in memory.
    io.Field(c.Height);
    io.Field(c.Base);
    io.Field(c.Top);
    io.Field(c.Split);
    io.Field(c.DecalFlags);
    io.Field(c.DecalTime);
    io.Field(c.DecalKey);
    io.Field(c.UserBits);
    io.Field(c.Spare);
}

} // namespace

bool CdbBackground::Save(CZRiffFile& file, int formatVersion)
{
    // A true result from the base means failure, and it is passed on before any map field is
    // written.
    if (CdbElement::Save(file, formatVersion))
        return true;
    FieldIO io{file, true};
    // Fields go out in the order Load reads them, height before width; the cells have no count of
    // their own, since Load takes it from width times height.
    io.Put(m_Height);
    io.Put(m_Width);
    io.Put(m_TileWidth);
    io.Put(m_OriginX);
    io.Put(m_OriginY);
    io.Put(m_HeightOffset);
    io.Put(m_Uniqueifier);
    io.Put(m_ViewportData);
    io.Put(m_DecalMap);
    io.Put(m_CameraMask);
    io.PutText(m_DecalMapName);
    io.PutText(m_TextureName);
    // Counts go out as 32-bit words ahead of the string and border lists they cover.
    io.Put((unsigned long)m_Strings.size());
    for (const std::string& s : m_Strings)
        io.PutText(s);
    io.Put(m_Border);
    io.Put((unsigned long)m_Borders.size());
    for (const BorderEntry& b : m_Borders)
        io.Put(b);
    for (Cell& c : m_Cells)
        CellFields(io, c);
    // True means some write failed.
    return io.failed;
}

bool CdbBackground::Load(CZRiffFile& file, int elementVersion)
{
    if (CdbElement::Load(file, elementVersion))
        return true;
    // Records of versions 1 and 2 hold an older cell layout this converter does not convert.
    if (elementVersion < 3 || elementVersion > 12)
        vbail("Bad map format\nmap %s: element record version %d", GetLabel(), elementVersion);
    FieldIO io{file, false};
    unsigned long height = 0, width = 0;
    io.Get(height);
    io.Get(width);
    // A failed read or a side over 1024 stops the load before anything is sized from it.
    if (io.failed || width > 1024 || height > 1024)
        vbail("Bad map format\nmap %s: its size %lu by %lu cells", GetLabel(), width, height);
    io.Get(m_TileWidth);
    // Fields added in later record versions are read only when the record has them; older records
    // keep the defaults: origin and height offset 0, viewport data 1, camera mask 255.
    if (elementVersion >= 5) {
        io.Get(m_OriginX);
        io.Get(m_OriginY);
        io.Get(m_HeightOffset);
    }
    if (elementVersion >= 6)
        io.Get(m_Uniqueifier);
    if (elementVersion >= 7)
        io.Get(m_ViewportData);
    if (elementVersion >= 8)
        io.Get(m_DecalMap);
    if (elementVersion >= 9)
        io.Get(m_CameraMask);
    io.GetText(m_DecalMapName);
    io.GetText(m_TextureName);
    unsigned long strings = 0;
    io.Get(strings);
    // Stated counts are checked against the chunk before anything is made for them: each
    // entry takes at least a byte.
    if (strings > file.BytesLeft())
        vbail("Bad map format\n%s: map %s: %lu strings in the %lu bytes left of its chunk", file.GetName(), GetLabel(),
              strings, file.BytesLeft());
    // The loop stops at the first failed read, and the failure comes back through Load's result.
    for (unsigned long i = 0; i < strings && !io.failed; ++i) {
        std::string s;
        io.GetText(s);
        m_Strings.push_back(s);
    }
    if (elementVersion >= 12) {
        io.Get(m_Border);
        unsigned long borders = 0;
        io.Get(borders);
        // Border entries are raw 24-byte records, so their count is checked against the whole
        // entries left in the chunk.
        if (borders > file.BytesLeft() / sizeof(BorderEntry))
            vbail("Bad map format\n%s: map %s: %lu border entries in the %lu bytes left of its chunk", file.GetName(),
                  GetLabel(), borders, file.BytesLeft());
        for (unsigned long i = 0; i < borders && !io.failed; ++i) {
            BorderEntry b;
            io.Get(b);
            m_Borders.push_back(b);
        }
    }
    // Each stored cell takes more than a byte, so more cells than bytes left means a damaged
    // record; with both sides at most 1024, the product cannot overflow.
    if (width * height > file.BytesLeft())
        vbail("Bad map format\n%s: map %s: %lu by %lu cells in the %lu bytes left of its chunk", file.GetName(),
              GetLabel(), width, height, file.BytesLeft());
    // SetSize allocates before the cells are read, and the cells then fill in row order, the order
    // Save wrote them in.
    SetSize(width, height);
    for (Cell& c : m_Cells)
        CellFields(io, c);
    return io.failed;
}
