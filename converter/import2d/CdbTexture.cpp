/*
 * Holds one texture or data map. Its pixels come either from an image file, size-checked when
 * stated unless external and decoded only when first needed, or from a bitmap handed over whole. A
 * texture is written as a CRendTexture record pointing at a ZelTexture of pixel levels, with
 * resampled mips, Morton order for 16- and 32-bit Xbox levels, and a palette for indexed formats;
 * a data map becomes a CDataMap of bytes or packed words. Each texture copies the shared Settings
 * when loaded. A label read back a second time is written as a pointer to the first.
 */
#include "converter/import2d/CdbTexture.h"

#include "converter/core/CDatabase.h"
#include "converter/core/CTypeDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/PathOperations.h"
#include "converter/import2d/ScriptImage.h"
#include "converter/core/ZVariant.h"
#include "core/names/CCRC32.h"
#include "core/riff/CZRiffFile.h"
#include "engine/include/ZelFormat.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {

// The largest side the engine takes for a texture; it is also the header limit when an ordinary
// texture's file is read.
const int MaxTextureSide = 2048;
// Data map sides are written as signed shorts, so 32767 is the most they hold.
const int MaxDataMapSide = 32767;
// The file name buffer size, terminator included, so names hold at most 259 characters.
const int MaxFileName = 260;
// Every record and alias here is aligned to 4 bytes.
const unsigned long RecordAlignment = 4;
// Mip levels keep their alpha edges with Catrom, or hard with Point for one-bit alpha.
const int CatromFilter = 5;
// Filter numbers as Resample takes them; the colour filter comes from the options.
const int PointFilter = 0;
// The target machine word of the Xbox.
const unsigned long XboxTarget = 2;

// Texture flags, as the record header defines them.
const unsigned long OneBitAlphaFlag = 4;
const unsigned long AlphaFlag = 2;
const unsigned long BumpMapFlag = 256;

// Field values are passed to the type database as text under a type name; Number gives the decimal
// text of a number.
ZVariant Value(const char* typeName, const std::string& text)
{
    ZVariant value;
    value.Set(typeName, text.c_str());
    return value;
}

ZVariant Number(const char* typeName, long number) { return Value(typeName, std::to_string(number)); }

// Zero and negatives are not powers of two. A power of two has a single set bit, so clearing its
// lowest set bit leaves nothing.
bool IsPowerOfTwo(int side) { return side >= 1 && (side & (side - 1)) == 0; }

// The largest power of two not above the side (1 for none).
int PowerOfTwoBelow(int side)
{
    // For example, 300 gives 256, which with 512 is what the size messages suggest.
    int power = 1;
    while (power * 2 <= side)
        power *= 2;
    return power;
}

// Spreads the value's bits, lowest first, onto the set bits of the mask.
unsigned long Deposit(unsigned long value, unsigned long mask)
{
    // Value 5 (binary 101) on mask binary 10110 puts its bits on mask bits 1, 2 and 4: bit 1 is
    // set, bit 2 is clear and bit 4 is set, giving 18. The loop stops once either runs out, so
    // value bits beyond the mask's count are dropped.
    unsigned long result = 0;
    for (unsigned long bit = 1; mask && value; bit <<= 1) {
        if (mask & bit) {
            if (value & 1)
                result |= bit;
            value >>= 1;
            mask &= ~bit;
        }
    }
    return result;
}

} // namespace

// The options in force for the next texture loaded. Each texture copies them in Load or
// LoadAbsolute, so later statements that change them do not touch it.
CdbTexture::Options CdbTexture::Settings;
// Registered at static initialisation under the class name, so the database can make a CdbTexture
// by that name through Create.
unsigned long CdbTexture::TypeId = CdbElement::RegisterFactory("CdbTexture", &CdbTexture::Create);

CdbTexture::CdbTexture(const char* label, CDatabase* database) : CdbElement(label, database) {}

CdbTexture::~CdbTexture() = default;

CdbElement* CdbTexture::Create(const char* label, CDatabase* database) { return new CdbTexture(label, database); }

// The message is cut at 1023 characters and carries the statement's place in front of it when one
// is known.
void CdbTexture::Fatal(const char* format, ...) const
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (m_Place.empty())
        vbail("%s", text);
    vbail("%s : %s", m_Place.c_str(), text);
}

