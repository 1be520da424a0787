// Settings profiles: the canonical text, round trips, and every kind of damaged
// profile refused with a message that names the key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/SettingsProfile.h"
#include "tests/support/ScratchFiles.h"

namespace zentrel {
namespace {

using zentrel::testing::ScratchFolder;

constexpr const char* kDefaultText = R"({
  "format": "zentrel-settings",
  "version": 1,
  "headstage": "dc",
  "preamp": {
    "preset": 0
  },
  "breakout": false,
  "separator": {
    "enabled": false,
    "type": "bessel",
    "poles": 4,
    "cornerHz": 200.0
  },
  "records": true
}
)";

// A profile as far from the default as the format allows in most places: no preset, its own
// filters, a channel list, and records off. The method is not set, so its text holds no "method"
// key.
SettingsProfile Arbitrary() {
  SettingsProfile profile;
  // A new profile starts on preset 0. Unless that is cleared, the highpass and lowpass set below
  // would stand beside a preset, and a "preamp" object holds one or the other, not both.
  profile.preset.reset();
  profile.headstage = HeadstageCoupling::VlsiAC;
  profile.highpass = {FilterType::Elliptic, 4, 0.1 + 0.2};  // not the double 0.3
  // Type None still carries poles and a corner, and both must survive the file. One third has no
  // exact decimal or binary form, so a writer that rounds to a few digits gives back another
  // double.
  profile.lowpass = {FilterType::None, 1, 1.0 / 3.0};
  profile.breakout = true;
  // 12 is the highest pole count a separator may have. The corner has more digits than a double
  // holds; what must come back is the double the compiler rounds it to, not these digits.
  profile.separator = {true, FilterType::Butterworth, 12, 123.456789012345678};
  // Counted from 0 in memory and from 1 in the file: 0, 2 and 1023 are written as 1, 3 and 1024,
  // so both ends of the range are covered.
  profile.channels = std::vector<std::int32_t>{0, 2, 1023};
  profile.records = false;
  return profile;
}

// Two defaults are tied together here: the filters a new profile yields must equal a new
// FilterSettings, and its text must match to the byte. Changing a default in only one of the two
// types fails the first check.
TEST(SettingsProfile, DefaultsAreTheWindowsStartAndWriteCanonically) {
  const SettingsProfile defaults;
  EXPECT_EQ(defaults.Filters(), FilterSettings{});
  EXPECT_EQ(ProfileText(defaults), kDefaultText);
}

// The three profiles take the two forms of "preamp": a preset position (0 and 9) and a written-out
// filter pair. Preset 9 also has a headstage other than "dc".
TEST(SettingsProfile, RoundTripsKeepEveryBitAndTheSameText) {
  SettingsProfile presetNine;
  presetNine.preset = 9;
  presetNine.headstage = HeadstageCoupling::StandardAC;
  for (const SettingsProfile& profile : {SettingsProfile{}, Arbitrary(), presetNine}) {
    const std::string text = ProfileText(profile);
    std::string error;
    const std::optional<SettingsProfile> read = ParseProfile(text, error);
    ASSERT_TRUE(read.has_value()) << error << "\n" << text;
    // Equal filters alone don't prove equal profiles, since preset 8 and its MakeArbitrary copy
    // give the same Filters(). That is why the preset, the channels and the records switch are
    // compared on their own below.
    EXPECT_EQ(read->Filters(), profile.Filters());
    EXPECT_EQ(read->preset, profile.preset);
    EXPECT_EQ(read->channels, profile.channels);
    EXPECT_EQ(read->records, profile.records);
    // Writing what was read must give the same text again, so loading and saving a profile without
    // a change leaves its file the same.
    EXPECT_EQ(ProfileText(*read), text);
  }
  // The doubles come back to the bit.
  std::string error;
  const std::optional<SettingsProfile> read = ParseProfile(ProfileText(Arbitrary()), error);
  ASSERT_TRUE(read.has_value()) << error;
  // EXPECT_EQ compares doubles exactly, without a tolerance. 0.1 + 0.2 is 0.30000000000000004, so
  // a text shortened to 0.3 would fail here.
  EXPECT_EQ(read->highpass.cornerHz, 0.1 + 0.2);
  EXPECT_EQ(read->lowpass.cornerHz, 1.0 / 3.0);
  EXPECT_EQ(read->separator.cornerHz, 123.456789012345678);
}

