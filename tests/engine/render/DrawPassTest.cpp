// Shaders, render states and draw passes: every shader against the fixed-function path, the
// fragments the engine flags choose, sort orders, layer effects and a frame that outgrows its
// render buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <d3d9_fake_adapter.h>

#include "BackBufferPixels.h"
#include "ObjectTestSupport.h"
#include "RenderTestSupport.h"
#include "ViewCamera.h"
#include "engine/render/CRendResource.h"
#include "engine/render/CRender.h"
#include "engine/render/CRenderDevice.h"
#include "engine/render/CLightTree.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraKeyframes.h"
#include "engine/world/GmvCamera.h"

namespace {

// ---- small matrix helpers over CMatrix (rows for row vectors) ----

CMatrix Mul(const CMatrix& a, const CMatrix& b)
{
    // Mul(world, view) below gives the world-view product, so the left operand is the transform
    // applied first to a row vector.
    CMatrix out;
    out.Multiply(a, b);
    return out;
}

// The offset goes in the fourth row (m12..m14), which Apply multiplies by w; for example,
// Apply(Translation(1, 2, 3), 0, 0, 0, 1) gives (1, 2, 3, 1), while a direction with w 0 is left
// unmoved.
CMatrix Translation(float x, float y, float z)
{
    CMatrix m;
    m.SetIdentity();
    m.m12 = x;
    m.m13 = y;
    m.m14 = z;
    return m;
}

// Through Apply, x' = x cos a + z sin a and z' = z cos a - x sin a, with y unchanged; for a = pi/2
// the point (1, 0, 0) goes to (0, 0, -1).
CMatrix RotationY(float a)
{
    CMatrix m;
    m.SetIdentity();
    m.m0 = std::cos(a);
    m.m2 = -std::sin(a);
    m.m8 = std::sin(a);
    m.m10 = std::cos(a);
    return m;
}

// Left-handed perspective as the device takes it: depth 0..w.
CMatrix DevicePerspective(float fovY, float aspect, float nearZ, float farZ)
{
    // Every entry not set below must be zero, including m15, so that w comes only from z through
    // m11.
    CMatrix m;
    std::memset(m.m, 0, sizeof m.m);
    const float yScale = 1.0f / std::tan(fovY / 2), xScale = yScale / aspect;
    // m10 and m14 map z = near to depth 0 and z = far to depth w; with near 0.5 and far 20, m10 =
    // 20/19.5 and m14 = -10/19.5, so z 0.5 gives 0 and z 20 gives 20, equal to w.
    m.m0 = xScale;
    m.m5 = yScale;
    m.m10 = farZ / (farZ - nearZ);
    m.m11 = 1.0f;
    m.m14 = -nearZ * farZ / (farZ - nearZ);
    return m;
}

// Row vector times matrix: output component j sums x, y, z and w times m[j], m[4 + j], m[8 + j]
// and m[12 + j].
CVector4 Apply(const CMatrix& m, float x, float y, float z, float w)
{
    return CVector4(x * m.m0 + y * m.m4 + z * m.m8 + w * m.m12, x * m.m1 + y * m.m5 + z * m.m9 + w * m.m13,
                    x * m.m2 + y * m.m6 + z * m.m10 + w * m.m14, x * m.m3 + y * m.m7 + z * m.m11 + w * m.m15);
}

// Transposes the first count columns into consecutive four-float registers, so a dot product of
// one register with a row vector (x, y, z, 1) gives that output component; world and worldView
// pass 3 columns, and wvp passes 4 so the shader also gets clip w.
void Columns(float* out, const CMatrix& m, int count)
{
    for (int c = 0; c < count; ++c) {
        out[4 * c + 0] = m.m[c];
        out[4 * c + 1] = m.m[4 + c];
        out[4 * c + 2] = m.m[8 + c];
        out[4 * c + 3] = m.m[12 + c];
    }
}

// The sixteen floats are copied in the same order, because SetTransform also takes row-vector
// matrices with the translation in the fourth row.
D3DMATRIX ToD3D(const CMatrix& m)
{
    D3DMATRIX out;
    std::memcpy(&out, m.m, sizeof out);
    return out;
}

// ---- the sphere each shader draws ----

struct ModelVertex {
    // 32 bytes per vertex: position, normal and one coordinate pair; the morph family's second
    // stream uses the same size, hence its stride of 32.
    float x, y, z, nx, ny, nz, u, v;
};

// Builds (stacks + 1) * (slices + 1) vertices, with the seam column repeated so u runs from 0 to
// 1, plus six indices per cell; 24 by 16 gives 425 vertices and 2304 indices, well inside 16-bit
// index range.
std::vector<ModelVertex> SphereVertices(int slices, int stacks, std::vector<WORD>& indices)
{
    std::vector<ModelVertex> out;
    const float pi = 3.14159265f;
    for (int i = 0; i <= stacks; ++i) {
        const float theta = pi * float(i) / float(stacks);
        for (int j = 0; j <= slices; ++j) {
            const float phi = 2.0f * pi * float(j) / float(slices);
            // On a unit sphere the position is also the outward normal, so the same three values
            // fill both.
            const float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
            out.push_back({x, y, z, x, y, z, float(j) / float(slices), float(i) / float(stacks)});
        }
    }
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            // a is vertex j of stack i and b is the vertex directly below it in stack i + 1; each
            // cell becomes the triangles (a, a+1, b) and (a+1, b+1, b).
            const WORD a = WORD(i * (slices + 1) + j), b = WORD(a + slices + 1);
            for (WORD k : {a, WORD(a + 1), b, WORD(a + 1), WORD(b + 1), b})
                indices.push_back(k);
        }
    return out;
}

// What the fixed-function path draws: position, normal, diffuse colour, one coordinate pair.
struct FixedVertex {
    // The field order matches D3DFVF_XYZ | NORMAL | DIFFUSE | TEX1, which is how the
    // fixed-function pass reads these vertices.
    float x, y, z, nx, ny, nz;
    D3DCOLOR colour;
    float u, v;
};

// Clamps to 0..255 and rounds to nearest; for example, 0.5 gives 127.5 + 0.5, which truncates to
// 128.
DWORD Byte(float v) { return DWORD(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.0f + 0.5f); }
// Packs w as alpha and x, y, z as red, green and blue, in D3DCOLOR's byte order.
D3DCOLOR Argb(const CVector4& c) { return Byte(c.w) << 24 | Byte(c.x) << 16 | Byte(c.y) << 8 | Byte(c.z); }

