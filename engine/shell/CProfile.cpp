#include "engine/shell/CProfile.h"

#include <direct.h>
#include <mg_win32.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>

#include "core/file/CZFile.h"
#include "core/heap/ZHeap.h"
#include "core/names/CCRC32.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/CLoadSaveBuffer.h"
#include "engine/shell/CShell.h"
#include "engine/zel/CZelFile.h"
#include "engine/object/GObject.h"

CProfile* CProfile::pThe = nullptr;
CProfileDef CProfile::Current;
ZPtrArray<CProfileDef, 8> CProfile::Profiles;
ZPtrArray<CProfileDef, 8> CProfile::Games;
bool CProfile::bSlowScan = false;
char CProfile::LoadRefusal[1024];

static CProfile s_Profile;

namespace {

// File flags: profile files and the profile folder search, slot files, the card's root.
const unsigned long kProfileRead = 0x401;
const unsigned long kProfileWrite = 0x402;
const unsigned long kProfileFolders = 0x481;
const unsigned long kSlotRead = 0x1001;
const unsigned long kSlotWrite = 0x1002;
const unsigned long kSlotExists = 0x1004;
const unsigned long kFolderFiles = 0x1041;
const unsigned long kFolderFolders = 0x1081;

const int kDefaultSlots = 4;
const int kStatusPresent = 1000;
const unsigned long kPadChunk = 8196;
// A save is written beside its slot under this ending and takes the slot's place only once
// complete, so a save that fails or is cut off leaves the slot as it was.
const char kPartialEnding[] = ".NEW";

const char kFormatFile[] = "Format.txt";
const char kFormatText[] = "This Virtual Memory Card Is Formatted!";
const char kCardText[] = "Virtual Memory Card (8MB) (Windows PC)\nMEMORY CARD slot %d";
const char kUnformattedText[] = "Virtual Memory Card (8MB) (Windows PC)\nUNFORMATTED in MEMORY CARD slot %d";
const char kDamaged[] = "DAMAGED SAVEGAME";
const char kSaveDamaged[] = "LoadGame: the save is damaged";

char DescribeBuffer[128];

void Copy(char* out, size_t size, const char* text) { snprintf(out, size, "%s", text != nullptr ? text : ""); }

bool IsTerminated(const char* text, size_t size) { return memchr(text, '\0', size) != nullptr; }

void FreshHeader(CProfileDef& header)
{
    memset(&header, 0, sizeof header);
    header.Unused[0] = -1;
    header.Unused[1] = -1;
}

// Writes count zero bytes in pieces.
bool WriteZeros(CZFile& file, unsigned long count)
{
    static const BYTE zeros[kPadChunk] = {};
    while (count > 0) {
        const unsigned long piece = count < kPadChunk ? count : kPadChunk;
        if (file.Write(zeros, piece) != static_cast<int>(piece))
            return false;
        count -= piece;
    }
    return true;
}

bool ReadHeader(CZFile& file, CProfileDef& header)
{
    return file.Read(&header, sizeof header) == static_cast<int>(sizeof header) &&
           IsTerminated(header.Name, sizeof header.Name) && IsTerminated(header.Folder, sizeof header.Folder);
}

// A file of the card as the player finds it on the disk, for the lines that name it.
void CardFileText(char* out, size_t size, const char* name)
{
    char base[CZFile::kPathSize];
    char path[CZFile::kPathSize * 2];
    CZFile::GetPath(base, kSlotRead);
    snprintf(path, sizeof path, "%s%s", base, name);
    char mapped[CZFile::kPathSize * 2];
    if (MgMapPath(path, mapped, sizeof mapped) < 0) {
        Copy(out, size, name);
        return;
    }
    Copy(out, size, std::filesystem::path(mapped).lexically_normal().string().c_str());
}

bool CardFileExists(const char* name)
{
    CZFile probe;
    return probe.Open(name, kSlotExists) == 0;
}

// A slot's header keeps, in its reserved words, how many bytes of stream follow it and their
// checksum: a slot damaged anywhere in its stream is refused before anything is loaded.
DWORD& StreamBytes(CProfileDef& header) { return header.Reserved[0]; }
DWORD& StreamChecksum(CProfileDef& header) { return header.Reserved[1]; }

// The checksum of count bytes from the file's position on; false when fewer can be read.
bool ChecksumOf(CZFile& file, unsigned long count, DWORD& checksum)
{
    BYTE* bytes = static_cast<BYTE*>(zmalloc(count > 0 ? count : 1));
    const bool read = file.Read(bytes, count) == static_cast<int>(count);
    checksum = static_cast<DWORD>(CCRC32::GetCRC(bytes, static_cast<int>(count)));
    zfree(bytes);
    return read;
}

// Puts a completed file in place of the one it replaces, synced to the disk on both sides of
// the rename, so that a kill or power loss leaves the old file or the new one.
int MoveIntoPlace(const char* partial, const char* name, unsigned long flags)
{
    char base[CZFile::kPathSize];
    char from[CZFile::kPathSize * 2];
    char to[CZFile::kPathSize * 2];
    CZFile::GetPath(base, flags);
    // A cut path would name another file: nothing is moved then.
    const int fromLength = snprintf(from, sizeof from, "%s%s", base, partial);
    const int toLength = snprintf(to, sizeof to, "%s%s", base, name);
    if (fromLength < 0 || toLength < 0 || size_t(fromLength) >= sizeof from || size_t(toLength) >= sizeof to)
        return 1;
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : 1;
}

} // namespace

