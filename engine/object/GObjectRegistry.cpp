// The class registry: every game-object class registers itself while the library loads, and is
// created by the name key of its class name. InitEditableInfo then builds one prototype of
// each class to learn its editable fields and its parent class.
#include <string.h>

#include "core/heap/ZHeap.h"
#include "core/names/CCRC32.h"
#include "core/output/ZOutput.h"
#include "engine/object/CFillData.h"
#include "engine/object/GObject.h"

// Starts at 1: until the prototypes are built, objects get no handles.
DWORD GObject::EditableEvaluation = 1;
bool GObject::bCreatingDefaultObjects;
DWORD GObject::NextLabel;
DWORD GObject::DefaultDataChanges;
GObject::CreationGuard* GObject::pCreationGuard;
GObject::EndWatcher GObject::OutsideObjectEnded;
GObject::GuardFinder GObject::OutsideGuardFor;
GObject* GObject::pOutsideAtWork;

namespace {

// The guard OutsideGuardFor gave for the creation in progress, and the object asked for, once
// made: its FinishCreation closes the guard.
GObject::CreationGuard* pOpenedGuard;
GObject* pOpenedFor;

// Constant-initialised, so classes may register from static initialisers in any order.
ZPtrArray<ClassTypeEntry> Registry;

const int MAX_EDITABLES = 512;
EditableInfo ScratchEditables[MAX_EDITABLES];
// Bounds of the table a prototype's SpecifyEditable is filling.
EditableInfo* pScratchEnd;

void ComputeRttiCodes()
{
    DWORD bit = 1;
    for (ClassTypeEntry* entry : Registry) {
        DWORD own = 0;
        if (entry->Flags & CLASS_OWN_RTTI_BIT) {
            own = bit;
            bit <<= 1;
        }
        *entry->pRttiCode = own;
    }
    // A class's code holds the bits of every flagged class in its ancestry.
    for (ClassTypeEntry* entry : Registry)
        for (ClassTypeEntry* up = entry->pParent; up != nullptr; up = up->pParent)
            *entry->pRttiCode |= *up->pRttiCode;
}

} // namespace

DWORD GObject::AddClassId(const char* name, GObjectCreateFunction create, DWORD flags, DWORD* rttiCode,
                          PeerCreation peers, bool fromEngine)
{
    ClassTypeEntry* entry = static_cast<ClassTypeEntry*>(zmalloc(sizeof(ClassTypeEntry)));
    entry->ClassId = CCRC32::GetCRC(name);
    entry->Name = name;
    entry->pRttiCode = rttiCode;
    entry->pParent = nullptr;
    entry->pCreate = create;
    entry->Flags = flags;
    entry->pDefaultData = nullptr;
    entry->pEditable = nullptr;
    entry->pStateTable = nullptr;
    entry->Peers = peers;
    entry->FromEngine = fromEngine;
    *rttiCode = 0;
    Registry.Add(entry);
    return entry->ClassId;
}

DWORD GObject::AddClassId(const char* name, GObjectCreateFunction create, DWORD flags, DWORD* rttiCode)
{
    return AddClassId(name, create, flags, rttiCode, PEER_UNSTATED, false);
}

ClassTypeEntry* GObject::FindClassEntry(DWORD classId)
{
    for (ClassTypeEntry* entry : Registry)
        if (entry->ClassId == classId)
            return entry;
    return nullptr;
}

ClassTypeEntry* GObject::GetClassEntryAt(int index) { return Registry[index]; }

GObject* GObject::Create(DWORD classId, HGOBJECT handle, EditableFillData* data)
{
    ClassTypeEntry* entry = FindClassEntry(classId);
    if (entry == nullptr)
        return nullptr;
    return entry->pCreate(nullptr, handle, entry, data, nullptr);
}

GObject* GObject::Create(DWORD classId, EditableFillData* data)
{
    ClassTypeEntry* entry = FindClassEntry(classId);
    if (entry == nullptr)
        return nullptr;
    return entry->pCreate(this, HGOBJECT(0), entry, data, nullptr);
}

