// Converts each file of a kdr-align run with the same settings, the way the
// desktop window's batch does, and says how many succeeded.
#pragma once

#include <atomic>
#include <functional>

#include "cli/CommandLine.h"
#include "cli/TerminalFeedback.h"
#include "convert/Converter.h"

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

// The line that ends a batch of several files: how many of them were processed
// successfully, and how many of those were skipped as converted already.
std::string BatchSummary(int successes, int files, int skipped);

// Selects exactly the listed channels (from 0) of the loaded file, and says which
// of them it cannot align: numbers without a slow channel header, and rates the
// conversion refuses. The notes go to the record as well. False, with a message
// that names the file's slow channels, when none of the listed channels is there.
bool SelectChannels(Converter& converter, const std::vector<std::int32_t>& channels, TerminalFeedback& feedback);

// Channels (from 0, ascending) as users write them, numbered from 1: "1-4,9,17".
std::string ChannelListText(const std::vector<std::int32_t>& channels);

}  // namespace zentrel::cli
