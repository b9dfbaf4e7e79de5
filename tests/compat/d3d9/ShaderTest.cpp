// The vs_1_1 assembler's acceptance and its rejections, and assembled programs drawing the
// same pixels as the fixed-function path.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <d3dx9.h>

#include "D3D9TestSupport.h"
#include "Sphere.h"
#include "ShaderTokens.h"
#include "DeviceState.h"
#include "VertexProcessor.h"
#include "VertexShader.h"

namespace d3d9test {
namespace {

// Holds what one assembly produced: the HRESULT, the error text, which stays empty when no error
// buffer came back, and the token stream, which stays empty when no code buffer came back.
struct Assembly {
    HRESULT result;
    std::string errors;
    std::vector<DWORD> tokens;
};

// Assembles text with its explicit length and no defines, include handler or flags. It copies both
// output buffers and releases them, so the caller owns no D3DX object afterwards and tests can
// check the result, the messages and the tokens separately.
Assembly Assemble(const std::string& text)
{
    Assembly out;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    out.result = D3DXAssembleShader(text.c_str(), UINT(text.size()), nullptr, nullptr, 0, &code, &errors);
    if (errors) {
        // The error buffer is read as a NUL-terminated string. The copy is taken before Release,
        // because the pointer is only valid while the buffer lives.
        out.errors = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    if (code) {
        const DWORD* p = static_cast<const DWORD*>(code->GetBufferPointer());
        // GetBufferSize counts bytes and tokens are DWORDs, so the count is divided by 4. A
        // 40-byte buffer, for example, yields 10 tokens.
        out.tokens.assign(p, p + code->GetBufferSize() / 4);
        code->Release();
    }
    return out;
}

// This is the smallest useful program: it transforms the position by the four constant rows c0 to
// c3 and passes the colour through. The draw test loads a transposed world-view-projection matrix
// into those rows, so the two paths can be compared pixel for pixel.
const char* kTransform = "vs.1.1\n"
                         "dcl_position v0\n"
                         "dcl_color v1\n"
                         "m4x4 oPos, v0, c0   ; world-view-projection in c0-c3\n"
                         "mov oD0, v1\n";

TEST(ShaderAssembler, AssemblesAProgramIntoVersionInstructionsAndEnd)
{
    Assembly a = Assemble(kTransform);
    ASSERT_EQ(a.result, D3D_OK) << a.errors;
    // At least three tokens are needed (version, one instruction, end) so that front and back are
    // distinct tokens before they are checked.
    ASSERT_GE(a.tokens.size(), 3u);
    EXPECT_EQ(a.tokens.front(), D3DVS_VERSION(1, 1));
    // The last token must be the end token 0x0000FFFF, whatever the instructions were.
    EXPECT_EQ(a.tokens.back(), 0x0000FFFFu);
    EXPECT_TRUE(a.errors.empty());
}

TEST(ShaderAssembler, AcceptsTheSyntaxOfTheRendererFragments)
{
    // This program mixes both version spellings' neighbours (vs_1_1 here, vs.1.1 elsewhere), line
    // and block comments, indexed declarations, write masks, replicate and reordering swizzles and
    // source negation. It obeys every limit the rejection cases below enforce, so it must
    // assemble.
    Assembly a =
        Assemble("vs_1_1\n"
                 "// header\n"
                 "dcl_position0 v0\n dcl_normal v1\n dcl_texcoord0 v2\n dcl_position1 v3\n dcl_normal1 v4\n"
                 "/* morph */ mov r0, v3\n"
                 "sub r0, r0, v0\n"
                 "mad r0, r0, c1.y, v0\n"
                 "dp4 oPos.x, r0, c12\n dp4 oPos.y, r0, c13\n dp4 oPos.z, r0, c14\n dp4 oPos.w, r0, c15\n"
                 "dp3 r1.x, v1, c4\n dp3 r1.y, v1, c5\n dp3 r1.z, v1, c6\n"
                 "dp3 r1.w, r1, r1\n rsq r1.w, r1.w\n mul r1.xyz, r1, r1.w\n"
                 "dp3 r2.x, r1, c20\n max r2.x, r2.x, c0.x\n"
                 "mul r9, r2.x, c21\n add oD0, r9, c19\n"
                 "dp3 r3.x, r0, c8\n mul oFog, r3.x, c1.x\n"
                 "add oT0.xy, v2, c1.zw\n"
                 "mov oT1, -v2.yxzw\n"
                 "rcp r4.x, r1.w\n dst r5, r4.xxxx, r4.xxxx\n min r6, r5, c0.w\n slt r7, r6, c0\n sge r8, r6, c0\n");
    EXPECT_EQ(a.result, D3D_OK) << a.errors;
}

TEST(ShaderAssembler, RejectsWhatAVs11TargetRejects)
{
    // The shared head declares only v0 and v1. That is why reading v5 must fail as undeclared,
    // while v0 and v1 are legal sources in every case.
    const std::string head = "vs.1.1\ndcl_position v0\ndcl_normal v1\n";
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"two input registers", head + "sub r0, v1, v0\nmov oPos, r0\n", "input read port"},
        {"two constant registers", head + "mad r0, v0, c1, c2\nmov oPos, r0\n", "constant read port"},
        {"undeclared input", head + "mov oPos, v5\n", "v5 is read but not declared"},
        {"temporary past r11", head + "mov r12, v0\nmov oPos, v0\n", "out of range"},
        {"constant past c95", head + "mov oPos, c96\n", "out of range"},
        {"read before write", head + "add r0, r1, v0\nmov oPos, r0\n", "r1.x is read before it is written"},
        {"partly written", head + "mov r0.xy, v0\nmov oPos, r0\n", "r0.z is read before it is written"},
        {"writes an input", head + "mov v0, c0\nmov oPos, v0\n", "read-only"},
        {"reads an output", head + "mov oPos, v0\nmov r0, oPos\n", "write-only"},
        {"vector fog", head + "mov oPos, v0\nmov oFog.xy, v0\n", "scalar output"},
        {"unknown instruction", head + "frob r0, v0\nmov oPos, v0\n", "unknown instruction 'frob'"},
        {"operand count", head + "add r0, v0\nmov oPos, v0\n", "takes 3 operands"},
        {"version", "vs.2.0\nmov oPos, c0\n", "unsupported shader version"},
        {"no version", "mov oPos, c0\n", "version"},
        {"no position", head + "mov oD0, v0\n", "oPos is not written"},
        {"matrix onto its source", head + "mov r0, v0\nm4x4 r0, r0, c0\nmov oPos, r0\n",
         "cannot write a register it reads"},
        {"relative addressing", head + "mov oPos, c[a0.x + 1]\n", "relative addressing"},
        {"scalar with a vector swizzle", head + "rcp r0, v0.xy\nmov oPos, v0\n", "one source component"},
    };
    // Each case is a separate assembly. A failing one is reported by name and the loop carries on,
    // so one run shows every rule that breaks.
    for (const Case& c : cases) {
        Assembly a = Assemble(c.text);
        EXPECT_EQ(a.result, D3DXERR_INVALIDDATA) << c.name;
        // Only a substring of the message is required, so the wording around it, such as the line
        // prefix, may change without breaking these cases.
        EXPECT_NE(a.errors.find(c.message), std::string::npos) << c.name << ": " << a.errors;
        // A rejected program must produce no code buffer at all, which Assemble turns into an
        // empty token vector.
        EXPECT_TRUE(a.tokens.empty()) << c.name;
    }
}

TEST(ShaderAssembler, ErrorTextNamesTheLine)
{
    Assembly a = Assemble("vs.1.1\ndcl_position v0\n\nmov oPos, v0\nmul r0, v0, r9\n");
    EXPECT_NE(a.errors.find("(5): error: r9.x is read before it is written"), std::string::npos) << a.errors;
}

// 128 instruction slots is the vs_1_1 limit; matrix macros count one slot per row.
TEST(ShaderAssembler, CountsInstructionSlotsAgainstTheLimit)
{
    // Builds a program of m4x4 macros followed by movs. The dcl lines add no slots, since 32
    // matrices (32 × 4 = 128) already fill the limit exactly and still pass.
    auto program = [](int matrices, int moves) {
        std::string text = "vs.1.1\ndcl_position v0\n";
        for (int i = 0; i < matrices; ++i)
            text += "m4x4 oPos, v0, c0\n";
        for (int i = 0; i < moves; ++i)
            text += "mov oD0, v0\n";
        return text;
    };
    EXPECT_EQ(Assemble(program(32, 0)).result, D3D_OK);
    // Here 31 × 4 + 4 = 128 slots, which is exactly the limit and must pass, while one more mov
    // below makes 129.
    EXPECT_EQ(Assemble(program(31, 4)).result, D3D_OK);
    Assembly over = Assemble(program(31, 5));
    EXPECT_EQ(over.result, D3DXERR_INVALIDDATA);
    // The message must state the slot count reached, 129, not only that the limit was passed.
    EXPECT_NE(over.errors.find("129 instruction slots"), std::string::npos) << over.errors;
}

// Adds shader helpers on top of DeviceTest's device_ and its Capture. Every test here draws once
// through fixed function and once through a program, then compares the captured screens.
class ShaderDrawTest : public DeviceTest {
protected:
    // Failures are recorded with EXPECT rather than ASSERT, so the test goes on to report later
    // checks. The caller owns the returned shader and must Release it.
    IDirect3DVertexShader9* Shader(const std::string& text)
    {
        Assembly a = Assemble(text);
        EXPECT_EQ(a.result, D3D_OK) << a.errors;
        IDirect3DVertexShader9* shader = nullptr;
        EXPECT_EQ(device_->CreateVertexShader(a.tokens.data(), &shader), D3D_OK);
        return shader;
    }
    // Draws every sphere triangle from user memory with 16-bit indices and the NormalVertex
    // stride. Because ASSERT in a void helper returns only from the helper, a failed draw still
    // lets the calling test continue to its own checks.
    void DrawSphere(const Sphere& sphere)
    {
        ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(sphere.vertices.size()),
                                                  sphere.Triangles(), sphere.indices.data(), D3DFMT_INDEX16,
                                                  sphere.vertices.data(), sizeof(NormalVertex)),
                  D3D_OK);
    }
    // Sets one fixed set of world, view and projection matrices on the device and also hands them
    // back. Shader tests build their constants from the very same values, so both paths transform
    // identically.
    void Matrices(D3DMATRIX& world, D3DMATRIX& view, D3DMATRIX& projection)
    {
        world = Multiply(RotationY(0.6f), Translation(0.2f, -0.1f, 0.0f));
        view = Translation(0.0f, 0.0f, 3.0f);
        projection = Perspective(1.0f, 1.0f, 0.5f, 20.0f);
        device_->SetTransform(D3DTS_WORLD, &world);
        device_->SetTransform(D3DTS_VIEW, &view);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
    }
};

