#pragma once
// Labels that parameter blocks and events point at. The game runs from one data folder, the
// folder the converter writes into: the engine loads its "master.zel" before the first level and
// keeps it, then one level at a time, unloading the previous one; each file loads the files it
// names (LoadZel) from that folder once its own pointers and handles are bound. A pointer to a
// label its own file does not define, and a handle to a label its own file does not export, find
// the label only among the exports of the master file (and the files it loads) and the resources
// the engine publishes by name; any other label leaves the field null without a word, also one
// that only a file the script loads exports. An id is a label's key, which
// the engine looks up when it acts on it (a sound to play, an object to find): its label must be
// defined somewhere in the game, by a script of the run, the master file, a file the script
// loads or the engine. The master file and the loaded
// files may be written by any script of the run or left by an earlier one, so the labels are
// noted as they are read and checked at the end of the run against the files on disk.
#include <cstdint>
#include <functional>
#include <string>

namespace PointedLabels {

// How a field reaches its label: a pointer is bound when its file loads, to the label's address
// in its own file or, failing that, to a loaded file's export; a handle is bound to the process's
// entry for the label, which only exports, published resources and imports make (a pointer of
// the handle's own file to a label it does not define makes it before the handle is bound, and
// the entry takes the label's record once a file exports it); an id is only the key.
enum class Reach { Pointer, Handle, Id };

// A field of the script being converted points at the label; `field` names it for the warning,
// `place` is "script(line)". `pointee` is the record type a pointer member points at, as its
// class declares it ("CRendResource"), or the record type an id member names (a sound's), empty
// where unknown.
void Note(const std::string& label, Reach reach, const std::string& field, const std::string& place,
          const std::string& pointee = std::string());
// A create message's pointer to the parameter block playback makes its object from: null, it
// stops the game at the event; a record of another kind, playback makes nothing.
void NoteCreation(const std::string& label, const std::string& field, const std::string& place);
// Such a pointer that names no block (`value`: NULL, or a pointer left out): warned at once.
void WarnNothingToCreate(const std::string& field, const char* value, const std::string& place);
// An embedded field's label that the script gives nothing: the engine makes the child from the
// EmbeddedParams block a file loaded before exports. Judged once every file of the run is
// written: a label of another kind of record, or one that a file exports too late or holds
// without exporting it, stops the run at `place` with the message a label of the script's own
// would draw; a label no file exports or holds (a block of a master file not converted yet)
// warns.
void NoteEmbedded(const std::string& label, const std::string& field, const std::string& place);

// From the writer, for the script being written: a label its file defines (exported or kept to
// itself), and a label its own file points at without defining it. The key is the label's name
// key, which the writer holds already. `recordType` is the type of the record the label starts,
// null where the file lists none; the writer looks it up only where WantsRecordType says so.
void NoteDefined(const char* label, uint32_t key, bool exported, const char* recordType = nullptr);
void NoteUnresolved(const char* label, uint32_t key);
// True when a pointer field of the script names the label of this key and its member's type is
// known: the record the label starts must be of that type, or the engine refuses the level (or
// follows the pointer into a record of another kind).
bool WantsRecordType(uint32_t key);

// A name the file gives the engine by its key alone, without a label (an input trigger's): an id
// of any script of the run finds it.
void NoteKeyedName(uint32_t key);

// The script loads the packed file at run time (LoadZel), at `place` ("script(line)"): what that
// file exports counts for it, and the file must be in the data folder when the run ends.
void NoteLoadedFile(const std::string& path, const std::string& place);

// The packed file the script is written to: a file it loads must not load this one back.
void NoteOutputFile(const std::string& path);

// True when a check of the script being written to `output` waits for the end of the run (a
// label of another file for a member that declares its kind, an embedded field's block of another
// file): its file waits too, under its temporary name, until every check has passed
// (PendingOutputs). Known once the writer has noted the file's labels.
bool LeavesChecksToTheEnd(const std::string& output);

// The script is written: its noted labels that its own file binds need no further look.
void EndScript();

// Stops, as for a label of the script's own, at the first noted pointer whose member declares a
// kind of record and whose label the master file of `dataFolder` (or a file it loads) exports
// for a record of another kind, and at the first embedded field whose label no file loaded
// before the script's exports while a file exports or holds it, or that is exported for another
// record than an EmbeddedParams block; an embedded field's label that no file exports or holds
// warns. The
// files of the run are read where they are, a file still waiting for these checks at its
// temporary name (PendingOutputs). Warns about every noted pointer and handle whose label the
// master file (and the files it loads) does not export and `published` does not know, saying
// apart a label that only a file the script loads exports and one a loaded file holds without
// exporting it; about a create message's label that names a record of another kind than a
// parameter block; about every id whose label neither a script of the run defines nor the master
// file or a file the script loads exports or finds a record by; about every loaded file that the
// data folder does not hold or that is no packed data file (a script named in place of its file);
// about every load through which a script's file loads itself again, directly or through the
// files it loads; and about the load where files loading each other pass the depth the engine
// loads, and where the copies a file loaded first loads pass the number it loads. The notes are
// empty afterwards. The files' records are read through the type database, which must hold the
// built-in types.
void WarnAboutUnknown(const std::string& dataFolder, const std::function<bool(const std::string&, Reach)>& published);

} // namespace PointedLabels
