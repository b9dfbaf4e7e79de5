#include "engine/frontend/VeskPages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "core/names/CCRC32.h"
#include "engine/frontend/GMenuListBox.h"
#include "engine/frontend/GVeskMenus.h"
#include "engine/frontend/MenuNames.h"
#include "engine/object/CFillData.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"

namespace {

// Menus are laid out on the 640 by 480 overlay, whatever the display mode.
const float kScreenWidth = 640.0f;
const float kScreenHeight = 480.0f;

GMenuListBox* ObjectList(GVeskBaseMenu* page) { return static_cast<GVeskGobjectMenu*>(page)->pList; }
GMenuListBox* EditList(GVeskBaseMenu* page) { return static_cast<GVeskEditMenu*>(page)->pList; }

const VeskPage kPages[VESK_PAGE_COUNT] = {
    {"VeskGobjectMenu", "object page", &GVeskGobjectMenu::ClassId, "GVeskGobjectMenu", ObjectList, 0, nullptr},
    {"VeskEditMenu", "edit page", &GVeskEditMenu::ClassId, "GVeskEditMenu", EditList, VeskCommand::EditDone,
     "VeskEdit_Done"},
};

char Why[768];

const char* Said(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* Said(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(Why, sizeof Why, format, args);
    va_end(args);
    return Why;
}

bool HasLook(GMenuItem* item)
{
    const char* text = item->GetText();
    return item->pResource != nullptr || (text != nullptr && text[0] != '\0' && item->GetFont() != nullptr);
}

bool IsDrawn(GMenuItem* item) { return item->Render.IsLinked() || item->GetTextRender().IsLinked(); }

bool IsOnScreen(GMenuItem* item)
{
    const CVector& at = item->GetPos();
    return at.x < kScreenWidth && at.x + item->GetWidth() >= 0.0f && at.y < kScreenHeight &&
           at.y + item->GetHeight() >= 0.0f;
}

// The pointer presses what it drew as a selectable graphic; the page's Activate key chooses the
// focused item, which may be text alone.
bool IsPressable(GMenuItem* item) { return item->Render.IsLinked() && !item->Render.GetSelectable().IsNull(); }

// An item's hot key chooses it, seen or not, while the item is enabled and takes input: only then
// is the key registered.
bool HasHotKey(GMenuItem* item)
{
    return item->HotKey != 0 && item->Is(MENUITEM_ENABLED) && !item->Is(MENUITEM_INPUTOFF);
}

bool IsMenuCommand(unsigned long id)
{
    return std::find(std::begin(MenuCommand::kAll), std::end(MenuCommand::kAll), id) != std::end(MenuCommand::kAll);
}

// The panel between the item and the page that keeps the choice of the item from the page: one
// that is no menu (a plain item's panel acts on no choice of its items), or a menu that acts on
// the item's id itself; null where the choice reaches the page.
GMenuItem* PanelThatKeeps(GMenuItem* item, GMenu* page)
{
    for (GMenuItem* panel = item->Parent(); panel != nullptr && panel != page; panel = panel->Parent())
        if (!panel->IsDerivedFromClassId(GMenu::ClassId) || IsMenuCommand(item->GetItemId()))
            return panel;
    return nullptr;
}

// The keys that choose the page's focused item: its own Activate key, and the hot key of an item
// of the page's with the menu command ActivateFocused, which the page acts on as on that key.
bool HasActivateKey(GMenu* page)
{
    if (page->ActivateTrigger != 0)
        return true;
    for (GMenuItem* item = page->Children(); item != nullptr; item = item->Next())
        if (item->GetItemId() == MenuCommand::ActivateFocused && HasHotKey(item))
            return true;
    return false;
}

// Why the designer cannot both see and choose the item on the page, after "it": null when they
// can.
const char* WhyNotSeenAndChosen(GMenuItem* item, GMenu* page)
{
    if (!HasLook(item))
        return "draws nothing: it has no pResource, and no pFont for a text";
    if (!IsDrawn(item))
        return "is not shown";
    if (!IsOnScreen(item))
        return Said("lies off the screen, at %.0f,%.0f (%.0f by %.0f), outside the 640 by 480 overlay",
                    item->GetPos().x, item->GetPos().y, item->GetWidth(), item->GetHeight());
    if (!item->Is(MENUITEM_SELECTABLE | MENUITEM_ENABLED))
        return "cannot be chosen: it is not selectable";
    if (!IsPressable(item) && !HasActivateKey(page))
        return "shows only its text, which the pointer cannot press, and the page has no Activate key to choose it "
               "with (nor an ActivateFocused item with a HotKey)";
    return nullptr;
}

std::string LabelOf(GMenuItem* item) { return MenuItemName(item); }

std::string LabelOf(const CEmbeddedFillData* fillData)
{
    const HashEntry* entry = CZelFixupManager::GetHashEntry(fillData->LabelId);
    char name[96];
    if (entry != nullptr && entry->label != nullptr)
        std::snprintf(name, sizeof name, "\"%s\"", entry->label);
    else
        std::snprintf(name, sizeof name, "the block with label key %08lX",
                      static_cast<unsigned long>(fillData->LabelId));
    return name;
}

bool DerivesFrom(DWORD classId, DWORD ancestor)
{
    for (ClassTypeEntry* entry = GObject::FindClassEntry(classId); entry != nullptr; entry = entry->pParent)
        if (entry->ClassId == ancestor)
            return true;
    return false;
}

const char* WhyListOffersNothing(GMenuListBox* list, GMenu* page)
{
    if (list == nullptr)
        return "it has no list: its pList names no GMenuListBox (write \"embedded pList = LABEL\" with the label of "
               "an EmbeddedParams block of the list)";
    // Without a template the list makes plain menu items, as its class's defaults make them.
    const CEmbeddedFillData* entries = list->pDefaultItemData;
    if (entries != nullptr && !DerivesFrom(entries->ClassId, GMenuItem::ClassId)) {
        const ClassTypeEntry* made = GObject::FindClassEntry(entries->ClassId);
        return Said("its list %s has no entry template: its pDefaultItemData names a block of %s, which makes no menu "
                    "item (make it a GVeskListEntry block)",
                    LabelOf(list).c_str(), made != nullptr ? made->Name : "a class the engine does not know");
    }
    GMenuItem* first = list->Get(0);
    if (first == nullptr)
        return Said("its list %s has no entry", LabelOf(list).c_str());
    for (GMenuItem* entry = first; entry != nullptr; entry = list->Iterate(entry, true))
        if (WhyNotSeenAndChosen(entry, page) == nullptr)
            return nullptr;
    const std::string why = WhyNotSeenAndChosen(first, page);
    const std::string made = entries != nullptr ? "made from " + LabelOf(entries)
                                                : "a plain GMenuItem as its class's defaults make it, the list "
                                                  "having no entry template in its pDefaultItemData";
    return Said("the first entry of its list %s, \"%.80s\" (%s), %s", LabelOf(list).c_str(),
                first->GetText() != nullptr ? first->GetText() : "", made.c_str(), why.c_str());
}

// The menu commands that take the designer back from a page whose own item it is; a panel of
// items below the page would act on them itself, and take back only from the panel.
struct MenuWayBack {
    unsigned long Id;
    const char* Name;
};
const MenuWayBack kMenuWaysBack[] = {
    {MenuCommand::Cancel, "Cancel"},
    {MenuCommand::CancelKillMe, "CancelKillMe"},
};

const char* MenuWayBackName(unsigned long id)
{
    for (const MenuWayBack& way : kMenuWaysBack)
        if (way.Id == id)
            return way.Name;
    return nullptr;
}

// The items below the page that would take the designer back: of the page's done id anywhere
// below it, of a menu command that takes back among the page's own items; in the tree's order.
void FindWaysBack(const VeskPage& row, GMenuItem* under, GMenu* page, std::vector<GMenuItem*>& found)
{
    for (GMenuItem* item = under->Children(); item != nullptr; item = item->Next()) {
        if (item->GetItemId() == row.DoneId || (under == page && MenuWayBackName(item->GetItemId()) != nullptr))
            found.push_back(item);
        FindWaysBack(row, item, page, found);
    }
}

const char* WhyNoWayBack(const VeskPage& row, GMenu* page)
{
    std::vector<GMenuItem*> ways;
    FindWaysBack(row, page, page, ways);
    if (ways.empty())
        return Said("it has no way back: none of its items has the item id %s, Cancel or CancelKillMe (embed one, a "
                    "button with \"id ItemId = %s\")",
                    row.DoneName, row.DoneName);
    std::string said;
    for (GMenuItem* way : ways) {
        const char* why = HasHotKey(way) ? nullptr : WhyNotSeenAndChosen(way, page);
        GMenuItem* keeps = why == nullptr ? PanelThatKeeps(way, page) : nullptr;
        if (why == nullptr && keeps == nullptr)
            return nullptr;
        if (!said.empty())
            continue;
        const char* name = way->GetItemId() == row.DoneId ? row.DoneName : MenuWayBackName(way->GetItemId());
        if (why != nullptr)
            said = std::string(name) + " item " + LabelOf(way) + " " + why;
        else
            said = std::string(name) + " item " + LabelOf(way) + " lies in " + LabelOf(keeps) + ", a " +
                   keeps->GetClassName() + ", which does not pass its choice on to the page";
    }
    return Said("it has no way back: its %s", said.c_str());
}

} // namespace

const VeskPage& GetVeskPage(VeskPageKind kind) { return kPages[kind]; }

const char kVeskNothingToEdit[] =
    "it has nothing to edit: it edits the one selected object, and no single object with a handle is selected";

const char* MisfitClassOfVeskPage(const VeskPage& row)
{
    const CEmbeddedFillData* fillData = CZelFile::KeptRecord<CEmbeddedFillData>(CCRC32::GetCRC(row.Template));
    if (fillData == nullptr || !IsMenuTemplate(fillData) || DerivesFrom(fillData->ClassId, *row.ClassId))
        return nullptr;
    return GObject::GetClassName(fillData->ClassId);
}

const char* WhyVeskPageIsADeadEnd(const VeskPage& row, GVeskBaseMenu* page)
{
    if (const char* why = WhyListOffersNothing(row.List(page), page))
        return why;
    return row.DoneId != 0 ? WhyNoWayBack(row, page) : nullptr;
}
