// Converts each file of a kdr-align run with the same settings, the way the
// desktop window's batch does, and says how many succeeded.
#pragma once

#include "cli/CommandLine.h"
#include "cli/TerminalFeedback.h"

namespace zentrel::cli {

// Returns kExitSuccess when every file was converted, kExitFileFailed otherwise.
int AlignFiles(const AlignRequest& request, TerminalFeedback& feedback);

}  // namespace zentrel::cli