class DrawPassTest : public ::testing::Test {
protected:
    // The adapter is configured before the settings folder, and its 128 by 96 size is the back
    // buffer that Capture returns row by row.
    void SetUp() override
    {
        FakeAdapter::Configure(FakeAdapter::Default());
        game = std::make_unique<ScopedGameFolder>("draw_pass", "width: 128\nheight: 96\nwindowed:\n");
    }
    void TearDown() override
    {
        // The device is shut down while its settings folder still exists; the folder is removed
        // after that.
        Device.Shutdown();
        game.reset();
    }
    std::vector<uint32_t> Capture() { return BackBufferPixels(Device.GetDevice()); }
    // 32 by 32 texels, with red rising from 64 to 188 across x, green rising from 64 to 188 down
    // y, and blue fixed at 0x80; no texel is black.
    IDirect3DTexture9* GradientTexture()
    {
        IDirect3DTexture9* texture = nullptr;
        Device.GetDevice()->CreateTexture(32, 32, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(locked.pBits) + y * locked.Pitch)[x] =
                    0xFF000000u | DWORD(64 + 4 * x) << 16 | DWORD(64 + 4 * y) << 8 | 0x80;
        texture->UnlockRect(0);
        return texture;
    }
    std::unique_ptr<ScopedGameFolder> game;
    CRenderDevice Device;
};

