// The averages as points, their peaks and the axes around them.
#include "app/AveragePlot.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace zentrel::app {

namespace {

// The sign is written for positive latencies too and trailing zeros are dropped, so 22.0 gives
// "+22"; a text longer than the buffer is cut.
std::string PeakLabel(const char* which, const AveragePeak& peak) {
  char text[64];
  std::snprintf(text, sizeof text, "%s: peak at %+g ms", which, peak.latencyMs);
  return text;
}

}  // namespace

std::vector<std::string> AverageWindowTexts() {
  std::vector<std::string> texts;
  for (const AverageWindow& w : kAverageWindows) {
    char text[48];
    std::snprintf(text, sizeof text, "%g to %g ms", w.fromMs, w.toMs);
    texts.emplace_back(text);
  }
  return texts;
}

std::string TriggerLabel(const TriggerSource& source) {
  return TriggerName(source) + " (" + std::to_string(source.count) + (source.count == 1 ? " block)" : " blocks)");
}

AveragePlot MakeAveragePlot(const ChannelAverage& average) {
  AveragePlot plot;
  // The three vectors may differ in length; the shortest bounds the indexes used below.
  const std::size_t n = std::min({average.timeMs.size(), average.original.size(), average.aligned.size()});
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (std::size_t i = 0; i < n; ++i) {
    plot.original.push_back({average.timeMs[i], average.original[i]});
    plot.aligned.push_back({average.timeMs[i], average.aligned[i]});
    low = std::min({low, average.original[i], average.aligned[i]});
    high = std::max({high, average.original[i], average.aligned[i]});
  }
  // Without points low and high are still infinite and n - 1 would wrap around, so the plot leaves
  // here with -1..1 axes and empty labels.
  if (n == 0) {
    plot.timeAxis = {-1.0, 1.0, TickStep(2.0)};
    plot.valueAxis = {-1.0, 1.0, TickStep(2.0)};
    return plot;
  }
  // Clamping the index keeps the marker on the drawn curve; the label takes its latency from the
  // average itself.
  plot.originalPeak = plot.original[std::min(average.originalPeak.index, n - 1)];
  plot.alignedPeak = plot.aligned[std::min(average.alignedPeak.index, n - 1)];
  plot.originalLabel = PeakLabel("Original", average.originalPeak);
  plot.alignedLabel = PeakLabel("Aligned", average.alignedPeak);
  const double from = average.timeMs.front();
  // A single point would give an axis of zero width, so it gets 1 ms.
  const double to = n > 1 ? average.timeMs[n - 1] : from + 1.0;
  plot.timeAxis = {from, to, TickStep(to - from)};
  // At least 1 on each side: a flat average at 7 hands 6..8 to RoundOut, a range of 400 gets 20.
  const double margin = std::max(1.0, 0.05 * (high - low));
  plot.valueAxis = RoundOut(low - margin, high + margin);
  return plot;
}

}  // namespace zentrel::app
