// The choice widgets: multi-state buttons step through their states, radio groups keep one
// option chosen, and a text page counts its wrapped lines; the list box's thumb, insertion and
// sorting.
#include "FrontendSupport.h"

#include <deque>
#include <string>

#include "engine/frontend/GMenuButton.h"
#include "engine/frontend/GMenuListBox.h"
#include "engine/frontend/GMenuMultiStateButton.h"
#include "engine/frontend/GMenuRadioGroup.h"
#include "engine/frontend/GMenuTextPage.h"
#include "engine/frontend/GMenuThumbButton.h"
#include "engine/frontend/GVeskMenus.h"
#include "engine/frontend/GVeskPointer.h"
#include "engine/frontend/GmvPointer.h"
#include "engine/frontend/MenuNames.h"
#include "engine/frontend/VeskPages.h"
#include "engine/object/GPosRot.h"

// Classes the editor's object lists offer: one for the layout list in the first colour, one for
// the design list in the third, and one in neither.
class GListGreen : public GObject {
    DECLARE_GOBJECT(GListGreen, GObject)
};
IMPLEMENT_GOBJECT(GListGreen, 0x02018000)
class GListDesign : public GObject {
    DECLARE_GOBJECT(GListDesign, GObject)
};
IMPLEMENT_GOBJECT(GListDesign, 0x02078000)
class GListUnlisted : public GObject {
    DECLARE_GOBJECT(GListUnlisted, GObject)
};
IMPLEMENT_GOBJECT(GListUnlisted, 0x00018000)
// A game's own object page, and an object with a handle that the edit page edits.
class GGameObjectPage : public GVeskGobjectMenu {
    DECLARE_GOBJECT(GGameObjectPage, GVeskGobjectMenu)
};
IMPLEMENT_GOBJECT(GGameObjectPage, 0x80008000)
class GEditedCrate : public GPosRot {
    DECLARE_GOBJECT(GEditedCrate, GPosRot)
};
IMPLEMENT_GOBJECT(GEditedCrate, 0x80008000)