// The default method writes no "method" key, so that profiles read and write as they
// always did; "phase" is written after the separator and read back; "reverse"
// written by hand reads as the default and is written back without the key.
TEST(SettingsProfile, TheMethodIsWrittenOnlyWhenItIsNotTheDefault) {
  EXPECT_EQ(ProfileText(SettingsProfile{}).find("method"), std::string::npos);
  SettingsProfile phase;
  phase.method = AlignmentMethod::Phase;
  const std::string text = ProfileText(phase);
  std::string expected = kDefaultText;
  // A replaced length of 0 makes this an insertion. The search text includes the two leading
  // spaces, so the new line lands between the separator's closing brace and the start of the
  // "records" line.
  expected.replace(expected.find("  \"records\""), 0, "  \"method\": \"phase\",\n");
  EXPECT_EQ(text, expected);
  std::string error;
  const std::optional<SettingsProfile> read = ParseProfile(text, error);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(read->method, AlignmentMethod::Phase);
  EXPECT_EQ(read->Filters().method, AlignmentMethod::Phase);
  EXPECT_EQ(ProfileText(*read), text);

  std::string byHand = kDefaultText;
  byHand.replace(byHand.find("  \"records\""), 0, "  \"method\": \"reverse\",\n");
  const std::optional<SettingsProfile> reverse = ParseProfile(byHand, error);
  ASSERT_TRUE(reverse.has_value()) << error;
  EXPECT_EQ(reverse->method, AlignmentMethod::Reverse);
  EXPECT_EQ(ProfileText(*reverse), kDefaultText);

  // The filters' method comes back into a profile taken from them.
  SettingsProfile taken;
  // The new profile starts with the default method, Reverse, so the check fails if TakeFilters
  // leaves the method alone.
  taken.TakeFilters(phase.Filters());
  EXPECT_EQ(taken.method, AlignmentMethod::Phase);
}

// MakeArbitrary clears the preset and copies the preset's filter values into the profile's own
// highpass and lowpass, which can then be edited. Preset 8 suits the test because its label says
// 300 Hz while its lowpass corner is 292 Hz: the value must come from the table, not from the
// label.
TEST(SettingsProfile, PresetsBecomeArbitraryFiltersWithTheirValues) {
  SettingsProfile profile;
  profile.preset = 8;
  profile.MakeArbitrary();
  EXPECT_FALSE(profile.preset.has_value());
  EXPECT_EQ(profile.lowpass.cornerHz, 292.0);
  EXPECT_EQ(profile.highpass.cornerHz, 3.3);
  // A second profile still on preset 8 is the reference: giving up the preset must not change the
  // filters a conversion gets.
  SettingsProfile again;
  again.preset = 8;
  EXPECT_EQ(profile.Filters(), again.Filters());
}

// The list [5, 3, 5, 1024] is sorted and its second 5 dropped, giving 3, 5, 1024; less one each,
// that is 2, 4, 1023 in memory. Writing adds the one back and puts each number on its own line, so
// the saved list differs from the one typed by hand.
TEST(SettingsProfile, ChannelsAreSortedOnceAndNumberedFromOneInTheFile) {
  std::string text = kDefaultText;
  text.insert(text.find("  \"records\""), "  \"channels\": [5, 3, 5, 1024],\n");
  std::string error;
  const std::optional<SettingsProfile> read = ParseProfile(text, error);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(read->channels, (std::vector<std::int32_t>{2, 4, 1023}));
  EXPECT_NE(ProfileText(*read).find("\"channels\": [\n    3,\n    5,\n    1024\n  ]"), std::string::npos)
      << ProfileText(*read);
}

