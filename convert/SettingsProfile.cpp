// The profile's JSON layout, its checks and its canonical text.
#include "convert/SettingsProfile.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "convert/CornerFrequencies.h"
#include "convert/JsonText.h"
#include "convert/WholeFile.h"
#include "filters/PreampPresets.h"

namespace zentrel {

namespace {

using Json = nlohmann::ordered_json;

// Turns settings profiles into JSON text and back, and into the FilterSettings the filters are
// built from. Reading goes from ReadProfileFile through ParseProfile to ProfileFromJson, where a
// Reader checks the layout key by key and ProfileProblem then checks the values as a whole.
// Writing runs ProfileProblem first and then makes the text through ProfileJson, so both
// directions keep the same rules. Channels count from 0 in memory and from 1 in the JSON. A
// failing step leaves one message in the caller's error string, that of the first problem met.
constexpr std::int32_t kChannelCount = 1024;
constexpr std::size_t kLargestProfile = std::size_t{1} << 20;


// A value as the messages quote it, cut short when long.
std::string Quote(const Json& value) {
  // The replace handler puts a substitute character in place of invalid UTF-8; the default one
  // would throw while an error message is being built.
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  // 37 bytes and the three dots make 40, so a quoted value takes no more than 40 bytes.
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

// Both pole checks take 64 bits so that a number from a file is judged before it is narrowed to
// 32.
bool PreampPolesAllowed(std::int64_t poles) { return poles == 1 || poles == 2 || poles == 4; }
bool SeparatorPolesAllowed(std::int64_t poles) { return poles >= 2 && poles <= 12 && poles % 2 == 0; }

// Reads one JSON object's keys, each once, refusing keys it was not asked for.
// The first problem found is kept; later reads then do nothing.
class Reader {
 public:
  // Holds a reference to the caller's string, which has to outlive the reader and stays untouched
  // until something fails.
  explicit Reader(std::string& error) : error_(error) {}

  bool Failed() const { return failed_; }

  // Returns false in every case, so that a bool function can report a problem and leave in one
  // statement.
  bool Fail(const std::string& key, const std::string& what) {
    if (!failed_) error_ = "'" + key + "' " + what;
    failed_ = true;
    return false;
  }

  // The object at key (path for messages); checks that it holds only allowed keys.
  const Json* Object(const Json& value, const std::string& path, std::initializer_list<const char*> allowed) {
    // The pointer returned is to the value passed in, not to a copy, and is good only as long as
    // that value lives.
    if (failed_) return nullptr;
    if (!value.is_object()) {
      Fail(path, "must be an object, not " + Quote(value));
      return nullptr;
    }
    // Refusing unknown keys means a misspelt optional key, such as "chanels", is reported instead
    // of being silently left out.
    for (const auto& item : value.items()) {
      const std::string& key = item.key();
      if (std::none_of(allowed.begin(), allowed.end(), [&](const char* name) { return key == name; })) {
        Fail(Join(path, key), "is not a key of a settings profile");
        return nullptr;
      }
    }
    return &value;
  }

  // A null result has two meanings: a problem was recorded, or an optional key is absent. With
  // required set it is only the first.
  const Json* Member(const Json& object, const std::string& path, const char* key, bool required = true) {
    if (failed_) return nullptr;
    const auto found = object.find(key);
    if (found == object.end()) {
      if (required) Fail(Join(path, key), "is missing");
      return nullptr;
    }
    return &*found;
  }

  std::optional<bool> Bool(const Json& object, const std::string& path, const char* key) {
    const Json* value = Member(object, path, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_boolean()) {
      Fail(Join(path, key), "must be true or false, not " + Quote(*value));
      return std::nullopt;
    }
    return value->get<bool>();
  }

  // The text in allowed serves the message alone. Negative numbers pass through here, so callers
  // check the range themselves before they narrow the result.
  std::optional<std::int64_t> Integer(const Json& object, const std::string& path, const char* key,
                                      const char* allowed) {
    const Json* value = Member(object, path, key);
    if (value == nullptr) return std::nullopt;
    // A number written with a fraction, such as 4.0, is stored as floating point and refused here.
    if (!value->is_number_integer()) {
      Fail(Join(path, key), std::string("must be ") + allowed + ", not " + Quote(*value));
      return std::nullopt;
    }
    // The comparison is made unsigned because a value above the signed 64-bit range would wrap in
    // the conversion below: 18446744073709551615 would come out as -1.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > INT32_MAX) {
      Fail(Join(path, key), std::string("must be ") + allowed + ", not " + Quote(*value));
      return std::nullopt;
    }
    return value->get<std::int64_t>();
  }

  std::optional<double> Number(const Json& object, const std::string& path, const char* key) {
    const Json* value = Member(object, path, key);
    if (value == nullptr) return std::nullopt;
    // Integers are taken as well, so 300 reads as 300.0. A Json value built in memory can hold
    // infinity or NaN, which is why finiteness is checked.
    if (!value->is_number() || !std::isfinite(value->get<double>())) {
      Fail(Join(path, key), "must be a number of Hz, not " + Quote(*value));
      return std::nullopt;
    }
    return value->get<double>();
  }

  std::optional<std::string> String(const Json& object, const std::string& path, const char* key,
                                    const char* allowed) {
    const Json* value = Member(object, path, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) {
      Fail(Join(path, key), std::string("must be ") + allowed + ", not " + Quote(*value));
      return std::nullopt;
    }
    return value->get<std::string>();
  }

  // Join("separator", "cornerHz") gives "separator.cornerHz"; a key of the root object has an
  // empty path and stands alone.
  static std::string Join(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
  }

 private:
  std::string& error_;
  bool failed_ = false;
};

// Names have to match exactly, in lower case. "none" is for preamplifier filters only, since a
// separator is switched off by its enabled key.
std::optional<FilterType> TypeNamed(const std::string& name, bool allowNone) {
  if (name == "none" && allowNone) return FilterType::None;
  if (name == "butterworth") return FilterType::Butterworth;
  if (name == "bessel") return FilterType::Bessel;
  if (name == "elliptic") return FilterType::Elliptic;
  return std::nullopt;
}

Json FilterJson(FilterType type, std::int32_t poles, double cornerHz) {
  // An ordered_json keeps its keys in the order they are added, so the order of these lines is the
  // order in the file.
  Json filter = Json::object();
  filter["type"] = ProfileTypeName(type);
  filter["poles"] = poles;
  filter["cornerHz"] = cornerHz;
  return filter;
}

// Reads type, poles and cornerHz of a filter object at path.
bool ReadFilter(Reader& reader, const Json& value, const std::string& path, bool separator, FilterType& type,
                std::int32_t& poles, double& cornerHz) {
  const char* const typeNames =
      separator ? "\"butterworth\", \"bessel\" or \"elliptic\"" : "\"none\", \"butterworth\", \"bessel\" or \"elliptic\"";
  const char* const poleCounts = separator ? "2, 4, 6, 8, 10 or 12" : "1, 2 or 4";
  // The separator's enabled key is allowed here but read by ProfileFromJson.
  const Json* object = separator ? reader.Object(value, path, {"enabled", "type", "poles", "cornerHz"})
                                 : reader.Object(value, path, {"type", "poles", "cornerHz"});
  if (object == nullptr) return false;
  const std::optional<std::string> typeName = reader.String(*object, path, "type", typeNames);
  if (!typeName) return false;
  const std::optional<FilterType> parsed = TypeNamed(*typeName, !separator);
  if (!parsed) return reader.Fail(path + ".type", std::string("must be ") + typeNames + ", not " + Quote(*typeName));
  const std::optional<std::int64_t> count = reader.Integer(*object, path, "poles", poleCounts);
  if (!count) return false;
  // Checked before the cast below, which would turn -4294967294 into an allowed 2.
  if (!(separator ? SeparatorPolesAllowed(*count) : PreampPolesAllowed(*count))) {
    return reader.Fail(path + ".poles", std::string("must be ") + poleCounts + ", not " + std::to_string(*count));
  }
  const std::optional<double> corner = reader.Number(*object, path, "cornerHz");
  if (!corner) return false;
  type = *parsed;
  poles = static_cast<std::int32_t>(*count);
  cornerHz = *corner;
  return true;
}

// CornerProblem does not know which key it judges, so the key is put in front:
// "'separator.cornerHz' must be above 0 Hz ...". An empty result stays empty and means the corner
// is fine.
std::string CornerKeyProblem(const std::string& key, double cornerHz, bool highpass, bool inChain) {
  const std::string problem =
      CornerProblem(cornerHz, highpass ? CornerKind::Highpass : CornerKind::Lowpass, inChain);
  return problem.empty() ? problem : "'" + key + "' " + problem;
}

}  // namespace

const char* ProfileTypeName(FilterType type) {
  switch (type) {
    case FilterType::None: return "none";
    case FilterType::Butterworth: return "butterworth";
    case FilterType::Bessel: return "bessel";
    case FilterType::Elliptic: return "elliptic";
  }
  // Reached only for a number outside the enumerators, which ProfileProblem refuses before a
  // profile is written to a file.
  return "none";
}

const char* ProfileHeadstageName(HeadstageCoupling coupling) {
  switch (coupling) {
    case HeadstageCoupling::StandardAC: return "ac";
    case HeadstageCoupling::VlsiAC: return "vlsi";
    case HeadstageCoupling::DC: break;
  }
  return "dc";
}

FilterSettings SettingsProfile::Filters() const {
  FilterSettings settings;
  // With a preset set, the profile's own highpass and lowpass are ignored, whatever they hold.
  if (preset) {
    ApplyPreset(*preset, settings);
  } else {
    settings.highpassType = highpass.type;
    settings.highpassPoles = highpass.poles;
    settings.highpassFreq = highpass.cornerHz;
    settings.lowpassType = lowpass.type;
    settings.lowpassPoles = lowpass.poles;
    settings.lowpassFreq = lowpass.cornerHz;
  }
  // Assigned after the preset is applied, so the profile's own separator, headstage, breakout and
  // method win over anything ApplyPreset may set.
  settings.separatorEnabled = separator.enabled;
  settings.separatorType = separator.type;
  settings.separatorPoles = separator.poles;
  settings.separatorFreq = separator.cornerHz;
  settings.headstageCoupling = headstage;
  settings.breakoutBoard = breakout;
  settings.method = method;
  return settings;
}

// Replaces a preset by the filters it stands for, so they can be edited one by one; the resulting
// Filters() keep the same preamplifier values. Does nothing when no preset is set.
void SettingsProfile::MakeArbitrary() {
  if (!preset) return;
  // The preset has to be resolved before it is reset below; afterwards Filters() would return the
  // old highpass and lowpass instead.
  const FilterSettings settings = Filters();
  highpass = {settings.highpassType, settings.highpassPoles, settings.highpassFreq};
  lowpass = {settings.lowpassType, settings.lowpassPoles, settings.lowpassFreq};
  preset.reset();
}

// The preamplifier filters are stored as plain values even if they equal a preset. Channels and
// records are not part of FilterSettings and keep their values.
void SettingsProfile::TakeFilters(const FilterSettings& settings) {
  preset.reset();
  highpass = {settings.highpassType, settings.highpassPoles, settings.highpassFreq};
  lowpass = {settings.lowpassType, settings.lowpassPoles, settings.lowpassFreq};
  separator = {settings.separatorEnabled, settings.separatorType, settings.separatorPoles, settings.separatorFreq};
  headstage = settings.headstageCoupling;
  breakout = settings.breakoutBoard;
  method = settings.method;
}

const char* ProfileMethodName(AlignmentMethod method) {
  return method == AlignmentMethod::Phase ? "phase" : "reverse";
}

std::optional<AlignmentMethod> MethodNamed(std::string_view name) {
  if (name == "reverse") return AlignmentMethod::Reverse;
  if (name == "phase") return AlignmentMethod::Phase;
  return std::nullopt;
}

// Returns the first problem in a fixed order, or an empty string. Enumerations are compared as
// numbers because a profile filled in by code can hold a value that no enumerator has.
std::string ProfileProblem(const SettingsProfile& profile) {
  const auto headstage = static_cast<std::int32_t>(profile.headstage);
  if (headstage < 1 || headstage > 3) return "'headstage' must be \"dc\", \"ac\" or \"vlsi\"";
  if (profile.method != AlignmentMethod::Reverse && profile.method != AlignmentMethod::Phase) {
    return "'method' must be \"reverse\" or \"phase\"";
  }
  // Only the half of the preamplifier settings in use is checked: beside a preset, a bad highpass
  // or lowpass does no harm, since Filters() does not read it.
  if (profile.preset) {
    if (*profile.preset < 0 || *profile.preset >= kPreampPresetCount) {
      return "'preamp.preset' must be a preset position from 0 to 11, not " + std::to_string(*profile.preset);
    }
  } else {
    const struct {
      const char* key;
      const PreampFilter& filter;
      bool highpass;
    } filters[] = {{"preamp.highpass", profile.highpass, true}, {"preamp.lowpass", profile.lowpass, false}};
    for (const auto& f : filters) {
      const auto type = static_cast<std::int32_t>(f.filter.type);
      if (type < 0 || type > 3) return std::string("'") + f.key + ".type' must be \"none\", \"butterworth\", \"bessel\" or \"elliptic\"";
      if (!PreampPolesAllowed(f.filter.poles)) {
        return std::string("'") + f.key + ".poles' must be 1, 2 or 4, not " + std::to_string(f.filter.poles);
      }
      // The last argument is false for a filter of type none, so its corner may lie at or above
      // HighestCornerHz(). Its pole count is checked all the same.
      std::string problem = CornerKeyProblem(std::string(f.key) + ".cornerHz", f.filter.cornerHz, f.highpass,
                                             f.filter.type != FilterType::None);
      if (!problem.empty()) return problem;
    }
  }
  const auto separatorType = static_cast<std::int32_t>(profile.separator.type);
  // The range starts at 1 where the preamplifier's starts at 0, and it holds even while the
  // separator is disabled, so that the stored type can be used when it is switched on.
  if (separatorType < 1 || separatorType > 3) return "'separator.type' must be \"butterworth\", \"bessel\" or \"elliptic\"";
  if (!SeparatorPolesAllowed(profile.separator.poles)) {
    return "'separator.poles' must be 2, 4, 6, 8, 10 or 12, not " + std::to_string(profile.separator.poles);
  }
  std::string problem = CornerKeyProblem("separator.cornerHz", profile.separator.cornerHz, false, profile.separator.enabled);
  if (!problem.empty()) return problem;
  // Having no list at all is allowed; a list that is present but empty is not.
  if (profile.channels) {
    if (profile.channels->empty()) return "'channels' must list at least one channel";
    for (std::size_t i = 0; i < profile.channels->size(); ++i) {
      const std::int32_t channel = (*profile.channels)[i];
      if (channel < 0 || channel >= kChannelCount) return "'channels' must hold channels from 1 to 1024";
      // Each entry must exceed the one before, so {3, 3} and {5, 2} are both refused.
      // ProfileFromJson sorts its list first, so this catches lists set by other code.
      if (i > 0 && channel <= (*profile.channels)[i - 1]) return "'channels' must list each channel once, ascending";
    }
  }
  return {};
}

// Does not check the profile itself; WriteProfileFile calls ProfileProblem beforehand. The order
// of the assignments fixes the order of the keys.
Json ProfileJson(const SettingsProfile& profile) {
  Json json = Json::object();
  json["format"] = kProfileFormat;
  json["version"] = kProfileVersion;
  json["headstage"] = ProfileHeadstageName(profile.headstage);
  Json preamp = Json::object();
  if (profile.preset) {
    // Unlike a channel, a preset position is written as it is, counted from 0.
    preamp["preset"] = *profile.preset;
  } else {
    preamp["highpass"] = FilterJson(profile.highpass.type, profile.highpass.poles, profile.highpass.cornerHz);
    preamp["lowpass"] = FilterJson(profile.lowpass.type, profile.lowpass.poles, profile.lowpass.cornerHz);
  }
  json["preamp"] = std::move(preamp);
  json["breakout"] = profile.breakout;
  Json separator = Json::object();
  separator["enabled"] = profile.separator.enabled;
  separator["type"] = ProfileTypeName(profile.separator.type);
  separator["poles"] = profile.separator.poles;
  separator["cornerHz"] = profile.separator.cornerHz;
  json["separator"] = std::move(separator);
  // Reverse is expressed by leaving the key out, so the text of a profile with that method does
  // not mention it.
  if (profile.method != AlignmentMethod::Reverse) json["method"] = ProfileMethodName(profile.method);
  if (profile.channels) {
    Json channels = Json::array();
    // Channel 0 is written as 1; ProfileFromJson takes the 1 off again.
    for (const std::int32_t channel : *profile.channels) channels.push_back(channel + 1);
    json["channels"] = std::move(channels);
  }
  json["records"] = profile.records;
  return json;
}

std::string ProfileText(const SettingsProfile& profile) { return ProfileJson(profile).dump(2) + "\n"; }

// Each step returns at the first failure with the message already in error. The profile is handed
// out only after the final check, so a caller does not get a half-filled one.
std::optional<SettingsProfile> ProfileFromJson(const Json& value, std::string& error) {
  Reader reader(error);
  const Json* root = reader.Object(value, "", {"format", "version", "headstage", "preamp", "breakout", "separator",
                                               "method", "channels", "records"});
  if (root == nullptr) {
    // The root has an empty path, so the reader's message would start with a pair of empty quotes;
    // it is replaced. For an unknown key the reader's message stands.
    if (!value.is_object()) error = "a settings profile must be a JSON object";
    return std::nullopt;
  }
  // The format is judged ahead of the version and the settings, but the check for unknown keys
  // above comes earlier still: a JSON file of another kind may be refused for one of its keys.
  const std::optional<std::string> format = reader.String(*root, "", "format", "\"zentrel-settings\"");
  if (!format) return std::nullopt;
  if (*format != kProfileFormat) {
    reader.Fail("format", "must be \"zentrel-settings\", not " + Quote(*format) + ": this is not a settings profile");
    return std::nullopt;
  }
  const std::optional<std::int64_t> version = reader.Integer(*root, "", "version", "1");
  if (!version) return std::nullopt;
  if (*version != kProfileVersion) {
    reader.Fail("version", "is " + std::to_string(*version) + "; this program reads version " +
                               std::to_string(kProfileVersion) + " only");
    return std::nullopt;
  }

  SettingsProfile profile;
  const std::optional<std::string> headstage = reader.String(*root, "", "headstage", "\"dc\", \"ac\" or \"vlsi\"");
  if (!headstage) return std::nullopt;
  if (*headstage == "dc") {
    profile.headstage = HeadstageCoupling::DC;
  } else if (*headstage == "ac") {
    profile.headstage = HeadstageCoupling::StandardAC;
  } else if (*headstage == "vlsi") {
    profile.headstage = HeadstageCoupling::VlsiAC;
  } else {
    reader.Fail("headstage", "must be \"dc\", \"ac\" or \"vlsi\", not " + Quote(*headstage));
    return std::nullopt;
  }

  const Json* preampValue = reader.Member(*root, "", "preamp");
  if (preampValue == nullptr) return std::nullopt;
  const Json* preamp = reader.Object(*preampValue, "preamp", {"preset", "highpass", "lowpass"});
  if (preamp == nullptr) return std::nullopt;
  if (preamp->contains("preset")) {
    // The two forms exclude each other, because a file holding both would leave open which filters
    // count.
    if (preamp->contains("highpass") || preamp->contains("lowpass")) {
      reader.Fail("preamp", "holds either \"preset\" or \"highpass\" and \"lowpass\", not both");
      return std::nullopt;
    }
    const std::optional<std::int64_t> preset =
        reader.Integer(*preamp, "preamp", "preset", "a preset position from 0 to 11");
    if (!preset) return std::nullopt;
    // The range is checked on the 64-bit value, before the cast below can change it.
    if (*preset < 0 || *preset >= kPreampPresetCount) {
      reader.Fail("preamp.preset", "must be a preset position from 0 to 11, not " + std::to_string(*preset));
      return std::nullopt;
    }
    profile.preset = static_cast<std::int32_t>(*preset);
  } else {
    // Clears whatever preset a new SettingsProfile starts with; if one stayed, Filters() would use
    // it instead of the filters read next.
    profile.preset.reset();
    // The pairs point into the profile, so ReadFilter fills it directly. Both keys are required:
    // an empty preamp object fails with "'preamp.highpass' is missing".
    for (auto [key, filter] : {std::pair{"highpass", &profile.highpass}, std::pair{"lowpass", &profile.lowpass}}) {
      const Json* member = reader.Member(*preamp, "preamp", key);
      if (member == nullptr) return std::nullopt;
      if (!ReadFilter(reader, *member, std::string("preamp.") + key, false, filter->type, filter->poles,
                      filter->cornerHz)) {
        return std::nullopt;
      }
    }
  }

  const std::optional<bool> breakout = reader.Bool(*root, "", "breakout");
  if (!breakout) return std::nullopt;
  profile.breakout = *breakout;

  const Json* separatorValue = reader.Member(*root, "", "separator");
  if (separatorValue == nullptr) return std::nullopt;
  // ReadFilter makes the same check, but enabled is read before it. Without this one, a separator
  // that is no object would be reported as lacking its enabled key.
  if (reader.Object(*separatorValue, "separator", {"enabled", "type", "poles", "cornerHz"}) == nullptr) {
    return std::nullopt;
  }
  const std::optional<bool> enabled = reader.Bool(*separatorValue, "separator", "enabled");
  if (!enabled) return std::nullopt;
  profile.separator.enabled = *enabled;
  if (!ReadFilter(reader, *separatorValue, "separator", true, profile.separator.type, profile.separator.poles,
                  profile.separator.cornerHz)) {
    return std::nullopt;
  }

  // An absent key is no error and leaves the method a new SettingsProfile starts with; a key that
  // is present has to hold a known name.
  if (root->contains("method")) {
    const std::optional<std::string> name = reader.String(*root, "", "method", "\"reverse\" or \"phase\"");
    if (!name) return std::nullopt;
    const std::optional<AlignmentMethod> method = MethodNamed(*name);
    if (!method) {
      reader.Fail("method", "must be \"reverse\" or \"phase\", not " + Quote(*name));
      return std::nullopt;
    }
    profile.method = *method;
  }

  // The key is optional, so null here means it is absent. A key present with the value null is
  // still refused, as it is not an array.
  if (const Json* channels = reader.Member(*root, "", "channels", false)) {
    if (!channels->is_array() || channels->empty()) {
      reader.Fail("channels", "must be a list of channel numbers from 1 to 1024, not " + Quote(*channels));
      return std::nullopt;
    }
    std::vector<std::int32_t> list;
    for (const Json& channel : *channels) {
      // The signed reading of a huge unsigned number can wrap, so such a number is also compared
      // as unsigned.
      if (!channel.is_number_integer() || channel.get<std::int64_t>() < 1 || channel.get<std::int64_t>() > kChannelCount ||
          (channel.is_number_unsigned() && channel.get<std::uint64_t>() > kChannelCount)) {
        reader.Fail("channels", "must hold channel numbers from 1 to 1024, not " + Quote(channel));
        return std::nullopt;
      }
      list.push_back(static_cast<std::int32_t>(channel.get<std::int64_t>() - 1));
    }
    // Files may list channels in any order and more than once. Sorting comes first because unique
    // drops only equal neighbours: [5, 2, 5] becomes {4, 1, 4}, then {1, 4, 4}, then {1, 4}.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    profile.channels = std::move(list);
  }
  if (root->contains("records")) {
    const std::optional<bool> records = reader.Bool(*root, "", "records");
    if (!records) return std::nullopt;
    profile.records = *records;
  }

  // Corner ranges are checked only here, as they depend on the filter's type and on whether the
  // separator is enabled.
  std::string problem = ProfileProblem(profile);
  if (!problem.empty()) {
    error = std::move(problem);
    return std::nullopt;
  }
  return profile;
}

// Text that is not usable JSON fails in ParseJsonText, with a message about the text; a wrong key
// or value fails in ProfileFromJson, with a message naming the key.
std::optional<SettingsProfile> ParseProfile(std::string_view text, std::string& error) {
  const std::optional<Json> value = ParseJsonText(text, "settings profile", error);
  if (!value) return std::nullopt;
  return ProfileFromJson(*value, error);
}

std::optional<SettingsProfile> ReadProfileFile(const std::string& path, std::string& error) {
  std::string text;
  // The size limit of 1048576 bytes is handed to the read, ahead of any parsing.
  if (!ReadSmallFile(path, kLargestProfile, text, error)) return std::nullopt;
  return ParseProfile(text, error);
}

bool WriteProfileFile(const std::string& path, const SettingsProfile& profile, std::string& error) {
  // Checked before the file is touched, so a profile that ProfileFromJson would refuse does not
  // replace a good one on the disk.
  std::string problem = ProfileProblem(profile);
  if (!problem.empty()) {
    error = std::move(problem);
    return false;
  }
  return WriteWholeFile(path, ProfileText(profile), error);
}

}  // namespace zentrel
