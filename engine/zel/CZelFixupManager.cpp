#include "engine/zel/CZelFixupManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "core/names/CCRC32.h"
#include "core/heap/ZHeap.h"
#include "core/output/ZOutput.h"

CHashTable* CZelFixupManager::pSymbolTable = nullptr;
CZelFixupManager::RecordType CZelFixupManager::RecordTypes[kMaxRecordTypes];
int CZelFixupManager::RecordTypeCount = 0;

CHashTableElement::CHashTableElement() : pBlocks(nullptr), lastIndex(-1), capacity(0), pIndex(nullptr), indexMask(0) {}

CHashTableElement::~CHashTableElement()
{
    for (int b = 0; b < capacity / kBlockEntries; ++b)
        delete[] pBlocks[b];
    delete[] pBlocks;
    delete[] pIndex;
}

HashEntry& CHashTableElement::operator[](int index) { return pBlocks[index / kBlockEntries][index % kBlockEntries]; }

namespace {

// Buckets up to this many entries are searched one by one; beyond it, through the index. Up to
// about a hundred, the walk through the blocks is as fast as the index (whose slots and entries
// lie apart), so levels of that many symbols a bucket keep the plain search.
const int kIndexFrom = 128;

// Keys of one bucket share their low bits, so the slot comes from the product's high bits,
// which every bit of the key reaches.
unsigned long IndexSlot(int key, unsigned long mask)
{
    const uint32_t mixed = uint32_t(key) * 0x9E3779B1u;
    return (mixed ^ mixed >> 16) & mask;
}

} // namespace

HashEntry* CHashTableElement::Find(int key)
{
    if (!pIndex)
        return FindListed(key);
    for (unsigned long slot = IndexSlot(key, indexMask);; slot = (slot + 1) & indexMask) {
        const int number = pIndex[slot];
        if (number == 0)
            return nullptr;
        HashEntry& entry = (*this)[number - 1];
        if (entry.key == (unsigned long)key)
            return &entry;
    }
}

// Block by block, for a bucket without an index.
HashEntry* CHashTableElement::FindListed(int key)
{
    for (int first = 0, b = 0; first <= lastIndex; first += kBlockEntries, ++b) {
        HashEntry* block = pBlocks[b];
        const int used = lastIndex + 1 - first < kBlockEntries ? lastIndex + 1 - first : kBlockEntries;
        for (int i = 0; i < used; ++i)
            if (block[i].key == (unsigned long)key)
                return &block[i];
    }
    return nullptr;
}

HashEntry& CHashTableElement::Get(int key)
{
    if (HashEntry* found = Find(key))
        return *found;
    if (lastIndex + 1 >= capacity)
        Resize(capacity + kBlockEntries);
    HashEntry& entry = (*this)[++lastIndex];
    entry.value = nullptr;
    entry.key = (unsigned long)key;
    entry.label = nullptr;
    if (pIndex && 2 * (unsigned long)(lastIndex + 1) <= indexMask + 1)
        IndexEntry(lastIndex);
    else if (lastIndex + 1 > kIndexFrom)
        RebuildIndex();
    return entry;
}

// An entry's key is never in the index yet: Get adds only keys that Find did not find.
void CHashTableElement::IndexEntry(int index)
{
    unsigned long slot = IndexSlot(int((*this)[index].key), indexMask);
    while (pIndex[slot] != 0)
        slot = (slot + 1) & indexMask;
    pIndex[slot] = index + 1;
}

// Sized for twice the entries in use and filled in entry order, so a key listed twice (possible
// only through operator[]) finds its first entry, as the search one by one does.
void CHashTableElement::RebuildIndex()
{
    delete[] pIndex;
    pIndex = nullptr;
    indexMask = 0;
    if (lastIndex + 1 <= kIndexFrom)
        return;
    unsigned long slots = 64;
    while (slots < 4 * (unsigned long)(lastIndex + 1))
        slots *= 2;
    pIndex = new int[slots]();
    indexMask = slots - 1;
    for (int i = 0; i <= lastIndex; ++i)
        if (!Find(int((*this)[i].key)))
            IndexEntry(i);
}

// Grows by whole blocks and never moves an existing block; shrinking only cuts the entries in
// use, because outstanding handles may still point into the blocks.
void CHashTableElement::Resize(int newCapacity)
{
    int blocksHeld = capacity / kBlockEntries;
    int blocksWanted = (newCapacity + kBlockEntries - 1) / kBlockEntries;
    if (blocksWanted > blocksHeld) {
        HashEntry** grown = new HashEntry*[blocksWanted];
        for (int b = 0; b < blocksHeld; ++b)
            grown[b] = pBlocks[b];
        for (int b = blocksHeld; b < blocksWanted; ++b)
            grown[b] = new HashEntry[kBlockEntries]();
        delete[] pBlocks;
        pBlocks = grown;
        capacity = blocksWanted * kBlockEntries;
    }
    if (lastIndex >= newCapacity) {
        lastIndex = newCapacity - 1;
        RebuildIndex();
    }
}

unsigned long CHashTableElement::GetKey(void* value)
{
    for (int i = 0; i <= lastIndex; ++i)
        if ((*this)[i].value == value)
            return (*this)[i].key;
    return 0;
}

