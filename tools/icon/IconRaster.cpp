// Supersampled drawing of the icon's tile, mark and traces.
#include "tools/icon/IconRaster.h"

#include <algorithm>
#include <cmath>

namespace zentrel::icon {

namespace {

using app::IconColour;
using app::IconPoint;
using app::IconShape;

// A colour with premultiplied alpha, as samples are added up.
struct Premultiplied {
  // Starts as transparent black, the state of a sample before the first layer.
  double r = 0, g = 0, b = 0, a = 0;
};

// src painted over dst.
void PaintOver(Premultiplied& dst, const IconColour& colour) {
  const double a = colour.alpha / 255.0;
  dst.r = colour.red / 255.0 * a + dst.r * (1.0 - a);
  dst.g = colour.green / 255.0 * a + dst.g * (1.0 - a);
  dst.b = colour.blue / 255.0 * a + dst.b * (1.0 - a);
  dst.a = a + dst.a * (1.0 - a);
}

// t is how far along the segment the nearest point lies. Clamping it to 0 to 1 makes the ends
// round, and a segment of no length counts as the point p.
double DistanceToSegment(double x, double y, const IconPoint& p, const IconPoint& q) {
  const double dx = q.x - p.x;
  const double dy = q.y - p.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0.0 ? ((x - p.x) * dx + (y - p.y) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = x - (p.x + t * dx);
  const double ey = y - (p.y + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// A line of this width through the points, with round caps and joins.
bool OnLine(double x, double y, const std::vector<IconPoint>& points, double width) {
  const double half = width / 2.0;
  // Written as i + 1 < size so that an empty list does not wrap around; fewer than two points draw
  // nothing.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    if (DistanceToSegment(x, y, points[i], points[i + 1]) <= half) {
      return true;
    }
  }
  return false;
}

bool InTile(double x, double y, const IconShape& shape) {
  // The tile keeps half a unit of margin: at a size of 32 it runs from 0.5 to 31.5.
  const double low = 0.5;
  const double high = shape.size - 0.5;
  if (x < low || x > high || y < low || y > high) {
    return false;
  }
  // Inside the rectangle; in a corner square, within the radius of its centre.
  const double r = shape.radius;
  // The nearest point of the rectangle shrunk by r. The radius may be at most half the tile's
  // side, since std::clamp needs its low bound not above its high one.
  const double cx = std::clamp(x, low + r, high - r);
  const double cy = std::clamp(y, low + r, high - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The mark is a straight line with flat ends.
bool OnMark(double x, double y, const IconShape& shape) {
  const double half = shape.markWidth / 2.0;
  // Takes the line as vertical: the x of markTop serves for its whole length.
  return std::abs(x - shape.markTop.x) <= half && y >= shape.markTop.y && y <= shape.markBottom.y;
}

}  // namespace

IconImage RasterizeAppIcon(int size, int samplesPerAxis) {
  const IconShape shape = app::LayOutAppIcon(size);
  const int n = std::max(1, samplesPerAxis);
  IconImage image;
  image.size = size;
  image.rgba.resize(4 * static_cast<std::size_t>(size) * size);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Premultiplied sum;
      for (int sy = 0; sy < n; ++sy) {
        for (int sx = 0; sx < n; ++sx) {
          // Samples sit at the centres of their cells: with n = 8 they run from 0.0625 to 0.9375
          // of the pixel.
          const double x = px + (sx + 0.5) / n;
          const double y = py + (sy + 0.5) / n;
          Premultiplied sample;
          // Later layers cover earlier ones, so the order of these four lines decides what lies on
          // top.
          if (InTile(x, y, shape)) PaintOver(sample, app::kIconTile);
          if (OnMark(x, y, shape)) PaintOver(sample, app::kIconMark);
          if (OnLine(x, y, shape.recorded, shape.recordedWidth)) PaintOver(sample, app::kIconRecorded);
          if (OnLine(x, y, shape.aligned, shape.alignedWidth)) PaintOver(sample, app::kIconAligned);
          sum.r += sample.r;
          sum.g += sample.g;
          sum.b += sample.b;
          sum.a += sample.a;
        }
      }
      const double count = static_cast<double>(n) * n;
      const double a = sum.a / count;
      std::uint8_t* out = &image.rgba[4 * (static_cast<std::size_t>(py) * size + px)];
      // Divides the alpha back out. If 32 of 64 samples are opaque with red at full, the sum is 32
      // and a is 0.5, so red is 32 / 64 / 0.5 = 1 and is stored as 255 with alpha 128: an edge
      // pixel keeps its colour and does not darken. With a at 0 there is nothing to divide by.
      const auto channel = [a, count](double premultiplied) {
        return a > 0.0 ? static_cast<std::uint8_t>(std::lround(std::clamp(premultiplied / count / a, 0.0, 1.0) * 255.0))
                       : std::uint8_t{0};
      };
      out[0] = channel(sum.r);
      out[1] = channel(sum.g);
      out[2] = channel(sum.b);
      out[3] = static_cast<std::uint8_t>(std::lround(a * 255.0));
    }
  }
  return image;
}

}  // namespace zentrel::icon
