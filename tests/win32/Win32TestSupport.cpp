// Acting on the Win32 window through its messages.
#include "tests/win32/Win32TestSupport.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/win32/WideText.h"
#include "platform/Platform.h"

#ifndef ZENTREL_SCREENSHOT_DIR
// The last resort of ScreenshotFolder, after the environment variable of the same name.
#define ZENTREL_SCREENSHOT_DIR "screenshots"
#endif

namespace zentrel::app::win32::testing {

// Empties the thread's queue and returns without waiting. Messages go through the system's own
// HandleMessage, not straight to a window, so posted keys get whatever treatment it gives them.
void Pump(Win32WindowSystem& system) {
  MSG message{};
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    system.HandleMessage(message);
  }
}

// Checks the condition after each pump and before the deadline, so it is tested at least once even
// with no time allowed. Between rounds it sleeps until input arrives or 20 ms pass, which also
// catches a condition that changes without a message.
bool PumpUntil(Win32WindowSystem& system, const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    Pump(system);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

std::string TextOf(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  // The reported length may exceed the real one; cutting to the count actually copied also drops
  // the terminating null.
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
  return Narrow(text);
}

// Sent, not posted: the button's handler has finished when this returns.
void Click(HWND button) { ::SendMessageW(button, BM_CLICK, 0, 0); }

// Posts the key so that it passes through Pump like real input. Posted messages do not change the
// keyboard state, so Control is marked as held by hand and put back afterwards.
void PressKey(Win32WindowSystem& system, HWND focus, WPARAM key, bool control) {
  BYTE keys[256]{};
  ::GetKeyboardState(keys);
  const BYTE before = keys[VK_CONTROL];
  if (control) {
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
  }
  // The scan code sits in bits 16 to 23 above a repeat count of 1, and key-up also sets bits 30
  // and 31. Escape, scan code 1, gives 0x00010001 down and 0xC0010001 up.
  const UINT scan = ::MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
  ::PostMessageW(focus, WM_KEYDOWN, key, static_cast<LPARAM>(1 | (scan << 16)));
  ::PostMessageW(focus, WM_KEYUP, key, static_cast<LPARAM>(1 | (scan << 16) | (3u << 30)));
  // Must come before Control is restored, since the handlers read the key state while the messages
  // are handled.
  Pump(system);
  if (control) {
    ::GetKeyboardState(keys);
    // The state was read afresh, so only Control goes back and other changes made meanwhile stay.
    keys[VK_CONTROL] = before;
    ::SetKeyboardState(keys);
  }
}

// CB_SETCURSEL alone sends the parent no notification; opening and closing the list around it
// does. A negative position leaves the selection alone and only opens and closes the list.
void ChooseFromDropDown(Win32WindowSystem& system, HWND list, int position) {
  ::SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
  if (position >= 0) ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
  ::SendMessageW(list, CB_SHOWDROPDOWN, FALSE, 0);
  Pump(system);
}

void ClickListItem(HWND list, int position) {
  RECT item{};
  ::SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&item));
  // The middle of the item in the list's client coordinates: a rectangle from (0, 0) to (100, 16)
  // is clicked at (50, 8).
  const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessageW(list, WM_LBUTTONUP, 0, at);
}

int DropDownCount(HWND list) { return static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0)); }

std::string DropDownItem(HWND list, int position) {
  const LRESULT length = ::SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(position), 0);
  // CB_ERR is -1, the answer for a position outside the list.
  if (length < 0) return {};
  // CB_GETLBTEXT writes a terminating null too, so the buffer has one character more than the text
  // and is cut back below.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return Narrow(text);
}

std::string ListViewText(HWND view, int item, int subItem) {
  // Longer cell text is truncated to 255 characters and a null.
  std::wstring text(256, L'\0');
  LVITEMW cell{};
  cell.iSubItem = subItem;
  cell.pszText = text.data();
  cell.cchTextMax = static_cast<int>(text.size());
  const LRESULT length =
      ::SendMessageW(view, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
  text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
  return Narrow(text);
}

std::string ListViewHeading(HWND view, int column) {
  std::wstring text(256, L'\0');
  LVCOLUMNW heading{};
  heading.mask = LVCF_TEXT;
  heading.pszText = text.data();
  heading.cchTextMax = static_cast<int>(text.size());
  // Fails for a column that does not exist, so a heading past the last one reads as empty.
  if (::SendMessageW(view, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&heading)) == 0) {
    return {};
  }
  // Reads up to the first null, leaving out the unused rest of the buffer.
  return Narrow(heading.pszText);
}

// Converts the screen rectangle to the parent's client coordinates by mapping its two corners as
// points.
RECT RectInParent(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::string ScreenshotFolder() {
  // 32768 characters hold the longest value an environment variable can have.
  std::wstring folder(32768, L'\0');
  const DWORD length =
      ::GetEnvironmentVariableW(L"ZENTREL_SCREENSHOT_DIR", folder.data(), static_cast<DWORD>(folder.size()));
  // Zero means unset or empty; a length not below the buffer size means the value did not fit.
  if (length > 0 && length < folder.size()) {
    folder.resize(length);
    return Narrow(folder);
  }
  return ZENTREL_SCREENSHOT_DIR;
}

namespace {

// Low byte first, as BMP requires: 0x1234 is written as 34 12. Put32 likewise writes its low half
// first.
void Put16(std::ofstream& out, std::uint16_t value) {
  const char bytes[2] = {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
  out.write(bytes, 2);
}

void Put32(std::ofstream& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value & 0xffff));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

// Writes the window as a 32-bit BMP file taken from the screen, so anything covering the window
// would be in the picture. The fatal assertions end only this function, not the calling test.
void SaveWindowPicture(HWND window, const std::string& name) {
  // On top and drawn completely, then taken from the screen as the user sees it.
  ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
  ::GdiFlush();
  // The window system puts what was drawn on the screen while the thread looks
  // at its queue.
  for (int i = 0; i < 15; ++i) {
    // PM_NOREMOVE leaves posted messages for a later Pump. The 15 rounds take at least about 300
    // ms.
    MSG message{};
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    ::Sleep(20);
  }
  RECT rect{};
  ::GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom row first, as a BMP file keeps it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  // Kept so that the bitmap can be selected out again before it is deleted.
  HGDIOBJ previous = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  ::GdiFlush();
  const std::filesystem::path folder = platform::PathFromUtf8(ScreenshotFolder());
  std::error_code error;
  // A failure here does not throw; it surfaces in the stream check after writing.
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path path = folder / platform::PathFromUtf8(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Four bytes a pixel leave no row padding. A 100 by 50 window has 20000 bytes of pixels and a
  // file of 14 + 40 + 20000 = 20054.
  const std::uint32_t pixelBytes = 4u * static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height);
  out.write("BM", 2);
  Put32(out, 14 + 40 + pixelBytes);
  Put32(out, 0);
  Put32(out, 14 + 40);
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), 40);
  // The picture is opaque: the alpha bytes a window leaves are set.
  auto* pixels = static_cast<std::uint8_t*>(bits);
  // Pixels are stored blue, green, red, alpha, so alpha is at bytes 3, 7, 11 and so on.
  for (std::uint32_t i = 3; i < pixelBytes; i += 4) pixels[i] = 255;
  out.write(static_cast<const char*>(bits), static_cast<std::streamsize>(pixelBytes));
  // Not fatal, so the handles below are still released when writing fails.
  EXPECT_TRUE(out.good()) << "can't write " << platform::Utf8FromPath(path);
  ::SelectObject(memory, previous);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
}

}  // namespace zentrel::app::win32::testing
