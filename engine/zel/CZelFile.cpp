#include "engine/zel/CZelFile.h"

#include <algorithm>
#include <functional>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <emmintrin.h>
#include <mg_win32.h>
#include <strings.h>
#include <sys/stat.h>

#include "core/names/CCRC32.h"
#include "core/compress/CKzqCompressor.h"
#include "core/file/CZFile.h"
#include "core/heap/ZHeap.h"
#include "core/output/ZOutput.h"
#include "engine/devices/PlatformMemory.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/CZelStaticResource.h"
#include "engine/zel/CZelWordCheck.h"
#include "engine/zel/ZelRecordWords.h"

namespace {

const unsigned long kPathMax = 512;
const unsigned long kSliceBytes = 0x100000;
// Compressed segments from this size on are relocated on a second thread (RelocateBehind): below
// it, starting the thread costs about what relocating there saves.
const unsigned long kRelocateBehindFrom = 8 * kSliceBytes;
// A compressed stream at the smallest window expands at most about 256 times (a 2-byte token
// yields up to 255 words); a stated length beyond that is damage, not data.
const unsigned long kMaxExpansion = 256;
// Marks a "TYPE" entry whose class has no constructor: the record was never built.
const unsigned long kSkippedPlace = 0xFFFFFFFF;
// Segment numbers a place word can hold, loaded or not.
const unsigned long kPlaceSegmentCount = (0xFFFFFFFFul >> ZelFormat::kPlaceSegmentShift) + 1;

} // namespace

using namespace ZelFormat;

// Where a chunk of a block goes: a segment (0..3) or a table.
enum ChunkSlot { SlotSegment, SlotTable };

struct CZelFile::ChunkKind {
    unsigned long id;
    unsigned long mask;
    bool compressed;
    bool platformMemory;
    ChunkSlot slot;
    int index; // the segment number, or the table: 0 OFFS, 1 PUBL, 2 EXTN, 3 TYPE, 4 HNDL
};

namespace {

typedef CZelFile::ChunkKind ChunkKind;

const ChunkKind kChunkKinds[] = {
    {kTypeTable, 0x01, false, false, SlotTable, 3},
    {kHandleTable, 0x01, false, false, SlotTable, 4},
    {kOffsetTable, 0x01, false, false, SlotTable, 0},
    {kPublicTable, 0x01, false, false, SlotTable, 1},
    {kExternTable, 0x01, false, false, SlotTable, 2},
    {kSegmentChunks[kSegData].plain, 0x01, false, false, SlotSegment, kSegData},
    {kSegmentChunks[kSegTemp].plain, 0x01, false, false, SlotSegment, kSegTemp},
    {kSegmentChunks[kSegPlat].plain, 0x08, false, true, SlotSegment, kSegPlat},
    {kSegmentChunks[kSegData].compressed, 0x01, true, false, SlotSegment, kSegData},
    {kSegmentChunks[kSegTemp].compressed, 0x01, true, false, SlotSegment, kSegTemp},
    {kSegmentChunks[kSegPlat].compressed, 0x08, true, true, SlotSegment, kSegPlat},
    {kSegmentChunks[kSegExtra].plain, 0x12, false, false, SlotSegment, kSegExtra},
};

// Platform blocks: the list types of the top chunk's LIST chunks.
const struct {
    unsigned long type;
    unsigned long mask;
} kBlockKinds[] = {
    {kBlockAll, 0x01}, {kBlockWin, 0x02}, {kBlockPs2, 0x04}, {kBlockXbox, 0x08}, {kBlockPcx, 0x10},
};

const ChunkKind* FindKind(unsigned long id)
{
    for (const ChunkKind& kind : kChunkKinds)
        if (kind.id == id)
            return &kind;
    return nullptr;
}

bool BlockEnabled(unsigned long listType, unsigned long categories)
{
    for (const auto& block : kBlockKinds)
        if (block.type == listType)
            return (block.mask & categories) != 0;
    return false;
}

// The record class of a run of type entries, looked up again only when the class changes.
struct RecordRun {
    bool started = false;
    bool known = false;
    unsigned long key = 0;
    unsigned long size = 0;
    ZelInPlaceConstructor constructor = nullptr;
    ZelRunConstructor runConstructor = nullptr;
    const ZelWords::Layout* words = nullptr;
    void (*built)(void* record) = nullptr;

    bool Find(unsigned long classKey)
    {
        if (!started || classKey != key) {
            started = true;
            key = classKey;
            known = CZelFixupManager::GetRecordType(classKey, constructor, runConstructor, size);
            words = known ? ZelWords::Find(classKey) : nullptr;
            built = known ? CZelFixupManager::GetRecordBuilt(classKey) : nullptr;
        }
        return known;
    }
};

struct DecompressSource {
    CZRiffFile* pRiff;
    unsigned long left;
};

int ReadCompressedBytes(void* user, void* buffer, int byteCount)
{
    DecompressSource* source = static_cast<DecompressSource*>(user);
    unsigned long n = (unsigned long)byteCount < source->left ? (unsigned long)byteCount : source->left;
    if (n == 0)
        return 0;
    if (source->pRiff->Read(buffer, n, false))
        return -1;
    source->left -= n;
    return int(n);
}

} // namespace

unsigned long CZelFile::ChunkCategories = 1;
void (*CZelFile::pHackCallback)() = nullptr;
DWORD* CZelFile::pPackPairs = nullptr;
unsigned long CZelFile::PackPairCount = 0;
DWORD CZelFile::PackBucketStart[kPackBuckets] = {};
bool CZelFile::bPackIndexRead = false;
CZRiffFile CZelFile::ZlpkFile;
CZelFile::FixedBits CZelFile::LastAsked[2] = {};
CZelFile::LoadInProgress* CZelFile::pInnermostLoad = nullptr;
void (*CZelFile::pLoadEndCallback)() = nullptr;
const CZelFile::LiveSegment* CZelFile::pLastFound = nullptr;
unsigned long CZelFile::SegmentsAdded = 0;
unsigned long CZelFile::FreedSegments = 0;
std::vector<CZelFile::LiveSegment> CZelFile::TemporarySegments;

std::map<const unsigned char*, CZelFile::LiveSegment>& CZelFile::LiveSegments()
{
    static std::map<const unsigned char*, LiveSegment> segments;
    return segments;
}

// A file's CZelLoad records load their files while it is loading itself; a file that reaches
// itself again that way, directly or through others, would be loaded without end. The file is
// known by where it is read from, so that another spelling of its name (another case, a "."
// folder, a link) is no way round. Each file loading inside another takes the loader's frames
// on the stack again, so a chain of loads deeper than kMaxLoadDepth is refused before it can use
// the stack up. Each load record loads a copy of its own, so files that share the files they load
// multiply the copies at each layer: a load that would pass kMaxLoadedFiles files in all is
// refused before the copies take the host for hours. Copies that outgrow the heap first are
// named by the heap's fatal error, with the file loading and the chain that led to it.
class CZelFile::LoadInProgress {
public:
    LoadInProgress(const char* name, std::string source)
        : Name(name), Source(std::move(source)), pOuter(pInnermostLoad), Depth(pOuter ? pOuter->Depth + 1 : 1),
          Loading(DescribeInnermost, nullptr, ZHeapActivity::Loading)
    {
        for (const LoadInProgress* load = pOuter; load; load = load->pOuter)
            if (load->Source == Source)
                RefuseRing(*load);
        if (Depth > kMaxLoadDepth)
            RefuseDepth();
        FilesLoaded = pOuter ? FilesLoaded + 1 : 1;
        if (FilesLoaded > kMaxLoadedFiles)
            RefuseCount();
        pInnermostLoad = this;
    }
    ~LoadInProgress()
    {
        pInnermostLoad = pOuter;
        if (!pOuter && pLoadEndCallback)
            pLoadEndCallback();
    }
    LoadInProgress(const LoadInProgress&) = delete;
    LoadInProgress& operator=(const LoadInProgress&) = delete;

private:
    // The names of the loads from the one no other encloses down to this one, or from `from`.
    std::vector<std::string> Chain(const LoadInProgress* from = nullptr) const
    {
        std::vector<std::string> chain;
        for (const LoadInProgress* load = this; load; load = load == from ? nullptr : load->pOuter)
            chain.push_back(load->Name);
        std::reverse(chain.begin(), chain.end());
        return chain;
    }

    // Names the ring from the load of this file that is under way down to this load again.
    [[noreturn]] void RefuseRing(const LoadInProgress& again) const
    {
        vbail("Cannot load %s: it is already being loaded, and loading it again would never end: %s", Name,
              NameLoadChain(Chain(&again)).c_str());
    }

    [[noreturn]] void RefuseDepth() const
    {
        vbail("Cannot load %s: files would load each other %lu deep here, and the engine loads them at most %lu "
              "deep: %s",
              Name, Depth, kMaxLoadDepth, NameLoadChain(Chain()).c_str());
    }

    [[noreturn]] void RefuseCount() const
    {
        vbail("Cannot load %s: it would be file %lu of one load, counting a copy for every load of a file that "
              "several load, and the engine loads at most %lu files for a level: %s",
              Name, FilesLoaded, kMaxLoadedFiles, NameLoadChain(Chain()).c_str());
    }

