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

std::vector<SlowChannelPlan> NumberedSlowChannels(int count, std::int32_t freq, std::int32_t first) {
  std::vector<SlowChannelPlan> channels;
  for (int i = 0; i < count; ++i) {
    const std::int32_t channel = first + i;
    channels.push_back({channel, FieldPotentialName(channel), freq});
  }
  return channels;
}

RecordingPlan SampleRecording() {
  RecordingPlan plan;
  // Two groups of electrodes on separate headstage connectors, hence the jump in numbers.
  plan.slowChannels = NumberedSlowChannels(4, 1000, 0);
  for (const SlowChannelPlan& c : NumberedSlowChannels(4, 1000, 8)) plan.slowChannels.push_back(c);
  plan.slowChannels.push_back({16, "AI01", 5000});  // an analog input above any field potential rate
  plan.slowChannels.push_back({31, "REF", 0});      // switched off: a header and no data
  plan.spikeChannels = 4;
  plan.eventChannels = 2;
  plan.seconds = 120;
  plan.blockSamples = 2000;
  plan.varyBlockSizes = true;
  plan.gapProbability = 0.02;
  plan.fractionalGaps = true;
  plan.zeroWaveformBlocks = true;
  plan.spikeByteShare = 0.05;
  plan.trailingStrayBytes = 7;
  plan.scrambleUninterpretedBytes = true;
  plan.seed = 20240611;
  return plan;
}

RecordingPlan SmallRecording() {
  RecordingPlan plan;
  plan.slowChannels = NumberedSlowChannels(4, 1000, 0);
  plan.spikeChannels = 2;
  plan.eventChannels = 1;
  plan.seconds = 2;
  plan.blockSamples = 500;
  plan.seed = 7;
  return plan;
}

RecordingPlan BenchmarkRecording(double seconds) {
  RecordingPlan plan;
  plan.slowChannels = NumberedSlowChannels(64, 1000, 0);
  plan.spikeChannels = 16;
  plan.eventChannels = 2;
  plan.seconds = seconds;
  plan.blockSamples = 2000;
  plan.spikeByteShare = 0.05;
  plan.seed = 42;
  return plan;
}

}  // namespace zentrel::gen
