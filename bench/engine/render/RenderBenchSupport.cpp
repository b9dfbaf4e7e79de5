/*
 * Builds what the renderer benchmarks share: a temporary game folder made the working directory
 * and removed again, a renderer over one cleared layer, a camera over the field, and mesh,
 * texture, sprite and font records filled by hand. PatchMesh writes its bounds and sub-mesh into
 * raw storage and then placement-constructs the mesh record there. SpriteAndFont points its sprite
 * and font at its two BenchTexture records, so it must outlive every render attached to it.
 * AttachSpritesAndTexts fills caller arrays that need room for sprites plus texts entries.
 */
#include "RenderBenchSupport.h"

#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <new>
#include <random>
#include <string>

#include "engine/render/CRender.h"
#include "engine/render/CRenderer.h"
#include "ViewCamera.h"
#include "engine/render/Camera.h"

// The process id in the folder name keeps two runs at once in separate folders.
BenchGameFolder::BenchGameFolder(const char* name)
    : m_Game(std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid()))),
      m_Previous(std::filesystem::current_path())
{
    std::filesystem::create_directories(m_Game / "run");
    // Working in "run" puts render.cfg, written to m_Game, in the folder above it, where the
    // renderer reads it.
    std::filesystem::current_path(m_Game / "run");
}

BenchGameFolder::~BenchGameFolder()
{
    // The error_code overloads keep the destructor from throwing; the working directory is
    // restored first so that the folder can be removed.
    std::error_code ignored;
    std::filesystem::current_path(m_Previous, ignored);
    std::filesystem::remove_all(m_Game, ignored);
}

void BenchGameFolder::WriteRenderConfig(int width, int height) const
{
    // The temporary stream is flushed and closed at the end of the statement, before any renderer
    // starts.
    std::ofstream(m_Game / "render.cfg") << "width: " << width << "\nheight: " << height << "\nwindowed:\n";
}

CRenderer* StartBenchRenderer(int deviceFlags)
{
    CRenderer* renderer = CRenderer::Create();
    if (!renderer || renderer->Init(nullptr, deviceFlags, 0) != 0) {
        printf("the renderer could not start\n");
        return nullptr;
    }
    renderer->ConfigureLayers(1);
    // Rectangle {0, 0, 1, 1} covers the whole screen; the colour is the dark blue that the direct
    // sides clear to as 0x101830.
    renderer->DefineLayer(0, RenderLayer::CLEAR_COLOUR | RenderLayer::CLEAR_DEPTH | RenderLayer::ENABLED, {0, 0, 1, 1},
                          CVector4(16, 24, 48, 0), 1.0f);
    return renderer;
}

void LoadCameraOverField(float field)
{
    // The camera looks along its view z with y up the screen; z is up in the world.
    LoadViewCamera(0, CVector(field / 2, -20, 90), CVector(field / 2, field / 2, 0), CVector(0, 0, 1), 1.0f, 1.0f,
                   400.0f);
}

PatchMesh::PatchMesh()
{
    // Seven vertices a side make 6 by 6 quads: 49 vertices of 8 floats each (position, normal,
    // uv). Height is 0 at a corner (px = py = -0.5) and 0.5 at the centre.
    const int n = 7;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float u = float(x) / (n - 1), w = float(y) / (n - 1);
            const float px = u - 0.5f, py = w - 0.5f, pz = 0.5f - (px * px + py * py);
            Vertices.insert(Vertices.end(), {px, py, pz, 0, 0, 1, u, w});
        }
    // Each row pair gives 14 indices; the repeated last index of one row and first of the next
    // make degenerate joins, so 15 + 4 × 16 + 15 = 94 indices, 92 triangles.
    for (int y = 0; y + 1 < n; ++y) {
        if (y > 0)
            Indices.push_back(static_cast<unsigned short>(y * n));
        for (int x = 0; x < n; ++x) {
            Indices.push_back(static_cast<unsigned short>(y * n + x));
            Indices.push_back(static_cast<unsigned short>((y + 1) * n + x));
        }
        if (y + 2 < n)
            Indices.push_back(static_cast<unsigned short>((y + 1) * n + n - 1));
    }
    std::memset(&Surface, 0, sizeof Surface);
    Surface.Diffuse = CVector(0.8f, 0.7f, 0.6f);
    Surface.Ambient = CVector(0.3f, 0.3f, 0.3f);
    Surface.Alpha = 1.0f;
    Slot = MaterialData{1, 0, &Surface, nullptr, 0, 0, MaterialData::LIGHT};
    // Byte sizes are 2 per index and 4 per float, a 32-byte vertex stride.
    Buffers[0] = rhu::PCXBufferDesc{CRendPCXMesh::kIndexData, 0,       long(Indices.size()),
                                    long(Indices.size() * 2), nullptr, Indices.data()};
    Buffers[1] =
        rhu::PCXBufferDesc{CRendPCXMesh::kVertexData, 0, n * n, long(Vertices.size() * 4), nullptr, Vertices.data()};
    Sub = rhu::PCXSubMesh{0x203, 0.0f, 1, 2, reinterpret_cast<rhu::MaterialData*>(&Slot), Buffers};
    std::memset(Record, 0, sizeof Record);
    CRendPCXMesh* mesh = Get();
    mesh->MinSize = CVector(-0.5f, -0.5f, 0);
    mesh->MaxSize = CVector(0.5f, 0.5f, 0.5f);
    mesh->NumSubs = 1;
    mesh->pSubs = &Sub;
    // Placement new runs after the fields are set, on the storage that Get() returns.
    new (mesh) CRendPCXMesh;
}

