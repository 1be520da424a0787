// Configuring the chain: taps and coefficients of the stages, rate limits, the
// messages for each failure and what a failed call leaves behind.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "filters/FilterIPP.h"
#include "tests/filters/ChainTestSupport.h"
#include "tests/filters/ResponseMath.h"

namespace zentrel {
namespace {

using testing::NearRelative;
using testing::RecordingSink;

// Runs FilterIPP::Configure on many settings and checks what it leaves behind: the result 0 or -1,
// the taps and coefficients, and the messages collected by a RecordingSink. Tests start from
// DefaultSettings or BareSettings and change a few fields; those about refused or repeated calls
// reuse one chain to see what survives. Together they fix the order of work: settings are copied
// in, the rate limit is checked, then the lowpass is built before the separator, the separator
// before the highpass, and the headstage before the board, stopping at the first failure.
constexpr double kTwelveDigits = 1e-11;

// These strings are compared whole, so the wording Configure shows is part of what is tested. They
// must stay above kFailures, which copies them: globals in one source file are initialised in
// order of definition.
const std::string kRateMessage =
    "Error - either the sampling rate or the oversampling factor is too high!";
const std::string kLowpassMessage =
    "There was an error in the preamp lowpass filter definition - please check values and retry.";
const std::string kSeparatorMessage =
    "There was an error in the FP separator filter definition - please check values and retry.";
const std::string kHighpassMessage =
    "There was an error in the preamp highpass filter definition - please check values and retry.";
const std::string kHeadstageMessage = "Error - couldn't define headstage highpass filter!";
const std::string kBoardMessage = "Error - couldn't define Kestal highpass filter!";

// The panel's defaults at a slow rate of 1000 Hz, oversampled by 2.
FilterSettings DefaultSettings() {
  FilterSettings s;
  s.slowRate = 1000;
  s.oversampling = 2;
  return s;
}

// Only the stages a test switches on.
FilterSettings BareSettings(std::int32_t slowRate, std::int32_t oversampling) {
  FilterSettings s;
  // Separator, headstage and board stay at their defaults, which leave them off.
  s.highpassType = FilterType::None;
  s.lowpassType = FilterType::None;
  s.slowRate = slowRate;
  s.oversampling = oversampling;
  return s;
}

using Taps = std::vector<std::vector<double>>;  // b0 b1 b2 a1 a2 per section (a0 is 1)

void ExpectTaps(const std::optional<BiquadCascade>& cascade, const Taps& expected, const char* what) {
  // A failed ASSERT leaves this helper only, and the calling test goes on. The size check has to
  // come before the loop, which indexes Sections() by the expected count.
  ASSERT_TRUE(cascade.has_value()) << what;
  ASSERT_EQ(cascade->SectionCount(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const BiquadCascade::Section& s = cascade->Sections()[i];
    const double actual[] = {s.b0, s.b1, s.b2, s.a1, s.a2};
    for (std::size_t k = 0; k < 5; ++k) {
      // The expected taps are written to twelve digits, so rounding them costs at most a relative
      // 5e-12, inside the tolerance of 1e-11.
      EXPECT_PRED3(NearRelative, actual[k], expected[i][k], kTwelveDigits)
          << what << " section " << i << " tap " << k;
    }
  }
}

TEST(ConfigureChain, DefaultSettingsGiveTheKnownTaps) {
  FilterIPP chain;
  RecordingSink sink;
  ASSERT_EQ(chain.Configure(DefaultSettings(), sink), 0);
  EXPECT_TRUE(sink.messages.empty());
  // The b taps are in the ratio 1, -2, 1 and sum to zero, so the highpass blocks DC.
  ExpectTaps(chain.highpassCascade,
             {{0.998290951629, -1.99658190326, 0.998290951629, -1.99657898241, 0.996584824104}},
             "highpass");
  // Four poles make two sections. In the first the b taps sum to 0.1894289 and 1 + a1 + a2 gives
  // the same, so its gain at DC is 1.
  ExpectTaps(chain.lowpassCascade,
             {{0.0473572205515, 0.094714441103, 0.0473572205515, -1.17084427222, 0.360273154424},
              {0.0582766023415, 0.116553204683, 0.0582766023415, -1.4408114594, 0.673917868764}},
             "lowpass");
  EXPECT_FALSE(chain.separatorCascade.has_value());
  EXPECT_EQ(chain.SlowRate(), 1000);
  EXPECT_EQ(chain.Oversampling(), 2);
}

TEST(ConfigureChain, SettingsAreCopiedIntoTheChain) {
  FilterSettings s = DefaultSettings();
  s.highpassType = FilterType::Bessel;
  s.highpassPoles = 4;
  s.lowpassType = FilterType::Elliptic;
  s.lowpassPoles = 6;
  s.separatorEnabled = true;
  s.separatorType = FilterType::Butterworth;
  s.separatorPoles = 8;
  s.headstageCoupling = HeadstageCoupling::VlsiAC;
  s.breakoutBoard = true;
  FilterIPP chain;
  RecordingSink sink;
  ASSERT_EQ(chain.Configure(s, sink), 0);
  // The chain keeps the enums as plain numbers, so these literals pin the codes: Butterworth 1,
  // Bessel 2, Elliptic 3, VlsiAC 3.
  EXPECT_EQ(chain.highpassType, 2);
  EXPECT_EQ(chain.highpassPoles, 4);
  EXPECT_EQ(chain.lowpassType, 3);
  EXPECT_EQ(chain.lowpassPoles, 6);
  EXPECT_TRUE(chain.separatorEnabled);
  EXPECT_EQ(chain.separatorType, 1);
  EXPECT_EQ(chain.separatorPoles, 8);
  EXPECT_EQ(chain.headstageCoupling, 3);
  EXPECT_TRUE(chain.breakoutBoard);
  ASSERT_TRUE(chain.highpassCascade && chain.lowpassCascade && chain.separatorCascade);
  EXPECT_EQ(chain.highpassCascade->SectionCount(), 2u);
  EXPECT_EQ(chain.lowpassCascade->SectionCount(), 3u);
  EXPECT_EQ(chain.separatorCascade->SectionCount(), 4u);
}

TEST(ConfigureChain, OnePoleStagesGetCoefficientsAndNoCascade) {
  for (FilterType type : {FilterType::Butterworth, FilterType::Bessel, FilterType::Elliptic}) {
    FilterSettings s = DefaultSettings();
    s.highpassType = type;
    s.highpassPoles = 1;
    s.highpassFreq = 0.4;
    s.lowpassType = type;
    s.lowpassPoles = 1;
    s.lowpassFreq = 240.0;
    FilterIPP chain;
    RecordingSink sink;
    ASSERT_EQ(chain.Configure(s, sink), 0);
    EXPECT_FALSE(chain.highpassCascade.has_value());
    EXPECT_FALSE(chain.lowpassCascade.has_value());
    // At a rate of 2000 Hz, 0.4 Hz is 2.5133 rad/s and 1 / (2.5133 / 2000 + 1) = 0.998745. The
    // lowpass at 240 Hz is 1 / (2000 / 1507.96 + 1) = 0.429869. The type has no influence with one
    // pole.
    EXPECT_PRED3(NearRelative, chain.highpassCoef, 0.998744940093, kTwelveDigits);
    EXPECT_PRED3(NearRelative, chain.lowpassCoef, 0.429868798564, kTwelveDigits);
  }
}

TEST(ConfigureChain, HeadstageAndBoardCoefficients) {
  struct Case {
    HeadstageCoupling coupling;
    double expected;
  };
  // At a rate of 2000 Hz the corner of 0.33 Hz gives 1 / (0.33 * 2 pi / 2000 + 1) = 0.998964, and
  // 0.8 Hz gives 0.997493.
  const Case cases[] = {{HeadstageCoupling::StandardAC, 0.998964348111},
                        {HeadstageCoupling::VlsiAC, 0.997493026589},
                        // Any code other than DC and the standard coupling means VLSI.
                        {static_cast<HeadstageCoupling>(7), 0.997493026589},
                        {static_cast<HeadstageCoupling>(0), 0.997493026589}};
  for (const Case& c : cases) {
    FilterSettings s = DefaultSettings();
    s.headstageCoupling = c.coupling;
    s.breakoutBoard = true;
    FilterIPP chain;
    RecordingSink sink;
    ASSERT_EQ(chain.Configure(s, sink), 0);
    EXPECT_PRED3(NearRelative, chain.headstageCoef, c.expected, kTwelveDigits);
    EXPECT_PRED3(NearRelative, chain.boardCoef, 0.997743158145, kTwelveDigits);
  }
}

TEST(ConfigureChain, SeparatorWithOnePoleIgnoresItsType) {
  // None and 9 are accepted because a single pole needs no prototype. With the default pole count,
  // None is refused; see kFailures.
  for (auto type : {FilterType::None, FilterType::Bessel, static_cast<FilterType>(9)}) {
    FilterSettings s = DefaultSettings();
    s.separatorEnabled = true;
    s.separatorType = type;
    s.separatorPoles = 1;
    s.separatorFreq = 240.0;
    FilterIPP chain;
    RecordingSink sink;
    ASSERT_EQ(chain.Configure(s, sink), 0);
    EXPECT_FALSE(chain.separatorCascade.has_value());
    EXPECT_PRED3(NearRelative, chain.separatorCoef, 0.429868798564, kTwelveDigits);
  }
}

TEST(ConfigureChain, AbsentPreampStagesAreNotExamined) {
  FilterSettings s = BareSettings(1000, 2);
  // Each value from here on would be refused if its stage were on: no poles, a negative corner, an
  // odd pole count, a corner above half of 2000 Hz, a negative pole count.
  s.lowpassPoles = 0;
  s.lowpassFreq = -5.0;
  s.highpassPoles = 3;
  s.highpassFreq = 5000.0;
  s.separatorPoles = -1;
  s.separatorType = FilterType::None;
  FilterIPP chain;
  RecordingSink sink;
  EXPECT_EQ(chain.Configure(s, sink), 0);
  EXPECT_TRUE(sink.messages.empty());
  EXPECT_FALSE(chain.lowpassCascade || chain.highpassCascade || chain.separatorCascade);
}

TEST(ConfigureChain, RateLimitIsOnePointSixMillion) {
  struct Case {
    std::int32_t slowRate;
    std::int32_t oversampling;
    bool accepted;
  };
  // 800000 x 2 is exactly 1600000 and passes. The large cases cover products that do not fit 32
  // bits: 13421773 x 160 is 2147483680, which would wrap to -2147483616 and look like a low rate,
  // and INT_MAX squared would wrap to 1.
  const Case cases[] = {{800000, 2, true},    {800001, 2, false},   {1600000, 1, true},
                        {1600001, 1, false},  {INT_MAX, 2, false},  {INT_MAX, INT_MAX, false},
                        {13421773, 1, false}, {13421773, 160, false}};
  for (const Case& c : cases) {
    FilterSettings s = DefaultSettings();
    s.slowRate = c.slowRate;
    s.oversampling = c.oversampling;
    FilterIPP chain;
    RecordingSink sink;
    const int result = chain.Configure(s, sink);
    EXPECT_EQ(result, c.accepted ? 0 : -1) << c.slowRate << " x " << c.oversampling;
    if (c.accepted) {
      EXPECT_TRUE(sink.messages.empty());
    } else {
      EXPECT_EQ(sink.messages, std::vector<std::string>{kRateMessage});
    }
    // The settings are taken over even when refused.
    EXPECT_EQ(chain.SlowRate(), c.slowRate);
    EXPECT_EQ(chain.Oversampling(), c.oversampling);
  }
}

TEST(ConfigureChain, RefusedRateKeepsThePreviousCascades) {
  FilterIPP chain;
  RecordingSink sink;
  ASSERT_EQ(chain.Configure(DefaultSettings(), sink), 0);
  // A copy of the number, not a reference, so it survives whatever Configure does to the cascade.
  // Four default poles guarantee a section 1.
  const auto lowpassBefore = chain.lowpassCascade->Sections()[1].b0;
  FilterSettings s = DefaultSettings();
  s.slowRate = 800001;
  ASSERT_EQ(chain.Configure(s, sink), -1);
  // The rate is checked before a stage is touched, so the old taps stay although the chain already
  // reports the refused rate.
  ASSERT_TRUE(chain.lowpassCascade && chain.highpassCascade);
  EXPECT_EQ(chain.lowpassCascade->Sections()[1].b0, lowpassBefore);
}

struct FailureCase {
  const char* name;
  std::function<void(FilterSettings&)> change;
  std::string message;
};

const FailureCase kFailures[] = {
    {"lowpass 3 poles", [](FilterSettings& s) { s.lowpassPoles = 3; }, kLowpassMessage},
    {"lowpass 0 poles", [](FilterSettings& s) { s.lowpassPoles = 0; }, kLowpassMessage},
    {"lowpass -2 poles", [](FilterSettings& s) { s.lowpassPoles = -2; }, kLowpassMessage},
    {"lowpass 14 poles", [](FilterSettings& s) { s.lowpassPoles = 14; }, kLowpassMessage},
    {"lowpass at half the rate",
     [](FilterSettings& s) {
       // 170 x 2 gives 340 Hz, and half of that is the default lowpass corner of 170 Hz. A corner
       // equal to half the rate is already refused.
       s.slowRate = 170;
       s.highpassType = FilterType::None;
     },
     kLowpassMessage},
    {"lowpass type 5", [](FilterSettings& s) { s.lowpassType = static_cast<FilterType>(5); },
     kLowpassMessage},
    {"lowpass 0 Hz", [](FilterSettings& s) { s.lowpassFreq = 0.0; }, kLowpassMessage},
    {"lowpass negative corner", [](FilterSettings& s) { s.lowpassFreq = -170.0; }, kLowpassMessage},
    {"separator type None",
     [](FilterSettings& s) {
       // For the preamp stages None means absent, but an enabled separator with type None is an
       // error.
       s.separatorEnabled = true;
       s.separatorType = FilterType::None;
     },
     kSeparatorMessage},
    {"separator 0 poles",
     [](FilterSettings& s) {
       s.separatorEnabled = true;
       s.separatorPoles = 0;
     },
     kSeparatorMessage},
    {"separator 13 poles",
     [](FilterSettings& s) {
       s.separatorEnabled = true;
       s.separatorPoles = 13;
     },
     kSeparatorMessage},
    {"separator above half the rate",
     [](FilterSettings& s) {
       // Exactly half of the 2000 Hz rate, so this tests the limit itself.
       s.separatorEnabled = true;
       s.separatorFreq = 1000.0;
     },
     kSeparatorMessage},
    {"highpass 5 poles", [](FilterSettings& s) { s.highpassPoles = 5; }, kHighpassMessage},
    {"highpass 0 poles", [](FilterSettings& s) { s.highpassPoles = 0; }, kHighpassMessage},
    {"highpass type 4", [](FilterSettings& s) { s.highpassType = static_cast<FilterType>(4); },
     kHighpassMessage},
    {"highpass NaN corner", [](FilterSettings& s) { s.highpassFreq = std::nan(""); },
     kHighpassMessage},
    {"highpass vanishing corner", [](FilterSettings& s) { s.highpassFreq = 1e-200; },
     kHighpassMessage},
    {"lowpass fails before highpass",
     [](FilterSettings& s) {
       s.lowpassPoles = 3;
       s.highpassPoles = 3;
     },
     kLowpassMessage},
    {"separator fails before highpass",
     [](FilterSettings& s) {
       s.separatorEnabled = true;
       s.separatorPoles = 3;
       s.highpassPoles = 3;
     },
     kSeparatorMessage},
    {"VLSI headstage at 1 Hz",
     [](FilterSettings& s) {
       // Replacing the settings takes out the 170 Hz lowpass, which would fail first at this rate.
       // Half the rate is 0.5 Hz, below the VLSI corner of 0.8 Hz.
       s = BareSettings(1, 1);
       s.headstageCoupling = HeadstageCoupling::VlsiAC;
     },
     kHeadstageMessage},
    {"board at 1 Hz",
     [](FilterSettings& s) {
       // The board corner of 4.5239 rad/s is 0.72 Hz, also above 0.5 Hz.
       s = BareSettings(1, 1);
       s.breakoutBoard = true;
     },
     kBoardMessage},
    {"headstage fails before board",
     [](FilterSettings& s) {
       s = BareSettings(1, 1);
       s.headstageCoupling = HeadstageCoupling::VlsiAC;
       s.breakoutBoard = true;
     },
     kHeadstageMessage},
    {"zero rate",
     [](FilterSettings& s) {
       // A zero rate is under the rate limit, so it is refused only when the first active stage is
       // designed, here the board.
       s = BareSettings(0, 2);
       s.breakoutBoard = true;
     },
     kBoardMessage},
};

TEST(ConfigureChain, EachFailureShowsItsMessageOnce) {
  for (const FailureCase& f : kFailures) {
    FilterSettings s = DefaultSettings();
    f.change(s);
    FilterIPP chain;
    RecordingSink sink;
    EXPECT_EQ(chain.Configure(s, sink), -1) << f.name;
    EXPECT_EQ(sink.messages, std::vector<std::string>{f.message}) << f.name;
  }
}

TEST(ConfigureChain, LowestRatesForHeadstageAndBoard) {
  struct Case {
    std::int32_t slowRate;
    HeadstageCoupling coupling;
    bool board;
    bool accepted;
  };
  // At 1 Hz the limit is 0.5 Hz: 0.33 Hz fits, while 0.8 Hz and the board's 0.72 Hz do not. At 2
  // Hz the limit is 1 Hz and all three fit.
  const Case cases[] = {
      {1, HeadstageCoupling::StandardAC, false, true}, {1, HeadstageCoupling::VlsiAC, false, false},
      {1, HeadstageCoupling::DC, true, false},         {2, HeadstageCoupling::StandardAC, true, true},
      {2, HeadstageCoupling::VlsiAC, true, true},
  };
  for (const Case& c : cases) {
    FilterSettings s = BareSettings(c.slowRate, 1);
    s.headstageCoupling = c.coupling;
    s.breakoutBoard = c.board;
    FilterIPP chain;
    RecordingSink sink;
    EXPECT_EQ(chain.Configure(s, sink), c.accepted ? 0 : -1)
        << "fs " << c.slowRate << " coupling " << static_cast<int>(c.coupling);
    EXPECT_EQ(sink.messages.empty(), c.accepted);
  }
}

TEST(ConfigureChain, LowpassJustBelowHalfTheRateIsAccepted) {
  FilterSettings s = DefaultSettings();
  // 171 x 2 gives a half rate of 171 Hz, just above the 170 Hz corner; 170 x 2 lands on it.
  s.slowRate = 171;
  FilterIPP chain;
  RecordingSink sink;
  EXPECT_EQ(chain.Configure(s, sink), 0);
  s.slowRate = 170;
  EXPECT_EQ(chain.Configure(s, sink), -1);
  EXPECT_EQ(sink.messages, std::vector<std::string>{kLowpassMessage});
}

// Stages before the failing one are rebuilt, the failing stage loses its cascade,
// later stages keep what the previous configuration left.
TEST(ConfigureChain, FailedCallLeavesLaterStagesAlone) {
  FilterIPP chain;
  RecordingSink sink;
  FilterSettings first = DefaultSettings();
  first.separatorEnabled = true;
  ASSERT_EQ(chain.Configure(first, sink), 0);

  FilterSettings failing = first;
  // Two poles instead of the default four, so the section count tells a rebuilt lowpass from the
  // old one.
  failing.lowpassPoles = 2;
  failing.separatorPoles = 3;
  ASSERT_EQ(chain.Configure(failing, sink), -1);
  ASSERT_TRUE(chain.lowpassCascade.has_value());
  EXPECT_EQ(chain.lowpassCascade->SectionCount(), 1u);
  EXPECT_FALSE(chain.separatorCascade.has_value());
  ASSERT_TRUE(chain.highpassCascade.has_value());
  EXPECT_EQ(chain.separatorPoles, 3);
}

TEST(ConfigureChain, LowpassFailureReleasesItsCascade) {
  FilterIPP chain;
  RecordingSink sink;
  ASSERT_EQ(chain.Configure(DefaultSettings(), sink), 0);
  FilterSettings s = DefaultSettings();
  s.lowpassPoles = 3;
  ASSERT_EQ(chain.Configure(s, sink), -1);
  // The old cascade is not kept as a fallback, so after a failed call the chain no longer matches
  // either configuration.
  EXPECT_FALSE(chain.lowpassCascade.has_value());
  EXPECT_TRUE(chain.highpassCascade.has_value());
}

TEST(ConfigureChain, StageSwitchedOffLosesItsCascade) {
  FilterIPP chain;
  RecordingSink sink;
  FilterSettings s = DefaultSettings();
  s.separatorEnabled = true;
  ASSERT_EQ(chain.Configure(s, sink), 0);
  // Three ways to lose a cascade: the flag is cleared, the type becomes None, or the stage drops
  // to one pole and works from its coefficient.
  s.separatorEnabled = false;
  s.lowpassType = FilterType::None;
  s.highpassPoles = 1;
  ASSERT_EQ(chain.Configure(s, sink), 0);
  EXPECT_FALSE(chain.separatorCascade || chain.lowpassCascade || chain.highpassCascade);
}

TEST(ConfigureChain, ConfiguringTwiceGivesTheSameChain) {
  FilterSettings s = DefaultSettings();
  s.separatorEnabled = true;
  s.headstageCoupling = HeadstageCoupling::StandardAC;
  s.breakoutBoard = true;
  FilterIPP chain;
  RecordingSink sink;
  ASSERT_EQ(chain.Configure(s, sink), 0);
  const FilterIPP before = chain;
  ASSERT_EQ(chain.Configure(s, sink), 0);
  for (auto member : {&FilterIPP::lowpassCascade, &FilterIPP::separatorCascade,
                      &FilterIPP::highpassCascade}) {
    // Dereferencing is valid because all three stages are on with more than one pole and both
    // calls succeeded.
    const auto& a = (before.*member)->Sections();
    const auto& b = (chain.*member)->Sections();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Equal to the bit, as the same settings go through the same arithmetic.
      EXPECT_EQ(a[i].b0, b[i].b0);
      EXPECT_EQ(a[i].b1, b[i].b1);
      EXPECT_EQ(a[i].b2, b[i].b2);
      EXPECT_EQ(a[i].a1, b[i].a1);
      EXPECT_EQ(a[i].a2, b[i].a2);
    }
  }
  EXPECT_EQ(before.headstageCoef, chain.headstageCoef);
  EXPECT_EQ(before.boardCoef, chain.boardCoef);
}

}  // namespace
}  // namespace zentrel
