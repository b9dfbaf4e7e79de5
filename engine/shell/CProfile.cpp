#include "engine/shell/CProfile.h"

#include <direct.h>
#include <errno.h>
#include <mg_win32.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>

#include "core/file/CZFile.h"
#include "core/containers/ZArray.h"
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

// The first step of the running call that failed: what it did to which file of the card, and
// the system's reason. Clean-up after a failure sets errno of its own, so the reason is taken
// at the step.
struct FailedStep {
    char Name[CZFile::kPathSize * 2];
    const char* Verb;
    int Error;
} Failed;

void BeginSteps()
{
    Failed.Name[0] = '\0';
    errno = 0;
}

bool Step(bool done, const char* verb, const char* name)
{
    if (!done && Failed.Name[0] == '\0') {
        Copy(Failed.Name, sizeof Failed.Name, name);
        Failed.Verb = verb;
        Failed.Error = errno;
    }
    errno = 0;
    return done;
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

// The base folder the flags choose followed by name; false when the path would be cut, and so
// name another file.
bool CardPath(char* out, size_t size, const char* name, unsigned long flags)
{
    char base[CZFile::kPathSize];
    CZFile::GetPath(base, flags);
    const int length = snprintf(out, size, "%s%s", base, name);
    return length >= 0 && size_t(length) < size;
}

// Puts a completed file in place of the one it replaces, synced to the disk on both sides of
// the rename, so that a kill or power loss leaves the old file or the new one.
int MoveIntoPlace(const char* partial, const char* name, unsigned long flags)
{
    char from[CZFile::kPathSize * 2];
    char to[CZFile::kPathSize * 2];
    if (!CardPath(from, sizeof from, partial, flags) || !CardPath(to, sizeof to, name, flags))
        return 1;
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : 1;
}

// Renames a folder of the card; never over an existing one.
int MoveFolder(const char* from, const char* to)
{
    char fromPath[CZFile::kPathSize * 2];
    char toPath[CZFile::kPathSize * 2];
    if (!CardPath(fromPath, sizeof fromPath, from, kSlotWrite) || !CardPath(toPath, sizeof toPath, to, kSlotWrite))
        return 1;
    return MoveFileExA(fromPath, toPath, MOVEFILE_WRITE_THROUGH) ? 0 : 1;
}

int MakeFolder(const char* folder)
{
    char path[CZFile::kPathSize * 2];
    return CardPath(path, sizeof path, folder, kSlotWrite) ? _mkdir(path) : 1;
}

int RemoveFolder(const char* folder)
{
    char path[CZFile::kPathSize * 2];
    return CardPath(path, sizeof path, folder, kSlotWrite) ? _rmdir(path) : 1;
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
    if (CardPresent("SetTarget"))
        printf("SetTarget: there is no card %d; card %d, the only one, is chosen\n", target, Target);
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
    static const char kCall[] = "PrepTarget";
    if (!CardPresent(kCall))
        return 1;
    char path[CZFile::kPathSize * 2];
    CardFileText(path, sizeof path, "");
    if (target < 0 || target >= TargetCount())
        return Say(kCall, "there is no card %d; the only card, 0, is %s", target, path);
    if (IsFormatted())
        return Say(kCall, "the card %s is formatted already", path);
    BeginSteps();
    CZFile file;
    if (Step(file.Open(kFormatFile, kSlotWrite) == 0, "written", kFormatFile) &&
        Step(file.Write(kFormatText, 4) == 4, "written", kFormatFile) &&
        Step(file.Close() == 0, "written", kFormatFile))
        return 0;
    // The mark's presence is what formatted means: a mark cut short must not stay.
    file.Close();
    CZFile().Delete(kFormatFile, kSlotWrite);
    return Fail(kCall, "the card %s is not formatted", path);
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
        if (file.Open(name, kProfileRead) != 0 || !ReadHeader(file, header) || ProfileFault(header, folder, nullptr, 0))
            continue;
        CProfileDef* copy = static_cast<CProfileDef*>(zmalloc(sizeof(CProfileDef)));
        *copy = header;
        Profiles.Add(copy);
    }
    bProfilesBuilt = true;
    NoteScanTime(start);
}