    // "while loading c.zel: a.zel loads b.zel, which loads c.zel; the engine heap holds 256 MB, ...",
    // written without allocating, for the heap's fatal error.
    static void DescribeInnermost(const void*, char* text, unsigned long size)
    {
        const LoadInProgress* chain[kMaxLoadDepth];
        size_t count = 0;
        for (const LoadInProgress* load = pInnermostLoad; load && count < kMaxLoadDepth; load = load->pOuter)
            chain[count++] = load;
        if (count == 0)
            return;
        char held[32];
        const unsigned long bytes = GetHeapSize();
        if (bytes % (1ul << 20) == 0)
            std::snprintf(held, sizeof held, "%lu MB", bytes >> 20);
        else
            std::snprintf(held, sizeof held, "%lu bytes", bytes);
        char heap[160];
        std::snprintf(heap, sizeof heap,
                      "; the engine heap holds %s, as the program's \"MorvikMemorySize\" resource sets it", held);
        WriteLoadingText(
            text, size, count, [&](size_t i) { return chain[count - 1 - i]->Name; }, heap);
    }

public:
    const char* LoadingName() const { return Name; }

private:
    const char* Name;
    std::string Source;
    LoadInProgress* pOuter;
    unsigned long Depth;              // 1 for a file no other loads
    static unsigned long FilesLoaded; // by the load no other encloses, this one included
    // The outermost load stands for the thread; it names the innermost when the heap runs out.
    const ZHeapActivity Loading;
};

unsigned long CZelFile::LoadInProgress::FilesLoaded = 0;

CZelFile::CZelFile()
    : pNext(nullptr), pSegment{}, pName(nullptr), SegmentSize{}, PointersRelocated(0), bBuildingRecords(false),
      bFixedFieldsListed(false), BuiltCount(0), TypedPlacesCurrent(false), LastTyped(0)
{
}

CZelFile::~CZelFile()
{
    DestroyChain();
    DestroyTypes(SegData);
    ClearExports(SegData);
    DestroyTypes(SegExtra);
    ClearExports(SegExtra);
    for (int s = 0; s < SegCount; ++s)
        FreeSegment(s);
    for (int t = 0; t < TabCount; ++t)
        FreeTable(TableId(t));
    delete[] pName;
}

// The chained object goes first, and it takes its own chain first: the blocks loaded after this
// one go in the order they were loaded, before this one's records. One after the other, not each
// inside the one before it: a damaged file can hold many thousands of blocks, which would nest
// deeper than the stack goes. The chain holds the newest block first, so it is turned round.
void CZelFile::DestroyChain()
{
    CZelFile* oldestFirst = nullptr;
    while (CZelFile* chained = pNext) {
        pNext = chained->pNext;
        chained->pNext = oldestFirst;
        oldestFirst = chained;
    }
    while (CZelFile* chained = oldestFirst) {
        oldestFirst = chained->pNext;
        chained->pNext = nullptr;
        delete chained;
    }
}

void CZelFile::AddLive(int segment)
{
    if (SegmentSize[segment] == 0)
        return;
    const LiveSegment live{pSegment[segment], SegmentSize[segment], this, segment, ++SegmentsAdded};
    LiveSegments()[pSegment[segment]] = live;
    if (segment == SegTemp)
        TemporarySegments.push_back(live);
}

void CZelFile::FreeSegment(int segment)
{
    if (!pSegment[segment])
        return;
    if (pLastFound && pLastFound->Begin == pSegment[segment])
        pLastFound = nullptr;
    LiveSegments().erase(pSegment[segment]);
    if (segment != SegTemp)
        ++FreedSegments;
    if (segment == SegTemp)
        TemporarySegments.erase(std::remove_if(TemporarySegments.begin(), TemporarySegments.end(),
                                               [this](const LiveSegment& live) { return live.File == this; }),
                                TemporarySegments.end());
    if (segment == SegPlat)
        zfree_plat(pSegment[segment]);
    else
        zfree(pSegment[segment]);
    pSegment[segment] = nullptr;
    SegmentSize[segment] = 0;
}

const CZelFile::LiveSegment* CZelFile::FindLive(const void* p)
{
    const unsigned char* at = static_cast<const unsigned char*>(p);
    if (pLastFound && (uintptr_t)at - (uintptr_t)pLastFound->Begin < pLastFound->Bytes)
        return pLastFound;
    const auto& segments = LiveSegments();
    auto after = segments.upper_bound(at);
    if (after == segments.begin())
        return nullptr;
    const LiveSegment& segment = std::prev(after)->second;
    if ((uintptr_t)at - (uintptr_t)segment.Begin >= segment.Bytes)
        return nullptr;
    pLastFound = &segment;
    return pLastFound;
}

// Only the files whose loads are under way hold temporary segments, so a pointer is compared with
// a few ranges, not searched for among every segment loaded.
const CZelFile::LiveSegment* CZelFile::FindTemporary(const void* p)
{
    for (const LiveSegment& segment : TemporarySegments)
        if ((uintptr_t)p - (uintptr_t)segment.Begin < segment.Bytes)
            return &segment;
    return nullptr;
}

unsigned long CZelFile::SegmentSerial(const void* p)
{
    const LiveSegment* segment = FindLive(p);
    return segment ? segment->Serial : 0;
}

// ---------------------------------------------------------------------------------------------
// Finding the file: the pack first, then the hashed loose name, then the plain name.

void CZelFile::ReadPackIndex()
{
    bPackIndexRead = true;
    for (DWORD& start : PackBucketStart)
        start = 0xFFFFFFFF;
    CZFile probe;
    if (probe.Open("zlp.zlp", CZFile::kRead | CZFile::kExists | CZFile::kInDataFolder) != 0)
        return;
    char path[kPathMax];
    CZFile::GetPath(path, CZFile::kInDataFolder);
    std::strncat(path, "zlp.zlp", kPathMax - std::strlen(path) - 1);
    const ZRIFFCKINFO* top = ZlpkFile.Open(path, kPackForm);
    if (!top)
        vbail("Cannot read ZLPK file");
    const unsigned long packEnd = top->dataStart + top->size;
    const ZRIFFCKINFO* index = ZlpkFile.Descend(kPackIndex, 0, true);
    if (!index || index->size < sizeof PackBucketStart + 8 || index->size > packEnd - index->dataStart)
        vbail("Cannot read ZLPK file");
    PackPairCount = (index->size - sizeof PackBucketStart) / 8;
    pPackPairs = new DWORD[PackPairCount * 2];
    if ((ZlpkFile.Read(pPackPairs, PackPairCount * 8, false)) || ZlpkFile.Seek(index->size - sizeof PackBucketStart) ||
        (ZlpkFile.Read(PackBucketStart, sizeof PackBucketStart, false)))
        vbail("Cannot read ZLPK file");
    ZlpkFile.Ascend();
}

// A missing pack, an empty bucket or a start past the pairs all mean "not in the pack"; the
// walk never leaves the pairs that were read.
bool CZelFile::FindInPack(unsigned long key, unsigned long& offset)
{
    if (!bPackIndexRead)
        ReadPackIndex();
    unsigned long start = PackBucketStart[key & (kPackBuckets - 1)];
    if (!pPackPairs || start == 0xFFFFFFFF)
        return false;
    for (unsigned long i = start; i < PackPairCount && pPackPairs[2 * i] != 0; ++i) {
        if (pPackPairs[2 * i] == key) {
            offset = pPackPairs[2 * i + 1];
            return true;
        }
    }
    return false;
}

namespace {

// The name as the pack index and the loose files know it: upper case, folders separated by
// backslashes. Returns the start of its last component.
char* UpperName(const char* name, char* upper)
{
    char* last = upper;
    for (size_t i = 0;; ++i) {
        char c = name[i] == '/' ? '\\' : name[i];
        upper[i] = char(std::toupper((unsigned char)c));
        if (c == '\0')
            break;
        if (c == '\\')
            last = upper + i + 1;
    }
    return last;
}

// The loose file named after the name key of the last component, in the name's folder.
void HashedName(const char* upper, const char* last, char* hashed)
{
    size_t folderLength = size_t(last - upper);
    std::memcpy(hashed, upper, folderLength);
    std::snprintf(hashed + folderLength, kPathMax - folderLength, "%08lX.zlx", (unsigned long)CCRC32::GetCRC(last));
}

// " FOLDER (levels there: a.zel, b.zel; N more packed in zlp.zlp)": where a missing file was
// looked for and what lies there, so that a mistyped name or the wrong folder shows at once.
// Packed files are known only by their name keys, so they are counted, not named.
std::string DataFolderContents(const DWORD* packPairs, unsigned long packPairCount)
{
    char folder[CZFile::kPathSize];
    CZFile::GetPath(folder, CZFile::kInDataFolder);
    char mapped[CZFile::kPathSize * 2];
    if (MgMapPath(folder, mapped, sizeof mapped) < 0)
        return std::string();
    std::vector<std::string> levels;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(mapped, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".zel") == 0)
            levels.push_back(name);
    }
    std::sort(levels.begin(), levels.end());
    unsigned long packed = 0;
    for (unsigned long i = 0; packPairs && i < packPairCount; ++i)
        packed += packPairs[2 * i] != 0;
    const size_t kNamed = 12;
    std::string text = std::string(" ") + mapped + " (";
    if (levels.empty())
        text += "no levels there";
    for (size_t i = 0; i < levels.size() && i < kNamed; ++i)
        text += (i == 0 ? "levels there: " : ", ") + levels[i];
    if (levels.size() > kNamed)
        text += " and " + std::to_string(levels.size() - kNamed) + " more";
    if (packed > 0)
        text += "; " + std::to_string(packed) + " packed in zlp.zlp";
    return text + ")";
}

// The file on disk a data-folder path reaches, whatever name reached it: its device and number
// (the path itself where the file cannot be asked).
std::string LooseFileIdentity(const char* path)
{
    char mapped[CZFile::kPathSize * 2];
    struct stat status;
    if (MgMapPath(path, mapped, sizeof mapped) < 0)
        return path;
    if (stat(mapped, &status) != 0)
        return mapped;
    return std::to_string((unsigned long long)status.st_dev) + ":" + std::to_string((unsigned long long)status.st_ino);
}

