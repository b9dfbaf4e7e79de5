/*
 * A one-line text box built on a repeating button. The constructor sizes its own text buffer from
 * the box width and the font's narrowest glyph, and copies any loaded text into it. Active
 * registers Input_Character under the TEXT trigger and switches the device to the box's input
 * mode, saving the old mode; turning the box off or destroying it restores that mode. Each
 * keystroke edits pText and then runs ReformatText, PlaceCaret and Report in that order. So the
 * caret is placed on the new text, and the parent, which may destroy the box, hears last.
 */
#include "engine/frontend/GMenuEditBox.h"

#include <cstdio>
#include <cstring>

#include "core/heap/ZHeap.h"
#include "engine/devices/GInputDevice.h"
#include "engine/frontend/MenuNames.h"
#include "engine/render/CzFont.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GMenuEditBox, 0x80008000, PEER_NOT_ACTS_ON_GAME)

namespace {
const char kBackspace = 8;
const char kTextTrigger[] = "TEXT";
} // namespace

GMenuEditBox::GMenuEditBox()
{
    if (EditableEvaluation != 0)
        return;
    int narrowest = 0, widest = 0;
    if (CzFont* font = static_cast<CzFont*>(pFont))
        font->GetCharWidthRange(&narrowest, &widest);
    // WidthLimit leaves room for one widest glyph. With a 200-wide box and glyphs 4 to 12 wide,
    // text stops at 188 pixels and MaxLength is 200 / 4 = 50.
    WidthLimit = Size.x - float(widest);
    // A font whose every glyph is empty would divide by zero: one character a pixel then.
    MaxLength = int(Size.x) / (narrowest > 0 ? narrowest : 1);
    if (MaxLength < 0)
        MaxLength = 0;
    // The loaded text may belong to the item. bOwnsText is cleared so that AllocateTextBuffer does
    // not free the loaded text before it is copied; the old block is freed only afterwards.
    const char* stored = pText;
    const bool ownedBefore = bOwnsText != 0;
    bOwnsText = 0;
    AllocateTextBuffer(MaxLength);
    // The buffer holds MaxLength + 1 bytes, so strncat's limit of MaxLength characters leaves room
    // for the terminator.
    if (stored)
        std::strncat(pText, stored, unsigned(MaxLength));
    if (ownedBefore)
        zfree(const_cast<char*>(stored));
    TextLength = int(std::strlen(pText));
    ReformatText(nullptr);
    PlaceCaret();
}

GMenuEditBox::~GMenuEditBox()
{
    // A mode is still saved only if the box was left active, so the device gets back the mode it
    // had before the box took over.
    if (EditableEvaluation == 0 && SavedMode != 0 && GInputDevice::pThe)
        GInputDevice::pThe->Mode(SavedMode);
}

int GMenuEditBox::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GMenuButton::SpecifyEditable(cursor);
    AddEditable(cursor, "pCaret", "GMenuItem *", pCaret);
    AddEditable(cursor, "AutoActivate", "int", AutoActivate);
    return count + 2;
}

void GMenuEditBox::Display(bool show)
{
    if (show) {
        // Showing an item that is already displayed, or one without AutoActivate, only reapplies
        // its current ACTIVE bit. The first show of an AutoActivate box activates it, which makes
        // it active and reports to the parent.
        if (Is(MENUITEM_DISPLAYED) || !AutoActivate)
            Active(Is(MENUITEM_ACTIVE));
        else
            Activate(true);
    } else if (Is(MENUITEM_ACTIVE)) {
        // Hiding an active box drops its typing registration and restores the input mode before
        // the base class hides it.
        Active(false);
    }
    GMenuItem::Display(show);
}

