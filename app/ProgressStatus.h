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

  // Disables Load File, Select Channels, Convert and Save, the headstage radios
  // and the preset list, and repaints at once so that the user sees it.
  void LockWorkControls();
  // Enables them again; the preset list only in the predefined mode.
  void UnlockWorkControls(bool presetListEnabled);

 private:
  DialogWindow* window_ = nullptr;
};

}  // namespace zentrel::app
