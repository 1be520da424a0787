// kdr-align --average: the triggered averages of each file's slow channels, as
// recorded and as a conversion with the run's settings aligns them, written to
// NAME-average.csv beside the input (or into --output-dir) and summed up on the
// terminal. No recording is converted.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "cli/AlignFiles.h"
#include "cli/CommandLine.h"

namespace zentrel::cli {

// The table of input: its name with the .kdr ending (in any case) replaced by
// "-average.csv", beside it or, with outputDir, inside that folder.
std::string AveragePathFor(const std::string& input, const std::optional<std::string>& outputDir);

// Averages every file of request (whose average is set). The peaks go to out,
// messages to err. kExitSuccess when every file's table was written,
// kExitFileFailed otherwise; 128 + the signal's number when a stop request ended
// the run between two channels (the file in hand then writes no table, and the
// files after it are left alone).
int AverageFiles(const AlignRequest& request, std::ostream& out, std::ostream& err, const StopRequest& stop = {});

}  // namespace zentrel::cli
