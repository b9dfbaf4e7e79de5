/*
 * A software Direct3D 9 device. It checks each call and keeps the pipeline's settings in state_.
 * It owns the swap chain: a back buffer, an optional depth stencil, the current render target and
 * a 32-bit front buffer the size of the display mode. Most methods take Guard() first; it locks a
 * recursive mutex only when the device was created multithreaded. When raster workers exist,
 * clears are recorded in batch_ and shared out by tile, and Flush() runs what is pending.
 * Configure, GetFrontBufferData, the destructor and a Present on a lost device call Flush().
 * Present decodes the back buffer into the front buffer and passes it to the window layer if that
 * layer is linked.
 */
#include "Device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "Buffers.h"
#include "DeviceSync.h"
#include "Direct3D9.h"
#include "PixelFormat.h"
#include "Texture.h"
#include "VertexDeclaration.h"
#include "VertexShader.h"

// A weak declaration: when no definition is linked, the symbol's address is null, and Present
// tests it before calling.
extern "C" void MgPresentPixels(HWND window, const void* pixels, int width, int height, int pitch)
    __attribute__((weak));

namespace d3d9sw {

namespace {

// The size a windowed device takes when the parameters leave it to the window.
constexpr UINT kDefaultWindowWidth = 640;
constexpr UINT kDefaultWindowHeight = 480;

// dynamic_cast yields null for interfaces that this layer's classes do not implement. Callers
// compare the result with the input to tell a null argument, which usually means unbind, from a
// foreign object, which they reject.
template <class T> T* Ours(IUnknown* object) { return object ? dynamic_cast<T*>(object) : nullptr; }

// Fills a COM-style out parameter and adds a reference that the caller must release. A null object
// is still D3D_OK with *out set to null; only a null out pointer fails.
template <class I, class T> HRESULT Hand(T* object, I** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = object;
    if (object)
        object->AddRef();
    return D3D_OK;
}

} // namespace

// The parent gets a reference here, and the destructor releases it. multithreaded_ decides once,
// for the device's whole life, whether Guard() locks.
Device::Device(Direct3D9* parent, HWND window, DWORD behaviour)
    : parent_(parent), window_(window), behaviour_(behaviour), multithreaded_(behaviour & D3DCREATE_MULTITHREADED)
{
    parent_->AddRef();
    // The drawing thread covers tiles beside the workers.
    if (int workers = RasterWorkers())
        batch_ = std::make_unique<RasterBatch>(workers + 1);
    // An identity ramp: i * 257 spreads 0..255 evenly over 0..65535, so 128 gives 32896 and 255
    // gives 65535.
    for (int i = 0; i < 256; ++i) {
        WORD level = WORD(i * 257);
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = level;
    }
}

// A device whose first Configure fails is released and never returned, so callers only ever get a
// device with a swap chain.
Device* Device::Create(Direct3D9* parent, HWND window, DWORD behaviour, D3DPRESENT_PARAMETERS& parameters)
{
    Device* device = new Device(parent, window, behaviour);
    if (FAILED(device->Configure(parameters))) {
        device->Release();
        return nullptr;
    }
    return device;
}

// Flush comes first so that fills still queued in the batch finish before the surfaces they write
// are released. A full-screen device hands the display mode back to the parent.
Device::~Device()
{
    Flush();
    if (ownsDisplay_)
        parent_->SetFullScreenMode(nullptr);
    ReleaseBindings();
    SafeRelease(renderTarget_);
    SafeRelease(backBuffer_);
    SafeRelease(depthStencil_);
    parent_->Release();
}

// MG_RASTER_THREADS must be a whole non-negative decimal number; it is capped at 64. Text such as
// "8x" or "-1" falls back to the core count. Example: 8 cores give 7 workers, and the constructor
// then builds a batch of 8 threads. A result of 0 means no batch, and clears run on the calling
// thread.
int Device::RasterWorkers()
{
    constexpr long kMostWorkers = 64;
    const char* text = std::getenv("MG_RASTER_THREADS");
    if (text && *text) {
        char* end = nullptr;
        long workers = std::strtol(text, &end, 10);
        // *end being '\0' rejects trailing text; std::strtol has already consumed any leading
        // digits.
        if (*end == '\0' && workers >= 0)
            return int(std::min(workers, kMostWorkers));
    }
    // One thread per core, the drawing thread among them.
    return int(std::clamp<long>(long(std::thread::hardware_concurrency()) - 1, 0, kMostWorkers));
}

// Runs every recorded fill before returning. Callers use it before anything that reads, resizes or
// frees the surfaces those fills write.
void Device::Flush()
{
    auto guard = Guard();
    if (batch_ && !batch_->Empty())
        batch_->Flush();
}

// A recursive mutex, because locked methods call Flush or Configure, which take the guard again.
// Without D3DCREATE_MULTITHREADED an empty lock is returned and nothing is locked.
std::unique_lock<std::recursive_mutex> Device::Guard()
{
    return multithreaded_ ? std::unique_lock<std::recursive_mutex>(mutex_) : std::unique_lock<std::recursive_mutex>();
}

// For code that holds only the interface; a device that is not ours gets an empty lock.
std::unique_lock<std::recursive_mutex> GuardDevice(IDirect3DDevice9* device)
{
    Device* ours = dynamic_cast<Device*>(device);
    return ours ? ours->Guard() : std::unique_lock<std::recursive_mutex>();
}

void FlushDevice(IDirect3DDevice9* device)
{
    if (Device* ours = dynamic_cast<Device*>(device))
        ours->Flush();
}

// Drops every binding the device holds. Resetting a stream also zeroes its offset and stride, and
// clearing fvf leaves no vertex format selected.
void Device::ReleaseBindings()
{
    for (Texture*& t : state_.textures)
        SafeRelease(t);
    for (StreamSource& s : state_.streams) {
        SafeRelease(s.buffer);
        s = StreamSource();
    }
    SafeRelease(state_.indices);
    SafeRelease(state_.declaration);
    SafeRelease(state_.shader);
    state_.fvf = 0;
}

// Builds the swap chain for the parameters; on failure nothing of the old one is lost.
HRESULT Device::Configure(D3DPRESENT_PARAMETERS& p)
{
    // Pending fills must land in the current surfaces before those surfaces can be replaced and
    // released below.
    Flush();
    try {
        // std::bad_alloc from the surface allocations or from sizing the front buffer becomes
        // E_OUTOFMEMORY instead of escaping through the COM interface.
        return ConfigureChecked(p);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// All checks come before any allocation, so rejected parameters change nothing. Defaults are
// written back into p, which Reset copies out to its caller.
HRESULT Device::ConfigureChecked(D3DPRESENT_PARAMETERS& p)
{
    const FakeAdapter::Config& adapter = FakeAdapter::Current();
    // At most one back buffer; the swap effect must lie between DISCARD and COPY.
    if (p.BackBufferCount > 1 || p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    // A windowed device fills zero sizes with 640x480 and an unknown format with the desktop's. A
    // full-screen device must match one of the adapter's listed modes exactly in width, height and
    // format.
    if (p.Windowed) {
        if (p.BackBufferWidth == 0)
            p.BackBufferWidth = kDefaultWindowWidth;
        if (p.BackBufferHeight == 0)
            p.BackBufferHeight = kDefaultWindowHeight;
        if (p.BackBufferFormat == D3DFMT_UNKNOWN)
            p.BackBufferFormat = adapter.Desktop.Format;
    } else {
        bool listed = std::any_of(adapter.Modes.begin(), adapter.Modes.end(), [&](const D3DDISPLAYMODE& m) {
            return m.Width == p.BackBufferWidth && m.Height == p.BackBufferHeight && m.Format == p.BackBufferFormat;
        });
        if (!listed)
            return D3DERR_INVALIDCALL;
    }
    // Checked after the defaults are filled, so a windowed 0x0 request passes here as 640x480.
    if (!Direct3D9::IsDisplayFormat(p.BackBufferFormat) || p.BackBufferWidth > 8192 || p.BackBufferHeight > 8192 ||
        p.BackBufferWidth == 0 || p.BackBufferHeight == 0)
        return D3DERR_INVALIDCALL;
    if (!parent_->AcceptsMultiSample(p.MultiSampleType))
        return D3DERR_INVALIDCALL;
    if (p.EnableAutoDepthStencil && !parent_->AcceptsDepth(p.AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    // A count of 0 means one back buffer, and the caller sees 1 after Reset.
    if (p.BackBufferCount == 0)
        p.BackBufferCount = 1;

    // The new surfaces are made before the old ones are released, so a failed allocation still
    // leaves the old ones in place.
    Surface* back = new Surface(this, p.BackBufferWidth, p.BackBufferHeight, p.BackBufferFormat, D3DUSAGE_RENDERTARGET,
                                D3DPOOL_DEFAULT);
    Surface* depth = p.EnableAutoDepthStencil
                         ? new Surface(this, p.BackBufferWidth, p.BackBufferHeight, p.AutoDepthStencilFormat,
                                       D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT)
                         : nullptr;
    SafeRelease(renderTarget_);
    SafeRelease(backBuffer_);
    SafeRelease(depthStencil_);
    backBuffer_ = back;
    depthStencil_ = depth;
    Assign(renderTarget_, backBuffer_);
    parameters_ = p;
    // A full-screen mode reports a 60 Hz refresh; a windowed device reports the desktop mode.
    displayMode_ =
        p.Windowed ? adapter.Desktop : D3DDISPLAYMODE{p.BackBufferWidth, p.BackBufferHeight, 60, p.BackBufferFormat};
    ownsDisplay_ = !p.Windowed;
    parent_->SetFullScreenMode(ownsDisplay_ ? &displayMode_ : nullptr);
    // The front buffer starts opaque black, 0xFF000000 in ARGB, one word per display pixel.
    frontBuffer_.assign(size_t(displayMode_.Width) * displayMode_.Height, 0xFF000000u);

    // A new swap chain resets all bound state. Depth testing starts enabled only when an automatic
    // depth stencil exists.
    ReleaseBindings();
    state_.SetDefaults(p.EnableAutoDepthStencil != FALSE);
    FullViewport();
    inScene_ = false;
    cooperative_ = FakeAdapter::DeviceState::Operational;
    return D3D_OK;
}

// The whole current render target, with depth from 0 to 1; called whenever the target changes.
void Device::FullViewport() { state_.viewport = {0, 0, renderTarget_->Width(), renderTarget_->Height(), 0.0f, 1.0f}; }

// Maps the simulated device state to the codes callers poll for: Lost, then NotReset, then D3D_OK.
HRESULT Device::TestCooperativeLevel()
{
    auto guard = Guard();
    switch (cooperative_) {
    case FakeAdapter::DeviceState::Lost:
        return D3DERR_DEVICELOST;
    case FakeAdapter::DeviceState::NotReset:
        return D3DERR_DEVICENOTRESET;
    default:
        return D3D_OK;
    }
}

HRESULT Device::GetDirect3D(IDirect3D9** ppD3D9) { return Hand(static_cast<IDirect3D9*>(parent_), ppD3D9); }

HRESULT Device::GetDeviceCaps(D3DCAPS9* pCaps) { return parent_->GetDeviceCaps(0, D3DDEVTYPE_HAL, pCaps); }

HRESULT Device::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode)
{
    auto guard = Guard();
    if (iSwapChain != 0 || !pMode)
        return D3DERR_INVALIDCALL;
    *pMode = displayMode_;
    return D3D_OK;
}

// FailResets on the fake adapter makes the next resets fail one by one, each leaving the device
// NotReset. A lost device refuses to reset. Configure works on a copy, so the caller's parameters
// get the filled-in defaults only on success.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* pPresentationParameters)
{
    auto guard = Guard();
    if (!pPresentationParameters)
        return D3DERR_INVALIDCALL;
    FakeAdapter::Config& adapter = FakeAdapter::Current();
    if (adapter.FailResets > 0) {
        --adapter.FailResets;
        cooperative_ = FakeAdapter::DeviceState::NotReset;
        return D3DERR_INVALIDCALL;
    }
    if (cooperative_ == FakeAdapter::DeviceState::Lost)
        return D3DERR_DEVICELOST;
    D3DPRESENT_PARAMETERS copy = *pPresentationParameters;
    HRESULT result = Configure(copy);
    if (FAILED(result)) {
        cooperative_ = FakeAdapter::DeviceState::NotReset;
        return result;
    }
    *pPresentationParameters = copy;
    return D3D_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND hDestWindowOverride, const RGNDATA*)
{
    auto guard = Guard();
    // A device that is not operational presents nothing, but it still drains the batch so that
    // recorded fills do not wait.
    if (cooperative_ != FakeAdapter::DeviceState::Operational) {
        Flush();
        return D3DERR_DEVICELOST;
    }
    // The back buffer shows at the top left of the display.
    const UINT width = std::min(backBuffer_->Width(), displayMode_.Width);
    const UINT height = std::min(backBuffer_->Height(), displayMode_.Height);
    const D3DFORMAT format = backBuffer_->Format();
    const size_t pixelBytes = ColourBytes(format);
    // DecodeRow converts each back-buffer row from its own format into the front buffer's 32-bit
    // pixels at the same coordinates.
    auto copy = [&](const RECT& r) {
        for (LONG y = r.top; y < r.bottom; ++y)
            DecodeRow(format, backBuffer_->Row(UINT(y)) + size_t(r.left) * pixelBytes,
                      &frontBuffer_[size_t(y) * displayMode_.Width + size_t(r.left)], UINT(r.right - r.left));
    };
    const RECT area{0, 0, LONG(width), LONG(height)};
    // Each tile is copied by the thread that finished it, while others still draw theirs: a
    // frame's last serial step would otherwise hold back the threads' gain.
    if (batch_)
        batch_->Flush(area, copy);
    else
        copy(area);
    ++presents_;
    // The window is the override if given, else the device window from the parameters, else the
    // window the device was created with.
    lastPresentWindow_ = hDestWindowOverride ? hDestWindowOverride : parameters_.hDeviceWindow;
    if (!lastPresentWindow_)
        lastPresentWindow_ = window_;
    // A window shown on a display gets the frame too (the window layer may be absent: tests of
    // this layer alone build without it).
    if (MgPresentPixels && lastPresentWindow_)
        MgPresentPixels(lastPresentWindow_, frontBuffer_.data(), int(width), int(height),
                        int(displayMode_.Width * sizeof(uint32_t)));
    return D3D_OK;
}

// Only swap chain 0 with its single back buffer exists.
HRESULT Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9** ppBackBuffer)
{
    auto guard = Guard();
    if (iSwapChain != 0 || iBackBuffer != 0)
        return D3DERR_INVALIDCALL;
    return Hand(static_cast<IDirect3DSurface9*>(backBuffer_), ppBackBuffer);
}

// Calls for another swap chain or without a ramp are ignored; the method has no result to report
// them.
void Device::SetGammaRamp(UINT iSwapChain, DWORD, const D3DGAMMARAMP* pRamp)
{
    auto guard = Guard();
    if (iSwapChain == 0 && pRamp)
        gamma_ = *pRamp;
}

void Device::GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp)
{
    auto guard = Guard();
    if (iSwapChain == 0 && pRamp)
        *pRamp = gamma_;
}

// *ppTexture is nulled first, so every failure after the pointer check leaves the caller holding
// null.
HRESULT Device::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DTexture9** ppTexture, HANDLE*)
{
    auto guard = Guard();
    if (!ppTexture)
        return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    FakeAdapter::Config& adapter = FakeAdapter::Current();
    if (Width == 0 || Height == 0 || Width > adapter.Caps.MaxTextureWidth || Height > adapter.Caps.MaxTextureHeight ||
        !Direct3D9::IsTextureFormat(Format) || Pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    // FailTextures makes the next creations fail one by one as out of video memory, for testing a
    // caller's recovery.
    if (adapter.FailTextures > 0) {
        --adapter.FailTextures;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    try {
        *ppTexture = new Texture(this, Width, Height, Levels, Usage, Format, Pool);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

// The usage and FVF arguments are not used; only the length and pool are checked.
HRESULT Device::CreateVertexBuffer(UINT Length, DWORD, DWORD, D3DPOOL Pool, IDirect3DVertexBuffer9** ppVertexBuffer,
                                   HANDLE*)
{
    auto guard = Guard();
    if (!ppVertexBuffer || Length == 0 || Pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    try {
        *ppVertexBuffer = new VertexBuffer(this, Length);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT Length, DWORD, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE*)
{
    auto guard = Guard();
    if (!ppIndexBuffer || Length == 0 || Pool > D3DPOOL_SCRATCH ||
        (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    try {
        *ppIndexBuffer = new IndexBuffer(this, Length, Format);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

// Managed offscreen surfaces are rejected; the size cap matches the back buffer's 8192.
HRESULT Device::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                            IDirect3DSurface9** ppSurface, HANDLE*)
{
    auto guard = Guard();
    if (!ppSurface || Width == 0 || Height == 0 || Width > 8192 || Height > 8192 || !IsColourFormat(Format) ||
        Pool == D3DPOOL_MANAGED || Pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    try {
        *ppSurface = new Surface(this, Width, Height, Format, 0, Pool);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

// The destination must be an unlocked A8R8G8B8 surface of exactly the display size. The front
// buffer already holds that format, so rows copy without conversion.
HRESULT Device::GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface)
{
    auto guard = Guard();
    Surface* dest = Ours<Surface>(pDestSurface);
    if (iSwapChain != 0 || !dest || dest->Format() != D3DFMT_A8R8G8B8 || dest->Width() != displayMode_.Width ||
        dest->Height() != displayMode_.Height || dest->IsLocked())
        return D3DERR_INVALIDCALL;
    Flush();
    for (UINT y = 0; y < dest->Height(); ++y)
        std::memcpy(dest->Row(y), &frontBuffer_[size_t(y) * displayMode_.Width], dest->Width() * sizeof(uint32_t));
    return D3D_OK;
}

// Only target 0 exists. The surface must be ours, of a colour format, and created for rendering.
// Setting it resets the viewport to the full new target.
HRESULT Device::SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget)
{
    auto guard = Guard();
    Surface* target = Ours<Surface>(pRenderTarget);
    if (RenderTargetIndex != 0 || !target || !IsColourFormat(target->Format()))
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    target->GetDesc(&desc);
    if (!(desc.Usage & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    Assign(renderTarget_, target);
    FullViewport();
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget)
{
    auto guard = Guard();
    if (RenderTargetIndex != 0)
        return D3DERR_INVALIDCALL;
    return Hand(static_cast<IDirect3DSurface9*>(renderTarget_), ppRenderTarget);
}

// With no depth stencil the caller gets null and D3DERR_NOTFOUND instead of a reference.
HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface)
{
    auto guard = Guard();
    if (!depthStencil_) {
        if (ppZStencilSurface)
            *ppZStencilSurface = nullptr;
        return D3DERR_NOTFOUND;
    }
    return Hand(static_cast<IDirect3DSurface9*>(depthStencil_), ppZStencilSurface);
}

// Scenes do not nest: BeginScene fails while one is open, and EndScene fails when none is.
HRESULT Device::BeginScene()
{
    auto guard = Guard();
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    auto guard = Guard();
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// The viewport clipped to the render target and the depth stencil. Example: a viewport of 800x600
// on a 640x480 target with a 512x512 depth surface gives right 512 and bottom 480. The 64-bit sums
// keep X + Width from wrapping.
RECT Device::TargetBounds() const
{
    const D3DVIEWPORT9& vp = state_.viewport;
    LONG right = LONG(std::min<uint64_t>(uint64_t(vp.X) + vp.Width, renderTarget_->Width()));
    LONG bottom = LONG(std::min<uint64_t>(uint64_t(vp.Y) + vp.Height, renderTarget_->Height()));
    if (depthStencil_) {
        right = std::min<LONG>(right, LONG(depthStencil_->Width()));
        bottom = std::min<LONG>(bottom, LONG(depthStencil_->Height()));
    }
    return RECT{LONG(vp.X), LONG(vp.Y), right, bottom};
}

HRESULT Device::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil)
{
    auto guard = Guard();
    if ((Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_)
        return D3DERR_INVALIDCALL;
    // depthStencil_ is known to exist here: the check above already returned for a stencil clear
    // without one.
    if ((Flags & D3DCLEAR_STENCIL) && !HasStencil(depthStencil_->Format()))
        return D3DERR_INVALIDCALL;
    if (Count > 0 && !pRects)
        return D3DERR_INVALIDCALL;
    const RECT bounds = TargetBounds();
    // The fill runs when the batch reaches it, so it holds everything it writes by value.
    Surface* target = renderTarget_;
    Surface* depthStencil = depthStencil_;
    // The colour is encoded once into the target's pixel format; the fill only copies those bytes.
    uint8_t encoded[4];
    EncodePixel(target->Format(), Color, encoded);
    const unsigned bytes = ColourBytes(target->Format());
    // Depth is clamped into 0..1, so Z = 1.5 clears to 1.0.
    const float depth = std::max(0.0f, std::min(1.0f, Z));
    auto fill = [=](const RECT& r) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            if (Flags & D3DCLEAR_TARGET) {
                uint8_t* row = target->Row(UINT(y));
                if (bytes == 4) {
                    // Whole words for the usual 32-bit targets: one store per pixel.
                    uint32_t word;
                    std::memcpy(&word, encoded, 4);
                    uint32_t* pixels = reinterpret_cast<uint32_t*>(row);
                    std::fill(pixels + r.left, pixels + r.right, word);
                } else {
                    for (LONG x = r.left; x < r.right; ++x)
                        std::memcpy(row + size_t(x) * bytes, encoded, bytes);
                }
            }
            if (Flags & D3DCLEAR_ZBUFFER)
                std::fill(depthStencil->DepthRow(UINT(y)) + r.left, depthStencil->DepthRow(UINT(y)) + r.right, depth);
            uint8_t* stencil = (Flags & D3DCLEAR_STENCIL) ? depthStencil->StencilRow(UINT(y)) : nullptr;
            if (stencil)
                std::fill(stencil + r.left, stencil + r.right, uint8_t(Stencil));
        }
    };
    // The surfaces the fill writes, passed to the batch together with it.
    std::vector<IUnknown*> keep{target};
    if (depthStencil)
        keep.push_back(depthStencil);
    // Clears take their place among the recorded draws and are shared out by tile like them.
    auto clear = [&](const RECT& area) {
        // The rectangle is clipped to the target bounds. Example: {-10, -10, 50, 50} within {0, 0,
        // 640, 480} gives {0, 0, 50, 50}.
        RECT r{std::max(area.left, bounds.left), std::max(area.top, bounds.top), std::min(area.right, bounds.right),
               std::min(area.bottom, bounds.bottom)};
        // A rectangle reversed or wholly outside the target clears nothing.
        if (r.left >= r.right || r.top >= r.bottom)
            return;
        if (batch_)
            batch_->Fill(fill, r, keep);
        else
            fill(r);
    };
    // With no rectangles the whole viewport area is cleared; otherwise each rectangle is clipped
    // and cleared in turn.
    if (Count == 0) {
        clear(bounds);
    } else {
        for (DWORD i = 0; i < Count; ++i)
            clear(RECT{pRects[i].x1, pRects[i].y1, pRects[i].x2, pRects[i].y2});
    }
    return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix)
{
    auto guard = Guard();
    if (!pMatrix)
        return D3DERR_INVALIDCALL;
    switch (DWORD(State)) {
    case D3DTS_VIEW:
        state_.view = *pMatrix;
        return D3D_OK;
    case D3DTS_PROJECTION:
        state_.projection = *pMatrix;
        return D3D_OK;
    case D3DTS_WORLD:
        state_.world = *pMatrix;
        return D3D_OK;
    default:
        // Texture transforms 0 to 7 are accepted but not stored, and GetTransform rejects them, so
        // they cannot be read back.
        return (State >= D3DTS_TEXTURE0 && State <= D3DTS_TEXTURE7) ? D3D_OK : D3DERR_INVALIDCALL;
    }
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix)
{
    auto guard = Guard();
    if (!pMatrix)
        return D3DERR_INVALIDCALL;
    switch (DWORD(State)) {
    case D3DTS_VIEW:
        *pMatrix = state_.view;
        return D3D_OK;
    case D3DTS_PROJECTION:
        *pMatrix = state_.projection;
        return D3D_OK;
    case D3DTS_WORLD:
        *pMatrix = state_.world;
        return D3D_OK;
    default:
        return D3DERR_INVALIDCALL;
    }
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* pViewport)
{
    auto guard = Guard();
    // The viewport must lie within the current target; the sums are taken in 64 bits so that a
    // huge X cannot wrap. The negated comparisons also reject NaN depths. Example: X 600 with
    // Width 100 on a 640-wide target gives 700, which is rejected.
    if (!pViewport || pViewport->Width == 0 || pViewport->Height == 0 ||
        uint64_t(pViewport->X) + pViewport->Width > renderTarget_->Width() ||
        uint64_t(pViewport->Y) + pViewport->Height > renderTarget_->Height() || !(pViewport->MinZ >= 0.0f) ||
        !(pViewport->MaxZ <= 1.0f) || pViewport->MinZ > pViewport->MaxZ)
        return D3DERR_INVALIDCALL;
    state_.viewport = *pViewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* pViewport)
{
    auto guard = Guard();
    if (!pViewport)
        return D3DERR_INVALIDCALL;
    *pViewport = state_.viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* pMaterial)
{
    auto guard = Guard();
    if (!pMaterial)
        return D3DERR_INVALIDCALL;
    state_.material = *pMaterial;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* pMaterial)
{
    auto guard = Guard();
    if (!pMaterial)
        return D3DERR_INVALIDCALL;
    *pMaterial = state_.material;
    return D3D_OK;
}

namespace {

// A light enabled before it was ever set: white, directional, shining along +z.
D3DLIGHT9 DefaultLight()
{
    D3DLIGHT9 light;
    std::memset(&light, 0, sizeof light);
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    return light;
}

} // namespace

HRESULT Device::SetLight(DWORD Index, const D3DLIGHT9* pLight)
{
    auto guard = Guard();
    // The list grows on demand with disabled default lights. Example: SetLight(3) on an empty list
    // creates slots 0 to 2 with DefaultLight and stores the given light in slot 3.
    if (!pLight || Index >= kMaxLights || pLight->Type < D3DLIGHT_POINT || pLight->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    if (state_.lights.size() <= Index)
        state_.lights.resize(Index + 1, LightSlot{DefaultLight(), false});
    state_.lights[Index].light = *pLight;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD Index, D3DLIGHT9* pLight)
{
    auto guard = Guard();
    // An index that no SetLight or LightEnable has reached yet fails.
    if (!pLight || Index >= state_.lights.size())
        return D3DERR_INVALIDCALL;
    *pLight = state_.lights[Index].light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD Index, BOOL Enable)
{
    auto guard = Guard();
    if (Index >= kMaxLights)
        return D3DERR_INVALIDCALL;
    // Enabling a light that was never set turns on the default light for that slot.
    if (state_.lights.size() <= Index)
        state_.lights.resize(Index + 1, LightSlot{DefaultLight(), false});
    state_.lights[Index].enabled = Enable != FALSE;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD Index, BOOL* pEnable)
{
    auto guard = Guard();
    if (!pEnable || Index >= state_.lights.size())
        return D3DERR_INVALIDCALL;
    *pEnable = state_.lights[Index].enabled;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value)
{
    auto guard = Guard();
    // Any state below D3DRS_MAX is stored as given; values are not checked.
    if (DWORD(State) >= D3DRS_MAX)
        return D3DERR_INVALIDCALL;
    state_.render[State] = Value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue)
{
    auto guard = Guard();
    if (!pValue || DWORD(State) >= D3DRS_MAX)
        return D3DERR_INVALIDCALL;
    *pValue = state_.render[State];
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture)
{
    auto guard = Guard();
    if (Stage >= DWORD(kSamplers))
        return D3DERR_INVALIDCALL;
    return Hand(static_cast<IDirect3DBaseTexture9*>(state_.textures[Stage]), ppTexture);
}

HRESULT Device::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture)
{
    auto guard = Guard();
    Texture* texture = Ours<Texture>(pTexture);
    // A null texture unbinds the stage; a texture from elsewhere is rejected.
    if (Stage >= DWORD(kSamplers) || (pTexture && !texture))
        return D3DERR_INVALIDCALL;
    Assign(state_.textures[Stage], texture);
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue)
{
    auto guard = Guard();
    if (!pValue || Stage >= DWORD(kStages) || DWORD(Type) >= D3DTSS_MAX)
        return D3DERR_INVALIDCALL;
    *pValue = state_.stage[Stage][Type];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value)
{
    auto guard = Guard();
    if (Stage >= DWORD(kStages) || DWORD(Type) >= D3DTSS_MAX)
        return D3DERR_INVALIDCALL;
    state_.stage[Stage][Type] = Value;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue)
{
    auto guard = Guard();
    if (!pValue || Sampler >= DWORD(kSamplers) || DWORD(Type) >= D3DSAMP_MAX)
        return D3DERR_INVALIDCALL;
    *pValue = state_.sampler[Sampler][Type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value)
{
    auto guard = Guard();
    if (Sampler >= DWORD(kSamplers) || DWORD(Type) >= D3DSAMP_MAX)
        return D3DERR_INVALIDCALL;
    state_.sampler[Sampler][Type] = Value;
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements, IDirect3DVertexDeclaration9** ppDecl)
{
    auto guard = Guard();
    std::vector<D3DVERTEXELEMENT9> elements;
    // Parse checks the caller's element list and copies it into elements; the declaration keeps
    // that copy.
    if (!pVertexElements || !ppDecl || !VertexDeclaration::Parse(pVertexElements, elements))
        return D3DERR_INVALIDCALL;
    *ppDecl = new VertexDeclaration(this, std::move(elements));
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl)
{
    auto guard = Guard();
    VertexDeclaration* declaration = Ours<VertexDeclaration>(pDecl);
    if (pDecl && !declaration)
        return D3DERR_INVALIDCALL;
    // A declaration and an FVF exclude each other: setting one clears the other, and the last one
    // set wins.
    Assign(state_.declaration, declaration);
    state_.fvf = 0;
    return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl)
{
    auto guard = Guard();
    return Hand(static_cast<IDirect3DVertexDeclaration9*>(state_.declaration), ppDecl);
}

HRESULT Device::SetFVF(DWORD FVF)
{
    auto guard = Guard();
    SafeRelease(state_.declaration);
    state_.fvf = FVF;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* pFVF)
{
    auto guard = Guard();
    if (!pFVF)
        return D3DERR_INVALIDCALL;
    *pFVF = state_.fvf;
    return D3D_OK;
}

HRESULT Device::CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader)
{
    auto guard = Guard();
    if (!ppShader)
        return D3DERR_INVALIDCALL;
    *ppShader = VertexShader::Create(this, pFunction);
    // VertexShader::Create returns null for function code it rejects, which the caller sees as
    // D3DERR_INVALIDCALL with *ppShader null.
    return *ppShader ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* pShader)
{
    auto guard = Guard();
    VertexShader* shader = Ours<VertexShader>(pShader);
    if (pShader && !shader)
        return D3DERR_INVALIDCALL;
    Assign(state_.shader, shader);
    return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** ppShader)
{
    auto guard = Guard();
    return Hand(static_cast<IDirect3DVertexShader9*>(state_.shader), ppShader);
}

HRESULT Device::SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount)
{
    auto guard = Guard();
    // There are 256 registers of four floats. StartRegister is checked first so that 256 -
    // StartRegister cannot wrap. Example: start 250 takes up to 6 vectors, and 7 is rejected; a
    // count of 0 copies nothing.
    if (!pConstantData || StartRegister > 256 || Vector4fCount > 256 - StartRegister)
        return D3DERR_INVALIDCALL;
    std::memcpy(state_.constants[StartRegister], pConstantData, sizeof(float) * 4 * Vector4fCount);
    return D3D_OK;
}

HRESULT Device::GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount)
{
    auto guard = Guard();
    if (!pConstantData || StartRegister > 256 || Vector4fCount > 256 - StartRegister)
        return D3DERR_INVALIDCALL;
    std::memcpy(pConstantData, state_.constants[StartRegister], sizeof(float) * 4 * Vector4fCount);
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes, UINT Stride)
{
    auto guard = Guard();
    VertexBuffer* buffer = Ours<VertexBuffer>(pStreamData);
    if (StreamNumber >= UINT(kStreams) || (pStreamData && !buffer))
        return D3DERR_INVALIDCALL;
    // Offset and stride are stored as given; they are not checked against the buffer's length.
    Assign(state_.streams[StreamNumber].buffer, buffer);
    state_.streams[StreamNumber].offset = OffsetInBytes;
    state_.streams[StreamNumber].stride = Stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* pOffsetInBytes,
                                UINT* pStride)
{
    auto guard = Guard();
    // Offset and stride are written even when ppStreamData is null, in which case the call still
    // returns D3DERR_INVALIDCALL.
    if (StreamNumber >= UINT(kStreams) || !pOffsetInBytes || !pStride)
        return D3DERR_INVALIDCALL;
    *pOffsetInBytes = state_.streams[StreamNumber].offset;
    *pStride = state_.streams[StreamNumber].stride;
    return Hand(static_cast<IDirect3DVertexBuffer9*>(state_.streams[StreamNumber].buffer), ppStreamData);
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* pIndexData)
{
    auto guard = Guard();
    IndexBuffer* buffer = Ours<IndexBuffer>(pIndexData);
    if (pIndexData && !buffer)
        return D3DERR_INVALIDCALL;
    // A null index buffer unbinds; a buffer from elsewhere was rejected above.
    Assign(state_.indices, buffer);
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** ppIndexData)
{
    auto guard = Guard();
    return Hand(static_cast<IDirect3DIndexBuffer9*>(state_.indices), ppIndexData);
}

} // namespace d3d9sw
