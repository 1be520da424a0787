// Running the chain over a channel in reverse time: the one-pole recurrences, stage
// order, fresh cascade history per pass, and bit-exact agreement with a direct
// evaluation of the difference equations.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "filters/FilterDesign.h"
#include "filters/FilterIPP.h"
#include "tests/filters/ChainTestSupport.h"

namespace zentrel {
namespace {

using testing::RecordingSink;

// A chain with every stage off; tests switch on what they need.
FilterIPP BareChain() {
  FilterIPP chain;
  chain.lowpassType = 0;
  chain.highpassType = 0;
  chain.separatorEnabled = false;
  // Code 1, not 0, is the coupling without a headstage stage.
  chain.headstageCoupling = 1;
  chain.breakoutBoard = false;
  return chain;
}

// Runs the chain over input; returns B, and A through aOut when asked.
std::vector<double> RunChain(const FilterIPP& chain, const std::vector<double>& input,
                        std::vector<double>* aOut = nullptr) {
  // ApplyReverse overwrites A, so the caller's input is copied first. Afterwards A holds the
  // filtered signal in reverse time and B holds it in channel order.
  std::vector<double> a = input;
  std::vector<double> b(input.size(), -99.0);
  chain.ApplyReverse(a.data(), b.data(), static_cast<std::int32_t>(input.size()));
  if (aOut != nullptr) *aOut = a;
  return b;
}

TEST(OnePole, LowpassAndHighpassRecurrences) {
  struct Case {
    FilterKind kind;
    double c;
    std::vector<double> x;
    std::vector<double> expected;
  };
  // Both recurrences start with c * x[0], as if input and output had been zero before. Lowpass
  // with c = 0.5 on 3, 2, 1: 1.5, then (2 - 1.5) * 0.5 + 1.5 = 1.75, then (1 - 1.75) * 0.5 + 1.75
  // = 1.375. Highpass on 0, 4, 4, 0: 0, (0 + 4 - 0) * 0.5 = 2, (2 + 4 - 4) * 0.5 = 1, (1 + 0 - 4)
  // * 0.5 = -1.5. These values are exact in binary, so plain equality holds.
  const Case cases[] = {
      {FilterKind::Lowpass, 0.5, {3, 2, 1}, {1.5, 1.75, 1.375}},
      {FilterKind::Highpass, 0.5, {2, 2, 2}, {1.0, 0.5, 0.25}},
      {FilterKind::Lowpass, 0.25, {4, 0, 8}, {1.0, 0.75, 2.5625}},
      {FilterKind::Highpass, 0.5, {0, 4, 4, 0}, {0.0, 2.0, 1.0, -1.5}},
      {FilterKind::Lowpass, 0.75, {2}, {1.5}},
      {FilterKind::Highpass, 0.75, {2}, {1.5}},
  };
  for (const Case& c : cases) {
    std::vector<double> y(c.x.size(), -99.0);
    FilterIPP::OnePole(c.x.data(), y.data(), static_cast<std::uint32_t>(c.x.size()), c.c, c.kind);
    EXPECT_EQ(y, c.expected) << "kind " << static_cast<int>(c.kind);
  }
}

TEST(OnePole, OtherKindsAndEmptyInputWriteNothing) {
  const std::vector<double> x = {1, 2, 3};
  for (auto kind : {static_cast<FilterKind>(0), static_cast<FilterKind>(3)}) {
    std::vector<double> y(3, -99.0);
    FilterIPP::OnePole(x.data(), y.data(), 3, 0.5, kind);
    EXPECT_EQ(y, std::vector<double>(3, -99.0));
  }
  std::vector<double> y(1, -99.0);
  FilterIPP::OnePole(x.data(), y.data(), 0, 0.5, FilterKind::Lowpass);
  EXPECT_EQ(y[0], -99.0);
}

TEST(ApplyReverse, ChainWithoutStagesPassesTheSignal) {
  const std::vector<double> input = {1.5, -2.0, 3.25, 0.0, 7.0};
  std::vector<double> a;
  EXPECT_EQ(RunChain(BareChain(), input, &a), input);
  EXPECT_EQ(a, (std::vector<double>{7.0, 0.0, 3.25, -2.0, 1.5}));
}

// The last sample of the channel starts the recurrence.
TEST(ApplyReverse, OnePoleStagesRunBackwards) {
  FilterIPP lowpass = BareChain();
  lowpass.lowpassType = 1;
  lowpass.lowpassPoles = 1;
  lowpass.lowpassCoef = 0.5;
  std::vector<double> a;
  // The recurrence sees 3, 2, 1 and yields 1.5, 1.75, 1.375; B turns that round, so the value at
  // the end of the channel is the first one computed.
  EXPECT_EQ(RunChain(lowpass, {1, 2, 3}, &a), (std::vector<double>{1.375, 1.75, 1.5}));
  EXPECT_EQ(a, (std::vector<double>{1.5, 1.75, 1.375}));

  FilterIPP highpass = BareChain();
  highpass.highpassType = 1;
  highpass.highpassPoles = 1;
  highpass.highpassCoef = 0.5;
  EXPECT_EQ(RunChain(highpass, {2, 2, 2}), (std::vector<double>{0.25, 0.5, 1.0}));
}

// With one value every one-pole stage multiplies it by its coefficient, in the
// order lowpass, separator, headstage, board, highpass.
TEST(ApplyReverse, SingleValueIsScaledByEveryOnePoleStage) {
  FilterIPP chain = BareChain();
  chain.lowpassType = 2;
  chain.lowpassPoles = 1;
  chain.lowpassCoef = 0.9;
  chain.separatorEnabled = true;
  chain.separatorPoles = 1;
  chain.separatorCoef = 0.7;
  chain.headstageCoupling = 2;
  chain.headstageCoef = 0.3;
  chain.breakoutBoard = true;
  chain.boardCoef = 0.6;
  chain.highpassType = 3;
  chain.highpassPoles = 1;
  chain.highpassCoef = 0.11;
  const double x = 1.7;
  // None of the coefficients is exact in binary, so the products round and the result can depend
  // on their order. The factors must therefore stay in stage order, multiplied left to right.
  EXPECT_EQ(RunChain(chain, {x}), std::vector<double>{x * 0.9 * 0.7 * 0.3 * 0.6 * 0.11});
}

TEST(ApplyReverse, EveryPassStartsFromZeroHistory) {
  FilterIPP chain = BareChain();
  chain.lowpassType = 1;
  chain.lowpassPoles = 2;
  // The six taps are b0 b1 b2 a0 a1 a2, here y[n] = x[n] + 0.5 y[n-1].
  chain.lowpassCascade = BiquadCascade::FromTaps(std::vector<double>{1, 0, 0, 1, -0.5, 0});
  EXPECT_EQ(RunChain(chain, {1.0}), std::vector<double>{1.0});
  // History kept from the run before would make this 0.5 instead of 0.
  EXPECT_EQ(RunChain(chain, {0.0}), std::vector<double>{0.0});
  // Reverse time: the impulse at the end decays towards the start.
  EXPECT_EQ(RunChain(chain, {0.0, 0.0, 0.0, 1.0}), (std::vector<double>{0.125, 0.25, 0.5, 1.0}));
}

// The same channel through the same configured chain twice gives the same values.
TEST(ApplyReverse, SameChannelTwiceGivesTheSameResult) {
  FilterIPP chain;
  RecordingSink sink;
  FilterSettings s;
  s.slowRate = 1000;
  s.oversampling = 2;
  s.separatorEnabled = true;
  ASSERT_EQ(chain.Configure(s, sink), 0);
  std::vector<double> input(3001);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.01 * static_cast<double>(i)) * 1000.0 + static_cast<double>(i % 7);
  const std::vector<double> first = RunChain(chain, input);
  const std::vector<double> second = RunChain(chain, input);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, input);
}

