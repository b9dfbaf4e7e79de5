#pragma once
// The pages the editor opens from its main page, and what each must offer once it shows. The
// main page hides while one of them is open, its "Save layout" with it: a page that offers the
// designer nothing to see and choose, or no way back, would leave the edits made before with no
// way to be saved. Every page class the editor opens has a row here, and shows through it.
#include <windows.h>

class GMenuListBox;
class GVeskBaseMenu;

struct VeskPage {
    const char* Template;  // the label of the page's template, by which the main page opens it
    const char* Name;      // what the console calls the page
    const DWORD* ClassId;  // the class the template must make, or one derived from it
    const char* ClassName; // for the console
    // The list whose entries the designer chooses from.
    GMenuListBox* (*List)(GVeskBaseMenu* page);
    // The item id of the item that takes the designer back; 0 where choosing an entry does.
    unsigned long DoneId;
    const char* DoneName;
};

enum VeskPageKind { VESK_OBJECT_PAGE, VESK_EDIT_PAGE, VESK_PAGE_COUNT };

const VeskPage& GetVeskPage(VeskPageKind kind);
// Why the edit page has nothing to show while no single object with a handle is selected.
extern const char kVeskNothingToEdit[];
// The class of the page the row's template would make, where the level loads the template and
// that class is not the row's nor derived from it; else null.
const char* MisfitClassOfVeskPage(const VeskPage& row);
// Why the page, shown, leaves the designer nothing they can both see and choose, or no way back;
// null when it does not.
const char* WhyVeskPageIsADeadEnd(const VeskPage& row, GVeskBaseMenu* page);
