// Aligns a chunk of each of several channels in one call, one channel per vector
// lane of the reverse sweep. Every channel keeps its own sweep state from one chunk
// to the next, so channels are streamed from their end towards their start in
// pieces of any size while sharing the vector units. Each channel's samples come
// out as ReverseSweep (and the step-by-step path) gives them.
#pragma once

#include <cstdint>
#include <span>

#include "filters/SweepStages.h"

namespace zentrel {

// One channel's place in the sweep between chunks.
struct ChannelSweepState {
  SweepLanes<1> lane;
};

struct SweepLane {
  ChannelSweepState* state = nullptr;
  // The chunk: count samples in x; y receives the aligned samples (may be x).
  const std::int16_t* x = nullptr;
  std::int16_t* y = nullptr;
  std::uint32_t count = 0;
  // The chunk ends with the channel's last sample, where the sweep starts.
  bool atChannelEnd = false;
};

class LaneSweep {
 public:
  // Channels one call takes at most.
  static constexpr int kMaxLanes = 8;

  // Runs every lane's chunk from its end to its start (at most kMaxLanes lanes).
  static void Run(const SweepStages& stages, std::span<const SweepLane> lanes);
};

}  // namespace zentrel
