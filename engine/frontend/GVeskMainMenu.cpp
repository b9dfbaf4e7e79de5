#include <cstdio>
#include <string>

#include "engine/frontend/GRecorder.h"
#include "engine/frontend/GBaseVeskSnooper.h"
#include "engine/frontend/GVeskMenus.h"
#include "engine/frontend/GVeskPointer.h"
#include "engine/frontend/MenuNames.h"
#include "engine/object/GPosRot.h"
#include "engine/object/LayoutSavedScripts.h"
#include "engine/shell/CShell.h"
#include "engine/world/GmvCamera.h"

// The editor's pages are never part of the level: the layout save, which runs while the main
// menu is open, leaves them out.
IMPLEMENT_GOBJECT_FOR_PEERS(GVeskBaseMenu, 0x80008000 | CLASS_NO_LAYOUT, PEER_NOT_ACTS_ON_GAME)
IMPLEMENT_GOBJECT_FOR_PEERS(GVeskListEntry, 0x80008000 | CLASS_NO_LAYOUT, PEER_NOT_ACTS_ON_GAME)
IMPLEMENT_GOBJECT_FOR_PEERS(GVeskMainMenu, 0x80008000 | CLASS_NO_LAYOUT, PEER_NOT_ENGINE_WIDE)

bool GVeskMainMenu::bRunning;

bool GVeskBaseMenu::Show(VeskPageKind kind, GMenu* from)
{
    GMenu::DisplayMenu(from);
    const char* why = WhyVeskPageIsADeadEnd(GetVeskPage(kind), this);
    if (why == nullptr)
        return true;
    GoBack(kind, from, why);
    return false;
}

void GVeskBaseMenu::GoBack(VeskPageKind kind, GMenu* from, const char* why)
{
    std::printf("Editor: the %s %s shows nothing to choose, %s; back to the main menu\n", GetVeskPage(kind).Name,
                MenuItemName(this), why);
    hReturnMenu = from != nullptr ? from->GetHandle() : HGOBJECT(0);
    Cancel(nullptr);
    Destroy();
}

GVeskListEntry::GVeskListEntry()
{
    if (EditableEvaluation == 0)
        SetSelectable(true);
}

GVeskMainMenu::GVeskMainMenu()
{
    if (EditableEvaluation == 0)
        bRunning = true;
}

// The main menu's end is the editor's end.
GVeskMainMenu::~GVeskMainMenu()
{
    if (EditableEvaluation != 0)
        return;
    if (GVeskPointer* editor = GVeskPointer::GetEditor())
        editor->Destroy();
    bRunning = false;
}

int GVeskMainMenu::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GVeskBaseMenu::SpecifyEditable(cursor);
    AddEditable(cursor, "pEditObject", "GMenuItem *", pEditObject);
    AddEditable(cursor, "pCloneObject", "GMenuItem *", pCloneObject);
    return count + 2;
}

void GVeskMainMenu::DisplayMenu(GMenu* from)
{
    if (pEditObject != nullptr)
        pEditObject->Enable(false);
    SetTextf("Vesk of Editing, Player %d", GVeskPointer::GetPlayer());
    GMenu::DisplayMenu(from);
}

// A disabled item takes no press: the pointer's press on it starts a drag over the level, and
// without a word the designer would not learn why the edit page does not open.
void GVeskMainMenu::SayWhyTheEditItemIsOffAt(const CVector& point)
{
    for (GObject* top = GetRoot()->pChild; top != nullptr; top = top->pNext) {
        if (!top->IsDerivedFromClassId(ClassId))
            continue;
        GVeskMainMenu* page = static_cast<GVeskMainMenu*>(top);
        GMenuItem* item = page->pEditObject;
        if (item == nullptr || !page->Is(MENUITEM_DISPLAYED) || !item->Is(MENUITEM_DISPLAYED) ||
            item->Is(MENUITEM_ENABLED))
            continue;
        const CVector& at = item->GetPos();
        if (point.x < at.x || point.x >= at.x + item->GetWidth() || point.y < at.y ||
            point.y >= at.y + item->GetHeight())
            continue;
        const VeskPage& row = GetVeskPage(VESK_EDIT_PAGE);
        std::printf("Editor: the %s \"%s\" shows nothing to choose, %s\n", row.Name, row.Template, kVeskNothingToEdit);
        return;
    }
}

