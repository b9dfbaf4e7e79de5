/*
 * Turns texture records into managed Direct3D 9 textures and releases them. Create checks the
 * record first: it must be square, with a power-of-two side up to kMaxSize and a level count the
 * side can hold, and for packed data its pixels must lie inside the loaded file. Any refusal ends
 * the program through vbail, with a Naming suffix. Create then picks a format, makes the device
 * texture and copies each mip level in turn. In this file LiveCount rises only for device textures
 * that were made, and Destroy lowers it for those same ones.
 */
#include "engine/render/CTextureManager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/heap/ZHeap.h"
#include "core/output/ZOutput.h"
#include "engine/include/RhuTypes.h"
#include "engine/include/ZelHeapCost.h"
#include "engine/render/CRenderDevice.h"
#include "engine/render/CRenderer.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"

// In this file it is raised only after CreateTexture succeeds and lowered only for a block that
// holds a device texture, so it counts device textures, not CInternalTexture blocks.
int CTextureManager::LiveCount = 0;

// The converter weighs a texture of packed data by these bounds.
static_assert(sizeof(CInternalTexture) <= ZelHeapCost::kTextureObject, "ZelHeapCost::kTextureObject is too small");
static_assert(CTextureManager::kMaxSize == 1 << (ZelHeapCost::kMaxTextureLevels - 1),
              "ZelHeapCost::kMaxTextureLevels must be the levels of the largest texture");

D3DFORMAT CTextureManager::ChooseFormat(int bitDepth, unsigned long flags)
{
    // Flag 0x04 is tested before 0x02, so a 16-bit texture with both flags gets A1R5G5B5.
    if (bitDepth == 16)
        return (flags & kOneBitAlpha) ? D3DFMT_A1R5G5B5 : (flags & kAlpha) ? D3DFMT_A4R4G4B4 : D3DFMT_R5G6B5;
    if (bitDepth == 32)
        return (flags & (kAlpha | kOneBitAlpha)) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    // Any other depth falls back to R5G6B5, and Create copies no pixels for it.
    return D3DFMT_R5G6B5;
}