void GMenuEditBox::Active(bool on)
{
    GInputDevice* input = GInputDevice::pThe;
    if (on) {
        if (input) {
            // The mode is saved only while none is held, so a repeated Active(true) does not
            // overwrite it with the box's own mode.
            if (InputMode != 0 && SavedMode == 0)
                SavedMode = input->Mode(0);
            if (InputMode != 0)
                input->Mode(InputMode);
            input->UnRegister(GetHandle());
            // A true result from RegisterTyping is taken as the trigger being absent.
            if (input->RegisterTyping(GetHandle(), kTextTrigger, InputMode != 0 ? InputMode : input->Mode(0),
                                      static_cast<GInputDevice::InputHandler>(&GMenuEditBox::Input_Character)))
                SayNoTextTrigger();
        }
        if (pCaret)
            pCaret->Display(true);
        PlaceCaret();
        State |= MENUITEM_ACTIVE;
    } else {
        if (input) {
            input->UnRegister(GetHandle());
            if (SavedMode != 0)
                input->Mode(SavedMode);
        }
        // Cleared even without a device, so a later activation saves afresh.
        SavedMode = 0;
        if (pCaret)
            pCaret->Display(false);
        State &= ~MENUITEM_ACTIVE;
    }
    Redraw();
}

bool GMenuEditBox::Activate(bool on)
{
    if (on && !Is(MENUITEM_ACTIVE))
        Active(true);
    return GMenuButton::Activate(on);
}

const char* GMenuEditBox::SetText(const char* text)
{
    TextLength = 0;
    int width = 0;
    // Copying stops at MaxLength characters or before the character that would take the width past
    // Size.x. With no font every advance is 0, so only the length limits the copy.
    for (; text && text[TextLength] && TextLength < MaxLength; ++TextLength) {
        width += pFont ? pFont->GetCharWidth(text[TextLength]) : 0;
        if (float(width) > Size.x)
            break;
        pText[TextLength] = text[TextLength];
    }
    pText[TextLength] = '\0';
    ReformatText(nullptr);
    PlaceCaret();
    return nullptr;
}

void GMenuEditBox::PlaceCaret()
{
    bFull = false;
    int sum = 0;
    for (int i = 0; i < TextLength; ++i) {
        sum += pFont ? pFont->GetCharWidth(pText[i]) : 0;
        // Text wider than WidthLimit is cut before the first character that passes it, and the box
        // is marked full.
        if (float(sum) > WidthLimit) {
            TextLength = i;
            pText[i] = '\0';
            bFull = true;
            break;
        }
    }
    if (TextLength >= MaxLength)
        bFull = true;
    if (pCaret) {
        const CVector at = ItemPos + CVector(float(sum), 0.0f, 0.0f);
        // SetPos adds its argument to the caret's own Position, so passing the target minus
        // Position puts the caret at ItemPos plus the text width.
        pCaret->SetPos(at - pCaret->Position);
    }
}

void GMenuEditBox::Input_Character(CInputData* input)
{
    const unsigned long code = input->Word(0);
    // Control codes other than backspace are dropped. A backspace on empty text removes nothing
    // but still reformats and reports.
    if (code < 32) {
        if (code != static_cast<unsigned long>(kBackspace))
            return;
        if (TextLength > 0)
            pText[--TextLength] = '\0';
    } else {
        // While bFull is clear, TextLength is below MaxLength, so the character and its terminator
        // both fit in the MaxLength + 1 buffer.
        if (bFull)
            return;
        pText[TextLength++] = static_cast<char>(code);
        pText[TextLength] = '\0';
    }
    ReformatText(nullptr);
    PlaceCaret();
    Report();
}

// Without the trigger the box would show its caret and drop every key unseen: the designer is
// told once what the master file lacks.
void GMenuEditBox::SayNoTextTrigger()
{
    // The flag is per box, so each box prints the notice at most once.
    if (bSaidNoTextTrigger)
        return;
    bSaidNoTextTrigger = true;
    std::printf("Menu: the edit box %s takes no typing: no loaded file holds a trigger named %s, through which "
                "typed characters reach it (write \"Trigger %s %s\" in the master file)\n",
                MenuItemName(this), kTextTrigger, kTextTrigger, kTextTrigger);
}

void GMenuEditBox::Report()
{
    // A keystroke reports like an activation but does not go through Activate, so Active is not
    // run again. The parent call is last because the parent may destroy the box.
    StartRepeat(Is(MENUITEM_ACTIVATED));
    if (!Is(MENUITEM_ENABLED)) {
        PlaySound(NoOpSound);
        return;
    }
    State |= MENUITEM_ACTIVATED;
    if (Is(MENUITEM_DISPLAYED))
        PlaySound(ActivatedSound);
    if (GMenuItem* parent = Parent())
        parent->ItemActivated(this);
}
