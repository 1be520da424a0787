// What the converter hands one run of a conversion: the file to convert and the
// output's name, the tables the run fills, the settings and the chain it
// configures, how to run, where to report, and whether to write a record.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/ConversionEngine.h"
#include "convert/ConversionFeedback.h"
#include "convert/ConversionState.h"
#include "convert/SettingsProfile.h"
#include "datafile/HeaderSet.h"
#include "filters/FilterIPP.h"
#include "filters/FilterSettings.h"
#include "filters/sweep/SweepModes.h"

namespace zentrel {

// Asks each successful conversion for its record beside the output (see
// ConversionRecord.h): the front end's name and the profile its settings came from.
struct RecordRequest {
  std::string program;
  SettingsProfile profile;
};

struct ConversionRequest {
  std::string inputPath;
  std::string outputPath;
  HeaderSet& headers;  // read from the input by the run
  ConversionState& state;
  FilterSettings& settings;
  FilterIPP& chain;
  bool& chainConfigured;  // the chain matches the settings; the run keeps it so
  ConversionFeedback& feedback;
  EngineMaker engine;  // empty: the streaming engine
  int jobs = 0;  // 0: one per core
  std::uint64_t windowBytes = 0;
  std::uint64_t outputLimit = UINT64_MAX;
  const std::atomic<bool>* stop = nullptr;
  const RecordRequest* record = nullptr;  // none: no record
  const std::vector<std::string>& fileWarnings;
  SweepOptions sweep{};  // how the streaming engine's sweep takes zero gaps

  bool StopRequested() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }
};

}  // namespace zentrel
