// Making the render device: configuration files, the mode choice, device creation with its
// fall-back, mode switches and window toggles by reset, the windows list and the gamma ramp.
#include <cstdio>
#include <cstring>

#include "core/heap/ZHeap.h"
#include "core/output/ZOutput.h"
#include "engine/render/PrimBatch.h"
#include "engine/render/CRenderDevice.h"

namespace {

// Both behaviours ask for a multithreaded device. CreateDevice tries the hardware one first and
// falls back to the software one.
const DWORD kHardwareBehaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED;
const DWORD kSoftwareBehaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED;

// This is the shape EnumerateDisplayModes calls back with: the opaque pointer is the device passed
// as this in Init, so each enumerated mode lands in AddMode.
void AddModeTo(const RenderConfigState& mode, void* device) { static_cast<CRenderDevice*>(device)->AddMode(mode); }

} // namespace

void CRenderDevice::AddMode(const RenderConfigState& mode)
{
    // Storage comes from ModePool first; when the pool gives none the mode is dropped and the list
    // is left as it was.
    void* record = ModePool.Alloc();
    if (!record)
        return;
    // The pointer array grows by one for each mode and copies every old pointer. The records
    // themselves stay in the pool, so pointers to them survive the growth.
    RenderConfigState** grown = new RenderConfigState*[ModeCount + 1];
    for (int i = 0; i < ModeCount; ++i)
        grown[i] = ppModes[i];
    // Placement new copies the mode into the pool record. Records are never destroyed one by one;
    // FreeModes hands the whole pool back.
    grown[ModeCount] = new (record) RenderConfigState(mode);
    delete[] ppModes;
    ppModes = grown;
    ++ModeCount;
}

void CRenderDevice::FreeModes()
{
    // Only the pointer array is deleted; the records' destructors are not run, and FreeAll
    // reclaims their storage.
    delete[] ppModes;
    ppModes = nullptr;
    ModeCount = 0;
    ModePool.FreeAll();
}

