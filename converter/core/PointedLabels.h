#pragma once
// Labels that parameter blocks point at. A pointer to a label its own script does not define is
// resolved when the level loads, against the labels that files loaded before it export and the
// resources the engine publishes by name; any other label leaves the pointer null without a
// word. Which labels the other scripts of the run and the files they load export is known only
// once all are written, so the labels are noted as they are read and checked at the end of the
// run.
#include <functional>
#include <string>

namespace PointedLabels {

// A field of the script being converted points at the label; `field` names it for the warning,
// `place` is "script(line)".
void Note(const std::string& label, const std::string& field, const std::string& place);

// From the writer, for the script being written: a label its file exports, and a label its own
// file points at without defining it.
void NoteExported(const char* label);
void NoteUnresolved(const char* label);

// A script loads the packed file at run time (LoadZel): what that file exports counts too.
void NoteLoadedFile(const std::string& path);

// The script is written: its noted labels that it defines itself need no further look.
void EndScript();

// Warns about every noted label that no script of the run and no file they load exports and
// `published` does not know; the list is empty afterwards.
void WarnAboutUnknown(const std::function<bool(const std::string&)>& published);

} // namespace PointedLabels
