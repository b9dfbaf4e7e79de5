/*
 * Wraps the Direct3D 9 object and its devices so that device calls reach the real device and,
 * depending on shared global switches, are also copied onto a CallTape, written to a
 * CallFileWriter, or skipped. Direct3DCreate9 hands the engine a TapeDirect3D. Its CreateDevice
 * hands out a TapeDevice and remembers it as the last device. A recorded call stores a closure
 * holding copies of any data behind its pointers and is passed to the file writer before it
 * reaches the real device; draws, clears and presents first check the dry switch. The free
 * functions at the end flip the switches, and RecordFrame uses them to record one frame, replay it
 * on the same device and compare the back buffer.
 */
#include "DeviceTape.h"

#include "BackBufferPixels.h"
#include "CallFileWriter.h"
#include "engine/render/CRenderer.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstring>

namespace {

// Tape that receives calls, or null when nothing is recording; set by StartRecording and cleared
// by StopRecording.
CallTape* g_Recording = nullptr;
// Call file that also receives calls, or null when none is being written.
CallFileWriter* g_File = nullptr;
// When true, draws, clears and presents return D3D_OK without reaching the device, the tape or the
// file.
bool g_Dry = false;
// Calls the tape could not repeat since the last StartRecording; only incremented while
// g_Recording is set.
int g_Unrecorded = 0;
// The wrapped device made most recently; its Release clears this when the shared count reaches
// zero, so TapedDevice does not hand out a deleted wrapper.
IDirect3DDevice9* g_Last = nullptr;

// Snapshots the bytes behind a caller's pointer so the tape does not depend on caller memory that
// may change after the call; a null pointer gives an empty vector.
std::vector<unsigned char> Copy(const void* data, size_t bytes)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    return data ? std::vector<unsigned char>(p, p + bytes) : std::vector<unsigned char>();
}

// Turns a snapshot back into a typed pointer for replay; an empty vector gives null, so an
// argument that was null at record time is null again at replay.
template <class T> const T* Or(const std::vector<unsigned char>& bytes)
{
    return bytes.empty() ? nullptr : static_cast<const T*>(static_cast<const void*>(bytes.data()));
}

// Vertices a user-pointer draw reads for count primitives, used to size the copied vertex and
// index data: 10 triangles in a list read 30, a strip of 10 lines reads 11, and 10 triangles in a
// strip or fan read 12.
UINT VerticesOf(D3DPRIMITIVETYPE type, UINT count)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return count;
    case D3DPT_LINELIST:
        return 2 * count;
    case D3DPT_LINESTRIP:
        return count + 1;
    case D3DPT_TRIANGLELIST:
        return 3 * count;
    // Triangle strips, fans and any other type take the count+2 rule.
    default:
        return count + 2;
    }
}

// Hands a call to the call file being written, if any.
auto ToFile(callfile::Op op)
{
    // The lambda checks g_File when it is called, not when ToFile is, and forwards the arguments
    // unchanged, pointers included, so the writer reads the caller's own memory.
    return [op](auto... args) {
        if (g_File)
            g_File->Call(op, args...);
    };
}

// Records a call whose arguments are all values or objects that outlive the tape.
#define TAPE(name, ...)                                                                                                \
    do {                                                                                                               \
        if (g_Recording)                                                                                               \
            g_Recording->Add([=](IDirect3DDevice9* d) { d->name(__VA_ARGS__); });                                      \
        ToFile(callfile::Op::name)(__VA_ARGS__);                                                                       \
        return Real->name(__VA_ARGS__);                                                                                \
    } while (0)

// Records a getter: replayed with a place for its answer, the interface it hands out released.
#define TAPE_GET(Type, call)                                                                                           \
    do {                                                                                                               \
        if (g_Recording)                                                                                               \
            g_Recording->Add([=](IDirect3DDevice9* d) {                                                                \
                Type out{};                                                                                            \
                Type* at = &out;                                                                                       \
                (void)at;                                                                                              \
                d->call;                                                                                               \
                Drop(out);                                                                                             \
            });                                                                                                        \
    } while (0)

// Direct3D 9 getters that return an interface add a reference to it, so a replayed getter releases
// what it got back; otherwise each replay would leave one reference behind. Null results are
// skipped.
template <class T> void Drop(T*& object)
{
    if (object)
        object->Release();
}
// Getters that fill plain values hand out nothing to release, so overload resolution picks this
// do-nothing version for non-pointer types in TAPE_GET.
template <class T> void Drop(T&) {}