CProfile::CProfile()
    : bProfilesBuilt(false), bGamesBuilt(false), Target(-1), TargetState(-1), bCard1(false), bCard2(false),
      pGameData(nullptr), GameDataSize(0), GameVersion(0), SlotCount(kDefaultSlots), LoadGameStatus(-1)
{
    pThe = this;
    FreshHeader(Current);
}

CProfile::~CProfile()
{
    FreeList(Profiles);
    FreeList(Games);
    if (pThe == this)
        pThe = nullptr;
}

void CProfile::SetGameData(void* block, int size, unsigned long version, unsigned long slots)
{
    pGameData = block;
    GameDataSize = size > 0 ? size : 0;
    GameVersion = version;
    SlotCount = static_cast<int>(slots);
    bGamesBuilt = false;
    bProfilesBuilt = false;
}

// ---------------------------------------------------------------------------------------------
// Targets

int CProfile::TargetCount()
{
    CZFile probe;
    bCard1 = probe.Open("", kSlotExists) == 0;
    bCard2 = false;
    return bCard1 ? 1 : 0;
}

int CProfile::SetTarget(int target)
{
    const int count = TargetCount();
    if (target >= 0 && target < count) {
        Target = target;
        TargetState = 0;
        return 0;
    }
    Target = count - 1;
    TargetState = Target >= 0 ? 0 : -1;
    return 1;
}

bool CProfile::IsFormatted()
{
    CZFile probe;
    return probe.Open(kFormatFile, kSlotExists) == 0;
}

const char* CProfile::DescribeTarget(int target, int& status)
{
    if (target < 0 || target >= TargetCount()) {
        status = -2;
        return "Invalid Device";
    }
    const bool formatted = IsFormatted();
    status = formatted ? kStatusPresent : -1;
    snprintf(DescribeBuffer, sizeof DescribeBuffer, formatted ? kCardText : kUnformattedText, target + 1);
    return DescribeBuffer;
}

int CProfile::PrepTarget(int target)
{
    if (target < 0 || target >= TargetCount() || IsFormatted())
        return 1;
    CZFile file;
    if (file.Open(kFormatFile, kSlotWrite) != 0)
        return 1;
    const bool written = file.Write(kFormatText, 4) == 4;
    return file.Close() == 0 && written ? 0 : 1;
}