int CRenderDevice::Init(HWND window, unsigned long flags)
{
    // Init begins with Shutdown, so calling it again releases the earlier device, buffers and mode
    // list first. It returns 1 only when Direct3D itself cannot be made; later failures go through
    // vbail.
    Shutdown();
    hMainWindow = window;
    pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!pD3D)
        return 1;
    EngineFlags = flags;
    Requested = RenderSettings::Defaults();
    Active = RenderSettings::Defaults();
    Switches = RenderSwitches{};
    // Either windowed flag makes the request windowed. The one-pass flag also caps the pass limit,
    // which DrawThreeTexture uses as the terrain layers drawn per pass.
    if (flags & (FLAG_WINDOWED | FLAG_WINDOWED_ONE_PASS))
        Requested.Windowed = 1;
    if (flags & FLAG_WINDOWED_ONE_PASS)
        Requested.PassLimit = 1;
    // Desktop is zeroed so a failed GetAdapterDisplayMode leaves zeros for the enumeration and the
    // mode choice.
    std::memset(&Desktop, 0, sizeof Desktop);
    pD3D->GetAdapterDisplayMode(0, &Desktop);
    // The mode list has to exist before ChooseSettings, which picks from ppModes.
    EnumerateDisplayModes(pD3D, Desktop, AddModeTo, this);
    // Later files win: overrides come last.
    ReadConfigFile("..\\render.cfg", Requested, Switches);
    ReadConfigFile("..\\overrides.cfg", Requested, Switches);
    // Requested keeps what the files asked for and Active receives what ChooseSettings allows. The
    // reset paths below keep this split.
    if (!ChooseSettings(pD3D, Desktop, ppModes, ModeCount, Requested, Active))
        vbail("Unable to setup D3D!\n");
    // A size the display cannot show is replaced by the nearest mode: said once, at start, so
    // that a user who asked for another size knows why the game looks as it does. A window
    // takes only modes smaller than the desktop, which a user who sees a larger mode listed
    // would not guess.
    if (Active.Width != Requested.Width || Active.Height != Requested.Height) {
        // This stays empty in full screen, so the message then carries no reason.
        char why[96] = "";
        if (Active.Windowed)
            std::snprintf(why, sizeof why, " (a window must be smaller than the %u x %u desktop)", Desktop.Width,
                          Desktop.Height);
        std::fprintf(stderr, "The display settings ask for %d x %d; the nearest display mode, %d x %d, is used%s\n",
                     Requested.Width, Requested.Height, Active.Width, Active.Height, why);
    }
    // PresentParams is built from Active before CreateDevice, which starts from a copy of it.
    BuildPresentParameters(Active);
    // These scales map a 640 x 480 layout onto the active size: 1280 x 960 gives 0.5 for each.
    RefreshPixelScale();
    MoveMainWindow(Active);
    CreateDevice();
    // This back-buffer reference is held until Shutdown or ResetInto releases it.
    pDevice->GetRenderTarget(0, &pBackBuffer);
    if (SoftwareProcessing)
        std::printf("Software Vertex Processing Selected!\n");

    // A4R4G4B4 uses two bytes per texel, so each 8-texel row is 16 bytes. Filling with 0xFF gives
    // opaque white, and the row start steps by Pitch, which can exceed 16. Draws with no texture
    // bind this one.
    if (pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &pWhiteTexture, nullptr) == D3D_OK) {
        D3DLOCKED_RECT locked;
        if (pWhiteTexture->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
            for (int y = 0; y < 8; ++y)
                std::memset(static_cast<unsigned char*>(locked.pBits) + y * locked.Pitch, 0xFF, 16);
            pWhiteTexture->UnlockRect(0);
        }
    } else {
        // On failure Init carries on and still returns 0; the pointer is nulled so Shutdown skips
        // it.
        pWhiteTexture = nullptr;
        std::printf("Failed to create WHITE texture...\n");
    }
    BuildShaders();
    AllocRenderBuffers();

    Windows.clear();
    AddWindow(window);
    // The main window becomes entry 0, with its resolution set from the back-buffer constants
    // rather than the chosen mode.
    Windows[0].Resolution = RECT{0, 0, kBackBufferWidth, kBackBufferHeight};
    WindowIndex = 0;
    RequestedGamma = AppliedGamma = 1.0f;
    // Ramp values of -1 make the first UpdateGammaRamp call see a change, so it builds and sets a
    // ramp.
    RampGamma = RampContrast = RampBrightness = -1.0f;
    SetDefaultRenderStates();
    InitPrimitiveBatch();
    MoveMainWindow(Active);
    BuildPresentParameters(Active);
    // Three frames are cleared to black and presented.
    ClearAndPresent(3);
    return 0;
}

void CRenderDevice::CreateDevice()
{
    // Shaders stay off unless a successful CheckShaderVersion turns them on.
    Active.Shaders = 0;
    // Direct3D may write into the parameters it is given, so it gets a copy and PresentParams
    // stays as built.
    D3DPRESENT_PARAMETERS p = PresentParams;
    if (Active.HardwareProcessing) {
        if (pD3D->CreateDevice(0, D3DDEVTYPE_HAL, hMainWindow, kHardwareBehaviour, &p, &pDevice) != D3D_OK) {
            pDevice = nullptr;
            std::printf("Unable to Init Hardware Device... attempting Software Device Init\n");
        } else if (Requested.Shaders &&
                   !CheckShaderVersion(
                       "Unable to locate Hardware Shader Support... attempting Software Device Init\n")) {
            pDevice->Release();
            pDevice = nullptr;
        }
    }
    SoftwareProcessing = !pDevice;
    if (!pDevice) {
        p = PresentParams;
        if (pD3D->CreateDevice(0, D3DDEVTYPE_HAL, hMainWindow, kSoftwareBehaviour, &p, &pDevice) != D3D_OK)
            vbail("Unable to create any D3D Rendering Devices!\n");
        // On the software device a missing shader version only prints a message; the device is
        // kept and shaders stay off.
        if (Requested.Shaders)
            CheckShaderVersion("Requested Shader support unavailable.\n");
    }
}