GObject* GObject::Create(CEmbeddedFillData* record)
{
    if (record == nullptr)
        return nullptr;
    NextLabel = record->LabelId;
    GObject* object = Create(record->ClassId, record->pData);
    NextLabel = 0;
    return object;
}

GObject::CreationGuard* GObject::GuardOfCreation(GObject* parent)
{
    if (EditableEvaluation != 0)
        return nullptr;
    if (pCreationGuard != nullptr || OutsideGuardFor == nullptr)
        return pCreationGuard;
    GObject* creator = pOutsideAtWork;
    if (creator == nullptr && parent != nullptr && parent->IsMadeForOutside())
        creator = parent;
    if (creator == nullptr)
        return nullptr;
    pOpenedGuard = OutsideGuardFor(creator);
    pCreationGuard = pOpenedGuard;
    return pCreationGuard;
}

GObject* GObject::CloseOpenedGuard(GObject* made)
{
    CreationGuard* const guard = pOpenedGuard;
    pOpenedGuard = nullptr;
    pOpenedFor = nullptr;
    pCreationGuard = nullptr;
    return guard->Close(made);
}

void* GObject::operator new(size_t size, GObject* parent, HGOBJECT handle, ClassTypeEntry* entry,
                            EditableFillData* data, CLoadSaveBuffer* stream) noexcept
{
    CreationGuard* const guard = GuardOfCreation(parent);
    // Whether this is the object the opened guard was given for, rather than one its
    // construction makes.
    const bool opener = guard != nullptr && guard == pOpenedGuard && pOpenedFor == nullptr;
    if (guard != nullptr && !guard->Allows(entry, handle)) {
        NextLabel = 0; // it was this object's, which is not made
        if (opener)
            CloseOpenedGuard(nullptr);
        return nullptr;
    }
    GObject* object = static_cast<GObject*>(zmalloc(size));
    if (object == nullptr)
        vbail("Failed GObject Creation");
    // At once: its fields' embedded children are made before it is whole, under its guard.
    if (opener)
        pOpenedFor = object;
    memset(static_cast<void*>(object), 0, size);

    object->pClassEntry = entry;
    // Only this object: the ones its constructor creates are named by their own creators. One
    // made for outside the game takes none (SetLabel).
    object->Label = guard != nullptr ? 0 : NextLabel;
    NextLabel = 0;
    object->Priority = entry->Flags & CLASS_PRIORITY_MASK;
    object->SetParent(parent);

    const WORD player = parent != nullptr ? parent->hObject.Player() : handle.Player();
    if (entry->Flags & CLASS_HAS_HANDLE) {
        const HGOBJECT given = object->AddHandle(player, handle.IsNull() ? HGOBJECT(0) : handle);
        if (given.IsNull() && EditableEvaluation == 0) {
            object->Unlink();
            zfree(object);
            if (opener)
                CloseOpenedGuard(nullptr);
            return nullptr;
        }
    } else {
        object->hObject = HGOBJECT(player);
    }

    // A saved object comes back with its saved values alone: its class defaults are not laid
    // under them.
    if (stream != nullptr) {
        object->Load(*stream);
    } else {
        object->SetEditableInfo(entry->pDefaultData, entry->pParent, 0x11, true);
        if (data != nullptr)
            object->SetEditableInfo(data, nullptr, 0x11, bCreatingDefaultObjects);
    }
    object->Status = bCreatingDefaultObjects ? STATUS_DEFAULT_OBJECT : STATUS_LIVE;
    object->LifeMarks = guard != nullptr ? LIFE_CREATING | LIFE_MADE_FOR_OUTSIDE : LIFE_CREATING;
    if (guard != nullptr)
        guard->Made(object);
    return object;
}

void GObject::operator delete(void* memory, GObject*, HGOBJECT, ClassTypeEntry*, EditableFillData*,
                              CLoadSaveBuffer*) noexcept
{
    zfree(memory);
}

void GObject::operator delete(void* memory) noexcept { zfree(memory); }

GObject* GObject::FinishCreation(GObject* object)
{
    if (object == nullptr)
        return nullptr;
    // An object that gave up in its constructor never half-starts its run-time set-up.
    if (EditableEvaluation == 0 && !object->IsDestroyPending())
        object->PostConstruction();
    object->LifeMarks &= ~LIFE_CREATING;
    return object == pOpenedFor ? CloseOpenedGuard(object) : object;
}

