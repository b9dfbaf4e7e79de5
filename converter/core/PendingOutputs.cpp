#include "converter/core/PendingOutputs.h"

#include "converter/core/ConsoleOutput.h"

#include "core/output/TextFormat.h"
#include <mg_win32.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace PendingOutputs {

namespace {

struct HeldFile {
    std::string output;
    std::string temporary;
};

// A file as the disk knows it, whatever path reaches it.
struct FileNumber {
    dev_t device;
    ino_t number;
    bool operator==(const FileNumber& other) const { return device == other.device && number == other.number; }
};

struct FileNumberHash {
    size_t operator()(const FileNumber& file) const
    {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(file.number) * 31 +
                                               static_cast<unsigned long long>(file.device));
    }
};

// What an output's name led to before the run put a file there: nothing, a plain file (kept open,
// with its mode and times), or a link.
struct Previous {
    std::string path; // the output, as the file system names it
    enum class Kind { None, File, Link, Other } kind = Kind::None;
    int descriptor = -1;
    struct stat status = {};
    std::string target;
};

std::mutex Lock;
std::vector<HeldFile> Held; // in the order the files were written
// How an output's name reaches its held file: through the file the name had, or, where it had
// none, through its folder and its name in any case.
std::unordered_map<FileNumber, size_t, FileNumberHash> ByPrevious;
std::unordered_map<std::string, size_t> ByNewName;
std::vector<Previous> Replaced; // in the order the files were put in place
bool InRun = false;
bool HandlerInstalled = false;
std::atomic<bool> RunWaits{false};

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A name of no file, as its folder (the one the disk knows, whatever path reaches it) and its
// name in any case: the file layer finds a file of another case by that name once it exists.
std::string NewFileName(const std::string& path)
{
    const std::string folder = FolderOf(path);
    char resolved[PATH_MAX];
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(tolower((unsigned char)c)); });
    return std::string(realpath(folder.c_str(), resolved) ? resolved : folder.c_str()) + "/" + name;
}

bool Sync(const std::string& path, int flags)
{
    const int descriptor = open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = fsync(descriptor) == 0;
    return close(descriptor) == 0 && synced;
}

std::string MappedPath(const std::string& name)
{
    std::vector<char> path(name.size() + 4096);
    if (MgMapPath(name.c_str(), path.data(), static_cast<int>(path.size())) < 0)
        return std::string();
    return path.data();
}

bool EndsWithNoCase(const char* text, const char* end)
{
    const size_t length = strlen(text), endLength = strlen(end);
    return length > endLength && strcasecmp(text + length - endLength, end) == 0;
}

// Called with the lock held.
void ForgetReplaced()
{
    for (const Previous& previous : Replaced)
        if (previous.descriptor >= 0)
            close(previous.descriptor);
    Replaced.clear();
}

void Forget()
{
    Held.clear();
    ByPrevious.clear();
    ByNewName.clear();
    ForgetReplaced();
}

// What `path` leads to now, kept so that it can be put back. Outside a run nothing is kept.
Previous Keep(const std::string& path)
{
    Previous previous;
    previous.path = path;
    if (!InRun || lstat(path.c_str(), &previous.status) != 0)
        return previous;
    if (S_ISREG(previous.status.st_mode)) {
        previous.descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        previous.kind = previous.descriptor >= 0 ? Previous::Kind::File : Previous::Kind::Other;
    } else if (S_ISLNK(previous.status.st_mode)) {
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
        previous.kind = length >= 0 ? Previous::Kind::Link : Previous::Kind::Other;
        previous.target.assign(target.data(), length >= 0 ? static_cast<size_t>(length) : 0);
    } else {
        previous.kind = Previous::Kind::Other;
    }
    return previous;
}

