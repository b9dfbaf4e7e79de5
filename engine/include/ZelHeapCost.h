#pragma once
// What one loaded copy of a packed file takes of the engine heap beyond its data segments and
// tables: the loader's bookkeeping, and what records of some kinds make as they are built (a
// texture's, a sound's and a mesh's device copies, the checks of parameter blocks' field values,
// the object a layout block makes). The converter weighs each copy a level loads with it against
// the heap the host gives; the engine checks its own sizes against the bounds here where they
// are compiled, so that the two cannot drift apart. Every figure is a bound from above, so the
// weighing errs towards warning early.
#include <cstdint>

#include "core/heap/ZHeapArena.h"

namespace ZelHeapCost {

// A heap block for a request of `bytes`, as the arena claims it.
constexpr uint64_t Block(uint64_t bytes)
{
    return bytes > 0xFFFFFFF0ull ? bytes + sizeof(ZHeapBlock) + alignof(ZHeapBlock)
                                 : ZHeapArena::BlockBytes(static_cast<unsigned long>(bytes));
}

// Bounds on objects whose sizes only their own code knows: the engine's are checked where they
// are compiled; the device layers' objects (a texture, a level, a buffer, a sound buffer) take
// under 100 bytes each, and the host's run of a level of art checks the whole.
constexpr unsigned long kFileObject = 320;      // a CZelFile: one for each platform block of a copy
constexpr unsigned long kLongestName = 496;     // the copy of the name a file is loaded by, at most
constexpr unsigned long kLiveSegmentNode = 64;  // the node that finds a loaded segment by address
constexpr unsigned long kTextureObject = 64;    // the engine's record of a device texture
constexpr unsigned long kDeviceObject = 128;    // a device texture, one of its levels, a buffer
constexpr unsigned long kSoundShare = 32;       // the shared holder of a sound buffer's bytes
constexpr unsigned long kMaxTextureLevels = 12; // 2048 texels a side
// The check of parameter blocks' field values keeps a table of every field value it has met,
// 12 bytes a slot, at most half of them full, for the whole of a load no other encloses; while
// it grows, the old table stands beside the new one twice its size.
constexpr unsigned long kWalkSlot = 12;
constexpr uint64_t kPerFieldValue = kWalkSlot * 2 * 3;

// The loader's own part of one copy: the file objects of its blocks, each with the name it was
// loaded by, a node for each segment it keeps, and the address of each record it builds.
constexpr uint64_t Bookkeeping(uint64_t blocks, uint64_t keptSegments, uint64_t records)
{
    return blocks * (Block(kFileObject) + Block(kLongestName)) + keptSegments * Block(kLiveSegmentNode) +
           (records > 0 ? Block(4 * records) : 0);
}

// A texture of `width` texels a side with `levels` mip levels: the engine's record of it, and
// the device's texture, which keeps each level in its format (16 bits a texel unless the file
// gives 32) and once more as 32-bit colour for drawing.
constexpr uint64_t Texture(uint64_t width, uint64_t levels, uint64_t bitDepth)
{
    const uint64_t texelBytes = bitDepth == 32 ? 4 : 2;
    uint64_t bytes =
        Block(kTextureObject) + Block(kDeviceObject) + Block(4 * kMaxTextureLevels) + Block(12 * kMaxTextureLevels);
    for (uint64_t level = 0, size = width; level<levels; ++level, size = size> 1 ? size / 2 : 1)
        bytes += Block(kDeviceObject) + Block(size * size * texelBytes) + Block(size * size * 4);
    return bytes;
}

// A sound sample of `length` bytes, which the sound device copies into a buffer of its own.
constexpr uint64_t Sound(uint64_t length) { return Block(kDeviceObject) + Block(kSoundShare) + Block(length); }

// One of a mesh's vertex or index buffers of `bytes`, which the device copies.
constexpr uint64_t MeshBuffer(uint64_t bytes) { return Block(kDeviceObject) + Block(bytes); }

// What making an object for a layout block adds to what the engine's class table measures for its
// class as it is written (`bytes`: the object as its class makes it, and the layout save's record
// of the values it was made with, made by the engine's own code there): its handle, its label and
// the layout's note of it, about 250 bytes measured in the host.
constexpr unsigned long kLayoutExtra = 320;
constexpr uint64_t LayoutObject(uint64_t bytes) { return bytes + kLayoutExtra; }

// The field values of parameter blocks that one copy holds, each met once by the check.
constexpr uint64_t FieldValues(uint64_t values) { return values * kPerFieldValue; }

} // namespace ZelHeapCost
