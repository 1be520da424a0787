// What the tests of the Win32 window do as a user would: clicks, keys, choices in
// drop-down lists and list boxes, all as window messages through the program's
// own message handling; reading controls back; and pictures of windows.
#pragma once

#include "app/win32/WindowsApi.h"

#include <functional>
#include <string>
#include <vector>

#include "app/win32/Win32WindowSystem.h"
#include "tests/app/Fixtures.h"

namespace zentrel::app::win32::testing {

// The window tests' generated recordings.
using ::zentrel::app::testing::ShortRecording;
using ::zentrel::app::testing::WriteFixture;

// Handles every waiting message as the program's loops do.
void Pump(Win32WindowSystem& system);
// Pumps until done says yes or seconds have passed; done's last answer.
bool PumpUntil(Win32WindowSystem& system, const std::function<bool()>& done, double seconds = 30.0);

std::string TextOf(HWND window);

// A mouse click on a button (push button, radio button, check box).
void Click(HWND button);
// A key pressed on the control with the focus: posted and handled, with Ctrl held
// when asked.
void PressKey(Win32WindowSystem& system, HWND focus, WPARAM key, bool control = false);
// Opens a drop-down list, picks position (or keeps the choice, -1) and closes it.
void ChooseFromDropDown(Win32WindowSystem& system, HWND list, int position);
// A click on a list box line.
void ClickListItem(HWND list, int position);

int DropDownCount(HWND list);
std::string DropDownItem(HWND list, int position);
// A list view's cell and a header's column title.
std::string ListViewText(HWND view, int item, int subItem);
std::string ListViewHeading(HWND view, int column);
// The window's rectangle in the client coordinates of its parent or owner's client.
RECT RectInParent(HWND window);

// Where the test run writes its pictures: $ZENTREL_SCREENSHOT_DIR, else the build's folder.
std::string ScreenshotFolder();
// A picture of the window, frame and all, as drawn now, into a BMP file of that
// name (converted to PNG by scripts/windows-check.sh).
void SaveWindowPicture(HWND window, const std::string& name);

}  // namespace zentrel::app::win32::testing
