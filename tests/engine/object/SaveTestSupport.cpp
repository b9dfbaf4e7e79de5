/*
 * Supports the save-game tests by registering the probe classes, exposing their fields through the
 * editable lists, and supplying helpers that dump the saved tree as text, find objects by label,
 * read and write slot files, and rebuild a slot's bytes. DumpSavedTree walks the root's top-level
 * children whose class is flagged CLASS_SAVED and prints each object with its children and its
 * editable fields, resolving pointers to object labels or fixup keys so two trees can be compared
 * as strings. ProfileFolderLock must be held around any test that uses the profile folder: the
 * constructor takes an exclusive flock and empties the folder, and the destructor empties it again
 * before releasing. Resaved writes the objects now in memory into a copy of a slot and patches the
 * header's stream length and checksum to match.
 */
#include "SaveTestSupport.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/file/CZFile.h"
#include "core/names/CCRC32.h"
#include "engine/devices/CSoundDefinition.h"
#include "engine/include/RhuTypes.h"
#include "engine/object/CFillData.h"
#include "engine/object/CLoadSaveBuffer.h"
#include "engine/render/CRendPCXMesh.h"
#include "engine/render/CRendTexture.h"

// A negative value means no pipe, so SaveEx behaves normally; a child process sets it to the write
// end of a pipe.
int GSaveProbe::BlockingPipe = -1;

IMPLEMENT_GOBJECT(GSaveProbe, 0x88008000)
IMPLEMENT_GOBJECT(GSaveChild, 0x80008000)
IMPLEMENT_GOBJECT(GUnsavedChild, 0x84008000)
IMPLEMENT_GOBJECT(GLevelOnly, 0x80008000)
IMPLEMENT_GOBJECT(GSaveBulk, 0x88008000)
IMPLEMENT_GOBJECT(GSaveKinds, 0x08008000)

int GSaveKinds::SpecifyEditable(EditableInfo*& cursor)
{
    // The base's entries come first, so the count returned is the base count plus one for each of
    // the nine AddEditable calls; the two totals must agree.
    int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "pObject", "GObject *", pObject);
    AddEditable(cursor, "pTexture", "CRendTexture *", pTexture);
    AddEditable(cursor, "pMesh", "CRendPCXMesh *", pMesh);
    AddEditable(cursor, "pSound", "CSoundDefinition *", pSound);
    AddEditable(cursor, "pParams", "CEmbeddedFillData *", pParams);
    AddEditable(cursor, "pText", "char *", pText);
    AddEditable(cursor, "pRecord", "ParticleDef *", pRecord);
    AddEditable(cursor, "pBytes", "BYTE *", pBytes);
    AddEditable(cursor, "pAny", "void *", pAny);
    return count + 9;
}

int GSaveProbe::SpecifyEditable(EditableInfo*& cursor)
{
    int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "Flag", "bool", Flag);
    AddEditable(cursor, "Odd", "bool", Odd);
    AddEditable(cursor, "Speed", "float", Speed);
    AddEditable(cursor, "Count", "int", Count);
    AddEditable(cursor, "Bits", "DWORD", Bits);
    AddEditable(cursor, "Key", "CCRC32", Key);
    AddEditable(cursor, "Thing", "CZelHandle", Thing);
    AddEditable(cursor, "pSymbol", "CZelProbe *", pSymbol);
    AddEditable(cursor, "pFriend", "GSaveProbe *", pFriend);
    AddEditable(cursor, "pChild", "GObject *", pChild);
    AddEditable(cursor, "pList", "GObject *", pList);
    AddEditable(cursor, "Table", "int", Table);
    AddEditable(cursor, "pAny", "void *", pAny);
    // Thirteen AddEditable calls above, so thirteen are added to the base count.
    return count + 13;
}

