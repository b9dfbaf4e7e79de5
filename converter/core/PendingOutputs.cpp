#include "converter/core/PendingOutputs.h"

#include "converter/core/ConsoleOutput.h"

#include "core/output/TextFormat.h"
#include <mg_win32.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace PendingOutputs {

namespace {

struct HeldFile {
    std::string output;
    std::string temporary;
    // How the output's name reaches a file: the file it had, by device and number, or, where it
    // had none, its folder and its name in any case.
    bool existed = false;
    dev_t device = 0;
    ino_t number = 0;
    std::string newName;
};

std::mutex Lock;
std::vector<HeldFile> Held;
bool HandlerInstalled = false;

// A name of no file, as its folder (the one the disk knows, whatever path reaches it) and its
// name in any case: the file layer finds a file of another case by that name once it exists.
std::string NewFileName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char resolved[PATH_MAX];
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(tolower((unsigned char)c)); });
    return std::string(realpath(folder.c_str(), resolved) ? resolved : folder.c_str()) + "/" + name;
}

// A fatal error ends the run through exit(): the files still held are no output of it.
void RemoveHeld()
{
    std::lock_guard<std::mutex> guard(Lock);
    for (const HeldFile& file : Held)
        unlink(file.temporary.c_str());
    Held.clear();
}

bool Sync(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = fsync(descriptor) == 0;
    return close(descriptor) == 0 && synced;
}

} // namespace

std::string Hold(const std::string& output, const std::string& temporary)
{
    // Synced while the run goes on, so that its end only renames.
    if (!Sync(temporary))
        return FormatText("Cannot write output file!\n%s.temp: %s\n", output.c_str(), WriteErrorText(errno).c_str());
    std::vector<char> path(output.size() + 4096);
    if (MgMapPath(output.c_str(), path.data(), static_cast<int>(path.size())) < 0)
        return FormatText("Path too long:\n%s\n", output.c_str());
    struct stat status;
    const bool existed = stat(path.data(), &status) == 0;
    std::lock_guard<std::mutex> guard(Lock);
    if (!HandlerInstalled) {
        atexit(RemoveHeld);
        HandlerInstalled = true;
    }
    Held.push_back({output, temporary, existed, existed ? status.st_dev : 0, existed ? status.st_ino : 0,
                    existed ? std::string() : NewFileName(path.data())});
    return std::string();
}

std::string OnDisk(const std::string& path)
{
    std::lock_guard<std::mutex> guard(Lock);
    if (Held.empty())
        return path;
    struct stat status;
    const bool exists = stat(path.c_str(), &status) == 0;
    const std::string newName = exists ? std::string() : NewFileName(path);
    for (const HeldFile& file : Held)
        if (exists ? file.existed && file.device == status.st_dev && file.number == status.st_ino
                   : !file.existed && file.newName == newName)
            return file.temporary;
    return path;
}

void PutInPlace()
{
    for (;;) {
        HeldFile file;
        {
            std::lock_guard<std::mutex> guard(Lock);
            if (Held.empty())
                return;
            file = Held.front();
        }
        // Held still, the files not yet in place are removed as the run ends.
        if (!MoveFileExA(file.temporary.c_str(), file.output.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            vbail("Cannot replace output file %s: %s\n", file.output.c_str(), strerror(errno));
        std::lock_guard<std::mutex> guard(Lock);
        Held.erase(Held.begin());
    }
}

} // namespace PendingOutputs
