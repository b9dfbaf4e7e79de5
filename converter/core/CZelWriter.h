#pragma once
// Writes one packed data file (.zel): elements append record bytes to four segments,
// define symbols at record starts and leave pointer, 16-bit offset and handle fields that
// name a symbol. Closing a platform block resolves what it can inside the file and writes
// the loader's tables and the segments (compressed when large enough).
#include "engine/include/ZelFormat.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/MappedBlocks.h"
#include "converter/core/TextBlocks.h"
#include "core/names/CCRC32.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CZRiffFile;
class CzWriteBehind;
struct ZelPendingOutput;

// Entries appended in order and read by index, by the hundred thousand when a block closes. They
// go in blocks of a fixed size: an entry never moves, the array never copies itself as it grows,
// and an index is found with a shift and a mask where a deque divides.
template <class T> class ChunkedArray {
public:
    size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    T& operator[](size_t index) { return Chunks[index >> ChunkBits][index & ChunkMask]; }
    const T& operator[](size_t index) const { return Chunks[index >> ChunkBits][index & ChunkMask]; }
    void push_back(const T& value)
    {
        if ((Count & ChunkMask) == 0)
            Chunks.emplace_back(new T[ChunkSize]);
        Chunks.back()[Count & ChunkMask] = value;
        ++Count;
    }
    // Gives the memory back.
    void clear()
    {
        std::vector<std::unique_ptr<T[]>>().swap(Chunks);
        Count = 0;
    }

private:
    static constexpr size_t ChunkBits = 10;
    static constexpr size_t ChunkSize = size_t(1) << ChunkBits;
    static constexpr size_t ChunkMask = ChunkSize - 1;
    std::vector<std::unique_ptr<T[]>> Chunks;
    size_t Count = 0;
};

// The names a platform block's symbols and fixups use, each kept once however many of them name
// it: a level names a hundred thousand places or more, most of them twice (where a record starts
// and in a field that points at it). A name is known by its number; each carries its key and the
// symbol defined under it. Names stay until Clear.
class ZelNameTable {
public:
    static constexpr uint32_t None = 0xFFFFFFFF;

    ZelNameTable() = default;
    ZelNameTable(const ZelNameTable&) = delete;
    ZelNameTable& operator=(const ZelNameTable&) = delete;

    // The number of this exact name, entered if new.
    uint32_t Enter(const char* name, uint32_t key);
    // The number of this exact name, or None.
    uint32_t Find(const char* name, uint32_t key) const;
    // The first name entered under the key, or None.
    uint32_t FirstOfKey(uint32_t key) const
    {
        return Scan(key, [](const Entry&) { return true; });
    }
    // The name under the key that a symbol is defined under, whichever name that is, or None.
    uint32_t DefinedOfKey(uint32_t key) const
    {
        return Scan(key, [](const Entry& entry) { return entry.Symbol != 0; });
    }

    const char* Text(uint32_t name) const { return Entries[name].Text; }
    uint32_t Key(uint32_t name) const { return Entries[name].Key; }
    // The symbol's index plus one, 0 while nothing is defined under the name.
    uint32_t Symbol(uint32_t name) const { return Entries[name].Symbol; }
    void SetSymbol(uint32_t name, uint32_t symbol) { Entries[name].Symbol = symbol; }
    void Clear();

private:
    struct Entry {
        const char* Text;
        uint32_t Key;
        uint32_t Symbol;
    };
    // An open-addressed slot: the key, kept here so that a probe reads no entry of another key,
    // and the entry's number plus one (0: empty).
    struct Slot {
        uint32_t Key;
        uint32_t Name;
    };
    template <class Accept> uint32_t Scan(uint32_t key, Accept accept) const
    {
        if (Slots.empty())
            return None;
        const size_t mask = Slots.size() - 1;
        for (size_t i = key & mask; Slots[i].Name; i = (i + 1) & mask)
            if (Slots[i].Key == key && accept(Entries[Slots[i].Name - 1]))
                return Slots[i].Name - 1;
        return None;
    }
    void Widen();

