#pragma once

#include "qvrn/ParserImp.h"

#include <cstdint>
#include <vector>

// A chunk of frames that only a later failure can come back to, kept in a few bytes each
// instead of a whole frame: on ordinary input most of the stack is such frames (choices with
// alternatives left untried, and the frames they hang under), and a frame changes little from
// the one below it. The encoding loses nothing, so a thawed chunk is the chunk that was frozen.
namespace qvparse {

// Writes the encoding of `count` frames at the start of `out`, grown as it may need, and
// returns its length.
size_t FreezeFrames(const ParserImp::Frame* frames, long count, std::vector<uint8_t>& out);

// Decodes what FreezeFrames wrote for `count` frames.
void ThawFrames(const std::vector<uint8_t>& in, ParserImp::Frame* frames, long count);

} // namespace qvparse
