// pximg: applies one export of the image-processing library to an image file.
//
//   pximg INPUT OUTPUT EXPORT [ARGUMENTS...]
//   pximg --help | --list | --version
//
// INPUT is any file stb_image reads of 8 bits a channel (grey, RGB or RGBA); OUTPUT is written as PNG, BMP or TGA by
// its extension, in either case ("-" writes nothing); a grey INPUT gives a grey OUTPUT. Kernels and structuring elements are a built-in index or a
// comma list ("divisor,bias,N,c1,...", "kind,N,e1,..."). P_ColorSeparateBitmap writes one grey
// file per plane (OUTPUT with "-0", "-1"... before the extension); P_ColorMergeBitmap takes its
// planes as a comma list in INPUT.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image.h"
#include "stb_image_write.h"

#include "ImageFileCheck.h"
#include "PXIMG60N.h"
#include "PxKernel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The exit codes: every mistake of the command line (an unknown option or export, a missing
// or malformed argument, one out of its range) is one code; a file that cannot be read or
// written, or an export that fails on the image, the other.
const int kArgumentError = 2;
const int kFailure = 1;

// Pointer values below this are the library's built-in kernels and structuring elements.
const int32_t kFirstAddress = 0x10000;

struct Bitmap {
    PxBitmap record{};
    bool grey = false; // read from a grey file: written back as grey
    ~Bitmap() { PxFreeBitmap(&record); }
};

bool Fail(const std::string& message)
{
    std::fprintf(stderr, "pximg: %s\n", message.c_str());
    return false;
}

bool Load(const std::string& path, Bitmap& bitmap)
{
    const std::string problem = ImageFileProblem(path);
    if (!problem.empty())
        return Fail(path + ": " + problem);
    int width = 0, height = 0, channels = 0;
    // The library works on 8 bits a channel: a deeper image would lose its low bits unseen.
    if (stbi_is_16_bit(path.c_str()))
        return Fail(path + ": 16 bits a channel are not read; give an image of 8 bits a channel");
    if (stbi_info(path.c_str(), &width, &height, &channels) && channels == 2)
        return Fail(path + ": grey with alpha is not read; give grey, RGB or RGBA");
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 0);
    if (!pixels)
        return Fail(path + ": cannot read the image (" + stbi_failure_reason() + ")");
    bitmap.grey = channels == 1;
    bool ok =
        PxAllocateBitmap(&bitmap.record, width, height, channels * 8, PX_ORDER_RGB, PX_VIEW_TOP_DOWN) == PX_SUCCESS;
    const size_t rowBytes = size_t(width) * size_t(channels);
    for (int y = 0; ok && y < height; ++y)
        PxPutBitmapRow(&bitmap.record, pixels + size_t(y) * rowBytes, y, uint32_t(rowBytes));
    stbi_image_free(pixels);
    return ok || Fail(path + ": the image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels): out of memory");
}

// RGB bytes whose every pixel is grey, as one grey channel; false (nothing changed) when a pixel
// has colour.
bool FoldToGrey(std::vector<uint8_t>& pixels)
{
    for (size_t i = 0; i + 2 < pixels.size(); i += 3)
        if (pixels[i] != pixels[i + 1] || pixels[i] != pixels[i + 2])
            return false;
    for (size_t i = 0; 3 * i < pixels.size(); ++i)
        pixels[i] = pixels[3 * i];
    pixels.resize(pixels.size() / 3);
    return true;
}

// stb writes every BMP as RGB: a grey one is written here, 8 bits a pixel over a palette of the
// 256 greys, rows bottom up and padded to whole words.
bool WriteGreyBmp(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels)
{
    const uint32_t rowBytes = (uint32_t(width) + 3) & ~3u, offset = 14 + 40 + 1024;
    std::vector<uint8_t> file(offset + size_t(rowBytes) * height);
    auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = uint8_t(value >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    file[26] = 1;   // planes
    file[28] = 8;   // bits a pixel
    put32(46, 256); // colours used
    for (uint32_t i = 0; i < 256; ++i)
        put32(54 + 4 * i, i * 0x010101u);
    for (int y = 0; y < height; ++y)
        std::memcpy(&file[offset + size_t(height - 1 - y) * rowBytes], &pixels[size_t(y) * width], size_t(width));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out.flush());
}

