// Aligns a chunk of each of several channels in one call. Every channel keeps its
// own sweep from one chunk to the next, so channels are streamed from their end
// towards their start in pieces of any size.
#pragma once

#include <cstdint>
#include <span>

#include "filters/ReverseSweep.h"

namespace zentrel {

struct SweepLane {
  ReverseSweep* sweep = nullptr;
  // The chunk: samples [start, start + count) of the channel in x; y receives the
  // aligned samples (may be x). It ends where the channel's sweep stands.
  const std::int16_t* x = nullptr;
  std::int16_t* y = nullptr;
  std::uint32_t start = 0;
  std::uint32_t count = 0;
};

class LaneSweep {
 public:
  // Channels one call takes at most.
  static int MaxLanes();

  // Runs every lane's chunk; false when a sweep refuses its chunk.
  static bool Run(std::span<const SweepLane> lanes);
};

}  // namespace zentrel
