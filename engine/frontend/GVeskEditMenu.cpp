/*
 * Lets the designer edit one selected object through a list of rows: row 0 is its player, row 1
 * its label, and each later row one of its editable fields, in GetEditableInfoList order. Each
 * row's text is its name, a space, kValueCode and its value, which RowName and RowValue split
 * again. Choosing a row moves its value into the edit box beside it, and the next choice or the
 * Done item applies it through Apply. Apply checks the value and either reports a refusal on the
 * console or sends the object an update message, and bMenuOpen stays set while the page exists.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/names/CCRC32.h"
#include "engine/include/ScriptWords.h"
#include "engine/include/ZelFormat.h"
#include "engine/frontend/GMenuEditBox.h"
#include "engine/frontend/GMenuListBox.h"
#include "engine/frontend/GVeskMenus.h"
#include "engine/frontend/GVeskPointer.h"
#include "engine/frontend/MenuNames.h"
#include "engine/object/CVeskExtraData.h"
#include "engine/object/CoreMessages.h"
#include "engine/object/GPosRot.h"
#include "engine/zel/CZelFixupManager.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GVeskEditMenu, 0x80008000 | CLASS_NO_LAYOUT, PEER_NOT_ACTS_ON_GAME)

namespace {

// The text position code that starts a row's value 210 units in.
const char kValueCode[] = "\a210";
// The four characters of kValueCode: the bell code and three digits.
const int kValueCodeLength = 4;
const float kEditBoxIndent = 240.0f;

} // namespace

GVeskEditMenu::GVeskEditMenu()
{
    if (EditableEvaluation != 0)
        return;
    // -1 means no row is in the edit box.
    EditedRow = -1;
    if (GVeskPointer::GetEditor() != nullptr)
        GVeskPointer::GetEditor()->bMenuOpen = 1;
}

GVeskEditMenu::~GVeskEditMenu()
{
    if (EditableEvaluation == 0 && GVeskPointer::GetEditor() != nullptr)
        GVeskPointer::GetEditor()->bMenuOpen = 0;
}

// A "Cancel" item only hides the page: the pointer acts on the level again from then on, as it
// does once the page is gone.
void GVeskEditMenu::Cancel(GMenuItem* item)
{
    GMenu::Cancel(item);
    if (GVeskPointer::GetEditor() != nullptr)
        GVeskPointer::GetEditor()->bMenuOpen = 0;
}

int GVeskEditMenu::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GVeskBaseMenu::SpecifyEditable(cursor);
    AddEditable(cursor, "pList", "GMenuListBox *", pList);
    AddEditable(cursor, "pEdit", "GMenuEditBox *", pEdit);
    return count + 2;
}

GObject* GVeskEditMenu::Edited() { return GetGobject(hEdited); }

void GVeskEditMenu::RowText(GObject* object, int row, char* out, int room)
{
    if (row == 0) {
        snprintf(out, room, "Player %s%d", kValueCode, object->GetHandle().Player());
        return;
    }
    if (row == 1) {
        CVeskExtraData* extra = CVeskExtraData::Find(object->GetLabel());
        if (extra != nullptr && extra->Label() != nullptr)
            snprintf(out, room, "Label %s%s", kValueCode, extra->Label());
        else
            snprintf(out, room, "Label %s%08lX", kValueCode, static_cast<unsigned long>(object->GetLabel()));
        return;
    }
    ZPtrArray<EditableInfo, 64> fields;
    object->GetEditableInfoList(fields);
    // Row 2 is the first field, so row 5 shows fields[3]; a row past the fields, or a value that
    // cannot be read, shows "error".
    EditableInfo* info = row - 2 < fields.GetSize() ? fields[row - 2] : nullptr;
    char value[64];
    if (info != nullptr && object->GetEditDataValue(value, info) != nullptr)
        snprintf(out, room, "%s %s%s", info->Name, kValueCode, value);
    else
        snprintf(out, room, "error");
}

namespace {

// A player the engine has a handle range for, or -1 for none, which a block without a player
// gives: player 0.
std::string ApplyPlayer(GObject* object, const char* text)
{
    char* end = nullptr;
    // strtol runs only on a text starting with '-' or a digit; otherwise end stays null and the
    // text is refused, as "", "-", "3x" and " 3" all are.
    const long player = *text == '-' || (*text >= '0' && *text <= '9') ? strtol(text, &end, 10) : 0;
    if (end == nullptr || *end != '\0' || player < -1 || player > ZelFormat::kLastPlayer)
        return "a player is -1 (none) or 0 to " + std::to_string(ZelFormat::kLastPlayer) +
               ", the players the engine has handle ranges for";
    // Player -1 is stored as player 0.
    const WORD number = static_cast<WORD>(player < 0 ? 0 : player);
    object->ChangePlayer(number);
    GVeskPointer::SetPlayer(number);
    return std::string();
}

// A name the script language takes as a block's label, and that names nothing else the level
// loads: the save writes the object's block under it, and other blocks find their symbols by it.
std::string ApplyLabel(GObject* object, const char* text)
{
    if (std::strncmp(text, "0x", 2) == 0)
        return "a text starting with 0x is a label's key, not a name";
    if (!ScriptWords::IsLabelCharacters(text))
        return "a label is one word of ASCII letters, digits and _";
    if (const char* word = ScriptWords::ReservedWord(text))
        return std::string(word) + " is a word of the script language";
    const DWORD key = CCRC32::GetCRC(text);
    // A name whose key is already the object's label is accepted and changes nothing, before the
    // checks for other holders of that key.
    if (key == object->GetLabel())
        return std::string();
    if (CZelFixupManager::GetHashEntry(key) != nullptr)
        return std::string(text) + " is the label of a symbol the level loads";
    if (GObject::Find(key) != nullptr)
        return std::string(text) + " is the label of another object of the level";
    object->SetLabel(key);
    // The text is kept for the key only when none is kept yet, so the label row can show the name.
    if (CVeskExtraData::Find(key) == nullptr)
        CVeskExtraData::Create(text);
    return std::string();
}

// The value part of a row's text, after the position code.
std::string RowValue(const char* row)
{
    const char* code = std::strstr(row, kValueCode);
    return code != nullptr ? code + kValueCodeLength : "";
}

// The row's name, before the position code.
std::string RowName(const char* row)
{
    const char* code = std::strstr(row, kValueCode);
    // The length leaves out the space before the code: "Player \a2103" gives the name "Player" and
    // the value "3".
    return code != nullptr ? std::string(row, code - row - 1) : row;
}

} // namespace

void GVeskEditMenu::Apply(GObject* object, int row, const char* text)
{
    char shown[512];
    RowText(object, row, shown, sizeof shown);
    // A row left as it was changes nothing, whatever it shows.
    if (RowValue(shown) == text)
        return;
    std::string why;
    if (row == 0) {
        why = ApplyPlayer(object, text);
    } else if (row == 1) {
        why = ApplyLabel(object, text);
    } else {
        ZPtrArray<EditableInfo, 64> fields;
        object->GetEditableInfoList(fields);
        // Any nonempty reason is a refusal; an empty one is success.
        why =
            row - 2 < fields.GetSize() ? object->SetEditDataValue(text, fields[row - 2]) : "the object has no such row";
    }
    if (!why.empty()) {
        printf("Editor: the row %s of %s keeps %s: \"%s\" is refused, %s\n", RowName(shown).c_str(),
               object->GetClassName(), RowValue(shown).c_str(), text, why.c_str());
        // A refused value sends no update, and the row shows its old value again once the rows are
        // rewritten.
        return;
    }
    CVeskUpdateMessage update;
    update.MessageId = CVeskUpdateMessage::CMessageId;
    update.hRecipient = object->GetHandle();
    update.Priority = CMessage::DefaultPriority;
    // The update goes straight to the object through its filter.
    if (object->OnFilterMessage(&update))
        object->OnReceiveMessage(&update);
}

void GVeskEditMenu::BuildRows(bool rebuild)
{
    GObject* object = Edited();
    if (object == nullptr || pList == nullptr)
        return;
    if (rebuild) {
        pList->ClearList();
        ZPtrArray<EditableInfo, 64> fields;
        object->GetEditableInfoList(fields);
        // Placeholder items give one row for each field plus the player and label rows; the loop
        // below writes their texts.
        for (int i = 0; i < 2 + fields.GetSize(); ++i)
            pList->Add("x", false, nullptr);
    }
    char text[512];
    // Without rebuild only the present rows' texts are written again, which also restores a row
    // whose value was cut out for the edit box.
    for (int row = 0; row < pList->GetSize(); ++row)
        if (GMenuItem* entry = pList->Get(row)) {
            RowText(object, row, text, sizeof text);
            entry->SetText(text);
        }
}

void GVeskEditMenu::DisplayMenu(GMenu* from)
{
    if (pList != nullptr)
        pList->ClearList();
    GVeskPointer* editor = GVeskPointer::GetEditor();
    GPosRot* single = editor != nullptr && editor->GetSelectedCount() == 1 ? editor->GetSelected(0) : nullptr;
    // The page edits exactly one selected object with a handle; anything else goes back to the
    // main menu.
    if (single == nullptr || single->GetHandle().IsNull()) {
        GoBack(VESK_EDIT_PAGE, from, kVeskNothingToEdit);
        return;
    }
    hEdited = single->GetHandle();
    single->Status = 1;
    EditedRow = -1;
    SetTextf("Edit GObject: %s", single->GetClassName());
    BuildRows(true);
    // A false Show has already sent the page back and destroyed it, so pEdit is left alone.
    if (!Show(VESK_EDIT_PAGE, from))
        return;
    if (pEdit != nullptr)
        pEdit->Display(false);
}

void GVeskEditMenu::ApplyPending()
{
    GObject* object = Edited();
    if (EditedRow < 0 || object == nullptr || pEdit == nullptr)
        return;
    // A null text is applied as an empty one.
    Apply(object, EditedRow, pEdit->GetText() != nullptr ? pEdit->GetText() : "");
    // False keeps the row count while giving every row its full text again.
    BuildRows(false);
    pEdit->Display(false);
    EditedRow = -1;
}

void GVeskEditMenu::ItemActivated(GMenuItem* item)
{
    if (item->GetItemId() == VeskCommand::EditDone) {
        // A value still in the edit box is applied before the page closes.
        ApplyPending();
        Cancel(nullptr);
        Destroy();
        return;
    }
    if (item != pList || pList == nullptr || pEdit == nullptr) {
        GMenu::ItemActivated(item);
        return;
    }
    // The value of the row chosen before is applied first, so moving to another row does not lose
    // it.
    ApplyPending();
    EditedRow = pList->GetSelectedIndex();
    GMenuItem* row = pList->Get(EditedRow);
    if (row == nullptr || row->GetText() == nullptr) {
        EditedRow = -1;
        return;
    }
    CVector at = row->GetPos();
    // The box sits kEditBoxIndent units right of the row's position, over where the value was
    // shown.
    at.x += kEditBoxIndent;
    pEdit->SetPos(at);
    pEdit->Display(true);
    // The row keeps its name; the value after the position code goes into the edit box.
    char text[512];
    std::strncpy(text, row->GetText(), sizeof text - 1);
    // strncpy leaves a text that fills the buffer unterminated, so the last byte is set.
    text[sizeof text - 1] = 0;
    char* code = std::strstr(text, kValueCode);
    if (code != nullptr) {
        pEdit->SetText(code + kValueCodeLength);
        *code = 0;
        // The row now shows only its name and the space until BuildRows writes it in full.
        row->SetText(text);
    } else {
        pEdit->SetText("");
    }
}
