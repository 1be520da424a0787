// The dialog procedure of the template windows and their controls' operations.
#include "app/win32/Win32Dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>

#include "app/win32/NativeTemplate.h"
#include "app/win32/PrivateMessages.h"
#include "app/win32/WideText.h"
#include "app/win32/Win32WindowSystem.h"

namespace zentrel::app::win32 {

namespace {

constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The result of a dialog procedure's message, where it has one.
INT_PTR Answer(HWND hwnd, LRESULT result) {
  ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
  return TRUE;
}

std::string WindowText(HWND window) {
  if (window == nullptr) return {};
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return Narrow(text);
}

// A rectangle that keeps inside area, moved as little as possible.
RECT KeptInside(RECT rect, const RECT& area) {
  const LONG width = rect.right - rect.left;
  const LONG height = rect.bottom - rect.top;
  const LONG left = std::max(area.left, std::min(rect.left, area.right - width));
  const LONG top = std::max(area.top, std::min(rect.top, area.bottom - height));
  return RECT{left, top, left + width, top + height};
}

}  // namespace

bool AcceleratorFor(const std::string& shortcut, int command, ACCEL& accel) {
  accel = ACCEL{};
  accel.fVirt = FVIRTKEY;
  accel.cmd = static_cast<WORD>(command);
  std::string rest = shortcut;
  for (;;) {
    const std::size_t plus = rest.find('+');
    if (plus == std::string::npos || plus + 1 == rest.size()) break;
    const std::string modifier = rest.substr(0, plus);
    if (modifier == "Ctrl") {
      accel.fVirt |= FCONTROL;
    } else if (modifier == "Shift") {
      accel.fVirt |= FSHIFT;
    } else if (modifier == "Alt") {
      accel.fVirt |= FALT;
    } else {
      return false;
    }
    rest = rest.substr(plus + 1);
  }
  if (rest.size() == 1 && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= '0' && rest[0] <= '9'))) {
    accel.key = static_cast<WORD>(rest[0]);
    return true;
  }
  if (rest.size() >= 2 && rest[0] == 'F') {
    const int number = std::atoi(rest.c_str() + 1);
    if (number >= 1 && number <= 24 && rest == "F" + std::to_string(number)) {
      accel.key = static_cast<WORD>(VK_F1 + number - 1);
      return true;
    }
  }
  return false;
}

Win32Dialog::Win32Dialog(const DialogTemplate& dialog, DialogHandler& handler, Win32WindowSystem& system)
    : template_(dialog), handler_(handler), system_(system) {}

Win32Dialog::~Win32Dialog() {
  Destroy();
  if (accelerators_ != nullptr) ::DestroyAcceleratorTable(accelerators_);
  if (bigIcon_ != nullptr) ::DestroyIcon(bigIcon_);
  if (smallIcon_ != nullptr) ::DestroyIcon(smallIcon_);
}

bool Win32Dialog::Create(HWND owner) {
  const std::vector<WORD> bytes = BuildNativeTemplate(template_);
  const auto* dialog = reinterpret_cast<const DLGTEMPLATE*>(bytes.data());
  return ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), dialog, owner, &Win32Dialog::Procedure,
                                      reinterpret_cast<LPARAM>(this)) != nullptr;
}

void Win32Dialog::Show() {
  // Centred on the owner, or on the screen the cursor is on, and kept on it.
  RECT rect{};
  ::GetWindowRect(hwnd_, &rect);
  HWND owner = ::GetWindow(hwnd_, GW_OWNER);
  RECT around{};
  HMONITOR monitor = nullptr;
  if (owner != nullptr && ::IsWindowVisible(owner)) {
    ::GetWindowRect(owner, &around);
    monitor = ::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST);
  } else {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    monitor = ::MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY);
  }
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(monitor, &info);
  if (owner == nullptr || !::IsWindowVisible(owner)) around = info.rcWork;
  const LONG width = rect.right - rect.left;
  const LONG height = rect.bottom - rect.top;
  RECT placed{(around.left + around.right - width) / 2, (around.top + around.bottom - height) / 2, 0, 0};
  placed.right = placed.left + width;
  placed.bottom = placed.top + height;
  placed = KeptInside(placed, info.rcWork);
  ::SetWindowPos(hwnd_, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(hwnd_, SW_SHOW);
  ::UpdateWindow(hwnd_);
  if (focusId_ != kNoId) {
    SetFocus(focusId_);
  }
}

