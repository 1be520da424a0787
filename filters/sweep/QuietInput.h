// A stage whose input is far below its states, as in a zero gap once the stages
// before it have decayed into subnormal numbers: each product with the input is
// then too small to change the value it is added to, so the stage gives the same
// bits as with an input of 0, which plain arithmetic computes at full speed
// (products with subnormal numbers take the processor's slow path). Every step
// checks the bound before it relies on it.
#pragma once

#include <cmath>

#include "filters/sweep/GuardedArithmetic.h"
#include "filters/sweep/SweepStages.h"

namespace zentrel {

// Input values below this are quiet candidates; states must stay above kQuietFloor.
inline constexpr double kQuietInput = 0x1p-1000;
inline constexpr double kQuietFloor = 0x1p-900;

// A stage whose states are on their way into subnormal numbers would fail the
// bound at once: quiet steps start only while the watched stage's states are at
// least this large.
inline constexpr double kQuietStates = 0x1p-800;

inline bool QuietStatesLargeEnough(SweepLaneView lane, std::size_t k) {
  return std::fabs(lane.s1[k * lane.stride]) >= kQuietStates && std::fabs(lane.s2[k * lane.stride]) >= kQuietStates;
}

// The magnitudes a stage's values must reach for a product of a coefficient and
// the input to vanish against them: t0 for d1 (or a one-pole's last output), t1
// for a1 y, t2 for a2 y.
struct QuietLimits {
  double t0 = 0.0;
  double t1 = 0.0;
  double t2 = 0.0;
};

// |a x| for |x| < 2^(inputExponent + 1) is below a quarter of the last place of
// any value of at least the returned magnitude (and of kQuietFloor).
inline double QuietLimit(double a, int inputExponent) {
  if (a == 0.0) return kQuietFloor;
  return std::fmax(std::ldexp(1.0, guarded::Exponent(a) + inputExponent + 57), kQuietFloor);
}

// Limits for a stage fed values below 2^(inputExponent + 1); false for a stage
// whose states take the input itself (a one-pole highpass keeps its last input).
inline bool QuietLimitsFor(const SweepStage& st, int inputExponent, QuietLimits& q) {
  switch (st.kind) {
    case SweepStageKind::Lowpass:
      q.t0 = QuietLimit(1.0, inputExponent);
      return true;
    case SweepStageKind::Section:
      q.t0 = QuietLimit(st.b0, inputExponent);
      q.t1 = QuietLimit(st.b1, inputExponent);
      q.t2 = QuietLimit(st.b2, inputExponent);
      return true;
    case SweepStageKind::Highpass:
      return false;
  }
  return false;
}

// One input value through the stage as if it were 0; false, with s1 and s2 as
// they were, when the bound does not hold for it.
[[gnu::always_inline]] inline bool QuietSample(const SweepStage& st, const QuietLimits& q, double& s1, double& s2,
                                               double& v) {
  if (!(std::fabs(s1) >= q.t0)) return false;
  if (st.kind == SweepStageKind::Lowpass) {
    // fl(x - last) = -last = fl(0 - last); the rest is LowpassNext's step.
    v = 0.0;
    LowpassNext(st.c, v, s1);
    return true;
  }
  // y = fl(b0 x) + d1 = d1; d1 = (fl(b1 x) - a1 y) + d2 = -(a1 y) + d2;
  // d2 = fl(b2 x) - a2 y = -(a2 y).
  const double y = s1;
  const double p1 = st.a1 * y;
  const double p2 = st.a2 * y;
  if (!(std::fabs(p1) >= q.t1) || !(std::fabs(p2) >= q.t2)) return false;
  s1 = -p1 + s2;
  s2 = -p2;
  v = y;
  return true;
}

// The pair (u1 first) through the stage as if both were 0; false, with nothing
// changed, when the bound does not hold for either.
[[gnu::always_inline]] inline bool QuietPair(const SweepStage& st, const QuietLimits& q, double& s1, double& s2,
                                             double& u1, double& u0) {
  const double keep1 = s1;
  const double keep2 = s2;
  double v1 = 0.0;
  double v0 = 0.0;
  if (QuietSample(st, q, s1, s2, v1) && QuietSample(st, q, s1, s2, v0)) {
    u1 = v1;
    u0 = v0;
    return true;
  }
  s1 = keep1;
  s2 = keep2;
  return false;
}

}  // namespace zentrel
