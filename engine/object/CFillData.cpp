#include "engine/object/CFillData.h"
#include "engine/object/LayoutSave.h"

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>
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
#include "engine/zel/ZelRecordWords.h"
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

// The block an embedded value (kind 1) makes its object from.
const CEmbeddedFillData* EmbeddedBlockOf(const EditableFillData& value)
{
    const CEmbeddedFillData* block;
    std::memcpy(&block, value.Data, sizeof block);
    return block;
}

// Colours of the nodes the creation check has met, by address, with the serial of the segment a
// record lay in when it was met (0 for classes): a record of freed data is not met again in
// another's place. Open addressing: the runs of a level hold hundreds of thousands of records,
// and a node of a hashed map would cost an allocation (with its header) each.
class ColourTable {
public:
    // 0 for a node not met.
    int Find(const void* key, unsigned long serial = 0) const
    {
        if (Slots.empty())
            return 0;
        for (size_t at = Home(key);; at = (at + 1) & (Slots.size() - 1)) {
            if (Slots[at].Key == key)
                return Slots[at].Serial == serial ? Slots[at].Colour : 0;
            if (!Slots[at].Key)
                return 0;
        }
    }
    void Set(const void* key, int colour, unsigned long serial = 0)
    {
        if (2 * (Used + 1) > Slots.size())
            Grow();
        size_t at = Home(key);
        while (Slots[at].Key && Slots[at].Key != key)
            at = (at + 1) & (Slots.size() - 1);
        Used += !Slots[at].Key;
        Slots[at] = Slot{key, colour, serial};
    }
    void Clear()
    {
        std::vector<Slot>().swap(Slots);
        Used = 0;
        Bits = 0;
    }

private:
    struct Slot {
        const void* Key;
        int Colour;
        unsigned long Serial;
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
        Slots.assign(size_t(1) << Bits, Slot{nullptr, 0, 0});
        Used = 0;
        for (const Slot& slot : old)
            if (slot.Key)
                Set(slot.Key, slot.Colour, slot.Serial);
    }

    std::vector<Slot> Slots;
    size_t Used = 0;
    int Bits = 0;
};

// Sets of classes, each kept once and known by its number (0 is the empty set): the records of
// a level reach a handful of distinct sets, however many records there are.
class ClassSets {
public:
    ClassSets() { Intern({}); }
    int Of(const ClassTypeEntry* entry) { return entry ? Intern({entry}) : 0; }
    int Union(int a, int b)
    {
        if (a == b || b == 0)
            return a;
        if (a == 0)
            return b;
        const uint64_t pair = uint64_t(unsigned(a < b ? a : b)) << 32 | unsigned(a < b ? b : a);
        const auto known = Unions.find(pair);
        if (known != Unions.end())
            return known->second;
        Members both;
        std::set_union(Sets[a].begin(), Sets[a].end(), Sets[b].begin(), Sets[b].end(), std::back_inserter(both),
                       std::less<const ClassTypeEntry*>());
        return Unions[pair] = Intern(std::move(both));
    }
    typedef std::vector<const ClassTypeEntry*> Members;
    const Members& operator[](int id) const { return Sets[size_t(id)]; }

private:
    int Intern(Members members)
    {
        const auto known = Ids.find(members);
        if (known != Ids.end())
            return known->second;
        Sets.push_back(members);
        return Ids[std::move(members)] = int(Sets.size() - 1);
    }

    std::vector<Members> Sets;
    std::map<Members, int> Ids;
    std::unordered_map<uint64_t, int> Unions;
};

// A node on the walk's path is grey and holds its frame's index + 1. A node walked to its end
// without meeting a cycle is black: a record then holds -1 - the set of classes it reaches, a
// class -1.
const int kBlackClass = -1;
int BlackWith(int classes) { return -1 - classes; }
int ClassesOf(int black) { return -1 - black; }

// What the checks of one load have walked, kept for the checks after it: loading P records that
// name one block of N records costs P + N, not P x N. Records hold for as long as their segment
// is loaded. What a record reaches goes no sooner: a temporary segment goes first, once its file
// has loaded, and a walk that would lead into one from anywhere else is refused, so a record
// found sound outside one reaches none. Class defaults do not change what records reach, but
// they change what the objects of a class are made of, so the classes found sound hold only until
// defaults change. Freed when the load ends.
struct CreationWalks {
    ColourTable Records;
    ColourTable Classes;
    ClassSets Sets;
    DWORD DefaultChanges = 0; // the defaults the classes were found sound with
};

