#include "engine/object/CFillData.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "core/output/ZOutput.h"
#include "engine/devices/GStartPosition.h"
#include "engine/object/ClassTypeEntry.h"
#include "engine/object/EditableFillData.h"
#include "engine/object/EditableInfo.h"
#include "engine/object/GObject.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/CZelFile.h"
#include "engine/include/RhuTypes.h"

ZEL_REGISTER_RECORD(CDefaultFillData);
ZEL_REGISTER_RECORD(CPresetFillData);
ZEL_REGISTER_RECORD(CEmbeddedFillData);

// The converter lays these records out from the shared record header.
static_assert(sizeof(CFillData) == sizeof(rhu::CFillData), "CFillData differs from the record header");
static_assert(sizeof(CDefaultFillData) == sizeof(rhu::CDefaultFillData),
              "CDefaultFillData differs from the record header");
static_assert(sizeof(CPresetFillData) == sizeof(rhu::CPresetFillData),
              "CPresetFillData differs from the record header");
static_assert(sizeof(CEmbeddedFillData) == sizeof(rhu::CEmbeddedFillData),
              "CEmbeddedFillData differs from the record header");

namespace {

// The walk creation makes of a run, checking what it reads: every record inside loaded data,
// and each embedded record's creation record and run, as deep as creation follows them.
// Blocks may embed one block from several fields, or several blocks one: a run is walked again
// only where it is reached at a shallower depth than before, when creation reads more levels
// below it, so the walk stays as long as the data however often its runs are named. A run
// that embeds itself, through its own records or others', would have creation go round to its
// depth limit, doubling the objects at every turn where a run names the next twice: refused.
struct RunCheck {
    // The part of each run walked so far along the path creation takes, outermost first.
    struct Walk {
        const EditableFillData* First;
        const EditableFillData* At;
    };
    Walk Path[FILLDATA_MAX_EMBEDDING + 1];
    // Records of embedded runs walked to their end, with the shallowest depth they were walked
    // at: from such a record on, the run is sound for as many levels as creation has left.
    std::unordered_map<const EditableFillData*, int> Walked;
    const char* Fault = nullptr;

    bool Run(const EditableFillData* record, int depth);
    bool Embed(const BYTE* pointerField, int depth);
    bool IsOnPath(const EditableFillData* record, int depth) const;
    bool WalkedBefore(const EditableFillData* record, int depth) const;
    void NoteWalked(const EditableFillData* first, const EditableFillData* end, int depth);
    bool Fail(const char* fault)
    {
        Fault = fault;
        return false;
    }
};

bool RunCheck::Embed(const BYTE* pointerField, int depth)
{
    // Creation goes no deeper (it says so and skips the object), so nothing below is read.
    if (depth >= FILLDATA_MAX_EMBEDDING)
        return true;
    const CEmbeddedFillData* embedded;
    std::memcpy(&embedded, pointerField, sizeof embedded);
    if (!CZelFile::IsLoadedData(embedded, sizeof(CEmbeddedFillData)))
        return Fail("run outside their file");
    if (IsOnPath(embedded->pData, depth))
        return Fail("lead to an embedded object that embeds itself");
    return Run(embedded->pData, depth + 1);
}

// Whether the run starting at record lies in a part of a run creation is already inside.
bool RunCheck::IsOnPath(const EditableFillData* record, int depth) const
{
    const std::less_equal<const void*> notAfter;
    for (int level = 0; level <= depth; ++level)
        if (notAfter(Path[level].First, record) && notAfter(record, Path[level].At))
            return true;
    return false;
}

bool RunCheck::WalkedBefore(const EditableFillData* record, int depth) const
{
    const auto found = Walked.find(record);
    return found != Walked.end() && found->second <= depth;
}

void RunCheck::NoteWalked(const EditableFillData* first, const EditableFillData* end, int depth)
{
    for (const EditableFillData* record = first; record != end; record = record->Next()) {
        const auto noted = Walked.emplace(record, depth);
        if (noted.first->second > depth)
            noted.first->second = depth;
    }
}

bool RunCheck::Run(const EditableFillData* first, int depth)
{
    Path[depth] = Walk{first, first};
    const EditableFillData* record = first;
    for (;;) {
        // The run's end is a lone zero name key: the converter writes only those 4 bytes.
        if (!CZelFile::IsLoadedData(record, sizeof record->Crc))
            return Fail("run outside their file");
        if (record->Crc == 0 || (depth > 0 && WalkedBefore(record, depth)))
            break;
        if (!CZelFile::IsLoadedData(record, sizeof(EditableFillData)) ||
            !CZelFile::IsLoadedData(record->Data, record->Length))
            return Fail("run outside their file");
        Path[depth].At = record;
        if (record->Flags == FILLDATA_EMBEDDED_GOBJECT &&
            (record->Length < 4 ? Fail("run outside their file") : !Embed(record->Data, depth)))
            return false;
        record = record->Next();
    }
    // The outermost run is walked once, by its own record.
    if (depth > 0)
        NoteWalked(first, record, depth);
    return true;
}

} // namespace