// Each slot draws a lit or unlit sphere through its shader, and the fixed-function path draws
// the same sphere from vertices prepared as the shader's family describes: the pixels agree.
TEST_F(DrawPassTest, EveryShaderDrawsWhatTheFixedFunctionPathDraws)
{
    // FLAG_POINT_LIGHTS makes the lit shaders carry the point-light fragment, which the fixed path
    // matches with its second light.
    ASSERT_EQ(Device.Init(nullptr, CRenderDevice::FLAG_POINT_LIGHTS), 0);
    IDirect3DDevice9* d = Device.GetDevice();
    IDirect3DTexture9* texture = GradientTexture();
    std::vector<WORD> indices;
    const std::vector<ModelVertex> sphere = SphereVertices(24, 16, indices);

    // The view shifts the sphere 3.2 units ahead; the projection's aspect, 128/96, matches the
    // back buffer.
    const CMatrix world = RotationY(0.6f), view = Translation(0.2f, -0.1f, 3.2f);
    const CMatrix projection = DevicePerspective(0.9f, 128.0f / 96.0f, 0.5f, 20.0f);
    const CMatrix worldView = Mul(world, view), wvp = Mul(worldView, projection);
    const CVector4 diffuse(0.8f, 0.6f, 0.4f, 1), ambient(0.3f, 0.4f, 0.5f, 1), emissive(0.1f, 0.05f, 0.0f, 1);
    const CVector4 ambientLight(0.2f, 0.2f, 0.3f, 1), toLight(0.3f, 0.5f, -0.8f, 0), lightColour(0.9f, 0.8f, 0.7f, 1);
    const CVector4 pointPos(1.5f, 1.0f, -1.5f, 1), pointAtt(0.5f, 0.2f, 0.05f, 0), pointColour(0.5f, 0.7f, 0.3f, 1),
        pointAmbient(0.1f, 0.0f, 0.1f, 1);
    // From the fixed path below: c1.y is the morph weight, c1.zw the coordinate offset, c3.xy the
    // shell push base and its per-depth rate, and c3.zw the coordinate scales.
    const CVector4 c1(0, 0.5f, 0.125f, 0.25f), c2(0.25f, 0.5f, 0.375f, 0.625f), c3(0.05f, 0.02f, 1.5f, 1.25f);
    const CVector4 vertexColour(0.25f, 0.5f, 0.125f, 1);
    // Coordinate pairs of the three-set layouts.
    auto pair = [](const ModelVertex& v, int k) {
        // Pair 0 is the plain coordinates, pair 1 mirrors u and pair 2 mirrors v.
        return k == 0 ? CVector(v.u, v.v, 0) : k == 1 ? CVector(1 - v.u, v.v, 0) : CVector(v.u, 1 - v.v, 0);
    };
    // The pair each three-set family gives stage 0, and its offset there.
    const int stageZeroPair[3] = {0, 1, 2};

    // Two slots per family: an even slot is unlit and the odd slot after it is lit.
    for (int slot = 0; slot < kShaderSlots; ++slot) {
        const int family = slot / 2;
        const bool lit = slot & 1;
        // These families' shader layouts carry a per-vertex colour after the normal.
        const bool colourLayout =
            family == kFamilyVertexColour || (family >= kFamilyThreeSetsA && family <= kFamilyThreeSetsC);
        std::vector<FixedVertex> fixed;
        std::vector<unsigned char> shaderVertices, secondStream;
        for (const ModelVertex& m : sphere) {
            CVector p(m.x, m.y, m.z), n(m.nx, m.ny, m.nz);
            // The morph target is the sphere scaled by 1.25; with weight c1.y = 0.5 the blended
            // radius is 1.125.
            const CVector morphP(m.x * 1.25f, m.y * 1.25f, m.z * 1.25f);
            if (family == kFamilyMorphShell)
                p = p + (morphP - p) * c1.y;
            if (family == kFamilyShell || family == kFamilyMorphShell) {
                // The push along the normal is c3.x plus c3.y times clip-space z of the unpushed
                // (for the morph family, already morphed) position, so its size depends on depth:
                // for clip z near 2.7 it is 0.05 + 0.054.
                const float k = c3.x + Apply(wvp, p.x, p.y, p.z, 1).z * c3.y;
                p = p + n * k;
            }
            float u = m.u, v = m.v;
            if (family == kFamilyShell || family == kFamilyMorphShell) {
                // The scaled coordinates go past 1, and the wrap addressing set in clear repeats
                // the texture.
                u *= c3.z;
                v *= c3.w;
            } else if (family == kFamilyEnvironment) {
                // The view-space normal with w 0 ignores the view translation, and its x and y are
                // mapped from -1..1 to 0..1 before the c3 scale.
                const CVector4 nv = Apply(worldView, m.nx, m.ny, m.nz, 0);
                u = (nv.x * 0.5f + 0.5f) * c3.z;
                v = (nv.y * 0.5f + 0.5f) * c3.w;
            } else if (family >= kFamilyThreeSetsA && family <= kFamilyThreeSetsC) {
                const CVector q = pair(m, stageZeroPair[family - kFamilyThreeSetsA]);
                u = q.x;
                v = q.y;
            }
            // The c1 offset comes after each family's own choice of coordinates, so it shifts all
            // of them alike.
            u += c1.z;
            v += c1.w;
            // The diffuse vertex colour stands in for the emissive term: when lit, the fixed path
            // takes emissive from colour 1, and when unlit the colour is the whole output; for the
            // vertex-colour family it is emissive plus (0.25, 0.5, 0.125), which gives (0.35,
            // 0.55, 0.125).
            CVector4 colour = emissive;
            if (!lit && family == kFamilyVertexColour)
                colour =
                    CVector4(emissive.x + vertexColour.x, emissive.y + vertexColour.y, emissive.z + vertexColour.z, 1);
            else if (!lit)
                colour = colourLayout ? CVector4(emissive.x * vertexColour.x, emissive.y * vertexColour.y,
                                                 emissive.z * vertexColour.z, 1)
                                      : emissive;
            else if (family == kFamilyVertexColour)
                colour =
                    CVector4(emissive.x + vertexColour.x, emissive.y + vertexColour.y, emissive.z + vertexColour.z, 1);
            else if (colourLayout) // lit terrain: the vertex colour scales the whole lit sum
                colour =
                    CVector4(emissive.x * vertexColour.x, emissive.y * vertexColour.y, emissive.z * vertexColour.z, 1);
            fixed.push_back({p.x, p.y, p.z, n.x, n.y, n.z, Argb(colour), u, v});

            // The shader's own layout.
            auto put = [](std::vector<unsigned char>& out, const void* data, size_t size) {
                const unsigned char* b = static_cast<const unsigned char*>(data);
                out.insert(out.end(), b, b + size);
            };
            // The shader layout is position and normal, an optional colour, then three pairs or
            // one pair: 52 bytes for the three-set families, 36 for the vertex-colour family and
            // 32 for the others.
            const float pn[6] = {m.x, m.y, m.z, m.nx, m.ny, m.nz};
            put(shaderVertices, pn, sizeof pn);
            if (colourLayout) {
                const D3DCOLOR vc = Argb(vertexColour);
                put(shaderVertices, &vc, 4);
            }
            if (family >= kFamilyThreeSetsA && family <= kFamilyThreeSetsC) {
                const CVector a = pair(m, 0), b = pair(m, 1), c = pair(m, 2);
                const float pairs[6] = {a.x, a.y, b.x, b.y, c.x, c.y};
                put(shaderVertices, pairs, sizeof pairs);
            } else {
                const float uv[2] = {m.u, m.v};
                put(shaderVertices, uv, sizeof uv);
            }
            if (family == kFamilyMorphShell) {
                // Second-stream vertex: the morph target's position and the same normal, padded
                // with a zero pair to 32 bytes.
                const float second[8] = {morphP.x, morphP.y, morphP.z, m.nx, m.ny, m.nz, 0, 0};
                put(secondStream, second, sizeof second);
            }
        }

        // Both passes start from a cleared target and depth with the same depth, cull, texture and
        // wrap states, so only the path under test differs.
        auto clear = [&] {
            d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            d->SetRenderState(D3DRS_ZENABLE, TRUE);
            d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
            d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
            d->SetTexture(0, texture);
            d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        };
        // Default states are set once per slot, before both the fixed-function and the shader
        // draw.
        Device.SetDefaultRenderStates();
        // Fixed function.
        clear();
        // Without a vertex shader the FVF and transforms drive the draw.
        d->SetVertexShader(nullptr);
        d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        const D3DMATRIX w = ToD3D(world), v = ToD3D(view), p = ToD3D(projection);
        d->SetTransform(D3DTS_WORLD, &w);
        d->SetTransform(D3DTS_VIEW, &v);
        d->SetTransform(D3DTS_PROJECTION, &p);
        d->SetRenderState(D3DRS_LIGHTING, lit);
        if (lit) {
            D3DMATERIAL9 material{};
            std::memcpy(&material.Diffuse, &diffuse, 16);
            std::memcpy(&material.Ambient, &ambient, 16);
            // For the three-set families the vertex colour scales the whole lit sum, so the
            // material's diffuse and ambient are scaled by it here, just as emissive was above.
            if (family >= kFamilyThreeSetsA && family <= kFamilyThreeSetsC)
                for (D3DCOLORVALUE* c : {&material.Diffuse, &material.Ambient}) {
                    c->r *= vertexColour.x;
                    c->g *= vertexColour.y;
                    c->b *= vertexColour.z;
                }
            d->SetMaterial(&material);
            // Emissive comes from each vertex's colour, so the per-vertex colour worked out above
            // enters the lit sum.
            d->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
            d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
            d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
            d->SetRenderState(D3DRS_AMBIENT, Argb(ambientLight));
            D3DLIGHT9 sun{};
            sun.Type = D3DLIGHT_DIRECTIONAL;
            std::memcpy(&sun.Diffuse, &lightColour, 16);
            // A directional light's Direction is the way the light travels, the opposite of the
            // toLight vector the shader gets in c20.
            sun.Direction = {-toLight.x, -toLight.y, -toLight.z};
            d->SetLight(0, &sun);
            d->LightEnable(0, TRUE);
            D3DLIGHT9 point{};
            point.Type = D3DLIGHT_POINT;
            std::memcpy(&point.Diffuse, &pointColour, 16);
            std::memcpy(&point.Ambient, &pointAmbient, 16);
            point.Position = {pointPos.x, pointPos.y, pointPos.z};
            // The range is far beyond the scene, so only the attenuation 1/(0.5 + 0.2 d + 0.05 d
            // squared) limits the point light.
            point.Range = 1000.0f;
            point.Attenuation0 = pointAtt.x;
            point.Attenuation1 = pointAtt.y;
            point.Attenuation2 = pointAtt.z;
            d->SetLight(1, &point);
            d->LightEnable(1, TRUE);
        }
        d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(fixed.size()), UINT(indices.size() / 3), indices.data(),
                                  D3DFMT_INDEX16, fixed.data(), sizeof(FixedVertex));
        // The lights go off again once the fixed-function frame is drawn and before it is captured
        // as the expected image.
        d->LightEnable(0, FALSE);
        d->LightEnable(1, FALSE);
        const std::vector<uint32_t> expected = Capture();

        // The shader.
        clear();
        // Every slot must be selectable; the message names the slot that was not.
        ASSERT_TRUE(Device.SelectShader(slot)) << slot;
        // 47 registers, c0..c46; the flag test expects lit point-light shaders to read c46.
        float constants[47 * 4] = {};
        auto set = [&](int reg, const CVector4& c) { std::memcpy(&constants[4 * reg], &c, 16); };
        set(0, CVector4(0, 0.25f, 0.5f, 1));
        set(1, c1);
        set(2, c2);
        set(3, c3);
        // Matrix registers: c4..c6 hold world, c8..c10 world-view and c12..c15 the full transform,
        // each as columns.
        Columns(&constants[4 * 4], world, 3);
        Columns(&constants[8 * 4], worldView, 3);
        Columns(&constants[12 * 4], wvp, 4);
        set(16, diffuse);
        set(17, ambient);
        set(18, emissive);
        set(19, ambientLight);
        set(20, toLight);
        set(21, lightColour);
        set(26, pointPos);
        set(27, CVector4(0, 0, 1, 0));
        set(28, pointAtt);
        set(29, pointColour);
        set(30, pointAmbient);
        // Lights two to four have five-register blocks after the first light's c26..c30; putting 1
        // in their attenuation slots (c33, c38, c43) while their colour stays zero keeps them dark
        // without dividing by zero.
        for (int i = 1; i < 4; ++i)
            set(28 + 5 * i, CVector4(1, 0, 0, 0)); // unused lights: no colour, no division by zero
        d->SetVertexShaderConstantF(0, constants, 47);
        // Through vertex and index buffers, as the draw list plays meshes (the morph family
        // reads a second stream).
        const UINT stride = UINT(shaderVertices.size() / sphere.size());
        // Each buffer is managed and filled through one lock of its whole size.
        auto buffer = [&](const std::vector<unsigned char>& bytes) {
            IDirect3DVertexBuffer9* vb = nullptr;
            d->CreateVertexBuffer(UINT(bytes.size()), 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
            void* at = nullptr;
            vb->Lock(0, 0, &at, 0);
            std::memcpy(at, bytes.data(), bytes.size());
            vb->Unlock();
            return vb;
        };
        IDirect3DVertexBuffer9* first = buffer(shaderVertices);
        IDirect3DVertexBuffer9* second = family == kFamilyMorphShell ? buffer(secondStream) : nullptr;
        IDirect3DIndexBuffer9* ib = nullptr;
        d->CreateIndexBuffer(UINT(indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
        void* at = nullptr;
        ib->Lock(0, 0, &at, 0);
        std::memcpy(at, indices.data(), indices.size() * 2);
        ib->Unlock();
        d->SetStreamSource(0, first, 0, stride);
        // Stream 1 is unbound with stride 0 for every family but the morph.
        d->SetStreamSource(1, second, 0, second ? 32 : 0);
        d->SetIndices(ib);
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(sphere.size()), 0, UINT(indices.size() / 3));
        // Streams and indices are unbound before the buffers are released, so the device holds
        // none of them afterwards.
        d->SetStreamSource(0, nullptr, 0, 0);
        d->SetStreamSource(1, nullptr, 0, 0);
        d->SetIndices(nullptr);
        // second is null outside the morph family, hence the check.
        for (IUnknown* b : {static_cast<IUnknown*>(first), static_cast<IUnknown*>(second), static_cast<IUnknown*>(ib)})
            if (b)
                b->Release();
        // Clearing the shader here lets the next slot's fixed pass use the FVF.
        d->SetVertexShader(nullptr);
        const std::vector<uint32_t> got = Capture();

        // drawn counts pixels that the fixed path left non-black; off counts pixels where any of
        // the three channels differs by more than 3.
        int drawn = 0, off = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            drawn += (expected[i] & 0xFFFFFF) != 0;
            for (int shift : {16, 8, 0})
                if (std::abs(int((expected[i] >> shift) & 0xFF) - int((got[i] >> shift) & 0xFF)) > 3) {
                    ++off;
                    break;
                }
        }
        // Out of 12288 pixels, the sphere must cover over 2000, and at most 12288/200 = 61 may
        // differ.
        EXPECT_GT(drawn, 2000) << "slot " << slot;
        EXPECT_LE(off, int(got.size()) / 200) << "slot " << slot << " differs in " << off << " pixels";
    }
    // The one texture serves every slot and is released after the loop.
    texture->Release();
}