TEST(ApplyReverse, MissingCascadeLeavesTheSignalUnchanged) {
  FilterIPP chain = BareChain();
  // The stages are on with even pole counts, but no cascade was ever built. Each such stage has to
  // pass the signal through rather than read an empty optional.
  chain.lowpassType = 1;
  chain.lowpassPoles = 4;
  chain.separatorEnabled = true;
  chain.separatorPoles = 2;
  chain.highpassType = 1;
  chain.highpassPoles = 2;
  const std::vector<double> input = {3.0, 1.0, 4.0, 1.0, 5.0};
  EXPECT_EQ(RunChain(chain, input), input);
}

TEST(ApplyReverse, EmptyOrNegativeLengthTouchesNothing) {
  FilterIPP chain = BareChain();
  chain.lowpassType = 1;
  chain.lowpassPoles = 1;
  chain.lowpassCoef = 0.5;
  // OnePole takes an unsigned count, so a negative length must be stopped before it: -1 would
  // become 4294967295. The lowpass is on so that a stage exists which could write.
  for (std::int32_t len : {0, -1, -1000}) {
    std::array<double, 2> a = {1.0, 2.0};
    std::array<double, 2> b = {-1.0, -2.0};
    chain.ApplyReverse(a.data(), b.data(), len);
    EXPECT_EQ(a, (std::array<double, 2>{1.0, 2.0}));
    EXPECT_EQ(b, (std::array<double, 2>{-1.0, -2.0}));
  }
}

