// Build-time tool: reads the type file as the converter does at start and writes the types it
// makes as an image, which the converter embeds and restores instead of parsing the file again
// on every run.
//     type_image TYPEFILE IMAGE
#include "converter/core/ChParser.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: type_image TYPEFILE IMAGE\n");
        return 2;
    }
    const std::string image = TypeImageOf(argv[1]);
    if (image.empty()) {
        fprintf(stderr, "type_image: %s: no image made (unreadable, or types without a name)\n", argv[1]);
        return 1;
    }
    FILE* out = fopen(argv[2], "wb");
    const bool written = out && fwrite(image.data(), 1, image.size(), out) == image.size();
    if (!out || fclose(out) != 0 || !written) {
        fprintf(stderr, "type_image: cannot write %s\n", argv[2]);
        remove(argv[2]);
        return 1;
    }
    return 0;
}