void Win32Dialog::Destroy() {
  if (disabledOwner_ != nullptr) {
    ::EnableWindow(disabledOwner_, TRUE);
    disabledOwner_ = nullptr;
  }
  if (hwnd_ != nullptr) {
    HWND hwnd = hwnd_;
    ::DestroyWindow(hwnd);
    hwnd_ = nullptr;
  }
}

void Win32Dialog::DisableOwnerWhileRunning(HWND owner) {
  if (owner != nullptr && ::IsWindowEnabled(owner)) {
    ::EnableWindow(owner, FALSE);
    disabledOwner_ = owner;
  }
}

INT_PTR CALLBACK Win32Dialog::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<Win32Dialog*>(lParam);
    ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    self->hwnd_ = hwnd;
    return self->OnMessage(message, wParam, lParam);
  }
  auto* self = reinterpret_cast<Win32Dialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  if (self == nullptr || self->hwnd_ != hwnd) {
    return FALSE;
  }
  return self->OnMessage(message, wParam, lParam);
}

INT_PTR Win32Dialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      FitFixedTexts();
      handler_.OnInitDialog(*this);
      // The focus the logic chose is kept; without one, the system's choice.
      return focusId_ == kNoId ? TRUE : FALSE;
    case kShownMessage:
      if (!ended_) handler_.OnShown();
      if (!ended_) system_.DialogShown(*this);
      return TRUE;
    case WM_COMMAND:
      OnCommand(wParam, lParam);
      return TRUE;
    case kCloseUpMessage: {
      const int id = static_cast<int>(wParam);
      if (dropDowns_.OnPostedCloseUp(id)) handler_.OnControlEvent(id, ControlEvent::DropDownClosed);
      return TRUE;
    }
    case WM_SYSCOMMAND: {
      const int command = static_cast<int>(wParam & 0xfff0);
      if (!IsOwnCommand(command)) return FALSE;
      handler_.OnSystemCommand(static_cast<int>(wParam));
      return Answer(hwnd_, 0);
    }
    case WM_CLOSE:
      if (!ended_) handler_.OnCancel();
      return TRUE;
    case WM_HELP:
      OnHelpKey();
      return TRUE;
    case WM_CONTEXTMENU:
      if (systemMenu_.empty() && menuCommands_.empty()) return FALSE;
      ShowContextMenu(lParam);
      return TRUE;
    case WM_SETCURSOR:
      if (!system_.BusyCursorShown()) return FALSE;
      ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
      return Answer(hwnd_, TRUE);
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(bigIcon_);
    case kProcessingCompletedMessage:
      // A program that sent the notice goes on at once; the box waits here.
      ::ReplyMessage(0);
      handler_.OnProcessingCompleted();
      return Answer(hwnd_, 0);
    case WM_DPICHANGED:
      // Windows scales the template's controls itself; the rest follows after.
      ::PostMessageW(hwnd_, kDpiChangedMessage, 0, 0);
      return FALSE;
    case kDpiChangedMessage:
      PlaceProgressBar();
      if (iconId_ != 0) LoadIcons();
      return TRUE;
    default:
      return FALSE;
  }
}

