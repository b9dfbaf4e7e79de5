#include "converter/core/CZelWriter.h"

#include "converter/core/ConsoleOutput.h"
#include "converter/core/CzWriteBehind.h"
#include "converter/core/MappedBlocks.h"
#include "converter/core/PendingOutputs.h"
#include "converter/core/PointedLabels.h"
#include "converter/core/ZVariant.h"

#include "core/names/CCRC32.h"
#include "core/compress/CKzqCompressor.h"
#include "core/file/CZFile.h"
#include "core/output/TextFormat.h"
#include "core/riff/CZRiffFile.h"
#include <mg_win32.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const unsigned long SegmentSlack = 2048;
const unsigned long GrowthStep = 0x400000;
const unsigned long MinimumBuffer = 0x10000;
const unsigned long BufferRounding = 0x10000;
const unsigned long CompressAbove = 0x400;

void FreeSegmentBuffer(CZelSegment& segment)
{
    if (segment.Buffer)
        UnmapBlock(segment.Buffer, segment.Allocated + SegmentSlack);
    segment.Buffer = nullptr;
    segment.Allocated = 0;
}

// The segment buffers of the thread's last writer, cleared, for its next one. Freed, a buffer
// goes back to the system, and the next file's faults its pages in afresh and clears them: for a
// small script that took longer than converting it. Kept, only the bytes a file wrote are cleared.
struct KeptSegments {
    CZelSegment Segments[ZelFormat::kSegCount];
    ~KeptSegments()
    {
        for (CZelSegment& segment : Segments)
            FreeSegmentBuffer(segment);
    }
};
thread_local KeptSegments Kept;

// Where the core's file layer puts a name: the same folder and file the chunk writer used.
std::string FileSystemPath(const char* name)
{
    std::vector<char> path(strlen(name) + 4096);
    if (MgMapPath(name, path.data(), static_cast<int>(path.size())) < 0)
        vbail("Path too long:\n%s\n", name);
    return path.data();
}

// The temporary output being written. A fatal error ends the run through exit(), so an exit
// handler removes the half-written file rather than leaving it beside the previous output.
char UnfinishedTemp[4096];
bool ExitHandlerInstalled;

void RemoveUnfinishedTemp()
{
    if (UnfinishedTemp[0] != '\0')
        unlink(UnfinishedTemp);
}

void TrackUnfinishedTemp(const std::string& path)
{
    if (!ExitHandlerInstalled) {
        atexit(RemoveUnfinishedTemp);
        ExitHandlerInstalled = true;
    }
    if (path.size() < sizeof UnfinishedTemp)
        memcpy(UnfinishedTemp, path.c_str(), path.size() + 1);
}

void ForgetUnfinishedTemp() { UnfinishedTemp[0] = '\0'; }

int WriteToChunk(void* user, void* data, int size)
{
    return static_cast<CZRiffFile*>(user)->Write(data, size) ? -1 : size;
}

} // namespace

// A file written behind: its bytes, made by the writer in an anonymous memory file, and the
// temporary file the write behind's thread makes and copies them into. Its steps return the
// fatal message a direct write would have ended the run with, in its words.
struct ZelPendingOutput {
    explicit ZelPendingOutput(const std::string& name)
        : OutputName(name), Image(memfd_create("zel output", MFD_CLOEXEC))
    {
    }
    ~ZelPendingOutput()
    {
        if (Image >= 0)
            close(Image);
    }
    ZelPendingOutput(const ZelPendingOutput&) = delete;
    ZelPendingOutput& operator=(const ZelPendingOutput&) = delete;

    // The memory file under a name the file layer opens like any other.
    std::string ImageName() const { return "/proc/self/fd/" + std::to_string(Image); }
    std::string TemporaryName() const { return OutputName + ".temp"; }

    std::string CreateTemporary()
    {
        if (Temporary.Open(TemporaryName().c_str(), CZFile::kRead | CZFile::kWrite | CZFile::kAsNamed | CZFile::kNew) !=
            0)
            return FormatText("Cannot create output file!\n%s", OutputName.c_str());
        std::vector<char> path(TemporaryName().size() + 4096);
        if (MgMapPath(TemporaryName().c_str(), path.data(), static_cast<int>(path.size())) < 0)
            return FormatText("Path too long:\n%s\n", TemporaryName().c_str());
        TemporaryPath = path.data();
        TrackUnfinishedTemp(TemporaryPath);
        return std::string();
    }

    // The fatal message for a failed write, with the system's reason for it.
    std::string CannotWrite() const
    {
        const int error = errno;
        return FormatText("Cannot write output file!\n%s: %s\n", TemporaryName().c_str(),
                          WriteErrorText(error).c_str());
    }

