// The run of equal samples, step by step in scalar arithmetic, with the first
// stage that does not repeat yet watched bit for bit.
#include "filters/sweep/SweepRun.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "filters/sweep/GuardedArithmetic.h"
#include "filters/sweep/QuietInput.h"
#include "filters/sweep/SweepKernel.h"

namespace zentrel {
namespace {

// States at least this far from zero (or zero) stay clear of subnormal numbers for
// a stretch of kPlainSteps steps in every chain the design can produce; if not,
// those steps are only slower, never different.
constexpr double kPlainFloor = 0x1p-600;
constexpr std::size_t kPlainSteps = 64;
constexpr std::uint32_t kSkipCheckBlocks = 16;
// Steps of a block of quiet steps (see QuietSteps).
constexpr std::size_t kQuietSteps = 1024;

inline bool Same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// One step of a stage: the pair (u1, u0) in reverse-time order becomes its output.
// With kGuarded, products that may meet subnormal numbers go through integers.
template <bool kGuarded>
[[gnu::always_inline]] inline void Step(const SweepStage& st, const SweepStageLimits& lim, double& s1, double& s2,
                 double& u1, double& u0) {
  if constexpr (kGuarded) {
    Guarded g1{s1}, g2{s2}, v1{u1}, v0{u0};
    SweepStagePair<Guarded, GuardedCoef>(st, lim, &g1, &g2, &v1, &v0);
    s1 = g1.v;
    s2 = g2.v;
    u1 = v1.v;
    u0 = v0.v;
  } else {
    SweepStagePair<double>(st, lim, &s1, &s2, &u1, &u0);
  }
}

// Decimate's mean of the pair and its rounding.
inline std::int16_t Output(double u1, double u0) {
  return RoundToSamples<1>(typename SweepVectors<1>::V{(u0 + u1) * 0.5})[0];
}

// The watched stage repeats: its last cycle of outputs becomes the pattern of the
// next stage's input; when it was the last stage, the samples repeat.
void Promote(const SweepStages& stages, SweepRunContext& run, std::size_t cycle) {
  for (std::size_t j = 0; j < cycle; ++j) {
    const std::size_t from = (run.watchedSteps - cycle + j) % kMaxRunCycle;
    run.pattern1[j] = run.recent1[from];
    run.pattern0[j] = run.recent0[from];
  }
  ++run.prefix;
  run.cycle = cycle;
  run.phase = 0;
  run.watchedSteps = 0;
  run.marked = false;
  if (run.prefix == stages.count) {
    for (std::size_t j = 0; j < cycle; ++j) run.outputs[j] = Output(run.pattern1[j], run.pattern0[j]);
    run.settled = true;
  }
}

void StartRepeating(const SweepStages& stages, SweepRunContext& run, double v) {
  run.repeating = true;
  run.prefix = 0;
  run.cycle = 1;
  run.phase = 0;
  run.pattern1[0] = v;
  run.pattern0[0] = v;
  run.watchedSteps = 0;
  run.marked = false;
  if (stages.count == 0) {
    run.outputs[0] = Output(v, v);
    run.settled = true;
  }
}

// Steps t .. end-1 of the repeating part of a run, or until every stage repeats.
// Returns the step reached.
template <bool kGuarded>
std::size_t RepeatingSteps(const SweepStages& stages, SweepLaneView lane, SweepRunContext& run,
                           std::int16_t* y, std::size_t t, std::size_t end) {
  const std::size_t stageCount = stages.count;
  for (; t < end && !run.settled; ++t) {
    double u1 = run.pattern1[run.phase];
    double u0 = run.pattern0[run.phase];
    run.phase = run.phase + 1 == run.cycle ? 0 : run.phase + 1;
    const std::size_t watched = run.prefix;
    double& w1 = lane.s1[watched * lane.stride];
    double& w2 = lane.s2[watched * lane.stride];
    Step<kGuarded>(stages.stage[watched], stages.limits[watched], w1, w2, u1, u0);
    const std::size_t slot = run.watchedSteps % kMaxRunCycle;
    run.recent1[slot] = u1;
    run.recent0[slot] = u0;
    ++run.watchedSteps;
    for (std::size_t k = watched + 1; k < stageCount; ++k) {
      Step<kGuarded>(stages.stage[k], stages.limits[k], lane.s1[k * lane.stride],
                     lane.s2[k * lane.stride], u1, u0);
    }
    y[-static_cast<std::ptrdiff_t>(t)] = Output(u1, u0);

    // At each start of the input's cycle, compare the watched stage's states with
    // the mark: equal states and equal inputs from here on give equal outputs.
    if (run.phase != 0) continue;
    const std::size_t since = run.watchedSteps - run.markStep;
    if (run.marked && Same(w1, run.mark1) && Same(w2, run.mark2)) {
      Promote(stages, run, since);
    } else if (!run.marked || since + run.cycle > kMaxRunCycle) {
      run.marked = true;
      run.markStep = run.watchedSteps;
      run.mark1 = w1;
      run.mark2 = w2;
    }
  }
  return t;
}

// Whether x is close to zero without being zero.
inline bool Near(double x) { return x != 0.0 && !(std::fabs(x) >= kPlainFloor); }

// Whether a state of stage from or a later one is close to zero.
bool StatesNearZero(const SweepStages& stages, SweepLaneView lane, std::size_t from) {
  for (std::size_t k = from; k < stages.count; ++k) {
    if (Near(lane.s1[k * lane.stride]) || Near(lane.s2[k * lane.stride])) return true;
  }
  return false;
}

// Whether a state of a stage not yet repeating, or its input, is close to zero.
bool NearZero(const SweepStages& stages, SweepLaneView lane, const SweepRunContext& run) {
  for (std::size_t j = 0; j < run.cycle; ++j) {
    if (Near(run.pattern1[j]) || Near(run.pattern0[j])) return true;
  }
  return StatesNearZero(stages, lane, run.prefix);
}

// Steps t .. end-1 of a run whose watched stage's input is quiet (QuietRun): that
// stage steps as with an input of 0, its states in registers, and the stages after
// it in plain arithmetic. Returns the step reached: end, or the first step whose
// bound does not hold, which the caller computes otherwise. Repetition is not
// looked for meanwhile (the states decay): the watch starts afresh afterwards.
std::size_t QuietSteps(const SweepStages& stages, SweepLaneView lane, SweepRunContext& run, const QuietLimits& q,
                       std::int16_t* y, std::size_t t, std::size_t end) {
  const std::size_t watched = run.prefix;
  const SweepStage& stage = stages.stage[watched];
  double& w1 = lane.s1[watched * lane.stride];
  double& w2 = lane.s2[watched * lane.stride];
  double s1 = w1;
  double s2 = w2;
  const std::size_t from = t;
  const std::size_t stageCount = stages.count;
  for (; t < end; ++t) {
    double u1 = 0.0;
    double u0 = 0.0;
    if (!QuietPair(stage, q, s1, s2, u1, u0)) break;
    for (std::size_t k = watched + 1; k < stageCount; ++k) {
      Step<false>(stages.stage[k], stages.limits[k], lane.s1[k * lane.stride], lane.s2[k * lane.stride], u1, u0);
    }
    y[-static_cast<std::ptrdiff_t>(t)] = Output(u1, u0);
  }
  w1 = s1;
  w2 = s2;
  const std::size_t done = t - from;
  run.phase = (run.phase + done) % run.cycle;
  run.watchedSteps += done;
  if (done > 0) run.marked = false;
  return t;
}

// Whether the watched stage's input pattern is quiet against it (QuietInput.h) and
// the stages after it are clear of subnormal numbers, so that the steps need no
// guarded products; q receives the watched stage's limits.
bool QuietRun(const SweepStages& stages, SweepLaneView lane, const SweepRunContext& run, QuietLimits& q) {
  int inputExponent = -1075;  // below every double: an input of zeros
  for (std::size_t j = 0; j < run.cycle; ++j) {
    for (double v : {run.pattern1[j], run.pattern0[j]}) {
      if (!(std::fabs(v) < kQuietInput)) return false;
      if (v != 0.0) inputExponent = std::max(inputExponent, guarded::Exponent(v));
    }
  }
  if (!QuietLimitsFor(stages.stage[run.prefix], inputExponent, q)) return false;
  if (!QuietStatesLargeEnough(lane, run.prefix)) return false;
  return !StatesNearZero(stages, lane, run.prefix + 1);
}

// One step of stages 0 .. prefix-1 with the pair (v, v), in plain arithmetic; u1
// and u0 receive the last one's output.
void StepPrefix(const SweepStages& stages, SweepLaneView lane, std::size_t prefix, double v, double& u1,
                double& u0) {
  u1 = v;
  u0 = v;
  for (std::size_t k = 0; k < prefix; ++k) {
    Step<false>(stages.stage[k], stages.limits[k], lane.s1[k * lane.stride], lane.s2[k * lane.stride], u1, u0);
  }
}

}  // namespace

void SweepRepeatPrefix(const SweepStages& stages, SweepLaneView lane, std::size_t prefix, double v,
                       std::size_t steps) {
  double u1 = 0.0;
  double u0 = 0.0;
  for (std::size_t t = 0; t < steps; ++t) StepPrefix(stages, lane, prefix, v, u1, u0);
}

void SweepRun(const SweepStages& stages, SweepLaneView lane, SweepRunContext& run,
              std::int16_t value, std::int16_t* y, std::size_t count) {
  const double v = static_cast<double>(value);
  const std::size_t stageCount = stages.count;
  std::size_t t = 0;
  if (run.skip.active) {
    // Passed over: every sample of the gap is 0.
    for (; t < count; ++t) y[-static_cast<std::ptrdiff_t>(t)] = 0;
    run.skip.steps += count;
    return;
  }
  if (!run.repeating && count > 0) {
    if (!Same(*lane.next, v)) {
      // The run's first step still interpolates towards the sample after it.
      const double d = (*lane.next - v) / 2.0;
      double u1 = v + d;
      double u0 = v;
      *lane.next = v;
      for (std::size_t k = 0; k < stageCount; ++k) {
        Step<true>(stages.stage[k], stages.limits[k], lane.s1[k * lane.stride],
                   lane.s2[k * lane.stride], u1, u0);
      }
      y[0] = Output(u1, u0);
      t = 1;
    }
    // From here on d = (v - v) / 2 = +0 and v + d = v: the pair is (v, v).
    StartRepeating(stages, run, v);
  }
  while (t < count && !run.settled) {
    const std::size_t steps = std::min(count - t, kPlainSteps);
    const bool near = NearZero(stages, lane, run);
    // Every block near subnormal numbers, and now and then before, a zero run may
    // turn out to be one that can be passed over.
    if (run.allowSkip && value == 0 && (near || ++run.blocks % kSkipCheckBlocks == 0) &&
        StartSkip(stages, lane, run.skip)) {
      for (std::size_t r = t; r < count; ++r) y[-static_cast<std::ptrdiff_t>(r)] = 0;
      run.skip.steps = count - t;
      return;
    }
    QuietLimits quiet;
    if (near && QuietRun(stages, lane, run, quiet)) {
      // Quiet steps check their bound each step, so they go on in longer blocks;
      // a step where it fails is computed in full.
      const std::size_t end = t + std::min(count - t, kQuietSteps);
      t = QuietSteps(stages, lane, run, quiet, y, t, end);
      if (t < end) t = RepeatingSteps<true>(stages, lane, run, y, t, t + std::min(count - t, kPlainSteps));
    } else {
      t = near ? RepeatingSteps<true>(stages, lane, run, y, t, t + steps)
               : RepeatingSteps<false>(stages, lane, run, y, t, t + steps);
    }
  }
  for (; t < count; ++t) {
    y[-static_cast<std::ptrdiff_t>(t)] = run.outputs[run.phase];
    run.phase = run.phase + 1 == run.cycle ? 0 : run.phase + 1;
  }
}

}  // namespace zentrel
