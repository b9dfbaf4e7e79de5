#include "converter/core/PackedFileReader.h"

#include "core/compress/CKzqCompressor.h"
#include "core/heap/ZHeap.h"
#include "core/heap/ZHeapArena.h"
#include "core/names/CCRC32.h"
#include "core/riff/CZRiffFile.h"
#include "engine/include/RhuTypes.h"
#include "engine/include/ZelFormat.h"
#include "engine/include/ZelHeapCost.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// Tables and plain segments are read in pieces of this size, and a file's chunk headers through
// a piece of it.
const size_t PieceBytes = 0x10000;

// Where a packed file's bytes come from: held in memory, or a file on disk read piece by piece,
// so that only what an answer needs is read, whatever the file's size.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Up to count bytes at offset; fewer where the bytes end or cannot be read.
    virtual size_t ReadAt(uint64_t offset, void* buffer, size_t count) = 0;
};

class MemoryBytes : public ByteSource {
public:
    explicit MemoryBytes(const std::string& bytes) : m_Bytes(bytes) {}
    uint64_t Size() const override { return m_Bytes.size(); }
    size_t ReadAt(uint64_t offset, void* buffer, size_t count) override
    {
        if (offset >= m_Bytes.size())
            return 0;
        const size_t take = size_t(std::min<uint64_t>(count, m_Bytes.size() - offset));
        memcpy(buffer, m_Bytes.data() + offset, take);
        return take;
    }

private:
    const std::string& m_Bytes;
};

// A plain file, opened once, read through a piece of it held in memory: a walk over many small
// chunks costs one read a piece, not one a chunk. The first failure to open or read it is kept
// as the system says it.
class FileBytes : public ByteSource {
public:
    explicit FileBytes(const std::string& path) : m_File(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat status;
        if (m_File < 0 || fstat(m_File, &status) != 0)
            Fail();
        else
            m_Size = uint64_t(status.st_size);
    }
    ~FileBytes() override
    {
        if (m_File >= 0)
            close(m_File);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    uint64_t Size() const override { return m_Size; }
    size_t ReadAt(uint64_t offset, void* buffer, size_t count) override
    {
        if (count >= PieceBytes)
            return ReadDirect(offset, buffer, count);
        if (offset < m_PieceAt || offset + count > m_PieceAt + m_PieceLength) {
            // Uninitialised, and no larger than the file: only what was read is used.
            const size_t capacity = size_t(std::min<uint64_t>(PieceBytes, m_Size));
            if (!m_Piece)
                m_Piece.reset(new char[capacity]);
            m_PieceAt = offset;
            m_PieceLength = ReadDirect(offset, m_Piece.get(), capacity);
        }
        const size_t take = size_t(std::min<uint64_t>(count, m_PieceAt + m_PieceLength - offset));
        memcpy(buffer, m_Piece.get() + (offset - m_PieceAt), take);
        return take;
    }
    const std::string& Error() const { return m_Error; }

private:
    size_t ReadDirect(uint64_t offset, void* buffer, size_t count)
    {
        size_t done = 0;
        while (m_File >= 0 && done < count && offset + done < m_Size) {
            const ssize_t got = pread(m_File, static_cast<char*>(buffer) + done, count - done, off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (got < 0)
                    Fail();
                break;
            }
            done += size_t(got);
        }
        return done;
    }
    void Fail()
    {
        if (m_Error.empty())
            m_Error = strerror(errno);
    }

    int m_File;
    uint64_t m_Size = 0;
    std::string m_Error;
    std::unique_ptr<char[]> m_Piece;
    uint64_t m_PieceAt = 0;
    size_t m_PieceLength = 0;
};

uint32_t Word(const char* bytes)
{
    uint32_t word = 0;
    memcpy(&word, bytes, 4);
    return word;
}

// The word at offset, false where the bytes end before it.
bool WordAt(ByteSource& source, uint64_t offset, uint32_t& word)
{
    char bytes[4];
    if (source.ReadAt(offset, bytes, 4) != 4)
        return false;
    word = Word(bytes);
    return true;
}

std::string FourCC(uint32_t id) { return std::string(reinterpret_cast<const char*>(&id), 4); }

// A packed file is a "RIFF" of one "LIST" per platform: deeper nesting is no packed file, and
// following it would only let a damaged file run the reader out of stack.
const int MaxNesting = 2;
// Room read past a load record for its file name.
const size_t NameRoom = 512;
// The longest name the engine looks a file up by: its paths hold 512 bytes, with room for the
// folder's part.
const size_t LongestName = 495;
// The most a compressed chunk states it expands to, for each of its bytes, in a file the engine
// reads.
const uint64_t MostExpansion = 256;

const uint32_t LoadRecordKey = CCRC32::GetCRC("CZelLoad");
// A load record: the table pointer and the loaded file's place, then the name inline.
const size_t LoadRecordSize = 8;

// A chunk's data: where it starts in the file and its size.
struct ChunkData {
    uint64_t at = 0;
    uint32_t size = 0;
    bool present = false;
    bool compressed = false;
};

// Records whose building makes something in the engine's heap beside their data, weighed from
// their fields: a texture's, a sound's and a mesh's device copies; the check of a parameter
// block's field values; and the object a layout block makes.
const uint32_t TextureKey = CCRC32::GetCRC("CRendTexture");
const uint32_t SoundKey = CCRC32::GetCRC("CSoundSample");
const uint32_t MeshKey = CCRC32::GetCRC("CRendPCXMesh");
const uint32_t LayoutKey = CCRC32::GetCRC("CPresetFillData");
const uint32_t FillDataKeys[] = {CCRC32::GetCRC("CDefaultFillData"), LayoutKey, CCRC32::GetCRC("CEmbeddedFillData"),
                                 CCRC32::GetCRC("CVeskTemplateFillData")};

bool IsFillData(uint32_t classKey)
{
    return std::find(std::begin(FillDataKeys), std::end(FillDataKeys), classKey) != std::end(FillDataKeys);
}

bool IsWeighed(uint32_t classKey)
{
    return classKey == TextureKey || classKey == SoundKey || classKey == MeshKey || IsFillData(classKey);
}

// Bytes of a segment that an answer needs: a load record's name, a naming word, or the whole
// segment for weighing records.
struct Window {
    uint32_t offset;
    uint32_t length;
    std::string bytes; // as far as the segment holds them
};

// One platform block: where its tables and segments lie, and, once they are read, its load
// records, the places of its naming words and the windows of its segments that hold them.
struct Block {
    // The engine on the PC loads the block ("ALL " and "PCX " blocks, and chunks outside any).
    bool kept = false;
    ChunkData types, exports;
    ChunkData segments[ZelFormat::kSegCount];
    std::vector<uint32_t> loadPlaces;
    std::vector<uint32_t> namePlaces;
    std::vector<uint32_t> nameClasses; // the class key of each naming word's record
    std::vector<Window> windows[ZelFormat::kSegCount];
    // The type table's entries, and the class key and place of those that are weighed.
    uint64_t records = 0;
    std::vector<std::pair<uint32_t, uint32_t>> weighed;
    // The heap blocks of the tables the engine frees once the block's records are built.
    uint64_t freedTables = 0;
    // The window of each segment that holds it whole, where it is read whole.
    long whole[ZelFormat::kSegCount] = {-1, -1, -1, -1};
};

// One read of a file: where its bytes come from and what it gives.
struct Reading {
    ByteSource& source;
    const std::vector<LoadedFiles::NamingField>& fields;
    const LoadedFiles::ObjectBytes& objectBytes;
    LoadedFiles::Contents& contents;
    // The engine refuses a file past its bound on the files one load of a level loads, so load
    // records past it make no difference and are not read: a crafted file of millions of them
    // is read in moments and little memory.
    size_t loadsLeft = ZelFormat::kMaxLoadedFiles + 1;

