// Fading a zero gap's first stages, and the step after the gap on bounds.
#include "filters/sweep/SweepFade.h"

#include <algorithm>
#include <cmath>

#include "filters/sweep/BoundedArithmetic.h"
#include "filters/sweep/QuietInput.h"
#include "filters/sweep/SweepRun.h"
#include "filters/sweep/SweepSkip.h"

namespace zentrel {
namespace {

// A stage with a stage after it fades, at a block boundary, once its outputs stay
// below 2^-300 (in units of 2^-1074): its successor's floor then lies some 240
// binary orders below anything that successor holds in an ordinary gap, so the
// successor sinks to its own bound for fading long before it meets the floor.
constexpr double kFadeBelow = 0x1p774;
// When the watched stage meets its floor, it fades if its outputs stay below
// 2^-200; the last stage whenever its bound is found at all (below 2^-120, where
// every mean rounds to 0).
constexpr double kFadeAtFloorBelow = 0x1p874;
// A stage is watched only while its states lie at least 2^16 above its floor, so
// that the watch does not fail at once.
constexpr int kWatchMargin = 16;

// A little above x: far more than the rounding of the division that gave it.
double Above(double x) { return x * (1.0 + 0x1p-40); }

// The smallest output of the watched stage with which each step still vanishes
// the input (QuietSample's conditions); 0 when there is none. With an input of 0,
// a section's output y is its d1 before the step, and its products are a1 y and
// a2 y: |y| >= t1 / |a1| makes |a1 y| >= t1, rounding being monotonic. A one-pole
// lowpass's state before a step is its output of the step before.
double QuietFloor(const SweepStage& stage, const QuietLimits& q) {
  switch (stage.kind) {
    case SweepStageKind::Lowpass:
      return q.t0;
    case SweepStageKind::Section: {
      if (stage.a1 == 0.0 || stage.a2 == 0.0) return 0.0;
      const double floor = std::max({q.t0, Above(q.t1 / std::fabs(stage.a1)), Above(q.t2 / std::fabs(stage.a2))});
      return std::isfinite(floor) ? floor : 0.0;
    }
    case SweepStageKind::Highpass:
      return 0.0;
  }
  return 0.0;
}

// |x| < 2^(exponent + 1) for every x of at most `units` units of 2^-1074.
int ExponentOfUnits(double units) { return std::ilogb(units) - 1074; }

// Whether stages may fade in this chain: every stage after the first must be
// one whose outputs the watch can hold to a floor. A one-pole highpass keeps its
// last input, which a faded stage before it would leave at 0: such a stage can
// never be watched, so the stage before it could never fade in turn, and its
// watch would end, sooner or later, in working the faded stages out in full.
bool MayFade(const SweepStages& stages) {
  for (std::size_t k = 1; k < stages.count; ++k) {
    if (stages.stage[k].kind == SweepStageKind::Highpass) return false;
  }
  return true;
}

bool AboveFloor(const SweepStage& stage, SweepLaneView lane, std::size_t k, double floor) {
  const double least = std::ldexp(floor, kWatchMargin);
  if (!(std::fabs(lane.s1[k * lane.stride]) >= least)) return false;
  return stage.kind == SweepStageKind::Lowpass || std::fabs(lane.s2[k * lane.stride]) >= least;
}

// Stage k = fade.prefix, with states in lane: its bounds from here on, and the
// floor of the stage after it (0 for the last stage). False when it may not fade:
// no bound, a bound above limit (for a stage with a successor), or a successor
// that cannot be watched.
struct FadeBounds {
  double bound1 = 0.0;
  double bound2 = 0.0;
  double output = 0.0;
  double floor = 0.0;
};

bool BoundsFor(const SweepStages& stages, SweepLaneView lane, const SweepFade& fade, double limit,
               FadeBounds& b) {
  const std::size_t k = fade.prefix;
  const double input = fade.active ? fade.output : 0.0;
  if (!StageWander(stages, k, bounded::Units(lane.s1[k * lane.stride]), bounded::Units(lane.s2[k * lane.stride]),
                   input, b.bound1, b.bound2, b.output)) {
    return false;
  }
  if (k + 1 == stages.count) {
    b.floor = 0.0;
    return true;
  }
  if (!(b.output <= limit)) return false;
  b.floor = WatchFloor(stages.stage[k + 1], ExponentOfUnits(b.output));
  return b.floor > 0.0;
}

void Fade(const SweepStages& stages, SweepLaneView lane, SweepFade& fade, const FadeBounds& b) {
  if (!fade.active) {
    fade.active = true;
    fade.prefix = 0;
    fade.steps = 0;
  }
  const std::size_t k = fade.prefix;
  fade.s1[k] = lane.s1[k * lane.stride];
  fade.s2[k] = lane.s2[k * lane.stride];
  fade.at[k] = fade.steps;
  fade.bound1[k] = b.bound1;
  fade.bound2[k] = b.bound2;
  fade.output = b.output;
  fade.floor = b.floor;
  lane.s1[k * lane.stride] = 0.0;
  // A one-pole lowpass keeps nothing in s2.
  if (stages.stage[k].kind != SweepStageKind::Lowpass) lane.s2[k * lane.stride] = 0.0;
  fade.prefix = k + 1;
}

}  // namespace

double WatchFloor(const SweepStage& stage, int inputExponent) {
  QuietLimits limits;
  if (!QuietLimitsFor(stage, inputExponent, limits)) return 0.0;
  return QuietFloor(stage, limits);
}

bool FadeStages(const SweepStages& stages, SweepLaneView lane, SweepFade& fade) {
  if (*lane.next != 0.0 || (!fade.active && !MayFade(stages))) return fade.active;
  if (!fade.active) fade.prefix = 0;
  while (fade.prefix < stages.count) {
    FadeBounds b;
    if (!BoundsFor(stages, lane, fade, kFadeBelow, b)) break;
    if (b.floor > 0.0 && !AboveFloor(stages.stage[fade.prefix + 1], lane, fade.prefix + 1, b.floor)) break;
    Fade(stages, lane, fade, b);
  }
  return fade.active;
}

bool FadeWatched(const SweepStages& stages, SweepLaneView lane, SweepFade& fade, const SweepOptions& options) {
  FadeBounds b;
  if (options.workOutFades || !BoundsFor(stages, lane, fade, kFadeAtFloorBelow, b)) {
    Unfade(stages, lane, fade);
    return false;
  }
  Fade(stages, lane, fade, b);
  FadeStages(stages, lane, fade);
  return true;
}

void Unfade(const SweepStages& stages, SweepLaneView lane, SweepFade& fade) {
  // The faded stages only ever met zeros after they faded (stage 0 the gap's own,
  // each later one its predecessor's outputs): stage 0 from its states when it
  // faded, the next joining at its own step, and so on.
  SweepLanes<1> work;
  const SweepLaneView w = LaneOf(work, 0);
  for (std::size_t k = 0; k < fade.prefix; ++k) {
    if (k > 0) SweepRepeatPrefix(stages, w, k, 0.0, static_cast<std::size_t>(fade.at[k] - fade.at[k - 1]));
    w.s1[k] = fade.s1[k];
    w.s2[k] = fade.s2[k];
  }
  if (fade.prefix > 0) {
    SweepRepeatPrefix(stages, w, fade.prefix, 0.0, static_cast<std::size_t>(fade.steps - fade.at[fade.prefix - 1]));
  }
  for (std::size_t k = 0; k < fade.prefix; ++k) {
    lane.s1[k * lane.stride] = w.s1[k];
    lane.s2[k * lane.stride] = w.s2[k];
  }
  fade.active = false;
  fade.prefix = 0;
}

bool FinishFade(const SweepStages& stages, SweepLaneView lane, SweepFade& fade, std::int16_t x, std::int16_t& y,
                const SweepOptions& options) {
  if (options.workOutFades) return false;
  std::array<Bounded, kMaxSweepStages> s1{};
  std::array<Bounded, kMaxSweepStages> s2{};
  for (std::size_t k = 0; k < stages.count; ++k) {
    const double v1 = lane.s1[k * lane.stride];
    const double v2 = lane.s2[k * lane.stride];
    const bool faded = k < fade.prefix;
    s1[k] = faded ? Bounded{0.0, fade.bound1[k]} : Bounded{v1, 0.0};
    s2[k] = faded && stages.stage[k].kind != SweepStageKind::Lowpass ? Bounded{0.0, fade.bound2[k]}
                                                                    : Bounded{v2, 0.0};
  }
  if (!StepAfterGap(stages, s1, s2, x, lane, y)) return false;
  fade.active = false;
  fade.prefix = 0;
  return true;
}

}  // namespace zentrel
