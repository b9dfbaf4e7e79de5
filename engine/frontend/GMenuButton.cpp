/*
 * A menu item that, while RepeatRate is nonzero, activates itself again and again for as long as
 * it stays activated. Activate schedules the next repeat on the game timer, and Process fires it
 * once that time has passed.
 */
#include "engine/frontend/GMenuButton.h"

#include "engine/object/CGameTimer.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GMenuButton, 0x90008000, PEER_NOT_ACTS_ON_GAME)

GMenuButton::GMenuButton()
{
    if (EditableEvaluation != 0)
        return;
    // Only handles above 0xFFFF can be picked through the graphic, and SetSelectable checks the
    // same bound.
    SetSelectable(DWORD(GetHandle()) > 0xFFFF);
}

int GMenuButton::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GMenuItem::SpecifyEditable(cursor);
    AddEditable(cursor, "RepeatRate", "float", RepeatRate);
    return count + 1;
}

void GMenuButton::StartRepeat(bool wasActivated)
{
    // StartRepeat runs before the base Activate sets MENUITEM_ACTIVATED, so the first press waits
    // four rates and each repeat waits one. With RepeatRate 0.25, the first repeat comes after 1
    // s, then one every 0.25 s.
    if (RepeatRate != 0.0f)
        NextRepeatTime = CGameTimer::Seconds() + (wasActivated ? RepeatRate : 4.0f * RepeatRate);
}

bool GMenuButton::Activate(bool on)
{
    if (on)
        StartRepeat(Is(MENUITEM_ACTIVATED));
    return GMenuItem::Activate(on);
}

bool GMenuButton::Process()
{
    if (RepeatRate != 0.0f && Is(MENUITEM_ACTIVATED) && CGameTimer::Seconds() > NextRepeatTime) {
        // The parent may destroy the button on activation: nothing follows the call.
        Activate(true);
    }
    return false;
}
