/*
 * Collects each layer's draws into four arena buffers (a byte arena of draw states and vertex
 * data, plus draw, effect and decal entry lists), then sorts and plays them through a Direct3D 9
 * device. The device can play them on the fixed-function path or with vertex shaders. A frame runs
 * BeginFrame, then BeginLayer, then the callers' NewDrawState, DrawScreenRect or DrawWorldQuad,
 * then EndLayer for each layer, then EndFrame. When any buffer ran out, EndLayer grows it, drops
 * the layer's lists unplayed and returns 1. Otherwise it sets the viewport, clears, plays the
 * lists and rewinds the buffers. The Current* caches and pLastState skip device calls that would
 * repeat what the device already has, and ClearStateCaches forgets them whenever states are set
 * around them.
 */
#include "engine/render/CRenderDevice.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/math/CMatrix.h"
#include "engine/render/CLightTree.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraKeyframes.h"
#include "engine/render/CRenderer.h"
#include "engine/shell/CPerfTracker.h"

namespace {

// Position plus diffuse colour, 16 bytes, the stride DrawPrimitiveUP is given for kFlatFVF
// triangles.
struct FlatVertex {
    float x, y, z;
    D3DCOLOR colour;
};
const DWORD kFlatFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
const DWORD kMeshFVF = 0x112;

// Both keep rows for row vectors, so the layouts agree.
D3DMATRIX ToD3D(const CMatrix& m)
{
    D3DMATRIX out;
    // Copies 16 floats as they are, so CMatrix::m must hold its elements contiguously in the same
    // row order as D3DMATRIX.
    std::memcpy(&out, m.m, sizeof out);
    return out;
}

// The camera's clip space has y down the screen and depth -w..w; the device's has y up and
// depth 0..w.
CMatrix DeviceProjection(const CMatrix& projection)
{
    CMatrix p = projection;
    for (int row = 0; row < 4; ++row) {
        // Row vectors: clip = v * P, so column j of each row builds component j; negating column 1
        // flips y, and (z + w) / 2 maps z = -w to 0 and z = w to w.
        float* e = p.m + 4 * row;
        e[1] = -e[1];
        e[2] = (e[2] + e[3]) / 2;
    }
    return p;
}

CMatrix Product(const CMatrix& a, const CMatrix& b)
{
    CMatrix out;
    out.Multiply(a, b);
    return out;
}

// Vertex constants take the matrices transposed: one register per column.
void PutColumns(CVector4* out, const CMatrix& m, int columns)
{
    // Register c gets column c. World and world-view pass 3 because only x, y and z are used,
    // while the projection product passes all 4 so w comes out too.
    for (int c = 0; c < columns; ++c)
        out[c] = CVector4(m.m[c], m.m[4 + c], m.m[8 + c], m.m[12 + c]);
}

enum { kBlendNone, kBlendAlpha, kBlendAdditive };

// State is measured in bytes (unit size 1); the other three sizes count entries.
const unsigned long kStateArenaBytes = 262144;
const unsigned long kDrawEntries = 512;
const unsigned long kEffectEntries = 1024;
const unsigned long kDecalEntries = 256;
// Sort key given to the decal marker entry, so the whole decal list plays at that point among the
// sorted draws.
const unsigned long kDecalMarkerKey = 0x60008001;

// The draw-list entry that plays the decal list at its place in the sorted list.
DrawState* DecalMarker()
{
    // Built once and kept outside the arena, so rewinding never invalidates it; only Kind is set,
    // all other fields stay zero.
    static DrawState marker = [] {
        DrawState s{};
        s.Kind = kDrawDecalList;
        return s;
    }();
    return &marker;
}

} // namespace

// CurrentLayer -1 means no layer is open; LastViewport starts with a negative size so the first
// layer that needs a viewport sets one.
CRenderDevice::CRenderDevice()
    : pD3D(nullptr), pDevice(nullptr), pBackBuffer(nullptr), pWhiteTexture(nullptr), hMainWindow(nullptr),
      EngineFlags(0), SoftwareProcessing(false), Requested(RenderSettings::Defaults()),
      Active(RenderSettings::Defaults()), Switches{}, Desktop{}, PresentParams{}, PixelScaleX(1.0f), PixelScaleY(1.0f),
      ppModes(nullptr), ModeCount(0), WindowIndex(0), RequestedGamma(1.0f), AppliedGamma(1.0f), RampGamma(-1.0f),
      RampContrast(-1.0f), RampBrightness(-1.0f), Ramp{}, pShaders{}, pDeclarations{}, Buffers{}, pLastState(nullptr),
      FogColour(0), LastViewport{0, 0, -1, -1}, ImmediateOrder(0), DrawsPlayed(0), Restarts(0), InScene(false),
      TerrainBuffersUsed(0), pLayers(nullptr), LayerCount(0), CurrentLayer(-1), ScreenshotRequest(0),
      ScreenshotCounter(0)
{
    // Starts with every cached device state unknown, so the first draw sets them all.
    ClearStateCaches();
}

