// The values of kdr-align's options: filters written TYPE:POLES:FREQ, the headstage
// coupling, channel lists such as 1,3,5-8, and the filter settings they make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/SettingsProfile.h"
#include "filters/FilterSettings.h"
#include "filters/FilterTypes.h"

namespace zentrel::cli {

enum class FilterRole { Highpass, Lowpass, Separator };

// A filter as given on the command line. Poles and frequency are absent only for
// type none written alone.
struct FilterChoice {
  FilterType type = FilterType::None;
  std::optional<std::int32_t> poles;
  std::optional<double> freq;
};

// Parses TYPE:POLES:FREQ for the role. The preamplifier filters take none,
// butterworth, bessel or elliptic with 1, 2 or 4 poles (none may stand alone); the
// separator takes butterworth, bessel or elliptic with 2 to 12 poles, even. The
// frequency is a positive number in Hz, for a highpass at least 0.0249 Hz.
// Nothing, and error set, when the text does not fit.
std::optional<FilterChoice> ParseFilter(std::string_view text, FilterRole role, std::string& error);

// dc, ac (the standard 0.3 Hz coupling) or vlsi (0.8 Hz).
std::optional<HeadstageCoupling> ParseHeadstage(std::string_view text, std::string& error);

// Channels as users number them, from 1 to 1024: single numbers and ranges a-b,
// separated by commas. Gives the channel numbers of the files (from 0), ascending,
// each once.
std::optional<std::vector<std::int32_t>> ParseChannelList(std::string_view text, std::string& error);

// The recording chain the options describe. The flags say which options were
// given, so that a profile read with --settings keeps what they do not change.
struct ChainOptions {
  int preset = 0;
  bool presetGiven = false;
  std::optional<FilterChoice> highpass;
  std::optional<FilterChoice> lowpass;
  std::optional<FilterChoice> separator;
  bool noSeparator = false;
  HeadstageCoupling headstage = HeadstageCoupling::DC;
  bool headstageGiven = false;
  bool breakoutBoard = false;
  bool noBreakout = false;
  bool noRecord = false;
  // --method: how the channels are aligned; none keeps the profile's.
  std::optional<AlignmentMethod> method;
};

// base changed by the options given: the preset, then the highpass and lowpass
// given in place of the preamplifier's (an omitted pole count or frequency keeps
// the one before), the separator, the headstage, the board, the record and the
// method.
SettingsProfile ProfileFrom(const ChainOptions& options, SettingsProfile base);

// The filters of ProfileFrom with every option counted as given, from the defaults.
FilterSettings SettingsFrom(const ChainOptions& options);

}  // namespace zentrel::cli
