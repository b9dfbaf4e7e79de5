// Editable fields: applying creation data (class defaults, then the object's own), single
// records from saved games, the text forms the editor shows and parses, and named lookups in
// creation data. Every write stays inside its field, whatever length the data claims.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/names/CCRC32.h"
#include "core/output/ZOutput.h"
#include "engine/object/CFillData.h"
#include "engine/object/CVeskExtraData.h"
#include "engine/object/EditableText.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/object/GObject.h"

namespace {

const WORD MASK_FROM_FILLDATA = 0x01;
const WORD MASK_EMBEDDED = 0x10;
const int TEXT_BUFFER_SIZE = 64;

int EmbeddingDepth;

bool IsPointerField(const EditableInfo* info)
{
    return info->Type == EDITABLE_POINTER || info->Type == EDITABLE_POINTER_ARRAY;
}

DWORD ReadWord(const EditableFillData* record, DWORD element)
{
    DWORD value = 0;
    memcpy(&value, record->Data + element * 4, 4);
    return value;
}

// The message names the file of the values, the object and the member; a word leading into a
// temporary segment names that segment's file too, and values another file holds (a run a record
// imports) name the file being loaded as well.
struct LoadedPointerField {
    std::string File, Object, Member, TypeName, Loading;
};

// "; met while loading level.zel" where the values lie in another file than the one loading.
std::string LoadingNote(const char* valuesFile)
{
    const char* loading = CZelFile::LoadingName();
    if (!loading || (valuesFile && strcmp(loading, valuesFile) == 0))
        return std::string();
    return std::string("; met while loading ") + loading;
}

// " (the label Bar of menu.zel)" of a refused value, where a loaded file gives the label's text:
// the address alone changes every run.
std::string LabelNote(const void* target)
{
    const char* label = CZelFile::LabelOf(target);
    if (!label)
        return std::string();
    const char* file = CZelFile::NameOf(target);
    return std::string(" (the label ") + label + (file ? std::string(" of ") + file : std::string()) + ")";
}

[[noreturn]] void RefuseLoadedPointer(const LoadedPointerField& field, const void* target)
{
    if (CZelFile::IsTemporaryData(target))
        vbail("Cannot load %s: the field values of %s set %s to an address in the temporary segment of %s, which is "
              "freed once that file has loaded, while the object lives on%s",
              field.File.c_str(), field.Object.c_str(), field.Member.c_str(), CZelFile::NameOf(target),
              field.Loading.c_str());
    vbail("Cannot load %s: the field values of %s set %s to %08lX%s, which is neither null nor a %s that lasts as "
          "long as the object%s",
          field.File.c_str(), field.Object.c_str(), field.Member.c_str(), static_cast<unsigned long>(uintptr_t(target)),
          LabelNote(target).c_str(), field.TypeName.c_str(), field.Loading.c_str());
}

// "<class> <label>" of the object, made only for a message: finding a label's text is a search.
std::function<std::string()> ObjectName(GObject& object)
{
    return [&object] {
        char scratch[16];
        return std::string(object.GetClassName()) + " " + GObject::LabelName(object.GetLabel(), scratch);
    };
}

// Creation is about to write length bytes at offset of the member: each word of the member they
// change is judged as it would be once written (the bytes written and the field's own), before
// anything follows it. Values the engine made itself (a saved game's, the editor's) are its own.
void RequireLastingPointers(GObject& object, const EditableFillData* record, const EditableInfo* info, DWORD offset,
                            const void* bytes, DWORD length)
{
    if (!IsPointerField(info) || !CZelFile::IsLoadedData(record, sizeof *record))
        return;
    const BYTE* field = reinterpret_cast<const BYTE*>(&object) + info->Place;
    const BYTE* written = static_cast<const BYTE*>(bytes);
    const DWORD end = offset + length < info->Size ? offset + length : info->Size;
    const auto name = ObjectName(object);
    for (DWORD at = offset & ~3u; at < end && at + 4 <= info->Size; at += 4) {
        BYTE word[4];
        for (DWORD i = 0; i < 4; ++i)
            word[i] = at + i >= offset && at + i < end ? written[at + i - offset] : field[at + i];
        const void* target;
        memcpy(&target, word, 4);
        LoadedPointer::Require(*info, at / 4, target, record, name);
    }
}

// The field's first four bytes (fewer for a narrower field), zero-extended.
DWORD ReadFieldWord(GObject* object, const EditableInfo* info)
{
    DWORD value = 0;
    memcpy(&value, reinterpret_cast<BYTE*>(object) + info->Place, info->Size < 4 ? info->Size : 4);
    return value;
}

bool IsTextType(const EditableInfo* info, const char* typeName) { return strcmp(info->TypeName, typeName) == 0; }

void* SymbolValue(DWORD key)
{
    const HashEntry* entry = CZelFixupManager::GetHashEntry(key);
    return entry != nullptr ? entry->value : nullptr;
}

// The most readable name a key has: the editor's label, a symbol's label, a class name, or
// the number itself (written into scratch).
const char* KeyText(DWORD key, char* scratch)
{
    if (CVeskExtraData* extra = CVeskExtraData::Find(static_cast<unsigned long>(key)))
        if (extra->Label() != nullptr)
            return extra->Label();
    if (const HashEntry* entry = CZelFixupManager::GetHashEntry(key))
        if (entry->label != nullptr)
            return entry->label;
    if (ClassTypeEntry* entry = GObject::FindClassEntry(key))
        return entry->Name;
    snprintf(scratch, TEXT_BUFFER_SIZE, "0x%lx", static_cast<unsigned long>(key));
    return scratch;
}

} // namespace

