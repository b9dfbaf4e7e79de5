/*
 * Records one frame of Direct3D 9 device calls as a byte stream of typed records and writes it to
 * a file. The Note functions keep each object's definition record in g_Made, keyed by address. The
 * writer numbers objects only when a call first names them, and writes their definition (with
 * texture pixels) just then. The constructor writes the magic, the device, its surfaces, a
 * snapshot of current state and a frame marker. BeforeDraw writes buffer contents only when they
 * changed, and Finish appends the back buffer's pixels and saves the file.
 */
#include "CallFileWriter.h"

#include <stdio.h>

#include <cstring>
#include <fstream>

#include "BackBufferPixels.h"

namespace {

using callfile::Op;

// How an object was made: its definition record without its number, and for buffers the
// length their contents are read with.
struct Made {
    Op kind;
    callfile::Writer fields;
    UINT length = 0;
};

// Keyed by address, so an object made at a freed object's address replaces that entry rather than
// adding one.
std::unordered_map<IUnknown*, Made> g_Made;
callfile::Writer g_Device;
// Set by the constructor and cleared by Finish; while it is null, Note forgets no numbers.
CallFileWriter* g_Writer = nullptr;

// Resets the entry so a reused address keeps none of the old object's fields. It also drops the
// old number from the live writer, so the next call naming this address defines the new object.
Made& Note(IUnknown* object, Op kind)
{
    if (g_Writer)
        g_Writer->Forget(object);
    Made& made = g_Made[object];
    made = Made{kind, {}, 0};
    return made;
}

// Nulls the pointer as well, so a second Release on the same variable does nothing.
template <class T> void Release(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// How many texture stages, samplers and streams Snapshot and BeforeDraw walk.
constexpr int kTextureStages = 8;
constexpr int kSamplers = 16;
constexpr int kStreams = 16;

} // namespace

// Fourteen words in a fixed order, behaviour last. This must run before the writer is built,
// because the constructor copies g_Device into the file.
void NoteDevice(const D3DPRESENT_PARAMETERS& p, DWORD behaviour)
{
    g_Device.Clear();
    for (uint32_t word : {uint32_t(p.BackBufferWidth), uint32_t(p.BackBufferHeight), uint32_t(p.BackBufferFormat),
                          uint32_t(p.BackBufferCount), uint32_t(p.MultiSampleType), uint32_t(p.MultiSampleQuality),
                          uint32_t(p.SwapEffect), uint32_t(p.Windowed), uint32_t(p.EnableAutoDepthStencil),
                          uint32_t(p.AutoDepthStencilFormat), uint32_t(p.Flags), uint32_t(p.FullScreen_RefreshRateInHz),
                          uint32_t(p.PresentationInterval), uint32_t(behaviour)})
        g_Device.Word(word);
}

void NoteTexture(IDirect3DTexture9* texture, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                 D3DPOOL pool)
{
    Made& made = Note(texture, Op::Texture);
    for (uint32_t word :
         {uint32_t(width), uint32_t(height), uint32_t(levels), uint32_t(usage), uint32_t(format), uint32_t(pool)})
        made.fields.Word(word);
}

void NoteVertexBuffer(IDirect3DVertexBuffer9* buffer, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
{
    Made& made = Note(buffer, Op::VertexBuffer);
    for (uint32_t word : {uint32_t(length), uint32_t(usage), uint32_t(fvf), uint32_t(pool)})
        made.fields.Word(word);
    made.length = length;
}

void NoteIndexBuffer(IDirect3DIndexBuffer9* buffer, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
{
    Made& made = Note(buffer, Op::IndexBuffer);
    for (uint32_t word : {uint32_t(length), uint32_t(usage), uint32_t(format), uint32_t(pool)})
        made.fields.Word(word);
    made.length = length;
}

void NoteDeclaration(IDirect3DVertexDeclaration9* declaration, const D3DVERTEXELEMENT9* elements)
{
    Made& made = Note(declaration, Op::Declaration);
    uint32_t count = 0;
    // Counts elements up to the end element, whose Stream is 0xFF; that terminator is neither
    // counted nor written. With three elements and the end, count is 3 and 24 bytes are written.
    while (elements[count].Stream != 0xFF)
        ++count;
    made.fields.Word(count);
    made.fields.Raw(elements, count * sizeof(D3DVERTEXELEMENT9));
}

void NoteShader(IDirect3DVertexShader9* shader, const DWORD* tokens)
{
    Made& made = Note(shader, Op::Shader);
    // Starting at 1 makes the count include the 0x0000FFFF end token. For tokens {a, b, END},
    // count goes 1→2→3 and stops with tokens[2] at the end, so three words are written.
    uint32_t count = 1;
    while (tokens[count - 1] != 0x0000FFFF)
        ++count;
    made.fields.Word(count);
    for (uint32_t i = 0; i < count; ++i)
        made.fields.Word(tokens[i]);
}

CallFileWriter::CallFileWriter(IDirect3DDevice9* real) : real_(real)
{
    g_Writer = this;
    // The magic comes first and the device record second, ahead of every object definition.
    file_.Raw(callfile::kMagic, sizeof callfile::kMagic);
    Add(Op::Device, g_Device);
    // The device's own surfaces are named by what they are.
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* depth = nullptr;
    real_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    real_->GetDepthStencilSurface(&depth);
    // The back buffer is marked by word 0 and the depth surface by word 1. The references are
    // released at once; only their addresses stay as keys.
    if (back)
        Note(back, Op::Surface).fields.Word(0);
    if (depth)
        Note(depth, Op::Surface).fields.Word(1);
    Release(back);
    Release(depth);
    // The surfaces are noted before Snapshot, so the render target it records is defined as the
    // back buffer. The Frame record separates this setup from the frame's own calls.
    Snapshot();
    Add(Op::Frame, callfile::Writer());
}

// The state the device holds as the frame begins, as the calls that set it.
void CallFileWriter::Snapshot()
{
    IDirect3DSurface9* target = nullptr;
    real_->GetRenderTarget(0, &target);
    Call(Op::SetRenderTarget, DWORD(0), target);
    Release(target);
    // Only states the device reports with D3D_OK are recorded.
    for (DWORD state = 0; state < D3DRS_MAX; ++state) {
        DWORD value;
        if (real_->GetRenderState(D3DRENDERSTATETYPE(state), &value) == D3D_OK)
            Call(Op::SetRenderState, D3DRENDERSTATETYPE(state), value);
    }
    for (DWORD stage = 0; stage < kTextureStages; ++stage) {
        // Stage and sampler state types start at 1 in these enumerations.
        for (DWORD type = 1; type < D3DTSS_MAX; ++type) {
            DWORD value;
            if (real_->GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), &value) == D3D_OK)
                Call(Op::SetTextureStageState, stage, D3DTEXTURESTAGESTATETYPE(type), value);
        }
        IDirect3DBaseTexture9* texture = nullptr;
        real_->GetTexture(stage, &texture);
        Call(Op::SetTexture, stage, texture);
        Release(texture);
    }
    for (DWORD sampler = 0; sampler < kSamplers; ++sampler)
        for (DWORD type = 1; type < D3DSAMP_MAX; ++type) {
            DWORD value;
            if (real_->GetSamplerState(sampler, D3DSAMPLERSTATETYPE(type), &value) == D3D_OK)
                Call(Op::SetSamplerState, sampler, D3DSAMPLERSTATETYPE(type), value);
        }
    // View, projection, the eight texture transforms and the first four world matrices.
    std::vector<D3DTRANSFORMSTATETYPE> transforms = {D3DTS_VIEW, D3DTS_PROJECTION};
    for (int i = 0; i < 8; ++i)
        transforms.push_back(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + i));
    for (int i = 0; i < 4; ++i)
        transforms.push_back(D3DTS_WORLDMATRIX(i));
    for (D3DTRANSFORMSTATETYPE type : transforms) {
        D3DMATRIX m;
        if (real_->GetTransform(type, &m) == D3D_OK)
            Call(Op::SetTransform, type, static_cast<const D3DMATRIX*>(&m));
    }
    D3DVIEWPORT9 viewport;
    if (real_->GetViewport(&viewport) == D3D_OK)
        Call(Op::SetViewport, static_cast<const D3DVIEWPORT9*>(&viewport));
    D3DMATERIAL9 material;
    if (real_->GetMaterial(&material) == D3D_OK)
        Call(Op::SetMaterial, static_cast<const D3DMATERIAL9*>(&material));
    D3DLIGHT9 light;
    // Lights are read from index 0 up until GetLight fails, so a gap in indices ends the walk
    // early.
    for (DWORD index = 0; real_->GetLight(index, &light) == D3D_OK; ++index) {
        BOOL on = FALSE;
        real_->GetLightEnable(index, &on);
        Call(Op::SetLight, index, static_cast<const D3DLIGHT9*>(&light));
        Call(Op::LightEnable, index, on);
    }
    DWORD fvf = 0;
    real_->GetFVF(&fvf);
    IDirect3DVertexDeclaration9* declaration = nullptr;
    real_->GetVertexDeclaration(&declaration);
    // Setting the one unsets the other, so the one in force goes last.
    if (declaration)
        Call(Op::SetFVF, fvf);
    Call(Op::SetVertexDeclaration, declaration);
    if (!declaration)
        Call(Op::SetFVF, fvf);
    Release(declaration);
    IDirect3DVertexShader9* shader = nullptr;
    real_->GetVertexShader(&shader);
    Call(Op::SetVertexShader, shader);
    Release(shader);
    D3DCAPS9 caps;
    real_->GetDeviceCaps(&caps);
    // Each register is four floats; for example 256 registers need 1024 floats.
    std::vector<float> constants(4 * size_t(caps.MaxVertexShaderConst));
    if (real_->GetVertexShaderConstantF(0, constants.data(), caps.MaxVertexShaderConst) == D3D_OK)
        Constants(0, constants.data(), caps.MaxVertexShaderConst);
    for (UINT stream = 0; stream < kStreams; ++stream) {
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT offset = 0, stride = 0;
        // Every stream is recorded, empty ones included; a null buffer is written as number 0.
        real_->GetStreamSource(stream, &buffer, &offset, &stride);
        Call(Op::SetStreamSource, stream, buffer, offset, stride);
        Release(buffer);
    }
    IDirect3DIndexBuffer9* indices = nullptr;
    real_->GetIndices(&indices);
    Call(Op::SetIndices, indices);
    Release(indices);
}

