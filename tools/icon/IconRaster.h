// Draws the application icon's shapes into pixels without any drawing library,
// so that the Windows build can make its .ico on the build machine: each pixel is
// covered by a grid of samples, and each sample is painted layer by layer.
#pragma once

#include <cstdint>
#include <vector>

#include "app/AppIconShape.h"

namespace zentrel::icon {

// A square picture, rows from the top, each pixel red, green, blue and alpha
// (straight, not premultiplied).
struct IconImage {
  int size = 0;
  std::vector<std::uint8_t> rgba;

  const std::uint8_t* Pixel(int x, int y) const { return &rgba[4 * (static_cast<std::size_t>(y) * size + x)]; }
};

// samplesPerAxis squared samples per pixel (at least 1).
IconImage RasterizeAppIcon(int size, int samplesPerAxis = 8);

}  // namespace zentrel::icon
