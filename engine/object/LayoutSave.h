#pragma once
// The editor's layout save into a script that exists: each object keeps the block it was
// converted from, and of that block only the statements of the fields the editor changed
// (compared with what the block gave) change, in place; a field that now differs from the block
// gets a statement of its own. Objects without a block follow at the end, blocks whose objects
// are gone are dropped, and the rest of the script stays as it was written.
#include <string>
#include <vector>

class GObject;

// Equal but for letter case and the first character (the drive letter, P: or L:).
bool SameLayoutFile(const char* a, const char* b);

// The script `old` after saving `objects` (top-level objects) into it; `collected` is the
// layout file name the conversion gave the script's blocks.
std::string SaveIntoLayoutScript(const std::string& old, const char* collected, const std::vector<GObject*>& objects);

// What the block of a creation record gave its object, kept once the object is made (its own
// set-up done, as a save compares it), for as long as the record is loaded.
void KeepLayoutObjectAsMade(const void* record, GObject* object);
void ForgetLayoutObject(const void* record);
