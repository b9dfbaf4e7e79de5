#pragma once
// Name keys: everything data refers to (classes, symbols, labels, messages, files) is found by
// the CRC-32 of its name. The key is the reflected IEEE 802.3 CRC with start value 0xFFFFFFFF
// and no final inversion, so it is the complement of the common checksum of the same bytes.
// The table is a constant so that classes can hash their names from static initialisers in
// any order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace mg_crc_detail {
constexpr std::array<unsigned long, 256> MakeTable()
{
    std::array<unsigned long, 256> table{};
    for (unsigned long i = 0; i < 256; ++i) {
        unsigned long c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320UL : c >> 1;
        table[i] = c;
    }
    return table;
}
} // namespace mg_crc_detail

// Shared by the name keys and the random generator.
inline constexpr std::array<unsigned long, 256> CRCTable = mg_crc_detail::MakeTable();
static_assert(CRCTable[1] == 0x77073096UL, "reflected IEEE 802.3 table");

namespace mg_crc_detail {
// Table k gives what a byte contributes with k more bytes after it, so that eight bytes are
// folded in at once with independent lookups instead of a chain of eight.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSlices()
{
    std::array<std::array<uint32_t, 256>, 8> slices{};
    for (int i = 0; i < 256; ++i)
        slices[0][i] = static_cast<uint32_t>(CRCTable[i]);
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 256; ++i)
            slices[k][i] = (slices[k - 1][i] >> 8) ^ slices[0][slices[k - 1][i] & 0xFF];
    return slices;
}
inline constexpr std::array<std::array<uint32_t, 256>, 8> CRCSlices = MakeSlices();

inline uint32_t LoadLittle32(const unsigned char* bytes)
{
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap32(word);
#endif
    return word;
}

// Names are hashed by the hundred thousand a script; most are 10 to 40 bytes long.
inline uint32_t UpdateCRC(uint32_t crc, const unsigned char* bytes, size_t count)
{
    const auto& t = CRCSlices;
    for (; count >= 8; count -= 8, bytes += 8) {
        const uint32_t low = LoadLittle32(bytes) ^ crc;
        const uint32_t high = LoadLittle32(bytes + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; count > 0; --count, ++bytes)
        crc = (crc >> 8) ^ t[0][(*bytes ^ crc) & 0xFF];
    return crc;
}
} // namespace mg_crc_detail

class CCRC32 {
public:
    // Bytes are hashed unsigned: names may hold characters of 0x80 and above.
    static constexpr unsigned long GetCRC(const char* name)
    {
        unsigned long crc = 0xFFFFFFFFUL;
        if (name == nullptr)
            return crc;
        if (!__builtin_is_constant_evaluated()) {
            crc = mg_crc_detail::UpdateCRC(0xFFFFFFFFU, reinterpret_cast<const unsigned char*>(name),
                                           __builtin_strlen(name));
            if (DiagFile)
                LogKey(crc, name);
            return crc;
        }
        for (; *name != '\0'; ++name)
            crc = (crc >> 8) ^ CRCTable[(static_cast<unsigned char>(*name) ^ crc) & 0xFF];
        return crc;
    }
    static unsigned long GetCRC(const void* buffer, int count)
    {
        if (count <= 0)
            return 0xFFFFFFFFUL;
        return mg_crc_detail::UpdateCRC(0xFFFFFFFFU, static_cast<const unsigned char*>(buffer),
                                        static_cast<size_t>(count));
    }

    // The name-key diagnostic stream: what the converter notes about names and sizes goes into
    // the diagnostic file while one is open (DiagFile) and is dropped otherwise. While it is
    // open, every name keyed at run time is noted with its key ("%08X - %s"), so that a key
    // found in packed data can be traced to its name. Only the converter opens it.
    static void DiagPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static std::FILE* DiagFile;

    // Left unset, like any plain number.
    CCRC32() {}
    constexpr CCRC32(const char* name) : m_Value(GetCRC(name)) {}
    constexpr CCRC32(unsigned long key) : m_Value(key) {}
    CCRC32& operator=(const char* name)
    {
        m_Value = GetCRC(name);
        return *this;
    }
    CCRC32& operator=(unsigned long key)
    {
        m_Value = key;
        return *this;
    }
    CCRC32& operator=(const CCRC32& other) = default;
    CCRC32(const CCRC32& other) = default;

    operator unsigned long&() { return m_Value; }
    constexpr operator unsigned long() const { return m_Value; }

private:
    static void LogKey(unsigned long key, const char* name);

    unsigned long m_Value;
};
// The records' sizes are the 32-bit product's; a 64-bit measurement build reads this header
// for its inline code only.
#ifndef MG_WIN32_TYPES_64
static_assert(sizeof(CCRC32) == 4, "a name key is one 32-bit word");
#endif
static_assert(CCRC32::GetCRC("abc") == 0xCADBBE3DUL, "name key of \"abc\"");
