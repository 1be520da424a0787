// The chain's response: corners, closed-form one-pole delays, the phase derivative,
// agreement with sines actually run through the configured chain, the net result of
// the alignment, the delay table and its text, and settings that cannot be built.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "filters/ChainResponse.h"
#include "filters/FilterIPP.h"
#include "tests/filters/ChainTestSupport.h"

namespace zentrel {
namespace {

using Complex = std::complex<double>;
using testing::RecordingSink;

constexpr double kPi = std::numbers::pi;

// Every stage switched off; each case switches on what it needs.
FilterSettings Bare() {
  FilterSettings s;
  s.highpassType = FilterType::None;
  s.lowpassType = FilterType::None;
  return s;
}

// The panel's defaults: Butterworth highpass 2 poles 0.77 Hz, Butterworth lowpass 4 poles 170 Hz.
FilterSettings Defaults() { return FilterSettings{}; }

// Every stage present, multi-pole where it can be.
FilterSettings FullChain() {
  FilterSettings s;
  s.lowpassType = FilterType::Bessel;
  s.lowpassPoles = 4;
  s.lowpassFreq = 170.0;
  s.separatorEnabled = true;
  s.separatorType = FilterType::Elliptic;
  s.separatorPoles = 4;
  s.separatorFreq = 250.0;
  s.headstageCoupling = HeadstageCoupling::StandardAC;
  s.breakoutBoard = true;
  s.highpassType = FilterType::Bessel;
  s.highpassPoles = 2;
  s.highpassFreq = 0.5;
  return s;
}

// Every stage present as a one-pole stage.
FilterSettings OnePoleChain() {
  FilterSettings s;
  s.lowpassPoles = 1;
  s.lowpassFreq = 240.0;
  s.separatorEnabled = true;
  s.separatorPoles = 1;
  s.separatorFreq = 300.0;
  s.headstageCoupling = HeadstageCoupling::VlsiAC;
  s.breakoutBoard = true;
  s.highpassPoles = 1;
  s.highpassFreq = 0.4;
  return s;
}

// Elliptic preamplifier filters on both sides plus a Butterworth separator.
FilterSettings EllipticChain() {
  FilterSettings s;
  s.lowpassType = FilterType::Elliptic;
  s.lowpassPoles = 6;
  s.lowpassFreq = 120.0;
  s.separatorEnabled = true;
  s.separatorType = FilterType::Butterworth;
  s.separatorPoles = 8;
  s.separatorFreq = 300.0;
  s.highpassType = FilterType::Elliptic;
  s.highpassPoles = 4;
  s.highpassFreq = 3.0;
  return s;
}

ChainResponse Built(const FilterSettings& settings, std::int32_t slowRate) {
  ChainResponse response;
  std::string error;
  EXPECT_TRUE(response.Build(settings, slowRate, error)) << error;
  return response;
}

FilterIPP Configured(FilterSettings settings, std::int32_t slowRate) {
  settings.slowRate = slowRate;
  settings.oversampling = 2;
  FilterIPP chain;
  RecordingSink sink;
  EXPECT_EQ(chain.Configure(settings, sink), 0);
  return chain;
}

// The configured chain run forwards in time, as the hardware ran. ApplyReverse reverses
// its input, filters and leaves the filtered sequence in a, so a reversed input
// comes back in a filtered in forward time.
std::vector<double> RunForward(const FilterIPP& chain, const std::vector<double>& x) {
  std::vector<double> a(x.rbegin(), x.rend());
  std::vector<double> b(x.size());
  chain.ApplyReverse(a.data(), b.data(), static_cast<std::int32_t>(a.size()));
  return a;
}

// The full alignment on an oversampled signal: the reverse pass, result in forward time.
std::vector<double> RunReverse(const FilterIPP& chain, std::vector<double> a) {
  std::vector<double> b(a.size());
  chain.ApplyReverse(a.data(), b.data(), static_cast<std::int32_t>(a.size()));
  return b;
}

std::vector<double> Sine(double w, std::size_t n) {
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(w * static_cast<double>(i));
  return x;
}

// Least-squares fit of y[i] = A sin(w i) + B cos(w i) over [from, to): a steady-state
// output of sin(w i) through H is |H| sin(w i + arg H), so H = A + jB.
Complex MeasureResponse(const std::vector<double>& y, double w, std::size_t from, std::size_t to) {
  double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    const double s = std::sin(w * static_cast<double>(i));
    const double c = std::cos(w * static_cast<double>(i));
    ss += s * s;
    sc += s * c;
    cc += c * c;
    ys += y[i] * s;
    yc += y[i] * c;
  }
  const double det = ss * cc - sc * sc;
  return {(ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det};
}

struct NamedSettings {
  const char* name;
  std::function<FilterSettings()> settings;
  std::int32_t slowRate;
};

const NamedSettings kChains[] = {
    {"defaults", Defaults, 1000},
    {"full chain", FullChain, 1000},
    {"one-pole stages", OnePoleChain, 1000},
    {"elliptic", EllipticChain, 1000},
    {"defaults at 2000 Hz", Defaults, 2000},
};

// ---------------------------------------------------------------------------
// Stages present and their composition

TEST(ChainResponseTest, ListsThePresentStagesInRunningOrder) {
  struct Case {
    const char* name;
    std::function<FilterSettings()> settings;
    std::vector<std::string> stages;
  };
  const Case cases[] = {
      {"none", Bare, {}},
      {"defaults", Defaults, {"Preamp lowpass", "Preamp highpass"}},
      {"full chain",
       FullChain,
       {"Preamp lowpass", "Separator lowpass", "Headstage highpass", "Breakout board highpass",
        "Preamp highpass"}},
      {"headstage alone",
       [] {
         FilterSettings s = Bare();
         s.headstageCoupling = HeadstageCoupling::VlsiAC;
         return s;
       },
       {"Headstage highpass"}},
      {"separator and board",
       [] {
         FilterSettings s = Bare();
         s.separatorEnabled = true;
         s.breakoutBoard = true;
         return s;
       },
       {"Separator lowpass", "Breakout board highpass"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChainPoint p = Built(c.settings(), 1000).At(50.0);
    ASSERT_EQ(p.stages.size(), c.stages.size());
    for (std::size_t i = 0; i < c.stages.size(); ++i) EXPECT_EQ(p.stages[i].name, c.stages[i]);
  }
}

TEST(ChainResponseTest, NoStagesPassEveryFrequencyUnchanged) {
  const ChainResponse response = Built(Bare(), 1000);
  for (double f : {0.01, 3.0, 499.0}) {
    const ChainPoint p = response.At(f);
    EXPECT_EQ(p.chain, Complex(1.0, 0.0)) << f;
    EXPECT_EQ(p.gainDb, 0.0) << f;
    EXPECT_EQ(p.groupDelayMs, 0.0) << f;
  }
}

TEST(ChainResponseTest, ChainIsTheProductOfItsStages) {
  for (const NamedSettings& c : kChains) {
    SCOPED_TRACE(c.name);
    const ChainResponse response = Built(c.settings(), c.slowRate);
    for (double f : {0.2, 1.0, 12.0, 95.0, 330.0}) {
      const ChainPoint p = response.At(f);
      Complex product = 1.0;
      double delay = 0.0;
      for (const StageResponse& s : p.stages) {
        product *= s.value;
        delay += s.groupDelayMs;
      }
      EXPECT_NEAR(std::abs(p.chain - product), 0.0, 1e-14 * std::abs(product)) << f;
      EXPECT_NEAR(p.groupDelayMs, delay, 1e-12 * std::fabs(delay)) << f;
      EXPECT_NEAR(p.gainDb, 20.0 * std::log10(std::abs(product)), 1e-12) << f;
      EXPECT_NEAR(p.phaseRad, std::arg(product), 1e-12) << f;
    }
  }
}

// ---------------------------------------------------------------------------
// Against hand-derived values

TEST(ChainResponseTest, ButterworthStageIsHalfPowerAtItsCorner) {
  struct Case {
    const char* name;
    std::function<FilterSettings()> settings;
    std::int32_t slowRate;
    double cornerHz;
  };
  const auto lowpass = [](std::int32_t poles, double hz) {
    return [=] {
      FilterSettings s = Bare();
      s.lowpassType = FilterType::Butterworth;
      s.lowpassPoles = poles;
      s.lowpassFreq = hz;
      return s;
    };
  };
  const auto separator = [](std::int32_t poles, double hz) {
    return [=] {
      FilterSettings s = Bare();
      s.separatorEnabled = true;
      s.separatorType = FilterType::Butterworth;
      s.separatorPoles = poles;
      s.separatorFreq = hz;
      return s;
    };
  };
  const auto highpass = [](std::int32_t poles, double hz) {
    return [=] {
      FilterSettings s = Bare();
      s.highpassType = FilterType::Butterworth;
      s.highpassPoles = poles;
      s.highpassFreq = hz;
      return s;
    };
  };
  const Case cases[] = {
      {"lowpass 2 poles", lowpass(2, 170.0), 1000, 170.0},
      {"lowpass 4 poles", lowpass(4, 170.0), 1000, 170.0},
      {"lowpass 4 poles near the rate's half", lowpass(4, 450.0), 500, 450.0},
      {"separator 8 poles", separator(8, 250.0), 1000, 250.0},
      {"separator 12 poles", separator(12, 90.0), 400, 90.0},
      {"highpass 2 poles", highpass(2, 0.77), 1000, 0.77},
      {"highpass 4 poles", highpass(4, 5.0), 250, 5.0},
  };
  const double halfPowerDb = -10.0 * std::log10(2.0);  // -3.0103 dB
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChainPoint p = Built(c.settings(), c.slowRate).At(c.cornerHz);
    ASSERT_EQ(p.stages.size(), 1u);
    // The six-decimal prototype tables hold the corner to the four decimals of -3.0103 dB.
    EXPECT_NEAR(p.gainDb, halfPowerDb, 1e-4);
    EXPECT_NEAR(10.0 * std::log10(std::norm(p.stages[0].value)), halfPowerDb, 1e-4);
  }
}

TEST(ChainResponseTest, OnePoleStagesMatchTheirClosedForms) {
  // H = k (1 - z^-1)^m / (1 - b z^-1) with m = 0 (lowpass, k = a, b = 1 - a) or
  // m = 1 (highpass, k = b = a). With z = e^(jw): the pole's delay is
  // (b cos w - b^2) / (1 - 2 b cos w + b^2) samples; the differencing zero adds half a sample.
  struct Case {
    const char* name;
    std::function<FilterSettings()> settings;
    bool highpass;
    double cornerHz;
  };
  const Case cases[] = {
      {"preamp lowpass",
       [] {
         FilterSettings s = Bare();
         s.lowpassPoles = 1;
         s.lowpassType = FilterType::Bessel;
         s.lowpassFreq = 240.0;
         return s;
       },
       false, 240.0},
      {"separator",
       [] {
         FilterSettings s = Bare();
         s.separatorEnabled = true;
         s.separatorPoles = 1;
         s.separatorFreq = 35.0;
         return s;
       },
       false, 35.0},
      {"standard AC headstage",
       [] {
         FilterSettings s = Bare();
         s.headstageCoupling = HeadstageCoupling::StandardAC;
         return s;
       },
       true, 0.33},
      {"VLSI AC headstage",
       [] {
         FilterSettings s = Bare();
         s.headstageCoupling = HeadstageCoupling::VlsiAC;
         return s;
       },
       true, 0.8},
      {"breakout board",
       [] {
         FilterSettings s = Bare();
         s.breakoutBoard = true;
         return s;
       },
       true, 0.72},
      {"preamp highpass",
       [] {
         FilterSettings s = Bare();
         s.highpassType = FilterType::Elliptic;
         s.highpassPoles = 1;
         s.highpassFreq = 0.4;
         return s;
       },
       true, 0.4},
  };
  const double fs = 2000.0;
  for (const Case& c : cases) {
    const ChainResponse response = Built(c.settings(), 1000);
    const double omega = 2.0 * kPi * c.cornerHz;
    const double a = c.highpass ? 1.0 / (omega / fs + 1.0) : 1.0 / (fs / omega + 1.0);
    const double b = c.highpass ? a : 1.0 - a;
    for (double f : {0.01, 0.33, 1.0, 50.0, 240.0, 700.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(f) + " Hz");
      const double w = 2.0 * kPi * f / fs;
      const Complex zInv = std::polar(1.0, -w);
      const Complex expected =
          c.highpass ? a * (1.0 - zInv) / (1.0 - b * zInv) : a / (1.0 - b * zInv);
      // 1 - 2b cos w + b^2 written as (1 - b)^2 + 4b sin^2(w/2), exact near 0 Hz.
      const double sinHalf = std::sin(w / 2.0);
      const double poleDelay =
          (b * std::cos(w) - b * b) / ((1.0 - b) * (1.0 - b) + 4.0 * b * sinHalf * sinHalf);
      const double expectedMs = ((c.highpass ? 0.5 : 0.0) + poleDelay) * 1000.0 / fs;

      const ChainPoint p = response.At(f);
      ASSERT_EQ(p.stages.size(), 1u);
      // 1 - z^-1 loses digits near 0 Hz on both sides, hence not 1e-12.
      EXPECT_NEAR(std::abs(p.stages[0].value - expected), 0.0, 1e-10 * std::abs(expected));
      EXPECT_NEAR(p.groupDelayMs, expectedMs, 1e-9 * std::fabs(expectedMs) + 1e-12);
      EXPECT_NEAR(p.stages[0].groupDelayMs, expectedMs, 1e-9 * std::fabs(expectedMs) + 1e-12);
    }
  }
}

TEST(ChainResponseTest, GroupDelayIsMinusThePhaseDerivative) {
  for (const NamedSettings& c : kChains) {
    SCOPED_TRACE(c.name);
    const ChainResponse response = Built(c.settings(), c.slowRate);
    for (double f : {0.2, 0.77, 2.0, 10.0, 60.0, 150.0, 170.0, 400.0}) {
      // Central differences of the phase (the ratio keeps them clear of the wrap at
      // pi), Richardson-extrapolated. Steps not too small: near a highpass corner the
      // phase itself is only good to about 1e-10 rad.
      const auto slope = [&](double h) {
        const double dPhase = std::arg(response.At(f + h).chain / response.At(f - h).chain);
        return -dPhase / (2.0 * kPi * 2.0 * h) * 1000.0;
      };
      const double h = f * 2e-3;
      const double numericMs = (4.0 * slope(h / 2.0) - slope(h)) / 3.0;
      const double analyticMs = response.At(f).groupDelayMs;
      EXPECT_NEAR(analyticMs, numericMs, 1e-6 * std::fabs(numericMs) + 1e-6) << f << " Hz";
    }
  }
}

TEST(ChainResponseTest, HighpassDelayStaysFiniteTowardsZeroHertz) {
  // Close to 0 Hz the preamp highpass's double zero at DC nearly cancels its value;
  // its delay must still approach the limit smoothly, one closed form being the
  // one-pole headstage: 0.5 + b / (1 - b) samples at 0 Hz.
  const ChainResponse highpass = Built(Defaults(), 1000);
  const double nearZero = highpass.At(1e-6).groupDelayMs;
  const double limit = highpass.At(1e-4).groupDelayMs;
  EXPECT_TRUE(std::isfinite(nearZero));
  EXPECT_NEAR(nearZero, limit, 1e-6 * std::fabs(limit));

  FilterSettings s = Bare();
  s.headstageCoupling = HeadstageCoupling::StandardAC;
  const double b = 1.0 / (2.0 * kPi * 0.33 / 2000.0 + 1.0);
  const double expectedMs = (0.5 + b / (1.0 - b)) * 1000.0 / 2000.0;
  EXPECT_NEAR(Built(s, 1000).At(1e-7).groupDelayMs, expectedMs, 1e-8 * expectedMs);
}

// ---------------------------------------------------------------------------
// Against the chain actually running

TEST(ChainResponseTest, AgreesWithASineRunThroughTheConfiguredChain) {
  // 30 s at the model rate: the slowest stage (0.33 Hz) has settled far below the
  // tolerance before the last 4 s, over which amplitude and phase are fitted.
  constexpr std::size_t kLength = 60000;
  constexpr std::size_t kWindow = 8000;
  for (const NamedSettings& c : kChains) {
    const ChainResponse response = Built(c.settings(), c.slowRate);
    const FilterIPP chain = Configured(c.settings(), c.slowRate);
    const double fs = 2.0 * c.slowRate;
    for (double f : {1.5, 7.0, 37.0, 150.0, 260.0, 480.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(f) + " Hz");
      const double w = 2.0 * kPi * f / fs;
      const std::vector<double> y = RunForward(chain, Sine(w, kLength));
      const Complex measured = MeasureResponse(y, w, kLength - kWindow, kLength);
      const ChainPoint p = response.At(f);
      EXPECT_NEAR(std::abs(measured - p.chain), 0.0, 1e-9);
    }
  }
}

TEST(ChainResponseTest, AlignmentLeavesNetGainAndNoDelay) {
  // The hardware forwards, then the model in reverse: the middle of the record, clear
  // of both passes' start-up, shows the net gain and no phase shift.
  constexpr std::size_t kLength = 80000;
  constexpr std::size_t kFrom = 36000;
  constexpr std::size_t kTo = 44000;
  for (const NamedSettings& c : kChains) {
    const ChainResponse response = Built(c.settings(), c.slowRate);
    const FilterIPP chain = Configured(c.settings(), c.slowRate);
    const double fs = 2.0 * c.slowRate;
    for (double f : {1.5, 7.0, 37.0, 150.0, 260.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(f) + " Hz");
      const double w = 2.0 * kPi * f / fs;
      const std::vector<double> y = RunReverse(chain, RunForward(chain, Sine(w, kLength)));
      const Complex measured = MeasureResponse(y, w, kFrom, kTo);
      const double expected = std::pow(10.0, response.NetGainDb(f) / 20.0);
      EXPECT_NEAR(std::abs(measured), expected, 1e-9);
      EXPECT_NEAR(measured.imag(), 0.0, 1e-9);
      EXPECT_NEAR(response.NetGainDb(f), 2.0 * response.At(f).gainDb, 1e-12);
    }
  }
}

TEST(ChainResponseTest, ThePhaseMethodsNetGainIsTheChainsOwn) {
  for (const NamedSettings& c : kChains) {
    FilterSettings phase = c.settings();
    phase.method = AlignmentMethod::Phase;
    const ChainResponse response = Built(phase, c.slowRate);
    for (double f : {0.5, 7.0, 150.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(f) + " Hz");
      EXPECT_EQ(response.NetGainDb(f), response.At(f).gainDb);
    }
  }
}

// ---------------------------------------------------------------------------
// Sweeps, the delay table and its text

TEST(ChainResponseTest, SweepIsLogarithmicAndMatchesSinglePoints) {
  const ChainResponse response = Built(FullChain(), 1000);
  const std::vector<ChainPoint> sweep = response.Sweep(0.1, 400.0, 9);
  ASSERT_EQ(sweep.size(), 9u);
  EXPECT_EQ(sweep.front().frequencyHz, 0.1);
  EXPECT_EQ(sweep.back().frequencyHz, 400.0);
  const double ratio = std::pow(4000.0, 1.0 / 8.0);
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    const double f = sweep[i].frequencyHz;
    if (i > 0) {
      EXPECT_NEAR(f / sweep[i - 1].frequencyHz, ratio, 1e-12) << i;
    }
    const ChainPoint single = response.At(f);
    EXPECT_EQ(sweep[i].chain, single.chain) << i;
    EXPECT_EQ(sweep[i].groupDelayMs, single.groupDelayMs) << i;
  }

  struct Bad {
    double from, to;
    int points;
  };
  const Bad bad[] = {{0.1, 400.0, 0}, {0.1, 400.0, -3}, {0.0, 400.0, 5}, {-1.0, 400.0, 5},
                     {0.1, NAN, 5},   {0.1, INFINITY, 5}};
  for (const Bad& b : bad) {
    EXPECT_TRUE(response.Sweep(b.from, b.to, b.points).empty()) << b.from << " " << b.to;
  }
  const std::vector<ChainPoint> one = response.Sweep(5.0, 400.0, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].frequencyHz, 5.0);
}

TEST(ChainResponseTest, UndefinedFrequenciesGiveNoNumbers) {
  const ChainResponse response = Built(Defaults(), 1000);
  for (double f : {0.0, -10.0, static_cast<double>(NAN), static_cast<double>(INFINITY)}) {
    const ChainPoint p = response.At(f);
    EXPECT_TRUE(std::isnan(p.gainDb)) << f;
    EXPECT_TRUE(std::isnan(p.phaseRad)) << f;
    EXPECT_TRUE(std::isnan(p.groupDelayMs)) << f;
    EXPECT_TRUE(p.stages.empty()) << f;
  }
}

TEST(ChainResponseTest, DelayTableKeepsFrequenciesBelowHalfTheSlowRate) {
  struct Case {
    std::int32_t slowRate;
    std::vector<double> frequencies;
  };
  const Case cases[] = {
      {1000, {1.0, 4.0, 8.0, 30.0, 80.0, 150.0}},
      {301, {1.0, 4.0, 8.0, 30.0, 80.0, 150.0}},
      {300, {1.0, 4.0, 8.0, 30.0, 80.0}},  // 150 is half the rate
      {200, {1.0, 4.0, 8.0, 30.0, 80.0}},
      {60, {1.0, 4.0, 8.0}},
      {3, {1.0}},
      {2, {}},
  };
  FilterSettings s = Bare();
  s.headstageCoupling = HeadstageCoupling::StandardAC;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slowRate);
    const ChainResponse response = Built(s, c.slowRate);
    const std::vector<ChainPoint> table = DelayTable(response);
    ASSERT_EQ(table.size(), c.frequencies.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      EXPECT_EQ(table[i].frequencyHz, c.frequencies[i]);
      const ChainPoint single = response.At(c.frequencies[i]);
      EXPECT_EQ(table[i].gainDb, single.gainDb);
      EXPECT_EQ(table[i].groupDelayMs, single.groupDelayMs);
    }
  }
  EXPECT_TRUE(DelayTable(ChainResponse{}).empty());
}

