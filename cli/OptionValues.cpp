// Parsing of kdr-align's option values.
#include "cli/OptionValues.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

#include "convert/CornerFrequencies.h"
#include "filters/PreampPresets.h"

namespace zentrel::cli {

namespace {

// Turns the text of command-line options into filter choices, a headstage coupling and channel
// numbers, then lays the options over a settings profile. A parser that can't accept its text
// returns nothing and puts a sentence naming the offending part in error; on success it leaves
// error alone. ParseFilter checks the type, then the pole count, then the frequency, so the first
// thing wrong is the one reported. ProfileFrom changes just the fields whose options were given,
// and SettingsFrom runs it on a default profile. The helpers share no state.
std::string Lower(std::string_view text) {
  std::string lower(text);
  // The lambda takes unsigned char because std::tolower is undefined for the negative values a
  // plain char can hold.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Empty parts are kept, so "a::b" gives three parts and an empty text gives one; ParseFilter
// relies on this when it reads parts[0]. The parts are views into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) {
      return parts;
    }
    text.remove_prefix(at + 1);
  }
}

// A whole text of decimal digits, within max.
std::optional<std::int64_t> ParseCount(std::string_view text, std::int64_t max) {
  // Nine digits at most, so the sum below can't overflow. Leading zeros count towards the nine:
  // "0000000012" is refused although 12 may be within max.
  if (text.empty() || text.size() > 9) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  if (value > max) {
    return std::nullopt;
  }
  return value;
}

