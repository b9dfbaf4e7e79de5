/*
 * Open chunks are kept as records on a stack whose top is m_pCurrent, and reads, seeks and size
 * checks are measured against that chunk's data. When reading, Descend pushes a record and
 * FindChunk walks sibling headers from the file position, either filling the record or popping it.
 * When writing, StartChunk writes a header stating a size, and Ascend measures what was written
 * and patches the header when the two differ. The helpers return true on failure, and the first
 * failed write's error is kept for Close.
 */
#include "core/riff/CZRiffFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr unsigned long kRIFF = 0x46464952UL; // "RIFF"
constexpr unsigned long kFORM = 0x4D524F46UL; // "FORM"
constexpr unsigned long kLIST = 0x5453494CUL; // "LIST"

// Reverses the byte order, as FORM sizes need: 0x00000102 becomes 0x02010000.
unsigned long Swap32(unsigned long v)
{
    return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
}

// Built from single bytes, so the result does not depend on the host's byte order; the first byte
// lands lowest, as in a chunk id.
unsigned long LittleEndian(const unsigned char* b)
{
    return b[0] | (static_cast<unsigned long>(b[1]) << 8) | (static_cast<unsigned long>(b[2]) << 16) |
           (static_cast<unsigned long>(b[3]) << 24);
}

void ToLittleEndian(unsigned long v, unsigned char* b)
{
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Where the chunk's data ends, or beyond 32 bits when a damaged size says so.
unsigned long long DataEnd(const ZRIFFCKINFO* chunk)
{
    // Summed in 64 bits: dataStart 0xFFFFFFF0 with size 0x20 gives 0x100000010 rather than
    // wrapping to 0x10, so callers can refuse it.
    return static_cast<unsigned long long>(chunk->dataStart) + chunk->size;
}

char g_FourCCText[5];

} // namespace

CZRiffFile::CZRiffFile()
    : m_pCurrent(nullptr), m_pFile(nullptr), m_SharedPosition(0), m_bAttached(false), m_bBigEndian(false),
      m_bTrailingPad(false), m_WriteError(0)
{
}

CZRiffFile::~CZRiffFile() { Close(); }

// Create opens with CZFile::kWrite and Open without it, so the file's flags decide whether Descend
// reads or writes.
bool CZRiffFile::Writing() const { return (m_pFile->GetFileFlags() & CZFile::kWrite) != 0; }

bool CZRiffFile::SeekFile(unsigned long position) { return m_pFile->Seek(position) != 0; }

bool CZRiffFile::ReadBytes(void* buffer, unsigned long count)
{
    return m_pFile->Read(buffer, count) != static_cast<int>(count);
}

bool CZRiffFile::WriteBytes(const void* buffer, unsigned long count)
{
    if (m_pFile->Write(buffer, count) == static_cast<int>(count))
        return false;
    NoteWriteError();
    return true;
}

// Only the first error is kept; a failure that left errno at 0 is recorded as EIO, so WriteError
// is not 0 after a failed write.
void CZRiffFile::NoteWriteError()
{
    if (m_WriteError == 0)
        m_WriteError = errno != 0 ? errno : EIO;
}

// The record becomes current before any search or write, so FindChunk and StartChunk fill it in
// place. A failed search pops it again.
ZRIFFCKINFO* CZRiffFile::Push(unsigned long id, unsigned long listType)
{
    ZRIFFCKINFO* record = new ZRIFFCKINFO();
    record->id = id;
    record->listType = listType;
    m_Stack.Add(record);
    m_pCurrent = record;
    return record;
}

void CZRiffFile::Pop()
{
    m_Stack.RemoveAt(m_Stack.GetSize() - 1);
    m_pCurrent = m_Stack[m_Stack.GetSize() - 1];
}

ZRIFFCKINFO* CZRiffFile::EnterTop(unsigned long formType)
{
    // A failed search restores the position, so the FORM search starts where the RIFF one did.
    ZRIFFCKINFO* top = Descend(kRIFF, formType, false);
    return top ? top : Descend(kFORM, formType, false);
}