void CdbTexture::Load(const char* fileName, bool dumped, bool isExtern)
{
    // Names of 260 characters or more are refused, so the name and its terminator fit the buffer.
    if (strlen(fileName) >= MaxFileName)
        Fatal("Texture file name longer than %d characters:\n%s\n", MaxFileName - 1, fileName);
    // The name is copied into a buffer of the full size because the drive mapping rewrites it in
    // place.
    std::vector<char> name(fileName, fileName + strlen(fileName) + 1);
    name.resize(MaxFileName);
    if (!MapTargetDriveInPlace(name.data()))
        Fatal("Cannot determine L:ness or P:ness of target file: %s\nFile not found?", fileName);
    m_FileName = name.data();
    m_SourceFile = m_FileName;
    GetDatabase()->AddDependency(m_FileName.c_str());
    VerbosePrintf(2, "\tCdbTexture::Load(%s)\n", m_FileName.c_str());
    m_Dumped = dumped;
    // ImplicitOff makes every texture external, so it is recorded but Dump writes nothing for it.
    m_Extern = Settings.ImplicitOff ? 1 : isExtern;
    m_Specifier = GetDatabase()->CurrentFormat;
    // The data map kind, format and options are captured now, at the statement, not at Dump time.
    m_DataMapKind = Settings.PendingDataMapKind;
    m_Options = Settings;
    // A texture written from the file is checked at its statement, where the other art
    // statements check theirs: errors come in the order of the script's lines.
    if (!m_Extern)
        CheckStatedSize();
}

// Reads only the stated size, against the limit for its kind. Data maps get the signed-short limit
// and skip the square rule, while an ordinary texture is checked with warnings on.
void CdbTexture::CheckStatedSize()
{
    int width = 0, height = 0;
    ScriptImageSize(m_FileName.c_str(), m_Place, m_DataMapKind >= 1 ? MaxDataMapSide : MaxTextureSide, width, height);
    if (m_DataMapKind == ORDINARY)
        CheckSize(width, height, true);
}

// ForceMipDrop always drops levels, while MipDrop drops them only when mips are on; negatives
// count as none, and the result never passes the last level. For 256 by 256 (7 levels, down to 4),
// a force of 1 and a drop of 2 start at level 3, 32 on a side; a force of 10 stops at level 6,
// side 4.
int CdbTexture::FirstWrittenLevel(int width, int height) const
{
    const int count = LevelCount(width, height);
    const int first = std::max(m_Options.ForceMipDrop, 0) + (m_Options.Mips ? std::max(m_Options.MipDrop, 0) : 0);
    return std::min(first, count - 1);
}

// The engine makes a texture only of a square whose side is a power of two, up to 2048: it stops
// the game at any other, naming no file. The side it reads is the first level written.
void CdbTexture::CheckSize(int width, int height, bool warn) const
{
    if (width > MaxTextureSide)
        Fatal("Texture %s is too wide: %d by %d pixels, at most %d on a side.", GetLabel(), width, height,
              MaxTextureSide);
    if (height > MaxTextureSide)
        Fatal("Texture %s is too tall: %d by %d pixels, at most %d on a side.", GetLabel(), width, height,
              MaxTextureSide);
    if (width != height)
        Fatal("Texture %s is not square: %d by %d pixels; a texture is square, at most %d on a side.", GetLabel(),
              width, height, MaxTextureSide);
    // A bitmap without pixels would write a texture of nothing that the engine cannot make.
    if (width < 1)
        Fatal("Texture %s has no pixels.", GetLabel());
    // The check is on the side actually written. A 129-pixel texture with one level dropped is
    // written 64 on a side, a power of two, so it passes with a warning suggesting 128 or 256. At
    // Dump, warnings are off, so the warning is not repeated.
    const int dropped = FirstWrittenLevel(width, height);
    const int side = width >> dropped;
    const int below = PowerOfTwoBelow(width);
    if (IsPowerOfTwo(side)) {
        if (warn && !IsPowerOfTwo(width))
            Warning("Texture %s is %d by %d pixels, not a power of two on a side; it is written %d by %d with %d mip "
                    "level%s dropped, which the engine takes, scaled from the image (make the image %d or %d pixels "
                    "on a side to keep it unscaled)",
                    GetLabel(), width, height, side, side, dropped, dropped == 1 ? "" : "s", below, below * 2);
        return;
    }
    // The written size is named only when levels are dropped; a 300-pixel image is told to be 256
    // or 512.
    const std::string written = dropped == 0 ? std::string()
                                             : ", written " + std::to_string(side) + " by " + std::to_string(side) +
                                                   " with " + std::to_string(dropped) + " mip level" +
                                                   (dropped == 1 ? "" : "s") + " dropped,";
    Fatal("Texture %s is %d by %d pixels%s and the engine refuses a texture whose side is not a power of two (1, 2, "
          "4, ... %d): make the image %d or %d pixels on a side.",
          GetLabel(), width, height, written.c_str(), MaxTextureSide, below, below * 2);
}

