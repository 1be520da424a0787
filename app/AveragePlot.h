// What the Average tab of the Filter Response window draws: a channel's average
// around a trigger as recorded and as aligned, overlaid, each with its largest
// deviation from the pre-trigger mean marked and its latency written; and the
// lists the tab offers (the file's triggers, the windows).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/ResponsePlot.h"
#include "convert/TriggerScan.h"
#include "convert/TriggeredAverage.h"

namespace zentrel::app {

// The windows the tab offers, in ms around the trigger.
inline constexpr std::array<AverageWindow, 5> kAverageWindows = {
    {{-50.0, 150.0}, {-100.0, 300.0}, {-200.0, 800.0}, {-500.0, 1500.0}, {-1000.0, 3000.0}}};
inline constexpr int kDefaultAverageWindow = 2;  // -200 to 800 ms
// "-200 to 800 ms", one per window.
std::vector<std::string> AverageWindowTexts();

// "event 1 (118 blocks)": a trigger as the list shows it.
std::string TriggerLabel(const TriggerSource& source);

struct AveragePlot {
  // x: ms from the trigger, y: the average sample value.
  std::vector<PlotPoint> original;
  std::vector<PlotPoint> aligned;
  PlotPoint originalPeak;
  PlotPoint alignedPeak;
  std::string originalLabel;  // "Original: peak at +22 ms"
  std::string alignedLabel;   // "Aligned: peak at +20 ms"
  AxisRange timeAxis;   // the window, with a round tick step
  AxisRange valueAxis;  // both averages, widened to round steps
};

AveragePlot MakeAveragePlot(const ChannelAverage& average);

// What the Average tab shows.
struct AveragePicture {
  std::vector<std::string> triggers;  // the trigger list's texts
  int trigger = -1;                   // its selected position
  std::vector<std::string> channels;
  int channel = -1;
  std::vector<std::string> windows;
  int window = kDefaultAverageWindow;
  // Shown instead of the plot when not empty (no file, no trigger, an average
  // that cannot be made, work under way).
  std::string message;
  // What the plot shows: channel, trigger and the triggers used and left out.
  std::string caption;
  AveragePlot plot;
};

}  // namespace zentrel::app
