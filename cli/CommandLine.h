// kdr-align's command line: the options, their help texts, and what a run is asked
// to do. Help, version, the preset list, the --response table and usage errors
// end the program here.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/OptionValues.h"

namespace zentrel::cli {

// Exit statuses of kdr-align.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFileFailed = 1;
inline constexpr int kExitUsage = 2;
// Ended by SIGINT, SIGTERM or SIGHUP: this plus the signal's number.
inline constexpr int kExitSignalBase = 128;

struct AlignRequest {
  ChainOptions chain;
  // Channel numbers (from 0) to align in every file; without, the default selection.
  std::optional<std::vector<std::int32_t>> channels;
  std::optional<std::string> output;
  bool quiet = false;
  // Threads that align channels side by side; 0 means one per core.
  int jobs = 0;
  std::vector<std::string> files;
};

struct ParseOutcome {
  // What to convert; empty when the program ends at once with exitCode.
  std::optional<AlignRequest> request;
  int exitCode = kExitSuccess;
};

// args are the arguments after the program name. Help, the version and the preset
// list go to out, usage errors to err.
ParseOutcome ParseCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zentrel::cli
