#pragma once

#include "qvrn/ParserImp.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// A chunk of frames that only a later failure can come back to, kept in a few bytes each
// instead of a whole frame: on ordinary input most of the stack is such frames (choices with
// alternatives left untried, and the frames they hang under), and a frame changes little from
// the one below it. The encoding loses nothing, so a thawed chunk is the chunk that was frozen.
namespace qvparse {

// Leaves what it makes uninitialised: the encoder's buffer takes room for the largest encoding
// there could be, about a quarter of a MB, and each encoding writes a small part of it. Cleared, all of it
// would be memory in use from the first chunk frozen to the end of the thread.
template <class T> struct UninitializedAllocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U> UninitializedAllocator(const UninitializedAllocator<U>&) {}
    template <class U> void construct(U* at) { ::new (static_cast<void*>(at)) U; }
    template <class U, class... Args> void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using FreezeBuffer = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

// Writes the encoding of `count` frames at the start of `out`, grown as it may need, and
// returns its length.
size_t FreezeFrames(const ParserImp::Frame* frames, long count, FreezeBuffer& out);

// Decodes what FreezeFrames wrote for `count` frames.
void ThawFrames(const std::vector<uint8_t>& in, ParserImp::Frame* frames, long count);

} // namespace qvparse