CRenderDevice::~CRenderDevice()
{
    // Shutdown runs first, then the layer array is freed through the count-0 path.
    Shutdown();
    ConfigureLayers(0);
}

void CRenderDevice::ConfigureLayers(int count)
{
    // The same count keeps the existing layers and their settings; any other count discards every
    // layer's settings and makes new defaults.
    if (count == LayerCount)
        return;
    delete[] pLayers;
    pLayers = nullptr;
    // A negative count is treated as zero: no layers, pLayers stays null.
    LayerCount = count > 0 ? count : 0;
    if (LayerCount == 0)
        return;
    pLayers = new RenderLayer[LayerCount];
    for (int i = 0; i < LayerCount; ++i) {
        RenderLayer& layer = pLayers[i];
        layer = RenderLayer{};
        layer.Index = i;
        layer.ResourceAlias = static_cast<short>(i);
        // Only the last layer gets LAST, which makes EndLayer draw the developer overlays after
        // it.
        layer.Flags = i == LayerCount - 1 ? RenderLayer::LAST : 0;
        // Defaults cover the whole screen (fractions 0 to 1), clear to depth 1, use no pre or post
        // effect (-1) and alias resources to the layer's own index.
        layer.Right = 1.0f;
        layer.Bottom = 1.0f;
        layer.ClearDepth = 1.0f;
        layer.PreEffectType = -1;
        layer.PostEffectType = -1;
    }
}

// ---- render buffers ----

void RenderBuffer::Allocate(unsigned long capacity, unsigned long unitSize)
{
    // Old contents are discarded, not copied; raw operator new throws on failure rather than
    // returning null.
    Free();
    pBase = static_cast<unsigned char*>(::operator new(size_t(capacity) * unitSize));
    Capacity = capacity;
    UnitSize = unitSize;
    Used = 0;
}

void RenderBuffer::Free()
{
    ::operator delete(pBase);
    pBase = nullptr;
    Capacity = Used = 0;
}

// Used grows even when the request fails, so it records the total asked for. For example, 600
// one-entry requests against 512 draws leave Used at 600, and GrowOverflowedBuffers then allocates
// 600.
void* RenderBuffer::Take(unsigned long units)
{
    const unsigned long at = Used;
    Used += units;
    // A buffer with no storage answers null for every request.
    if (!pBase || Used > Capacity)
        return nullptr;
    return pBase + size_t(at) * UnitSize;
}

void CRenderDevice::AllocRenderBuffers()
{
    Buffers.State.Allocate(kStateArenaBytes, 1);
    Buffers.Draws.Allocate(kDrawEntries, sizeof(DrawEntry));
    Buffers.Effect.Allocate(kEffectEntries, sizeof(EffectEntry));
    Buffers.Decals.Allocate(kDecalEntries, sizeof(DecalEntry));
}

void CRenderDevice::FreeRenderBuffers()
{
    for (RenderBuffer* b : {&Buffers.State, &Buffers.Draws, &Buffers.Effect, &Buffers.Decals})
        b->Free();
}

void CRenderDevice::RewindBuffers()
{
    for (RenderBuffer* b : {&Buffers.State, &Buffers.Draws, &Buffers.Effect, &Buffers.Decals})
        b->Rewind();
    // Terrain buffer use restarts each time with the lists.
    TerrainBuffersUsed = 0;
}

// Each overflowed buffer is replaced by one of the size it was asked for; true when any was.
bool CRenderDevice::GrowOverflowedBuffers()
{
    bool grown = false;
    for (RenderBuffer* b : {&Buffers.State, &Buffers.Draws, &Buffers.Effect, &Buffers.Decals})
        if (b->Overflowed()) {
            // Allocate drops the old contents, which the rewind below drops anyway.
            b->Allocate(b->Used, b->UnitSize);
            grown = true;
        }
    // Every list is emptied, the ones that fit included, so nothing of the overflowed layer is
    // kept.
    RewindBuffers();
    return grown;
}

// Rounds the size up to a multiple of 8: 20 bytes take 24, 24 take 24.
void* CRenderDevice::AllocState(unsigned long bytes)
{
    // Records in the arena keep the alignment of their floats and pointers.
    return Buffers.State.Take((bytes + 7) & ~7UL);
}

