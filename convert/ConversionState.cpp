// The per-file reset of the conversion tables.
#include "convert/ConversionState.h"

namespace zentrel {

void ConversionState::ResetFileState() {
  slowRate = 0;
  maxSpan = 0;
  sampleCount.fill(0);
  gapCount.fill(0);
  nextTimestamp.fill(0);
  selected.fill(true);
  gatheredCount.fill(0);
  for (auto& samples : channelSamples) {
    std::vector<std::int16_t>().swap(samples);
  }
}

}  // namespace zentrel
