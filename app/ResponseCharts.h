// The Filter Response window's plots as charts: titles, axes with their ticks,
// and the series with their names and colours. Both window systems show the same
// charts (Qt Charts from these names, colours and ranges; the Win32 window draws
// them whole), and the window's fixed texts are kept here once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/AveragePlot.h"
#include "app/ChannelPreview.h"
#include "app/PlotAxes.h"
#include "app/ResponsePlot.h"

namespace zentrel::app {

namespace response_text {
inline constexpr const char* kWindowTitle = "Filter Response";
inline constexpr const char* kResponseTab = "Response";
inline constexpr const char* kPreviewTab = "Preview";
inline constexpr const char* kAverageTab = "Average";
inline constexpr const char* kGainTitle = "Gain";
inline constexpr const char* kDelayTitle = "Group delay";
inline constexpr const char* kFrequencyAxis = "Frequency (Hz)";
inline constexpr const char* kGainAxis = "dB";
inline constexpr const char* kDelayAxis = "ms";
inline constexpr const char* kChainSeries = "Recording chain";
inline constexpr const char* kNetSeries = "Net after alignment";
inline constexpr const char* kOriginalSeries = "Original";
inline constexpr const char* kAlignedSeries = "Aligned";
inline constexpr const char* kTimeAxis = "Time (s)";
inline constexpr const char* kValueAxis = "Sample value";
inline constexpr const char* kTableTitle = "The recording chain's gain and delay (as kdr-align --response prints them):";
inline constexpr const char* kGainRow = "gain dB";
inline constexpr const char* kDelayRow = "delay ms";
inline constexpr const char* kChannelLabel = "Channel:";
inline constexpr const char* kSpanLabel = "Span:";
inline constexpr const char* kTriggerLabel = "Trigger:";
inline constexpr const char* kWindowLabel = "Window:";
inline constexpr const char* kTriggerSeries = "Trigger";
inline constexpr const char* kAverageTimeAxis = "Time from the trigger (ms)";
inline constexpr const char* kAverageValueAxis = "Average sample value";
}  // namespace response_text

struct ChartColour {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const ChartColour&) const = default;
};

inline constexpr ChartColour kChainColour{200, 70, 40};
inline constexpr ChartColour kNetColour{30, 100, 200};
inline constexpr ChartColour kOriginalColour{150, 150, 150};
inline constexpr ChartColour kAlignedColour{30, 100, 200};
inline constexpr ChartColour kTriggerColour{60, 60, 60};
inline constexpr ChartColour kOriginalPeakColour{110, 110, 110};
// Line widths in pixels at 96 dots per inch.
inline constexpr double kResponseLineWidth = 2.0;
inline constexpr double kPreviewLineWidth = 1.5;
inline constexpr double kAverageLineWidth = 2.0;
inline constexpr double kTriggerLineWidth = 1.0;

struct ChartSeries {
  std::string name;
  ChartColour colour;
  double width = 1.0;
  std::vector<PlotPoint> points;
  bool dashed = false;
  bool inLegend = true;  // a line that explains itself (the trigger at 0 ms) is left out
};

// A marked point, named in the legend (the two peaks of the averages, a few ms
// apart, would cover each other's labels beside them).
struct ChartMarker {
  enum class Shape { Square, Circle };
  PlotPoint at;
  ChartColour colour;
  Shape shape = Shape::Circle;
  std::string name;
};

struct ChartAxis {
  std::string title;
  bool logarithmic = false;
  double low = 0.0;
  double high = 1.0;
  std::vector<AxisTick> ticks;
};

struct Chart {
  std::string title;
  ChartAxis x;
  ChartAxis y;
  std::vector<ChartSeries> series;  // drawn in order, the last on top
  std::vector<ChartMarker> markers;  // drawn over the series
};

// The gain and the group delay of the recording chain and of the net result,
// over the logarithmic frequency axis.
Chart GainChart(const ResponsePlot& plot);
Chart DelayChart(const ResponsePlot& plot);
// The stretch of the original and the aligned channel over recording time.
Chart PreviewChart(const PreviewSegment& segment);
// The recorded and the aligned average around the trigger, the trigger as a
// dashed line at 0 ms, and each average's peak marked.
Chart AverageChart(const AveragePlot& plot);

}  // namespace zentrel::app
