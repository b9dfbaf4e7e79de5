#pragma once
// One packed data file in memory: its segments patched in place (pointers, imports, exports,
// handles) and its typed records constructed over their stored bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <windows.h>

#include "core/riff/CZRiffFile.h"
#include "engine/zel/CZelStaticResource.h"
#include "engine/include/ZelFormat.h"

class CKzqCompressor;
namespace ZelWords {
struct Layout;
}

class CZelFile {
public:
    enum Segment {
        SegData = ZelFormat::kSegData,
        SegTemp = ZelFormat::kSegTemp,
        SegExtra = ZelFormat::kSegExtra,
        SegPlat = ZelFormat::kSegPlat,
        SegCount = ZelFormat::kSegCount
    };

    CZelFile();
    ~CZelFile();

    // 0 = success. A missing or damaged file is fatal with a message naming it.
    int Load(const char* name);
    // Whether Load would find the file (in the pack, as its hashed loose file or by name).
    static bool Exists(const char* name);

    static void LoadChunkCategories(unsigned long mask) { ChunkCategories = mask; }
    static void RegisterHackCallback(void (*callback)()) { pHackCallback = callback; }

    CZelFile* GetNext() const { return pNext; }
    void* GetSegment(int segment) const { return pSegment[segment]; }
    unsigned long GetSegmentSize(int segment) const { return SegmentSize[segment]; }