bool EndsWithNoCase(const char* text, const char* tail)
{
    const size_t length = std::strlen(text), tailLength = std::strlen(tail);
    return length >= tailLength && strcasecmp(text + length - tailLength, tail) == 0;
}

// Images a level may name where it means the packed file made from them, by the bytes they start
// with (a TGA file has no such mark): the refusal says what the file is.
const struct {
    const char* kind;
    const char* start;
    size_t length;
} kImageStarts[] = {
    {"a PNG image", "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16},
    {"a JPEG image", "\xff\xd8\xff", 3},
    {"a GIF image", "GIF87a", 6},
    {"a GIF image", "GIF89a", 6},
};

// A BMP file: "BM", its size, two reserved words of 0, and an info header of a size Windows knows.
bool IsBitmap(const unsigned char* head, size_t read)
{
    if (read < 18 || head[0] != 'B' || head[1] != 'M' || std::memcmp(head + 6, "\0\0\0\0", 4) != 0)
        return false;
    const unsigned long info = head[14] | head[15] << 8 | head[16] << 16 | (unsigned long)head[17] << 24;
    return info == 12 || info == 40 || info == 52 || info == 56 || info == 108 || info == 124;
}

const char* ImageKind(const unsigned char* head, size_t read)
{
    for (const auto& image : kImageStarts)
        if (read >= image.length && std::memcmp(head, image.start, image.length) == 0)
            return image.kind;
    return IsBitmap(head, read) ? "a BMP image" : nullptr;
}

// What a loose file that does not open as packed data holds instead, for the refusal: an intact
// file of another kind (a script named in place of the file it converts to, a sound, an image)
// is not a damaged packed file. Empty where the file starts as packed data does, or cannot be read.
std::string OtherKindOfFile(const char* path, const char* asked)
{
    char mapped[CZFile::kPathSize * 2];
    if (MgMapPath(path, mapped, sizeof mapped) < 0)
        return std::string();
    FILE* file = std::fopen(mapped, "rb");
    if (!file)
        return std::string();
    unsigned char head[512];
    const size_t read = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (read == 0)
        return "the file is empty, not a packed data file";
    if (read >= 12 && (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "FORM", 4) == 0)) {
        if (std::memcmp(head + 8, "ZEL2", 4) == 0)
            return std::string();
        std::string form;
        for (int i = 8; i < 12; ++i)
            form += std::isprint(head[i]) ? char(head[i]) : '?';
        return "it is a chunk file of form \"" + form + "\", not a packed data file";
    }
    if (const char* image = ImageKind(head, read))
        return std::string("it is ") + image + ", not a packed data file";
    for (size_t i = 0; i < read; ++i)
        if (head[i] < 0x20 && head[i] != '\t' && head[i] != '\n' && head[i] != '\r')
            return std::string();
    std::string text = "it is a text file, not a packed data file";
    if (EndsWithNoCase(asked, ".rhu"))
        text += std::string(" (a script is loaded as the file it converts to: ") +
                std::string(asked, std::strlen(asked) - 4) + ".zel)";
    return text;
}

} // namespace

// The pack keys an entry by the name its list gave it: a name asked for through a folder and back
// finds the entry listed under that very name, else the entry of the file the name reaches inside
// the data folder.
bool CZelFile::FindNameInPack(const char* asked, const char* resolved, unsigned long& offset)
{
    char upper[kPathMax];
    UpperName(asked, upper);
    if (FindInPack(CCRC32::GetCRC(upper), offset))
        return true;
    UpperName(resolved, upper);
    return FindInPack(CCRC32::GetCRC(upper), offset);
}

int CZelFile::Load(const char* name)
{
    size_t length = std::strlen(name);
    if (length >= kPathMax - 16)
        vbail("Cannot locate %s: the name is too long", name);
    // A name reaches a file inside the data folder or none: the loose files are known by that
    // file's name there, however the name reaches it.
    char resolved[kPathMax];
    if (!CZFile::DataFolderName(resolved, sizeof resolved, name))
        vbail("Cannot load %s: packed data names files inside the data folder only", name);
    delete[] pName;
    pName = new char[length + 1];
    std::memcpy(pName, name, length + 1);

    unsigned long offset = 0;
    if (FindNameInPack(name, resolved, offset))
        return LoadFromPack(offset);
    char upper[kPathMax];
    char* last = UpperName(resolved, upper);
    return LoadLoose(name, upper, last);
}

bool CZelFile::Exists(const char* name)
{
    char resolved[kPathMax];
    if (name == nullptr || std::strlen(name) >= kPathMax - 16 ||
        !CZFile::DataFolderName(resolved, sizeof resolved, name))
        return false;
    unsigned long offset = 0;
    if (FindNameInPack(name, resolved, offset))
        return true;
    char upper[kPathMax];
    char* last = UpperName(resolved, upper);
    char hashed[kPathMax];
    HashedName(upper, last, hashed);
    CZFile probe;
    return probe.Open(hashed, CZFile::kRead | CZFile::kExists | CZFile::kInDataFolder) == 0 ||
           probe.Open(upper, CZFile::kRead | CZFile::kExists | CZFile::kInDataFolder) == 0;
}

int CZelFile::LoadFromPack(unsigned long offset)
{
    CZRiffFile member;
    if (!member.Attach(&ZlpkFile, kPackForm))
        vbail("Bad duplicate");
    if (member.Seek(offset) || !member.Descend(kList, kFileForm, true))
        vbail("Cannot read ZLPK file");
    const LoadInProgress load(pName, "zlp.zlp member at " + std::to_string(offset));
    int result = LoadChunks(member);
    member.Close();
    return result;
}