    // `held`: the file waits under its temporary name for the run's last checks (PendingOutputs).
    std::string PutInPlace(unsigned long expectedSize, bool held)
    {
        std::vector<char> bytes(1 << 16);
        for (off_t at = 0;;) {
            const ssize_t got = pread(Image, bytes.data(), bytes.size(), at);
            if (got < 0)
                return CannotWrite();
            if (got == 0)
                break;
            if (Temporary.Write(bytes.data(), static_cast<unsigned long>(got)) != got)
                return CannotWrite();
            at += got;
        }
        if (Temporary.Close() != 0)
            return CannotWrite();
        struct stat written;
        if (stat(TemporaryPath.c_str(), &written) != 0)
            return CannotWrite();
        if (static_cast<unsigned long>(written.st_size) != expectedSize)
            return FormatText("Cannot write output file!\n%s: it holds %lu of its %lu bytes\n", TemporaryName().c_str(),
                              static_cast<unsigned long>(written.st_size), expectedSize);
        if (held) {
            const std::string failure = PendingOutputs::Hold(OutputName, TemporaryPath);
            if (failure.empty())
                ForgetUnfinishedTemp();
            return failure;
        }
        const std::string failure = PendingOutputs::Replace(OutputName, TemporaryPath);
        if (failure.empty())
            ForgetUnfinishedTemp();
        return failure;
    }

    const std::string OutputName;
    const int Image;
    CZFile Temporary;
    std::string TemporaryPath; // as the file system names it
};

using namespace ZelFormat;

uint32_t ZelNameTable::Enter(const char* name, uint32_t key)
{
    const uint32_t found = Find(name, key);
    if (found != None)
        return found;
    // At most three quarters of the slots are taken, so every probe ends at an empty one.
    if ((Entries.size() + 1) * 4 > Slots.size() * 3)
        Widen();
    Entries.push_back(Entry{Texts.Copy(name, strlen(name)), key, 0});
    const size_t mask = Slots.size() - 1;
    size_t i = key & mask;
    while (Slots[i].Name)
        i = (i + 1) & mask;
    Slots[i] = Slot{key, static_cast<uint32_t>(Entries.size())};
    return static_cast<uint32_t>(Entries.size() - 1);
}

uint32_t ZelNameTable::Find(const char* name, uint32_t key) const
{
    return Scan(key, [name](const Entry& entry) { return strcmp(entry.Text, name) == 0; });
}

void ZelNameTable::Clear()
{
    Entries.clear();
    SlotArray().swap(Slots);
    Texts.Clear();
}

// Keys are name checksums, evenly spread already: their low bits pick the first slot. Names of
// one key keep their order along the probe, so the first entered is still found first.
void ZelNameTable::Widen()
{
    SlotArray old(Slots.empty() ? 256 : Slots.size() * 2, Slot{0, 0});
    old.swap(Slots);
    const size_t mask = Slots.size() - 1;
    for (uint32_t name = 0; name < Entries.size(); ++name) {
        size_t i = Entries[name].Key & mask;
        while (Slots[i].Name)
            i = (i + 1) & mask;
        Slots[i] = Slot{Entries[name].Key, name + 1};
    }
}

CZelWriter::CZelWriter() : SizeLog{{"Unknown", 0}}
{
    for (int i = 0; i < kSegCount; ++i) {
        std::swap(Segments[i], Kept.Segments[i]);
        Segments[i].Index = i;
    }
    Current = &Segments[0];
}

CZelWriter::~CZelWriter()
{
    if (File)
        Finish();
    for (int i = 0; i < kSegCount; ++i) {
        ClearSegment(Segments[i]);
        if (!Kept.Segments[i].Buffer)
            std::swap(Segments[i], Kept.Segments[i]);
        FreeSegmentBuffer(Segments[i]);
    }
}

void CZelWriter::Open(const char* name)
{
    if (File)
        vbail("ERROR:\nTried to create output file %s,\nbut already was generating %s\n", name ? name : "",
              OutputName.c_str());
    // Empty, zeroed segments: bytes nobody writes in this file must read as zero.
    for (CZelSegment& segment : Segments)
        ClearSegment(segment);
    Current = &Segments[0];
    OutputName.clear();
    if (!name)
        return;
    OutputName = name;
    // The listing at verbose levels tells what each step wrote as it goes: such runs write
    // directly.
    if (CzWriteBehind* behind = VerboseLevel == 0 ? CzWriteBehind::Running() : nullptr) {
        if (OpenBehind(*behind))
            return;
        // Made directly, the file must not come before those asked for earlier.
        behind->Settle();
    }
    const std::string temp = OutputName + ".temp";
    File.reset(new CZRiffFile);
    if (!File->Create(temp.c_str(), kFileForm, CZFile::kNew))
        vbail("Cannot create output file!\n%s", name);
    TrackUnfinishedTemp(FileSystemPath(temp.c_str()));
}