// --- Bit-exact agreement with a direct evaluation -------------------------------

struct ReferenceSection {
  double b0, b1, b2, a1, a2;
};

// Taps of a designed stage: b = gain x numerator, a = denominator (a0 = 1).
std::vector<ReferenceSection> DesignedTaps(std::int32_t poles, FilterType type, FilterKind kind,
                                           double cornerHz, double fs) {
  std::array<FilterSection, kMaxFilterSections> sections{};
  // EXPECT, not ASSERT, because a fatal gtest assertion can only be used in a function returning
  // void.
  EXPECT_EQ(DesignFilter(sections, poles, type, kind, cornerHz, fs, nullptr), kDesignOk);
  std::vector<ReferenceSection> taps;
  for (std::int32_t i = 0; i < poles / 2; ++i) {
    const FilterSection& s = sections[static_cast<std::size_t>(i)];
    taps.push_back({s.gain * s.num0, s.gain * s.num1, s.gain * s.num2, s.den1, s.den2});
  }
  return taps;
}

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2], zero before the
// start, with the terms grouped the way the transposed direct form II adds them:
// b0 x[n] + ((b1 x[n-1] - a1 y[n-1]) + (b2 x[n-2] - a2 y[n-2])).
std::vector<double> DifferenceEquation(const ReferenceSection& s, const std::vector<double>& x) {
  std::vector<double> y(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double x1 = n >= 1 ? x[n - 1] : 0.0;
    const double x2 = n >= 2 ? x[n - 2] : 0.0;
    const double y1 = n >= 1 ? y[n - 1] : 0.0;
    const double y2 = n >= 2 ? y[n - 2] : 0.0;
    // In the transposed form the inner sum is formed one step earlier and waits in a delay until
    // b0 x[n] is added, hence the brackets. Summing in another order can change the last bits.
    y[n] = s.b0 * x[n] + ((s.b1 * x1 - s.a1 * y1) + (s.b2 * x2 - s.a2 * y2));
  }
  return y;
}

std::vector<double> OnePoleReference(const std::vector<double>& x, double c, bool lowpass) {
  std::vector<double> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double previousY = i == 0 ? 0.0 : y[i - 1];
    if (i == 0) {
      // There is no x[i - 1] yet, so the first value stands alone. It equals what either
      // recurrence gives with zero history.
      y[i] = c * x[i];
    } else if (lowpass) {
      y[i] = (x[i] - previousY) * c + previousY;
    } else {
      y[i] = ((previousY + x[i]) - x[i - 1]) * c;
    }
  }
  return y;
}

// One stage of the reference chain: a designed cascade or a one-pole recurrence.
struct ReferenceStage {
  std::vector<ReferenceSection> sections;  // empty for a one-pole stage
  // This and lowpass are read only when sections is empty, so cascade stages pass 0.0 here.
  double coef;
  bool lowpass;
};

std::vector<double> ReferenceChain(const std::vector<ReferenceStage>& stages,
                                   const std::vector<double>& input) {
  // The stages run on the reversed channel, last sample first, and the return turns the result
  // round again.
  std::vector<double> v(input.rbegin(), input.rend());
  for (const ReferenceStage& stage : stages) {
    if (stage.sections.empty()) {
      v = OnePoleReference(v, stage.coef, stage.lowpass);
    } else {
      // Running a section over the whole signal before the next gives the same bits as going
      // sample by sample, because a section depends only on its own history and on the output of
      // the one before.
      for (const ReferenceSection& s : stage.sections) v = DifferenceEquation(s, v);
    }
  }
  return {v.rbegin(), v.rend()};
}

