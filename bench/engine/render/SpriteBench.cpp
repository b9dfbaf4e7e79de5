// Sprites and text through the renderer against the same quads issued straight to the
// Direct3D 9 layer: 5,000 screen sprites and 20,000 glyphs (20 texts of 1,000) a frame at
// 640x480. The renderer's frame traverses the renders, lays the texts out, writes every quad
// into its buffers, sorts the effect list and plays it back; the direct side sets the same
// shader, constants and textures at the same boundaries and draws the same strips.
#include <stdio.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/render/CRender.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CSprite.h"
#include "engine/render/CzFont.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteQuads.h"
#include "../../BenchStats.h"
#include "BackBufferPixels.h"
#include "RenderBenchSupport.h"

namespace {

const int kSprites = 5000;
const int kTexts = 20;
const int kGlyphsPerText = 1000;
const int kRounds = 5;

} // namespace

int main()
{
    BenchGameFolder game("sprite_bench");
    game.WriteRenderConfig(640, 480);
    CRenderer* renderer = StartBenchRenderer(0);
    if (!renderer)
        return 1;
    CRenderDevice& device = CRenderer::GetDevice();
    IDirect3DDevice9* d = device.GetDevice();

    SpriteAndFont art(d);

    std::mt19937 random(11);
    std::uniform_real_distribution<float> acrossX(4.0f, 636.0f), acrossY(4.0f, 476.0f);
    std::vector<CVector> places(kSprites + kTexts);
    std::vector<CRender> renders(kSprites + kTexts);
    for (int i = 0; i < kSprites; ++i) {
        places[size_t(i)] = CVector(acrossX(random), acrossY(random), 0);
        renders[size_t(i)].Attach(&places[size_t(i)], nullptr, nullptr, nullptr);
        renders[size_t(i)].Attach(&art.Sprite, 0);
    }
    const std::string text = BenchText(kGlyphsPerText);
    for (int t = 0; t < kTexts; ++t) {
        const size_t i = size_t(kSprites + t);
        places[i] = CVector(float(t % 2) * 300, float(t / 2) * 46, 0);
        renders[i].Attach(&places[i], nullptr, nullptr, nullptr);
        renders[i].Attach(&art.Font, 0);
        renders[i].AttachText(text.c_str());
    }
    for (CRender& r : renders) {
        r.SetFlags(CRender::FLAG_NEVER_CULLED, CRender::FLAG_NEVER_CULLED);
        r.Link();
    }
    renderer->Process(); // grows the buffers
    renderer->Process();
    const int draws = device.GetLastDrawCount();
    const std::vector<uint32_t> ourPixels = BackBufferPixels(d);

    // The same quads as the renderer hands them on: one strip each, grouped by texture, with
    // the screen transform and colour once a group.
    struct Group {
        IDirect3DTexture9* Texture;
        std::vector<VertexPNT> Strips;
    };
    std::vector<Group> groups = {{art.SpriteTexture.Device, {}}, {art.FontTexture.Device, {}}};
    for (int i = 0; i < kSprites; ++i) {
        const CVector& p = places[size_t(i)];
        const float l = p.x - 4, r = p.x + 4, t = p.y - 4, b = p.y + 4, z = 0.5f;
        for (const VertexPNT& v : {VertexPNT{r, t, z, 0, 0, 1, 1, 0}, VertexPNT{l, t, z, 0, 0, 1, 0, 0},
                                   VertexPNT{r, b, z, 0, 0, 1, 1, 1}, VertexPNT{l, b, z, 0, 0, 1, 0, 1}})
            groups[0].Strips.push_back(v);
    }
    for (int t = 0; t < kTexts; ++t) {
        const CVector& p = places[size_t(kSprites + t)];
        for (int i = 0; i < kGlyphsPerText; ++i) {
            const float l = p.x + float(i % 100) * 4, t0 = p.y + float(i / 100) * 7, z = 0.5f;
            for (const VertexPNT& v :
                 {VertexPNT{l + 4, t0, z, 0, 0, 1, 1, 0}, VertexPNT{l, t0, z, 0, 0, 1, 0, 0},
                  VertexPNT{l + 4, t0 + 6, z, 0, 0, 1, 1, 1}, VertexPNT{l, t0 + 6, z, 0, 0, 1, 0, 1}})
                groups[1].Strips.push_back(v);
        }
    }
    // The screen transform: pixels to the device's clip space, y up.
    const float screen[16] = {1.0f / 320, 0, 0, -1, 0, -1.0f / 240, 0, 1, 0, 0, 0.5f, 0.25f, 0, 0, 0, 1};
    const float white[4] = {1, 1, 1, 1}, constants[4] = {0, 0.25f, 0.5f, 1};
    IDirect3DSurface9* back = nullptr;
    d->GetRenderTarget(0, &back);
    auto direct = [&] {
        d->SetRenderTarget(0, back);
        D3DVIEWPORT9 viewport = {0, 0, 640, 480, 0, 1};
        d->SetViewport(&viewport);
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00101830, 1.0f, 0);
        d->SetVertexShaderConstantF(0, constants, 1);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device.SelectShader(ShaderSlot(kFamilyBasic, false));
        for (const Group& g : groups) {
            d->SetTexture(0, g.Texture);
            const size_t quads = g.Strips.size() / 4;
            for (size_t q = 0; q < quads; ++q) {
                if (q % 126 == 0) { // a submission of the sprite list: its state's constants
                    d->SetVertexShaderConstantF(12, screen, 4);
                    d->SetVertexShaderConstantF(18, white, 1);
                }
                d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &g.Strips[4 * q], sizeof(VertexPNT));
            }
        }
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
    };
    direct();
    const std::vector<uint32_t> directPixels = BackBufferPixels(d);
    size_t differing = 0, first = ourPixels.size();
    for (size_t i = 0; i < ourPixels.size() && i < directPixels.size(); ++i)
        if (ourPixels[i] != directPixels[i] && differing++ == 0)
            first = i;
    if (differing)
        printf("first difference at %zu,%zu: renderer %08X, bare %08X\n", first % 640, first / 640,
               unsigned(ourPixels[first]), unsigned(directPixels[first]));

    // The two sides frame by frame in turn, so that both meet the same load on the machine.
    BenchTimes ours, bare;
    for (int round = 0; round < kRounds; ++round) {
        ours.Add(TimeOnce([&] { renderer->Process(); }));
        bare.Add(TimeOnce(direct));
    }
    back->Release();

    printf("%d sprites and %d glyphs a frame at 640x480: renderer %d draws, bare %zu; %zu of %zu pixels differ\n",
           kSprites, kTexts * kGlyphsPerText, draws, groups[0].Strips.size() / 4 + groups[1].Strips.size() / 4,
           differing, ourPixels.size());
    printf("ms per frame, %d frames a side: %10s %10s %10s\n", kRounds, "min", "median", "max");
    printf("%-33s %10.2f %10.2f %10.2f\n", "renderer", 1e3 * ours.Min(), 1e3 * ours.Median(), 1e3 * ours.Max());
    printf("%-33s %10.2f %10.2f %10.2f\n", "bare compat/d3d9 calls", 1e3 * bare.Min(), 1e3 * bare.Median(),
           1e3 * bare.Max());
    printf("ratio %.3f (overhead %.1f%%)\n", ours.Median() / bare.Median(),
           100.0 * (ours.Median() / bare.Median() - 1.0));

    for (CRender& r : renders)
        r.Unlink();
    renderer->Destroy();
    GObject::DestroyObjects();
    CRenderer::Shutdown();
    return 0;
}
