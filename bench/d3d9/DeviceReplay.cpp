// Draws a frame again from a call file (CallFile.h) that a 32-bit benchmark wrote, so that the
// software device's share of the frame can be timed in a native build as well as under the
// emulation that runs 32-bit programs on some machines. It checks first that the replayed frame
// has the recorded frame's pixels, then times frames part by part: shading the vertices, the
// rest of the draws, covering the triangles (at the present, or when a batch fills) and the
// rest of the frame. The parts are timed inside the device (PartTimes.h).
//   d3d9_replay FILE [FRAMES]
#include <d3d9.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>

#include "../engine/render/DeviceTape.h"
#include "CallFile.h"
#include "PartTimes.h"

namespace {

using callfile::Op;

// The file's objects by number, the device's own surfaces among them.
class Objects {
public:
    // Numbers can arrive out of order and with gaps. The vector grows to the highest number, and
    // slots that were never defined stay null.
    void Add(uint32_t id, IUnknown* object)
    {
        if (id == 0)
            throw std::runtime_error("object number 0 defined");
        if (objects_.size() <= id)
            objects_.resize(size_t(id) + 1);
        objects_[id] = object;
    }
    IUnknown* Find(uint32_t id) const
    {
        // Number 0 is how the file writes a null argument, so it looks up nothing rather than
        // failing.
        if (id == 0)
            return nullptr;
        if (id >= objects_.size() || !objects_[id])
            throw std::runtime_error("object " + std::to_string(id) + " named before it is defined");
        return objects_[id];
    }
    ~Objects()
    {
        // Each slot holds the one reference that creating or getting the object returned, and it
        // is given back here.
        for (IUnknown* object : objects_)
            if (object)
                object->Release();
    }

private:
    std::vector<IUnknown*> objects_;
};

// One argument read back as its parameter's type: a scalar, an object or a structure.
template <class T, class = void> struct Arg {
    T value;
    // A scalar comes from one word cast to the parameter's type, whether that type is an
    // enumeration, a DWORD, a UINT or a BOOL.
    static Arg Read(callfile::Reader& in, const Objects&) { return Arg{static_cast<T>(in.Word())}; }
    T Get() const { return value; }
};
template <> struct Arg<float> {
    float value;
    // A float comes from the word's bits, not from its value.
    static Arg Read(callfile::Reader& in, const Objects&) { return Arg{in.Float()}; }
    float Get() const { return value; }
};
template <class T> struct Arg<T*, std::enable_if_t<std::is_base_of<IUnknown, T>::value>> {
    T* value;
    static Arg Read(callfile::Reader& in, const Objects& objects)
    {
        // Interface pointers are looked up by number, so they are resolved once, at load time.
        return Arg{static_cast<T*>(objects.Find(in.Word()))};
    }
    T* Get() const { return value; }
};
template <class T> struct Arg<const T*, std::enable_if_t<!std::is_base_of<IUnknown, T>::value>> {
    bool present;
    T value;
    static Arg Read(callfile::Reader& in, const Objects&)
    {
        // Value-initialised, so an absent structure leaves zeroed bytes and Get gives null.
        Arg arg{};
        arg.present = in.Optional(arg.value);
        return arg;
    }
    const T* Get() const { return present ? &value : nullptr; }
};

using Call = std::function<void(IDirect3DDevice9*)>;

// A call of the device's method with the arguments the record holds.
template <class R, class... A>
Call Bind(R (IDirect3DDevice9::*method)(A...), callfile::Reader& in, const Objects& objects)
{
    // A braced list reads the arguments in order.
    auto args = std::make_shared<std::tuple<Arg<A>...>>(std::tuple<Arg<A>...>{Arg<A>::Read(in, objects)...});
    // The tuple sits behind a shared pointer, so copies of the returned call share one set of
    // decoded arguments. The method's return value is dropped.
    return [method, args](IDirect3DDevice9* d) {
        std::apply([&](const auto&... arg) { (d->*method)(arg.Get()...); }, *args);
    };
}

class Replay {
public:
    explicit Replay(const std::vector<unsigned char>& file)
    {
        // A file that fails part way releases what it made so far.
        try {
            // Loading runs inside the constructor. If it throws, the destructor never runs, so the
            // catch below must release by hand.
            Load(file);
        } catch (...) {
            Release();
            throw;
        }
    }
    ~Replay() { Release(); }