// The fog fragment appears only under FLAG_FOG; c26, the first point light's position, appears
// only with the point-light flag; with that flag, c46 is read by lit slots alone; and c19, the
// ambient light, only by lit slots.
TEST(ShaderText, EngineFlagsChooseTheFogAndPointLightFragments)
{
    for (int slot = 0; slot < kShaderSlots; ++slot) {
        const bool lit = slot & 1;
        EXPECT_EQ(ShaderText(slot, 0).find("oFog"), std::string::npos) << slot;
        EXPECT_NE(ShaderText(slot, CRenderDevice::FLAG_FOG).find("oFog"), std::string::npos) << slot;
        EXPECT_EQ(ShaderText(slot, 0).find("c26"), std::string::npos) << slot;
        EXPECT_EQ(ShaderText(slot, CRenderDevice::FLAG_POINT_LIGHTS).find("c46") != std::string::npos, lit) << slot;
        EXPECT_EQ(ShaderText(slot, 0).find("c19") != std::string::npos, lit) << slot;
    }
}

// Draws sort by SortKey ascending, compared unsigned so 0x80000000 comes last, then by SecondKey
// descending within a key; effects sort by Priority, then by Depth descending; decals sort by
// SortValue, then by SecondKey descending.
TEST(DrawLists, SortOrders)
{
    DrawEntry draws[] = {{5, 1, nullptr, nullptr},
                         {2, 1, nullptr, nullptr},
                         {5, 9, nullptr, nullptr},
                         {0x80000000u, 0, nullptr, nullptr},
                         {2, 3, nullptr, nullptr}};
    SortDrawList(draws, 5);
    const unsigned long drawOrder[][2] = {{2, 3}, {2, 1}, {5, 9}, {5, 1}, {0x80000000u, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(draws[i].SortKey, drawOrder[i][0]) << i;
        EXPECT_EQ(draws[i].SecondKey, drawOrder[i][1]) << i;
    }
    EffectEntry effects[] = {{7, 1.0f, nullptr, nullptr}, {7, 4.0f, nullptr, nullptr}, {1, -2.0f, nullptr, nullptr}};
    SortEffectList(effects, 3);
    EXPECT_EQ(effects[0].Priority, 1u);
    EXPECT_EQ(effects[1].Depth, 4.0f);
    EXPECT_EQ(effects[2].Depth, 1.0f);
    DecalEntry decals[] = {{0.5f, 1, nullptr}, {-1.0f, 2, nullptr}, {0.5f, 6, nullptr}};
    SortDecalList(decals, 3);
    EXPECT_EQ(decals[0].SortValue, -1.0f);
    EXPECT_EQ(decals[1].SecondKey, 6u);
    EXPECT_EQ(decals[2].SecondKey, 1u);
}

// Pre and post effects over a known clear colour, for each blend mode; alpha 0 draws nothing
// and a mode past the table keeps the factors set before.
TEST_F(DrawPassTest, LayerEffectsBlendByTheirMode)
{
    // Flag 0 gives shaders without fog or point lights; only the layer's pre-effect matters here.
    ASSERT_EQ(Device.Init(nullptr, 0), 0);
    Device.ConfigureLayers(1);
    RenderLayer* layer = Device.GetLayer(0);
    // The channels of ClearColour 0xC86432 set below: red 200, green 100, blue 50.
    const float cd[3] = {200 / 255.0f, 100 / 255.0f, 50 / 255.0f};
    // The effect colour is given in 0..255 units; alpha 128 makes as about 0.502.
    const CVector4 colour(100, 150, 250, 128);
    const float cs[3] = {100 / 255.0f, 150 / 255.0f, 250 / 255.0f}, as = 128 / 255.0f;
    auto blend = [&](int mode, int i) {
        const float s = cs[i], t = cd[i];
        // Expected result per mode, clamped to 1; for red, mode 0 gives 0.392 * 0.502 + 0.784 *
        // 0.498 = 0.588, so 150, and mode 1 gives 0.197 + 0.784 = 0.981, so 250.
        const float table[6] = {s * as + t * (1 - as), s * as + t,          s * t + t * as,
                                s * (1 - t) + t * as,  s * t + t * (1 - t), s * (1 - t) + t * (1 - s)};
        const float v = table[mode];
        return int(std::lround((v > 1 ? 1 : v) * 255));
    };
    // Mode -1 uses type 0 with alpha 0 and expects the clear colour unchanged; mode 6 is past the
    // table and expects mode 5's result, since the factors from the previous iteration stay set.
    for (int mode = -1; mode < 7; ++mode) {
        layer->Flags = RenderLayer::ENABLED | RenderLayer::CLEAR_COLOUR | RenderLayer::LAST;
        layer->ClearColour = 0xC86432;
        layer->PreEffectType = mode < 0 ? 0 : mode;
        layer->PreEffectColour = mode < 0 ? CVector4(255, 255, 255, 0) : colour;
        Device.BeginFrame();
        Device.BeginLayer(0);
        EXPECT_EQ(Device.EndLayer(), 0);
        Device.EndFrame();
        // The pixel at the centre of the 128 by 96 target, (64, 48).
        const uint32_t pixel = Capture()[48 * 128 + 64];
        for (int i = 0; i < 3; ++i) {
            // Channel 0 is red at bit 16, 1 is green at bit 8 and 2 is blue at bit 0.
            const int got = int(pixel >> (16 - 8 * i)) & 0xFF;
            const int want = mode < 0 ? int(std::lround(cd[i] * 255)) : blend(mode < 6 ? mode : 5, i);
            EXPECT_NEAR(got, want, 2) << "mode " << mode << " channel " << i;
        }
    }
}

// ---- the decal list ----

// A flat square of 32-byte vertices between two corners at z 0, facing +z.
std::vector<ModelVertex> Square(float x0, float y0, float x1, float y1)
{
    // Corner order suits both the four-index strip the meshes use and the cell list {0, 1, 2, 2,
    // 1, 3} the decal pieces use.
    return {
        {x0, y0, 0, 0, 0, 1, 0, 0}, {x1, y0, 0, 0, 0, 1, 1, 0}, {x0, y1, 0, 0, 0, 1, 0, 1}, {x1, y1, 0, 0, 0, 1, 1, 1}};
}

// A light set whose one light gives only ambient light, the same through the shaders (c19)
// and the fixed-function lights.
struct AmbientSet {
    // Device light with ambient only and no diffuse; Registers[0] is the c19 value the shaders
    // read, and Record ties the set to the same light for the fixed path.
    explicit AmbientSet(float level)
    {
        Device.Light.Type = D3DLIGHT_DIRECTIONAL;
        Device.Light.Direction = {0, 0, -1};
        Device.Light.Ambient = {level, level, level, 1};
        Record.pDevice = &Device;
        Set.Clear(false);
        Set.Registers[0] = CVector4(level, level, level, 0);
        Set.Directional[0] = &Record;
        Set.DirectionalCount = 1;
    }
    // Record.pDevice points at this object's own Device member, so a copy of an AmbientSet would
    // still point into the original.
    DeviceLightRecord Device{};
    LightRecord Record{};
    CLightSet Set;
};

// Screen (world -1..1, y down) of a 128 by 96 target: opaque meshes before and after the decal
// marker's key, two decals entered against their order, one of them in two pieces under
// different light sets. Decals land between the meshes, in their own order, blended by their
// mode and lit piece by piece, with and without shaders.
TEST_F(DrawPassTest, DecalListPlaysAtItsMarkerInItsOwnOrder)
{
    // The same frame runs once with shaders and once with the noshaders setting.
    for (const char* config :
         {"width: 128\nheight: 96\nwindowed:\n", "width: 128\nheight: 96\nwindowed:\nnoshaders:\n"}) {
        SCOPED_TRACE(config);
        // The previous device and folder go first, so the new folder's settings take effect at
        // Init.
        Device.Shutdown();
        game.reset();
        game = std::make_unique<ScopedGameFolder>("decal_list", config);
        ResetTransformState();
        ASSERT_EQ(Device.Init(nullptr, 0), 0);
        IDirect3DDevice9* d = Device.GetDevice();
        Device.ConfigureLayers(1);
        // A black clear makes each expected colour come only from the meshes and decals.
        Device.GetLayer(0)->Flags = RenderLayer::ENABLED | RenderLayer::CLEAR_COLOUR | RenderLayer::LAST;
        Device.GetLayer(0)->ClearColour = 0;

        // Every buffer made here is kept so it can be released after the checks.
        std::vector<IUnknown*> made;
        IDirect3DIndexBuffer9* strip = nullptr;
        // Eight bytes hold the four indices of one strip, shared by both meshes.
        d->CreateIndexBuffer(8, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &strip, nullptr);
        void* at = nullptr;
        strip->Lock(0, 0, &at, 0);
        const WORD order[4] = {0, 1, 2, 3};
        std::memcpy(at, order, sizeof order);
        strip->Unlock();
        made.push_back(strip);
        // A full-height square from x0 to x1, drawn with the lit basic slot; black diffuse and
        // ambient leave C(18) as its whole colour, and key orders it against the decal marker.
        auto mesh = [&](unsigned long key, float x0, float x1, const CVector4& colour) {
            const std::vector<ModelVertex> v = Square(x0, -1, x1, 1);
            IDirect3DVertexBuffer9* vb = nullptr;
            d->CreateVertexBuffer(UINT(v.size() * sizeof v[0]), 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
            vb->Lock(0, 0, &at, 0);
            std::memcpy(at, v.data(), v.size() * sizeof v[0]);
            vb->Unlock();
            made.push_back(vb);
            DrawState* s = Device.NewDrawState(key);
            s->Kind = kDrawMesh;
            s->ShaderSlot = (unsigned char)ShaderSlot(kFamilyBasic, true);
            s->FamilyFlags = 1;
            s->C(16) = s->C(17) = CVector4(0, 0, 0, 1);
            s->C(18) = colour;
            s->pVertices = vb;
            s->pIndices = strip;
            s->VertexCount = 4;
            s->IndexCount = 4;
        };
        // Two triangles covering one Square.
        const WORD cell[6] = {0, 1, 2, 2, 1, 3};
        std::vector<std::vector<ModelVertex>> corners;
        // Each piece keeps a pointer to corners.back(), so the vector must never reallocate; three
        // pieces are made, and reserving three keeps those pointers valid.
        corners.reserve(3);
        auto piece = [&](float x0, float y0, float x1, float y1, const CLightSet* set, const DecalPiece* next) {
            corners.push_back(Square(x0, y0, x1, y1));
            return DecalPiece{set, corners.back().data(), cell, 1, 4, next};
        };
        // One entry per decal; value becomes its SortValue, and the colour's alpha feeds both
        // C(18).w and MaterialAlpha.
        auto decal = [&](float value, unsigned long renderFlags, const CVector4& colour, const DecalPiece* pieces) {
            DecalEntry* entry = Device.AllocDecal(1);
            DrawState* s = Device.NewState();
            s->ShaderSlot = (unsigned char)ShaderSlot(kFamilyBasic, false); // playback chooses its own
            s->C(16) = CVector4(0, 0, 0, 1);
            s->C(17) = colour;
            s->C(18) = CVector4(0, 0, 0, colour.w);
            s->MaterialAlpha = colour.w;
            s->RenderFlags = renderFlags;
            s->pDecalPieces = pieces;
            *entry = DecalEntry{value, 0, s};
        };

        // Full ambient, and 128/255 ambient, which halves the light on the lower piece.
        AmbientSet full(1.0f), half(128 / 255.0f);
        Device.BeginFrame();
        Device.BeginLayer(0);
        // Keys 0x40000000 and 0x70000000 fall on either side of where the decal list plays.
        mesh(0x70000000, 0.5f, 1, CVector4(0, 0, 1, 1)); // after the marker: over every decal
        mesh(0x40000000, -1, 1, CVector4(1, 0, 0, 1));   // before it: under them
        const DecalPiece lower = piece(-0.5f, 0, 1, 1, &half.Set, nullptr);
        // upper links to lower, so one decal entry draws both halves under different light sets.
        const DecalPiece upper = piece(-0.5f, -1, 1, 0, &full.Set, &lower);
        // Value 1.0 sorts after the additive decal's 0.0, although it is entered first.
        decal(1.0f, 0, CVector4(0, 1, 0, 0.5f), &upper);
        const DecalPiece added = piece(-1, -1, 0, 0, &full.Set, nullptr);
        decal(0.0f, DRAW_ADDITIVE, CVector4(0, 0, 1, 1), &added);
        EXPECT_EQ(Device.EndLayer(), 0);
        Device.EndFrame();
        // Four draws: the two meshes plus one per decal entry, not one per piece (there are three
        // pieces).
        EXPECT_EQ(Device.GetLastDrawCount(), 4);

        const std::vector<uint32_t> got = Capture();
        struct Case {
            int x, y;
            uint32_t rgb;
            const char* what;
        };
        // Pixel x = (wx + 1) * 64 and y = (wy + 1) * 48; at (48, 24), for example, red plus the
        // additive blue gives FF00FF, then green at alpha 0.5 under full light gives (128, 128,
        // 128); the lower piece at half light adds 128 * 0.5, about 64, of green over half red.
        const Case cases[] = {
            {16, 72, 0xFF0000, "the first mesh alone"},
            {16, 24, 0xFF00FF, "the additive decal over it"},
            {48, 24, 0x808080, "the alpha decal over the additive one: it sorts after"},
            {80, 24, 0x808000, "the alpha decal at half"},
            {80, 72, 0x804000, "its second piece, under half the light"},
            {112, 24, 0x0000FF, "the mesh sorted after the marker"},
            {112, 72, 0x0000FF, "the mesh sorted after the marker"},
        };
        for (const Case& c : cases) {
            const uint32_t pixel = got[size_t(c.y) * 128 + size_t(c.x)];
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(int(pixel >> shift & 0xFF), int(c.rgb >> shift & 0xFF), 3)
                    << c.what << " at " << c.x << "," << c.y << ": " << std::hex << pixel;
        }
        // Released once per configuration, before the device is shut down at the next pass.
        for (IUnknown* u : made)
            u->Release();
    }
}

// ---- the renderer's frame with more draws than its buffers hold ----

// A small square mesh drawn through the draw list with the basic lit shader.
class MeshResource : public CRendResource {
public:
    // The draw state is taken while the translation to the render's position is pushed, and the
    // matrix is popped before the null check so an early return leaves the stack balanced.
    void Render(CRender* render) override
    {
        ++Calls;
        CRenderDevice& device = CRenderer::GetDevice();
        PushMultMatrix(Translation(render->GetPos()->x, render->GetPos()->y, render->GetPos()->z));
        DrawState* state = device.NewDrawState(0x40000000);
        PopMatrix();
        // When no state comes back, the mesh adds nothing in this pass; Calls has already counted
        // the call.
        if (!state)
            return;
        state->Kind = kDrawMesh;
        state->ShaderSlot = (unsigned char)ShaderSlot(Family, false);
        // FamilyFlags 2 is what the outline test sets on the mesh that asks for the shell pass.
        state->FamilyFlags = Outline ? 2 : 0;
        state->C(18) = Colour;
        state->RenderFlags = DRAW_DEPTH_TEST | DRAW_DEPTH_WRITE;
        state->pVertices = Vertices;
        state->pIndices = Indices;
        state->VertexCount = 4;
        state->IndexCount = 4;
    }
    // A 2 by 2 square at z 0 facing +z, in the same 32-byte vertex layout as ModelVertex, drawn as
    // a four-index strip.
    void Build(IDirect3DDevice9* d)
    {
        const float v[4][8] = {
            {-1, -1, 0, 0, 0, 1, 0, 0}, {1, -1, 0, 0, 0, 1, 1, 0}, {-1, 1, 0, 0, 0, 1, 0, 1}, {1, 1, 0, 0, 0, 1, 1, 1}};
        const WORD i[4] = {0, 1, 2, 3};
        void* at = nullptr;
        d->CreateVertexBuffer(sizeof v, 0, 0, D3DPOOL_MANAGED, &Vertices, nullptr);
        Vertices->Lock(0, 0, &at, 0);
        std::memcpy(at, v, sizeof v);
        Vertices->Unlock();
        d->CreateIndexBuffer(sizeof i, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &Indices, nullptr);
        Indices->Lock(0, 0, &at, 0);
        std::memcpy(at, i, sizeof i);
        Indices->Unlock();
    }
    // Valid only after Build; both buffers are null before that.
    void Release()
    {
        Vertices->Release();
        Indices->Release();
    }
    IDirect3DVertexBuffer9* Vertices = nullptr;
    IDirect3DIndexBuffer9* Indices = nullptr;
    int Calls = 0;
    ShaderFamily Family = kFamilyBasic;
    bool Outline = false;
    CVector4 Colour = CVector4(1, 0, 1, 1);
};

// The adapter is configured after the object base class's setup; teardown empties the world before
// shutting the renderer down.
class FrameBufferTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        FakeAdapter::Configure(FakeAdapter::Default());
        ResetTransformState();
    }
    void TearDown() override
    {
        ResetWorld();
        CRenderer::Shutdown();
        ResetTransformState();
        ObjectTest::TearDown();
    }
    // A renderer of one layer cleared to dark blue, its camera looking down on the plane z 0
    // from 120 above (50, 50).
    static CRenderer* Start();
};

