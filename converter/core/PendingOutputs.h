#pragma once
// How the run's files take their names. Some checks of a script can only be made once every file
// of the run is written (a label of the master file is judged by the record it names there), and
// the run's files must fit together: a run those checks refuse leaves the whole previous set of
// files, so that the game never meets a new file beside an old one that no longer fits it.
// - Until a script leaves a check to the end of the run, each file takes its name as soon as it
//   is written, and the file it replaces is kept open (nothing is left on the disk).
// - From that script on, every file the run writes waits, the master file included: it stays
//   under its temporary name ("NAME.zel.temp"), written and synced, and the output's name keeps
//   the file it had. The checks read a pending output at its temporary file, whatever name they
//   look it up by.
// A fatal error in a run that has files waiting removes them and gives the files put in place
// before them their previous bytes, mode and times back (or removes them where there was none);
// a build tool still takes the outputs for out of date. A run that a fatal error ends before any
// file waits keeps the files it put in place. A run that is killed leaves its temporary files,
// which the next run removes. Every thread of the run may put files in place or hold them.
#include <string>

namespace PendingOutputs {

// A run begins in `folder`, the folder of its scripts: the temporary files ("*.zel.temp") that a
// run killed before it could clean up left there go, whether or not their scripts are still
// there (only plain files and links: never a folder, never what a link points at); from here on
// the files a run's outputs replace are kept until PutInPlace.
void StartRun(const std::string& folder);

// Whether the output being finished waits for the end of the run: its own checks do
// (`checksWait`), or those of a file finished before it in the run do. Asked in the order the
// files are finished, on the thread that finishes them.
bool Waits(bool checksWait);

// The output's file, written at `temporary` (as the file system names it), takes the output's
// name now: synced, renamed over the previous file and the folder synced, so that a kill or a
// power loss leaves the old file or the new one, never an empty one. Empty when done, else the
// fatal message.
std::string Replace(const std::string& output, const std::string& temporary);

// The output's file, written at `temporary` (as the file system names it), waits for the run's
// checks: synced to the disk and held. Empty when held, else the fatal message.
std::string Hold(const std::string& output, const std::string& temporary);

// The file to read for the file at `path` (as the file system names it): the temporary file of
// the pending output the path names, in any spelling that reaches it, else the path itself.
std::string OnDisk(const std::string& path);

// Every check of the run has passed, and the run ends: each held file takes its output's name,
// in the order the files were written, and then each folder they are in is synced once. A rename
// that fails ends the run.
void PutInPlace();

} // namespace PendingOutputs
