#include "converter/core/PreviousOutputs.h"

#include "core/output/TextFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace PreviousOutputs {

namespace {

struct KeptFile {
    std::string output;
    std::string path;
    bool existed; // false: the output had no file, and none is put back
};

std::mutex Lock;
std::vector<KeptFile> Kept;
std::set<std::string> Awaiting;
bool HandlerInstalled = false;

std::string KeptName(const std::string& path) { return path + ".kept"; }

// Where the file system gives no second name to a file (some shared and removable drives), its
// bytes are copied, with its times.
bool CopyFile(const std::string& from, const std::string& to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat status;
    const int out = fstat(in, &status) == 0
                        ? open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, status.st_mode & 07777)
                        : -1;
    bool copied = out >= 0;
    std::vector<char> bytes(1 << 16);
    while (copied) {
        const ssize_t got = read(in, bytes.data(), bytes.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        for (ssize_t done = 0; copied && done < got;) {
            const ssize_t put = write(out, bytes.data() + done, size_t(got - done));
            copied = put > 0 || (put < 0 && errno == EINTR);
            done += put > 0 ? put : 0;
        }
    }
    if (copied) {
        const struct timespec times[2] = {status.st_atim, status.st_mtim};
        futimens(out, times);
    }
    close(in);
    if (out >= 0 && close(out) != 0)
        copied = false;
    if (!copied)
        unlink(to.c_str());
    return copied;
}

// At the exit of a run that a fatal error ends before its checks have passed, and at its end.
void PutBack()
{
    std::lock_guard<std::mutex> guard(Lock);
    for (const KeptFile& file : Kept) {
        if (!Awaiting.count(file.output))
            unlink(KeptName(file.path).c_str());
        else if (file.existed)
            rename(KeptName(file.path).c_str(), file.path.c_str());
        else
            unlink(file.path.c_str());
    }
    Kept.clear();
    Awaiting.clear();
}

} // namespace

std::string Keep(const std::string& output, const std::string& path)
{
    const std::string kept = KeptName(path);
    // Left by a run that was killed.
    unlink(kept.c_str());
    struct stat status;
    const bool existed = lstat(path.c_str(), &status) == 0;
    // A folder or another kind of entry is no output the rename could replace: it refuses.
    if (existed && !S_ISREG(status.st_mode))
        return std::string();
    if (existed && link(path.c_str(), kept.c_str()) != 0 && !CopyFile(path, kept))
        return FormatText("Cannot keep the previous output file %s: %s\n", output.c_str(), strerror(errno));
    std::lock_guard<std::mutex> guard(Lock);
    if (!HandlerInstalled) {
        atexit(PutBack);
        HandlerInstalled = true;
    }
    Kept.push_back({output, path, existed});
    return std::string();
}

void AwaitChecks(const std::string& output)
{
    std::lock_guard<std::mutex> guard(Lock);
    Awaiting.insert(output);
}

void ChecksPassed(const std::string& output)
{
    std::lock_guard<std::mutex> guard(Lock);
    Awaiting.erase(output);
}

void Release()
{
    {
        std::lock_guard<std::mutex> guard(Lock);
        Awaiting.clear();
    }
    PutBack();
}

} // namespace PreviousOutputs