// One row of the table: a single edit of the default text and the complete error it must cause.
// The name serves only to tell the rows apart in test output.
struct Damage {
  const char* name;
  const char* from;  // replaced in the default text (empty: the whole text)
  const char* to;
  const char* message;  // expected in the error
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Damage. Without it a failing row would be shown as the raw bytes of the struct, mostly
// pointers.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedProfile : public ::testing::TestWithParam<Damage> {};

// Applies the row's edit to a fresh copy of the default text, then expects no profile and the
// exact message. Because the whole message is compared, a reworded error has to be changed in the
// table too.
TEST_P(DamagedProfile, IsRefusedWithAMessageNamingTheKey) {
  const Damage& d = GetParam();
  std::string text = kDefaultText;
  if (std::string(d.from).empty()) {
    text = d.to;
  } else {
    // Only the first match is replaced, so a fragment must be unique or come first in the default
    // text. The assertion stops a row whose fragment is no longer there; otherwise the undamaged
    // text would be parsed and the failure would point at the parser.
    const std::size_t at = text.find(d.from);
    ASSERT_NE(at, std::string::npos) << d.from;
    text.replace(at, std::string(d.from).size(), d.to);
  }
  std::string error;
  EXPECT_FALSE(ParseProfile(text, error).has_value()) << text;
  EXPECT_EQ(error, d.message) << text;
}

// Messages quote the parsed value, not the typed one: 1e6 comes back as 1e+06. 1e308 fits a double
// and meets the range check, while 1e400 does not fit and is refused as JSON. Poles of 4.0 are
// refused although equal to 4, because a whole number is required. In NotJson the text has 12
// characters, so the error is at column 13. Rows that replace "preset": 0 with filters remove the
// preset; otherwise the rule against holding both would answer first.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedProfile,
    ::testing::Values(
        Damage{"NotJson", "", "{ \"format\": ",
               "not a JSON settings profile: parse error at line 1, column 13: syntax error while parsing value - "
               "unexpected end of input; expected '[', '{', or a literal"},
        Damage{"NotAnObject", "", "[1, 2]", "a settings profile must be a JSON object"},
        Damage{"OtherFormat", "\"zentrel-settings\"", "\"zentrel-record\"",
               "'format' must be \"zentrel-settings\", not \"zentrel-record\": this is not a settings profile"},
        Damage{"NewerVersion", "\"version\": 1", "\"version\": 2",
               "'version' is 2; this program reads version 1 only"},
        Damage{"UnknownKey", "\"breakout\": false", "\"breakout\": false, \"gain\": 3",
               "'gain' is not a key of a settings profile"},
        Damage{"UnknownNestedKey", "\"poles\": 4", "\"poles\": 4, \"ripple\": 0.5",
               "'separator.ripple' is not a key of a settings profile"},
        Damage{"MissingKey", "\"breakout\": false,", "", "'breakout' is missing"},
        Damage{"MissingFormat", "\"format\": \"zentrel-settings\",", "", "'format' is missing"},
        Damage{"WrongTypeBool", "\"breakout\": false", "\"breakout\": \"no\"",
               "'breakout' must be true or false, not \"no\""},
        Damage{"WrongTypeNumber", "\"cornerHz\": 200.0", "\"cornerHz\": \"200\"",
               "'separator.cornerHz' must be a number of Hz, not \"200\""},
        Damage{"FractionalPoles", "\"poles\": 4", "\"poles\": 4.0",
               "'separator.poles' must be 2, 4, 6, 8, 10 or 12, not 4.0"},
        Damage{"OddSeparatorPoles", "\"poles\": 4", "\"poles\": 5",
               "'separator.poles' must be 2, 4, 6, 8, 10 or 12, not 5"},
        Damage{"SeparatorTypeNone", "\"type\": \"bessel\"", "\"type\": \"none\"",
               "'separator.type' must be \"butterworth\", \"bessel\" or \"elliptic\", not \"none\""},
        Damage{"SeparatorCornerZero", "\"cornerHz\": 200.0", "\"cornerHz\": 0",
               "'separator.cornerHz' must be above 0 Hz, not 0"},
        // Corners no chain can run at any slow rate, or that the window's boxes
        // take for out of range.
        Damage{"SeparatorCornerHuge", "\"enabled\": false,\n    \"type\": \"bessel\",\n    \"poles\": 4,\n    \"cornerHz\": 200.0",
               "\"enabled\": true, \"type\": \"bessel\", \"poles\": 4, \"cornerHz\": 1e308",
               "'separator.cornerHz' must be above 0 Hz and below 2000 Hz, not 1e+308"},
        Damage{"SeparatorCornerAMegahertz", "\"enabled\": false,\n    \"type\": \"bessel\",\n    \"poles\": 4,\n    \"cornerHz\": 200.0",
               "\"enabled\": true, \"type\": \"bessel\", \"poles\": 4, \"cornerHz\": 1e6",
               "'separator.cornerHz' must be above 0 Hz and below 2000 Hz, not 1e+06"},
        Damage{"SeparatorCornerAtTheLimit", "\"enabled\": false,\n    \"type\": \"bessel\",\n    \"poles\": 4,\n    \"cornerHz\": 200.0",
               "\"enabled\": true, \"type\": \"bessel\", \"poles\": 4, \"cornerHz\": 2000",
               "'separator.cornerHz' must be above 0 Hz and below 2000 Hz, not 2000"},
        Damage{"SeparatorCornerSubnormal", "\"enabled\": false,\n    \"type\": \"bessel\",\n    \"poles\": 4,\n    \"cornerHz\": 200.0",
               "\"enabled\": true, \"type\": \"bessel\", \"poles\": 4, \"cornerHz\": 5e-324",
               "'separator.cornerHz' must be above 0 Hz and below 2000 Hz, not 5e-324 (too small a number to be "
               "used)"},
        // A disabled separator keeps its corner, as the window's box does; only
        // numbers the box takes for out of range are refused.
        Damage{"DisabledSeparatorCornerSubnormal", "\"cornerHz\": 200.0", "\"cornerHz\": 5e-324",
               "'separator.cornerHz' must be above 0 Hz, not 5e-324 (too small a number to be used)"},
        Damage{"LowpassCornerHuge", "\"preset\": 0",
               "\"highpass\": {\"type\": \"bessel\", \"poles\": 1, \"cornerHz\": 1}, \"lowpass\": {\"type\": "
               "\"butterworth\", \"poles\": 4, \"cornerHz\": 1e308}",
               "'preamp.lowpass.cornerHz' must be above 0 Hz and below 2000 Hz, not 1e+308"},
        Damage{"HighpassCornerHuge", "\"preset\": 0",
               "\"highpass\": {\"type\": \"bessel\", \"poles\": 1, \"cornerHz\": 2500}, \"lowpass\": {\"type\": "
               "\"none\", \"poles\": 4, \"cornerHz\": 170}",
               "'preamp.highpass.cornerHz' must be from 0.0249 Hz to below 2000 Hz, not 2500"},
        // A key given twice: one of the values would be dropped without a word.
        Damage{"DuplicateKey", "\"breakout\": false", "\"breakout\": false, \"breakout\": true",
               "not a usable settings profile: 'breakout' appears twice"},
        Damage{"DuplicateNestedKey", "\"cornerHz\": 200.0", "\"cornerHz\": 200.0, \"cornerHz\": 150.0",
               "not a usable settings profile: 'separator.cornerHz' appears twice"},
        Damage{"HugeNumber", "\"cornerHz\": 200.0", "\"cornerHz\": 1e400",
               "not a JSON settings profile: number overflow parsing '1e400'"},
        Damage{"PresetOutOfRange", "\"preset\": 0", "\"preset\": 12",
               "'preamp.preset' must be a preset position from 0 to 11, not 12"},
        Damage{"NegativePreset", "\"preset\": 0", "\"preset\": -1",
               "'preamp.preset' must be a preset position from 0 to 11, not -1"},
        Damage{"PresetAndFilters", "\"preset\": 0",
               "\"preset\": 0, \"highpass\": {\"type\": \"bessel\", \"poles\": 1, \"cornerHz\": 1}",
               "'preamp' holds either \"preset\" or \"highpass\" and \"lowpass\", not both"},
        Damage{"LowpassMissing", "\"preset\": 0", "\"highpass\": {\"type\": \"bessel\", \"poles\": 1, \"cornerHz\": 1}",
               "'preamp.lowpass' is missing"},
        Damage{"PreampPoles", "\"preset\": 0",
               "\"highpass\": {\"type\": \"bessel\", \"poles\": 3, \"cornerHz\": 1}, \"lowpass\": {\"type\": "
               "\"none\", \"poles\": 4, \"cornerHz\": 170}",
               "'preamp.highpass.poles' must be 1, 2 or 4, not 3"},
        Damage{"HighpassBelowTheLowest", "\"preset\": 0",
               "\"highpass\": {\"type\": \"bessel\", \"poles\": 1, \"cornerHz\": 0.02}, \"lowpass\": {\"type\": "
               "\"none\", \"poles\": 4, \"cornerHz\": 170}",
               "'preamp.highpass.cornerHz' must be from 0.0249 Hz to below 2000 Hz, not 0.02"},
        Damage{"UnknownType", "\"preset\": 0",
               "\"highpass\": {\"type\": \"chebyshev\", \"poles\": 1, \"cornerHz\": 1}, \"lowpass\": {\"type\": "
               "\"none\", \"poles\": 4, \"cornerHz\": 170}",
               "'preamp.highpass.type' must be \"none\", \"butterworth\", \"bessel\" or \"elliptic\", not "
               "\"chebyshev\""},
        Damage{"PreampNotAnObject", "{\n    \"preset\": 0\n  }", "0", "'preamp' must be an object, not 0"},
        Damage{"Headstage", "\"dc\"", "\"AC\"", "'headstage' must be \"dc\", \"ac\" or \"vlsi\", not \"AC\""},
        Damage{"ChannelZero", "\"records\": true", "\"channels\": [0], \"records\": true",
               "'channels' must hold channel numbers from 1 to 1024, not 0"},
        Damage{"ChannelsEmpty", "\"records\": true", "\"channels\": [], \"records\": true",
               "'channels' must be a list of channel numbers from 1 to 1024, not []"},
        Damage{"ChannelsText", "\"records\": true", "\"channels\": \"1-3\", \"records\": true",
               "'channels' must be a list of channel numbers from 1 to 1024, not \"1-3\""},
        Damage{"RecordsText", "\"records\": true", "\"records\": 1", "'records' must be true or false, not 1"},
        Damage{"MethodUnknown", "\"records\": true", "\"method\": \"forward\", \"records\": true",
               "'method' must be \"reverse\" or \"phase\", not \"forward\""},
        Damage{"MethodNotText", "\"records\": true", "\"method\": 2, \"records\": true",
               "'method' must be \"reverse\" or \"phase\", not 2"}));