// The same coloured mesh through the fixed-function transform and through m4x4: identical
// pixels, since both compute the same sums in the same order.
TEST_F(ShaderDrawTest, TransformProgramMatchesFixedFunctionExactly)
{
    // The layout matches D3DFVF_XYZ | D3DFVF_DIFFUSE: three floats then one packed colour, 16
    // bytes per vertex.
    struct ColouredVertex {
        float x, y, z;
        D3DCOLOR colour;
    };
    Sphere sphere(24, 12);
    std::vector<ColouredVertex> mesh;
    for (size_t i = 0; i < sphere.vertices.size(); ++i) {
        const NormalVertex& v = sphere.vertices[i];
        // The colour components are the index times a prime, masked to 0 to 255. For i = 3 that
        // gives red 111, green 273 & 255 = 17 and blue 39, so neighbouring vertices differ and
        // interpolation is exercised.
        mesh.push_back({v.x, v.y, v.z, D3DCOLOR_XRGB(int(i * 37) & 255, int(i * 91) & 255, int(i * 13) & 255)});
    }
    D3DMATRIX world, view, projection;
    Matrices(world, view, projection);
    // With lighting off, fixed function passes the vertex colour through just as mov oD0, v1 does.
    // Culling off makes the sphere's winding irrelevant.
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // Each draw clears colour to opaque black and depth to 1, so both captures start from the same
    // buffer contents.
    auto draw = [&] {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(mesh.size()), sphere.Triangles(),
                                                  sphere.indices.data(), D3DFMT_INDEX16, mesh.data(),
                                                  sizeof(ColouredVertex)),
                  D3D_OK);
    };
    draw();
    Screen fixed = Capture();

    IDirect3DVertexShader9* shader = Shader(kTransform);
    // m4x4 takes dot products of v0 with rows c0 to c3, while the matrices here are applied to row
    // vectors. Their product is therefore transposed so that its columns land in the constant
    // rows, and the 16 floats from _11 onward go in as four registers.
    D3DMATRIX constants = Transpose(Multiply(Multiply(world, view), projection));
    device_->SetVertexShaderConstantF(0, &constants._11, 4);
    device_->SetVertexShader(shader);
    draw();
    Screen programmed = Capture();
    // The shader is unbound before Release, so the device does not keep a released shader for
    // later tests.
    device_->SetVertexShader(nullptr);
    shader->Release();

    // Counts pixels whose RGB is not black, ignoring alpha, so two blank screens cannot pass as
    // equal.
    int lit = 0;
    for (size_t i = 0; i < fixed.argb.size(); ++i) {
        ASSERT_EQ(programmed.argb[i], fixed.argb[i]) << "pixel " << i % kWidth << "," << i / kWidth;
        lit += (fixed.argb[i] & 0xFFFFFF) != 0;
    }
    EXPECT_GT(lit, 500);
}

