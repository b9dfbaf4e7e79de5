// class_table FILE: writes the game-object classes this host can create, as the engine and the
// host register them, and the resources the engine publishes by name. The converter carries the
// table to warn about a class, member or resource label a level names and nothing defines (the
// level would load without a word and miss the object or the value); the reference for level
// authors is written from it. It is read from the program itself, so it cannot drift from it.
//
// One line per class, "CLASS<tab>PARENT" (PARENT empty for a direct descendant of GObject),
// followed by one line per member a block can set, its own and inherited ones in the order the
// class lists them: "<tab>NAME<tab>TYPE<tab>DEFAULT", DEFAULT being the value a new object
// starts with before any data fills it (empty for kinds without a text form). Then one line per
// published resource: "resource<tab>NAME", and one per name the engine acts on by its key alone,
// which a level gives as an id and no data defines: "name<tab>NAME". Then one line per class,
// "heap<tab>CLASS<tab>BYTES": the engine heap an object of the class takes as a layout block makes
// it, which the converter weighs a layout block's object by: the object as its class makes it and
// the layout save's record of the values it was made with, which stays as long as its block. Last, one line per record type of plain
// data (no table pointer) the engine builds in place, "record<tab>NAME": the converter lists such
// records in the type table as it lists those with a table pointer, so that their words are
// checked when the file loads.
#include <cstdio>

#include "core/heap/ZHeap.h"
#include "engine/frontend/MenuNames.h"
#include "engine/object/GObject.h"
#include "engine/object/LayoutSave.h"
#include "engine/zel/CZelFixupManager.h"

namespace {

void WriteClass(FILE* out, ClassTypeEntry* entry)
{
    fprintf(out, "%s\t%s\n", entry->Name, entry->pParent ? entry->pParent->Name : "");
    if (!entry->pEditable)
        return;
    // A prototype holds the values the constructors give; as while the registry builds its
    // tables, it gets no handle and starts nothing.
    GObject::EditableEvaluation = 1;
    GObject* prototype = entry->pCreate(nullptr, HGOBJECT(0), entry, nullptr, nullptr);
    for (EditableInfo* info = entry->pEditable; info->Crc != 0 || info->Place != 0; ++info) {
        char text[64];
        const char* value = prototype ? prototype->GetEditDataValue(text, info) : nullptr;
        fprintf(out, "\t%s\t%s\t%s\n", info->Name, info->TypeName, value ? value : "");
    }
    if (prototype)
        prototype->Destroy();
    GObject::EditableEvaluation = 0;
}

// The symbol table holds the record types by their class names too, with their constructors:
// an entry holding anything else is a resource data can point at (a resource may be published
// under the name of its record type).
bool IsPublished(const HashEntry& entry)
{
    if (!entry.value || !entry.label || !entry.label[0])
        return false;
    ZelInPlaceConstructor constructor;
    ZelRunConstructor runConstructor;
    unsigned long size;
    return !CZelFixupManager::GetRecordType(entry.key, constructor, runConstructor, size) ||
           entry.value != reinterpret_cast<void*>(constructor);
}

void WritePublishedResources(FILE* out)
{
    CHashTable* table = CZelFixupManager::pSymbolTable;
    if (!table)
        return;
    for (int b = 0; b < table->BucketCount(); ++b) {
        CHashTableElement& bucket = table->BucketAt(b);
        for (int i = 0; i <= bucket.GetLastIndex(); ++i) {
            const HashEntry& entry = bucket[i];
            if (IsPublished(entry))
                fprintf(out, "resource\t%s\n", entry.label);
        }
    }
}

// The menu commands an item's id names, the game's menus' and the in-game editor's: the menus
// compare the id with each one's key.
struct KnownName {
    const char* Name;
    unsigned long Key;
};
constexpr KnownName MenuCommands[] = {
    {"LoadLevel", MenuCommand::LoadLevel},
    {"LoadMenu", MenuCommand::LoadMenu},
    {"LoadMenuKillMe", MenuCommand::LoadMenuKillMe},
    {"SwapMenu", MenuCommand::SwapMenu},
    {"Cancel", MenuCommand::Cancel},
    {"CancelKillMe", MenuCommand::CancelKillMe},
    {"QuitGame", MenuCommand::QuitGame},
    {"ActivateFocused", MenuCommand::ActivateFocused},
    {"VeskMain_Resume", VeskCommand::Resume},
    {"VeskMain_AddTemplateObject", VeskCommand::AddTemplateObject},
    {"VeskMain_AddLayoutObject", VeskCommand::AddLayoutObject},
    {"VeskMain_AddDesignObject", VeskCommand::AddDesignObject},
    {"VeskMain_SaveLayout", VeskCommand::SaveLayout},
    {"VeskMain_StartCineRecord", VeskCommand::StartCineRecord},
    {"VeskMain_StopCineRecord", VeskCommand::StopCineRecord},
    {"VeskMain_SelectCineKeyframe", VeskCommand::SelectCineKeyframe},
    {"VeskMain_RestartLevel", VeskCommand::RestartLevel},
    {"VeskEdit_Done", VeskCommand::EditDone},
};

constexpr bool NamesMatchKeys()
{
    for (const KnownName& name : MenuCommands)
        if (CCRC32::GetCRC(name.Name) != name.Key)
            return false;
    return true;
}
static_assert(NamesMatchKeys(), "a menu command's name is not the one its key is made of");

void WritePlainRecords(FILE* out)
{
    for (unsigned long key : CZelFixupManager::GetRecordKeys()) {
        const HashEntry* entry = CZelFixupManager::GetHashEntry(key);
        if (!CZelFixupManager::HasTablePointer(key) && entry && entry->label)
            fprintf(out, "record\t%s\n", entry->label);
    }
}

void WriteKnownNames(FILE* out)
{
    for (const KnownName& name : MenuCommands)
        fprintf(out, "name\t%s\n", name.Name);
}

// A prototype made as WriteClass makes one, and kept by the layout save as a layout block's
// object is, by the engine's own code: what both allocate stays until they go.
void WriteObjectBytes(FILE* out, ClassTypeEntry* entry)
{
    GObject::EditableEvaluation = 1;
    const unsigned long before = GetHeapUsed();
    GObject* prototype = entry->pCreate(nullptr, HGOBJECT(0), entry, nullptr, nullptr);
    const int record = 0; // stands for the creation record the save keys its note by
    if (prototype)
        KeepLayoutObjectAsMade(&record, prototype);
    const unsigned long made = GetHeapUsed() - before;
    ForgetLayoutObject(&record);
    if (prototype)
        prototype->Destroy();
    GObject::EditableEvaluation = 0;
    fprintf(out, "heap\t%s\t%lu\n", entry->Name, made);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: class_table FILE\n");
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    GObject::InitEditableInfo();
    for (int index = 0; ClassTypeEntry* entry = GObject::GetClassEntryAt(index); ++index)
        WriteClass(out, entry);
    WritePublishedResources(out);
    WriteKnownNames(out);
    for (int index = 0; ClassTypeEntry* entry = GObject::GetClassEntryAt(index); ++index)
        WriteObjectBytes(out, entry);
    WritePlainRecords(out);
    return fclose(out) == 0 ? 0 : 1;
}
