#pragma once
// Hash index from a 32-bit name key to a pointer. The bucket of a key is key AND mask; each
// bucket is a small array scanned from the front, so the first pair with a key wins.
// The table owns its buckets, not the objects its values point to.
#include <memory>
#include <vector>

class ZSearchTable {
public:
    explicit ZSearchTable(unsigned long mask = 255);
    ~ZSearchTable();
    ZSearchTable(const ZSearchTable&) = delete;
    ZSearchTable& operator=(const ZSearchTable&) = delete;

    void* Find(unsigned long key) const;
    // True (and nothing changes) when the key is already held with a non-null value.
    bool Add(unsigned long key, void* value);
    // Removes the first pair with the key; the bucket's last pair takes its place.
    void Remove(unsigned long key);

    // Pairs allocated in the bucket of key (for growth checks).
    unsigned short GetCapacity(unsigned long key) const;

    unsigned long GetMask() const { return Mask; }
    // Spreads the pairs over mask + 1 buckets, each keeping the order its pairs had. Pairs of one
    // key stay in one bucket in their order, so every lookup answers as before.
    void Rehash(unsigned long mask);

private:
    struct Pair {
        unsigned long Key;
        void* Value;
    };
    struct Bucket {
        unsigned short Count;
        unsigned short Capacity;
        Pair* Pairs;
    };

    Bucket& BucketOf(unsigned long key) const { return Buckets[key & Mask]; }
    void Grow(Bucket& bucket);
    Pair* Allocate(unsigned count);

    unsigned long Mask;
    Bucket* Buckets;
    // Small buckets' pairs are cut from blocks of the table's own: a table of a level's elements
    // has tens of thousands of buckets, each grown a few times, and a heap block each would cost
    // more than the index saves. A grown bucket's old pairs wait, in a list per size, for the
    // next bucket to grow to that size.
    std::vector<std::unique_ptr<Pair[]>> Blocks;
    Pair* Spare = nullptr;
    unsigned SpareCount = 0;
    static const int FreeSizes = 5; // 2, 4, 8, 16 and 32 pairs
    Pair* Free[FreeSizes] = {};
};