// A directional light computed by a program as the renderer's lit shaders do (normal by the
// world rows, N·L floored at 0) against the fixed-function light: within rounding.
TEST_F(ShaderDrawTest, LightingProgramMatchesFixedFunctionLight)
{
    Sphere sphere(32, 16);
    D3DMATRIX world, view, projection;
    Matrices(world, view, projection);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The material is zero-initialised, so ambient, specular and emissive are zero and only the
    // diffuse term has to be matched by the program.
    D3DMATERIAL9 material{};
    material.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    device_->SetMaterial(&material);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    DrawSphere(sphere);
    Screen fixed = Capture();

    // The program transforms by c12 to c15 and turns the normal by the world's 3×3 rows in c4 to
    // c6. It normalises with dp3/rsq/mul, takes N·L against c20, floors it at c0.x and scales by
    // the light colour c21 and the material diffuse c16.
    IDirect3DVertexShader9* shader = Shader("vs.1.1\n"
                                            "dcl_position v0\n"
                                            "dcl_normal v1\n"
                                            "m4x4 oPos, v0, c12\n"
                                            "dp3 r0.x, v1, c4\n"
                                            "dp3 r0.y, v1, c5\n"
                                            "dp3 r0.z, v1, c6\n"
                                            "dp3 r0.w, r0, r0\n"
                                            "rsq r0.w, r0.w\n"
                                            "mul r0.xyz, r0, r0.w\n"
                                            "dp3 r1.x, r0, c20\n"
                                            "max r1.x, r1.x, c0.x\n"
                                            "mul r2, r1.x, c21\n"
                                            "mul oD0, r2, c16\n");
    D3DMATRIX wvp = Transpose(Multiply(Multiply(world, view), projection));
    // Transposing the world puts its columns in c4 to c6, so each dp3 with the normal gives one
    // component of normal times world. Only three rows are loaded because a normal takes no
    // translation.
    D3DMATRIX worldRows = Transpose(world);
    // The program reads only zero's x, as the floor 0 for max. toLight is the negated light
    // Direction, because N·L is taken toward the light while the light's direction points away
    // from it.
    const float zero[4] = {0, 0, 0.25f, 1}, toLight[4] = {0, 0, -1, 0}, colour[4] = {1, 1, 1, 0},
                diffuse[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    device_->SetVertexShaderConstantF(0, zero, 1);
    device_->SetVertexShaderConstantF(4, &worldRows._11, 3);
    device_->SetVertexShaderConstantF(12, &wvp._11, 4);
    device_->SetVertexShaderConstantF(16, diffuse, 1);
    device_->SetVertexShaderConstantF(20, toLight, 1);
    device_->SetVertexShaderConstantF(21, colour, 1);
    device_->SetVertexShader(shader);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    DrawSphere(sphere);
    Screen programmed = Capture();
    shader->Release();

    int compared = 0;
    for (size_t i = 0; i < fixed.argb.size(); ++i) {
        // Red, green and blue are each compared within 1, since the two paths may round the lit
        // colour differently. Alpha is not compared.
        for (int shift : {16, 8, 0}) {
            int a = int((fixed.argb[i] >> shift) & 0xFF), b = int((programmed.argb[i] >> shift) & 0xFF);
            ASSERT_NEAR(a, b, 1) << "pixel " << i % kWidth << "," << i / kWidth;
        }
        // Only pixels with some red are counted lit. More than 300 of them are required so a black
        // result on both sides cannot pass.
        compared += (fixed.argb[i] & 0xFF0000) != 0;
    }
    EXPECT_GT(compared, 300);
}

TEST_F(ShaderDrawTest, FogDistanceFromTheProgramDrivesTableFog)
{
    // The position is taken as already transformed, the colour is white from c0, and the fog
    // distance is the vertex z times c1.x, which is 10.
    IDirect3DVertexShader9* shader = Shader("vs.1.1\n"
                                            "dcl_position v0\n"
                                            "mov oPos, v0\n"
                                            "mov oD0, c0\n"
                                            "mul oFog, v0.z, c1.x\n");
    const float white[4] = {1, 1, 1, 1}, scale[4] = {10, 0, 0, 0};
    device_->SetVertexShaderConstantF(0, white, 1);
    device_->SetVertexShaderConstantF(1, scale, 1);
    device_->SetVertexShader(shader);
    device_->SetFVF(D3DFVF_XYZ);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    // Linear fog uses factor (end − distance) / (end − start), here (10 − d) / 10. A distance of
    // 2.5 keeps 0.75 of white and 7.5 keeps 0.25; since the fog colour is black, red comes out as
    // 255 times that factor.
    device_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    // Render states are DWORDs, so float fog bounds are passed as their bit patterns.
    device_->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f));
    device_->SetRenderState(D3DRS_FOGEND, FloatBits(10.0f));
    device_->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
    // Fog distance 10 * z: 2.5 on the left half, 7.5 on the right.
    float quads[2][4][3] = {{{-1, 1, 0.25f}, {0, 1, 0.25f}, {-1, -1, 0.25f}, {0, -1, 0.25f}},
                            {{0, 1, 0.75f}, {1, 1, 0.75f}, {0, -1, 0.75f}, {1, -1, 0.75f}}};
    // Each quad is a two-triangle strip with a 12-byte stride, three floats per vertex.
    for (auto& quad : quads)
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12);
    Screen screen = Capture();
    // The point at x 10 must lie in the nearer left quad, the point at x 50 in the farther right
    // one.
    EXPECT_NEAR(Red(screen.At(10, 30)), 255 * 0.75f, 1.0f);
    EXPECT_NEAR(Red(screen.At(50, 30)), 255 * 0.25f, 1.0f);
    device_->SetVertexShader(nullptr);
    shader->Release();
}