// A texture takes its pixels one way, once: a pending file name or pixels already present stop the
// conversion. No size check runs here; Dump makes it unless the texture is shared.
void CdbTexture::LoadAbsolute(const CzBitmap& bitmap, const CFormatSpecifier& specifier, bool dumped)
{
    if (!m_FileName.empty())
        Fatal("CdbTexture: Absolute load of bitmap,\nbut already had filename for deferred load.");
    if (m_Bitmap.HasPixels())
        Fatal("CdbTexture: Absolute load of bitmap,\nbut already had data in bitmap.");
    m_Bitmap = bitmap;
    m_Dumped = dumped;
    m_Extern = Settings.ImplicitOff ? 1 : 0;
    m_Specifier = specifier;
    m_DataMapKind = Settings.PendingDataMapKind;
    m_Options = Settings;
}

// The file name marks a load still owed. It is cleared once the image is decoded, so later calls
// return at once.
void CdbTexture::CompleteLoad()
{
    if (m_FileName.empty())
        return;
    if (m_Bitmap.HasPixels())
        Fatal("CdbTexture: We expected deferred load of bitmap image,\nbut we found preexisting bitmap data\n");
    // A texture larger than the engine takes is refused from its header, before the decoder
    // allocates the whole image.
    LoadScriptImage(m_Bitmap, m_FileName.c_str(), m_Place, m_DataMapKind >= 1 ? MaxDataMapSide : MaxTextureSide);
    m_FileName.clear();
}

void CdbTexture::GetSize(int& width, int& height)
{
    CompleteLoad();
    width = m_Bitmap.GetWidth();
    height = m_Bitmap.GetHeight();
}

// Halves both sides until either would fall below 4. For example, 256 by 64 gives 5 levels, from
// 256 by 64 down to 16 by 4, because 8 by 2 is not taken.
int CdbTexture::LevelCount(int width, int height)
{
    int count = 1;
    while (width / 2 >= 4 && height / 2 >= 4) {
        width /= 2;
        height /= 2;
        ++count;
    }
    return count;
}

// Tints for levels 0 to 8, painted over each written level when MipColour is on; any other level
// gets white.
CPixel CdbTexture::MipColour(int level)
{
    static const unsigned char colours[9][3] = {{0, 0, 255},  {0, 85, 170}, {0, 170, 85}, {0, 255, 0}, {85, 170, 0},
                                                {170, 85, 0}, {255, 0, 0},  {170, 0, 85}, {85, 0, 170}};
    if (level < 0 || level > 8)
        return CPixel(255, 255, 255, 255);
    return CPixel(colours[level][0], colours[level][1], colours[level][2], 255);
}

// Each round takes the next address bit for x, then for y, while that side still has bits left, so
// the bits interleave from the lowest. For 4 by 4, the x mask is binary 0101 and the y mask is
// 1010, so pixel (3,1) goes to 5 | 2 = 7. The pixels are copied out first because the reorder
// moves them in place; destinations at or past the pixel count are skipped.
void CdbTexture::MortonOrder(unsigned char* pixels, int width, int height, int bytesPerPixel)
{
    unsigned long xMask = 0, yMask = 0, bit = 1;
    for (unsigned long side = 1;; side <<= 1) {
        bool grew = false;
        if (side < static_cast<unsigned long>(width)) {
            xMask |= bit;
            bit <<= 1;
            grew = true;
        }
        if (side < static_cast<unsigned long>(height)) {
            yMask |= bit;
            bit <<= 1;
            grew = true;
        }
        if (!grew)
            break;
    }
    const size_t count = size_t(width) * height;
    std::vector<unsigned char> source(pixels, pixels + count * bytesPerPixel);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long to = Deposit(x, xMask) | Deposit(y, yMask);
            if (to < count)
                memcpy(pixels + to * bytesPerPixel, &source[(size_t(y) * width + x) * bytesPerPixel], bytesPerPixel);
        }
}

