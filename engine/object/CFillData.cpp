#include "engine/object/CFillData.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/heap/ZHeap.h"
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

// Colours of the nodes the creation check has met, by address. Open addressing: the runs of a
// level hold hundreds of thousands of records, and a node of a hashed map would cost an
// allocation (with its header) each.
class ColourTable {
public:
    // 0 for a node not met.
    int Find(const void* key) const
    {
        if (Slots.empty())
            return 0;
        for (size_t at = Home(key);; at = (at + 1) & (Slots.size() - 1)) {
            if (Slots[at].Key == key)
                return Slots[at].Colour;
            if (!Slots[at].Key)
                return 0;
        }
    }
    void Set(const void* key, int colour)
    {
        if (2 * (Used + 1) > Slots.size())
            Grow();
        size_t at = Home(key);
        while (Slots[at].Key && Slots[at].Key != key)
            at = (at + 1) & (Slots.size() - 1);
        Used += !Slots[at].Key;
        Slots[at] = Slot{key, colour};
    }
    void Clear()
    {
        std::vector<Slot>().swap(Slots);
        Used = 0;
        Bits = 0;
    }
    template <class Visit> void ForEach(Visit visit) const
    {
        for (const Slot& slot : Slots)
            if (slot.Key)
                visit(slot.Key);
    }

private:
    struct Slot {
        const void* Key;
        int Colour;
    };
    size_t Home(const void* key) const
    {
        return size_t((uint64_t(uintptr_t(key)) * 0x9E3779B97F4A7C15ull) >> (64 - Bits));
    }
    void Grow()
    {
        std::vector<Slot> old;
        old.swap(Slots);
        Bits = Bits ? Bits + 1 : 10;
        Slots.assign(size_t(1) << Bits, Slot{nullptr, 0});
        Used = 0;
        for (const Slot& slot : old)
            if (slot.Key)
                Set(slot.Key, slot.Colour);
    }

    std::vector<Slot> Slots;
    size_t Used = 0;
    int Bits = 0;
};

// A node walked to its end without meeting a cycle; a grey node holds its frame's index + 1.
const int kBlack = -1;

// What every check has walked, kept for the checks after it: loading P records that name one
// block of N records costs P + N, not P x N. It holds while the graph stands still: freed data
// (a file unloaded, a temporary segment dropped) may hold other records at the same addresses
// since, and new defaults of a class it walked (or of one that class derives from) give that
// class's objects other defaults.
struct CreationWalks {
    ColourTable Records;
    ColourTable Classes; // the classes whose objects' defaults were walked
    unsigned long Releases = 0;
    DWORD DefaultChanges = 0;

    void Clear()
    {
        Records.Clear();
        Classes.Clear();
    }
    // Forgets everything once the defaults of changed reach what was walked.
    void ForgetObjectsOf(const ClassTypeEntry* changed)
    {
        bool walked = false;
        Classes.ForEach([&](const void* key) {
            for (auto entry = static_cast<const ClassTypeEntry*>(key); entry && !walked; entry = entry->pParent)
                walked = entry == changed;
        });
        if (walked)
            Clear();
    }
};

CreationWalks& Walks()
{
    static CreationWalks walks;
    if (walks.Releases != CZelFile::DataReleases()) {
        walks.Clear();
        walks.Releases = CZelFile::DataReleases();
    }
    if (walks.DefaultChanges != GObject::DefaultDataChanges) {
        if (GObject::DefaultDataChanges - walks.DefaultChanges == 1 && GObject::pLastDefaultDataChange)
            walks.ForgetObjectsOf(GObject::pLastDefaultDataChange);
        else
            walks.Clear();
        walks.DefaultChanges = GObject::DefaultDataChanges;
    }
    return walks;
}

// The walk creation makes from a record. An object gets the defaults of its class and of every
// class that class derives from, then the record's run of field values; an embedded record in
// any of those runs makes its block's object the same way. So creation follows a graph whose
// nodes are records (a run may start inside another and share its tail) and classes: a record
// leads to the next one of its run, an embedded record also to its block's class and its
// block's run, and a class to the defaults of each class creation applies for it. A cycle of
// that graph has creation go round it to its depth limit, doubling the objects at each turn
// where a run names the next block twice, whatever depth it closes at: refused. Depth first,
// iterative (runs and chains can be long), with colours: grey while on the path, black once
// everything below was walked without a cycle; black is kept for later checks (Walks), so a
// cycle is found however deep it closes and whatever order its paths are met in, and every
// record is walked once. Every record walked must lie in loaded data.
class CreationCheck {
public:
    // Checks the defaults of pendingClass as though they were pendingDefaults: the walk made
    // before they are registered must see the rings they would close.
    CreationCheck(const ClassTypeEntry* pendingClass, const EditableFillData* pendingDefaults)
        : Memo(Walks()), PendingClass(pendingClass), PendingDefaults(pendingDefaults)
    {
    }