TEST_F(ShaderDrawTest, CreateVertexShaderRefusesMalformedTokens)
{
    IDirect3DVertexShader9* shader = nullptr;
    // The version token alone must make creation fail, even with a well-formed end token after it.
    const DWORD wrongVersion[] = {D3DVS_VERSION(2, 0), 0x0000FFFF};
    const DWORD badRegister[] = {D3DVS_VERSION(1, 1), 1, 0x900F0000 /* write v0 */, 0x90E40000, 0x0000FFFF};
    EXPECT_EQ(device_->CreateVertexShader(wrongVersion, &shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateVertexShader(badRegister, &shader), D3DERR_INVALIDCALL);
    // After both refusals the output pointer must still be null.
    EXPECT_EQ(shader, nullptr);
}

// Four vertices shaded together must each get the bits of their own run, through every
// operation, swizzle, negation and write mask, and for the values where packed and scalar
// arithmetic part most easily: signed zeros (max), NaN (min, max, comparisons), infinities.
TEST(VertexShaderLanes, FourAtOnceGiveEachVertexItsOwnBits)
{
    // The program covers every vs_1_1 operation, source negation, swizzles and partial write
    // masks. Its results land in every output register, so each one is checked.
    Assembly a = Assemble("vs.1.1\ndcl_position v0\ndcl_normal v1\ndcl_color v2\ndcl_texcoord0 v3\n"
                          "m4x4 oPos, v0, c0\nmov r7, v1\n"
                          "mad r0, r7.yzxw, -c4, v2\nmul r1.xz, r0, v3.w\nadd r2, -r1.x, v0\nsub r3.yw, v3, r0\n"
                          "min r4, v0, -r7\nmax r5, r7, v0.wzyx\nslt r6, v0, r7\nsge r4.yw, r7, v0\n"
                          "dp3 r8.xw, v1, c5\ndp4 r8.yz, r7, -v0\nrcp r9.x, v2.y\nrsq r9.y, v1.z\n"
                          "exp r9.zw, v3.x\nlog r10.x, v0.w\nexpp r11, v3.y\nlogp r3.xz, v1.x\n"
                          "lit r10.yw, v3\ndst r11.yz, v0, r7\nfrc r6.xy, v3\n"
                          "mov oD0, r5\nmov oD1, r8\nmov oT0, r9\nmov oT1.xy, r10\nmov oFog, r11.y\n"
                          "m3x3 r1.xyz, r5, c6\nmov oT2.xyz, r1\nmov oT3, r2\nmov oT4, r3\nmov oT5, r4\n"
                          "mov oT6, r6\nmov oT7, r0\n");
    ASSERT_EQ(a.result, D3D_OK) << a.errors;
    // The shader is created from tokens with a null device, so the device's creation checks are
    // not involved here.
    d3d9sw::VertexShader* shader = d3d9sw::VertexShader::Create(nullptr, a.tokens.data());
    ASSERT_NE(shader, nullptr);
    namespace reg = d3d9sw::reg;
    // The constants cycle through multiples of 0.375 from −2.25 to 2.25: i = 0 gives −2.25 and i =
    // 6 gives 0.
    std::vector<float> constants(size_t(reg::kConstCount) * 4);
    for (size_t i = 0; i < constants.size(); ++i)
        constants[i] = float(int(i % 13) - 6) * 0.375f;
    const float inf = INFINITY, nan = NAN;
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.25f, -7.5f, inf, -inf, nan, 1e-40f, -2e30f, 128.0f};
    unsigned seed = 7;
    // This is a linear congruential generator with a fixed seed, so every run draws the same
    // inputs. The low 8 bits are dropped.
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    // Each value uses two draws. When the first draw is not a multiple of 3 (two thirds of the
    // time), it returns a multiple of 1/64 in [−15.625, 15.625]; otherwise it returns one of the
    // 13 specials.
    auto value = [&] { return next() % 3 ? float(int(next() % 2001) - 1000) / 64.0f : specials[next() % 13]; };
    for (int round = 0; round < 200; ++round) {
        // The four-lane file is laid out as register, then component, then lane, which is 16
        // floats per register. lanes[r][k][lane] is one lane's component.
        std::vector<float> file4(size_t(reg::kFileSize) * 16);
        auto lanes = reinterpret_cast<float(*)[4][4]>(file4.data());
        std::vector<float> files[4];
        for (int lane = 0; lane < 4; ++lane) {
            // Each lane gets its own one-vertex file. It is filled with defaults below
            // reg::kConsts and then the constants, random values go into the four declared inputs,
            // and the whole file is copied into that lane's column.
            files[lane].assign(size_t(reg::kFileSize) * 4, 0.0f);
            auto file = reinterpret_cast<float(*)[4]>(files[lane].data());
            for (int r = 0; r < reg::kConsts; ++r)
                d3d9sw::VertexShader::Default(r, file[r]);
            shader->LoadConstants(file, reinterpret_cast<const float(*)[4]>(constants.data()));
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    file[reg::kInputs + r][k] = value();
            for (int r = 0; r < reg::kFileSize; ++r)
                for (int k = 0; k < 4; ++k)
                    lanes[r][k][lane] = file[r][k];
        }
        // One Run4 shades all four lanes. Each lane's file is then run alone, and the two results
        // must agree in every register below reg::kConsts.
        shader->Run4(lanes);
        for (int lane = 0; lane < 4; ++lane) {
            auto file = reinterpret_cast<float(*)[4]>(files[lane].data());
            shader->Run(file);
            // Any NaN matches any NaN: which of two NaN operands an operation passes on follows
            // the compiler's operand order, in the one-vertex path as much as in this one.
            for (int r = 0; r < reg::kConsts; ++r)
                for (int k = 0; k < 4; ++k)
                    ASSERT_TRUE((std::isnan(file[r][k]) && std::isnan(lanes[r][k][lane])) ||
                                std::memcmp(&file[r][k], &lanes[r][k][lane], 4) == 0)
                        << "round " << round << " lane " << lane << " register " << r << "."
                        << "xyzw"[k] << ": " << file[r][k] << " alone, " << lanes[r][k][lane] << " four at once";
        }
    }
    shader->Release();
}

