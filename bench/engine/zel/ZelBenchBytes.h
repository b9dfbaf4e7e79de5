// Little-endian words and RIFF chunks, for the benchmarks that write their own packed files.
#pragma once

#include <utility>
#include <vector>

namespace zelbench {

inline void Put(std::vector<unsigned char>& out, unsigned long word)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((unsigned char)(word >> (8 * i)));
}

// A chunk's id, size and data, padded to an even length as RIFF wants.
inline void PutChunk(std::vector<unsigned char>& out, const char* id, const std::vector<unsigned char>& data)
{
    out.insert(out.end(), id, id + 4);
    Put(out, data.size());
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1)
        out.push_back(0);
}

// A table of word pairs (type and export tables): its count, then each pair.
inline std::vector<unsigned char> Pairs(const std::vector<std::pair<unsigned long, unsigned long>>& pairs)
{
    std::vector<unsigned char> out;
    Put(out, pairs.size());
    for (const auto& p : pairs) {
        Put(out, p.first);
        Put(out, p.second);
    }
    return out;
}

} // namespace zelbench