    // Replays only the calls recorded after the Frame record. The state tape ran once, during
    // loading, when that record was read, so each frame starts from the state the device is in
    // when it is called.
    void Frame() { frame_.Replay(device_); }
    size_t Calls() const { return frame_.Size(); }
    // Counts every draw record that was read, whether it was on the state tape or the frame tape.
    int Draws() const { return draws_; }
    // Whether the back buffer holds the recorded frame's pixels, and how many differ.
    size_t Differences()
    {
        // Takes render target 0 and reads it as 4-byte pixels, width_ by height_ as the Pixels
        // record gave them. Rows are stepped by the lock's pitch, and the expected pixels are read
        // tightly packed. For example, with a pitch of 2560, pixel (3, 2) is at byte 5120 + 12 of
        // the lock and at index 2 x width + 3 of expected_.
        IDirect3DSurface9* back = nullptr;
        device_->GetRenderTarget(0, &back);
        D3DLOCKED_RECT locked;
        size_t differ = 0;
        back->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        for (uint32_t y = 0; y < height_; ++y) {
            const auto* row = static_cast<const unsigned char*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
            for (uint32_t x = 0; x < width_; ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, row + 4 * size_t(x), 4);
                differ += pixel != expected_[size_t(y) * width_ + x];
            }
        }
        back->UnlockRect();
        back->Release();
        return differ;
    }

private:
    void Load(const std::vector<unsigned char>& file)
    {
        if (file.size() < sizeof callfile::kMagic || !std::equal(callfile::kMagic, callfile::kMagic + 8, file.begin()))
            throw std::runtime_error("not a call file");
        // Records follow the 8-byte magic. Each record is 8 bytes of operation and length and then
        // its payload, so a record at byte 8 with a 56-byte payload puts the next one at byte 72.
        // Take throws if a payload runs past the end of the file.
        size_t at = sizeof callfile::kMagic;
        while (at < file.size()) {
            callfile::Reader head(file.data() + at, file.size() - at, at);
            const Op op = Op(head.Word());
            const uint32_t size = head.Word();
            const unsigned char* payload = head.Take(size);
            // The payload reader keeps the record's offset, so its errors name that record.
            callfile::Reader in(payload, size, at);
            Read(op, in);
            if (!in.AtEnd())
                throw std::runtime_error("record at byte " + std::to_string(at) + " is longer than its operation");
            at += 8 + size;
        }
        // A file must define a device and give the recorded pixels, or there is nothing to check
        // the replay against.
        if (!device_ || expected_.empty())
            throw std::runtime_error("the file holds no device or no pixels");
    }

    void Release()
    {
        // The tapes go first, because their calls hold raw pointers to the objects. Then the
        // objects are released before the device and Direct3D are. The pointers are nulled so that
        // a repeated call is harmless.
        state_.Clear();
        frame_.Clear();
        objects_.reset();
        if (device_)
            device_->Release();
        if (d3d_)
            d3d_->Release();
        device_ = nullptr;
        d3d_ = nullptr;
    }

