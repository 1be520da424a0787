// The window system on Qt Widgets: modal windows built from templates, message
// boxes, the file-open dialog, the busy cursor and event pumping. Tests replace
// the message boxes and the file dialog through hooks and act inside each modal
// window once it shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/WindowSystem.h"

namespace zentrel::app {

class QtDialog;

class QtWindowSystem : public WindowSystem {
 public:
  // When set, these answer instead of the real message boxes and file dialog.
  std::function<MessageAnswer(const std::string& text, MessageButtons buttons)> messageBoxHook;
  std::function<FileOpenResult(const FileOpenRequest& request)> fileDialogHook;
  std::function<FileOpenResult(const FileSaveRequest& request)> saveDialogHook;
  // When set, called once each modal window is on screen, from its event loop.
  std::function<void(QtDialog& dialog)> dialogShownHook;

  int RunModal(const DialogTemplate& dialog, DialogHandler& handler, DialogWindow* owner) override;
  MessageAnswer MessageBox(const std::string& text, MessageButtons buttons) override;
  FileOpenResult OpenFiles(const FileOpenRequest& request) override;
  FileOpenResult SaveFile(const FileSaveRequest& request) override;
  // QStandardPaths::AppConfigLocation.
  std::string ConfigFolder() override;
  std::string FormerConfigFolder() override;
  void RaiseBusyCursor() override;
  void LowerBusyCursor() override;
  void PumpEvents() override;
  void PostToWindowThread(std::function<void()> task) override;
  // The window is a child of owner's window, which destroys it; null without an owner.
  ResponseView* CreateResponseWindow(ResponseViewEvents& events, DialogWindow* owner) override;

  // The main window (the one without an owner) while it runs, else nullptr.
  QtDialog* MainWindow() const { return mainWindow_; }
  // Other programs' notice that they finished a batch: handled by the main window.
  void DeliverProcessingCompleted();

 private:
  // The innermost modal window, the owner of message boxes and file dialogs.
  QtDialog* ActiveWindow() const { return openWindows_.empty() ? nullptr : openWindows_.back(); }

  QtDialog* mainWindow_ = nullptr;
  std::vector<QtDialog*> openWindows_;
  int busyCount_ = 0;
};

// The platform's filter list ("Text|*.txt|All|*.*||") as a Qt name filter list.
std::vector<std::string> NameFiltersFrom(const std::string& filter);

}  // namespace zentrel::app
