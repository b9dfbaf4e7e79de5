// Terrain maps: 1,000,000 height queries on a 256x256-cell map against a plain bilinear lookup
// of the same height grid in the same run, and frames of the whole map draw (visible region,
// row vertices, batches, playback on the software device) from a camera that sees about a
// quarter of the map, in cells and frames per second. With --record FILE it only writes the
// device calls of one steady frame into FILE, for d3d9_replay to draw again natively.
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "CallFileWriter.h"
#include "DeviceTape.h"
#include "ViewCamera.h"
#include "engine/render/CRendMap.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/TerrainDraw.h"
#include "TerrainHeightQueries.h"

namespace {

using terrain_heights::kSide;

struct BenchMap {
    terrain_heights::HeightGrid grid;
    Material materials[16];
    alignas(4) unsigned char storage[sizeof(CRendMap)];
    CRendMap* map;

    BenchMap()
    {
        std::memset(materials, 0, sizeof materials);
        for (Material& m : materials)
            m.Alpha = 1.0f;
        std::memset(storage, 0, sizeof storage);
        CRendMap& m = *reinterpret_cast<CRendMap*>(storage);
        m.Map = grid.batch;
        m.Map.pMaterialList = materials;
        map = new (storage) CRendMap;
    }
    ~BenchMap() { map->~CRendMap(); }
};

// The map object's own queries, as objects, effects and the renderer ask them.
struct MapQuery {
    CRendMap* map;
    [[gnu::always_inline]] float Height(const CVector& p) const { return map->GetHeight(p); }
    [[gnu::always_inline]] float HeightData(const CVector& p, CVector& normal) const
    {
        return map->GetHeightData(p, normal);
    }
};

bool Heights(BenchMap& bench) { return terrain_heights::RunHeights(bench.grid, MapQuery{bench.map}); }

// The frames' camera and one frame, presented as the renderer presents its frames.
class TerrainFrames {
public:
    explicit TerrainFrames(BenchMap& bench) : bench_(bench)
    {
        LoadViewCamera(0, CVector(128, 60, 40), CVector(128, 110, 0), CVector(0, 0, 1), 50.0f * 3.14159265f / 180.0f,
                       1.0f, 500.0f);
    }
    // The seconds the map draw took.
    double Frame()
    {
        CRenderDevice& device = CRenderer::GetDevice();
        device.BeginFrame();
        device.BeginLayer(0);
        SelectViewport(0);
        const double drawing = TimeOnce([&] { bench_.map->Render(nullptr); });
        device.EndLayer();
        device.EndFrame();
        // As the renderer ends a frame: the device finishes the frame's pixels here, rather
        // than whenever its queue of recorded triangles happens to fill.
        device.PresentFrame();
        return drawing;
    }

private:
    BenchMap& bench_;
};

// Writes the third frame's device calls, after two that grow the buffers.
bool Record(BenchMap& bench, const char* path)
{
    TerrainFrames frames(bench);
    frames.Frame();
    frames.Frame();
    CallFileWriter file(TapedDevice());
    StartFileRecording(file);
    frames.Frame();
    StopFileRecording();
    if (!file.Finish(path))
        return false;
    printf("one terrain frame's device calls written to %s\n", path);
    return true;
}

void Drawing(BenchMap& bench)
{
    TerrainFrames view(bench);
    double drawing = 0;
    auto frame = [&] { drawing += view.Frame(); };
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

int main(int argc, char** argv)
{
    const char* record = argc == 3 && std::strcmp(argv[1], "--record") == 0 ? argv[2] : nullptr;
    if (argc != 1 && !record) {
        printf("usage: %s [--record FILE]\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path game = fs::temp_directory_path() / ("terrain_bench_" + std::to_string(getpid()));
    fs::create_directories(game / "run");
    const fs::path previous = fs::current_path();
    const std::string recordPath = record ? fs::absolute(record).string() : std::string();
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
        if (record)
            same = Record(bench, recordPath.c_str());
        else if ((same = Heights(bench)))
            Drawing(bench);
    }
    printf("(32-bit build run under qemu-i386 user emulation on this machine: absolute figures are pessimistic)\n");
    CRenderer::Shutdown();
    fs::current_path(previous);
    std::error_code ignored;
    fs::remove_all(game, ignored);
    return same ? 0 : 1;
}