void CallFileWriter::Add(Op op, const callfile::Writer& record)
{
    file_.Word(uint32_t(op));
    file_.Counted(record.Bytes().data(), record.Bytes().size());
}

uint32_t CallFileWriter::Id(IUnknown* object)
{
    // Number 0 stands for null, so real objects are numbered from 1.
    if (!object)
        return 0;
    auto known = ids_.find(object);
    return known != ids_.end() ? known->second : Define(object);
}

uint32_t CallFileWriter::Define(IUnknown* object)
{
    // The number is stored before the record is built, so an object that was not noted is numbered
    // and reported only once.
    const uint32_t id = next_++;
    ids_[object] = id;
    auto made = g_Made.find(object);
    if (made == g_Made.end()) {
        Unsupported("an object the device did not make through the wrapper");
        return id;
    }
    callfile::Writer record;
    record.Word(id);
    record.Raw(made->second.fields.Bytes().data(), made->second.fields.Bytes().size());
    if (made->second.kind == Op::Texture) {
        auto* texture = static_cast<IDirect3DTexture9*>(object);
        for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            D3DLOCKED_RECT locked;
            texture->GetLevelDesc(level, &desc);
            texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY);
            record.Word(uint32_t(locked.Pitch));
            record.Word(desc.Height);
            // Pitch times height, so row padding is included. A 64 by 64 X8R8G8B8 level with pitch
            // 256 gives 16384 bytes, read through a read-only lock.
            record.Raw(locked.pBits, size_t(locked.Pitch) * desc.Height);
            texture->UnlockRect(level);
        }
    }
    // Define runs inside Call's Put, before Call's own Add, so a definition always lands ahead of
    // the record that names it.
    Add(made->second.kind, record);
    return id;
}