std::string LowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Writes the bitmap as grey, RGB or RGBA bytes, whatever its depth. An image read as grey stays
// grey whatever its palette became (an inverted image has a falling one); only an export that
// gave it colour makes it an RGB file, and that is said.
bool Save(const std::string& path, PxBitmap& bitmap, bool grey)
{
    if (path == "-")
        return true;
    const int width = bitmap.Width, height = bitmap.Height;
    int channels = bitmap.BitsPerPixel == 32 ? 4 : bitmap.BitsPerPixel == 8 && PxIsGreyScale(&bitmap) == 1 ? 1 : 3;
    PxRgbQuad palette[256] = {};
    PxGetPaletteEntries(PxCurrentPalette(&bitmap), 0, bitmap.ColorCount, palette);
    std::vector<uint8_t> pixels(size_t(width) * height * channels), stored(bitmap.BytesPerLine), bgr(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        PxGetBitmapRow(&bitmap, stored.data(), PxStorageRow(bitmap, y), bitmap.BytesPerLine);
        uint8_t* out = pixels.data() + size_t(y) * width * channels;
        if (channels == 1) {
            std::memcpy(out, stored.data(), size_t(width));
            continue;
        }
        PxConvertRowToWorking(stored.data(), bgr.data(), width, bitmap.BitsPerPixel, bitmap.Order, palette, 24);
        for (int x = 0; x < width; ++x) {
            uint8_t* p = out + size_t(x) * channels;
            p[0] = bgr[3 * x + 2], p[1] = bgr[3 * x + 1], p[2] = bgr[3 * x];
            if (channels == 4)
                p[3] = stored[4 * x + 3];
        }
    }
    if (grey && channels == 3) {
        if (FoldToGrey(pixels))
            channels = 1;
        else
            std::fprintf(stderr, "pximg: %s: the result has colour: written as RGB\n", path.c_str());
    }
    const std::string ext = LowerCase(path.size() > 4 ? path.substr(path.size() - 4) : "");
    int ok;
    if (ext == ".bmp" && channels == 1)
        ok = WriteGreyBmp(path, width, height, pixels);
    else if (ext == ".bmp")
        ok = stbi_write_bmp(path.c_str(), width, height, channels, pixels.data());
    else if (ext == ".tga")
        ok = stbi_write_tga(path.c_str(), width, height, channels, pixels.data());
    else if (ext == ".png")
        ok = stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels);
    else
        return Fail(path + ": unknown output type (use .png, .bmp or .tga)");
    return ok || Fail(path + ": cannot write the image");
}

bool ParseInt(const std::string& text, long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 0);
    return !text.empty() && *end == 0 && errno == 0 && value >= INT32_MIN && value <= UINT32_MAX;
}

bool ParseList(const std::string& text, std::vector<int32_t>& values)
{
    std::stringstream stream(text);
    std::string item;
    long long v;
    while (std::getline(stream, item, ','))
        if (ParseInt(item, v))
            values.push_back(int32_t(v));
        else
            return false;
    return true;
}

std::string PlanePath(const std::string& output, int plane)
{
    const size_t dot = output.rfind('.');
    const std::string stem = dot == std::string::npos ? output : output.substr(0, dot);
    return stem + "-" + std::to_string(plane) + (dot == std::string::npos ? "" : output.substr(dot));
}

// Every export with its arguments, their units and ranges: the help lists them, and a refused
// argument is explained with them.
struct Operation {
    const char* name;
    const char* arguments;
    const char* help;
};