int CZelFile::LoadLoose(const char* asked, char* upperPath, char* lastComponent)
{
    char hashed[kPathMax];
    HashedName(upperPath, lastComponent, hashed);

    const char* chosen = nullptr;
    CZFile probe;
    if (probe.Open(hashed, CZFile::kRead | CZFile::kExists | CZFile::kInDataFolder) == 0)
        chosen = hashed;
    else if (probe.Open(upperPath, CZFile::kRead | CZFile::kExists | CZFile::kInDataFolder) == 0)
        chosen = upperPath;
    else
        vbail("Cannot load %s: there is no such file in the data folder%s", asked,
              DataFolderContents(pPackPairs, PackPairCount).c_str());

    char path[kPathMax];
    CZFile::GetPath(path, CZFile::kInDataFolder);
    std::strncat(path, chosen, kPathMax - std::strlen(path) - 1);
    const LoadInProgress load(pName, LooseFileIdentity(path));
    CZRiffFile riff;
    // Named as the level or script named it: the mapped path is the engine's own spelling.
    if (!riff.Open(path, kFileForm)) {
        const std::string other = OtherKindOfFile(path, asked);
        if (!other.empty())
            vbail("Cannot load %s: %s", asked, other.c_str());
        vbail("Cannot load %s: the file is damaged (it is not a packed data file)", asked);
    }
    if (LoadChunks(riff) != 0)
        vbail("Cannot load %s: the file is damaged", asked);
    riff.Close();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Reading chunks.

bool CZelFile::HasBlock() const
{
    for (int s = 0; s < SegCount; ++s)
        if (pSegment[s])
            return true;
    for (int t = 0; t < TabCount; ++t)
        if (Tables[t].pWords)
            return true;
    return false;
}

CZelFile* CZelFile::AddChainedFile()
{
    CZelFile* file = new CZelFile;
    file->pName = new char[std::strlen(pName) + 1];
    std::strcpy(file->pName, pName);
    file->pNext = pNext;
    pNext = file;
    return file;
}

// The top chunk holds platform blocks (LIST chunks); the first enabled one loads into this
// object, each further one into a chained object. Loose chunks form one block of their own.
int CZelFile::LoadChunks(CZRiffFile& riff)
{
    const unsigned long topSize = riff.GetCurrentChunk()->size;
    for (;;) {
        unsigned long at = riff.Tell();
        if (at + 8 > topSize)
            return 0;
        ZRIFFCKINFO* chunk = riff.Descend(0, 0, true);
        if (!chunk)
            Damaged("unreadable chunk header at offset %lu", at);
        if (chunk->id != kList) {
            riff.Ascend();
            if (riff.Seek(at))
                Damaged("cannot seek back to offset %lu", at);
            return (HasBlock() ? AddChainedFile() : this)->LoadBlock(riff);
        }
        if (BlockEnabled(chunk->listType, ChunkCategories)) {
            if ((HasBlock() ? AddChainedFile() : this)->LoadBlock(riff) != 0)
                return 1;
        }
        riff.Ascend();
    }
}

int CZelFile::LoadBlock(CZRiffFile& riff)
{
    const ZRIFFCKINFO* block = riff.GetCurrentChunk();
    const unsigned long blockSize = block->size;
    const unsigned long blockEnd = block->dataStart + blockSize;
    PointersRelocated = 0;
    for (;;) {
        unsigned long at = riff.Tell();
        if (at + 8 > blockSize)
            break;
        ZRIFFCKINFO* chunk = riff.Descend(0, 0, true);
        if (!chunk)
            Damaged("unreadable chunk header at offset %lu", at);
        if (chunk->dataStart + chunk->size > blockEnd || chunk->dataStart + chunk->size < chunk->dataStart)
            Damaged("chunk %s of %lu bytes runs past its block", CZRiffFile::FourCCToString(chunk->id),
                    (unsigned long)chunk->size);
        const ChunkKind* kind = FindKind(chunk->id);
        if (kind && (kind->mask & ChunkCategories) && !ReadChunk(riff, *kind, chunk->size))
            return 1;
        riff.Ascend();
    }
    FixupOffsets();
    FixupImports();
    FixupExports();
    FixupHandles();
    bBuildingRecords = true;
    ConstructTypes();
    AfterRecordsBuilt();
    if (!NullImports.empty())
        ReportMissingImports();
    RefuseKeptTemporaryPointers();
    ForgetFixedFields();
    ReleaseTemporary();
    return 0;
}

bool CZelFile::ReadChunk(CZRiffFile& riff, const ChunkKind& kind, unsigned long size)
{
    const char* id = CZRiffFile::FourCCToString(kind.id);
    unsigned long length = size;
    if (kind.compressed) {
        DWORD stated = 0;
        if (size < 4 || (riff.Read(&stated, 4, riff.IsBigEndian())))
            Damaged("compressed chunk %s has no length", id);
        length = stated;
        if (length / kMaxExpansion > size)
            Damaged("compressed chunk %s states %lu bytes from %lu", id, length, size);
    }
    bool isTable = kind.slot == SlotTable;
    if (isTable ? Tables[kind.index].pWords != nullptr : pSegment[kind.index] != nullptr)
        Damaged("chunk %s appears twice in one block", id);

    void* data;
    if (kind.platformMemory)
        data = zmalloc_plat(length ? length : 1);
    else
        data = zmalloc(length ? length : 1);
    if (!isTable) {
        pSegment[kind.index] = static_cast<unsigned char*>(data);
        SegmentSize[kind.index] = length;
        AddLive(kind.index);
        TypedPlacesCurrent = false;
        // Relocating marks each pointer it fixes up here (IsUnfixedField); a word more than the
        // segment needs, so that the bits of any 32 words from inside it are read with no test.
        FixedFields[FixedPointer][kind.index].assign(length / 128 + 2, 0);
    }
    if (!ReadPayload(riff, data, length, kind.compressed, size - (kind.compressed ? 4 : 0),
                     isTable ? -1 : kind.index)) {
        if (isTable)
            zfree(data);
        Damaged("chunk %s cannot be read (%lu bytes)", id, length);
    }
    // A table is walked by other files' checks as soon as it is in place, so it takes its place
    // only once its count is known to fit.
    if (isTable) {
        const Table table = {static_cast<DWORD*>(data), length};
        if (!TableFits(TableId(kind.index), table)) {
            const unsigned long count = length < 4 ? 0 : table.Count();
            zfree(data);
            if (length < 4)
                Damaged("table %s holds no count", id);
            Damaged("table %s counts %lu entries in %lu bytes", id, count, length);
        }
        Tables[kind.index] = table;
        TypedPlacesCurrent = false;
    }
    return true;
}

// A segment's pointers are relocated slice by slice as it is read (segment is -1 for a table).
// In a large compressed segment a second thread relocates each slice while the next is
// decompressed, so that relocating costs the load no time of its own.
bool CZelFile::ReadPayload(CZRiffFile& riff, void* dest, unsigned long length, bool compressed,
                           unsigned long storedBytes, int segment)
{
    CKzqCompressor decompressor;
    DecompressSource source = {&riff, storedBytes};
    if (compressed && decompressor.Decompress(ReadCompressedBytes, &source))
        return false;
    unsigned char* const out = static_cast<unsigned char*>(dest);
    bool ok;
    if (compressed && segment >= 0 && length >= kRelocateBehindFrom)
        ok = RelocateBehind(riff, decompressor, out, length, segment);
    else
        ok = ReadSlices(riff, compressed ? &decompressor : nullptr, out, length, segment);
    if (compressed && decompressor.Decompress(nullptr, nullptr))
        ok = false;
    return ok;
}

bool CZelFile::ReadSlices(CZRiffFile& riff, CKzqCompressor* decompressor, unsigned char* out, unsigned long length,
                          int segment)
{
    bool ok = true;
    for (unsigned long done = 0; ok && done < length;) {
        const unsigned long slice = SliceAt(done, length);
        if (pHackCallback)
            pHackCallback();
        ok = decompressor ? DecompressSlice(*decompressor, out + done, slice) : !riff.Read(out + done, slice, false);
        done += slice;
        if (ok && segment >= 0)
            RelocateReadPointers(segment, done);
    }
    return ok;
}

namespace {

// What the reading thread has decompressed so far, and whether it is done (or failed).
struct SliceProgress {
    std::mutex lock;
    std::condition_variable changed;
    unsigned long ready = 0;
    bool ended = false;
};

} // namespace

// The file and the decompressor stay with this thread, which reads as ReadSlices does; a second
// thread relocates the pointers in each slice once it is decompressed, while the next one is
// read, and this one waits for it only at the end.
bool CZelFile::RelocateBehind(CZRiffFile& riff, CKzqCompressor& decompressor, unsigned char* out, unsigned long length,
                              int segment)
{
    SliceProgress progress;
    const auto relocate = [&] {
        unsigned long relocated = 0;
        for (;;) {
            unsigned long ready;
            {
                std::unique_lock<std::mutex> hold(progress.lock);
                progress.changed.wait(hold, [&] { return progress.ready > relocated || progress.ended; });
                ready = progress.ready;
            }
            if (ready == relocated)
                return; // ended, and every slice read is relocated
            RelocateReadPointers(segment, ready);
            relocated = ready;
        }
    };
    // A process that cannot start one more thread still loads, on this one.
    std::thread relocator;
    try {
        relocator = std::thread(relocate);
    } catch (const std::system_error&) {
        return ReadSlices(riff, &decompressor, out, length, segment);
    }
    bool ok = true;
    for (unsigned long done = 0; ok && done < length;) {
        const unsigned long slice = SliceAt(done, length);
        if (pHackCallback)
            pHackCallback();
        ok = DecompressSlice(decompressor, out + done, slice);
        done += slice;
        if (ok) {
            std::lock_guard<std::mutex> hold(progress.lock);
            progress.ready = done;
            progress.changed.notify_one();
        }
    }
    {
        std::lock_guard<std::mutex> hold(progress.lock);
        progress.ended = true;
        progress.changed.notify_one();
    }
    relocator.join();
    return ok;
}

unsigned long CZelFile::SliceAt(unsigned long done, unsigned long length)
{
    return length - done < kSliceBytes ? length - done : kSliceBytes;
}

// The decompressor hands out whole words; an odd length was rounded up when written.
bool CZelFile::DecompressSlice(CKzqCompressor& decompressor, unsigned char* out, unsigned long bytes)
{
    if ((bytes & 1) == 0)
        return decompressor.Read(out, int(bytes)) == int(bytes);
    return ReadOddTail(decompressor, out, bytes);
}

bool CZelFile::ReadOddTail(CKzqCompressor& decompressor, unsigned char* out, unsigned long bytes)
{
    if (bytes > 1 && decompressor.Read(out, int(bytes - 1)) != int(bytes - 1))
        return false;
    unsigned char last[2];
    if (decompressor.Read(last, 2) != 2)
        return false;
    out[bytes - 1] = last[0];
    return true;
}

// Tables are a count and then entries of one word ("OFFS") or two words; the count must fit
// the bytes that were read.
bool CZelFile::TableFits(TableId id, const Table& table)
{
    const unsigned long entryBytes = id == TabOffs ? 4 : 8;
    return table.Bytes >= 4 && table.Count() <= (table.Bytes - 4) / entryBytes;
}

// ---------------------------------------------------------------------------------------------
// Fixups, in the order that lets imports see earlier files and constructors see finished data.

unsigned char* CZelFile::Place(unsigned long place, unsigned long width, const char* what)
{
    unsigned long segment = PlaceSegment(place);
    unsigned long offset = PlaceOffset(place);
    if (segment >= SegCount)
        Damaged("%s names segment %lu", what, segment);
    if (!pSegment[segment])
        return nullptr;
    if (offset > SegmentSize[segment] || width > SegmentSize[segment] - offset)
        Damaged("%s at %08lX lies outside its segment of %lu bytes", what, place, SegmentSize[segment]);
    return pSegment[segment] + offset;
}

// Place's common case without a call: a loaded segment and a field inside it. Anything else
// goes through Place, which reports damage.
inline unsigned char* CZelFile::PlaceQuick(unsigned long place, unsigned long width, const char* what)
{
    const unsigned long segment = PlaceSegment(place);
    const unsigned long offset = PlaceOffset(place);
    if (segment < SegCount && pSegment[segment] && offset <= SegmentSize[segment] &&
        width <= SegmentSize[segment] - offset)
        return pSegment[segment] + offset;
    return Place(place, width, what);
}

namespace {

// Where the segments lie for relocating pointers: per segment number a place can hold, the
// address its place 0 would have (so that a place's address is one addition, with no masking)
// and its size plus one, or 0 where no segment is loaded, so that one comparison tells whether
// a field of a width lies inside a loaded segment.
struct SegmentMap {
    uintptr_t shift[kPlaceSegmentCount] = {};
    unsigned long limit[kPlaceSegmentCount] = {};

    SegmentMap(unsigned char* const* segments, const unsigned long* sizes)
    {
        for (int s = 0; s < CZelFile::SegCount; ++s) {
            shift[s] = (uintptr_t)segments[s] - MakePlace((unsigned long)s, 0);
            limit[s] = segments[s] ? sizes[s] + 1 : 0;
        }
    }
    bool Holds(unsigned long place, unsigned long width) const
    {
        return PlaceOffset(place) + width < limit[PlaceSegment(place)];
    }
    uintptr_t Address(unsigned long place) const { return shift[PlaceSegment(place)] + place; }
};

} // namespace

// While a segment is read, the pointers listed next whose fields lie in its bytes read so far
// are relocated at once, while those bytes are still in the cache: a level lists its pointers in
// place order, and relocating them all after the last chunk would read every segment from
// memory once more. The first pointer that needs more (a target in a segment not read yet, or
// anything Place would check) stops this; FixupOffsets takes the list up from there. Every
// pointer of a level passes here, so a field is tested with one comparison: its place less the
// segment's first lies within the bytes read (a place below the first wraps to a large number).
void CZelFile::RelocateReadPointers(int segment, unsigned long bytesRead)
{
    const Table& table = Tables[TabOffs];
    if (!table.pWords || bytesRead < 4)
        return;
    const SegmentMap map(pSegment, SegmentSize);
    const unsigned long first = MakePlace((unsigned long)segment, 0);
    const unsigned long lastField = bytesRead - 4 < kPlaceOffsetMask ? bytesRead - 4 : kPlaceOffsetMask;
    const uintptr_t fieldShift = map.shift[segment];
    // Most pointers lead into the segment that holds them: such a target, less the segment's
    // first place, is below its limit (and within one segment's places), and its address is
    // found as the field's is.
    const unsigned long ownLimit =
        map.limit[segment] < kPlaceOffsetMask + 1 ? map.limit[segment] : kPlaceOffsetMask + 1;
    uint32_t* const fixed = FixedFields[FixedPointer][segment].data();
    const DWORD* entry = table.Entries() + PointersRelocated;
    const DWORD* const stop = table.Entries() + table.Count();
    for (; entry != stop; ++entry) {
        const unsigned long place = *entry;
        if (place - first > lastField)
            break;
        unsigned char* const field = (unsigned char*)(fieldShift + place);
        DWORD target;
        std::memcpy(&target, field, 4);
        if (target - first < ownLimit) {
            target = (DWORD)(fieldShift + target);
        } else if (map.Holds(target, 0)) {
            if (PlaceSegment(target) == SegTemp && segment != SegTemp)
                IntoTemporary.push_back(field);
            target = (DWORD)map.Address(target);
        } else {
            break;
        }
        std::memcpy(field, &target, 4);
        MarkFixed(fixed, place - first);
    }
    PointersRelocated = (unsigned long)(entry - table.Entries());
}

// Marks the field at the offset of its segment as a pointer fixed up, where it lies on a 4-byte
// boundary: packed data keeps its pointer fields there, and a field off them never counts as
// fixed up (its bit would stand for the aligned word that holds it).
inline void CZelFile::MarkFixed(uint32_t* bits, unsigned long offset)
{
    bits[offset / 128] |= uint32_t(offset % 4 == 0) << (offset / 4 % 32);
}

// A level holds close to a million pointers, so the loop keeps the segments in locals (the
// fields it writes could otherwise alias them and force reloads) and tests each field and each
// target with one comparison. Anything that fails it goes through Place, which skips segments
// not loaded on this platform and reports damage.
void CZelFile::FixupOffsets()
{
    const SegmentMap map(pSegment, SegmentSize);
    const Table& table = Tables[TabOffs];
    const unsigned long count = table.Count();
    DWORD* const entries = table.Entries();
    for (unsigned long i = PointersRelocated; i < count; ++i) {
        const unsigned long place = entries[i];
        unsigned char* field;
        if (map.Holds(place, 4))
            field = (unsigned char*)map.Address(place);
        else if (!(field = Place(place, 4, "a pointer")))
            continue;
        DWORD target;
        std::memcpy(&target, field, 4);
        const bool intoTemporary = PlaceSegment(target) == SegTemp && PlaceSegment(place) != SegTemp;
        if (map.Holds(target, 0))
            target = (DWORD)map.Address(target);
        else if (unsigned char* address = Place(target, 0, "a pointer's target"))
            target = (DWORD)(uintptr_t)address;
        else
            continue; // the field keeps a place word, which is no address: it is not marked fixed
        std::memcpy(field, &target, 4);
        MarkFixed(FixedFields[FixedPointer][PlaceSegment(place)].data(), PlaceOffset(place));
        if (intoTemporary)
            IntoTemporary.push_back(field);
    }
}

// An import of a label no file loaded so far exports reads null, as a file may expect of labels
// it can do without; but a file converted against another version of the files it imports from
// loses what it names that way, which is said once its records are built.
void CZelFile::FixupImports()
{
    const Table& table = Tables[TabExtn];
    for (unsigned long i = 0; i < table.Count(); ++i) {
        unsigned long key = table.Entries()[2 * i];
        if (unsigned char* field = Place(table.Entries()[2 * i + 1], 4, "an import")) {
            // A record type's entry holds its constructor, which no field may take for a record.
            if (CZelFixupManager::IsRecordType(key))
                Damaged("an import would take the record type %08lX for an address", key);
            void* value = CZelFixupManager::GetAddress(key);
            std::memcpy(field, &value, 4);
            if (!value)
                NullImports.emplace_back(field, key);
            else if (PlaceSegment(table.Entries()[2 * i + 1]) != SegTemp && IsTemporaryData(value))
                IntoTemporary.push_back(field); // exported by a file whose load encloses this one
        }
    }
    // A field listed twice keeps the key of its first listing.
    std::stable_sort(
        NullImports.begin(), NullImports.end(),
        [](const std::pair<const void*, unsigned long>& a, const std::pair<const void*, unsigned long>& b) {
            return std::less<const void*>()(a.first, b.first);
        });
}

namespace {

// "A, B, 0x12345678 and 3 more": each label as NameLabel gives it.
std::string NameLabels(const std::vector<unsigned long>& keys)
{
    const size_t kNamed = 12;
    std::string named;
    for (size_t i = 0; i < keys.size() && i < kNamed; ++i) {
        char label[kPathMax];
        CZelFile::NameLabel(keys[i], label, sizeof label);
        named += std::string(i == 0 ? "" : ", ") + label;
    }
    if (keys.size() > kNamed)
        named += " and " + std::to_string(keys.size() - kNamed) + " more";
    return named;
}

// One console line on imports that read null; the format takes the file's name, how many
// imports and their labels, in that order.
void SayMissingImports(const char* format, const char* file, const std::vector<unsigned long>& keys)
{
    char message[kOutputBufferSize - 2];
    std::snprintf(message, sizeof message, format, file, (unsigned long)keys.size(), NameLabels(keys).c_str());
    _puts(message);
}

} // namespace

void CZelFile::NameLabel(unsigned long key, char* text, size_t size)
{
    const HashEntry* entry = CZelFixupManager::GetHashEntry(key);
    if (entry && entry->label)
        std::snprintf(text, size, "%s", entry->label);
    else
        std::snprintf(text, size, "0x%08lX", key);
}

unsigned long CZelFile::NullImportAt(const void* p)
{
    const LiveSegment* segment = FindLive(p);
    if (!segment)
        return 0;
    const auto& imports = segment->File->NullImports;
    const auto found = std::lower_bound(imports.begin(), imports.end(), p,
                                        [](const std::pair<const void*, unsigned long>& import, const void* field) {
                                            return std::less<const void*>()(import.first, field);
                                        });
    return found != imports.end() && found->first == p ? found->second : 0;
}

// The files this one loads (its CZelLoad records) are loaded now: a label only they export was
// still missing when the imports were bound, which is a mistake of another kind. Any other is a
// label no file loaded before this one exports: mistyped, kept by its file to itself, or gone
// from a file converted again since; the converter says which at the line that names it.
void CZelFile::ReportMissingImports()
{
    std::vector<unsigned long> keys;
    for (const auto& import : NullImports)
        keys.push_back(import.second);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<unsigned long> missing, loadedLater;
    for (unsigned long key : keys)
        (CZelFixupManager::GetAddress(key) ? loadedLater : missing).push_back(key);
    const char* name = pName ? pName : "(unnamed)";
    if (!missing.empty())
        SayMissingImports("%s: no loaded file exports %lu of the labels it imports (%s), which read as null: no "
                          "file defines them, their files do not export them (a LayoutParams block or a sound is "
                          "never exported), or a file converted since no longer has them; converting its script "
                          "again warns at each line that names one",
                          name, missing);
    if (!loadedLater.empty())
        SayMissingImports("%s: %lu of the labels it imports (%s) read as null: only files it loads itself export "
                          "them, and a file's imports are bound before the files it loads are loaded; export them "
                          "from the master file or a file loaded before it",
                          name, loadedLater);
}

void CZelFile::FixupExports()
{
    const Table& table = Tables[TabPubl];
    for (unsigned long i = 0; i < table.Count(); ++i) {
        unsigned long key = table.Entries()[2 * i];
        unsigned char* record = Place(table.Entries()[2 * i + 1], 0, "an export");
        if (record && CZelFixupManager::IsRecordType(key))
            Damaged("an export would replace the record type %08lX", key);
        if (record)
            CZelFixupManager::SetAddress(key, record);
    }
}

void CZelFile::FixupHandles()
{
    const Table& table = Tables[TabHndl];
    for (unsigned long i = 0; i < table.Count(); ++i) {
        unsigned long key = table.Entries()[2 * i];
        if (unsigned char* field = Place(table.Entries()[2 * i + 1], 4, "a handle")) {
            const HashEntry* entry = CZelFixupManager::GetHashEntry(key);
            std::memcpy(field, &entry, 4);
        }
    }
}

// One bit per aligned word of each loaded segment and kind of fixup. The pointers of the "OFFS"
// table were marked as they were relocated (entries of unloaded segments find no bits, entries
// left unrelocated were not marked); imports and handles, far fewer, are marked here, after
// them, as their fixups ran after relocation: a field listed twice holds what the last one
// wrote.
void CZelFile::ListFixedFields()
{
    for (int s = 0; s < SegCount; ++s)
        FixedFields[FixedHandle][s].assign(pSegment[s] ? SegmentSize[s] / 128 + 1 : 0, 0);
    const auto mark = [this](FieldFixup fixup, unsigned long place) {
        const unsigned long segment = PlaceSegment(place), offset = PlaceOffset(place);
        if (segment < SegCount && pSegment[segment] && offset % 4 == 0 && offset + 4 <= SegmentSize[segment]) {
            const uint32_t bit = uint32_t(1) << (offset / 4 % 32);
            FixedFields[fixup][segment][offset / 128] |= bit;
            FixedFields[fixup == FixedPointer ? FixedHandle : FixedPointer][segment][offset / 128] &= ~bit;
        }
    };
    const Table& extn = Tables[TabExtn];
    for (unsigned long i = 0; i < extn.Count(); ++i)
        mark(FixedPointer, extn.Entries()[2 * i + 1]);
    const Table& hndl = Tables[TabHndl];
    for (unsigned long i = 0; i < hndl.Count(); ++i)
        mark(FixedHandle, hndl.Entries()[2 * i + 1]);
    bFixedFieldsListed = true;
}

void CZelFile::ForgetFixedFields()
{
    bBuildingRecords = false;
    bFixedFieldsListed = false;
    LastAsked[FixedPointer] = LastAsked[FixedHandle] = FixedBits{};
    for (auto& kind : FixedFields)
        for (std::vector<uint32_t>& bits : kind)
            std::vector<uint32_t>().swap(bits);
    FreeTable(TabOffs);
    FreeTable(TabExtn);
    FreeTable(TabHndl);
}

// A class the engine does not know has no constructor (value 0): its record is left unbuilt,
// reported, and marked so that unloading does not call a table pointer it never got. Records
// that overlap would overwrite each other's table pointers and fields, so they are refused
// before any is built. Constructors follow their records' words, and may check the records they
// point at, so every record is listed and its declared words checked before any is built, and
// marked once built: a constructor sees exactly the records built before it.
void CZelFile::ConstructTypes()
{
    const size_t first = BuiltRecords.size();
    std::vector<BuildRun> runs;
    bool listedByAddress = true;
    if (!ListRecords(runs, listedByAddress))
        CheckTypedExtents();
    RequireDeclaredWords(first, runs);
    // In place order the records of one segment come by address already, and are then built in
    // the order listed; only records out of address order need sorting.
    if (listedByAddress) {
        BuildListed(first, runs);
    } else {
        BuildSorted(first, runs);
    }
}

namespace {

// Records of one class stored back to back, as arrays of them are, four entries at a time: the
// entries are compared whole with the keys and places such records have (each starting where
// the one before ends) and the four addresses listed together. Stops at the first four that
// differ or would pass lastPlace; every record listed here meets FollowRun's checks, which take
// over from there.
DWORD* ListAdjoining(DWORD* entry, const DWORD* const stop, const unsigned long key, const unsigned long size,
                     unsigned long& end, const unsigned long lastPlace, const uintptr_t shift, const void**& out)
{
    const __m128i step = _mm_setr_epi32(0, int(2 * size), 0, int(2 * size));
    __m128i expected = _mm_setr_epi32(int(key), int(end), int(key), int(end + size));
    for (; stop - entry >= 8 && end + 3 * size <= lastPlace; entry += 8) {
        const __m128i next = _mm_add_epi32(expected, step);
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entry));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entry + 4));
        if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(first, expected), _mm_cmpeq_epi32(second, next))) != 0xFFFF)
            break;
        expected = _mm_add_epi32(next, step);
        const uintptr_t at = shift + end;
        out[0] = reinterpret_cast<const void*>(at);
        out[1] = reinterpret_cast<const void*>(at + size);
        out[2] = reinterpret_cast<const void*>(at + 2 * size);
        out[3] = reinterpret_cast<const void*>(at + 3 * size);
        out += 4;
        end += 4 * size;
    }
    return entry;
}

