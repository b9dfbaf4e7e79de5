/*
 * Makes deterministic RGBA test images, writes them as raw files, and runs the Python peer script,
 * returning its printed output. MakeImage fills a bitmap from a seed, so the same seed gives the
 * same pixels here and in the files WriteImages writes for the peer; Peer returns the script's
 * standard output, empty when the pipe cannot be opened.
 */
#pragma once
// What both mip-chain benchmarks share: the generated test images, the raw files Pillow reads
// them from, and running the Pillow side (bench/converter/image_bench_peer.py).
#include "converter/import2d/CzBitmap.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

inline void MakeImage(CzBitmap& bitmap, int size, int seed)
{
    bitmap.Allocate(size, size);
    unsigned state = 2463534242u + seed;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // An xorshift step per pixel; only its low four bits reach the blue channel as noise.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const double u = x * (0.02 + seed * 0.001), v = y * 0.015;
            // Alpha stays within 192 to 255, since the masked term subtracts at most 63.
            bitmap.At(x, y) = CPixel(static_cast<unsigned char>(128 + 100 * std::sin(u + v)),
                                     static_cast<unsigned char>(128 + 100 * std::cos(u * 0.7 - v)),
                                     static_cast<unsigned char>((x ^ y) + (state & 15)),
                                     static_cast<unsigned char>(255 - ((x + y + seed) & 63)));
        }
}

inline void WriteImages(const std::string& dir, int count, int size)
{
    for (int i = 0; i < count; ++i) {
        CzBitmap bitmap;
        MakeImage(bitmap, size, i);
        char name[32];
        std::snprintf(name, sizeof name, "/img%03d.rgba", i);
        // Raw bytes, four per pixel with no header; for a size of 1024 that is 4,194,304 bytes,
        // multiplied as streamsize.
        std::ofstream(dir + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bitmap.Pixels()), std::streamsize(size) * size * 4);
    }
}

// The peer script's output for the arguments; MG_SOURCE_DIR names the source tree.
inline std::string Peer(const std::string& arguments)
{
    const std::string command =
        std::string("/usr/bin/python3 ") + MG_SOURCE_DIR + "/bench/converter/image_bench_peer.py " + arguments;
    std::string output;
    // When popen fails the result is empty, which the callers' atof reads as 0.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    return output;
}