// Counts a call the tape cannot repeat.
void Untaped()
{
    // Used by the Create methods, which must inspect the result after forwarding and so cannot use
    // UNTAPED's early return.
    if (g_Recording)
        ++g_Unrecorded;
}

// Calls the tape cannot repeat are forwarded and counted.
#define UNTAPED(call)                                                                                                  \
    do {                                                                                                               \
        if (g_Recording)                                                                                               \
            ++g_Unrecorded;                                                                                            \
        return Real->call;                                                                                             \
    } while (0)

// Stands in for the engine's device, holding the real one and passing calls on to it. Setters and
// draws are taped as closures that call the same method on whichever device Replay supplies;
// getters are taped with throwaway outputs, and creations are forwarded but counted as
// unrepeatable. Its lifetime follows the real device's reference count rather than a count of its
// own.
class TapeDevice : public IDirect3DDevice9 {
public:
    explicit TapeDevice(IDirect3DDevice9* real) : Real(real) {}

    HRESULT QueryInterface(REFIID riid, void** out) override { return Real->QueryInterface(riid, out); }
    ULONG AddRef() override { return Real->AddRef(); }
    // AddRef and Release go straight to the real device, so wrapper and device share one count; at
    // zero the wrapper deletes itself, clearing g_Last first if it points here.
    ULONG Release() override
    {
        const ULONG left = Real->Release();
        if (left == 0) {
            if (g_Last == this)
                g_Last = nullptr;
            delete this;
        }
        return left;
    }

