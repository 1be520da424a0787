// Close-up notifications of the drop-down lists.
#include "app/qt/DropDownList.h"

#include <utility>

namespace zentrel::app {

DropDownList::DropDownList(QWidget* parent, std::function<void()> closed)
    : QComboBox(parent), closed_(std::move(closed)) {
  setEditable(false);
  connect(this, &QComboBox::activated, this, [this](int) {
    // While the popup is open, the report is left to hidePopup.
    if (!popupOpen_) {
      closed_();
    }
  });
}

void DropDownList::showPopup() {
  popupOpen_ = true;
  QComboBox::showPopup();
}

void DropDownList::hidePopup() {
  // The flag is read and cleared before the base call, so a repeated hidePopup without an open
  // list reports nothing.
  const bool wasOpen = popupOpen_;
  popupOpen_ = false;
  QComboBox::hidePopup();
  if (wasOpen) {
    closed_();
  }
}

}  // namespace zentrel::app
