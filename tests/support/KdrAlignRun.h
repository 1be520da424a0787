// kdr-align as the tests run it (the built program in a scratch folder, through
// RunProgram), and the checks that its refusals share.
#pragma once

#include <string>
#include <vector>

#include "KdrTestSupport.h"
#include "RunProgram.h"

namespace zentrel::test {

// Runs the built kdr-align in folder (ended after two minutes, see RunOptions).
ProgramRun RunKdrAlign(const ScratchFolder& folder, const std::vector<std::string>& args,
                       const RunOptions& options = {});

// Options whose standard input reads file, in the folder of the run (none:
// /dev/null).
inline RunOptions ReadingFrom(const std::string& file) {
  RunOptions options;
  options.standardInput = file;
  return options;
}

// Each message as kdr-align prints it, "FILE: message\n".
std::string MessagesFor(const std::string& file, const std::vector<std::string>& messages);

// Gives the owner back every right on everything below folder (and folder), so
// that what a test locked can be compared and removed.
void UnlockAll(const ScratchFolder& folder);

}  // namespace zentrel::test