DrawEntry* CRenderDevice::AllocDraw(unsigned long count) { return static_cast<DrawEntry*>(Buffers.Draws.Take(count)); }
EffectEntry* CRenderDevice::AllocEffect(unsigned long count)
{
    return static_cast<EffectEntry*>(Buffers.Effect.Take(count));
}
DecalEntry* CRenderDevice::AllocDecal(unsigned long count)
{
    return static_cast<DecalEntry*>(Buffers.Decals.Take(count));
}

DrawState* CRenderDevice::NewState()
{
    void* at = AllocState(sizeof(DrawState));
    if (!at)
        return nullptr;
    // Placement-new zero-initialises the record. Its matrices then come from the matrix stack top
    // and the current viewport's camera and projection.
    DrawState* state = new (at) DrawState{};
    const ViewportTransform* v = GetViewportTransform(GetCurrentViewport());
    state->World = GetTopMatrix();
    state->View = v->Camera;
    state->Projection = v->Projection;
    const CMatrix worldView = Product(state->World, state->View);
    // Registers 4 to 6 hold world, 8 to 10 world-view and 12 to 15 world-view-projection, the last
    // with the device's clip-space conventions.
    PutColumns(&state->C(4), state->World, 3);
    PutColumns(&state->C(8), worldView, 3);
    PutColumns(&state->C(12), Product(worldView, DeviceProjection(state->Projection)), 4);
    // Register 3 holds the outline widths that DrawOutline reloads; registers 16 and 17 become the
    // white diffuse and ambient, and 18 a black emissive, in the fixed-function material.
    state->C(3) = CVector4(Active.OutlineWidth, Active.OutlineDepthWidth, 1.0f, 1.0f);
    state->C(16) = state->C(17) = CVector4(1, 1, 1, 1);
    state->C(18) = CVector4(0, 0, 0, 1);
    state->MaterialAlpha = 1.0f;
    state->AlphaRef = 127;
    return state;
}

DrawState* CRenderDevice::NewDrawState(unsigned long sortKey)
{
    // Both allocations are made before the null check, so on overflow Used still counts the entry
    // and the state and the grown buffers hold both.
    DrawEntry* entry = AllocDraw(1);
    DrawState* state = NewState();
    if (!entry || !state)
        return nullptr;
    *entry = DrawEntry{sortKey, 0, state, nullptr};
    return state;
}

// ---- frame and layers ----

