#pragma once
// Labels that parameter blocks point at. The game runs from one data folder, the folder the
// converter writes into: the engine loads its "master.zel" before the first level and keeps it,
// then one level at a time, unloading the previous one; each file loads the files it names
// (LoadZel) from that folder. A pointer to a label its own file does not define, and a handle to
// a label its own file does not export, find the label only among the exports of the master
// file, of the files the script loads (and those load) and the resources the engine publishes
// by name; any other label leaves the field null without a word. The master file and the loaded
// files may be written by any script of the run or left by an earlier one, so the labels are
// noted as they are read and checked at the end of the run against the files on disk.
#include <cstdint>
#include <functional>
#include <string>

namespace PointedLabels {

// How a field reaches its label: a pointer is bound when its file loads, to the label's address
// in its own file or, failing that, to a loaded file's export; a handle is bound to the process's
// entry for the label, which only exports and published resources make.
enum class Reach { Pointer, Handle };

// A field of the script being converted points at the label; `field` names it for the warning,
// `place` is "script(line)".
void Note(const std::string& label, Reach reach, const std::string& field, const std::string& place);

// From the writer, for the script being written: a label its file defines (exported or kept to
// itself), and a label its own file points at without defining it. The key is the label's name
// key, which the writer holds already.
void NoteDefined(const char* label, uint32_t key, bool exported);
void NoteUnresolved(const char* label, uint32_t key);

// The script loads the packed file at run time (LoadZel): what that file exports counts for it.
void NoteLoadedFile(const std::string& path);

// The script is written: its noted labels that its own file binds need no further look.
void EndScript();

// Warns about every noted label that neither the master file of `dataFolder` nor a file its
// script loads exports and `published` does not know; the notes are empty afterwards.
void WarnAboutUnknown(const std::string& dataFolder, const std::function<bool(const std::string&)>& published);

} // namespace PointedLabels