    // True when [p, p + length) lies inside one segment of a file that is loaded or loading:
    // records check pointers they follow with it before trusting damaged data.
    static bool IsLoadedData(const void* p, unsigned long length);
    // True when a text starts at p whose terminating zero lies in the same loaded segment: a
    // text member read with strlen must not run past its segment.
    static bool IsLoadedText(const void* p);
    // True when p lies in a file's temporary segment, which is freed once the file has loaded:
    // a record that outlives the load must not keep pointers into it.
    static bool IsTemporaryData(const void* p);
    // True when memory at holder, which outlives the load (anything but a temporary segment),
    // would lead to target in a temporary segment: followed later, it would reach freed memory.
    static bool LeadsIntoTemporary(const void* holder, const void* target)
    {
        return IsTemporaryData(target) && !IsTemporaryData(holder);
    }
    // Bytes from p to the end of the loaded segment holding it, 0 when none does.
    static unsigned long BytesAvailable(const void* p);
    // The name of the loaded file whose segments hold p, null when none does.
    static const char* NameOf(const void* p);
    // A number for the loaded segment holding p, 0 when none does: no other segment, loaded
    // before or after, has it, so what was noted of an address holds while the number does.
    static unsigned long SegmentSerial(const void* p);
    // How many segments that stay once their file has loaded have been freed so far: what was
    // found of the data they hold while the count stays holds, as segments that are added take
    // nothing from those already loaded (a temporary segment, freed at the end of each load,
    // holds nothing anything keeps).
    static unsigned long SegmentsFreed() { return FreedSegments; }
    // True while a file loads, from the start of the load no other encloses to its end.
    static bool IsLoading() { return pInnermostLoad != nullptr; }
    // The name of the file whose load is innermost, null while none loads: a refusal that names
    // another file (one holding values a record of this one imports) names this one too.
    static const char* LoadingName();
    // True when a loaded (or loading) file lists a typed record of that class key at p: a
    // record that follows an array of typed records checks each element with it.
    static bool IsTypedRecord(const void* p, unsigned long classKey);
    // The class key of the typed record a loaded (or loading) file lists at p, 0 where none.
    static unsigned long ListedClassAt(const void* p);
    // True when p is a record with a table of functions that a loaded (or loading) file has
    // built: damage can point a field at a record left unbuilt (a class the engine does not know,
    // or one not built yet), or at a record of plain data, which has no table of functions to call.
    static bool IsBuiltRecord(const void* p);
    // True when a record the loader builds starts inside [p, p + length): building it writes its
    // table of functions there, so data a record keeps apart from itself must not hold one.
    static bool HoldsRecordStart(const void* p, unsigned long length);
    // True when [p, p + length) reaches into a record a loaded file lists (its start or any later
    // byte): parts a record keeps apart from itself, which it writes, must lie clear of every
    // other record's fields.
    static bool OverlapsRecord(const void* p, unsigned long length);
    // The one rule for a record that code keeps past the load that gave it (KeptRecord, a member
    // of an object, a value of a saved game): a built record of class T in a segment that stays,
    // or an object of class T the engine published. p is not null.
    template <class T> static bool IsKeptRecord(const void* p) { return IsLastingRecord(p) && IsOfClass<T>(p); }
    // A record pointer an object follows, before calling through it, which may come from a file
    // or from the engine's own code. Where it leads into loaded data, or to what a symbol holds,
    // a file or a save gave it: it must pass the kept record rule. Anything else the engine made
    // at run time (a resource it built), which the loader has no say over.
    template <class T> static bool IsSoundRecordPointer(const T* p)
    {
        return !p || (!IsLoadedData(p, 1) && !IsSymbolValue(p)) || IsKeptRecord<T>(p);
    }
    // The same for a pointer stored in loaded data, which the loader has fixed up (or damage has
    // left as raw bytes): outside loaded data it can only be an import, the value of a symbol the
    // engine published, of class T.
    template <class T> static bool IsSoundStoredPointer(const T* p)
    {
        return !p || ((IsLoadedData(p, 1) ? IsBuiltRecord(p) : IsPublishedObject(p)) && IsOfClass<T>(p));
    }
    // True when p is the value of a symbol outside loaded data: an object the engine published.
    static bool IsPublishedObject(const void* p);
    // True when p is the value of any symbol: an export, a published object or a record type's
    // constructor.
    static bool IsSymbolValue(const void* p);
    // Where the kept record rule lets a record lie: a built record in a segment that stays, or
    // an object the engine published (never a record type's constructor).
    static bool IsLastingRecord(const void* p);
    // The record a label names, for code that keeps it past the load it happens in: null where
    // the label names no built record of class T in loaded data (a level may give the name to a
    // record of any kind), nor an object of class T the engine published (it publishes objects
    // of many kinds), or a record in a temporary segment, which its load frees.
    template <class T> static T* KeptRecord(unsigned long key)
    {
        T* p = static_cast<T*>(LabelAddress(key));
        return p && IsKeptRecord<T>(p) ? p : nullptr;
    }
    // How the loader fixes a 4-byte field up: as a pointer (relocated through the "OFFS" table
    // or imported through "EXTN") or as a handle bound to a symbol ("HNDL").
    enum FieldFixup { FixedPointer, FixedHandle };
    // True when the 4-byte field at p lies in a block whose records are being built and the
    // loader did not fix it up that way: a record must not take a non-zero word there for an
    // address, whatever its bytes (a number stored in its place, or a table entry damage moved
    // elsewhere). Outside such a block the answer is false: a field was checked, if at all,
    // while its own block was built.
    static bool IsUnfixedField(const void* p, FieldFixup fixup)
    {
        // Records ask about their fields one after the other: nearly every question falls in
        // the segment of the one before, answered here without a call.
        const FixedBits& last = LastAsked[fixup];
        const uintptr_t offset = (uintptr_t)p - (uintptr_t)last.Begin;
        return offset < last.Bytes ? !last.IsMarked(offset) : IsUnfixedInBuildingFile(p, fixup);
    }
    // Refuses the file for a pointer field of a record being built that holds a non-zero word the
    // loader did not fix up (IsUnfixedField), naming the file, the record's class and label, and
    // the field: fieldFormat with its arguments, formatted only for the message.
    [[noreturn]] static void RefuseUnfixedPointer(const void* record, const char* fieldFormat, ...);
    // "<class> <label>" of a record a loaded file holds, for messages: the class its type entry
    // names and the label (or key) it is exported under, else its place in the file. Slow.
    static void DescribeRecord(const void* record, char* text, size_t size);
    // The text of the label a record is exported under, where a loaded file gives it (its label
    // records, built or not yet); null otherwise. Slow: for messages.
    static const char* LabelOf(const void* record);
    // The key of the label whose import left the pointer field at p null when its file loaded,
    // 0 when no import did: a record that finds the field null names the label it lacks.
    static unsigned long NullImportAt(const void* p);
    // A label for messages: its text where a loaded file labels its entry, else its name key
    // ("0x1F2E3D4C"); a file keeps the text of the labels it exports only.
    static void NameLabel(unsigned long key, char* text, size_t size);

    struct ChunkKind; // how one chunk id of a block is read and kept

    // Called once each time a load that no other load encloses ends (a level, the master file,
    // a splash file, with every file they load): what is kept only while a load lasts goes.
    static void RegisterLoadEndCallback(void (*callback)()) { pLoadEndCallback = callback; }

private:
    static void* LabelAddress(unsigned long key);
    // Only for p known to be a built record or an object the engine made.
    template <class T> static bool IsOfClass(const void* p)
    {
        auto* record = static_cast<CZelStaticResource*>(const_cast<void*>(p));
        return static_cast<const void*>(dynamic_cast<const T*>(record)) == p;
    }