void GSaveProbe::SaveEx(CLoadSaveBuffer& stream)
{
    // Extra is not in the editable list, so it survives a save only because LoadEx reads the same
    // int back.
    stream.Write(Extra);
    // For the object labelled Beta with a pipe set, one byte tells the parent that a save is under
    // way, then the process waits forever so the parent can kill it in mid-save; if the write
    // fails, the save just goes on.
    if (BlockingPipe >= 0 && Label == CCRC32::GetCRC("Beta")) {
        const char note = 'x';
        if (write(BlockingPipe, &note, 1) == 1)
            for (;;)
                pause();
    }
}

void GSaveProbe::LoadEx(CLoadSaveBuffer& stream) { stream.Read(Extra); }

int GSaveChild::SpecifyEditable(EditableInfo*& cursor)
{
    int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "Count", "int", Count);
    return count + 1;
}

int GSaveBulk::SpecifyEditable(EditableInfo*& cursor)
{
    int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "Noise", "int", Noise);
    return count + 1;
}

namespace {

// Depth-first search for an object at exactly this address, so a raw pointer field can be matched
// to a live object without reading through it.
GObject* FindAt(GObject* under, const void* address)
{
    for (GObject* child = under->pChild; child != nullptr; child = child->pNext) {
        if (child == address)
            return child;
        if (GObject* found = FindAt(child, address))
            return found;
    }
    return nullptr;
}

// Reads four bytes as the pointer, the same step the dump takes through pointer fields; the text
// is null, the label of the object it points at, a fixup key, or unknown, tried in that order.
void DumpPointer(std::ostringstream& out, const BYTE* at)
{
    void* pointer;
    memcpy(&pointer, at, 4);
    char text[32];
    if (pointer == nullptr)
        snprintf(text, sizeof text, " null");
    else if (GObject* object = FindAt(GObject::GetRoot(), pointer))
        snprintf(text, sizeof text, " obj:%08lX", object->GetLabel());
    else if (int key = CZelFixupManager::GetKey(pointer))
        snprintf(text, sizeof text, " sym:%08X", key);
    else
        snprintf(text, sizeof text, " unknown");
    out << text;
}

void DumpObject(std::ostringstream& out, GObject* object, int depth)
{
    // The return comes before any children are visited, so a not-saved class drops out together
    // with its whole subtree.
    if ((object->GetClassEntry()->Flags & CLASS_NOT_SAVED) != 0)
        return;
    char line[96];
    snprintf(line, sizeof line, "%*s%s label %08lX handle %08lX\n", depth * 2, "", object->GetClassName(),
             object->GetLabel(), static_cast<DWORD>(object->GetHandle()));
    out << line;
    // Children print before this object's fields, each one level deeper in the indentation.
    for (GObject* child = object->pChild; child != nullptr; child = child->pNext)
        DumpObject(out, child, depth + 1);
    ZPtrArray<EditableInfo, 64> fields;
    object->GetEditableInfoList(fields);
    for (EditableInfo* info : fields) {
        const BYTE* at = reinterpret_cast<const BYTE*>(object) + info->Place;
        out << std::string(depth * 2 + 2, ' ') << info->Name << " =";
        // Pointer and pointer-array fields print one entry per four bytes, so pList's 12 bytes
        // give three entries.
        if (info->Type == EDITABLE_POINTER || info->Type == EDITABLE_POINTER_ARRAY) {
            for (DWORD i = 0; i < info->Size / 4u; ++i)
                DumpPointer(out, at + i * 4);
        } else if (info->Type == EDITABLE_ZELHANDLE) {
            const CZelHandle* handle = reinterpret_cast<const CZelHandle*>(at);
            snprintf(line, sizeof line, " key:%08lX", handle->GetKey());
            out << line;
        } else {
            // Other fields print as hex bytes, capped at 64, so GSaveBulk's 16000-byte Noise array
            // adds only 128 characters.
            for (DWORD i = 0; i < info->Size && i < 64; ++i) {
                snprintf(line, sizeof line, "%02X", at[i]);
                out << line;
            }
        }
        out << "\n";
    }
}

} // namespace

std::string DumpSavedTree()
{
    std::ostringstream out;
    // Only top-level objects of classes flagged CLASS_SAVED are dumped; objects without a class
    // entry are skipped.
    for (GObject* top = GObject::GetRoot()->pChild; top != nullptr; top = top->pNext)
        if (top->GetClassEntry() != nullptr && (top->GetClassEntry()->Flags & CLASS_SAVED) != 0)
            DumpObject(out, top, 0);
    return out.str();
}

