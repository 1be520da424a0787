// The charts of the Filter Response window.
#include "app/ResponseCharts.h"

namespace zentrel::app {

namespace {

// Turns finished plot data into chart descriptions and draws nothing itself. Two helpers build the
// axes, logarithmic for frequency and linear for the rest, and make sure each has a width above
// zero. The gain and delay charts share one builder, while the preview and average charts are put
// together directly. Series are added in drawing order, so the aligned or net line lies over the
// original or chain line.
ChartAxis FrequencyAxis(const ResponsePlot& plot) {
  ChartAxis axis;
  axis.title = response_text::kFrequencyAxis;
  axis.logarithmic = true;
  axis.low = plot.fromHz;
  // An empty sweep still gets one decade: with fromHz 0.1 and toHz 0 the axis runs from 0.1 to
  // about 1. This needs fromHz above 0, as the logarithm does.
  axis.high = plot.toHz > plot.fromHz ? plot.toHz : plot.fromHz * 10.0;
  axis.ticks = LogTicks(axis.low, axis.high);
  return axis;
}

ChartAxis ValueAxis(const char* title, const AxisRange& range) {
  ChartAxis axis;
  axis.title = title;
  axis.low = range.low;
  // A range without width would leave nothing to scale by, so 0 to 0 becomes 0 to 1. The ticks
  // still come from the range as given.
  axis.high = range.high > range.low ? range.high : range.low + 1.0;
  axis.ticks = LinearTicks(range);
  return axis;
}

Chart ResponseChart(const char* title, const ResponsePlot& plot, const char* yTitle, const AxisRange& yRange,
                    const std::vector<PlotPoint>& chain, const std::vector<PlotPoint>& net) {
  Chart chart;
  chart.title = title;
  chart.x = FrequencyAxis(plot);
  chart.y = ValueAxis(yTitle, yRange);
  chart.series.push_back({response_text::kChainSeries, kChainColour, kResponseLineWidth, chain});
  chart.series.push_back({response_text::kNetSeries, kNetColour, kResponseLineWidth, net});
  return chart;
}

}  // namespace

Chart GainChart(const ResponsePlot& plot) {
  return ResponseChart(response_text::kGainTitle, plot, response_text::kGainAxis, plot.gainAxis, plot.chainGain,
                       plot.netGain);
}

Chart DelayChart(const ResponsePlot& plot) {
  return ResponseChart(response_text::kDelayTitle, plot, response_text::kDelayAxis, plot.delayAxis, plot.chainDelay,
                       plot.netDelay);
}

Chart PreviewChart(const PreviewSegment& segment) {
  Chart chart;
  chart.x = ValueAxis(response_text::kTimeAxis, segment.timeAxis);
  chart.y = ValueAxis(response_text::kValueAxis, segment.valueAxis);
  chart.series.push_back({response_text::kOriginalSeries, kOriginalColour, kPreviewLineWidth, segment.original});
  chart.series.push_back({response_text::kAlignedSeries, kAlignedColour, kPreviewLineWidth, segment.aligned});
  return chart;
}

Chart AverageChart(const AveragePlot& plot) {
  Chart chart;
  chart.x = ValueAxis(response_text::kAverageTimeAxis, plot.timeAxis);
  chart.y = ValueAxis(response_text::kAverageValueAxis, plot.valueAxis);
  chart.series.push_back({response_text::kOriginalSeries, kOriginalColour, kAverageLineWidth, plot.original});
  chart.series.push_back({response_text::kAlignedSeries, kAlignedColour, kAverageLineWidth, plot.aligned});
  // Without an average there are no peaks to mark, so the chart keeps its axes and two empty
  // series, without trigger line or markers.
  if (plot.aligned.empty()) {
    return chart;
  }
  // Two points at x = 0 make a vertical line over the full height. They use the chart's own y
  // limits, which ValueAxis may have widened.
  ChartSeries trigger{response_text::kTriggerSeries, kTriggerColour, kTriggerLineWidth,
                      {{0.0, chart.y.low}, {0.0, chart.y.high}}};
  trigger.dashed = true;
  trigger.inLegend = false;
  chart.series.push_back(trigger);
  chart.markers.push_back({plot.originalPeak, kOriginalPeakColour, ChartMarker::Shape::Square, plot.originalLabel});
  chart.markers.push_back({plot.alignedPeak, kAlignedColour, ChartMarker::Shape::Circle, plot.alignedLabel});
  return chart;
}

}  // namespace zentrel::app
