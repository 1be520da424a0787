// A lane in a zero gap whose first stages have settled into a repeating pattern
// of values far below what the next stage holds (QuietInput.h): that stage then
// gives the same bits as with an input of 0. The vector kernel runs such a lane
// with the settled stages' states set to 0, so that nothing meets subnormal
// numbers, and checks every output of the next stage against the bound (the
// watch of SweepLanes); the settled stages' states are worked out again from
// their period when the lane leaves.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "filters/sweep/SweepStages.h"

namespace zentrel {

struct SweepQuietLane {
  bool active = false;
  // Stages 0 .. prefix-1 are held (0 in the lane); stage prefix is watched.
  std::size_t prefix = 0;
  // The held stages' states repeat every cycle steps; phase steps have passed
  // since they were saved in s1, s2.
  std::size_t cycle = 1;
  std::size_t phase = 0;
  // Steps of the zero run still to go.
  std::size_t left = 0;
  // Every output of the watched stage must be at least this large.
  double floor = 0.0;
  std::array<double, kMaxSweepStages> s1{};
  std::array<double, kMaxSweepStages> s2{};
};

// The smallest output with which a stage fed values below 2^(inputExponent + 1)
// gives the bits of an input of 0 at every step (QuietInput.h): what the kernel's
// watch holds its outputs to. 0 when there is none (a one-pole highpass keeps its
// input).
double WatchFloor(const SweepStage& stage, int inputExponent);

// A lane in a zero run (look-ahead 0) whose stages 0 .. prefix-1 repeat every
// cycle steps from here on, their outputs at most largest in magnitude, with left
// steps of zeros still to go: whether it can go on quiet. If so, fills quiet and
// sets the held stages' states in the lane to 0.
bool EnterQuiet(const SweepStages& stages, SweepLaneView lane, std::size_t prefix, std::size_t cycle,
                double largest, std::size_t left, SweepQuietLane& quiet);

// Scalar steps a lane's first stages, once their states are within a few units of
// zero, are given to show their cycle at a block boundary (without, only a return
// to states of an earlier boundary shows it).
std::size_t QuietProbeSteps();

// For tests: the probe's steps from now on (0: none); nullopt restores the default.
void OverrideQuietProbe(std::optional<std::size_t> steps);

// Puts the held stages' states back into the lane as the full computation has
// them now; quiet is no longer active.
void LeaveQuiet(const SweepStages& stages, SweepLaneView lane, SweepQuietLane& quiet);

// The lane's states as the full computation has them now, in to (a lane of its
// own), without leaving.
void QuietStates(const SweepStages& stages, SweepLaneView lane, const SweepQuietLane& quiet, SweepLaneView to);

}  // namespace zentrel
