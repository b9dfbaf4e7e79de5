#pragma once
// The editor's layout save into a script that exists: each object keeps the block it was
// converted from, and of that block only the statements of the fields the editor changed
// (compared with what the block gave) change, in place; a field that now differs from the block
// gets a statement of its own. Objects without a block follow at the end, blocks whose objects
// are gone are dropped, and the rest of the script stays as it was written.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

class CVeskExtraData;
class GObject;

// Equal but for letter case and the first character (the drive letter, P: or L:).
bool SameLayoutFile(const char* a, const char* b);

// A script saved, and where the blocks the conversion made objects of stand in it.
struct LayoutScriptSave {
    std::string Text;
    std::vector<std::pair<CVeskExtraData*, WORD>> Lines;

    // Once the text is written, the records learn the lines of their blocks in it: the next save
    // of the run finds them there.
    void Written() const;
};

// The script `old` after saving `objects` (top-level objects) into it; `collected` is the
// layout file name the conversion gave the script's blocks.
LayoutScriptSave SaveIntoLayoutScript(const std::string& old, const char* collected,
                                      const std::vector<GObject*>& objects);

// What the block of a creation record gave its object, kept once the object is made (its own
// set-up done, as a save compares it), for as long as the record is loaded.
void KeepLayoutObjectAsMade(const void* record, GObject* object);
void ForgetLayoutObject(const void* record);