CreationWalks* pWalks;

void FreeWalks()
{
    delete pWalks;
    pWalks = nullptr;
}

CreationWalks& Walks()
{
    if (!pWalks) {
        pWalks = new CreationWalks;
        pWalks->DefaultChanges = GObject::DefaultDataChanges;
        CZelFile::RegisterLoadEndCallback(FreeWalks);
    }
    if (pWalks->DefaultChanges != GObject::DefaultDataChanges) {
        pWalks->Classes.Clear();
        pWalks->DefaultChanges = GObject::DefaultDataChanges;
    }
    return *pWalks;
}

// The walk creation makes from a record. An object gets the defaults of its class and of every
// class that class derives from, then the record's run of field values; an embedded record in
// any of those runs makes its block's object the same way. So creation follows a graph whose
// nodes are records (a run may start inside another and share its tail) and classes: a record
// leads to the next one of its run, an embedded record also to its block's class and its
// block's run, and a class to the defaults of each class creation applies for it. A cycle of
// that graph has creation go round it to its depth limit, doubling the objects at each turn
// where a run names the next block twice, whatever depth it closes at: refused.
//
// The check takes the graph in two layers. Records lead to records whatever the defaults are:
// each record is walked once (depth first, iterative, as runs and chains can be long), and
// keeps the set of classes whose objects it makes. Classes lead to classes through their
// defaults: class K leads to every class its objects' defaults reach. A cycle of the whole graph
// is a cycle of records, or passes through classes and is then a cycle of classes. New defaults
// change the classes' layer only, whose few nodes are walked again; the records found sound
// before are not.
class CreationCheck {
public:
    // Checks the defaults of pendingClass as though they were pendingDefaults: the walk made
    // before they are registered must see the rings they would close.
    CreationCheck(const ClassTypeEntry* pendingClass, const EditableFillData* pendingDefaults)
        : Memo(Walks()), PendingClass(pendingClass), PendingDefaults(pendingDefaults)
    {
        if (PendingClass)
            Memo.Classes.Clear();
    }
    // Outside a load nothing is kept; a check that failed leaves its path's nodes grey.
    ~CreationCheck()
    {
        if (!CZelFile::IsLoading() || FaultText[0] != '\0')
            FreeWalks();
    }
    CreationCheck(const CreationCheck&) = delete;
    CreationCheck& operator=(const CreationCheck&) = delete;

    // An object of entry's class (none for a null entry) made from the run at first, which the
    // record at holder names.
    bool Creation(const ClassTypeEntry* entry, const EditableFillData* first, const void* holder)
    {
        if (CZelFile::LeadsIntoTemporary(holder, first))
            return IntoTemporary(first);
        if (entry && !ClassSound(entry))
            return false;
        int classes = 0;
        if (first && !WalkRuns(first, classes))
            return false;
        for (const ClassTypeEntry* reached : Memo.Sets[classes])
            if (!ClassSound(reached))
                return false;
        return true;
    }

    const char* Fault() const { return FaultText; }

private:
    // A run walked from First, now at At.
    struct RunFrame {
        const EditableFillData* First;
        const EditableFillData* At;
        unsigned long Serial;           // of the segment the run lies in
        const ClassTypeEntry* Embedded; // the class of At's block, while its run is walked
        bool InBlock;                   // At's block's run is walked
        size_t Reached;                 // where this run's entries of Reaches begin
    };
    // An embedded record and the classes its block makes objects of.
    struct Reach {
        const EditableFillData* Record;
        int Classes;
    };
    // The defaults of Owner (Class or one it derives from) that Class's objects get, walked.
    struct ClassFrame {
        const ClassTypeEntry* Class;
        const ClassTypeEntry* Owner; // null before the first defaults
        int Classes;                 // the classes Owner's defaults reach
        size_t Next;                 // the next of them to enter
    };