void CdbTexture::Dump(CZelWriter& writer)
{
    // An external texture writes nothing, and data map kinds go to their own record.
    if (m_Extern)
        return;
    VerbosePrintf(2, "  CdbTexture::Dump() - %s\n", GetLabel());
    if (m_DataMapKind >= 1) {
        DumpDataMap(writer);
        return;
    }
    CompleteLoad();
    // A shared record repeats another record's texture and holds none of its own.
    if (!m_Shared)
        CheckSize(m_Bitmap.GetWidth(), m_Bitmap.GetHeight(), false);

    writer.LogSize("Texture");
    CType* type = TypeDatabase.FindType("CRendTexture", true);
    writer.SelectSegment(ZelFormat::kSegData);
    // The alias is defined at a 4-byte boundary right before the record is begun with the same
    // alignment.
    if (!m_Alias.empty()) {
        writer.Align(RecordAlignment);
        writer.DefineSymbol(m_Alias.c_str(), nullptr, true, RecordAlignment);
    }
    // Marked dumped before the record is written, whether shared or not.
    m_Dumped = 1;
    type->Begin(writer, GetLabel(), true, RecordAlignment);
    // A shared record holds only the first texture's label and the flag, and its size check was
    // skipped above.
    if (m_Shared) {
        type->Dump(writer, "pSharedTexture", Value("pointer", m_SharedLabel), false, nullptr);
        type->Dump(writer, "IsShared", Number("unsigned long", 1), false, nullptr);
        writer.SelectSegment(ZelFormat::kSegData);
        writer.LogSize(nullptr);
        return;
    }
    // The element is written once per target platform; its pixels are corrected only once.
    if (m_Specifier.HasColourCorrection() && !m_Corrected)
        m_Bitmap.ColourCorrect(m_Specifier);
    m_Corrected = true;
    const std::string label = GetLabel();
    // The pixel levels go into the temporary segment, written by WriteLevels under this label plus
    // _TextureData.
    type->Dump(writer, "pTextureData", Value("pointer", label + "_TextureData"), false, nullptr);

    const int count = LevelCount(m_Bitmap.GetWidth(), m_Bitmap.GetHeight());
    const int first = FirstWrittenLevel(m_Bitmap.GetWidth(), m_Bitmap.GetHeight());
    // Without mips only the first written level is written; with them, every level from it down to
    // the last one LevelCount gives.
    const int last = m_Options.Mips ? count - 1 : first;
    WriteLevels(writer, first, last);
    writer.SelectSegment(ZelFormat::kSegData);
    writer.LogSize(nullptr);
}

