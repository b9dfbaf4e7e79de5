// Format letters, pixel encoding and the modifier words, against a numpy encoding.
#include "converter/import2d/CPixelFormat.h"
#include "ImageOracle.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each row parses a string of format letters, then checks the error text and every mask. The first
// letter is the highest bit, and lower-case letters count as their channel. The masks are still
// filled when Parse reports an error: "RGB" gives 3 bits with red 4, green 2 and blue 1, alongside
// "Too few bits!".
TEST(PixelFormat, ParseTable)
{
    struct Case {
        const char* letters;
        const char* error;
        int bits;
        // One mask per channel. For example, "AAAAIIII" gives alpha 0xF0 and index 0x0F, and
        // "ArrrrrGGGGGbbbbb" puts alpha at bit 15 (0x8000).
        unsigned long red, green, blue, alpha, index;
    } cases[] = {
        {"RRRRRggggggBBBBB", nullptr, 16, 0xF800, 0x07E0, 0x001F, 0, 0},
        {"xRRRRRGGGGGBBBBB", nullptr, 16, 0x7C00, 0x03E0, 0x001F, 0, 0},
        {"ArrrrrGGGGGbbbbb", nullptr, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0},
        {"IIIIIIII", nullptr, 8, 0, 0, 0, 0, 0xFF},
        {"IIII", nullptr, 4, 0, 0, 0, 0, 0xF},
        {"AAAAIIII", nullptr, 8, 0, 0, 0, 0xF0, 0x0F},
        {"RRRRR", nullptr, 8, 0x1F, 0, 0, 0, 0},
        {"AAAAAAAABBBBBBBBGGGGGGGGRRRRRRRR", nullptr, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0},
        {"", "Null input string!", 0, 0, 0, 0, 0, 0},
        {"?RGB", "Null input string!", 0, 0, 0, 0, 0, 0},
        {"RGB", "Too few bits!", 3, 4, 2, 1, 0, 0},
        {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "Too many bits!", 40, 0, 0, 0, 0, 0},
        {"IIIIRRRR", "Cannot have Index and RGB types", 8, 0xF, 0, 0, 0, 0xF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        CPixelFormat format;
        const char* error = format.Parse(c.letters);
        EXPECT_STREQ(error, c.error);
        EXPECT_EQ(format.BitCount, c.bits);
        EXPECT_EQ(format.RedMask, c.red);
        EXPECT_EQ(format.GreenMask, c.green);
        EXPECT_EQ(format.BlueMask, c.blue);
        EXPECT_EQ(format.AlphaMask, c.alpha);
        EXPECT_EQ(format.IndexMask, c.index);
    }
    // A null string is not an error and leaves BitCount at 0, unlike the empty string, which
    // reports "Null input string!".
    CPixelFormat blank;
    EXPECT_EQ(blank.Parse(nullptr), nullptr);
    EXPECT_EQ(blank.BitCount, 0);
}

// EncodePixel returns where the next pixel goes, so callers chain it across a row.
TEST(PixelFormat, EncodingWidthsAndByteOrders)
{
    unsigned char out[8] = {};
    CPixelFormat rgb565("RRRRRggggggBBBBB");
    // Red 0x80 keeps its top five bits, 10000, so the 565 word is 0x8000. It is stored low byte
    // first, hence out[0] | out[1] << 8.
    EXPECT_EQ(rgb565.EncodePixel(out, CPixel(0x80, 0, 0, 0)), out + 2);
    EXPECT_EQ(out[0] | out[1] << 8, 0x8000);
    rgb565.EncodePixel(out, CPixel(255, 255, 255, 7));
    EXPECT_EQ(out[0] | out[1] << 8, 0xFFFF);

    CPixelFormat nibbles("IIII");
    std::memset(out, 0, sizeof out);
    // The first 4-bit pixel fills the low nibble and the pointer does not move. The second fills
    // the high nibble and advances one byte, so 0x3 and 0xA make 0xA3.
    EXPECT_EQ(nibbles.EncodePixel(out, CPixel(0, 0, 0, 0x30)), out);
    EXPECT_EQ(nibbles.EncodePixel(out, CPixel(0, 0, 0, 0xA0)), out + 1);
    EXPECT_EQ(out[0], 0xA3);

    // Unlike the 16-bit words above, 24 bits are written high byte first.
    CPixelFormat rgb24("RRRRRRRRGGGGGGGGBBBBBBBB");
    EXPECT_EQ(rgb24.EncodePixel(out, CPixel(1, 2, 3, 0)), out + 3);
    EXPECT_EQ(out[0], 1); // most significant byte first
    EXPECT_EQ(out[2], 3);

    CPixelFormat fill("AFFFFFFF"); // alpha bit 7 in A, bits 6-0 in the fill bits
    fill.EncodePixel(out, CPixel(0, 0, 0, 0xC1));
    EXPECT_EQ(out[0], 0xC1);

    unsigned char working[4];
    // The working format stores the four components in order, one byte each.
    CPixelFormat(CPixelFormat::Working()).EncodePixel(working, CPixel(1, 2, 3, 4));
    EXPECT_EQ(working[0], 1);
    EXPECT_EQ(working[3], 4);

    // Three pixels of 4 bits are 12 bits, which round up to 2 bytes.
    EXPECT_EQ(RowBytes(3, 4), 2u);
    EXPECT_TRUE(CPixelFormat("ArrrrrGGGGGbbbbb").IsAlpha1());
    EXPECT_TRUE(CPixelFormat("AAAArrrrGGGGbbbb").IsAlpha());
}

// Encoding with zero bits prints the message and exits with code 3. dup2 sends stdout to stderr,
// where the death test matches the text.
TEST(PixelFormat, BlankFormatStopsAtFirstPixel)
{
    CPixelFormat blank;
    blank.Parse(nullptr);
    unsigned char out[4];
    EXPECT_EXIT(
        {
            dup2(2, 1);
            blank.EncodePixel(out, CPixel());
        },
        testing::ExitedWithCode(3), "Bad pixel format given\nBitmap,");
}

// All four formats are 16 bits, so the numpy output for the 33 by 17 pattern must be exactly 2
// bytes a pixel.
TEST(PixelFormat, ConvertedImageEqualsNumpyEncoding)
{
    ImageOracle oracle;
    CzBitmap bitmap;
    FillPattern(bitmap, 33, 17);
    oracle.WriteRaw("in.rgba", bitmap);
    for (const char* letters : {"RRRRRggggggBBBBB", "ArrrrrGGGGGbbbbb", "AAAArrrrGGGGbbbb", "xRRRRRGGGGGBBBBB"}) {
        SCOPED_TRACE(letters);
        ASSERT_TRUE(oracle.Run(std::string("encode ") + oracle.Path("in.rgba") + " 33 17 " + letters + " " +
                               oracle.Path("out.bin")));
        CPixelFormat format(letters);
        const unsigned char* ours = bitmap.ConvertToFormat(nullptr, format);
        std::vector<unsigned char> expected = oracle.ReadRaw("out.bin");
        ASSERT_EQ(expected.size(), 33u * 17 * 2);
        EXPECT_EQ(std::vector<unsigned char>(ours, ours + expected.size()), expected);
    }
}

// Colour formats encode the image's part of each row by table; a rectangle reaching past the
// image encodes zero pixels there. Both must match encoding pixel by pixel.
TEST(PixelFormat, ConvertedRectangleEqualsPixelByPixel)
{
    CzBitmap bitmap;
    FillPattern(bitmap, 9, 5);
    const RECT past = {-2, 1, 12, 8};
    for (const char* letters : {"RRRGGGBB", "RRRRRggggggBBBBB", "RRRRRRRRGGGGGGGGBBBBBBBB",
                                "AAAAAAAARRRRRRRRGGGGGGGGBBBBBBBB", "xxxxxxxxBBBBBBBBGGGGGGGGRRRRRRRR"}) {
        SCOPED_TRACE(letters);
        CPixelFormat format(letters);
        // Every format listed is a whole number of bytes (8, 16, 24 or 32 bits), so this division
        // is exact.
        const int bytes = format.BitCount / 8;
        const unsigned char* ours = bitmap.ConvertToFormat(&past, format);
        // The expected buffer covers 12 columns for rows 1 to 7. A pixel is zero wherever x is 9
        // or more or y is 5 or more, i.e. outside the 9 by 5 image.
        std::vector<unsigned char> expected(size_t(12) * 7 * bytes);
        unsigned char* out = expected.data();
        for (int y = 1; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                out = format.EncodePixel(out, y < 5 && x < 9 ? bitmap.At(x, y) : CPixel::Zero);
        EXPECT_EQ(std::vector<unsigned char>(ours, ours + expected.size()), expected);
    }
}

// Each modifier word holds an explicit bit and a value bit. Filter starts with its value set and
// Screen starts at 0.
TEST(FormatSpecifier, ModifiersMergeAndCopy)
{
    CFormatSpecifier a, b;
    EXPECT_EQ(a.Filter, CFormatSpecifier::ValueBit);
    EXPECT_EQ(a.Screen, 0u);
    CFormatSpecifier::SetModifier(b.Screen, true);
    CFormatSpecifier::SetModifier(a.Filter, false);
    CFormatSpecifier::SetModifier(b.Filter, true);
    // Merge takes b's word only where a has no explicit bit. So Screen gains b's explicit on,
    // while Filter keeps a's explicit off.
    a.Merge(b);
    EXPECT_EQ(a.Screen, CFormatSpecifier::ExplicitBit | CFormatSpecifier::ValueBit);
    EXPECT_EQ(a.Filter, CFormatSpecifier::ExplicitBit); // its own explicit value stays
    EXPECT_EQ(a.ExplicitFormat, 1);
    // Assignment copies the modifier words and ExplicitFormat.
    CFormatSpecifier c;
    c = b;
    EXPECT_EQ(c.Screen, b.Screen);
    EXPECT_EQ(c.ExplicitFormat, 1);
}

} // namespace