void CRenderDevice::BeginFrame()
{
    CurrentLayer = -1;
    // The gamma requested since the last frame takes effect only here.
    AppliedGamma = RequestedGamma;
    UpdateGammaRamp();
    PlayCameraKeyframes();
    // Lists, terrain buffers and state caches restart every frame.
    RewindBuffers();
    ClearStateCaches();
    if (CRenderer::pThe)
        Active.Outlines = CRenderer::pThe->GetRenderOutlines();
    LastViewport = RECT{0, 0, -1, -1};
    ImmediateOrder = 0;
    DrawsPlayed = 0;
    // Layers that do not exist alias to their own index.
    int aliases[CLightTree::kLayers];
    for (int i = 0; i < CLightTree::kLayers; ++i)
        aliases[i] = GetLayer(i) ? GetLayer(i)->ResourceAlias : i;
    // The light table and tree are built even without a device; only the device calls below need
    // one.
    RebuildFrameLightTable(EngineFlags, Active.Shaders != 0);
    CLightTree::The().Build(aliases, EngineFlags);
    if (!pDevice)
        return;
    ApplyLightSet(pDevice, &CLightTree::The().GetDefaultSet(), Active.Shaders != 0, FogColour);
    // Vertex shader register 0 holds the constants 0, 0.25, 0.5 and 1.
    const float constants[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    pDevice->SetVertexShaderConstantF(0, constants, 1);
    pDevice->SetRenderTarget(0, pBackBuffer);
}

void CRenderDevice::SetLayerProjection(int layer)
{
    const ViewportTransform* v = GetViewportTransform(layer);
    LayerProjection = DeviceProjection(v ? v->Projection : CMatrix());
}

void CRenderDevice::BeginLayer(int index)
{
    RenderLayer* layer = GetLayer(index);
    // With no such layer CurrentLayer is -1, and DrawScreenRect and DrawWorldQuad add nothing.
    CurrentLayer = layer ? index : -1;
    if (!layer)
        return;
    SetLayerProjection(index);
    // Fractions are scaled to a 640 by 480 screen: Left 0.5, Right 1 give x 320 and width 320.
    const float x = layer->Left * 640.0f, y = layer->Top * 480.0f;
    const float width = (layer->Right - layer->Left) * 640.0f, height = (layer->Bottom - layer->Top) * 480.0f;
    ::SetViewport(index, x, y, width, height, 0.0f, 1.0f);
}

void CRenderDevice::SetViewportFraction(float left, float right, float top, float bottom)
{
    if (!pDevice)
        return;
    // The open scene is ended here; EndLayer begins a new one after the viewport is set.
    if (InScene) {
        pDevice->EndScene();
        InScene = false;
    }
    const float w = float(Active.Width), h = float(Active.Height);
    // The RECT holds x, y, width and height rather than right and bottom, matching D3DVIEWPORT9.
    // At 640 by 480, left 0.25 and right 0.75 give X 160 and Width 320.
    const RECT r = {LONG(w * left + 0.5f), LONG(h * top + 0.5f), LONG(w * (right - left) + 0.5f),
                    LONG(h * (bottom - top) + 0.5f)};
    D3DVIEWPORT9 viewport = {DWORD(r.left), DWORD(r.top), DWORD(r.right), DWORD(r.bottom), 0.0f, 1.0f};
    pDevice->SetViewport(&viewport);
    LastViewport = r;
}

int CRenderDevice::EndLayer()
{
    RenderLayer* layer = GetLayer(CurrentLayer);
    CurrentLayer = -1;
    if (!layer)
        return 0;
    // The marker is added only when there are decals; if it does not fit, the draw list counts as
    // overflowed below.
    if (Buffers.Decals.Count() > 0)
        if (DrawEntry* marker = AllocDraw(1))
            *marker = DrawEntry{kDecalMarkerKey, 0, DecalMarker(), nullptr};
    const bool overflowed = Buffers.State.Overflowed() || Buffers.Draws.Overflowed() || Buffers.Effect.Overflowed() ||
                            Buffers.Decals.Overflowed();
    if (overflowed) {
        GrowOverflowedBuffers();
        ++Restarts;
        return 1;
    }
    // Without a device the lists are dropped unplayed.
    if (!pDevice) {
        RewindBuffers();
        return 0;
    }
    const bool hasEntries = Buffers.Draws.Count() || Buffers.Effect.Count();
    const bool clears = layer->Flags & (RenderLayer::CLEAR_COLOUR | RenderLayer::CLEAR_DEPTH);
    const bool effects = layer->PreEffectType >= 0 || layer->PostEffectType >= 0;
    const float w = float(Active.Width), h = float(Active.Height);
    const RECT wanted = {LONG(w * layer->Left + 0.5f), LONG(h * layer->Top + 0.5f),
                         LONG(w * (layer->Right - layer->Left) + 0.5f), LONG(h * (layer->Bottom - layer->Top) + 0.5f)};
    // The viewport is changed only when it differs from the last one set and the layer will clear,
    // draw or run an effect.
    if (std::memcmp(&wanted, &LastViewport, sizeof wanted) != 0 && (clears || hasEntries || effects))
        SetViewportFraction(layer->Left, layer->Right, layer->Top, layer->Bottom);
    if (!InScene) {
        pDevice->BeginScene();
        InScene = true;
    }
    DWORD clear = 0;
    if (layer->Flags & RenderLayer::CLEAR_COLOUR)
        clear |= D3DCLEAR_TARGET;
    if (layer->Flags & RenderLayer::CLEAR_DEPTH)
        clear |= D3DCLEAR_ZBUFFER | (Active.HasStencil ? D3DCLEAR_STENCIL : 0);
    // The clear colour's alpha is forced opaque; stencil is cleared with depth only when the
    // format has one.
    if (clear)
        pDevice->Clear(0, nullptr, clear, layer->ClearColour | 0xFF000000, layer->ClearDepth, 0);
    if (layer->PreEffectType >= 0)
        DrawLayerEffect(layer->PreEffectType, layer->PreEffectColour);
    if (hasEntries)
        PlayLists();
    // The lists are emptied before the post effect, which draws directly rather than through them.
    RewindBuffers();
    if (layer->PostEffectType >= 0)
        DrawLayerEffect(layer->PostEffectType, layer->PostEffectColour);
    // Overlays run after the rewind, so they start with empty buffers.
    if (layer->Flags & RenderLayer::LAST)
        DrawOverlays();
    return 0;
}

// The developer overlays on top of the last layer, played at once; what does not fit the
// buffers is left out of this frame.
void CRenderDevice::DrawOverlays()
{
    const bool lights = CRenderer::pThe && CRenderer::pThe->GetRenderLightReport();
    if (!lights && !CPerfTracker::pThe->IsShowing())
        return;
    if (lights)
        CLightTree::The().DrawLightReport(0);
    if (CPerfTracker::pThe->IsShowing())
        CPerfTracker::pThe->RenderReport();
    // If the state arena or effect list overflowed while the reports were added, the whole overlay
    // pass is skipped for this frame.
    const bool overflowed = Buffers.State.Overflowed() || Buffers.Effect.Overflowed();
    if (!overflowed && (Buffers.Draws.Count() || Buffers.Effect.Count()))
        PlayLists();
    RewindBuffers();
}

int CRenderDevice::EndFrame()
{
    // The light tree is rebuilt in BeginFrame, so it is freed every frame.
    CLightTree::The().Free();
    if (pDevice && InScene)
        pDevice->EndScene();
    InScene = false;
    return 0;
}

// ---- playback ----

void SortDrawList(DrawEntry* entries, unsigned long count)
{
    // Lower sort key first; on equal keys the larger SecondKey comes first. std::sort is not
    // stable, so fully equal entries keep no order.
    std::sort(entries, entries + count, [](const DrawEntry& a, const DrawEntry& b) {
        return a.SortKey != b.SortKey ? a.SortKey < b.SortKey : a.SecondKey > b.SecondKey;
    });
}

void SortEffectList(EffectEntry* entries, unsigned long count)
{
    // Lower priority first, and within a priority the larger Depth first.
    std::sort(entries, entries + count, [](const EffectEntry& a, const EffectEntry& b) {
        return a.Priority != b.Priority ? a.Priority < b.Priority : a.Depth > b.Depth;
    });
}

void SortDecalList(DecalEntry* entries, unsigned long count)
{
    std::sort(entries, entries + count, [](const DecalEntry& a, const DecalEntry& b) {
        return a.SortValue != b.SortValue ? a.SortValue < b.SortValue : a.SecondKey > b.SecondKey;
    });
}

void CRenderDevice::ApplyBlend(int blend)
{
    if (blend == CurrentBlend)
        return;
    CurrentBlend = blend;
    // Alpha blending gives src * a + dst * (1 - a); additive gives src * a + dst.
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, blend != kBlendNone);
    if (blend == kBlendNone)
        return;
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pDevice->SetRenderState(D3DRS_DESTBLEND, blend == kBlendAlpha ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
}

void CRenderDevice::ApplyCull(int cull)
{
    if (cull == CurrentCull)
        return;
    CurrentCull = cull;
    pDevice->SetRenderState(D3DRS_CULLMODE, DWORD(cull));
}

void CRenderDevice::ApplyDrawLights(const CLightSet* set)
{
    // A draw without a light set uses the tree's default set.
    if (!set)
        set = &CLightTree::The().GetDefaultSet();
    // The fog colour is kept from the last set that had fog enabled, so a set without fog inherits
    // it.
    if (set->FogEnabled)
        FogColour = set->FogColour;
    ApplyLightSet(pDevice, set, Active.Shaders != 0, FogColour);
}

D3DCOLOR CRenderDevice::FogColourFor(unsigned long renderFlags) const
{
    // Either additive flag selects the fixed additive fog colour in place of the current one.
    return (renderFlags & (DRAW_ADDITIVE | DRAW_ADDITIVE_2)) ? kAdditiveFogColour : FogColour;
}

void CRenderDevice::ApplyDrawState(const DrawState& s)
{
    ApplyDrawLights(s.pLightSet);
    // Shaders read registers 1 to 3, 4 to 15 and 16 to 18; projection is not set here, since
    // PlayLists sets the layer's once.
    if (Active.Shaders) {
        pDevice->SetVertexShaderConstantF(1, &s.C(1).x, 3);
        pDevice->SetVertexShaderConstantF(4, &s.C(4).x, 12);
        pDevice->SetVertexShaderConstantF(16, &s.C(16).x, 3);
        SelectShader(s.ShaderSlot);
    } else {
        // The fixed-function path takes its material from registers 16 to 18, its alpha from
        // MaterialAlpha and its lighting switch from FamilyFlags bit 0.
        CurrentShader = -1;
        pDevice->SetVertexShader(nullptr);
        D3DMATERIAL9 material;
        std::memset(&material, 0, sizeof material);
        std::memcpy(&material.Diffuse, &s.C(16), sizeof material.Diffuse);
        std::memcpy(&material.Ambient, &s.C(17), sizeof material.Ambient);
        std::memcpy(&material.Emissive, &s.C(18), sizeof material.Emissive);
        material.Diffuse.a = s.MaterialAlpha;
        pDevice->SetMaterial(&material);
        const D3DMATRIX world = ToD3D(s.World), view = ToD3D(s.View);
        pDevice->SetTransform(D3DTS_WORLD, &world);
        pDevice->SetTransform(D3DTS_VIEW, &view);
        pDevice->SetRenderState(D3DRS_LIGHTING, (s.FamilyFlags & 1) ? TRUE : FALSE);
    }
    // After the caches were cleared the device's states are unknown (set directly, often to
    // off), so every flag's state is set, whatever its bit.
    const unsigned long changed = CurrentFlags == kFlagsUnknown ? ~0UL : s.RenderFlags ^ CurrentFlags;
    // Only the flags that differ are sent: going from depth test plus write to depth test alone
    // gives changed = DRAW_DEPTH_WRITE.
    if (changed & DRAW_DEPTH_TEST)
        pDevice->SetRenderState(D3DRS_ZENABLE, (s.RenderFlags & DRAW_DEPTH_TEST) ? TRUE : FALSE);
    if (changed & DRAW_DEPTH_WRITE)
        pDevice->SetRenderState(D3DRS_ZWRITEENABLE, (s.RenderFlags & DRAW_DEPTH_WRITE) ? TRUE : FALSE);
    if (changed & DRAW_ALPHA_TEST)
        pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, (s.RenderFlags & DRAW_ALPHA_TEST) ? TRUE : FALSE);
    // Wrap or clamp is set for U and V on samplers 0 to 3 together.
    if (changed & DRAW_WRAP)
        for (DWORD sampler = 0; sampler < 4; ++sampler)
            for (D3DSAMPLERSTATETYPE t : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV})
                pDevice->SetSamplerState(sampler, t,
                                         (s.RenderFlags & DRAW_WRAP) ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    CurrentFlags = s.RenderFlags;
    // Either additive flag wins over DRAW_ALPHA_BLEND.
    ApplyBlend((s.RenderFlags & (DRAW_ADDITIVE | DRAW_ADDITIVE_2)) ? kBlendAdditive
               : (s.RenderFlags & DRAW_ALPHA_BLEND)                ? kBlendAlpha
                                                                   : kBlendNone);
    // Leaving a three-texture draw turns off stages 1 to 3, so the draws after it use stage 0
    // only.
    if (CurrentKind == kDrawThreeTexture && s.Kind != kDrawThreeTexture)
        for (DWORD stage = 1; stage < 4; ++stage)
            pDevice->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    CurrentKind = s.Kind;
    // Clockwise wins when both cull bits are set.
    ApplyCull((s.CullFlags & CULL_CLOCKWISE)           ? D3DCULL_CW
              : (s.CullFlags & CULL_COUNTER_CLOCKWISE) ? D3DCULL_CCW
                                                       : D3DCULL_NONE);
    if (s.AlphaRef != CurrentAlphaRef) {
        pDevice->SetRenderState(D3DRS_ALPHAREF, s.AlphaRef);
        CurrentAlphaRef = s.AlphaRef;
    }
}