// Marks shaders in use when the device runs vertex shaders 1.1 or later; otherwise prints
// the failure and returns false.
bool CRenderDevice::CheckShaderVersion(const char* failure)
{
    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof caps);
    pDevice->GetDeviceCaps(&caps);
    // The low 16 bits hold the major and minor version as one byte each, and 0x0101 is 1.1. So
    // 0x0200 passes and 0x0100 fails.
    if ((caps.VertexShaderVersion & 0xFFFF) < 0x0101) {
        std::printf("%s", failure);
        return false;
    }
    Active.Shaders = 1;
    return true;
}

void CRenderDevice::BuildPresentParameters(const RenderSettings& s)
{
    // Zeroing first leaves every field not set below at 0, such as the refresh rate and the
    // presentation interval.
    std::memset(&PresentParams, 0, sizeof PresentParams);
    PresentParams.BackBufferWidth = UINT(s.Width);
    PresentParams.BackBufferHeight = UINT(s.Height);
    PresentParams.BackBufferFormat = s.BackBufferFormat;
    PresentParams.BackBufferCount = 1;
    PresentParams.MultiSampleType = D3DMULTISAMPLE_TYPE(s.MultiSample);
    PresentParams.MultiSampleQuality = 0;
    PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    PresentParams.hDeviceWindow = hMainWindow;
    PresentParams.Windowed = s.Windowed ? TRUE : FALSE;
    PresentParams.EnableAutoDepthStencil = TRUE;
    PresentParams.AutoDepthStencilFormat = s.DepthFormat;
    PresentParams.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
}

void CRenderDevice::MoveMainWindow(const RenderSettings& s)
{
    // The window is placed at the top left at the mode's size; nothing happens when there is no
    // main window.
    if (hMainWindow)
        MoveWindow(hMainWindow, 0, 0, s.Width, s.Height, TRUE);
}

void CRenderDevice::RefreshPixelScale()
{
    PixelScaleX = 640.0f / float(Active.Width);
    PixelScaleY = 480.0f / float(Active.Height);
}

void CRenderDevice::ClearAndPresent(int times)
{
    for (int i = 0; i < times; ++i) {
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    }
}

void CRenderDevice::Shutdown()
{
    // Resources go before the device and the device before the Direct3D object. Each pointer is
    // nulled so Shutdown can run twice, as Init does.
    FreeRenderBuffers();
    ReleaseShaders();
    ReleaseTerrainBuffers();
    if (pWhiteTexture)
        pWhiteTexture->Release();
    pWhiteTexture = nullptr;
    if (pBackBuffer)
        pBackBuffer->Release();
    pBackBuffer = nullptr;
    if (pDevice)
        pDevice->Release();
    pDevice = nullptr;
    if (pD3D)
        pD3D->Release();
    pD3D = nullptr;
    FreeModes();
}

int CRenderDevice::SetRenderFlags(unsigned long flags)
{
    ReleaseShaders();
    EngineFlags = flags;
    if (pDevice) {
        // Shaders and default states are rebuilt only when a device exists; the result is 1 either
        // way.
        BuildShaders();
        SetDefaultRenderStates();
    }
    return 1;
}

// The device state that does not survive a reset, made again.
void CRenderDevice::AfterReset()
{
    // Shader support is checked again on the reset device, clearing the flag first so a failed
    // check leaves it off.
    if (Requested.Shaders) {
        Active.Shaders = 0;
        CheckShaderVersion("Requested Shader support unavailable.\n");
    }
    // Only in a window is the desktop mode read again, because the window size limit depends on
    // it.
    if (Active.Windowed)
        pD3D->GetAdapterDisplayMode(0, &Desktop);
    RefreshPixelScale();
    // This takes back the back-buffer reference that ResetInto released before the reset.
    pDevice->GetRenderTarget(0, &pBackBuffer);
    BuildShaders();
    SetDefaultRenderStates();
    // PresentParams is left matching Active, whichever way the reset went.
    BuildPresentParameters(Active);
}