    // The first damage the engine meets in a block it loads, as the engine says it.
    void Damage(const std::string& why)
    {
        if (contents.refusal.empty())
            contents.refusal = why;
    }
};

int SegmentOf(uint32_t id, bool& compressed)
{
    for (int segment = 0; segment < ZelFormat::kSegCount; ++segment) {
        const ZelFormat::SegmentChunks& chunks = ZelFormat::kSegmentChunks[segment];
        if (id == chunks.plain || (chunks.compressed && id == chunks.compressed)) {
            compressed = id == chunks.compressed;
            return segment;
        }
    }
    return -1;
}

// Calls each(first word, second word) for every pair of a "TYPE" or "PUBL" table, as far as its
// count and its chunk go, reading the table a piece at a time. A count its chunk cannot hold is
// damage the engine refuses the file for.
template <class Each> void ForEachPair(Reading& reading, const Block& block, const ChunkData& table, const Each& each)
{
    uint32_t count = 0;
    if (!table.present || table.size < 4 || !WordAt(reading.source, table.at, count))
        return;
    const uint64_t pairs = std::min<uint64_t>(count, (table.size - 4) / 8);
    if (block.kept && pairs < count)
        reading.Damage("table " + FourCC(&table == &block.types ? ZelFormat::kTypeTable : ZelFormat::kPublicTable) +
                       " counts " + std::to_string(count) + " entries in " + std::to_string(table.size) + " bytes");
    const size_t pieceBytes = size_t(std::min<uint64_t>(PieceBytes, pairs * 8));
    std::unique_ptr<char[]> piece(new char[pieceBytes]);
    for (uint64_t done = 0; done < pairs;) {
        const size_t wanted = size_t(std::min<uint64_t>(pairs - done, pieceBytes / 8));
        const size_t got = reading.source.ReadAt(table.at + 4 + done * 8, piece.get(), wanted * 8) / 8;
        for (size_t pair = 0; pair < got; ++pair)
            each(Word(&piece[pair * 8]), Word(&piece[pair * 8 + 4]));
        if (got < wanted)
            return;
        done += got;
    }
}

// The place of the naming word of a record of the class at `place`, or 0 for a class without one
// (a naming word follows the record's table pointer, so its place is never 0).
uint32_t NamePlace(const std::vector<LoadedFiles::NamingField>& fields, uint32_t classKey, uint32_t place)
{
    for (const LoadedFiles::NamingField& field : fields)
        if (field.classKey == classKey && ZelFormat::PlaceOffset(place) + field.offset <= ZelFormat::kPlaceOffsetMask)
            return place + field.offset;
    return 0;
}

// False where the class's naming word holds a key that no id finds the record by.
bool FoundById(const std::vector<LoadedFiles::NamingField>& fields, uint32_t classKey)
{
    return std::none_of(fields.begin(), fields.end(), [classKey](const LoadedFiles::NamingField& field) {
        return field.classKey == classKey && !field.findsById;
    });
}

// The exports, and the load records and naming words the type table lists; an export's kind is
// the class of the record at its place (the lowest class key where damaged records share one).
void ReadTables(Reading& reading, Block& block)
{
    LoadedFiles::Contents& contents = reading.contents;
    std::vector<std::pair<uint32_t, uint32_t>> exported; // place, key
    ForEachPair(reading, block, block.exports, [&](uint32_t key, uint32_t place) {
        contents.exports.insert(key);
        exported.emplace_back(place, key);
    });
    std::sort(exported.begin(), exported.end());
    std::unordered_map<uint32_t, uint32_t> exportedKinds; // place, class key
    ForEachPair(reading, block, block.types, [&](uint32_t classKey, uint32_t place) {
        ++block.records;
        if (block.kept && IsWeighed(classKey))
            block.weighed.emplace_back(classKey, place);
        if (std::binary_search(exported.begin(), exported.end(), std::make_pair(place, uint32_t(0)),
                               [](const auto& a, const auto& b) { return a.first < b.first; })) {
            const auto known = exportedKinds.emplace(place, classKey);
            known.first->second = std::min(known.first->second, classKey);
        }
        if (classKey == LoadRecordKey) {
            if (reading.loadsLeft > 0) {
                --reading.loadsLeft;
                block.loadPlaces.push_back(place);
            }
        } else if (const uint32_t name = NamePlace(reading.fields, classKey, place)) {
            block.namePlaces.push_back(name);
            block.nameClasses.push_back(classKey);
        }
    });
    for (const auto& [place, key] : exported) {
        const auto kind = exportedKinds.find(place);
        if (kind != exportedKinds.end())
            contents.kinds.emplace(key, kind->second);
    }
}

// True for the segments the engine reads on a PC: never the platform segment.
bool EngineReads(int segment) { return segment != ZelFormat::kSegPlat; }

// The bytes a segment's chunk holds once expanded; 0 where it holds no length.
uint64_t ExpandedBytes(ByteSource& source, const ChunkData& chunk)
{
    uint32_t expanded = chunk.size;
    if (!chunk.present || (chunk.compressed && (chunk.size < 4 || !WordAt(source, chunk.at, expanded))))
        return 0;
    return expanded;
}

// The windows each segment must give: the names after the load records, the naming words, and
// the whole of each segment the engine reads where records are weighed from it. Those are read
// only while they fit the heap the host gives: a file whose segments do not cannot load at all.
void PlanWindows(ByteSource& source, Block& block)
{
    auto add = [&block](uint32_t place, uint32_t skip, uint32_t length) {
        if (ZelFormat::PlaceSegment(place) < ZelFormat::kSegCount)
            block.windows[ZelFormat::PlaceSegment(place)].push_back(
                Window{uint32_t(ZelFormat::PlaceOffset(place)) + skip, length, std::string()});
    };
    for (const uint32_t place : block.loadPlaces)
        add(place, LoadRecordSize, NameRoom);
    for (const uint32_t place : block.namePlaces)
        add(place, 0, 4);
    if (block.weighed.empty())
        return;
    uint64_t segmentBytes = 0;
    for (int segment = 0; segment < ZelFormat::kSegCount; ++segment)
        if (EngineReads(segment))
            segmentBytes += ExpandedBytes(source, block.segments[segment]);
    if (segmentBytes > kHostHeapSize)
        return;
    for (int segment = 0; segment < ZelFormat::kSegCount; ++segment) {
        const uint64_t bytes = ExpandedBytes(source, block.segments[segment]);
        if (EngineReads(segment) && bytes > 0) {
            block.whole[segment] = long(block.windows[segment].size());
            block.windows[segment].push_back(Window{0, uint32_t(bytes), std::string()});
        }
    }
}

// Adds what the bytes of a segment from `offset` on give to the window: only bytes that go on
// from what it holds.
void FillWindow(Window& window, uint64_t offset, const char* bytes, size_t count)
{
    const uint64_t from = uint64_t(window.offset) + window.bytes.size();
    const uint64_t to = std::min<uint64_t>(offset + count, uint64_t(window.offset) + window.length);
    if (offset <= from && from < to)
        window.bytes.append(bytes + (from - offset), size_t(to - from));
}

struct StreamSource {
    ByteSource* source;
    uint64_t at;
    uint64_t end;
};

int Supply(void* user, void* buffer, int count)
{
    StreamSource* stream = static_cast<StreamSource*>(user);
    const size_t wanted = size_t(std::min<uint64_t>(uint64_t(count), stream->end - stream->at));
    const size_t got = stream->source->ReadAt(stream->at, buffer, wanted);
    stream->at += got;
    return got < wanted ? -1 : int(got);
}

// The segment's bytes as far as its windows reach: a plain segment read at each window, a
// compressed one expanded up to the last window's end, keeping only the windows' bytes. In a
// block the engine loads it expands the whole segment, and refuses the file where the stream
// gives less than its length states, so such a segment is expanded to its end (a piece at a
// time: its bytes are not kept).
void ReadWindows(Reading& reading, const Block& block, int segment, std::vector<Window>& windows)
{
    const ChunkData& chunk = block.segments[segment];
    const bool checked = block.kept && EngineReads(segment) && chunk.compressed;
    if (!chunk.present || (windows.empty() && !checked))
        return;
    uint64_t reach = 0;
    for (const Window& window : windows)
        reach = std::max<uint64_t>(reach, uint64_t(window.offset) + window.length);
    if (!chunk.compressed) {
        reach = std::min<uint64_t>(reach, chunk.size);
        for (Window& window : windows) {
            if (window.offset >= reach)
                continue;
            window.bytes.resize(size_t(std::min<uint64_t>(window.length, reach - window.offset)));
            window.bytes.resize(reading.source.ReadAt(chunk.at + window.offset, &window.bytes[0], window.bytes.size()));
        }
        return;
    }
    const std::string id = FourCC(ZelFormat::kSegmentChunks[segment].compressed);
    uint32_t stated = 0;
    if (chunk.size < 4 || !WordAt(reading.source, chunk.at, stated)) {
        if (checked)
            reading.Damage("compressed chunk " + id + " has no length");
        return;
    }
    if (checked && stated / MostExpansion > chunk.size) {
        reading.Damage("compressed chunk " + id + " states " + std::to_string(stated) + " bytes from " +
                       std::to_string(chunk.size));
        return;
    }
    reach = checked ? stated : std::min<uint64_t>(reach, stated);
    std::vector<Window*> sorted;
    for (Window& window : windows)
        sorted.push_back(&window);
    std::sort(sorted.begin(), sorted.end(), [](const Window* a, const Window* b) { return a->offset < b->offset; });
    StreamSource stream = {&reading.source, chunk.at + 4, chunk.at + chunk.size};
    CKzqCompressor decompressor;
    uint64_t done = 0;
    if (!decompressor.Decompress(Supply, &stream)) {
        std::unique_ptr<char[]> piece(new char[PieceBytes]);
        size_t first = 0; // the windows before it lie behind the stream
        while (done < reach) {
            // The stream hands out whole words.
            const int got =
                decompressor.Read(piece.get(), int(std::min<uint64_t>(PieceBytes, (reach - done + 1) & ~uint64_t(1))));
            if (got <= 0)
                break;
            for (size_t w = first; w < sorted.size() && sorted[w]->offset < done + uint64_t(got); ++w)
                FillWindow(*sorted[w], done, piece.get(), size_t(got));
            done += uint64_t(got);
            while (first < sorted.size() && uint64_t(sorted[first]->offset) + sorted[first]->length <= done)
                ++first;
        }
    }
    decompressor.Decompress(nullptr, nullptr);
    if (checked && done < stated)
        reading.Damage("chunk " + id + " cannot be read (" + std::to_string(stated) + " bytes)");
}

// The load records' names and the naming words, from the windows in the order PlanWindows made
// them: each segment's load records first, in the type table's order, then its naming words.
// Each name a file's load records give is kept once, however many records give it.
void AddLoads(Reading& reading, const Block& block)
{
    LoadedFiles::Contents& contents = reading.contents;
    size_t nextWindow[ZelFormat::kSegCount] = {};
    for (const uint32_t place : block.loadPlaces) {
        if (ZelFormat::PlaceSegment(place) >= ZelFormat::kSegCount) {
            if (block.kept)
                reading.Damage("a CZelLoad record's place names segment " +
                               std::to_string(ZelFormat::PlaceSegment(place)));
            continue;
        }
        const std::string& name =
            block.windows[ZelFormat::PlaceSegment(place)][nextWindow[ZelFormat::PlaceSegment(place)]++].bytes;
        const size_t end = name.find('\0');
        if (end == std::string::npos) {
            if (block.kept)
                reading.Damage(name.size() < NameRoom ? "the name a CZelLoad record loads is not terminated"
                                                      : "a CZelLoad record names a file of more than " +
                                                            std::to_string(LongestName) + " characters");
            continue;
        }
        if (end > LongestName && block.kept)
            reading.Damage("a CZelLoad record names a file of " + std::to_string(end) + " characters, more than the " +
                           std::to_string(LongestName) + " the engine looks a file up by");
        if (end > 0)
            contents.loads.push_back(&*contents.loadNames.insert(name.substr(0, end)).first);
    }
    for (size_t i = 0; i < block.namePlaces.size(); ++i) {
        const uint32_t place = block.namePlaces[i];
        if (ZelFormat::PlaceSegment(place) >= ZelFormat::kSegCount)
            continue;
        const std::string& word =
            block.windows[ZelFormat::PlaceSegment(place)][nextWindow[ZelFormat::PlaceSegment(place)]++].bytes;
        if (word.size() < 4)
            continue;
        const uint32_t name = Word(word.data());
        if (FoundById(reading.fields, block.nameClasses[i]))
            contents.names.insert(name);
        contents.kinds.emplace(name, block.nameClasses[i]);
    }
}

// Where the fields weighed lie in the records the engine builds, as the record header lays them
// out for the 32-bit product, which checks them against it: a 64-bit measurement build reads the
// same files.
namespace Layout {
struct Texture {
    static constexpr size_t Size = 12, Data = 4, Shared = 8;
};
struct TextureData {
    static constexpr size_t Size = 20, Width = 0, Height = 2, BitDepth = 4, Mips = 6;
};
struct Sound {
    static constexpr size_t Size = 16, Length = 4, Raw = 8;
};
struct Mesh {
    static constexpr size_t Size = 80, Subs = 72, SubsAt = 76;
};
struct SubMesh {
    static constexpr size_t Size = 20, Buffers = 10, BuffersAt = 16;
};
struct Buffer {
    static constexpr size_t Size = 20, Version = 0, RawSize = 8;
};
struct FillData {
    static constexpr size_t Size = 16, LayoutSize = 24, ClassId = 4, Data = 12;
};
struct FieldValue {
    static constexpr size_t Size = 8, Length = 4;
};
} // namespace Layout

#ifndef MG_WIN32_TYPES_64
// The table pointer the records start with makes them not standard layout to the compiler; the
// data is laid out byte for byte all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(rhu::CRendTexture) == Layout::Texture::Size &&
                  offsetof(rhu::CRendTexture, pTextureData) == Layout::Texture::Data &&
                  offsetof(rhu::CRendTexture, IsShared) == Layout::Texture::Shared,
              "CRendTexture");
