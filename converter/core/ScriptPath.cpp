#include "converter/core/ScriptPath.h"

#include "converter/core/PendingOutputs.h"

#include "core/output/ZOutput.h"

#include <mg_win32.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string ScriptPath(const char* name)
{
    if (!name)
        return std::string();
    std::vector<char> mapped(strlen(name) * 2 + 64);
    while (MgMapPath(name, mapped.data(), static_cast<int>(mapped.size())) < 0)
        mapped.resize(mapped.size() * 2);
    return mapped.data();
}

namespace {

// The file's status when it has one; a folder, device or pipe ends the conversion.
bool RequireRegularPath(const std::string& path, const char* name, const std::string& place, struct stat& status)
{
    if (stat(path.c_str(), &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode))
        vbail("%s%sCannot read %s: it is a %s, not a file\n", place.c_str(), place.empty() ? "" : " : ", name,
              S_ISDIR(status.st_mode) ? "folder" : "special file");
    return true;
}

} // namespace

void RequireRegularFile(const char* name, const std::string& place)
{
    struct stat status;
    RequireRegularPath(ScriptPath(name), name, place, status);
}

bool ReadScriptFile(const char* name, std::string& bytes, size_t limit)
{
    // A file the run wrote is read as the run wrote it, also while it waits for the run's checks.
    const std::string path = PendingOutputs::OnDisk(ScriptPath(name));
    struct stat status;
    const bool known = RequireRegularPath(path, name, std::string(), status);
    const int descriptor = open(path.c_str(), O_RDONLY);
    if (descriptor < 0)
        return false;
    // Room for the size the file had and a byte more: a regular file's read that comes short of
    // the room has met its end, and one that has grown meanwhile is still read to its end.
    const size_t room = known ? static_cast<size_t>(std::min<unsigned long long>(status.st_size, limit)) + 1 : 4096;
    bytes.resize(std::min(room, limit));
    size_t used = 0;
    while (used < limit) {
        if (used == bytes.size())
            bytes.resize(std::min(limit, used + std::max<size_t>(used, 4096)));
        const size_t wanted = bytes.size() - used;
        const ssize_t got = read(descriptor, &bytes[used], wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(descriptor);
            vbail("Error!\n%s: read failed", name);
        }
        used += static_cast<size_t>(got);
        if (static_cast<size_t>(got) < wanted)
            break;
    }
    close(descriptor);
    bytes.resize(used);
    return true;
}

namespace {

// The path as its parts lead: separators made one, letter case and "." set aside, "folder/.."
// taken back.
std::string PlainPath(const std::string& path)
{
    std::vector<std::string> parts;
    const bool rooted = !path.empty() && path[0] == '/';
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        std::transform(part.begin(), part.end(), part.begin(), [](char c) { return char(tolower((unsigned char)c)); });
        if (part == ".." && !parts.empty() && parts.back() != "..")
            parts.pop_back();
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    std::string plain = rooted ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i)
        plain += (i ? "/" : "") + parts[i];
    return plain;
}

} // namespace

bool NameTheSameFile(const char* a, const char* b)
{
    const std::string first = ScriptPath(a);
    const std::string second = ScriptPath(b);
    struct stat one, two;
    const bool firstIs = stat(first.c_str(), &one) == 0;
    const bool secondIs = stat(second.c_str(), &two) == 0;
    if (firstIs || secondIs)
        return firstIs && secondIs && one.st_dev == two.st_dev && one.st_ino == two.st_ino;
    return PlainPath(first) == PlainPath(second);
}

FILE* OpenScriptFile(const char* name, const char* mode)
{
    RequireRegularFile(name);
    return fopen(ScriptPath(name).c_str(), mode);
}

std::string WhereLooked(const char* name)
{
    const std::string path = ScriptPath(name);
    std::vector<char> folder(4096);
    const bool known = getcwd(folder.data(), folder.size()) != nullptr;
    std::string text = std::string(name ? name : "") + " (looked for " + path;
    if (!path.empty() && path[0] != '/')
        text += std::string("; names in scripts are relative to the current folder, ") +
                (known ? folder.data() : "which cannot be read");
    return text + ")";
}
