/*
 * Lists what the designer can place and hands the choice to the editor pointer. The list kind
 * comes from the main menu that opened the page: templates, whose items carry their record in
 * pCommand, or registered class names, filtered by the design flag and coloured by class flags,
 * whose items carry null. A page with nothing to list goes back to the main menu with the reason;
 * otherwise the list is sorted and shown, and the name chosen last is made active. Choosing an
 * item sets the editor's creation and closes the page.
 */
#include <cstdio>
#include <cstring>

#include "core/names/CCRC32.h"
#include "engine/frontend/GMenuListBox.h"
#include "engine/frontend/GVeskMenus.h"
#include "engine/frontend/GVeskPointer.h"
#include "engine/frontend/MenuNames.h"
#include "engine/object/CVeskTemplateFillData.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GVeskGobjectMenu, 0x80008000 | CLASS_NO_LAYOUT, PEER_NOT_ACTS_ON_GAME)

namespace {

const DWORD kColourBits = 0x30000;
const DWORD kDesignBit = 0x40000;
// Indexed by the colour bits less one: bits 0x20000 give colour 2 and the second entry.
const CVector4 kClassColours[3] = {CVector4(0.5f, 1.0f, 0.5f, 1.0f), CVector4(1.0f, 1.0f, 0.5f, 1.0f),
                                   CVector4(0.5f, 0.5f, 1.0f, 1.0f)};

// The name chosen last, shown active when the list opens again.
char LastChosen[256];

} // namespace

GVeskGobjectMenu::GVeskGobjectMenu()
{
    if (EditableEvaluation == 0 && GVeskPointer::GetEditor() != nullptr)
        GVeskPointer::GetEditor()->bMenuOpen = 1;
}

GVeskGobjectMenu::~GVeskGobjectMenu()
{
    if (EditableEvaluation == 0 && GVeskPointer::GetEditor() != nullptr)
        GVeskPointer::GetEditor()->bMenuOpen = 0;
}

// A "Cancel" item only hides the page: the pointer acts on the level again from then on, as it
// does once the page is gone.
void GVeskGobjectMenu::Cancel(GMenuItem* item)
{
    GMenu::Cancel(item);
    if (GVeskPointer::GetEditor() != nullptr)
        GVeskPointer::GetEditor()->bMenuOpen = 0;
}

int GVeskGobjectMenu::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GVeskBaseMenu::SpecifyEditable(cursor);
    AddEditable(cursor, "pList", "GMenuListBox *", pList);
    return count + 1;
}

bool GVeskGobjectMenu::IsListed(DWORD classId, int kind, int& colour)
{
    DWORD colourBits = 0, design = 0;
    // The class and then each parent are checked, and each flag comes from the nearest class that
    // has it set.
    for (ClassTypeEntry* entry = FindClassEntry(classId); entry != nullptr; entry = entry->pParent) {
        if (colourBits == 0)
            colourBits = entry->Flags & kColourBits;
        if (design == 0)
            design = entry->Flags & kDesignBit;
    }
    colour = int(colourBits >> 16);
    // A design class is listed only on the design list, and every other class only on the other
    // lists.
    return (design != 0) == (kind == GVeskMainMenu::LIST_DESIGN);
}

// A template of a class the engine does not know (a misspelt name, which the converter warns of)
// would place nothing: it is said and left out.
int GVeskGobjectMenu::FillTemplates(int& unknown)
{
    CZArray<CVeskTemplateFillData*> templates;
    CVeskTemplateFillData::GetTemplates(templates);
    int offered = 0;
    unknown = 0;
    for (CVeskTemplateFillData* record : templates) {
        const char* name = record->pName != nullptr ? record->pName : "";
        // The unknown count lets DisplayMenu tell a level whose templates all have unknown classes
        // from one with none.
        if (FindClassEntry(record->ClassId) == nullptr) {
            std::printf("Editor: the %s %s leaves out the template \"%s\": its class (key 0x%08lX) is no class the "
                        "engine knows, and it would place nothing\n",
                        GetVeskPage(VESK_OBJECT_PAGE).Name, MenuItemName(this), name,
                        static_cast<unsigned long>(record->ClassId));
            ++unknown;
            continue;
        }
        // Counted before Add, so an item Add did not make still counts as offered.
        ++offered;
        if (GMenuItem* entry = pList->Add(name, false, nullptr))
            entry->pCommand = record;
    }
    return offered;
}

