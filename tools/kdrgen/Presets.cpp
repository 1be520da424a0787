// The named recordings: the bundled sample, the small test recording and the
// benchmark load.
#include <cstdio>

#include "tools/kdrgen/Recording.h"

namespace zentrel::gen {

namespace {

std::string FieldPotentialName(std::int32_t channel) {
  char name[16];
  std::snprintf(name, sizeof name, "FP%02d", static_cast<int>(channel) + 1);
  return name;
}

}  // namespace

std::vector<SlowChannelSpec> NumberedSlowChannels(int count, std::int32_t freq, std::int32_t first) {
  std::vector<SlowChannelSpec> channels;
  for (int i = 0; i < count; ++i) {
    const std::int32_t channel = first + i;
    channels.push_back({channel, FieldPotentialName(channel), freq});
  }
  return channels;
}

RecordingSpec SampleRecording() {
  RecordingSpec spec;
  // Two groups of electrodes on separate headstage connectors, hence the jump in numbers.
  spec.slowChannels = NumberedSlowChannels(4, 1000, 0);
  for (const SlowChannelSpec& c : NumberedSlowChannels(4, 1000, 8)) spec.slowChannels.push_back(c);
  spec.slowChannels.push_back({16, "AI01", 5000});  // an analog input above any field potential rate
  spec.slowChannels.push_back({31, "REF", 0});      // switched off: a header and no data
  spec.spikeChannels = 4;
  spec.eventChannels = 2;
  spec.seconds = 120;
  spec.blockSamples = 2000;
  spec.varyBlockSizes = true;
  spec.gapProbability = 0.02;
  spec.fractionalGaps = true;
  spec.zeroWaveformBlocks = true;
  spec.spikeByteShare = 0.05;
  spec.trailingStrayBytes = 7;
  spec.scrambleUninterpretedBytes = true;
  spec.seed = 20240611;
  return spec;
}

RecordingSpec SmallRecording() {
  RecordingSpec spec;
  spec.slowChannels = NumberedSlowChannels(4, 1000, 0);
  spec.spikeChannels = 2;
  spec.eventChannels = 1;
  spec.seconds = 2;
  spec.blockSamples = 500;
  spec.seed = 7;
  return spec;
}

RecordingSpec BenchmarkRecording(double seconds) {
  RecordingSpec spec;
  spec.slowChannels = NumberedSlowChannels(64, 1000, 0);
  spec.spikeChannels = 16;
  spec.eventChannels = 2;
  spec.seconds = seconds;
  spec.blockSamples = 2000;
  spec.spikeByteShare = 0.05;
  spec.seed = 42;
  return spec;
}

}  // namespace zentrel::gen
