// One packed file holding a mesh, a rectangle, a sprite, a font and a logo, converted by wexlorn
// from a script and project-made art (a generated LightWave block, a marked sprite sheet, a font
// strip and a logo picture): the logo shows while the file loads, and one frame draws the other
// four where World2Screen puts them, with the texels of their converted pages (pixels from the
// independent screenshot reader).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../support/RunCommand.h"

#include "RenderResourceSupport.h"
#include "engine/render/CLogo.h"
#include "engine/render/CRendPCXMesh.h"
#include "engine/render/CRender.h"
#include "engine/render/CSprite.h"
#include "engine/render/Camera.h"
#include "engine/render/CzFont.h"
#include "engine/zel/CZelFile.h"

#ifdef MG_WEXLORN
namespace {

// The rectangle is an object of the level, as a game's panel or cursor is: it spans from its
// position to its rotation in the overlay's pixels.
const char kScript[] = "NoCompression\n"
                       "Mesh Block block.lwo\n"
                       "Sprite Marked marked.png SCREEN\n"
                       "Font Strip strip.png 65 4 1 2 SCREEN\n"
                       "Logo Splash logo.png SCREEN\n"
                       "LayoutParams Panel GPhysical\n"
                       "{\n"
                       "\tCRendResource *pResource = RendRectangle;\n"
                       "\tfloat Locator.Position.X = 500.0;\n"
                       "\tfloat Locator.Position.Y = 380.0;\n"
                       "\tfloat Locator.Rotation.X = 560.0;\n"
                       "\tfloat Locator.Rotation.Y = 420.0;\n"
                       "\tint Locator.Viewports = 7;\n"
                       "}\n";

const char kClear[] = "000040";

class PackedResourcesTest : public RenderResourceTest {
protected:
    // Makes the art and the script in the working folder and converts them into packed.zel.
    void Convert()
    {
        const std::string python = std::string(MG_PYTHON) + " " + MG_TESTS_DIR;
        for (const char* made : {"sheet marked.png", "font strip.png", "logo logo.png"}) {
            const mgtest::CommandResult art =
                mgtest::RunCommand(python + "/converter/import2d/asset_oracle.py " + made + " 2>&1");
            ASSERT_EQ(art.exitCode, 0) << made << ": " << art.output;
        }
        const mgtest::CommandResult model = mgtest::RunCommand(python + "/converter/import3d/make_lwo.py block.lwo " +
                                                               MG_TESTS_DIR + "/engine/render/meshtex/block.json 2>&1");
        ASSERT_EQ(model.exitCode, 0) << model.output;
        std::ofstream("packed.rhu") << kScript;
        const mgtest::CommandResult run = mgtest::RunCommand(std::string(MG_WEXLORN) + " . 2>&1");
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
};

// The reader's lines after its "W H" line.
std::vector<std::string> PixelLines(const std::string& out)
{
    std::vector<std::string> lines;
    for (size_t start = out.find('\n') + 1, end; start && (end = out.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(out.substr(start, end - start));
    return lines;
}

TEST_F(PackedResourcesTest, MeshRectangleSpriteFontAndLogoFromOneFileDrawWhereWorld2ScreenSays)
{
    ASSERT_NO_FATAL_FAILURE(Convert());
    CZelFile::LoadChunkCategories(0x11);
    CZelFile file;
    ASSERT_EQ(file.Load("packed.zel"), 0);
    CRendPCXMesh* mesh = Exported<CRendPCXMesh>("Block");
    CSprite* sprite = Exported<CSprite>("Marked");
    CzFont* font = Exported<CzFont>("Strip");
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(Exported<CLogo>("Splash"), nullptr);

    // The logo was drawn on its layer while the file loaded, from the screen's top left corner
    // (its hot spot is its top left texel); its last frame is still in the buffers.
    CRenderDevice& device = CRenderer::GetDevice();
    const int logoShot = device.GetScreenshotCount();
    device.SetScreenshotRequest(1);
    device.PresentFrame();
    device.SetScreenshotRequest(0);
    EXPECT_EQ(
        ReadShotPixels(Game->Shot(logoShot), "16,12 48,12 16,36 48,36 70,20"),
        Expect(
            {{"16,12", "FFFFFF"}, {"48,12", "00FFFF"}, {"16,36", "FFFF00"}, {"48,36", "00FFFF"}, {"70,20", "000000"}}));

    // The mesh in the world of viewport 0; the sprite and the text on the overlay.
    LoadTestCamera(CVector(10, -20, 12), CVector(10, 0, 1.5f));
    CVector meshAt(10, 0, 0), turn(0, 0, 0), spriteAt(100, 100, 0), textAt(200, 300, 0);
    CVector4 white(1, 1, 1, 1);
    CRender renders[3];
    renders[0].Attach(&meshAt, &turn, &white, nullptr);
    renders[0].Attach(mesh, 0);
    renders[1].Attach(&spriteAt, nullptr, nullptr, nullptr);
    renders[1].Attach(sprite, 0);
    renders[1].SetViewport(7);
    renders[2].Attach(&textAt, nullptr, nullptr, nullptr);
    renders[2].Attach(font, 0);
    renders[2].AttachText("ABD");
    renders[2].SetViewport(7);
    for (CRender& r : renders) {
        r.SetFlags(CRender::FLAG_NEVER_CULLED, CRender::FLAG_NEVER_CULLED);
        r.Link();
    }

    float invW = 0;
    const CVector blockMiddle = World2Screen(0, CVector(10, 0, 1.5f), invW);
    const CVector besideBlock = World2Screen(0, CVector(13, 0, 1.5f), invW);
    const CVector s = World2Screen(7, spriteAt, invW);
    const CVector t = World2Screen(7, textAt, invW);
    const CVector inRect = World2Screen(7, CVector(530, 400, 0), invW);
    const CVector pastRect = World2Screen(7, CVector(565, 400, 0), invW);
    // Sprite: hot spot 2,2 of an 8 by 6 cyan block with a white 4 by 3 corner at its top left.
    // Text: A at 200, B at 204, D at 207, 7 high.
    const std::vector<std::pair<std::string, std::string>> fixed = {{Point(s.x - 1, s.y - 1), "FFFFFF"},
                                                                    {Point(s.x + 4, s.y + 2), "00FFFF"},
                                                                    {Point(s.x - 3, s.y - 1), kClear},
                                                                    {Point(s.x + 6, s.y + 2), kClear},
                                                                    {Point(t.x + 1, t.y + 3), "FFFFFF"},
                                                                    {Point(t.x + 5, t.y + 5), "FFFFFF"},
                                                                    {Point(t.x + 9, t.y + 3), "FFFFFF"},
                                                                    {Point(t.x + 15, t.y + 3), kClear},
                                                                    {Point(inRect.x, inRect.y), "FFFFFF"},
                                                                    {Point(pastRect.x, pastRect.y), kClear},
                                                                    {Point(besideBlock.x, besideBlock.y), kClear}};
    std::string points = Point(blockMiddle.x, blockMiddle.y);
    for (const auto& p : fixed)
        points += " " + p.first;
    const std::string out = Frame(points);
    for (CRender& r : renders)
        r.Unlink();

    const std::vector<std::string> lines = PixelLines(out);
    ASSERT_EQ(lines.size(), fixed.size() + 1) << out;
    // The lit block's colour depends on the lights; it only has to be there.
    EXPECT_EQ(lines[0].find(std::string("=") + kClear), std::string::npos) << "no block at " << lines[0];
    std::string rest = "640 480\n";
    for (size_t i = 1; i < lines.size(); ++i)
        rest += lines[i] + "\n";
    EXPECT_EQ(rest, Expect(fixed));
}

} // namespace
#endif