    // Taped like a setter, so replay repeats the query.
    HRESULT TestCooperativeLevel() override { TAPE(TestCooperativeLevel); }
    HRESULT GetDirect3D(IDirect3D9** out) override { UNTAPED(GetDirect3D(out)); }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override
    {
        // Replay calls GetDeviceCaps into a local D3DCAPS9 and discards it, so the replay pays for
        // the query; only the live call fills the caller's caps.
        TAPE_GET(D3DCAPS9, GetDeviceCaps(at));
        return Real->GetDeviceCaps(caps);
    }
    HRESULT GetDisplayMode(UINT chain, D3DDISPLAYMODE* mode) override
    {
        TAPE_GET(D3DDISPLAYMODE, GetDisplayMode(chain, at));
        return Real->GetDisplayMode(chain, mode);
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override
    {
        // Reset is reported to the file as unsupported and counted, so a recorded frame containing
        // one makes RecordFrame return false.
        if (g_File)
            g_File->Unsupported("a reset");
        UNTAPED(Reset(params));
    }
    HRESULT Present(const RECT* source, const RECT* dest, HWND window, const RGNDATA* region) override
    {
        // A dry present skips everything, including the region check and the file.
        if (g_Dry)
            return D3D_OK;
        // Region presents are neither taped nor written as presents; the file only hears that one
        // happened.
        if (region) {
            if (g_File)
                g_File->Unsupported("a present of a region");
            UNTAPED(Present(source, dest, window, region));
        }
        if (g_File)
            g_File->Present(source, dest);
        if (g_Recording) {
            // Rectangles are copied by value; null ones replay as null through Or.
            const auto s = Copy(source, sizeof(RECT)), t = Copy(dest, sizeof(RECT));
            g_Recording->Add([=](IDirect3DDevice9* d) { d->Present(Or<RECT>(s), Or<RECT>(t), window, nullptr); });
        }
        // region is always null on this path, since non-null regions returned above.
        return Real->Present(source, dest, window, nullptr);
    }
    HRESULT GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override
    {
        // Drop releases the surface each replayed GetBackBuffer hands back.
        TAPE_GET(IDirect3DSurface9*, GetBackBuffer(chain, index, type, at));
        return Real->GetBackBuffer(chain, index, type, out);
    }
    void SetGammaRamp(UINT chain, DWORD flags, const D3DGAMMARAMP* ramp) override
    {
        if (g_Recording) {
            const D3DGAMMARAMP copy = *ramp;
            // The closure owns the copied ramp and passes its address on each replay.
            g_Recording->Add([=](IDirect3DDevice9* d) { d->SetGammaRamp(chain, flags, &copy); });
        }
        ToFile(callfile::Op::SetGammaRamp)(chain, flags, ramp);
        Real->SetGammaRamp(chain, flags, ramp);
    }
    void GetGammaRamp(UINT chain, D3DGAMMARAMP* ramp) override
    {
        TAPE_GET(D3DGAMMARAMP, GetGammaRamp(chain, at));
        Real->GetGammaRamp(chain, ramp);
    }
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** out, HANDLE* shared) override
    {
        // Creation is forwarded but counted, since it cannot be taped as a repeatable call; on
        // success NoteTexture receives the new texture with its creation arguments.
        Untaped();
        const HRESULT made = Real->CreateTexture(w, h, levels, usage, format, pool, out, shared);
        // Only a successful creation with a non-null result is noted.
        if (made == D3D_OK && out && *out)
            NoteTexture(*out, w, h, levels, usage, format, pool);
        return made;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                               HANDLE* shared) override
    {
        Untaped();
        const HRESULT made = Real->CreateVertexBuffer(length, usage, fvf, pool, out, shared);
        if (made == D3D_OK && out && *out)
            NoteVertexBuffer(*out, length, usage, fvf, pool);
        return made;
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** out,
                              HANDLE* shared) override
    {
        Untaped();
        const HRESULT made = Real->CreateIndexBuffer(length, usage, format, pool, out, shared);
        if (made == D3D_OK && out && *out)
            NoteIndexBuffer(*out, length, usage, format, pool);
        return made;
    }
    HRESULT CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** out,
                                        HANDLE* shared) override
    {
        UNTAPED(CreateOffscreenPlainSurface(w, h, format, pool, out, shared));
    }
    HRESULT GetFrontBufferData(UINT chain, IDirect3DSurface9* surface) override
    {
        UNTAPED(GetFrontBufferData(chain, surface));
    }
    // The surface pointer is captured as is, so replay relies on that surface still existing, as
    // the TAPE comment requires.
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* target) override { TAPE(SetRenderTarget, index, target); }
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** out) override
    {
        TAPE_GET(IDirect3DSurface9*, GetRenderTarget(index, at));
        return Real->GetRenderTarget(index, out);
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** out) override
    {
        TAPE_GET(IDirect3DSurface9*, GetDepthStencilSurface(at));
        return Real->GetDepthStencilSurface(out);
    }
    HRESULT BeginScene() override { TAPE(BeginScene); }
    HRESULT EndScene() override { TAPE(EndScene); }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override
    {
        // A dry clear reaches neither the tape, the file nor the device.
        if (g_Dry)
            return D3D_OK;
        if (g_Recording) {
            // Copies count rectangles, e.g. 2 rects copy 32 bytes; with count 0 or null rects the
            // copy is empty and replay passes null.
            const auto r = Copy(rects, count * sizeof(D3DRECT));
            g_Recording->Add([=](IDirect3DDevice9* d) { d->Clear(count, Or<D3DRECT>(r), flags, colour, z, stencil); });
        }
        if (g_File)
            g_File->Clear(count, rects, flags, colour, z, stencil);
        return Real->Clear(count, rects, flags, colour, z, stencil);
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override
    {
        if (g_Recording) {
            // The matrix is copied because the caller's may change or vanish before replay.
            const D3DMATRIX copy = *m;
            g_Recording->Add([=](IDirect3DDevice9* d) { d->SetTransform(state, &copy); });
        }
        ToFile(callfile::Op::SetTransform)(state, m);
        return Real->SetTransform(state, m);
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) override
    {
        TAPE_GET(D3DMATRIX, GetTransform(state, at));
        return Real->GetTransform(state, m);
    }
    HRESULT SetViewport(const D3DVIEWPORT9* v) override
    {
        if (g_Recording) {
            const D3DVIEWPORT9 copy = *v;
            g_Recording->Add([=](IDirect3DDevice9* d) { d->SetViewport(&copy); });
        }
        ToFile(callfile::Op::SetViewport)(v);
        return Real->SetViewport(v);
    }
    HRESULT GetViewport(D3DVIEWPORT9* v) override
    {
        TAPE_GET(D3DVIEWPORT9, GetViewport(at));
        return Real->GetViewport(v);
    }
    HRESULT SetMaterial(const D3DMATERIAL9* m) override
    {
        if (g_Recording) {
            const D3DMATERIAL9 copy = *m;
            g_Recording->Add([=](IDirect3DDevice9* d) { d->SetMaterial(&copy); });
        }
        ToFile(callfile::Op::SetMaterial)(m);
        return Real->SetMaterial(m);
    }
    HRESULT GetMaterial(D3DMATERIAL9* m) override
    {
        TAPE_GET(D3DMATERIAL9, GetMaterial(at));
        return Real->GetMaterial(m);
    }
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override
    {
        if (g_Recording) {
            const D3DLIGHT9 copy = *light;
            g_Recording->Add([=](IDirect3DDevice9* d) { d->SetLight(index, &copy); });
        }
        ToFile(callfile::Op::SetLight)(index, light);
        return Real->SetLight(index, light);
    }
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override
    {
        TAPE_GET(D3DLIGHT9, GetLight(index, at));
        return Real->GetLight(index, light);
    }
    HRESULT LightEnable(DWORD index, BOOL on) override { TAPE(LightEnable, index, on); }
    HRESULT GetLightEnable(DWORD index, BOOL* on) override
    {
        // BOOL is not a pointer, so Drop does nothing for this getter's replay.
        TAPE_GET(BOOL, GetLightEnable(index, at));
        return Real->GetLightEnable(index, on);
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override { TAPE(SetRenderState, state, value); }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        TAPE_GET(DWORD, GetRenderState(state, at));
        return Real->GetRenderState(state, value);
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** out) override
    {
        TAPE_GET(IDirect3DBaseTexture9*, GetTexture(stage, at));
        return Real->GetTexture(stage, out);
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override { TAPE(SetTexture, stage, texture); }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override
    {
        TAPE_GET(DWORD, GetTextureStageState(stage, type, at));
        return Real->GetTextureStageState(stage, type, value);
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        TAPE(SetTextureStageState, stage, type, value);
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override
    {
        TAPE_GET(DWORD, GetSamplerState(sampler, type, at));
        return Real->GetSamplerState(sampler, type, value);
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        TAPE(SetSamplerState, sampler, type, value);
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override
    {
        // A dry draw returns before BeforeDraw, so the file sees no trace of it.
        if (g_Dry)
            return D3D_OK;
        // BeforeDraw comes first, so the writer hears of it before TAPE passes the draw call
        // itself to the file.
        if (g_File)
            g_File->BeforeDraw();
        TAPE(DrawPrimitive, type, start, count);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT vertices, UINT start,
                                 UINT count) override
    {
        if (g_Dry)
            return D3D_OK;
        if (g_File)
            g_File->BeforeDraw();
        TAPE(DrawIndexedPrimitive, type, base, minIndex, vertices, start, count);
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) override
    {
        if (g_Dry)
            return D3D_OK;
        if (g_Recording) {
            // Vertex bytes are VerticesOf(type, count) times stride, computed in size_t: 20
            // triangles in a list at stride 32 copy 60 * 32 = 1920 bytes.
            const auto v = Copy(data, size_t(VerticesOf(type, count)) * stride);
            g_Recording->Add([=](IDirect3DDevice9* d) { d->DrawPrimitiveUP(type, count, Or<void>(v), stride); });
        }
        // The file gets the caller's pointer plus the same byte count computed again.
        if (g_File)
            g_File->DrawUP(type, count, data, stride, size_t(VerticesOf(type, count)) * stride);
        return Real->DrawPrimitiveUP(type, count, data, stride);
    }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices, UINT count, const void* indices,
                                   D3DFORMAT format, const void* data, UINT stride) override
    {
        if (g_Dry)
            return D3D_OK;
        if (g_Recording) {
            // Index size is 4 bytes for D3DFMT_INDEX32 and 2 otherwise; index count is
            // VerticesOf(type, count), so 8 list triangles with 16-bit indices copy 24 * 2 = 48
            // bytes.
            const size_t indexBytes = format == D3DFMT_INDEX32 ? 4 : 2;
            const auto i = Copy(indices, VerticesOf(type, count) * indexBytes);
            // Vertex data is copied from the start of the array up to minIndex+vertices: minIndex
            // 2, vertices 4, stride 24 copy 6 * 24 = 144 bytes.
            const auto v = Copy(data, size_t(minIndex + vertices) * stride);
            g_Recording->Add([=](IDirect3DDevice9* d) {
                d->DrawIndexedPrimitiveUP(type, minIndex, vertices, count, Or<void>(i), format, Or<void>(v), stride);
            });
        }
        if (g_File)
            g_File->DrawIndexedUP(type, minIndex, vertices, count, indices,
                                  VerticesOf(type, count) * (format == D3DFMT_INDEX32 ? 4 : 2), format, data, stride);
        return Real->DrawIndexedPrimitiveUP(type, minIndex, vertices, count, indices, format, data, stride);
    }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) override
    {
        // Counted like the other creations; NoteDeclaration gets the caller's element array while
        // it is still valid.
        Untaped();
        const HRESULT made = Real->CreateVertexDeclaration(elements, out);
        if (made == D3D_OK && out && *out)
            NoteDeclaration(*out, elements);
        return made;
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override
    {
        TAPE(SetVertexDeclaration, declaration);
    }
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** out) override
    {
        TAPE_GET(IDirect3DVertexDeclaration9*, GetVertexDeclaration(at));
        return Real->GetVertexDeclaration(out);
    }
    HRESULT SetFVF(DWORD fvf) override { TAPE(SetFVF, fvf); }
    HRESULT GetFVF(DWORD* fvf) override
    {
        TAPE_GET(DWORD, GetFVF(at));
        return Real->GetFVF(fvf);
    }
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) override
    {
        // Counted; NoteShader receives the caller's function tokens along with the new shader.
        Untaped();
        const HRESULT made = Real->CreateVertexShader(function, out);
        if (made == D3D_OK && out && *out)
            NoteShader(*out, function);
        return made;
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override { TAPE(SetVertexShader, shader); }
    HRESULT GetVertexShader(IDirect3DVertexShader9** out) override
    {
        TAPE_GET(IDirect3DVertexShader9*, GetVertexShader(at));
        return Real->GetVertexShader(out);
    }
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override
    {
        if (g_Recording) {
            // Each constant register holds four floats, so start 10 with count 3 copies 12 floats.
            const std::vector<float> copy(data, data + 4 * count);
            g_Recording->Add([=](IDirect3DDevice9* d) { d->SetVertexShaderConstantF(start, copy.data(), count); });
        }
        if (g_File)
            g_File->Constants(start, data, count);
        return Real->SetVertexShaderConstantF(start, data, count);
    }
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) override
    {
        // Replay reads into a scratch vector of 4 * count floats and throws it away.
        if (g_Recording)
            g_Recording->Add([=](IDirect3DDevice9* d) {
                std::vector<float> out(4 * count);
                d->GetVertexShaderConstantF(start, out.data(), count);
            });
        return Real->GetVertexShaderConstantF(start, data, count);
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override
    {
        TAPE(SetStreamSource, stream, buffer, offset, stride);
    }
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** out, UINT* offset, UINT* stride) override
    {
        // Replay supplies its own outputs and releases the buffer the device returns; only the
        // live call fills the caller's outputs.
        if (g_Recording)
            g_Recording->Add([=](IDirect3DDevice9* d) {
                IDirect3DVertexBuffer9* buffer = nullptr;
                UINT o = 0, s = 0;
                d->GetStreamSource(stream, &buffer, &o, &s);
                Drop(buffer);
            });
        return Real->GetStreamSource(stream, out, offset, stride);
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override { TAPE(SetIndices, indices); }
    HRESULT GetIndices(IDirect3DIndexBuffer9** out) override
    {
        TAPE_GET(IDirect3DIndexBuffer9*, GetIndices(at));
        return Real->GetIndices(out);
    }

private:
    // The real device; AddRef and Release act on its count, which the wrapper shares.
    IDirect3DDevice9* Real;
};

// The adapter's object, forwarded, handing out wrapped devices.
class TapeDirect3D : public IDirect3D9 {
public:
    explicit TapeDirect3D(IDirect3D9* real) : Real(real) {}
    HRESULT QueryInterface(REFIID riid, void** out) override { return Real->QueryInterface(riid, out); }
    ULONG AddRef() override { return Real->AddRef(); }
    // Shares the real object's count, as TapeDevice does, but has no global to clear.
    ULONG Release() override
    {
        const ULONG left = Real->Release();
        if (left == 0)
            delete this;
        return left;
    }
    UINT GetAdapterCount() override { return Real->GetAdapterCount(); }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        return Real->GetAdapterModeCount(adapter, format);
    }
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override
    {
        return Real->EnumAdapterModes(adapter, format, mode, out);
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override
    {
        return Real->GetAdapterDisplayMode(adapter, out);
    }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back, BOOL windowed) override
    {
        return Real->CheckDeviceType(adapter, type, display, back, windowed);
    }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, DWORD usage, D3DRESOURCETYPE rtype,
                              D3DFORMAT format) override
    {
        return Real->CheckDeviceFormat(adapter, type, display, usage, rtype, format);
    }
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE samples, DWORD* quality) override
    {
        return Real->CheckDeviceMultiSampleType(adapter, type, format, windowed, samples, quality);
    }
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT target,
                                   D3DFORMAT depth) override
    {
        return Real->CheckDepthStencilMatch(adapter, type, display, target, depth);
    }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        return Real->GetDeviceCaps(adapter, type, caps);
    }
    HMONITOR GetAdapterMonitor(UINT adapter) override { return Real->GetAdapterMonitor(adapter); }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** out) override
    {
        // The real device is created into a local so the caller only ever receives the wrapper; on
        // failure the caller's pointer is set to null.
        IDirect3DDevice9* real = nullptr;
        const HRESULT result = Real->CreateDevice(adapter, type, window, behaviour, params, &real);
        // NoteDevice receives the present parameters as CreateDevice left them, and the behaviour
        // flags.
        if (result == D3D_OK && params)
            NoteDevice(*params, behaviour);
        *out = result == D3D_OK && real ? (g_Last = new TapeDevice(real)) : nullptr;
        return result;
    }

