/*
 * Runs the engine's renderer object, which owns the single static CRenderDevice and drives it each
 * frame. Init creates the device, applies the settings bits and connects the Scroll Lock debug
 * keys. Process then runs Animate, Replot and DrawLayers in that order, so renders are posed
 * before they are re-plotted in the octree and culled. The layer methods edit the device's layer
 * table, and one view frustum is kept per layer. DrawLayers repeats the whole frame until no layer
 * overflows its buffers, then presents once. GRendererConfigurator swaps the engine flags for its
 * lifetime, and GOctTreeBuilder rebuilds the octree after a countdown.
 */
#include "engine/render/CRenderer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/heap/ZHeap.h"
#include "engine/devices/CDirectInput.h"
#include "engine/object/CGameTimer.h"
#include "engine/render/CAnimation.h"
#include "engine/render/CAnimator.h"
#include "engine/render/CRendStaticSkeleton.h"
#include "engine/render/CRendResource.h"
#include "engine/render/CRender.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraKeyframes.h"
#include "engine/render/GPCXRenderMessage.h"
#include "engine/shell/CPerfMarker.h"
#include "engine/shell/CPerfTracker.h"

IMPLEMENT_GOBJECT_FOR_PEERS(CRenderer, 0x20800001, PEER_NOT_ENGINE_WIDE)
IMPLEMENT_GOBJECT_FOR_PEERS(GRendererConfigurator, 0x8000, PEER_NOT_SETS_UP_ENGINE)
IMPLEMENT_GOBJECT_FOR_PEERS(GOctTreeBuilder, 0x6008000, PEER_NOT_ACTS_ON_GAME)

CRenderer* CRenderer::pThe = nullptr;
unsigned long CRenderer::FrameNumber = 0;
short CRenderer::CurrentResViewport = -1;
CRenderDevice CRenderer::Device;
// Until SetRenderSettings runs, the bits 0x40, 0x80 and 0x100 are masked out; afterwards only
// those of them that are active pass.
unsigned long CRenderer::RenderMask = ~0x1C0UL;

