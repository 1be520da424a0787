// A run of equal samples, above all a zero-filled gap, through the sweep. In such a
// run the stages fall, one after the other, into a fixed point or a short cycle:
// once a stage's states repeat at the same place of its (repeating) input, its
// outputs repeat from then on and need not be computed. When every stage repeats,
// the rest of the run is known. Products that meet subnormal numbers are computed
// in integers, so the decay into them costs no more than ordinary data. Each stage
// still performs the same operations in the same order: the same bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "filters/sweep/SweepSkip.h"
#include "filters/sweep/SweepStages.h"

namespace zentrel {

// Longest cycle the run looks for, in steps (samples).
inline constexpr std::size_t kMaxRunCycle = 1024;

// What a run has learnt so far; it carries over when a run continues in the next
// chunk. Reset it when a run starts.
struct SweepRunContext {
  void Reset() {
    repeating = false;
    settled = false;
    skip.active = false;
  }

  // Whether a zero run may be passed over on bounds (SweepSkip). The caller must
  // then hand the sample after the run to FinishSkip while skip.active is set.
  bool allowSkip = false;
  SweepSkip skip;
  std::uint32_t blocks = 0;

  // Set from the first step whose look-ahead is the run's value: from then on the
  // oversampled pair is (v, v) every step, a cycle of 1.
  bool repeating = false;
  // Stages 0 .. prefix-1 repeat: their output pairs are pattern1/pattern0[0 ..
  // cycle-1], phase being the entry of the next step. Stage prefix is watched.
  std::size_t prefix = 0;
  std::size_t cycle = 1;
  std::size_t phase = 0;
  std::array<double, kMaxRunCycle> pattern1{};
  std::array<double, kMaxRunCycle> pattern0{};
  // The watched stage: its states at a start of the input cycle, and its last
  // output pairs (entry: step count modulo kMaxRunCycle).
  std::size_t watchedSteps = 0;
  bool marked = false;
  std::size_t markStep = 0;
  double mark1 = 0.0;
  double mark2 = 0.0;
  std::array<double, kMaxRunCycle> recent1{};
  std::array<double, kMaxRunCycle> recent0{};
  // Every stage repeats: the aligned samples cycle through outputs[0 .. cycle-1].
  bool settled = false;
  std::array<std::int16_t, kMaxRunCycle> outputs{};
};

// count steps of one lane whose samples all equal value; y[0], y[-1], ...,
// y[-(count-1)] receive the aligned samples (the channel's order reversed).
void SweepRun(const SweepStages& stages, SweepLaneView lane, SweepRunContext& run,
              std::int16_t value, std::int16_t* y, std::size_t count);

// Steps stages 0 .. prefix-1 of the lane `steps` times with the pair (v, v), as a
// run of v does once its look-ahead is v, in plain arithmetic: the same bits as
// the guarded products, at full speed where subnormal numbers are fast. The fade
// works out its faded stages so.
void SweepRepeatPrefix(const SweepStages& stages, SweepLaneView lane, std::size_t prefix, double v,
                       std::size_t steps);

}  // namespace zentrel
