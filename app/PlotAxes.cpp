// Ticks, scales and clipping of the self-drawn plots.
#include "app/PlotAxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace zentrel::app {

namespace {

// Relative slack for values that should lie on a tick or an end but for rounding.
constexpr double kSlack = 1e-9;

}  // namespace

// A value that is tiny beside the step is printed as 0. This also catches negative zero: for an
// axis that starts at 0, LinearTicks computes ceil(-1e-9), which is -0, and %g would print it as
// "-0".
std::string TickLabel(double value, double step) {
  if (std::abs(value) < (step > 0.0 ? step * kSlack : std::numeric_limits<double>::min())) {
    value = 0.0;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::vector<AxisTick> LinearTicks(const AxisRange& range) {
  std::vector<AxisTick> ticks;
  // Written as a negated test so that a NaN step lands here too; the ends, if both are finite, are
  // then the only ticks.
  if (!(range.step > 0.0) || !std::isfinite(range.low) || !std::isfinite(range.high) || range.high < range.low) {
    if (std::isfinite(range.low) && std::isfinite(range.high)) {
      ticks.push_back({range.low, TickLabel(range.low)});
      if (range.high != range.low) ticks.push_back({range.high, TickLabel(range.high)});
    }
    return ticks;
  }
  // Keeps an end that rounding puts just off a tick: for 0 to 0.3 in steps of 0.1, 0.3 / 0.1 comes
  // out just below 3 and floor would lose the last tick.
  const double slack = range.step * kSlack;
  const double first = std::ceil((range.low - slack) / range.step);
  const double last = std::floor((range.high + slack) / range.step);
  for (double k = first; k <= last && ticks.size() < 1000; k += 1.0) {
    const double value = k * range.step;
    ticks.push_back({value, TickLabel(value, range.step)});
  }
  return ticks;
}

std::vector<AxisTick> LogTicks(double from, double to) {
  std::vector<AxisTick> ticks;
  if (!(from > 0.0) || !(to >= from) || !std::isfinite(to)) {
    return ticks;
  }
  const int firstDecade = static_cast<int>(std::floor(std::log10(from) + kSlack));
  const int lastDecade = static_cast<int>(std::floor(std::log10(to) + kSlack));
  for (int decade = firstDecade; decade <= lastDecade; ++decade) {
    const double power = std::pow(10.0, decade);
    for (int m = 1; m <= 9; ++m) {
      const double value = m * power;
      if (value < from * (1.0 - kSlack) || value > to * (1.0 + kSlack)) {
        continue;
      }
      // From 20 to 300 this gives 20 to 90 by tens, 100, 200 and 300, with a label on 100 alone; a
      // range without a power of ten gets no label.
      ticks.push_back({value, m == 1 ? TickLabel(value) : std::string()});
    }
  }
  return ticks;
}

AxisScale AxisScale::Linear(double low, double high, double pixelLow, double pixelHigh) {
  AxisScale scale;
  scale.low_ = low;
  scale.high_ = high;
  scale.pixelLow_ = pixelLow;
  scale.pixelHigh_ = pixelHigh;
  return scale;
}

AxisScale AxisScale::Logarithmic(double low, double high, double pixelLow, double pixelHigh) {
  AxisScale scale = Linear(std::log10(low), std::log10(high), pixelLow, pixelHigh);
  scale.logarithmic_ = true;
  return scale;
}

double AxisScale::ToPixel(double value) const {
  if (logarithmic_) {
    // Zero and negative values have no logarithm; they go a million spans beyond the low end,
    // still finite, so that ClipPolyline can cut the segment at the edge instead of dropping it.
    value = value > 0.0 ? std::log10(value) : low_ - 1e6 * (high_ - low_);
  }
  const double span = high_ - low_;
  const double t = span != 0.0 ? (value - low_) / span : 0.0;
  return pixelLow_ + t * (pixelHigh_ - pixelLow_);
}

std::vector<std::vector<PlotPixel>> ClipPolyline(const std::vector<PlotPixel>& line, double left, double top,
                                                 double right, double bottom) {
  std::vector<std::vector<PlotPixel>> parts;
  std::vector<PlotPixel> part;
  const auto finish = [&] {
    if (part.size() >= 2) parts.push_back(std::move(part));
    part.clear();
  };
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    // Liang and Barsky: the stretch t0..t1 of the segment p + t (q - p) inside.
    const PlotPixel p = line[i];
    const PlotPixel q = line[i + 1];
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    double t0 = 0.0;
    double t1 = 1.0;
    bool inside = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(q.x) && std::isfinite(q.y);
    // A point at t is inside an edge when t * toward <= room. From (-10, 5) to (10, 5) with left
    // at 0, the first pair is (-20, -10), so t0 becomes 0.5 and the part starts at x = 0.
    const std::pair<double, double> edges[] = {{-dx, p.x - left}, {dx, right - p.x}, {-dy, p.y - top}, {dy, bottom - p.y}};
    for (const auto& [toward, room] : edges) {
      if (!inside) break;
      if (toward == 0.0) {
        inside = room >= 0.0;
      } else {
        const double t = room / toward;
        if (toward < 0.0) {
          t0 = std::max(t0, t);
        } else {
          t1 = std::min(t1, t);
        }
        inside = t0 <= t1;
      }
    }
    if (!inside) {
      finish();
      continue;
    }
    const PlotPixel a{p.x + t0 * dx, p.y + t0 * dy};
    const PlotPixel b{p.x + t1 * dx, p.y + t1 * dy};
    // When the line is already inside, the segment's first point is the last one of the part, so
    // it is added only on entry or for a new part.
    if (t0 > 0.0 || part.empty()) {
      finish();
      part.push_back(a);
    }
    part.push_back(b);
    if (t1 < 1.0) finish();
  }
  finish();
  return parts;
}

}  // namespace zentrel::app
