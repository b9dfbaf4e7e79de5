#pragma once
// The back buffer's 32-bit pixels after a frame, row by row without the pitch's padding, for
// tests and benchmarks that compare what two ways of drawing left on the screen.
#include <d3d9.h>

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint32_t> BackBufferPixels(IDirect3DDevice9* device)
{
    IDirect3DSurface9* back = nullptr;
    device->GetRenderTarget(0, &back);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    D3DLOCKED_RECT locked;
    back->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    std::vector<uint32_t> out(size_t(desc.Width) * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&out[size_t(y) * desc.Width], static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch,
                    desc.Width * 4);
    back->UnlockRect();
    back->Release();
    return out;
}