// What keeps a profile file found in folder from being this game's profile, in the words of
// the line that says so; false when it is usable. Only usable profiles are listed and loaded,
// and CreateProfile makes a profile anew in place of any other.
bool CProfile::ProfileFault(const CProfileDef& header, const char* folder, char* fault, size_t size) const
{
    // The folder is where the file was found: a file naming another folder is damaged, and
    // trusting it would load, save over or delete the other profile.
    if (_stricmp(header.Folder, folder) != 0)
        snprintf(fault, size, "its header names the folder %s", header.Folder);
    else if (header.Version != GameVersion)
        snprintf(fault, size, "it was made by version %lu of the game, this is version %lu",
                 static_cast<unsigned long>(header.Version), GameVersion);
    else if (header.BlockSize != static_cast<DWORD>(GameDataSize))
        snprintf(fault, size, "its profile block is %lu bytes, this game's is %d bytes",
                 static_cast<unsigned long>(header.BlockSize), GameDataSize);
    else
        return false;
    return true;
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

// Whether the card is there, and (CardReady) chosen for the call; when not, says why.
bool CProfile::CardPresent(const char* call)
{
    if (TargetCount() > 0)
        return true;
    char path[CZFile::kPathSize * 2];
    CardFileText(path, sizeof path, "");
    printf("%s: there is no card: the folder %s does not exist\n", call, path);
    return false;
}

bool CProfile::CardReady(const char* call)
{
    if (!CardPresent(call))
        return false;
    if (!HasTarget()) {
        printf("%s: no card is chosen (SetTarget chooses one)\n", call);
        return false;
    }
    return true;
}

bool CProfile::ProfileReady(const char* call)
{
    if (!CardReady(call))
        return false;
    if (Current.Name[0] == '\0') {
        printf("%s: no profile is loaded (CreateProfile or LoadProfile loads one)\n", call);
        return false;
    }
    return true;
}

int CProfile::Say(const char* call, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    printf("%s: %s\n", call, text);
    return 1;
}

// The line of a call that failed at a step: what the call leaves, then the step's file and the
// system's reason.
int CProfile::Fail(const char* call, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char path[CZFile::kPathSize * 2];
    CardFileText(path, sizeof path, Failed.Name);
    // A read that comes up short sets no error: the file ends early or its header is damaged.
    const char* why = Failed.Error != 0                  ? strerror(Failed.Error)
                      : strcmp(Failed.Verb, "read") == 0 ? "it is cut short or damaged"
                                                         : "the system gives no reason";
    printf("%s: %s: %s cannot be %s (%s)\n", call, text, path, Failed.Verb, why);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Profiles

int CProfile::CreateProfile(const char* name)
{
    static const char kCall[] = "CreateProfile";
    if (!CardReady(kCall))
        return 1;
    if (name == nullptr || name[0] == '\0' || strlen(name) >= sizeof Current.Name)
        return Say(kCall, "a profile's name has 1 to %d characters, the name given has %u",
                   static_cast<int>(sizeof Current.Name - 1), name != nullptr ? unsigned(strlen(name)) : 0u);
    CProfileDef fresh;
    FreshHeader(fresh);
    Copy(fresh.Name, sizeof fresh.Name, name);
    fresh.Version = GameVersion;
    fresh.NameKey = CCRC32::GetCRC(name);
    snprintf(fresh.Folder, sizeof fresh.Folder, "%08lX", fresh.NameKey);
    if (ClearProfileFolder(fresh.Folder) != 0)
        return 1;
    const CProfileDef previous = Current;
    Current = fresh;
    bProfilesBuilt = false;
    bGamesBuilt = false;
    BeginSteps();
    if (MakeProfileFiles() != 0) {
        Current = previous;
        return Fail(kCall, "the profile \"%s\" is not made, and nothing of it is left", name);
    }
    return 0;
}

// The folder is named after the name's key: the same name typed again and another name of the
// same key find a profile there, and making it anew would zero its saves, so it is refused. A
// profile this game cannot use (another version's, or a damaged one) is never listed, loaded
// or deleted: it is moved aside with its saves, so that its name can be used again.
int CProfile::ClearProfileFolder(const char* folder)
{
    char name[CZFile::kPathSize];
    char path[CZFile::kPathSize * 2];
    snprintf(name, sizeof name, "%s\\Profile.dat", folder);
    if (!CardFileExists(name))
        return 0;
    CardFileText(path, sizeof path, name);
    CZFile file;
    CProfileDef header;
    char fault[160];
    if (file.Open(name, kProfileRead) != 0 || !ReadHeader(file, header))
        snprintf(fault, sizeof fault, "its header cannot be read");
    else if (!ProfileFault(header, folder, fault, sizeof fault))
        return Say("CreateProfile", "a profile is kept in %s already; it is left as it is", path);
    file.Close();
    return MoveProfileAside(folder, path, fault);
}

int CProfile::MoveProfileAside(const char* folder, const char* path, const char* fault)
{
    static const int kMaxAsides = 1000;
    char aside[CZFile::kPathSize];
    snprintf(aside, sizeof aside, "%s.OLD", folder);
    for (int n = 2; n < kMaxAsides && CardFileExists(aside); ++n)
        snprintf(aside, sizeof aside, "%s.OLD%d", folder, n);
    BeginSteps();
    if (!Step(MoveFolder(folder, aside) == 0, "renamed", folder))
        return Fail("CreateProfile", "the profile in %s cannot be used (%s), and stays as it is", path, fault);
    char asidePath[CZFile::kPathSize * 2];
    CardFileText(asidePath, sizeof asidePath, aside);
    printf("CreateProfile: the profile in %s cannot be used (%s): it is made anew, and its old files are kept in %s\n",
           path, fault, asidePath);
    return 0;
}

// The folder and the empty slots come first and the profile's file last: a profile is listed
// once its file is complete. Should any of it fail, what this call made is removed again.
int CProfile::MakeProfileFiles()
{
    const bool madeFolder = !CardFileExists(Current.Folder);
    if (madeFolder && !Step(MakeFolder(Current.Folder) == 0, "made", Current.Folder))
        return 1;
    ZArray<int> madeSlots;
    bool failed = false;
    for (int slot = 0; slot < SlotCount && !failed; ++slot) {
        char slotName[CZFile::kPathSize];
        SlotName(slotName, sizeof slotName, slot);
        // Slot files already there are the saves of a profile whose file was lost: they are kept.
        if (CardFileExists(slotName))
            continue;
        madeSlots.Add(slot);
        failed = CreateSlotFile(slot) != 0;
    }
    if (!failed && WriteProfile() == 0)
        return 0;
    for (int slot : madeSlots) {
        char slotName[CZFile::kPathSize];
        SlotName(slotName, sizeof slotName, slot);
        CZFile().Delete(slotName, kSlotWrite);
    }
    if (madeFolder)
        RemoveFolder(Current.Folder);
    return 1;
}

int CProfile::CreateSlotFile(int slot)
{
    char name[CZFile::kPathSize];
    SlotName(name, sizeof name, slot);
    CZFile file;
    if (!Step(file.Open(name, kSlotWrite) == 0, "written", name))
        return 1;
    const bool written = Step(WriteZeros(file, kSlotBytes), "written", name);
    return Step(file.Close() == 0, "written", name) && written ? 0 : 1;
}

int CProfile::SaveProfile()
{
    static const char kCall[] = "SaveProfile";
    if (!ProfileReady(kCall))
        return 1;
    BeginSteps();
    if (WriteProfile() != 0)
        return Fail(kCall, "the profile \"%s\" keeps its file as it was", Current.Name);
    return 0;
}

int CProfile::WriteProfile()
{
    char name[CZFile::kPathSize];
    char partial[CZFile::kPathSize + sizeof kPartialEnding];
    snprintf(name, sizeof name, "%s\\Profile.dat", Current.Folder);
    snprintf(partial, sizeof partial, "%s%s", name, kPartialEnding);
    CZFile file;
    if (!Step(file.Open(partial, kProfileWrite) == 0, "written", partial))
        return 1;
    Current.BlockSize = static_cast<DWORD>(GameDataSize);
    bool written = Step(file.Write(&Current, sizeof Current) == static_cast<int>(sizeof Current), "written", partial);
    if (GameDataSize > 0)
        written = written && Step(file.Write(pGameData, static_cast<unsigned long>(GameDataSize)) == GameDataSize,
                                  "written", partial);
    bProfilesBuilt = false;
    // The profile is replaced only by a complete file: a full disk or a kill mid-write leaves
    // the previous one, and with it the profile and its saves.
    if (!Step(file.Close() == 0, "written", partial) || !written ||
        !Step(MoveIntoPlace(partial, name, kProfileWrite) == 0, "put in place", name)) {
        CZFile().Delete(partial, kProfileWrite);
        return 1;
    }
    return 0;
}

int CProfile::LoadProfile(int index) { return ReadProfile("LoadProfile", index); }

// The game's block changes only when the whole block was read.
int CProfile::ReadProfile(const char* call, int index)
{
    if (!CardReady(call))
        return 1;
    if (ProfileName(index) == nullptr)
        return Say(call, "the card lists no profile %d (it lists %d)", index, Profiles.GetSize());
    const CProfileDef listed = *Profiles[index];
    char name[CZFile::kPathSize];
    snprintf(name, sizeof name, "%s\\Profile.dat", listed.Folder);
    BeginSteps();
    CZFile file;
    CProfileDef header;
    if (!Step(file.Open(name, kProfileRead) == 0, "opened", name) || !Step(ReadHeader(file, header), "read", name)) {
        ClearCurrent();
        return Fail(call, "the profile \"%s\" is not loaded", listed.Name);
    }
    char fault[160];
    if (ProfileFault(header, listed.Folder, fault, sizeof fault)) {
        ClearCurrent();
        char path[CZFile::kPathSize * 2];
        CardFileText(path, sizeof path, name);
        return Say(call, "the profile in %s is not loaded: %s", path, fault);
    }
    BYTE* block = static_cast<BYTE*>(zmalloc(GameDataSize > 0 ? GameDataSize : 1));
    const bool read = Step(file.Read(block, static_cast<unsigned long>(GameDataSize)) == GameDataSize, "read", name);
    const bool closed = Step(file.Close() == 0, "read", name);
    if (read && closed) {
        Current = header;
        if (GameDataSize > 0)
            memcpy(pGameData, block, GameDataSize);
    } else {
        ClearCurrent();
    }
    zfree(block);
    bGamesBuilt = false;
    return read && closed ? 0 : Fail(call, "the profile \"%s\" is not loaded", listed.Name);
}

int CProfile::DeleteProfile(int index)
{
    static const char kCall[] = "DeleteProfile";
    if (ReadProfile(kCall, index) != 0)
        return 1;
    BeginSteps();
    char folder[CZFile::kPathSize];
    snprintf(folder, sizeof folder, "%s\\", Current.Folder);
    CZFile search;
    while (search.Find(folder, "*", kFolderFiles) == 0) {
        char file[CZFile::kPathSize * 2];
        snprintf(file, sizeof file, "%s%s", folder, search.GetFoundName());
        Step(search.Delete(nullptr, 0) == 0, "deleted", file);
    }
    while (search.Find(folder, "*", kFolderFolders) == 0) {
        char path[CZFile::kPathSize];
        char sub[CZFile::kPathSize * 3];
        CZFile::GetPath(path, kFolderFolders);
        snprintf(sub, sizeof sub, "%s%s%s", path, folder, search.GetFoundName());
        _rmdir(sub);
    }
    const bool removed = Step(RemoveFolder(Current.Folder) == 0, "removed", Current.Folder);
    const CProfileDef gone = Current;
    ClearCurrent();
    bProfilesBuilt = false;
    bGamesBuilt = false;
    return removed ? 0 : Fail(kCall, "the profile \"%s\" is not wholly deleted", gone.Name);
}

// ---------------------------------------------------------------------------------------------
// Saved games

int CProfile::SaveGame(const char*, const char* description, int slot, int)
{
    static const char kCall[] = "SaveGame";
    if (!ProfileReady(kCall))
        return 1;
    if (slot < 0 || slot >= SlotCount)
        return Say(kCall, "the profile \"%s\" has no slot %d (it has %d)", Current.Name, slot, SlotCount);
    BeginSteps();
    if (WriteProfile() != 0)
        return Fail(kCall, "the game is not saved, as the profile \"%s\" cannot be saved", Current.Name);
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
    if (WriteSlot(partial, header) == 0 &&
        Step(MoveIntoPlace(partial, header.Folder, kSlotWrite) == 0, "put in place", header.Folder))
        return 0;
    CZFile().Delete(partial, kSlotWrite);
    // A save refused for what it holds has said so; one the card refused names the file.
    return Failed.Name[0] != '\0' ? Fail(kCall, "the game is not saved, slot %d keeps what it held", slot) : 1;
}

// The header goes first with version 0 and again, with the game's version, once the stream
// and its padding are complete.
int CProfile::WriteSlot(const char* name, CProfileDef& header)
{
    const char* level = CShell::GetCurrentLevel();
    if (strlen(level) >= static_cast<size_t>(kLevelNameBytes))
        return Say("SaveGame",
                   "level name %s is too long for a save slot (%d characters at most); the slot keeps what "
                   "it held",
                   level, kLevelNameBytes - 1);
    // Opened for reading as well: the finished stream is read back for its checksum.
    CZFile file;
    if (!Step(file.Open(name, kSlotWrite | CZFile::kRead) == 0, "written", name) ||
        !Step(file.Write(&header, sizeof header) == static_cast<int>(sizeof header), "written", name) ||
        !Step(WriteStream(file) == 0, "written", name))
        return 1;
    const unsigned long used = file.GetFilePos();
    if (used > static_cast<unsigned long>(kSlotBytes))
        return Say("SaveGame", "the save needs %lu bytes, a slot holds %d; the slot keeps what it held", used,
                   kSlotBytes);
    header.Version = GameVersion;
    StreamBytes(header) = static_cast<DWORD>(used - sizeof header);
    const bool complete =
        Step(WriteZeros(file, kSlotBytes - used) && file.Seek(sizeof header) == 0, "written", name) &&
        Step(ChecksumOf(file, StreamBytes(header), StreamChecksum(header)) && file.Seek(0) == 0, "read", name) &&
        Step(file.Write(&header, sizeof header) == static_cast<int>(sizeof header), "written", name);
    return Step(file.Close() == 0, "written", name) && complete ? 0 : 1;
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
    static const char kCall[] = "DeleteGame";
    if (!ProfileReady(kCall))
        return 1;
    if (slot < 0 || slot >= SlotCount)
        return Say(kCall, "the profile \"%s\" has no slot %d (it has %d)", Current.Name, slot, SlotCount);
    bGamesBuilt = false;
    BeginSteps();
    if (CreateSlotFile(slot) != 0)
        return Fail(kCall, "slot %d of the profile \"%s\" is not emptied", slot, Current.Name);
    return 0;
}