BenchTexture::BenchTexture(IDirect3DDevice9* device, DWORD a, DWORD b)
{
    device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &Device, nullptr);
    D3DLOCKED_RECT locked;
    Device->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            static_cast<DWORD*>(locked.pBits)[y * locked.Pitch / 4 + x] = ((x ^ y) & 4) ? a : b;
    Device->UnlockRect(0);
    // Words[1] holds the address of Device, so the record is only good while this object stays in
    // place.
    Words[1] = reinterpret_cast<unsigned long>(&Device);
}

BenchTexture::~BenchTexture()
{
    if (Device)
        Device->Release();
}

SpriteAndFont::SpriteAndFont(IDirect3DDevice9* device)
    : SpriteTexture(device, 0xFFE0C080, 0xFF6080C0), FontTexture(device, 0xFFFFFFFF, 0x00000000),
      SpritePages{SpriteTexture.Record()}, FontPages{FontTexture.Record()}, Frame{0,  0, -64,  64, -64,
                                                                                  64, 0, 4096, 0,  4096}
{
    Sprite.SpriteData = SpriteBatch{0x110, 1, 1, SpritePages, &Frame};
    Sprite.BoxFrameNo = -1;
    Sprite.pAnimation = nullptr;
    Sprite.NumAttachPoints = 0;
    // 0xFF marks characters with no glyph, such as the space that SpaceSize covers.
    std::memset(Font.ASCII2Frame, 0xFF, sizeof Font.ASCII2Frame);
    for (int c = 33; c < 127; ++c) {
        Font.ASCII2Frame[c] = static_cast<unsigned char>(Glyphs.size());
        const short u = static_cast<short>((c % 16) * 256);
        Glyphs.push_back(SpriteFrame{0, 0, 0, 4 * 16, 0, 6 * 16, u, static_cast<short>(u + 256), 0, 4096});
    }
    Font.SpaceSize = 3;
    Font.Kerning = 0;
    Font.Height = 6;
    Font.Leading = 7;
    Font.SpriteData = SpriteBatch{0x110, static_cast<unsigned short>(Glyphs.size()), 1, FontPages, Glyphs.data()};
}

std::string BenchText(int glyphs)
{
    std::string text;
    for (int i = 0; i < glyphs; ++i) {
        // Cycles through ASCII 33 to 126; a newline after every hundredth glyph, so 1,000 glyphs
        // make 10 lines.
        text += char(33 + i % 94);
        if (i % 100 == 99)
            text += '\n';
    }
    return text;
}

void AttachSpritesAndTexts(SpriteAndFont& art, const std::string& text, int sprites, int texts, CVector* places,
                           CRender* renders)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> acrossX(4.0f, 636.0f), acrossY(4.0f, 476.0f);
    for (int i = 0; i < sprites + texts; ++i) {
        const int t = i - sprites;
        places[i] = i < sprites ? CVector(acrossX(random), acrossY(random), 0)
                                : CVector(float(t % 2) * 300, float(t / 2) * 46, 0);
        renders[i].Attach(&places[i], nullptr, nullptr, nullptr);
        if (i < sprites) {
            renders[i].Attach(&art.Sprite, 0);
        } else {
            renders[i].Attach(&art.Font, 0);
            renders[i].AttachText(text.c_str());
        }
        renders[i].SetFlags(CRender::FLAG_NEVER_CULLED, CRender::FLAG_NEVER_CULLED);
    }
}
