#pragma once
// Base of every record that lives in packed data. Records are built and destroyed in place over
// their stored bytes and never freed one by one, so allocation and copying do nothing.
#include <cstddef>
#include <type_traits>
#include <utility>

#pragma pack(push, 1)
class CZelStaticResource {
public:
    CZelStaticResource() {}
    virtual ~CZelStaticResource() {}

    void* operator new(size_t, void* where) { return where; }
    void operator delete(void*) {}
    void operator delete(void*, void*) {}

    CZelStaticResource(const CZelStaticResource&) {}
    CZelStaticResource& operator=(const CZelStaticResource&) { return *this; }
};
#pragma pack(pop)
// The records' sizes are the 32-bit product's; a 64-bit measurement build reads this header
// for its inline code only.
#ifndef MG_WIN32_TYPES_64
static_assert(sizeof(CZelStaticResource) == 4, "a packed record starts with its table pointer");
#endif

// Builds a record of type T over the stored bytes at the address. T's constructor must leave
// the stored fields alone (default-initialisation, not value-initialisation).
template <class T> void ZelConstructInPlace(void* record) { new (record) T; }

// Builds a run of records of type T at the addresses given, in order, counting each in *built as
// soon as it is built: the loader builds a level's records in address order, so the count tells
// which are built and a constructor sees exactly the records built before it. One call builds a
// whole run of a level.
template <class T> void ZelConstructRunInPlace(const void* const* records, size_t count, size_t* built)
{
    for (size_t i = 0; i < count; ++i) {
        new (const_cast<void*>(records[i])) T;
        ++*built;
    }
}

// Throws a null pointer of type T: a catch of a pointer to a class takes it exactly where T
// derives from that class, which the loader asks of a record's type before the record is built.
template <class T> [[noreturn]] void ZelRaisePointer() { throw static_cast<T*>(nullptr); }

// What a record type T does once every record of its block is built and its words checked (its
// BlockBuilt member: a creation record makes its object, a load record loads its file), in the
// order the block lists its records; null for a type without one.
template <class T, class = void> struct ZelBlockBuilt {
    static constexpr void (*Function)(void* record) = nullptr;
};
template <class T> struct ZelBlockBuilt<T, std::void_t<decltype(std::declval<T&>().BlockBuilt())>> {
    static void Run(void* record) { static_cast<T*>(record)->BlockBuilt(); }
    static constexpr void (*Function)(void* record) = Run;
};
