#pragma once
// How the run's files take their names. Some checks of a script can only be made once every file
// of the run is written (a label of the master file is judged by the record it names there), and
// the run's files must fit together: a run that does not end well leaves the whole previous set
// of files, so that the game never meets a new file beside an old one that no longer fits it.
// - Until a script leaves a check to the end of the run, each file takes its name as soon as it
//   is written. The file it replaces keeps a second name, hidden beside it (".NAME.zel.kept"):
//   keeping it costs neither a copy (but on a file system that gives a file no second name) nor
//   an open file, and giving it back is one rename.
// - From that script on, every file the run writes waits, the master file included: it stays
//   under its temporary name ("NAME.zel.temp"), written and synced, and the output's name keeps
//   the file it had. What the run reads of a file it wrote (its checks, a script's load of it, a
//   script's Binary or String of it) it reads at the temporary file, whatever name it is looked
//   up by.
// A run that ends well removes the backups. A fatal error anywhere in the run, SIGINT and SIGTERM
// remove the files that wait and give every name the run gave a file what it had before (the
// very file, with its bytes, mode and times), or remove the file where the name had none; a name
// that cannot be given back is said on the error stream to hold the run's new file. A run that is
// killed outright leaves its own files: the next run in the folder removes the temporary files
// and gives the backups their names back before it starts, unless a mark says the killed run's
// files had all taken their names (it was removing its backups): then its set is kept and the
// backups go. Every thread of the run may put files
// in place or hold them.
#include <string>

namespace PendingOutputs {

// A run begins in `folder`, the folder of its scripts: what a run killed before it could clean up
// left there is undone, whether or not its scripts are still there (only plain files and links:
// never a folder, never what a link points at); from here on the files a run's outputs replace
// are kept until PutInPlace, and SIGINT and SIGTERM give them back. Called on the thread the run
// starts on, before it starts any other.
void StartRun(const std::string& folder);

// Whether the output being finished waits for the end of the run: its own checks do
// (`checksWait`), or those of a file finished before it in the run do. Asked in the order the
// files are finished, on the thread that finishes them.
bool Waits(bool checksWait);

// The output's file, written at `temporary` (as the file system names it), takes the output's
// name now: synced, renamed over the previous file (kept) and the folder synced, so that a kill or
// a power loss leaves the old file or the new one, never an empty one. Empty when done, else the
// fatal message; a previous file that cannot be kept is not replaced.
std::string Replace(const std::string& output, const std::string& temporary);

// The output's file, written at `temporary` (as the file system names it), waits for the run's
// checks: synced to the disk and held. Empty when held, else the fatal message.
std::string Hold(const std::string& output, const std::string& temporary);

// The file to read for the file at `path` (as the file system names it): the temporary file of
// the pending output the path names, in any spelling that reaches it, else the path itself.
std::string OnDisk(const std::string& path);

// Every check of the run has passed, and the run ends: each held file takes its output's name,
// in the order the files were written, then each folder they are in is synced once and the
// backups go. A rename that fails ends the run.
void PutInPlace();

} // namespace PendingOutputs
