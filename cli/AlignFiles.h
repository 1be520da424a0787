// Converts each file of a kdr-align run with the same settings, the way the
// desktop window's batch does, and says how many succeeded.
#pragma once

#include "cli/CommandLine.h"
#include "cli/TerminalFeedback.h"
#include "convert/Converter.h"

namespace zentrel::cli {

// Returns kExitSuccess when every file was converted, kExitFileFailed otherwise.
int AlignFiles(const AlignRequest& request, TerminalFeedback& feedback);

// Selects exactly the listed channels (from 0) of the loaded file, and says which
// of them it cannot align: numbers without a slow channel header, and rates the
// conversion refuses. The notes go to the record as well.
void SelectChannels(Converter& converter, const std::vector<std::int32_t>& channels, TerminalFeedback& feedback);

}  // namespace zentrel::cli
