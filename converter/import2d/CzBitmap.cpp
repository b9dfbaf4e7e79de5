/*
 * Holds an image as width × height CPixels in row-major order, top row first, and turns it into
 * encoded bytes for a pixel format. Failures go through CheckResult: a code below 1 is kept in
 * m_Result and, while ErrorSwitch is set, stops the program; otherwise the call returns 1.
 * GetBitmap and ReleaseBitmap set and clear m_Locked, which Reset, Save, Crop, Paste and FillRect
 * check first. Indexed formats need CreatePalette to fill m_Palette and m_IndexImage (the index
 * sits in each pixel's A), which ConvertToFormat and ConvertPalette then encode. Their results
 * live in m_Output and m_PaletteOutput until the next conversion, ReleaseBitmap or Reset.
 */
#include "converter/import2d/CzBitmap.h"

#include "converter/import2d/PaletteMaps.h"
#include "converter/import2d/Palettizer.h"

#include "core/output/ZOutput.h"
#include "core/riff/CZRiffFile.h"

#include <mg_imaging.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// Starts at 1, so failures stop the program unless it is cleared; Load(CZRiffFile&) overwrites it
// with the first word of the chunk.
long CzBitmap::ErrorSwitch = 1;

namespace {

struct ErrorText {
    int code;
    const char* message;
};

// Searched front to back by ErrorMessage and CheckResult; the first entry with a matching code
// gives the text.
const ErrorText ErrorTable[] = {
    {0, "Unknown Error"},
    {-1, "Not enough memory available"},
    {-2, "Invalid bitmap handle"},
    {-3, "Not enough memory available"},
    {-4, "Error seeking to position"},
    {-5, "Error writing file"},
    {-6, "File not present - abort"},
    {-7, "Error reading file"},
    {-8, "Invalid filename specified"},
    {-9, "Invalid file format"},
    {-10, "File not found"},
    {-11, "Invalid width/height"},
    {-12, "OK Image format, bad sub-type"},
    {-13, "Invalid parmameter passed"},
    {-14, "Not able to open file"},
    {-15, "Unknown compression format"},
    {-16, "Not available for file format requested"},
    {-17, "VGA card only supports 256 colors (8 bit)"},
    {-18, "Printer error"},
    {-19, "Data CRC check error"},
    {-21, "Invalid QFactor specified"},
    {-22, "TARGA not installed"},
    {-23, "Invalid compression format"},
    {-24, "X origin specified invalid"},
    {-25, "Y origin specified invalid"},
    {-26, "Invalid video mode"},
    {-27, "Invalid bits/pixel"},
    {-28, "Invalid window size"},
    {-29, "Escape key pressed"},
    {CzBitmap::OversizeCode, "Image too large"},
    {-63, "fixed palette data not found"},
    {-64, "fixed palette data not found"},
    {-65, "stamp not found"},
    {-70, "invalid group 3 dat"},
    {-71, "group3 code end of file"},
    {-72, "group3 code end of code"},
    {-73, "premature EOF at scanline"},
    {-74, "premature end-of-line code"},
    {-75, "premature end-of-line code"},
    {-76, "premature end-of-line code"},
    {-77, "premature end-of-line code"},
    {-78, "bad version number"},
    {-100, "User has aborted operation"},
    {65536, "Bitmap access denied, need to unlock it first!"},
};

// The one positive code in the table.
const int LockedCode = 65536;
const int BadHandle = -2;
const int BadSize = -11;
const int NoMemory = -1;
// The largest image kept in memory: 64 megapixels, 256 MB of CPixels.
const unsigned long long MaxPixels = 64ull << 20;

} // namespace

// Goes through Reset, so destroying a locked bitmap is reported like reinitialising one.
CzBitmap::~CzBitmap() { Reset(); }

// Any code not in the table gets the same text as code 0.
const char* CzBitmap::ErrorMessage(int code)
{
    for (const ErrorText& entry : ErrorTable)
        if (entry.code == code)
            return entry.message;
    return "Unknown Error";
}