private:
    IDirect3D9* Real;
};

} // namespace

// Takes the place of the Direct3D layer's own entry point for the engine library, which calls
// it through its procedure table; the layer's own is the next definition in load order.
IDirect3D9* WINAPI Direct3DCreate9(UINT version)
{
    using Create = IDirect3D9* (*)(UINT);
    // Looked up only on the first call, as the next definition after this one in the dynamic
    // linker's search order, by the symbol name the layer exports.
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "_Z15Direct3DCreate9j"));
    // Without the layer's entry point nothing can be created, so the program stops with dlerror's
    // message.
    if (!real) {
        printf("the Direct3D layer's entry point was not found: %s\n", dlerror());
        exit(1);
    }
    IDirect3D9* d3d = real(version);
    // A null result from the layer is returned unwrapped.
    return d3d ? new TapeDirect3D(d3d) : nullptr;
}

IDirect3DDevice9* TapedDevice() { return g_Last; }

void StartRecording(CallTape& tape)
{
    // The count restarts so UnrecordedCalls covers just this recording; the tape is not cleared,
    // so calls append to what it already holds.
    g_Unrecorded = 0;
    g_Recording = &tape;
}

void StopRecording() { g_Recording = nullptr; }

int UnrecordedCalls() { return g_Unrecorded; }

