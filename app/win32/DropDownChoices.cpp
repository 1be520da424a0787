// Close-ups and keyboard choices of drop-down lists.
#include "app/win32/DropDownChoices.h"

#include "app/win32/PrivateMessages.h"

namespace zentrel::app::win32 {

bool DropDownChoices::OnSelectionChanged(HWND list, int id) const {
  const bool dropped = ::SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0) != 0;
  // With a close-up pending, the posted message reports the choice, so a CBN_SELCHANGE that
  // arrives after CBN_CLOSEUP doesn't report it twice.
  return !dropped && pending_.count(id) == 0;
}

void DropDownChoices::OnClosedUp(HWND window, int id) {
  // A repeated close-up posts nothing until OnPostedCloseUp has taken the id out.
  if (pending_.insert(id).second) {
    ::PostMessageW(window, kCloseUpMessage, static_cast<WPARAM>(id), 0);
  }
}

bool DropDownChoices::OnPostedCloseUp(int id) { return pending_.erase(id) != 0; }

}  // namespace zentrel::app::win32