bool CZelWriter::OpenBehind(CzWriteBehind& behind)
{
    auto pending = std::make_shared<ZelPendingOutput>(OutputName);
    std::unique_ptr<CZRiffFile> image(new CZRiffFile);
    if (pending->Image < 0 || !image->Create(pending->ImageName().c_str(), kFileForm))
        return false;
    File = std::move(image);
    Pending = pending;
    Behind = &behind;
    behind.Ask([pending] { return pending->CreateTemporary(); }, false);
    return true;
}

void CZelWriter::BeginList(unsigned long code)
{
    VerbosePrintf(2, "\n\nLIST DESCEND!!! - FCC = 0x%08lX --> \"%s\"\n", code, CZRiffFile::FourCCToString(code));
    if (File)
        BeginChunk(kList, code);
}

void CZelWriter::EndList()
{
    Flush();
    if (File && !File->Ascend())
        vbail("Bad ascend from LIST chunk!\nWe ended up ascending right out of the file!");
}

void CZelWriter::SelectSegment(int index)
{
    if (index < 0 || index >= kSegCount)
        vbail("There is no output segment %d\n", index);
    Current = &Segments[index];
}

const char* CZelWriter::LastSymbol() const
{
    if (DefiningSymbol)
        return DefiningSymbol;
    return LastSymbolEntry != ZelNameTable::None ? Names.Text(LastSymbolEntry) : LastSymbolText.c_str();
}

unsigned long CZelWriter::PlaceOf(const CZelSegment& segment, unsigned long position) const
{
    if (position > kPlaceOffsetMask)
        vbail("Segment %lu is past %lu bytes at %s: the offset no longer fits a place word\n", segment.Index,
              kPlaceOffsetMask, LastSymbol());
    return MakePlace(segment.Index, position);
}

// Makes room for size bytes at the segment's position. A segment cannot pass what a place
// word addresses (28 bits); a run that gets there stops rather than writing wrapped offsets.
void CZelWriter::EnsureRoom(CZelSegment& segment, unsigned long size)
{
    if (size > kPlaceOffsetMask + 1 - std::min(segment.Position, kPlaceOffsetMask + 1))
        vbail("Segment %lu is past %lu bytes at %s: the offset no longer fits a place word\n", segment.Index,
              kPlaceOffsetMask, LastSymbol());
    const unsigned long needed = segment.Position + size;
    if (needed > segment.Capacity || segment.Capacity == 0)
        GrowSegment(segment, needed);
    if (needed > segment.Allocated)
        AllocateSegment(segment, needed);
    segment.Written = std::max(segment.Written, needed);
}

// The capacity grows in 4 MiB steps and is the block's own, whatever an earlier block left
// allocated: the listing of verbose runs reads up to it.
void CZelWriter::GrowSegment(CZelSegment& segment, unsigned long needed)
{
    unsigned long capacity = segment.Capacity;
    while (capacity < needed || capacity == 0)
        capacity += GrowthStep;
    segment.Capacity = capacity;
}

// The buffer doubles as the segment grows, never past the capacity, with a zeroed slack behind
// it, so that alignment and the even rounding before compression never need a reallocation of
// their own. It is a mapping of its own: only the pages written are held, and growing it moves
// its pages, with no copy and no freed buffer left behind.
void CZelWriter::AllocateSegment(CZelSegment& segment, unsigned long needed)
{
    const unsigned long grown = std::max(needed, std::max(segment.Allocated * 2, MinimumBuffer));
    const unsigned long size = std::min((grown + BufferRounding - 1) & ~(BufferRounding - 1), segment.Capacity);
    const unsigned long held = segment.Buffer ? segment.Allocated + SegmentSlack : 0;
    void* buffer =
        segment.Buffer ? RemapBlock(segment.Buffer, held, size + SegmentSlack) : MapBlock(size + SegmentSlack);
    if (!buffer)
        vbail("\nOut of memory: segment %lu of %s needs %lu bytes\n", segment.Index, OutputName.c_str(),
              size + SegmentSlack);
    segment.Buffer = static_cast<unsigned char*>(buffer);
    // Past what was written the buffer reads as zeros, whatever it was grown from.
    if (held > segment.Written)
        memset(segment.Buffer + segment.Written, 0, std::min(held, size + SegmentSlack) - segment.Written);
    segment.Allocated = size;
}

// Empties the segment for the next block, keeping its buffer zeroed for it.
void CZelWriter::ClearSegment(CZelSegment& segment)
{
    if (segment.Buffer)
        memset(segment.Buffer, 0, segment.Written);
    segment.Written = 0;
    segment.Capacity = 0;
    segment.Position = 0;
}

void CZelWriter::Align(unsigned long n)
{
    if (n <= 1)
        return;
    // Checked before rounding, so that a position near the top cannot wrap round to 0.
    PlaceOf(*Current, Current->Position);
    Current->Position = (Current->Position + n - 1) / n * n;
}