    // The records from first on: false at a fault, else the classes they reach in classes.
    bool WalkRuns(const EditableFillData* first, int& classes)
    {
        if (!EnterRun(first))
            return false;
        while (!Runs.empty())
            if (!StepRun())
                return false;
        classes = Finished;
        return true;
    }

    // Walks a run not met, or takes what a run found sound reached.
    bool EnterRun(const EditableFillData* first)
    {
        const unsigned long serial = CZelFile::SegmentSerial(first);
        const int colour = Memo.Records.Find(first, serial);
        if (colour > 0)
            return Fail("lead to an embedded object that embeds itself");
        if (colour < 0) {
            Finished = ClassesOf(colour);
            return true;
        }
        Runs.push_back(RunFrame{first, first, serial, nullptr, false, Reaches.size()});
        return true;
    }

    bool StepRun()
    {
        RunFrame& frame = Runs.back();
        const EditableFillData* record = frame.At;
        if (frame.InBlock) {
            frame.InBlock = false;
            Reaches.push_back(Reach{record, Memo.Sets.Union(Memo.Sets.Of(frame.Embedded), Finished)});
            frame.At = record->Next();
            return true;
        }
        // The run's end is a lone zero name key: the converter writes only those 4 bytes.
        if (!CZelFile::IsLoadedData(record, sizeof record->Crc))
            return Fail("run outside their file");
        const int colour = record->Crc == 0 ? BlackWith(0) : Memo.Records.Find(record, frame.Serial);
        if (colour < 0) {
            EndRun(record, ClassesOf(colour));
            return true;
        }
        // Reached again along a run: its tail leads back to a part of the path.
        if (colour > 0)
            return Fail("lead to an embedded object that embeds itself");
        if (!CZelFile::IsLoadedData(record, sizeof(EditableFillData)) ||
            !CZelFile::IsLoadedData(record->Data, record->Length))
            return Fail("run outside their file");
        Memo.Records.Set(record, int(Runs.size()), frame.Serial);
        if (record->Flags != FILLDATA_EMBEDDED_GOBJECT) {
            frame.At = record->Next();
            return true;
        }
        const CEmbeddedFillData* block = record->Length < 4 ? nullptr : EmbeddedBlockOf(*record);
        if (!block && record->Length >= 4)
            if (const unsigned long key = CZelFile::NullImportAt(record->Data))
                return NotExported(key);
        if (!CZelFile::IsLoadedData(block, sizeof(CEmbeddedFillData)))
            return Fail("run outside their file");
        if (CZelFile::LeadsIntoTemporary(record, block))
            return IntoTemporary(block);
        if (CZelFile::LeadsIntoTemporary(block, block->pData))
            return IntoTemporary(block->pData);
        // A class the engine does not know makes no object, but its block is checked all the same.
        frame.Embedded = GObject::FindClassEntry(block->ClassId);
        frame.InBlock = true;
        return EnterRun(block->pData);
    }

    // The run from its first record up to end, whose records reach endClasses, is walked: each
    // record reaches the classes of the blocks embedded from it on, and those of end.
    void EndRun(const EditableFillData* end, int endClasses)
    {
        const RunFrame frame = Runs.back();
        Runs.pop_back();
        int classes = endClasses;
        for (size_t k = Reaches.size(); k-- > frame.Reached;)
            classes = Reaches[k].Classes = Memo.Sets.Union(Reaches[k].Classes, classes);
        size_t k = frame.Reached;
        for (const EditableFillData* walked = frame.First; walked != end; walked = walked->Next()) {
            const int reached = k < Reaches.size() ? Reaches[k].Classes : endClasses;
            Memo.Records.Set(walked, BlackWith(reached), frame.Serial);
            if (k < Reaches.size() && Reaches[k].Record == walked)
                ++k;
        }
        Reaches.resize(frame.Reached);
        Finished = classes;
    }

    // The classes' layer from entry: the defaults each class's objects get lead on to the classes
    // those defaults reach.
    bool ClassSound(const ClassTypeEntry* entry)
    {
        if (!EnterClass(entry))
            return false;
        while (!Classes.empty())
            if (!StepClass())
                return false;
        return true;
    }