// Returns null if creation or Init fails; the one layer clears colour and depth over the whole
// target to (0, 0, 64), which shows as 000040 in shots.
CRenderer* FrameBufferTest::Start()
{
    CRenderer* renderer = CRenderer::Create();
    if (!renderer || renderer->Init(nullptr, 0, 0) != 0)
        return nullptr;
    renderer->ConfigureLayers(1);
    renderer->DefineLayer(0, RenderLayer::CLEAR_COLOUR | RenderLayer::CLEAR_DEPTH | RenderLayer::ENABLED, {0, 0, 1, 1},
                          CVector4(0, 0, 64, 0), 1.0f);
    LoadViewCamera(0, CVector(50, 50, 120), CVector(50, 50, 0), CVector(0, 1, 0), 60.0f * 3.14159265f / 180.0f, 1.0f,
                   500.0f);
    return renderer;
}

// 600 squares on a 30 by 20 grid, 3.5 apart in x and 5 in y; the first frame restarts once and
// renders every mesh again, and the second frame needs no restart.
TEST_F(FrameBufferTest, ALayerWithMoreDrawsThanTheBuffersHoldDrawsThemAll)
{
    ScopedGameFolder game("frame_buffers");
    CRenderer* renderer = Start();
    ASSERT_NE(renderer, nullptr);
    CRenderDevice& device = CRenderer::GetDevice();

    MeshResource mesh;
    mesh.Build(device.GetDevice());
    const int kRenders = 600;
    std::vector<CVector> places;
    for (int i = 0; i < kRenders; ++i)
        places.push_back(CVector(float(i % 30) * 3.5f, float(i / 30) * 5.0f, 0));
    std::vector<CRender> renders(kRenders);
    for (int i = 0; i < kRenders; ++i) {
        renders[size_t(i)].Attach(&places[size_t(i)], nullptr, nullptr, nullptr);
        renders[size_t(i)].Attach(&mesh, 0);
        // Never culled, so every render reaches Render regardless of the view.
        renders[size_t(i)].SetFlags(CRender::FLAG_NEVER_CULLED, CRender::FLAG_NEVER_CULLED);
        renders[size_t(i)].Link();
    }
    const int restarts = device.GetRestartCount();
    const int shot = device.GetScreenshotCount();
    // The request covers just the next Process; it is turned off right after.
    device.SetScreenshotRequest(1);
    renderer->Process();
    device.SetScreenshotRequest(0);
    EXPECT_EQ(device.GetRestartCount(), restarts + 1);
    EXPECT_EQ(mesh.Calls, 2 * kRenders); // the whole frame again after the restart
    EXPECT_EQ(device.GetLastDrawCount(), kRenders);
    renderer->Process();
    EXPECT_EQ(device.GetRestartCount(), restarts + 1);
    EXPECT_EQ(mesh.Calls, 3 * kRenders);
    EXPECT_EQ(device.GetLastDrawCount(), kRenders);

    // A mesh's centre is drawn where World2Screen puts it; the clear colour shows between.
    float invW;
    // places[31] is column 1 of row 1, (3.5, 5, 0); the default settings give a 640 by 480 shot,
    // in which its centre must be the default magenta and the corner must show the clear colour.
    const CVector at = World2Screen(0, places[31], invW);
    char points[64];
    std::snprintf(points, sizeof points, "%d,%d 2,2", int(at.x), int(at.y));
    EXPECT_EQ(ReadShotPixels(game.Shot(shot), points),
              "640 480\n" + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)) + "=FF00FF\n2,2=000040\n");
    for (CRender& r : renders)
        r.Unlink();
    mesh.Release();
}