static_assert(sizeof(rhu::ZelTexture) == Layout::TextureData::Size &&
                  offsetof(rhu::ZelTexture, Width) == Layout::TextureData::Width &&
                  offsetof(rhu::ZelTexture, Height) == Layout::TextureData::Height &&
                  offsetof(rhu::ZelTexture, BitDepth) == Layout::TextureData::BitDepth &&
                  offsetof(rhu::ZelTexture, NumMips) == Layout::TextureData::Mips,
              "ZelTexture");
static_assert(sizeof(rhu::CSoundSample) == Layout::Sound::Size &&
                  offsetof(rhu::CSoundSample, Length) == Layout::Sound::Length &&
                  offsetof(rhu::CSoundSample, pRawData) == Layout::Sound::Raw,
              "CSoundSample");
static_assert(sizeof(rhu::CRendPCXMesh) == Layout::Mesh::Size &&
                  offsetof(rhu::CRendPCXMesh, NumSubs) == Layout::Mesh::Subs &&
                  offsetof(rhu::CRendPCXMesh, pSubs) == Layout::Mesh::SubsAt,
              "CRendPCXMesh");
static_assert(sizeof(rhu::PCXSubMesh) == Layout::SubMesh::Size &&
                  offsetof(rhu::PCXSubMesh, NumBuffers) == Layout::SubMesh::Buffers &&
                  offsetof(rhu::PCXSubMesh, pBuffers) == Layout::SubMesh::BuffersAt,
              "PCXSubMesh");