// One indexed strip of 32-byte vertices, then its outline when outlines are on.
void CRenderDevice::DrawMesh(const DrawState& s)
{
    // A strip needs three indices to make a triangle.
    if (!s.pVertices || !s.pIndices || s.IndexCount < 3)
        return;
    pDevice->SetIndices(s.pIndices);
    pDevice->SetStreamSource(0, s.pVertices, 0, 32);
    if (Active.Shaders)
        pDevice->SetStreamSource(1, s.pSecondStream, 0, s.pSecondStream ? 32 : 0);
    else
        pDevice->SetFVF(kMeshFVF);
    // A strip of n indices gives n - 2 triangles: 5 indices draw 3.
    pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 0, s.VertexCount, s.FirstIndex, s.IndexCount - 2);
    // The outline also needs shaders, which DrawOutline checks.
    if (Active.Outlines && (s.FamilyFlags & 2))
        DrawOutline(s);
}

// The shell pass: the unlit member of the draw's family, pushed out along the normals, black
// with the draw's alpha and culled the other way.
void CRenderDevice::DrawOutline(const DrawState& s)
{
    if (!Active.Shaders)
        return;
    int slot = s.ShaderSlot;
    // The two listed shell slots step down to the slot just before them.
    if (slot == ShaderSlot(kFamilyShell, true) || slot == ShaderSlot(kFamilyMorphShell, true))
        slot -= 1;
    // Only the widths are replaced; z and w of the draw's register 3 are kept.
    const float outline[4] = {Active.OutlineWidth, Active.OutlineDepthWidth, s.C(3).z, s.C(3).w};
    // Diffuse, ambient and emissive all become black with the draw's alpha.
    const float black[12] = {0, 0, 0, s.MaterialAlpha, 0, 0, 0, s.MaterialAlpha, 0, 0, 0, s.MaterialAlpha};
    pDevice->SetVertexShaderConstantF(3, outline, 1);
    pDevice->SetVertexShaderConstantF(16, black, 3);
    SelectShader(slot);
    const int cull = CurrentCull;
    // Culling is reversed so the pushed-out shell shows its far side behind the mesh; no culling
    // stays none.
    ApplyCull(cull == D3DCULL_CW ? D3DCULL_CCW : cull == D3DCULL_CCW ? D3DCULL_CW : D3DCULL_NONE);
    // Without alpha test the texture's colour is ignored and the diffuse black is used.
    if (!(s.RenderFlags & DRAW_ALPHA_TEST))
        pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 0, s.VertexCount, s.FirstIndex, s.IndexCount - 2);
    // The draw's states are put back, because the next entry sharing this state skips
    // ApplyDrawState and expects them.
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    ApplyCull(cull);
    pDevice->SetVertexShaderConstantF(3, &s.C(3).x, 1);
    pDevice->SetVertexShaderConstantF(16, &s.C(16).x, 3);
    SelectShader(s.ShaderSlot);
}

