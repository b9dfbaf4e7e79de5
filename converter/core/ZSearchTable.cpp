#include "converter/core/ZSearchTable.h"

#include "converter/core/ConsoleOutput.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {
const unsigned MaxBucketPairs = 65535;
// Pairs of one block: 4 KB on the 32-bit build.
const unsigned BlockPairs = 512;
// Buckets of up to this many pairs take them from the blocks; larger ones, rare, from the heap,
// so that a bucket grown very large leaves no trail of its earlier arrays behind.
const unsigned BlockBucketPairs = 32;

bool OnHeap(unsigned short capacity) { return capacity > BlockBucketPairs; }

// The list of free arrays of a size cut from the blocks (a power of two from 2 to 32).
int FreeList(unsigned capacity) { return __builtin_ctz(capacity) - 1; }
} // namespace

ZSearchTable::ZSearchTable(unsigned long mask) : Mask(mask), Buckets(new Bucket[mask + 1]()) {}

ZSearchTable::~ZSearchTable()
{
    for (unsigned long i = 0; i <= Mask; ++i)
        if (OnHeap(Buckets[i].Capacity))
            delete[] Buckets[i].Pairs;
    delete[] Buckets;
}

void* ZSearchTable::Find(unsigned long key) const
{
    const Bucket& bucket = BucketOf(key);
    for (unsigned i = 0; i < bucket.Count; ++i)
        if (bucket.Pairs[i].Key == key)
            return bucket.Pairs[i].Value;
    return nullptr;
}

bool ZSearchTable::Add(unsigned long key, void* value)
{
    Bucket& bucket = BucketOf(key);
    for (unsigned i = 0; i < bucket.Count; ++i)
        if (bucket.Pairs[i].Key == key && bucket.Pairs[i].Value)
            return true;
    if (bucket.Count == bucket.Capacity)
        Grow(bucket);
    bucket.Pairs[bucket.Count++] = Pair{key, value};
    return false;
}

void ZSearchTable::Remove(unsigned long key)
{
    Bucket& bucket = BucketOf(key);
    for (unsigned i = 0; i < bucket.Count; ++i) {
        if (bucket.Pairs[i].Key == key) {
            bucket.Pairs[i] = bucket.Pairs[--bucket.Count];
            return;
        }
    }
}

unsigned short ZSearchTable::GetCapacity(unsigned long key) const { return BucketOf(key).Capacity; }

void ZSearchTable::Rehash(unsigned long mask)
{
    Bucket* old = Buckets;
    const unsigned long oldMask = Mask;
    // The old pairs are read while the new buckets take theirs from fresh blocks.
    std::vector<std::unique_ptr<Pair[]>> oldBlocks;
    oldBlocks.swap(Blocks);
    Spare = nullptr;
    SpareCount = 0;
    std::fill(std::begin(Free), std::end(Free), nullptr);
    Buckets = new Bucket[mask + 1]();
    Mask = mask;
    for (unsigned long i = 0; i <= oldMask; ++i) {
        for (unsigned j = 0; j < old[i].Count; ++j) {
            Bucket& bucket = BucketOf(old[i].Pairs[j].Key);
            if (bucket.Count == bucket.Capacity)
                Grow(bucket);
            bucket.Pairs[bucket.Count++] = old[i].Pairs[j];
        }
        if (OnHeap(old[i].Capacity))
            delete[] old[i].Pairs;
    }
    delete[] old;
}

ZSearchTable::Pair* ZSearchTable::Allocate(unsigned count)
{
    if (OnHeap(static_cast<unsigned short>(count)))
        return new Pair[count];
    // A free array keeps the next one of its size in its first pair.
    Pair*& free = Free[FreeList(count)];
    if (free) {
        Pair* pairs = free;
        free = static_cast<Pair*>(pairs->Value);
        return pairs;
    }
    if (count > SpareCount) {
        Blocks.emplace_back(new Pair[BlockPairs]);
        Spare = Blocks.back().get();
        SpareCount = BlockPairs;
    }
    Pair* pairs = Spare;
    Spare += count;
    SpareCount -= count;
    return pairs;
}

// 0 becomes 2 (most buckets of a full index hold one or two pairs), small buckets double,
// larger ones grow by 32 pairs; a bucket whose count
// would pass what its 16-bit counter holds stops the converter instead of wrapping.
void ZSearchTable::Grow(Bucket& bucket)
{
    if (bucket.Capacity >= MaxBucketPairs)
        vbail("Search table bucket overflow: more than %u names share one bucket\n", MaxBucketPairs);
    unsigned capacity = bucket.Capacity == 0 ? 2 : bucket.Capacity < 32 ? bucket.Capacity * 2u : bucket.Capacity + 32u;
    if (capacity > MaxBucketPairs)
        capacity = MaxBucketPairs;
    Pair* pairs = Allocate(capacity);
    if (bucket.Count)
        memcpy(pairs, bucket.Pairs, bucket.Count * sizeof(Pair));
    if (OnHeap(bucket.Capacity)) {
        delete[] bucket.Pairs;
    } else if (bucket.Capacity) {
        Pair*& free = Free[FreeList(bucket.Capacity)];
        bucket.Pairs->Value = free;
        free = bucket.Pairs;
    }
    bucket.Pairs = pairs;
    bucket.Capacity = static_cast<unsigned short>(capacity);
}
