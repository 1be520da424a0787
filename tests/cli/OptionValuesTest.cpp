// kdr-align's option values: filters, headstage, channel lists, and the filter
// settings they make together with the preset.
#include <gtest/gtest.h>

#include "cli/OptionValues.h"

namespace zentrel::cli {
namespace {

// Option texts go through ParseFilter, ParseHeadstage and ParseChannelList, which return an
// optional and explain a refusal in a string passed by reference. A refused text must give both an
// empty optional and a message. The last test skips the parsing: it fills ChainOptions by hand and
// checks that SettingsFrom starts from the preset and replaces only what was given. The tests
// share no state, so they can run in any order.
struct FilterText {
  const char* text;
  FilterRole role;
  // When false, the three fields below are not compared, so refused rows leave them at their
  // defaults.
  bool valid;
  FilterType type = FilterType::None;
  std::optional<std::int32_t> poles = std::nullopt;
  std::optional<double> freq = std::nullopt;
};

TEST(OptionValues, Filters) {
  using T = FilterType;
  // The role decides as much as the text does: "none" passes for a highpass or lowpass but not for
  // a separator, and a corner of 0.01 Hz passes for a lowpass but not for a highpass.
  const auto H = FilterRole::Highpass, L = FilterRole::Lowpass, S = FilterRole::Separator;
  // Limits are tested from both sides: a highpass corner of 0.0249 passes and 0.0248 does not, a
  // lowpass of 1999.5 passes and 2000 does not, and a separator takes 12 poles but not 14. Odd
  // pole counts are refused for the separator, while a highpass may have 1.
  const FilterText cases[] = {
      {"butterworth:2:0.77", H, true, T::Butterworth, 2, 0.77},
      {"Bessel:1:0.5", H, true, T::Bessel, 1, 0.5},
      {"ELLIPTIC:4:170", L, true, T::Elliptic, 4, 170.0},
      {"butterworth:2:0.0249", H, true, T::Butterworth, 2, 0.0249},
      {"butterworth:2:2.5e2", L, true, T::Butterworth, 2, 250.0},
      {"butterworth:2:0.01", L, true, T::Butterworth, 2, 0.01},
      {"none", H, true, T::None},
      {"none", L, true, T::None},
      {"none:4:8000", L, true, T::None, 4, 8000.0},
      {"bessel:12:200", S, true, T::Bessel, 12, 200.0},
      {"elliptic:2:90", S, true, T::Elliptic, 2, 90.0},
      {"chebyshev:2:1", H, false},
      {"", L, false},
      {"butterworth", L, false},
      {"butterworth:2", L, false},
      {"butterworth:2:1:5", L, false},
      {"butterworth::170", L, false},
      {"butterworth:3:170", L, false},
      {"butterworth:6:170", L, false},
      {"butterworth:0:170", H, false},
      {"butterworth:-2:170", L, false},
      {"butterworth:2:abc", L, false},
      {"butterworth:2:12.5Hz", L, false},
      {"butterworth:2: 5", L, false},
      {"butterworth:2:0", L, false},
      {"butterworth:2:-5", L, false},
      {"butterworth:2:1e999", L, false},
      {"butterworth:2:nan", L, false},
      {"butterworth:2:inf", L, false},
      {"butterworth:2:0.0248", H, false},
      {"none", S, false},
      {"bessel:1:200", S, false},
      {"bessel:3:200", S, false},
      {"bessel:14:200", S, false},
      // Corners no chain can run (at or above half the highest model rate) and
      // numbers too small to be used.
      {"butterworth:4:1999.5", L, true, T::Butterworth, 4, 1999.5},
      {"butterworth:4:2000", L, false},
      {"butterworth:4:1e6", L, false},
      {"butterworth:2:1e308", H, false},
      {"elliptic:6:2500", S, false},
      {"bessel:4:5e-324", S, false},
      {"bessel:4:1e-310", L, false},
  };
  for (const FilterText& c : cases) {
    std::string error;
    const std::optional<FilterChoice> choice = ParseFilter(c.text, c.role, error);
    // Fatal, because the lines below dereference the optional. A mismatch ends the whole test, so
    // the rows after it are not tried.
    ASSERT_EQ(choice.has_value(), c.valid) << c.text;
    if (!c.valid) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(choice->type, c.type) << c.text;
    // Optionals are compared, not numbers: "none" must leave the poles empty rather than 0, while
    // "none:4:8000" must keep its 4 and 8000.
    EXPECT_EQ(choice->poles, c.poles) << c.text;
    // Exact equality holds only if the text is read to the same double as the literal in the
    // table, so 0.77 may not lose precision on the way.
    EXPECT_EQ(choice->freq, c.freq) << c.text;
  }
}

TEST(OptionValues, HighpassBelowTheLowestCornerIsNamed) {
  std::string error;
  EXPECT_FALSE(ParseFilter("bessel:1:0.01", FilterRole::Highpass, error));
  // Only the limit itself is looked for, which leaves the wording of the message free to change.
  EXPECT_NE(error.find("0.0249"), std::string::npos) << error;
}

TEST(OptionValues, CornerAboveEveryChainNamesTheRange) {
  std::string error;
  EXPECT_FALSE(ParseFilter("butterworth:4:1e6", FilterRole::Lowpass, error));
  // The whole message is fixed here. The text 1e6 comes back as 1e+06, so the message prints the
  // number that was read, not the characters typed.
  EXPECT_EQ(error, "the corner must be above 0 Hz and below 2000 Hz, not 1e+06");
}

TEST(OptionValues, Headstage) {
  const struct {
    const char* text;
    // Empty means refused. "none" is such a case, although the highpass and lowpass options accept
    // it.
    std::optional<HeadstageCoupling> coupling;
  } cases[] = {{"dc", HeadstageCoupling::DC},         {"ac", HeadstageCoupling::StandardAC},
               {"vlsi", HeadstageCoupling::VlsiAC},   {"AC", HeadstageCoupling::StandardAC},
               {"0.3", std::nullopt},                 {"", std::nullopt},
               {"none", std::nullopt}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(ParseHeadstage(c.text, error), c.coupling) << c.text;
    // Tests both directions at once: "ac" must leave the message empty and "0.3" must fill it.
    // This relies on a new string for each row.
    EXPECT_EQ(error.empty(), c.coupling.has_value()) << c.text;
  }
}

TEST(OptionValues, ChannelLists) {
  using List = std::vector<std::int32_t>;
  // Channels are counted from 1 in the text and from 0 in the result, so "5-8" becomes 4, 5, 6, 7.
  // Repeats are merged and spaces allowed: " 2 , 2, 1-2" gives 0, 1. A number too big for 32 bits
  // must be refused, not wrapped into the range.
  const struct {
    const char* text;
    std::optional<List> channels;
  } cases[] = {
      {"1,3,5-8", List{0, 2, 4, 5, 6, 7}},
      {"1024", List{1023}},
      {"1", List{0}},
      {" 2 , 2, 1-2", List{0, 1}},
      {"7-7", List{6}},
      {"8-5", std::nullopt},
      {"0", std::nullopt},
      {"1025", std::nullopt},
      {"1-1025", std::nullopt},
      {"", std::nullopt},
      {"1,,2", std::nullopt},
      {"1,", std::nullopt},
      {"a", std::nullopt},
      {"3-", std::nullopt},
      {"-3", std::nullopt},
      {"1-2-3", std::nullopt},
      {"+4", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(ParseChannelList(c.text, error), c.channels) << c.text;
    EXPECT_EQ(error.empty(), c.channels.has_value()) << c.text;
  }
  std::string error;
  // The widest range allowed, with both ends included: 1024 entries, from 0 to 1023.
  const auto all = ParseChannelList("1-1024", error);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->size(), 1024u);
  EXPECT_EQ(all->front(), 0);
  EXPECT_EQ(all->back(), 1023);
}

TEST(OptionValues, SettingsFromPresetAndReplacements) {
  using T = FilterType;
  {
    ChainOptions options;  // nothing given: the window's start-up settings
    EXPECT_EQ(SettingsFrom(options), FilterSettings{});
  }
  {
    ChainOptions options;
    options.preset = 3;
    options.highpass = FilterChoice{T::Elliptic, 4, 1.5};
    const FilterSettings s = SettingsFrom(options);
    EXPECT_EQ(s.highpassType, T::Elliptic);
    EXPECT_EQ(s.highpassPoles, 4);
    EXPECT_EQ(s.highpassFreq, 1.5);
    // No lowpass was given, so type, poles and corner all come from preset 3.
    EXPECT_EQ(s.lowpassType, T::Butterworth);
    EXPECT_EQ(s.lowpassPoles, 1);
    EXPECT_EQ(s.lowpassFreq, 240.0);
  }
  {
    ChainOptions options;
    options.preset = 9;
    options.lowpass = FilterChoice{T::Bessel, 2, 300.0};
    options.separator = FilterChoice{T::Elliptic, 6, 250.0};
    options.headstage = HeadstageCoupling::VlsiAC;
    options.breakoutBoard = true;
    // Starts from the defaults and sets what should differ, so the comparison of whole structs
    // also catches a change in a field not named here. The highpass values are those of preset 9.
    FilterSettings want;
    want.highpassType = T::Bessel;
    want.highpassPoles = 1;
    want.highpassFreq = 0.05;
    want.lowpassType = T::Bessel;
    want.lowpassPoles = 2;
    want.lowpassFreq = 300.0;
    // ChainOptions is given no separate switch for the separator: giving a choice is what turns it
    // on.
    want.separatorEnabled = true;
    want.separatorType = T::Elliptic;
    want.separatorPoles = 6;
    want.separatorFreq = 250.0;
    want.headstageCoupling = HeadstageCoupling::VlsiAC;
    want.breakoutBoard = true;
    EXPECT_EQ(SettingsFrom(options), want);
  }
  {
    ChainOptions options;
    options.preset = 2;
    // A choice of None without numbers switches the filter off but has no poles or corner to put
    // in place of the preset's.
    options.lowpass = FilterChoice{T::None, std::nullopt, std::nullopt};
    options.highpass = FilterChoice{T::None, std::nullopt, std::nullopt};
    const FilterSettings s = SettingsFrom(options);
    EXPECT_EQ(s.lowpassType, T::None);
    EXPECT_EQ(s.highpassType, T::None);
    EXPECT_EQ(s.lowpassFreq, 150.0);  // kept from the preset
    EXPECT_EQ(s.highpassFreq, 2.5);
  }
}

}  // namespace
}  // namespace zentrel::cli