    // An object of entry's class (none for a null entry) made from the run at first.
    bool Creation(const ClassTypeEntry* entry, const EditableFillData* first)
    {
        return (!entry || (EnterClass(entry) && WalkPath())) && (!first || (EnterRun(first) && WalkPath()));
    }

    const char* Fault() const { return FaultText; }

private:
    struct Frame {
        const ClassTypeEntry* Class;   // a class's frame: the class, else null
        const ClassTypeEntry* Owner;   // a class's frame: the class whose defaults are walked now
        const EditableFillData* First; // a run's frame: the record it was entered at
        const EditableFillData* At;    // a run's frame: the record walked now
        int Step;                      // a run's frame: 0, 1 once At's block's class was entered
    };

    bool EnterClass(const ClassTypeEntry* entry)
    {
        const int colour = Memo.Classes.Find(entry);
        if (colour == kBlack)
            return true;
        if (colour > 0)
            return Ring(colour - 1);
        Path.push_back(Frame{entry, nullptr, nullptr, nullptr, 0});
        Memo.Classes.Set(entry, int(Path.size()));
        return true;
    }

    bool EnterRun(const EditableFillData* first)
    {
        const int colour = Memo.Records.Find(first);
        if (colour == kBlack)
            return true;
        if (colour > 0)
            return Ring(colour - 1);
        Path.push_back(Frame{nullptr, nullptr, first, first, 0});
        return true;
    }

    bool WalkPath()
    {
        while (!Path.empty()) {
            if (Path.back().Class ? !StepClass() : !StepRun())
                return false;
        }
        return true;
    }

    // Enters the next defaults the class's objects get, or leaves the class.
    bool StepClass()
    {
        Frame& frame = Path.back();
        const ClassTypeEntry* next = frame.Owner ? frame.Owner->pParent : frame.Class;
        for (; next; next = next->pParent) {
            const EditableFillData* defaults = next == PendingClass ? PendingDefaults : next->pDefaultData;
            // Defaults the engine made itself are its own, not loaded data to check.
            if (defaults && CZelFile::IsLoadedData(defaults, sizeof defaults->Crc)) {
                frame.Owner = next;
                return EnterRun(defaults);
            }
        }
        Memo.Classes.Set(frame.Class, kBlack);
        Path.pop_back();
        return true;
    }

    bool StepRun()
    {
        Frame& frame = Path.back();
        const EditableFillData* record = frame.At;
        if (frame.Step == 1) {
            frame.Step = 0;
            frame.At = record->Next();
            return EnterRun(EmbeddedBlock(record)->pData);
        }
        // The run's end is a lone zero name key: the converter writes only those 4 bytes.
        if (!CZelFile::IsLoadedData(record, sizeof record->Crc))
            return Fail("run outside their file");
        const int colour = record->Crc == 0 ? kBlack : Memo.Records.Find(record);
        if (colour == kBlack) {
            for (const EditableFillData* walked = frame.First; walked != record; walked = walked->Next())
                Memo.Records.Set(walked, kBlack);
            Path.pop_back();
            return true;
        }
        // Reached again along a run: its tail leads back to a part of the path.
        if (colour > 0)
            return Ring(colour - 1);
        if (!CZelFile::IsLoadedData(record, sizeof(EditableFillData)) ||
            !CZelFile::IsLoadedData(record->Data, record->Length))
            return Fail("run outside their file");
        Memo.Records.Set(record, int(Path.size()));
        if (record->Flags != FILLDATA_EMBEDDED_GOBJECT) {
            frame.At = record->Next();
            return true;
        }
        const CEmbeddedFillData* block = record->Length < 4 ? nullptr : EmbeddedBlock(record);
        if (!CZelFile::IsLoadedData(block, sizeof(CEmbeddedFillData)))
            return Fail("run outside their file");
        frame.Step = 1;
        // A class the engine does not know makes no object, but its block is checked all the same.
        const ClassTypeEntry* entry = GObject::FindClassEntry(block->ClassId);
        return !entry || EnterClass(entry);
    }

