#include "converter/core/PendingOutputs.h"

#include "converter/core/ConsoleOutput.h"

#include "core/output/TextFormat.h"
#include <mg_win32.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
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

// What an output's name led to before the run put a file there: nothing, or a file (of any kind
// but a folder) kept under its backup name, a second name of the same file, so that keeping it
// costs no open file and giving it back is one rename.
struct Previous {
    std::string path; // the output, as the file system names it
    bool kept = false;
};

std::mutex Lock;
std::vector<HeldFile> Held; // in the order the files were written
// How an output's name reaches its held file: through the file the name had, or, where it had
// none, through its folder and its name in any case.
std::unordered_map<FileNumber, size_t, FileNumberHash> ByPrevious;
std::unordered_map<std::string, size_t> ByNewName;
std::vector<Previous> Replaced;                // in the order the files were put in place
std::unordered_set<std::string> ReplacedPaths; // a name replaced twice keeps what it had first
std::string RunFolder;                         // as the file system names it
bool InRun = false;
bool HandlerInstalled = false;
std::atomic<bool> RunWaits{false};

const char TemporaryEnd[] = ".zel.temp";
const char BackupEnd[] = ".zel.kept";
// In the run's folder while a run whose files all took their names removes its backups: a run
// killed then leaves a whole new set, which the next run keeps, removing the backups left rather
// than giving some of them back beside the new files of the others.
const char DoneMark[] = ".wexlorn.zel.done";

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Hidden beside the output, in its folder: a rename within one folder never has to move bytes.
std::string BackupOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name) + "." + path.substr(name) + ".kept";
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

// The name a backup keeps a file for.
std::string OriginalOf(const std::string& backup)
{
    const size_t name = backup.find_last_of('/') + 1;
    return backup.substr(0, name) + backup.substr(name + 1, backup.size() - name - 1 - strlen(".kept"));
}

// Calls act(path, backup) for each file of a run's own making in the folder: a temporary file, or
// a backup (named with a leading dot). Only plain files and links: never a folder, never what a
// link points at.
template <typename Act> void ForRunsOwnFiles(const std::string& folder, Act act)
{
    DIR* entries = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!entries)
        return;
    while (const dirent* entry = readdir(entries)) {
        const bool backup = entry->d_name[0] == '.' && EndsWithNoCase(entry->d_name, BackupEnd);
        if (!backup && !EndsWithNoCase(entry->d_name, TemporaryEnd))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat status;
        if (lstat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
            act(path, backup);
    }
    closedir(entries);
}

// Straight to the error stream's descriptor: the stream itself may be held by another thread's
// work, and a run that a signal stops prints nothing after this.
void Say(const std::string& line)
{
    for (size_t at = 0; at < line.size();) {
        const ssize_t put = write(STDERR_FILENO, line.data() + at, line.size() - at);
        if (put <= 0 && errno != EINTR)
            return;
        at += put > 0 ? static_cast<size_t>(put) : 0;
    }
}

void Forget()
{
    Held.clear();
    ByPrevious.clear();
    ByNewName.clear();
    Replaced.clear();
    ReplacedPaths.clear();
}

// A copy of a plain file's bytes, mode and times at the backup name, for a file system that gives
// a file no second name.
bool CopyFile(const std::string& path, const struct stat& status, const std::string& backup)
{
    const int from = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0)
        return false;
    const int copy = open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool copied = copy >= 0;
    std::vector<char> bytes(1 << 16);
    while (copied) {
        const ssize_t got = read(from, bytes.data(), bytes.size());
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        copied = write(copy, bytes.data(), static_cast<size_t>(got)) == got;
    }
    close(from);
    if (copy < 0)
        return false;
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    copied = copied && fchmod(copy, status.st_mode & 07777) == 0 && futimens(copy, times) == 0 && fsync(copy) == 0;
    copied = close(copy) == 0 && copied;
    if (!copied)
        unlink(backup.c_str());
    return copied;
}

// Keeps what `path` leads to, so that it can be given back. Called with the lock held; false, with
// errno telling why, where it cannot be kept. Outside a run nothing is kept.
bool Keep(const std::string& path)
{
    if (!InRun || !ReplacedPaths.insert(path).second)
        return true;
    Previous previous{path, false};
    struct stat status;
    const bool exists = lstat(path.c_str(), &status) == 0;
    // A folder is no output's: the rename refuses to replace it.
    if (exists && S_ISDIR(status.st_mode))
        return true;
    if (exists) {
        const std::string backup = BackupOf(path);
        unlink(backup.c_str());
        // A second name for the file itself (a link is linked, not what it points at).
        previous.kept = linkat(AT_FDCWD, path.c_str(), AT_FDCWD, backup.c_str(), 0) == 0;
        if (!previous.kept && S_ISREG(status.st_mode))
            previous.kept = CopyFile(path, status, backup);
        if (!previous.kept) {
            const int error = errno;
            ReplacedPaths.erase(path);
            errno = error;
            return false;
        }
    }
    Replaced.push_back(std::move(previous));
    return true;
}

