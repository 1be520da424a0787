// A drop-down list that tells its window each time its list part closes, whether
// or not the choice changed, and when the choice changes without the list part
// (arrow keys, mouse wheel), so that the shown choice is always the one in use.
#pragma once

#include <QComboBox>
#include <functional>

namespace zentrel::app {

class DropDownList : public QComboBox {
 public:
  DropDownList(QWidget* parent, std::function<void()> closed);

  void showPopup() override;
  void hidePopup() override;

 private:
  std::function<void()> closed_;
  bool popupOpen_ = false;
};

}  // namespace zentrel::app
