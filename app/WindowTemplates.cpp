// The window templates, control by control in template order.
#include "app/WindowTemplates.h"

#include "app/ControlIds.h"

#ifndef ZENTREL_VERSION
// Describes three windows as plain data. Each builder fills a DialogTemplate with caption, size,
// font, window styles and a list of controls; each public accessor builds its template once and
// hands out the same const object afterwards. QtDialog walks the control list from front to back,
// so the order of the rows decides the Tab order and which radio buttons belong together, not just
// the reading order. A control's id is its link to the code that fills it or reacts to it; rows
// with kNoId cannot be reached once the window is built.
#define ZENTREL_VERSION "unknown"
#endif

namespace zentrel::app {

namespace {

using namespace style;
using K = ControlKind;

// QtDialog reads the alignment and kTabStop from these. Without kTabStop a box would take focus
// from a mouse click only.
constexpr std::uint32_t kEditStyles = kBorder | kAutoHScroll | kTabStop | kRightAligned;
constexpr std::uint32_t kDropDownStyles = kVScroll | kTabStop;

DialogTemplate MakeMainWindow() {
  DialogTemplate t;
  t.resourceId = ids::kMainDialog;
  t.caption = "Kaldris FP Time Alignment Utility";
  // Sizes and positions are dialog units, not pixels. QtDialog scales them by the average
  // character width and height of the font, so a larger font enlarges the whole layout.
  t.width = 530;
  t.height = 244;
  t.fontName = "MS Shell Dlg";
  t.fontPointSize = 8;
  t.windowStyles = window_style::kVisible | window_style::kSystemMenu | window_style::kMinimizeBox |
                   window_style::kAppWindow;
  // kGroup on a row of any kind ends the current radio group. The flag on kHeadstageDC starts the
  // headstage group, which the two AC buttons join although a group box stands between them. The
  // flag on kFileLabel ends it, so kPredefinedMode and kArbitraryMode form a second group. Without
  // that flag all five buttons would exclude one another.
  t.controls = {
      {kNoId, K::GroupBox, "Preamp Filters", 172, 10, 181, 195, 0},
      {ids::kLoadFile, K::PushButton, "Load File...", 39, 42, 98, 17, kTabStop},
      {ids::kConvertAndSave, K::PushButton, "Convert and Save File...", 39, 86, 98, 17, kTabStop},
      {kNoId, K::GroupBox, "File", 12, 10, 148, 105, 0},
      {ids::kHeadstageDC, K::AutoRadioButton, "none (DC coupled)", 30, 146, 75, 10, kGroup},
      {kNoId, K::GroupBox, "Headstage Filters", 12, 125, 148, 80, 0},
      {ids::kHeadstageStandardAC, K::AutoRadioButton, "0.3 Hz (standard AC coupled)", 30, 163, 111, 10, 0},
      {ids::kHeadstageVlsiAC, K::AutoRadioButton, "0.8 Hz (VLSI AC coupled)", 30, 180, 96, 10, 0},
      {ids::kSelectChannels, K::PushButton, "Select Channels...", 39, 64, 98, 17, kTabStop},
      {ids::kFileLabel, K::StaticText, "(no file loaded)", 21, 24, 131, 9, kCentered | kGroup},
      {ids::kPresetList, K::DropDownList, "", 186, 53, 151, 217, kDropDownStyles},
      {ids::kBreakoutBoard, K::AutoCheckBox, "AC-coupled Kestal (breakout board)", 377, 172, 129, 10, kTabStop},
      {ids::kPredefinedMode, K::AutoRadioButton, "Pre-defined preamp configuration", 186, 31, 123, 10, 0},
      {ids::kArbitraryMode, K::AutoRadioButton, "Arbitrary preamp configuration", 186, 88, 115, 10, 0},
      {ids::kLowpassType, K::DropDownList, "", 280, 126, 57, 52, kDropDownStyles},
      {kNoId, K::StaticText, "Highpass", 231, 109, 30, 8, kGroup},
      {kNoId, K::StaticText, "Lowpass", 293, 109, 28, 8, kGroup},
      {kNoId, K::StaticText, "Type", 192, 127, 17, 8, kGroup},
      {ids::kHighpassType, K::DropDownList, "", 216, 126, 57, 52, kDropDownStyles},
      {ids::kHighpassPoles, K::DropDownList, "", 232, 149, 41, 52, kDropDownStyles},
      {ids::kLowpassPoles, K::DropDownList, "", 296, 149, 41, 52, kDropDownStyles},
      {kNoId, K::StaticText, "Poles", 192, 152, 17, 8, kGroup},
      {kNoId, K::StaticText, "Freq", 192, 175, 16, 8, kGroup},
      {ids::kLowpassFreq, K::EditBox, "", 280, 173, 58, 12, kEditStyles},
      {ids::kHighpassFreq, K::EditBox, "", 216, 173, 58, 12, kEditStyles},
      {kNoId, K::GroupBox, "Software FP Separator Filter (Vorin only)", 366, 10, 150, 141, 0},
      {kNoId, K::StaticText, "Type", 394, 70, 17, 8, kGroup},
      {ids::kSeparatorType, K::DropDownList, "", 418, 69, 57, 52, kDropDownStyles},
      {ids::kSeparatorPoles, K::DropDownList, "", 434, 92, 41, 52, kDropDownStyles},
      {kNoId, K::StaticText, "Poles", 394, 95, 17, 8, kGroup},
      {kNoId, K::StaticText, "Freq", 394, 118, 16, 8, kGroup},
      {ids::kSeparatorFreq, K::EditBox, "", 418, 116, 58, 12, kEditStyles},
      {kNoId, K::StaticText, "Lowpass", 432, 52, 28, 8, kGroup},
      {ids::kSeparatorEnable, K::AutoCheckBox, "Enable", 385, 36, 37, 10, kTabStop},
      {ids::kPhaseOnly, K::AutoCheckBox, "Phase only (keep amplitudes)", 377, 156, 129, 10, kTabStop},
      {ids::kStatusLine, K::StaticText, " ", 17, 209, 249, 10, kGroup},
      {ids::kFilterResponse, K::PushButton, "Filter Response...", 377, 188, 129, 17, kTabStop},
  };
  return t;
}

DialogTemplate MakeSelectChannels() {
  DialogTemplate t;
  t.resourceId = ids::kSelectChannelsDialog;
  t.caption = "Select Channels";
  t.width = 254;
  t.height = 285;
  t.fontName = "MS Shell Dlg";
  t.fontPointSize = 8;
  t.windowStyles = window_style::kSystemMenu;
  // Four buttons carry kDefaultButton, but QtDialog makes a button the default only if its id is
  // 1. Only the last caption has kMultiline, so it alone is broken into lines to fit its button.
  t.controls = {
      {ids::kOK, K::PushButton, "OK", 197, 224, 50, 24, kDefaultButton | kTabStop},
      {ids::kCancel, K::PushButton, "Cancel", 197, 253, 50, 24, kTabStop},
      {ids::kChannelList, K::ListBox, "", 7, 6, 182, 272,
       kBorder | kVScroll | kMultipleSelect | kNotify | kNoIntegralHeight | kTabStop},
      {ids::kSelectAll, K::PushButton, "Select All", 197, 6, 50, 24, kDefaultButton | kTabStop},
      {ids::kDeselectAll, K::PushButton, "Deselect All", 197, 34, 50, 24, kDefaultButton | kCentered | kTabStop},
      {ids::kInvertSelection, K::PushButton, "  Invert Selection", 197, 62, 50, 24,
       kDefaultButton | kCentered | kVCentered | kMultiline | kTabStop},
  };
  return t;
}

DialogTemplate MakeAbout() {
  DialogTemplate t;
  t.resourceId = ids::kAboutDialog;
  t.caption = "About Zentrel";
  t.width = 199;
  t.height = 135;
  t.fontName = "MS Shell Dlg";
  t.fontPointSize = 8;
  t.windowStyles = window_style::kSystemMenu;
  // The last text joins two adjacent string literals at compile time, so ZENTREL_VERSION has to be
  // defined as a quoted literal; a bare number would not compile.
  t.controls = {
      {kNoId, K::StaticText, "Kaldris Field Potential Time Alignment Utility", 30, 13, 139, 8, kNoPrefix},
      {kNoId, K::StaticText, "Puts field potentials back in time", 39, 72, 122, 8, 0},
      {ids::kOK, K::PushButton, "OK", 74, 109, 50, 16, kDefaultButton | kGroup | kTabStop},
      {kNoId, K::StaticText, "Version 2.0.0", 78, 32, 44, 8, kNoPrefix},
      {kNoId, K::StaticText, "February 1, 2012", 71, 46, 57, 8, kNoPrefix},
      {kNoId, K::StaticText, "Zentrel " ZENTREL_VERSION, 71, 84, 56, 8, 0},
  };
  return t;
}

}  // namespace

// The local static is built on the first call, and C++ guarantees that happens once even with
// several threads. The reference stays valid until the program's static objects are destroyed.
const DialogTemplate& MainWindowTemplate() {
  static const DialogTemplate t = MakeMainWindow();
  return t;
}

const DialogTemplate& SelectChannelsTemplate() {
  static const DialogTemplate t = MakeSelectChannels();
  return t;
}

const DialogTemplate& AboutTemplate() {
  static const DialogTemplate t = MakeAbout();
  return t;
}

}  // namespace zentrel::app
