// Writes the device calls of one frame into a call file (bench/d3d9/CallFile.h) for
// d3d9_replay, which draws it again natively. The device wrapper of DeviceTape.cpp notes every
// object the device makes and hands each call of the frame to the writer; the writer defines
// an object, with its contents, before the first call that names it, and the buffers a draw
// reads again whenever their bytes have changed since.
#pragma once

#include <d3d9.h>

#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "../../d3d9/CallFile.h"

// What the device was asked to make, so the file can make it again.
void NoteDevice(const D3DPRESENT_PARAMETERS& params, DWORD behaviour);
void NoteTexture(IDirect3DTexture9* texture, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                 D3DPOOL pool);
void NoteVertexBuffer(IDirect3DVertexBuffer9* buffer, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
void NoteIndexBuffer(IDirect3DIndexBuffer9* buffer, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
void NoteDeclaration(IDirect3DVertexDeclaration9* declaration, const D3DVERTEXELEMENT9* elements);
void NoteShader(IDirect3DVertexShader9* shader, const DWORD* tokens);

class CallFileWriter {
public:
    // Starts the file with the device and the state the device holds now.
    explicit CallFileWriter(IDirect3DDevice9* real);

    // A call whose arguments are all scalars, objects and structures.
    template <class... A> void Call(callfile::Op op, A... args)
    {
        callfile::Writer record;
        (Put(record, args), ...);
        Add(op, record);
    }
    void Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil);
    void Constants(UINT start, const float* data, UINT count);
    void Present(const RECT* source, const RECT* dest);
    void DrawUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride, size_t bytes);
    void DrawIndexedUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices, UINT count, const void* indices,
                       size_t indexBytes, D3DFORMAT format, const void* data, UINT stride);
    // Brings the bytes of the buffers bound for the next draw up to date in the file.
    void BeforeDraw();
    // A call the file cannot repeat.
    void Unsupported(const char* what);
    // The device made a new object at this address: a later call naming it names the new one.
    void Forget(IUnknown* object) { ids_.erase(object); }
    // Ends the file with the back buffer's pixels and writes it; false, after saying why, when
    // the frame made a call the file cannot repeat or the file cannot be written.
    bool Finish(const std::string& path);

private:
    template <class T> void Put(callfile::Writer& out, T value)
    {
        if constexpr (std::is_pointer<T>::value) {
            using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
            if constexpr (std::is_base_of<IUnknown, Pointee>::value)
                out.Word(Id(value));
            else
                out.Optional(value);
        } else if constexpr (std::is_same<T, float>::value) {
            out.Float(value);
        } else {
            static_assert(sizeof(T) == 4, "scalars are written as words");
            out.Word(uint32_t(value));
        }
    }
    void Add(callfile::Op op, const callfile::Writer& record);
    // The object's number in the file, defining it first if the file has not yet.
    uint32_t Id(IUnknown* object);
    uint32_t Define(IUnknown* object);
    void Fill(IUnknown* buffer, UINT length, bool vertices);
    void Snapshot();

    IDirect3DDevice9* real_;
    callfile::Writer file_;
    std::unordered_map<IUnknown*, uint32_t> ids_;
    // The bytes the file last gave each buffer.
    std::unordered_map<uint32_t, std::vector<unsigned char>> filled_;
    uint32_t next_ = 1;
    std::vector<std::string> unsupported_;
};