ZRIFFCKINFO* CZRiffFile::Open(const char* name, unsigned long formType)
{
    Close();
    m_WriteError = 0;
    m_Name = name ? name : "";
    m_pFile = new CZFile();
    if (m_pFile->Open(name, CZFile::kRead | CZFile::kAsNamed) == 0) {
        if (ZRIFFCKINFO* top = EnterTop(formType))
            return top;
    }
    // Any failure closes again, which leaves IsOpen false.
    Close();
    return nullptr;
}

ZRIFFCKINFO* CZRiffFile::Create(const char* name, unsigned long formType, unsigned long openFlags)
{
    Close();
    m_WriteError = 0;
    m_Name = name ? name : "";
    m_pFile = new CZFile();
    if (m_pFile->Open(name, CZFile::kRead | CZFile::kWrite | CZFile::kAsNamed | openFlags) == 0) {
        // The top header first states size 0; Close ascends out of it and patches the real size.
        if (ZRIFFCKINFO* top = Descend(kRIFF, formType, false))
            return top;
    }
    Close();
    return nullptr;
}

ZRIFFCKINFO* CZRiffFile::Attach(CZRiffFile* other, unsigned long formType)
{
    Close();
    if (other == nullptr || other->m_pFile == nullptr)
        return nullptr;
    // The file is borrowed: Close puts its position back and never closes or deletes it.
    m_pFile = other->m_pFile;
    m_bAttached = true;
    m_SharedPosition = m_pFile->GetFilePos();
    SeekFile(0);
    if (ZRIFFCKINFO* top = EnterTop(formType))
        return top;
    Close();
    return nullptr;
}

bool CZRiffFile::Close()
{
    bool failed = false;
    if (m_bAttached) {
        SeekFile(m_SharedPosition);
        m_pFile = nullptr;
        m_bAttached = false;
    } else if (m_pFile != nullptr) {
        const bool writing = Writing();
        // Ascending patches the sizes of chunks being written before the close flushes the file.
        if (m_pFile->IsOpen())
            while (m_pCurrent != nullptr)
                Ascend();
        if (m_pFile->Close() != 0 && writing)
            NoteWriteError();
        failed = writing && m_WriteError != 0;
        delete m_pFile;
        m_pFile = nullptr;
    }
    m_Stack.RemoveAll();
    m_pCurrent = nullptr;
    // Byte order is set by the chunks a reader finds, so the next file starts little-endian again.
    m_bBigEndian = false;
    return failed;
}

ZRIFFCKINFO* CZRiffFile::Descend(unsigned long id, unsigned long listType, bool withinParent)
{
    if (m_pFile == nullptr)
        return nullptr;
    // Only with withinParent is a found chunk bounded by the current one. Writing ignores the
    // flag.
    ZRIFFCKINFO* parent = withinParent ? m_pCurrent : nullptr;
    ZRIFFCKINFO* record = Push(id, listType);
    return Writing() ? StartChunk(record, 0) : FindChunk(record, parent);
}

ZRIFFCKINFO* CZRiffFile::DescendSized(unsigned long id, unsigned long size)
{
    if (m_pFile == nullptr || !Writing())
        return nullptr;
    return StartChunk(Push(id, 0), size);
}