// Only a code below 1 is stored, so a code of 1 or above, LockedCode included, leaves m_Result as
// it was. Nothing here sets m_Result back to 1: after a stored failure such as -9 with ErrorSwitch
// at 0, even CheckResult(context, 1) returns 1.
int CzBitmap::CheckResult(const char* context, int code)
{
    if (code < 1)
        m_Result = code;
    if (m_Result >= 1)
        return 0;
    if (ErrorSwitch) {
        for (const ErrorText& entry : ErrorTable)
            if (entry.code == m_Result)
                vbail("Bitmap error!\n%s\n%s\n", entry.message, context);
        // Reached only when no table entry matches the stored code.
        vbail("Bitmap error!\nUnknown error code %d\n%s\n", m_Result, context);
    }
    return 1;
}

// A locked bitmap is reported but still cleared. m_Format and m_Result are kept.
void CzBitmap::Reset()
{
    if (m_Locked)
        CheckResult("Reinitializing with locked bitmap!\n", LockedCode);
    m_Pixels.clear();
    // Without this, clear would keep the pixel memory allocated.
    m_Pixels.shrink_to_fit();
    m_IndexImage.clear();
    m_Palette.clear();
    m_Output.clear();
    m_PaletteOutput.clear();
    m_Width = m_Height = 0;
    m_Locked = 0;
}

// The product is taken in 64 bits so that large sides cannot overflow int. For example, 8192 ×
// 8192 is exactly MaxPixels and is accepted, while 8192 × 8193 is refused. A zero side gives an
// empty image.
bool CzBitmap::Allocate(int width, int height)
{
    if (width < 0 || height < 0 || static_cast<unsigned long long>(width) * height > MaxPixels)
        return false;
    m_Pixels.assign(size_t(width) * height, CPixel::Zero);
    m_Width = width;
    m_Height = height;
    return true;
}

int CzBitmap::ReadSize(const char* fileName, int maxSide, int& width, int& height)
{
    PxFileInfo info{};
    if (CheckResult(fileName, PxGetFileInfo(fileName, &info)))
        return 1;
    // The stated size is checked before the bit depth. With maxSide 2048, a 4096 × 256 file fails
    // with OversizeCode.
    if (maxSide > 0 && (info.width > maxSide || info.height > maxSide))
        return CheckResult(fileName, OversizeCode);
    // Images stored at fewer than 8 bits per pixel are refused with the invalid bits/pixel code.
    if (info.bitsPerPixel < 8)
        return CheckResult(fileName, -27);
    width = info.width;
    height = info.height;
    return 0;
}

int CzBitmap::Load(const char* fileName, int maxSide)
{
    // Cleared first, so any failure below leaves an empty image.
    Reset();
    int width = 0, height = 0;
    if (ReadSize(fileName, maxSide, width, height))
        return 1;
    // The buffer is made from the header's size before decoding, so a refused size is never
    // decoded.
    if (!Allocate(width, height))
        return CheckResult(fileName, NoMemory);
    PxBitmap record{};
    if (CheckResult(fileName, PxLoadFile(fileName, &record, 32, PX_ORDER_RGB))) {
        Reset();
        return 1;
    }
    // Our layer hands rows over top-down and left to right; a record stored otherwise is turned.
    PxNormaliseRows(&record);
    PxNormaliseColumns(&record);
    // The decoded record must match the size the header stated; otherwise the copy is skipped and
    // BadSize is reported.
    int result = record.width == m_Width && record.height == m_Height ? 1 : BadSize;
    if (result >= 1 && PxOpenRows(&record) >= 1) {
        // Each row goes straight into the pixel buffer, m_Width × 4 bytes at a time; the loop
        // stops at the first row that fails.
        for (int y = 0; y < m_Height && result >= 1; ++y)
            result = PxGetRow(&record, &At(0, y), y, uint32_t(m_Width) * 4);
        PxCloseRows(&record);
    }
    // The layer's storage is freed on success and on failure alike.
    PxFreeStorage(&record);
    if (result < 1) {
        Reset();
        return CheckResult("Getting Bitmap Data", result);
    }
    // Returns 0 unless an earlier failure is still held in m_Result.
    return CheckResult(fileName, 1);
}

