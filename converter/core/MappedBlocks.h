#pragma once
// Blocks of their own mappings, for the few large arrays that grow by doubling while a script is
// written out (the output segments, the writer's name slots). The converter's heap keeps what it
// frees, for speed, so a block doubled there left its old copy behind as a hole, and the new one
// needed a run of free memory as large as itself, which a heap full of a script's freed elements
// seldom has: the heap grew by megabytes while holding fewer. A mapping grows by moving its pages,
// without a copy, and goes back to the system when freed.
#include <cstddef>
#include <new>

// A zero-filled block of `bytes`; null when there is no memory.
void* MapBlock(size_t bytes);
// The block grown (or shrunk) to `newBytes`, its first bytes kept, what is new zero; null when
// there is no memory, the old block then left as it was.
void* RemapBlock(void* block, size_t oldBytes, size_t newBytes);
void UnmapBlock(void* block, size_t bytes);

// For containers that may grow large: arrays of at least kMappedBytes are mapped, smaller ones
// come from the heap as before (a mapping takes whole pages and two system calls).
template <class T> struct MappedAllocator {
    using value_type = T;
    static const size_t kMappedBytes = 256 << 10;

    MappedAllocator() = default;
    template <class U> MappedAllocator(const MappedAllocator<U>&) {}

    T* allocate(size_t count)
    {
        const size_t bytes = count * sizeof(T);
        if (bytes < kMappedBytes)
            return static_cast<T*>(::operator new(bytes));
        void* block = MapBlock(bytes);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t count)
    {
        const size_t bytes = count * sizeof(T);
        if (bytes < kMappedBytes)
            ::operator delete(block);
        else
            UnmapBlock(block, bytes);
    }
    template <class U> bool operator==(const MappedAllocator<U>&) const { return true; }
    template <class U> bool operator!=(const MappedAllocator<U>&) const { return false; }
};