int GVeskGobjectMenu::FillClasses(int kind)
{
    CZArray<const char*> classes, templates;
    GetVeskObjectNames(classes, templates);
    int offered = 0;
    for (const char* name : classes) {
        int colour = 0;
        if (!IsListed(CCRC32::GetCRC(name), kind, colour))
            continue;
        ++offered;
        GMenuItem* entry = pList->Add(name, false, nullptr);
        if (entry == nullptr)
            continue;
        // A null pCommand marks a class item, which ItemActivated creates by the key of its name.
        entry->pCommand = nullptr;
        // Colour 0 keeps the item's default colour.
        if (colour >= 1 && colour <= 3)
            entry->IdleTextColor = kClassColours[colour - 1];
    }
    return offered;
}

// A page with nothing to offer says so by what it would have listed; whether what it lists can be
// seen and chosen, Show decides for every editor page alike.
void GVeskGobjectMenu::DisplayMenu(GMenu* from)
{
    // A page opened from anything but the main menu lists templates.
    const int kind = from != nullptr && from->IsDerivedFromClassId(GVeskMainMenu::ClassId)
                         ? static_cast<GVeskMainMenu*>(from)->ObjectListKind
                         : GVeskMainMenu::LIST_TEMPLATES;
    if (pList != nullptr) {
        pList->ClearList();
        int unknown = 0;
        const int offered = kind == GVeskMainMenu::LIST_TEMPLATES ? FillTemplates(unknown) : FillClasses(kind);
        // The reason follows the kind; for templates, unknown classes are told apart from having
        // no blocks at all.
        if (offered == 0) {
            GoBack(VESK_OBJECT_PAGE, from,
                   unknown != 0 ? "no template to list: every VeskTemplateParams block the level loads is of a class "
                                  "the engine does not know"
                   : kind == GVeskMainMenu::LIST_TEMPLATES
                       ? "no template to list: the level loads no VeskTemplateParams block"
                   : kind == GVeskMainMenu::LIST_DESIGN
                       ? "no design class to list: no class with the design flag (0x00040000) is registered "
                         "with the flag of the editor's list (0x02000000)"
                       : "no class to list: no class is registered with the flag of the editor's list "
                         "(0x02000000)");
            return;
        }
        pList->Sort(true, 0);
    }
    // A false Show has already sent the page back and destroyed it.
    if (!Show(VESK_OBJECT_PAGE, from))
        return;
    if (GMenuItem* last = pList->Get(LastChosen))
        pList->SetActive(last);
}

void GVeskGobjectMenu::ItemActivated(GMenuItem* item)
{
    if (item != pList || pList == nullptr) {
        GMenu::ItemActivated(item);
        return;
    }
    GMenuItem* chosen = pList->GetFocused();
    GVeskPointer* editor = GVeskPointer::GetEditor();
    if (chosen != nullptr && chosen->GetText() != nullptr) {
        // The last byte of the static LastChosen is never written and stays zero, so a long name
        // is still terminated.
        std::strncpy(LastChosen, chosen->GetText(), sizeof LastChosen - 1);
        if (editor != nullptr) {
            // A template item gives its record with class 0; a class item gives the key of its
            // name and no record.
            if (chosen->pCommand != nullptr)
                editor->SetCreation(0, static_cast<CEmbeddedFillData*>(chosen->pCommand));
            else
                editor->SetCreation(CCRC32::GetCRC(chosen->GetText()), nullptr);
        }
    }
    // The page closes whether or not an item was chosen.
    Cancel(nullptr);
    Destroy();
}