// Writes a 32-bit TGA file. Each step runs only while the previous one returned 1 or more.
int CzBitmap::Save(const char* fileName)
{
    if (m_Pixels.empty())
        return CheckResult("CzBitmap::Save()", BadHandle);
    PxBitmap record{};
    int result = PxInitRecord(&record, m_Width, m_Height, 32);
    if (result >= 1)
        result = PxAllocStorage(&record, 1);
    if (result >= 1 && PxOpenRows(&record) >= 1) {
        for (int y = 0; y < m_Height && result >= 1; ++y)
            result = PxPutRow(&record, &At(0, y), y, uint32_t(m_Width) * 4);
        PxCloseRows(&record);
    }
    if (result >= 1)
        result = PxSaveFile(fileName, &record, PX_FILE_TGA);
    PxFreeStorage(&record);
    return CheckResult("CzBitmap::Save()", result);
}

// The chunk holds three 32-bit words (ErrorSwitch, height, width) and then width × height × 4
// pixel bytes. The pixels are written even after the header write fails, and the result is 1 if
// either write failed.
int CzBitmap::Save(CZRiffFile& file)
{
    if (m_Locked && CheckResult("Save() with locked bitmap!\n", LockedCode))
        return 1;
    const uint32_t header[3] = {static_cast<uint32_t>(ErrorSwitch), static_cast<uint32_t>(m_Height),
                                static_cast<uint32_t>(m_Width)};
    bool failed = file.Write(header, sizeof header);
    if (!m_Pixels.empty())
        failed = file.Write(m_Pixels.data(), m_Pixels.size() * 4) || failed;
    return failed ? 1 : 0;
}

int CzBitmap::Load(CZRiffFile& file)
{
    // Reads the layout Save(CZRiffFile&) writes. The header words follow the file's byte order;
    // the pixel bytes are read unswapped.
    Reset();
    unsigned long values[3];
    for (unsigned long& value : values)
        if (file.Read(&value, 4, file.IsBigEndian()))
            return 1;
    ErrorSwitch = static_cast<long>(values[0]);
    const long height = static_cast<long>(values[1]), width = static_cast<long>(values[2]);
    // The pixels must be in the chunk before room is made for them; the element's reader
    // reports the damage naming the file.
    if (width > 0 && height > 0 &&
        static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) * 4 > file.BytesLeft()) {
        // Set directly rather than through CheckResult, so a short chunk stops nothing even while
        // ErrorSwitch is set. A 1024 × 1024 image needs 4194304 bytes left in the chunk.
        m_Result = -7;
        return 1;
    }
    // Negative or oversized sizes are refused here. A zero side gives an empty image, and the
    // pixel read is skipped.
    if (!Allocate(width, height))
        return CheckResult("CzBitmap::Load()", BadSize);
    if (!m_Pixels.empty() && file.Read(m_Pixels.data(), m_Pixels.size() * 4, false)) {
        Reset();
        return CheckResult("CzBitmap::Load()", -7);
    }
    return 0;
}

void CzBitmap::Diagnostic() const
{
    std::printf("\nCzBitmap::Diagnostic()\n");
    std::printf("Size: %d x %d  Locked:%d\n", m_Width, m_Height, m_Locked);
    if (!m_Pixels.empty())
        std::printf("32 bpp memory allocated, %d bytes used\n", m_Width * m_Height * 4);
    if (!m_Palette.empty())
        std::printf("palette memory allocated, %d bytes used\n", 1024);
}

// Locking an already locked bitmap is reported, but the pointer is still returned and the lock
// stays set.
CPixel* CzBitmap::GetBitmap()
{
    if (m_Locked)
        CheckResult("GetBitmap()", LockedCode);
    m_Locked = 1;
    return m_Pixels.data();
}

// Also drops m_Output, so a pointer from GetRectangle32 or ConvertToFormat is no longer usable
// after this.
void CzBitmap::ReleaseBitmap()
{
    m_Locked = 0;
    m_Output.clear();
}

