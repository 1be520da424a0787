// kdr-align as the fault tests run it, and the checks every refused file shares.
#pragma once

#include <string>
#include <vector>

#include "KdrTestSupport.h"
#include "RunProgram.h"

namespace zentrel::test {

// Runs the built kdr-align in folder (ended after two minutes, see RunOptions).
ProgramRun RunKdrAlign(const ScratchFolder& folder, const std::vector<std::string>& args,
                       const RunOptions& options = {});

// Each message as kdr-align prints it, "FILE: message\n".
std::string MessagesFor(const std::string& file, const std::vector<std::string>& messages);

// Gives the owner back every right on everything below folder (and folder), so
// that what a test locked can be compared and removed.
void UnlockAll(const ScratchFolder& folder);

}  // namespace zentrel::test
