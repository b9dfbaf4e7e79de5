// Terrain maps: 1,000,000 height queries on a 256x256-cell map against a plain bilinear lookup
// of the same height grid in the same run, and frames of the whole map draw (visible region,
// row vertices, batches, playback on the software device) from a camera that sees about a
// quarter of the map, in cells and frames per second.
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "ViewCamera.h"
#include "engine/render/CRendMap.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/TerrainDraw.h"

namespace {

const int kSide = 256;
const int kQueries = 1000000;

struct BenchMap {
    std::vector<BasicCell> cells;
    std::vector<float> heights; // the peer's grid, world units
    Material materials[16];
    alignas(4) unsigned char storage[sizeof(CRendMap)];
    CRendMap* map;

    BenchMap() : cells(size_t(kSide) * kSide), heights(cells.size())
    {
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                const short h = short(80 * std::sin(c * 0.1) * std::cos(r * 0.07) + 40 * std::sin((c + r) * 0.03));
                BasicCell& cell = cells[size_t(r * kSide + c)];
                cell.Height = h;
                cell.BaseTile = 0x80800000u | unsigned((c / 8 + r / 8) % 4);
                heights[size_t(r * kSide + c)] = h / 16.0f;
            }
        std::memset(materials, 0, sizeof materials);
        for (Material& m : materials)
            m.Alpha = 1.0f;
        std::memset(storage, 0, sizeof storage);
        CRendMap& m = *reinterpret_cast<CRendMap*>(storage);
        m.Map.MapWidth = m.Map.MapHeight = kSide;
        m.Map.CellSize = sizeof(BasicCell);
        m.Map.MapRowSize = kSide * sizeof(BasicCell);
        m.Map.TileWidth = 1;
        m.Map.ooTileWidth = 1.0f;
        m.Map.MaxZheight = 8.0f;
        m.Map.MinZheight = -8.0f;
        m.Map.pMapCells = cells.data();
        m.Map.pMaterialList = materials;
        map = new (storage) CRendMap;
    }
    ~BenchMap() { map->~CRendMap(); }

    // The peer: bilinear interpolation of the four corner heights.
    float Bilinear(float x, float y) const
    {
        int c = int(x), r = int(y);
        c = c < 0 ? 0 : c > kSide - 2 ? kSide - 2 : c;
        r = r < 0 ? 0 : r > kSide - 2 ? kSide - 2 : r;
        const float fx = x - c, fy = y - r;
        const float* row = &heights[size_t(r * kSide + c)];
        const float top = row[0] + fx * (row[1] - row[0]);
        const float bottom = row[kSide] + fx * (row[kSide + 1] - row[kSide]);
        return top + fy * (bottom - top);
    }
};