ZRIFFCKINFO* CZRiffFile::FindChunk(ZRIFFCKINFO* record, const ZRIFFCKINFO* parent)
{
    unsigned long startPosition = m_pFile->GetFilePos();
    // The byte order changed while scanning is undone, together with the position, when nothing
    // matches.
    bool startBigEndian = m_bBigEndian;
    for (;;) {
        unsigned char header[8];
        unsigned long headerStart = m_pFile->GetFilePos();
        if (ReadBytes(header, 8))
            break;
        unsigned long id = LittleEndian(header);
        unsigned long size = LittleEndian(header + 4);
        if (IsBadFourCC(id))
            break;
        bool list = true;
        // A RIFF or FORM header sets the byte order for itself and for what is found below it.
        // Other chunks take the order in force, and a FORM size is always swapped.
        if (id == kRIFF) {
            m_bBigEndian = false;
        } else if (id == kFORM) {
            m_bBigEndian = true;
            size = Swap32(size);
        } else {
            if (m_bBigEndian)
                size = Swap32(size);
            // Of the other ids, only LIST carries a four-byte list type after its header.
            list = id == kLIST;
        }
        unsigned long type = 0;
        if (list) {
            unsigned char typeBytes[4];
            if (ReadBytes(typeBytes, 4))
                break;
            type = LittleEndian(typeBytes);
        }
        // dataStart points at the list type, so a list's size counts those four bytes.
        ZRIFFCKINFO found = {id, size, type, headerStart + 8, 0, {}, 0};
        // An id or list type of 0 in the record matches anything.
        if ((record->id == 0 || record->id == id) && (record->listType == 0 || record->listType == type)) {
            // A chunk must lie within the chunk that holds it, and within the file.
            if ((parent != nullptr && DataEnd(&found) > DataEnd(parent)) || !DataInFile(found))
                break;
            *record = found;
            std::memcpy(record->printableId, &id, 4);
            return record;
        }
        // Siblings only: the search never enters a chunk's children.
        unsigned long long next = DataEnd(&found) + (size & 1);
        // A chunk of size 5 at dataStart 12 puts its next sibling at 18, one pad byte after its
        // data.
        if (next > 0xFFFFFFFFULL || SeekFile(static_cast<unsigned long>(next)))
            break;
    }
    SeekFile(startPosition);
    m_bBigEndian = startBigEndian;
    Pop();
    return nullptr;
}

bool CZRiffFile::DataInFile(const ZRIFFCKINFO& chunk)
{
    if (chunk.size == 0)
        return true;
    // The last byte is sought and read: size 100 at dataStart 12 reads offset 111.
    unsigned long long last = DataEnd(&chunk) - 1;
    unsigned long resume = m_pFile->GetFilePos();
    unsigned char byte;
    bool present = last <= 0xFFFFFFFFULL && !SeekFile(static_cast<unsigned long>(last)) && !ReadBytes(&byte, 1);
    SeekFile(resume);
    return present;
}

ZRIFFCKINFO* CZRiffFile::StartChunk(ZRIFFCKINFO* record, unsigned long statedSize)
{
    // A pad left by the previous chunk's last Write must not be subtracted from this chunk's size.
    m_bTrailingPad = false;
    record->openSize = kOpenSize;
    record->statedSize = statedSize;
    std::memcpy(record->printableId, &record->id, 4);
    unsigned char header[8];
    ToLittleEndian(record->id, header);
    ToLittleEndian(statedSize, header + 4);
    if (WriteBytes(header, 8))
        return nullptr;
    // dataStart is taken before the list type is written, so the type counts in the size, as
    // FindChunk reads it.
    record->dataStart = m_pFile->GetFilePos();
    if (record->listType != 0) {
        unsigned char type[4];
        ToLittleEndian(record->listType, type);
        if (WriteBytes(type, 4))
            return nullptr;
    }
    return record;
}