CzBitmap& CzBitmap::operator=(const CzBitmap& source)
{
    if (this == &source)
        return *this;
    Reset();
    if (source.m_Pixels.empty()) {
        CheckResult("operator=", BadHandle);
        return *this;
    }
    // Only the pixels and size are copied. A palette is rebuilt from the source's format, not
    // copied, so indices come from a new palettization.
    m_Pixels = source.m_Pixels;
    m_Width = source.m_Width;
    m_Height = source.m_Height;
    if (!source.m_Palette.empty())
        CreatePalette(source.m_Format);
    return *this;
}

// A new zeroed buffer takes the overlap of the old image and the new rectangle, so that any
// left, top and size work, including negative offsets and same-size shifts.
void CzBitmap::Crop(int left, int top, int right, int bottom)
{
    if (m_Locked) {
        CheckResult("Crop()", LockedCode);
        return;
    }
    const int width = right - left, height = bottom - top;
    // An unchanged rectangle returns early and keeps the palette.
    if (width == m_Width && height == m_Height && left == 0 && top == 0)
        return;
    std::vector<CPixel> old;
    old.swap(m_Pixels);
    const int oldWidth = m_Width, oldHeight = m_Height;
    // A negative width or height becomes an empty image.
    if (!Allocate(std::max(width, 0), std::max(height, 0))) {
        CheckResult("Crop()", BadSize);
        return;
    }
    const int x0 = std::max(0, left), x1 = std::min(oldWidth, right);
    for (int y = std::max(0, top); y < std::min(oldHeight, bottom) && x0 < x1; ++y)
        std::copy(&old[size_t(y) * oldWidth + x0], &old[size_t(y) * oldWidth + x1], &At(x0 - left, y - top));
    // These described the old pixels, so they are dropped; the next indexed conversion builds them
    // again.
    m_IndexImage.clear();
    m_Palette.clear();
}

// The destination is zeroed first; every part of the region lying outside this image stays zero.
// Failures are reported on the destination only when its allocation fails.
int CzBitmap::CopyRegion(CzBitmap& destination, int x, int y, int width, int height)
{
    if (m_Pixels.empty())
        return CheckResult("GetBitmap()", BadHandle);
    destination.Reset();
    if (!destination.Allocate(std::max(width, 0), std::max(height, 0)))
        return destination.CheckResult("CopyRegion()", BadSize);
    // Rows and columns begin past any negative offset, so a region starting above or left of the
    // image still lines up.
    for (int row = std::max(0, -y); row < height && y + row < m_Height; ++row)
        for (int column = std::max(0, -x); column < width && x + column < m_Width; ++column)
            destination.At(column, row) = At(x + column, y + row);
    if (!m_Palette.empty())
        destination.CreatePalette(m_Format);
    return 0;
}

// The source lands at x + border, y + border, surrounded by copies of its edge pixels. With border
// 2 and a 4-wide source at x = 10, columns 10–11 repeat source column 0, columns 12–15 hold the
// source, and columns 16–17 repeat column 3. Target pixels off this image are skipped.
int CzBitmap::Paste(CzBitmap& source, int x, int y, int border)
{
    if ((m_Locked || source.m_Locked) && CheckResult("GetBitmap()", LockedCode))
        return 1;
    if (m_Pixels.empty() || source.m_Pixels.empty())
        return CheckResult("GetBitmap()", BadHandle);
    // Both bitmaps are locked for the copy and released afterwards, which also drops both m_Output
    // buffers.
    GetBitmap();
    source.GetBitmap();
    const int total = 2 * border;
    for (int row = 0; row < source.m_Height + total; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= m_Height)
            continue;
        const int sy = std::clamp(row - border, 0, source.m_Height - 1);
        for (int column = 0; column < source.m_Width + total; ++column) {
            const int tx = x + column;
            if (tx >= 0 && tx < m_Width)
                At(tx, ty) = source.At(std::clamp(column - border, 0, source.m_Width - 1), sy);
        }
    }
    source.ReleaseBitmap();
    ReleaseBitmap();
    return 0;
}