// The records that follow a run's first one in its segment: entries of the same class, each at
// or after the end of the one before and at most at lastPlace. With Mark, each has its address
// (shift plus its place) listed. Returns the first entry that does not follow. A level's records
// pass here, so the loop does nothing else.
template <bool Mark>
DWORD* FollowRun(DWORD* entry, const DWORD* const stop, const unsigned long key, const unsigned long size,
                 unsigned long end, const unsigned long lastPlace, const uintptr_t shift, const void**& mark)
{
    const void** out = mark;
    if (Mark)
        entry = ListAdjoining(entry, stop, key, size, end, lastPlace, shift, out);
    for (; entry != stop; entry += 2) {
        const unsigned long place = entry[1];
        if (entry[0] != key || place < end || place > lastPlace)
            break;
        end = place + size;
        if (Mark)
            *out++ = reinterpret_cast<const void*>(shift + place);
    }
    mark = out;
    return entry;
}

} // namespace

// Lists the records to build, in table order, and the runs of one constructor among them, and
// refuses overlapping neighbours. Records come in runs of one class and in place order, so a
// class is looked up once per run and the overlap check needs no sorting: the answer is false
// when the order is broken and the records need sorting. Within a run, the records that follow
// in the same segment, each at or after the end of the one before and ending inside the
// segment, pass with one check each; any other record takes the full checks. listedByAddress
// tells whether the marks, including those listed before, ascend by address: segments may lie
// in memory in any order.
bool CZelFile::ListRecords(std::vector<BuildRun>& runs, bool& listedByAddress)
{
    const Table& table = Tables[TabType];
    const unsigned long count = table.Count();
    const DWORD* const stop = table.Entries() + 2 * count;
    const size_t first = BuiltRecords.size();
    BuiltRecords.resize(first + count);
    const void** const marks = BuiltRecords.data();
    const void** mark = marks + first;
    RecordRun run;
    unsigned long before = kSkippedPlace, beforeSize = 0;
    bool inOrder = true;
    for (DWORD* entry = table.Entries(); entry != stop;) {
        DWORD* const current = entry;
        const unsigned long place = current[1];
        entry += 2;
        if (!run.Find(current[0])) {
            SkipUnknownType(current[0], current[1]);
            continue;
        }
        const unsigned long width = run.size < 4 ? 4 : run.size;
        unsigned char* record = PlaceQuick(place, width, "a typed record");
        if (!record)
            continue; // its segment is not loaded on this platform
        if (before != kSkippedPlace && place < before)
            inOrder = false;
        else if (inOrder && before != kSkippedPlace && PlaceSegment(before) == PlaceSegment(place) &&
                 before + beforeSize > place)
            Damaged("typed records at %08lX and %08lX overlap", before, place);
        if (run.constructor && (runs.empty() || runs.back().build != run.runConstructor))
            runs.push_back(BuildRun{run.runConstructor, run.constructor, 0, run.key, run.size, run.words, run.built});
        const void* const* const runStart = mark;
        if (run.constructor) {
            if (mark != marks && mark[-1] > record)
                listedByAddress = false;
            *mark++ = record;
        }
        // The records that follow in this segment, clear of each other and inside it.
        const unsigned long segmentStart = place & ~kPlaceOffsetMask;
        const unsigned long room = SegmentSize[PlaceSegment(place)] - width;
        const unsigned long lastPlace = segmentStart + (room < kPlaceOffsetMask ? room : kPlaceOffsetMask);
        const uintptr_t shift = (uintptr_t)pSegment[PlaceSegment(place)] - segmentStart;
        const DWORD* const runEnd = entry;
        entry = run.constructor
                    ? FollowRun<true>(entry, stop, run.key, run.size, place + run.size, lastPlace, shift, mark)
                    : FollowRun<false>(entry, stop, run.key, run.size, place + run.size, lastPlace, shift, mark);
        if (run.constructor)
            runs.back().count += size_t(mark - runStart);
        before = entry == runEnd ? place : entry[-1];
        beforeSize = run.size;
    }
    BuiltRecords.resize(size_t(mark - marks));
    return inOrder;
}

