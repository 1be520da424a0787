// Placing a window beside its owner.
#include "app/WindowPlacement.h"

#include <algorithm>

namespace zentrel::app {

namespace {

// value moved into [low, high - size], or to low when size does not fit.
int KeepInside(int value, int size, int low, int high) { return std::max(low, std::min(value, high - size)); }

}  // namespace

ScreenPoint PlaceBeside(const PixelRect& owner, int width, int height, const PixelRect& screen) {
  const int screenRight = screen.x + screen.width;
  const int right = owner.x + owner.width + kPlacementGap;
  const int left = owner.x - kPlacementGap - width;
  int x = 0;
  if (right + width <= screenRight) {
    x = right;
  } else if (left >= screen.x) {
    x = left;
  } else {
    const int roomRight = screenRight - right;
    const int roomLeft = owner.x - kPlacementGap - screen.x;
    x = roomRight >= roomLeft ? right : left;
  }
  return {KeepInside(x, width, screen.x, screenRight),
          KeepInside(owner.y, height, screen.y, screen.y + screen.height)};
}

}  // namespace zentrel::app
