// Texture mip chains built 64-bit natively against Pillow, for machines that run the 32-bit
// image_bench under user-mode emulation (there it times the emulator as much as the resampler,
// while Pillow runs natively). The converter's own code does each level's work as the texture
// element does it with mips on, the box filter and a 16-bit format without alpha: the source
// copied, resampled from the full image to the level's size, and encoded (the full-size level
// encoded only). Not included: the element's record fields and the writer, which image_bench
// times along. scripts/image_native64.sh builds and runs it.
//   image_mip_native64 [TEXTURES]   (default 200 textures of 1024x1024)
#include "converter/import2d/CPixelFormat.h"
#include "converter/import2d/CzBitmap.h"

#include "BenchImages.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const int kFilterBox = 1;

// The levels of one texture, 1024 down to 4; returns a sum of the encoded bytes, so that the
// work cannot be left out and two builds can be compared.
unsigned long MipChain(const CzBitmap& full, CPixelFormat& format)
{
    unsigned long sum = 0;
    for (int width = full.GetWidth(), height = full.GetHeight(); width >= 4 && height >= 4; width /= 2, height /= 2) {
        const CzBitmap* image = &full;
        std::unique_ptr<CzBitmap> made;
        if (width != full.GetWidth()) {
            made.reset(new CzBitmap);
            *made = full;
            made->Resample(width, height, kFilterBox, kFilterBox);
            image = made.get();
        }
        const unsigned char* bytes = const_cast<CzBitmap*>(image)->ConvertToFormat(nullptr, format);
        if (!bytes) {
            std::fprintf(stderr, "image_mip_native64: a %dx%d level could not be encoded\n", width, height);
            std::exit(1);
        }
        const unsigned long size = RowBytes(static_cast<unsigned long>(width) * height, format.BitCount);
        for (unsigned long i = 0; i < size; i += 61)
            sum += bytes[i];
    }
    return sum;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const int size = 1024;
    if (count < 1 || count > 999) {
        std::fprintf(stderr, "usage: image_mip_native64 [TEXTURES (1-999)]\n");
        return 2;
    }
    char pattern[] = "/tmp/image_mip_native64_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    WriteImages(dir, count, size);
    CPixelFormat format("RRRRRggggggBBBBB");
    double ours = 0;
    unsigned long sum = 0;
    for (int i = 0; i < count; ++i) {
        CzBitmap source;
        MakeImage(source, size, i);
        const auto start = std::chrono::steady_clock::now();
        sum += MipChain(source, format);
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double peer =
        std::atof(Peer("mips " + dir + " " + std::to_string(count) + " " + std::to_string(size)).c_str());
    std::system(("rm -rf " + dir).c_str());
    const double megapixels = double(count) * size * size / 1e6;
    std::printf("mip chains, %d textures of %dx%d (box filter, 512 down to 4), 64-bit native:\n", count, size, size);
    std::printf("  ours   %8.2f s  %8.2f MP/s  (byte sample %lu)\n", ours, megapixels / ours, sum);
    std::printf("  Pillow %8.2f s  %8.2f MP/s\n", peer, peer > 0 ? megapixels / peer : 0.0);
    std::printf("  ratio (ours / Pillow speed) %.2f\n", peer > 0 ? peer / ours : 0.0);
    return 0;
}