// An object's label is the CRC of its name, so finding that CRC gives the object so labelled.
GObject* FindLabel(const char* label) { return GObject::Find(CCRC32::GetCRC(label)); }

std::string SlotPath(const char* profile, int slot)
{
    char name[64];
    // The folder name is the profile name's CRC in eight hex digits and the file is the slot
    // number, so slot 2 is <crc>/2.SAV under ProfileRoot().
    snprintf(name, sizeof name, "/%08lX/%d.SAV", CCRC32::GetCRC(profile), slot);
    return ProfileRoot() + name;
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary; a file that is missing gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // Truncates first, so the file holds exactly these bytes afterwards.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

ProfileFolderLock::ProfileFolderLock()
{
    const std::string root = ProfileRoot();
    // The folder above the profiles is the lock (a lock file would stay behind after the run).
    // On a fresh checkout it does not exist yet: without it parallel test processes would share
    // the profiles unguarded.
    const std::filesystem::path lockFolder = std::filesystem::path(root).parent_path();
    std::filesystem::create_directories(lockFolder);
    // flock on the folder blocks until any other process holding it lets go; if the open or the
    // lock fails, the run aborts.
    m_Fd = open(lockFolder.c_str(), O_RDONLY | O_DIRECTORY);
    if (m_Fd < 0 || flock(m_Fd, LOCK_EX) != 0) {
        perror(lockFolder.c_str());
        abort();
    }
    // Only once the lock is held is the profile folder wiped and made again, so each holder starts
    // from nothing.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
}

ProfileFolderLock::~ProfileFolderLock()
{
    if (m_Fd >= 0) {
        // The profiles a test made go with it; the next holder formats a fresh card.
        std::error_code ignored;
        // The error_code overload never throws, so a failure here cannot escape the destructor.
        std::filesystem::remove_all(ProfileRoot(), ignored);
        // The profiles are removed before the unlock so the next holder never sees them.
        flock(m_Fd, LOCK_UN);
        close(m_Fd);
    }
}

std::string Resaved(const std::string& slot, const std::string& level32)
{
    // The process id in the name keeps parallel test processes from writing the same temporary
    // file.
    const std::string path = std::string(MG_BINARY_DIR) + "/resaved_" + std::to_string(getpid()) + ".bin";
    {
        CZFile file;
        // If the file cannot be opened, an empty string is returned instead of slot bytes.
        if (file.Open(path.c_str(), CZFile::kAsNamed | CZFile::kWrite) != 0)
            return std::string();
        // The slot's first 416 bytes, its header, are copied as they are; the stream after them is
        // written fresh.
        file.Write(slot.data(), 416);
        CLoadSaveBuffer stream;
        stream.Attach(&file, true);
        std::string name = level32;
        // The level name is padded or cut to exactly 32 bytes with zeros, the size it is stored
        // at.
        name.resize(32, '\0');
        stream.Write(name.data(), 32, "level name");
        GObject::SaveAll(stream);
        // The stream is closed and the file object ends with the block before the bytes are read
        // back from disk.
        stream.Close();
    }
    std::string bytes = ReadFileBytes(path);
    unlink(path.c_str());
    // Length and CRC cover everything after the 416-byte header and are written in host byte order
    // over header bytes 392 to 395 and 396 to 399.
    const DWORD length = static_cast<DWORD>(bytes.size() - 416);
    const DWORD checksum = static_cast<DWORD>(CCRC32::GetCRC(bytes.data() + 416, static_cast<int>(length)));
    bytes.replace(392, 4, reinterpret_cast<const char*>(&length), 4);
    bytes.replace(396, 4, reinterpret_cast<const char*>(&checksum), 4);
    // Padded with zeros, or cut, to 512000 bytes, so an overfilled stream loses its tail.
    bytes.resize(512000, '\0');
    return bytes;
}
