// Converts each file of a kdr-align run with the same settings, the way the
// desktop window's batch does, and says how many succeeded.
#pragma once

#include <atomic>
#include <functional>

#include "cli/CommandLine.h"
#include "cli/TerminalFeedback.h"

namespace zentrel::cli {

// A request to stop the run (a signal): the flag, and the signal that raised it.
struct StopRequest {
  const std::atomic<bool>* raised = nullptr;
  std::function<int()> signal;
};

// Returns kExitSuccess when every file was converted, kExitFileFailed otherwise,
// and 128 + the signal's number when a stop request ended the run: the file being
// converted then says it was interrupted, its output is not written and the files
// after it are left alone.
int AlignFiles(const AlignRequest& request, TerminalFeedback& feedback, const StopRequest& stop = {});

}  // namespace zentrel::cli
