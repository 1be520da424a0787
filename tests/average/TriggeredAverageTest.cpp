// The averages around triggers on hand-made channels: which triggers are used and
// which are left out (outside the recording, meeting a gap), the sums and times of
// the window, the largest deviation from the pre-trigger mean, and the window text.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "convert/TriggeredAverage.h"

namespace zentrel {
namespace {

// 1000 Hz with a 40 kHz clock; sample i holds i, the channel starting at tick 4000.
GatheredSlowChannel Ramp(std::size_t n) {
  GatheredSlowChannel c;
  c.channel = 2;
  c.slowRate = 1000;
  c.clockRate = 40000;
  c.firstTimestamp = 4000;
  for (std::size_t i = 0; i < n; ++i) c.samples.push_back(static_cast<std::int16_t>(i));
  return c;
}

std::uint32_t TickOf(double sample) { return static_cast<std::uint32_t>(4000 + 40 * sample); }

TEST(TriggeredAverage, AveragesTheWindowAroundEachUsableTrigger) {
  GatheredSlowChannel channel = Ramp(1000);
  channel.gaps.push_back({600, 50});  // samples 600..649 were filled
  std::vector<std::int16_t> aligned(channel.samples.size());
  for (std::size_t i = 0; i < aligned.size(); ++i) aligned[i] = static_cast<std::int16_t>(2 * i);
  const std::vector<std::uint32_t> triggers = {
      100,           // before the channel starts
      TickOf(5),     // its window would start before the first sample
      TickOf(100),   // used
      TickOf(300.4),  // used, at sample 300 (the nearest)
      TickOf(590),   // its window reaches the gap
      TickOf(660),   // starts after the gap ends: used
      TickOf(995),   // its window runs past the last sample
  };
  ChannelAverage average;
  std::string error;
  ASSERT_TRUE(AverageAroundTriggers(channel, aligned, triggers, {-10.0, 20.0}, average, error)) << error;
  EXPECT_EQ(average.used, 3u);
  EXPECT_EQ(average.outside, 3u);
  EXPECT_EQ(average.inGap, 1u);
  ASSERT_EQ(average.timeMs.size(), 31u);
  EXPECT_EQ(average.timeMs.front(), -10.0);
  EXPECT_EQ(average.timeMs[10], 0.0);
  EXPECT_EQ(average.timeMs.back(), 20.0);
  for (std::size_t i = 0; i < 31; ++i) {
    const double mean = (100.0 + 300.0 + 660.0) / 3.0 - 10.0 + static_cast<double>(i);
    EXPECT_DOUBLE_EQ(average.original[i], mean) << i;
    EXPECT_DOUBLE_EQ(average.aligned[i], 2 * mean) << i;
  }
  EXPECT_EQ(average.channel, 2);
}

TEST(TriggeredAverage, AGapJustBeforeOrAfterTheWindowDoesNotCount) {
  GatheredSlowChannel channel = Ramp(1000);
  channel.gaps.push_back({400, 10});  // 400..409
  const std::vector<std::int16_t> aligned = channel.samples;
  ChannelAverage average;
  std::string error;
  // Windows 410..440 and 369..399 touch the gap's edges without meeting it; 380..410 meets it.
  ASSERT_TRUE(AverageAroundTriggers(channel, aligned, {TickOf(420), TickOf(379), TickOf(390)}, {-10.0, 20.0},
                                    average, error));
  EXPECT_EQ(average.used, 2u);
  EXPECT_EQ(average.inGap, 1u);
}

TEST(TriggeredAverage, FailsWithTheCountsWhenNoTriggerFits) {
  GatheredSlowChannel channel = Ramp(100);
  ChannelAverage average;
  std::string error;
  EXPECT_FALSE(AverageAroundTriggers(channel, channel.samples, {TickOf(50), TickOf(90)}, {-200.0, 800.0}, average,
                                     error));
  EXPECT_EQ(average.outside, 2u);
  EXPECT_EQ(error, "No trigger has its whole window inside the recording of channel 3 (2 leave it, 0 meet a gap).");
  EXPECT_FALSE(AverageAroundTriggers(channel, channel.samples, {}, {-20.0, 20.0}, average, error));
  EXPECT_EQ(average.used, 0u);
}

TEST(TriggeredAverage, TheWindowHoldsWholeSamples) {
  const struct {
    double from, to;
    std::int32_t rate;
    bool fine;
    std::int64_t first, last;
  } cases[] = {
      {-200, 800, 1000, true, -200, 800}, {-200, 800, 250, true, -50, 200}, {-0.5, 0.5, 1000, true, 0, 0},
      {-1.5, 2.5, 1000, true, -1, 2},     {0.2, 0.7, 1000, false, 0, 0},   {-200, 800, 0, false, 0, 0},
      {-0.3, 0.1, 3, true, 0, 0},
  };
  for (const auto& c : cases) {
    std::int64_t first = 0;
    std::int64_t last = 0;
    EXPECT_EQ(WindowOffsets({c.from, c.to}, c.rate, first, last), c.fine) << c.from << ":" << c.to;
    if (c.fine) {
      EXPECT_EQ(first, c.first);
      EXPECT_EQ(last, c.last);
    }
  }
}

TEST(TriggeredAverage, FindsTheLargestDeviationFromThePreTriggerMean) {
  const std::vector<double> time = {-2, -1, 0, 1, 2, 3};
  // Pre-trigger mean 100: the dip to 40 deviates more than the rise to 150.
  AveragePeak peak = LargestDeviation(time, {90, 110, 150, 40, 100, 100});
  EXPECT_EQ(peak.index, 3u);
  EXPECT_EQ(peak.latencyMs, 1.0);
  EXPECT_EQ(peak.deviation, -60.0);
  // Without a pre-trigger part the first value is the reference.
  peak = LargestDeviation({0, 1, 2}, {10, 10, 13});
  EXPECT_EQ(peak.index, 2u);
  EXPECT_EQ(peak.deviation, 3.0);
}

TEST(AverageWindowText, ReadsFromAndTo) {
  const struct {
    const char* text;
    bool fine;
    double from, to;
  } cases[] = {
      {"-200:800", true, -200, 800}, {"0:50", true, 0, 50},       {"-10.5:-2", true, -10.5, -2},
      {"800:-200", false, 0, 0},     {"5:5", false, 0, 0},        {"-200", false, 0, 0},
      {"a:b", false, 0, 0},          {"-200:800ms", false, 0, 0}, {":800", false, 0, 0},
      {"-200:", false, 0, 0},        {"nan:1", false, 0, 0},      {"0:1e9", false, 0, 0},
      {"-30000:30000", true, -30000, 30000}, {"-30000:30001", false, 0, 0},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto window = ParseAverageWindow(c.text, error);
    EXPECT_EQ(window.has_value(), c.fine) << c.text;
    if (window) {
      EXPECT_EQ(window->fromMs, c.from);
      EXPECT_EQ(window->toMs, c.to);
    } else {
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace zentrel