    void Read(Op op, callfile::Reader& in)
    {
        // This is true when a Device record arrives after a device already exists, or when any
        // other record arrives before one. As a result, the Device record must come first and only
        // once.
        if ((op == Op::Device) == (device_ != nullptr))
            throw std::runtime_error("record at byte " + std::to_string(in.Offset()) +
                                     (device_ ? " makes a second device" : " comes before the device"));
        // Records that define objects are carried out at once, while the file loads. Every other
        // record becomes a call on a tape.
        switch (op) {
        case Op::Device:
            return MakeDevice(in);
        case Op::Texture:
            return MakeTexture(in);
        case Op::VertexBuffer: {
            // The declarators of one declaration are initialised in order, so the words are read
            // in the order the record holds them.
            const uint32_t id = in.Word(), length = in.Word(), usage = in.Word(), fvf = in.Word(), pool = in.Word();
            IDirect3DVertexBuffer9* buffer = nullptr;
            Check(device_->CreateVertexBuffer(length, usage, fvf, D3DPOOL(pool), &buffer, nullptr), "a vertex buffer");
            return objects_->Add(id, buffer);
        }
        case Op::IndexBuffer: {
            const uint32_t id = in.Word(), length = in.Word(), usage = in.Word(), format = in.Word(), pool = in.Word();
            IDirect3DIndexBuffer9* buffer = nullptr;
            Check(device_->CreateIndexBuffer(length, usage, D3DFORMAT(format), D3DPOOL(pool), &buffer, nullptr),
                  "an index buffer");
            return objects_->Add(id, buffer);
        }
        case Op::Declaration: {
            const uint32_t id = in.Word(), count = in.Word();
            // The file leaves out the end marker, so one extra element is made and set to the end
            // marker that D3DDECL_END stands for.
            std::vector<D3DVERTEXELEMENT9> elements(count + 1);
            std::memcpy(elements.data(), in.Take(count * sizeof(D3DVERTEXELEMENT9)), count * sizeof(D3DVERTEXELEMENT9));
            elements[count] = D3DVERTEXELEMENT9{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};
            IDirect3DVertexDeclaration9* declaration = nullptr;
            Check(device_->CreateVertexDeclaration(elements.data(), &declaration), "a vertex declaration");
            return objects_->Add(id, declaration);
        }
        case Op::Shader: {
            const uint32_t id = in.Word(), count = in.Word();
            // The token count includes the end token, so the tokens are passed as read.
            std::vector<DWORD> tokens(count);
            for (DWORD& token : tokens)
                token = in.Word();
            IDirect3DVertexShader9* shader = nullptr;
            Check(device_->CreateVertexShader(tokens.data(), &shader), "a vertex shader");
            return objects_->Add(id, shader);
        }
        case Op::Surface: {
            const uint32_t id = in.Word(), which = in.Word();
            IDirect3DSurface9* surface = nullptr;
            // A 0 means the back buffer and any other value means the depth buffer. Both getters
            // add a reference, which Objects later releases.
            if (which == 0)
                device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
            else
                device_->GetDepthStencilSurface(&surface);
            if (!surface)
                throw std::runtime_error("the device has no such surface");
            return objects_->Add(id, surface);
        }
        case Op::Frame:
            // What came before set the state the frame starts from.
            state_.Replay(device_);
            // From here on, calls go to the frame tape instead of the state tape.
            inFrame_ = true;
            return;
        case Op::Pixels: {
            width_ = in.Word();
            height_ = in.Word();
            // Each expected pixel is 4 bytes, in rows from the top.
            expected_.resize(size_t(width_) * height_);
            std::memcpy(expected_.data(), in.Take(expected_.size() * 4), expected_.size() * 4);
            return;
        }
        default:
            (inFrame_ ? frame_ : state_).Add(ReadCall(op, in));
        }
    }