void CdbTexture::WriteLevels(CZelWriter& writer, int first, int last)
{
    const std::string label = GetLabel();
    // One-bit alpha takes its own flag, otherwise any alpha takes the alpha flag, and a bump map
    // adds both the alpha and bump flags.
    unsigned long flags = 0;
    if (m_Specifier.IsAlpha1())
        flags = OneBitAlphaFlag;
    else if (m_Specifier.IsAlpha())
        flags = AlphaFlag;
    if (CFormatSpecifier::Value(m_Specifier.Bump))
        flags |= AlphaFlag | BumpMapFlag;
    const bool indexed = m_Specifier.IndexBits != 0;

    writer.SelectSegment(ZelFormat::kSegTemp);
    CType* type = TypeDatabase.FindType("ZelTexture", true);
    type->Begin(writer, (label + "_TextureData").c_str(), false, RecordAlignment);
    // Width and Height are those of the first written level, so 256 with one level dropped gives
    // 128. NumMips counts written levels, so 256 with mips on and one level dropped writes 6.
    type->Dump(writer, "Width", Number("signed long", m_Bitmap.GetWidth() >> first), false, nullptr);
    type->Dump(writer, "Height", Number("signed long", m_Bitmap.GetHeight() >> first), false, nullptr);
    type->Dump(writer, "BitDepth", Number("signed long", m_Specifier.BitCount), false, nullptr);
    type->Dump(writer, "NumMips", Number("signed long", last - first + 1), false, nullptr);
    type->Dump(writer, "Flags", Number("unsigned long", static_cast<long>(flags)), false, nullptr);
    if (indexed)
        type->Dump(writer, "pPalette", Value("pointer", label + "_Palette"), false, nullptr);

    CPixelFormat format = m_Specifier;
    int alphaFilter = format.GetAlphaBits() == 1 ? PointFilter : CatromFilter;
    // A format that stores no alpha never shows it: the resampler's separate alpha pass is spared.
    if (format.GetAlphaBits() == 0 && format.IndexBits == 0)
        alphaFilter = m_Options.MipFilter;
    // The loop walks every level from 0 so that width and height halve in step, even for levels
    // that are not written. A supplied level image matching a level's size becomes the source for
    // that level and for every smaller level until another one matches.
    const CzBitmap* source = &m_Bitmap;
    int width = m_Bitmap.GetWidth(), height = m_Bitmap.GetHeight();
    for (int level = 0; level <= last; ++level, width /= 2, height /= 2) {
        for (const std::unique_ptr<CzBitmap>& image : m_LevelImages)
            if (image->GetWidth() == width && image->GetHeight() == height)
                source = image.get();
        if (level < first)
            continue;
        CzBitmap* image = const_cast<CzBitmap*>(source);
        std::unique_ptr<CzBitmap> made;
        // A copy is made only to resample or tint; otherwise the source is converted as it stands.
        if (source->GetWidth() != width || source->GetHeight() != height || m_Options.MipColour) {
            made.reset(new CzBitmap);
            *made = *source;
            if (source->GetWidth() != width || source->GetHeight() != height)
                made->Resample(width, height, m_Options.MipFilter, alphaFilter);
            if (m_Options.MipColour)
                made->FillRect(MipColour(level));
            image = made.get();
        }
        const unsigned char* bytes = image->ConvertToFormat(nullptr, format);
        if (!bytes)
            Fatal("Texture %s: level %d could not be converted to its pixel format.", label.c_str(), level);
        // The byte count for the level's pixels at the format's depth.
        const unsigned long size = RowBytes(static_cast<unsigned long>(width) * height, format.BitCount);
        // Xbox levels of 16 or 32 bits are written in Morton order from a copy, so the converted
        // bytes stay as they were given.
        if (GetDatabase()->TargetMachine == XboxTarget && (format.BitCount == 16 || format.BitCount == 32)) {
            std::vector<unsigned char> ordered(bytes, bytes + size);
            MortonOrder(ordered.data(), width, height, format.BitCount / 8);
            writer.WriteData(ordered.data(), size, 1, "Texture level");
        } else {
            writer.WriteData(bytes, size, 1, "Texture level");
        }
        // When only one level is written, the palette is made from that level; with several, it is
        // made from the full image after all the levels, so it follows the level data.
        if (indexed && first == last)
            WritePalette(writer, *image);
    }
    if (indexed && first != last)
        WritePalette(writer, m_Bitmap);
}

void CdbTexture::WritePalette(CZelWriter& writer, CzBitmap& level)
{
    const CPixelFormat& working = CPixelFormat::Working();
    // There is one entry per index value, so 8 index bits give 256 entries, stored at the working
    // pixel format's depth. The record goes into the segment the caller selected.
    const long entries = 1L << m_Specifier.IndexBits;
    CType* type = TypeDatabase.FindType("CRendPalette", true);
    type->Begin(writer, (std::string(GetLabel()) + "_Palette").c_str(), false, RecordAlignment);
    type->Dump(writer, "EntryCount", Number("signed long", entries), false, nullptr);
    type->Dump(writer, "EntryBpp", Number("signed long", working.BitCount), false, nullptr);
    const unsigned char* bytes = level.ConvertPalette(m_Specifier, working);
    if (!bytes)
        Fatal("Texture %s: its palette could not be made.", GetLabel());
    writer.WriteData(bytes, RowBytes(static_cast<unsigned long>(entries), working.BitCount), 1, "Palette");
}