// Flat-coloured triangles from the state arena, through the fixed-function path.
void CRenderDevice::DrawImmediate(const DrawState& s, const void* vertices)
{
    // The caches are updated too, so the next draw sets its shader and texture again.
    CurrentShader = -1;
    pDevice->SetVertexShader(nullptr);
    const D3DMATRIX world = ToD3D(s.World), view = ToD3D(s.View), projection = ToD3D(DeviceProjection(s.Projection));
    pDevice->SetTransform(D3DTS_WORLD, &world);
    pDevice->SetTransform(D3DTS_VIEW, &view);
    pDevice->SetTransform(D3DTS_PROJECTION, &projection);
    pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    pDevice->SetTexture(0, nullptr);
    CurrentTexture = nullptr;
    pDevice->SetFVF(kFlatFVF);
    // Six vertices make two triangles.
    pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, s.VertexCount / 3, vertices, sizeof(FlatVertex));
    // Other draws rely on the layer projection set once in PlayLists, so it is restored.
    const D3DMATRIX layer = ToD3D(LayerProjection);
    pDevice->SetTransform(D3DTS_PROJECTION, &layer);
}

void CRenderDevice::PlayLists()
{
    // The lists are sorted in place; every draw entry plays before any effect entry.
    DrawEntry* draws = reinterpret_cast<DrawEntry*>(Buffers.Draws.pBase);
    EffectEntry* effects = reinterpret_cast<EffectEntry*>(Buffers.Effect.pBase);
    const unsigned long drawCount = Buffers.Draws.Count(), effectCount = Buffers.Effect.Count();
    SortDrawList(draws, drawCount);
    SortEffectList(effects, effectCount);
    const D3DMATRIX projection = ToD3D(LayerProjection);
    pDevice->SetTransform(D3DTS_PROJECTION, &projection);
    // With no last state, the first entry always applies its state.
    pLastState = nullptr;
    auto play = [this](const DrawState* s, const void* data) {
        if (!s)
            return;
        if (s->Kind == kDrawDecalList) {
            PlayDecalList();
            return;
        }
        // Only entries pointing at the same DrawState record skip setting it again.
        if (s != pLastState)
            ApplyDrawState(*s);
        pLastState = s;
        // Untextured draws use the white texture so stage 0 still modulates.
        IDirect3DTexture9* texture = s->pTexture ? s->pTexture : pWhiteTexture;
        if (texture != CurrentTexture) {
            pDevice->SetTexture(0, texture);
            CurrentTexture = texture;
        }
        pDevice->SetRenderState(D3DRS_FOGCOLOR, FogColourFor(s->RenderFlags));
        if (s->Kind == kDrawMesh)
            DrawMesh(*s);
        // The device's own flat rectangles carry their vertex count; primitive blocks their own.
        else if (s->Kind == kDrawImmediate && s->VertexCount)
            DrawImmediate(*s, data);
        else if (s->Kind == kDrawImmediate)
            DrawPrimitiveBlock(*s, data);
        else if (s->Kind == kDrawUserList)
            DrawUserQuad(*s, data);
        else if (s->Kind == kDrawThreeTexture)
            DrawThreeTexture(*s, data);
        else if (s->Kind == kDrawParticles || s->Kind == kDrawParticles2)
            DrawParticleItem(*s, data);
        // Counts every entry that reaches here, including kinds with no matching branch, but not
        // decal markers.
        ++DrawsPlayed;
    };
    for (unsigned long i = 0; i < drawCount; ++i)
        play(draws[i].pState, draws[i].pBlock);
    for (unsigned long i = 0; i < effectCount; ++i)
        play(effects[i].pState, effects[i].pData);
}