void Win32Dialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  auto* from = reinterpret_cast<HWND>(lParam);
  if (from == nullptr) {
    if (code == 1) {
      handler_.OnSystemCommand(id);  // a shortcut of the menu's commands
    } else if (id == IDOK) {
      handler_.OnOK();  // Enter where no push button has the focus
    } else if (id == IDCANCEL) {
      handler_.OnCancel();  // Escape
    }
    return;
  }
  const ControlTemplate* control = template_.Find(id);
  if (control == nullptr) return;
  switch (control->kind) {
    case ControlKind::PushButton:
      if (code != BN_CLICKED) return;
      if (id == IDOK) {
        handler_.OnOK();
      } else if (id == IDCANCEL) {
        handler_.OnCancel();
      } else {
        handler_.OnControlEvent(id, ControlEvent::Clicked);
      }
      return;
    case ControlKind::AutoRadioButton:
    case ControlKind::AutoCheckBox:
      if (code == BN_CLICKED) handler_.OnControlEvent(id, ControlEvent::Clicked);
      return;
    case ControlKind::DropDownList:
      if (code == CBN_SELCHANGE && dropDowns_.OnSelectionChanged(from, id)) {
        handler_.OnControlEvent(id, ControlEvent::DropDownClosed);
      } else if (code == CBN_CLOSEUP) {
        dropDowns_.OnClosedUp(hwnd_, id);
      }
      return;
    case ControlKind::EditBox:
      if (code == EN_CHANGE) handler_.OnControlEvent(id, ControlEvent::TextChanged);
      return;
    default:
      return;
  }
}

bool Win32Dialog::IsOwnCommand(int command) const {
  for (const auto& [id, text] : systemMenu_) {
    if ((id & 0xfff0) == command) return true;
  }
  for (const MenuCommand& item : menuCommands_) {
    if ((item.command & 0xfff0) == command) return true;
  }
  return false;
}

bool Win32Dialog::OnHelpKey() {
  if (systemMenu_.empty()) return false;
  handler_.OnSystemCommand(systemMenu_.front().first);
  return true;
}

void Win32Dialog::ShowContextMenu(LPARAM where) {
  POINT at{static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
  if (where == -1) {  // Shift+F10 or the menu key: at the window's top left
    at = POINT{0, 0};
    ::ClientToScreen(hwnd_, &at);
  }
  // The system menu itself, so that right-clicking the window offers what its
  // caption's menu offers.
  const UINT chosen = static_cast<UINT>(::TrackPopupMenu(::GetSystemMenu(hwnd_, FALSE),
                                                         TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr));
  if (chosen != 0) {
    ::SendMessageW(hwnd_, WM_SYSCOMMAND, chosen, 0);
  }
}

HWND Win32Dialog::Control(int id) const { return hwnd_ == nullptr ? nullptr : ::GetDlgItem(hwnd_, id); }

HWND Win32Dialog::ControlOfKind(int id, ControlKind kind) const {
  const ControlTemplate* control = template_.Find(id);
  return control != nullptr && control->kind == kind ? Control(id) : nullptr;
}

DialogBaseUnits Win32Dialog::BaseUnits() const {
  DialogBaseUnits units;
  HDC dc = ::GetDC(hwnd_);
  auto* font = reinterpret_cast<HFONT>(::SendMessageW(hwnd_, WM_GETFONT, 0, 0));
  HGDIOBJ previous = ::SelectObject(dc, font);
  const std::wstring alphabet = Widen(kAlphabet);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, alphabet.c_str(), static_cast<int>(alphabet.size()), &size);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, previous);
  ::ReleaseDC(hwnd_, dc);
  units.averageCharWidth = AverageCharWidthFromAlphabet(size.cx);
  units.charHeight = metrics.tmHeight;
  return units;
}