const char* FillDataFault(const EditableFillData* data)
{
    RunCheck check;
    return data == nullptr || check.Run(data, 0) ? nullptr : check.Fault;
}

namespace {

// The mask creation sets fields with (GObject's operator new).
const WORD kCreationMask = 0x11;

// The field a creation record sets, found as GObject::SetEditableInfo finds it.
const EditableInfo* CreationField(const ClassTypeEntry& entry, DWORD crc)
{
    for (const EditableInfo* info = entry.pEditable; info->Crc != 0 || info->Place != 0; ++info)
        if (info->Crc == crc && (info->Flags & kCreationMask) != 0)
            return info;
    return nullptr;
}

// Whether every word a record writes into a pointer or handle field is 0 or a field the loader
// fixed up that way. Creation copies a record's bytes into the field from its element on, cut
// at the field's end; a word written only in part, or off the field's words, would leave an
// address no fixup made, so it never passes.
bool WritesFixedWords(const EditableFillData& record, const EditableInfo& info, CZelFile::FieldFixup fixup)
{
    const DWORD offset = DWORD(record.ArrayIndex) * record.Length;
    for (DWORD at = 0; at < record.Length && offset + at < info.Size; at += 4) {
        if (offset % 4 != 0 || at + 4 > record.Length)
            return false;
        DWORD word;
        std::memcpy(&word, record.Data + at, 4);
        if (word != 0 && CZelFile::IsUnfixedField(record.Data + at, fixup))
            return false;
    }
    return true;
}

// Creation copies the bytes of every kind of record into its field but these.
bool IsCopied(BYTE kind)
{
    return kind != FILLDATA_EMBEDDED_GOBJECT && kind != FILLDATA_ZEL_POINTER && kind != FILLDATA_ZEL_HANDLE;
}

// The first record of a run that writes a word the engine would follow as an address without
// a fixup behind it: an embedded creation record's pointer, or a pointer or handle field's
// value; what it stores goes to kind. The walk ends quietly where the run leaves loaded data,
// which the checks of the records that create objects refuse.
const EditableFillData* FindUnfixedWord(const ClassTypeEntry& entry, const EditableFillData* record, const char*& kind)
{
    for (; CZelFile::IsLoadedData(record, sizeof record->Crc) && record->Crc != 0; record = record->Next()) {
        if (!CZelFile::IsLoadedData(record, sizeof(EditableFillData)) ||
            !CZelFile::IsLoadedData(record->Data, record->Length))
            return nullptr;
        if (record->Flags == FILLDATA_EMBEDDED_GOBJECT) {
            DWORD word = 0;
            if (record->Length >= 4)
                std::memcpy(&word, record->Data, 4);
            kind = "an embedded object's pointer";
            if (word != 0 && CZelFile::IsUnfixedField(record->Data, CZelFile::FixedPointer))
                return record;
            continue;
        }
        const EditableInfo* info = CreationField(entry, record->Crc);
        if (!info || !IsCopied(record->Flags))
            continue;
        if ((info->Type == EDITABLE_POINTER || info->Type == EDITABLE_POINTER_ARRAY) &&
            !WritesFixedWords(*record, *info, CZelFile::FixedPointer)) {
            kind = "a pointer";
            return record;
        }
        if (info->Type == EDITABLE_ZELHANDLE && !WritesFixedWords(*record, *info, CZelFile::FixedHandle)) {
            kind = "a handle";
            return record;
        }
    }
    return nullptr;
}

// A pointer field of creation data is an address only where the loader relocated or imported
// it, and a handle field one only where it bound it: a number stored in a pointer's place, or a
// pointer table entry that damage moved elsewhere, leaves a word that would be followed as an
// address. Every creation record is checked while its file loads, as the objects made from it
// later are made without the file's tables.
[[noreturn]] void RefuseUnfixed(const CFillData& record, const char* className, const char* what)
{
    char scratch[16];
    const char* file = CZelFile::NameOf(&record);
    vbail("Cannot load %s: %s %s stores %s that the file does not fix up", file ? file : "packed data", className,
          GObject::LabelName(record.LabelId, scratch), what);
}

void RequireFixedPointers(const CFillData& record)
{
    const ClassTypeEntry* entry = GObject::FindClassEntry(record.ClassId);
    const char* className = entry ? entry->Name : "an object of an unknown class";
    if (record.pData && CZelFile::IsUnfixedField(&record.pData, CZelFile::FixedPointer))
        RefuseUnfixed(record, className, "the pointer to its field values");
    if (!entry || !entry->pEditable || !record.pData)
        return;
    const char* kind = nullptr;
    const EditableFillData* unfixed = FindUnfixedWord(*entry, record.pData, kind);
    if (!unfixed)
        return;
    const EditableInfo* info = CreationField(*entry, unfixed->Crc);
    char what[160];
    std::snprintf(what, sizeof what, "%s in %s", kind, info ? info->Name : "no field");
    RefuseUnfixed(record, className, what);
}

} // namespace

