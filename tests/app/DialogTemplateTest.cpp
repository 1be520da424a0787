// The window templates and the dialog-unit arithmetic the windows are built with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "app/DialogTemplate.h"
#include "app/WindowTemplates.h"

namespace zentrel::app {
namespace {

// Checks the window templates against expected values written out by hand, and the arithmetic that
// turns dialog units into pixels. The templates are read by position, so the order of the controls
// counts as much as their contents. Style bits are tested one mask at a time, and RadioGroupOf is
// asked about the same main window template. The last tests need no template: they feed plain
// numbers to the unit conversion, some of them taken from the main window's own size and controls.
struct ExpectedControl {
  int id;
  ControlKind kind;
  const char* caption;
  int x, y, w, h;
};

using K = ControlKind;

// The size check is fatal and leaves this helper at once, because the loop indexes both lists with
// the same i. The checks inside the loop are not fatal, so one run reports every field that
// differs. Two swapped controls fail at both of their positions.
void ExpectControls(const DialogTemplate& dialog, const std::vector<ExpectedControl>& expected) {
  ASSERT_EQ(dialog.controls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The trace counts from one, so i = 0 is reported as "control #1". Many controls share kNoId
    // and some captions occur twice, so the position is what identifies a failing entry.
    SCOPED_TRACE("control #" + std::to_string(i + 1));
    const ControlTemplate& c = dialog.controls[i];
    EXPECT_EQ(c.id, expected[i].id);
    EXPECT_EQ(c.kind, expected[i].kind);
    EXPECT_EQ(c.caption, expected[i].caption);
    EXPECT_EQ(c.x, expected[i].x);
    EXPECT_EQ(c.y, expected[i].y);
    EXPECT_EQ(c.width, expected[i].w);
    EXPECT_EQ(c.height, expected[i].h);
  }
}

// The expected order follows neither the ids nor the screen: 1009 comes before 1005, and the group
// box "File" comes after the buttons drawn inside it.
TEST(WindowTemplates, MainWindowHasItsControlsInTemplateOrder) {
  const DialogTemplate& t = MainWindowTemplate();
  EXPECT_EQ(t.resourceId, 131);
  EXPECT_EQ(t.caption, "Kaldris FP Time Alignment Utility");
  EXPECT_EQ(t.width, 530);
  EXPECT_EQ(t.height, 244);
  EXPECT_EQ(t.fontPointSize, 8);
  // A mask test asks only that this bit is present; other window styles may be added without
  // failing here.
  EXPECT_NE(t.windowStyles & window_style::kMinimizeBox, 0u);
  EXPECT_NE(t.windowStyles & window_style::kAppWindow, 0u);
  // Each row holds id, kind, caption, then x, y, width and height in dialog units, not pixels.
  ExpectControls(t, {
                        {kNoId, K::GroupBox, "Preamp Filters", 172, 10, 181, 195},
                        {1003, K::PushButton, "Load File...", 39, 42, 98, 17},
                        {1009, K::PushButton, "Convert and Save File...", 39, 86, 98, 17},
                        {kNoId, K::GroupBox, "File", 12, 10, 148, 105},
                        {1005, K::AutoRadioButton, "none (DC coupled)", 30, 146, 75, 10},
                        {kNoId, K::GroupBox, "Headstage Filters", 12, 125, 148, 80},
                        {1006, K::AutoRadioButton, "0.3 Hz (standard AC coupled)", 30, 163, 111, 10},
                        {1010, K::AutoRadioButton, "0.8 Hz (VLSI AC coupled)", 30, 180, 96, 10},
                        {1012, K::PushButton, "Select Channels...", 39, 64, 98, 17},
                        {1004, K::StaticText, "(no file loaded)", 21, 24, 131, 9},
                        {1020, K::DropDownList, "", 186, 53, 151, 217},
                        {1021, K::AutoCheckBox, "AC-coupled Kestal (breakout board)", 377, 172, 129, 10},
                        {1022, K::AutoRadioButton, "Pre-defined preamp configuration", 186, 31, 123, 10},
                        {1023, K::AutoRadioButton, "Arbitrary preamp configuration", 186, 88, 115, 10},
                        {1015, K::DropDownList, "", 280, 126, 57, 52},
                        {kNoId, K::StaticText, "Highpass", 231, 109, 30, 8},
                        {kNoId, K::StaticText, "Lowpass", 293, 109, 28, 8},
                        {kNoId, K::StaticText, "Type", 192, 127, 17, 8},
                        {1016, K::DropDownList, "", 216, 126, 57, 52},
                        {1017, K::DropDownList, "", 232, 149, 41, 52},
                        {1018, K::DropDownList, "", 296, 149, 41, 52},
                        {kNoId, K::StaticText, "Poles", 192, 152, 17, 8},
                        {kNoId, K::StaticText, "Freq", 192, 175, 16, 8},
                        {1025, K::EditBox, "", 280, 173, 58, 12},
                        {1026, K::EditBox, "", 216, 173, 58, 12},
                        {kNoId, K::GroupBox, "Software FP Separator Filter (Vorin only)", 366, 10, 150, 141},
                        {kNoId, K::StaticText, "Type", 394, 70, 17, 8},
                        {1019, K::DropDownList, "", 418, 69, 57, 52},
                        {1024, K::DropDownList, "", 434, 92, 41, 52},
                        {kNoId, K::StaticText, "Poles", 394, 95, 17, 8},
                        {kNoId, K::StaticText, "Freq", 394, 118, 16, 8},
                        {1027, K::EditBox, "", 418, 116, 58, 12},
                        {kNoId, K::StaticText, "Lowpass", 432, 52, 28, 8},
                        {1028, K::AutoCheckBox, "Enable", 385, 36, 37, 10},
                        {1031, K::AutoCheckBox, "Phase only (keep amplitudes)", 377, 156, 129, 10},
                        {1029, K::StaticText, " ", 17, 209, 249, 10},
                        {1030, K::PushButton, "Filter Response...", 377, 188, 129, 17},
                    });
}

TEST(WindowTemplates, MainWindowStylesFollowTheTemplate) {
  const DialogTemplate& t = MainWindowTemplate();
  // Tab stops: the four buttons, the seven lists, the three check boxes and the
  // three edit boxes; no radio, static text or group box.
  std::vector<int> tabStops;
  // Ids are gathered in template order from all controls, so a tab stop on an unnamed control
  // would also show up, as an extra kNoId.
  for (const ControlTemplate& c : t.controls) {
    if ((c.styles & style::kTabStop) != 0) {
      tabStops.push_back(c.id);
    }
  }
  // Comparing whole vectors catches a missing id, an extra one and a changed order. 1015 stands
  // before 1016 although it lies further right (x 280 against 216).
  EXPECT_EQ(tabStops, (std::vector<int>{1003, 1009, 1012, 1020, 1021, 1015, 1016, 1017, 1018, 1025, 1026, 1019,
                                        1024, 1027, 1028, 1031, 1030}));
  for (int id : {1025, 1026, 1027}) {
    const std::uint32_t s = t.Find(id)->styles;
    EXPECT_NE(s & style::kRightAligned, 0u) << id;
    EXPECT_NE(s & style::kBorder, 0u) << id;
    EXPECT_NE(s & style::kAutoHScroll, 0u) << id;
  }
  EXPECT_NE(t.Find(1004)->styles & style::kCentered, 0u);
  // Here the bit must be absent, unlike the text above: 1029 is the one that must not be centred.
  EXPECT_EQ(t.Find(1029)->styles & style::kCentered, 0u);
  for (const ControlTemplate& c : t.controls) {
    if (c.kind == K::StaticText) {
      EXPECT_NE(c.styles & style::kGroup, 0u) << "every static text starts a group: " << c.caption;
    }
  }
}

// A group comes from the template order and not from a range of ids: 1005, 1006 and 1010 belong
// together although 1009 is a push button. The unnamed group box between 1005 and 1006 must
// neither end the group nor appear in it.
TEST(WindowTemplates, RadioGroupsEndAtTheNextGroupStart) {
  const DialogTemplate& t = MainWindowTemplate();
  const std::vector<int> headstage{1005, 1006, 1010};
  const std::vector<int> mode{1022, 1023};
  // Each member is asked in turn, since the answer must be the whole group in template order
  // whichever member is given.
  for (int id : headstage) {
    EXPECT_EQ(RadioGroupOf(t, id), headstage) << id;
  }
  for (int id : mode) {
    EXPECT_EQ(RadioGroupOf(t, id), mode) << id;
  }
  // A push button belongs to no radio group, so the answer is empty and not a group of one.
  EXPECT_TRUE(RadioGroupOf(t, 1003).empty());
}

// Ids are unique only within one template: 1018 is a list box here and a drop-down list in the
// main window.
TEST(WindowTemplates, SelectChannelsDialogHasItsControlsInTemplateOrder) {
  const DialogTemplate& t = SelectChannelsTemplate();
  EXPECT_EQ(t.resourceId, 130);
  EXPECT_EQ(t.caption, "Select Channels");
  EXPECT_EQ(t.width, 254);
  EXPECT_EQ(t.height, 285);
  ExpectControls(t, {
                        {1, K::PushButton, "OK", 197, 224, 50, 24},
                        {2, K::PushButton, "Cancel", 197, 253, 50, 24},
                        {1018, K::ListBox, "", 7, 6, 182, 272},
                        {5, K::PushButton, "Select All", 197, 6, 50, 24},
                        {6, K::PushButton, "Deselect All", 197, 34, 50, 24},
                        {7, K::PushButton, "  Invert Selection", 197, 62, 50, 24},
                    });
  const std::uint32_t list = t.Find(1018)->styles;
  EXPECT_NE(list & style::kMultipleSelect, 0u);
  EXPECT_NE(list & style::kVScroll, 0u);
  EXPECT_NE(t.Find(7)->styles & style::kMultiline, 0u);
  // No list of ids is needed here, because in this window every control must be a tab stop.
  for (const ControlTemplate& c : t.controls) {
    EXPECT_NE(c.styles & style::kTabStop, 0u) << c.id;
  }
}

TEST(WindowTemplates, AboutBoxHasItsControlsInTemplateOrder) {
  const DialogTemplate& t = AboutTemplate();
  EXPECT_EQ(t.resourceId, 100);
  EXPECT_EQ(t.caption, "About Zentrel");
  EXPECT_EQ(t.width, 199);
  EXPECT_EQ(t.height, 135);
  // Fatal, because the fixed indexes 0 to 5 below would otherwise run past the end.
  ASSERT_EQ(t.controls.size(), 6u);
  EXPECT_EQ(t.controls[0].caption, "Kaldris Field Potential Time Alignment Utility");
  EXPECT_EQ(t.controls[2].id, 1);
  EXPECT_EQ(t.controls[2].caption, "OK");
  EXPECT_NE(t.controls[2].styles & style::kDefaultButton, 0u);
  EXPECT_EQ(t.controls[3].caption, "Version 2.0.0");
  EXPECT_EQ(t.controls[4].caption, "February 1, 2012");
  // The line left to us names this program and its version.
  EXPECT_EQ(t.controls[5].caption, std::string("Zentrel ") + ZENTREL_TEST_VERSION);
  const int expected[6][4] = {{30, 13, 139, 8}, {39, 72, 122, 8}, {74, 109, 50, 16},
                              {78, 32, 44, 8},  {71, 46, 57, 8},  {71, 84, 56, 8}};
  // Only rectangles and captions are compared in this loop. The check for an empty caption matters
  // for index 1, whose text is not compared above.
  for (std::size_t i = 0; i < 6; ++i) {
    const ControlTemplate& c = t.controls[i];
    EXPECT_EQ((std::vector<int>{c.x, c.y, c.width, c.height}),
              (std::vector<int>{expected[i][0], expected[i][1], expected[i][2], expected[i][3]}))
        << "control #" << i + 1;
    EXPECT_FALSE(c.caption.empty()) << "control #" << i + 1;
  }
}

TEST(WindowTemplates, ProgressBarSitsBelowTheStatusLineInPixels) {
  EXPECT_EQ(kProgressBarRect, (PixelRect{25, 360, 740, 25}));
}

TEST(DialogUnits, AverageCharWidthIsTheAlphabetOverFiftyTwoRounded) {
  // (width / 26 + 1) / 2: 312 pixels for 52 letters is 6 exactly; 338 is 6.5 and
  // rounds up to 7; 337 is 6.48 and rounds down.
  const int cases[][2] = {{312, 6}, {338, 7}, {337, 6}, {364, 7}, {260, 5}};
  // 364 / 26 is 14, and (14 + 1) / 2 drops the half and gives 7, so adding one does not push an
  // exact width up.
  for (const auto& c : cases) {
    EXPECT_EQ(AverageCharWidthFromAlphabet(c[0]), c[1]) << c[0];
  }
}

TEST(DialogUnits, UnitsScaleByQuarterWidthAndEighthHeightRounded) {
  const DialogBaseUnits units{6, 13};
  // 530 x 6 / 4 = 795; 244 x 13 / 8 = 396.5, which rounds to 397.
  EXPECT_EQ(units.ToPixelsX(530), 795);
  EXPECT_EQ(units.ToPixelsY(244), 397);
  // Each of the four values is rounded on its own: 58.5 to 59, 68.25 to 68, 147 exactly, and
  // 27.625 to 28.
  EXPECT_EQ(units.ToPixels(39, 42, 98, 17), (PixelRect{59, 68, 147, 28}));
  const DialogBaseUnits larger{7, 16};
  // A height of 16 makes every vertical unit exactly 2 pixels, so only the horizontal values
  // round: 29.75 to 30 and 435.75 to 436.
  EXPECT_EQ(larger.ToPixels(17, 209, 249, 10), (PixelRect{30, 418, 436, 20}));
  EXPECT_EQ(larger.ToPixelsX(1), 2);  // 1.75
  EXPECT_EQ(larger.ToPixelsY(1), 2);  // 2
}

}  // namespace
}  // namespace zentrel::app