// The map's surface written out plainly, one branch per triangle, with the same operations in
// the same order as the engine, so that the two must agree to the bit.
float PlainTriangleHeight(CRendMap& map, const CVector& p, CVector& normal)
{
    const BackgroundBatch& m = map.Map;
    auto clamp = [](float f, int cells, int& index, float& fraction) {
        if (std::signbit(f))
            index = 0, fraction = 0.0f;
        else if (!(f < float(cells - 1)))
            index = cells - 2, fraction = 1.0f;
        else
            index = int(f), fraction = f - float(index);
    };
    int c, r;
    float fx, fy;
    clamp((p.x - m.Origin.x) * m.ooTileWidth, m.MapWidth, c, fx);
    clamp((p.y - m.Origin.y) * m.ooTileWidth, m.MapHeight, r, fy);
    const BasicCell& cell = map.Cell(c, r);
    normal = CVector(static_cast<signed char>(cell.VertNormal & 0xFF) * 0.007874016f,
                     static_cast<signed char>(cell.VertNormal >> 8 & 0xFF) * 0.007874016f,
                     static_cast<signed char>(cell.VertNormal >> 16 & 0xFF) * 0.007874016f);
    const int h00 = cell.Height, h10 = map.Cell(c + 1, r).Height, h01 = map.Cell(c, r + 1).Height,
              h11 = map.Cell(c + 1, r + 1).Height;
    float h;
    if (cell.Flags & rhu::BACKGROUND_FLIP_SPLIT)
        h = fx > fy ? h00 + fx * float(h10 - h00) + fy * float(h11 - h10)
                    : h00 + fx * float(h11 - h01) + fy * float(h01 - h00);
    else if (fx + fy < 1.0f)
        h = h00 + fx * float(h10 - h00) + fy * float(h01 - h00);
    else
        h = h11 + (1.0f - fx) * float(h01 - h11) + (1.0f - fy) * float(h10 - h11);
    return h * 0.0625f + 0.0f;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every answer of ours against the plain surface, to the bit, and against the peer where the
// two surfaces meet: at the cell corners.
bool CheckAnswers(BenchMap& bench, const std::vector<CVector>& points)
{
    for (const CVector& p : points) {
        CVector normal, plainNormal;
        const float ours = bench.map->GetHeightData(p, normal), plain = PlainTriangleHeight(*bench.map, p, plainNormal);
        if (!SameBits(ours, plain) || !SameBits(bench.map->GetHeight(p), plain) || !SameBits(normal.x, plainNormal.x) ||
            !SameBits(normal.y, plainNormal.y) || !SameBits(normal.z, plainNormal.z)) {
            printf("height at %.6f,%.6f: ours %.9g, the plain surface %.9g\n", p.x, p.y, ours, plain);
            return false;
        }
    }
    for (int r = 0; r < kSide - 1; r += 7)
        for (int c = 0; c < kSide - 1; c += 5) {
            CVector normal;
            const CVector corner(float(c), float(r), 0);
            if (bench.map->GetHeightData(corner, normal) != bench.Bilinear(corner.x, corner.y)) {
                printf("height at corner %d,%d: ours %.9g, the peer %.9g\n", c, r,
                       bench.map->GetHeightData(corner, normal), bench.Bilinear(corner.x, corner.y));
                return false;
            }
        }
    return true;
}

bool Heights(BenchMap& bench)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(0.0f, float(kSide - 1));
    std::vector<CVector> points(kQueries);
    for (CVector& p : points)
        p = CVector(coordinate(random), coordinate(random), 0);
    // Edges and outside: the clamp onto the border quads.
    const float edges[] = {-3.0f,        -0.5f, -0.0f, 0.0f, float(kSide - 2), kSide - 1.5f, float(kSide - 1),
                           kSide + 4.0f, -3e9f, 3e9f,  NAN};
    for (float x : edges)
        for (float y : edges)
            points.push_back(CVector(x, y, 0));
    if (!CheckAnswers(bench, points))
        return false;
    points.resize(kQueries);
    // The peer answers heights alone: GetHeight is the like-for-like query; GetHeightData adds the
    // cell's normal.
    BenchTimes ours, withNormals, peer;
    double sumOurs = 0, sumNormals = 0, sumPeer = 0;
    for (int run = 0; run < 5; ++run) {
        ours.Add(TimeOnce([&] {
            for (const CVector& p : points)
                sumOurs += bench.map->GetHeight(p);
        }));
        peer.Add(TimeOnce([&] {
            for (const CVector& p : points)
                sumPeer += bench.Bilinear(p.x, p.y);
        }));
        withNormals.Add(TimeOnce([&] {
            CVector normal;
            for (const CVector& p : points)
                sumNormals += bench.map->GetHeightData(p, normal);
        }));
    }
    printf("height queries (%d on %dx%d cells, median of 5 runs, taken in turn; every answer checked to the bit\n"
           "against the same triangles written plainly, and at the cell corners against the peer)\n",
           kQueries, kSide, kSide);
    printf("  ours  GetHeight:               %8.1f ms  %6.2f M queries/s\n", ours.Median() * 1e3,
           kQueries / ours.Median() / 1e6);
    printf("  ours  GetHeightData (normal):  %8.1f ms  %6.2f M queries/s\n", withNormals.Median() * 1e3,
           kQueries / withNormals.Median() / 1e6);
    printf("  peer  plain bilinear:          %8.1f ms  %6.2f M queries/s\n", peer.Median() * 1e3,
           kQueries / peer.Median() / 1e6);
    printf("  ratio peer/ours: %.2f heights alone, %.2f with normals (sums %.0f / %.0f: bilinear and triangles\n"
           "  differ inside a quad)\n",
           peer.Median() / ours.Median(), peer.Median() / withNormals.Median(), (sumOurs + sumNormals) / 10,
           sumPeer / 5);
    return true;
}

