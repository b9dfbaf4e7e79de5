#include "converter/import2d/ScriptImage.h"

#include "converter/core/ScriptPath.h"
#include "converter/import2d/CzBitmap.h"
#include "core/output/ZOutput.h"

#include <sys/stat.h>

namespace {

const char* PlaceSeparator(const std::string& place) { return place.empty() ? "" : " : "; }

} // namespace

void LoadScriptImage(CzBitmap& image, const char* name, const std::string& place, int maxSide)
{
    const std::string path = ScriptPath(name);
    // A device or a FIFO would be read for ever or block: only plain files are images.
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        vbail("%s%sCannot read %s: it is a %s, not a file\n", place.c_str(), PlaceSeparator(place), name,
              S_ISDIR(status.st_mode) ? "folder" : "special file");
    // The bitmap's own errors name only the file: they are caught here to name the statement too.
    const long errorSwitch = CzBitmap::ErrorSwitch;
    CzBitmap::ErrorSwitch = 0;
    const int failed = image.Load(path.c_str(), maxSide);
    CzBitmap::ErrorSwitch = errorSwitch;
    if (!failed)
        return;
    if (image.GetResult() == CzBitmap::OversizeCode)
        vbail("%s%sBitmap error!\nImage too large: more than %d pixels on a side\n%s\n", place.c_str(),
              PlaceSeparator(place), maxSide, name);
    vbail("%s%sBitmap error!\n%s\n%s\n", place.c_str(), PlaceSeparator(place),
          CzBitmap::ErrorMessage(image.GetResult()), name);
}
