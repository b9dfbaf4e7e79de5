#pragma once
// The checks an image file passes before pximg's decoder sees it.
#include <string>

// Empty when the file may be decoded, else why not: the imaging layer's checks of the file's
// kind, structure, checksums and stated size, which the converter's images pass too.
std::string ImageFileProblem(const std::string& path);