bool LoadedPointer::IsLastingRecord(const void* target, RecordClass ofClass)
{
    return CZelFile::IsLastingRecord(target) && ofClass(static_cast<const CZelStaticResource*>(target));
}

bool LoadedPointer::IsLastingData(const void* target, unsigned long bytes)
{
    return CZelFile::IsLoadedData(target, bytes) && !CZelFile::IsTemporaryData(target);
}

bool LoadedPointer::HoldsLastingBytes(const void* target)
{
    return IsLastingData(target, 1) || (!CZelFile::IsLoadedData(target, 1) && CZelFile::IsPublishedObject(target));
}

bool LoadedPointer::HoldsAnyObject(unsigned long classId) { return GObject::FindClassEntry(classId) != nullptr; }

bool LoadedPointer::IsLastingText(const void* target)
{
    return CZelFile::IsLoadedText(target) && !CZelFile::IsTemporaryData(target);
}

bool LoadedPointer::DerivesFrom(unsigned long classId, unsigned long ancestor)
{
    const ClassTypeEntry* entry = GObject::FindClassEntry(classId);
    if (entry && ancestor == GObject::ClassId)
        return true;
    for (; entry; entry = entry->pParent)
        if (entry->ClassId == ancestor)
            return true;
    return false;
}

// An object lives on after the load that makes it, and a file's field values can give a pointer
// member any word, of whatever value kind, from whichever file: the word must be null or what the
// member's rule holds (what lasts as long as the object and is of the member's kind). Every record
// of the file's block is built before an object is made from its values or its values are checked.
// Values the engine made itself (a saved game's, the editor's) are its own.
void LoadedPointer::Require(const EditableInfo& info, unsigned long element, const void* target, const void* values,
                            const std::function<std::string()>& object)
{
    if (!target || (info.Holds && info.Holds(target)))
        return;
    char member[96];
    if (info.Type == EDITABLE_POINTER_ARRAY)
        snprintf(member, sizeof member, "%s[%lu]", info.Name, element);
    else
        snprintf(member, sizeof member, "%s", info.Name);
    const char* file = CZelFile::NameOf(values);
    RefuseLoadedPointer(
        LoadedPointerField{file ? file : "packed data", object(), member, info.TypeName, LoadingNote(file)}, target);
}

