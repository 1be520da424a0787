// kdr-align --check NAME-aligned.json: converts the recorded input again with the
// recorded profile into a temporary folder of its own and compares the result,
// the input and the output on disk with the hashes the record holds.
#pragma once

#include <ostream>
#include <string>

#include "cli/AlignFiles.h"
#include "cli/TerminalFeedback.h"

namespace zentrel::cli {

// kExitSuccess when the input is unchanged and converts again to the recorded
// output; kExitFileFailed when the input or the output has changed or the new
// conversion differs (each said on err); kExitUsage for a record it cannot read.
// A stop request ends the check as it ends a conversion: at the next safe point,
// its temporary folder removed, with 128 + the signal's number.
int CheckRecord(const std::string& recordPath, int jobs, TerminalFeedback& feedback, std::ostream& out,
                std::ostream& err, const StopRequest& stop = {});

}  // namespace zentrel::cli
