// Modal loops, message boxes, file dialogs, the busy cursor, pumping and posted tasks.
#include "app/win32/Win32WindowSystem.h"

#include <commctrl.h>
#include <gdiplus.h>
#include <objbase.h>
#include <shlobj.h>

#include <utility>

#include "app/win32/FileDialogs.h"
#include "app/win32/PrivateMessages.h"
#include "app/win32/WideText.h"
#include "app/win32/Win32Dialog.h"
#include "app/win32/Win32ResponseWindow.h"

namespace zentrel::app::win32 {

namespace {

constexpr const wchar_t* kTaskWindowClass = L"ZentrelPostedTasks";
constexpr const wchar_t* kMessageBoxTitle = L"Zentrel";

}  // namespace

// The busy cursor stays off while the user answers a dialog and comes back when
// it closes, as the system's own dialogs set their own cursors.
class Win32WindowSystem::CursorPause {
 public:
  explicit CursorPause(Win32WindowSystem& system) : system_(system) {
    // The pauses are counted, not flagged, because they nest: a message box opened from a modal
    // window takes the count from 1 to 2, and closing it goes back to 1, so the outer pause still
    // holds.
    ++system_.pauses_;
    system_.RefreshCursor();
  }
  ~CursorPause() {
    --system_.pauses_;
    system_.RefreshCursor();
  }
  CursorPause(const CursorPause&) = delete;
  CursorPause& operator=(const CursorPause&) = delete;

