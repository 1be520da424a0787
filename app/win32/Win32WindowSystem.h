// The window system on the Win32 API: modal windows built by the dialog manager
// from templates and run by a modal loop of the program's own (so that the
// shortcuts of the system menu's commands work), message boxes, the open and
// save dialogs, the busy cursor, message pumping, tasks posted from other
// threads, and the Filter Response window. Tests replace the message boxes and
// the file dialogs through hooks and act inside each modal window once it shows.
#pragma once

#include "app/win32/WindowsApi.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/WindowSystem.h"

namespace zentrel::app::win32 {

class Win32Dialog;
class Win32ResponseWindow;

class Win32WindowSystem : public WindowSystem {
 public:
  // On the thread that runs the windows: registers the window classes and starts
  // the common controls and GDI+.
  Win32WindowSystem();
  ~Win32WindowSystem() override;
  Win32WindowSystem(const Win32WindowSystem&) = delete;
  Win32WindowSystem& operator=(const Win32WindowSystem&) = delete;

  // When set, these answer instead of the real message boxes and file dialogs.
  std::function<MessageAnswer(const std::string& text, MessageButtons buttons)> messageBoxHook;
  std::function<FileOpenResult(const FileOpenRequest& request)> fileDialogHook;
  std::function<FileOpenResult(const FileSaveRequest& request)> saveDialogHook;
  // When set, called once each modal window is on screen, from its modal loop.
  std::function<void(Win32Dialog& dialog)> dialogShownHook;

  int RunModal(const DialogTemplate& dialog, DialogHandler& handler, DialogWindow* owner) override;
  MessageAnswer MessageBox(const std::string& text, MessageButtons buttons) override;
  FileOpenResult OpenFiles(const FileOpenRequest& request) override;
  FileOpenResult SaveFile(const FileSaveRequest& request) override;
  // %APPDATA%\Zentrel.
  std::string ConfigFolder() override;
  void RaiseBusyCursor() override;
  void LowerBusyCursor() override;
  void PumpEvents() override;
  void PostToWindowThread(std::function<void()> task) override;
  // An owned window of owner's, which destroys it; null without an owner.
  ResponseView* CreateResponseWindow(ResponseViewEvents& events, DialogWindow* owner) override;

  // One message of the thread's queue, handled as every loop of the program
  // handles it: F1, the shortcuts and the dialog keys of the window it is for
  // first, then the window's own procedure.
  void HandleMessage(MSG& message);

  // The main window (the one without an owner) while it runs, else null.
  Win32Dialog* MainWindow() const { return mainWindow_; }
  // The innermost modal window, the owner of message boxes and file dialogs.
  Win32Dialog* ActiveWindow() const { return openWindows_.empty() ? nullptr : openWindows_.back(); }
  // The Filter Response window while it exists, else null.
  Win32ResponseWindow* ResponseWindow() const { return responseWindow_; }
  int BusyCount() const { return busyCount_; }
  // True while the busy cursor shows: raised, and no dialog of the system's
  // (message box, file dialog) or modal window is being answered.
  bool BusyCursorShown() const { return busyCount_ > 0 && pauses_ == 0; }

  // From the windows of this layer.
  void DialogShown(Win32Dialog& dialog);
  void AddKeyboardWindow(HWND window) { keyboardWindows_.insert(window); }
  void RemoveKeyboardWindow(HWND window) { keyboardWindows_.erase(window); }
  void ResponseWindowGone(const Win32ResponseWindow* window);

 private:
  class CursorPause;
  static LRESULT CALLBACK TaskProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void RunTasks();
  // Shows the cursor the window under it asks for, the busy one while it shows.
  void RefreshCursor() const;
  HWND OwnerForDialogs() const;

  Win32Dialog* mainWindow_ = nullptr;
  std::vector<Win32Dialog*> openWindows_;
  Win32ResponseWindow* responseWindow_ = nullptr;
  std::set<HWND> keyboardWindows_;
  int busyCount_ = 0;
  int pauses_ = 0;
  ULONG_PTR gdiplusToken_ = 0;
  bool comStarted_ = false;
  DWORD thread_ = 0;
  HWND taskWindow_ = nullptr;
  std::mutex tasksMutex_;
  std::vector<std::function<void()>> tasks_;
};

}  // namespace zentrel::app::win32
