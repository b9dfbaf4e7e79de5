#pragma once
// Writes one packed data file (.zel): elements append record bytes to four segments,
// define symbols at record starts and leave pointer, 16-bit offset and handle fields that
// name a symbol. Closing a platform block resolves what it can inside the file and writes
// the loader's tables and the segments (compressed when large enough).
#include "engine/include/ZelFormat.h"
#include "converter/core/TextBlocks.h"
#include "core/names/CCRC32.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CZRiffFile;

// A named place in the output: a symbol, or a field that refers to one by name. A level
// holds hundreds of thousands of these at once, so they are kept packed in their list: the
// name in the list's name blocks, the key and the place word as the 32-bit words they are.
struct CZelSymbol {
    const char* GetName() const { return Name; }
    unsigned long GetKey() const { return Key; }

    const char* Name;
    unsigned long Place;          // a place word: ZelFormat::MakePlace(segment, offset)
    CZelSymbol* Target = nullptr; // resolved definition of a pointer fixup
    uint32_t Key;
    bool Public;
};

// Symbols in the order they were added, with an index by name key: the first symbol added under
// a key is the one found, and symbols of an empty name are never found. Symbols stay where they
// are as the list grows; RemoveAll frees them all.
class ZelSymbolList {
public:
    ZelSymbolList() = default;
    ZelSymbolList(const ZelSymbolList&) = delete;
    ZelSymbolList& operator=(const ZelSymbolList&) = delete;

    // heldName: the same name as kept by a list emptied together with this one, to keep instead
    // of a copy of name.
    CZelSymbol* Add(const char* name, unsigned long place, bool isPublic = false, const char* heldName = nullptr);
    // As Add, with the name's key already known to the caller.
    CZelSymbol* AddKeyed(const char* name, uint32_t key, unsigned long place, bool isPublic, const char* heldName);
    CZelSymbol* Find(unsigned long key) const;
    int GetSize() const { return static_cast<int>(Symbols.size()); }
    CZelSymbol* operator[](int index) { return &Symbols[index]; }
    const CZelSymbol* operator[](int index) const { return &Symbols[index]; }
    void RemoveAll();

private:
    // An open-addressed slot: the key and the symbol's index plus one (0: empty).
    struct Slot {
        uint32_t Key;
        uint32_t Symbol;
    };
    void Enter(uint32_t key, uint32_t symbol);
    void Widen();

    std::deque<CZelSymbol> Symbols;
    std::vector<Slot> Slots;
    size_t Entered = 0;
    TextBlocks Names{0x10000};
};

// One output segment. Its buffer is kept from block to block and file to file, zero past
// Written: a small script then clears the few bytes it wrote, not megabytes of fresh buffer.
struct CZelSegment {
    unsigned char* Buffer = nullptr;
    unsigned long Allocated = 0; // the capacity Buffer was made for, slack behind it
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

    // Starts name + ".temp"; a null name makes a writer that writes no file.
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

    void SelectSegment(int index);
    unsigned long GetPosition() const { return Current->Position; }
    void SetPosition(unsigned long position) { Current->Position = position; }

    void DefineSymbol(const char* name, const char* typeName, bool isPublic, unsigned long alignment);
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
    static void ClearSegment(CZelSegment& segment);
    void AddFixup(ZelSymbolList& list, const char* symbolName, const char* label, unsigned long width,
                  const char* namedListing, const char* nullListing);
    void CountBytes(unsigned long bytes) { SizeLog[CurrentLog].Bytes += bytes; }
    const char* HeldName(const char* name, unsigned long key) const;

    void FlushTypes();
    void FlushHandles();
    void FlushPublics();
    std::string HolderOf(unsigned long place) const;
    CZelSymbol* FindTarget(const CZelSymbol& fixup) const;
    void ResolvePointers();
    void NoteLinkage() const;
    void FlushExterns();
    void FlushOffsets();
    void ResolveShortOffsets();
    void FlushSegment(CZelSegment& segment);
    void WriteCompressed(CZelSegment& segment);
    void WritePairTable(unsigned long id, const ZelSymbolList& list, bool (*include)(const CZelSymbol&));

    void BeginChunk(unsigned long id, unsigned long listType);
    // A chunk whose data size is known before it is written: its header is not gone back to.
    void BeginSizedChunk(unsigned long id, unsigned long size);
    void EndChunk();
    void WriteBytes(const void* data, unsigned long size);
    unsigned char* FieldAt(unsigned long place);

    std::vector<SizeLogEntry> SizeLog;
    size_t CurrentLog = 0;
    std::unique_ptr<CZRiffFile> File;
    std::string OutputName;
    CZelSegment Segments[ZelFormat::kSegCount];
    CZelSegment* Current;
    bool Compression = false;
    ZelSymbolList Symbols;
    ZelSymbolList PointerFixups;
    ZelSymbolList OffsetFixups;
    ZelSymbolList HandleFixups;
    ZelSymbolList Types;
    // The symbol being written, named by the writer's own fatal errors.
    std::string LastSymbol;
};
