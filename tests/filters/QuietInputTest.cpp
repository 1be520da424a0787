// A stage stepped as if its input were 0 must give the bits of the real step with
// its tiny input, and must refuse wherever that is not certain.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filters/sweep/GuardedArithmetic.h"
#include "filters/sweep/QuietInput.h"
#include "filters/sweep/SweepStages.h"

namespace zentrel {
namespace {

bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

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

SweepStage OnePole(SweepStageKind kind, double c) {
  SweepStage s;
  s.kind = kind;
  s.c = c;
  return s;
}

TEST(QuietInput, QuietStepsEqualTheRealStepWhereverTheyAreTaken) {
  struct Case {
    std::string name;
    SweepStage stage;
    bool everQuiet;  // false: a product of a state with 0 gives nothing to check against
  };
  const Case cases[] = {
      // A slow highpass section and a lowpass section as the designs make them.
      {"slow highpass section", Section(0.9982912, -1.9965824, 0.9982912, -1.9965795, 0.9965853), true},
      {"lowpass section", Section(0.0591907, 0.1183814, 0.0591907, -1.1429805, 0.4128016), true},
      {"a2 of zero", Section(0.5, 0.5, 0.0, -0.3, 0.0), false},
      {"large taps", Section(1.0e6, -3.0e5, 2.0e4, -1.5, 0.6), true},
      {"one-pole lowpass", OnePole(SweepStageKind::Lowpass, 0.1), true},
  };
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-1000, 20);
  std::uniform_int_distribution<int> tinyExponent(-1074, -1001);
  for (const Case& c : cases) {
    int taken = 0;
    int refused = 0;
    for (int trial = 0; trial < 20000; ++trial) {
      // States of any size, down to far below the floor; inputs tiny, zero or not.
      const double s1 = std::ldexp(unit(random), exponent(random));
      const double s2 = std::ldexp(unit(random), exponent(random));
      double x1 = trial % 7 == 0 ? 0.0 : std::ldexp(unit(random), tinyExponent(random));
      double x0 = trial % 5 == 0 ? -0.0 : std::ldexp(unit(random), tinyExponent(random));
      int inputExponent = -1075;
      for (double x : {x1, x0}) {
        if (x != 0.0) inputExponent = std::max(inputExponent, guarded::Exponent(x));
      }
      QuietLimits q;
      ASSERT_TRUE(QuietLimitsFor(c.stage, inputExponent, q));

      double r1 = s1, r2 = s2;
      SweepStagePair<double>(c.stage, SweepStageLimits{}, &r1, &r2, &x1, &x0);
      double q1 = s1, q2 = s2, v1 = 1.0, v0 = 1.0;
      if (QuietPair(c.stage, q, q1, q2, v1, v0)) {
        ++taken;
        const bool same = Same(q1, r1) && Same(v1, x1) && Same(v0, x0) &&
                          (c.stage.kind != SweepStageKind::Section || Same(q2, r2));
        ASSERT_TRUE(same) << c.name << ": states " << s1 << ", " << s2;
      } else {
        ++refused;
        ASSERT_TRUE(Same(q1, s1) && Same(q2, s2) && v1 == 1.0 && v0 == 1.0) << c.name << ": changed on refusal";
      }
    }
    // Both ways are exercised: large states pass, states near the floor do not.
    if (c.everQuiet) {
      EXPECT_GT(taken, 1000) << c.name;
    } else {
      EXPECT_EQ(taken, 0) << c.name;
    }
    EXPECT_GT(refused, 1000) << c.name;
  }
}

TEST(QuietInput, AHighpassThatKeepsItsInputIsNeverQuiet) {
  QuietLimits q;
  EXPECT_FALSE(QuietLimitsFor(OnePole(SweepStageKind::Highpass, 0.99), -1030, q));
}

}  // namespace
}  // namespace zentrel