const Operation kOperations[] = {
    {"P_RemapBitmapIntensity", "TABLEFILE CHANNEL",
     "replaces every value through a table of exactly 256 bytes; CHANNEL 0 all, 1 red, 2 green, 3 blue"},
    {"P_ChangeBitmapIntensity", "N", "brightens (N > 0) or darkens, in tenths of a percent: -1000 to 1000"},
    {"P_ChangeBitmapContrast", "N", "raises or lowers contrast, in tenths of a percent: -1000 to 1000"},
    {"P_PosterizeBitmap", "LEVELS", "keeps LEVELS values a channel, 2 or more"},
    {"P_InvertBitmap", "", "inverts every channel"},
    {"P_IntensityDetectBitmap", "LOW HIGH",
     "white where the intensity is from LOW to HIGH, black elsewhere; both 0 to 255"},
    {"P_GammaCorrectBitmap", "GAMMA", "gamma in hundredths, 1 or more: 100 changes nothing, 220 is a gamma of 2.2"},
    {"P_HistoEqualizeBitmap", "", "spreads the intensities evenly over 0 to 255"},
    {"P_StretchBitmapIntensity", "", "stretches the intensities to fill 0 to 255"},
    {"P_HistoContrastBitmap", "N", "contrast from the histogram, in tenths of a percent: -1000 to 1000"},
    {"P_GetBitmapHistogram", "CHANNEL",
     "writes the histogram to OUTPUT as 256 lines \"value count\" (\"-\" to the standard output); CHANNEL 0 "
     "intensity, 1 red, 2 green, 3 blue"},
    {"P_SpatialFilterBitmap", "KERNEL",
     "convolves with a built-in kernel 0 to 32, or \"divisor,bias,N,c1,...,cN*N\" (divisor not 0, N 1 to 65535)"},
    {"P_SharpenBitmap", "N", "sharpens (N > 0) or blurs, in tenths of a percent: -1000 to 1000"},
    {"P_EmbossBitmap", "DIRECTION DEPTH", "embosses towards DIRECTION 0 to 7 (eighths of a turn), DEPTH 0 to 1000"},
    {"P_AverageFilterBitmap", "N", "mean of an N by N window, N 1 to 65535 pixels"},
    {"P_MedianFilterBitmap", "N", "median of an N by N window, N 1 to 65535 pixels"},
    {"P_BinaryFilterBitmap", "ELEMENT",
     "erodes or dilates with a built-in element 0 to 7, or \"kind,N,e1,...,eN*N\" (N 1 to 65535)"},
    {"P_DespeckleBitmap", "", "removes isolated specks"},
    {"P_ChangeBitmapHue", "DEGREES", "turns the hue by DEGREES (any whole number; 360 is a whole turn)"},
    {"P_ChangeBitmapSaturation", "N", "raises or lowers saturation, in tenths of a percent: -1000 to 1000"},
    {"P_ColorSeparateBitmap", "SPACE",
     "writes one grey file per plane (OUTPUT with -0, -1... before the extension); SPACE 0 RGB, 1 CMYK, 2 HSV, "
     "3 HLS, 4 YCbCr"},
    {"P_ColorMergeBitmap", "SPACE", "merges the grey planes listed in INPUT (comma list); SPACE as above"},
    {"P_DeskewBitmap", "", "straightens a slightly rotated scan"},
    {"P_AddBitmapNoise", "LEVEL CHANNEL", "adds noise, LEVEL 0 to 1000 (tenths of a percent); CHANNEL 0 to 3"},
    {"P_MosaicBitmap", "SIZE", "cells of SIZE by SIZE pixels, 1 or more"},
};

const Operation* FindOperation(const std::string& name)
{
    for (const Operation& operation : kOperations)
        if (name == operation.name)
            return &operation;
    return nullptr;
}

void PrintUsage(FILE* stream)
{
    std::fprintf(stream, "usage: pximg INPUT OUTPUT EXPORT [ARGUMENTS...]\n"
                         "       pximg --help | --list | --version\n"
                         "Applies one export of PXIMG60N to INPUT (PNG, BMP, TGA, JPEG, ...: 8 bits a channel, grey,\n"
                         "RGB or RGBA) and writes OUTPUT as PNG, BMP or TGA by its extension (\"-\" writes nothing);\n"
                         "a grey INPUT stays grey. A window (median, average, kernel, element) may not be larger\n"
                         "than the image. --list prints the exports' names, one a line.\n"
                         "Exit code 0 when done, 1 when a file cannot be read or written or the export fails on the\n"
                         "image, 2 for any mistake in the arguments.\n"
                         "Numbers may be decimal or 0x hex. Exports:\n");
    for (const Operation& operation : kOperations)
        std::fprintf(stream, "  %s %s\n      %s\n", operation.name, operation.arguments, operation.help);
}