// rcp and rsq of a zero give the largest finite float, so a vector normalised by its rsq
// length, and that length (the squared length times its rsq), come out zero for a zero vector
// where an infinity would make them NaN; other values keep their reciprocals, 1 staying 1.
// One vertex at a time and four at once alike.
TEST(VertexShaderValues, ReciprocalsOfZeroAreTheLargestFloatSoAZeroVectorNormalisesToZero)
{
    Assembly a = Assemble("vs.1.1\ndcl_position v0\nmov oPos, v0\n"
                          "dp3 r0.w, v0, v0\nrsq r1.x, r0.w\nmul oT0.xyz, v0, r1.x\nmul oT0.w, r0.w, r1.x\n"
                          "rcp oT1, r0.w\nrsq oT2, r0.w\n");
    ASSERT_EQ(a.result, D3D_OK) << a.errors;
    d3d9sw::VertexShader* shader = d3d9sw::VertexShader::Create(nullptr, a.tokens.data());
    ASSERT_NE(shader, nullptr);
    namespace reg = d3d9sw::reg;
    struct Case {
        float in[3];
        float unit[4]; // the normalised vector and the length
        float rcp, rsq;
    };
    // For (0, 3, 4) the squared length is 25 and its rsq is 0.2. The vector normalises to (0, 0.6,
    // 0.8), the length is 25 × 0.2 = 5 and the rcp is 1/25 = 0.04. Both zero vectors, signed zeros
    // included, must give zero and FLT_MAX.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, FLT_MAX, FLT_MAX},
        {{-0.0f, 0.0f, -0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, FLT_MAX, FLT_MAX},
        {{0.0f, 3.0f, 4.0f}, {0.0f, 0.6f, 0.8f, 5.0f}, 0.04f, 0.2f},
        {{0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f, 1.0f}, 1.0f, 1.0f},
    };
    // The file starts all zero and only the inputs are set. The program reads no constants, so
    // none are loaded.
    std::vector<float> file4(size_t(reg::kFileSize) * 16);
    auto lanes = reinterpret_cast<float(*)[4][4]>(file4.data());
    for (int lane = 0; lane < 4; ++lane)
        for (int k = 0; k < 3; ++k)
            lanes[reg::kInputs][k][lane] = cases[lane].in[k];
    shader->Run4(lanes);
    for (int lane = 0; lane < 4; ++lane) {
        const Case& c = cases[lane];
        std::vector<float> storage(size_t(reg::kFileSize) * 4);
        auto file = reinterpret_cast<float(*)[4]>(storage.data());
        // Only x, y and z are copied, so the input's w stays at its zero start.
        std::memcpy(file[reg::kInputs], c.in, sizeof c.in);
        shader->Run(file);
        // The first pass reads the one-vertex file, the second the four-lane file, with the same
        // expectations for both.
        for (int four = 0; four < 2; ++four) {
            auto at = [&](int r, int k) { return four ? lanes[r][k][lane] : file[r][k]; };
            const std::string where = std::string(four ? "four at once" : "alone") + ", case " + std::to_string(lane);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(at(reg::kTexCoords, k), c.unit[k], 1e-6f) << where << " component " << k;
            // rcp and rsq fill every written component with the same scalar, so oT1.x and oT2.w
            // each stand for the whole register.
            EXPECT_FLOAT_EQ(at(reg::kTexCoords + 1, 0), c.rcp) << where;
            EXPECT_FLOAT_EQ(at(reg::kTexCoords + 2, 3), c.rsq) << where;
        }
    }
    shader->Release();
}

