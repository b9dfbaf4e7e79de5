// What the renderer benchmarks share: a throw-away game folder the renderer starts in, the
// renderer over one cleared layer, the camera over a generated field, and the meshes, sprites and text they draw.
#pragma once

#include <d3d9.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/include/RhuTypes.h"
#include "engine/render/CRendPCXMesh.h"
#include "engine/render/CSprite.h"
#include "engine/render/CzFont.h"

class CRender;
class CRenderer;
class CRendTexture;

// A temporary game folder: the renderer reads render.cfg beside the "run" folder the benchmark
// works in. The folder and everything in it goes when the benchmark ends.
class BenchGameFolder {
public:
    explicit BenchGameFolder(const char* name);
    ~BenchGameFolder();
    BenchGameFolder(const BenchGameFolder&) = delete;
    BenchGameFolder& operator=(const BenchGameFolder&) = delete;

    // A windowed device of that size for the next renderer started.
    void WriteRenderConfig(int width, int height) const;

private:
    std::filesystem::path m_Game;
    std::filesystem::path m_Previous;
};

// The renderer started with these device flags, drawing layer 0 (viewport 0, the whole screen,
// cleared to dark blue); null, after saying so, when it cannot start.
CRenderer* StartBenchRenderer(int deviceFlags);

// Viewport 0 looks from above the near edge of the square [0, field] x [0, field] at its centre,
// z up, through a 640 by 480 perspective.
void LoadCameraOverField(float field);

// A packed mesh record made in place: a 6 by 6 patch of quads bulging up, one indexed strip with
// degenerate joins, lit and untextured, one unit across. Its device buffers are made when it is
// constructed, as a loaded record's are.
struct PatchMesh {
    PatchMesh();
    PatchMesh(const PatchMesh&) = delete;
    PatchMesh& operator=(const PatchMesh&) = delete;
    CRendPCXMesh* Get() { return reinterpret_cast<CRendPCXMesh*>(Record); }

    std::vector<float> Vertices;
    std::vector<unsigned short> Indices;
    Material Surface;
    MaterialData Slot;
    rhu::PCXBufferDesc Buffers[2];
    rhu::PCXSubMesh Sub;
    alignas(4) unsigned char Record[sizeof(CRendPCXMesh)];
};

// A texture record whose device side starts with the device texture, as a constructed one: a
// 16 by 16 checker of two colours in blocks of 4.
struct BenchTexture {
    BenchTexture(IDirect3DDevice9* device, DWORD a, DWORD b);
    ~BenchTexture();
    BenchTexture(const BenchTexture&) = delete;
    BenchTexture& operator=(const BenchTexture&) = delete;
    CRendTexture* Record() { return reinterpret_cast<CRendTexture*>(Words); }

    IDirect3DTexture9* Device = nullptr;
    unsigned long Words[3] = {};
};

// An 8 by 8 screen sprite and a screen font of 4 by 6 glyphs (ASCII 33 to 126, 3 pixels a space,
// lines 7 apart), each on a checker page of its own.
struct SpriteAndFont {
    explicit SpriteAndFont(IDirect3DDevice9* device);
    SpriteAndFont(const SpriteAndFont&) = delete;
    SpriteAndFont& operator=(const SpriteAndFont&) = delete;

    BenchTexture SpriteTexture, FontTexture;
    CRendTexture* SpritePages[1];
    CRendTexture* FontPages[1];
    SpriteFrame Frame;
    CSprite Sprite;
    std::vector<SpriteFrame> Glyphs;
    CzFont Font;
};

// A text of that many printable glyphs in lines of 100.
std::string BenchText(int glyphs);

// The sprites scattered over the 640 by 480 screen, then the texts in two columns of lines 46
// apart: the renders from renders[0] on show them at places[0] on, never culled.
void AttachSpritesAndTexts(SpriteAndFont& art, const std::string& text, int sprites, int texts, CVector* places,
                           CRender* renders);
