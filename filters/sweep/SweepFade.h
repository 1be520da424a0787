// A long zero gap in the vector kernel without subnormal numbers. In a gap the
// first stages (the lowpass sections) decay far faster than the highpass after
// them. Once a stage's states have sunk far below what the stage after it holds,
// nothing downstream can see them: that stage gives the bits of an input of 0
// (QuietInput.h, checked at every step by the kernel's watch), and so does the
// first step after the gap, whose values are far larger. Such a stage is "faded":
// set to 0 in the lane and left there, with a bound on what the full computation
// would hold. At the gap's end the sample after it is computed on those bounds
// (BoundedArithmetic.h); where they do not show it exactly, or the watch fails
// with no stage left to fade, the faded stages are worked out in full from the
// states they faded with. Either way the bits are the full computation's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "filters/sweep/SweepModes.h"
#include "filters/sweep/SweepStages.h"

namespace zentrel {

struct SweepFade {
  bool active = false;
  // Stages 0 .. prefix-1 are faded (0 in the lane); stage prefix, when there is
  // one, is watched: every output of it must be at least floor in magnitude.
  std::size_t prefix = 0;
  double floor = 0.0;
  // Bound on the last faded stage's outputs, in units of 2^-1074.
  double output = 0.0;
  // Steps of the gap since the first stage faded.
  std::uint64_t steps = 0;
  // For each faded stage: bounds on |s1| and |s2| from then on (units), and its
  // states when it faded, at step at.
  std::array<double, kMaxSweepStages> bound1{};
  std::array<double, kMaxSweepStages> bound2{};
  std::array<double, kMaxSweepStages> s1{};
  std::array<double, kMaxSweepStages> s2{};
  std::array<std::uint64_t, kMaxSweepStages> at{};
};

// With the lane at a block boundary of a zero run (look-ahead 0): fades every
// further stage that has sunk far enough, the watched one first. True when the
// fade is (still) active.
bool FadeStages(const SweepStages& stages, SweepLaneView lane, SweepFade& fade);

// The watched stage's outputs fell below the floor in the block that began with
// the states in lane: fades that stage too when its own bound allows it and
// returns true; otherwise puts the faded stages' states back as the full
// computation has them (the fade ends) and returns false. With
// options.workOutFades it always does the latter.
bool FadeWatched(const SweepStages& stages, SweepLaneView lane, SweepFade& fade, const SweepOptions& options = {});

// Puts the faded stages' states back into the lane as the full computation has
// them now, working them out from where each faded; the fade ends.
void Unfade(const SweepStages& stages, SweepLaneView lane, SweepFade& fade);

// The sample x after the gap (in the sweep's order, so its look-ahead is 0; x is
// not 0): when the bounds show its aligned sample and the states after it exactly,
// sets them in lane, ends the fade and returns true with y; else (and always with
// options.workOutFades) changes nothing.
bool FinishFade(const SweepStages& stages, SweepLaneView lane, SweepFade& fade, std::int16_t x, std::int16_t& y,
                const SweepOptions& options = {});

// The smallest output with which a stage fed values below 2^(inputExponent + 1)
// gives the bits of an input of 0 at every step (QuietInput.h): what the kernel's
// watch holds its outputs to. 0 when there is none (a one-pole highpass keeps its
// input).
double WatchFloor(const SweepStage& stage, int inputExponent);

}  // namespace zentrel
