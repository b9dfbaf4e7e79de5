// The pximg front end on files Pillow writes and reads back.
#include "PxTestSupport.h"

#include <algorithm>
#include <fstream>

using namespace pxtest;

namespace {

mgtest::CommandResult Pximg(const std::string& arguments)
{
    return mgtest::RunCommand(std::string(MG_BINARY_DIR) + "/bin/pximg " + arguments + " 2>&1");
}

mgtest::CommandResult Python(const std::string& code)
{
    return mgtest::RunCommand("/usr/bin/python3 -c \"" + code + "\" 2>&1");
}

} // namespace

TEST(PximgTool, InvertsWhatPillowWroteAndPillowReadsItBack)
{
    for (const char* mode : {"L", "RGB", "RGBA"}) {
        TempFile in(".png"), out(".png");
        const std::string make = "import numpy as np; from PIL import Image; "
                                 "a = np.random.default_rng(3).integers(0, 256, (21, 34, " +
                                 std::to_string(std::string(mode) == "L" ? 1 : std::string(mode).size()) +
                                 "), dtype=np.uint8); Image.fromarray(a.squeeze(), '" + mode + "').save('" + in.path +
                                 "')";
        ASSERT_EQ(Python(make).exitCode, 0) << mode;
        const mgtest::CommandResult run = Pximg(in.path + " " + out.path + " P_InvertBitmap");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // The fourth byte is not a colour: alpha comes through unchanged; a grey image stays a
        // grey file.
        const std::string check = "import numpy as np; from PIL import Image; "
                                  "a = np.array(Image.open('" +
                                  in.path +
                                  "')).astype(int); "
                                  "b = np.array(Image.open('" +
                                  out.path + "').convert('" + mode +
                                  "')).astype(int); "
                                  "e = 255 - a; e[..., 3:] = a[..., 3:] if a.ndim == 3 else e[..., 3:]; "
                                  "print('ok' if (b == e).all() and Image.open('" +
                                  out.path + "').mode == '" + mode + "' else 'differs')";
        EXPECT_EQ(Python(check).output, "ok\n") << mode;
    }
}

// Whatever an export does to a grey image's palette or working rows, the file written is grey,
// in any case of its extension.
TEST(PximgTool, AGreyImageStaysGrey)
{
    TempFile in(".png");
    ASSERT_EQ(Python("import numpy as np; from PIL import Image; "
                     "Image.fromarray(np.random.default_rng(5).integers(0, 256, (13, 17), dtype=np.uint8), 'L')"
                     ".save('" +
                     in.path + "')")
                  .exitCode,
              0);
    const struct {
        const char* run;
        const char* extension;
    } cases[] = {{"P_InvertBitmap", ".png"},
                 {"P_MedianFilterBitmap 3", ".PNG"},
                 {"P_ChangeBitmapHue 90", ".bmp"},
                 {"P_SpatialFilterBitmap 3", ".Tga"},
                 {"P_ChangeBitmapContrast 300", ".png"}};
    for (const auto& c : cases) {
        TempFile out(c.extension);
        const mgtest::CommandResult run = Pximg(in.path + " " + out.path + " " + c.run);
        ASSERT_EQ(run.exitCode, 0) << c.run << ": " << run.output;
        EXPECT_EQ(Python("from PIL import Image; i = Image.open('" + out.path + "'); print(i.format, i.mode)").output,
                  std::string(c.extension[1] == 'p' || c.extension[1] == 'P' ? "PNG"
                              : c.extension[1] == 'b'                        ? "BMP"
                                                                             : "TGA") +
                      " L\n")
            << c.run << " " << c.extension;
    }
}

TEST(PximgTool, BadInputIsReportedWithTheFileName)
{
    const mgtest::CommandResult missing = Pximg("/nonexistent/in.png /tmp/out.png P_InvertBitmap");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("/nonexistent/in.png"), std::string::npos) << missing.output;

    TempFile garbage(".png");
    FILE* file = std::fopen(garbage.path.c_str(), "wb");
    std::fputs("\x89PNG\r\n\x1a\n not really", file);
    std::fclose(file);
    const mgtest::CommandResult damaged = Pximg(garbage.path + " /tmp/out.png P_InvertBitmap");
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.output.find(garbage.path), std::string::npos) << damaged.output;

    EXPECT_EQ(Pximg(garbage.path + " - P_NoSuchBitmap").exitCode, 2);
}

