// Where a window that belongs to another opens: beside it, on the same screen, so
// that neither hides the other. Written once for every window system.
#pragma once

#include "app/DialogTemplate.h"

namespace zentrel::app {

// The space left between the two windows, in pixels.
inline constexpr int kPlacementGap = 8;

// The top-left corner, in screen pixels, for a window of width by height that
// opens beside owner (its outer frame) on screen (the screen's usable area):
// right of the owner when it fits there, else left of it, else on the side with
// more room; its top level with the owner's; always kept inside the screen when
// it fits, else at the screen's top or left edge.
struct ScreenPoint {
  int x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};
ScreenPoint PlaceBeside(const PixelRect& owner, int width, int height, const PixelRect& screen);

}  // namespace zentrel::app
