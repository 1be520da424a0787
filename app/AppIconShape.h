// The application icon as shapes, without any drawing library: a field potential
// trace and its time-aligned copy on a dark tile. Each window system draws these
// shapes (Qt's painter on Linux, the .ico made at build time on Windows), so the
// icon is the same picture everywhere.
#pragma once

#include <cstdint>
#include <vector>

namespace zentrel::app {

struct IconPoint {
  double x = 0.0;
  double y = 0.0;
};

struct IconColour {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

inline constexpr IconColour kIconTile{0x1d, 0x3b, 0x5c, 255};
inline constexpr IconColour kIconMark{0x8f, 0xb8, 0xde, 150};
inline constexpr IconColour kIconRecorded{0xf2, 0xa5, 0x3a, 255};
inline constexpr IconColour kIconAligned{0xff, 0xff, 0xff, 255};

// Where everything of the icon lies on a size x size canvas, in the order it is
// drawn: the rounded tile (from 0.5 to size - 0.5 with corner radius), the
// alignment mark, the recorded trace (delayed by the analog filters) and the
// aligned one on top. Lines have round caps and joins.
struct IconShape {
  double size = 0.0;
  double radius = 0.0;
  IconPoint markTop, markBottom;
  double markWidth = 0.0;
  std::vector<IconPoint> recorded;
  double recordedWidth = 0.0;
  std::vector<IconPoint> aligned;
  double alignedWidth = 0.0;
};

IconShape LayOutAppIcon(double size);

// The sizes the program offers its icon in.
inline constexpr int kWindowIconSizes[] = {16, 32, 48};

}  // namespace zentrel::app