static_assert(sizeof(rhu::PCXBufferDesc) == Layout::Buffer::Size &&
                  offsetof(rhu::PCXBufferDesc, Version) == Layout::Buffer::Version &&
                  offsetof(rhu::PCXBufferDesc, RawSize) == Layout::Buffer::RawSize,
              "PCXBufferDesc");
static_assert(sizeof(rhu::CFillData) == Layout::FillData::Size &&
                  sizeof(rhu::CPresetFillData) == Layout::FillData::LayoutSize &&
                  offsetof(rhu::CFillData, ClassId) == Layout::FillData::ClassId &&
                  offsetof(rhu::CFillData, pData) == Layout::FillData::Data,
              "CFillData");
static_assert(sizeof(rhu::EditableFillData) == Layout::FieldValue::Size &&
                  offsetof(rhu::EditableFillData, Length) == Layout::FieldValue::Length,
              "EditableFillData");
#pragma GCC diagnostic pop
#endif

// The segments of a block as they were read whole, for following the places its records'
// pointers hold.
class SegmentView {
public:
    explicit SegmentView(const Block& block)
    {
        for (int segment = 0; segment < ZelFormat::kSegCount; ++segment)
            if (block.whole[segment] >= 0)
                m_Bytes[segment] = &block.windows[segment][size_t(block.whole[segment])].bytes;
    }
    // `length` bytes at the place, null where they lie past what was read.
    const char* At(uint32_t place, uint64_t length) const
    {
        const std::string* bytes =
            ZelFormat::PlaceSegment(place) < ZelFormat::kSegCount ? m_Bytes[ZelFormat::PlaceSegment(place)] : nullptr;
        const uint64_t offset = ZelFormat::PlaceOffset(place);
        return bytes && offset + length <= bytes->size() ? bytes->data() + offset : nullptr;
    }
    // The place a pointer field holds; 0, as a null pointer, for a field past what was read.
    uint32_t Pointer(const char* field) const { return field ? Word(field) : 0; }
    // The buffer descriptions the segments could hold apart: sub-meshes that share theirs are
    // followed no further than that, however many there are.
    uint64_t DescriptionRoom() const
    {
        uint64_t bytes = 0;
        for (const std::string* segment : m_Bytes)
            bytes += segment ? segment->size() : 0;
        return bytes / Layout::Buffer::Size;
    }

private:
    const std::string* m_Bytes[ZelFormat::kSegCount] = {};
};