int Usage()
{
    PrintUsage(stderr);
    return kArgumentError;
}

// The library's result codes in words, and the exit code; an invalid argument repeats what the
// export takes.
int FailResult(const std::string& name, int32_t result)
{
    if (result == PX_INVALID_ARG) {
        const Operation* operation = FindOperation(name);
        Fail(name + ": an argument is out of range: " + operation->arguments + ": " + operation->help);
        return kArgumentError;
    }
    if (result == PX_NO_MEMORY)
        Fail(name + ": out of memory");
    else if (result == PX_INVALID_BITMAP)
        Fail(name + ": the image cannot be processed (no valid bitmap)");
    else
        Fail(name + ": failed (library code " + std::to_string(result) + ")");
    return kFailure;
}

// An option in place of INPUT: the help, the program's version, the list of exports; any other
// is refused with the usage.
int AnswerOption(const std::string& option, int argc)
{
    const bool known = option == "--help" || option == "-h" || option == "--version" || option == "--list";
    if (!known)
        return Fail("unknown option " + option), Usage();
    if (argc > 2)
        return Fail(option + " takes no other arguments"), Usage();
    if (option == "--version") {
        std::printf("pximg applies the exports of PXIMG60N; neither keeps a version number.\n");
    } else if (option == "--list") {
        for (const Operation& operation : kOperations)
            std::printf("%s\n", operation.name);
    } else {
        PrintUsage(stdout);
    }
    return 0;
}

// The planes P_ColorMergeBitmap reads for a space: four for CMYK, three for the others.
size_t PlanesOf(long long space) { return space == 1 ? 4 : 3; }

