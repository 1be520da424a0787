// The averages on evoked recordings from the generator, whose responses peak at a
// known latency before the recording chain: the aligned average peaks within one
// sample of the truth, the recorded one late by the chain's delay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "convert/TriggeredAverage.h"
#include "filters/PreampPresets.h"
#include "EvokedRecording.h"
#include "tests/support/ScratchFiles.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel {
namespace {

// The tolerance of the checks below: latencies are read from samples 1 ms apart, so a peak can't
// be placed more finely than that.
constexpr double kSampleMs = 1.0;  // at 1000 Hz

struct EvokedCase {
  int preset;
};

class EvokedTruth : public ::testing::TestWithParam<EvokedCase> {};

// Uses the same chain to generate the recording and to average it, so the alignment has exactly
// the delay to undo that the generator put in.
TEST_P(EvokedTruth, TheAlignedAveragePeaksAtTheTruthAndTheRecordedOneLate) {
  FilterSettings chain;
  ASSERT_TRUE(ApplyPreset(GetParam().preset, chain));
  gen::RecordingPlan plan = EvokedRecordingPlan(chain);
  testing::ScratchFolder folder;
  const std::string path = folder.Path("evoked.kdr");
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(plan, path, error)) << error;

  std::vector<std::uint32_t> ticks;
  ASSERT_TRUE(ReadTriggerTimes(path, {kEventBlockType, 1, 0}, ticks, error)) << error;
  ASSERT_GT(ticks.size(), 80u);
  // Where the chain moves one response's peak: the recorded average peaks there.
  std::vector<double> recorded;
  ASSERT_TRUE(gen::RecordedEvokedResponse(*plan.evoked, 1000, 800.0, recorded, error)) << error;
  std::vector<double> times;
  // The response is sampled at 1000 Hz starting at the event, so index i is also its time in
  // milliseconds.
  for (std::size_t i = 0; i < recorded.size(); ++i) times.push_back(static_cast<double>(i));
  // The delay is what remains after the true latency: a recorded peak at 23 ms would give 23 - 20
  // = 3 ms.
  const double delayMs = LargestDeviation(times, recorded).latencyMs - kLatencyMs;
  for (std::int32_t channel = 0; channel < 2; ++channel) {
    ChannelAverage average;
    ASSERT_TRUE(AverageChannel(path, channel, chain, ticks, {-200.0, 800.0}, average, error)) << error;
    // Each trigger falls into exactly one group: averaged, window beyond the recording, or window
    // touching a gap. A trigger dropped or counted twice breaks the sum.
    EXPECT_EQ(average.used + average.outside + average.inGap, ticks.size());
    EXPECT_GT(average.used, 80u);
    const double alignedError = average.alignedPeak.latencyMs - kLatencyMs;
    const double originalError = average.originalPeak.latencyMs - kLatencyMs;
    std::printf("preset %d channel %d: recorded peak %+.0f ms off, aligned %+.0f ms (the chain moves the peak %+.0f ms)\n",
                GetParam().preset, channel + 1, originalError, alignedError, delayMs);
    EXPECT_LE(std::fabs(alignedError), kSampleMs);
    // The recorded peak isn't expected at the truth but late by the computed delay, within one
    // sample.
    EXPECT_LE(std::fabs(originalError - delayMs), kSampleMs);
    // The deviation keeps its sign, so a peak of the wrong polarity fails even at the right
    // latency.
    EXPECT_LT(average.originalPeak.deviation, 0.0);  // the response is negative
    EXPECT_LT(average.alignedPeak.deviation, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Presets, EvokedTruth, ::testing::Values(EvokedCase{0}, EvokedCase{2}, EvokedCase{6}),
                         [](const auto& tested) { return "Preset" + std::to_string(tested.param.preset); });

TEST(EvokedTruth, TheDefaultChainDelaysTheRecordedPeakByMoreThanASample) {
  gen::RecordingPlan plan = gen::SmallRecording();
  plan.seconds = 30;
  // The plan keeps its default chain, and the averaging below gets a default FilterSettings, so
  // both sides must describe the same chain for the aligned peak to land on the truth.
  plan.evoked = gen::EvokedPlan{};
  testing::ScratchFolder folder;
  const std::string path = folder.Path("evoked.kdr");
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(plan, path, error)) << error;
  std::vector<std::uint32_t> ticks;
  ASSERT_TRUE(ReadTriggerTimes(path, {kEventBlockType, 1, 0}, ticks, error)) << error;
  ChannelAverage average;
  ASSERT_TRUE(AverageChannel(path, 0, FilterSettings{}, ticks, {-200.0, 800.0}, average, error)) << error;
  // Two samples, 2 ms, are asked for, so the delay stands clear of the one-sample tolerance
  // allowed to the aligned peak.
  EXPECT_GE(average.originalPeak.latencyMs - plan.evoked->latencyMs, 2 * kSampleMs);
  EXPECT_LE(std::fabs(average.alignedPeak.latencyMs - plan.evoked->latencyMs), kSampleMs);
}

}  // namespace
}  // namespace zentrel