// A call made while a tape records cannot turn dry mode on: SetDry(true) then leaves it off. Dry
// mode switched on earlier stays on.
void SetDry(bool dry) { g_Dry = dry && !g_Recording; }

// Only one file at a time; a later call replaces the earlier file.
void StartFileRecording(CallFileWriter& file) { g_File = &file; }

void StopFileRecording() { g_File = nullptr; }

bool RecordFrame(CallTape& tape, CRenderer* renderer, bool& same)
{
    // Two unrecorded frames run first, so the recorded frame finds its buffers already grown and
    // makes no creations that would be counted.
    renderer->Process();
    renderer->Process();
    StartRecording(tape);
    renderer->Process();
    StopRecording();
    // A counted call means the tape cannot stand for the frame, so the replay check is skipped and
    // same is left untouched.
    if (UnrecordedCalls() != 0) {
        printf("the frame made %d calls the tape cannot repeat\n", UnrecordedCalls());
        return false;
    }
    IDirect3DDevice9* device = TapedDevice();
    // The back buffer is read after the frame, the tape is replayed on the same wrapped device,
    // and same is true only when the second read matches the first exactly.
    const std::vector<uint32_t> drawn = BackBufferPixels(device);
    // Recording has stopped, so the replay, which goes through the wrapper, adds nothing to the
    // tape.
    tape.Replay(device);
    same = BackBufferPixels(device) == drawn;
    return true;
}
