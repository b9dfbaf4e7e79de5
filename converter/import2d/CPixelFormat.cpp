/*
 * Turns pixel-format letter strings into bit masks, encodes working pixels into those masks one at
 * a time or through per-channel lookup tables, and stores formats and render-modifier switches in
 * RIFF files. Parse sets the masks and bit count that EncodePixel, MakeEncodeTables and Store rely
 * on. For 4-bit formats EncodePixel also keeps a nibble phase, which StartRow resets at each row.
 * CFormatSpecifier adds modifier words whose explicit bit decides what Merge takes and what Load
 * keeps.
 */
#include "converter/import2d/CPixelFormat.h"

#include "core/output/ZOutput.h"
#include "core/riff/CZRiffFile.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

const CPixel CPixel::Zero;

// Example: 3 pixels of 4 bits are 12 bits, which round up to 2 bytes.
unsigned long RowBytes(unsigned long count, unsigned long bits)
{
    unsigned long total = count * bits;
    return total / 8 + (total % 8 ? 1 : 0);
}

// Each step clears the lowest set bit, so the loop runs once per set bit: 0xF0 takes four steps.
int CountBits(unsigned long mask)
{
    int bits = 0;
    for (; mask; mask &= mask - 1)
        ++bits;
    return bits;
}

CPixelFormat::CPixelFormat(const char* letters) { Parse(letters); }

const CPixelFormat& CPixelFormat::Working()
{
    // The last letter is bit 0, so red is bits 0 to 7 and alpha bits 24 to 31; stored low byte
    // first, this gives the bytes R, G, B, A of a CPixel.
    static const CPixelFormat working("AAAAAAAABBBBBBBBGGGGGGGGRRRRRRRR");
    return working;
}

const char* CPixelFormat::Parse(const char* letters)
{
    // Masks are cleared first, so a null text leaves a blank format with a bit count of 0, while a
    // refused text still leaves the masks it set.
    BitCount = 0;
    RedMask = GreenMask = BlueMask = AlphaMask = IndexMask = FillMask = 0;
    IndexBits = 0;
    if (!letters)
        return nullptr;
    int count = 0;
    // Only the leading run of the letters A, B, F, G, I, R and X counts, in either case; the first
    // other character ends the format.
    while (letters[count] && std::strchr("ABFGIRX", std::toupper(static_cast<unsigned char>(letters[count]))))
        ++count;
    if (count == 0)
        return "Null input string!";
    for (int bit = 0; bit < count; ++bit) {
        // The last letter counted is bit 0, and X sets no mask. Letters past bit 31 set nothing,
        // and the format is then refused for its size.
        const unsigned long value = bit < 32 ? 1ul << bit : 0;
        switch (std::toupper(static_cast<unsigned char>(letters[count - 1 - bit]))) {
        case 'R':
            RedMask |= value;
            break;
        case 'G':
            GreenMask |= value;
            break;
        case 'B':
            BlueMask |= value;
            break;
        case 'A':
            AlphaMask |= value;
            break;
        case 'I':
            IndexMask |= value;
            break;
        case 'F':
            FillMask |= value;
            break;
        default:
            break;
        }
    }
    // More than 4 letters round up to whole bytes: 5 letters give 8 bits, 12 give 16, and 33 give
    // 40, which is refused. Fewer than 4 stay as counted and are refused too.
    BitCount = count > 4 ? (count + 7) / 8 * 8 : count;
    IndexBits = CountBits(IndexMask);
    if (BitCount < 4)
        return "Too few bits!";
    if (BitCount > 32)
        return "Too many bits!";
    // An index format may carry alpha bits but no colour or fill bits.
    if (IndexMask && (RedMask || GreenMask || BlueMask || FillMask))
        return "Cannot have Index and RGB types";
    return nullptr;
}

