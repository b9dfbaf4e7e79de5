#pragma once
// Storage a draw call makes and drops, taken from the C heap. Inside a game, global new is the
// game's arena, a first-fit list that walks every live block of the game from its lowest hole:
// a driver's per-draw scratch has no business there, and each draw would pay that walk several
// times over (most of a terrain frame's time went there).
#include <cstdlib>
#include <new>
#include <vector>

namespace d3d9sw {

template <class T> class SystemAllocator {
public:
    using value_type = T;
    SystemAllocator() = default;
    template <class U> SystemAllocator(const SystemAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        if (void* p = std::malloc(n * sizeof(T)))
            return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <class U> bool operator==(const SystemAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const SystemAllocator<U>&) const noexcept { return false; }
};

template <class T> using SystemVector = std::vector<T, SystemAllocator<T>>;

// Objects a draw creates on the heap take this as a base to come from the C heap too.
struct SystemAllocated {
    static void* operator new(std::size_t bytes)
    {
        if (void* p = std::malloc(bytes))
            return p;
        throw std::bad_alloc();
    }
    static void* operator new(std::size_t bytes, std::align_val_t alignment)
    {
        const std::size_t align = static_cast<std::size_t>(alignment);
        if (void* p = std::aligned_alloc(align, (bytes + align - 1) / align * align))
            return p;
        throw std::bad_alloc();
    }
    static void operator delete(void* p) noexcept { std::free(p); }
    static void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
};

} // namespace d3d9sw
