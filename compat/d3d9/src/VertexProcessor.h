#pragma once
// Fetches vertices from the streams and turns them into clip-space positions with colours,
// fog and texture coordinates, by the fixed-function transform and lighting or by the bound
// vertex shader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DeviceState.h"
#include "SystemAllocator.h"
#include "VertexShader.h"

namespace d3d9sw {

// Interpolated values of a vertex: diffuse RGBA, specular RGBA, fog, then (u, v) per set.
constexpr int kDiffuse = 0;
constexpr int kSpecular = 4;
constexpr int kFogValue = 8;
constexpr int kTexCoord = 9;
constexpr int kTexSets = 8;
constexpr int kVaryings = kTexCoord + 2 * kTexSets;

struct ShadedVertex {
    float clip[4];
    float varying[kVaryings];
};

struct StreamView {
    const uint8_t* data = nullptr;
    size_t size = 0;
    UINT stride = 0;
};

// Where the pixel stage takes fog from: the vertex fog value as the factor itself, the vertex
// fog value as a distance for the fog table, or the pixel's eye depth for the fog table.
enum class FogInput { Factor, Distance, EyeDepth };

class VertexProcessor {
public:
    // varyingsRead: the varyings the pixel stage reads (PixelPipeline::VaryingMask); a vertex
    // shader runs only what reaches them and the position, the others keep their defaults.
    // varyingCount: the leading varyings the rasterizer carries (PixelPipeline::VaryingCount),
    // the only ones a shaded vertex fills in. A shader's colour components that the pixel
    // stage does not read are left unclamped.
    VertexProcessor(const DeviceState& state, const std::vector<D3DVERTEXELEMENT9>& layout, const StreamView* streams,
                    uint32_t varyingsRead, int varyingCount);

    // False when the vertex lies outside its streams' data.
    bool Process(UINT index, ShadedVertex& out);
    // Four vertices at once, each shaded to the bits Process gives it, when a vertex shader is
    // bound and all four lie inside their streams' data; false otherwise, with nothing done.
    bool Process4(const UINT* index, ShadedVertex* const* out);

    // Where the pixel stage takes fog from under state's shader and fog modes.
    static FogInput Fog(const DeviceState& state);
    // True when the projection gives eye depth in w, so table fog can use it.
    static bool DepthInW(const DeviceState& state);

private:
    struct Element {
        const StreamView* stream;
        UINT offset;
        UINT size; // of the type, in bytes
        BYTE type;
        int target; // shader: register; fixed function: one of the inputs below
    };
    struct ViewLight {
        D3DLIGHTTYPE type;
        float position[3], toLight[3], spotDirection[3];
        float diffuse[3], specular[3], ambient[3];
        float range, attenuation[3], cosTheta, cosPhi, falloff;
    };
    enum FixedInput { kPosition, kPositionT, kNormal, kColour0, kColour1, kTex0, kFixedInputs = kTex0 + kTexSets };

    bool Fetch(UINT index, float (*inputs)[4], bool* present);
    // One element of four vertices inside their streams into its register's lanes.
    static void FetchLanes(const Element& e, const UINT* index, float (*r)[4]);
    void FixedFunction(float (*inputs)[4], const bool* present, ShadedVertex& out) const;
    void Light(const float* position, const float* normal, const float* colour0, const float* colour1, bool hasColour0,
               bool hasColour1, ShadedVertex& out) const;
    void Shader(ShadedVertex& out);
    void PrepareLights();
    void PrepareFourLanes();

    const DeviceState& state_;
    SystemVector<Element> elements_;
    FogInput fogInput_;
    const VertexShader::Program* program_ = nullptr; // what runs of the bound shader
    int texSets_ = kTexSets;                         // the coordinate pairs a shaded vertex fills in
    uint8_t coloursRead_[2] = {0xF, 0xF};            // per colour output, the components read
    bool lighting_ = false;
    D3DMATRIX worldViewProjection_, worldView_;
    float normalMatrix_[3][3];
    SystemVector<ViewLight> lights_;
    SystemVector<float> file_; // the shader's register file
    float defaults_[reg::kConsts][4];
    // Process4's register file, [register][component][vertex] (the inputs no element fills keep
    // their defaults). Only the registers the program reads, the outputs and the constants the
    // program reads are ever set or read: a register is left unset when made, as a draw makes
    // the file anew and most of it is constants.
    struct Lanes4 {
        float value[4][4];
        Lanes4() {}
    };
    SystemVector<Lanes4> file4_;
};

} // namespace d3d9sw
