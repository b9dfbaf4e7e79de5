/*
 * Runs a menu page and its moves between pages. A page is built from a menu template and shown
 * over the page it came from, which it disables. That return page is held only by handle. While
 * displayed, the page binds its direction, activate and analog keys to the input device.
 * Directional input moves focus to the nearest selectable child that lies in that direction, with
 * optional wrap-around and list-box scrolling. Activated items run commands that load a level,
 * open, swap or cancel pages, or quit. The synchronizing menu resets the game clock when built and
 * destroys itself on its first frame.
 */
#include "engine/frontend/GMenu.h"

#include <cmath>
#include <cstdio>

#include "core/names/CCRC32.h"
#include "engine/devices/GInputDevice.h"
#include "engine/frontend/GMenuListBox.h"
#include "engine/frontend/GmvPointer.h"
#include "engine/frontend/MenuNames.h"
#include "engine/object/CFillData.h"
#include "engine/object/CGameTimer.h"
#include "engine/shell/CShell.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GMenu, 0x80008000, PEER_NOT_ACTS_ON_GAME)
IMPLEMENT_GOBJECT_FOR_PEERS(GMultiplayerSynchronizingMenu, 0x8000, PEER_NOT_ACTS_ON_GAME)

namespace {

// Used when the stored RepeatRate is 0.
const float kDefaultRepeatRate = 10000.0f;
// Candidates beyond this many are not considered for focus.
const int kMaxCandidates = 512;

// Direction vectors by action; the screen's y grows downwards.
const float kDirections[4][2] = {{0.0f, 1.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}, {-1.0f, 0.0f}};

// Hidden items still qualify unless they carry NOHIDDENFOCUS. That lets focus move onto a list-box
// entry that is scrolled out of view, and Input then scrolls it in.
bool IsCandidate(GMenuItem* item)
{
    const DWORD state = item->GetState();
    const DWORD needed = MENUITEM_SELECTABLE | MENUITEM_ENABLED;
    if ((state & needed) != needed || (state & MENUITEM_NOJOYPAD))
        return false;
    return (state & MENUITEM_DISPLAYED) || !(state & MENUITEM_NOHIDDENFOCUS);
}

} // namespace

GMenu::GMenu()
{
    if (EditableEvaluation != 0)
        return;
    if (RepeatRate == 0.0f)
        RepeatRate = kDefaultRepeatRate;
    // A SortModifier of 0 counts as unset. The page then takes -1, its text 1 and its children 3.
    if (SortModifier == 0) {
        SortModifier = -1;
        Render.SetSortModifier(-1);
        TextRender.SetSortModifier(1);
        for (GMenuItem* child = Children(); child; child = child->Next())
            child->SetSortModifier(3);
    }
    // From here on the return page is reached only through its handle, so GetReturnMenu yields
    // null once that page is gone.
    hReturnMenu = pReturnMenu ? pReturnMenu->GetHandle() : HGOBJECT(0);
    pReturnMenu = nullptr;
    // The level's input device may be built after the page: the page binds when it can.
    bHasInput = (Up | Down | Left | Right | ActivateTrigger | Analog) != 0;
    RefuseBadCommands(this);
    // An auto-displayed page starts with no return page.
    if (AutoDisplay)
        DisplayMenu(nullptr);
}

int GMenu::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GMenuItem::SpecifyEditable(cursor);
    AddEditable(cursor, "pReturnMenu", "GMenu *", pReturnMenu);
    AddEditable(cursor, "AutoDisplay", "int", AutoDisplay);
    AddEditable(cursor, "Up", "int", Up);
    AddEditable(cursor, "Down", "int", Down);
    AddEditable(cursor, "Left", "int", Left);
    AddEditable(cursor, "Right", "int", Right);
    AddEditable(cursor, "Activate", "int", ActivateTrigger);
    AddEditable(cursor, "Analog", "int", Analog);
    AddEditable(cursor, "RepeatRate", "float", RepeatRate);
    AddEditable(cursor, "bWrapAround", "int", bWrapAround);
    AddEditable(cursor, "bKillPointer", "int", bKillPointer);
    AddEditable(cursor, "pStartingButton", "GMenuItem *", pStartingButton);
    // The 12 must match the AddEditable calls above.
    return count + 12;
}

GMenu* GMenu::Load(const char* name, bool display, GMenu* parent)
{
    // The name's CRC32 is the record key. The key is given its name as a label only after a menu
    // template was found.
    const unsigned long key = CCRC32::GetCRC(name);
    CEmbeddedFillData* fillData = CZelFile::KeptRecord<CEmbeddedFillData>(key);
    if (fillData == nullptr || !IsMenuTemplate(fillData)) {
        std::printf("Menu: \"%s\" names no loaded menu template\n", name);
        return nullptr;
    }
    CZelFixupManager::SetLabel(key, name);
    return Load(fillData, display, parent);
}