namespace {

class ChoiceTest : public ObjectTest {
protected:
    TestFont font;
};

TEST_F(ChoiceTest, MultiStateButtonStepsThroughItsStates)
{
    FillData data = ItemData(0, 0, 100, 20, MENUITEM_SELECTABLE, nullptr, nullptr);
    GMenuMultiStateButton* button = MakeItem<GMenuMultiStateButton>(data);
    FillData stateData = ItemData(0, 0, 100, 20, 0, nullptr, nullptr);
    for (int i = 0; i < 3; ++i)
        MakeItem<GMenuItem>(stateData, button);
    button->pCurrent = button->Children();
    button->Display(true);
    int seen[4];
    for (int& state : seen) {
        state = button->GetState();
        button->Activate(true);
    }
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(seen[2], 2);
    EXPECT_EQ(seen[3], 0);
    EXPECT_TRUE(button->Children()->Next()->Is(MENUITEM_DISPLAYED)); // state 1 shows now
    EXPECT_FALSE(button->Children()->Is(MENUITEM_DISPLAYED));
    button->SetState(7);
    EXPECT_EQ(button->GetState(), 0);

    GMenuMultiStateButton* toggle = MakeItem<GMenuMultiStateButton>(data);
    EXPECT_EQ(toggle->GetState(), 0);
    toggle->Activate(true);
    EXPECT_EQ(toggle->GetState(), 1);
    toggle->Activate(true);
    EXPECT_EQ(toggle->GetState(), 0);
}

TEST_F(ChoiceTest, RadioGroupKeepsOneOptionChosen)
{
    FillData data = ItemData(0, 0, 100, 60, MENUITEM_SELECTABLE, nullptr, nullptr);
    GMenuRadioGroup* empty = MakeItem<GMenuRadioGroup>(data);
    EXPECT_EQ(empty->GetState(), -1);

    GMenuRadioGroup* group = MakeItem<GMenuRadioGroup>(data);
    FillData optionData = ItemData(0, 0, 100, 20, MENUITEM_SELECTABLE, nullptr, nullptr);
    GMenuItem* options[3];
    for (GMenuItem*& option : options)
        option = MakeItem<GMenuItem>(optionData, group);
    group->SetState(0);
    group->Display(true);
    options[2]->Activate(true); // the option reports to the group, which chooses it
    EXPECT_EQ(group->GetState(), 2);
    EXPECT_TRUE(options[2]->Is(MENUITEM_ACTIVE));
    EXPECT_FALSE(options[2]->Is(MENUITEM_SELECTABLE));
    EXPECT_FALSE(options[0]->Is(MENUITEM_ACTIVE));
    EXPECT_TRUE(options[0]->Is(MENUITEM_SELECTABLE));
    group->SetState(9);
    EXPECT_EQ(group->GetState(), 0);
}

TEST_F(ChoiceTest, TextPageCountsItsWrappedLines)
{
    FillData data = ItemData(0, 0, 40, 1000, 0, "aa bb cc dd", font.Get());
    GMenuTextPage* page = MakeItem<GMenuTextPage>(data);
    EXPECT_EQ(page->LineCount, 2); // "aa bb" and "cc dd" in 40 pixels
    EXPECT_EQ(page->TextHeight, 2.0f * TestFont::kLine);
    EXPECT_EQ(ShownText(page), "\007000aa bb\n\007000cc dd");
}

// Layouts are kept while nothing changes: a text changed in place, a wider box and a new text
// each give a new layout and new glyphs.
TEST_F(ChoiceTest, KeptLayoutsFollowEveryChange)
{
    FillData data = ItemData(0, 0, 40, 1000, 0, nullptr, font.Get());
    GMenuTextPage* page = MakeItem<GMenuTextPage>(data);
    page->SetText("aa bb cc dd");
    page->pText[2] = 'x'; // as an edit box types into its own buffer
    int lines = 0;
    page->ReformatText(&lines);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(ShownText(page), "\007000aaxbb\n\007000cc dd");
    const SpriteDrawRecord* glyphs = nullptr;
    EXPECT_EQ(font.Get()->LaidOut(&page->GetTextRender(), glyphs), 9);
    EXPECT_EQ(glyphs[1].x, 8.0f);
    page->Size.x = 100;
    page->ReformatText(&lines);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(ShownText(page), "\007000aaxbb cc dd");
    page->SetText("ab");
    EXPECT_EQ(font.Get()->LaidOut(&page->GetTextRender(), glyphs), 2);
    // A moved text instance lays its glyphs out where it is now.
    CVector offset(5, 0, 0);
    page->GetTextRender().Attach(page->GetTextRender().GetPos(), nullptr, nullptr, &offset);
    font.Get()->LaidOut(&page->GetTextRender(), glyphs);
    EXPECT_EQ(glyphs[1].x, 13.0f);
}

// Entries named by text in a list box, with what the list shows.
class ListTest : public ChoiceTest {
protected:
    GMenuListBox* MakeList(float height)
    {
        listData = ItemData(0, 100, 200, height, 0, nullptr, nullptr);
        return MakeItem<GMenuListBox>(listData);
    }
    GMenuItem* Entry(GMenuListBox* list, const char* text)
    {
        entryData.push_back(ItemData(0, 0, 200, 20, 0, text, font.Get()));
        return MakeItem<GMenuItem>(entryData.back(), list);
    }
    static std::string Texts(GMenuListBox* list)
    {
        std::string texts;
        for (int i = 0; i < list->GetSize(); ++i)
            texts += std::string(i ? " " : "") + list->Get(i)->GetText();
        return texts;
    }
    FillData listData;
    std::deque<FillData> entryData;
};

TEST_F(ListTest, InsertPlacesEntriesAndReplaceKeepsTheSelection)
{
    GMenuListBox* list = MakeList(200);
    for (const char* text : {"a", "b", "c"})
        list->Add(Entry(list, text));
    ASSERT_EQ(Texts(list), "a b c");
    list->Insert(Entry(list, "x"), 1, false);
    EXPECT_EQ(Texts(list), "a x b c");
    list->Insert(Entry(list, "first"), 0, false);
    list->Insert(Entry(list, "last"), 99, false);
    EXPECT_EQ(Texts(list), "first a x b c last");

    list->SetActive(list->Get("b"));
    list->Insert(Entry(list, "B"), 3, true);
    EXPECT_EQ(Texts(list), "first a x B c last");
    EXPECT_EQ(list->GetSelectedIndex(), 3);
    // Replacing an entry that is not selected leaves the selection where it was.
    list->Insert(Entry(list, "A"), 1, true);
    EXPECT_EQ(Texts(list), "first A x B c last");
    EXPECT_EQ(list->GetSelectedIndex(), 3);
    // Without a default template a plain item is made.
    GMenuItem* plain = list->Insert(nullptr, 2, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(list->Get(2), plain);
    EXPECT_EQ(list->GetSelectedIndex(), 4);
}

TEST_F(ListTest, SortOrdersByTextOrByAChildsText)
{
    GMenuListBox* list = MakeList(200);
    for (const char* text : {"pear", "apple", "fig", "apple"})
        list->Add(Entry(list, text));
    GMenuItem* firstApple = list->Get(1);
    list->Sort(true, 0);
    EXPECT_EQ(Texts(list), "apple apple fig pear");
    EXPECT_EQ(list->Get(0), firstApple); // equal texts keep their order
    list->Sort(false, 0);
    EXPECT_EQ(Texts(list), "pear fig apple apple");
    EXPECT_EQ(list->Get(2), firstApple);

    // By the text of each entry's child with the key; an entry without one sorts as empty.
    const unsigned long key = CCRC32::GetCRC("Size");
    const char* const sizes[] = {"2", "3", nullptr, "1"};
    std::deque<FillData> childData;
    for (int i = 0; i < 4; ++i)
        if (sizes[i]) {
            childData.push_back(ItemData(0, 0, 10, 10, 0, sizes[i], font.Get()));
            childData.back().Word("ItemId", key);
            MakeItem<GMenuItem>(childData.back(), list->Get(i));
        }
    list->Sort(true, key);
    EXPECT_EQ(Texts(list), "apple apple pear fig");
}

TEST_F(ListTest, ThumbFollowsTheScrollAndDragsIt)
{
    GMenuListBox* list = MakeList(70);
    FillData thumbData = ItemData(0, 0, 10, 10, MENUITEM_SELECTABLE, nullptr, nullptr);
    GMenuThumbButton* thumb = MakeItem<GMenuThumbButton>(thumbData, list);
    EXPECT_TRUE(thumb->Is(MENUITEM_KEEPACTIVE)); // stays pressed while dragged off
    // Limits as the list box's constructor sets them between a 10-pixel up and down arrow.
    list->pThumb = thumb;
    thumb->SetStateBits(MENUITEM_PERSISTENT, true);
    thumb->TopLimit = 10;
    thumb->BottomLimit = 50;

    // Every entry showing: nothing to scroll, and no division by a highest index of 0.
    list->Add(Entry(list, "e0"));
    list->Display(true);
    EXPECT_EQ(thumb->HighestIndex, 0);
    EXPECT_EQ(thumb->Step, 0.0f);
    EXPECT_EQ(thumb->IndexAt(30), 0);

    for (const char* text : {"e1", "e2", "e3", "e4", "e5"})
        list->Add(Entry(list, text));
    list->Display(true); // three of six show
    EXPECT_EQ(thumb->HighestIndex, 3);
    EXPECT_FLOAT_EQ(thumb->Step, 40.0f / 3);
    list->Scroll(2);
    EXPECT_FLOAT_EQ(thumb->GetPos().y, 100 + 10 + 2 * 40.0f / 3);

    // Dragging: the pointer's height below the top limit picks the first shown entry.
    FillData pointerData;
    GmvPointer* pointer = MakeItem<GmvPointer>(pointerData);
    thumb->Activate(true);
    const struct {
        float y;
        int first;
    } drags[] = {{100, 0}, {110 + 14, 1}, {110 + 27, 2}, {400, 3}};
    for (const auto& drag : drags) {
        pointer->SetPos(CVector(215, drag.y, 0));
        thumb->Process();
        EXPECT_EQ(list->FirstShown, drag.first) << drag.y;
    }
    EXPECT_TRUE(list->Get(3)->Is(MENUITEM_DISPLAYED));
    EXPECT_FALSE(list->Get(2)->Is(MENUITEM_DISPLAYED));
    // Released, the thumb leaves the list alone.
    thumb->Activate(false);
    pointer->SetPos(CVector(215, 100, 0));
    thumb->Process();
    EXPECT_EQ(list->FirstShown, 3);
}

// The editor's object list: opened from the main menu it lists the classes of the kind the menu
// asks for, sorted and in their editor colours; choosing one makes it the editor's creation
// class and closes the list, which had stopped the pointer's object actions while open.
TEST_F(ListTest, EditorObjectListOffersTheKindsClassesAndChoosesOne)
{
    GVeskPointer* editor = GVeskPointer::Create();
    ASSERT_NE(editor, nullptr);
    GVeskMainMenu* main = static_cast<GVeskMainMenu*>(GObject::Create(GVeskMainMenu::ClassId, HGOBJECT(0), nullptr));
    // Entries the designer sees, by their text, and chooses with the page's Activate key.
    FillData entryData = ItemData(0, 0, 200, 20, 0, nullptr, font.Get());
    EmbeddedRecordForTest entryTemplate = {0, GVeskListEntry::ClassId, 0, entryData.Get(), 0};
    auto open = [&](int kind) {
        main->ObjectListKind = kind;
        GVeskGobjectMenu* menu =
            static_cast<GVeskGobjectMenu*>(GObject::Create(GVeskGobjectMenu::ClassId, HGOBJECT(0), nullptr));
        menu->pList = MakeList(5000); // tall enough to show every class
        menu->pList->pDefaultItemData = reinterpret_cast<CEmbeddedFillData*>(&entryTemplate);
        menu->ActivateTrigger = 1;
        menu->DisplayMenu(main);
        return menu;
    };
    auto find = [](GMenuListBox* list, const char* name) -> GMenuItem* {
        for (int i = 0; i < list->GetSize(); ++i)
            if (std::string(list->Get(i)->GetText()) == name)
                return list->Get(i);
        return nullptr;
    };

    GVeskGobjectMenu* layout = open(GVeskMainMenu::LIST_LAYOUT);
    EXPECT_EQ(editor->bMenuOpen, 1);
    GMenuItem* green = find(layout->pList, "GListGreen");
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green->IdleTextColor.y, 1.0f);
    EXPECT_EQ(green->IdleTextColor.x, 0.5f);
    EXPECT_EQ(find(layout->pList, "GListDesign"), nullptr);
    EXPECT_EQ(find(layout->pList, "GListUnlisted"), nullptr);
    for (int i = 1; i < layout->pList->GetSize(); ++i)
        EXPECT_LE(std::string(layout->pList->Get(i - 1)->GetText()), std::string(layout->pList->Get(i)->GetText()));

    green->Focus(true);
    ASSERT_EQ(layout->pList->GetFocused(), green);
    layout->ItemActivated(layout->pList);
    EXPECT_EQ(editor->CreateClass, GListGreen::ClassId);
    ObjectTest::RunFrame(); // the list goes at the end of the frame
    EXPECT_EQ(editor->bMenuOpen, 0);

    GVeskGobjectMenu* design = open(GVeskMainMenu::LIST_DESIGN);
    GMenuItem* designed = find(design->pList, "GListDesign");
    ASSERT_NE(designed, nullptr);
    EXPECT_EQ(designed->IdleTextColor.z, 1.0f);
    EXPECT_EQ(designed->IdleTextColor.x, 0.5f);
    EXPECT_EQ(find(design->pList, "GListGreen"), nullptr);
}

// How an editor page differs from one whose list's entries the designer sees (by their text) and
// chooses (with the page's Activate key), and whose done item, on the edit page, takes them back.
struct PageShape {
    DWORD page;
    bool list = true;
    DWORD entries = GVeskListEntry::ClassId; // the class of the list's entry template; 0: none
    bool entryFont = true;
    // The template states nothing, and GMenuItem's class defaults give every menu item the font,
    // the selectable state and the entry's size instead.
    bool plainDefaults = false;
    float listY = 100.0f;
    bool activate = true;
    float doneY = 400.0f; // below 0: no done item
    DWORD doneId = VeskCommand::EditDone;
    DWORD donePanel = 0;  // the class of a panel below the page that holds the done item; 0: none
    bool doneLook = true; // its text in the font; without, it draws nothing
    DWORD doneHotKey = 0;
    // The hot key of an item of the page's with the menu command ActivateFocused; -1: no such item.
    long activateFocusedKey = -1;
    bool selected = true;
};

const DWORD kMenuBack = CCRC32::GetCRC("MenuBack");

struct PageCase {
    const char* name;
    DWORD page;
    void (*change)(PageShape&);
    const char* said; // why the page goes back; null where it shows
};

void AsIs(PageShape&) {}

// Class defaults for as long as a test needs them: every later object of the class, and of the
// classes derived from it, takes them.
class ClassDefaults {
public:
    ClassDefaults(DWORD classId, EditableFillData* data) : ClassId(classId), Before(GObject::GetDefaultData(classId))
    {
        if (data != nullptr)
            GObject::RegisterDefaultData(classId, data);
    }
    ~ClassDefaults() { GObject::RegisterDefaultData(ClassId, Before); }

private:
    DWORD ClassId;
    EditableFillData* Before;
};

const PageCase kPageCases[] = {
    {"ObjectPageShows", GVeskGobjectMenu::ClassId, AsIs, nullptr},
    {"AGamesObjectPageShows", GGameObjectPage::ClassId, AsIs, nullptr},
    {"NoList", GVeskGobjectMenu::ClassId, [](PageShape& s) { s.list = false; },
     "it has no list: its pList names no GMenuListBox"},
    // Without a template the list makes plain menu items, which are what the class's defaults make
    // them: as entries of a template that states nothing.
    {"NoEntryTemplate", GVeskGobjectMenu::ClassId, [](PageShape& s) { s.entries = 0; },
     "(a plain GMenuItem as its class's defaults make it, the list having no entry template in its "
     "pDefaultItemData), draws nothing"},
    {"NoEntryTemplateWhereClassDefaultsShowAndChooseTheEntries", GVeskGobjectMenu::ClassId,
     [](PageShape& s) {
         s.entries = 0;
         s.plainDefaults = true;
     },
     nullptr},
    {"AnEmptyMenuItemTemplateWhereClassDefaultsShowAndChooseTheEntries", GVeskGobjectMenu::ClassId,
     [](PageShape& s) {
         s.entries = GMenuItem::ClassId;
         s.plainDefaults = true;
     },
     nullptr},
    {"EditPageWithoutEntryTemplateWhereClassDefaultsShowAndChooseTheRows", GVeskEditMenu::ClassId,
     [](PageShape& s) {
         s.entries = 0;
         s.plainDefaults = true;
     },
     nullptr},
    {"AnEntryTemplateOfNoMenuItem", GVeskGobjectMenu::ClassId, [](PageShape& s) { s.entries = GPosRot::ClassId; },
     "has no entry template: its pDefaultItemData names a block of GPosRot, which makes no menu item"},
    {"EntriesThatDrawNothing", GVeskGobjectMenu::ClassId, [](PageShape& s) { s.entryFont = false; },
     "draws nothing: it has no pResource, and no pFont for a text"},
    {"EntriesOffTheScreen", GVeskGobjectMenu::ClassId, [](PageShape& s) { s.listY = 900.0f; },
     "lies off the screen, at 0,900 (200 by 20), outside the 640 by 480 overlay"},
    {"EntriesThatAreNotSelectable", GVeskGobjectMenu::ClassId, [](PageShape& s) { s.entries = GMenuItem::ClassId; },
     "cannot be chosen: it is not selectable"},
    {"TextTheKeysCannotChoose", GVeskGobjectMenu::ClassId, [](PageShape& s) { s.activate = false; },
     "shows only its text, which the pointer cannot press, and the page has no Activate key to choose it with"},
    {"EditPageShows", GVeskEditMenu::ClassId, AsIs, nullptr},
    {"EditPageWithoutList", GVeskEditMenu::ClassId, [](PageShape& s) { s.list = false; }, "it has no list"},
    {"EditPageWithoutDone", GVeskEditMenu::ClassId, [](PageShape& s) { s.doneY = -1.0f; },
     "it has no way back: none of its items has the item id VeskEdit_Done"},
    {"EditPageWithItsDoneOffTheScreen", GVeskEditMenu::ClassId, [](PageShape& s) { s.doneY = 900.0f; },
     "it has no way back: its VeskEdit_Done item \"Done\" lies off the screen"},
    {"EditPageWithNothingSelected", GVeskEditMenu::ClassId, [](PageShape& s) { s.selected = false; },
     "it has nothing to edit"},
    // The menu commands that take back from a page, and a done item a menu panel passes on.
    {"EditPageWithACancelItem", GVeskEditMenu::ClassId, [](PageShape& s) { s.doneId = MenuCommand::Cancel; }, nullptr},
    {"EditPageWithACancelKillMeItem", GVeskEditMenu::ClassId,
     [](PageShape& s) { s.doneId = MenuCommand::CancelKillMe; }, nullptr},
    {"EditPageWithItsDoneInAMenuPanel", GVeskEditMenu::ClassId, [](PageShape& s) { s.donePanel = GMenu::ClassId; },
     nullptr},
    {"EditPageWithItsDoneInAPlainPanel", GVeskEditMenu::ClassId, [](PageShape& s) { s.donePanel = GMenuItem::ClassId; },
     "it has no way back: its VeskEdit_Done item \"Done\" lies in \"Panel\", a GMenuItem, which does not pass its "
     "choice on to the page"},
    {"EditPageWithACancelInAMenuPanel", GVeskEditMenu::ClassId,
     [](PageShape& s) {
         s.doneId = MenuCommand::Cancel;
         s.donePanel = GMenu::ClassId;
     },
     "it has no way back: none of its items has the item id VeskEdit_Done, Cancel or CancelKillMe"},
    // A hot key chooses its item unseen; an ActivateFocused item's chooses the focused item, as the
    // page's Activate key does.
    {"EditPageWithADoneThatDrawsNothing", GVeskEditMenu::ClassId, [](PageShape& s) { s.doneLook = false; },
     "it has no way back: its VeskEdit_Done item"},
    {"EditPageWithADoneChosenByItsHotKey", GVeskEditMenu::ClassId,
     [](PageShape& s) {
         s.doneLook = false;
         s.doneHotKey = kMenuBack;
     },
     nullptr},
    {"EditPageWithAHotKeyDoneInAPlainPanel", GVeskEditMenu::ClassId,
     [](PageShape& s) {
         s.doneLook = false;
         s.doneHotKey = kMenuBack;
         s.donePanel = GMenuItem::ClassId;
     },
     "lies in \"Panel\", a GMenuItem, which does not pass its choice on to the page"},
    {"EditPageWhoseKeysAreAnActivateFocusedItemsHotKey", GVeskEditMenu::ClassId,
     [](PageShape& s) {
         s.activate = false;
         s.activateFocusedKey = long(CCRC32::GetCRC("MenuChoose"));
     },
     nullptr},
    {"ObjectPageWhoseKeysAreAnActivateFocusedItemsHotKey", GVeskGobjectMenu::ClassId,
     [](PageShape& s) {
         s.activate = false;
         s.activateFocusedKey = long(CCRC32::GetCRC("MenuChoose"));
     },
     nullptr},
    {"AnActivateFocusedItemWithoutAHotKey", GVeskGobjectMenu::ClassId,
     [](PageShape& s) {
         s.activate = false;
         s.activateFocusedKey = 0;
     },
     "shows only its text, which the pointer cannot press, and the page has no Activate key to choose it with"},
};

void PrintTo(const PageCase& shape, std::ostream* out) { *out << shape.name; }

class VeskPageShape : public ChoiceTest, public ::testing::WithParamInterface<PageCase> {};

// Opened from the main page, an editor page shows only when the designer can both see and choose
// something on it and go back from it; else it says why and the main page shows again at once.
TEST_P(VeskPageShape, ShowsWhatCanBeSeenAndChosenOrSaysWhyAndGoesBack)
{
    PageShape shape{GetParam().page};
    GetParam().change(shape);
    GVeskPointer* editor = GVeskPointer::Create();
    ASSERT_NE(editor, nullptr);
    if (shape.selected)
        editor->Select(GObject::Create(GEditedCrate::ClassId, HGOBJECT(0), nullptr)->GetHandle());
    GVeskMainMenu* main = static_cast<GVeskMainMenu*>(GObject::Create(GVeskMainMenu::ClassId, HGOBJECT(0), nullptr));
    main->ObjectListKind = GVeskMainMenu::LIST_LAYOUT;
    GVeskBaseMenu* page = static_cast<GVeskBaseMenu*>(GObject::Create(shape.page, HGOBJECT(0), nullptr));
    const VeskPage& row = GetVeskPage(shape.page == GVeskEditMenu::ClassId ? VESK_EDIT_PAGE : VESK_OBJECT_PAGE);
    page->ActivateTrigger = shape.activate ? 1 : 0;
    FillData plainData = ItemData(0, 0, 200, 20, MENUITEM_SELECTABLE, nullptr, font.Get());
    const ClassDefaults plain(GMenuItem::ClassId, shape.plainDefaults ? plainData.Get() : nullptr);
    FillData entryData =
        shape.plainDefaults ? FillData() : ItemData(0, 0, 200, 20, 0, nullptr, shape.entryFont ? font.Get() : nullptr);
    EmbeddedRecordForTest entryTemplate = {0, shape.entries, CCRC32::GetCRC("Entry"), entryData.Get(), 0};
    FillData listData = ItemData(0, shape.listY, 200, 200, 0, nullptr, nullptr);
    GMenuListBox* list = shape.list ? MakeItem<GMenuListBox>(listData, page) : nullptr;
    if (list != nullptr && shape.entries != 0)
        list->pDefaultItemData = reinterpret_cast<CEmbeddedFillData*>(&entryTemplate);
    (shape.page == GVeskEditMenu::ClassId ? static_cast<GVeskEditMenu*>(page)->pList
                                          : static_cast<GVeskGobjectMenu*>(page)->pList) = list;
    FillData doneData = shape.doneLook ? ItemData(0, shape.doneY, 100, 20, 0, "Done", font.Get())
                                       : ItemData(0, shape.doneY, 100, 20, 0, nullptr, nullptr);
    doneData.Word("ItemId", shape.doneId).Word("HotKey", shape.doneHotKey);
    FillData panelData = ItemData(0, 0, 640, 480, 0, "Panel", nullptr);
    GMenuItem* done = nullptr;
    if (shape.doneY >= 0.0f)
        done = MakeItem<GMenuButton>(doneData,
                                     shape.donePanel != 0 ? page->Create(shape.donePanel, panelData.Get()) : page);
    FillData activateFocusedData = ItemData(0, 0, 0, 0, 0, nullptr, nullptr);
    activateFocusedData.Word("ItemId", MenuCommand::ActivateFocused).Word("HotKey", DWORD(shape.activateFocusedKey));
    GMenuItem* activateFocused =
        shape.activateFocusedKey >= 0 ? MakeItem<GMenuItem>(activateFocusedData, page) : nullptr;

    const std::string console = CaptureStdout([&] { page->DisplayMenu(main); });
    const char* said = GetParam().said;
    EXPECT_EQ(main->Is(MENUITEM_DISPLAYED), said != nullptr);
    EXPECT_EQ(editor->bMenuOpen, said != nullptr ? 0 : 1);
    if (said == nullptr) {
        EXPECT_TRUE(page->Is(MENUITEM_DISPLAYED));
        EXPECT_EQ(console, "");
        // The way back the page was shown for takes the designer back, and the pointer acts on the
        // level again: the done item's hot key, the ActivateFocused item's on the focused done
        // item, or a press.
        if (done != nullptr && shape.page == GVeskEditMenu::ClassId) {
            if (shape.doneHotKey != 0) {
                done->HotKeyActivate(nullptr);
            } else if (activateFocused != nullptr) {
                done->Focus(true);
                activateFocused->HotKeyActivate(nullptr);
            } else {
                done->Activate(true);
            }
            EXPECT_TRUE(main->Is(MENUITEM_DISPLAYED));
            ObjectTest::RunFrame();
            EXPECT_EQ(editor->bMenuOpen, 0);
        }
        return;
    }
    // The page is named by its text, which packed data names by its label.
    EXPECT_EQ(console.rfind("Editor: the " + std::string(row.Name) + " ", 0), 0u) << console;
    const size_t why = console.find(" shows nothing to choose, ");
    EXPECT_NE(console.find(said, why), std::string::npos) << console;
    EXPECT_NE(console.find("; back to the main menu\n"), std::string::npos) << console;
    for (GObject* top = GObject::GetRoot()->pChild; top != nullptr; top = top->pNext)
        EXPECT_FALSE(top->IsDerivedFromClassId(shape.page)) << "the page is still there";
}

INSTANTIATE_TEST_SUITE_P(Pages, VeskPageShape, ::testing::ValuesIn(kPageCases),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return info.param.name; });