// A fixed synthetic field potential at 2000 Hz: slow waves, a step and a
// pseudo-random ripple, in the range of 16-bit samples.
std::vector<double> SyntheticChannel(std::size_t len) {
  std::vector<double> x(len);
  std::uint32_t state = 12345u;
  for (std::size_t i = 0; i < len; ++i) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, so the fixed seed gives the same ripple
    // on every run.
    state = state * 1664525u + 1013904223u;
    // The upper 16 bits give 0 to 65535, hence noise from -0.5 up to just below 0.5 and a ripple
    // within 100 either way.
    const double noise = static_cast<double>(state >> 16) / 65536.0 - 0.5;
    const double t = static_cast<double>(i) / 2000.0;
    x[i] = 3000.0 * std::sin(2.0 * std::numbers::pi * 3.0 * t) +
           800.0 * std::sin(2.0 * std::numbers::pi * 140.0 * t) + (i > len / 3 ? 5000.0 : 0.0) +
           200.0 * noise;
  }
  return x;
}

void ExpectBitExact(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      if (mismatches == 0) {
        // Only the first difference is printed in full; the total is checked below, so one early
        // deviation does not produce thousands of failures.
        ADD_FAILURE() << "first difference at " << i << ": " << actual[i] << " against "
                      << expected[i];
      }
      ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(ApplyReverse, DefaultChainAgreesBitForBitWithTheDifferenceEquations) {
  FilterSettings s;  // the panel's defaults
  s.slowRate = 1000;
  s.oversampling = 2;
  FilterIPP chain;
  RecordingSink sink;
  ASSERT_EQ(chain.Configure(s, sink), 0);
  const double fs = 2000.0;
  // The defaults are spelled out as literals, so a changed default in FilterSettings fails here.
  // Separator, headstage and board are absent because the default settings leave them off.
  const std::vector<ReferenceStage> stages = {
      {DesignedTaps(4, FilterType::Butterworth, FilterKind::Lowpass, 170.0, fs), 0.0, true},
      {DesignedTaps(2, FilterType::Butterworth, FilterKind::Highpass, 0.77, fs), 0.0, false},
  };
  const std::vector<double> input = SyntheticChannel(2 * 2500 - 1);
  ExpectBitExact(RunChain(chain, input), ReferenceChain(stages, input));
}

TEST(ApplyReverse, FullChainAgreesBitForBitWithTheDifferenceEquations) {
  struct Case {
    const char* name;
    FilterSettings settings;
  };
  std::vector<Case> cases;
  {
    FilterSettings s;
    s.lowpassType = FilterType::Bessel;
    s.lowpassPoles = 1;
    s.lowpassFreq = 240.0;
    s.separatorEnabled = true;
    s.separatorType = FilterType::Elliptic;
    s.separatorPoles = 6;
    s.separatorFreq = 200.0;
    s.headstageCoupling = HeadstageCoupling::StandardAC;
    s.breakoutBoard = true;
    s.highpassType = FilterType::Bessel;
    s.highpassPoles = 4;
    s.highpassFreq = 0.5;
    cases.push_back({"one-pole lowpass, elliptic separator, AC, board, Bessel highpass", s});
  }
  {
    FilterSettings s;
    s.lowpassType = FilterType::Elliptic;
    s.lowpassPoles = 12;
    s.lowpassFreq = 300.0;
    s.separatorEnabled = true;
    s.separatorType = FilterType::Butterworth;
    s.separatorPoles = 1;
    s.separatorFreq = 400.0;
    s.headstageCoupling = HeadstageCoupling::VlsiAC;
    s.highpassType = FilterType::Elliptic;
    s.highpassPoles = 2;
    s.highpassFreq = 1.0;
    cases.push_back({"elliptic lowpass, one-pole separator, VLSI, elliptic highpass", s});
  }
  {
    FilterSettings s;
    s.lowpassType = FilterType::Bessel;
    s.lowpassPoles = 8;
    s.lowpassFreq = 250.0;
    s.highpassType = FilterType::Butterworth;
    s.highpassPoles = 1;
    s.highpassFreq = 0.3;
    cases.push_back({"Bessel lowpass, one-pole highpass", s});
  }
  const double fs = 2000.0;
  const std::vector<double> input = SyntheticChannel(4001);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterSettings& s = c.settings;
    s.slowRate = 1000;
    s.oversampling = 2;
    FilterIPP chain;
    RecordingSink sink;
    ASSERT_EQ(chain.Configure(s, sink), 0);

    std::vector<ReferenceStage> stages;
    auto addStage = [&](std::int32_t poles, FilterType type, FilterKind kind, double hz) {
      const bool lowpass = kind == FilterKind::Lowpass;
      // One pole has no sections, so the coefficient is worked out here and the type plays no
      // part. With w = 2 pi hz the lowpass gives w / (w + fs) and the highpass fs / (w + fs),
      // written in a form whose rounding must match the design.
      if (poles == 1) {
        const double w = hz * 6.283185307179586;
        stages.push_back({{}, lowpass ? 1.0 / (fs / w + 1.0) : 1.0 / (w / fs + 1.0), lowpass});
      } else {
        stages.push_back({DesignedTaps(poles, type, kind, hz, fs), 0.0, lowpass});
      }
    };
    // Stages are added in the order the chain runs them: lowpass, separator, headstage, board,
    // highpass. The filters commute on paper, but rounding makes the order matter for an exact
    // comparison.
    addStage(s.lowpassPoles, s.lowpassType, FilterKind::Lowpass, s.lowpassFreq);
    if (s.separatorEnabled) {
      addStage(s.separatorPoles, s.separatorType, FilterKind::Lowpass, s.separatorFreq);
    }
    if (s.headstageCoupling != HeadstageCoupling::DC) {
      const double fh = s.headstageCoupling == HeadstageCoupling::StandardAC ? 0.33 : 0.8;
      addStage(1, FilterType::Butterworth, FilterKind::Highpass, fh);
    }
    // The constant takes the place of w and needs no factor 2 pi; false selects the highpass
    // recurrence.
    if (s.breakoutBoard) stages.push_back({{}, 1.0 / (4.523893421169302 / fs + 1.0), false});
    addStage(s.highpassPoles, s.highpassType, FilterKind::Highpass, s.highpassFreq);

    ExpectBitExact(RunChain(chain, input), ReferenceChain(stages, input));
  }
}

