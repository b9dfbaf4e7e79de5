#pragma once
// The scripts the run's layout saves wrote. A level loads its blocks' records as the conversion
// wrote them, so a level loaded after a save of one of its scripts (restarted, or loaded again)
// shows that script as converted, not as saved, unless the script was converted again since the
// save: its records then note the blocks where the save left them. Such a level neither shows the
// designer what was saved nor tells a save which of its objects' blocks the earlier save moved,
// removed or wrote; this is the one place that decides it, for "Restart level" and for the save.
#include <windows.h>

#include <string>
#include <vector>

class LayoutSavedScripts {
public:
    // A block of a script as a conversion of it notes the block in its record: where it begins
    // and the print of its text (which holds its label, where it has one: the label of a block
    // without one is the converter's own).
    struct Block {
        WORD Line;
        DWORD Print;

        bool operator<(const Block& other) const;
        bool operator==(const Block& other) const;
    };

    // The level's objects go: the level loaded next is another load, of the same file or not.
    static void LevelGone();
    // A save of the loaded level wrote `text` to the file `written` (the system's name of it) for
    // the script `collected`, leaving there the blocks a conversion of that text would note.
    static void Note(const char* collected, const std::string& written, const std::string& text,
                     std::vector<Block> blocks);
    // The file a save of the run wrote for the script, where the loaded level does not show that
    // save: its records of the script are not the blocks the save left, and the file is still as
    // the save wrote it. Null where the level shows the script as saved, or no save wrote it.
    static const std::string* NotShownAsSaved(const char* collected);
    // The same, for a save of another load than this level's: a save from this level must not write
    // the script.
    static const std::string* SavedFromAnotherLoad(const char* collected);
    // The files of the loaded level's scripts whose saves it does not show, joined by ", ";
    // empty where there are none.
    static std::string LevelScriptsNotShownAsSaved();
};
