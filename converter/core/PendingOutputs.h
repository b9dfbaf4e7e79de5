#pragma once
// The run's files that wait for its last checks. Some checks of a script can only be made once
// every file of the run is written (a label of the master file is judged by the record it names
// there). Until every check of the run has passed, such a script's file stays under its temporary
// name ("NAME.zel.temp"), written and synced, and the output's name keeps the file it had: a run
// that a fatal error ends (or that is killed) leaves that file untouched, and a build tool still
// takes the output for out of date. The checks read a pending output at its temporary file,
// whatever name they look it up by. A fatal error removes the temporary files. Every thread of
// the run may hold a file.
#include <string>

namespace PendingOutputs {

// The output's file, written at `temporary` (as the file system names it), waits for the run's
// checks: synced to the disk and held. Empty when held, else the fatal message.
std::string Hold(const std::string& output, const std::string& temporary);

// The file to read for the file at `path` (as the file system names it): the temporary file of
// the pending output the path names, in any spelling that reaches it, else the path itself.
std::string OnDisk(const std::string& path);

// Every check of the run has passed: each held file takes its output's name, in the order the
// files were written, each rename synced. A rename that fails ends the run.
void PutInPlace();

} // namespace PendingOutputs