ZRIFFCKINFO* CZRiffFile::Ascend()
{
    if (m_pCurrent == nullptr)
        return nullptr;
    // openSize marks a chunk this writer started; a chunk found by reading is only skipped.
    if (m_pCurrent->openSize != 0) {
        // With dataStart 8, a padded Write of 13 bytes leaves end at 22, so size is 22 - 8 - 1 =
        // 13 and no second pad is written.
        unsigned long end = m_pFile->GetFilePos();
        // A pad byte that an odd Write just added belongs after the chunk, not in its size.
        m_pCurrent->size = end - m_pCurrent->dataStart - (m_bTrailingPad ? 1 : 0);
        // Going back costs the file's buffer a flush and a seek each way: only a size the header
        // does not state yet is patched.
        if (m_pCurrent->size != m_pCurrent->statedSize)
            PatchSize(end);
        // An odd size whose last write left no pad gets its pad here, after the size has been
        // measured.
        if ((m_pCurrent->size & 1) && !m_bTrailingPad)
            WriteBytes("", 1);
        m_bTrailingPad = false;
        m_pCurrent->openSize = 0;
    } else {
        // A reader moves past the data and its pad, clamped to 32 bits.
        unsigned long long next = DataEnd(m_pCurrent) + (m_pCurrent->size & 1);
        SeekFile(next > 0xFFFFFFFFULL ? 0xFFFFFFFFUL : static_cast<unsigned long>(next));
    }
    Pop();
    return m_pCurrent;
}

void CZRiffFile::PatchSize(unsigned long end)
{
    unsigned char size[4];
    // The size field is the four bytes just before dataStart.
    ToLittleEndian(m_pCurrent->size, size);
    // The seeks write out what the file's buffer holds: a failure there is a failed write too.
    if (SeekFile(m_pCurrent->dataStart - 4) || WriteBytes(size, 4) || SeekFile(end))
        NoteWriteError();
}

std::string CZRiffFile::WhyNoChunk()
{
    if (m_pFile == nullptr || m_pCurrent == nullptr)
        return "";
    const unsigned long start = m_pFile->GetFilePos();
    const unsigned long left = BytesLeft();
    char text[200];
    unsigned char header[8];
    if (left < 8) {
        std::snprintf(text, sizeof text, "the %lu bytes at offset %lu are too few for a chunk header", left, start);
        return text;
    }
    const bool read = !ReadBytes(header, 8);
    // The position is put back, so the message leaves the walk where it stopped.
    SeekFile(start);
    const unsigned long id = LittleEndian(header);
    if (!read || IsBadFourCC(id)) {
        std::snprintf(text, sizeof text, "no chunk starts at offset %lu", start);
        return text;
    }
    unsigned long size = LittleEndian(header + 4);
    if (id == kFORM || (m_bBigEndian && id != kRIFF))
        size = Swap32(size);
    char name[5];
    std::memcpy(name, header, 4);
    name[4] = '\0';
    // left is at least 8 here, so left - 8 cannot wrap. A size that fits means the chunk was
    // refused for another reason.
    if (size <= left - 8)
        std::snprintf(text, sizeof text, "the chunk \"%s\" at offset %lu cannot be read", name, start);
    else
        std::snprintf(
            text, sizeof text,
            "the chunk \"%s\" at offset %lu states %lu bytes, but only %lu follow its header in the \"%s\" chunk", name,
            start, size, left - 8, m_pCurrent->printableId);
    return text;
}

unsigned long CZRiffFile::Tell()
{
    if (m_pFile == nullptr)
        return 0;
    return m_pFile->GetFilePos() - (m_pCurrent ? m_pCurrent->dataStart : 0);
}

unsigned long CZRiffFile::BytesLeft()
{
    if (m_pFile == nullptr || m_pCurrent == nullptr)
        return 0;
    const unsigned long position = Tell();
    // A position past the chunk's end counts as 0 bytes left rather than wrapping.
    return position < m_pCurrent->size ? m_pCurrent->size - position : 0;
}

bool CZRiffFile::Seek(unsigned long offset)
{
    // An offset equal to size is allowed: it is the position right after the data.
    if (m_pCurrent == nullptr || offset > m_pCurrent->size)
        return true;
    return SeekFile(m_pCurrent->dataStart + offset);
}