// A program reduced to the outputs a draw reads gives those outputs the bits of the whole
// program, vertex after vertex in one file as a draw runs it: a temporary read before it is
// written (r1, r2.y) must start from its default every time, and registers written twice,
// in parts, or through a swizzle must keep the operations that feed what is read.
TEST(VertexShaderReduced, ReadOutputsKeepTheirBitsAndTheRestIsDropped)
{
    Assembly a = Assemble("vs.1.1\ndcl_position v0\ndcl_normal v1\ndcl_color v2\ndcl_texcoord0 v3\n"
                          "m4x4 oPos, v0, c0\nadd r1, c90, v1\nmov r2.x, v2.w\nmul r2.y, c91.y, v3.x\n"
                          "mad r3, r1.zxyw, c4, r2.xyxy\nmov r4.xz, v3\nmov r4.yw, r3.wzyx\n"
                          "dp3 r5.x, r4, c5\nrsq r5.y, r5.x\nmov oD0.xyz, r5.yxy\nmov oD0.w, r3.w\n"
                          "mov oD1, r4\nmov oT0.xy, r3.zw\nadd oT1.xy, v3.zwzw, c6\nmov r3, c7\n"
                          "mov oT2.xy, r3\nmov oFog, r5.x\nmov r6, c8\nmul r7, r6, -c9.wzyx\n"
                          "add oT3, r7, v0\n");
    ASSERT_EQ(a.result, D3D_OK) << a.errors;
    // The assembler refuses reading a temporary before writing it, as it should; tokens made
    // elsewhere can, so c90 and c91 stand in for r1 and r2 there.
    namespace tokens = d3d9sw::shader;
    // Rewrites every parameter token naming c90 into r1 and every one naming c91 into r2, by index
    // minus 89. The mask clears the register type and index fields before the temporary's are ored
    // in. The kParameterBit test keeps instruction tokens from being matched.
    for (DWORD& token : a.tokens)
        if ((token & tokens::kParameterBit) && tokens::TokenType(token) == tokens::kConst &&
            (tokens::TokenIndex(token) == 90 || tokens::TokenIndex(token) == 91))
            token = (token & ~tokens::RegisterToken(tokens::RegisterType(0x1F), 0x7FF)) |
                    tokens::RegisterToken(tokens::kTemp, tokens::TokenIndex(token) - 89);
    d3d9sw::VertexShader* shader = d3d9sw::VertexShader::Create(nullptr, a.tokens.data());
    ASSERT_NE(shader, nullptr);
    namespace reg = d3d9sw::reg;
    // Each output register owns four bits, one per component, counted from reg::kPosition.
    // Register kPosition + 2, component 1, for example, is bit 9.
    auto bit = [](int r, int c) { return uint64_t(1) << (4 * (r - reg::kPosition) + c); };
    // The low four bits are all four components of the position register.
    const uint64_t position = 0xF;
    struct Case {
        const char* name;
        uint64_t outputs;
        size_t fewerThan; // the whole program's operations, or fewer
    };
    const size_t whole = shader->Whole().operations.size();
    // The first case may keep every operation but no more. Position alone must fit in the four row
    // operations of m4x4. The fourth texture pair may add one operation, because its constant-only
    // value is expected to move to the prologue.
    const Case cases[] = {
        {"all outputs", ~uint64_t(0), whole + 1},
        {"position alone", position, 5},
        {"diffuse rgb and the first pair", position | 0x7 * bit(reg::kColours, 0) | 0x3 * bit(reg::kTexCoords, 0),
         whole},
        {"diffuse alpha and the third pair", position | bit(reg::kColours, 3) | 0x3 * bit(reg::kTexCoords + 2, 0),
         whole},
        {"specular and fog", position | 0xF * bit(reg::kColours + 1, 0) | bit(reg::kFog, 0), whole},
        {"the fourth pair, from constants", position | 0x3 * bit(reg::kTexCoords + 3, 0), 6},
    };
    std::vector<float> constants(size_t(reg::kConstCount) * 4);
    for (size_t i = 0; i < constants.size(); ++i)
        constants[i] = float(int(i % 11) - 5) * 0.625f;
    for (const Case& c : cases) {
        const d3d9sw::VertexShader::Program& reduced = shader->For(c.outputs);
        EXPECT_LT(reduced.operations.size(), c.fewerThan) << c.name;
        // A second For with the same mask must return the same cached program, not rebuild it.
        EXPECT_EQ(&reduced, &shader->For(c.outputs)) << c.name << ": made once";
        // Only oT2 (from c7) and oT3 (r7, a product of c8 and c9) read values computed from
        // constants alone. The prologue must be non-empty exactly when one of them is requested.
        EXPECT_EQ(reduced.prologue.empty(), !(c.outputs & (bit(reg::kTexCoords + 2, 0) | bit(reg::kTexCoords + 3, 0))))
            << c.name << ": what reads constants alone runs once a draw";
        // The reference runs the whole program on a fresh file for every vertex; the whole and
        // the reduced program run in files kept from vertex to vertex, reset by their lists.
        std::vector<float> initial(size_t(reg::kFileSize) * 4);
        // This start file holds defaults and constants. The resets below restore registers from
        // it, and the reference copies it whole.
        auto start = reinterpret_cast<float(*)[4]>(initial.data());
        for (int r = 0; r < reg::kConsts; ++r)
            d3d9sw::VertexShader::Default(r, start[r]);
        shader->LoadConstants(start, reinterpret_cast<const float(*)[4]>(constants.data()));
        // The first whole program is the reference, reset to the start file for every vertex. The
        // second whole program and the reduced program keep their files from vertex to vertex and
        // rely on their own reset lists.
        const d3d9sw::VertexShader::Program* programs[3] = {&shader->Whole(), &shader->Whole(), &reduced};
        std::vector<float> files[3] = {initial, initial, initial};
        // The prologue runs once before any vertex, as a draw would, so its results must survive
        // all three vertices.
        d3d9sw::VertexShader::RunPrologue(reduced, reinterpret_cast<float(*)[4]>(files[2].data()));
        for (int vertex = 0; vertex < 3; ++vertex) {
            files[0] = initial;
            for (int p = 0; p < 3; ++p) {
                auto file = reinterpret_cast<float(*)[4]>(files[p].data());
                // Only registers in the program's reset list are restored, such as r1 and r2 here,
                // which are read before being written. Anything left out of a list would leak the
                // previous vertex's value and break the comparison from the second vertex on.
                for (uint16_t r : programs[p]->reset)
                    std::memcpy(file[r], start[r], sizeof start[r]);
                for (int r = 0; r < 4; ++r)
                    for (int k = 0; k < 4; ++k)
                        file[reg::kInputs + r][k] = float((vertex + 1) * (r + 2) - k) * 0.75f;
                d3d9sw::VertexShader::Run(*programs[p], file);
            }
            for (int p = 1; p < 3; ++p)
                for (int r = reg::kPosition; r < reg::kConsts; ++r)
                    for (int k = 0; k < 4; ++k) {
                        const size_t at = 4 * size_t(r) + size_t(k);
                        // Components the case did not request may hold anything in the reduced
                        // file, so only requested ones are compared bit for bit.
                        if (!(c.outputs & bit(r, k)))
                            continue;
                        ASSERT_EQ(std::memcmp(&files[0][at], &files[p][at], 4), 0)
                            << c.name << (p == 1 ? ", whole" : ", reduced") << ", vertex " << vertex << ", register "
                            << r << "."
                            << "xyzw"[k] << ": " << files[0][at] << " expected, " << files[p][at] << " made";
                    }
        }
    }
    shader->Release();
}

