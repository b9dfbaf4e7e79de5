/*
 * Keeps the portable state of a file object (the open flag, the position, the search folder,
 * pattern and found name) and builds every path as the base folder from Plat_Path followed by a
 * name, leaving the real work to the Plat_* functions. Open and Delete take the running search's
 * flags when given none, and a null name then names the entry last found. Find starts a search on
 * its first call and steps it on later ones until both arguments come null. DataFolderName
 * resolves a relative name as text in two passes: one measures it, the other fills the buffer from
 * its end backwards.
 */
#include "core/file/CZFile.h"

#include <cstdio>
#include <cstring>

namespace {
// Copies text when it fits in size bytes with its terminator.
bool CopyIfFits(char* out, const char* text, size_t size)
{
    size_t length = std::strlen(text);
    // A length equal to size is refused, since the terminator needs one byte more: with size 4,
    // "abcd" fails and "abc" fits.
    if (length >= size)
        return false;
    std::memcpy(out, text, length + 1);
    return true;
}

bool AppendIfFits(char* out, const char* text, size_t size)
{
    // size counts the whole buffer, so the room left after the text already in out is size - used;
    // out must already hold a terminated string.
    size_t used = std::strlen(out);
    return CopyIfFits(out + used, text, size - used);
}

// Calls keep(part, length) for each part of a relative name that stays once its "." and empty
// parts are left out and each ".." takes out the part before it, from the last part to the first;
// false when a ".." has no part before it to take out. Resolved as written, never through the
// file system: a folder that is a link leads nowhere else, and one that does not exist is no
// refusal.
template <class Keep> bool EachKeptPartBackwards(const char* name, Keep keep)
{
    size_t pending = 0; // ".." parts still to take out a part before them
    for (const char* end = name + std::strlen(name);;) {
        const char* start = end;
        // Scans back to the nearest separator of either kind; start equals end for an empty part,
        // as between two slashes or after a trailing one.
        while (start > name && start[-1] != '/' && start[-1] != '\\')
            --start;
        const size_t length = size_t(end - start);
        // Backwards over "a/b/../c": "c" is kept, ".." makes pending 1, "b" is dropped and pending
        // returns to 0, then "a" is kept, so keep sees "c" and then "a".
        if (length == 2 && start[0] == '.' && start[1] == '.')
            ++pending;
        else if (length > 1 || (length == 1 && start[0] != '.')) {
            if (pending > 0)
                --pending;
            else
                keep(start, length);
        }
        if (start == name)
            break;
        // end lands on the separator itself, so the next part is looked for before it.
        end = start - 1;
    }
    // A leftover pending means a ".." climbed above the first part, as in "../x" or "a/../../b".
    return pending == 0;
}
} // namespace

CZFile::CZFile()
    : m_bOpen(false), m_bSearching(false), m_Position(0), m_Device(0), m_SearchFolder(), m_SearchPattern(),
      m_FoundName(), m_FileFlags(0), m_SearchFlags(0)
{
    Plat_Init();
}

CZFile::~CZFile()
{
    // Close runs before Plat_Exit so that the portable flags are reset as well; Plat_Exit then
    // finds nothing left to close.
    Close();
    EndSearch();
    Plat_Exit();
}

bool CZFile::BuildPath(char* out, const char* name, unsigned long flags) const
{
    Plat_Path(out, flags);
    // During a search a null name resolves to the search folder followed by the entry last found;
    // outside one a null name builds no path.
    if (m_bSearching && name == nullptr)
        return AppendIfFits(out, m_SearchFolder, kPathSize) && AppendIfFits(out, m_FoundName, kPathSize);
    return name != nullptr && AppendIfFits(out, name, kPathSize);
}

int CZFile::Open(const char* name, unsigned long flags)
{
    // Flags of 0 reuse the flags the search was started with, so a found entry is named under the
    // base folder it was found in.
    if (m_bSearching && flags == 0)
        flags = m_SearchFlags;
    char path[kPathSize];
    if (!BuildPath(path, name, flags))
        return 1;
    long device = Plat_Device(path);
    // An existence test returns before Close, so a file already open stays open.
    if (flags & kExists)
        return Plat_Exists(path);
    // Any open file is closed first; when the new open fails, the object is left closed.
    Close();
    int result = Plat_Open(path, flags);
    if (result != 0)
        return result;
    m_Position = 0;
    m_FileFlags = flags;
    m_Device = device;
    m_bOpen = true;
    return 0;
}

int CZFile::Close()
{
    if (!m_bOpen)
        return 0;
    int result = Plat_Close();
    m_bOpen = false;
    m_Position = 0;
    return result;
}

