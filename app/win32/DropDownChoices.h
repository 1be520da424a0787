// When the choice of a drop-down list is final. Windows reports a list that
// closed (CBN_CLOSEUP), changed or not, and a changed selection (CBN_SELCHANGE),
// in an order that depends on how the user chose; a choice made with the arrow
// keys while the list is closed changes the selection without any close-up.
// This turns both into one report per choice: a closed list reports once the
// notifications of that close-up have all arrived (a posted message), and a
// selection changed while the list is closed reports at once.
#pragma once

#include "app/win32/WindowsApi.h"

#include <set>

namespace zentrel::app::win32 {

class DropDownChoices {
 public:
  // CBN_SELCHANGE of the list id (its window list): true when that is a choice
  // to report now.
  bool OnSelectionChanged(HWND list, int id) const;
  // CBN_CLOSEUP: posts kCloseUpMessage for id to window.
  void OnClosedUp(HWND window, int id);
  // kCloseUpMessage for id: true when it is to be reported.
  bool OnPostedCloseUp(int id);

 private:
  std::set<int> pending_;
};

}  // namespace zentrel::app::win32
