/*
 * Reads an LWO2 file whole into memory and walks it with a stack of open chunks. Entry 0 of the
 * stack spans the whole buffer and entry 1 is the FORM pushed by Open; Descend and DescendSubChunk
 * push a chunk after checking that it fits its parent, Ascend pops it, and each primitive read
 * goes through Take or Holds against the chunk on top. Fail reports the absolute file offset with
 * the chunk path.
 */
#include "converter/import3d/ClwFile.h"

#include "converter/core/ConsoleOutput.h"
#include "converter/core/ScriptPath.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// Packs four characters big-endian, the same value ID4 reads from the file: "FORM" puts 'F' in the
// top byte.
unsigned long MakeId(const char (&text)[5])
{
    return static_cast<unsigned long>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<unsigned long>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<unsigned long>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<unsigned long>(static_cast<unsigned char>(text[3]));
}

std::string ClwFile::IdText(unsigned long id)
{
    // Bytes outside printable ASCII show as '?', so an id from a damaged file can still be
    // printed.
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(id >> (24 - 8 * i));
        text[i] = c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    }
    return text;
}

void ClwFile::Fail(const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    // The message is cut at 1023 characters.
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    const std::string place = Place();
    vbail("%s\n%s: offset %lu%s%s\n", message, m_Name.c_str(), static_cast<unsigned long>(m_Pos),
          place.empty() ? "" : ", in chunk ", place.c_str());
}

std::string ClwFile::Place() const
{
    std::string place;
    // Starts at 2 to skip the whole-file entry and the FORM, giving "SURF/BLOK" rather than
    // "FORM/SURF/BLOK".
    for (size_t i = 2; i < m_Stack.size(); ++i)
        place += (i > 2 ? "/" : "") + IdText(m_Stack[i].Id);
    return place;
}

bool ClwFile::Holds(size_t count)
{
    const Chunk& chunk = Current();
    if (m_Pos + count <= chunk.End)
        return true;
    // Keyed by the chunk's data start, so a second short field in the same chunk stays silent.
    if (m_WarnedChunk != chunk.DataStart) {
        m_WarnedChunk = chunk.DataStart;
        VerbosePrintf(0,
                      "warning: %s: offset %lu, chunk %s: %lu bytes, fewer than its fields; the missing ones are "
                      "not used and are skipped\n",
                      m_Name.c_str(), static_cast<unsigned long>(m_Pos), Place().c_str(), chunk.Size);
    }
    // Jumping to the chunk end makes every later Logged read in this chunk return zero without
    // reading.
    m_Pos = chunk.End;
    return false;
}

unsigned ClwFile::LoggedU2() { return Holds(2) ? U2() : 0; }

float ClwFile::LoggedF4() { return Holds(4) ? F4() : 0.0f; }

int ClwFile::LoggedVX()
{
    if (!Holds(2))
        return 0;
    const unsigned first = U2();
    // A high byte of 0xFF marks a 4-byte index whose low 24 bits follow: FF 01 00 02 gives
    // 0x010002 = 65538; any other value is the 2-byte index itself.
    if ((first & 0xFF00) != 0xFF00)
        return static_cast<int>(first);
    return Holds(2) ? static_cast<int>((first & 0xFF) << 16 | U2()) : 0;
}

void ClwFile::LoggedVEC12(float* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = LoggedF4();
}

std::string ClwFile::LoggedS0()
{
    const size_t end = Current().End;
    size_t nul = m_Pos;
    while (nul < end && m_Data[nul] != 0)
        ++nul;
    // With no NUL before the chunk end, asking one byte more than is left makes Holds warn and
    // skip to the end, and an empty string comes back.
    if (nul >= end) {
        Holds(end - m_Pos + 1);
        return std::string();
    }
    // maxLength is the exact length found, so S0's length check cannot fail here.
    return S0(static_cast<int>(nul - m_Pos));
}

bool ClwFile::Open(const char* path)
{
    m_Name = path;
    FILE* file = OpenScriptFile(path, "rb");
    if (!file)
        return false;
    // Read whole in one call where the size is known: grown piece by piece, a model of tens of
    // megabytes was copied over and over as the buffer doubled.
    m_Data.clear();
    struct stat status;
    // A failed fstat or a file that is not regular leaves everything to the loop below, which also
    // takes any bytes the first read left.
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        m_Data.resize(static_cast<size_t>(status.st_size));
        m_Data.resize(fread(m_Data.data(), 1, m_Data.size(), file));
    }
    unsigned char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        m_Data.insert(m_Data.end(), buffer, buffer + got);
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) {
        // errno is set so the caller can report this like a file that failed to open.
        errno = EIO;
        return false;
    }
    // Set before the header reads because U4 checks against Current(), which needs a chunk on the
    // stack.
    m_Stack.assign(1, Chunk());
    m_Stack[0].End = m_Data.size();
    m_Pos = 0;
    if (m_Data.size() < 12 || memcmp(m_Data.data(), "FORM", 4) != 0 || memcmp(m_Data.data() + 8, "LWO2", 4) != 0)
        Fail("Not a LightWave object: the file does not start with a FORM of type LWO2");
    m_Pos = 4;
    const unsigned long size = U4();
    // The size must cover the four-byte type and no more than the file holds after the 8-byte
    // header; the file is at least 12 bytes here, so the subtraction cannot wrap.
    if (size < 4 || size > m_Data.size() - 8)
        Fail("The FORM chunk claims %lu bytes but the file holds %lu after its header", size,
             static_cast<unsigned long>(m_Data.size() - 8));
    Chunk form;
    form.Id = MakeId("FORM");
    form.Size = size;
    // The form's data starts after its type word, at 12, and ends at 8 plus the size.
    form.DataStart = 12;
    form.End = 8 + static_cast<size_t>(size);
    strcpy(form.PrintableId, "FORM");
    m_Stack.push_back(form);
    m_Pos = 12;
    return true;
}