    bool EnterClass(const ClassTypeEntry* entry)
    {
        const int colour = Memo.Classes.Find(entry);
        if (colour == kBlackClass)
            return true;
        if (colour > 0)
            return Ring(size_t(colour - 1));
        Classes.push_back(ClassFrame{entry, nullptr, 0, 0});
        Memo.Classes.Set(entry, int(Classes.size()));
        return true;
    }

    // Enters the next class the defaults walked now reach, walks the next defaults the class's
    // objects get, or leaves the class.
    bool StepClass()
    {
        ClassFrame& frame = Classes.back();
        if (frame.Owner && frame.Next < Memo.Sets[frame.Classes].size())
            return EnterClass(Memo.Sets[frame.Classes][frame.Next++]);
        const ClassTypeEntry* next = frame.Owner ? frame.Owner->pParent : frame.Class;
        for (; next; next = next->pParent) {
            const EditableFillData* defaults = next == PendingClass ? PendingDefaults : next->pDefaultData;
            // Defaults the engine made itself are its own, not loaded data to check.
            if (defaults && CZelFile::IsLoadedData(defaults, sizeof defaults->Crc)) {
                frame.Owner = next;
                frame.Next = 0;
                return WalkRuns(defaults, frame.Classes);
            }
        }
        Memo.Classes.Set(frame.Class, kBlackClass);
        Classes.pop_back();
        return true;
    }

    // The class met again was made grey by the frame at index: the classes from there round are
    // the cycle, closed by the defaults that frame walks.
    bool Ring(size_t index)
    {
        std::snprintf(FaultText, sizeof FaultText,
                      "lead to an embedded object that embeds itself through the defaults of class %s",
                      Classes[index].Owner->Name);
        return false;
    }

    // A block of another file that the level imports: no file loaded before it exports the label
    // (a master file not converted since the block was added to its script), or only a file it
    // loads itself does, which loads after its imports are bound.
    bool NotExported(unsigned long key)
    {
        char label[256];
        CZelFile::NameLabel(key, label, sizeof label);
        const HashEntry* entry = CZelFixupManager::GetHashEntry(key);
        std::snprintf(FaultText, sizeof FaultText,
                      entry && entry->value
                          ? "embed the block %s, which read as null: only files it loads itself export it, and a "
                            "file's imports are bound before the files it loads are loaded"
                          : "embed the block %s, which no loaded file exports: it must be an EmbeddedParams block "
                            "of the master file or of a file loaded before this one (a block added to the master "
                            "file's script is exported once the script is converted again)",
                      label);
        return false;
    }

    // Memory that outlives the load would keep leading to target after its segment is freed.
    bool IntoTemporary(const void* target)
    {
        std::snprintf(FaultText, sizeof FaultText,
                      "lead into the temporary segment of %s, which is freed once that file has loaded",
                      CZelFile::NameOf(target));
        return false;
    }

    bool Fail(const char* fault)
    {
        std::snprintf(FaultText, sizeof FaultText, "%s", fault);
        return false;
    }