bool CZelWriter::UsesKeyOf(const char* name) const { return UsesKey(static_cast<uint32_t>(CCRC32::GetCRC(name))); }

bool CZelWriter::UsesKey(uint32_t key) const { return Names.FirstOfKey(key) != ZelNameTable::None; }

void CZelWriter::DefineSymbol(const char* name, const char* typeName, bool isPublic, unsigned long alignment,
                              const char* plainTypeName)
{
    if (name && *name)
        DefiningSymbol = name;
    Align(alignment ? alignment : 4);
    if (typeName)
        Types.Add(TypeNames.Enter(typeName, static_cast<uint32_t>(CCRC32::GetCRC(typeName))), CurrentPlace());
    if (name && *name) {
        const uint32_t key = static_cast<uint32_t>(CCRC32::GetCRC(name));
        const uint32_t existing = Names.DefinedOfKey(key);
        if (existing != ZelNameTable::None) {
            if (strcmp(Names.Text(existing), name) == 0)
                vbail("Redefinition of symbol %s\n", name);
            // Packed data finds symbols by key alone: two names of one key cannot both be kept.
            vbail("Symbols %s and %s share the name key 0x%08lX: rename one of them\n", Names.Text(existing), name,
                  static_cast<unsigned long>(key));
        }
        const uint32_t entry = Names.Enter(name, key);
        Symbols.Add(entry, CurrentPlace(), isPublic);
        if (plainTypeName && PointedLabels::WantsRecordType(key))
            PlainTypes.emplace_back(CurrentPlace(), plainTypeName);
        Names.SetSymbol(entry, static_cast<uint32_t>(Symbols.GetSize()));
        LastSymbolEntry = entry;
        DefiningSymbol = nullptr;
    }
    if ((name && *name) || typeName)
        ListLine(nullptr, "%s %s: (public=%d)", typeName ? typeName : "", name ? name : "", isPublic ? 1 : 0);
}

void CZelWriter::Reserve(unsigned long size)
{
    EnsureRoom(*Current, size);
    memset(Current->Buffer + Current->Position, 0, size);
}

void CZelWriter::WriteData(const void* data, unsigned long elementSize, unsigned long count, const char* label)
{
    const unsigned long long wide = static_cast<unsigned long long>(elementSize) * count;
    const unsigned long total = wide > kPlaceOffsetMask + 1 ? kPlaceOffsetMask + 2 : static_cast<unsigned long>(wide);
    EnsureRoom(*Current, total);
    const unsigned long end = Current->Position + total;
    CountBytes(total);
    if (total)
        memcpy(Current->Buffer + Current->Position, data, total);
    if (VerboseLevel >= 3) {
        if (elementSize == 1 || elementSize == 2 || elementSize == 4)
            HexList(count, elementSize, label);
        else
            HexList(total, 1, label);
    }
    Current->Position = end;
}

void CZelWriter::AddFixup(ZelSymbolList& list, const char* symbolName, const char* label, unsigned long width,
                          const char* namedListing, const char* nullListing)
{
    // A fixup may be added where nothing was reserved yet: make the field exist.
    EnsureRoom(*Current, width);
    if (!symbolName || NamesNoLabel(symbolName)) {
        memset(Current->Buffer + Current->Position, 0, width);
        ListLine(label, "%s", nullListing);
    } else {
        if (&list == &PointerFixups) {
            const SourcePlace place = StatementPlace::CurrentPlace();
            const SourcePlace* last = PointerPlaces.empty() ? nullptr : &PointerPlaces.back().Place;
            if (!last || last->Script != place.Script || last->Line != place.Line || last->Given != place.Given)
                PointerPlaces.push_back({list.GetSize(), place});
        }
        list.Add(Names.Enter(symbolName, static_cast<uint32_t>(CCRC32::GetCRC(symbolName))), CurrentPlace());
        ListLine(label, namedListing, symbolName);
    }
    Current->Position += width;
    CountBytes(width);
}

void CZelWriter::AddPointerFixup(const char* symbolName, const char* label)
{
    AddFixup(PointerFixups, symbolName, label, 4, "pointer to %s", "NULL pointer");
}

void CZelWriter::AddOffsetFixup(const char* symbolName, const char* label)
{
    AddFixup(OffsetFixups, symbolName, label, 2, "offset to %s", "NULL offset,");
}

void CZelWriter::AddHandleFixup(const char* symbolName, const char* label)
{
    AddFixup(HandleFixups, symbolName, label, 4, "CZelHandle %s", "NULL handle");
}

void CZelWriter::LogSize(const char* category)
{
    if (VerboseLevel < 2)
        return;
    const char* name = category ? category : "Unknown";
    for (size_t i = 0; i < SizeLog.size(); ++i) {
        if (SizeLog[i].Name == name) {
            CurrentLog = i;
            return;
        }
    }
    SizeLog.push_back({name, 0});
    CurrentLog = SizeLog.size() - 1;
}