// A register whose components come from two operations on constants would have to be read
// from two places at once: such a program keeps computing it for every vertex.
TEST(VertexShaderReduced, MixedConstantComponentsAreNotFolded)
{
    // r6 gets y and w from mov r6, c8 but x and z from the later mul. The reduction must therefore
    // keep both operations per vertex instead of folding them into the prologue.
    Assembly a = Assemble("vs.1.1\ndcl_position v0\nm4x4 oPos, v0, c0\nmov r6, c8\nmul r6.xz, r6, -c9\n"
                          "add oT0, r6.wzyx, v0\n");
    ASSERT_EQ(a.result, D3D_OK) << a.errors;
    d3d9sw::VertexShader* shader = d3d9sw::VertexShader::Create(nullptr, a.tokens.data());
    ASSERT_NE(shader, nullptr);
    const d3d9sw::VertexShader::Program& reduced = shader->For(~uint64_t(0));
    EXPECT_TRUE(reduced.prologue.empty());
    EXPECT_EQ(reduced.operations.size(), shader->Whole().operations.size());
    shader->Release();
}

// Reads of a move's copy go to its source, through both swizzles and negations, and a result
// that a plain move only hands to an output is written there at once; a move whose source
// changes before its copy is read, one that fills a register in parts, and a result read again
// stay. Every output keeps the whole program's bits, signed zeros, infinities and NaNs included.
TEST(VertexShaderReduced, MovesAreReadFromTheirSourcesWithTheSameBits)
{
    struct Case {
        const char* body;
        size_t operations; // after the four of the position
    };
    // The counts exclude the four position operations. In the first case the mov feeds the mul
    // through its swizzle and negation, and the mul writes oD0 directly, leaving one operation. In
    // the third case, r2 changes before the copy in r1 is read, so all four stay.
    const Case cases[] = {
        {"mov r0, -v1.yzxw\nmul r1, r0.wzyx, -r0\nmov oD0, r1\n", 1},
        {"mov r0, v1\nmov r1, r0\nadd r0, r0, c1\nadd oD0, r1, -r0\n", 2},
        {"add r2, v1, c1\nmov r1, r2\nmul r2, r2, c2\nadd oD0, r1, r2\n", 4},
        {"mov r0.xy, v1\nmov r0.zw, -v2\nadd oD0, r0, c1\n", 3},
        {"mul r1, v1, c1\nmov oD0, r1\nadd oD1, r1, c2\n", 3},
        {"mul r1, v1, c1\nmov oD0, r1.yxzw\n", 2},
        {"mul r1, v1, c1\nmov oD0.xyz, r1\nmov oD0.w, v2.x\n", 2},
    };
    namespace reg = d3d9sw::reg;
    std::vector<float> constants(size_t(reg::kConstCount) * 4);
    for (size_t i = 0; i < constants.size(); ++i)
        constants[i] = float(int(i % 7) - 3) * 0.5f;
    // Each input component picks one of these by (vertex × 3 + register × 5 + component) mod 8.
    // Every vertex therefore mixes signed zeros, infinities and both NaN signs in different
    // places.
    const float specials[] = {0.0f, -0.0f, 1.5f, -2.0f, INFINITY, -INFINITY, NAN, -NAN};
    for (const Case& c : cases) {
        Assembly a = Assemble(std::string("vs.1.1\ndcl_position v0\ndcl_normal v1\ndcl_color v2\n"
                                          "m4x4 oPos, v0, c0\n") +
                              c.body);
        ASSERT_EQ(a.result, D3D_OK) << c.body << a.errors;
        d3d9sw::VertexShader* shader = d3d9sw::VertexShader::Create(nullptr, a.tokens.data());
        ASSERT_NE(shader, nullptr);
        const d3d9sw::VertexShader::Program& reduced = shader->For(~uint64_t(0));
        EXPECT_EQ(reduced.operations.size(), 4 + c.operations) << c.body;
        for (size_t vertex = 0; vertex < 4; ++vertex) {
            std::vector<float> files[2];
            for (std::vector<float>& storage : files) {
                storage.assign(size_t(reg::kFileSize) * 4, 0.0f);
                auto file = reinterpret_cast<float(*)[4]>(storage.data());
                for (int r = 0; r < reg::kConsts; ++r)
                    d3d9sw::VertexShader::Default(r, file[r]);
                shader->LoadConstants(file, reinterpret_cast<const float(*)[4]>(constants.data()));
                for (int r = 0; r < 3; ++r)
                    for (int k = 0; k < 4; ++k)
                        file[reg::kInputs + r][k] = specials[(vertex * 3 + size_t(r) * 5 + size_t(k)) % 8];
            }
            shader->Run(reinterpret_cast<float(*)[4]>(files[0].data()));
            // The reduced program must run its prologue before its operations. The whole program,
            // run through the shader's Run, needs no such step.
            d3d9sw::VertexShader::RunPrologue(reduced, reinterpret_cast<float(*)[4]>(files[1].data()));
            d3d9sw::VertexShader::Run(reduced, reinterpret_cast<float(*)[4]>(files[1].data()));
            // Every component from reg::kPosition up to reg::kConsts is compared with memcmp, so
            // even the sign and payload bits of a NaN must match.
            for (size_t at = 4 * size_t(reg::kPosition); at < 4 * size_t(reg::kConsts); ++at)
                ASSERT_EQ(std::memcmp(&files[0][at], &files[1][at], 4), 0)
                    << c.body << "vertex " << vertex << ", output component " << at - 4 * reg::kPosition << ": "
                    << files[0][at] << " whole, " << files[1][at] << " reduced";
        }
        shader->Release();
    }
}

