/*
 * Sets up a renderer on the fake adapter, with a clearing layer 0 and an overlay layer 7, and
 * provides helpers for tests that draw into it. Frame renders one frame with a screenshot and
 * reads back chosen pixels. TestTexture fills a device texture by quadrants. BeginTestLayer and
 * EndTestLayer bracket one layer so that CurrentEffects can read its effect list directly. SetUp
 * must run first, since the helpers use the device the renderer creates; TearDown resets the world
 * before it shuts the renderer down.
 */
#include "RenderResourceSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <d3d9_fake_adapter.h>

#include "ViewCamera.h"
#include "engine/render/Camera.h"
#include "engine/zel/CZelFile.h"

TestTexture::TestTexture(IDirect3DDevice9* device, const D3DCOLOR quadrants[4])
{
    if (device->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &Internal, nullptr) != D3D_OK)
        return;
    D3DLOCKED_RECT locked;
    if (Internal->LockRect(0, &locked, nullptr, 0) != D3D_OK)
        return;
    // Quadrant index is 2 for the bottom half plus 1 for the right half, so texel (20, 5) takes
    // quadrants[1].
    for (int y = 0; y < 32; ++y) {
        // The pitch can exceed 32 * 4 bytes, so each row is reached by stepping Pitch bytes, not
        // by the texel count.
        D3DCOLOR* row = reinterpret_cast<D3DCOLOR*>(static_cast<unsigned char*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < 32; ++x)
            row[x] = quadrants[(y >= 16 ? 2 : 0) + (x >= 16 ? 1 : 0)];
    }
    Internal->UnlockRect(0);
    // If creating or locking the texture fails, the constructor returns before this line and the
    // record's words stay zero.
    Words[1] = reinterpret_cast<unsigned long>(&Internal);
}

TestTexture::~TestTexture()
{
    // Internal is still null when CreateTexture failed, so there is nothing to release.
    if (Internal)
        Internal->Release();
}

void RenderResourceTest::SetUp()
{
    ObjectTest::SetUp();
    FakeAdapter::Configure(FakeAdapter::Default());
    ResetTransformState();
    Game = std::make_unique<ScopedGameFolder>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    Renderer = CRenderer::Create();
    ASSERT_NE(Renderer, nullptr);
    ASSERT_EQ(Renderer->Init(nullptr, 0, 0), 0);
    const fRECT full = {0, 0, 1, 1};
    Renderer->ConfigureLayers(8);
    // The clear colour (0, 0, 64) is what the shape tests read back as 000040.
    Renderer->DefineLayer(0, RenderLayer::CLEAR_COLOUR | RenderLayer::CLEAR_DEPTH | RenderLayer::ENABLED, full,
                          CVector4(0, 0, 64, 0), 1.0f);
    Renderer->DefineLayer(7, RenderLayer::CLEAR_DEPTH | RenderLayer::ENABLED, full, CVector4(0, 0, 0, 0), 1.0f);
    // The overlay viewport as the shell sets it up: pixels of the virtual screen.
    CMatrix overlay;
    overlay.Ortho(0.0f, 640.0f, 480.0f, 0.0f, 0.0f, 1000.0f);
    LoadProjection(7, overlay);
}

void RenderResourceTest::TearDown()
{
    ResetWorld();
    CRenderer::Shutdown();
    ResetTransformState();
    Game.reset();
    ObjectTest::TearDown();
}

std::string RenderResourceTest::Frame(const std::string& points)
{
    CRenderDevice& device = CRenderer::GetDevice();
    // The count taken before the frame is the number that Shot then uses to find this frame's
    // screenshot.
    const int number = device.GetScreenshotCount();
    device.SetScreenshotRequest(1);
    Renderer->Process();
    // The request is cleared so that later Process calls take no further shots.
    device.SetScreenshotRequest(0);
    return ReadShotPixels(Game->Shot(number), points);
}

void RenderResourceTest::WriteFixtures()
{
    CZelFile::LoadChunkCategories(0x11);
    const std::string command = std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/engine/render/spritefix.py " +
                                std::filesystem::current_path().string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string Point(float x, float y)
{
    char text[32];
    // The cast truncates toward zero, so a point at 120.7 reads the pixel at 120.
    std::snprintf(text, sizeof text, "%d,%d", int(x), int(y));
    return text;
}

std::string Expect(const std::vector<std::pair<std::string, std::string>>& points)
{
    std::string out = "640 480\n";
    for (const auto& p : points)
        out += p.first + "=" + p.second + "\n";
    return out;
}

void LoadTestCamera(const CVector& eye, const CVector& target)
{
    LoadViewCamera(0, eye, target, CVector(0, 0, 1), 50.0f * 3.14159265f / 180.0f, 1.0f, 500.0f);
}

std::vector<EffectEntry> CurrentEffects()
{
    const RenderBuffer& b = CRenderer::GetDevice().GetRenderBuffers().Effect;
    const EffectEntry* first = reinterpret_cast<const EffectEntry*>(b.pBase);
    return std::vector<EffectEntry>(first, first + b.Count());
}

void BeginTestLayer(int layer)
{
    CRenderDevice& device = CRenderer::GetDevice();
    device.BeginFrame();
    device.BeginLayer(layer);
    SelectViewport(layer);
}

void EndTestLayer()
{
    CRenderDevice& device = CRenderer::GetDevice();
    EXPECT_EQ(device.EndLayer(), 0);
    device.EndFrame();
}