void CdbTexture::DumpDataMap(CZelWriter& writer)
{
    // Only index and colour maps are written; any other data map kind writes nothing here or in
    // Dump.
    if (m_DataMapKind != INDEX_MAP && m_DataMapKind != COLOUR_MAP)
        return;
    writer.SelectSegment(ZelFormat::kSegData);
    writer.LogSize("Texture");
    CompleteLoad();
    // The record holds the size in 16 bits: a larger map could not be walked by its reader.
    if (m_Bitmap.GetWidth() > MaxDataMapSide || m_Bitmap.GetHeight() > MaxDataMapSide)
        Fatal("Data map %s is larger than %d pixels on a side.", GetLabel(), MaxDataMapSide);
    CType* type = TypeDatabase.FindType("CDataMap", true);
    if (!m_Alias.empty()) {
        writer.Align(RecordAlignment);
        writer.DefineSymbol(m_Alias.c_str(), nullptr, true, RecordAlignment);
    }
    const std::string label = GetLabel();
    type->Begin(writer, label.c_str(), true, RecordAlignment);
    type->Dump(writer, "Width", Number("signed short", m_Bitmap.GetWidth()), false, nullptr);
    type->Dump(writer, "Height", Number("signed short", m_Bitmap.GetHeight()), false, nullptr);
    type->Dump(writer, "Dimension", Number("signed long", m_DataMapKind), false, nullptr);
    type->Dump(writer, "pData", Value("pointer", label + "_MapData"), false, nullptr);
    // The data follows the record's fields in the data segment, under the name pData holds.
    writer.DefineSymbol((label + "_MapData").c_str(), nullptr, false, RecordAlignment);
    if (m_Bitmap.GetHeight() >= 1) {
        const CPixel* pixels = m_Bitmap.GetBitmap();
        const size_t count = size_t(m_Bitmap.GetWidth()) * m_Bitmap.GetHeight();
        // An index map keeps one byte per pixel, its alpha. A colour map keeps one 4-byte word per
        // pixel with red lowest and alpha highest, so R 1, G 2, B 3, A 4 packs to 0x04030201.
        if (m_DataMapKind == INDEX_MAP) {
            std::vector<unsigned char> values(count);
            for (size_t i = 0; i < count; ++i)
                values[i] = pixels[i].A;
            writer.WriteData(values.data(), 1, static_cast<unsigned long>(count), "Map data");
        } else {
            std::vector<unsigned long> values(count);
            for (size_t i = 0; i < count; ++i)
                values[i] = static_cast<unsigned long>(pixels[i].R) | static_cast<unsigned long>(pixels[i].G) << 8 |
                            static_cast<unsigned long>(pixels[i].B) << 16 |
                            static_cast<unsigned long>(pixels[i].A) << 24;
            writer.WriteData(values.data(), 4, static_cast<unsigned long>(count), "Map data");
        }
        m_Bitmap.ReleaseBitmap();
    }
    writer.LogSize(nullptr);
}

// Returns true on failure. The fields go in a fixed order (base element, dumped byte, file name,
// 4-byte uniqueifier, format, bitmap), which Load reads back in the same order.
bool CdbTexture::Save(CZRiffFile& file, int formatVersion)
{
    if (CdbElement::Save(file, formatVersion))
        return true;
    if (file.Write(&m_Dumped, 1) || file.WriteString(m_FileName.c_str()) || file.Write(&m_Uniqueifier, 4))
        return true;
    m_Specifier.Save(file);
    return m_Bitmap.Save(file) != 0;
}

bool CdbTexture::Load(CZRiffFile& file, int elementVersion)
{
    // A texture read back is always taken as an ordinary texture, whatever it was when saved.
    m_DataMapKind = ORDINARY;
    if (CdbElement::Load(file, elementVersion))
        return true;
    // The one-byte flag was written with the chunk file's pad byte behind it.
    unsigned char dumped[2];
    // Zeroed, with room for a full name and its terminator.
    char name[MaxFileName + 1] = {};
    if (file.Read(dumped, 2, false) || file.ReadString(MaxFileName, name))
        return true;
    m_Dumped = dumped[0];
    m_FileName = name;
    m_SourceFile = m_FileName;
    // The uniqueifier is stored only from element version 5 on, and is read in the file's byte
    // order.
    if (elementVersion >= 5 && file.Read(&m_Uniqueifier, 4, file.IsBigEndian()))
        return true;
    // The format's Load returns true on success, unlike the other reads here.
    if (!m_Specifier.Load(file))
        return true;
    // The format is registered with the database under the name of its alpha kind.
    GetDatabase()->UpdateFormat(m_Specifier, m_Specifier.IsAlpha1()  ? "ALPHA1"
                                             : m_Specifier.IsAlpha() ? "ALPHA"
                                                                     : "NOALPHA");
    if (m_Bitmap.Load(file))
        return true;
    VerbosePrintf(3, "CdbTexture::Load: %s\n", GetLabel());
    // When another texture already holds this label, this one becomes a shared copy. It is renamed
    // with the first texture's share count, for example Wall_000 when that count stands at 0, with
    // the count rising for each further copy, and Dump writes only a pointer to the first.
    CdbTexture* other = dynamic_cast<CdbTexture*>(GetDatabase()->FindElement(GetLabel()));
    if (other && other != this) {
        m_SharedLabel = GetLabel();
        SetNameF("%s_%03d", m_SharedLabel.c_str(), other->m_ShareCount++);
        m_Shared = 1;
        VerbosePrintf(3, "Shared texture detected!\nNew Name is %s\n", GetLabel());
    }
    return false;
}