namespace {
// Fills the mask's bits from its highest down with the value's bits from its top.
unsigned long PlaceBits(unsigned long mask, unsigned value, int valueBits, int bitCount)
{
    // Walks the mask from bit bitCount - 1 down; each mask bit takes the value's current top bit,
    // then the value shifts left within valueBits. Example: mask 0xF800 and value 0xB4 (10110100)
    // give bits 15 to 11 the values 1, 0, 1, 1, 0, so value bits past the mask's width are
    // dropped. The walk stops once the remaining value is zero, and a mask wider than valueBits
    // leaves its lower bits clear.
    unsigned long stored = 0;
    const unsigned top = 1u << (valueBits - 1);
    for (int bit = bitCount - 1; bit >= 0 && value; --bit) {
        const unsigned long position = 1ul << bit;
        if (!(mask & position))
            continue;
        if (value & top)
            stored |= position;
        value = (value << 1) & ((top << 1) - 1);
    }
    return stored;
}
} // namespace

namespace {
// The stored bits of one pixel of a format of 8 bits or more, in the order the format keeps them.
unsigned char* Store(unsigned char* out, unsigned long stored, int bitCount)
{
    // 16- and 32-bit pixels are written low byte first, 24-bit ones high byte first; any other
    // size ends the run.
    switch (bitCount) {
    case 8:
        *out++ = static_cast<unsigned char>(stored);
        return out;
    case 16:
        *out++ = static_cast<unsigned char>(stored);
        *out++ = static_cast<unsigned char>(stored >> 8);
        return out;
    case 24:
        *out++ = static_cast<unsigned char>(stored >> 16);
        *out++ = static_cast<unsigned char>(stored >> 8);
        *out++ = static_cast<unsigned char>(stored);
        return out;
    case 32:
        for (int shift = 0; shift < 32; shift += 8)
            *out++ = static_cast<unsigned char>(stored >> shift);
        return out;
    default:
        vbail("Bad pixel format given\n%s,%d\n", "Bitmap", __LINE__);
    }
}
} // namespace

unsigned char* CPixelFormat::EncodePixel(unsigned char* out, const CPixel& pixel)
{
    unsigned long stored = 0;
    // Index formats take the index from alpha: all 8 bits, or the high nibble for a 4-bit index.
    // Otherwise each channel is placed in its mask, and fill bits are set from alpha just like the
    // alpha bits.
    if (IndexBits == 8)
        stored = PlaceBits(IndexMask, pixel.A, 8, BitCount);
    else if (IndexBits == 4)
        stored = PlaceBits(IndexMask, pixel.A >> 4, 4, BitCount);
    else
        stored = PlaceBits(RedMask, pixel.R, 8, BitCount) | PlaceBits(GreenMask, pixel.G, 8, BitCount) |
                 PlaceBits(BlueMask, pixel.B, 8, BitCount) | PlaceBits(AlphaMask | FillMask, pixel.A, 8, BitCount);
    if (BitCount != 4)
        return Store(out, stored, BitCount);
    // 4-bit pixels share bytes: the first of a pair goes into the low nibble and the second into
    // the high nibble, each keeping the other nibble's old bits, and only the second moves the
    // output on.
    if (NibblePhase == 0) {
        *out = static_cast<unsigned char>((*out & 0xF0) | (stored & 0x0F));
    } else {
        *out = static_cast<unsigned char>((*out & 0x0F) | ((stored & 0x0F) << 4));
        ++out;
    }
    NibblePhase ^= 1;
    return out;
}

bool CPixelFormat::MakeEncodeTables(EncodeTables& tables) const
{
    // Index formats and 4-bit formats are refused, because their pixels are not a plain OR of four
    // channel lookups.
    if (IndexBits != 0 || (BitCount != 8 && BitCount != 16 && BitCount != 24 && BitCount != 32))
        return false;
    for (unsigned value = 0; value < 256; ++value) {
        tables.Red[value] = PlaceBits(RedMask, value, 8, BitCount);
        tables.Green[value] = PlaceBits(GreenMask, value, 8, BitCount);
        tables.Blue[value] = PlaceBits(BlueMask, value, 8, BitCount);
        tables.Alpha[value] = PlaceBits(AlphaMask | FillMask, value, 8, BitCount);
    }
    return true;
}