// The side of the square window an export walks the image with, or 0 for an export without one
// (a built-in kernel or element is at most a few pixels wide).
long long WindowSize(const std::string& name, const std::vector<long long>& args, const std::vector<int32_t>& list)
{
    if (name == "P_MedianFilterBitmap" || name == "P_AverageFilterBitmap")
        return args[0];
    if (name == "P_SpatialFilterBitmap" && list.size() > 3)
        return list[2];
    if (name == "P_BinaryFilterBitmap" && list.size() > 2)
        return list[1];
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // "-" is no file to read, so no INPUT starts with a dash.
    if (argc >= 2 && argv[1][0] == '-' && argv[1][1] != '\0')
        return AnswerOption(argv[1], argc);
    if (argc < 4)
        return Usage();
    const std::string input = argv[1], output = argv[2], name = argv[3];
    std::vector<std::string> texts(argv + 4, argv + argc);
    std::vector<long long> args;
    for (const std::string& text : texts) {
        long long v = 0;
        ParseInt(text, v);
        args.push_back(v);
    }
    auto need = [&](size_t n) {
        return texts.size() == n || Fail(name + " takes " + std::to_string(n) + " argument(s)");
    };
    auto number = [&](size_t i, long long& v) { return ParseInt(texts[i], v) || Fail("not a number: " + texts[i]); };

    if (!FindOperation(name))
        return Fail("unknown export " + name), Usage();

    if (name == "P_ColorMergeBitmap") {
        long long space;
        if (!need(1) || !number(0, space))
            return kArgumentError;
        std::vector<std::string> paths;
        std::stringstream stream(input);
        for (std::string item; std::getline(stream, item, ',');)
            paths.push_back(item);
        if (space >= 0 && space <= 4 && paths.size() != PlanesOf(space))
            return Fail(name + ": SPACE " + std::to_string(space) + " merges " + std::to_string(PlanesOf(space)) +
                        " planes; INPUT lists " + std::to_string(paths.size())),
                   kArgumentError;
        std::vector<Bitmap> planes(paths.size());
        std::vector<PxBitmap*> records;
        for (size_t i = 0; i < paths.size(); ++i) {
            if (!Load(paths[i], planes[i]))
                return kFailure;
            records.push_back(&planes[i].record);
        }
        records.resize(4, nullptr);
        Bitmap merged;
        const int32_t result = P_ColorMergeBitmap(&merged.record, records.data(), uint32_t(space));
        if (result != PX_SUCCESS)
            return FailResult(name, result);
        return Save(output, merged.record, false) ? 0 : kFailure;
    }

    Bitmap bitmap;
    if (!Load(input, bitmap))
        return kFailure;
    PxBitmap* b = &bitmap.record;
    std::vector<int32_t> list;
    std::vector<uint8_t> table;
    const std::map<std::string, std::pair<size_t, std::function<int32_t()>>> exports = {
        {"P_ChangeBitmapIntensity", {1, [&] { return P_ChangeBitmapIntensity(b, int32_t(args[0])); }}},
        {"P_ChangeBitmapContrast", {1, [&] { return P_ChangeBitmapContrast(b, int32_t(args[0])); }}},
        {"P_PosterizeBitmap", {1, [&] { return P_PosterizeBitmap(b, uint32_t(args[0])); }}},
        {"P_InvertBitmap", {0, [&] { return P_InvertBitmap(b); }}},
        {"P_IntensityDetectBitmap",
         {2, [&] { return P_IntensityDetectBitmap(b, uint32_t(args[0]), uint32_t(args[1])); }}},
        {"P_GammaCorrectBitmap", {1, [&] { return P_GammaCorrectBitmap(b, uint32_t(args[0])); }}},
        {"P_HistoEqualizeBitmap", {0, [&] { return P_HistoEqualizeBitmap(b); }}},
        {"P_StretchBitmapIntensity", {0, [&] { return P_StretchBitmapIntensity(b); }}},
        {"P_HistoContrastBitmap", {1, [&] { return P_HistoContrastBitmap(b, int32_t(args[0])); }}},
        {"P_SharpenBitmap", {1, [&] { return P_SharpenBitmap(b, int32_t(args[0])); }}},
        {"P_EmbossBitmap", {2, [&] { return P_EmbossBitmap(b, uint32_t(args[0]), uint32_t(args[1])); }}},
        {"P_AverageFilterBitmap", {1, [&] { return P_AverageFilterBitmap(b, uint32_t(args[0])); }}},
        {"P_MedianFilterBitmap", {1, [&] { return P_MedianFilterBitmap(b, uint32_t(args[0])); }}},
        {"P_DespeckleBitmap", {0, [&] { return P_DespeckleBitmap(b); }}},
        {"P_ChangeBitmapHue", {1, [&] { return P_ChangeBitmapHue(b, int32_t(args[0])); }}},
        {"P_ChangeBitmapSaturation", {1, [&] { return P_ChangeBitmapSaturation(b, int32_t(args[0])); }}},
        {"P_DeskewBitmap", {0, [&] { return P_DeskewBitmap(b); }}},
        {"P_AddBitmapNoise", {2, [&] { return P_AddBitmapNoise(b, uint32_t(args[0]), uint32_t(args[1])); }}},
        {"P_MosaicBitmap", {1, [&] { return P_MosaicBitmap(b, uint32_t(args[0])); }}},
        {"P_SpatialFilterBitmap",
         {1,
          [&] {
              if (list.size() <= 1)
                  return P_SpatialFilterBitmap(b, reinterpret_cast<const PxSpatialKernel*>(uintptr_t(args[0])));
              if (list.size() < 3 || list[2] <= 0 || list.size() != 3 + size_t(list[2]) * size_t(list[2]))
                  return int32_t(PX_INVALID_ARG);
              return P_SpatialFilterBitmap(b, reinterpret_cast<const PxSpatialKernel*>(list.data()));
          }}},
        {"P_BinaryFilterBitmap",
         {1,
          [&] {
              if (list.size() <= 1)
                  return P_BinaryFilterBitmap(b, reinterpret_cast<const PxBinaryElement*>(uintptr_t(args[0])));
              if (list.size() < 2 || list[1] <= 0 || list.size() != 2 + size_t(list[1]) * size_t(list[1]))
                  return int32_t(PX_INVALID_ARG);
              return P_BinaryFilterBitmap(b, reinterpret_cast<const PxBinaryElement*>(list.data()));
          }}},
        {"P_RemapBitmapIntensity", {2, [&] { return P_RemapBitmapIntensity(b, table.data(), uint32_t(args[1])); }}},
    };

    if (name == "P_GetBitmapHistogram") {
        long long channel;
        uint32_t counts[256];
        if (!need(1) || !number(0, channel))
            return kArgumentError;
        const int32_t result = P_GetBitmapHistogram(b, counts, uint32_t(channel));
        if (result != PX_SUCCESS)
            return FailResult(name, result);
        FILE* out = output == "-" ? stdout : std::fopen(output.c_str(), "w");
        if (!out)
            return Fail(output + ": cannot write the histogram: " + std::strerror(errno)), kFailure;
        for (int i = 0; i < 256; ++i)
            std::fprintf(out, "%d %u\n", i, counts[i]);
        const bool written = std::ferror(out) == 0;
        if (out != stdout && std::fclose(out) != 0)
            return Fail(output + ": cannot write the histogram"), kFailure;
        return written ? 0 : kFailure;
    }
    if (name == "P_ColorSeparateBitmap") {
        long long space;
        if (!need(1) || !number(0, space))
            return kArgumentError;
        Bitmap planes[4];
        PxBitmap* records[4] = {&planes[0].record, &planes[1].record, &planes[2].record, &planes[3].record};
        const int32_t result = P_ColorSeparateBitmap(b, records, uint32_t(space));
        if (result != PX_SUCCESS)
            return FailResult(name, result);
        for (int p = 0; p < 4 && PxIsValidBitmap(records[p]); ++p)
            if (!Save(PlanePath(output, p), *records[p], false))
                return kFailure;
        return 0;
    }
    const auto found = exports.find(name);
    if (!need(found->second.first))
        return kArgumentError;
    if (name == "P_SpatialFilterBitmap" || name == "P_BinaryFilterBitmap") {
        if (!ParseList(texts[0], list))
            return Fail("not a number list: " + texts[0]), kArgumentError;
        // One number is a built-in's index, never an address: the library takes any pointer
        // value below 0x10000 for one, so only those are passed on.
        if (list.size() == 1 && (list[0] < 0 || list[0] >= kFirstAddress))
            return Fail("not a built-in index: " + texts[0]), kArgumentError;
    } else if (name == "P_RemapBitmapIntensity") {
        struct stat status;
        if (stat(texts[0].c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            return Fail(texts[0] + ": not a file"), kFailure;
        if (status.st_size != 256)
            return Fail(texts[0] + ": a table holds exactly 256 bytes"), kFailure;
        std::ifstream file(texts[0], std::ios::binary);
        table.assign(std::istreambuf_iterator<char>(file), {});
        if (!file.good() && !file.eof())
            return Fail(texts[0] + ": cannot read the file"), kFailure;
        if (table.size() != 256)
            return Fail(texts[0] + ": a table holds exactly 256 bytes"), kFailure;
        long long channel;
        if (!number(1, channel))
            return kArgumentError;
    } else {
        for (size_t i = 0; i < texts.size(); ++i) {
            long long v;
            if (!number(i, v))
                return kArgumentError;
        }
    }
    // A window larger than the image only weighs its replicated edges, and a large one takes
    // minutes to do so: refused at once (sizes beyond the library's range are its to refuse).
    const long long window = WindowSize(name, args, list);
    const long long side = std::max(b->Width, b->Height);
    if (window > side && window <= 0xFFFF)
        return Fail(name + ": a window of " + std::to_string(window) + " by " + std::to_string(window) +
                    " pixels is larger than the image (" + std::to_string(b->Width) + " x " +
                    std::to_string(b->Height) + "); give at most " + std::to_string(side)),
               kArgumentError;
    const int32_t result = found->second.second();
    if (result != PX_SUCCESS)
        return FailResult(name, result);
    return Save(output, *b, bitmap.grey) ? 0 : kFailure;
}