bool LoadedPointer::TakesEmbedded(const EditableInfo& info, unsigned long classId, const void* values,
                                  const std::function<std::string()>& object)
{
    const ClassTypeEntry* made = GObject::FindClassEntry(classId);
    if (!made || (info.HoldsObject && info.HoldsObject(classId)))
        return true;
    char holds[160];
    if (info.HoldsObject)
        snprintf(holds, sizeof holds, "which holds a %s", info.TypeName);
    else
        snprintf(holds, sizeof holds, "which holds no object (it is a %s)", info.TypeName);
    if (!CZelFile::IsLoadedData(values, 1)) {
        printf("Editable: an embedded %s cannot go in %s of %s, %s; skipped\n", made->Name, info.Name, object().c_str(),
               holds);
        return false;
    }
    const char* file = CZelFile::NameOf(values);
    vbail("Cannot load %s: the field values of %s embed an object of class %s in %s, %s%s", file, object().c_str(),
          made->Name, info.Name, holds, LoadingNote(file).c_str());
}

const char* GObject::LabelName(DWORD label, char* scratch)
{
    if (label == 0)
        return "none";
    if (CVeskExtraData* extra = CVeskExtraData::Find(static_cast<unsigned long>(label)))
        if (extra->Label() != nullptr)
            return extra->Label();
    if (const HashEntry* entry = CZelFixupManager::GetHashEntry(label))
        if (entry->label != nullptr)
            return entry->label;
    snprintf(scratch, 16, "0x%08lX", static_cast<unsigned long>(label));
    return scratch;
}

// Copies at most what fits between offset and the end of the field.
bool GObject::WriteField(EditableInfo* info, DWORD offset, const void* bytes, DWORD length)
{
    if (offset >= info->Size)
        return false;
    if (length > info->Size - offset)
        length = info->Size - offset;
    memcpy(reinterpret_cast<BYTE*>(this) + info->Place + offset, bytes, length);
    return true;
}

EditableInfo* GObject::FindEditable(DWORD crc, WORD mask, bool anyWhenMaskZero)
{
    if (pClassEntry == nullptr || pClassEntry->pEditable == nullptr)
        return nullptr;
    for (EditableInfo* info = pClassEntry->pEditable; info->Crc != 0 || info->Place != 0; ++info) {
        if (info->Crc != crc)
            continue;
        if ((info->Flags & mask) != 0 || (anyWhenMaskZero && mask == 0))
            return info;
    }
    return nullptr;
}

void GObject::SetEditableInfo(EditableFillData* data, ClassTypeEntry* entry, WORD mask, bool defaultObjects)
{
    if (entry != nullptr)
        SetEditableInfo(entry->pDefaultData, entry->pParent, mask, true);
    if (data == nullptr || pClassEntry == nullptr || pClassEntry->pEditable == nullptr)
        return;

    const bool savedDefaultObjects = bCreatingDefaultObjects;
    bCreatingDefaultObjects = defaultObjects;
    for (EditableFillData* record = data; record->Crc != 0; record = record->Next()) {
        if (record->Flags == FILLDATA_EMBEDDED_GOBJECT) {
            if ((mask & MASK_EMBEDDED) == 0)
                continue;
            if (record->Crc == FILLDATA_UNSTORED_CHILD) {
                ApplyEmbeddedRecord(record, nullptr);
                continue;
            }
        }
        if (EditableInfo* info = FindEditable(record->Crc, mask, false))
            ApplyFillRecord(record, info, false);
    }
    bCreatingDefaultObjects = savedDefaultObjects;
}

void GObject::ResetEditableInfo(WORD mask)
{
    if (pClassEntry != nullptr)
        SetEditableInfo(pClassEntry->pDefaultData, pClassEntry->pParent, mask, true);
}

