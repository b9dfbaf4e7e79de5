#include "converter/import2d/ScriptImage.h"

#include "converter/core/ScriptPath.h"
#include "converter/import2d/CzBitmap.h"
#include "core/output/ZOutput.h"

#include <mg_imaging.h>

#include <sys/stat.h>

namespace {

const char* PlaceSeparator(const std::string& place) { return place.empty() ? "" : " : "; }

bool Exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// What the reader's refusal means for a file that is there: where it was looked for says
// nothing then, and a damaged file is not one to look for elsewhere.
std::string WhatIsWrong(int result)
{
    switch (result) {
    case PX_ERR_EOF:
        return "the file is damaged: it ends before the image data its header states";
    case PX_ERR_CRC:
        return "the file is damaged: a checksum it carries does not match its data";
    case PX_ERR_SIZE:
        return "the image it states is larger than images are read (64 megapixels, 16,777,216 pixels on a side), "
               "or the file is too short for the image it states";
    case PX_ERR_FORMAT:
        return "the file is damaged, or not an image file of a kind read here (PNG, JPEG, BMP, TGA, PSD, GIF)";
    default:
        return std::string();
    }
}

[[noreturn]] void Refuse(const CzBitmap& image, const char* name, const std::string& path, const std::string& place,
                         int maxSide)
{
    if (image.GetResult() == CzBitmap::OversizeCode)
        vbail("%s%sBitmap error!\nImage too large: more than %d pixels on a side\n%s\n", place.c_str(),
              PlaceSeparator(place), maxSide, name);
    if (!Exists(path))
        vbail("%s%sBitmap error!\n%s\n%s\n", place.c_str(), PlaceSeparator(place),
              CzBitmap::ErrorMessage(image.GetResult()), WhereLooked(name).c_str());
    const std::string wrong = WhatIsWrong(image.GetResult());
    vbail("%s%sBitmap error!\n%s\n%s%s%s\n", place.c_str(), PlaceSeparator(place),
          CzBitmap::ErrorMessage(image.GetResult()), name, wrong.empty() ? "" : ": ", wrong.c_str());
}

// Runs the bitmap's read with its own errors held back: they name only the file, and are
// reported here to name the statement too.
template <class Read>
void ReadImage(CzBitmap& image, const char* name, const std::string& place, int maxSide, Read read)
{
    // A device or a FIFO would be read for ever or block: only plain files are images.
    RequireRegularFile(name, place);
    const std::string path = ScriptPath(name);
    const long errorSwitch = CzBitmap::ErrorSwitch;
    CzBitmap::ErrorSwitch = 0;
    const int failed = read(path.c_str());
    CzBitmap::ErrorSwitch = errorSwitch;
    if (failed)
        Refuse(image, name, path, place, maxSide);
}

} // namespace

void LoadScriptImage(CzBitmap& image, const char* name, const std::string& place, int maxSide)
{
    ReadImage(image, name, place, maxSide, [&](const char* path) { return image.Load(path, maxSide); });
}

void ScriptImageSize(const char* name, const std::string& place, int maxSide, int& width, int& height)
{
    CzBitmap image;
    ReadImage(image, name, place, maxSide,
              [&](const char* path) { return image.ReadSize(path, maxSide, width, height); });
}