unsigned char* CPixelFormat::EncodeRun(unsigned char* out, const CPixel* pixels, long count,
                                       const EncodeTables& tables) const
{
    for (long i = 0; i < count; ++i) {
        const CPixel& p = pixels[i];
        // Gives the same bits as EncodePixel for a served format, since each channel's placed bits
        // are combined by OR either way; the nibble phase is neither read nor changed.
        out = Store(out, tables.Red[p.R] | tables.Green[p.G] | tables.Blue[p.B] | tables.Alpha[p.A], BitCount);
    }
    return out;
}

bool CPixelFormat::IsAlpha1() const
{
    // Alpha bits in the mask decide first: exactly one means 1-bit alpha. AlphaKind counts only
    // when the mask has no alpha bits.
    const int bits = CountBits(AlphaMask);
    return bits == 1 || (bits == 0 && AlphaKind == ALPHA1);
}

bool CPixelFormat::IsAlpha() const
{
    // More than one alpha bit, or no alpha bits and an AlphaKind of ALPHA.
    const int bits = CountBits(AlphaMask);
    return bits > 1 || (bits == 0 && AlphaKind == ALPHA);
}

bool CPixelFormat::Equals(const CPixelFormat& o) const
{
    // Colour correction, index bits and the nibble phase are not compared.
    return AlphaKind == o.AlphaKind && BitCount == o.BitCount && RedMask == o.RedMask && GreenMask == o.GreenMask &&
           BlueMask == o.BlueMask && AlphaMask == o.AlphaMask && FillMask == o.FillMask && IndexMask == o.IndexMask;
}

bool CPixelFormat::HasColourCorrection() const
{
    // Compared exactly with the neutral values, so any change at all counts.
    const bool hsv = HSVAdd[0] != 0.0f || HSVAdd[1] != 0.0f || HSVAdd[2] != 0.0f || HSVMultiply[0] != 1.0f ||
                     HSVMultiply[1] != 1.0f || HSVMultiply[2] != 1.0f;
    return hsv || Gamma != 1.0f;
}

void CPixelFormat::Save(CZRiffFile& file) const
{
    // Stored as five 4-byte words (bit count, then the red, green, blue and alpha masks) followed
    // by 256 zero bytes. Index and fill masks, AlphaKind and colour correction are not stored.
    const unsigned long values[5] = {static_cast<unsigned long>(BitCount), RedMask, GreenMask, BlueMask, AlphaMask};
    for (unsigned long value : values)
        file.Write(&value, 4);
    const unsigned char reserved[256] = {};
    file.Write(reserved, sizeof reserved);
}

bool CPixelFormat::Load(CZRiffFile& file)
{
    unsigned long values[5];
    // Words are read with their bytes swapped when the file is big-endian, and the reserved bytes
    // as they are. Read fails with a nonzero result, and a failed read returns false before any
    // field changes.
    for (unsigned long& value : values)
        if (file.Read(&value, 4, file.IsBigEndian()))
            return false;
    unsigned char reserved[256];
    if (file.Read(reserved, sizeof reserved, false))
        return false;
    // Index and fill masks and IndexBits are not touched, so they keep whatever this format held.
    BitCount = static_cast<int>(values[0]);
    RedMask = values[1];
    GreenMask = values[2];
    BlueMask = values[3];
    AlphaMask = values[4];
    return true;
}

CFormatSpecifier::CFormatSpecifier() { ResetModifiers(); }

