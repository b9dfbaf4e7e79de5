// A name that is not on the disk as spelled is looked for in another case; the converter asks
// that for every new file it writes (the temporary file and the output), and reading a folder
// of thousands of scripts for each made the run quadratic in the folder's size. The listings
// kept here answer from memory instead: each is read once, with a watch on the folder set first,
// and every creation, removal and rename the kernel reports since is applied before a lookup.
#include "folder_index.h"

#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace mgcompat {
namespace {

// Listings are kept for this many folders at most; the converter works in one or two.
const size_t MaxListings = 32;

const uint32_t Changes =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems where every change passes through this kernel, so that its notifications tell
// all: ext2/3/4, XFS, Btrfs, tmpfs, overlay, F2FS.
bool NotifiesEveryChange(const char* folder)
{
    struct statfs about;
    if (statfs(folder, &about) != 0)
        return false;
    switch (static_cast<uint32_t>(about.f_type)) {
    case 0xEF53u:
    case 0x58465342u:
    case 0x9123683Eu:
    case 0x01021994u:
    case 0x794C7630u:
    case 0xF2F52010u:
        return true;
    default:
        return false;
    }
}

// strcasecmp in the C locale folds ASCII letters only; so does this.
std::string Fold(const char* name)
{
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

struct Listing {
    dev_t Device = 0;
    ino_t Inode = 0;
    int Watch = -1;
    // The entries by folded name; nearly always one per name.
    std::unordered_map<std::string, std::vector<std::string>> Entries;

    void Enter(const char* name)
    {
        std::vector<std::string>& same = Entries[Fold(name)];
        for (const std::string& entry : same)
            if (entry == name)
                return;
        same.emplace_back(name);
    }
    void Remove(const char* name)
    {
        auto found = Entries.find(Fold(name));
        if (found == Entries.end())
            return;
        std::vector<std::string>& same = found->second;
        for (size_t i = 0; i < same.size(); ++i)
            if (same[i] == name) {
                same.erase(same.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        if (same.empty())
            Entries.erase(found);
    }
};

class FolderIndex {
public:
    bool LookUp(const std::string& folder, const std::string& name, std::string& match)
    {
        // A forked child shares the notifications with its parent: what it read, the parent
        // would miss. It reads folders itself (and never waits for a lock held at the fork).
        if (Owner != 0 && getpid() != Owner)
            return false;
        std::lock_guard<std::mutex> hold(Lock);
        if (!Ready())
            return false;
        const char* path = folder.empty() ? "." : folder.c_str();
        struct stat status;
        if (stat(path, &status) != 0 || !S_ISDIR(status.st_mode))
            return false;
        Drain();
        Listing* listing = Find(status);
        if (!listing && !(listing = Read(path, status)))
            return false;
        auto found = listing->Entries.find(Fold(name.c_str()));
        if (found == listing->Entries.end()) {
            match.clear();
            return true;
        }
        if (found->second.size() != 1)
            return false;
        match = found->second.front();
        return true;
    }

private:
    bool Ready()
    {
        if (Notify == Unopened) {
            Notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            Owner = getpid();
        }
        return Notify >= 0;
    }

    Listing* Find(const struct stat& status)
    {
        for (const std::unique_ptr<Listing>& listing : Listings)
            if (listing->Device == status.st_dev && listing->Inode == status.st_ino)
                return listing.get();
        return nullptr;
    }

    // The watch comes first: what changes while the folder is read is reported after it, and
    // entering or removing a name twice leaves the listing as the folder is.
    Listing* Read(const char* path, const struct stat& status)
    {
        if (Listings.size() >= MaxListings || !NotifiesEveryChange(path))
            return nullptr;
        const int watch = inotify_add_watch(Notify, path, Changes);
        if (watch < 0)
            return nullptr;
        auto listing = std::make_unique<Listing>();
        listing->Device = status.st_dev;
        listing->Inode = status.st_ino;
        listing->Watch = watch;
        DIR* dir = opendir(path);
        struct stat opened;
        // The folder read must be the one watched: the path may name another by now.
        if (!dir || fstat(dirfd(dir), &opened) != 0 || opened.st_dev != status.st_dev ||
            opened.st_ino != status.st_ino) {
            if (dir)
                closedir(dir);
            Forget(watch);
            return nullptr;
        }
        while (dirent* entry = readdir(dir))
            listing->Enter(entry->d_name);
        closedir(dir);
        Listings.push_back(std::move(listing));
        return Listings.back().get();
    }

    // Drops the listings of a watch (all of them for -1) and the watch itself.
    void Forget(int watch)
    {
        for (size_t i = Listings.size(); i-- > 0;)
            if (watch == -1 || Listings[i]->Watch == watch)
                Listings.erase(Listings.begin() + static_cast<std::ptrdiff_t>(i));
        if (watch != -1)
            inotify_rm_watch(Notify, watch);
    }

    void Drain()
    {
        alignas(inotify_event) char events[16384];
        for (;;) {
            const ssize_t got = read(Notify, events, sizeof events);
            if (got <= 0)
                return;
            for (ssize_t at = 0; at < got;) {
                inotify_event event;
                memcpy(&event, events + at, sizeof event);
                Apply(event, events + at + sizeof event);
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
    }

    void Apply(const inotify_event& event, const char* name)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            // Changes were lost: every listing is read again when next needed.
            for (const std::unique_ptr<Listing>& listing : Listings)
                inotify_rm_watch(Notify, listing->Watch);
            Forget(-1);
            return;
        }
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
            Forget(event.wd);
            return;
        }
        if (event.len == 0)
            return;
        for (const std::unique_ptr<Listing>& listing : Listings) {
            if (listing->Watch != event.wd)
                continue;
            if (event.mask & (IN_CREATE | IN_MOVED_TO))
                listing->Enter(name);
            else if (event.mask & (IN_DELETE | IN_MOVED_FROM))
                listing->Remove(name);
        }
    }

    static const int Unopened = -2;
    std::mutex Lock;
    int Notify = Unopened;
    pid_t Owner = 0;
    std::vector<std::unique_ptr<Listing>> Listings;
};

FolderIndex& Index()
{
    // Never destroyed: lookups may come from static destructors.
    static FolderIndex* index = new FolderIndex;
    return *index;
}

} // namespace

bool LookUpCaseBlind(const std::string& folder, const std::string& name, std::string& match)
{
    return Index().LookUp(folder, name, match);
}

} // namespace mgcompat