// The help goes to the standard output and gives every export's arguments with their ranges; a
// refused argument is explained in words; the histogram goes where OUTPUT says; images the
// library would have to change unseen (16 bits a channel, grey with alpha) are refused.
TEST(PximgTool, SaysWhatEachExportTakesAndRefusesWhatItCannotKeep)
{
    const mgtest::CommandResult help = mgtest::RunCommand(std::string(MG_BINARY_DIR) + "/bin/pximg --help 2>/dev/null");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : {"P_GammaCorrectBitmap GAMMA\n", "gamma in hundredths", "P_MedianFilterBitmap N\n",
                             "P_MosaicBitmap SIZE\n", "-1000 to 1000"})
        EXPECT_NE(help.output.find(text), std::string::npos) << text << help.output;

    TempFile grey(".png"), deep(".png"), greyAlpha(".png"), histogram(".txt");
    ASSERT_EQ(Python("import numpy as np; from PIL import Image; "
                     "Image.fromarray(np.arange(64, dtype=np.uint8).reshape(8, 8), 'L').save('" +
                     grey.path + "'); Image.fromarray(np.full((8, 8), 40000, dtype=np.uint16)).save('" + deep.path +
                     "'); Image.new('LA', (8, 8)).save('" + greyAlpha.path + "')")
                  .exitCode,
              0);
    const mgtest::CommandResult refused = Pximg(grey.path + " - P_MedianFilterBitmap 0");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.output.find("P_MedianFilterBitmap: an argument is out of range: N: median of an N by N window"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("returned"), std::string::npos) << refused.output;

    ASSERT_EQ(Pximg(grey.path + " " + histogram.path + " P_GetBitmapHistogram 0").exitCode, 0);
    std::ifstream lines(histogram.path);
    int value = -1, count = 0, total = 0, rows = 0;
    while (lines >> value >> count)
        total += count, ++rows;
    EXPECT_EQ(rows, 256);
    EXPECT_EQ(total, 64);

    const mgtest::CommandResult sixteen = Pximg(deep.path + " - P_InvertBitmap");
    EXPECT_EQ(sixteen.exitCode, 1);
    EXPECT_NE(sixteen.output.find("16 bits a channel are not read"), std::string::npos) << sixteen.output;
    const mgtest::CommandResult alpha = Pximg(greyAlpha.path + " - P_InvertBitmap");
    EXPECT_EQ(alpha.exitCode, 1);
    EXPECT_NE(alpha.output.find("grey with alpha is not read"), std::string::npos) << alpha.output;
}

// The options are answered on the standard output; every mistake of the command line, whoever
// finds it (the front end or the library), exits with 2 and says what it is; a file that cannot
// be read exits with 1.
TEST(PximgTool, OptionsAreAnsweredAndEveryArgumentMistakeExitsWithOneCode)
{
    TempFile in(".png");
    ASSERT_EQ(Python("from PIL import Image; Image.new('RGB', (8, 8), (9, 99, 199)).save('" + in.path + "')").exitCode,
              0);
    const mgtest::CommandResult list = mgtest::RunCommand(std::string(MG_BINARY_DIR) + "/bin/pximg --list 2>/dev/null");
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.output.substr(0, 23), "P_RemapBitmapIntensity\n");
    EXPECT_EQ(std::count(list.output.begin(), list.output.end(), '\n'), 25) << list.output;
    EXPECT_NE(list.output.find("\nP_ColorMergeBitmap\n"), std::string::npos) << list.output;
    const mgtest::CommandResult version =
        mgtest::RunCommand(std::string(MG_BINARY_DIR) + "/bin/pximg --version 2>/dev/null");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "pximg applies the exports of PXIMG60N; neither keeps a version number.\n");

    const struct {
        std::string arguments;
        int exitCode;
        const char* message;
    } runs[] = {
        {"-x", 2, "pximg: unknown option -x\nusage: pximg"},
        {"--version " + in.path, 2, "pximg: --version takes no other arguments\nusage: pximg"},
        {in.path + " -", 2, "usage: pximg"},
        {in.path + " - P_NoSuchBitmap", 2, "unknown export P_NoSuchBitmap"},
        {in.path + " - P_MedianFilterBitmap", 2, "P_MedianFilterBitmap takes 1 argument(s)"},
        {in.path + " - P_MedianFilterBitmap five", 2, "not a number: five"},
        {in.path + " - P_MedianFilterBitmap 0", 2, "P_MedianFilterBitmap: an argument is out of range"},
        {in.path + " - P_ColorSeparateBitmap 9", 2, "P_ColorSeparateBitmap: an argument is out of range"},
        {in.path + "," + in.path + " - P_ColorMergeBitmap 0", 2,
         "P_ColorMergeBitmap: SPACE 0 merges 3 planes; INPUT lists 2"},
        {in.path + "," + in.path + "," + in.path + " - P_ColorMergeBitmap 1", 2,
         "P_ColorMergeBitmap: SPACE 1 merges 4 planes; INPUT lists 3"},
        {"/nonexistent/in.png - P_InvertBitmap", 1, "/nonexistent/in.png"},
        {in.path + "," + in.path + "," + in.path + " - P_ColorMergeBitmap 0", 0, ""},
    };
    for (const auto& run : runs) {
        const mgtest::CommandResult result = Pximg(run.arguments);
        EXPECT_EQ(result.exitCode, run.exitCode) << run.arguments << ": " << result.output;
        EXPECT_NE(result.output.find(run.message), std::string::npos) << run.arguments << ": " << result.output;
    }
}