    static const CEmbeddedFillData* EmbeddedBlock(const EditableFillData* record)
    {
        const CEmbeddedFillData* block;
        std::memcpy(&block, record->Data, sizeof block);
        return block;
    }

    // The node met again was made grey by the frame at index: the path from there round is the
    // cycle. Where it passes through a class, the ring is closed by that class's defaults.
    bool Ring(int index)
    {
        for (size_t at = size_t(index); at < Path.size(); ++at)
            if (Path[at].Class && Path[at].Owner) {
                std::snprintf(FaultText, sizeof FaultText,
                              "lead to an embedded object that embeds itself through the defaults of class %s",
                              Path[at].Owner->Name);
                return false;
            }
        return Fail("lead to an embedded object that embeds itself");
    }

    bool Fail(const char* fault)
    {
        std::snprintf(FaultText, sizeof FaultText, "%s", fault);
        return false;
    }

    CreationWalks& Memo;
    const ClassTypeEntry* PendingClass;
    const EditableFillData* PendingDefaults;
    std::vector<Frame> Path;
    char FaultText[160] = "";
};

} // namespace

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

// Damaged data is refused before objects are built from it: creating an object of the record's
// class from its field values must stay inside loaded data and come to an end. The defaults of
// a class are checked as the class's before they are registered.
static void RequireSoundFillData(const CFillData& record, const char* type, const ClassTypeEntry* entry, bool defaults)
{
    CreationCheck check(defaults ? entry : nullptr, record.pData);
    if (check.Creation(defaults ? nullptr : entry, record.pData))
        return;
    const char* file = CZelFile::NameOf(&record);
    vbail("Cannot load %s: the field values of a %s for class %08lX %s", file ? file : "packed data", type,
          (unsigned long)record.ClassId, check.Fault());
}

CDefaultFillData::CDefaultFillData()
{
    const ClassTypeEntry* entry = GObject::FindClassEntry(ClassId);
    // What was walked before may lead to this class's objects, which get these defaults now.
    if (entry)
        Walks().ForgetObjectsOf(entry);
    RequireSoundFillData(*this, "CDefaultFillData", entry, true);
    GObject::RegisterDefaultData(ClassId, pData);
}

// Playback, templates and effects create objects from a stored record of these alone, not only
// as a part of another record's run; one made by code is the code's own.
CEmbeddedFillData::CEmbeddedFillData()
{
    if (CZelFile::IsLoadedData(this, sizeof *this))
        RequireSoundFillData(*this, "CEmbeddedFillData", GObject::FindClassEntry(ClassId), false);
}

// The defaults live in this record's file and vanish with it.
CDefaultFillData::~CDefaultFillData() { GObject::RegisterDefaultData(ClassId, nullptr); }

// For the heap's out-of-memory message: a level's record can stand for more objects than the
// heap holds (blocks that each embed the next twice, 32 deep), and the message names it.
static void DescribeCreation(const void* subject, char* text, unsigned long size)
{
    const CFillData& record = *static_cast<const CFillData*>(subject);
    const ClassTypeEntry* entry = GObject::FindClassEntry(record.ClassId);
    const char* file = CZelFile::NameOf(&record);
    char scratch[16];
    std::snprintf(text, size, "making the objects of %s %s of %s", entry ? entry->Name : "an unknown class",
                  GObject::LabelName(record.LabelId, scratch), file ? file : "no loaded file");
}

CPresetFillData::CPresetFillData()
{
    if (GStartPosition::pCurrent)
        Player = GStartPosition::pCurrent->iStartPosition;
    ClassTypeEntry* entry = GObject::FindClassEntry(ClassId);
    if (!entry)
        return;
    RequireSoundFillData(*this, "CPresetFillData", entry, false);
    // Objects of one level keep the order of their records among equal priorities.
    DWORD flags = entry->Flags;
    entry->Flags |= CLASS_AFTER_EQUALS;
    GObject::NextLabel = LabelId;
    GObject* object;
    {
        const ZHeapActivity making(DescribeCreation, this);
        object = entry->pCreate(nullptr, HGOBJECT(DWORD(Player) & 0xFFFF), entry, pData, nullptr);
    }
    GObject::NextLabel = 0;
    entry->Flags = flags;
    if (!object)
        return;
    object->SetLabel(LabelId);
    hgobject = object->GetHandle();
}