int CzBitmap::FillRect(const CPixel& pixel, const RECT* rect)
{
    if (m_Locked && CheckResult("GetBitmap()", LockedCode))
        return 1;
    if (m_Pixels.empty())
        return CheckResult("GetBitmap()", BadHandle);
    // Without a rectangle the whole image is filled. A rectangle is clipped to the image; one
    // lying wholly right of or below the image clips to a negative size, which is reported as
    // BadSize.
    RECT area = rect ? *rect : RECT{0, 0, m_Width, m_Height};
    area.left = std::max<long>(area.left, 0);
    area.top = std::max<long>(area.top, 0);
    area.right = std::min<long>(area.right, m_Width);
    area.bottom = std::min<long>(area.bottom, m_Height);
    if (area.bottom < area.top || area.right < area.left)
        return CheckResult("FillRect()", BadSize);
    for (long y = area.top; y < area.bottom; ++y)
        std::fill(&At(area.left, y), &At(area.left, y) + (area.right - area.left), pixel);
    return 0;
}

RECT CzBitmap::SetupGetRectangle(const RECT* rect, int bitsPerPixel)
{
    // Only left and top are clamped to the image; right and bottom may lie beyond it, and callers
    // write zero pixels there. m_Output is sized for the whole area at bitsPerPixel.
    RECT area = rect ? *rect : RECT{0, 0, m_Width, m_Height};
    if (m_Pixels.empty()) {
        CheckResult("SetupGetRectangle()", BadHandle);
        return RECT{0, 0, 0, 0};
    }
    area.left = std::max<long>(area.left, 0);
    area.top = std::max<long>(area.top, 0);
    area.right = std::max(area.right, area.left);
    area.bottom = std::max(area.bottom, area.top);
    const unsigned long count = static_cast<unsigned long>((area.right - area.left) * (area.bottom - area.top));
    m_Output.assign(RowBytes(count, bitsPerPixel), 0);
    return area;
}

const CPixel* CzBitmap::GetRectangle32(const RECT* rect)
{
    const RECT area = SetupGetRectangle(rect, 32);
    if (m_Pixels.empty())
        return nullptr;
    CPixel* out = reinterpret_cast<CPixel*>(m_Output.data());
    for (long y = area.top; y < area.bottom; ++y)
        for (long x = area.left; x < area.right; ++x)
            *out++ = y < m_Height && x < m_Width ? At(x, y) : CPixel::Zero;
    return reinterpret_cast<const CPixel*>(m_Output.data());
}

const unsigned char* CzBitmap::ConvertToFormat(const RECT* rect, CPixelFormat& format)
{
    // An indexed format rebuilds the palette and index image on each call; a failure returns null.
    if (format.IndexBits && CreatePalette(format))
        return nullptr;
    const std::vector<CPixel>& source = format.IndexBits ? m_IndexImage : m_Pixels;
    // Cleared so that each 4-bit conversion starts its nibble packing afresh.
    if (format.IndexBits == 4)
        format.NibblePhase = 0;
    const RECT area = SetupGetRectangle(rect, format.BitCount);
    if (m_Pixels.empty())
        return nullptr;
    unsigned char* out = m_Output.data();
    // Colour formats take the image's part of each row in one run of table look-ups (a mip
    // chain encodes every level this way); what lies outside the image is encoded as before.
    CPixelFormat::EncodeTables tables;
    // When tables cannot be made, each pixel goes through EncodePixel.
    const bool runs = format.MakeEncodeTables(tables);
    for (long y = area.top; y < area.bottom; ++y) {
        long x = area.left;
        // A run covers only the part of the row inside the image, from x to min(right, width); the
        // rest of the row is encoded as zero pixels by the loop below.
        if (runs && y < m_Height && x < m_Width) {
            const long end = std::min<long>(area.right, m_Width);
            out = format.EncodeRun(out, &source[size_t(y) * m_Width + x], end - x, tables);
            x = end;
        }
        for (; x < area.right; ++x)
            out = format.EncodePixel(out, y < m_Height && x < m_Width ? source[size_t(y) * m_Width + x] : CPixel::Zero);
    }
    return m_Output.data();
}

