#pragma once
// The files a run's outputs replace. Some checks of a script can only be made once every file of
// the run is written (a label of the master file is judged by the record it names there), so a
// script's file is put in place before they are made. Until they pass, the file it replaced is
// kept beside it ("NAME.zel.kept", a second name of the same file): a fatal error ends the run
// with that file back under the output's name, byte for byte and with its own time, or with no
// file where there was none, so that a build tool still sees the output as out of date. Outputs
// whose checks have all passed keep their new files. Every thread of the run may put files in
// place.
#include <string>

namespace PreviousOutputs {

// Before the file at `path` (as the file system names it), the output `output`, is replaced:
// keeps what it holds. Empty when kept, else the fatal message.
std::string Keep(const std::string& output, const std::string& path);

// The output's script leaves a check that may stop the run to the end of the run.
void AwaitChecks(const std::string& output);
// Every check of the output's script has passed.
void ChecksPassed(const std::string& output);

// The run's checks are over: the files kept are dropped.
void Release();

} // namespace PreviousOutputs