// A signal recorded through the chain and then run backwards through its model
// comes out without phase shift: at 10 Hz, in phase with the original and scaled
// by |H|^2.
TEST(ApplyReverse, ReversePassCancelsTheForwardPhaseShift) {
  FilterSettings s;
  s.slowRate = 1000;
  s.oversampling = 2;
  FilterIPP chain;
  RecordingSink sink;
  ASSERT_EQ(chain.Configure(s, sink), 0);
  const double fs = 2000.0;
  const double hz = 10.0;
  std::vector<double> signal(40000);
  for (std::size_t i = 0; i < signal.size(); ++i) {
    signal[i] = std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / fs);
  }
  // Forward through the model stands in for the recording hardware.
  std::vector<double> recorded = signal;
  // These two cascades are the whole default chain. The forward pass multiplies the sine by H and
  // the reverse pass by its complex conjugate, which leaves |H|^2 and no phase.
  chain.lowpassCascade->FilterInPlace(recorded.data(), recorded.size());
  chain.highpassCascade->FilterInPlace(recorded.data(), recorded.size());
  const std::vector<double> aligned = RunChain(chain, recorded);

  // Project the middle, away from both ends' transients, onto sine and cosine.
  double sinPart = 0.0;
  double cosPart = 0.0;
  // The window of 20000 samples holds 100 whole periods, so sine and cosine are orthogonal over it
  // and sin^2 sums to 10000, the divisor used for the gain.
  for (std::size_t i = 10000; i < 30000; ++i) {
    const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / fs;
    sinPart += aligned[i] * std::sin(phase);
    cosPart += aligned[i] * std::cos(phase);
  }
  // sin(x + p) = cos(p) sin(x) + sin(p) cos(x), so atan2 of the cosine and sine parts is the phase
  // p.
  EXPECT_NEAR(std::atan2(cosPart, sinPart), 0.0, 1e-4);
  const double gain = std::hypot(sinPart, cosPart) / 10000.0;
  EXPECT_NEAR(gain, 1.0, 1e-3);
  // The recorded signal itself is visibly shifted.
  double recordedCos = 0.0;
  double recordedSin = 0.0;
  for (std::size_t i = 10000; i < 30000; ++i) {
    const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / fs;
    recordedSin += recorded[i] * std::sin(phase);
    recordedCos += recorded[i] * std::cos(phase);
  }
  // Shows that there was a shift to cancel: at 10 Hz the highpass leads by roughly 0.11 rad and
  // the lowpass lags by roughly 0.15, which leaves about 0.04.
  EXPECT_GT(std::fabs(std::atan2(recordedCos, recordedSin)), 0.02);
}

}  // namespace
}  // namespace zentrel