    // Doubled as names come, to megabytes for a large script: mapped, not left behind in the heap.
    using SlotArray = std::vector<Slot, MappedAllocator<Slot>>;

    ChunkedArray<Entry> Entries;
    SlotArray Slots;
    TextBlocks Texts{0x10000};
};

// A symbol or a fixup as the tables and messages read it.
struct CZelSymbol {
    const char* GetName() const { return Name; }
    unsigned long GetKey() const { return Key; }

    const char* Name;
    unsigned long Place; // a place word: ZelFormat::MakePlace(segment, offset)
    uint32_t Key;
    bool Public;
};

// Symbols or fixups in the order they were added, each two words: its name's number in the block's
// name table and its place word.
class ZelSymbolList {
public:
    explicit ZelSymbolList(const ZelNameTable& names) : Names(names) {}
    ZelSymbolList(const ZelSymbolList&) = delete;
    ZelSymbolList& operator=(const ZelSymbolList&) = delete;

    void Add(uint32_t name, unsigned long place, bool isPublic = false)
    {
        Records.push_back(Record{name, isPublic, static_cast<uint32_t>(place)});
    }
    int GetSize() const { return static_cast<int>(Records.size()); }
    CZelSymbol operator[](int index) const
    {
        const Record& record = Records[index];
        return CZelSymbol{Names.Text(record.Name), record.Place, Names.Key(record.Name), record.Public != 0};
    }
    uint32_t NameOf(int index) const { return Records[index].Name; }
    void RemoveAll() { Records.clear(); }

private:
    struct Record {
        uint32_t Name : 31;
        uint32_t Public : 1;
        uint32_t Place;
    };
    const ZelNameTable& Names;
    ChunkedArray<Record> Records;
};

// One output segment. Its buffer is kept from block to block and file to file, zero past
// Written: a small script then clears the few bytes it wrote, not megabytes of fresh buffer.
struct CZelSegment {
    unsigned char* Buffer = nullptr;
    unsigned long Allocated = 0; // the bytes Buffer was made for, slack behind it; at most a capacity
    unsigned long Capacity = 0;  // this block's; 0 while the block has written nothing here
    unsigned long Position = 0;
    unsigned long Written = 0; // the end of what was written since the buffer was last cleared
    unsigned long Index = 0;
};

class CZelWriter {
public:
    CZelWriter();
    ~CZelWriter();
    CZelWriter(const CZelWriter&) = delete;
    CZelWriter& operator=(const CZelWriter&) = delete;

    // Starts name + ".temp"; a null name makes a writer that writes no file. While the program
    // writes files behind (CzWriteBehind), the file is made in memory and put in place on that
    // thread, its temporary file made there in the order of the run.
    void Open(const char* name);
    void SetCompression(bool on) { Compression = on; }
    void BeginList(unsigned long code);
    void EndList();
    void Flush();
    // Closes the file and puts it in place of the previous output.
    void Finish();
    // The symbols defined in the open platform block, in definition order.
    const ZelSymbolList& GetSymbols() const { return Symbols; }
    // True when the open platform block defines a symbol of the name's key or refers to a name of
    // that key: a made-up name that is free by this test cannot be mistaken for either.
    bool UsesKeyOf(const char* name) const;
    bool UsesKey(uint32_t key) const;

    void SelectSegment(int index);
    unsigned long GetPosition() const { return Current->Position; }
    void SetPosition(unsigned long position) { Current->Position = position; }

    // typeName enters the record into the type table, for records the engine builds in place;
    // plainTypeName names the type of any other record the symbol starts, kept for the labels
    // parameter blocks point at (their members take records of one kind).
    void DefineSymbol(const char* name, const char* typeName, bool isPublic, unsigned long alignment,
                      const char* plainTypeName = nullptr);
    void Reserve(unsigned long size);
    void WriteData(const void* data, unsigned long elementSize, unsigned long count, const char* label);
    void AddPointerFixup(const char* symbolName, const char* label);
    void AddOffsetFixup(const char* symbolName, const char* label);
    void AddHandleFixup(const char* symbolName, const char* label);
    void Align(unsigned long n);