    CZelFile(const CZelFile&) = delete;
    CZelFile& operator=(const CZelFile&) = delete;

    // The file's words, read in place: 32 bits in every build.
    struct Table {
        DWORD* pWords = nullptr; // the count, then the entries
        unsigned long Bytes = 0;
        unsigned long Count() const { return pWords ? pWords[0] : 0; }
        DWORD* Entries() const { return pWords + 1; }
    };
    enum TableId { TabOffs, TabPubl, TabExtn, TabType, TabHndl, TabCount };

    // A load under way, for as long as it lasts: a file's CZelLoad records load their files while
    // it is loading, so the loads in progress form one chain, innermost first.
    class LoadInProgress;
    static LoadInProgress* pInnermostLoad;
    static void (*pLoadEndCallback)();

    // A segment of a loaded (or loading) file, found by address: the checks records make of the
    // data they point into find the file that holds an address in one search, however many files
    // and blocks are loaded.
    struct LiveSegment {
        const unsigned char* Begin;
        unsigned long Bytes;
        CZelFile* File;
        int Segment;
        unsigned long Serial;
    };
    // By their first byte. Segments are separate allocations, so they never overlap: the one
    // holding an address is the last that starts at or before it, if it reaches it.
    static std::map<const unsigned char*, LiveSegment>& LiveSegments();
    static const LiveSegment* FindLive(const void* p);
    static const LiveSegment* pLastFound; // records ask about one segment many times in a row
    static unsigned long SegmentsAdded;
    static unsigned long FreedSegments;
    // The temporary segments loaded: those of the files whose loads are under way, a few at most.
    static std::vector<LiveSegment> TemporarySegments;
    static const LiveSegment* FindTemporary(const void* p);
    void AddLive(int segment);
    void FreeSegment(int segment);
    void DestroyChain();

    static void ReadPackIndex();
    static bool FindInPack(unsigned long key, unsigned long& offset);
    static bool FindNameInPack(const char* asked, const char* resolved, unsigned long& offset);
    int LoadFromPack(unsigned long offset);
    int LoadLoose(const char* asked, char* upperPath, char* lastComponent);

    int LoadChunks(CZRiffFile& riff);
    int LoadBlock(CZRiffFile& riff);
    bool ReadChunk(CZRiffFile& riff, const ChunkKind& kind, unsigned long size);
    bool ReadPayload(CZRiffFile& riff, void* dest, unsigned long length, bool compressed, unsigned long storedBytes,
                     int segment);
    bool ReadSlices(CZRiffFile& riff, CKzqCompressor* decompressor, unsigned char* out, unsigned long length,
                    int segment);
    bool RelocateBehind(CZRiffFile& riff, CKzqCompressor& decompressor, unsigned char* out, unsigned long length,
                        int segment);
    static unsigned long SliceAt(unsigned long done, unsigned long length);
    static bool DecompressSlice(CKzqCompressor& decompressor, unsigned char* out, unsigned long bytes);
    static bool ReadOddTail(CKzqCompressor& decompressor, unsigned char* out, unsigned long bytes);
    static bool TableFits(TableId id, const Table& table);
    bool HasBlock() const;
    CZelFile* AddChainedFile();

    void RelocateReadPointers(int segment, unsigned long bytesRead);
    void FixupOffsets();
    void FixupImports();
    void ReportMissingImports();
    void FixupExports();
    void FixupHandles();
    // Consecutive listed records of one class, built by one call of its run constructor, or one
    // by one when they are built out of the order listed; their class's key, size, declared words
    // and what it does once the block's records are built.
    struct BuildRun {
        void (*build)(const void* const* records, size_t count, size_t* built);
        void (*construct)(void* record);
        size_t count;
        unsigned long key;
        unsigned long size;
        const ZelWords::Layout* words;
        void (*built)(void* record);
    };
    friend class CZelWordCheck;
    void ConstructTypes();
    bool ListRecords(std::vector<BuildRun>& runs, bool& listedByAddress);
    void BuildListed(size_t first, const std::vector<BuildRun>& runs);
    void BuildSorted(size_t first, const std::vector<BuildRun>& runs);
    void SkipUnknownType(unsigned long key, DWORD& place);
    void CheckTypedExtents();
    void RequireDeclaredWords(size_t first, const std::vector<BuildRun>& runs);
    void AfterRecordsBuilt();
    void RefuseKeptTemporaryPointers();
    [[noreturn]] void RefuseKeptTemporaryPointer(const unsigned char* field, const void* target);
    void ReleaseTemporary();
    static void MarkFixed(uint32_t* bits, unsigned long offset);
    void ListFixedFields();
    void ForgetFixedFields();
    static bool IsUnfixedInBuildingFile(const void* p, FieldFixup fixup);
    void DestroyTypes(int segment);
    void ClearExports(int segment);
    void FreeTable(TableId table);

