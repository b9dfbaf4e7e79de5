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

namespace zelbench {

// One platform block of a packed file as the benchmarks write them: a main data segment whose
// pointers are all listed for relocation, its typed records, exports and imports by name key.
class PackedBlock {
public:
    unsigned long Here() const { return Data.size(); }
    void Word(unsigned long word) { Put(Data, word); }
    // A pointer field holding a place of this segment.
    void Pointer(unsigned long target)
    {
        Pointers.push_back(Here());
        Word(target);
    }
    // A pointer field the loader fills with the address a loaded file exports under the key.
    void Import(unsigned long key)
    {
        Imports.push_back({key, Here()});
        Word(0);
    }
    // The record of the class (by its name key) that starts here.
    void Record(unsigned long classKey) { Types.push_back({classKey, Here()}); }
    void Export(unsigned long key, unsigned long place) { Exports.push_back({key, place}); }
    // A fill-data record of the record type (its table pointer, class, label and pointer to its
    // values, then zeroed words of its own), whose values are to follow it. Returns its place.
    unsigned long FillRecord(unsigned long recordType, unsigned long classId, unsigned long label,
                             unsigned long ownWords)
    {
        const unsigned long at = Here();
        Record(recordType);
        Word(0);
        Word(classId);
        Word(label);
        Pointer(at + 16 + 4 * ownWords);
        for (unsigned long w = 0; w < ownWords; ++w)
            Word(0);
        return at;
    }
    // Text, padded to a whole word.
    void Text(const char* text)
    {
        for (const char* c = text;; ++c) {
            Data.push_back((unsigned char)*c);
            if (!*c)
                break;
        }
        while (Data.size() % 4)
            Data.push_back(0);
    }

    // The block as a "PCX " list chunk.
    void PutList(std::vector<unsigned char>& out) const
    {
        std::vector<unsigned char> offs;
        Put(offs, Pointers.size());
        for (unsigned long at : Pointers)
            Put(offs, at);
        std::vector<unsigned char> chunks = {'P', 'C', 'X', ' '};
        PutChunk(chunks, "TYPE", Pairs(Types));
        PutChunk(chunks, "HNDL", Pairs({}));
        PutChunk(chunks, "OFFS", offs);
        PutChunk(chunks, "PUBL", Pairs(Exports));
        PutChunk(chunks, "EXTN", Pairs(Imports));
        PutChunk(chunks, "DATA", Data);
        PutChunk(out, "LIST", chunks);
    }

private:
    std::vector<unsigned char> Data;
    std::vector<std::pair<unsigned long, unsigned long>> Types, Exports, Imports;
    std::vector<unsigned long> Pointers;
};

// A packed file of the blocks, one after the other: the first loads into the file object, each
// further one into an object chained behind it.
inline std::vector<unsigned char> PackedFile(const std::vector<PackedBlock>& blocks)
{
    std::vector<unsigned char> top = {'Z', 'E', 'L', '2'};
    for (const PackedBlock& block : blocks)
        block.PutList(top);
    std::vector<unsigned char> file;
    PutChunk(file, "RIFF", top);
    return file;
}

} // namespace zelbench
