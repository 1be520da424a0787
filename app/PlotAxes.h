// The axes of the plots a window system draws itself: the ticks and labels of a
// linear axis and of a logarithmic frequency axis, the mapping from values to
// pixels, and lines cut off where they leave the plot.
#pragma once

#include <string>
#include <vector>

#include "app/ResponsePlot.h"

namespace zentrel::app {

struct AxisTick {
  double value = 0.0;
  std::string label;  // empty for a tick without a label (the minor ticks of a decade)
  bool operator==(const AxisTick&) const = default;
};

// A value as a tick label: "%g", and 0 for values that are zero but for rounding.
std::string TickLabel(double value, double step = 0.0);

// The multiples of range.step from range.low to range.high, each labelled; for a
// range without a step, its two ends.
std::vector<AxisTick> LinearTicks(const AxisRange& range);

// 1 to 9 times each power of ten from from to to (both above 0); the powers of ten
// themselves are labelled, the others are not.
std::vector<AxisTick> LogTicks(double from, double to);

// Values to pixels along one axis: low maps to pixelLow and high to pixelHigh,
// evenly or evenly in the logarithm.
class AxisScale {
 public:
  static AxisScale Linear(double low, double high, double pixelLow, double pixelHigh);
  // low and high above 0; values at or below 0 map far beyond pixelLow.
  static AxisScale Logarithmic(double low, double high, double pixelLow, double pixelHigh);
  double ToPixel(double value) const;

 private:
  bool logarithmic_ = false;
  double low_ = 0.0, high_ = 1.0, pixelLow_ = 0.0, pixelHigh_ = 1.0;
};

struct PlotPixel {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const PlotPixel&) const = default;
};

// The parts of the line inside the rectangle, each cut where it leaves or enters
// it (no point lies outside; a part has at least two points).
std::vector<std::vector<PlotPixel>> ClipPolyline(const std::vector<PlotPixel>& line, double left, double top,
                                                 double right, double bottom);

}  // namespace zentrel::app