// Called with the lock held, as the run ends without its files: each name the run gave a file
// leads to what it led to before, the last put in place first. A name that cannot be given back
// is said to hold the run's new file.
void PutBackReplaced()
{
    std::vector<std::string> folders;
    for (auto previous = Replaced.rbegin(); previous != Replaced.rend(); ++previous) {
        const char* path = previous->path.c_str();
        if (previous->kept && rename(BackupOf(previous->path).c_str(), path) != 0)
            Say(FormatText("wexlorn: %s is the run's new file: the one it replaced, kept as %s, cannot be put back: "
                           "%s\n",
                           path, BackupOf(previous->path).c_str(), strerror(errno)));
        else if (!previous->kept && unlink(path) != 0 && errno != ENOENT)
            Say(FormatText("wexlorn: %s is the run's new file: it cannot be removed: %s\n", path, strerror(errno)));
        const std::string folder = FolderOf(previous->path);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    for (const std::string& folder : folders)
        Sync(folder, O_RDONLY | O_DIRECTORY);
}

// Called with the lock held, as the run ends without its files: the files still held and those
// put in place are no output of it.
void GiveBackEverything()
{
    for (const HeldFile& file : Held)
        unlink(file.temporary.c_str());
    PutBackReplaced();
    Forget();
    InRun = false;
}

// A fatal error ends the run through exit(), after the other threads of the run have stopped.
void EndWithoutOutputs()
{
    std::lock_guard<std::mutex> guard(Lock);
    GiveBackEverything();
}

// SIGINT and SIGTERM are taken by one thread of their own: it gives the files back, with the lock
// held for good so that no other thread of the run puts a file in place after it, removes the
// temporary files the run is still writing, and ends the program by the signal as it would have
// ended without it.
void TakeSignals(sigset_t signals)
{
    int taken = 0;
    while (sigwait(&signals, &taken) != 0) {
    }
    Lock.lock();
    GiveBackEverything();
    ForRunsOwnFiles(RunFolder, [](const std::string& path, bool backup) {
        if (!backup)
            unlink(path.c_str());
    });
    std::signal(taken, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, taken);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(taken);
}

// Called with the lock held, from the thread the run starts on, before the run starts any other.
void InstallHandlers()
{
    if (HandlerInstalled)
        return;
    HandlerInstalled = true;
    atexit(EndWithoutOutputs);
    sigset_t signals, before;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, &before);
    try {
        std::thread(TakeSignals, signals).detach();
    } catch (const std::system_error&) {
        // No thread to take them: the signals end the run as they always did.
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
}

// Renames `temporary` over `path`, keeping what the name led to before. Called with the lock
// held; errno tells why it failed.
bool RenameKeeping(const std::string& temporary, const std::string& path, std::string& failure)
{
    if (!Keep(path)) {
        failure = FormatText("the file it replaces cannot be kept as %s: %s", BackupOf(path).c_str(), strerror(errno));
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        failure = strerror(errno);
        return false;
    }
    return true;
}

// Called with the lock held, once every file of the run has taken its name: the mark that the
// backups left in the run's folder are no longer to be given back, on the disk before any goes.
// Without it (it cannot be made) a run killed while it removes them is undone as before.
void MarkDone()
{
    if (std::none_of(Replaced.begin(), Replaced.end(), [](const Previous& previous) { return previous.kept; }))
        return;
    const int descriptor =
        open((RunFolder + "/" + DoneMark).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return;
    fsync(descriptor);
    close(descriptor);
    Sync(RunFolder, O_RDONLY | O_DIRECTORY);
}

} // namespace

void StartRun(const std::string& folder)
{
    const std::string path = MappedPath(folder.empty() ? "." : folder);
    // A run killed outright leaves its own files: the files it was writing go, and those it
    // replaced take their names again, as a run that stops gives them back; unless it was killed
    // once its files had all taken their names.
    const std::string mark = path + "/" + DoneMark;
    struct stat status;
    const bool done = lstat(mark.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
    ForRunsOwnFiles(path, [done](const std::string& file, bool backup) {
        if (backup && !done)
            rename(file.c_str(), OriginalOf(file).c_str());
        else
            unlink(file.c_str());
    });
    if (done)
        unlink(mark.c_str());
    std::lock_guard<std::mutex> guard(Lock);
    InstallHandlers();
    RunFolder = path;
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
    std::string failure;
    if (!Sync(temporary, O_RDONLY))
        failure = strerror(errno);
    if (failure.empty()) {
        std::lock_guard<std::mutex> guard(Lock);
        RenameKeeping(temporary, path, failure);
    }
    if (failure.empty() && !Sync(FolderOf(path), O_RDONLY | O_DIRECTORY))
        failure = strerror(errno);
    return failure.empty() ? std::string()
                           : FormatText("Cannot replace output file %s: %s\n", output.c_str(), failure.c_str());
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
    for (; placed < Held.size(); ++placed) {
        const HeldFile& file = Held[placed];
        const std::string path = MappedPath(file.output);
        std::string why = path.empty() ? "the path is too long" : std::string();
        if (!why.empty() || !RenameKeeping(file.temporary, path, why)) {
            failure = FormatText("Cannot replace output file %s: %s\n", file.output.c_str(), why.c_str());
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
        // The run's files are its output now: what they replaced goes.
        MarkDone();
        for (const Previous& previous : Replaced)
            if (previous.kept)
                unlink(BackupOf(previous.path).c_str());
        unlink((RunFolder + "/" + DoneMark).c_str());
        Forget();
        InRun = false;
        RunWaits = false;
        return;
    }
    // The files renamed are given back with the others as the run ends; those not yet renamed are
    // removed.
    Held.erase(Held.begin(), Held.begin() + static_cast<std::ptrdiff_t>(placed));
    guard.unlock();
    vbail("%s", failure.c_str());
}

} // namespace PendingOutputs
