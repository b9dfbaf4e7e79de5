// One frame of 2,000 meshes, 5,000 screen sprites and 20,000 glyphs (20 texts of 1,000) at
// 640x480 through the whole renderer (traversal, workspaces, DrawSubMesh, sprite lists, text
// layout, sorting, playback), against the bare Direct3D 9 calls of that frame: a tape of every
// device call one renderer frame made, with its data, replayed straight to the device. Both
// sides make the very same calls and draw the very same pixels (checked), so the difference is
// the renderer's own work.
//
// Wet frames draw: both sides pay for the software rasterizer alike. Dry frames leave draws,
// clears and presents undone on both sides: what is left is the work of whoever makes the calls.
// The two sides run frame by frame in turn, so that both meet the same load on the machine.
//
// Built a second time without the meshes, as the sprite and text benchmark.
#include <stdio.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../BenchStats.h"
#include "DeviceTape.h"
#include "RenderBenchSupport.h"
#include "engine/render/CRender.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"

namespace {

#ifndef MG_BENCH_MESHES
#define MG_BENCH_MESHES 2000
#endif
const int kMeshes = MG_BENCH_MESHES;
const int kSprites = 5000;
const int kTexts = 20;
const int kGlyphsPerText = 1000;
const float kField = 100.0f;
const int kWetRounds = 7;
const int kDryRounds = 21;

struct Figures {
    BenchTimes Ours, Peer;
};

// Rounds of one renderer frame and one replay of the tape, in turn.
Figures Measure(CRenderer* renderer, const CallTape& tape, IDirect3DDevice9* taped, int rounds)
{
    Figures f;
    for (int round = 0; round < rounds; ++round) {
        f.Ours.Add(TimeOnce([&] { renderer->Process(); }));
        f.Peer.Add(TimeOnce([&] { tape.Replay(taped); }));
    }
    return f;
}

void Print(const char* label, const Figures& f)
{
    printf("%-5s %10.2f %10.2f %10.2f   %10.2f %10.2f %10.2f   %8.1f%%\n", label, 1e3 * f.Ours.Min(),
           1e3 * f.Ours.Median(), 1e3 * f.Ours.Max(), 1e3 * f.Peer.Min(), 1e3 * f.Peer.Median(), 1e3 * f.Peer.Max(),
           100.0 * (f.Ours.Median() / f.Peer.Median() - 1.0));
}

} // namespace

int main()
{
    BenchGameFolder game("frame_bench");
    game.WriteRenderConfig(640, 480);
    CRenderer* renderer = StartBenchRenderer(0);
    if (!renderer)
        return 1;
    LoadCameraOverField(kField);
    CRenderDevice& device = CRenderer::GetDevice();
    IDirect3DDevice9* taped = TapedDevice();
    if (!taped) {
        printf("the engine's device is not the benchmark's wrapped one\n");
        return 1;
    }
    {
        PatchMesh patch;
        SpriteAndFont art(taped);
        const std::string text = BenchText(kGlyphsPerText);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> acrossField(0.0f, kField);
        const CVector4 white(1, 1, 1, 1);
        CVector turn(0, 0, 0);
        std::vector<CVector> places(size_t(kMeshes + kSprites + kTexts));
        std::vector<CRender> renders(size_t(kMeshes + kSprites + kTexts));
        size_t next = 0;
        for (int i = 0; i < kMeshes; ++i, ++next) {
            places[next] = CVector(acrossField(random), acrossField(random), 0);
            renders[next].Attach(&places[next], &turn, &white, nullptr);
            renders[next].Attach(patch.Get(), 0);
        }
        AttachSpritesAndTexts(art, text, kSprites, kTexts, &places[next], &renders[next]);
        for (CRender& r : renders)
            r.Link();
        // One steady frame recorded; its replay must draw the very same pixels.
        CallTape tape;
        bool same = false;
        if (!RecordFrame(tape, renderer, same))
            return 1;
        const int draws = device.GetLastDrawCount();

        const Figures wet = Measure(renderer, tape, taped, kWetRounds);
        SetDry(true);
        const Figures dry = Measure(renderer, tape, taped, kDryRounds);
        SetDry(false);

        printf("%d meshes (%d triangles each), %d screen sprites and %d glyphs a frame at 640x480:\n"
               "%d draws, %zu device calls; the replay draws the same pixels: %s\n",
               kMeshes, int(patch.Indices.size() - 2), kSprites, kTexts * kGlyphsPerText, draws, tape.Size(),
               same ? "yes" : "NO");
        printf("ms per frame (wet: %d frames a side, dry: %d)\n", kWetRounds, kDryRounds);
        printf("%-5s %10s %10s %10s   %10s %10s %10s   %9s\n", "", "ours min", "median", "max", "bare min", "median",
               "max", "overhead");
        Print("wet", wet);
        Print("dry", dry);
        printf("the renderer's own work: %.2f ms a frame (dry medians), %.1f%% of the bare calls' wet frame\n",
               1e3 * (dry.Ours.Median() - dry.Peer.Median()),
               100.0 * (dry.Ours.Median() - dry.Peer.Median()) / wet.Peer.Median());
        for (CRender& r : renders)
            r.Unlink();
    }
    renderer->Destroy();
    GObject::DestroyObjects();
    CRenderer::Shutdown();
    return 0;
}