    void LogSize(const char* category);
    void ListLine(const char* label, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void HexList(unsigned long count, unsigned long elementSize, const char* label);

    // The name of the file being written, for notes about what went into it.
    const std::string& GetOutputName() const { return OutputName; }

private:
    struct SizeLogEntry {
        std::string Name;
        unsigned long Bytes;
    };

    unsigned long PlaceOf(const CZelSegment& segment, unsigned long position) const;
    unsigned long CurrentPlace() const { return PlaceOf(*Current, Current->Position); }
    void EnsureRoom(CZelSegment& segment, unsigned long size);
    void GrowSegment(CZelSegment& segment, unsigned long needed);
    void AllocateSegment(CZelSegment& segment, unsigned long needed);
    static void ClearSegment(CZelSegment& segment);
    void AddFixup(ZelSymbolList& list, const char* symbolName, const char* label, unsigned long width,
                  const char* namedListing, const char* nullListing);
    void CountBytes(unsigned long bytes) { SizeLog[CurrentLog].Bytes += bytes; }

    void FlushTypes();
    void FlushHandles();
    void FlushPublics();
    std::string HolderOf(unsigned long place) const;
    uint32_t FindTarget(const ZelSymbolList& list, int index) const;
    void ResolvePointers();
    void NoteLinkage() const;
    void FlushExterns();
    void FlushOffsets();
    void ResolveShortOffsets();
    void FlushSegment(CZelSegment& segment);
    void WriteCompressed(CZelSegment& segment);
    // include(index) picks the list's entries the table holds.
    template <class Include> void WritePairTable(unsigned long id, const ZelSymbolList& list, Include include);

    void BeginChunk(unsigned long id, unsigned long listType);
    // A chunk whose data size is known before it is written: its header is not gone back to.
    void BeginSizedChunk(unsigned long id, unsigned long size);
    void EndChunk();
    void WriteBytes(const void* data, unsigned long size);
    // The fatal error of an output that could not be written, with the system's reason (a full
    // disk, the file-size limit); the unfinished temporary file goes with it.
    [[noreturn]] void CannotWrite(int error);
    unsigned char* FieldAt(unsigned long place);
    bool OpenBehind(CzWriteBehind& behind);

    std::vector<SizeLogEntry> SizeLog;
    size_t CurrentLog = 0;
    std::unique_ptr<CZRiffFile> File;
    std::string OutputName;
    // The file made in memory, and who puts it in place; null when written directly.
    std::shared_ptr<ZelPendingOutput> Pending;
    CzWriteBehind* Behind = nullptr;
    CZelSegment Segments[ZelFormat::kSegCount];
    CZelSegment* Current;
    bool Compression = false;
    ZelNameTable Names;     // of the symbols and the fixups
    ZelNameTable TypeNames; // a block's records are of a few types many times over
    ZelSymbolList Symbols{Names};
    ZelSymbolList PointerFixups{Names};
    ZelSymbolList OffsetFixups{Names};
    ZelSymbolList HandleFixups{Names};
    ZelSymbolList Types{TypeNames};
    // The places and types of the plain records whose labels pointer fields name.
    std::vector<std::pair<unsigned long, std::string>> PlainTypes;
    // Each pointer fixup's target symbol plus one (0: left to the loader), while the block closes.
    std::vector<uint32_t> Targets;
    // The statements the pointer fixups were written for, an entry where the statement changes
    // (the first fixup written for it): a reference refused as the block closes names its line.
    struct FixupPlace {
        int First;
        SourcePlace Place;
    };
    std::vector<FixupPlace> PointerPlaces;
    SourcePlace PlaceOfPointerFixup(int index) const;
    // The symbol being written, named by the writer's own fatal errors: the name being defined,
    // until it is entered; then its entry in the name table, or, once the table is cleared, a
    // copy of its text (not made for every symbol).
    const char* DefiningSymbol = nullptr;
    uint32_t LastSymbolEntry = ZelNameTable::None;
    std::string LastSymbolText;
    const char* LastSymbol() const;
};
