// Dialog-unit arithmetic and template lookups.
#include "app/DialogTemplate.h"

#include <cstdint>

namespace zentrel::app {

namespace {

// value * numerator / denominator, rounded half away from zero, in 64 bits.
int ScaleRounded(int value, int numerator, int denominator) {
  // Widened before multiplying, so the product of two ints cannot overflow.
  const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
  const std::int64_t half = denominator / 2;
  // Division truncates toward zero, so the half takes the product's sign: 35 / 4 gives 37 / 4 = 9,
  // and -35 / 4 gives -9.
  const std::int64_t rounded = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
  return static_cast<int>(rounded);
}

}  // namespace

const ControlTemplate* DialogTemplate::Find(int id) const {
  // Controls without an id all carry kNoId; a search for it would return an arbitrary one of them.
  if (id == kNoId) {
    return nullptr;
  }
  for (const ControlTemplate& control : controls) {
    if (control.id == id) {
      return &control;
    }
  }
  return nullptr;
}

int DialogBaseUnits::ToPixelsX(int units) const { return ScaleRounded(units, averageCharWidth, 4); }

int DialogBaseUnits::ToPixelsY(int units) const { return ScaleRounded(units, charHeight, 8); }

PixelRect DialogBaseUnits::ToPixels(int x, int y, int width, int height) const {
  // Each value is converted on its own, as the dialog platform does.
  return PixelRect{ToPixelsX(x), ToPixelsY(y), ToPixelsX(width), ToPixelsY(height)};
}

PixelRect FittedTextRect(const PixelRect& rect, int textWidth, int lineHeight, std::uint32_t styles) {
  const int needed = textWidth + 1;
  if (rect.height >= 2 * lineHeight || needed <= rect.width) {
    return rect;
  }
  // Centred text grows on both sides: a width of 50 with 60 pixels of text needs 61, so the left
  // edge moves 5 and the right edge 6.
  const int extra = needed - rect.width;
  const int left = (styles & style::kCentered) != 0 ? rect.x - extra / 2 : rect.x;
  return PixelRect{left, rect.y, needed, rect.height};
}

// Integer steps throughout: 312 / 26 = 12, plus 1, halved gives 6.
int AverageCharWidthFromAlphabet(int alphabetWidth) { return (alphabetWidth / 26 + 1) / 2; }

std::vector<int> RadioGroupOf(const DialogTemplate& dialog, int radioId) {
  std::vector<int> group;
  bool found = false;
  for (const ControlTemplate& control : dialog.controls) {
    // Tested before the radio kind, because a radio button with kGroup belongs to the group it
    // starts. Once radioId is found, the next start ends the search; until then it discards the
    // ids collected so far.
    if ((control.styles & style::kGroup) != 0) {
      if (found) {
        break;
      }
      group.clear();
    }
    if (control.kind == ControlKind::AutoRadioButton) {
      group.push_back(control.id);
      if (control.id == radioId) {
        found = true;
      }
    }
  }
  // An id that is no auto radio button gives an empty list, not the last group scanned.
  return found ? group : std::vector<int>{};
}

}  // namespace zentrel::app
