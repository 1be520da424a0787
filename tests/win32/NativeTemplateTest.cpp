// The templates as the dialog manager's DLGTEMPLATEEX: window styles, and each
// control's class and styles.
#include <gtest/gtest.h>

#include "app/win32/WindowsApi.h"

#include "app/ControlIds.h"
#include "app/WindowTemplates.h"
#include "app/win32/NativeTemplate.h"
#include "app/win32/Win32Dialog.h"

namespace zentrel::app::win32 {
namespace {

// Turns the shared dialog templates into native window styles, control classes and accelerators
// and compares them with the Windows constants. The tests call the conversion functions directly
// and open no dialog, so a wrong bit is reported by its value and not by how a window looks.
TEST(NativeTemplate, TheWindowsStylesFollowTheTemplates) {
  const DWORD main = NativeDialogStyle(MainWindowTemplate());
  // WS_POPUP is an unsigned constant and the others are signed, so the casts give the list one
  // element type. Testing bit by bit lets a failure print the missing bit in hex.
  for (DWORD bit : {DWORD(WS_POPUP), DWORD(WS_CAPTION), DWORD(WS_SYSMENU), DWORD(WS_MINIMIZEBOX),
                    DWORD(DS_MODALFRAME), DWORD(DS_SETFONT), DWORD(DS_FIXEDSYS)}) {
    EXPECT_EQ(main & bit, bit) << std::hex << bit;
  }
  // Shown by the modal loop once its start-up has run, never resizable.
  EXPECT_EQ(main & WS_VISIBLE, 0u);
  EXPECT_EQ(main & WS_THICKFRAME, 0u);
  EXPECT_EQ(NativeDialogExStyle(MainWindowTemplate()), DWORD(WS_EX_APPWINDOW));
  EXPECT_EQ(NativeDialogStyle(AboutTemplate()) & WS_MINIMIZEBOX, 0u);
  EXPECT_EQ(NativeDialogExStyle(SelectChannelsTemplate()), 0u);
}

TEST(NativeTemplate, EachKindOfControlIsTheSystemsOwn) {
  struct Case {
    const DialogTemplate& dialog;
    int id;
    // The predefined class atom a dialog template uses in place of a class name: 0x80 button, 0x81
    // edit, 0x82 static, 0x83 list box, 0x85 combo box.
    WORD atom;
    DWORD style;  // the bits that must be set
    DWORD exStyle;
  };
  const Case cases[] = {
      {MainWindowTemplate(), ids::kLoadFile, 0x80, BS_PUSHBUTTON | WS_TABSTOP, 0},
      {MainWindowTemplate(), ids::kHeadstageDC, 0x80, BS_AUTORADIOBUTTON | WS_GROUP, 0},
      {MainWindowTemplate(), ids::kBreakoutBoard, 0x80, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
      {MainWindowTemplate(), ids::kFileLabel, 0x82, SS_CENTER | SS_NOPREFIX | SS_PATHELLIPSIS | WS_GROUP, 0},
      {MainWindowTemplate(), ids::kStatusLine, 0x82, SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0},
      {MainWindowTemplate(), ids::kPresetList, 0x85, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0},
      {MainWindowTemplate(), ids::kLowpassFreq, 0x81, ES_RIGHT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
      {SelectChannelsTemplate(), ids::kChannelList, 0x83,
       LBS_MULTIPLESEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
      {SelectChannelsTemplate(), ids::kOK, 0x80, BS_DEFPUSHBUTTON, 0},
      {SelectChannelsTemplate(), ids::kInvertSelection, 0x80, BS_CENTER | BS_VCENTER | BS_MULTILINE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const NativeControl native = NativeControlOf(*c.dialog.Find(c.id));
    EXPECT_EQ(native.classAtom, c.atom);
    // Only the listed bits are compared, so a control may carry more. BS_PUSHBUTTON and SS_LEFT
    // are 0 and add nothing to the mask: the kLoadFile row comes down to WS_TABSTOP.
    EXPECT_EQ(native.style & c.style, c.style);
    EXPECT_EQ(native.style & (WS_CHILD | WS_VISIBLE), DWORD(WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(native.exStyle & c.exStyle, c.exStyle);
  }
  // Only OK is a default button, even where the template marks others.
  EXPECT_EQ(NativeControlOf(*SelectChannelsTemplate().Find(ids::kSelectAll)).style & 0xf, DWORD(BS_PUSHBUTTON));
  // A group box is no tab stop.
  for (const ControlTemplate& control : MainWindowTemplate().controls) {
    if (control.kind == ControlKind::GroupBox) {
      // BS_GROUPBOX is 7 and WS_TABSTOP is 0x10000, so the masked value equals 7 only when the tab
      // stop bit is clear.
      EXPECT_EQ(NativeControlOf(control).style & (BS_GROUPBOX | WS_TABSTOP), DWORD(BS_GROUPBOX));
    }
  }
}

TEST(NativeTemplate, ShortcutsBecomeAccelerators) {
  ACCEL accel{};
  ASSERT_TRUE(AcceleratorFor("Ctrl+S", 0x110, accel));
  EXPECT_EQ(accel.fVirt, FVIRTKEY | FCONTROL);
  // With FVIRTKEY the key is a virtual-key code, which for a letter is its upper-case ASCII code.
  EXPECT_EQ(accel.key, 'S');
  EXPECT_EQ(accel.cmd, 0x110);
  // The same ACCEL is filled again, so a Control flag left from the first call would fail the
  // exact comparison.
  ASSERT_TRUE(AcceleratorFor("Shift+F10", 7, accel));
  EXPECT_EQ(accel.fVirt, FVIRTKEY | FSHIFT);
  EXPECT_EQ(accel.key, VK_F10);
  EXPECT_FALSE(AcceleratorFor("Hyper+S", 1, accel));
  EXPECT_FALSE(AcceleratorFor("Ctrl+", 1, accel));
  EXPECT_FALSE(AcceleratorFor("", 1, accel));
}

}  // namespace
}  // namespace zentrel::app::win32