void CallFileWriter::Fill(IUnknown* buffer, UINT length, bool vertices)
{
    // Numbering first makes sure the buffer's definition comes before its Fill record.
    const uint32_t id = Id(buffer);
    void* data = nullptr;
    HRESULT locked = vertices ? static_cast<IDirect3DVertexBuffer9*>(buffer)->Lock(0, 0, &data, D3DLOCK_READONLY)
                              : static_cast<IDirect3DIndexBuffer9*>(buffer)->Lock(0, 0, &data, D3DLOCK_READONLY);
    if (locked != D3D_OK) {
        Unsupported("a buffer that would not lock");
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Keyed by file number; a new entry is empty, so the first fill of any nonzero length always
    // writes.
    std::vector<unsigned char>& last = filled_[id];
    // A Fill record is written only when the length or any byte differs from the last one written
    // for this number.
    if (last.size() != length || std::memcmp(last.data(), bytes, length) != 0) {
        last.assign(bytes, bytes + length);
        callfile::Writer record;
        record.Word(id);
        record.Counted(bytes, length);
        Add(Op::Fill, record);
    }
    if (vertices)
        static_cast<IDirect3DVertexBuffer9*>(buffer)->Unlock();
    else
        static_cast<IDirect3DIndexBuffer9*>(buffer)->Unlock();
}

void CallFileWriter::BeforeDraw()
{
    // The length comes from the buffer's note. A buffer that was never noted goes through Id
    // instead, which reports it as unsupported.
    auto fill = [&](IUnknown* buffer, bool vertices) {
        auto made = g_Made.find(buffer);
        if (made != g_Made.end())
            Fill(buffer, made->second.length, vertices);
        else
            Id(buffer); // says it is not supported
    };
    for (UINT stream = 0; stream < kStreams; ++stream) {
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT offset = 0, stride = 0;
        real_->GetStreamSource(stream, &buffer, &offset, &stride);
        if (buffer)
            fill(buffer, true);
        Release(buffer);
    }
    IDirect3DIndexBuffer9* indices = nullptr;
    real_->GetIndices(&indices);
    if (indices)
        fill(indices, false);
    Release(indices);
}

void CallFileWriter::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil)
{
    callfile::Writer record;
    // With no rectangles the count is zero, whatever count says; otherwise it is 16 bytes per
    // rectangle.
    record.Counted(rects, rects ? count * sizeof(D3DRECT) : 0);
    record.Word(flags);
    record.Word(colour);
    record.Float(z);
    record.Word(stencil);
    Add(Op::Clear, record);
}

