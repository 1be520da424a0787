// The charts of the Filter Response window, as the Win32 window draws them and
// the Qt window names and colours its series.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ResponseCharts.h"
#include "filters/FilterSettings.h"

namespace zentrel::app {
namespace {

// Checks the charts made from plot data, without a window: the gain and delay curves, the preview
// and the trigger averages. A test computes a plot with MakeResponsePlot or fills one by hand,
// passes it to GainChart, DelayChart, PreviewChart or AverageChart, and compares titles, axes,
// ticks and series with that input. Series and markers are read by index, so their order is part
// of what is checked. The tests share no state.
TEST(ResponseCharts, GainAndDelayOverTheLogarithmicFrequencyAxis) {
  const ResponsePlot plot = MakeResponsePlot(FilterSettings{}, PlotRateFor(nullptr));
  // A plot with an error has empty series, and the point comparisons below would then pass by
  // matching empty with empty.
  ASSERT_TRUE(plot.error.empty()) << plot.error;
  for (const bool gain : {true, false}) {
    SCOPED_TRACE(gain ? "gain" : "delay");
    const Chart chart = gain ? GainChart(plot) : DelayChart(plot);
    EXPECT_EQ(chart.title, gain ? "Gain" : "Group delay");
    EXPECT_EQ(chart.x.title, "Frequency (Hz)");
    EXPECT_TRUE(chart.x.logarithmic);
    EXPECT_DOUBLE_EQ(chart.x.low, 0.1);
    // Half the 1000 Hz that PlotRateFor(nullptr) falls back to: 1000 / 2 = 500.
    EXPECT_DOUBLE_EQ(chart.x.high, 500.0);
    std::vector<std::string> labels;
    for (const AxisTick& tick : chart.x.ticks) {
      // Ticks without a label are allowed and skipped, so the expected list holds just the powers
      // of ten; the axis end at 500 Hz has no text.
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
    // The points stay in plain Hz: the logarithmic scale is a flag on the axis and is not applied
    // to the data.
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
  // Both ends count: 2.0, 2.2, 2.4, 2.6, 2.8 and 3.0. As 0.2 has no exact binary form, a loop
  // comparing accumulated sums with the end could drop the last tick.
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

TEST(ResponseCharts, TheAveragesWithTheTriggerAndTheirPeaks) {
  AveragePlot plot;
  plot.original = {{-200.0, 1.0}, {0.0, 2.0}, {22.0, -40.0}, {800.0, 0.5}};
  plot.aligned = {{-200.0, 1.5}, {0.0, 1.0}, {20.0, -50.0}, {800.0, 0.0}};
  plot.originalPeak = {22.0, -40.0};
  plot.alignedPeak = {20.0, -50.0};
  plot.originalLabel = "Original: peak at +22 ms";
  plot.alignedLabel = "Aligned: peak at +20 ms";
  plot.timeAxis = {-200.0, 800.0, 200.0};
  plot.valueAxis = {-60.0, 20.0, 20.0};
  const Chart chart = AverageChart(plot);
  EXPECT_EQ(chart.x.title, "Time from the trigger (ms)");
  EXPECT_EQ(chart.y.title, "Average sample value");
  // From -200 to 800 in steps of 200, both ends included: 1000 / 200 + 1 = 6.
  EXPECT_EQ(chart.x.ticks.size(), 6u);
  ASSERT_EQ(chart.series.size(), 3u);
  EXPECT_EQ(chart.series[0].name, "Original");
  EXPECT_EQ(chart.series[0].points, plot.original);
  EXPECT_EQ(chart.series[1].name, "Aligned");
  EXPECT_EQ(chart.series[1].points, plot.aligned);
  // The trigger: a dashed line at 0 ms across the whole value axis, not in the legend.
  EXPECT_TRUE(chart.series[2].dashed);
  EXPECT_FALSE(chart.series[2].inLegend);
  // The ends come from valueAxis, not from the curves, whose values only reach from -50 to 2.
  EXPECT_EQ(chart.series[2].points, (std::vector<PlotPoint>{{0.0, -60.0}, {0.0, 20.0}}));
  ASSERT_EQ(chart.markers.size(), 2u);
  EXPECT_EQ(chart.markers[0].at, plot.originalPeak);
  EXPECT_EQ(chart.markers[0].name, "Original: peak at +22 ms");
  EXPECT_EQ(chart.markers[0].shape, ChartMarker::Shape::Square);
  EXPECT_EQ(chart.markers[1].at, plot.alignedPeak);
  EXPECT_EQ(chart.markers[1].colour, kAlignedColour);
  EXPECT_EQ(chart.markers[1].name, "Aligned: peak at +20 ms");

  // Nothing averaged yet: no trigger line, no peaks.
  const Chart empty = AverageChart(AveragePlot{});
  // Two series where the filled plot gave three: the curves are still listed when they have no
  // points.
  EXPECT_EQ(empty.series.size(), 2u);
  EXPECT_TRUE(empty.markers.empty());
}

}  // namespace
}  // namespace zentrel::app