// A number given as a kernel or structuring element is a built-in's index, never an address;
// a remap table must be a file; an image stating more pixels than the imaging layer decodes
// is refused from its header. Each ends with a message, never a signal.
TEST(PximgTool, ArgumentsAndFilesAreCheckedBeforeUse)
{
    TempFile in(".png"), big(".png");
    ASSERT_EQ(Python("from PIL import Image; Image.new('RGB', (8, 8), (9, 99, 199)).save('" + in.path + "')").exitCode,
              0);
    for (const char* kernel : {"65536", "-1", "4294967295"})
        for (const char* name : {"P_SpatialFilterBitmap", "P_BinaryFilterBitmap"}) {
            const mgtest::CommandResult run = Pximg(in.path + " - " + name + " " + kernel);
            EXPECT_EQ(run.exitCode, 2) << name << " " << kernel << ": " << run.output;
            EXPECT_NE(run.output.find("not a built-in index: " + std::string(kernel)), std::string::npos) << run.output;
        }
    EXPECT_EQ(Pximg(in.path + " - P_SpatialFilterBitmap 3").exitCode, 0);

    const mgtest::CommandResult folder = Pximg(in.path + " - P_RemapBitmapIntensity /tmp 0");
    EXPECT_EQ(folder.exitCode, 1) << folder.output;
    EXPECT_NE(folder.output.find("/tmp: not a file"), std::string::npos) << folder.output;

    ASSERT_EQ(
        Python("import struct, zlib\n"
               "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
               "w = h = 16384\n"
               "open('" +
               big.path +
               "', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 1, 0, 0, "
               "0, 0)) + chunk(b'IDAT', zlib.compress(bytes(h * (w // 8 + 1)), 9)) + chunk(b'IEND', b''))")
            .exitCode,
        0);
    const mgtest::CommandResult huge = Pximg(big.path + " - P_InvertBitmap");
    EXPECT_EQ(huge.exitCode, 1) << huge.output;
    EXPECT_NE(huge.output.find(big.path + ": the image is too large: 16384 x 16384 pixels, larger than 64 megapixels"),
              std::string::npos)
        << huge.output;

    // A window larger than the image is refused at once, not walked for minutes; one as large
    // as the image is applied.
    std::string ones = "81,0,9"; // a 9 by 9 kernel
    for (int i = 0; i < 81; ++i)
        ones += ",1";
    for (const std::string& run :
         {std::string("P_MedianFilterBitmap 65535"), std::string("P_AverageFilterBitmap 9"),
          "P_SpatialFilterBitmap " + ones, std::string("P_BinaryFilterBitmap 0,9") + ones.substr(6)}) {
        const mgtest::CommandResult refused = Pximg(in.path + " - " + run);
        EXPECT_EQ(refused.exitCode, 2) << run << ": " << refused.output;
        EXPECT_NE(refused.output.find("is larger than the image (8 x 8); give at most 8"), std::string::npos)
            << refused.output;
    }
    EXPECT_EQ(Pximg(in.path + " - P_MedianFilterBitmap 8").exitCode, 0);
}

// A valid image above the size the imaging layer decodes is called too large with its size,
// also where the decoder itself will not state a size that large (a palette PNG of 20000 x
// 20000 pixels).
TEST(PximgTool, AValidImageTooLargeIsCalledSoWithItsSize)
{
    TempFile big(".png");
    ASSERT_EQ(
        Python("import struct, zlib\n"
               "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
               "w = h = 20000\n"
               "open('" +
               big.path +
               "', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 1, 3, 0, "
               "0, 0)) + chunk(b'PLTE', bytes(6)) + chunk(b'IDAT', zlib.compress(bytes(h * (w // 8 + 1)), 9)) + "
               "chunk(b'IEND', b''))")
            .exitCode,
        0);
    const mgtest::CommandResult huge = Pximg(big.path + " - P_InvertBitmap");
    EXPECT_EQ(huge.exitCode, 1) << huge.output;
    EXPECT_NE(huge.output.find(big.path + ": the image is too large: 20000 x 20000 pixels"), std::string::npos)
        << huge.output;
}
