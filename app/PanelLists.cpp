// List positions of the settings panel and the values they stand for.
#include "app/PanelLists.h"

namespace zentrel::app {

// Converts between list positions and filter values by casts, small case lists or arithmetic. The
// casts and the arithmetic check no range, so callers must pass a position that the list has.
// Separator position 2 gives 2 * (2 + 1) = 6 poles, and 6 / 2 - 1 leads back to 2.
FilterType FilterTypeForPosition(int position) { return static_cast<FilterType>(position); }

int PositionForFilterType(FilterType type) { return static_cast<int>(type); }

std::int32_t PolesForPosition(int position) {
  if (position == 0) {
    return 1;
  }
  if (position == 1) {
    return 2;
  }
  return 4;
}

int PositionForPoles(std::int32_t poles) {
  if (poles == 1) {
    return 0;
  }
  if (poles == 2) {
    return 1;
  }
  return 2;
}

FilterType SeparatorTypeForPosition(int position) { return static_cast<FilterType>(position + 1); }

int PositionForSeparatorType(FilterType type) { return static_cast<int>(type) - 1; }

std::int32_t SeparatorPolesForPosition(int position) { return 2 * (position + 1); }

int PositionForSeparatorPoles(std::int32_t poles) { return poles / 2 - 1; }

}  // namespace zentrel::app