const char* CHashTableElement::GetLabel(void* value)
{
    for (int i = 0; i <= lastIndex; ++i)
        if ((*this)[i].value == value)
            return (*this)[i].label;
    return nullptr;
}

static void FreeSymbolTable()
{
    delete CZelFixupManager::pSymbolTable;
    CZelFixupManager::pSymbolTable = nullptr;
}

// Types register from static initialisers in any order; whichever comes first builds the table.
void CZelFixupManager::BuildTable()
{
    if (pSymbolTable)
        return;
    pSymbolTable = new CHashTable;
    std::atexit(FreeSymbolTable);
}

CZelFixupManager::CZelFixupManager() : pEntry(nullptr) { BuildTable(); }

CZelFixupManager::CZelFixupManager(const char* className, ZelInPlaceConstructor constructor,
                                   ZelRunConstructor runConstructor, unsigned long recordSize, bool hasTablePointer,
                                   void (*raise)(), void (*built)(void* record))
    : CZelFixupManager()
{
    unsigned long key = CCRC32::GetCRC(className);
    pEntry = &pSymbolTable->Get(key);
    pEntry->label = className;
    pEntry->value = reinterpret_cast<void*>(constructor);
    if (RecordTypeCount >= kMaxRecordTypes)
        vbail("Too many packed record types registered (%s)", className);
    // Kept sorted by key, a key registered twice after its first registration, which stays the
    // one found.
    RecordType* const end = RecordTypes + RecordTypeCount++;
    RecordType* const at =
        std::upper_bound(RecordTypes, end, key, [](unsigned long k, const RecordType& type) { return k < type.key; });
    std::copy_backward(at, end, end + 1);
    *at = RecordType{key, recordSize, constructor, runConstructor, hasTablePointer, raise, built};
}

// Every export of a file asks whether its key is a record type, so the types are searched by
// halves rather than one by one.
const CZelFixupManager::RecordType* CZelFixupManager::FindRecordType(unsigned long key)
{
    const RecordType* const end = RecordTypes + RecordTypeCount;
    const RecordType* const found =
        std::lower_bound(static_cast<const RecordType*>(RecordTypes), end, key,
                         [](const RecordType& type, unsigned long k) { return type.key < k; });
    return found != end && found->key == key ? found : nullptr;
}

bool CZelFixupManager::GetRecordType(unsigned long classKey, ZelInPlaceConstructor& constructor,
                                     ZelRunConstructor& runConstructor, unsigned long& size)
{
    const RecordType* type = FindRecordType(classKey);
    if (!type)
        return false;
    constructor = type->constructor;
    runConstructor = type->runConstructor;
    size = type->size;
    return true;
}

bool CZelFixupManager::IsRecordType(unsigned long key) { return FindRecordType(key) != nullptr; }

bool CZelFixupManager::HasTablePointer(unsigned long key)
{
    const RecordType* type = FindRecordType(key);
    return type && type->hasTablePointer;
}

void (*CZelFixupManager::GetRecordRaise(unsigned long key))()
{
    const RecordType* type = FindRecordType(key);
    return type ? type->raise : nullptr;
}

void (*CZelFixupManager::GetRecordBuilt(unsigned long key))(void* record)
{
    const RecordType* type = FindRecordType(key);
    return type ? type->built : nullptr;
}

std::vector<unsigned long> CZelFixupManager::GetRecordKeys()
{
    std::vector<unsigned long> keys;
    for (int i = 0; i < RecordTypeCount; ++i)
        if (keys.empty() || keys.back() != RecordTypes[i].key)
            keys.push_back(RecordTypes[i].key);
    return keys;
}

void* CZelFixupManager::GetAddress(unsigned long key)
{
    BuildTable();
    return pSymbolTable->Get(key).value;
}

void CZelFixupManager::SetAddress(unsigned long key, void* value)
{
    BuildTable();
    pSymbolTable->Get(key).value = value;
}

const HashEntry* CZelFixupManager::GetHashEntry(unsigned long key)
{
    return pSymbolTable ? pSymbolTable->Find(key) : nullptr;
}

void CZelFixupManager::SetLabel(unsigned long key, const char* label)
{
    HashEntry* entry = pSymbolTable ? pSymbolTable->Find(key) : nullptr;
    if (!entry)
        vbail("Attempted to set the label on a non-existant symbol table entry");
    entry->label = label;
}

void CZelFixupManager::ClearLabel(unsigned long key, const char* label)
{
    HashEntry* entry = pSymbolTable ? pSymbolTable->Find(key) : nullptr;
    if (entry && entry->label == label)
        entry->label = nullptr;
}

int CZelFixupManager::GetKey(void* value)
{
    if (!pSymbolTable)
        return 0;
    for (int b = 0; b < pSymbolTable->BucketCount(); ++b)
        if (unsigned long key = pSymbolTable->BucketAt(b).GetKey(value))
            return int(key);
    return 0;
}

const char* CZelFixupManager::GetLabel(void* value)
{
    if (!value || !pSymbolTable)
        return nullptr;
    for (int b = 0; b < pSymbolTable->BucketCount(); ++b)
        if (const char* label = pSymbolTable->BucketAt(b).GetLabel(value))
            return label;
    return nullptr;
}