int CZFile::Read(void* buffer, unsigned long count)
{
    if (!m_bOpen || !(m_FileFlags & kRead))
        return -1;
    int got = Plat_Read(buffer, count);
    // A failed read leaves the position as it was; a short read at the end of the file advances it
    // only by the bytes that came.
    if (got >= 0)
        m_Position += static_cast<unsigned long>(got);
    return got;
}

int CZFile::Write(const void* buffer, unsigned long count)
{
    if (!m_bOpen || !(m_FileFlags & kWrite))
        return -1;
    int written = Plat_Write(buffer, count);
    if (written >= 0)
        m_Position += static_cast<unsigned long>(written);
    return written;
}

int CZFile::Seek(unsigned long position)
{
    if (!m_bOpen)
        return 1;
    // Asking for the position already held makes no platform call at all.
    if (position == m_Position)
        return 0;
    // The position is taken as asked even so: readers bound their walk by it.
    const int failed = Plat_Seek(position);
    m_Position = position;
    return failed;
}

int CZFile::Delete(const char* name, unsigned long flags)
{
    if (m_bSearching && flags == 0)
        flags = m_SearchFlags;
    char path[kPathSize];
    if (!BuildPath(path, name, flags))
        return 1;
    return Plat_Delete(path);
}

void CZFile::EndSearch()
{
    if (m_bSearching)
        Plat_FindClose();
    m_bSearching = false;
}

int CZFile::Find(const char* folder, const char* pattern, unsigned long flags)
{
    // Both null clears the folder, pattern and found name and closes any running search.
    if (folder == nullptr && pattern == nullptr) {
        m_SearchFolder[0] = m_SearchPattern[0] = m_FoundName[0] = '\0';
        EndSearch();
        return 0;
    }
    // While a search runs, the arguments are ignored and it steps on; running out of entries ends
    // it and returns 1.
    if (m_bSearching) {
        if (Plat_FindNext() != 0) {
            EndSearch();
            return 1;
        }
    } else {
        char path[kPathSize];
        Plat_Path(path, flags);
        // The folder and pattern are kept for BuildPath and must fit their own buffers; a null one
        // counts as empty, and the searched path is base folder + folder + pattern.
        if (!CopyIfFits(m_SearchFolder, folder ? folder : "", kPathSize) ||
            !CopyIfFits(m_SearchPattern, pattern ? pattern : "", kPatternSize) ||
            !AppendIfFits(path, m_SearchFolder, kPathSize) || !AppendIfFits(path, m_SearchPattern, kPathSize))
            return 1;
        if (Plat_FindOpen(path) != 0)
            return 1;
        m_bSearching = true;
        m_SearchFlags = flags;
    }
    // Entries the flags do not ask for are skipped here, so the entry reported may lie past the
    // one just opened.
    return Plat_FindProcess();
}

const char* CZFile::GetFoundName() const { return m_bSearching ? m_FoundName : ""; }

void CZFile::GetPath(char* out, unsigned long flags) { Plat_Path(out, flags); }

bool CZFile::DataFolderName(char* out, size_t size, const char* name)
{
    // Refuses a name starting at the root with either separator, or with a drive such as "C:".
    if (name == nullptr || name[0] == '\\' || name[0] == '/' || (name[0] != '\0' && name[1] == ':'))
        return false;
    size_t needed = 0;
    // The first pass only counts: the parts' lengths plus one separator between each pair. For
    // "a/./b/", "b" gives 1 and "a" adds 2, so needed is 3.
    if (!EachKeptPartBackwards(name, [&needed](const char*, size_t length) { needed += length + (needed ? 1 : 0); }))
        return false;
    const size_t length = std::strlen(name);
    // A trailing separator is kept only when some part is: "a/../" yields an empty name, not "/".
    const bool folder = needed > 0 && (name[length - 1] == '/' || name[length - 1] == '\\');
    needed += folder ? 1 : 0;
    // needed does not count the terminator, hence the >= test.
    if (needed >= size)
        return false;
    // Parts arrive last first, so the buffer is filled from its end: for "a/./b/", needed is 4,
    // "/" goes to 3, "b" to 2, "/" to 1 and "a" to 0, giving "a/b/".
    size_t at = needed;
    out[at] = '\0';
    if (folder)
        out[--at] = '/';
    bool last = true;
    EachKeptPartBackwards(name, [&](const char* part, size_t partLength) {
        if (!last)
            out[--at] = '/';
        last = false;
        at -= partLength;
        std::memcpy(out + at, part, partLength);
    });
    return true;
}

bool CZFile::DataFolderPath(char* out, const char* name)
{
    char resolved[kPathSize];
    if (!DataFolderName(resolved, sizeof resolved, name))
        return false;
    GetPath(out, kInDataFolder);
    const size_t used = std::strlen(out);
    // snprintf returns the length it wanted to write, so a result at or above the room left means
    // the path was cut short.
    return std::snprintf(out + used, kPathSize - used, "%s", resolved) < int(kPathSize - used);
}