    Call ReadCall(Op op, callfile::Reader& in)
    {
        // This first switch decodes the calls that carry arrays or need extra handling. Draws that
        // take their arguments plainly are only counted here and then fall through to the bound
        // calls below.
        switch (op) {
        case Op::Fill: {
            IUnknown* buffer = objects_->Find(in.Word());
            // The bytes sit behind a shared pointer, so copying the call does not copy the
            // buffer's contents.
            auto bytes = std::make_shared<std::vector<unsigned char>>(in.Counted());
            return [buffer, bytes](IDirect3DDevice9*) { Fill(buffer, *bytes); };
        }
        case Op::Clear: {
            const auto rects = in.Counted();
            const uint32_t flags = in.Word(), colour = in.Word();
            const float z = in.Float();
            const uint32_t stencil = in.Word();
            // The number of rectangles comes from the byte length. Each D3DRECT is 16 bytes, so 32
            // bytes gives 2 rectangles, and none gives a null pointer.
            const auto count = DWORD(rects.size() / sizeof(D3DRECT));
            return [=](IDirect3DDevice9* d) {
                d->Clear(count, count ? reinterpret_cast<const D3DRECT*>(rects.data()) : nullptr, flags, colour, z,
                         stencil);
            };
        }
        case Op::SetVertexShaderConstantF: {
            const uint32_t start = in.Word(), count = in.Word();
            // Each constant register is 4 floats, so a count of 3 reads 12 floats.
            std::vector<float> values(4 * size_t(count));
            for (float& value : values)
                value = in.Float();
            return [=](IDirect3DDevice9* d) { d->SetVertexShaderConstantF(start, values.data(), count); };
        }
        case Op::Present: {
            RECT source{}, dest{};
            const bool hasSource = in.Optional(source), hasDest = in.Optional(dest);
            return [=](IDirect3DDevice9* d) {
                // The window and dirty region are always null, as the file's format has no place
                // for them.
                d->Present(hasSource ? &source : nullptr, hasDest ? &dest : nullptr, nullptr, nullptr);
            };
        }
        case Op::DrawPrimitiveUP: {
            ++draws_;
            const auto type = D3DPRIMITIVETYPE(in.Word());
            const uint32_t count = in.Word(), stride = in.Word();
            const auto vertices = in.Counted();
            return [=](IDirect3DDevice9* d) { d->DrawPrimitiveUP(type, count, vertices.data(), stride); };
        }
        case Op::DrawIndexedPrimitiveUP: {
            ++draws_;
            const auto type = D3DPRIMITIVETYPE(in.Word());
            const uint32_t minIndex = in.Word(), vertices = in.Word(), count = in.Word(), format = in.Word(),
                           stride = in.Word();
            // The index bytes come before the vertex bytes, the order the record writes them in.
            const auto indices = in.Counted(), data = in.Counted();
            return [=](IDirect3DDevice9* d) {
                d->DrawIndexedPrimitiveUP(type, minIndex, vertices, count, indices.data(), D3DFORMAT(format),
                                          data.data(), stride);
            };
        }
        case Op::DrawPrimitive:
        case Op::DrawIndexedPrimitive:
            ++draws_;
            break;
        default:
            break;
        }
        // Each plain call binds the device method of the same name. Its arguments are decoded from
        // the parameter types through Arg.
        switch (op) {
#define MG_CALLFILE_BIND(name)                                                                                         \
    case Op::name:                                                                                                     \
        return Bind(&IDirect3DDevice9::name, in, *objects_);
            MG_CALLFILE_PLAIN_CALLS(MG_CALLFILE_BIND)
#undef MG_CALLFILE_BIND
        default:
            throw std::runtime_error("unknown operation " + std::to_string(uint32_t(op)) + " at byte " +
                                     std::to_string(in.Offset()));
        }
    }

    static void Fill(IUnknown* buffer, const std::vector<unsigned char>& bytes)
    {
        void* data = nullptr;
        // The type of the resource decides the interface. Anything that is not a vertex buffer is
        // handled as an index buffer. If a lock fails, nothing is copied.
        if (static_cast<IDirect3DResource9*>(buffer)->GetType() == D3DRTYPE_VERTEXBUFFER) {
            auto* vertices = static_cast<IDirect3DVertexBuffer9*>(buffer);
            if (vertices->Lock(0, UINT(bytes.size()), &data, 0) == D3D_OK) {
                std::memcpy(data, bytes.data(), bytes.size());
                vertices->Unlock();
            }
        } else {
            auto* indices = static_cast<IDirect3DIndexBuffer9*>(buffer);
            if (indices->Lock(0, UINT(bytes.size()), &data, 0) == D3D_OK) {
                std::memcpy(data, bytes.data(), bytes.size());
                indices->Unlock();
            }
        }
    }

