// Window templates as data: each window's controls with their ids, kinds,
// captions, positions in dialog units and styles, in template order (which is
// also the tab and drawing order). The window-system layer builds windows from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zentrel::app {

enum class ControlKind {
  GroupBox,
  PushButton,
  AutoRadioButton,
  AutoCheckBox,
  StaticText,
  DropDownList,
  EditBox,
  ListBox,
};

// Style bits of a control.
namespace style {
inline constexpr std::uint32_t kTabStop = 1u << 0;
inline constexpr std::uint32_t kGroup = 1u << 1;             // starts a group (radio groups end here)
inline constexpr std::uint32_t kDefaultButton = 1u << 2;
inline constexpr std::uint32_t kCentered = 1u << 3;          // text centred horizontally
inline constexpr std::uint32_t kVCentered = 1u << 4;         // text centred vertically
inline constexpr std::uint32_t kMultiline = 1u << 5;         // button text wraps
inline constexpr std::uint32_t kVScroll = 1u << 6;
inline constexpr std::uint32_t kBorder = 1u << 7;
inline constexpr std::uint32_t kAutoHScroll = 1u << 8;
inline constexpr std::uint32_t kRightAligned = 1u << 9;      // text right-aligned
inline constexpr std::uint32_t kMultipleSelect = 1u << 10;   // each click toggles one item
inline constexpr std::uint32_t kNoIntegralHeight = 1u << 11;
inline constexpr std::uint32_t kNotify = 1u << 12;
inline constexpr std::uint32_t kNoPrefix = 1u << 13;         // '&' shown as is
}  // namespace style

// Style bits of a window.
namespace window_style {
inline constexpr std::uint32_t kVisible = 1u << 0;
inline constexpr std::uint32_t kSystemMenu = 1u << 1;
inline constexpr std::uint32_t kMinimizeBox = 1u << 2;
inline constexpr std::uint32_t kAppWindow = 1u << 3;  // own taskbar entry
}  // namespace window_style

inline constexpr int kNoId = -1;

struct ControlTemplate {
  int id = kNoId;
  ControlKind kind = ControlKind::StaticText;
  std::string caption;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::uint32_t styles = 0;
};

struct DialogTemplate {
  int resourceId = 0;
  std::string caption;
  int width = 0, height = 0;  // dialog units
  std::string fontName;
  int fontPointSize = 0;
  std::uint32_t windowStyles = 0;
  std::vector<ControlTemplate> controls;

  // The control with this id, or nullptr.
  const ControlTemplate* Find(int id) const;
};

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// Dialog units of a font: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its character height.
struct DialogBaseUnits {
  int averageCharWidth = 0;
  int charHeight = 0;

  int ToPixelsX(int units) const;
  int ToPixelsY(int units) const;
  PixelRect ToPixels(int x, int y, int width, int height) const;
};

// Where a fixed one-line text (a static text without an id) goes when the
// window's font draws it wider (textWidth pixels) than its place: it grows
// sideways instead of losing its end, to the right, or to both sides when
// centred. A place of two lines or more (lineHeight pixels each) wraps its text
// and keeps its size.
PixelRect FittedTextRect(const PixelRect& rect, int textWidth, int lineHeight, std::uint32_t styles);

// The average character width the way the dialog platform measures it: the
// width of "A".."Z" followed by "a".."z" divided by 26, plus 1, halved.
int AverageCharWidthFromAlphabet(int alphabetWidth);

// Groups of auto radio buttons: each group runs from a control with kGroup up to
// the next control with kGroup. Returns the radio ids of the group of radioId.
std::vector<int> RadioGroupOf(const DialogTemplate& dialog, int radioId);

}  // namespace zentrel::app