 private:
  Win32WindowSystem& system_;
};

Win32WindowSystem::Win32WindowSystem() : thread_(::GetCurrentThreadId()) {
  // The file dialogs show the shell's folders, which need COM on this thread.
  comStarted_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES |
                   ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS;
  ::InitCommonControlsEx(&controls);
  Gdiplus::GdiplusStartupInput gdiplus;
  // A token of 0 marks GDI+ as not started, and the destructor then skips the shutdown.
  if (Gdiplus::GdiplusStartup(&gdiplusToken_, &gdiplus, nullptr) != Gdiplus::Ok) gdiplusToken_ = 0;

  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW tasks{};
  tasks.cbSize = sizeof tasks;
  tasks.lpfnWndProc = &Win32WindowSystem::TaskProcedure;
  tasks.hInstance = instance;
  tasks.lpszClassName = kTaskWindowClass;
  ::RegisterClassExW(&tasks);
  RegisterResponseWindowClasses(instance);
  // A window that only receives messages, also while a modal loop of the
  // system's (a message box, a menu) runs instead of the program's own.
  taskWindow_ = ::CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  ::SetWindowLongPtrW(taskWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// Undoes the constructor in reverse order. The task window goes first so that no late wake-up
// message reaches this object through its user data. COM is closed only if it was started here, as
// each successful start needs exactly one CoUninitialize.
Win32WindowSystem::~Win32WindowSystem() {
  if (taskWindow_ != nullptr) ::DestroyWindow(taskWindow_);
  if (gdiplusToken_ != 0) Gdiplus::GdiplusShutdown(gdiplusToken_);
  if (comStarted_) ::CoUninitialize();
}

// Returns the window's result, or -1 when it could not be created. A handler may call this again
// from within the loop, so calls nest and openWindows_ works as a stack with the innermost window
// last.
int Win32WindowSystem::RunModal(const DialogTemplate& dialog, DialogHandler& handler, DialogWindow* owner) {
  CursorPause pause(*this);
  auto* ownerWindow = dynamic_cast<Win32Dialog*>(owner);
  HWND ownerHandle = ownerWindow != nullptr ? ownerWindow->Handle() : nullptr;
  Win32Dialog window(dialog, handler, *this);
  if (ownerWindow == nullptr) mainWindow_ = &window;
  openWindows_.push_back(&window);
  // Popping the back is right only because an inner RunModal has removed its own window before
  // control returns here.
  const auto finish = [this, &window] {
    openWindows_.pop_back();
    if (mainWindow_ == &window) mainWindow_ = nullptr;
  };
  if (!window.Create(ownerHandle)) {
    finish();
    return -1;
  }
  // The window can already have ended while it was being created; then it is never shown and the
  // loop is skipped.
  if (!window.Ended()) {
    window.DisableOwnerWhileRunning(ownerHandle);
    window.Show();
    ::PostMessageW(window.Handle(), kShownMessage, 0, 0);
    MSG message{};
    while (!window.Ended()) {
      // The null window filter fetches messages for every window of this thread, so the response
      // window and posted tasks keep working during a modal loop.
      const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) {
        // The program was asked to quit: the outer loops see it too.
        ::PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      if (got == -1) break;
      HandleMessage(message);
    }
  }
  window.Destroy();
  finish();
  return window.Result();
}

void Win32WindowSystem::HandleMessage(MSG& message) {
  // Keys arrive at the focused control, so the search climbs to its top-level window. GA_ROOT
  // follows parents, not owners, so an owned dialog is its own root and does not resolve to the
  // main window.
  HWND root = message.hwnd != nullptr ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  if (root != nullptr) {
    for (Win32Dialog* dialog : openWindows_) {
      if (dialog->Handle() != root) continue;
      if (message.message == WM_KEYDOWN && message.wParam == VK_F1 && dialog->OnHelpKey()) return;
      if (dialog->Accelerators() != nullptr && ::TranslateAcceleratorW(root, dialog->Accelerators(), &message)) return;
      // A true result means the message has already been processed, so it must not be dispatched a
      // second time. Shortcuts are tried earlier, before the dialog keys can consume them.
      if (::IsDialogMessageW(root, &message)) return;
      break;
    }
    if (keyboardWindows_.count(root) != 0 && ::IsDialogMessageW(root, &message)) return;
  }
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

void Win32WindowSystem::DialogShown(Win32Dialog& dialog) {
  if (dialogShownHook && ::IsWindowVisible(dialog.Handle())) dialogShownHook(dialog);
}

HWND Win32WindowSystem::OwnerForDialogs() const {
  const Win32Dialog* active = ActiveWindow();
  return active != nullptr ? active->Handle() : nullptr;
}

MessageAnswer Win32WindowSystem::MessageBox(const std::string& text, MessageButtons buttons) {
  if (messageBoxHook) return messageBoxHook(text, buttons);
  CursorPause pause(*this);
  const std::wstring message = Widen(text);
  if (buttons == MessageButtons::YesNo) {
    const int answer = ::MessageBoxW(OwnerForDialogs(), message.c_str(), kMessageBoxTitle, MB_YESNO | MB_ICONQUESTION);
    // Any answer but Yes counts as No, including the 0 that a failed message box returns.
    return answer == IDYES ? MessageAnswer::Yes : MessageAnswer::No;
  }
  ::MessageBoxW(OwnerForDialogs(), message.c_str(), kMessageBoxTitle, MB_OK);
  return MessageAnswer::OK;
}

FileOpenResult Win32WindowSystem::OpenFiles(const FileOpenRequest& request) {
  if (fileDialogHook) return fileDialogHook(request);
  CursorPause pause(*this);
  return RunOpenDialog(OwnerForDialogs(), request);
}

FileOpenResult Win32WindowSystem::SaveFile(const FileSaveRequest& request) {
  if (saveDialogHook) return saveDialogHook(request);
  CursorPause pause(*this);
  return RunSaveDialog(OwnerForDialogs(), request);
}

// Where programs keep their users' settings: the roaming application data,
// %APPDATA%, as its variable says (so that a test or a portable setup can move it).
std::string Win32WindowSystem::ConfigFolder() {
  std::wstring base(32768, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", base.data(), static_cast<DWORD>(base.size()));
  // On success the length excludes the terminator; if the buffer is too small it is the size
  // needed, terminator included, and so exceeds the buffer. A missing variable gives 0. Both other
  // cases fall back to the shell's known folder.
  if (length > 0 && length < base.size()) {
    base.resize(length);
  } else {
    base.clear();
    PWSTR known = nullptr;
    if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known) == S_OK && known != nullptr) base = known;
    ::CoTaskMemFree(known);
  }
  if (base.empty()) return {};
  if (base.back() != L'\\') base.push_back(L'\\');
  return Narrow(base + L"Zentrel");
}

void Win32WindowSystem::RaiseBusyCursor() {
  ++busyCount_;
  RefreshCursor();
}

void Win32WindowSystem::LowerBusyCursor() {
  // An unmatched call is ignored, so the count can't go below zero and swallow a later raise.
  if (busyCount_ == 0) return;
  --busyCount_;
  RefreshCursor();
}

void Win32WindowSystem::RefreshCursor() const {
  POINT at{};
  ::GetCursorPos(&at);
  HWND under = ::WindowFromPoint(at);
  // Only windows of this thread are asked, since sending to another thread's window would wait for
  // that thread to answer.
  if (under != nullptr && ::GetWindowThreadProcessId(under, nullptr) == thread_) {
    // As if the mouse had moved: each window sets its own cursor again.
    const LRESULT hit = ::SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
    ::SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(hit, WM_MOUSEMOVE));
    return;
  }
  if (BusyCursorShown()) ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

void Win32WindowSystem::PumpEvents() {
  MSG message{};
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      // Stop here: the quit message was just posted again for the modal loop, and another peek
      // would fetch it endlessly.
      return;
    }
    HandleMessage(message);
  }
}

void Win32WindowSystem::PostToWindowThread(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(tasksMutex_);
    // Only the post that finds the list empty sends a wake-up. Of three quick posts, the first
    // sends the message and the other two join the same batch.
    wake = tasks_.empty();
    tasks_.push_back(std::move(task));
  }
  if (wake) ::PostMessageW(taskWindow_, kRunTasksMessage, 0, 0);
}

LRESULT CALLBACK Win32WindowSystem::TaskProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunTasksMessage) {
    if (auto* self = reinterpret_cast<Win32WindowSystem*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA))) self->RunTasks();
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void Win32WindowSystem::RunTasks() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> lock(tasksMutex_);
    // Swapping empties the shared list under the lock, and the tasks run after it is released. A
    // task can therefore post another without deadlock, and that post finds the list empty and
    // sends a fresh wake-up.
    tasks.swap(tasks_);
  }
  for (std::function<void()>& task : tasks) task();
}

ResponseView* Win32WindowSystem::CreateResponseWindow(ResponseViewEvents& events, DialogWindow* owner) {
  auto* ownerWindow = dynamic_cast<Win32Dialog*>(owner);
  if (ownerWindow == nullptr || ownerWindow->Handle() == nullptr) return nullptr;
  auto* window = Win32ResponseWindow::Create(events, *this, ownerWindow->Handle());
  // This pointer doesn't own the window, which deletes itself when destroyed; ResponseWindowGone
  // clears it.
  if (window != nullptr) responseWindow_ = window;
  return window;
}

void Win32WindowSystem::ResponseWindowGone(const Win32ResponseWindow* window) {
  // The comparison keeps a notice from an older window from clearing the pointer to a newer one.
  if (responseWindow_ == window) responseWindow_ = nullptr;
}

}  // namespace zentrel::app::win32
