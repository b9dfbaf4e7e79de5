#include "ImageFileCheck.h"

#include "mg_imaging.h"

#include <cstdint>

namespace {

// The imaging layer decodes at most 8192 x 8192 pixels; a size it refuses is either above that
// or more than the file's bytes can hold.
std::string SizeProblem(const PxFileInfo& info)
{
    const std::string size = std::to_string(info.width) + " x " + std::to_string(info.height) + " pixels";
    if (info.width <= 0 || info.height <= 0)
        return "the image is larger than 64 megapixels or than the file holds";
    if (int64_t(info.width) * info.height > int64_t(8192) * 8192)
        return "the image is too large: " + size + ", larger than 64 megapixels (8192 x 8192)";
    return "the file is damaged: it holds less than its " + size + " need";
}

} // namespace

std::string ImageFileProblem(const std::string& path)
{
    PxFileInfo info{};
    switch (PxGetFileInfo(path.c_str(), &info)) {
    case PX_OK:
        return "";
    case PX_ERR_NOT_FOUND:
        return "no such file";
    case PX_ERR_OPEN:
        return "cannot open the file";
    case PX_ERR_READ:
        return "cannot read the file (not a plain file?)";
    case PX_ERR_SIZE:
        return SizeProblem(info);
    case PX_ERR_CRC:
        return "a checksum does not match: the file is damaged";
    case PX_ERR_EOF:
        return "the file ends early: it is damaged";
    default:
        return "not an image file, or a damaged one";
    }
}
