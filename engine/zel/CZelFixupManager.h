#pragma once
// The process-wide symbol table of packed data: exports, imports, handles and the in-place
// constructors of every record type that packed data may hold, all keyed by name key.
#include <cstdint>
#include <map>
#include <type_traits>
#include <vector>

#include "engine/zel/CZelStaticResource.h"

#pragma pack(push, 1)
// One symbol. Handle fields in packed data point at an entry and read its value at use time,
// so an entry's address never changes once it exists.
struct HashEntry {
    void* value;
    unsigned long key;
    const char* label;
};

// A handle field of a packed record: the address of a symbol entry (null when the key had no
// entry at load time). The value reads 0 once the file exporting it has unloaded.
class CZelHandle {
public:
    const HashEntry* GetEntry() const { return pEntry; }
    void* GetValue() const { return pEntry ? pEntry->value : nullptr; }
    unsigned long GetKey() const { return pEntry ? pEntry->key : 0; }
    bool IsValid() const { return GetValue() != nullptr; }

private:
    const HashEntry* pEntry;
};
#pragma pack(pop)
// The records' sizes are the 32-bit product's: a 64-bit measurement build compiles code that
// names them, but loads no packed data.
#ifndef MG_WIN32_TYPES_64
static_assert(sizeof(HashEntry) == 12, "HashEntry is referenced from packed data");
static_assert(sizeof(CZelHandle) == 4, "CZelHandle is a 32-bit packed field");
#endif

// One bucket. Entries live in fixed blocks that are never moved, so growing a bucket past its
// capacity keeps every handle and every registration's entry pointer valid. A bucket that holds
// very many entries also keeps an index of them by key: every export and handle of a loaded
// file searches a bucket, entries are never taken out, and searched one by one they would cost
// in proportion to the symbols already known.
class CHashTableElement {
public:
    static const int kBlockEntries = 75;

    CHashTableElement();
    ~CHashTableElement();

    HashEntry& Get(int key);
    HashEntry* Find(int key);
    void Resize(int capacity);
    unsigned long GetKey(void* value);
    const char* GetLabel(void* value);
    HashEntry& operator[](int index);
    int GetLastIndex() const { return lastIndex; }
    int GetCapacity() const { return capacity; }

private:
    CHashTableElement(const CHashTableElement&) = delete;
    CHashTableElement& operator=(const CHashTableElement&) = delete;

    HashEntry* FindListed(int key);
    void IndexEntry(int index);
    void RebuildIndex();

    HashEntry** pBlocks;
    int lastIndex;
    int capacity;
    // Open addressing over entry numbers plus one (0 marks a free slot); a power of two in size,
    // at most half full. Null while the bucket is small.
    int* pIndex;
    unsigned long indexMask;
};

class CHashTable {
public:
    static const unsigned long kBucketMask = 255;

    HashEntry& Get(unsigned long key) { return Bucket(key).Get(int(key)); }
    HashEntry* Find(unsigned long key) { return Bucket(key).Find(int(key)); }
    CHashTableElement& Bucket(unsigned long key) { return buckets[key & mask]; }
    CHashTableElement& BucketAt(int index) { return buckets[index]; }
    int BucketCount() const { return int(mask) + 1; }

private:
    unsigned long mask = kBucketMask;
    CHashTableElement buckets[kBucketMask + 1];
};

// A record type's in-place constructor: gives the record at the address its table pointer and
// does the type's loading work.
typedef void (*ZelInPlaceConstructor)(void* record);
// The same for a run of records of the type, built in order (ZelConstructRunInPlace).
typedef void (*ZelRunConstructor)(const void* const* records, size_t count, size_t* built);

class CZelFixupManager {
public:
    CZelFixupManager();
    // Registers a record type: the entry keyed by the class name's key gets the class name as
    // its label and the constructor as its value. The loader also learns the record's size, so
    // that it refuses typed records that overlap or run past their segment, and a constructor
    // of whole runs, which builds a level's records without a call per record. A type of plain
    // data (no table pointer) is built like any other but has no destructor to call.
    CZelFixupManager(const char* className, ZelInPlaceConstructor constructor, ZelRunConstructor runConstructor,
                     unsigned long recordSize, bool hasTablePointer, void (*raise)(), void (*built)(void* record));

    static void* GetAddress(unsigned long key);
    static void SetAddress(unsigned long key, void* value);
    static const HashEntry* GetHashEntry(unsigned long key);
    static void SetLabel(unsigned long key, const char* label);
    // Takes the label off the entry if it is still that one: a label stored in a file goes with it.
    static void ClearLabel(unsigned long key, const char* label);
    static int GetKey(void* value);
    static const char* GetLabel(void* value);
    // The constructor and size registered for a record type; false for any other key. The
    // loader calls constructors from here, never from an entry's value, which a damaged file's
    // exports could have replaced.
    static bool GetRecordType(unsigned long classKey, ZelInPlaceConstructor& constructor,
                              ZelRunConstructor& runConstructor, unsigned long& size);
    static bool IsRecordType(unsigned long key);
    // Whether records of the type start with a table pointer, through which unloading destroys
    // them; false for plain data and for keys of no type.
    static bool HasTablePointer(unsigned long key);
    // Throws a null pointer of the registered type, for a catch to tell the classes it derives
    // from (ZelWords::IsTypeOf); null for keys of no type.
    static void (*GetRecordRaise(unsigned long key))();
    // What the type does once its block's records are built (ZelBlockBuilt); null for none.
    static void (*GetRecordBuilt(unsigned long key))(void* record);
    // The keys of every registered type.
    static std::vector<unsigned long> GetRecordKeys();

    static CHashTable* pSymbolTable;

private:
    static void BuildTable();

    struct RecordType {
        unsigned long key;
        unsigned long size;
        ZelInPlaceConstructor constructor;
        ZelRunConstructor runConstructor;
        bool hasTablePointer;
        void (*raise)();
        void (*built)(void* record);
    };
    static const RecordType* FindRecordType(unsigned long key);
    static const int kMaxRecordTypes = 512;
    static RecordType RecordTypes[kMaxRecordTypes];
    static int RecordTypeCount;

    HashEntry* pEntry;
};

// Registers a record class for packed data from a static initialiser of its source file.
#define ZEL_REGISTER_RECORD(Class) ZEL_REGISTER_RECORD_AS(Class, #Class)
// The same for records stored under another class's name, which Class builds.
#define ZEL_REGISTER_RECORD_AS(Class, Name)                                                                            \
    static CZelFixupManager s_##Class##Registration(Name, ZelConstructInPlace<Class>, ZelConstructRunInPlace<Class>,   \
                                                    sizeof(Class), std::is_polymorphic<Class>::value,                  \
                                                    ZelRaisePointer<Class>, ZelBlockBuilt<Class>::Function)