// The records listed from first on, in table order, run by run: their words are checked (and
// those that pass calls on for rings), and those of classes that act once the block's records
// are built are noted in that order.
void CZelFile::RequireDeclaredWords(size_t first, const std::vector<BuildRun>& runs)
{
    if (!bFixedFieldsListed)
        ListFixedFields();
    CZelWordCheck check(*this);
    size_t next = first;
    for (const BuildRun& run : runs) {
        const void* const* records = BuiltRecords.data() + next;
        check.Run(records, run.count, run.key, run.size, run.words);
        if (run.built)
            for (size_t k = 0; k < run.count; ++k)
                ActingOnceBuilt.emplace_back(const_cast<void*>(records[k]), run.built);
        next += run.count;
    }
    // Once every word of the block leads where it may, those that pass calls on are walked.
    next = first;
    for (const BuildRun& run : runs) {
        if (run.words && run.words->PassesCallsOn())
            check.RequireNoRings(BuiltRecords.data() + next, run.count, *run.words);
        next += run.count;
    }
}

// Builds the records listed from first on, which are in table order and in address order, a run
// of one class at a time: no table entry is read or class looked up again, and no call is made
// per record. Each run counts its records in BuiltCount as it builds them.
void CZelFile::BuildListed(size_t first, const std::vector<BuildRun>& runs)
{
    size_t next = first;
    for (const BuildRun& run : runs) {
        run.build(BuiltRecords.data() + next, run.count, &BuiltCount);
        next += run.count;
    }
}