// A field of a record at its offset; null with the record.
const char* Field(const char* record, size_t offset) { return record ? record + offset : nullptr; }

template <class Value> Value Read(const char* bytes)
{
    Value value{};
    if (bytes)
        memcpy(&value, bytes, sizeof value);
    return value;
}

// A texture the engine would make: square, a power of 2 up to 2048 texels a side, with no more
// mip levels than that size holds; any other is refused before anything is made.
uint64_t TextureBytes(const SegmentView& view, uint32_t place)
{
    const char* record = view.At(place, Layout::Texture::Size);
    if (!record || Read<uint32_t>(Field(record, Layout::Texture::Shared)) != 0)
        return 0;
    const char* data = view.At(view.Pointer(Field(record, Layout::Texture::Data)), Layout::TextureData::Size);
    if (!data)
        return 0;
    const uint16_t width = Read<uint16_t>(data + Layout::TextureData::Width);
    const uint16_t mips = Read<uint16_t>(data + Layout::TextureData::Mips);
    uint64_t levels = 1;
    for (unsigned size = width; size > 1; size >>= 1)
        ++levels;
    if (width != Read<uint16_t>(data + Layout::TextureData::Height) || width < 1 || width > 2048 ||
        (width & (width - 1)) != 0 || mips < 1 || mips > levels)
        return 0;
    return ZelHeapCost::Texture(width, mips, Read<uint16_t>(data + Layout::TextureData::BitDepth));
}