// A copy of the kept file's bytes, mode and times at a new temporary name, renamed over the
// output: the previous file as far as anything that reads it can tell.
bool PutBackFile(const Previous& previous)
{
    const std::string temporary = previous.path + ".temp";
    unlink(temporary.c_str());
    const int copy = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (copy < 0)
        return false;
    bool copied = true;
    std::vector<char> bytes(1 << 16);
    for (off_t at = 0; copied;) {
        const ssize_t got = pread(previous.descriptor, bytes.data(), bytes.size(), at);
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        copied = write(copy, bytes.data(), static_cast<size_t>(got)) == got;
        at += got;
    }
    const struct timespec times[2] = {previous.status.st_atim, previous.status.st_mtim};
    copied =
        copied && fchmod(copy, previous.status.st_mode & 07777) == 0 && futimens(copy, times) == 0 && fsync(copy) == 0;
    copied = close(copy) == 0 && copied;
    if (copied && rename(temporary.c_str(), previous.path.c_str()) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

// Called with the lock held, as the run ends without its files: each name the run gave a file
// leads to what it led to before, the last put in place first.
void PutBackReplaced()
{
    std::vector<std::string> folders;
    for (auto previous = Replaced.rbegin(); previous != Replaced.rend(); ++previous) {
        switch (previous->kind) {
        case Previous::Kind::None:
            unlink(previous->path.c_str());
            break;
        case Previous::Kind::File:
            PutBackFile(*previous);
            break;
        case Previous::Kind::Link: {
            const std::string temporary = previous->path + ".temp";
            unlink(temporary.c_str());
            if (symlink(previous->target.c_str(), temporary.c_str()) != 0 ||
                rename(temporary.c_str(), previous->path.c_str()) != 0)
                unlink(temporary.c_str());
            break;
        }
        case Previous::Kind::Other:
            break;
        }
        const std::string folder = FolderOf(previous->path);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    for (const std::string& folder : folders)
        Sync(folder, O_RDONLY | O_DIRECTORY);
}

// A fatal error ends the run through exit(): the files still held are no output of it, and once
// any file of the run waited, neither are those it put in place.
void EndWithoutOutputs()
{
    std::lock_guard<std::mutex> guard(Lock);
    for (const HeldFile& file : Held)
        unlink(file.temporary.c_str());
    if (RunWaits)
        PutBackReplaced();
    Forget();
}

// Called with the lock held.
void InstallHandler()
{
    if (!HandlerInstalled) {
        atexit(EndWithoutOutputs);
        HandlerInstalled = true;
    }
}

// Renames `temporary` over `path`, keeping what the name led to before. Called with the lock
// held; errno tells why it failed.
bool RenameKeeping(const std::string& temporary, const std::string& path)
{
    Previous previous = Keep(path);
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        if (previous.descriptor >= 0)
            close(previous.descriptor);
        errno = error;
        return false;
    }
    if (InRun)
        Replaced.push_back(std::move(previous));
    return true;
}

} // namespace

void StartRun(const std::string& folder)
{
    const std::string path = MappedPath(folder.empty() ? "." : folder);
    if (DIR* entries = path.empty() ? nullptr : opendir(path.c_str())) {
        while (const dirent* entry = readdir(entries)) {
            if (!EndsWithNoCase(entry->d_name, ".zel.temp"))
                continue;
            const std::string name = path + "/" + entry->d_name;
            struct stat status;
            if (lstat(name.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
                unlink(name.c_str());
        }
        closedir(entries);
    }
    // Every file the run replaces stays open until it ends: as many as the system lets it have.
    rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    std::lock_guard<std::mutex> guard(Lock);
    InstallHandler();
    InRun = true;
}

bool Waits(bool checksWait)
{
    if (checksWait)
        RunWaits = true;
    return RunWaits;
}

std::string Replace(const std::string& output, const std::string& temporary)
{
    const std::string path = MappedPath(output);
    if (path.empty())
        return FormatText("Path too long:\n%s\n", output.c_str());
    // The bytes reach the disk before the name does: a rename that lands before them could leave
    // an empty file in the old one's place.
    bool done = Sync(temporary, O_RDONLY);
    if (done) {
        std::lock_guard<std::mutex> guard(Lock);
        done = RenameKeeping(temporary, path);
    }
    done = done && Sync(FolderOf(path), O_RDONLY | O_DIRECTORY);
    return done ? std::string() : FormatText("Cannot replace output file %s: %s\n", output.c_str(), strerror(errno));
}

std::string Hold(const std::string& output, const std::string& temporary)
{
    // Synced while the run goes on, so that its end only renames.
    if (!Sync(temporary, O_RDONLY))
        return FormatText("Cannot write output file!\n%s.temp: %s\n", output.c_str(), WriteErrorText(errno).c_str());
    const std::string path = MappedPath(output);
    if (path.empty())
        return FormatText("Path too long:\n%s\n", output.c_str());
    struct stat status;
    const bool existed = stat(path.c_str(), &status) == 0;
    const std::string newName = existed ? std::string() : NewFileName(path);
    std::lock_guard<std::mutex> guard(Lock);
    InstallHandler();
    Held.push_back({output, temporary});
    if (existed)
        ByPrevious[FileNumber{status.st_dev, status.st_ino}] = Held.size() - 1;
    else
        ByNewName[newName] = Held.size() - 1;
    return std::string();
}

std::string OnDisk(const std::string& path)
{
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (Held.empty())
            return path;
    }
    struct stat status;
    const bool exists = stat(path.c_str(), &status) == 0;
    const std::string newName = exists ? std::string() : NewFileName(path);
    std::lock_guard<std::mutex> guard(Lock);
    if (exists) {
        const auto found = ByPrevious.find(FileNumber{status.st_dev, status.st_ino});
        return found == ByPrevious.end() ? path : Held[found->second].temporary;
    }
    const auto found = ByNewName.find(newName);
    return found == ByNewName.end() ? path : Held[found->second].temporary;
}

void PutInPlace()
{
    std::unique_lock<std::mutex> guard(Lock);
    // Each file was synced when it was held; each folder is synced once, after every rename into
    // it. Beside each folder, the first output put there, to name in a message.
    std::vector<std::pair<std::string, std::string>> folders;
    std::string failure;
    size_t placed = 0;
    for (; placed < Held.size() && failure.empty(); ++placed) {
        const HeldFile& file = Held[placed];
        const std::string path = MappedPath(file.output);
        if (path.empty() || !RenameKeeping(file.temporary, path)) {
            failure = FormatText("Cannot replace output file %s: %s\n", file.output.c_str(),
                                 path.empty() ? "the path is too long" : strerror(errno));
            break;
        }
        const std::string folder = FolderOf(path);
        if (std::none_of(folders.begin(), folders.end(), [&](const auto& seen) { return seen.first == folder; }))
            folders.emplace_back(folder, file.output);
    }
    for (const auto& [folder, output] : folders)
        if (!Sync(folder, O_RDONLY | O_DIRECTORY) && failure.empty())
            failure = FormatText("Cannot replace output file %s: %s\n", output.c_str(), strerror(errno));
    if (failure.empty()) {
        Forget();
        InRun = false;
        RunWaits = false;
        return;
    }
    // The files renamed are put back with the others as the run ends; those not yet renamed are
    // removed.
    Held.erase(Held.begin(), Held.begin() + static_cast<std::ptrdiff_t>(placed));
    guard.unlock();
    vbail("%s", failure.c_str());
}

} // namespace PendingOutputs