// Records listed out of address order: the addresses are sorted for the searches constructors
// make, and each listed record learns where its address went, so the records are still built in
// table order without a search each. While they are built, the records are flagged one by one;
// once all are, the count says so again.
void CZelFile::BuildSorted(size_t first, const std::vector<BuildRun>& runs)
{
    struct Listed {
        const void* at;
        size_t index; // in table order
        bool operator<(const Listed& other) const { return at < other.at; }
    };
    const size_t count = BuiltRecords.size() - first;
    std::vector<Listed> byAddress(count);
    for (size_t k = 0; k < count; ++k)
        byAddress[k] = Listed{BuiltRecords[first + k], k};
    std::sort(byAddress.begin(), byAddress.end());
    for (size_t k = 0; k < count; ++k)
        BuiltRecords[first + k] = byAddress[k].at;
    std::inplace_merge(BuiltRecords.begin(), BuiltRecords.begin() + std::ptrdiff_t(first), BuiltRecords.end());
    // Both are sorted by address, so one walk finds every listed record's place in the list.
    std::vector<size_t> placeOf(count);
    size_t at = 0;
    for (const Listed& listed : byAddress) {
        while (BuiltRecords[at] != listed.at)
            ++at;
        placeOf[listed.index] = at;
    }
    // The records listed before are all built.
    BuiltFlags.assign(BuiltRecords.size(), true);
    for (size_t k : placeOf)
        BuiltFlags[k] = false;
    size_t next = 0;
    for (const BuildRun& run : runs)
        for (size_t n = 0; n < run.count; ++n, ++next) {
            run.construct(const_cast<void*>(BuiltRecords[placeOf[next]]));
            BuiltFlags[placeOf[next]] = true;
        }
    std::vector<bool>().swap(BuiltFlags);
    BuiltCount = BuiltRecords.size();
}

void CZelFile::SkipUnknownType(unsigned long key, DWORD& place)
{
    char message[160];
    std::snprintf(message, sizeof message, "%s: no record type registered for class key %08lX; record skipped", pName,
                  key);
    _puts(message);
    place = kSkippedPlace;
    TypedPlacesCurrent = false;
}

// Records out of place order: their extents, sorted, must not overlap.
void CZelFile::CheckTypedExtents()
{
    struct TypedExtent {
        unsigned long place;
        unsigned long size;
    };
    const Table& table = Tables[TabType];
    std::vector<TypedExtent> extents;
    RecordRun run;
    for (unsigned long i = 0; i < table.Count(); ++i) {
        const unsigned long place = table.Entries()[2 * i + 1];
        if (place != kSkippedPlace && pSegment[PlaceSegment(place)] && run.Find(table.Entries()[2 * i]))
            extents.push_back(TypedExtent{place, run.size});
    }
    std::sort(extents.begin(), extents.end(),
              [](const TypedExtent& a, const TypedExtent& b) { return a.place < b.place; });
    for (size_t i = 1; i < extents.size(); ++i) {
        const TypedExtent& before = extents[i - 1];
        if (PlaceSegment(before.place) == PlaceSegment(extents[i].place) &&
            before.place + before.size > extents[i].place)
            Damaged("typed records at %08lX and %08lX overlap", before.place, extents[i].place);
    }
}

// Once a block's records are built, the temporary segments still loaded go: this block's at once,
// those of the files whose loads enclose this one when theirs end. A pointer the loader fixed up
// in a segment that stays (IntoTemporary lists those it fixed up to lead into one) must lead
// elsewhere by now. Records that read their data there while they were built have replaced such a
// pointer with what they made of it (a texture, a sound buffer, a mesh's device buffers); any
// other would be followed into freed memory later, by the record, by an object or a creation
// made from it, or by a file loaded after this one, whatever record (or data no record lists)
// holds it. No address is exempt: one record's word may be another's. The first in memory is
// named.
void CZelFile::RefuseKeptTemporaryPointers()
{
    std::sort(IntoTemporary.begin(), IntoTemporary.end());
    for (const unsigned char* field : IntoTemporary) {
        const void* target;
        std::memcpy(&target, field, 4);
        if (IsTemporaryData(target))
            RefuseKeptTemporaryPointer(field, target);
    }
    std::vector<const unsigned char*>().swap(IntoTemporary);
}

// Names the field by the typed record that holds it, or the one it follows in its segment (a
// creation record's field values, a mesh's parts and a script's messages follow their record).
void CZelFile::RefuseKeptTemporaryPointer(const unsigned char* field, const void* target)
{
    const LiveSegment& segment = *FindLive(field);
    const unsigned long place = MakePlace((unsigned long)segment.Segment, (unsigned long)(field - segment.Begin));
    std::string holder;
    const std::vector<TypedPlace>& places = ListTypedPlaces();
    auto after = std::upper_bound(places.begin(), places.end(), TypedPlace{field, 0xFFFFFFFF}, TypedPlaceBefore);
    if (after != places.begin() && (uintptr_t)std::prev(after)->At >= (uintptr_t)segment.Begin) {
        const TypedPlace& typed = *std::prev(after);
        ZelInPlaceConstructor constructor;
        ZelRunConstructor runConstructor;
        unsigned long size = 0;
        CZelFixupManager::GetRecordType(typed.Key, constructor, runConstructor, size);
        char described[160];
        DescribeRecord(typed.At, described, sizeof described);
        holder = std::string(field < typed.At + size ? " in " : " after ") + described;
    }
    Damaged("the pointer at %08lX%s leads into the temporary segment of %s, which is freed once that file has "
            "loaded",
            place, holder.c_str(), NameOf(target));
}

void CZelFile::ReleaseTemporary()
{
    if (!pSegment[SegTemp])
        return;
    DestroyTypes(SegTemp);
    ClearExports(SegTemp);
    const unsigned char* begin = pSegment[SegTemp];
    const unsigned char* end = begin + SegmentSize[SegTemp];
    NullImports.erase(std::remove_if(NullImports.begin(), NullImports.end(),
                                     [begin, end](const std::pair<const void*, unsigned long>& import) {
                                         const unsigned char* field = static_cast<const unsigned char*>(import.first);
                                         return field >= begin && field < end;
                                     }),
                      NullImports.end());
    BuiltRecords.erase(std::lower_bound(BuiltRecords.begin(), BuiltRecords.end(), begin),
                       std::lower_bound(BuiltRecords.begin(), BuiltRecords.end(), end));
    BuiltCount = BuiltRecords.size();
    FreeSegment(SegTemp);
    TypedPlacesCurrent = false;
}

void CZelFile::DestroyTypes(int segment)
{
    if (!pSegment[segment])
        return;
    const Table& table = Tables[TabType];
    // Records of plain data have no table pointer to destroy them through; the class is looked
    // up once per run of one class.
    unsigned long key = 0;
    bool destroyed = false;
    for (unsigned long i = 0; i < table.Count(); ++i) {
        unsigned long place = table.Entries()[2 * i + 1];
        if (place == kSkippedPlace || PlaceSegment(place) != (unsigned long)segment)
            continue;
        if (i == 0 || table.Entries()[2 * i] != key) {
            key = table.Entries()[2 * i];
            destroyed = CZelFixupManager::HasTablePointer(key);
        }
        if (destroyed)
            reinterpret_cast<CZelStaticResource*>(pSegment[segment] + (place & kPlaceOffsetMask))
                ->~CZelStaticResource();
    }
}

void CZelFile::ClearExports(int segment)
{
    if (!pSegment[segment])
        return;
    const Table& table = Tables[TabPubl];
    const unsigned char* begin = pSegment[segment];
    const unsigned char* end = begin + SegmentSize[segment];
    for (unsigned long i = 0; i < table.Count(); ++i) {
        if (PlaceSegment(table.Entries()[2 * i + 1]) != (unsigned long)segment)
            continue;
        HashEntry* entry = CZelFixupManager::pSymbolTable->Find(table.Entries()[2 * i]);
        const unsigned char* value = static_cast<const unsigned char*>(entry ? entry->value : nullptr);
        if (value >= begin && value <= end)
            entry->value = nullptr;
    }
}

void CZelFile::FreeTable(TableId table)
{
    zfree(Tables[table].pWords);
    Tables[table].pWords = nullptr;
    Tables[table].Bytes = 0;
    TypedPlacesCurrent = false;
}

// ---------------------------------------------------------------------------------------------
// Checks for records that follow pointers inside loaded data.

unsigned long CZelFile::BytesAvailable(const void* p)
{
    const LiveSegment* segment = FindLive(p);
    return segment ? (unsigned long)(segment->Begin + segment->Bytes - static_cast<const unsigned char*>(p)) : 0;
}

bool CZelFile::IsTemporaryData(const void* p) { return FindTemporary(p) != nullptr; }

const char* CZelFile::NameOf(const void* p)
{
    const LiveSegment* segment = FindLive(p);
    if (!segment)
        return nullptr;
    return segment->File->pName ? segment->File->pName : "(unnamed)";
}

bool CZelFile::TypedPlaceBefore(const TypedPlace& a, const TypedPlace& b)
{
    return a.At != b.At ? std::less<const unsigned char*>()(a.At, b.At) : a.Key < b.Key;
}

