// A window built from a template with Qt widgets: the controls are placed in
// pixels converted from dialog units of the window's font, and their events are
// routed to the window's logic (a DialogHandler).
#pragma once

#include <QDialog>
#include <QFont>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/DialogTemplate.h"
#include "app/WindowSystem.h"

class QAction;
class QButtonGroup;
class QProgressBar;

namespace zentrel::app {

class QtDialog : public QDialog, public DialogWindow {
 public:
  QtDialog(const DialogTemplate& dialog, DialogHandler& handler, QWidget* owner);

  // DialogWindow
  void SetText(int id, const std::string& text) override;
  std::string Text(int id) const override;
  void Enable(int id, bool enabled) override;
  bool IsEnabled(int id) const override;
  void SetFocus(int id) override;
  void CheckRadio(int firstId, int lastId, int checkId) override;
  void SetCheck(int id, bool checked) override;
  bool IsChecked(int id) const override;
  void ClearDropDown(int id) override;
  void AppendDropDown(int id, const std::string& text) override;
  void SelectDropDown(int id, int position) override;
  int DropDownSelection(int id) const override;
  int AppendListBox(int id, const std::string& text) override;
  void SetListBoxSelected(int id, int position, bool selected) override;
  bool IsListBoxSelected(int id, int position) const override;
  std::vector<int> ListBoxSelection(int id, int maxCount) const override;
  void CreateProgressBar(int id, PixelRect rect) override;
  void SetProgressRange(int id, int low, int high) override;
  void SetProgressPosition(int id, int position) override;
  void SetIcon(int iconId) override;
  void AppendSystemMenuItem(int command, const std::string& text) override;
  void AppendMenuCommand(const MenuCommand& item) override;
  void SetMenuCommandChecked(int command, bool checked) override;
  void EndDialog(int result) override;
  void PostClose() override;
  void RepaintNow() override;

  // Runs the window's start-up logic; then, unless it already ended, shows it
  // modally until it ends. Returns the result.
  int Run();

  DialogHandler& Handler() { return handler_; }
  int ResourceId() const { return resourceId_; }
  // The widget of a control (also the progress bar), or nullptr.
  QWidget* Control(int id) const;
  const DialogBaseUnits& BaseUnits() const { return baseUnits_; }
  // The commands standing in for the system menu (context menu and F1).
  const std::vector<std::pair<int, std::string>>& SystemMenu() const { return systemMenu_; }
  // The actions of the commands after them, with their shortcuts, in menu order.
  const std::vector<QAction*>& MenuActions() const { return menuActions_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void BuildControls(const DialogTemplate& dialog);
  QWidget* Require(int id) const;

  DialogHandler& handler_;
  int resourceId_ = 0;
  QFont font_;
  DialogBaseUnits baseUnits_;
  std::map<int, QWidget*> controls_;
  std::vector<std::pair<int, std::string>> systemMenu_;
  std::vector<QAction*> menuActions_;  // owned by the window
  std::vector<QButtonGroup*> radioGroups_;
  bool ended_ = false;
  bool running_ = false;
  int result_ = 0;
};

}  // namespace zentrel::app