bool CZRiffFile::Read(void* buffer, unsigned long count, bool swap)
{
    if (m_pFile == nullptr)
        return true;
    unsigned long long end = 0;
    if (m_pCurrent != nullptr) {
        end = DataEnd(m_pCurrent);
        unsigned long position = m_pFile->GetFilePos();
        unsigned long long left = end > position ? end - position : 0;
        // The check comes before reading, so an overlong read reads nothing and the position
        // stays.
        if (count > left)
            return true;
    }
    if (count > 0 && ReadBytes(buffer, count))
        return true;
    // The pad byte follows the data of an odd-sized chunk, so it is skipped only at its end:
    // an odd read in mid-chunk must not eat a data byte.
    if (m_pCurrent != nullptr && (m_pCurrent->size & 1) && m_pFile->GetFilePos() == end) {
        unsigned char pad;
        if (ReadBytes(&pad, 1))
            return true;
    }
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    if (swap && count == 2) {
        std::swap(bytes[0], bytes[1]);
    } else if (swap && count == 4) {
        std::swap(bytes[0], bytes[3]);
        std::swap(bytes[1], bytes[2]);
    }
    return false;
}

bool CZRiffFile::Write(const void* buffer, unsigned long count)
{
    // Cleared first, so a failed or even-sized write leaves no stale pad mark for Ascend.
    m_bTrailingPad = false;
    if (m_pFile == nullptr || count == 0 || WriteBytes(buffer, count))
        return true;
    if (!(count & 1))
        return false;
    m_bTrailingPad = !WriteBytes("", 1);
    return !m_bTrailingPad;
}

bool CZRiffFile::ReadString(int maxCount, char* buffer)
{
    if (m_pFile == nullptr || maxCount <= 0)
        return true;
    int length = 0;
    buffer[0] = '\0';
    for (;;) {
        if (length >= maxCount)
            return true;
        // The chunk's end bounds the text as well as maxCount.
        if (m_pCurrent != nullptr && m_pFile->GetFilePos() >= DataEnd(m_pCurrent))
            return true;
        char c;
        if (ReadBytes(&c, 1))
            return true;
        buffer[length++] = c;
        buffer[length] = '\0';
        if (c == '\0')
            break;
    }
    // length includes the NUL: "ab" gives 3, so one pad byte is skipped, while "abc" gives 4 and
    // skips none. The result is false unless that skip fails.
    return (length & 1) && SeekFile(m_pFile->GetFilePos() + 1);
}

bool CZRiffFile::WriteString(const char* text)
{
    if (m_pFile == nullptr)
        return true;
    // No pad mark is set, so a chunk that ends in a padded string keeps the pad in its size.
    m_bTrailingPad = false;
    unsigned long length = static_cast<unsigned long>(std::strlen(text)) + 1;
    if (WriteBytes(text, length))
        return true;
    return (length & 1) && WriteBytes("", 1);
}

bool CZRiffFile::ReadFourCC(unsigned long* code)
{
    unsigned char bytes[4];
    // Read keeps the code within the current chunk.
    if (Read(bytes, 4, false))
        return true;
    *code = LittleEndian(bytes);
    return IsBadFourCC(*code);
}

unsigned long CZRiffFile::MakeFourCC(const char* text)
{
    unsigned long code = 0;
    // A null text gives four spaces, and the bytes after an early NUL become spaces too.
    bool ended = text == nullptr;
    for (int i = 0; i < 4; ++i) {
        if (!ended && text[i] == '\0')
            ended = true;
        unsigned char c = ended ? ' ' : static_cast<unsigned char>(text[i]);
        code |= static_cast<unsigned long>(c) << (8 * i);
    }
    return code;
}

const char* CZRiffFile::FourCCToString(unsigned long code)
{
    std::memcpy(g_FourCCText, &code, 4);
    g_FourCCText[4] = '\0';
    return g_FourCCText;
}

bool CZRiffFile::IsBadFourCC(unsigned long code)
{
    for (int i = 0; i < 4; ++i) {
        unsigned char c = static_cast<unsigned char>(code >> (8 * i));
        if (c < 32 || c > 127)
            return true;
    }
    return false;
}