// ---- layer effects and immediate rectangles ----

void CRenderDevice::DrawLayerEffect(int mode, const CVector4& colour)
{
    // Alpha of zero, below zero or NaN draws nothing.
    if (!pDevice || !(colour.w > 0.0f))
        return;
    struct Vertex {
        float x, y, z, nx, ny, nz;
        D3DCOLOR colour;
        float u, v;
    };
    // Channels are 0 to 255, clamped and rounded: 127.6 gives 128.
    auto channel = [](float c) { return DWORD(c < 0.0f ? 0.0f : c > 255.0f ? 255.0f : c + 0.5f); };
    const D3DCOLOR c = channel(colour.w) << 24 | channel(colour.x) << 16 | channel(colour.y) << 8 | channel(colour.z);
    // Under identity transforms, x and y from -2 to 2 cover the whole clip square.
    const Vertex strip[4] = {{-2, 2, 0.5f, 0, 0, 1, c, 0.5f, 0.5f},
                             {2, 2, 0.5f, 0, 0, 1, c, 0.5f, 0.5f},
                             {-2, -2, 0.5f, 0, 0, 1, c, 0.5f, 0.5f},
                             {2, -2, 0.5f, 0, 0, 1, c, 0.5f, 0.5f}};
    static const DWORD kBlends[6][2] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},   {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
        {D3DBLEND_DESTCOLOR, D3DBLEND_SRCALPHA},     {D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHA},
        {D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR}, {D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCCOLOR},
    };
    D3DMATRIX identity;
    std::memset(&identity, 0, sizeof identity);
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
        pDevice->SetTransform(t, &identity);
    pDevice->SetVertexShader(nullptr);
    pDevice->SetFVF(0x152);
    pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    // These states are set directly, past the caches, which is why the caches are cleared at the
    // end.
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // A mode outside the table keeps the blend factors set before.
    if (mode >= 0 && mode < 6) {
        pDevice->SetRenderState(D3DRS_SRCBLEND, kBlends[mode][0]);
        pDevice->SetRenderState(D3DRS_DESTBLEND, kBlends[mode][1]);
    }
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // Colour and alpha come only from the vertex diffuse, not the texture.
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex));
    // Stage 0 goes back to modulating for the draws after this.
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    ClearStateCaches();
}