GMenu* GMenu::Load(CEmbeddedFillData* fillData, bool display, GMenu* parent)
{
    if (fillData == nullptr || !IsMenuTemplate(fillData))
        return nullptr;
    GObject* object = GObject::Create(fillData->ClassId, HGOBJECT(0), fillData->pData);
    if (object == nullptr)
        return nullptr;
    object->SetLabel(fillData->LabelId);
    // The cast rests on the IsMenuTemplate check above.
    GMenu* page = static_cast<GMenu*>(object);
    if (display)
        page->DisplayMenu(parent);
    return page;
}

GMenu* GMenu::GetReturnMenu()
{
    // Yields null once the return page is destroyed or is not a menu.
    GObject* object = GObject::GetGobject(hReturnMenu);
    return object && object->IsDerivedFromClassId(GMenu::ClassId) ? static_cast<GMenu*>(object) : nullptr;
}

GMenuItem* GMenu::GetFocusedItem() { return FromObject(GObject::GetGobject(hFocused)); }

void GMenu::DestroyPage()
{
    // Input is unregistered first, so the device holds no bindings for a page that is going away.
    RemoveInput();
    Destroy();
}

void GMenu::SwitchMenu(CEmbeddedFillData* fillData)
{
    // The new page is loaded undisplayed, so that it can be shown with this page's return page and
    // not with this page itself.
    GMenu* page = Load(fillData, false, nullptr);
    if (page == nullptr)
        return;
    // The page that is destroyed here must not become the new page's way back.
    page->DisplayMenu(GetReturnMenu());
    // The pointer changes only when the two pages differ. Going from a page with 0 to one with 1
    // puts it to sleep.
    if (page->bKillPointer != bKillPointer)
        if (GmvPointer* pointer = GmvPointer::GetCurrent()) {
            if (page->bKillPointer)
                pointer->Sleep();
            else
                pointer->Wakeup();
        }
    DestroyPage();
}

bool GMenu::Process()
{
    // Binding is deferred until the page is displayed, a device exists and the handle has no
    // bindings yet. The initial input then restores focus. The page always returns false.
    if (bHasInput && Is(MENUITEM_DISPLAYED) && GInputDevice::pThe && !GInputDevice::pThe->IsRegistered(GetHandle())) {
        RegisterInput();
        Input(INPUT_INITIAL);
    }
    return false;
}

void GMenu::RegisterInput()
{
    if (GInputDevice::pThe == nullptr)
        return;
    GInputDevice& input = *GInputDevice::pThe;
    const unsigned long mode = input.Mode(0);
    struct Binding {
        int key;
        void (GMenu::*handler)(CInputData*);
    };
    const Binding bindings[] = {{Up, &GMenu::InputUp},
                                {Down, &GMenu::InputDown},
                                {Left, &GMenu::InputLeft},
                                {Right, &GMenu::InputRight},
                                {ActivateTrigger, &GMenu::InputActivate},
                                {Analog, &GMenu::InputAnalog}};
    // A key code of 0 leaves that action unbound.
    for (const Binding& b : bindings)
        if (b.key != 0)
            input.Register(GetHandle(), static_cast<unsigned long>(b.key), mode,
                           static_cast<GInputDevice::InputHandler>(b.handler));
}

void GMenu::RemoveInput()
{
    if (bHasInput && GInputDevice::pThe)
        GInputDevice::pThe->UnRegister(GetHandle());
}

void GMenu::DisplayMenu(GMenu* from)
{
    if (from != this)
        hReturnMenu = from ? from->GetHandle() : HGOBJECT(0);
    if (GMenu* back = GetReturnMenu()) {
        back->Enable(false);
        // A page draws 50 above the page it came from; a page shown again by the page it
        // opened keeps its place instead of climbing on every return.
        if (from != nullptr && from != this)
            SetSortModifier(from->GetGraphicSortKey() - 0x8000 + 50);
    }
    // Unregistering first means a page shown again binds its keys afresh instead of adding to old
    // ones.
    if (bHasInput && GInputDevice::pThe) {
        GInputDevice::pThe->UnRegister(GetHandle());
        RegisterInput();
    }
    Enable(true);
    // AutoDisplay is cleared so that Display does not route back into DisplayMenu. It is then set
    // so that a later Display(true) on a hidden page goes through DisplayMenu.
    AutoDisplay = 0;
    Display(true);
    AutoDisplay = 1;
    if (bHasInput)
        Input(INPUT_INITIAL);
}