// A sample held in the file; a streamed one (length 1) or a copy (length 0) holds no buffer.
uint64_t SoundBytes(const SegmentView& view, uint32_t place)
{
    const char* record = view.At(place, Layout::Sound::Size);
    const uint32_t length = Read<uint32_t>(Field(record, Layout::Sound::Length));
    if (length <= 1 || view.Pointer(Field(record, Layout::Sound::Raw)) == 0)
        return 0;
    return ZelHeapCost::Sound(length);
}

// Each sub-mesh's vertex (version 1) and index (version 2) buffers, while descriptions are left.
uint64_t MeshBytes(const SegmentView& view, uint32_t place, uint64_t& descriptionsLeft)
{
    const char* record = view.At(place, Layout::Mesh::Size);
    const int16_t subCount = Read<int16_t>(Field(record, Layout::Mesh::Subs));
    const uint32_t subs = view.Pointer(Field(record, Layout::Mesh::SubsAt));
    uint64_t bytes = 0;
    for (int16_t s = 0; s < subCount; ++s) {
        const char* sub = view.At(subs + uint32_t(s) * Layout::SubMesh::Size, Layout::SubMesh::Size);
        if (!sub)
            break;
        const int16_t bufferCount = Read<int16_t>(Field(sub, Layout::SubMesh::Buffers));
        const uint32_t buffers = view.Pointer(Field(sub, Layout::SubMesh::BuffersAt));
        for (int16_t b = 0; b < bufferCount && descriptionsLeft > 0; ++b, --descriptionsLeft) {
            const char* buffer = view.At(buffers + uint32_t(b) * Layout::Buffer::Size, Layout::Buffer::Size);
            if (!buffer)
                break;
            const int16_t version = Read<int16_t>(Field(buffer, Layout::Buffer::Version));
            const int32_t raw = Read<int32_t>(Field(buffer, Layout::Buffer::RawSize));
            if (raw > 0 && (version == 1 || version == 2))
                bytes += ZelHeapCost::MeshBuffer(uint64_t(raw));
        }
    }
    return bytes;
}