void CZelWriter::ListLine(const char* label, const char* format, ...)
{
    if (VerboseLevel < 3)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    printf("%08lX  %-36s  %s\n", Current->Position, text, label ? label : "");
}

void CZelWriter::HexList(unsigned long count, unsigned long elementSize, const char* label)
{
    if (elementSize != 1 && elementSize != 2 && elementSize != 4)
        vbail("Bad radix");
    if (VerboseLevel < 3 || Current->Capacity == 0)
        return;
    // Lists only what the segment's capacity holds, whatever the caller asked for; the buffer
    // is made to hold the bytes shown (zeros past what was written).
    const unsigned long held = Current->Capacity + SegmentSlack;
    const unsigned long available = Current->Position < held ? (held - Current->Position) / elementSize : 0;
    count = std::min(count, available);
    const unsigned long shown = VerboseLevel == 3 && count > 256 ? 256 : count;
    const unsigned long shownEnd = Current->Position + shown * elementSize;
    if (shownEnd > Current->Allocated + SegmentSlack)
        AllocateSegment(*Current, std::min(shownEnd, Current->Capacity));
    const unsigned char* data = Current->Buffer + Current->Position;
    const unsigned long total = count * elementSize;
    if (VerboseLevel == 3)
        printf("%08lX%71c\n", Current->Position, ' ');
    else
        printf("%08lX%71c; %lu bytes\n", Current->Position, ' ', total);
    const bool labelOnOwnLine = label && count >= 8;
    if (labelOnOwnLine)
        printf("%48c%s\n", ' ', label);
    const unsigned long perRow = 16 / elementSize;
    for (unsigned long first = 0; first < shown; first += perRow) {
        std::string row;
        char cell[16];
        for (unsigned long i = first; i < first + perRow && i < shown; ++i) {
            unsigned long value = 0;
            memcpy(&value, data + i * elementSize, elementSize);
            snprintf(cell, sizeof(cell), elementSize == 1 ? "%02lX " : elementSize == 2 ? "%04lX " : "%08lX ", value);
            row += cell;
        }
        if (elementSize == 1 && !label) {
            row.resize(48, ' ');
            for (unsigned long i = first; i < first + perRow && i < shown; ++i)
                row += isprint(data[i]) && data[i] != '%' ? static_cast<char>(data[i]) : '.';
        }
        if (first == 0 && label && !labelOnOwnLine) {
            row.resize(38, ' ');
            row += label;
            if (count == 1 && elementSize == 4) {
                float asFloat;
                memcpy(&asFloat, data, 4);
                snprintf(cell, sizeof(cell), " (%g)", asFloat);
                row += cell;
            }
        }
        printf("          %s\n", row.c_str());
    }
    if (shown < count)
        printf("          ...(data continues)...\n");
}

void CZelWriter::BeginChunk(unsigned long id, unsigned long listType)
{
    if (!File->Descend(id, listType, false))
        CannotWrite(File->WriteError());
}

void CZelWriter::BeginSizedChunk(unsigned long id, unsigned long size)
{
    if (!File->DescendSized(id, size))
        CannotWrite(File->WriteError());
}

void CZelWriter::EndChunk() { File->Ascend(); }

void CZelWriter::CannotWrite(int error)
{
    vbail("Cannot write output file!\n%s.temp: %s\n", OutputName.c_str(), WriteErrorText(error).c_str());
}

void CZelWriter::WriteBytes(const void* data, unsigned long size)
{
    if (size && File->Write(data, size))
        CannotWrite(File->WriteError());
}

unsigned char* CZelWriter::FieldAt(unsigned long place)
{
    return Segments[PlaceSegment(place)].Buffer + PlaceOffset(place);
}

namespace {

// 32-bit words gathered for the file and written a block at a time, not one call each.
template <class Sink> class WordBlock {
public:
    explicit WordBlock(Sink sink) : Write(sink) {}
    void Add(uint32_t word)
    {
        Words[Count++] = word;
        if (Count == Capacity)
            Flush();
    }
    void Flush()
    {
        if (Count)
            Write(Words, Count * sizeof(uint32_t));
        Count = 0;
    }

private:
    static const unsigned Capacity = 1024;
    Sink Write;
    uint32_t Words[Capacity];
    unsigned Count = 0;
};

} // namespace

