// A file of the Direct3D 9 device calls of one frame, with the objects they name and the bytes
// they read, so that a frame the 32-bit engine drew can be drawn again by a native 64-bit build
// of the software device and timed there (d3d9_replay). Every field is a little-endian 32-bit
// word or raw bytes, so the file reads the same whatever the writer's pointer size.
//
// The file is "MGCALLS1" and then records: an operation word, a payload length in bytes and the
// payload. Objects are named by numbers the file gives them (0 for none) and are defined by a
// record before the first call that names them. A call's arguments are written in order: a
// scalar as one word, an object as its number, a structure as a presence word and its bytes;
// the calls that carry arrays write them as the comments below say.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace callfile {

constexpr char kMagic[8] = {'M', 'G', 'C', 'A', 'L', 'L', 'S', '1'};

// Calls written and replayed argument by argument, as their signatures say.
#define MG_CALLFILE_PLAIN_CALLS(X)                                                                                     \
    X(TestCooperativeLevel)                                                                                            \
    X(SetRenderTarget)                                                                                                 \
    X(BeginScene)                                                                                                      \
    X(EndScene)                                                                                                        \
    X(SetTransform)                                                                                                    \
    X(SetViewport)                                                                                                     \
    X(SetMaterial)                                                                                                     \
    X(SetLight)                                                                                                        \
    X(LightEnable)                                                                                                     \
    X(SetRenderState)                                                                                                  \
    X(SetTexture)                                                                                                      \
    X(SetTextureStageState)                                                                                            \
    X(SetSamplerState)                                                                                                 \
    X(SetGammaRamp)                                                                                                    \
    X(DrawPrimitive)                                                                                                   \
    X(DrawIndexedPrimitive)                                                                                            \
    X(SetVertexDeclaration)                                                                                            \
    X(SetFVF)                                                                                                          \
    X(SetVertexShader)                                                                                                 \
    X(SetStreamSource)                                                                                                 \
    X(SetIndices)

enum class Op : uint32_t {
    // width, height, format, count, multisample, quality, swap effect, windowed, auto depth,
    // depth format, flags, refresh, interval, behaviour flags
    Device = 1,
    // id, width, height, levels, usage, format, pool; per level its pitch, rows and bytes
    Texture,
    // id, length, usage, FVF, pool
    VertexBuffer,
    // id, length, usage, format, pool
    IndexBuffer,
    // id, the buffer's whole contents (a vertex or index buffer's bytes as a draw reads them)
    Fill,
    // id, element count, the elements (D3DDECL_END not included)
    Declaration,
    // id, token count, the tokens (the end token included)
    Shader,
    // id, 0 for the back buffer, 1 for the depth buffer
    Surface,
    // The calls before it set the device's state as the frame found it; the frame follows.
    Frame,
    // width, height, then the back buffer's pixels after the frame's present, rows from the top
    Pixels,
    // count, the rectangles, flags, colour, z, stencil
    Clear,
    // start register, count, count x 4 floats
    SetVertexShaderConstantF,
    // source and destination rectangles as structures (no window, no region)
    Present,
    // type, count, stride, vertex bytes
    DrawPrimitiveUP,
    // type, min index, vertices, count, index format, stride, index bytes, vertex bytes
    DrawIndexedPrimitiveUP,
#define MG_CALLFILE_OP(name) name,
    MG_CALLFILE_PLAIN_CALLS(MG_CALLFILE_OP)
#undef MG_CALLFILE_OP
};

// Bytes being written: words and raw runs.
class Writer {
public:
    void Word(uint32_t value)
    {
        unsigned char b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        bytes_.insert(bytes_.end(), b, b + 4);
    }
    void Float(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        Word(bits);
    }
    void Raw(const void* data, size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    // A run of bytes preceded by its length.
    void Counted(const void* data, size_t size)
    {
        Word(uint32_t(size));
        Raw(data, size);
    }
    // A structure or nothing.
    template <class T> void Optional(const T* value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "structures are written as bytes");
        Word(value ? 1 : 0);
        if (value)
            Raw(value, sizeof(T));
    }
    const std::vector<unsigned char>& Bytes() const { return bytes_; }
    void Clear() { bytes_.clear(); }

private:
    std::vector<unsigned char> bytes_;
};

// A record's payload being read; running past its end is an error naming the record.
class Reader {
public:
    Reader(const unsigned char* data, size_t size, size_t at) : data_(data), size_(size), at_(at) {}
    uint32_t Word()
    {
        const unsigned char* b = Take(4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    float Float()
    {
        const uint32_t bits = Word();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    const unsigned char* Take(size_t size)
    {
        if (size > size_ - read_)
            throw std::runtime_error("record at byte " + std::to_string(at_) + " ends early");
        const unsigned char* p = data_ + read_;
        read_ += size;
        return p;
    }
    std::vector<unsigned char> Counted()
    {
        const uint32_t size = Word();
        const unsigned char* p = Take(size);
        return std::vector<unsigned char>(p, p + size);
    }
    template <class T> bool Optional(T& value)
    {
        if (!Word())
            return false;
        std::memcpy(&value, Take(sizeof(T)), sizeof(T));
        return true;
    }
    bool AtEnd() const { return read_ == size_; }
    size_t Offset() const { return at_; }

private:
    const unsigned char* data_;
    size_t size_, at_, read_ = 0;
};

} // namespace callfile