void CRenderDevice::DrawScreenRect(float x0, float y0, float x1, float y1, D3DCOLOR colour)
{
    if (CurrentLayer < 0)
        return;
    const ViewportTransform* v = GetViewportTransform(GetCurrentViewport());
    EffectEntry* entry = AllocEffect(1);
    DrawState* state = NewState();
    // All three allocations are made before the check, so an overflow counts the whole need.
    void* at = AllocState(6 * sizeof(FlatVertex));
    if (!entry || !state || !at)
        return;
    state->World.SetIdentity();
    state->View.SetIdentity();
    // The orthographic projection spans the viewport's own width and height from its origin.
    state->Projection.Ortho(0.0f, v->Right - v->X, v->Bottom - v->Y, 0.0f, 0.0f, 1000.0f);
    state->Kind = kDrawImmediate;
    // A non-zero VertexCount routes the entry to DrawImmediate rather than DrawPrimitiveBlock.
    state->VertexCount = 6;
    const FlatVertex quad[6] = {{x0, y0, 0, colour}, {x1, y0, 0, colour}, {x0, y1, 0, colour},
                                {x1, y0, 0, colour}, {x1, y1, 0, colour}, {x0, y1, 0, colour}};
    // The entry gets priority 0xFFFF0000 plus a counter, so the first rect has 0xFFFF0000 and the
    // next 0xFFFF0001, and later rects draw after earlier ones.
    std::memcpy(at, quad, sizeof quad);
    *entry = EffectEntry{0xFFFF0000UL + ImmediateOrder++, 0.0f, state, at};
}

void CRenderDevice::DrawWorldQuad(const CVector& c, float half, D3DCOLOR colour)
{
    if (CurrentLayer < 0)
        return;
    EffectEntry* entry = AllocEffect(1);
    DrawState* state = NewState();
    void* at = AllocState(6 * sizeof(FlatVertex));
    if (!entry || !state || !at)
        return;
    state->Kind = kDrawImmediate;
    // Unlike screen rects, world quads are depth-tested and write depth, under the world matrix at
    // the stack top.
    state->RenderFlags = DRAW_DEPTH_TEST | DRAW_DEPTH_WRITE;
    state->VertexCount = 6;
    // The quad is 2 * half wide and lies flat in the plane z = c.z.
    const float x0 = c.x - half, x1 = c.x + half, y0 = c.y - half, y1 = c.y + half;
    const FlatVertex quad[6] = {{x0, y0, c.z, colour}, {x1, y0, c.z, colour}, {x0, y1, c.z, colour},
                                {x1, y0, c.z, colour}, {x1, y1, c.z, colour}, {x0, y1, c.z, colour}};
    std::memcpy(at, quad, sizeof quad);
    *entry = EffectEntry{0xFFFF0000UL + ImmediateOrder++, 0.0f, state, at};
}