int CProfile::GetSpaceInfo(int& free, int& total, bool)
{
    free = SlotCount;
    total = SlotCount;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Lists

void CProfile::FreeList(ZPtrArray<CProfileDef, 8>& list)
{
    for (CProfileDef* header : list)
        zfree(header);
    list.RemoveAll();
}

void CProfile::NoteScanTime(float startSeconds)
{
    const float took = CGameTimer::SysSeconds() - startSeconds;
    if (took > 4.0f)
        bSlowScan = true;
    else if (took < 3.0f)
        bSlowScan = false;
}

void CProfile::BuildProfileList()
{
    FreeList(Profiles);
    const float start = CGameTimer::SysSeconds();
    CZFile search;
    while (search.Find("", "*", kProfileFolders) == 0) {
        char folder[CZFile::kFoundNameSize];
        Copy(folder, sizeof folder, search.GetFoundName());
        const size_t length = strlen(folder);
        if (length > 0 && folder[length - 1] == '\\')
            folder[length - 1] = '\0';
        if (folder[0] == '\0' || strcmp(folder, ".") == 0 || strcmp(folder, "..") == 0)
            continue;

        char name[CZFile::kPathSize];
        snprintf(name, sizeof name, "%s\\Profile.dat", folder);
        CZFile file;
        CProfileDef header;
        if (file.Open(name, kProfileRead) != 0 || !ReadHeader(file, header))
            continue;
        // The folder is where the file was found: a file naming another folder is damaged, and
        // trusting it would load, save over or delete the other profile.
        if (_stricmp(header.Folder, folder) != 0)
            continue;
        if (header.Version != GameVersion || header.BlockSize != static_cast<DWORD>(GameDataSize))
            continue;
        CProfileDef* copy = static_cast<CProfileDef*>(zmalloc(sizeof(CProfileDef)));
        *copy = header;
        Profiles.Add(copy);
    }
    bProfilesBuilt = true;
    NoteScanTime(start);
}

void CProfile::SlotName(char* out, size_t size, int slot) const
{
    snprintf(out, size, "%s\\%d.SAV", Current.Folder, slot);
}

void CProfile::SlotFileText(char* out, size_t size, int slot) const
{
    char name[CZFile::kPathSize];
    SlotName(name, sizeof name, slot);
    CardFileText(out, size, name);
}

void CProfile::BuildGameList()
{
    FreeList(Games);
    const float start = CGameTimer::SysSeconds();
    for (int slot = 0; slot < SlotCount; ++slot) {
        CProfileDef* entry = static_cast<CProfileDef*>(zmalloc(sizeof(CProfileDef)));
        FreshHeader(*entry);
        Games.Add(entry);
        char name[sizeof entry->Folder];
        SlotName(name, sizeof name, slot);
        CZFile file;
        CProfileDef header;
        if (file.Open(name, kSlotRead) != 0 || !ReadHeader(file, header) || header.Name[0] == '\0')
            continue;
        *entry = header;
        Copy(entry->Folder, sizeof entry->Folder, name);
        if (SlotHeaderFault(header, nullptr, 0))
            Copy(entry->Name, sizeof entry->Name, kDamaged);
    }
    bGamesBuilt = true;
    NoteScanTime(start);
}

// What makes a slot's header unusable for this profile, in the words of the line that refuses
// it; false when it is usable. The game list marks such a slot damaged, and loading it is refused.
bool CProfile::SlotHeaderFault(const CProfileDef& header, char* fault, size_t size) const
{
    if (!IsTerminated(header.Name, sizeof header.Name) || !IsTerminated(header.Folder, sizeof header.Folder))
        snprintf(fault, size, "its header's texts run past their fields");
    else if (header.Name[0] == '\0')
        snprintf(fault, size, "its header names no save");
    else if (header.Version == 0)
        snprintf(fault, size, "it was never completed");
    else if (header.Version != GameVersion)
        snprintf(fault, size, "its header gives version %lu of the game, this is version %lu",
                 static_cast<unsigned long>(header.Version), GameVersion);
    else if (header.BlockSize != static_cast<DWORD>(GameDataSize))
        snprintf(fault, size, "its header gives a profile block of %lu bytes, this game's is %d bytes",
                 static_cast<unsigned long>(header.BlockSize), GameDataSize);
    else if (header.NameKey != Current.NameKey)
        snprintf(fault, size, "its header names another profile than \"%s\"", Current.Name);
    else
        return false;
    return true;
}

const char* CProfile::ProfileName(int index)
{
    if (index < 0) {
        FreeList(Profiles);
        bProfilesBuilt = false;
        return nullptr;
    }
    if (!HasTarget())
        return nullptr;
    if (!bProfilesBuilt)
        BuildProfileList();
    return index < Profiles.GetSize() ? Profiles[index]->Name : nullptr;
}

const char* CProfile::GameName(int index)
{
    if (index < 0) {
        FreeList(Games);
        bGamesBuilt = false;
        return nullptr;
    }
    if (!HasTarget() || Current.Name[0] == '\0')
        return nullptr;
    if (!bGamesBuilt)
        BuildGameList();
    return index < Games.GetSize() ? Games[index]->Name : nullptr;
}

bool CProfile::ProfileExists(const char* name)
{
    if (name == nullptr)
        return false;
    for (int i = 0; const char* listed = ProfileName(i); ++i)
        if (strcmp(listed, name) == 0)
            return true;
    return false;
}

const char* CProfile::CurrentName() { return Current.Name; }

void CProfile::ClearCurrent() { FreshHeader(Current); }

// ---------------------------------------------------------------------------------------------
// Profiles

int CProfile::CreateProfile(const char* name)
{
    if (!HasTarget() || name == nullptr || name[0] == '\0' || strlen(name) >= sizeof Current.Name)
        return 1;
    CProfileDef fresh;
    FreshHeader(fresh);
    Copy(fresh.Name, sizeof fresh.Name, name);
    fresh.Version = GameVersion;
    fresh.NameKey = CCRC32::GetCRC(name);
    snprintf(fresh.Folder, sizeof fresh.Folder, "%08lX", fresh.NameKey);
    // The folder is named after the name's key: the same name typed again, another name of the
    // same key and a profile of another version of the game all find a profile there, and
    // making it anew would zero its saves.
    if (RefuseExistingProfile(fresh.Folder))
        return 1;
    Current = fresh;
    bProfilesBuilt = false;
    bGamesBuilt = false;
    if (SaveProfile() != 0)
        return 1;
    // Slot files already there are the saves of a profile whose file was lost: they are kept.
    for (int slot = 0; slot < SlotCount; ++slot) {
        char slotName[CZFile::kPathSize];
        SlotName(slotName, sizeof slotName, slot);
        if (!CardFileExists(slotName) && CreateSlotFile(slot) != 0)
            return 1;
    }
    return 0;
}

bool CProfile::RefuseExistingProfile(const char* folder)
{
    char name[CZFile::kPathSize];
    snprintf(name, sizeof name, "%s\\Profile.dat", folder);
    if (!CardFileExists(name))
        return false;
    char path[CZFile::kPathSize * 2];
    CardFileText(path, sizeof path, name);
    printf("CreateProfile: a profile is kept in %s already; it is left as it is\n", path);
    return true;
}

int CProfile::CreateSlotFile(int slot)
{
    char name[CZFile::kPathSize];
    SlotName(name, sizeof name, slot);
    CZFile file;
    if (file.Open(name, kSlotWrite) != 0)
        return 1;
    const bool written = WriteZeros(file, kSlotBytes);
    return file.Close() == 0 && written ? 0 : 1;
}

int CProfile::SaveProfile()
{
    if (!HasTarget() || Current.Name[0] == '\0')
        return 1;
    char name[CZFile::kPathSize];
    char partial[CZFile::kPathSize + sizeof kPartialEnding];
    snprintf(name, sizeof name, "%s\\Profile.dat", Current.Folder);
    snprintf(partial, sizeof partial, "%s%s", name, kPartialEnding);
    CZFile file;
    if (file.Open(partial, kProfileWrite) != 0)
        return 1;
    Current.BlockSize = static_cast<DWORD>(GameDataSize);
    bool written = file.Write(&Current, sizeof Current) == static_cast<int>(sizeof Current);
    if (GameDataSize > 0)
        written = written && file.Write(pGameData, static_cast<unsigned long>(GameDataSize)) == GameDataSize;
    bProfilesBuilt = false;
    // The profile is replaced only by a complete file: a full disk or a kill mid-write leaves
    // the previous one, and with it the profile and its saves.
    if (file.Close() != 0 || !written || MoveIntoPlace(partial, name, kProfileWrite) != 0) {
        CZFile().Delete(partial, kProfileWrite);
        return 1;
    }
    return 0;
}

// The game's block changes only when the whole block was read.
int CProfile::LoadProfile(int index)
{
    if (ProfileName(index) == nullptr)
        return 1;
    char name[CZFile::kPathSize];
    snprintf(name, sizeof name, "%s\\Profile.dat", Profiles[index]->Folder);
    CZFile file;
    CProfileDef header;
    if (file.Open(name, kProfileRead) != 0 || !ReadHeader(file, header) || header.Version != GameVersion ||
        header.BlockSize != static_cast<DWORD>(GameDataSize) || _stricmp(header.Folder, Profiles[index]->Folder) != 0) {
        ClearCurrent();
        return 1;
    }
    BYTE* block = static_cast<BYTE*>(zmalloc(GameDataSize > 0 ? GameDataSize : 1));
    const bool read = file.Read(block, static_cast<unsigned long>(GameDataSize)) == GameDataSize;
    const bool closed = file.Close() == 0;
    if (read && closed) {
        Current = header;
        if (GameDataSize > 0)
            memcpy(pGameData, block, GameDataSize);
    } else {
        ClearCurrent();
    }
    zfree(block);
    bGamesBuilt = false;
    return read && closed ? 0 : 1;
}

int CProfile::DeleteProfile(int index)
{
    if (LoadProfile(index) != 0)
        return 1;
    char folder[CZFile::kPathSize];
    snprintf(folder, sizeof folder, "%s\\", Current.Folder);
    CZFile search;
    while (search.Find(folder, "*", kFolderFiles) == 0)
        search.Delete(nullptr, 0);
    while (search.Find(folder, "*", kFolderFolders) == 0) {
        char path[CZFile::kPathSize];
        char sub[CZFile::kPathSize * 3];
        CZFile::GetPath(path, kFolderFolders);
        snprintf(sub, sizeof sub, "%s%s%s", path, folder, search.GetFoundName());
        _rmdir(sub);
    }
    char path[CZFile::kPathSize];
    char full[CZFile::kPathSize * 2];
    CZFile::GetPath(path, kSlotRead);
    snprintf(full, sizeof full, "%s%s", path, Current.Folder);
    const int removed = _rmdir(full);
    ClearCurrent();
    bProfilesBuilt = false;
    bGamesBuilt = false;
    return removed == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// Saved games

int CProfile::SaveGame(const char*, const char* description, int slot, int)
{
    if (SaveProfile() != 0 || slot < 0 || slot >= SlotCount)
        return 1;
    CProfileDef header;
    FreshHeader(header);
    Copy(header.Name, sizeof header.Name, description);
    if (header.Name[0] == '\0')
        Copy(header.Name, sizeof header.Name, " ");
    header.NameKey = Current.NameKey;
    header.BlockSize = static_cast<DWORD>(GameDataSize);
    SlotName(header.Folder, sizeof header.Folder, slot);

    char partial[CZFile::kPathSize];
    snprintf(partial, sizeof partial, "%s%s", header.Folder, kPartialEnding);
    bGamesBuilt = false;
    if (WriteSlot(partial, header) != 0) {
        CZFile().Delete(partial, kSlotWrite);
        return 1;
    }
    return MoveIntoPlace(partial, header.Folder, kSlotWrite);
}

// The header goes first with version 0 and again, with the game's version, once the stream
// and its padding are complete.
int CProfile::WriteSlot(const char* name, CProfileDef& header)
{
    const char* level = CShell::GetCurrentLevel();
    if (strlen(level) >= static_cast<size_t>(kLevelNameBytes)) {
        printf("SaveGame: level name %s is too long for a save slot\n", level);
        return 1;
    }
    // Opened for reading as well: the finished stream is read back for its checksum.
    CZFile file;
    if (file.Open(name, kSlotWrite | CZFile::kRead) != 0)
        return 1;
    if (file.Write(&header, sizeof header) != static_cast<int>(sizeof header))
        return 1;
    if (WriteStream(file) != 0)
        return 1;
    const unsigned long used = file.GetFilePos();
    if (used > static_cast<unsigned long>(kSlotBytes)) {
        printf("SaveGame: the save needs %lu bytes, a slot holds %d\n", used, kSlotBytes);
        return 1;
    }
    header.Version = GameVersion;
    StreamBytes(header) = static_cast<DWORD>(used - sizeof header);
    const bool complete = WriteZeros(file, kSlotBytes - used) && file.Seek(sizeof header) == 0 &&
                          ChecksumOf(file, StreamBytes(header), StreamChecksum(header)) && file.Seek(0) == 0 &&
                          file.Write(&header, sizeof header) == static_cast<int>(sizeof header);
    return file.Close() == 0 && complete ? 0 : 1;
}

int CProfile::WriteStream(CZFile& file)
{
    char level[kLevelNameBytes] = {};
    Copy(level, sizeof level, CShell::GetCurrentLevel());
    CLoadSaveBuffer stream;
    stream.Attach(&file, true);
    stream.Write(level, sizeof level, "level name");
    const bool failed = GObject::SaveAll(stream);
    stream.Flush(0);
    return stream.Close() != 0 || failed ? 1 : 0;
}

// Every refusal prints one line naming the slot's file and what is wrong with it; the shell
// repeats it should the level it falls back to fail as well.
int CProfile::LoadGame(int slot)
{
    LoadGameStatus = 1;
    LoadRefusal[0] = '\0';
    if (CShell::pThe == nullptr)
        return 1;
    if (!HasTarget() || Current.Name[0] == '\0')
        return RefuseLoad("LoadGame: slot %d cannot be loaded: no profile is loaded", slot);
    if (slot < 0 || slot >= SlotCount)
        return RefuseLoad("LoadGame: the profile \"%s\" has no slot %d (it has %d)", Current.Name, slot, SlotCount);
    char name[CZFile::kPathSize];
    char path[CZFile::kPathSize * 2];
    SlotName(name, sizeof name, slot);
    SlotFileText(path, sizeof path, slot);
    CZFile file;
    if (file.Open(name, kSlotRead) != 0)
        return RefuseLoad("LoadGame: cannot open the save %s", path);
    FreeList(Profiles);
    FreeList(Games);
    bProfilesBuilt = false;
    bGamesBuilt = false;
    ResetHeapAllocation();
    if (ReadSlot(file, path) != 0)
        return 1;
    LoadGameStatus = 0;
    return 0;
}

int CProfile::RefuseLoad(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(LoadRefusal, sizeof LoadRefusal, format, args);
    va_end(args);
    printf("%s\n", LoadRefusal);
    return 1;
}

// An empty, unfinished or foreign slot is refused before anything is loaded.
int CProfile::ReadSlot(CZFile& file, const char* path)
{
    CProfileDef header;
    if (file.Read(&header, sizeof header) != static_cast<int>(sizeof header))
        return RefuseLoad("%s: %s: its header is cut short", kSaveDamaged, path);
    if (header.Name[0] == '\0')
        return RefuseLoad("LoadGame: there is no save in %s", path);
    char fault[160];
    if (SlotHeaderFault(header, fault, sizeof fault))
        return RefuseLoad("%s: %s: %s", kSaveDamaged, path, fault);
    const unsigned long streamBytes = StreamBytes(header);
    if (streamBytes > kSlotBytes - sizeof header)
        return RefuseLoad("%s: %s: its header gives %lu bytes of stream, more than a slot holds", kSaveDamaged, path,
                          streamBytes);
    DWORD checksum = 0;
    if (!ChecksumOf(file, streamBytes, checksum))
        return RefuseLoad("%s: %s: its stream is cut short (its header gives %lu bytes)", kSaveDamaged, path,
                          streamBytes);
    if (checksum != StreamChecksum(header))
        return RefuseLoad("%s: %s: its stream does not match the checksum in its header", kSaveDamaged, path);
    if (file.Seek(sizeof header) != 0)
        return RefuseLoad("LoadGame: cannot read %s", path);
    CLoadSaveBuffer stream;
    stream.Attach(&file, false);
    char level[kLevelNameBytes];
    stream.Read(level, sizeof level);
    // A level the loader cannot find would end the process; a damaged name only fails the load.
    if (stream.ErrorStatus() != 0 || !IsTerminated(level, sizeof level))
        return RefuseLoad("%s: %s: its level name cannot be read", kSaveDamaged, path);
    if (!CZelFile::Exists(level))
        return RefuseLoad("LoadGame: the saved level cannot be found: %s, named by %s", level, path);
    char why[sizeof LoadRefusal];
    snprintf(why, sizeof why, "%s was being loaded as the level of the saved game in %s", level, path);
    CShell::pThe->ShellLoadLevelFor(level, why);
    const bool failed = GObject::LoadAll(stream, false);
    if (stream.Close() != 0 || failed)
        return RefuseLoad("LoadGame: the objects saved in %s cannot be loaded into %s", path, level);
    return 0;
}

int CProfile::DeleteGame(int slot)
{
    if (!HasTarget() || Current.Name[0] == '\0' || slot < 0 || slot >= SlotCount)
        return 1;
    bGamesBuilt = false;
    return CreateSlotFile(slot);
}