const std::vector<CZelFile::TypedPlace>& CZelFile::ListTypedPlaces()
{
    if (TypedPlacesCurrent)
        return TypedPlaces;
    TypedPlaces.clear();
    const Table& table = Tables[TabType];
    for (unsigned long i = 0; i < table.Count(); ++i) {
        const unsigned long place = table.Entries()[2 * i + 1];
        if (place == kSkippedPlace || PlaceSegment(place) >= SegCount)
            continue;
        if (const unsigned char* segment = pSegment[PlaceSegment(place)])
            TypedPlaces.push_back(TypedPlace{segment + (place & kPlaceOffsetMask), table.Entries()[2 * i]});
    }
    // A level lists its records in place order, which one pass confirms.
    if (!std::is_sorted(TypedPlaces.begin(), TypedPlaces.end(), TypedPlaceBefore))
        std::sort(TypedPlaces.begin(), TypedPlaces.end(), TypedPlaceBefore);
    TypedPlacesCurrent = true;
    LastTyped = 0;
    return TypedPlaces;
}

// A record lies in its own file's segments, so only that file's lists can hold it.
bool CZelFile::IsTypedRecord(const void* p, unsigned long classKey)
{
    const LiveSegment* segment = FindLive(p);
    if (!segment)
        return false;
    const TypedPlace wanted{static_cast<const unsigned char*>(p), classKey};
    const std::vector<TypedPlace>& places = segment->File->ListTypedPlaces();
    const auto found = std::lower_bound(places.begin(), places.end(), wanted, TypedPlaceBefore);
    return found != places.end() && found->At == wanted.At && found->Key == classKey;
}

// Records follow pointers to their neighbours mostly: the search starts where the last ended.
unsigned long CZelFile::ListedClassAt(const void* p)
{
    const LiveSegment* segment = FindLive(p);
    if (!segment)
        return 0;
    CZelFile& file = *segment->File;
    const std::vector<TypedPlace>& places = file.ListTypedPlaces();
    const unsigned char* at = static_cast<const unsigned char*>(p);
    size_t k = file.LastTyped;
    if (!(k < places.size() && places[k].At == at) && !(++k < places.size() && places[k].At == at)) {
        k = size_t(std::lower_bound(places.begin(), places.end(), TypedPlace{at, 0}, TypedPlaceBefore) -
                   places.begin());
        if (k == places.size() || places[k].At != at)
            return 0;
    }
    file.LastTyped = k;
    return places[k].Key;
}

bool CZelFile::IsBuiltRecord(const void* p)
{
    const LiveSegment* segment = FindLive(p);
    if (!segment)
        return false;
    const CZelFile& file = *segment->File;
    auto mark = std::lower_bound(file.BuiltRecords.begin(), file.BuiltRecords.end(), p);
    if (mark == file.BuiltRecords.end() || *mark != p)
        return false;
    const size_t k = size_t(mark - file.BuiltRecords.begin());
    const bool built = file.BuiltFlags.empty() ? k < file.BuiltCount : bool(file.BuiltFlags[k]);
    // A record of plain data (a particle definition) is built in place too, with no table.
    return built && CZelFixupManager::HasTablePointer(ListedClassAt(p));
}

// In the order the block lists them, once every record of the block is built: an object a
// creation record makes may follow any record of its file, built before or after its own.
void CZelFile::AfterRecordsBuilt()
{
    std::vector<std::pair<void*, void (*)(void*)>> acting;
    acting.swap(ActingOnceBuilt);
    for (const auto& record : acting)
        record.second(record.first);
}

// The files of every segment the bytes reach into, each asked once.
bool CZelFile::HoldsRecordStart(const void* p, unsigned long length)
{
    const unsigned char* begin = static_cast<const unsigned char*>(p);
    const auto& segments = LiveSegments();
    auto at = segments.upper_bound(begin);
    if (at != segments.begin())
        --at;
    for (; at != segments.end() && std::less<const unsigned char*>()(at->first, begin + length); ++at) {
        const auto& records = at->second.File->BuiltRecords;
        auto mark = std::lower_bound(records.begin(), records.end(), p);
        if (mark != records.end() && static_cast<const unsigned char*>(*mark) < begin + length)
            return true;
    }
    return false;
}

// A record starting before p reaches it where its registered size does: the listed record
// closest before p is the only one that can, as listed records do not overlap.
bool CZelFile::OverlapsRecord(const void* p, unsigned long length)
{
    if (HoldsRecordStart(p, length))
        return true;
    const LiveSegment* segment = FindLive(p);
    if (!segment || length == 0)
        return false;
    const unsigned char* begin = static_cast<const unsigned char*>(p);
    const std::vector<TypedPlace>& places = segment->File->ListTypedPlaces();
    const auto after =
        std::upper_bound(places.begin(), places.end(), TypedPlace{begin + length - 1, 0xFFFFFFFF}, TypedPlaceBefore);
    if (after == places.begin() || std::prev(after)->At < segment->Begin)
        return false;
    const TypedPlace& before = *std::prev(after);
    ZelInPlaceConstructor constructor;
    ZelRunConstructor runConstructor;
    unsigned long size = 0;
    CZelFixupManager::GetRecordType(before.Key, constructor, runConstructor, size);
    return before.At + size > begin;
}

bool CZelFile::IsUnfixedInBuildingFile(const void* p, FieldFixup fixup)
{
    const LiveSegment* segment = FindLive(p);
    if (!segment || !segment->File->bBuildingRecords)
        return false;
    CZelFile& file = *segment->File;
    if (!file.bFixedFieldsListed)
        file.ListFixedFields();
    const FixedBits bits{segment->Begin, segment->Bytes, file.FixedFields[fixup][segment->Segment].data()};
    LastAsked[fixup] = bits;
    return !bits.IsMarked((uintptr_t)(static_cast<const unsigned char*>(p) - bits.Begin));
}

// A file's labels are the texts its label records give (rhu::CVeskLabelFixup); a record named
// before they are built is named by reading them.
const char* CZelFile::UnbuiltLabel(unsigned long key)
{
    static const unsigned long labelRecord = CCRC32::GetCRC("CVeskLabelFixup");
    for (const TypedPlace& typed : ListTypedPlaces()) {
        if (typed.Key != labelRecord || !IsLoadedData(typed.At, 9))
            continue;
        DWORD labelKey;
        std::memcpy(&labelKey, typed.At + 4, 4);
        const char* label = reinterpret_cast<const char*>(typed.At + 8);
        if (labelKey == key && IsLoadedText(label))
            return label;
    }
    return nullptr;
}

void CZelFile::DescribeRecord(const void* record, char* text, size_t size)
{
    const unsigned char* at = static_cast<const unsigned char*>(record);
    const char* className = "record";
    unsigned long place = 0;
    if (const LiveSegment* segment = FindLive(record)) {
        place = MakePlace((unsigned long)segment->Segment, (unsigned long)(at - segment->Begin));
        const std::vector<TypedPlace>& places = segment->File->ListTypedPlaces();
        const auto first = std::lower_bound(places.begin(), places.end(), TypedPlace{at, 0}, TypedPlaceBefore);
        for (auto typed = first; typed != places.end() && typed->At == at; ++typed)
            if (const HashEntry* entry = CZelFixupManager::GetHashEntry(typed->Key))
                className = entry->label ? entry->label : className;
    }
    const unsigned long key = (unsigned long)CZelFixupManager::GetKey(const_cast<void*>(record));
    if (const char* label = LabelOf(record))
        std::snprintf(text, size, "%s %s", className, label);
    else if (key)
        std::snprintf(text, size, "%s 0x%08lX", className, key);
    else
        std::snprintf(text, size, "%s at %08lX", className, place);
}

const char* CZelFile::LabelOf(const void* record)
{
    void* value = const_cast<void*>(record);
    if (const char* label = CZelFixupManager::GetLabel(value))
        return label;
    const LiveSegment* segment = FindLive(record);
    const unsigned long key = (unsigned long)CZelFixupManager::GetKey(value);
    return key && segment ? segment->File->UnbuiltLabel(key) : nullptr;
}

void CZelFile::RefuseUnfixedPointer(const void* record, const char* fieldFormat, ...)
{
    char field[96];
    va_list args;
    va_start(args, fieldFormat);
    std::vsnprintf(field, sizeof field, fieldFormat, args);
    va_end(args);
    char described[160];
    DescribeRecord(record, described, sizeof described);
    const char* file = NameOf(record);
    vbail("Cannot load %s: %s stores a pointer in %s that the file does not fix up", file ? file : "packed data",
          described, field);
}

// A record type's entry holds its constructor, code and no object: a label a file or a peer gives
// may be a record type's name.
bool CZelFile::IsPublishedObject(const void* p)
{
    const unsigned long key = (unsigned long)CZelFixupManager::GetKey(const_cast<void*>(p));
    return key != 0 && !CZelFixupManager::IsRecordType(key);
}

bool CZelFile::IsSymbolValue(const void* p) { return p && CZelFixupManager::GetKey(const_cast<void*>(p)) != 0; }

bool CZelFile::IsLastingRecord(const void* p)
{
    return IsLoadedData(p, 1) ? IsBuiltRecord(p) && !IsTemporaryData(p) : IsPublishedObject(p);
}

void* CZelFile::LabelAddress(unsigned long key) { return CZelFixupManager::GetAddress(key); }

bool CZelFile::IsLoadedData(const void* p, unsigned long length)
{
    return length <= BytesAvailable(p) && (length > 0 || BytesAvailable(p) > 0);
}

bool CZelFile::IsLoadedText(const void* p)
{
    const unsigned long bytes = BytesAvailable(p);
    return bytes > 0 && std::memchr(p, 0, bytes) != nullptr;
}

const char* CZelFile::LoadingName() { return pInnermostLoad ? pInnermostLoad->LoadingName() : nullptr; }

void CZelFile::Damaged(const char* format, ...)
{
    char detail[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(detail, sizeof detail, format, args);
    va_end(args);
    vbail("Cannot load %s: %s", pName ? pName : "(unnamed)", detail);
}