// The field values of a parameter block's run not met before, up to its end (a zero name key),
// marking each: runs that share their tails are met once, as the engine's check meets them.
uint64_t FieldValues(const SegmentView& view, uint32_t place, std::unordered_set<uint32_t>& met)
{
    const char* record = view.At(place, Layout::FillData::Size);
    uint64_t values = 0;
    for (uint32_t at = view.Pointer(Field(record, Layout::FillData::Data));;) {
        const char* value = view.At(at, Layout::FieldValue::Size);
        if (!value || Read<uint32_t>(value) == 0 || !met.insert(at).second)
            return values;
        ++values;
        const uint32_t length = Read<uint16_t>(Field(value, Layout::FieldValue::Length));
        at += Layout::FieldValue::Size + ((length + 3u) & ~3u);
    }
}

// The object a layout block makes, of its record's class; none of a class the engine does not know.
uint64_t ObjectBytes(const LoadedFiles::ObjectBytes& objectBytes, const SegmentView& view, uint32_t place)
{
    const char* record = view.At(place, Layout::FillData::LayoutSize);
    const auto object = objectBytes.find(Read<uint32_t>(Field(record, Layout::FillData::ClassId)));
    return record && object != objectBytes.end() ? ZelHeapCost::LayoutObject(object->second) : 0;
}
// What the records of a block make as they are built.
uint64_t MadeBytes(const Reading& reading, const Block& block)
{
    const SegmentView view(block);
    std::unordered_set<uint32_t> met;
    uint64_t descriptionsLeft = view.DescriptionRoom();
    uint64_t bytes = 0;
    for (const auto& [classKey, place] : block.weighed) {
        if (classKey == TextureKey)
            bytes += TextureBytes(view, place);
        else if (classKey == SoundKey)
            bytes += SoundBytes(view, place);
        else if (classKey == MeshKey)
            bytes += MeshBytes(view, place, descriptionsLeft);
        else
            bytes += ZelHeapCost::FieldValues(FieldValues(view, place, met));
        if (classKey == LayoutKey)
            bytes += ObjectBytes(reading.objectBytes, view, place);
    }
    return bytes;
}

// What a copy of a block takes of the engine's heap once its file has loaded: the data and extra
// segments as they expand and the type and export tables, each in a heap block of its own (an
// empty one takes a byte); the loader's bookkeeping; and what the records make. A PC never loads
// the platform segment. The temporary segment and the other tables are freed as the load ends,
// leaving holes between what stays, which the next copies' requests fill only in part: a
// quarter of them is counted as lost to the heap.
uint64_t KeptBytes(const Reading& reading, const Block& block)
{
    const ChunkData& temporary = block.segments[ZelFormat::kSegTemp];
    const uint64_t freed =
        block.freedTables + (temporary.present ? ZelHeapCost::Block(ExpandedBytes(reading.source, temporary)) : 0);
    uint64_t bytes = 0;
    uint64_t keptSegments = 0;
    for (const ChunkData* table : {&block.types, &block.exports})
        if (table->present)
            bytes += ZelHeapCost::Block(std::max<uint64_t>(table->size, 1));
    for (const int segment : {ZelFormat::kSegData, ZelFormat::kSegExtra})
        if (block.segments[segment].present) {
            bytes += ZelHeapCost::Block(std::max<uint64_t>(ExpandedBytes(reading.source, block.segments[segment]), 1));
            ++keptSegments;
        }
    return bytes + ZelHeapCost::Bookkeeping(1, keptSegments, block.records) + MadeBytes(reading, block) + freed / 4;
}

// True when the block gives the engine anything to load: a block of nothing but other blocks
// takes no file object of its own.
bool HoldsData(const Block& block)
{
    if (block.types.present || block.exports.present)
        return true;
    for (int segment = 0; segment < ZelFormat::kSegCount; ++segment)
        if (block.segments[segment].present && EngineReads(segment))
            return true;
    return false;
}