void GMenu::Cancel(GMenuItem* item)
{
    // Cancel only hides this page. CancelKillMe is the command that also destroys it.
    Display(false);
    GMenu* back = GetReturnMenu();
    if (back == nullptr)
        return;
    // The page beneath keeps its own return page and sort place. The item, when given, is passed
    // on to it as if activated there.
    back->DisplayMenu(back);
    if (item != nullptr)
        back->ItemActivated(item);
}

void GMenu::Display(bool show)
{
    // This path calls DisplayMenu with null, which clears the return page.
    if (show && !(State & MENUITEM_DISPLAYED) && AutoDisplay) {
        DisplayMenu(nullptr);
        return;
    }
    // Hiding drops the bindings. Process binds them again once the page is displayed.
    if (!show)
        RemoveInput();
    GMenuItem::Display(show);
}

void GMenu::Enable(bool on)
{
    // A disabled page has the INPUTOFF bit set, and each child's selectability follows the flag.
    SetStateBits(MENUITEM_INPUTOFF, !on);
    AttachHotkeys();
    ForEachChild(&GMenuItem::ApplySelectable, on);
}

void GMenu::ItemFocusChanged(GMenuItem* item)
{
    const bool focused = item->Is(MENUITEM_FOCUSED);
    // Losing focus clears the record only when that item was the one recorded.
    if (!focused) {
        if (item->GetHandle() == hFocused)
            hFocused = HGOBJECT(0);
        return;
    }
    if (item->GetHandle() == hFocused)
        return;
    GMenuItem* previous = GetFocusedItem();
    // The handle changes before the previous item is told. If its Focus(false) reports back here,
    // its handle no longer matches and the new record stays.
    hFocused = item->GetHandle();
    if (previous != nullptr && previous != item)
        previous->Focus(false);
}

CEmbeddedFillData* GMenu::CommandTemplate(GMenuItem* item, const char* command)
{
    CEmbeddedFillData* fillData = static_cast<CEmbeddedFillData*>(item->GetCommand());
    if (fillData == nullptr || !IsMenuTemplate(fillData)) {
        std::printf("Menu: item %s: \"%s\" names no menu template\n", MenuItemName(item), command);
        return nullptr;
    }
    return fillData;
}

void GMenu::ItemActivated(GMenuItem* item)
{
    const unsigned long id = item->GetItemId();
    // Commands are chosen by item id, and unknown ids pass up to the parent item. LoadMenu hides
    // this page and opens the new one over it. LoadMenuKillMe opens with no return page and
    // destroys this one. SwapMenu gives the new page this page's return page before this one is
    // destroyed.
    if (id == MenuCommand::LoadLevel) {
        if (const char* level = static_cast<const char*>(item->GetCommand()))
            CShell::SetNextLevel(level);
        else
            std::printf("Menu: item %s: \"LoadLevel\" names no level\n", MenuItemName(item));
    } else if (id == MenuCommand::LoadMenu) {
        if (CEmbeddedFillData* fillData = CommandTemplate(item, "LoadMenu")) {
            Display(false);
            Load(fillData, true, this);
        }
    } else if (id == MenuCommand::LoadMenuKillMe) {
        if (CEmbeddedFillData* fillData = CommandTemplate(item, "LoadMenuKillMe")) {
            Load(fillData, true, nullptr);
            DestroyPage();
        }
    } else if (id == MenuCommand::SwapMenu) {
        if (CEmbeddedFillData* fillData = CommandTemplate(item, "SwapMenu")) {
            Load(fillData, true, GetReturnMenu());
            DestroyPage();
        }
    } else if (id == MenuCommand::Cancel) {
        Cancel(nullptr);
    } else if (id == MenuCommand::CancelKillMe) {
        Cancel(nullptr);
        DestroyPage();
    } else if (id == MenuCommand::QuitGame) {
        if (CShell::pThe)
            CShell::pThe->Quit();
    } else if (id == MenuCommand::ActivateFocused) {
        Input(INPUT_ACTIVATE);
    } else if (GMenuItem* parent = Parent()) {
        parent->ItemActivated(item);
    }
}

GMenuItem* GMenu::FindCandidates(GMenuItem** list, int room, int& count)
{
    count = 0;
    GMenuItem* first = Children();
    if (first == nullptr)
        return nullptr;
    // The search starts at the first child and lists at most room candidates.
    GObject::Search(first, true, 0xFFFFFFFF, 0xFFFFFFFF);
    for (GObject* o = GObject::SearchNext(); o && count < room; o = GObject::SearchNext())
        if (GMenuItem* item = FromObject(o))
            if (IsCandidate(item))
                list[count++] = item;
    return first;
}