    void MakeDevice(callfile::Reader& in)
    {
        // The words are read in the field order that the Device record's comment gives.
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = in.Word();
        p.BackBufferHeight = in.Word();
        p.BackBufferFormat = D3DFORMAT(in.Word());
        p.BackBufferCount = in.Word();
        p.MultiSampleType = D3DMULTISAMPLE_TYPE(in.Word());
        p.MultiSampleQuality = in.Word();
        p.SwapEffect = D3DSWAPEFFECT(in.Word());
        p.Windowed = BOOL(in.Word());
        p.EnableAutoDepthStencil = BOOL(in.Word());
        p.AutoDepthStencilFormat = D3DFORMAT(in.Word());
        p.Flags = in.Word();
        p.FullScreen_RefreshRateInHz = in.Word();
        p.PresentationInterval = in.Word();
        const DWORD behaviour = in.Word();
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d_)
            throw std::runtime_error("the software Direct3D could not be made");
        // The device uses adapter 0, the HAL device type and no focus window. The behaviour flags
        // come from the record.
        Check(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, behaviour, &p, &device_), "the device");
        // The object table is made only once the device exists. Read refuses any earlier record,
        // so every later case can rely on it.
        objects_ = std::make_unique<Objects>();
    }

    void MakeTexture(callfile::Reader& in)
    {
        const uint32_t id = in.Word(), width = in.Word(), height = in.Word(), levels = in.Word(), usage = in.Word(),
                       format = in.Word(), pool = in.Word();
        IDirect3DTexture9* texture = nullptr;
        Check(device_->CreateTexture(width, height, levels, usage, D3DFORMAT(format), D3DPOOL(pool), &texture, nullptr),
              "a texture");
        objects_->Add(id, texture);
        // The levels are walked as the created texture reports them, so the record must hold a
        // pitch, a row count and bytes for each of them.
        for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
            const uint32_t pitch = in.Word(), rows = in.Word();
            const unsigned char* bytes = in.Take(size_t(pitch) * rows);
            D3DLOCKED_RECT locked;
            Check(texture->LockRect(level, &locked, nullptr, 0), "a texture level's lock");
            // Each row copies the smaller of the two pitches. For example, a recorded pitch of
            // 1024 into a lock pitch of 1040 copies 1024 bytes a row.
            const size_t row = std::min<size_t>(pitch, size_t(locked.Pitch));
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(static_cast<unsigned char*>(locked.pBits) + y * size_t(locked.Pitch),
                            bytes + y * size_t(pitch), row);
            texture->UnlockRect(level);
        }
    }

    // Any result other than D3D_OK throws, naming what was being made.
    static void Check(HRESULT result, const char* what)
    {
        if (result != D3D_OK)
            throw std::runtime_error(std::string(what) + " could not be made");
    }

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    std::unique_ptr<Objects> objects_;
    // state_ holds the calls read before the Frame record, and frame_ holds the calls read after
    // it.
    CallTape state_, frame_;
    bool inFrame_ = false;
    int draws_ = 0;
    uint32_t width_ = 0, height_ = 0;
    std::vector<uint32_t> expected_;
};

// The vector is taken by value, so sorting leaves the caller's order alone. An even count averages
// the two middle values, so {1, 2, 3, 4} gives 2.5.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s FILE [FRAMES]\n", argv[0]);
        return 2;
    }
    // A FRAMES of 0, or one that is not a number, still gives one timed frame.
    const int frames = argc == 3 ? std::max(1, atoi(argv[2])) : 10;
    // The file is opened at its end, so tellg gives its size before it is read back from the
    // start.
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    std::vector<unsigned char> file(in ? size_t(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(file.data()), std::streamsize(file.size()));
    if (!in || file.empty()) {
        fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    try {
        Replay replay(file);
        // One untimed frame comes first, and its pixels are checked. A mismatch ends the program
        // before any timing.
        replay.Frame();
        const size_t differ = replay.Differences();
        printf("%s: %d draws, %zu calls a frame; the replayed frame's pixels %s\n", argv[1], replay.Draws(),
               replay.Calls(), differ == 0 ? "are the recorded frame's" : "DIFFER");
        if (differ) {
            printf("  %zu pixels differ\n", differ);
            return 1;
        }
        using d3d9sw::Part;
        std::vector<double> parts[int(Part::Count)], rest, whole;
        for (int i = 0; i < frames; ++i) {
            // The device's part timers are reset each frame, so each sample holds one frame's
            // time.
            d3d9sw::ResetPartTimes();
            const auto start = std::chrono::steady_clock::now();
            replay.Frame();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            double inside = 0;
            for (int p = 0; p < int(Part::Count); ++p) {
                parts[p].push_back(d3d9sw::PartSeconds(Part(p)));
                inside += parts[p].back();
            }
            // Whatever the device's parts did not account for, such as state calls and buffer
            // fills, counts as the rest.
            rest.push_back(seconds - inside);
            whole.push_back(seconds);
        }
        // The pointer size gives the build's width, 32 or 64 bits.
        printf("ms a frame, medians of %d frames (%zu-bit build)\n", frames, 8 * sizeof(void*));
        printf("  shading the vertices (and their clip codes, screen positions):  %8.2f\n",
               1e3 * Median(parts[int(Part::Shading)]));
        printf("  the rest of the draws (set-up, assembly, triangle records):      %8.2f\n",
               1e3 * Median(parts[int(Part::Drawing)]));
        printf("  covering the triangles (at the present, or a batch full):        %8.2f\n",
               1e3 * Median(parts[int(Part::Covering)]));
        printf("  the rest of the replayed frame (state calls, buffer fills):      %8.2f\n", 1e3 * Median(rest));
        printf("  whole frame:                                                     %8.2f\n", 1e3 * Median(whole));
    } catch (const std::exception& error) {
        fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
