// The decoders walk a file by the lengths its headers state without checking them against the
// bytes that remain (a PNG chunk's length is added to a pointer, which can wrap in a 32-bit
// address space), and fill whatever a cut file lacks with zeros, so that a damaged file loads
// as an image. These checks walk the same structure with every length bounded first.
#include "file_layout.h"

#include "mg_imaging.h"

#include <array>
#include <cstring>

namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

uint32_t Crc32(const uint8_t* data, size_t size)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool IsPng(const std::vector<uint8_t>& b)
{
    return b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}
bool IsGif(const std::vector<uint8_t>& b) { return b.size() >= 4 && std::memcmp(b.data(), "GIF8", 4) == 0; }
bool IsJpeg(const std::vector<uint8_t>& b) { return b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8; }

// A targa has no signature: it is taken for one when no other format claims the file and its
// header states a type and depth the decoder reads.
bool IsTarga(const std::vector<uint8_t>& b)
{
    if (b.size() < 18 || IsPng(b) || IsGif(b) || IsJpeg(b) || (b[0] == 'B' && b[1] == 'M') ||
        std::memcmp(b.data(), "8BPS", 4) == 0)
        return false;
    const int type = b[2] & ~8, depth = b[16];
    return (type == 1 || type == 2 || type == 3) &&
           (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32);
}

// Steps over a GIF's chain of sub-blocks from p; false when the chain runs past the end.
bool SkipSubBlocks(const std::vector<uint8_t>& b, size_t& p)
{
    while (p < b.size()) {
        const size_t size = b[p++];
        if (size == 0)
            return true;
        if (size > b.size() - p)
            return false;
        p += size;
    }
    return false;
}

size_t GifColourTableBytes(uint8_t flags) { return flags & 0x80 ? 3u << ((flags & 7) + 1) : 0; }

int CheckGif(const std::vector<uint8_t>& b)
{
    const size_t n = b.size();
    if (n < 13)
        return PX_ERR_EOF;
    size_t p = 13 + GifColourTableBytes(b[10]);
    bool imageSeen = false;
    while (p < n) {
        const uint8_t introducer = b[p++];
        if (introducer == 0x3B) // trailer
            return imageSeen ? PX_OK : PX_ERR_FORMAT;
        if (introducer == 0x21) { // extension: its label, then sub-blocks
            ++p;
            if (!SkipSubBlocks(b, p))
                return PX_ERR_EOF;
        } else if (introducer == 0x2C) { // image: descriptor, colour table, code size, data
            if (n - p < 10)
                return PX_ERR_EOF;
            p += 9 + GifColourTableBytes(b[p + 8]);
            ++p; // the LZW code size
            if (p > n || !SkipSubBlocks(b, p))
                return PX_ERR_EOF;
            imageSeen = true;
        } else {
            return PX_ERR_FORMAT;
        }
    }
    // Some writers leave the trailer out: a file ending after a whole image is complete.
    return imageSeen && p == n ? PX_OK : PX_ERR_EOF;
}

// The marker segments up to the start of the scan must lie inside the file.
int CheckJpeg(const std::vector<uint8_t>& b)
{
    const size_t n = b.size();
    for (size_t p = 2;;) {
        while (p < n && b[p] == 0xFF && (p + 1 >= n || b[p + 1] == 0xFF)) // fill bytes
            ++p;
        if (p + 2 > n)
            return PX_ERR_EOF;
        if (b[p] != 0xFF)
            return PX_ERR_FORMAT;
        const uint8_t marker = b[p + 1];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            p += 2;
            continue;
        }
        if (marker == 0xD9) // the end before any scan: the decoder refuses it
            return PX_OK;
        if (p + 4 > n)
            return PX_ERR_EOF;
        const size_t length = size_t(b[p + 2]) << 8 | b[p + 3];
        if (length < 2 || length > n - p - 2)
            return PX_ERR_EOF;
        if (marker == 0xDA) // the scan: entropy-coded data follows
            return PX_OK;
        p += 2 + length;
    }
}

// Uncompressed pixels must all be there; run-length packets must cover every pixel.
int CheckTarga(const std::vector<uint8_t>& b)
{
    const size_t n = b.size();
    const uint64_t mapBytes = b[1] ? uint64_t(Le16(&b[5])) * ((b[7] + 7u) / 8u) : 0;
    const uint64_t pixels = uint64_t(Le16(&b[12])) * Le16(&b[14]);
    const uint64_t pixelBytes = (b[16] + 7u) / 8u;
    uint64_t p = 18 + uint64_t(b[0]) + mapBytes;
    if (!(b[2] & 8))
        return p + pixels * pixelBytes > n ? PX_ERR_EOF : PX_OK;
    for (uint64_t covered = 0; covered < pixels;) {
        if (p >= n)
            return PX_ERR_EOF;
        const uint8_t packet = b[size_t(p++)];
        const uint64_t count = (packet & 0x7Fu) + 1u;
        p += packet & 0x80 ? pixelBytes : count * pixelBytes;
        covered += count;
    }
    return p > n ? PX_ERR_EOF : PX_OK;
}

} // namespace

int CheckPngChunks(const std::vector<uint8_t>& b)
{
    if (!IsPng(b))
        return PX_OK;
    const size_t n = b.size();
    for (size_t p = 8;;) {
        if (n - p < 12)
            return PX_ERR_EOF;
        const uint32_t length = Be32(&b[p]);
        if (length > 0x7FFFFFFFu) // larger than the format allows
            return PX_ERR_FORMAT;
        if (length > n - p - 12)
            return PX_ERR_EOF;
        const uint8_t* type = &b[p + 4];
        if (p == 8 && (std::memcmp(type, "IHDR", 4) != 0 || length != 13))
            return PX_ERR_FORMAT;
        if (Crc32(type, length + 4) != Be32(type + 4 + length))
            return PX_ERR_CRC;
        if (std::memcmp(type, "IEND", 4) == 0)
            return PX_OK;
        p += 12 + length;
    }
}

int CheckBlockLayout(const std::vector<uint8_t>& b)
{
    if (IsGif(b))
        return CheckGif(b);
    if (IsJpeg(b))
        return CheckJpeg(b);
    if (IsTarga(b))
        return CheckTarga(b);
    return PX_OK;
}