template <class Include> void CZelWriter::WritePairTable(unsigned long id, const ZelSymbolList& list, Include include)
{
    unsigned long count = 0;
    for (int i = 0; i < list.GetSize(); ++i)
        count += include(i);
    if (!count)
        return;
    BeginSizedChunk(id, 4 + 8 * count);
    WriteBytes(&count, 4);
    // A level's tables run to a hundred thousand entries: they go to the file a block at a time.
    WordBlock block([this](const void* words, unsigned long size) { WriteBytes(words, size); });
    for (int i = 0; i < list.GetSize(); ++i) {
        if (!include(i))
            continue;
        // Two 32-bit words in the file, whatever the width of long on the building host.
        const CZelSymbol entry = list[i];
        block.Add(entry.Key);
        block.Add(static_cast<uint32_t>(entry.Place));
    }
    block.Flush();
    EndChunk();
}

void CZelWriter::FlushTypes()
{
    VerbosePrintf(2, "\nType Section, %d entries:\n", Types.GetSize());
    // Entry by entry only where the listing is shown: the tables are long.
    for (int i = 0; VerboseLevel >= 3 && i < Types.GetSize(); ++i)
        VerbosePrintf(3, "%08lX  Type %s CRC=%08lX\n", Types[i].Place, Types[i].GetName(), Types[i].GetKey());
    WritePairTable(kTypeTable, Types, [](int) { return true; });
}

void CZelWriter::FlushHandles()
{
    VerbosePrintf(2, "\nCZelHandles Section, %d entries:\n", HandleFixups.GetSize());
    for (int i = 0; VerboseLevel >= 3 && i < HandleFixups.GetSize(); ++i)
        VerbosePrintf(3, "%08lX  CZelHandle %s CRC=%08lX\n", HandleFixups[i].Place, HandleFixups[i].GetName(),
                      HandleFixups[i].GetKey());
    WritePairTable(kHandleTable, HandleFixups, [](int) { return true; });
}

void CZelWriter::FlushPublics()
{
    int publics = 0;
    for (int i = 0; i < Symbols.GetSize(); ++i)
        publics += Symbols[i].Public;
    VerbosePrintf(2, "\nPublic Section, %d entries (%d private symbols):\n", publics, Symbols.GetSize() - publics);
    for (int i = 0; VerboseLevel >= 3 && i < Symbols.GetSize(); ++i) {
        const CZelSymbol s = Symbols[i];
        if (s.Public)
            VerbosePrintf(3, "%08lX  Public %s CRC=%08lX\n", s.Place, s.GetName(), s.GetKey());
        else
            VerbosePrintf(4, "%08lX  Private %s, Not output\n", s.Place, s.GetName());
    }
    WritePairTable(kPublicTable, Symbols, [this](int i) { return Symbols[i].Public; });
}

// The symbol whose record holds the place: the last one defined at or before it in its segment.
std::string CZelWriter::HolderOf(unsigned long place) const
{
    int holder = -1;
    for (int i = 0; i < Symbols.GetSize(); ++i) {
        const unsigned long at = Symbols[i].Place;
        if (PlaceSegment(at) == PlaceSegment(place) && PlaceOffset(at) <= PlaceOffset(place) &&
            (holder < 0 || PlaceOffset(at) >= PlaceOffset(Symbols[holder].Place)))
            holder = i;
    }
    return holder >= 0 ? Symbols[holder].GetName() : "A record";
}

// Symbols are found by key, so a reference is checked against the name it finds: a name that is
// not defined would otherwise point at whatever symbol shares its key. Returns the target symbol's
// index plus one, 0 when the block defines none of the key.
uint32_t CZelWriter::FindTarget(const ZelSymbolList& list, int index) const
{
    const uint32_t name = list.NameOf(index);
    if (const uint32_t symbol = Names.Symbol(name))
        return symbol;
    const uint32_t other = Names.DefinedOfKey(Names.Key(name));
    if (other != ZelNameTable::None) {
        const CZelSymbol fixup = list[index];
        std::optional<StatementPlace> at;
        if (&list == &PointerFixups)
            at.emplace(PlaceOfPointerFixup(index));
        vbail("%s refers to %s, which is not defined: symbol %s has the same name key 0x%08lX\n",
              HolderOf(fixup.Place).c_str(), fixup.GetName(), Names.Text(other), fixup.GetKey());
    }
    return 0;
}

SourcePlace CZelWriter::PlaceOfPointerFixup(int index) const
{
    const auto after = std::upper_bound(PointerPlaces.begin(), PointerPlaces.end(), index,
                                        [](int i, const FixupPlace& entry) { return i < entry.First; });
    return after == PointerPlaces.begin() ? SourcePlace() : std::prev(after)->Place;
}

void CZelWriter::ResolvePointers()
{
    Targets.resize(PointerFixups.GetSize());
    for (int i = 0; i < PointerFixups.GetSize(); ++i)
        Targets[i] = FindTarget(PointerFixups, i);
}