// Four vertices fetched and shaded at once get the bits each gets alone, whatever the element
// types: every type's inputs, defaults of the components it lacks included, reach the outputs.
TEST(VertexProcessorLanes, FourAtOnceFetchEveryTypeAsOneAtATime)
{
    Assembly a = Assemble("vs.1.1\ndcl_position v0\ndcl_color v1\ndcl_texcoord0 v2\ndcl_texcoord1 v3\n"
                          "dcl_texcoord2 v4\ndcl_texcoord3 v5\ndcl_texcoord4 v6\ndcl_texcoord5 v7\n"
                          "mov oPos, v0\nmov oD0, v1\nmov oD1, v2\nmov oT0, v3\nmov oT1, v3.zwzw\n"
                          "mov oT2, v4\nmov oT3, v5\nmov oT4, v6\nmov oT5, v6.zwzw\nmov oT6, v7\n"
                          "mov oT7, v7.zwzw\nmov oFog, v2.w\n");
    ASSERT_EQ(a.result, D3D_OK) << a.errors;
    d3d9sw::VertexShader* shader = d3d9sw::VertexShader::Create(nullptr, a.tokens.data());
    ASSERT_NE(shader, nullptr);
    // The offsets pack the elements tightly: float4 at 0 to 15, colour at 16 to 19, float3 at 20
    // to 31, float2 at 32 to 39, float1 at 40 to 43, then 4, 8 and 4 bytes, for a 60-byte stride.
    const std::vector<D3DVERTEXELEMENT9> layout = {
        {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
        {0, 20, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 32, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
        {0, 40, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 2},
        {0, 44, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_TEXCOORD, 3},
        {0, 48, D3DDECLTYPE_SHORT4, 0, D3DDECLUSAGE_TEXCOORD, 4},
        {0, 56, D3DDECLTYPE_UBYTE4N, 0, D3DDECLUSAGE_TEXCOORD, 5},
    };
    constexpr UINT kStride = 60, kCount = 9;
    std::vector<uint8_t> bytes(kStride * kCount);
    // Every byte gets a varied pattern, so the packed integer elements read distinct values.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 37 + 11);
    // Offsets 0 to 43 of each vertex are overwritten with finite floats. For v = 0, at = 0, that
    // is −30 × 0.375 = −11.25. The bytes from 44 on keep their pattern.
    for (UINT v = 0; v < kCount; ++v) // the float elements as floats, the rest as they come
        for (UINT at = 0; at < 44; at += 4) {
            const float value = float(int(v * 7 + at) - 30) * 0.375f;
            std::memcpy(&bytes[v * kStride + at], &value, 4);
        }
    d3d9sw::StreamView streams[d3d9sw::kStreams] = {};
    streams[0] = {bytes.data(), bytes.size(), kStride};
    d3d9sw::DeviceState state;
    // The shader is set on the state directly. Both processors are built from the same state,
    // layout and streams, so only the four-at-once path differs between them.
    state.SetDefaults(false);
    state.shader = shader;
    d3d9sw::VertexProcessor four(state, layout, streams, ~0u, d3d9sw::kVaryings);
    d3d9sw::VertexProcessor alone(state, layout, streams, ~0u, d3d9sw::kVaryings);
    // The indices are out of order and non-adjacent, so each lane must fetch its own vertex rather
    // than a run of neighbours.
    const UINT index[4] = {3, 0, 8, 5};
    // The results are zero-initialised, so a whole-struct memcmp also compares any padding from
    // the same starting bytes.
    d3d9sw::ShadedVertex lanes[4] = {}, single[4] = {};
    d3d9sw::ShadedVertex* out[4] = {&lanes[0], &lanes[1], &lanes[2], &lanes[3]};
    ASSERT_TRUE(four.Process4(index, out));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(alone.Process(index[i], single[i]));
        EXPECT_EQ(std::memcmp(&lanes[i], &single[i], sizeof single[i]), 0) << "vertex " << index[i];
    }
    // Index kCount, 9, is one past the last vertex (0 to 8), so the batch must be refused even
    // though the other three indices are valid.
    const UINT past[4] = {1, 2, kCount, 4};
    EXPECT_FALSE(four.Process4(past, out)) << "a vertex past the stream's data";
    // The state's pointer is cleared before Release, so the state never holds a released shader.
    state.shader = nullptr;
    shader->Release();
}

} // namespace
} // namespace d3d9test
