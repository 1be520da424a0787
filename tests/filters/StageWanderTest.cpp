// The bounds on which the fade and the skip pass over zero gaps: a stage started
// from tiny states and fed inputs within a bound must keep its states and outputs
// within what StageWander says, at every step. Random stable stages of every kind,
// and the sections the designs make, each from states and inputs of several sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "filters/FilterIPP.h"
#include "filters/sweep/BoundedArithmetic.h"
#include "filters/sweep/SweepSkip.h"
#include "filters/sweep/SweepStages.h"
#include "tests/filters/ChainTestSupport.h"
#include "tools/kdrgen/Random.h"

namespace zentrel {
namespace {

SweepStage OnePole(SweepStageKind kind, double c) {
  SweepStage s;
  s.kind = kind;
  s.c = c;
  return s;
}

SweepStage Section(double b0, double b1, double b2, double a1, double a2) {
  SweepStage s;
  s.kind = SweepStageKind::Section;
  s.b0 = b0;
  s.b1 = b1;
  s.b2 = b2;
  s.a1 = a1;
  s.a2 = a2;
  return s;
}

// Random stable stages of one family.
using StageSource = std::function<SweepStage(gen::Random&)>;

SweepStage RandomLowpass(gen::Random& random) {
  return OnePole(SweepStageKind::Lowpass, std::ldexp(0.5 + 0.5 * random.Uniform(), -static_cast<int>(random.Between(0, 12))));
}

SweepStage RandomHighpass(gen::Random& random) {
  // From a fast highpass to the 0.33 Hz headstage at 4000 Hz (c near 0.9995).
  return OnePole(SweepStageKind::Highpass, 1.0 - std::ldexp(0.5 + 0.5 * random.Uniform(), -static_cast<int>(random.Between(1, 12))));
}

SweepStage RandomComplexSection(gen::Random& random) {
  const double r = 1.0 - std::ldexp(0.5 + 0.5 * random.Uniform(), -static_cast<int>(random.Between(1, 11)));
  const double theta = 3.14159 * random.Uniform();
  return Section(2 * random.Symmetric(), 2 * random.Symmetric(), 2 * random.Symmetric(), -2 * r * std::cos(theta),
                 r * r);
}

SweepStage RandomRealSection(gen::Random& random) {
  const double p = 0.999 * random.Symmetric();
  const double q = 0.999 * random.Symmetric();
  return Section(random.Symmetric(), 2 * random.Symmetric(), random.Symmetric(), -(p + q), p * q);
}

// The sections of the chains the designs make: lowpass, separator and highpass
// cascades of every type at the rates the conversion sees.
std::vector<SweepStage> DesignedSections() {
  std::vector<SweepStage> sections;
  const FilterType types[] = {FilterType::Butterworth, FilterType::Bessel, FilterType::Elliptic};
  for (const FilterType type : types) {
    for (const std::int32_t rate : {250, 1000, 2000}) {
      FilterSettings s;
      s.lowpassType = type;
      s.lowpassPoles = 4;
      s.lowpassFreq = rate / 5.0;
      s.separatorEnabled = true;
      s.separatorType = type;
      s.separatorPoles = 12;
      s.separatorFreq = rate / 8.0;
      s.highpassType = type;
      s.highpassPoles = 4;
      s.highpassFreq = 0.5;
      s.slowRate = rate;
      s.oversampling = 2;
      FilterIPP chain;
      testing::RecordingSink sink;
      EXPECT_EQ(chain.Configure(s, sink), 0);
      const SweepStages stages = SweepStages::FromChain(chain);
      for (std::size_t k = 0; k < stages.count; ++k) {
        if (stages.stage[k].kind == SweepStageKind::Section) sections.push_back(stages.stage[k]);
      }
    }
  }
  return sections;
}

// A double of at most `units` units of 2^-1074, of either sign.
double TinyValue(gen::Random& random, double units) {
  return std::ldexp(std::floor(units * random.Uniform()), -1074) * (random.Chance(0.5) ? 1.0 : -1.0);
}

// How the inputs of a trial are drawn: the stage before's outputs could be any of
// these within their bound.
enum class InputPattern { Zero, Largest, Alternating, Random };

struct WanderCase {
  std::string name;
  StageSource stage;
  double states;  // start states of at most this many units
  double input;   // inputs of at most this many units
  int steps;
};

TEST(StageWander, RandomStableStagesFromTinyStatesStayWithinTheirBounds) {
  const std::vector<SweepStage> designed = DesignedSections();
  ASSERT_GT(designed.size(), 30u);
  const StageSource pickDesigned = [&designed](gen::Random& random) {
    return designed[static_cast<std::size_t>(random.Between(0, static_cast<std::int64_t>(designed.size()) - 1))];
  };
  const WanderCase cases[] = {
      {"one-pole lowpass, a gap's first stage", RandomLowpass, 0x1p40, 0.0, 3000},
      {"one-pole lowpass fed a faded stage", RandomLowpass, 0x1p20, 0x1p30, 3000},
      {"one-pole highpass, subnormal states", RandomHighpass, 0x1p12, 0.0, 6000},
      {"one-pole highpass fed tiny inputs", RandomHighpass, 0x1p12, 0x1p12, 6000},
      {"complex poles, subnormal states", RandomComplexSection, 0x1p12, 0.0, 6000},
      {"complex poles fed tiny inputs", RandomComplexSection, 0x1p12, 0x1p10, 6000},
      {"complex poles, states far above subnormal", RandomComplexSection, 0x1p300, 0.0, 3000},
      {"real poles, subnormal states", RandomRealSection, 0x1p12, 0.0, 3000},
      {"real poles fed tiny inputs", RandomRealSection, 0x1p12, 0x1p12, 3000},
      {"designed sections, subnormal states", pickDesigned, 0x1p12, 0.0, 6000},
      {"designed sections fed tiny inputs", pickDesigned, 0x1p12, 0x1p12, 6000},
      {"designed sections fed a faded stage", pickDesigned, 0x1p200, 0x1p100, 3000},
  };
  constexpr int kTrials = 60;
  gen::Random random(29);
  for (const WanderCase& c : cases) {
    int bounded = 0;
    double reach = 0.0;  // the largest share of its bound a value came to
    for (int trial = 0; trial < kTrials; ++trial) {
      const SweepStage stage = c.stage(random);
      const SweepStages stages = SweepStages::FromList({&stage, 1});
      double s1 = TinyValue(random, c.states);
      double s2 = stage.kind == SweepStageKind::Lowpass ? 0.0 : TinyValue(random, c.states);
      if (stage.kind == SweepStageKind::Highpass) s2 = TinyValue(random, std::fmin(c.states, c.input));
      double bound1 = 0.0, bound2 = 0.0, output = 0.0;
      if (!StageWander(stages, 0, bounded::Units(s1), bounded::Units(s2), c.input, bound1, bound2, output)) continue;
      ++bounded;
      const auto pattern = static_cast<InputPattern>(trial % 4);
      const double largest = std::ldexp(c.input, -1074);
      const std::string what = c.name + ", trial " + std::to_string(trial);
      for (int t = 0; t < c.steps; ++t) {
        double u[2];
        for (int half = 0; half < 2; ++half) {
          switch (pattern) {
            case InputPattern::Zero: u[half] = 0.0; break;
            case InputPattern::Largest: u[half] = largest; break;
            case InputPattern::Alternating: u[half] = (t + half) % 2 ? largest : -largest; break;
            case InputPattern::Random: u[half] = TinyValue(random, c.input); break;
          }
        }
        SweepStagePair<double>(stage, stages.limits[0], &s1, &s2, &u[0], &u[1]);
        const double states[] = {bounded::Units(s1), bounded::Units(s2)};
        const double outputs[] = {bounded::Units(u[0]), bounded::Units(u[1])};
        ASSERT_LE(states[0], bound1) << what << ", step " << t << ": |s1| beyond its bound";
        ASSERT_LE(states[1], bound2) << what << ", step " << t << ": |s2| beyond its bound";
        ASSERT_LE(outputs[0], output) << what << ", step " << t << ": an output beyond its bound";
        ASSERT_LE(outputs[1], output) << what << ", step " << t << ": an output beyond its bound";
        reach = std::fmax(reach, std::fmax(states[0] / bound1, outputs[0] / output));
      }
    }
    // Most stages of each family have a bound, and some value comes to a good part
    // of it (the bounds are close: every row comes to more than half): the check is
    // not against bounds that nothing could reach.
    EXPECT_GE(bounded, kTrials * 3 / 4) << c.name;
    EXPECT_GT(reach, 0.25) << c.name;
  }
}

// Where no bound below 2^-120 can be given, StageWander says so rather than give
// one: unstable or undecaying stages, and states or inputs too large.
TEST(StageWander, RefusesWhatItCannotBound) {
  struct Refusal {
    std::string name;
    SweepStage stage;
    double states;
    double input;
  };
  const Refusal refusals[] = {
      {"lowpass with c above 1", OnePole(SweepStageKind::Lowpass, 1.5), 10.0, 0.0},
      {"lowpass with c 0", OnePole(SweepStageKind::Lowpass, 0.0), 10.0, 0.0},
      {"highpass with c 1", OnePole(SweepStageKind::Highpass, 1.0), 10.0, 0.0},
      {"section on the unit circle", Section(1.0, 0.0, 0.0, -2.0 * std::cos(0.3), 1.0), 10.0, 0.0},
      {"section with a pole outside", Section(1.0, 0.0, 0.0, -2.5, 1.5), 10.0, 0.0},
      {"states above 2^-120", Section(0.1, 0.2, 0.1, -1.1, 0.4), 0x1p960, 0.0},
      {"inputs above 2^-120", OnePole(SweepStageKind::Lowpass, 0.5), 10.0, 0x1p960},
  };
  for (const Refusal& r : refusals) {
    const SweepStages stages = SweepStages::FromList({&r.stage, 1});
    double bound1 = 0.0, bound2 = 0.0, output = 0.0;
    EXPECT_FALSE(StageWander(stages, 0, r.states, r.states, r.input, bound1, bound2, output)) << r.name;
  }
}

}  // namespace
}  // namespace zentrel