const unsigned char* CzBitmap::ConvertPalette(const CPixelFormat& format, const CPixelFormat& entryFormat)
{
    if (entryFormat.BitCount < 16)
        vbail("Not enough bits in palette entry.\n%s,%d\n", "Bitmap", __LINE__);
    if (format.IndexBits == 0)
        return nullptr;
    // A change of format discards the old palette; the same format with an index image already
    // made reuses it.
    if (!m_Format.Equals(format)) {
        m_IndexImage.clear();
        m_Palette.clear();
        m_Format = format;
    }
    if (m_IndexImage.empty() && CreatePalette(format))
        return nullptr;
    const int entries = 1 << format.IndexBits;
    // Each entry takes the slot its position map gives, in entries of the entry format's size.
    const int entryBytes = entryFormat.BitCount / 8;
    // For example, 8 index bits with 32-bit entries give 256 entries × 4 = 1024 bytes.
    m_PaletteOutput.assign(size_t(entries) * entryBytes, 0);
    // Entry i is written at slot map[i]; 16-entry palettes keep their own order.
    const unsigned long* map = entries == 16 ? PaletteMaps::Identity16() : PaletteMaps::Get(1);
    CPixelFormat encoder = entryFormat;
    for (int i = 0; i < entries; ++i)
        encoder.EncodePixel(&m_PaletteOutput[size_t(map[i]) * entryBytes], m_Palette[i]);
    return m_PaletteOutput.data();
}

int CzBitmap::CreatePalette(const CPixelFormat& format)
{
    if (m_Pixels.empty())
        return CheckResult("CreatePalette()", BadHandle);
    // Only 4- and 8-bit indices are built; anything else reports and returns 1.
    if (format.IndexBits != 4 && format.IndexBits != 8) {
        CheckResult("Invalid conversion request.", LockedCode);
        return 1;
    }
    const int entries = 1 << format.IndexBits;
    const bool alpha1 = format.IsAlpha1();
    // Averaged over pixels with A of 128 or more; with none, the average is zero.
    const CPixel average = AverageColour(true);
    std::vector<CPixel> work(m_Pixels);
    for (CPixel& pixel : work) {
        // With 1-bit alpha, pixels below A 128 become the opaque average with A 0, and the rest
        // keep their colour with A 128. Other alpha formats halve A to 0–127, and formats without
        // alpha set every A to 128.
        if (alpha1)
            pixel = pixel.A < 128 ? CPixel(average.R, average.G, average.B, 0) : CPixel(pixel.R, pixel.G, pixel.B, 128);
        else if (format.IsAlpha())
            pixel.A >>= 1;
        else
            pixel.A = 128;
    }
    m_Palette.assign(entries, CPixel::Zero);
    std::vector<unsigned char> indices(work.size());
    CPixel reserved(average.R, average.G, average.B, 0);
    Palettize(indices.data(), m_Palette.data(), work.data(), m_Height, m_Width, entries, alpha1,
              alpha1 ? &reserved : nullptr);
    // An odd width with 4-bit indices is reported, but the index image is still built.
    if (format.IndexBits == 4 && (m_Width & 1))
        CheckResult("4 bit images with odd widths are not supported.", LockedCode);
    m_IndexImage.assign(work.size(), CPixel::Zero);
    for (size_t i = 0; i < work.size(); ++i)
        m_IndexImage[i].A = static_cast<unsigned char>(format.IndexBits == 4 ? indices[i] << 4 : indices[i]);
    m_Format = format;
    return 0;
}

// Channels are averaged separately and truncated: two pixels with R of 10 and 13 give an R of 11.
CPixel CzBitmap::AverageColour(bool opaqueOnly) const
{
    unsigned long long sum[4] = {}, count = 0;
    for (const CPixel& p : m_Pixels) {
        if (opaqueOnly && p.A < 128)
            continue;
        sum[0] += p.R;
        sum[1] += p.G;
        sum[2] += p.B;
        sum[3] += p.A;
        ++count;
    }
    if (count == 0)
        return CPixel::Zero;
    return CPixel(static_cast<unsigned char>(sum[0] / count), static_cast<unsigned char>(sum[1] / count),
                  static_cast<unsigned char>(sum[2] / count), static_cast<unsigned char>(sum[3] / count));
}
