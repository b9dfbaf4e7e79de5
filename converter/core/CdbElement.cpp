/*
 * Keeps the table of saveable element classes and checks each element as it is made. Each class
 * registers a create function under the CRC of its class name from a static initialiser.
 * CreateElement finds that function by number when a saved element is made again, and GetClassName
 * turns the number back into the name. A new element claims its label's key in the database. It
 * stops the converter on a repeated label or a key two labels share, and it keeps the statement
 * that made it.
 */
#include "converter/core/CdbElement.h"

#include "converter/core/AutoStringLabel.h"
#include "converter/core/CDatabase.h"
#include "converter/core/ConsoleOutput.h"

#include "core/names/CCRC32.h"
#include "core/riff/CZRiffFile.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// One registered class: the CRC of its name, the function that makes it, and the name itself for
// GetClassName.
struct UdbFactoryEntry {
    unsigned long TypeId;
    CdbElement::CreateFunction Create;
    std::string ClassName;
};

// Built on first registration: saveable classes register from static initialisers.
std::vector<UdbFactoryEntry>& Factories()
{
    static std::vector<UdbFactoryEntry> factories;
    return factories;
}

// A linear search in registration order: if two class names give one CRC, the first one registered
// is always found.
const UdbFactoryEntry* FindFactory(unsigned long typeId)
{
    for (const UdbFactoryEntry& entry : Factories())
        if (entry.TypeId == typeId)
            return &entry;
    return nullptr;
}

const int MaxLabel = 256;

} // namespace

CdbElement::CdbElement()
{
    vbail("Cannot construct database elements without a label.\nCall CdbElement(label) instead");
}

CdbElement::CdbElement(const char* label, CDatabase* database) : CNamedArrayElement(label), Database(database)
{
    // The key is the label's, made as the name was kept.
    if (const CdbElement* existing = label ? database->ClaimKey(GetKey()) : nullptr) {
        // Equal text means a repeated label; different text means two labels whose keys collide.
        if (strcmp(existing->GetLabel(), label) == 0) {
            const std::string* part = database->PartOf(existing);
            vbail("Database element named %s already exists - all database elements must be uniquely labelled%s%s",
                  label, part ? ": it is the name the converter gives " : "", part ? part->c_str() : "");
        }
        // Elements are found by the key of their label alone: two labels of one key cannot both be kept.
        vbail("Database elements %s and %s share the name key 0x%08lX: rename one of them\n", existing->GetLabel(),
              label, GetKey());
    }
    database->Add(this);
    // Kept so that errors raised later, while the output is written, can still name the script
    // line.
    Place = StatementPlace::CurrentPlace();
}

void CdbElement::MakeWay()
{
    const std::string name = UnusedMadeUpName(GetLabel(), Database, nullptr);
    VerbosePrintf(2, "    Made-up label %s is renamed %s: its name key is taken\n", GetLabel(), name.c_str());
    SetName(name.c_str());
}

CdbElement::~CdbElement()
{
    if (Database)
        Database->Detach(this);
}

void CdbElement::Diagnostic() { printf("    CdbElement : %s\n", GetLabel()); }

void CdbElement::Dump(CZelWriter&) { VerbosePrintf(1, "Baseclass CdbElement::Dump() called, that's not normal\n"); }

bool CdbElement::Save(CZRiffFile& file, int) { return file.WriteString(GetLabel()); }

bool CdbElement::Load(CZRiffFile& file, int)
{
    // One byte past MaxLabel, zero-filled, so a label of the full 256 characters still ends in a
    // terminator.
    char label[MaxLabel + 1] = {};
    // True from ReadString means failure and is passed on as Load's result, leaving the name
    // unchanged.
    if (file.ReadString(MaxLabel, label))
        return true;
    SetName(label);
    return false;
}

unsigned long CdbElement::RegisterFactory(const char* className, CreateFunction create)
{
    const unsigned long typeId = CCRC32::GetCRC(className);
    Factories().push_back({typeId, create, className});
    return typeId;
}

CdbElement* CdbElement::CreateElement(unsigned long typeId, const char* label, CDatabase* database)
{
    const UdbFactoryEntry* entry = FindFactory(typeId);
    if (!entry)
        vbail("Cannot find factory create function for dbElement %08lX\n", typeId);
    return entry->Create(label, database);
}

const char* CdbElement::GetClassName(const CdbElement* element)
{
    // A type id of 0 marks a class that cannot be saved and is not looked up; null comes back for
    // it and for an unregistered id.
    const unsigned long typeId = element ? element->GetTypeId() : 0;
    const UdbFactoryEntry* entry = typeId ? FindFactory(typeId) : nullptr;
    return entry ? entry->ClassName.c_str() : nullptr;
}
