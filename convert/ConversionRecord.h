// The record written beside each output, NAME-aligned.json: which program made it
// and when, the input and output with their sizes and hashes, the profile used,
// the channels aligned and passed through, every stage of the modelled chain with
// its coefficients as the chain holds them (exact doubles, also as hex floats),
// the chain's gain and delay table, the run's warnings, and BIDS-style
// HardwareFilters and SoftwareFilters. kdr-align --check reads it back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "convert/SettingsProfile.h"
#include "filters/FilterIPP.h"

namespace zentrel {

inline constexpr const char* kRecordFormat = "zentrel-record";
inline constexpr int kRecordVersion = 1;

struct RecordedFile {
  std::string path;  // absolute
  std::uint64_t bytes = 0;
  std::string hash;  // ContentHash::kAlgorithm, hexadecimal
};

struct RecordedChannel {
  std::int32_t number = 0;  // as users number them, from 1
  std::string name;
  std::string reason;  // why a channel was passed through; empty for aligned ones
};

struct RecordContents {
  std::string program;  // "kdr-align" or "zentrel"
  std::string time;     // UTC, ISO 8601
  RecordedFile input;
  RecordedFile output;
  // The profile used, its channels the ones the conversion was asked to align.
  SettingsProfile profile;
  std::int32_t slowRate = 0;
  std::vector<RecordedChannel> aligned;
  std::vector<RecordedChannel> passedThrough;
  std::vector<std::string> warnings;
};

// The record's path for an output: its .kdr ending replaced by .json (or .json
// appended to a name without one).
std::string RecordPathFor(const std::string& outputPath);

// The record as JSON text. chain is the chain the conversion ran, configured from
// the profile's filters at the slow rate.
std::string RecordText(const RecordContents& contents, const FilterIPP& chain);

// What --check needs of a record.
struct RecordForCheck {
  RecordedFile input;
  RecordedFile output;
  SettingsProfile profile;
};

// The stages of chain (configured from settings) in the order it runs them, as the
// record lists them: stage, kind, type, poles, cornerHz, the one-pole coefficient
// where there is one, and sos (rows b0 b1 b2 a0 a1 a2, scipy.signal's layout).
nlohmann::ordered_json ChainStagesJson(const FilterIPP& chain, const FilterSettings& settings);

// Reads a record. Nothing, and error set, for a file that is missing, not JSON, not
// a record of a version this program reads, or lacks what a check needs.
std::optional<RecordForCheck> ReadRecordFile(const std::string& path, std::string& error);

// The current time in UTC as 2026-01-31T12:00:00Z.
std::string UtcTimeNow();

}  // namespace zentrel