void GObject::SetOneEditable(EditableFillData* record, WORD mask)
{
    if (record->Flags == FILLDATA_EMBEDDED_GOBJECT) {
        if ((mask & MASK_FROM_FILLDATA) != 0 && (mask & MASK_EMBEDDED) == 0)
            return;
        if (record->Crc == FILLDATA_UNSTORED_CHILD) {
            ApplyEmbeddedRecord(record, nullptr);
            return;
        }
    }
    if (EditableInfo* info = FindEditable(record->Crc, mask, true))
        ApplyFillRecord(record, info, true);
}

// Saved games resolve labels (kind 4) and write every kind at the record's element; creation
// data copies labels as raw bytes and fills symbol references from the first element.
void GObject::ApplyFillRecord(EditableFillData* record, EditableInfo* info, bool oneEditable)
{
    const DWORD words = record->Length / 4;
    switch (record->Flags) {
    case FILLDATA_EMBEDDED_GOBJECT:
        ApplyEmbeddedRecord(record, info);
        return;
    case FILLDATA_ZEL_POINTER:
    case FILLDATA_ZEL_HANDLE: {
        // Creation data fills the field from its first element; a saved record names its element.
        const DWORD first = oneEditable ? record->ArrayIndex : 0;
        const DWORD count = oneEditable && record->Flags == FILLDATA_ZEL_HANDLE && words > 1 ? 1 : words;
        for (DWORD i = 0; i < count; ++i) {
            const DWORD key = ReadWord(record, i);
            const void* value = record->Flags == FILLDATA_ZEL_HANDLE
                                    ? static_cast<const void*>(CZelFixupManager::GetHashEntry(key))
                                    : SymbolValue(key);
            if (record->Flags == FILLDATA_ZEL_POINTER && key == 0)
                continue;
            RequireLastingPointers(*this, record, info, (first + i) * 4, &value, 4);
            WriteField(info, (first + i) * 4, &value, 4);
        }
        return;
    }
    case FILLDATA_EMBEDDED_POINTER:
        if (oneEditable) {
            for (DWORD i = 0; i < words; ++i) {
                const DWORD label = ReadWord(record, i);
                if (label == 0)
                    continue;
                GObject* object = Find(label);
                WriteField(info, (record->ArrayIndex + i) * 4, &object, 4);
            }
            return;
        }
        break;
    default:
        break;
    }
    const DWORD offset = DWORD(record->ArrayIndex) * record->Length;
    RequireLastingPointers(*this, record, info, offset, record->Data, record->Length);
    WriteField(info, offset, record->Data, record->Length);
}

// Creates the child a kind-1 record describes and stores it in the field's element (or
// nowhere, without a field), destroying the object stored there before.
void GObject::ApplyEmbeddedRecord(EditableFillData* record, EditableInfo* info)
{
    CEmbeddedFillData* embedded = nullptr;
    if (record->Length < sizeof(embedded))
        return;
    memcpy(&embedded, record->Data, sizeof(embedded));
    const DWORD offset = record->ArrayIndex * 4u;
    if (embedded == nullptr || (info != nullptr && offset + 4 > info->Size))
        return;
    if (EmbeddingDepth >= FILLDATA_MAX_EMBEDDING) {
        printf("Editable: embedded objects nested deeper than %d in %s, skipped\n", FILLDATA_MAX_EMBEDDING,
               GetClassName());
        return;
    }

    if (info != nullptr && !LoadedPointer::TakesEmbedded(*info, embedded->ClassId, record, ObjectName(*this)))
        return;
    ++EmbeddingDepth;
    GObject* child = Create(embedded);
    --EmbeddingDepth;
    if (child == nullptr) {
        printf("Editable: embedded object of unknown class %08lX in %s, skipped\n",
               static_cast<unsigned long>(embedded->ClassId), GetClassName());
        return;
    }
    if (info == nullptr)
        return;

    GObject* previous = nullptr;
    memcpy(&previous, reinterpret_cast<BYTE*>(this) + info->Place + offset, 4);
    WriteField(info, offset, &child, 4);
    if (previous != nullptr)
        previous->Destroy();
}