UINT Win32Dialog::Dpi() const {
  const UINT dpi = hwnd_ != nullptr ? ::GetDpiForWindow(hwnd_) : 0;
  return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

void Win32Dialog::SetText(int id, const std::string& text) {
  // An edit box reports the change itself (EN_CHANGE), also when the text is the same.
  ::SetWindowTextW(Control(id), Widen(text).c_str());
}

std::string Win32Dialog::Text(int id) const { return WindowText(Control(id)); }

void Win32Dialog::Enable(int id, bool enabled) {
  if (HWND control = Control(id)) ::EnableWindow(control, enabled ? TRUE : FALSE);
}

bool Win32Dialog::IsEnabled(int id) const {
  HWND control = Control(id);
  return control != nullptr && ::IsWindowEnabled(control) != 0;
}

void Win32Dialog::SetFocus(int id) {
  focusId_ = id;
  HWND control = Control(id);
  if (control != nullptr && ::IsWindowVisible(hwnd_)) {
    // Through the dialog manager, which also moves the default button's look.
    ::SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  }
}

void Win32Dialog::CheckRadio(int firstId, int lastId, int checkId) {
  for (const ControlTemplate& control : template_.controls) {
    if (control.kind == ControlKind::AutoRadioButton && control.id >= firstId && control.id <= lastId) {
      ::CheckDlgButton(hwnd_, control.id, control.id == checkId ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}

void Win32Dialog::SetCheck(int id, bool checked) {
  ::CheckDlgButton(hwnd_, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool Win32Dialog::IsChecked(int id) const { return ::IsDlgButtonChecked(hwnd_, id) == BST_CHECKED; }

void Win32Dialog::ClearDropDown(int id) { ::SendMessageW(ControlOfKind(id, ControlKind::DropDownList), CB_RESETCONTENT, 0, 0); }

void Win32Dialog::AppendDropDown(int id, const std::string& text) {
  HWND list = ControlOfKind(id, ControlKind::DropDownList);
  if (list == nullptr) return;
  const std::wstring wide = Widen(text);
  ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  FitDropDown(id);
}

// Fixed one-line texts that this font draws wider than the template allowed grow
// sideways (FittedTextRect).
void Win32Dialog::FitFixedTexts() {
  HDC dc = ::GetDC(hwnd_);
  HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  HWND child = ::GetWindow(hwnd_, GW_CHILD);
  for (const ControlTemplate& control : template_.controls) {
    HWND window = child;
    if (child != nullptr) child = ::GetWindow(child, GW_HWNDNEXT);
    if (window == nullptr || control.kind != ControlKind::StaticText || control.id != kNoId) continue;
    const std::wstring text = Widen(control.caption);
    RECT measured{0, 0, 0, 0};
    const UINT prefix = (control.styles & style::kNoPrefix) != 0 ? DT_NOPREFIX : 0;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_CALCRECT | DT_SINGLELINE | prefix);
    RECT place{};
    ::GetWindowRect(window, &place);
    ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&place), 2);
    const PixelRect rect{place.left, place.top, place.right - place.left, place.bottom - place.top};
    const PixelRect fitted = FittedTextRect(rect, measured.right, metrics.tmHeight, control.styles);
    if (!(fitted == rect)) {
      ::SetWindowPos(window, nullptr, fitted.x, fitted.y, fitted.width, fitted.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  ::SelectObject(dc, previous);
  ::ReleaseDC(hwnd_, dc);
}

// A list whose longest item this font draws wider than the template allowed
// grows to the right as far as the group box around it (or the window) leaves
// room, and its opened list is as wide as the longest item.
void Win32Dialog::FitDropDown(int id) {
  HWND list = Control(id);
  const ControlTemplate* control = template_.Find(id);
  if (list == nullptr || control == nullptr) return;
  HDC dc = ::GetDC(list);
  HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0)));
  int widest = 0;
  const auto count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const LRESULT length = ::SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring item(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, item.c_str(), static_cast<int>(std::max<LRESULT>(length, 0)), &size);
    widest = std::max<int>(widest, size.cx);
  }
  ::SelectObject(dc, previous);
  ::ReleaseDC(list, dc);
  const UINT dpi = Dpi();
  const int needed = widest + ::GetSystemMetricsForDpi(SM_CXVSCROLL, dpi) +
                     2 * ::GetSystemMetricsForDpi(SM_CXEDGE, dpi) + ::MulDiv(8, static_cast<int>(dpi), 96);
  ::SendMessageW(list, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(needed), 0);
  RECT rect{};
  ::GetWindowRect(list, &rect);
  ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&rect), 2);
  if (needed <= rect.right - rect.left) return;
  // The room: up to 4 dialog units inside the group box that holds the list.
  int rightEdge = template_.width - 4;
  for (const ControlTemplate& box : template_.controls) {
    if (box.kind == ControlKind::GroupBox && box.x <= control->x && box.x + box.width >= control->x + control->width &&
        box.y <= control->y && box.y + box.height >= control->y) {
      rightEdge = std::min(rightEdge, box.x + box.width - 4);
    }
  }
  // The height given to a drop-down list is that of the opened list, as in the template.
  RECT limit{0, 0, rightEdge, control->height};
  ::MapDialogRect(hwnd_, &limit);
  const int width = std::min<int>(needed, limit.right - rect.left);
  if (width > rect.right - rect.left) {
    ::SetWindowPos(list, nullptr, 0, 0, width, limit.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Win32Dialog::SelectDropDown(int id, int position) {
  HWND list = ControlOfKind(id, ControlKind::DropDownList);
  if (list == nullptr) return;
  const auto count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
  ::SendMessageW(list, CB_SETCURSEL, position >= 0 && position < count ? static_cast<WPARAM>(position) : WPARAM(-1), 0);
}

int Win32Dialog::DropDownSelection(int id) const {
  HWND list = ControlOfKind(id, ControlKind::DropDownList);
  if (list == nullptr) return -1;
  const LRESULT position = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  return position == CB_ERR ? -1 : static_cast<int>(position);
}

int Win32Dialog::AppendListBox(int id, const std::string& text) {
  HWND list = ControlOfKind(id, ControlKind::ListBox);
  if (list == nullptr) return -1;
  const std::wstring wide = Widen(text);
  const LRESULT position = ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  return position < 0 ? -1 : static_cast<int>(position);
}

void Win32Dialog::SetListBoxSelected(int id, int position, bool selected) {
  HWND list = ControlOfKind(id, ControlKind::ListBox);
  const auto count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
  // Position -1 would mean every item to the list box.
  if (list == nullptr || position < 0 || position >= count) return;
  ::SendMessageW(list, LB_SETSEL, selected ? TRUE : FALSE, static_cast<LPARAM>(position));
}

bool Win32Dialog::IsListBoxSelected(int id, int position) const {
  HWND list = ControlOfKind(id, ControlKind::ListBox);
  if (list == nullptr || position < 0) return false;
  return ::SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(position), 0) > 0;
}

std::vector<int> Win32Dialog::ListBoxSelection(int id, int maxCount) const {
  std::vector<int> positions;
  HWND list = ControlOfKind(id, ControlKind::ListBox);
  if (list == nullptr || maxCount <= 0) return positions;
  const LRESULT count = ::SendMessageW(list, LB_GETSELCOUNT, 0, 0);
  if (count <= 0) return positions;
  positions.resize(static_cast<std::size_t>(std::min<LRESULT>(count, maxCount)));
  const LRESULT got = ::SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(positions.size()),
                                     reinterpret_cast<LPARAM>(positions.data()));
  positions.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return positions;
}

void Win32Dialog::CreateProgressBar(int id, PixelRect rect) {
  progressId_ = id;
  progressRect_ = rect;
  ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 0, 0, 0, 0, hwnd_,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  PlaceProgressBar();
}

// The rectangle is in pixels of a screen of 96 dots per inch, scaled to this one.
void Win32Dialog::PlaceProgressBar() {
  HWND bar = progressId_ == kNoId ? nullptr : Control(progressId_);
  if (bar == nullptr) return;
  const int dpi = static_cast<int>(Dpi());
  const auto scale = [dpi](int pixels) { return ::MulDiv(pixels, dpi, USER_DEFAULT_SCREEN_DPI); };
  ::SetWindowPos(bar, nullptr, scale(progressRect_.x), scale(progressRect_.y), scale(progressRect_.width),
                 scale(progressRect_.height), SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Dialog::SetProgressRange(int id, int low, int high) {
  ::SendMessageW(Control(id), PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}

void Win32Dialog::SetProgressPosition(int id, int position) {
  // The bar shows a position outside its range as the nearest end itself.
  ::SendMessageW(Control(id), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void Win32Dialog::SetIcon(int iconId) {
  iconId_ = iconId;
  LoadIcons();
}

void Win32Dialog::LoadIcons() {
  const UINT dpi = Dpi();
  const auto load = [this, dpi](int widthMetric, int heightMetric) {
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(iconId_), IMAGE_ICON,
                                           ::GetSystemMetricsForDpi(widthMetric, dpi),
                                           ::GetSystemMetricsForDpi(heightMetric, dpi), LR_DEFAULTCOLOR));
  };
  HICON big = load(SM_CXICON, SM_CYICON);
  HICON small = load(SM_CXSMICON, SM_CYSMICON);
  ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  if (bigIcon_ != nullptr) ::DestroyIcon(bigIcon_);
  if (smallIcon_ != nullptr) ::DestroyIcon(smallIcon_);
  bigIcon_ = big;
  smallIcon_ = small;
}

void Win32Dialog::AppendSystemMenuItem(int command, const std::string& text) {
  HMENU menu = ::GetSystemMenu(hwnd_, FALSE);
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(command), Widen(text).c_str());
  systemMenu_.emplace_back(command, text);
}

void Win32Dialog::AppendMenuCommand(const MenuCommand& item) {
  HMENU menu = ::GetSystemMenu(hwnd_, FALSE);
  if (item.separatorBefore) ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  const std::string text = item.shortcut.empty() ? item.text : item.text + "\t" + item.shortcut;
  const UINT flags = MF_STRING | (item.checkable && item.checked ? MF_CHECKED : MF_UNCHECKED);
  ::AppendMenuW(menu, flags, static_cast<UINT_PTR>(item.command), Widen(text).c_str());
  menuCommands_.push_back(item);
  RebuildAccelerators();
}

void Win32Dialog::SetMenuCommandChecked(int command, bool checked) {
  ::CheckMenuItem(::GetSystemMenu(hwnd_, FALSE), static_cast<UINT>(command),
                  MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
  for (MenuCommand& item : menuCommands_) {
    if (item.command == command) item.checked = checked;
  }
}

void Win32Dialog::RebuildAccelerators() {
  std::vector<ACCEL> table;
  for (const MenuCommand& item : menuCommands_) {
    ACCEL accel{};
    if (!item.shortcut.empty() && AcceleratorFor(item.shortcut, item.command, accel)) table.push_back(accel);
  }
  if (accelerators_ != nullptr) ::DestroyAcceleratorTable(accelerators_);
  accelerators_ = table.empty() ? nullptr : ::CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
}

void Win32Dialog::EndDialog(int result) {
  result_ = result;
  if (ended_) return;
  ended_ = true;
  // The owner is active again before this window goes, so that the focus
  // returns to it rather than to another program.
  if (disabledOwner_ != nullptr) {
    ::EnableWindow(disabledOwner_, TRUE);
    disabledOwner_ = nullptr;
  }
  if (hwnd_ != nullptr) ::ShowWindow(hwnd_, SW_HIDE);
}

void Win32Dialog::PostClose() { ::PostMessageW(hwnd_, WM_CLOSE, 0, 0); }

void Win32Dialog::RepaintNow() {
  ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

}  // namespace zentrel::app::win32