void Drawing(BenchMap& bench)
{
    CRenderDevice& device = CRenderer::GetDevice();
    LoadViewCamera(0, CVector(128, 60, 40), CVector(128, 110, 0), CVector(0, 0, 1), 50.0f * 3.14159265f / 180.0f, 1.0f,
                   500.0f);
    double drawing = 0;
    auto frame = [&] {
        device.BeginFrame();
        device.BeginLayer(0);
        SelectViewport(0);
        drawing += TimeOnce([&] { bench.map->Render(nullptr); });
        device.EndLayer();
        device.EndFrame();
        // As the renderer ends a frame: the device finishes the frame's pixels here, rather
        // than whenever its queue of recorded triangles happens to fill.
        device.PresentFrame();
    };
    frame();
    const int quads = CTerrainDraw::LastQuads, vertices = CTerrainDraw::LastVertices;
    drawing = 0;
    int frames = 0;
    const double elapsed = TimeOnce([&] {
        for (; frames < 3; ++frames)
            frame();
    });
    printf("terrain drawing (%dx%d cells, %d quads visible = %.0f%% of the map, %d vertices, %d batches, %d blocks,\n"
           "%d frames)\n",
           kSide, kSide, quads, 100.0 * quads / double((kSide - 1) * (kSide - 1)), vertices, CTerrainDraw::LastBatches,
           CTerrainDraw::LastSubmits, frames);
    printf("  the map draw alone (region, rows, batches, blocks): %8.1f ms a frame, %.3f M cells/s\n",
           drawing / frames * 1e3, double(quads) * frames / drawing / 1e6);
    printf("  whole frames with the software device's playback:  %8.1f ms a frame, %.3f frames/s\n",
           elapsed / frames * 1e3, frames / elapsed);
}

} // namespace

int main()
{
    namespace fs = std::filesystem;
    const fs::path game = fs::temp_directory_path() / ("terrain_bench_" + std::to_string(getpid()));
    fs::create_directories(game / "run");
    const fs::path previous = fs::current_path();
    fs::current_path(game / "run");
    std::ofstream(game / "render.cfg") << "width: 640\nheight: 480\nwindowed:\n";
    CRenderer* renderer = CRenderer::Create();
    if (!renderer || renderer->Init(nullptr, 0, 0) != 0) {
        printf("terrain bench: the renderer could not be made\n");
        return 1;
    }
    const fRECT full = {0, 0, 1, 1};
    renderer->ConfigureLayers(8);
    renderer->DefineLayer(0, RenderLayer::CLEAR_COLOUR | RenderLayer::CLEAR_DEPTH | RenderLayer::ENABLED, full,
                          CVector4(0, 0, 64, 0), 1.0f);
    bool same;
    {
        BenchMap bench;
        same = Heights(bench);
        if (same)
            Drawing(bench);
    }
    printf("(32-bit build run under qemu-i386 user emulation on this machine: absolute figures are pessimistic)\n");
    CRenderer::Shutdown();
    fs::current_path(previous);
    std::error_code ignored;
    fs::remove_all(game, ignored);
    return same ? 0 : 1;
}
