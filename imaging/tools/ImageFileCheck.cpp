#include "ImageFileCheck.h"

#include "mg_imaging.h"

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
        return "the image is larger than 64 megapixels or than the file holds";
    case PX_ERR_CRC:
        return "a checksum does not match: the file is damaged";
    case PX_ERR_EOF:
        return "the file ends early: it is damaged";
    default:
        return "not an image file, or a damaged one";
    }
}