void CallFileWriter::Constants(UINT start, const float* data, UINT count)
{
    callfile::Writer record;
    record.Word(start);
    record.Word(count);
    // Four floats per register, so count 2 writes eight floats.
    for (UINT i = 0; i < 4 * count; ++i)
        record.Float(data[i]);
    Add(Op::SetVertexShaderConstantF, record);
}

void CallFileWriter::Present(const RECT* source, const RECT* dest)
{
    callfile::Writer record;
    record.Optional(source);
    record.Optional(dest);
    Add(Op::Present, record);
}

void CallFileWriter::DrawUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride, size_t bytes)
{
    callfile::Writer record;
    record.Word(type);
    record.Word(count);
    record.Word(stride);
    record.Counted(data, bytes);
    Add(Op::DrawPrimitiveUP, record);
}

void CallFileWriter::DrawIndexedUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices, UINT count, const void* indices,
                                   size_t indexBytes, D3DFORMAT format, const void* data, UINT stride)
{
    callfile::Writer record;
    for (uint32_t word :
         {uint32_t(type), uint32_t(minIndex), uint32_t(vertices), uint32_t(count), uint32_t(format), uint32_t(stride)})
        record.Word(word);
    record.Counted(indices, indexBytes);
    // The vertex bytes cover vertex 0 through minIndex + vertices − 1. With minIndex 10, 20
    // vertices and stride 32, that is 960 bytes.
    record.Counted(data, (size_t(minIndex) + vertices) * stride);
    Add(Op::DrawIndexedPrimitiveUP, record);
}

void CallFileWriter::Unsupported(const char* what) { unsupported_.push_back(what); }

bool CallFileWriter::Finish(const std::string& path)
{
    // Cleared first, so Notes made after the frame leave this writer alone, even when Finish
    // returns false.
    g_Writer = nullptr;
    // Any unsupported call stops the file from being written; the count and the first reason are
    // printed.
    if (!unsupported_.empty()) {
        printf("the frame made %zu calls the call file cannot repeat, the first: %s\n", unsupported_.size(),
               unsupported_.front().c_str());
        return false;
    }
    D3DSURFACE_DESC desc;
    IDirect3DSurface9* back = nullptr;
    real_->GetRenderTarget(0, &back);
    back->GetDesc(&desc);
    Release(back);
    const std::vector<uint32_t> pixels = BackBufferPixels(real_);
    callfile::Writer record;
    record.Word(desc.Width);
    record.Word(desc.Height);
    // Each pixel is a 32-bit word, so four bytes per pixel.
    record.Raw(pixels.data(), pixels.size() * 4);
    Add(Op::Pixels, record);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file_.Bytes().data()), std::streamsize(file_.Bytes().size()));
    out.close();
    // The stream is checked after close, so a failed write and a failed close are both reported.
    if (!out) {
        printf("%s: the call file could not be written\n", path.c_str());
        return false;
    }
    return true;
}