// The first frame's draws test and write depth as their flags say, although the device started
// with depth off: the nearer of two overlapping meshes shows whichever is drawn first.
TEST_F(FrameBufferTest, DepthDecidesBetweenOverlappingMeshesFromTheFirstFrame)
{
    // The camera is at z 120, so the green mesh at z 20 is nearer than the default-coloured one at
    // z 0; both draw orders must show green, and each pass has its own folder and renderer.
    for (bool nearFirst : {true, false}) {
        ScopedGameFolder game("depth_first_frame");
        CRenderer* renderer = Start();
        ASSERT_NE(renderer, nullptr);
        CRenderDevice& device = CRenderer::GetDevice();
        MeshResource nearMesh, farMesh;
        nearMesh.Build(device.GetDevice());
        farMesh.Build(device.GetDevice());
        nearMesh.Colour = CVector4(0, 1, 0, 1);
        CVector places[2] = {CVector(50, 50, 20), CVector(50, 50, 0)};
        MeshResource* meshes[2] = {&nearMesh, &farMesh};
        CRender renders[2];
        for (int i = 0; i < 2; ++i) {
            // Swaps which mesh is attached first when nearFirst is false.
            const int which = nearFirst ? i : 1 - i;
            renders[i].Attach(&places[which], nullptr, nullptr, nullptr);
            renders[i].Attach(meshes[which], 0);
            renders[i].SetFlags(CRender::FLAG_NEVER_CULLED, CRender::FLAG_NEVER_CULLED);
            renders[i].Link();
        }
        const int shot = device.GetScreenshotCount();
        device.SetScreenshotRequest(1);
        renderer->Process();
        device.SetScreenshotRequest(0);
        EXPECT_EQ(ReadShotPixels(game.Shot(shot), "320,240"), "640 480\n320,240=00FF00\n")
            << "near first " << nearFirst;
        for (CRender& r : renders)
            r.Unlink();
        nearMesh.Release();
        farMesh.Release();
        ResetWorld();
        CRenderer::Shutdown();
    }
}