void CFormatSpecifier::ResetModifiers()
{
    // Filter, ViewScale, ZBuffer and ZWrite default on and the rest off, all without the explicit
    // bit; the pixel format's masks are left as they are.
    for (unsigned long* word : {&Filter, &ViewScale, &ZBuffer, &ZWrite})
        InitModifier(*word, true);
    for (unsigned long* word : {&Additive, &Bump, &LerpNormals, &Screen, &SortAlpha, &SortSolid, &Shadow})
        InitModifier(*word, false);
    ExplicitFormat = 0;
    AlphaKind = NOALPHA;
}

CFormatSpecifier& CFormatSpecifier::operator=(const CFormatSpecifier& other)
{
    // The format is marked as assigned even when the other's was not.
    CPixelFormat::operator=(other);
    Additive = other.Additive;
    Bump = other.Bump;
    Filter = other.Filter;
    LerpNormals = other.LerpNormals;
    Screen = other.Screen;
    Shadow = other.Shadow;
    SortAlpha = other.SortAlpha;
    SortSolid = other.SortSolid;
    ViewScale = other.ViewScale;
    ZBuffer = other.ZBuffer;
    ZWrite = other.ZWrite;
    ExplicitFormat = 1;
    return *this;
}

CFormatSpecifier& CFormatSpecifier::operator=(const CPixelFormat& format)
{
    CPixelFormat::operator=(format);
    ExplicitFormat = 1;
    return *this;
}

void CFormatSpecifier::Merge(const CFormatSpecifier& other)
{
    unsigned long CFormatSpecifier::*const words[] = {
        &CFormatSpecifier::Additive,    &CFormatSpecifier::Bump,      &CFormatSpecifier::Filter,
        &CFormatSpecifier::LerpNormals, &CFormatSpecifier::Screen,    &CFormatSpecifier::Shadow,
        &CFormatSpecifier::SortAlpha,   &CFormatSpecifier::SortSolid, &CFormatSpecifier::ViewScale,
        &CFormatSpecifier::ZBuffer,     &CFormatSpecifier::ZWrite};
    // Only words this one has not set explicitly are taken, whole with their explicit bit;
    // ExplicitFormat is set whatever the other holds.
    for (auto word : words)
        if (!(this->*word & ExplicitBit) && (other.*word & ExplicitBit))
            this->*word = other.*word;
    ExplicitFormat = 1;
}

void CFormatSpecifier::Save(CZRiffFile& file) const
{
    CPixelFormat::Save(file);
    // Twelve bytes follow the pixel format: seven modifier values, ExplicitFormat at byte 7,
    // ZBuffer and ZWrite, then two zero bytes. LerpNormals and ViewScale are not saved.
    const unsigned char bytes[12] = {Value(Additive),
                                     Value(Bump),
                                     Value(Filter),
                                     Value(Screen),
                                     Value(Shadow),
                                     Value(SortAlpha),
                                     Value(SortSolid),
                                     ExplicitFormat,
                                     Value(ZBuffer),
                                     Value(ZWrite),
                                     0,
                                     0};
    file.Write(bytes, sizeof bytes);
}

bool CFormatSpecifier::Load(CZRiffFile& file)
{
    unsigned char bytes[12];
    if (!CPixelFormat::Load(file) || file.Read(bytes, sizeof bytes, false))
        return false;
    unsigned long* const words[] = {&Additive, &Bump, &Filter, &Screen, &Shadow, &SortAlpha, &SortSolid};
    // Each loaded word keeps this object's explicit bit and takes its value from the file: a word
    // of 3 read against a zero byte becomes 1.
    for (int i = 0; i < 7; ++i)
        *words[i] = (*words[i] & ExplicitBit) | (bytes[i] ? ValueBit : 0);
    ExplicitFormat = bytes[7];
    ZBuffer = (ZBuffer & ExplicitBit) | (bytes[8] ? ValueBit : 0);
    ZWrite = (ZWrite & ExplicitBit) | (bytes[9] ? ValueBit : 0);
    return true;
}