// The main page's edit item is disabled while no single object is selected: a press of the pointer
// on it says why, as the edit page would, and starts a drag over the level as a press there does.
TEST_F(ChoiceTest, APressOnTheDisabledEditItemSaysWhy)
{
    GVeskPointer* editor = GVeskPointer::Create();
    ASSERT_NE(editor, nullptr);
    GVeskMainMenu* main = static_cast<GVeskMainMenu*>(GObject::Create(GVeskMainMenu::ClassId, HGOBJECT(0), nullptr));
    FillData editData = ItemData(100, 100, 200, 36, MENUITEM_SELECTABLE, "Edit", font.Get());
    main->pEditObject = MakeItem<GMenuButton>(editData, main);
    main->DisplayMenu(nullptr);
    main->Process();
    ASSERT_FALSE(main->pEditObject->Is(MENUITEM_ENABLED));
    editor->SetPos(CVector(150, 110, 0));
    EXPECT_EQ(CaptureStdout([&] { editor->Input_SelectStart(nullptr); }),
              std::string("Editor: the edit page \"VeskEditMenu\" shows nothing to choose, ") + kVeskNothingToEdit +
                  "\n");
    // The designer is on the main page already; the press begins a drag there as anywhere else.
    EXPECT_TRUE(editor->SelectorRenderIsLinked());
    editor->Input_SelectEnd(nullptr);
    EXPECT_FALSE(editor->SelectorRenderIsLinked());
    editor->SetPos(CVector(500, 400, 0));
    EXPECT_EQ(CaptureStdout([&] { editor->Input_SelectStart(nullptr); }), "");
    EXPECT_TRUE(editor->SelectorRenderIsLinked());
}

// What a page must offer is declared for every editor page class the main page opens (a class a
// game derives from one shows through its row); a page class added without its row would show
// whatever it has, or nothing, with the main page hidden.
TEST(VeskPages, EveryPageTheMainPageOpensHasARow)
{
    int pages = 0;
    for (int i = 0; const ClassTypeEntry* entry = GObject::GetClassEntryAt(i); ++i) {
        bool editorPage = false, mainPage = false, inTable = false;
        for (const ClassTypeEntry* up = entry; up != nullptr; up = up->pParent) {
            editorPage |= up->ClassId == GVeskBaseMenu::ClassId;
            mainPage |= up->ClassId == GVeskMainMenu::ClassId;
            for (int kind = 0; kind < VESK_PAGE_COUNT; ++kind)
                inTable |= up->ClassId == *GetVeskPage(VeskPageKind(kind)).ClassId;
        }
        if (!editorPage || mainPage || entry->ClassId == GVeskBaseMenu::ClassId)
            continue;
        ++pages;
        EXPECT_TRUE(inTable) << entry->Name << " has no row of what it must offer";
    }
    EXPECT_EQ(pages, 3); // the object page, the edit page and the game's object page of these tests
}

} // namespace