namespace {

// Levels of a full mip chain down to 1 by 1. A side of 8 halves to 4, 2 and 1, giving 4; 2048
// gives 12; 1 gives 1.
int LevelsFor(int size)
{
    int levels = 1;
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

// Bytes of the first levels of a square chain, each level half the side of the one before. For 8
// by 8 with 4 levels at 2 bytes: 128 + 32 + 8 + 2 = 170.
unsigned long ChainBytes(int size, int levels, int bytesPerTexel)
{
    unsigned long total = 0;
    for (int j = 0; j < levels; ++j, size >>= 1)
        total += static_cast<unsigned long>(size) * static_cast<unsigned long>(size) * bytesPerTexel;
    return total;
}

// Copies one level row by row: the device's rows may be longer than the block's.
bool UploadLevel(IDirect3DTexture9* texture, int level, const unsigned char* from, int size, int bytesPerTexel)
{
    D3DLOCKED_RECT locked;
    // A failed lock copies nothing and returns false.
    if (texture->LockRect(level, &locked, nullptr, 0) != D3D_OK)
        return false;
    // Source rows are packed tightly, while the destination steps by locked.Pitch.
    const size_t rowBytes = static_cast<size_t>(size) * bytesPerTexel;
    for (int y = 0; y < size; ++y)
        std::memcpy(static_cast<unsigned char*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    from + y * rowBytes, rowBytes);
    texture->UnlockRect(level);
    return true;
}

// " (texture LABEL of 100 by 100 texels in FILE)": which texture of which level the engine
// refuses, for the level's author to find the image; files carry labels only with debug labels,
// else the exported name's key stands for it.
std::string Naming(const void* record, int width, int height)
{
    // Without a record the message gets no suffix at all.
    if (!record)
        return std::string();
    char text[320];
    void* value = const_cast<void*>(record);
    const char* label = CZelFixupManager::GetLabel(value);
    char key[16];
    // Without a label, the key printed as eight hex digits takes its place.
    if (!label) {
        std::snprintf(key, sizeof key, "0x%08lX", static_cast<unsigned long>(CZelFixupManager::GetKey(value)));
        label = key;
    }
    const char* file = CZelFile::NameOf(record);
    std::snprintf(text, sizeof text, " (texture %s of %d by %d texels in %s)", label, width, height,
                  file ? file : "no file");
    return text;
}

} // namespace

CInternalTexture* CTextureManager::Create(const rhu::ZelTexture* data, int fromPackedData, const void* record)
{
    const int width = data->Width, height = data->Height;
    // Squareness is checked first, so a 64 by 32 texture is refused as non-square even though both
    // sides are powers of two.
    if (width != height)
        vbail("Tried to submit non square texture%s", Naming(record, width, height).c_str());
    // width & (width - 1) clears the lowest set bit, leaving zero only for a power of two: 96 & 95
    // is 64, refused; 64 & 63 is 0, accepted.
    if (width < 1 || width > kMaxSize || (width & (width - 1)) != 0)
        vbail("Texture size is not a power of 2 or is greater that 2048%s", Naming(record, width, height).c_str());
    // The level count and the pixels come from the file: a count the size cannot hold or
    // levels running past the loaded data would have the upload read beyond the block.
    const int levels = data->NumMips;
    if (levels < 1 || levels > LevelsFor(width))
        vbail("Texture of %d by %d texels has %d mip levels; it can hold 1 to %d%s", width, height, levels,
              LevelsFor(width), Naming(record, width, height).c_str());
    // Any depth but 16 or 32 gives 0 bytes a texel. ChainBytes is then 0, the file-bounds check is
    // skipped and no level is uploaded.
    const int bytesPerTexel = data->BitDepth == 16 ? 2 : data->BitDepth == 32 ? 4 : 0;
    const unsigned long bytes = ChainBytes(width, levels, bytesPerTexel);
    if (fromPackedData && bytes > 0 && !CZelFile::IsLoadedData(data->Map, bytes))
        vbail("Texture of %d by %d texels with %d mip levels needs %lu bytes of pixels, more than its file holds%s",
              width, height, levels, bytes, Naming(record, width, height).c_str());

    // Allocated and zeroed as raw memory and freed with zfree in Destroy, so no constructor runs.
    CInternalTexture* texture = static_cast<CInternalTexture*>(zmalloc(sizeof(CInternalTexture)));
    if (!texture)
        return nullptr;
    std::memset(texture, 0, sizeof *texture);
    texture->FromPackedData = static_cast<unsigned char>(fromPackedData ? 1 : 0);
    texture->Format = ChooseFormat(data->BitDepth, data->Flags);
    texture->Width = width;
    texture->Height = height;
    texture->Levels = levels;
    texture->BitDepth = data->BitDepth;
    // Bytes of one top-level row: 256 texels at 16 bits give 512.
    texture->RowBytes = width * data->BitDepth / 8;
    texture->Flags = data->Flags;

    IDirect3DDevice9* device = CRenderer::GetDevice().GetDevice();
    // With no device the call is not made, and the texture takes the failure path.
    const HRESULT result = device ? device->CreateTexture(width, height, levels, 0, texture->Format, D3DPOOL_MANAGED,
                                                          &texture->pTexture, nullptr)
                                  : D3DERR_INVALIDCALL;
    // On failure the block is still returned, with a null pTexture and LiveCount unchanged, so
    // SetTexture binds null for it.
    if (result != D3D_OK) {
        DescribeD3DError(result);
        std::printf("Failed to create texture...\n");
        texture->pTexture = nullptr;
        return texture;
    }
    ++LiveCount;
    if (bytesPerTexel) {
        const unsigned char* from = data->Map;
        // Levels lie one after another in Map, largest first, so from moves past each level before
        // the next. A 4 by 4 level at 32 bits moves it 64 bytes.
        for (int j = 0, size = width; j < levels; ++j, size >>= 1) {
            UploadLevel(texture->pTexture, j, from, size, bytesPerTexel);
            from += static_cast<size_t>(size) * size * bytesPerTexel;
        }
    }
    return texture;
}

void CTextureManager::Destroy(CInternalTexture* texture)
{
    if (!texture)
        return;
    zfree(texture->pShadow);
    texture->pShadow = nullptr;
    if (texture->pTexture) {
        // Without a device its textures went with it.
        if (CRenderer::GetDevice().GetDevice())
            texture->pTexture->Release();
        // Lowered even without a device, matching the increment Create made for this texture.
        --LiveCount;
    }
    zfree(texture);
}

void CTextureManager::SetTexture(CInternalTexture* texture, int stage)
{
    // Without a device nothing is bound, and a null texture unbinds the stage.
    if (IDirect3DDevice9* device = CRenderer::GetDevice().GetDevice())
        device->SetTexture(stage, texture ? texture->pTexture : nullptr);
}