// A whole text that is a finite number.
std::optional<double> ParseNumber(std::string_view text) {
  const std::string copy(text);
  // std::strtod skips leading white space by itself, so it has to be refused here; trailing space
  // is caught by the end check below.
  if (copy.empty() || std::isspace(static_cast<unsigned char>(copy.front()))) {
    return std::nullopt;
  }
  // std::strtod sets errno on a range error but doesn't clear it on success, so an older ERANGE
  // would otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // The end check refuses leftovers such as "10Hz"; isfinite refuses "inf" and "nan", which
  // std::strtod reads as numbers.
  if (end != copy.c_str() + copy.size() || errno == ERANGE || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<FilterType> ParseType(std::string_view text, FilterRole role) {
  const std::string name = Lower(text);
  if (name == "none" && role != FilterRole::Separator) return FilterType::None;
  if (name == "butterworth") return FilterType::Butterworth;
  if (name == "bessel") return FilterType::Bessel;
  if (name == "elliptic") return FilterType::Elliptic;
  return std::nullopt;
}

bool PolesAllowed(std::int64_t poles, FilterRole role) {
  if (role == FilterRole::Separator) {
    return poles >= 2 && poles <= 12 && poles % 2 == 0;
  }
  return poles == 1 || poles == 2 || poles == 4;
}

}  // namespace

std::optional<FilterChoice> ParseFilter(std::string_view text, FilterRole role, std::string& error) {
  const bool separator = role == FilterRole::Separator;
  const char* const typeNames =
      separator ? "butterworth, bessel or elliptic" : "none, butterworth, bessel or elliptic";
  const std::vector<std::string_view> parts = Split(text, ':');
  const std::optional<FilterType> type = ParseType(parts[0], role);
  if (!type) {
    error = "'" + std::string(parts[0]) + "' is not a filter type; use " + typeNames;
    return std::nullopt;
  }
  FilterChoice choice;
  choice.type = *type;
  // Poles and frequency stay absent here, which makes ProfileFrom keep those of the base profile.
  // "none:2:100" goes on and is checked like the other types.
  if (parts.size() == 1 && *type == FilterType::None) {
    return choice;
  }
  if (parts.size() != 3) {
    error = "'" + std::string(text) + "' is not of the form TYPE:POLES:FREQ";
    return std::nullopt;
  }
  const std::optional<std::int64_t> poles = ParseCount(parts[1], 1000);
  if (!poles || !PolesAllowed(*poles, role)) {
    error = "'" + std::string(parts[1]) + "' poles: use " +
            (separator ? "2, 4, 6, 8, 10 or 12" : "1, 2 or 4");
    return std::nullopt;
  }
  // Zero and negative numbers pass ParseNumber; judging the range is left to CornerProblem.
  const std::optional<double> freq = ParseNumber(parts[2]);
  if (!freq) {
    error = "'" + std::string(parts[2]) + "' is not a frequency in Hz above 0";
    return std::nullopt;
  }
  // The same range a profile holds, so that --save-settings never writes a profile
  // that --settings refuses.
  const std::string problem = CornerProblem(*freq, role == FilterRole::Highpass ? CornerKind::Highpass : CornerKind::Lowpass,
                                            *type != FilterType::None);
  if (!problem.empty()) {
    error = "the corner " + problem;
    return std::nullopt;
  }
  // The cast can't lose anything, since PolesAllowed has limited the count to 12.
  choice.poles = static_cast<std::int32_t>(*poles);
  choice.freq = *freq;
  return choice;
}

std::optional<HeadstageCoupling> ParseHeadstage(std::string_view text, std::string& error) {
  const std::string name = Lower(text);
  if (name == "dc") return HeadstageCoupling::DC;
  if (name == "ac") return HeadstageCoupling::StandardAC;
  if (name == "vlsi") return HeadstageCoupling::VlsiAC;
  error = "'" + std::string(text) + "' is not a headstage coupling; use dc, ac or vlsi";
  return std::nullopt;
}

std::optional<std::vector<std::int32_t>> ParseChannelList(std::string_view text, std::string& error) {
  constexpr std::int64_t kHighestChannel = 1024;
  // The set puts the channels in order and drops repeats: "5-6,1,5" ends as 0, 4, 5.
  std::set<std::int32_t> channels;
  for (std::string_view item : Split(text, ',')) {
    item = Trim(item);
    const std::size_t dash = item.find('-');
    const std::string_view firstText = Trim(item.substr(0, dash));
    // A single number becomes a range of one. With a second dash, as in "5-8-9", lastText is
    // "8-9", which ParseCount refuses.
    const std::string_view lastText = dash == std::string_view::npos ? firstText : Trim(item.substr(dash + 1));
    const std::optional<std::int64_t> first = ParseCount(firstText, kHighestChannel);
    const std::optional<std::int64_t> last = ParseCount(lastText, kHighestChannel);
    // ParseCount accepts 0, which would turn into channel -1 below. An empty item, as in "1,,2",
    // also ends here.
    if (!first || !last || *first < 1 || *last < 1) {
      error = "'" + std::string(item) + "' is not a channel from 1 to 1024 or a range of them such as 5-8";
      return std::nullopt;
    }
    if (*last < *first) {
      error = "the range '" + std::string(item) + "' runs backwards";
      return std::nullopt;
    }
    for (std::int64_t channel = *first; channel <= *last; ++channel) {
      channels.insert(static_cast<std::int32_t>(channel - 1));
    }
  }
  return std::vector<std::int32_t>(channels.begin(), channels.end());
}

SettingsProfile ProfileFrom(const ChainOptions& options, SettingsProfile base) {
  SettingsProfile profile = std::move(base);
  if (options.presetGiven) {
    profile.preset = options.preset;
  }
  // The members are references, so writing through filter changes profile itself even though the
  // array is const.
  const struct {
    const std::optional<FilterChoice>& choice;
    PreampFilter& filter;
  } preamp[] = {{options.highpass, profile.highpass}, {options.lowpass, profile.lowpass}};
  for (const auto& [choice, filter] : preamp) {
    if (!choice) continue;
    profile.MakeArbitrary();
    filter.type = choice->type;
    // The type is replaced in any case, but a value that wasn't given leaves the one from the base
    // or the preset.
    if (choice->poles) filter.poles = *choice->poles;
    if (choice->freq) filter.cornerHz = *choice->freq;
  }
  if (options.separator) {
    profile.separator.enabled = true;
    profile.separator.type = options.separator->type;
    if (options.separator->poles) profile.separator.poles = *options.separator->poles;
    if (options.separator->freq) profile.separator.cornerHz = *options.separator->freq;
  }
  // Comes after the separator's own block so that noSeparator wins when both are set; noBreakout
  // wins over breakoutBoard in the same way.
  if (options.noSeparator) profile.separator.enabled = false;
  if (options.headstageGiven) profile.headstage = options.headstage;
  if (options.breakoutBoard) profile.breakout = true;
  if (options.noBreakout) profile.breakout = false;
  if (options.noRecord) profile.records = false;
  if (options.method) profile.method = *options.method;
  return profile;
}

// Setting both flags makes the preset and headstage count even when they hold their defaults, 0
// and DC. Filters and method that were not given still come from the default profile.
FilterSettings SettingsFrom(const ChainOptions& options) {
  ChainOptions given = options;
  given.presetGiven = true;
  given.headstageGiven = true;
  return ProfileFrom(given, SettingsProfile{}).Filters();
}

}  // namespace zentrel::cli