// Resets the device into the settings chosen for `requested`; false, with the device as it
// was, when no mode fits or the reset fails (the device then goes back to the active settings).
bool CRenderDevice::ResetInto(const RenderSettings& requested)
{
    if (!pDevice)
        return false;
    RenderSettings chosen = RenderSettings::Defaults();
    if (!ChooseSettings(pD3D, Desktop, ppModes, ModeCount, requested, chosen))
        return false;
    // ChooseSettings starts from defaults, so the current shader state is carried over; AfterReset
    // checks it again.
    chosen.Shaders = Active.Shaders;
    BuildPresentParameters(chosen);
    // A Direct3D 9 reset fails while references to the back buffer and device resources are still
    // held, so these are released first.
    ReleaseShaders();
    if (pBackBuffer)
        pBackBuffer->Release();
    pBackBuffer = nullptr;
    MoveMainWindow(chosen);
    bool switched = pDevice->Reset(&PresentParams) == D3D_OK;
    if (switched) {
        Active = chosen;
    } else {
        // The device goes back to Active. If even that reset fails the program bails, so
        // AfterReset always sees a reset device.
        BuildPresentParameters(Active);
        MoveMainWindow(Active);
        if (pDevice->Reset(&PresentParams) != D3D_OK)
            vbail("Unable to get back from failed Reset!!!\n");
    }
    AfterReset();
    return switched;
}

bool CRenderDevice::SwitchDisplayMode(const RenderConfigState& mode)
{
    // Keeping the whole previous request restores every field on failure, including those not
    // changed here.
    const RenderSettings previous = Requested;
    Requested.Width = mode.Width;
    Requested.Height = mode.Height;
    Requested.BitsPerPixel = mode.BitsPerPixel;
    Requested.Windowed = mode.Windowable ? 1 : 0;
    // The multisample level is the maximum the mode allows for the chosen window state.
    Requested.MultiSample = mode.Windowable ? mode.MaxSamplesWindowed : mode.MaxSamplesFullScreen;
    std::printf("******** 3D Engine Settings REQUESTED: ********\n");
    std::printf("** Width %d - Height %d\n", Requested.Width, Requested.Height);
    std::printf("** BPP %d - Aliasing %d\n", Requested.BitsPerPixel, Requested.MultiSample);
    if (ResetInto(Requested))
        return true;
    Requested = previous;
    return false;
}

bool CRenderDevice::ToggleWindowed()
{
    Requested.Windowed = !Requested.Windowed;
    if (ResetInto(Requested))
        return true;
    // The flag is flipped back on failure so Requested still describes the active state.
    Requested.Windowed = !Requested.Windowed;
    return false;
}

int CRenderDevice::AddWindow(HWND window)
{
    // A window already in the list returns its existing index instead of being added twice.
    for (size_t i = 0; i < Windows.size(); ++i)
        if (Windows[i].Window == window)
            return int(i);
    Windows.push_back(WindowData{window, RECT{0, 0, -1, -1}, 1});
    return int(Windows.size() - 1);
}

void CRenderDevice::PresentToWindow(int index)
{
    const WindowData* window = GetWindow(index);
    // When GetWindow gives null, no override window is passed and the device's own window is
    // presented to.
    pDevice->Present(nullptr, nullptr, window ? window->Window : nullptr, nullptr);
}

unsigned long CRenderDevice::GetFreeMemory() const { return GetHeapAvailable(); }

void CRenderDevice::UpdateGammaRamp()
{
    // Contrast and brightness are fixed at 1, so only AppliedGamma can change the ramp.
    const float contrast = 1.0f, brightness = 1.0f;
    if (AppliedGamma == RampGamma && contrast == RampContrast && brightness == RampBrightness)
        return;
    RampGamma = AppliedGamma;
    RampContrast = contrast;
    RampBrightness = brightness;
    BuildGammaRamp(AppliedGamma, contrast, brightness, Ramp.red);
    // The same curve is copied to all three channels.
    std::memcpy(Ramp.green, Ramp.red, sizeof Ramp.red);
    std::memcpy(Ramp.blue, Ramp.red, sizeof Ramp.red);
    if (pDevice)
        pDevice->SetGammaRamp(0, D3DSGR_CALIBRATE, &Ramp);
}
