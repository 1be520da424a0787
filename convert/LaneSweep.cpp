// Chunks of several channels through the sweep kernel's vector lanes, each lane's
// states loaded from its channel before and stored back after.
#include "convert/LaneSweep.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "filters/SweepKernel.h"

namespace zentrel {

namespace {

// Steps per kernel call: the lanes' samples for one call stay in the first-level cache.
constexpr std::size_t kBlockSteps = 256;

// Copies one lane's look-ahead and states to another lane.
void CopyLane(SweepLaneView to, SweepLaneView from) {
  *to.next = *from.next;
  for (std::size_t k = 0; k < kMaxSweepStages; ++k) {
    to.s1[k * to.stride] = from.s1[k * from.stride];
    to.s2[k * to.stride] = from.s2[k * from.stride];
  }
}

template <int L>
void RunLanes(const SweepStages& stages, std::span<const SweepLane> lanes) {
  SweepLanes<L> vector;
  std::array<std::size_t, L> left{};  // samples of the lane still to do: x[0 .. left-1]
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    const SweepLane& lane = lanes[i];
    const int l = static_cast<int>(i);
    if (lane.count == 0) continue;
    left[i] = lane.count;
    CopyLane(LaneOf(vector, l), LaneOf(lane.state->lane, 0));
    if (lane.atChannelEnd) {
      lane.y[left[i] - 1] = StartSweep(stages, lane.x[left[i] - 1], LaneOf(vector, l));
      --left[i];
    }
  }
  alignas(64) std::array<std::int16_t, kBlockSteps * L> in{};
  alignas(64) std::array<std::int16_t, kBlockSteps * L> out{};
  std::array<bool, L> stored{};
  for (;;) {
    bool any = false;
    std::size_t steps = kBlockSteps;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      const SweepLane& lane = lanes[i];
      const int l = static_cast<int>(i);
      if (left[i] == 0) {
        if (lane.count > 0 && !stored[i]) {
          // Done: the channel keeps its states; the idle lane computes zeros, never
          // subnormal numbers.
          CopyLane(LaneOf(lane.state->lane, 0), LaneOf(vector, l));
          vector.Clear(l);
          stored[i] = true;
        }
        continue;
      }
      any = true;
      steps = std::min(steps, left[i]);
    }
    if (!any) return;
    for (std::size_t i = 0; i < static_cast<std::size_t>(L); ++i) {
      if (i >= lanes.size() || left[i] == 0) {
        for (std::size_t t = 0; t < steps; ++t) in[t * L + i] = 0;
        continue;
      }
      const std::int16_t* x = lanes[i].x + (left[i] - 1);
      for (std::size_t t = 0; t < steps; ++t) in[t * L + i] = x[-static_cast<std::ptrdiff_t>(t)];
    }
    SweepSteps<L>(stages, vector, in.data(), out.data(), steps);
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      if (left[i] == 0) continue;
      std::int16_t* y = lanes[i].y + (left[i] - 1);
      for (std::size_t t = 0; t < steps; ++t) y[-static_cast<std::ptrdiff_t>(t)] = out[t * L + i];
      left[i] -= steps;
    }
  }
}

}  // namespace

void LaneSweep::Run(const SweepStages& stages, std::span<const SweepLane> lanes) {
  const std::size_t n = std::min<std::size_t>(lanes.size(), kMaxLanes);
  if (n == 0) return;
  if (n == 1) {
    RunLanes<1>(stages, lanes.first(n));
  } else if (n == 2) {
    RunLanes<2>(stages, lanes.first(n));
  } else if (n <= 4) {
    RunLanes<4>(stages, lanes.first(n));
  } else {
    RunLanes<8>(stages, lanes.first(n));
  }
}

}  // namespace zentrel
