// Passing over the rest of a zero-filled gap once the states have decayed to a few
// thousand steps of the smallest subnormal number. Some filters never come to rest
// there: rounding keeps them in slow cycles of thousands of steps. Bounds on how
// far each stage can wander show that every aligned sample of the gap is 0 and
// that the sample after the gap cannot see where the states ended (the gap's
// residue is far below its last place); that sample is then computed from the
// bounds alone. Where that cannot be shown, the gap is computed in full after all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "filters/sweep/BoundedArithmetic.h"
#include "filters/sweep/SweepStages.h"

namespace zentrel {

struct SweepSkip {
  bool active = false;
  // Steps of the gap passed over; the lane still holds the states before them.
  std::uint64_t steps = 0;
  // |s1| and |s2| of each stage stay within this many units of 2^-1074.
  std::array<double, kMaxSweepStages> bound1{};
  std::array<double, kMaxSweepStages> bound2{};
};

// How far stage k's states can wander from here on in a zero run: with |s1| and
// |s2| now at most s1 and s2 units of 2^-1074 and its input samples at most input
// units, bound1 and bound2 receive bounds on |s1| and |s2| and output one on its
// outputs, for every step to come. False when no bound below 2^-120 is found.
bool StageWander(const SweepStages& stages, std::size_t k, double s1, double s2, double input, double& bound1,
                 double& bound2, double& output);

// With the lane in a zero run (look-ahead 0): whether bounds as above hold from
// here on. If so, sets skip active with the bounds and no steps yet.
bool StartSkip(const SweepStages& stages, SweepLaneView lane, SweepSkip& skip);

// The sample x that follows a zero gap (its look-ahead is 0) through every stage,
// with states s1 and s2 known exactly or only within bounds (BoundedArithmetic.h):
// when the states after it and its aligned sample come out exact, sets them and
// the look-ahead in lane, y, and returns true; else changes nothing in lane.
bool StepAfterGap(const SweepStages& stages, std::span<Bounded> s1, std::span<Bounded> s2, std::int16_t x,
                  SweepLaneView lane, std::int16_t& y);

// The sample x that follows the passed-over gap (in the sweep's order, so its
// look-ahead is 0): sets the lane's states and look-ahead as the full computation
// would leave them after x, clears skip, and returns x's aligned sample.
std::int16_t FinishSkip(const SweepStages& stages, SweepLaneView lane, SweepSkip& skip,
                        std::int16_t x);

}  // namespace zentrel