namespace {

// 1021 is 0x3FD: bits 0x01 and 0x04 through 0x200, without 0x02.
const unsigned long kSupportedSettings = 1021;
// The performance tracker's core accumulator that times the whole frame (the report's "t").
const int kFrameCore = 0;

// Moved renders are re-plotted only when they left a box of one unit around the plotted place.
bool MovedFar(const CVector& a, const CVector& b)
{
    // Each axis is tested alone, so a shift of 0.9 on all three axes (about 1.56 long) still
    // counts as near; exactly 1.0 is not far either.
    return std::fabs(a.x - b.x) > 1.0f || std::fabs(a.y - b.y) > 1.0f || std::fabs(a.z - b.z) > 1.0f;
}

// Rounds to nearest and clamps to 0..255, so 255.6 gives 255 and -0.4 gives 0; 1.0 gives 1, so
// callers pass components on the 0-255 scale.
DWORD Channel(float value)
{
    const long v = std::lround(value);
    return DWORD(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The debug keys behind Scroll Lock reach the renderer's switches, the display mode and the
// camera recorder; the renderer's own switch (Ctrl+F1) is the light report, which shows how
// the frame's lights were divided among the places they reach, and Ctrl+F2 shows the frame
// times of the performance tracker.
void ConnectDebugKeys()
{
    CInputDebugActions& a = CDirectInput::DebugActions;
    // The lambdas capture nothing; the device is a static member, and the renderer actions check
    // pThe, so they do nothing while no renderer is registered.
    a.ScrollLockEnabled = [] { return CRenderer::GetDevice().GetSwitches().ScrollLock != 0; };
    a.ToggleDebugDisplayMode = [] { CRenderer::GetDevice().ToggleWindowed(); };
    a.ToggleRendererSwitch = [] {
        if (CRenderer::pThe)
            CRenderer::pThe->ToggleRenderLightReport();
    };
    a.ToggleRenderOutlines = [] {
        if (CRenderer::pThe)
            CRenderer::pThe->ToggleRenderOutlines();
    };
    a.ToggleRenderPerfReport = CRenderer::ToggleRenderPerfReport;
    a.ToggleCameraCycle = ToggleCameraCycle;
    a.ToggleCameraPlayback = ToggleCameraPlayback;
    a.AddCameraKeyframe = AddCameraKeyframe;
    a.ShortenCameraKeyframe = ShortenCameraKeyframe;
    a.LengthenCameraKeyframe = LengthenCameraKeyframe;
    a.ClearCameraKeyframes = ClearCameraKeyframes;
    a.AddRenderMessage = AddRenderMessage;
}

} // namespace

CRenderer::CRenderer()
{
    // Under EditableEvaluation nothing is set: pThe, the settings and the octree are left alone,
    // and the destructor likewise skips its cleanup.
    if (EditableEvaluation)
        return;
    pThe = this;
    RGBClear = DepthClear = BufferClear = 1;
    DecalRate = 1.0f;
    // The start time is one second after the current game time.
    StartTime = CGameTimer::GameTime() + 1.0f;
    SupportedSettings = kSupportedSettings;
    // With every supported bit wanted, the active set comes out as 0x3F1 (see SetRenderSettings).
    SetRenderSettings(kSupportedSettings);
    COctTree::BuildUniform(CVector(-1.0f, -2.0f, -50.0f), CVector(105.0f, 155.0f, 225.0f), 4);
}

CRenderer::~CRenderer()
{
    if (EditableEvaluation)
        return;
    // Each pass takes whatever follows the head, so the loop ends only because RemoveFromList
    // unlinks it; the octree entry goes first, then the resource is told the render left.
    for (CRender* head : {&CRender::FirstAnimatedRender, &CRender::FirstRender})
        while (CRender* render = head->pListNext) {
            COctTree::Remove(render);
            render->RemoveFromList();
            if (render->pResource)
                render->pResource->OnUnLink(render);
        }
    delete[] pLayerFrustums;
    // Cleared only when it still points here, so a renderer built later stays registered.
    if (pThe == this)
        pThe = nullptr;
}

int CRenderer::Init(HWND window, unsigned long engineFlags, int value)
{
    hWindow = window;
    InitValue = value;
    // Device.Init gives 1 when Direct3D cannot be made; the outline switch, gamma, settings and
    // debug keys are then skipped.
    const int result = Device.Init(window, engineFlags);
    if (result == 0) {
        // The outline switch starts as the settings ask; every frame takes it from here.
        RenderOutlines = Device.GetActiveSettings().Outlines;
        Device.SetGamma(1.0f);
        SupportedSettings = kSupportedSettings;
        SetRenderSettings(kSupportedSettings);
        ConnectDebugKeys();
    }
    return result;
}

void CRenderer::Shutdown()
{
    Device.Shutdown();
    // The device's layer table is emptied; the frustums are matched to it by the next
    // ConfigureLayers or DrawLayers.
    Device.ConfigureLayers(0);
}

// Returns SetRenderFlags's result, which is 1.
unsigned long CRenderer::ChangeFlags(unsigned long flags) { return Device.SetRenderFlags(flags); }

void CRenderer::AppStatusChange(int active)
{
    const WindowData* first = Device.GetWindow(0);
    // Only a full-screen device with a first window is minimised on deactivation and restored on
    // activation.
    if (!Device.GetDevice() || Device.GetActiveSettings().Windowed || !first)
        return;
    ShowWindow(first->Window, active ? SW_RESTORE : SW_MINIMIZE);
}

void CRenderer::GetDisplayModeInfo(unsigned char* out)
{
    const RenderSettings& s = Device.GetActiveSettings();
    // Six bytes, little-endian: 1024 by 768 at 32 bits, full screen, gives 00 04 00 03 20 00; out
    // must hold at least six bytes.
    out[0] = static_cast<unsigned char>(s.Width);
    out[1] = static_cast<unsigned char>(s.Width >> 8);
    out[2] = static_cast<unsigned char>(s.Height);
    out[3] = static_cast<unsigned char>(s.Height >> 8);
    out[4] = static_cast<unsigned char>(s.BitsPerPixel);
    out[5] = static_cast<unsigned char>(s.Windowed ? 1 : 0);
}

RECT CRenderer::GetResolution() const
{
    // Without a window there is no resolution to report: an empty rectangle.
    const WindowData* first = Device.GetWindow(0);
    return first ? first->Resolution : RECT{0, 0, 0, 0};
}

void CRenderer::GetRenderSettings(unsigned long& supported, unsigned long& active) const
{
    supported = SupportedSettings;
    active = ActiveSettings;
}

void CRenderer::SetRenderSettings(unsigned long wanted)
{
    // Bits 0x20..0x200 pass as wanted and the low two when supported, but of 0x10, 0x08 and 0x04
    // only the highest wanted one is kept. Wanted 0x0C gives 0x01 | 0x08 = 0x09; since none of
    // 0x1C0 is set, RenderMask then drops all three of those bits.
    unsigned long active = SupportedSettings & ((wanted & 0x3E0) | 3);
    for (unsigned long bit : {0x10UL, 0x08UL, 0x04UL})
        if (wanted & SupportedSettings & bit) {
            active |= bit;
            break;
        }
    ActiveSettings = active;
    RenderMask = active | ~0x1C0UL;
}

unsigned long CRenderer::SetBackgroundColour(unsigned long colour)
{
    // The alpha byte is forced to full.
    BackgroundColour = colour | 0xFF000000;
    return BackgroundColour;
}

float CRenderer::SetGamma(float gamma)
{
    Device.SetGamma(gamma);
    // The ramp is applied at the next frame, so until then this returns the gamma already in
    // force, not the one just asked for.
    return Device.GetAppliedGamma();
}

void CRenderer::SetFade(const CVector4& colour, int mode)
{
    FadeColour = colour;
    FadeMode = mode;
}

const CVector4& CRenderer::GetFade(int& mode) const
{
    mode = FadeMode;
    return FadeColour;
}

void CRenderer::SetViewportMaterialIndex(int viewport, unsigned long value)
{
    // Only viewports 0 to 7 are stored; others are ignored.
    if (viewport >= 0 && viewport < 8)
        ViewportMaterial[viewport] = value;
}

void CRenderer::ConfigureLayers(int count)
{
    // Asking for the current count leaves the device table and the frustums untouched.
    if (count == Device.GetLayerCount())
        return;
    Device.ConfigureLayers(count);
    MatchFrustumsToLayers();
}

// One frustum per layer, whoever changed the device's layer table.
void CRenderer::MatchFrustumsToLayers()
{
    if (FrustumCount == Device.GetLayerCount())
        return;
    delete[] pLayerFrustums;
    FrustumCount = Device.GetLayerCount();
    // The old frustums are freed whenever the count differs; the new ones are value-initialised,
    // and a count of zero leaves a null array.
    pLayerFrustums = FrustumCount ? new ViewFrustum[FrustumCount]() : nullptr;
}

void CRenderer::DefineLayer(int index, unsigned long flags, const fRECT& rect, const CVector4& colour, float depth)
{
    RenderLayer* layer = Device.GetLayer(index);
    if (!layer)
        return;
    layer->Flags = flags;
    // LAST is set only when the final index of the current table is defined.
    if (index == Device.GetLayerCount() - 1)
        layer->Flags |= RenderLayer::LAST;
    layer->Left = rect.left;
    layer->Right = rect.right;
    layer->Top = rect.top;
    layer->Bottom = rect.bottom;
    // XRGB built from 0-255 components, with colour.w ignored: (255, 128, 0) gives 0x00FF8000.
    layer->ClearColour = Channel(colour.x) << 16 | Channel(colour.y) << 8 | Channel(colour.z);
    layer->ClearDepth = depth;
}

void CRenderer::DefineLayerPreEffect(int index, int type, const CVector4& colour)
{
    if (RenderLayer* layer = Device.GetLayer(index)) {
        layer->PreEffectType = type;
        layer->PreEffectColour = colour;
    }
}

void CRenderer::DefineLayerPostEffect(int index, int type, const CVector4& colour)
{
    if (RenderLayer* layer = Device.GetLayer(index)) {
        layer->PostEffectType = type;
        layer->PostEffectColour = colour;
    }
}

void CRenderer::DefineLayerResourceAlias(int index, int alias)
{
    RenderLayer* layer = Device.GetLayer(index);
    // The alias is kept only when it names a layer in the table; otherwise the old alias stays.
    if (layer && Device.GetLayer(alias))
        layer->ResourceAlias = static_cast<short>(alias);
}

int CRenderer::GetLayerPreEffect(int index, int& type, CVector4& colour)
{
    RenderLayer* layer = Device.GetLayer(index);
    if (!layer)
        return 0;
    type = layer->PreEffectType;
    colour = layer->PreEffectColour;
    return 1;
}

int CRenderer::GetLayerPostEffect(int index, int& type, CVector4& colour)
{
    RenderLayer* layer = Device.GetLayer(index);
    if (!layer)
        return 0;
    type = layer->PostEffectType;
    colour = layer->PostEffectColour;
    return 1;
}

int CRenderer::GetLayerResourceAlias(int index)
{
    RenderLayer* layer = Device.GetLayer(index);
    // An index outside the table is its own alias.
    return layer ? layer->ResourceAlias : index;
}

void CRenderer::EnableLayer(int index, int on)
{
    if (RenderLayer* layer = Device.GetLayer(index))
        layer->Flags = on ? layer->Flags | RenderLayer::ENABLED : layer->Flags & ~DWORD(RenderLayer::ENABLED);
}

int CRenderer::LayerIsEnabled(int index)
{
    RenderLayer* layer = Device.GetLayer(index);
    return layer && (layer->Flags & RenderLayer::ENABLED) ? 1 : 0;
}

const ViewFrustum* CRenderer::GetLayerFrustum(int layer) const
{
    return layer >= 0 && layer < FrustumCount ? &pLayerFrustums[layer] : nullptr;
}

void CRenderer::GetRenderConfigState(int index, RenderConfigState& out)
{
    // An index outside the mode list gives the active settings in mode form.
    if (const RenderConfigState* mode = Device.GetMode(index))
        out = *mode;
    else
        CurrentRenderConfigState(out);
}

void CRenderer::CurrentRenderConfigState(RenderConfigState& out)
{
    const RenderSettings& s = Device.GetActiveSettings();
    // Reset first, so every field not copied below starts from its default.
    out = RenderConfigState{};
    out.Width = s.Width;
    out.Height = s.Height;
    out.BitsPerPixel = s.BitsPerPixel;
    out.Windowable = s.Windowed;
    out.MaxSamplesFullScreen = out.MaxSamplesWindowed = s.MultiSample;
    out.Format = s.BackBufferFormat;
    out.DepthFormat = s.DepthFormat;
    int bits;
    // Only the rank is kept; the bit count is discarded.
    DescribeFormat(s.BackBufferFormat, bits, out.FormatRank);
}

bool CRenderer::FindRenderConfigState(RenderConfigState& out, int width, int height, int bitsPerPixel)
{
    const RenderConfigState* best = nullptr;
    for (int i = 0; i < Device.CountModes(); ++i) {
        const RenderConfigState* s = Device.GetMode(i);
        // Modes of rank 0 never match; the highest rank wins, ranks are compared as unsigned, and
        // ties keep the mode found first.
        if (s->Width != width || s->Height != height || s->BitsPerPixel != bitsPerPixel || s->FormatRank == 0)
            continue;
        if (!best || unsigned(s->FormatRank) > unsigned(best->FormatRank))
            best = s;
    }
    if (!best)
        return false;
    out = *best;
    return true;
}

// Displayed renders first, then those only animated (renders hung on others).
void CRenderer::Animate()
{
    for (CRender* head : {&CRender::FirstRender, &CRender::FirstAnimatedRender})
        for (CRender* r = head->pListNext; r; r = r->pListNext)
            if (r->pAnimator)
                r->pAnimator->Animate(r, 0);
}

CAnimation* CRenderer::CreateAnimation(CRendResource* resource, CRendResource*& skeleton, float weight)
{
    CVector position;
    CVector rotations[CHierarchyAnimation::kMaxChannels];
    unsigned long mask = 0;
    int channels = 0;
    CRendStaticSkeleton* own = nullptr;
    // A null resource returns null with skeleton untouched; a resource without channels still sets
    // skeleton before null is returned.
    if (!resource)
        return nullptr;
    resource->GetAnimationData(position, rotations, mask, channels, own);
    skeleton = own;
    if (channels <= 0)
        return nullptr;
    if (channels > CHierarchyAnimation::kMaxChannels)
        channels = CHierarchyAnimation::kMaxChannels;
    // The block is zeroed, so fields not written below start at zero.
    void* block = zmalloc(64 + 8 * channels);
    if (!block)
        return nullptr;
    unsigned char* bytes = static_cast<unsigned char*>(block);
    std::memset(bytes, 0, 64 + 8 * channels);
    CHierarchyAnimation* animation = reinterpret_cast<CHierarchyAnimation*>(bytes);
    animation->pTriggers = nullptr;
    animation->EndTime = 0.01f;
    animation->FadeIn = 0.0f;
    animation->FadeOut = 1.0f;
    animation->NumChannels = static_cast<unsigned short>(channels);
    // Each key holds 16 bytes plus one packed 32-bit rotation per channel.
    animation->KeySize = static_cast<unsigned short>(16 + 4 * channels);
    animation->ActiveChannels = mask;
    animation->pSkeleton = own;
    animation->NoKeys = 1;
    animation->pKeys = reinterpret_cast<HierarchyKey*>(bytes + CHierarchyAnimation::HeaderSize(channels));
    animation->pMovementKeys = nullptr;
    animation->RootWeight = weight;
    for (int i = 0; i < channels; ++i)
        animation->Weights[i] = weight;
    HierarchyKey* key = animation->pKeys;
    key->Time = 0.0f;
    key->Position = position;
    // 512 / pi packed units to the radian, cut to ten bits per angle.
    for (int i = 0; i < channels; ++i) {
        const float angles[3] = {rotations[i].x, rotations[i].y, rotations[i].z};
        unsigned long packed = 0;
        for (int axis = 0; axis < 3; ++axis)
            packed |= ((unsigned long)(long)(angles[axis] * 162.97466f) & 1023UL) << (10 * axis);
        key->Rots[i] = packed;
    }
    // Built in place last: the constructor leaves a record that is not packed data alone.
    return new (block) CHierarchyAnimation;
}

void CRenderer::Replot()
{
    for (CRender* r = CRender::FirstRender.pListNext; r; r = r->pListNext) {
        // Renders without a position are never plotted here; others are re-plotted when their
        // viewport or resource changed, or when they moved far.
        if (!r->pPos)
            continue;
        if (r->Viewport == r->PlotViewport && r->pResource == r->pPlotResource && !MovedFar(*r->pPos, r->PlotPos))
            continue;
        COctTree::Plot(r);
    }
}

void CRenderer::DrawLayers()
{
    // Matched first, because the device's layer table can be changed without going through
    // ConfigureLayers.
    MatchFrustumsToLayers();
    // A restart begins the selectable list and the frame afresh; an overflow from EndLayer stops
    // the remaining layers, and a nonzero EndFrame also repeats. The frame is presented only once,
    // after a clean pass.
    for (;;) {
        CRender::NewSelectableList();
        Device.BeginFrame();
        int restart = 0;
        for (int i = 0; i < Device.GetLayerCount() && !restart; ++i) {
            RenderLayer* layer = Device.GetLayer(i);
            // A disabled layer keeps the frustum it was last given.
            if (!(layer->Flags & RenderLayer::ENABLED))
                continue;
            SelectViewport(i);
            CurrentResViewport = layer->ResourceAlias;
            // Each frustum spans the whole 640 by 480 virtual screen.
            COctTree::BuildFrustum(i, 0.0f, 0.0f, 640.0f, 480.0f, pLayerFrustums[i]);
            Device.BeginLayer(i);
            COctTree::CullAndDraw(CurrentResViewport, pLayerFrustums[i]);
            restart = Device.EndLayer();
        }
        if (!restart && Device.EndFrame() == 0)
            break;
    }
    Device.PresentFrame();
}

void CRenderer::ToggleRenderPerfReport() { CPerfTracker::pThe->TogglePerformance(); }

// The frame's time goes to the tracker's frame accumulator, which the next frame mark turns
// into the report; the figures start afresh with every frame.
bool CRenderer::Process()
{
    // The figures are cleared before the frame accumulator starts, so each report covers one
    // frame.
    CPerfTracker::pThe->ClearCore();
    CPerfMarker timing;
    timing.StartCore(kFrameCore);
    FrameByte = 0;
    FrameNumber = ++RollingCount;
    Animate();
    BufferClear = 1;
    Replot();
    DrawLayers();
    // Always false.
    return false;
}

void CRenderer::RenderThis(CRender* render, int clear)
{
    // Draws one render in its own viewport. An overflow skips EndFrame and is not retried, and
    // only a nonzero clear presents; a null render with clear set just presents.
    BufferClear = clear;
    FrameByte = 0;
    if (render) {
        Device.BeginFrame();
        const int viewport = render->GetViewport();
        SelectViewport(viewport);
        Device.BeginLayer(viewport);
        // The alias of the viewport's layer, or the viewport itself when it lies outside the
        // table.
        CurrentResViewport = static_cast<short>(GetLayerResourceAlias(viewport));
        render->Display();
        if (Device.EndLayer() == 0)
            Device.EndFrame();
    }
    if (clear)
        Device.PresentFrame();
}

// Together with RenderThisEnd, brackets a frame with no layer and no present.
void CRenderer::RenderThisBegin()
{
    FrameByte = 0;
    Device.BeginFrame();
}

void CRenderer::RenderThisEnd() { Device.EndFrame(); }

void CRenderer::RenderForced(CRender* render)
{
    if (render && render->pResource)
        render->pResource->Render(render);
}

void CRenderer::ClearResource(CRendResource* resource)
{
    // Clearing stops a nested call, such as one reached through Attach, from walking the lists
    // again.
    if (Clearing)
        return;
    Clearing = 1;
    for (CRender* head : {&CRender::FirstAnimatedRender, &CRender::FirstRender}) {
        CRender* render = head->pListNext;
        while (render) {
            // The next render is taken first, because Attach may take this one off the list.
            CRender* next = render->pListNext;
            if (render->GetResource() == resource)
                render->Attach(nullptr, 0);
            render = next;
        }
    }
    Clearing = 0;
}

// A stable bubble sort: neighbours swap only when the later one is strictly smaller.
void CRenderer::SortRenders()
{
    // Priorities 3, 1, 2: the first pass swaps to 1, 3, 2, goes on from 3 and swaps to 1, 2, 3; a
    // second pass finds nothing and ends. The list head is the first node's pListPrev, which makes
    // the relinking at the front work.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (CRender* r = CRender::FirstRender.pListNext; r && r->pListNext; r = r->pListNext) {
            CRender* next = r->pListNext;
            if (next->MergedPriority >= r->MergedPriority)
                continue;
            // Take next out and put it before r.
            r->pListNext = next->pListNext;
            if (next->pListNext)
                next->pListNext->pListPrev = r;
            // After the swap r is set to next, so the loop step returns to the old r and compares
            // it with its new neighbour.
            next->pListPrev = r->pListPrev;
            r->pListPrev->pListNext = next;
            next->pListNext = r;
            r->pListPrev = next;
            r = next;
            swapped = true;
        }
    }
}

GRendererConfigurator::GRendererConfigurator()
{
    if (EditableEvaluation || !CRenderer::pThe)
        return;
    // The flags in use are saved and replaced by Flags; the destructor restores them only if Flags
    // are still in force, so a later change is kept.
    SavedFlags = CRenderer::pThe->GetEngineFlags();
    CRenderer::pThe->ChangeFlags(Flags);
    Sleep(SLEEP_FOREVER);
}

GRendererConfigurator::~GRendererConfigurator()
{
    if (EditableEvaluation || !CRenderer::pThe)
        return;
    if (CRenderer::pThe->GetEngineFlags() == Flags)
        CRenderer::pThe->ChangeFlags(SavedFlags);
}

int GRendererConfigurator::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "Flags", "DWORD", Flags);
    // One field is added on top of the base class's count.
    return count + 1;
}

bool GOctTreeBuilder::Process()
{
    // FrameCount counts down once per Process: from 2, the rebuild happens on the third call,
    // after which the builder destroys itself.
    if (--FrameCount < 0) {
        COctTree::Rebuild();
        Destroy();
    }
    return true;
}

int GOctTreeBuilder::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "FrameCount", "int", FrameCount);
    return count + 1;
}