// The renderer's outline switch starts as the settings say and reaches the device at the next
// frame: each mesh that asks for an outline is drawn a second time while it is on.
TEST_F(FrameBufferTest, TheOutlineSwitchAddsTheShellPass)
{
    // The outlines setting decides whether the shell pass starts on; each pass builds a fresh
    // renderer and tears it down.
    for (bool configured : {false, true}) {
        ScopedGameFolder game("outline_switch", configured ? "width: 640\nheight: 480\nwindowed:\noutlines:\n"
                                                           : "width: 640\nheight: 480\nwindowed:\n");
        CRenderer* renderer = Start();
        ASSERT_NE(renderer, nullptr);
        IDirect3DDevice9* d = CRenderer::GetDevice().GetDevice();
        MeshResource outlined, plain;
        outlined.Build(d);
        plain.Build(d);
        outlined.Family = kFamilyShell;
        outlined.Outline = true;
        CVector places[2] = {CVector(40, 50, 0), CVector(60, 50, 0)};
        CRender renders[2];
        MeshResource* meshes[2] = {&outlined, &plain};
        for (int i = 0; i < 2; ++i) {
            renders[i].Attach(&places[i], nullptr, nullptr, nullptr);
            renders[i].Attach(meshes[i], 0);
            renders[i].SetFlags(CRender::FLAG_NEVER_CULLED, CRender::FLAG_NEVER_CULLED);
            renders[i].Link();
        }
        // The number of device draw calls issued during one Process.
        auto frameDraws = [&] {
            const unsigned before = FakeAdapter::DrawCount(d);
            renderer->Process();
            return FakeAdapter::DrawCount(d) - before;
        };
        // Two meshes make two draws, plus one more for the outlined mesh while the switch is on;
        // the toggle reverses that at the next frame.
        EXPECT_EQ(frameDraws(), configured ? 3u : 2u) << "configured " << configured;
        renderer->ToggleRenderOutlines();
        EXPECT_EQ(frameDraws(), configured ? 2u : 3u) << "configured " << configured;
        for (CRender& r : renders)
            r.Unlink();
        outlined.Release();
        plain.Release();
        ResetWorld();
        CRenderer::Shutdown();
    }
}