// JSON nested far deeper than a profile is refused before any value is built, so
// that neither the parser nor the message that quotes a value runs out of stack.
class DeepProfile : public ::testing::TestWithParam<int> {};

// Builds two well-formed texts of the given depth, so depth is the one thing to refuse at the JSON
// level: for 2 levels they would be [[]] and {"a":{"a":0}}. Arrays and objects are both tried
// because each kind of bracket has to count towards the limit.
TEST_P(DeepProfile, IsRefusedWithoutRecursion) {
  const int levels = GetParam();
  std::string arrays = std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
  std::string objects;
  for (int i = 0; i < levels; ++i) objects += "{\"a\":";
  objects += "0" + std::string(static_cast<std::size_t>(levels), '}');
  const std::string refusal =
      "not a usable settings profile: it is nested more than 16 levels deep, deeper than any file of this program";
  for (const std::string& text : {arrays, objects}) {
    std::string error;
    EXPECT_FALSE(ParseProfile(text, error).has_value());
    // Only the first 20 characters are shown on failure: at 100000 levels the object text is
    // 600001 characters long.
    EXPECT_EQ(error, refusal) << text.substr(0, 20);
  }
}

// 17 is the first depth over the limit of 16, and the test after this one covers 16 itself. 100000
// is deep enough that a parser or destructor calling itself once per level could exhaust the
// stack.
INSTANTIATE_TEST_SUITE_P(Levels, DeepProfile, ::testing::Values(17, 1000, 100000));

