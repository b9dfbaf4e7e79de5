/*
 * Turns one or four vertex indices into ShadedVertex records: the declaration's elements are
 * fetched from their streams after a bounds check, then run through the bound shader's program or
 * through fixed-function transform, lighting and vertex fog. The constructor chooses the path once
 * per draw. For a shader it picks the program for the varyings read, maps elements to the input
 * registers it reads, fills the register file with defaults and constants, runs the prologue and
 * builds the four-lane file. For fixed function it precomputes the world-view,
 * world-view-projection and normal matrices and the view-space lights. Process and Process4 then
 * reuse that state for every vertex.
 */
#include "VertexProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <xmmintrin.h>

#include "VertexDeclaration.h"
#include "VertexShader.h"

namespace d3d9sw {

namespace {

// b / 255.0f for every byte: colour inputs come per vertex, and a software device pays for each
// division.
struct ByteUnits {
    float value[256];
    ByteUnits()
    {
        for (int b = 0; b < 256; ++b)
            value[b] = b / 255.0f;
    }
};
// Built once at static initialisation; Read and FetchLanes index it by a raw byte, so every index
// from 0 to 255 is in range.
const ByteUnits kByteUnits;

// Decodes one element into four floats that start at (0, 0, 0, 1), so shorter types keep those
// defaults: a FLOAT2 (u, v) gives (u, v, 0, 1). A type not listed leaves all four defaults.
void Read(BYTE type, const uint8_t* p, float out[4])
{
    const float* unit = kByteUnits.value;
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    switch (type) {
    case D3DDECLTYPE_FLOAT4:
        std::memcpy(out, p, 16);
        break;
    case D3DDECLTYPE_FLOAT3:
        std::memcpy(out, p, 12);
        break;
    case D3DDECLTYPE_FLOAT2:
        std::memcpy(out, p, 8);
        break;
    case D3DDECLTYPE_FLOAT1:
        std::memcpy(out, p, 4);
        break;
    // The colour's bytes lie blue, green, red, alpha in memory, so bytes {0x00, 0x80, 0xFF, 0xFF}
    // give r = 1, g = 128/255 ≈ 0.502, b = 0, a = 1.
    case D3DDECLTYPE_D3DCOLOR:
        out[0] = unit[p[2]];
        out[1] = unit[p[1]];
        out[2] = unit[p[0]];
        out[3] = unit[p[3]];
        break;
    // UBYTE4 keeps the raw 0..255 values; only UBYTE4N and the colour type are scaled into [0, 1].
    case D3DDECLTYPE_UBYTE4:
        for (int i = 0; i < 4; ++i)
            out[i] = p[i];
        break;
    case D3DDECLTYPE_UBYTE4N:
        for (int i = 0; i < 4; ++i)
            out[i] = unit[p[i]];
        break;
    // Signed and unscaled; SHORT2 fills only x and y, leaving z = 0 and w = 1.
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT4:
        for (int i = 0; i < (type == D3DDECLTYPE_SHORT2 ? 2 : 4); ++i) {
            int16_t v;
            std::memcpy(&v, p + 2 * i, 2);
            out[i] = v;
        }
        break;
    default:
        break;
    }
}

// Row vector times matrix, out[j] = sum of v[i] * m[i][j], with w as the fourth component of v.
void Transform(const float* v, float w, const D3DMATRIX& m, float out[4])
{
    for (int j = 0; j < 4; ++j)
        out[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + w * m.m[3][j];
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero-length vector is left as it is rather than divided by zero.
void Normalize3(float* v)
{
    float length = std::sqrt(Dot3(v, v));
    if (length > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

void Colour3(const D3DCOLORVALUE& c, float out[3])
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Clamp01 of four values at once, NaN and -0 passed through alike: max and min return their
// second operand unless the first is greater (smaller).
void Clamp01x4(const float* in, float* out)
{
    const __m128 low = _mm_max_ps(_mm_setzero_ps(), _mm_loadu_ps(in));
    _mm_storeu_ps(out, _mm_min_ps(_mm_set1_ps(1.0f), low));
}

// The output register components behind the varyings read, and the position, which every
// primitive needs: bit 4 * (r - reg::kPosition) + c, as VertexShader::For takes them.
uint64_t OutputsRead(uint32_t varyings)
{
    // Position sets all four of its bits, fog only component 0, and each texture set only u and v.
    // For example, varyings = 1 << kTexCoord adds the bit for component 0 of reg::kTexCoords to
    // the four position bits.
    auto bit = [](int r, int c) { return uint64_t(1) << (4 * (r - reg::kPosition) + c); };
    uint64_t outputs = 0;
    for (int c = 0; c < 4; ++c) {
        outputs |= bit(reg::kPosition, c);
        if (varyings & (1u << (kDiffuse + c)))
            outputs |= bit(reg::kColours, c);
        if (varyings & (1u << (kSpecular + c)))
            outputs |= bit(reg::kColours + 1, c);
    }
    if (varyings & (1u << kFogValue))
        outputs |= bit(reg::kFog, 0);
    for (int t = 0; t < kTexSets; ++t)
        for (int c = 0; c < 2; ++c)
            if (varyings & (1u << (kTexCoord + 2 * t + c)))
                outputs |= bit(reg::kTexCoords + t, c);
    return outputs;
}

} // namespace

// Without a shader, table fog takes the pixel's eye depth; otherwise FixedFunction computes the
// factor per vertex.
FogInput VertexProcessor::Fog(const DeviceState& state)
{
    const bool tableFog = state.render[D3DRS_FOGTABLEMODE] != D3DFOG_NONE;
    if (!state.shader)
        return tableFog ? FogInput::EyeDepth : FogInput::Factor;
    // A shader's oFog is a fog distance under table fog and the fog factor itself otherwise;
    // a shader that writes no oFog is fogged by its depth.
    return !tableFog ? FogInput::Factor : state.shader->WritesFog() ? FogInput::Distance : FogInput::EyeDepth;
}

// For fixed function, _34 carries eye z into w: a perspective matrix with _34 = 1 gives w = z,
// while an orthographic one with _34 = 0 gives a constant w.
bool VertexProcessor::DepthInW(const DeviceState& state) { return state.shader || state.projection._34 != 0.0f; }

VertexProcessor::VertexProcessor(const DeviceState& state, const std::vector<D3DVERTEXELEMENT9>& layout,
                                 const StreamView* streams, uint32_t varyingsRead, int varyingCount)
    : state_(state), fogInput_(Fog(state))
{
    const VertexShader* shader = state.shader;
    if (shader)
        program_ = &shader->For(OutputsRead(varyingsRead));
    // Each declaration element gets a target, or none; an element without one is never fetched or
    // bounds-checked.
    for (const D3DVERTEXELEMENT9& e : layout) {
        int target = -1;
        if (shader) {
            // An input the program does not read keeps its default unfetched.
            for (const ShaderInput& input : shader->Inputs())
                if (input.usage == e.Usage && input.usageIndex == e.UsageIndex &&
                    (program_->registersRead & (uint64_t(1) << input.reg)))
                    target = reg::kInputs + input.reg;
        } else if (e.Usage == D3DDECLUSAGE_POSITION && e.UsageIndex == 0) {
            target = kPosition;
        } else if (e.Usage == D3DDECLUSAGE_POSITIONT && e.UsageIndex == 0) {
            target = kPositionT;
        } else if (e.Usage == D3DDECLUSAGE_NORMAL && e.UsageIndex == 0) {
            target = kNormal;
        } else if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex < 2) {
            target = kColour0 + e.UsageIndex;
        } else if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex < kTexSets) {
            target = kTex0 + e.UsageIndex;
        }
        // The element keeps a pointer into streams, so the stream views must outlive the
        // processor. The type's size is what Fetch and Process4 check against the stream's size.
        if (target >= 0)
            elements_.push_back(
                {&streams[e.Stream], e.Offset, UINT(VertexDeclaration::TypeSize(e.Type)), e.Type, target});
    }

    if (shader) {
        // Rounds up, so a set whose u alone is carried is still filled: varyingCount 10 gives (10
        // - 9 + 1) / 2 = 1 set, 13 gives 2, 9 gives 0, and 25 or more gives 8.
        texSets_ = std::clamp((varyingCount - kTexCoord + 1) / 2, 0, kTexSets);
        // Diffuse takes bits 0 to 3 and specular bits 4 to 7: varyingsRead = 0x13 gives {0x3,
        // 0x1}, so only diffuse r and g and specular r get clamped.
        for (int set = 0; set < 2; ++set)
            coloursRead_[set] = uint8_t((varyingsRead >> (kDiffuse + 4 * set)) & 0xF);
        // Registers at and beyond reg::kConsts start at zero; those below it take their defaults
        // next.
        file_.assign(size_t(reg::kFileSize) * 4, 0.0f);
        float(*file)[4] = reinterpret_cast<float(*)[4]>(file_.data());
        for (int r = 0; r < reg::kConsts; ++r) {
            VertexShader::Default(r, defaults_[r]);
            std::memcpy(file[r], defaults_[r], sizeof defaults_[r]);
        }
        // The constants go in after the defaults so they overwrite them. The prologue runs once on
        // the result, and PrepareFourLanes copies from the finished file, so this order must hold.
        shader->LoadConstants(file, state.constants);
        VertexShader::RunPrologue(*program_, file);
        PrepareFourLanes();
        return;
    }
    worldView_ = Multiply(state.world, state.view);
    worldViewProjection_ = Multiply(worldView_, state.projection);
    // Normals go through the inverse transpose of the world-view matrix.
    const D3DMATRIX& m = worldView_;
    // c is the cofactor matrix of the upper 3x3, so c / det is the inverse transpose and
    // translation plays no part. A uniform scale of 2 gives c = 4I, det = 8 and a matrix of 0.5I,
    // which halves every normal.
    float c[3][3] = {{m._22 * m._33 - m._23 * m._32, m._23 * m._31 - m._21 * m._33, m._21 * m._32 - m._22 * m._31},
                     {m._13 * m._32 - m._12 * m._33, m._11 * m._33 - m._13 * m._31, m._12 * m._31 - m._11 * m._32},
                     {m._12 * m._23 - m._13 * m._22, m._13 * m._21 - m._11 * m._23, m._11 * m._22 - m._12 * m._21}};
    float determinant = m._11 * c[0][0] + m._12 * c[0][1] + m._13 * c[0][2];
    // A singular matrix gives a zero normal matrix, so every normal becomes zero and lights add no
    // diffuse or specular.
    float scale = determinant != 0.0f ? 1.0f / determinant : 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            normalMatrix_[i][j] = c[i][j] * scale;
    lighting_ = state.render[D3DRS_LIGHTING] != FALSE;
    if (lighting_)
        PrepareLights();
}

// Lights are moved into view space once per draw, because FixedFunction lights vertices in view
// space.
void VertexProcessor::PrepareLights()
{
    const D3DMATRIX& v = state_.view;
    for (const LightSlot& slot : state_.lights) {
        if (!slot.enabled)
            continue;
        const D3DLIGHT9& l = slot.light;
        ViewLight out{};
        out.type = l.Type;
        float position[4];
        // The position is transformed with w = 1 so the view translation applies. The direction
        // below uses only the upper 3x3 and is then renormalised.
        Transform(&l.Position.x, 1.0f, v, position);
        std::memcpy(out.position, position, 12);
        float direction[3];
        for (int j = 0; j < 3; ++j)
            direction[j] = l.Direction.x * v.m[0][j] + l.Direction.y * v.m[1][j] + l.Direction.z * v.m[2][j];
        Normalize3(direction);
        for (int j = 0; j < 3; ++j) {
            out.toLight[j] = -direction[j];
            out.spotDirection[j] = direction[j];
        }
        Colour3(l.Diffuse, out.diffuse);
        Colour3(l.Specular, out.specular);
        Colour3(l.Ambient, out.ambient);
        out.range = l.Range;
        out.attenuation[0] = l.Attenuation0;
        out.attenuation[1] = l.Attenuation1;
        out.attenuation[2] = l.Attenuation2;
        // Theta and Phi are full cone angles, so they are halved: Theta = π/2 gives cosTheta =
        // cos(π/4) ≈ 0.707.
        out.cosTheta = std::cos(l.Theta * 0.5f);
        out.cosPhi = std::cos(l.Phi * 0.5f);
        out.falloff = l.Falloff;
        lights_.push_back(out);
    }
}

// Stops at the first element outside its stream, with the earlier elements already written.
bool VertexProcessor::Fetch(UINT index, float (*inputs)[4], bool* present)
{
    for (const Element& e : elements_) {
        const StreamView& s = *e.stream;
        // With stride 32, offset 12 and a FLOAT3 (12 bytes), index 3 reads bytes 108 to 119, so
        // the stream needs a size of at least 120.
        size_t at = size_t(index) * s.stride + e.offset;
        if (!s.data || at + e.size > s.size)
            return false;
        Read(e.type, s.data + at, inputs[e.target]);
        // Only the fixed-function path passes present; it uses it to tell absent colours and
        // transformed positions from zeros.
        if (present)
            present[e.target] = true;
    }
    return true;
}

// Process4's file: every register at its default and the constants the program reads, in all
// four lanes; each vertex's fetch overwrites the inputs read whole.
void VertexProcessor::PrepareFourLanes()
{
    const float(*file)[4] = reinterpret_cast<const float(*)[4]>(file_.data());
    // resize leaves the values unset, because the Lanes4 constructor does not initialise them;
    // only the registers the loops below broadcast get a value.
    file4_.resize(size_t(reg::kFileSize));
    float(*file4)[4][4] = &file4_.data()->value;
    // Component k of value is stored in all four lanes of component k of register r.
    auto broadcast = [&](int r, const float* value) {
        for (int k = 0; k < 4; ++k)
            _mm_storeu_ps(file4[r][k], _mm_set1_ps(value[k]));
    };
    // Only what a run reads before writing it, and the outputs read after it, need a value:
    // every register the program reads starts at its default, as do the outputs.
    for (int r = 0; r < reg::kPosition; ++r)
        if (program_->registersRead & (uint64_t(1) << r))
            broadcast(r, defaults_[r]);
    for (int r = reg::kPosition; r < reg::kConsts; ++r)
        broadcast(r, defaults_[r]);
    // The values come from file_ after LoadConstants and RunPrologue, so every lane sees the same
    // constants that Process does.
    for (uint16_t r : program_->constantsRead)
        broadcast(r, file[r]);
}

namespace {

// Each of four vertices' values of one element, read as Read reads them, into its lane.
template <class ReadOne>
inline void Lanes(const uint8_t* first, UINT stride, const UINT* index, float (*r)[4], ReadOne read)
{
#pragma GCC unroll 4
    // Each lane starts at (0, 0, 0, 1), as Read's output does, and its four components are written
    // to row k, column lane, turning the vertex-major data into [component][lane].
    for (int lane = 0; lane < 4; ++lane) {
        float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        read(first + size_t(index[lane]) * stride, value);
        r[0][lane] = value[0];
        r[1][lane] = value[1];
        r[2][lane] = value[2];
        r[3][lane] = value[3];
    }
}

} // namespace

// The element's type is looked at once for the four vertices: the common types have loops of
// their own, as a software device pays for every jump through a table.
void VertexProcessor::FetchLanes(const Element& e, const UINT* index, float (*r)[4])
{
    // There is no bounds check here: Process4 checks all four lanes of every element before
    // calling this.
    const uint8_t* first = e.stream->data + e.offset;
    const UINT stride = e.stream->stride;
    const float* unit = kByteUnits.value;
    switch (e.type) {
    case D3DDECLTYPE_FLOAT4:
        Lanes(first, stride, index, r, [](const uint8_t* p, float* v) { std::memcpy(v, p, 16); });
        break;
    case D3DDECLTYPE_FLOAT3:
        Lanes(first, stride, index, r, [](const uint8_t* p, float* v) { std::memcpy(v, p, 12); });
        break;
    case D3DDECLTYPE_FLOAT2:
        Lanes(first, stride, index, r, [](const uint8_t* p, float* v) { std::memcpy(v, p, 8); });
        break;
    case D3DDECLTYPE_D3DCOLOR:
        Lanes(first, stride, index, r, [unit](const uint8_t* p, float* v) {
            v[0] = unit[p[2]];
            v[1] = unit[p[1]];
            v[2] = unit[p[0]];
            v[3] = unit[p[3]];
        });
        break;
    // Every other type goes through Read, which switches on the type again for each lane.
    default:
        Lanes(first, stride, index, r, [&e](const uint8_t* p, float* v) { Read(e.type, p, v); });
        break;
    }
}

bool VertexProcessor::Process4(const UINT* index, ShadedVertex* const* out)
{
    // Fixed function has no four-lane path; false tells the caller to use Process for each vertex.
    if (!state_.shader)
        return false;
    // Every lane of every element is checked before anything is fetched, so a failure leaves
    // file4_ and the outputs untouched.
    for (const Element& e : elements_) {
        const StreamView& s = *e.stream;
        for (int lane = 0; lane < 4; ++lane)
            if (!s.data || size_t(index[lane]) * s.stride + e.offset + e.size > s.size)
                return false;
    }
    float(*file)[4][4] = &file4_.data()->value;
    for (const Element& e : elements_)
        FetchLanes(e, index, file[e.target]);
    // Registers on the program's reset list go back to their defaults in all four lanes, as
    // Process does for one vertex.
    for (uint16_t r : program_->reset)
        for (int k = 0; k < 4; ++k)
            for (int lane = 0; lane < 4; ++lane)
                file[r][k][lane] = defaults_[r][k];
    VertexShader::Run4(*program_, file);
    // Each colour component points either at the raw lane row or at a clamped copy. Only the
    // components the pixel stage reads are clamped, which matches Shader.
    float clamped[2][4][4];
    const float* colours[2][4];
    for (int set = 0; set < 2; ++set)
        for (int k = 0; k < 4; ++k) {
            colours[set][k] = file[reg::kColours + set][k];
            if (coloursRead_[set] & (1u << k)) {
                Clamp01x4(colours[set][k], clamped[set][k]);
                colours[set][k] = clamped[set][k];
            }
        }
    // Writes both colours, all four of their components and fog for every lane, but only the first
    // texSets_ coordinate pairs.
    for (int lane = 0; lane < 4; ++lane) {
        ShadedVertex& v = *out[lane];
        for (int k = 0; k < 4; ++k) {
            v.clip[k] = file[reg::kPosition][k][lane];
            v.varying[kDiffuse + k] = colours[0][k][lane];
            v.varying[kSpecular + k] = colours[1][k][lane];
        }
        v.varying[kFogValue] = file[reg::kFog][0][lane];
        for (int t = 0; t < texSets_; ++t) {
            v.varying[kTexCoord + 2 * t] = file[reg::kTexCoords + t][0][lane];
            v.varying[kTexCoord + 2 * t + 1] = file[reg::kTexCoords + t][1][lane];
        }
    }
    return true;
}

bool VertexProcessor::Process(UINT index, ShadedVertex& out)
{
    if (state_.shader) {
        // Every vertex starts from the default registers: the program's reset list names all
        // that a run can leave changed for the next one to see, and the fetch overwrites the
        // inputs whole.
        float(*file)[4] = reinterpret_cast<float(*)[4]>(file_.data());
        // The inputs are fetched straight into the register file at their targets after the reset.
        for (const uint16_t r : program_->reset)
            std::memcpy(file[r], defaults_[r], sizeof defaults_[r]);
        if (!Fetch(index, file, nullptr))
            return false;
        Shader(out);
        return true;
    }
    // Zeroing matters because Light adds each light's diffuse into out.varying, and absent inputs
    // below must read as zero.
    std::memset(&out, 0, sizeof out);
    float inputs[kFixedInputs][4] = {};
    bool present[kFixedInputs] = {};
    if (!Fetch(index, inputs, present))
        return false;
    FixedFunction(inputs, present, out);
    return true;
}

void VertexProcessor::Shader(ShadedVertex& out)
{
    float(*file)[4] = reinterpret_cast<float(*)[4]>(file_.data());
    // Only the first texSets_ coordinate pairs are written below; the varyings after them keep
    // whatever out already held.
    VertexShader::Run(*program_, file);
    std::memcpy(out.clip, file[reg::kPosition], 16);
    for (int set = 0; set < 2; ++set) {
        float clamped[4];
        // All four components are clamped at once, then each keeps either the clamped or the raw
        // value by coloursRead_.
        Clamp01x4(file[reg::kColours + set], clamped);
        for (int k = 0; k < 4; ++k)
            out.varying[kDiffuse + 4 * set + k] =
                coloursRead_[set] & (1u << k) ? clamped[k] : file[reg::kColours + set][k];
    }
    out.varying[kFogValue] = file[reg::kFog][0];
    for (int t = 0; t < texSets_; ++t) {
        out.varying[kTexCoord + 2 * t] = file[reg::kTexCoords + t][0];
        out.varying[kTexCoord + 2 * t + 1] = file[reg::kTexCoords + t][1];
    }
}

void VertexProcessor::FixedFunction(float (*in)[4], const bool* present, ShadedVertex& out) const
{
    static const float kWhite[4] = {1, 1, 1, 1};
    // Coordinates are copied untransformed for all kTexSets sets; a set with no element reads the
    // zero its input started at.
    for (int t = 0; t < kTexSets; ++t) {
        out.varying[kTexCoord + 2 * t] = in[kTex0 + t][0];
        out.varying[kTexCoord + 2 * t + 1] = in[kTex0 + t][1];
    }
    // A transformed position takes precedence over an untransformed one, and such vertices get no
    // lighting and no vertex fog.
    if (present[kPositionT]) {
        // Already in screen space: undo the viewport mapping so clipping treats it alike.
        const D3DVIEWPORT9& vp = state_.viewport;
        // The fourth component is the reciprocal of w, so w is recovered from it; a zero falls
        // back to w = 1. For example, a viewport X = 0 and Width = 640 with x = 480 and 0.5 gives
        // w = 2 and clip x = (960 / 640 - 1) * 2 = 1, which divides back to 0.5 and maps to 480.
        float w = in[kPositionT][3] != 0.0f ? 1.0f / in[kPositionT][3] : 1.0f;
        float range = vp.MaxZ - vp.MinZ;
        out.clip[0] = ((in[kPositionT][0] - vp.X) * 2.0f / float(vp.Width) - 1.0f) * w;
        // Y is flipped because screen y grows downward.
        out.clip[1] = (1.0f - (in[kPositionT][1] - vp.Y) * 2.0f / float(vp.Height)) * w;
        out.clip[2] = (range != 0.0f ? (in[kPositionT][2] - vp.MinZ) / range : 0.0f) * w;
        out.clip[3] = w;
        const float* c0 = present[kColour0] ? in[kColour0] : kWhite;
        for (int i = 0; i < 4; ++i) {
            out.varying[kDiffuse + i] = c0[i];
            out.varying[kSpecular + i] = present[kColour1] ? in[kColour1][i] : 0.0f;
        }
        out.varying[kFogValue] = 1.0f;
        return;
    }
    Transform(in[kPosition], 1.0f, worldViewProjection_, out.clip);
    float eye[4];
    // The eye-space position serves both lighting and the vertex fog distance.
    Transform(in[kPosition], 1.0f, worldView_, eye);
    if (lighting_) {
        float normal[3];
        for (int j = 0; j < 3; ++j)
            normal[j] = in[kNormal][0] * normalMatrix_[0][j] + in[kNormal][1] * normalMatrix_[1][j] +
                        in[kNormal][2] * normalMatrix_[2][j];
        // The normal matrix keeps any scale, so without normalising, a scaled world matrix would
        // brighten or dim the lighting.
        if (state_.render[D3DRS_NORMALIZENORMALS])
            Normalize3(normal);
        Light(eye, normal, in[kColour0], in[kColour1], present[kColour0], present[kColour1], out);
    } else {
        // Unlit vertices take colour 0 or white as diffuse, and colour 1 or zero as specular.
        const float* c0 = present[kColour0] ? in[kColour0] : kWhite;
        for (int i = 0; i < 4; ++i) {
            out.varying[kDiffuse + i] = c0[i];
            out.varying[kSpecular + i] = present[kColour1] ? in[kColour1][i] : 0.0f;
        }
    }
    out.varying[kFogValue] = 1.0f;
    DWORD vertexFog = state_.render[D3DRS_FOGVERTEXMODE];
    // Vertex fog is computed only when the pixel stage takes the factor; a factor of 1 means
    // unfogged. The distance is the range from the eye at the origin, or |z|.
    if (fogInput_ == FogInput::Factor && vertexFog != D3DFOG_NONE) {
        float d = state_.render[D3DRS_RANGEFOGENABLE] ? std::sqrt(Dot3(eye, eye)) : std::fabs(eye[2]);
        float start = state_.RenderFloat(D3DRS_FOGSTART), end = state_.RenderFloat(D3DRS_FOGEND);
        float density = state_.RenderFloat(D3DRS_FOGDENSITY);
        float f = 1.0f;
        // Linear with start 10, end 110 and d = 60 gives 0.5; EXP with d = 10 and density 0.1
        // gives e^-1 ≈ 0.368; EXP2 with d = 20 and density 0.1 gives e^-4 ≈ 0.018. Equal start and
        // end, or an unknown mode, leave 1.
        if (vertexFog == D3DFOG_LINEAR)
            f = end != start ? (end - d) / (end - start) : 1.0f;
        else if (vertexFog == D3DFOG_EXP)
            f = std::exp(-d * density);
        else if (vertexFog == D3DFOG_EXP2)
            f = std::exp(-(d * density) * (d * density));
        out.varying[kFogValue] = Clamp01(f);
    }
}

void VertexProcessor::Light(const float* position, const float* normal, const float* colour0, const float* colour1,
                            bool hasColour0, bool hasColour1, ShadedVertex& out) const
{
    const D3DMATERIAL9& m = state_.material;
    bool vertexColour = state_.render[D3DRS_COLORVERTEX] != FALSE;
    // A vertex colour replaces a material colour only when COLORVERTEX is on and the named colour
    // is in the vertex. &material.r reads r, g, b and a as four consecutive floats.
    auto source = [&](D3DRENDERSTATETYPE rs, const D3DCOLORVALUE& material) -> const float* {
        DWORD from = state_.render[rs];
        if (vertexColour && from == D3DMCS_COLOR1 && hasColour0)
            return colour0;
        if (vertexColour && from == D3DMCS_COLOR2 && hasColour1)
            return colour1;
        return &material.r;
    };
    const float* diffuse = source(D3DRS_DIFFUSEMATERIALSOURCE, m.Diffuse);
    const float* ambient = source(D3DRS_AMBIENTMATERIALSOURCE, m.Ambient);
    const float* specular = source(D3DRS_SPECULARMATERIALSOURCE, m.Specular);
    const float* emissive = source(D3DRS_EMISSIVEMATERIALSOURCE, m.Emissive);
    DWORD global = state_.render[D3DRS_AMBIENT];
    // The global ambient is a D3DCOLOR with red in bits 16 to 23: 0xFF404040 gives 64/255 ≈ 0.251
    // in each channel.
    float globalAmbient[3] = {((global >> 16) & 0xFF) / 255.0f, ((global >> 8) & 0xFF) / 255.0f,
                              (global & 0xFF) / 255.0f};
    bool withSpecular = state_.render[D3DRS_SPECULARENABLE] != FALSE;

    float shine[3] = {0, 0, 0}, ambientSum[3] = {0, 0, 0};
    for (const ViewLight& l : lights_) {
        float toLight[3], factor = 1.0f;
        // Directional lights have no range cull and no attenuation, so their factor stays 1.
        if (l.type == D3DLIGHT_DIRECTIONAL) {
            std::memcpy(toLight, l.toLight, 12);
        } else {
            for (int j = 0; j < 3; ++j)
                toLight[j] = l.position[j] - position[j];
            float distance = std::sqrt(Dot3(toLight, toLight));
            // A light culled by range, or by the spot cone below, adds no ambient either.
            if (distance > l.range)
                continue;
            // At zero distance toLight stays zero, so lambert is 0 and only ambient is added.
            if (distance > 0.0f)
                for (float& c : toLight)
                    c /= distance;
            float denominator = l.attenuation[0] + l.attenuation[1] * distance + l.attenuation[2] * distance * distance;
            // With attenuation (1, 0, 0.01) and d = 10 the factor is 1 / 2 = 0.5; a denominator of
            // zero or less leaves 1.
            factor = denominator > 0.0f ? 1.0f / denominator : 1.0f;
            if (l.type == D3DLIGHT_SPOT) {
                // rho is the cosine between the spot direction and the ray from the light to the
                // vertex. With cosTheta 0.9, cosPhi 0.7, rho 0.8 and falloff 1, the factor is
                // multiplied by 0.5.
                float rho = -Dot3(toLight, l.spotDirection);
                if (rho <= l.cosPhi)
                    continue;
                if (rho < l.cosTheta && l.cosTheta > l.cosPhi)
                    factor *= std::pow((rho - l.cosPhi) / (l.cosTheta - l.cosPhi), l.falloff);
            }
        }
        float lambert = std::max(Dot3(normal, toLight), 0.0f);
        // A light's ambient is added even when the surface faces away from it.
        for (int j = 0; j < 3; ++j)
            ambientSum[j] += factor * l.ambient[j];
        for (int j = 0; j < 3; ++j)
            out.varying[kDiffuse + j] += factor * diffuse[j] * l.diffuse[j] * lambert;
        if (withSpecular && lambert > 0.0f) {
            float half[3];
            float eyeDir[3] = {-position[0], -position[1], -position[2]};
            // Blinn half vector: a local viewer looks from the vertex toward the eye at the
            // origin; otherwise the view direction is fixed at (0, 0, -1).
            if (state_.render[D3DRS_LOCALVIEWER])
                Normalize3(eyeDir);
            else
                eyeDir[0] = eyeDir[1] = 0.0f, eyeDir[2] = -1.0f;
            for (int j = 0; j < 3; ++j)
                half[j] = toLight[j] + eyeDir[j];
            Normalize3(half);
            float highlight = std::pow(std::max(Dot3(normal, half), 0.0f), m.Power);
            for (int j = 0; j < 3; ++j)
                shine[j] += factor * specular[j] * l.specular[j] * highlight;
        }
    }
    for (int j = 0; j < 3; ++j) {
        // Lit colour is the accumulated diffuse plus emissive plus the ambient source times the
        // global and light ambients, clamped per channel.
        float total = out.varying[kDiffuse + j] + emissive[j] + ambient[j] * (globalAmbient[j] + ambientSum[j]);
        out.varying[kDiffuse + j] = Clamp01(total);
        out.varying[kSpecular + j] = Clamp01(shine[j]);
    }
    // Alpha comes from the diffuse source unlit, and specular alpha is always 0.
    out.varying[kDiffuse + 3] = Clamp01(diffuse[3]);
    out.varying[kSpecular + 3] = 0.0f;
}

} // namespace d3d9sw