void ReadBlock(Reading& reading, Block& block)
{
    ReadTables(reading, block);
    PlanWindows(reading.source, block);
    for (int segment = 0; segment < ZelFormat::kSegCount; ++segment)
        ReadWindows(reading, block, segment, block.windows[segment]);
    AddLoads(reading, block);
    if (block.kept && HoldsData(block))
        reading.contents.keptBytes += KeptBytes(reading, block);
}

// Reads the chunks from `at` to `end`, descending into "RIFF" and "LIST" chunks; each level's
// tables and segments make one block, as the loader takes them, wherever they lie in it. In a
// block the engine loads, a chunk it cannot take is damage, and the walk stops there as the
// engine does.
void ReadChunks(Reading& reading, uint64_t at, uint64_t end, int depth, bool kept)
{
    Block block;
    block.kept = kept;
    char header[8];
    while (at + 8 <= end && reading.source.ReadAt(at, header, 8) == 8) {
        const uint32_t id = Word(header);
        const uint32_t size = Word(header + 4);
        const uint64_t data = at + 8;
        if (size > end - data || CZRiffFile::IsBadFourCC(id)) {
            if (kept)
                reading.Damage(CZRiffFile::IsBadFourCC(id) ? "unreadable chunk header at offset " + std::to_string(at)
                                                           : "chunk " + FourCC(id) + " of " + std::to_string(size) +
                                                                 " bytes runs past its block");
            break;
        }
        bool compressed = false;
        const int segment = SegmentOf(id, compressed);
        uint32_t form = 0;
        ChunkData* slot = id == ZelFormat::kPublicTable ? &block.exports
                          : id == ZelFormat::kTypeTable ? &block.types
                          : segment >= 0                ? &block.segments[segment]
                                                        : nullptr;
        if ((id == ZelFormat::FourCC("RIFF") || id == ZelFormat::kList) && size >= 4 && depth < MaxNesting &&
            WordAt(reading.source, data, form))
            ReadChunks(reading, data + 4, data + size, depth + 1,
                       id != ZelFormat::kList || form == ZelFormat::kBlockAll || form == ZelFormat::kBlockPcx);
        else if (slot && slot->present && kept && (segment < 0 || EngineReads(segment)))
            reading.Damage("chunk " + FourCC(id) + " appears twice in one block");
        else if (slot && !slot->present)
            *slot = ChunkData{data, size, true, compressed};
        else if (id == ZelFormat::kOffsetTable || id == ZelFormat::kExternTable || id == ZelFormat::kHandleTable)
            block.freedTables += ZelHeapCost::Block(size);
        at = data + size + (size & 1);
    }
    ReadBlock(reading, block);
}

// True when the bytes start as a packed data file does: a "RIFF" chunk of the packed form.
bool StartsAsPacked(ByteSource& source)
{
    char head[12] = {};
    return source.ReadAt(0, head, sizeof head) == sizeof head && memcmp(head, "RIFF", 4) == 0 &&
           Word(head + 8) == ZelFormat::kFileForm;
}

// The packed data of a file is its top chunk's: a file of another kind is not walked at all,
// however large, as the engine loads none.
void ReadPacked(Reading& reading)
{
    if (!StartsAsPacked(reading.source)) {
        reading.Damage("the file is damaged (it is not a packed data file)");
        return;
    }
    uint32_t size = 0;
    WordAt(reading.source, 4, size);
    if (uint64_t(size) + 8 > reading.source.Size()) {
        reading.Damage("the file is damaged (it is not a packed data file)");
        return;
    }
    ReadChunks(reading, 12, uint64_t(size) + 8, 1, true);
}

} // namespace

LoadedFiles::Contents ReadPackedBytes(const std::string& bytes, const std::vector<LoadedFiles::NamingField>& fields,
                                      const LoadedFiles::ObjectBytes& objectBytes)
{
    LoadedFiles::Contents contents;
    MemoryBytes source(bytes);
    Reading reading{source, fields, objectBytes, contents};
    ReadPacked(reading);
    return contents;
}

LoadedFiles::Contents ReadPackedFile(const std::string& path, const std::vector<LoadedFiles::NamingField>& fields,
                                     const LoadedFiles::ObjectBytes& objectBytes)
{
    LoadedFiles::Contents contents;
    FileBytes source(path);
    Reading reading{source, fields, objectBytes, contents};
    ReadPacked(reading);
    contents.error = source.Error();
    // What could not be read is no cause the engine would meet.
    if (!contents.error.empty())
        contents.refusal.clear();
    return contents;
}

bool StartsAsPacked(const std::string& path)
{
    FileBytes source(path);
    return StartsAsPacked(source);
}