    CreationWalks& Memo;
    const ClassTypeEntry* PendingClass;
    const EditableFillData* PendingDefaults;
    std::vector<RunFrame> Runs;
    std::vector<Reach> Reaches;
    int Finished = 0; // the classes the run walked last reaches
    std::vector<ClassFrame> Classes;
    char FaultText[640] = "";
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

// A creation record's values are checked while its file loads, as its objects may be made long
// after (by an event, playback, a peer, a later load): each word a value of a copied kind writes
// into a pointer member must be null or what the member may keep (LoadedPointer::Require), and an
// embedded value may make its object only for a member that holds objects of its class. Labels
// (kind 8) are bound when an object is made, and checked then; so are values written only in
// part, which no file the converter writes holds.
void RequireKeptPointers(const CFillData& record, const ClassTypeEntry& entry)
{
    // Named only for a message: finding a label's text is a search.
    const auto object = [&record, &entry] {
        char scratch[16];
        return std::string(entry.Name) + " " + GObject::LabelName(record.LabelId, scratch);
    };
    for (const EditableFillData* value = record.pData; CZelFile::IsLoadedData(value, sizeof value->Crc) && value->Crc;
         value = value->Next()) {
        if (!CZelFile::IsLoadedData(value, sizeof(EditableFillData)) ||
            !CZelFile::IsLoadedData(value->Data, value->Length))
            return;
        const EditableInfo* info = CreationField(entry, value->Crc);
        if (info && value->Flags == FILLDATA_EMBEDDED_GOBJECT) {
            const CEmbeddedFillData* block = value->Length < 4 ? nullptr : EmbeddedBlockOf(*value);
            if (CZelFile::IsLoadedData(block, sizeof *block))
                LoadedPointer::TakesEmbedded(*info, block->ClassId, value, object);
            continue;
        }
        if (!info || !IsCopied(value->Flags) ||
            (info->Type != EDITABLE_POINTER && info->Type != EDITABLE_POINTER_ARRAY))
            continue;
        const DWORD offset = DWORD(value->ArrayIndex) * value->Length;
        for (DWORD at = 0; offset % 4 == 0 && at + 4 <= value->Length && offset + at + 4 <= info->Size; at += 4) {
            const void* target;
            std::memcpy(&target, value->Data + at, 4);
            LoadedPointer::Require(*info, (offset + at) / 4, target, value, object);
        }
    }
}

void RequireFixedPointers(const CFillData& record)
{
    const ClassTypeEntry* entry = GObject::FindClassEntry(record.ClassId);
    if (!entry || !entry->pEditable || !record.pData)
        return;
    const char* kind = nullptr;
    const EditableFillData* unfixed = FindUnfixedWord(*entry, record.pData, kind);
    if (!unfixed) {
        RequireKeptPointers(record, *entry);
        return;
    }
    const EditableInfo* info = CreationField(*entry, unfixed->Crc);
    char what[160];
    std::snprintf(what, sizeof what, "%s in %s", kind, info ? info->Name : "no field");
    RefuseUnfixed(record, entry->Name, what);
}

} // namespace

// The words the record keeps are declared: its field values. What its values hold is checked once
// every record of its block is built, before any object is made from them, as its objects may be
// made long after (by an event, playback, a peer, a later load).
std::vector<ZelWords::Word> CFillData::ValueWords()
{
    return {ZEL_WORD(CFillData, pData, ZelWords::DataOf(sizeof(DWORD)))};
}

namespace {
const ZelWords::Layout kDefaultWords{"CDefaultFillData", sizeof(CDefaultFillData), CFillData::ValueWords()};
const ZelWords::Layout kPresetWords{"CPresetFillData", sizeof(CPresetFillData), CFillData::ValueWords()};
const ZelWords::Layout kEmbeddedWords{"CEmbeddedFillData", sizeof(CEmbeddedFillData), CFillData::ValueWords()};
} // namespace
ZEL_RECORD_WORDS(CDefaultFillData, kDefaultWords);
ZEL_RECORD_WORDS(CPresetFillData, kPresetWords);
ZEL_RECORD_WORDS(CEmbeddedFillData, kEmbeddedWords);

// Damaged data is refused before objects are built from it: the words its values write into
// pointer and handle fields are ones the file fixed up, and creating an object of the record's
// class from its field values must stay inside loaded data and come to an end. The defaults of a
// class are checked as the class's before they are registered.
static void RequireSoundFillData(const CFillData& record, const char* type, const ClassTypeEntry* entry, bool defaults)
{
    RequireFixedPointers(record);
    CreationCheck check(defaults ? entry : nullptr, record.pData);
    if (check.Creation(defaults ? nullptr : entry, record.pData, &record))
        return;
    const char* file = CZelFile::NameOf(&record);
    vbail("Cannot load %s: the field values of a %s for class %08lX %s", file ? file : "packed data", type,
          (unsigned long)record.ClassId, check.Fault());
}

void CDefaultFillData::BlockBuilt()
{
    const ClassTypeEntry* entry = GObject::FindClassEntry(ClassId);
    RequireSoundFillData(*this, "CDefaultFillData", entry, true);
    GObject::RegisterDefaultData(ClassId, pData);
}

// Playback, templates and effects create objects from a stored record of these alone, not only
// as a part of another record's run.
void CEmbeddedFillData::BlockBuilt()
{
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

// Made in the order the level lists its records, each after the start positions and defaults
// listed before it.
void CPresetFillData::BlockBuilt()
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
    KeepLayoutObjectAsMade(this, object);
}

CPresetFillData::~CPresetFillData() { ForgetLayoutObject(this); }