TEST(ChainResponseTest, FormatsTheTableAsAlignedColumns) {
  // Values exact in binary, so the rounding to three decimals is known.
  std::vector<ChainPoint> points(3);
  points[0].frequencyHz = 1.0;
  points[0].gainDb = -1.0 / 8192.0;  // rounds to zero: shown without a sign
  points[0].groupDelayMs = 12.34375;
  points[1].frequencyHz = 0.5;
  points[1].gainDb = -3.01171875;
  points[1].groupDelayMs = -0.25;
  points[2].frequencyHz = 150.0;
  points[2].gainDb = -40.5;
  points[2].groupDelayMs = 1234.0;
  const std::string expected =
      "      Hz   gain dB  delay ms\n"
      "       1     0.000    12.344\n"
      "     0.5    -3.012    -0.250\n"
      "     150   -40.500  1234.000\n";
  EXPECT_EQ(FormatDelayTable(points), expected);
  EXPECT_EQ(FormatDelayTable({}), "      Hz   gain dB  delay ms\n");
}

// ---------------------------------------------------------------------------
// Settings that cannot be built

TEST(ChainResponseTest, BadSettingsGiveTheChainsMessage) {
  struct Case {
    const char* name;
    std::function<FilterSettings()> settings;
    std::int32_t slowRate;
    std::string message;
  };
  const Case cases[] = {
      {"lowpass corner at half the model rate",
       [] {
         FilterSettings s;
         s.lowpassFreq = 170.0;
         return s;
       },
       170,
       "There was an error in the preamp lowpass filter definition - please check values and "
       "retry."},
      {"lowpass with 3 poles",
       [] {
         FilterSettings s;
         s.lowpassPoles = 3;
         return s;
       },
       1000,
       "There was an error in the preamp lowpass filter definition - please check values and "
       "retry."},
      {"separator without a type",
       [] {
         FilterSettings s;
         s.separatorEnabled = true;
         s.separatorType = FilterType::None;
         return s;
       },
       1000,
       "There was an error in the FP separator filter definition - please check values and "
       "retry."},
      {"highpass with no poles",
       [] {
         FilterSettings s;
         s.highpassPoles = 0;
         return s;
       },
       1000,
       "There was an error in the preamp highpass filter definition - please check values and "
       "retry."},
      {"rate too high", Bare, 800001,
       "Error - either the sampling rate or the oversampling factor is too high!"},
      {"no slow rate", Bare, 0, "Error - the slow rate must be at least 1 Hz!"},
      {"negative slow rate", Bare, -1000, "Error - the slow rate must be at least 1 Hz!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built well first, so a failure must also discard the earlier chain.
    ChainResponse response = Built(Defaults(), 1000);
    std::string error;
    EXPECT_FALSE(response.Build(c.settings(), c.slowRate, error));
    EXPECT_EQ(error, c.message);
    EXPECT_FALSE(response.Built());
    EXPECT_EQ(response.SlowRate(), 0);
    EXPECT_TRUE(std::isnan(response.At(50.0).gainDb));
    EXPECT_TRUE(response.At(50.0).stages.empty());
    EXPECT_TRUE(DelayTable(response).empty());
  }
}

TEST(ChainResponseTest, HighestAcceptedRateBuilds) {
  std::string error;
  ChainResponse response;
  EXPECT_TRUE(response.Build(Bare(), 800000, error)) << error;
  EXPECT_EQ(response.SlowRate(), 800000);
  EXPECT_EQ(response.ModelRate(), 1600000.0);
}

}  // namespace
}  // namespace zentrel