// Sixteen levels are still read as JSON: the profile is then refused for what it holds.
TEST(SettingsProfile, SixteenLevelsAreStillJson) {
  std::string error;
  // The error is the one the "[1, 2]" row gets, which shows that the depth check let the text
  // through and the check for an object refused it.
  EXPECT_FALSE(ParseProfile(std::string(16, '[') + std::string(16, ']'), error).has_value());
  EXPECT_EQ(error, "a settings profile must be a JSON object");
}

// Covers one good write and read, then a refused profile, then paths that can't be used. The steps
// share one folder and depend on order: the refused write must find the file from the first write
// in place.
TEST(SettingsProfile, FilesAreReadAndWrittenWholeOrNotAtAll) {
  ScratchFolder folder;
  const std::string path = folder.Path("lab.json");
  std::string error;
  ASSERT_TRUE(WriteProfileFile(path, Arbitrary(), error)) << error;
  const std::optional<SettingsProfile> read = ReadProfileFile(path, error);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(ProfileText(*read), ProfileText(Arbitrary()));

  // A profile no window offers is refused and the earlier file stays as it was.
  SettingsProfile bad = Arbitrary();
  // WriteProfileFile applies the reader's rules before it touches the file, with the same wording
  // as for a damaged text, so it can't leave a profile that ReadProfileFile would then refuse.
  bad.separator.poles = 7;
  EXPECT_FALSE(WriteProfileFile(path, bad, error));
  EXPECT_EQ(error, "'separator.poles' must be 2, 4, 6, 8, 10 or 12, not 7");
  const std::vector<std::uint8_t> bytes = zentrel::testing::ReadAll(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ProfileText(Arbitrary()));
  // Counts the folder's entries; a default-constructed directory_iterator is the end. One entry
  // means that the refused write left no temporary file beside lab.json.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Folder()), std::filesystem::directory_iterator()),
            1);

  EXPECT_FALSE(ReadProfileFile(folder.Path("missing.json"), error).has_value());
  EXPECT_NE(error.find("can't open"), std::string::npos) << error;
  // The folder exists, so this is a different case from the missing file above and has its own
  // message.
  EXPECT_FALSE(ReadProfileFile(folder.Folder(), error).has_value());
  EXPECT_NE(error.find("is not a file"), std::string::npos) << error;
  // Missing parent folders are not created; the write fails instead.
  EXPECT_FALSE(WriteProfileFile(folder.Path("no/such/folder.json"), Arbitrary(), error));
  EXPECT_NE(error.find("can't create"), std::string::npos) << error;
}

}  // namespace
}  // namespace zentrel
