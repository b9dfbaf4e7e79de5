#pragma once
// The editor's layout save into a script that exists: each object keeps the block it was
// converted from, and of that block only the statements of the fields the editor changed
// (compared with what the block gave) change, in place; a field that now differs from the block
// gets a statement of its own. Objects without a block follow at the end, blocks whose objects
// are gone are dropped, and the rest of the script stays as it was written. A block is known by
// the line the converter read it at and the print of its text there: where the script has
// changed since, its object's edits are not written, and the save says so. After each save the
// run knows the blocks where it left them (LayoutBlockStates.h), for the level's next save: a
// block it wrote for an object is that object's from then on, a block it removed is looked for no
// more, and a block it edited gives its object as saved.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/object/LayoutBlockStates.h"

class CVeskExtraData;
class GObject;

// Equal but for letter case and the first character (the drive letter, P: or L:).
bool SameLayoutFile(const char* a, const char* b);

// A script saved, where the blocks the conversion made objects of stand in it, and the edits it
// could not take.
struct LayoutScriptSave {
    // A block in the saved text: the line it begins at and what its text prints; WrittenWhole for
    // one the save wrote for its object, anew.
    struct Place {
        CVeskExtraData* Record;
        LayoutBlockState State;
    };
    // An object whose block, as saved, gives it as it is.
    struct SavedObject {
        CVeskExtraData* Record;
        GObject* Object;
    };
    // An edit the script does not take: "the edit of Crate", and why; mostly because the
    // object's block is no longer in the script as it was converted (ScriptChanged). A member
    // whose value the text cannot name ("pResource of GDemoCursor Square_…") is left out of a
    // block that is written all the same (MemberLeftOut).
    struct Unwritten {
        std::string What;
        std::string Why;
        bool ScriptChanged;
        bool MemberLeftOut = false;
    };

    std::string Text;
    // The script's blocks as the save found them; none for a script the save makes anew.
    std::optional<LayoutBlockStates> Blocks;
    std::vector<Place> Places;
    std::vector<CVeskExtraData*> Removed; // the records of the blocks the save removed
    std::vector<SavedObject> Saved;
    std::vector<Unwritten> Refused;

    // Once the text is written, the run learns where the blocks stand in it and what they print,
    // or that they are gone, and what the blocks now give their objects: the next save of the run
    // finds them there and compares with that.
    void Written();
};

// The script `old` after saving `objects` (top-level objects) into it; `collected` is the
// script's name as its blocks' records give it (LayoutScriptFile.h).
LayoutScriptSave SaveIntoLayoutScript(const std::string& old, const char* collected,
                                      const std::vector<GObject*>& objects);

// What a save into a script that cannot be found (`why` says why) would have written into it:
// nothing is; each edit, removal and new object the script would take is refused, for that
// reason.
LayoutScriptSave RefuseLayoutScript(const char* collected, const std::vector<GObject*>& objects,
                                    const std::string& why);

// Whether the object differs (its player, its fields or its children's) from what the block of
// its record made.
bool EditedSinceMade(GObject* object, const CVeskExtraData& record);

// What the block of a creation record gave its object, kept once the object is made (its own
// set-up done, as a save compares it), for as long as the record is loaded.
void KeepLayoutObjectAsMade(const void* record, GObject* object);
void ForgetLayoutObject(const void* record);