bool GVeskMainMenu::Process()
{
    GMenu::Process();
    GVeskPointer* editor = GVeskPointer::GetEditor();
    if (editor == nullptr)
        return false;
    const int selected = editor->GetSelectedCount();
    if (pEditObject != nullptr)
        pEditObject->Enable(selected == 1 && editor->GetSelected(0) != nullptr &&
                            !editor->GetSelected(0)->GetHandle().IsNull());
    if (pCloneObject != nullptr)
        pCloneObject->Enable(selected != 0);
    return false;
}

// The page is hidden before the other opens: a page that has nothing to show goes back to it
// while it opens, and must find it shown again afterwards. A page that cannot be loaded, or whose
// template would make a page of another class (which offers nothing of the page and may never go
// back), leaves it as it was.
void GVeskMainMenu::Open(VeskPageKind kind)
{
    const VeskPage& row = GetVeskPage(kind);
    Display(false);
    if (const char* made = MisfitClassOfVeskPage(row)) {
        std::printf("Editor: the %s \"%s\" shows nothing to choose, its template is a %s block, not a %s (write "
                    "\"EmbeddedParams %s %s\"); back to the main menu\n",
                    row.Name, row.Template, made, row.ClassName, row.Template, row.ClassName);
        DisplayMenu(this);
    } else if (GMenu::Load(row.Template, true, this) == nullptr) {
        DisplayMenu(this);
    }
}

// The item loses its focus while it acts: a page it opens hides this one. Where this page stays
// shown (a save that wrote nothing whole, a page that had nothing to show), the item has it
// back, so that the key that chose it chooses it again.
void GVeskMainMenu::ItemActivated(GMenuItem* item)
{
    item->Focus(false);
    if (!Act(item))
        item->Focus(true);
    else
        Destroy();
}

bool GVeskMainMenu::Act(GMenuItem* item)
{
    GVeskPointer* editor = GVeskPointer::GetEditor();
    if (item == pEditObject) {
        Open(VESK_EDIT_PAGE);
        return false;
    }
    if (item == pCloneObject) {
        if (editor != nullptr)
            editor->Clone();
        return false;
    }
    const unsigned long id = item->GetItemId();
    bool end = false;
    if (id == VeskCommand::Resume) {
        end = true;
    } else if (id == VeskCommand::AddTemplateObject) {
        ObjectListKind = LIST_TEMPLATES;
        Open(VESK_OBJECT_PAGE);
    } else if (id == VeskCommand::AddLayoutObject) {
        ObjectListKind = LIST_LAYOUT;
        Open(VESK_OBJECT_PAGE);
    } else if (id == VeskCommand::AddDesignObject) {
        ObjectListKind = LIST_DESIGN;
        Open(VESK_OBJECT_PAGE);
    } else if (id == VeskCommand::SaveLayout) {
        // Selection marks hang under the objects they mark; they are the editor's, not the
        // level's, and a layout holding them would not convert back.
        if (editor != nullptr)
            editor->DeSelect();
        // A save that wrote nothing whole leaves the editor open, so it can be chosen again.
        end = GObject::VeskTextSave(GBaseVeskSnooper::GetVeskMode(), CShell::GetCurrentLevel());
    } else if (id == VeskCommand::StartCineRecord) {
        GRecorder::Start(true);
        end = true;
    } else if (id == VeskCommand::StopCineRecord) {
        GRecorder::Start(false);
    } else if (id == VeskCommand::SelectCineKeyframe) {
        GPosRot* single = editor != nullptr && editor->GetSelectedCount() == 1 ? editor->GetSelected(0) : nullptr;
        if (single != nullptr && !single->GetHandle().IsNull())
            GRecorder::SetKeyframeTarget(single->GetHandle());
        else
            GRecorder::SetKeyframeTarget(GmvCamera::pThe != nullptr ? GmvCamera::pThe->GetHandle() : HGOBJECT(0));
    } else if (id == VeskCommand::RestartLevel) {
        end = Restart();
    }
    return end;
}

// The level loads again as converted. Once a save of the run wrote one of its scripts, that would
// show the designer a level other than the one saved, and a save from it could not tell where that
// save left its objects' blocks: the level is not restarted, and the editor stays open.
bool GVeskMainMenu::Restart()
{
    const std::string saved = LayoutSavedScripts::LevelScriptsNotShownAsSaved();
    if (saved.empty()) {
        CShell::SetNextLevel(CShell::GetCurrentLevel());
        return true;
    }
    std::printf("Editor: the level is not restarted: it would be shown as converted, without what the saves of this "
                "run wrote to %s; convert the scripts again and load the level to see what was saved\n",
                saved.c_str());
    return false;
}