GMenuItem* GMenu::Nearest(GMenuItem** list, int count, GMenuItem* focused, const CVector& from, float u, float v)
{
    GMenuItem* winner = nullptr;
    float best = 1e30f;
    for (int i = 0; i < count; ++i) {
        GMenuItem* candidate = list[i];
        if (candidate == focused)
            continue;
        const CVector& at = candidate->GetPos();
        const float dx = from.x - at.x, dy = from.y - at.y;
        // With (u,v) = (1,0), an item qualifies when from.x - at.x is at least |dy|. From
        // (100,100), an item at (60,80) gives dx 40 ≥ 20 and a squared distance of 2000. One at
        // (100,50) has dx 0 and is skipped. The focused item never qualifies, and the smallest
        // distance wins.
        const bool qualifies = dx * u == 0.0f ? dy * v != 0.0f && dy * v >= std::fabs(dx) : dx * u >= std::fabs(dy);
        const float distance = dx * dx + dy * dy;
        if (qualifies && distance < best) {
            best = distance;
            winner = candidate;
        }
    }
    return winner;
}

void GMenu::Input(int action)
{
    GMenuItem* candidates[kMaxCandidates];
    int count = 0;
    if (Children() == nullptr)
        return;
    GMenuItem* focused = GetFocusedItem();
    if (focused && action == INPUT_ACTIVATE) {
        focused->Activate(true);
        return;
    }
    FindCandidates(candidates, kMaxCandidates, count);
    // With nothing focused, a press only places focus, on the starting button or else on the first
    // candidate, and does not move it.
    if (focused == nullptr) {
        GMenuItem* start = FromObject(pStartingButton);
        if (start == nullptr && count > 0)
            start = candidates[0];
        if (start)
            start->Focus(true);
        return;
    }
    if (action == INPUT_INITIAL) {
        // Focus(true) on an item that already has it does nothing: the look comes back by a
        // redraw, which a page shown again needs.
        focused->Focus(true);
        focused->Redraw();
        return;
    }
    // Movement needs a directional action and at least one candidate. kDirections is indexed by
    // the action itself.
    if (count == 0 || action < INPUT_UP || action > INPUT_RIGHT)
        return;
    // Each move restarts the repeat timer, so a held analog stick moves again only after
    // RepeatRate seconds.
    NextRepeatTime = CGameTimer::Seconds() + RepeatRate;
    const float u = kDirections[action][0], v = kDirections[action][1];
    GMenuItem* winner = Nearest(candidates, count, focused, focused->GetPos(), u, v);
    if (winner == nullptr && bWrapAround) {
        // Wrapping searches again from the far edge of the 640 by 480 screen, keeping the other
        // coordinate.
        CVector from = focused->GetPos();
        if (action == INPUT_UP)
            from.y = 480.0f;
        else if (action == INPUT_DOWN)
            from.y = 0.0f;
        else if (action == INPUT_LEFT)
            from.x = 640.0f;
        else
            from.x = 0.0f;
        winner = Nearest(candidates, count, focused, from, u, v);
    }
    if (winner == nullptr)
        return;
    // A hidden winner inside a list box scrolls the list by -(u+v) rows before focus moves. A
    // direction with u+v of -1 raises FirstShown by 1.
    if (!winner->Is(MENUITEM_DISPLAYED))
        if (GObject* parent = winner->GetParent())
            if (parent->IsDerivedFromClassId(GMenuListBox::ClassId)) {
                GMenuListBox* list = static_cast<GMenuListBox*>(parent);
                list->FirstShown -= int(u + v);
                list->Display(true);
            }
    winner->Focus(true);
}

void GMenu::InputAnalog(CInputData* input)
{
    const float x = input->Float(0), y = input->Float(1);
    int action;
    // Only deflections past 0.8 count, and x is tested before y. Inside that range the repeat time
    // is reset, so the next push moves at once.
    if (x > 0.8f)
        action = INPUT_RIGHT;
    else if (x < -0.8f)
        action = INPUT_LEFT;
    else if (y > 0.8f)
        action = INPUT_DOWN;
    else if (y < -0.8f)
        action = INPUT_UP;
    else {
        NextRepeatTime = 0.0f;
        return;
    }
    if (CGameTimer::Seconds() >= NextRepeatTime)
        Input(action);
}

GMultiplayerSynchronizingMenu::GMultiplayerSynchronizingMenu()
{
    // Only live objects reset the clock. Process then destroys the object on its first frame.
    if (EditableEvaluation == 0)
        CGameTimer::SetSeconds(0.0f);
}

bool GMultiplayerSynchronizingMenu::Process()
{
    Destroy();
    return true;
}
