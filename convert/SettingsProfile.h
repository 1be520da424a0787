// A settings profile: the whole description of the recording hardware (headstage,
// preamplifier preset or arbitrary filters, breakout board, separator) and
// optionally the channels to align, kept as a small JSON file so that a lab
// describes its rig once. The desktop window and kdr-align read and write profiles
// through these functions alone, so the same settings give the same file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "filters/FilterSettings.h"
#include "filters/FilterTypes.h"

namespace zentrel {

// What a profile file names itself, and the layout version this program writes.
inline constexpr const char* kProfileFormat = "zentrel-settings";
inline constexpr int kProfileVersion = 1;

// A preamplifier highpass or lowpass. Type None keeps its poles and corner, as the
// window's arbitrary controls do, so that choosing a type again brings them back.
struct PreampFilter {
  FilterType type = FilterType::Butterworth;
  std::int32_t poles = 2;
  double cornerHz = 0.77;
};

struct SeparatorFilter {
  bool enabled = false;
  FilterType type = FilterType::Bessel;
  std::int32_t poles = 4;
  double cornerHz = 200.0;
};

struct SettingsProfile {
  HeadstageCoupling headstage = HeadstageCoupling::DC;
  // The preset's position (0..11), or none for the arbitrary filters below.
  std::optional<std::int32_t> preset = 0;
  PreampFilter highpass{FilterType::Butterworth, 2, 0.77};
  PreampFilter lowpass{FilterType::Butterworth, 4, 170.0};
  bool breakout = false;
  SeparatorFilter separator;
  // Channel numbers of the files (from 0), ascending, each once; none for the
  // default selection.
  std::optional<std::vector<std::int32_t>> channels;
  // Whether each conversion writes its record beside the output.
  bool records = true;
  // How the channels are aligned. The key "method" is written only for a method
  // other than the default, so that profiles of the default read as before.
  AlignmentMethod method = AlignmentMethod::Reverse;

  // The first twelve fields of the filter settings this profile describes.
  FilterSettings Filters() const;
  // Replaces a preset by the arbitrary filters it stands for (nothing when the
  // preamplifier is arbitrary already).
  void MakeArbitrary();
  // The preamplifier of settings as arbitrary filters, and their separator,
  // headstage and board.
  void TakeFilters(const FilterSettings& settings);
};

// The names a profile gives a filter type ("butterworth") and a headstage
// coupling ("dc", "ac", "vlsi").
const char* ProfileTypeName(FilterType type);
const char* ProfileHeadstageName(HeadstageCoupling coupling);
// The name of a method ("reverse", "phase"), in profiles, records, --method and
// --response, and the method of a name.
const char* ProfileMethodName(AlignmentMethod method);
std::optional<AlignmentMethod> MethodNamed(std::string_view name);

// Empty when every value lies within what the window offers; otherwise what is
// wrong, naming the key ("'separator.poles' must be 2, 4, 6, 8, 10 or 12, not 3").
std::string ProfileProblem(const SettingsProfile& profile);

// The profile as canonical JSON: keys in a fixed order, two-space indents, numbers
// in their shortest form that reads back to the same double, a final newline. The
// same profile always gives the same bytes.
std::string ProfileText(const SettingsProfile& profile);

// The same as a JSON value, for records that carry the profile they used.
nlohmann::ordered_json ProfileJson(const SettingsProfile& profile);

// Reads a profile from JSON text (or a parsed value). Nothing, and error set naming the key, for text
// that is not JSON, another format or a newer version, an unknown or missing key,
// a value of the wrong type or outside what the window offers.
std::optional<SettingsProfile> ParseProfile(std::string_view text, std::string& error);
std::optional<SettingsProfile> ProfileFromJson(const nlohmann::ordered_json& value, std::string& error);

// ParseProfile of a file's contents; also refuses files that cannot be read or are
// larger than any profile (1 MiB).
std::optional<SettingsProfile> ReadProfileFile(const std::string& path, std::string& error);

// Writes ProfileText whole or not at all (a temporary beside path, renamed over
// it). False, and error set, when it cannot be written; an earlier file stays.
bool WriteProfileFile(const std::string& path, const SettingsProfile& profile, std::string& error);

}  // namespace zentrel