// The camera object drives the view: a key frame recorded at one eye and played back after the
// camera moved elsewhere draws the mesh where World2Screen puts it for the recorded eye.
TEST_F(FrameBufferTest, ACameraKeyFramePlayedBackDrawsWhereWorld2ScreenSays)
{
    ScopedGameFolder game("camera_key");
    CRenderer* renderer = CRenderer::Create();
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->Init(nullptr, 0, 0), 0);
    CRenderDevice& device = CRenderer::GetDevice();
    renderer->ConfigureLayers(1);
    renderer->DefineLayer(0, RenderLayer::CLEAR_COLOUR | RenderLayer::CLEAR_DEPTH | RenderLayer::ENABLED, {0, 0, 1, 1},
                          CVector4(0, 0, 64, 0), 1.0f);
    CMatrix projection;
    // Negating column 1 of every row flips the sign of projected y.
    projection.Perspective(60.0f * 3.14159265f / 180.0f, 640.0f / 480.0f, 1.0f, 500.0f);
    for (int row = 0; row < 4; ++row)
        projection.m[4 * row + 1] = -projection.m[4 * row + 1];
    LoadProjection(0, projection);

    // Create must leave the new camera in pThe.
    GmvCamera* camera = GmvCamera::Create();
    ASSERT_EQ(GmvCamera::pThe, camera);
    const CVector recordedEye(12, -20, 25), recordedFocus(4, 6, 0);
    camera->SetFocus(recordedFocus);
    camera->SetEye(recordedEye);
    // One key frame is recorded at the given eye and focus; the camera is then moved elsewhere so
    // that only playback can bring it back.
    ClearCameraKeyframes();
    AddCameraKeyframe();
    camera->SetEye(CVector(-40, 30, 60));
    camera->SetFocus(CVector(-40, 31, 0));

    MeshResource mesh;
    mesh.Build(device.GetDevice());
    const CVector place(6, 2, 0);
    CRender render;
    render.Attach(&place, nullptr, nullptr, nullptr);
    render.Attach(&mesh, 0);
    render.SetFlags(CRender::FLAG_NEVER_CULLED, CRender::FLAG_NEVER_CULLED);
    render.Link();

    // Playback is on for exactly one Process; afterwards the camera must sit at the recorded eye
    // and focus.
    ToggleCameraPlayback();
    const int shot = device.GetScreenshotCount();
    device.SetScreenshotRequest(1);
    renderer->Process();
    device.SetScreenshotRequest(0);
    ToggleCameraPlayback();
    EXPECT_EQ(camera->GetPos(), recordedEye);
    EXPECT_EQ(camera->GetFocus(), recordedFocus);

    float invW;
    const CVector at = World2Screen(0, place, invW);
    // The recorded focus must project to the centre of the 640 by 480 target, showing that the
    // frame used the recorded view.
    const CVector centre = World2Screen(0, recordedFocus, invW);
    EXPECT_NEAR(centre.x, 320.0f, 0.01f);
    EXPECT_NEAR(centre.y, 240.0f, 0.01f);
    char points[64];
    std::snprintf(points, sizeof points, "%d,%d 2,2", int(at.x), int(at.y));
    EXPECT_EQ(ReadShotPixels(game.Shot(shot), points),
              "640 480\n" + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)) + "=FF00FF\n2,2=000040\n");
    // Unlinked before the mesh's buffers are released; the key frames are cleared so none remain.
    render.Unlink();
    mesh.Release();
    ClearCameraKeyframes();
}

} // namespace
