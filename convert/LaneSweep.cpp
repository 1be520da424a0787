// Chunks of several channels through their sweeps.
#include "convert/LaneSweep.h"

namespace zentrel {

int LaneSweep::MaxLanes() { return static_cast<int>(kSweepLanes); }

bool LaneSweep::Run(std::span<const SweepLane> lanes) {
  for (const SweepLane& lane : lanes) {
    if (!lane.sweep->Process(lane.x, lane.y, lane.start, lane.count)) return false;
  }
  return true;
}

}  // namespace zentrel
