// The main window's status line and progress bar, and the locking of the work
// controls while a conversion or batch runs.
#pragma once

#include <string>

#include "app/WindowSystem.h"

namespace zentrel::app {

class ProgressStatus {
 public:
  // Creates the progress bar (range 1 to 100) in the main window.
  void Create(DialogWindow& window);

  void SetStatus(const std::string& text);
  // Positions outside 1..100 show as the nearest end.
  void SetProgress(int position);

  // Disables Load File, Select Channels, Convert and Save and every settings
  // control, and repaints at once so that the user sees it: the settings of a
  // running conversion or batch cannot change under it.
  void LockWorkControls();
  // Enables the file buttons, the headstage radios, the preamplifier mode radios,
  // the breakout board and the separator switch again; the controls whose
  // enabling depends on the settings are the panel's to restore.
  void UnlockWorkControls();
  // While locked, the settings commands of the menu are refused too.
  bool Locked() const { return locked_; }

 private:
  DialogWindow* window_ = nullptr;
  bool locked_ = false;
};

}  // namespace zentrel::app
