// Entering and leaving the quiet steps of a zero gap in the vector kernel.
#include "filters/sweep/SweepQuiet.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/sweep/GuardedArithmetic.h"
#include "filters/sweep/QuietInput.h"
#include "filters/sweep/SweepRun.h"

namespace zentrel {
namespace {

constexpr std::size_t kProbeSteps = 64;
std::atomic<std::size_t> probeSteps{kProbeSteps};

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

void Restore(const SweepStages& stages, SweepLaneView to, const SweepQuietLane& quiet) {
  for (std::size_t k = 0; k < quiet.prefix; ++k) {
    to.s1[k * to.stride] = quiet.s1[k];
    to.s2[k * to.stride] = quiet.s2[k];
  }
  SweepRepeatPrefix(stages, to, quiet.prefix, 0.0, quiet.phase);
}

}  // namespace

double WatchFloor(const SweepStage& stage, int inputExponent) {
  QuietLimits limits;
  if (!QuietLimitsFor(stage, inputExponent, limits)) return 0.0;
  return QuietFloor(stage, limits);
}

std::size_t QuietProbeSteps() { return probeSteps.load(std::memory_order_relaxed); }

void OverrideQuietProbe(std::optional<std::size_t> steps) {
  probeSteps.store(steps.value_or(kProbeSteps), std::memory_order_relaxed);
}

bool EnterQuiet(const SweepStages& stages, SweepLaneView lane, std::size_t prefix, std::size_t cycle,
                double largest, std::size_t left, SweepQuietLane& quiet) {
  if (prefix == 0 || prefix >= stages.count || cycle == 0 || left == 0) return false;
  if (!(largest < kQuietInput)) return false;
  const int inputExponent = largest == 0.0 ? -1075 : guarded::Exponent(largest);
  const double floor = WatchFloor(stages.stage[prefix], inputExponent);
  if (!(floor > 0.0)) return false;
  if (!QuietStatesLargeEnough(lane, prefix)) return false;
  // A one-pole lowpass's first step meets its state, not an output the kernel checks.
  if (stages.stage[prefix].kind == SweepStageKind::Lowpass && !(std::fabs(lane.s1[prefix * lane.stride]) >= floor)) {
    return false;
  }
  quiet.active = true;
  quiet.prefix = prefix;
  quiet.cycle = cycle;
  quiet.phase = 0;
  quiet.left = left;
  quiet.floor = floor;
  for (std::size_t k = 0; k < prefix; ++k) {
    quiet.s1[k] = lane.s1[k * lane.stride];
    quiet.s2[k] = lane.s2[k * lane.stride];
    lane.s1[k * lane.stride] = 0.0;
    lane.s2[k * lane.stride] = 0.0;
  }
  return true;
}

void LeaveQuiet(const SweepStages& stages, SweepLaneView lane, SweepQuietLane& quiet) {
  Restore(stages, lane, quiet);
  quiet.active = false;
}

void QuietStates(const SweepStages& stages, SweepLaneView lane, const SweepQuietLane& quiet, SweepLaneView to) {
  *to.next = *lane.next;
  for (std::size_t k = 0; k < stages.count; ++k) {
    to.s1[k * to.stride] = lane.s1[k * lane.stride];
    to.s2[k * to.stride] = lane.s2[k * lane.stride];
  }
  Restore(stages, to, quiet);
}

}  // namespace zentrel
