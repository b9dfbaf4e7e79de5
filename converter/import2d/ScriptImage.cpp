#include "converter/import2d/ScriptImage.h"

#include "converter/core/ScriptPath.h"
#include "converter/import2d/CzBitmap.h"
#include "core/output/ZOutput.h"

namespace {

const char* PlaceSeparator(const std::string& place) { return place.empty() ? "" : " : "; }

} // namespace

void LoadScriptImage(CzBitmap& image, const char* name, const std::string& place, int maxSide)
{
    // A device or a FIFO would be read for ever or block: only plain files are images.
    RequireRegularFile(name, place);
    const std::string path = ScriptPath(name);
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
          CzBitmap::ErrorMessage(image.GetResult()), WhereLooked(name).c_str());
}
