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
#include "convert/TriggerScan.h"
#include "convert/TriggeredAverage.h"
#include "filters/sweep/SweepModes.h"

namespace zentrel::cli {

// Exit statuses of kdr-align.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFileFailed = 1;
inline constexpr int kExitUsage = 2;
// Ended by SIGINT, SIGTERM or SIGHUP: this plus the signal's number.
inline constexpr int kExitSignalBase = 128;

// --average: triggered averages instead of a conversion.
struct AverageRequest {
  TriggerSource trigger;
  AverageWindow window;
};

struct AlignRequest {
  ChainOptions chain;
  // Channel numbers (from 0) to align in every file; without, the default selection.
  std::optional<std::vector<std::int32_t>> channels;
  // The whole description of the run: the profile read with --settings (or the
  // defaults) changed by the options given, channels included.
  SettingsProfile profile;
  std::optional<std::string> output;
  // --output-dir: every output (and its record) goes into this folder.
  std::optional<std::string> outputDir;
  // --skip-existing: files whose output and record match are not converted again.
  bool skipExisting = false;
  // Files converted at once, each with its messages kept together.
  int parallelFiles = 1;
  bool quiet = false;
  // --verbose: the sweep's counts per mode after each file.
  bool verbose = false;
  // --subnormals: the way zero gaps go (the same bytes every way).
  SweepOptions sweep;
  // Threads that align channels side by side; 0 means one per core.
  int jobs = 0;
  // The FILE arguments followed by the paths of the --files-from list.
  std::vector<std::string> files;
  // --check: the record whose conversion is to be repeated; no files then.
  std::optional<std::string> check;
  // --average: the files' triggered averages are written and nothing is converted.
  std::optional<AverageRequest> average;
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
