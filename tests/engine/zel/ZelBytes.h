#pragma once
// Packed files written by the tests themselves, for tables the tests make from the engine's own
// tables at run time: one platform block of segments and the tables that patch them, laid out as
// the converter lays them out (the fixture writer zelfix.py writes the same container).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/names/CCRC32.h"
#include "engine/include/ZelFormat.h"

namespace zelbytes {

typedef std::vector<unsigned char> Bytes;

inline void PutWord(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = (unsigned char)(value >> (8 * i));
}

inline void AppendWord(Bytes& bytes, uint32_t value)
{
    bytes.resize(bytes.size() + 4);
    PutWord(bytes, bytes.size() - 4, value);
}

inline uint32_t Key(const char* text) { return (uint32_t)CCRC32::GetCRC(text); }

class Block {
public:
    // Appends payload to the segment at a 4-byte boundary; returns its place word.
    uint32_t Add(int segment, const Bytes& payload)
    {
        Bytes& data = Segments[segment];
        data.resize((data.size() + 3) & ~size_t(3));
        const uint32_t offset = (uint32_t)data.size();
        data.insert(data.end(), payload.begin(), payload.end());
        return ZelFormat::MakePlace((unsigned long)segment, offset);
    }
    // A typed record: a zero table pointer, then the payload.
    uint32_t Record(const char* className, const Bytes& payload, int segment = 0)
    {
        Bytes bytes(4, 0);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        const uint32_t where = Add(segment, bytes);
        TypeEntries.push_back({Key(className), where});
        return where;
    }
    // Lists a record of plain data (no table pointer) at the place.
    void Type(uint32_t classKey, uint32_t where) { TypeEntries.push_back({classKey, where}); }
    // The word at field holds target's place word, which the loader relocates.
    void Pointer(uint32_t field, uint32_t target)
    {
        Word(field, target);
        Offs.push_back(field);
    }
    void Word(uint32_t field, uint32_t value)
    {
        PutWord(Segments[ZelFormat::PlaceSegment(field)], ZelFormat::PlaceOffset(field), value);
    }
    void Export(const char* label, uint32_t where) { Publ.push_back({Key(label), where}); }
    void Import(const char* label, uint32_t field) { Extn.push_back({Key(label), field}); }

    // A creation record (table pointer, class, label, values, then extra) with its values after it
    // (none given: its values pointer is left for an import).
    uint32_t FillRecord(const char* recordClass, const char* objectClass, const char* label, const Bytes& values,
                        const Bytes& extra, int segment = 0)
    {
        Bytes payload;
        AppendWord(payload, Key(objectClass));
        AppendWord(payload, label ? Key(label) : 0);
        AppendWord(payload, 0);
        payload.insert(payload.end(), extra.begin(), extra.end());
        const uint32_t where = Record(recordClass, payload, segment);
        if (!values.empty())
            Pointer(where + 12, Add(segment, values));
        return where;
    }
    uint32_t Preset(const char* objectClass, const char* label, const Bytes& values)
    {
        return FillRecord("CPresetFillData", objectClass, label, values, Bytes(8, 0));
    }
    uint32_t Embedded(const char* objectClass, const char* label, int segment = 0)
    {
        return FillRecord("CEmbeddedFillData", objectClass, label, Bytes(4, 0), Bytes(4, 0), segment);
    }
    void Load(const char* file)
    {
        Bytes payload(4, 0);
        payload.insert(payload.end(), file, file + std::string(file).size() + 1);
        Record("CZelLoad", payload);
    }

    // The whole file: a "ZEL2" chunk file of this one "PCX " block.
    Bytes File() const
    {
        Bytes block = FourCC("PCX ");
        Chunk(block, "TYPE", Pairs(TypeEntries));
        Chunk(block, "HNDL", Pairs({}));
        Bytes offs;
        AppendWord(offs, (uint32_t)Offs.size());
        for (uint32_t place : Offs)
            AppendWord(offs, place);
        Chunk(block, "OFFS", offs);
        Chunk(block, "PUBL", Pairs(Publ));
        Chunk(block, "EXTN", Pairs(Extn));
        const char* const names[] = {"DATA", "TEMP", "EXTA", "PLAT"};
        for (int segment = 0; segment < 4; ++segment)
            if (segment == 0 || !Segments[segment].empty())
                Chunk(block, names[segment], Segments[segment]);
        Bytes list = FourCC("ZEL2");
        Chunk(list, "LIST", block);
        Bytes file;
        Chunk(file, "RIFF", list);
        return file;
    }

    Bytes Segments[4];

private:
    typedef std::vector<std::pair<uint32_t, uint32_t>> KeyedPlaces;
    static Bytes FourCC(const char* id) { return Bytes(id, id + 4); }
    static void Chunk(Bytes& out, const char* id, const Bytes& payload)
    {
        out.insert(out.end(), id, id + 4);
        AppendWord(out, (uint32_t)payload.size());
        out.insert(out.end(), payload.begin(), payload.end());
        if (payload.size() & 1)
            out.push_back(0);
    }
    static Bytes Pairs(const KeyedPlaces& pairs)
    {
        Bytes out;
        AppendWord(out, (uint32_t)pairs.size());
        for (const auto& pair : pairs) {
            AppendWord(out, pair.first);
            AppendWord(out, pair.second);
        }
        return out;
    }

    std::vector<uint32_t> Offs;
    KeyedPlaces TypeEntries, Publ, Extn;
};

// One field value: name key, length, element, kind, then the data; a run ends with a zero key.
inline Bytes Value(uint32_t key, uint8_t kind, uint32_t word)
{
    Bytes out;
    AppendWord(out, key);
    out.push_back(4);
    out.push_back(0);
    out.push_back(0);
    out.push_back(kind);
    AppendWord(out, word);
    return out;
}

inline Bytes Run(const Bytes& values)
{
    Bytes out = values;
    AppendWord(out, 0);
    return out;
}

} // namespace zelbytes