void GObject::GetEditableInfoList(ZPtrArray<EditableInfo, 64>& list)
{
    list.RemoveAll();
    if (pClassEntry == nullptr || pClassEntry->pEditable == nullptr)
        return;
    for (EditableInfo* info = pClassEntry->pEditable; info->Crc != 0 || info->Place != 0; ++info)
        list.Add(info);
}

char* GObject::GetEditDataValue(char* buffer, EditableInfo* info)
{
    const DWORD word = ReadFieldWord(this, info);
    if (IsTextType(info, "float")) {
        float value;
        memcpy(&value, &word, 4);
        snprintf(buffer, TEXT_BUFFER_SIZE, "%g", value);
    } else if (IsTextType(info, "int")) {
        snprintf(buffer, TEXT_BUFFER_SIZE, "%d", static_cast<int>(word));
    } else if (IsTextType(info, "DWORD")) {
        snprintf(buffer, TEXT_BUFFER_SIZE, "0x%lx", static_cast<unsigned long>(word));
    } else if (IsTextType(info, "CCRC32")) {
        char number[TEXT_BUFFER_SIZE];
        snprintf(buffer, TEXT_BUFFER_SIZE, "%s", KeyText(word, number));
    } else if (strchr(info->TypeName, '*') != nullptr) {
        const char* label = CZelFixupManager::GetLabel(reinterpret_cast<void*>(word));
        snprintf(buffer, TEXT_BUFFER_SIZE, "%s", label != nullptr ? label : "null");
    } else {
        return nullptr;
    }
    return buffer;
}

// The field takes the text only where the layout save can write the value it reads as, so that
// what a save writes converts to what the editor showed; otherwise the field keeps its value.
std::string GObject::SetEditDataValue(const char* text, EditableInfo* info)
{
    const EditableText::Form* form = EditableText::FormOf(*info);
    if (form == nullptr)
        return std::string("the edit page sets no member of the type ") + info->TypeName;
    if (!WritesField(info))
        return info->Size != 4 ? "the layout save writes no member of " + std::to_string(info->Size) +
                                     " bytes (an array, or a narrower number)"
                               : std::string("the layout save writes no member that creation data does not set");
    DWORD word = 0;
    const std::string why = form->Read(*info, text, word);
    if (!why.empty())
        return why;
    const DWORD before = ReadFieldWord(this, info);
    WriteField(info, 0, &word, 4);
    const FieldStatement statement = LayoutFieldText(info);
    if (statement.WhyNot.empty())
        return std::string();
    WriteField(info, 0, &before, 4);
    return statement.WhyNot;
}

bool GObject::GetDataItem(void* out, int length, const char* name, EditableFillData* data)
{
    const DWORD key = CCRC32::GetCRC(name);
    for (EditableFillData* record = data; record != nullptr && record->Crc != 0; record = record->Next()) {
        if (record->Crc != key)
            continue;
        if (record->Length != length)
            return false;
        memcpy(out, record->Data, length);
        return true;
    }
    return false;
}

bool GObject::GetDataItem(void* out, int length, const char* name, DWORD classId)
{
    for (ClassTypeEntry* entry = FindClassEntry(classId); entry != nullptr; entry = entry->pParent)
        if (GetDataItem(out, length, name, entry->pDefaultData))
            return true;
    return false;
}

bool GObject::GetDataItem(float& out, const char* name, EditableFillData* data)
{
    return GetDataItem(&out, 4, name, data);
}

bool GObject::GetDataItem(int& out, const char* name, EditableFillData* data)
{
    return GetDataItem(&out, 4, name, data);
}

bool GObject::GetDataItem(float& out, const char* name, DWORD classId) { return GetDataItem(&out, 4, name, classId); }

bool GObject::GetDataItem(int& out, const char* name, DWORD classId) { return GetDataItem(&out, 4, name, classId); }
