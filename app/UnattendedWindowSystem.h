// The window system of a run that nobody watches (`zentrel --exit-after-load`):
// every operation is the real one's, but a message goes to a stream (standard
// error) instead of a box that would wait for a click, and a question is
// answered No, so that nothing is done that nobody confirmed.
#pragma once

#include <ostream>
#include <string>

#include "app/WindowSystem.h"

namespace zentrel::app {

class UnattendedWindowSystem : public WindowSystem {
 public:
  UnattendedWindowSystem(WindowSystem& real, std::ostream& messages) : real_(real), messages_(messages) {}

  int RunModal(const DialogTemplate& dialog, DialogHandler& handler, DialogWindow* owner) override {
    return real_.RunModal(dialog, handler, owner);
  }
  MessageAnswer MessageBox(const std::string& text, MessageButtons buttons) override;
  FileOpenResult OpenFiles(const FileOpenRequest& request) override { return real_.OpenFiles(request); }
  FileOpenResult SaveFile(const FileSaveRequest& request) override { return real_.SaveFile(request); }
  std::string ConfigFolder() override { return real_.ConfigFolder(); }
  std::string FormerConfigFolder() override { return real_.FormerConfigFolder(); }
  void RaiseBusyCursor() override { real_.RaiseBusyCursor(); }
  void LowerBusyCursor() override { real_.LowerBusyCursor(); }
  void PumpEvents() override { real_.PumpEvents(); }
  void PostToWindowThread(std::function<void()> task) override { real_.PostToWindowThread(std::move(task)); }
  ResponseView* CreateResponseWindow(ResponseViewEvents& events, DialogWindow* owner) override {
    return real_.CreateResponseWindow(events, owner);
  }

 private:
  WindowSystem& real_;
  std::ostream& messages_;
};

}  // namespace zentrel::app