    unsigned char* Place(unsigned long place, unsigned long width, const char* what);
    unsigned char* PlaceQuick(unsigned long place, unsigned long width, const char* what);
    [[noreturn]] void Damaged(const char* format, ...);

    CZelFile* pNext;
    unsigned char* pSegment[SegCount];
    Table Tables[TabCount];
    char* pName;
    unsigned long SegmentSize[SegCount];
    // The fields of segments that stay which the loader fixed up to lead into a temporary
    // segment, until the records of the block are built.
    std::vector<const unsigned char*> IntoTemporary;
    // The records of the block, in the order listed, whose classes act once all of them are
    // built (a creation record makes its object, a load record loads its file).
    std::vector<std::pair<void*, void (*)(void* record)>> ActingOnceBuilt;
    // The fields imports left null, with their keys: said once the block's records are built,
    // and kept for as long as the fields are loaded, for records that find a field null. By
    // field, once the imports are bound.
    std::vector<std::pair<const void*, unsigned long>> NullImports;
    // The pointers listed before this entry of the "OFFS" table are relocated already.
    unsigned long PointersRelocated;
    // Records ask which of their fields the loader fixed up (IsUnfixedField): one bit per aligned
    // word of each segment and kind of fixup, kept while the block's records are built. Pointers
    // are marked as they are relocated, while their table entries are at hand; the "EXTN" and
    // "HNDL" tables, kept as long, are marked when a record first asks.
    bool bBuildingRecords;
    bool bFixedFieldsListed;
    std::vector<uint32_t> FixedFields[2][SegCount];
    // The segment a record last asked about, per kind of fixup: a record asks about its fields
    // one after the other, and records are built in address order, so nearly every question
    // falls in the segment of the one before and is answered without a search.
    struct FixedBits {
        const unsigned char* Begin;
        uintptr_t Bytes;
        const uint32_t* Bits;
        bool IsMarked(uintptr_t offset) const
        {
            return offset % 4 == 0 && (Bits[offset / 128] >> (offset / 4 % 32) & 1) != 0;
        }
    };
    static FixedBits LastAsked[2];
    // The records this file builds, by address: a level holds hundreds of thousands, and a sorted
    // array costs one allocation where a hashed set costs one per record. A level's records are
    // built in address order, so the first BuiltCount of them are the ones built; only records
    // built out of that order are flagged one by one in BuiltFlags, while they are being built.
    // Listing writes every address it makes room for, so making room leaves them unset rather
    // than clearing megabytes first.
    template <class T> struct UnsetAllocator : std::allocator<T> {
        template <class U> struct rebind {
            typedef UnsetAllocator<U> other;
        };
        UnsetAllocator() = default;
        template <class U> UnsetAllocator(const UnsetAllocator<U>&) {}
        template <class U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
        template <class U, class... Args> void construct(U* p, Args&&... args)
        {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    std::vector<const void*, UnsetAllocator<const void*>> BuiltRecords;
    size_t BuiltCount;
    std::vector<bool> BuiltFlags;
    // The records the type table lists, by address with their class keys, for IsTypedRecord: a
    // map checks each of its cells' decals, and walking the table for each was quadratic. Made
    // when first asked for, and again after the table, a segment or a record's listing changes.
    struct TypedPlace {
        const unsigned char* At;
        unsigned long Key;
    };
    std::vector<TypedPlace> TypedPlaces;
    bool TypedPlacesCurrent;
    size_t LastTyped; // where ListedClassAt found the last record
    const std::vector<TypedPlace>& ListTypedPlaces();
    const char* UnbuiltLabel(unsigned long key);
    static bool TypedPlaceBefore(const TypedPlace& a, const TypedPlace& b);

    static unsigned long ChunkCategories;
    static void (*pHackCallback)();
    static DWORD* pPackPairs; // the pack index's words as read
    static unsigned long PackPairCount;
    static DWORD PackBucketStart[ZelFormat::kPackBuckets];
    static bool bPackIndexRead;
    static CZRiffFile ZlpkFile;
};
