// Passing over a zero gap on bounds of how far its states wander.
#include "filters/sweep/SweepSkip.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "filters/sweep/BoundedArithmetic.h"
#include "filters/sweep/SweepKernel.h"
#include "filters/sweep/SweepRun.h"

namespace zentrel {
namespace {

// The gap computed in full from the states the lane still holds, then x.
std::int16_t Recompute(const SweepStages& stages, SweepLaneView lane, std::uint64_t steps,
                       std::int16_t x) {
  std::array<std::int16_t, 4096> scratch{};
  SweepRunContext run;
  run.Reset();
  while (steps > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(steps, scratch.size()));
    SweepRun(stages, lane, run, 0, scratch.data() + (n - 1), n);
    steps -= n;
  }
  std::int16_t y = 0;
  run.Reset();
  SweepRun(stages, lane, run, x, &y, 1);
  return y;
}

}  // namespace

bool StageWander(const SweepStages& stages, std::size_t k, double s1, double s2, double input, double& bound1,
                 double& bound2, double& output) {
  using bounded::kEps;
  using bounded::Up;
  const SweepStage& st = stages.stage[k];
  if (!(s1 >= 0.0 && s1 <= bounded::kCeiling && s2 >= 0.0 && s2 <= bounded::kCeiling && input >= 0.0)) return false;
  double b1 = 0.0;
  double b2 = 0.0;
  double out = 0.0;
  switch (st.kind) {
    case SweepStageKind::Lowpass: {
      // y' = y + c (x - y) + e with |e| <= 3/2 + 4 eps (U + Y) over its three
      // operations: with 0 < c <= 1, |y| stays within the Y that this keeps.
      const double c = st.c;
      if (!(c > 0.0 && c <= 1.0 && c > 8 * kEps)) return false;
      b1 = Up(std::max(s1, (c * input + 1.5 + 4 * kEps * input) / (c - 4 * kEps)));
      b2 = s2;  // not used by the stage
      out = b1;
      break;
    }
    case SweepStageKind::Highpass: {
      // y' = c (y + x - x_prev) + e sums to c^t y + c x_t - c^t x_0 + the inputs
      // between weighted (1 - c) c^j + the errors, |e| <= 3/2 + 3 eps (Y + 2 X):
      // |y| <= |y| + |x_0| + 2 c U + (3/2 + 3 eps (Y + 2 X)) / (1 - c).
      const double c = st.c;
      if (!(c > 0.0 && c < 1.0)) return false;
      const double shrink = 1.0 - 3 * kEps / (1.0 - c);
      if (!(shrink > 0.5)) return false;
      b2 = std::max(s2, input);
      b1 = Up((s1 + s2 + 2 * c * input + (1.5 + 6 * kEps * b2) / (1.0 - c)) / shrink);
      out = b1;
      break;
    }
    case SweepStageKind::Section: {
      // (d1, d2)' = A (d1, d2) + b u + e. Seven roundings a value, each within
      // 1/2 + eps |result|, reach d1 and d2 through at most 2 |a| + 4 paths;
      // results stay within K (|u| + |d|) with K = 4 m (1 + m), m the largest
      // coefficient (at least 1).
      const SweepStageDecay& decay = stages.decay[k];
      if (!decay.decays) return false;
      const double m = std::max({1.0, std::fabs(st.b0), std::fabs(st.b1), std::fabs(st.b2),
                                 std::fabs(st.a1), std::fabs(st.a2)});
      const double paths = 2 * m + 4;
      const double relative = decay.sum * paths * kEps * 4 * m * (1 + m);
      if (!(relative < 0.5)) return false;
      const double d = Up((decay.peak * std::max(s1, s2) + decay.gain * input + decay.sum * paths * 0.5 +
                           relative * input) /
                          (1.0 - relative));
      b1 = d;
      b2 = d;
      out = Up((std::fabs(st.b0) * input + d) * (1 + 4 * kEps) + 1.0);
      break;
    }
  }
  if (!(b1 <= bounded::kCeiling && b2 <= bounded::kCeiling && out <= bounded::kCeiling)) return false;
  bound1 = b1;
  bound2 = b2;
  output = out;
  return true;
}

bool StartSkip(const SweepStages& stages, SweepLaneView lane, SweepSkip& skip) {
  if (*lane.next != 0.0) return false;
  double input = 0.0;  // bound on the stage's input samples, in units
  for (std::size_t k = 0; k < stages.count; ++k) {
    const double s1 = bounded::Units(lane.s1[k * lane.stride]);
    const double s2 = bounded::Units(lane.s2[k * lane.stride]);
    if (!StageWander(stages, k, s1, s2, input, skip.bound1[k], skip.bound2[k], input)) return false;
  }
  // The last stage's values stay below 2^-120, so every mean rounds to 0.
  skip.active = true;
  skip.steps = 0;
  return true;
}

bool StepAfterGap(const SweepStages& stages, std::span<Bounded> s1, std::span<Bounded> s2, std::int16_t x,
                  SweepLaneView lane, std::int16_t& y) {
  const double v = static_cast<double>(x);
  const double d = (0.0 - v) / 2.0;  // the look-ahead is the gap's 0
  Bounded u1{v + d, 0.0};
  Bounded u0{v, 0.0};
  for (std::size_t k = 0; k < stages.count; ++k) {
    SweepStagePair<Bounded, GuardedCoef>(stages.stage[k], stages.limits[k], &s1[k], &s2[k], &u1, &u0);
    // The states after x must be known exactly for the sweep to go on from them.
    if (!Exact(s1[k]) || !Exact(s2[k])) return false;
  }
  if (!Exact(u1) || !Exact(u0)) return false;
  for (std::size_t k = 0; k < stages.count; ++k) {
    lane.s1[k * lane.stride] = s1[k].v;
    lane.s2[k * lane.stride] = s2[k].v;
  }
  *lane.next = v;
  y = RoundToSamples<1>(typename SweepVectors<1>::V{(u0.v + u1.v) * 0.5})[0];
  return true;
}

std::int16_t FinishSkip(const SweepStages& stages, SweepLaneView lane, SweepSkip& skip,
                        std::int16_t x) {
  skip.active = false;
  std::array<Bounded, kMaxSweepStages> s1{};
  std::array<Bounded, kMaxSweepStages> s2{};
  for (std::size_t k = 0; k < stages.count; ++k) {
    s1[k] = {0.0, skip.bound1[k]};
    // A lowpass keeps nothing in s2, so it stays as it is.
    s2[k] = stages.stage[k].kind == SweepStageKind::Lowpass ? Bounded{lane.s2[k * lane.stride], 0.0}
                                                            : Bounded{0.0, skip.bound2[k]};
  }
  std::int16_t y = 0;
  if (StepAfterGap(stages, s1, s2, x, lane, y)) return y;
  return Recompute(stages, lane, skip.steps, x);
}

}  // namespace zentrel
