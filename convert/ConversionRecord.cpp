// Writing the record of a conversion as JSON, and reading back what a check needs.
#include "convert/ConversionRecord.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "convert/JsonText.h"
#include "convert/WholeFile.h"
#include "datafile/ContentHash.h"
#include "filters/ChainResponse.h"
#include "filters/ChainStages.h"
#include "filters/phase/PhaseCorrection.h"
#include "platform/Platform.h"

#ifndef ZENTREL_VERSION
// A build that does not define the macro still writes a record; its program version then reads
// "unknown".
#define ZENTREL_VERSION "unknown"
#endif

namespace zentrel {

namespace {

using Json = nlohmann::ordered_json;

// 16 MiB (16,777,216 bytes), the size limit ReadRecordFile hands to ReadSmallFile when it loads a
// record.
constexpr std::size_t kLargestRecord = std::size_t{16} << 20;

// A double as a C99 hexadecimal floating-point text ("0x1.8p+1"), which Python's
// float.fromhex and C's strtod read back to the same bits.
std::string Hex(double value) {
  // With no precision given, to_chars writes the shortest hexadecimal text that reads back to the
  // same double. The longest finite one, such as -1.fffffffffffffp+1023, takes 22 characters, so
  // 64 leave ample room.
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::hex);
  std::string hex(text.data(), result.ptr);
  // to_chars leaves out the "0x" that the readers of this text expect, and it must go after a
  // minus sign: 3.0 comes as "1.8p+1" and becomes "0x1.8p+1", -3.0 becomes "-0x1.8p+1".
  const bool negative = !hex.empty() && hex.front() == '-';
  hex.insert(negative ? 1 : 0, "0x");
  return hex;
}

// The chain keeps its response types as plain integers. None and any number outside the
// enumeration both leave the switch and give "none".
const char* TypeText(std::int32_t type) {
  switch (static_cast<FilterType>(type)) {
    case FilterType::Butterworth: return "butterworth";
    case FilterType::Bessel: return "bessel";
    case FilterType::Elliptic: return "elliptic";
    case FilterType::None: break;
  }
  return "none";
}

// Changes only an ASCII a to z in first place, whatever the locale: "butterworth" becomes
// "Butterworth". Empty text comes back as it is.
std::string Capitalised(std::string text) {
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = static_cast<char>(text.front() - 'a' + 'A');
  return text;
}

// Second-order sections as rows b0 b1 b2 a0 a1 a2 (scipy.signal's "sos" layout).
void AddSections(Json& stage, const std::vector<std::array<double, 6>>& rows) {
  // Both arrays are filled in the same pass, so row i of one is row i of the other: decimal
  // numbers for reading, hexadecimal text for the exact bits. No rows give two empty arrays, not
  // missing keys.
  Json sos = Json::array();
  Json sosHex = Json::array();
  for (const auto& row : rows) {
    Json numbers = Json::array();
    Json hexes = Json::array();
    for (double v : row) {
      numbers.push_back(v);
      hexes.push_back(Hex(v));
    }
    sos.push_back(std::move(numbers));
    sosHex.push_back(std::move(hexes));
  }
  stage["sos"] = std::move(sos);
  stage["sosHex"] = std::move(sosHex);
}

// One stage as the chain runs it: what it models (kind, response type, poles,
// corner), and its coefficients as the chain holds them. A one-pole stage gives its
// coefficient c and difference equation, and the same as one section (whose a1 is
// computed from c); a cascade its sections.
Json StageJson(const ChainStage& stage, const char* type, std::int32_t poles, double cornerHz) {
  // Every role not named here is recorded as a highpass, so a new lowpass role has to be added to
  // this test.
  const bool lowpass = stage.role == ChainStageRole::PreampLowpass || stage.role == ChainStageRole::SeparatorLowpass;
  Json json = Json::object();
  json["stage"] = ChainStageName(stage.role);
  json["kind"] = lowpass ? "lowpass" : "highpass";
  // A null type leaves the key out altogether; BidsFilter looks for the key to decide whether to
  // write its own "Type".
  if (type != nullptr) json["type"] = type;
  json["poles"] = poles;
  json["cornerHz"] = cornerHz;
  const double c = stage.coef;
  switch (stage.form) {
    case ChainStageForm::OnePoleLowpass:
      json["coefficient"] = c;
      json["coefficientHex"] = Hex(c);
      json["equation"] = "y[n] = y[n-1] + c (x[n] - y[n-1])";
      // Collecting terms gives y[n] - (1 - c) y[n-1] = c x[n], hence b0 = c and a1 = -(1 - c). For
      // c = 0.25 the row is 0.25 0 0 1 -0.75 0, whose gain at zero frequency is 0.25 / (1 - 0.75)
      // = 1.
      AddSections(json, {{c, 0.0, 0.0, 1.0, -(1.0 - c), 0.0}});
      break;
    case ChainStageForm::OnePoleHighpass:
      json["coefficient"] = c;
      json["coefficientHex"] = Hex(c);
      json["equation"] = "y[n] = c (y[n-1] + x[n] - x[n-1])";
      // Collecting terms gives y[n] - c y[n-1] = c x[n] - c x[n-1]. For c = 0.9 the row is 0.9
      // -0.9 0 1 -0.9 0; b0 and b1 cancel, so a constant input gives nothing.
      AddSections(json, {{c, -c, 0.0, 1.0, -c, 0.0}});
      break;
    case ChainStageForm::Cascade: {
      // A cascade that could not be made passes the signal on: no section.
      std::vector<std::array<double, 6>> rows;
      if (stage.cascade != nullptr) {
        for (const BiquadCascade::Section& s : stage.cascade->Sections()) {
          // A section holds no a0. The 1.0 fills that column, which the row layout requires.
          rows.push_back({s.b0, s.b1, s.b2, 1.0, s.a1, s.a2});
        }
      }
      AddSections(json, rows);
      break;
    }
  }
  return json;
}

// One BIDS filter description: the cutoff and the roll-off of a stage.
Json BidsFilter(const Json& stage) {
  // Works from the JSON that StageJson made, not from the chain, so both descriptions of a stage
  // in the record agree. It relies on the keys poles, kind and cornerHz being there.
  Json filter = Json::object();
  const int poles = stage["poles"].get<int>();
  if (stage.contains("type")) filter["Type"] = Capitalised(stage["type"].get<std::string>());
  filter["Kind"] = stage["kind"];
  filter["Poles"] = poles;
  filter["CutoffHz"] = stage["cornerHz"];
  // Each pole adds 6 dB per octave, so a stage of 4 poles gives "24dB/Octave".
  filter["RollOff"] = std::to_string(6 * poles) + "dB/Octave";
  return filter;
}

Json ResponseTable(const FilterSettings& settings, std::int32_t slowRate) {
  Json table = Json::array();
  ChainResponse response;
  std::string error;
  // A response that cannot be built gives an empty table and its error text is dropped; the rest
  // of the record is still written.
  if (!response.Build(settings, slowRate, error)) return table;
  for (const ChainPoint& point : DelayTable(response)) {
    Json row = Json::object();
    row["frequencyHz"] = point.frequencyHz;
    row["gainDb"] = point.gainDb;
    row["delayMs"] = point.groupDelayMs;
    table.push_back(std::move(row));
  }
  return table;
}

Json FileJson(const RecordedFile& file) {
  Json json = Json::object();
  // The name is taken from the path through the platform's UTF-8 conversions. It is there for
  // readers of the record: ReadFile takes back only the path, the size and the hash.
  json["name"] = platform::Utf8FromPath(platform::PathFromUtf8(file.path).filename());
  json["path"] = file.path;
  json["bytes"] = file.bytes;
  json["hash"] = file.hash;
  return json;
}

Json ChannelsJson(const std::vector<RecordedChannel>& channels, bool withReason) {
  Json list = Json::array();
  for (const RecordedChannel& channel : channels) {
    Json entry = Json::object();
    entry["number"] = channel.number;
    entry["name"] = channel.name;
    if (withReason) entry["reason"] = channel.reason;
    list.push_back(std::move(entry));
  }
  return list;
}

// What ContentHash::Hex gives: 32 lowercase hexadecimal digits.
constexpr std::size_t kHashDigits = 32;

bool IsHashText(const std::string& text) {
  if (text.size() != kHashDigits) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Fills file from the object under key, or returns false with error naming that key. The fields
// are set before the hash is checked, so after a false return file may hold refused values and
// must not be used.
bool ReadFile(const Json& value, const char* key, RecordedFile& file, std::string& error) {
  const auto found = value.find(key);
  if (found == value.end() || !found->is_object()) {
    error = std::string("'") + key + "' is missing";
    return false;
  }
  const Json& f = *found;
  // Each contains comes before the [] on the same key, because [] on a constant object requires
  // the key to exist. The size must be a non-negative integer: -1 and 12.5 are refused.
  if (!f.contains("path") || !f["path"].is_string() || !f.contains("bytes") || !f["bytes"].is_number_unsigned() ||
      !f.contains("hash") || !f["hash"].is_string()) {
    error = std::string("'") + key + "' needs a path, a size in bytes and a hash";
    return false;
  }
  file.path = f["path"].get<std::string>();
  file.bytes = f["bytes"].get<std::uint64_t>();
  file.hash = f["hash"].get<std::string>();
  if (!IsHashText(file.hash)) {
    // A hash text of more than 40 characters is cut to its first 37 and "...", which keeps the
    // message short whatever the file holds.
    error = std::string("'") + key + ".hash' must be " + std::to_string(kHashDigits) + " hexadecimal digits (" +
            ContentHash::kAlgorithm + "), not \"" + (file.hash.size() > 40 ? file.hash.substr(0, 37) + "..." : file.hash) +
            "\"";
    return false;
  }
  return true;
}

}  // namespace

// Types, pole counts and coefficients come from the chain but corner frequencies from settings, so
// the two must belong together or the record would pair a coefficient with the wrong corner.
Json ChainStagesJson(const FilterIPP& chain, const FilterSettings& settings) {
  Json stages = Json::array();
  for (const ChainStage& stage : chain.Stages()) {
    switch (stage.role) {
      case ChainStageRole::PreampLowpass:
        stages.push_back(StageJson(stage, TypeText(chain.lowpassType), chain.lowpassPoles, settings.lowpassFreq));
        break;
      case ChainStageRole::SeparatorLowpass:
        stages.push_back(
            StageJson(stage, TypeText(chain.separatorType), chain.separatorPoles, settings.separatorFreq));
        break;
      case ChainStageRole::HeadstageHighpass:
        // The RC couplings have no response type.
        stages.push_back(StageJson(
            stage, nullptr, 1,
            chain.headstageCoupling == static_cast<std::int32_t>(HeadstageCoupling::StandardAC) ? 0.33 : 0.8));
        break;
      // This corner is fixed, not a user setting, and the null type leaves "type" out as for the
      // headstage.
      case ChainStageRole::BoardHighpass:
        stages.push_back(StageJson(stage, nullptr, 1, 0.72));
        break;
      case ChainStageRole::PreampHighpass:
        stages.push_back(StageJson(stage, TypeText(chain.highpassType), chain.highpassPoles, settings.highpassFreq));
        break;
    }
  }
  return stages;
}

std::string RecordPathFor(const std::string& outputPath) {
  const std::size_t n = outputPath.size();
  // "a.kdr" gives "a.json". The match is exact in case, so "a.KDR" gives "a.KDR.json", and a bare
  // ".kdr" has no name before the ending and gives ".kdr.json".
  if (n > 4 && outputPath.compare(n - 4, 4, ".kdr") == 0) return outputPath.substr(0, n - 4) + ".json";
  return outputPath + ".json";
}

std::string RecordText(const RecordContents& contents, const FilterIPP& chain) {
  // The filters come from the profile and the coefficients from chain, which is why the chain must
  // have been configured from this same profile. Keys appear in the text in the order they are set
  // below.
  const FilterSettings settings = contents.profile.Filters();
  Json record = Json::object();
  record["format"] = kRecordFormat;
  record["version"] = kRecordVersion;
  Json program = Json::object();
  program["name"] = contents.program;
  program["version"] = ZENTREL_VERSION;
  record["program"] = std::move(program);
  record["time"] = contents.time;
  record["hashAlgorithm"] = ContentHash::kAlgorithm;
  record["input"] = FileJson(contents.input);
  record["output"] = FileJson(contents.output);
  record["profile"] = ProfileJson(contents.profile);
  record["slowRateHz"] = contents.slowRate;
  record["channelsAligned"] = ChannelsJson(contents.aligned, false);
  record["channelsPassedThrough"] = ChannelsJson(contents.passedThrough, true);

  const Json stages = ChainStagesJson(chain, settings);
  Json model = Json::object();
  const bool phase = settings.method == AlignmentMethod::Phase;
  model["method"] = ProfileMethodName(settings.method);
  model["oversampling"] = chain.oversampling;
  // The cast makes the product 64 bits wide. A slow rate of 2000 Hz with oversampling 2 gives
  // 4000.
  model["modelRateHz"] = static_cast<std::int64_t>(chain.slowRate) * chain.oversampling;
  if (phase) {
    PhaseCorrection correction;
    std::string error;
    model["direction"] = "each aligned channel is run at the slow rate through a zero-phase FIR whose response is "
                         "the phase of the stages listed (evaluated at the model rate) conjugated at unit magnitude, "
                         "so that their phase shift is cancelled and the recorded amplitude kept";
    // The correction is designed here only to count its taps. If the design fails the key is left
    // out and the record is still written.
    if (correction.Design(settings, contents.slowRate, error)) {
      model["correctionTaps"] = correction.Taps().size();
    }
  } else {
    model["direction"] = "each aligned channel is oversampled, run through the stages in the order listed in "
                         "reverse time, and decimated back to the slow rate";
  }
  model["stages"] = stages;
  record["chain"] = std::move(model);
  record["responseTable"] = ResponseTable(settings, contents.slowRate);
  Json warnings = Json::array();
  for (const std::string& warning : contents.warnings) warnings.push_back(warning);
  record["warnings"] = std::move(warnings);

  Json hardware = Json::object();
  Json software = Json::object();
  for (const Json& stage : stages) {
    // Sorts the stages by the text ChainStageName gave them: the separator is the software filter,
    // all others are hardware. A change to that name must be made here too, or the separator would
    // be listed as hardware.
    const std::string name = stage["stage"].get<std::string>();
    (name == "Separator lowpass" ? software : hardware)[name] = BidsFilter(stage);
  }
  Json alignment = Json::object();
  if (phase) {
    alignment["Description"] =
        "Zentrel phase-only alignment: a zero-phase FIR with the conjugated phase of the model of the hardware "
        "filters above at unit gain, cancelling their phase shift; the net gain is the hardware's";
  } else {
    // The recording already carries the hardware's response H. The reverse run multiplies by its
    // conjugate, leaving |H| squared: no phase, and a gain of -3 dB becomes -6 dB.
    alignment["Description"] =
        "Zentrel phase alignment: the model of the hardware filters above run in reverse time, cancelling their "
        "phase shift; the net gain in dB is twice the hardware's";
    alignment["Oversampling"] = chain.oversampling;
  }
  software["Zentrel alignment"] = std::move(alignment);
  // Hardware can be empty when the chain has no such stage, and "n/a" then stands in for the
  // object. Software needs no such case, since the alignment entry is always in it.
  record["HardwareFilters"] = hardware.empty() ? Json("n/a") : std::move(hardware);
  record["SoftwareFilters"] = std::move(software);
  // Names, paths and warnings may hold bytes that are not valid UTF-8. The replace handler writes
  // a replacement character for them, where the default would throw.
  return record.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The checks run from the general to the particular and stop at the first failure, so error tells
// the most basic thing wrong.
std::optional<RecordForCheck> ReadRecordFile(const std::string& path, std::string& error) {
  std::string text;
  if (!ReadSmallFile(path, kLargestRecord, text, error)) return std::nullopt;
  const std::optional<Json> parsed = ParseJsonText(text, "record", error);
  if (!parsed) return std::nullopt;
  const Json& record = *parsed;
  // The object test must come first, as value() throws on anything else. A missing key gives null,
  // which equals no expected value, so absent and wrong are refused alike here and in the two
  // tests below.
  if (!record.is_object() || record.value("format", Json()) != kRecordFormat) {
    error = "not a Zentrel record (its 'format' is not \"zentrel-record\")";
    return std::nullopt;
  }
  if (record.value("version", Json()) != kRecordVersion) {
    error = "a record version this program does not read";
    return std::nullopt;
  }
  if (record.value("hashAlgorithm", Json()) != ContentHash::kAlgorithm) {
    error = std::string("'hashAlgorithm' is not \"") + ContentHash::kAlgorithm + "\"";
    return std::nullopt;
  }
  RecordForCheck check;
  if (!ReadFile(record, "input", check.input, error) || !ReadFile(record, "output", check.output, error)) {
    return std::nullopt;
  }
  if (!record.contains("profile")) {
    error = "'profile' is missing";
    return std::nullopt;
  }
  std::string problem;
  // ProfileFromJson reports into its own string so that the message can say the trouble lies in
  // the record's profile.
  std::optional<SettingsProfile> profile = ProfileFromJson(record["profile"], problem);
  if (!profile) {
    error = "its profile: " + problem;
    return std::nullopt;
  }
  check.profile = std::move(*profile);
  return check;
}

std::string UtcTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  platform::UtcTime(now, utc);
  char text[32];
  // The text is 20 characters and a terminator, so it fits the 32 bytes.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace zentrel