void GObject::InitEditableInfo()
{
    EditableEvaluation = 1;
    for (ClassTypeEntry* entry : Registry) {
        GObject* prototype = entry->pCreate(nullptr, HGOBJECT(0), entry, nullptr, nullptr);
        if (prototype == nullptr)
            continue;
        entry->pParent = FindClassEntry(prototype->GetParentClassId());
        if (entry->pParent == entry)
            entry->pParent = nullptr;

        EditableInfo* cursor = ScratchEditables;
        pScratchEnd = ScratchEditables + MAX_EDITABLES - 1;
        prototype->SpecifyEditable(cursor);
        pScratchEnd = nullptr;
        // The table holds the entries the classes added. A count a class returns one too high
        // would take in an entry the class before left in the scratch table: a field of that
        // name would then be written at a place of the other class's layout.
        const int count = static_cast<int>(cursor - ScratchEditables);
        memset(static_cast<void*>(&ScratchEditables[count]), 0, sizeof(EditableInfo));
        prototype->Destroy();

        zfree(entry->pEditable);
        entry->pEditable = static_cast<EditableInfo*>(zmalloc((count + 1) * sizeof(EditableInfo)));
        memcpy(entry->pEditable, ScratchEditables, (count + 1) * sizeof(EditableInfo));
    }
    EditableEvaluation = 0;
    ComputeRttiCodes();
    ++DefaultDataChanges;
}

void GObject::AddEditableEntry(EditableInfo*& cursor, const char* name, const char* typeName, DWORD size, void* member,
                               BYTE flags, LoadedPointer::Rule holds, LoadedPointer::ObjectRule holdsObject,
                               const std::type_info* pointee)
{
    if (pScratchEnd == nullptr || cursor >= pScratchEnd)
        vbail("Editable: %s %s is one field too many for class %s", typeName, name, GetClassName());
    const DWORD place = static_cast<DWORD>(static_cast<char*>(member) - reinterpret_cast<char*>(this));
    cursor->Set(name, size, flags, place, typeName);
    cursor->Holds = holds;
    cursor->HoldsObject = holdsObject;
    cursor->PointeeType = pointee;
    ++cursor;
}

EditableFillData* GObject::GetDefaultData(DWORD classId)
{
    ClassTypeEntry* entry = FindClassEntry(classId);
    return entry != nullptr ? entry->pDefaultData : nullptr;
}

void GObject::RegisterDefaultData(DWORD classId, EditableFillData* data)
{
    ClassTypeEntry* entry = FindClassEntry(classId);
    if (entry == nullptr || entry->pDefaultData == data)
        return;
    entry->pDefaultData = data;
    ++DefaultDataChanges;
}

void GObject::RegisterStateTable(CState* table, DWORD classId)
{
    if (ClassTypeEntry* entry = FindClassEntry(classId))
        entry->pStateTable = table;
}

CState* GObject::GetStateTable(DWORD classId)
{
    ClassTypeEntry* entry = FindClassEntry(classId);
    return entry != nullptr ? entry->pStateTable : nullptr;
}

void GObject::GetVeskObjectNames(CZArray<const char*>& first, CZArray<const char*>& second)
{
    for (ClassTypeEntry* entry : Registry) {
        if (entry->Flags & CLASS_VESK_FIRST_LIST)
            first.Add(entry->Name);
        if (entry->Flags & CLASS_VESK_SECOND_LIST)
            second.Add(entry->Name);
    }
}

DWORD GObject::GetClassId() { return pClassEntry != nullptr ? pClassEntry->ClassId : 0; }

ClassTypeEntry* GObject::GetPointerOfParentPTypeEntry()
{
    return pClassEntry != nullptr ? pClassEntry->pParent : nullptr;
}

const char* GObject::GetClassName() { return pClassEntry != nullptr ? pClassEntry->Name : "Don't have one!"; }

const char* GObject::GetClassName(DWORD classId)
{
    ClassTypeEntry* entry = FindClassEntry(classId);
    return entry != nullptr ? entry->Name : "Not Found!";
}