// What the file defines, which of it the file exports and what it leaves to the loader: the run
// checks the labels parameter blocks point at against them once every file is written.
void CZelWriter::NoteLinkage() const
{
    // Every symbol of the file: each is looked up once, and its key passed on, not made again.
    // The few whose record type is asked for find it among the typed records by place.
    std::vector<std::pair<unsigned long, const char*>> typed;
    auto recordType = [this, &typed](unsigned long place) -> const char* {
        if (typed.empty()) {
            typed.reserve(Types.GetSize());
            for (int i = 0; i < Types.GetSize(); ++i)
                typed.emplace_back(Types[i].Place, Types[i].GetName());
            std::sort(typed.begin(), typed.end());
        }
        const auto found = std::lower_bound(typed.begin(), typed.end(), std::make_pair(place, ""),
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
        if (found != typed.end() && found->first == place)
            return found->second;
        for (const auto& plain : PlainTypes)
            if (plain.first == place)
                return plain.second.c_str();
        return nullptr;
    };
    for (int i = 0; i < Symbols.GetSize(); ++i) {
        const CZelSymbol symbol = Symbols[i];
        const char* type = PointedLabels::WantsRecordType(symbol.Key) ? recordType(symbol.Place) : nullptr;
        PointedLabels::NoteDefined(symbol.GetName(), symbol.Key, symbol.Public, type);
    }
    for (int i = 0; i < PointerFixups.GetSize(); ++i)
        if (!Targets[i]) {
            const CZelSymbol fixup = PointerFixups[i];
            PointedLabels::NoteUnresolved(fixup.GetName(), fixup.Key);
        }
}

void CZelWriter::FlushExterns()
{
    int count = 0;
    for (int i = 0; i < PointerFixups.GetSize(); ++i)
        count += !Targets[i];
    if (!count)
        return;
    VerbosePrintf(2, "\nExtern Section, %d entries:\n", count);
    for (int i = 0; i < PointerFixups.GetSize(); ++i)
        if (!Targets[i])
            VerbosePrintf(3, "%08lX  Pointer %s CRC=%08lX\n", PointerFixups[i].Place, PointerFixups[i].GetName(),
                          PointerFixups[i].GetKey());
    WritePairTable(kExternTable, PointerFixups, [this](int i) { return !Targets[i]; });
}

void CZelWriter::FlushOffsets()
{
    unsigned long count = PointerFixups.GetSize();
    for (int i = 0; i < PointerFixups.GetSize(); ++i)
        count -= !Targets[i];
    if (!count)
        return;
    VerbosePrintf(2, "\nOffset Section, %lu entries:\n", count);
    BeginSizedChunk(kOffsetTable, 4 + 4 * count);
    WriteBytes(&count, 4);
    WordBlock block([this](const void* words, unsigned long size) { WriteBytes(words, size); });
    for (int i = 0; i < PointerFixups.GetSize(); ++i) {
        if (!Targets[i])
            continue;
        const CZelSymbol fixup = PointerFixups[i];
        // Place words are 32 bits in the file, whatever the width of long on the building host.
        const uint32_t place = static_cast<uint32_t>(fixup.Place);
        const uint32_t target = static_cast<uint32_t>(Symbols[static_cast<int>(Targets[i] - 1)].Place);
        block.Add(place);
        memcpy(FieldAt(fixup.Place), &target, 4);
        VerbosePrintf(3, "%08lX  Offset Points to %08lX (%s)\n", fixup.Place, static_cast<unsigned long>(target),
                      fixup.GetName());
    }
    block.Flush();
    EndChunk();
}

// 16-bit offsets are self-relative distances inside one segment; the loader never sees them.
void CZelWriter::ResolveShortOffsets()
{
    for (int i = 0; i < OffsetFixups.GetSize(); ++i) {
        const CZelSymbol fixup = OffsetFixups[i];
        const uint32_t found = FindTarget(OffsetFixups, i);
        short distance = 0;
        if (!found) {
            VerbosePrintf(3, "%08lX  Short Offset is Null - no data found.\n", fixup.Place);
        } else {
            const unsigned long target = Symbols[static_cast<int>(found - 1)].Place;
            if (PlaceSegment(target) != PlaceSegment(fixup.Place))
                vbail("OFFSET %s in different output segment than data it offsets to", fixup.GetName());
            const long full = static_cast<long>(PlaceOffset(target)) - static_cast<long>(PlaceOffset(fixup.Place));
            if (full < -32768 || full > 32767)
                vbail("OFFSET %s lies %ld bytes from the data it offsets to: more than a 16-bit offset can hold",
                      fixup.GetName(), full);
            distance = static_cast<short>(full);
            VerbosePrintf(3, "%08lX  Short Offset is %04X, Relative to %s\n", fixup.Place,
                          static_cast<unsigned short>(distance), fixup.GetName());
        }
        memcpy(FieldAt(fixup.Place), &distance, 2);
    }
}

void CZelWriter::WriteCompressed(CZelSegment& segment)
{
    const unsigned long raw = (segment.Position + 1) & ~1UL;
    WriteBytes(&raw, 4);
    CKzqCompressor compressor;
    if (compressor.Compress(WriteToChunk, File.get(), 3) || compressor.Write(segment.Buffer, raw) < 0 ||
        compressor.Compress(nullptr, nullptr, 3))
        CannotWrite(File->WriteError());
}

void CZelWriter::FlushSegment(CZelSegment& segment)
{
    if (segment.Capacity == 0)
        return;
    // The position may have been set past the last write: those bytes are zeros to be written.
    EnsureRoom(segment, 0);
    const SegmentChunks& codes = kSegmentChunks[segment.Index];
    const bool compressed = Compression && segment.Position > CompressAbove && codes.compressed;
    if (compressed) {
        // Its size is known only once it is written.
        BeginChunk(codes.compressed, 0);
        WriteCompressed(segment);
    } else {
        BeginSizedChunk(codes.plain, segment.Position);
        WriteBytes(segment.Buffer, segment.Position);
    }
    const unsigned long written = File->Tell();
    VerbosePrintf(2, "\nData Segment %lu, %lu Bytes data, %lu bytes written\n", segment.Index, segment.Position,
                  written);
    if (compressed) {
        VerbosePrintf(1, "\rCompression: %lu Bytes data, %lu bytes written, %g%%\n", segment.Position, written,
                      written * 100.0 / segment.Position);
        CCRC32::DiagPrintf("Compression: %lu Bytes data, %lu bytes written, %g%%\n", segment.Position, written,
                           written * 100.0 / segment.Position);
    }
    ClearSegment(segment);
    EndChunk();
}

void CZelWriter::Flush()
{
    if (!File)
        return;
    FlushTypes();
    FlushHandles();
    FlushPublics();
    ResolvePointers();
    NoteLinkage();
    FlushExterns();
    FlushOffsets();
    ResolveShortOffsets();
    for (CZelSegment& segment : Segments)
        FlushSegment(segment);
    for (ZelSymbolList* list : {&Symbols, &PointerFixups, &OffsetFixups, &HandleFixups, &Types})
        list->RemoveAll();
    if (LastSymbolEntry != ZelNameTable::None) {
        LastSymbolText = Names.Text(LastSymbolEntry);
        LastSymbolEntry = ZelNameTable::None;
    }
    Names.Clear();
    TypeNames.Clear();
    std::vector<uint32_t>().swap(Targets);
    std::vector<FixupPlace>().swap(PointerPlaces);
    PlainTypes.clear();
}

void CZelWriter::Finish()
{
    if (!File) {
        VerbosePrintf(2, "\nNo open outputfile! - Cannot complete dump!\n");
        return;
    }
    VerbosePrintf(1, "\nFinal Dump:\n");
    Flush();
    // The top chunk's header plus everything written into it: a file of another size was cut
    // short on its way to the disk.
    const unsigned long expectedSize = 8 + File->Tell();
    if (File->Close())
        CannotWrite(File->WriteError());
    File.reset();
    if (Pending) {
        // Opened at verbose level 0 (the program's own, which nothing changes), where what
        // follows the rename below prints nothing.
        std::shared_ptr<ZelPendingOutput> pending = std::move(Pending);
        const bool held = PendingOutputs::Waits(PointedLabels::LeavesChecksToTheEnd(OutputName));
        Behind->Ask([pending, expectedSize, held] { return pending->PutInPlace(expectedSize, held); }, true);
        return;
    }
    const std::string temp = OutputName + ".temp";
    const std::string tempPath = FileSystemPath(temp.c_str());
    struct stat written;
    if (stat(tempPath.c_str(), &written) != 0)
        CannotWrite(errno);
    if (static_cast<unsigned long>(written.st_size) != expectedSize)
        vbail("Cannot write output file!\n%s: it holds %lu of its %lu bytes\n", temp.c_str(),
              static_cast<unsigned long>(written.st_size), expectedSize);
    VerbosePrintf(1, "\tFinished dumping\n");
    // A file that waits for checks left to the end of the run (its own, or those of a file before
    // it) takes the name only once they have passed.
    const bool held = PendingOutputs::Waits(PointedLabels::LeavesChecksToTheEnd(OutputName));
    const std::string failure =
        held ? PendingOutputs::Hold(OutputName, tempPath) : PendingOutputs::Replace(OutputName, tempPath);
    if (!failure.empty())
        vbail("%s", failure.c_str());
    ForgetUnfinishedTemp();
    if (VerboseLevel >= 2) {
        printf("\nSize Log Report for %s:\n", OutputName.c_str());
        for (const SizeLogEntry& entry : SizeLog)
            printf("  %s = %lu bytes\n", entry.Name.c_str(), entry.Bytes);
        printf("\n\n");
    }
}
