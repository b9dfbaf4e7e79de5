// Case-blind name lookups in a folder without reading the folder each time.
#pragma once

#include <string>

namespace mgcompat {

// Sets match to the entry of folder whose name equals name without regard to (ASCII) case, or to
// "" when none does, and returns true; returns false when it cannot tell, and the caller reads
// the folder itself. The answer comes from a listing of the folder read once and kept up to date
// by the kernel's change notifications, so it is what reading the folder now would give. It
// cannot tell for a folder on a file system whose changes may come from elsewhere (network and
// user-space file systems), when notifications are not to be had, or when several entries match
// (the first one a reading gives is the answer, and only a reading knows which that is).
bool LookUpCaseBlind(const std::string& folder, const std::string& name, std::string& match);

} // namespace mgcompat
