// The icon's shapes on a canvas of any size.
#include "app/AppIconShape.h"

#include <algorithm>
#include <cmath>

namespace zentrel::app {

namespace {

// A field potential: a sharp negative deflection with a slow positive rebound,
// over x in 0..1, centred at centre.
double Potential(double x, double centre) {
  const double t = (x - centre) * 9.0;
  return -std::exp(-t * t) * 0.9 + 0.35 * std::exp(-(t - 1.6) * (t - 1.6) / 2.5);
}

std::vector<IconPoint> Trace(double size, double margin, double centre, double baseline, double amplitude) {
  std::vector<IconPoint> points;
  const int steps = 48;
  for (int i = 0; i <= steps; ++i) {
    const double x = static_cast<double>(i) / steps;
    points.push_back({margin + x * (size - 2 * margin), baseline - amplitude * Potential(x, centre)});
  }
  return points;
}

}  // namespace

IconShape LayOutAppIcon(double s) {
  IconShape shape;
  shape.size = s;
  shape.radius = s * 0.18;
  const double margin = s * 0.12;
  const double baseline = s * 0.42;
  const double amplitude = s * 0.36;
  const double line = std::max(1.0, s / 16.0);
  // The alignment mark where the aligned trace has its peak.
  const double markX = margin + 0.42 * (s - 2 * margin);
  shape.markTop = {markX, s * 0.14};
  shape.markBottom = {markX, s * 0.86};
  shape.markWidth = std::max(1.0, line * 0.75);
  shape.recorded = Trace(s, margin, 0.62, baseline, amplitude);
  shape.recordedWidth = line;
  shape.aligned = Trace(s, margin, 0.42, baseline, amplitude);
  shape.alignedWidth = line * 1.15;
  return shape;
}

}  // namespace zentrel::app