CFillData::CFillData() { RequireFixedPointers(*this); }

static void RequireSoundFillData(const CFillData& record, const char* type)
{
    if (const char* fault = FillDataFault(record.pData)) {
        const char* file = CZelFile::NameOf(&record);
        vbail("Cannot load %s: the field values of a %s for class %08lX %s", file ? file : "packed data", type,
              (unsigned long)record.ClassId, fault);
    }
}

CDefaultFillData::CDefaultFillData()
{
    RequireSoundFillData(*this, "CDefaultFillData");
    GObject::RegisterDefaultData(ClassId, pData);
}

// Playback, templates and effects create objects from a stored record of these alone, not only
// as a part of another record's run; one made by code is the code's own.
CEmbeddedFillData::CEmbeddedFillData()
{
    if (CZelFile::IsLoadedData(this, sizeof *this))
        RequireSoundFillData(*this, "CEmbeddedFillData");
}

// The defaults live in this record's file and vanish with it.
CDefaultFillData::~CDefaultFillData() { GObject::RegisterDefaultData(ClassId, nullptr); }

CPresetFillData::CPresetFillData()
{
    if (GStartPosition::pCurrent)
        Player = GStartPosition::pCurrent->iStartPosition;
    ClassTypeEntry* entry = GObject::FindClassEntry(ClassId);
    if (!entry)
        return;
    RequireSoundFillData(*this, "CPresetFillData");
    // Objects of one level keep the order of their records among equal priorities.
    DWORD flags = entry->Flags;
    entry->Flags |= CLASS_AFTER_EQUALS;
    GObject::NextLabel = LabelId;
    GObject* object = entry->pCreate(nullptr, HGOBJECT(DWORD(Player) & 0xFFFF), entry, pData, nullptr);
    GObject::NextLabel = 0;
    entry->Flags = flags;
    if (!object)
        return;
    object->SetLabel(LabelId);
    hgobject = object->GetHandle();
}
