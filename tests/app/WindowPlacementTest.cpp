// The Filter Response window opens beside the main window, on the same screen.
#include <gtest/gtest.h>

#include "app/WindowPlacement.h"

namespace zentrel::app {
namespace {

// Checks where a window of a given size is placed next to its owner on a given screen. Each row
// goes through PlaceBeside, which prefers the right side, then the left, then the side with more
// room, and finally keeps the result on the screen.
struct PlacementCase {
  const char* name;
  PixelRect owner;
  int width, height;
  PixelRect screen;
  ScreenPoint expected;
};

TEST(WindowPlacement, BesideTheOwnerAndInsideItsScreen) {
  const PixelRect wide{0, 0, 1920, 1040};
  // A gap of 8 separates the windows: 100 + 800 + 8 = 908 on the right, 1000 - 780 - 8 = 212 on
  // the left. Clamping gives 1920 - 780 = 1140 across and 1040 - 760 = 280 down.
  const PlacementCase cases[] = {
      {"right of the owner when it fits", {100, 50, 800, 450}, 780, 760, wide, {908, 50}},
      {"left when the right has no room", {1000, 50, 800, 450}, 780, 760, wide, {212, 50}},
      {"the roomier side, kept inside, when neither fits", {500, 50, 800, 450}, 780, 760, wide, {1140, 50}},
      {"the roomier left side, kept inside", {620, 50, 800, 450}, 780, 760, wide, {0, 50}},
      {"lifted so that its bottom stays on the screen", {100, 600, 800, 450}, 780, 760, wide, {908, 280}},
      {"a second screen to the right of the first", {2000, 100, 800, 450}, 780, 760, {1920, 0, 1920, 1080}, {2808, 100}},
      {"a screen above the first", {100, -900, 800, 450}, 780, 760, {0, -1080, 1920, 1080}, {908, -900}},
      {"taller than the screen: at its top", {100, 50, 800, 450}, 780, 1200, wide, {908, 0}},
      {"wider than the screen: at its left edge", {100, 50, 800, 450}, 2000, 760, wide, {0, 50}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceBeside(c.owner, c.width, c.height, c.screen), c.expected);
  }
}

}  // namespace
}  // namespace zentrel::app
