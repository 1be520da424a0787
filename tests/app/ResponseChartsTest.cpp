// The charts of the Filter Response window, as the Win32 window draws them and
// the Qt window names and colours its series.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ResponseCharts.h"
#include "filters/FilterSettings.h"

namespace zentrel::app {
namespace {

TEST(ResponseCharts, GainAndDelayOverTheLogarithmicFrequencyAxis) {
  const ResponsePlot plot = MakeResponsePlot(FilterSettings{}, PlotRateFor(nullptr));
  ASSERT_TRUE(plot.error.empty()) << plot.error;
  for (const bool gain : {true, false}) {
    SCOPED_TRACE(gain ? "gain" : "delay");
    const Chart chart = gain ? GainChart(plot) : DelayChart(plot);
    EXPECT_EQ(chart.title, gain ? "Gain" : "Group delay");
    EXPECT_EQ(chart.x.title, "Frequency (Hz)");
    EXPECT_TRUE(chart.x.logarithmic);
    EXPECT_DOUBLE_EQ(chart.x.low, 0.1);
    EXPECT_DOUBLE_EQ(chart.x.high, 500.0);
    std::vector<std::string> labels;
    for (const AxisTick& tick : chart.x.ticks) {
      if (!tick.label.empty()) labels.push_back(tick.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"0.1", "1", "10", "100"}));
    const AxisRange& range = gain ? plot.gainAxis : plot.delayAxis;
    EXPECT_EQ(chart.y.title, gain ? "dB" : "ms");
    EXPECT_FALSE(chart.y.logarithmic);
    EXPECT_DOUBLE_EQ(chart.y.low, range.low);
    EXPECT_DOUBLE_EQ(chart.y.high, range.high);
    EXPECT_EQ(chart.y.ticks, LinearTicks(range));
    ASSERT_EQ(chart.series.size(), 2u);
    EXPECT_EQ(chart.series[0].name, "Recording chain");
    EXPECT_EQ(chart.series[0].colour, kChainColour);
    EXPECT_EQ(chart.series[1].name, "Net after alignment");
    EXPECT_EQ(chart.series[1].colour, kNetColour);
    EXPECT_EQ(chart.series[0].points, gain ? plot.chainGain : plot.chainDelay);
    EXPECT_EQ(chart.series[1].points, gain ? plot.netGain : plot.netDelay);
  }
}

TEST(ResponseCharts, ThePreviewOverRecordingTime) {
  PreviewSegment segment;
  segment.original = {{2.0, 10.0}, {2.5, -20.0}, {3.0, 5.0}};
  segment.aligned = {{2.0, 12.0}, {2.5, -18.0}, {3.0, 4.0}};
  segment.timeAxis = {2.0, 3.0, 0.2};
  segment.valueAxis = {-20.0, 20.0, 10.0};
  const Chart chart = PreviewChart(segment);
  EXPECT_TRUE(chart.title.empty());
  EXPECT_EQ(chart.x.title, "Time (s)");
  EXPECT_FALSE(chart.x.logarithmic);
  EXPECT_EQ(chart.x.ticks.size(), 6u);
  EXPECT_EQ(chart.y.title, "Sample value");
  EXPECT_EQ(chart.y.ticks.size(), 5u);
  ASSERT_EQ(chart.series.size(), 2u);
  EXPECT_EQ(chart.series[0].name, "Original");
  EXPECT_EQ(chart.series[0].points, segment.original);
  EXPECT_EQ(chart.series[1].name, "Aligned");
  EXPECT_EQ(chart.series[1].colour, kAlignedColour);
  EXPECT_EQ(chart.series[1].points, segment.aligned);
}

}  // namespace
}  // namespace zentrel::app