void ClwFile::FailShort(size_t count, const char* what)
{
    Fail("Chunk data ends inside a %s (%lu bytes needed, %lu left)", what, static_cast<unsigned long>(count),
         static_cast<unsigned long>(Current().End - m_Pos));
}

unsigned long ClwFile::U4()
{
    const unsigned char* p = Take(4, "U4");
    return static_cast<unsigned long>(p[0]) << 24 | static_cast<unsigned long>(p[1]) << 16 |
           static_cast<unsigned long>(p[2]) << 8 | p[3];
}

float ClwFile::F4()
{
    const unsigned char* p = Take(4, "F4");
    const unsigned int bits = static_cast<unsigned int>(p[0]) << 24 | static_cast<unsigned int>(p[1]) << 16 |
                              static_cast<unsigned int>(p[2]) << 8 | p[3];
    float value;
    // The bits are copied into the float rather than read through a cast pointer.
    memcpy(&value, &bits, sizeof value);
    return value;
}

unsigned long ClwFile::ID4()
{
    const unsigned char* p = Take(4, "ID4");
    return static_cast<unsigned long>(p[0]) << 24 | static_cast<unsigned long>(p[1]) << 16 |
           static_cast<unsigned long>(p[2]) << 8 | p[3];
}

std::string ClwFile::S0(int maxLength)
{
    const size_t start = m_Pos, end = Current().End;
    size_t nul = start;
    while (nul < end && m_Data[nul] != 0)
        ++nul;
    if (nul >= end)
        Fail("A string runs past the end of its chunk");
    if (nul - start > static_cast<size_t>(maxLength))
        Fail("A string of %lu characters is longer than the %d allowed", static_cast<unsigned long>(nul - start),
             maxLength);
    std::string text(reinterpret_cast<const char*>(m_Data.data() + start), nul - start);
    m_Pos = nul + 1;
    // A string with its NUL is padded to an even length: "ab" takes 3 bytes plus a pad to 4, "abc"
    // exactly 4. No pad is skipped when the string ends the chunk.
    if ((m_Pos - start) % 2 && m_Pos < end)
        ++m_Pos;
    return text;
}

void ClwFile::VEC12(float* out)
{
    // All 12 bytes are checked first, so the message names the vector rather than a single F4.
    if (m_Pos + 12 > Current().End)
        Fail("\nError reading vector from LW file\n%s", "the chunk ends inside the vector");
    for (int i = 0; i < 3; ++i)
        out[i] = F4();
}

const ClwFile::Chunk* ClwFile::Descend()
{
    const Chunk& parent = Current();
    // Fewer than 8 bytes left, for an ID4 and a U4, means no more chunks, and the position is left
    // unchanged.
    if (m_Pos + 8 > parent.End)
        return nullptr;
    Chunk chunk;
    chunk.Id = ID4();
    chunk.Size = U4();
    chunk.DataStart = m_Pos;
    if (chunk.Size > parent.End - m_Pos)
        Fail("Chunk %s claims %lu bytes but only %lu follow it", IdText(chunk.Id).c_str(), chunk.Size,
             static_cast<unsigned long>(parent.End - m_Pos));
    chunk.End = m_Pos + chunk.Size;
    memcpy(chunk.PrintableId, IdText(chunk.Id).c_str(), 5);
    m_Stack.push_back(chunk);
    // The pointer is into m_Stack and stays valid only until the next chunk is pushed.
    return &m_Stack.back();
}

const ClwFile::Chunk* ClwFile::DescendSubChunk(unsigned long wanted)
{
    if (m_Stack.size() < 2)
        vbail("\nSubchunks better belong to a parent chunk");
    const size_t start = m_Pos;
    for (;;) {
        const Chunk& parent = Current();
        // Sub-chunk headers are 6 bytes, an ID4 and a U2 size. When no match is left, the position
        // returns to where the search began, so another id can be searched from the same place.
        if (m_Pos + 6 > parent.End) {
            m_Pos = start;
            return nullptr;
        }
        Chunk chunk;
        chunk.Id = ID4();
        chunk.Size = U2();
        chunk.DataStart = m_Pos;
        if (chunk.Size > parent.End - m_Pos)
            Fail("Sub-chunk %s claims %lu bytes but only %lu are left in its parent", IdText(chunk.Id).c_str(),
                 chunk.Size, static_cast<unsigned long>(parent.End - m_Pos));
        chunk.End = m_Pos + chunk.Size;
        if (wanted == 0 || chunk.Id == wanted) {
            memcpy(chunk.PrintableId, IdText(chunk.Id).c_str(), 5);
            m_Stack.push_back(chunk);
            return &m_Stack.back();
        }
        // A skipped sub-chunk is passed together with its pad byte when its size is odd.
        m_Pos = chunk.End + (chunk.Size & 1);
    }
}

void ClwFile::Ascend()
{
    const Chunk chunk = m_Stack.back();
    m_Stack.pop_back();
    // The pad byte after an odd-sized chunk is skipped, but the position is clamped to the
    // parent's end where that byte is absent.
    m_Pos = chunk.End + (chunk.Size & 1);
    if (m_Pos > Current().End)
        m_Pos = Current().End;
}
