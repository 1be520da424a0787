// A window built by the Windows dialog manager from a template: its controls are
// the system's own, placed by the system from the template's dialog units, and
// their notifications are routed to the window's logic (a DialogHandler). The
// system menu carries the window's commands, with their shortcuts as an
// accelerator table.
#pragma once

#include "app/win32/WindowsApi.h"

#include <string>
#include <utility>
#include <vector>

#include "app/DialogTemplate.h"
#include "app/WindowSystem.h"
#include "app/win32/DropDownChoices.h"

namespace zentrel::app::win32 {

class Win32WindowSystem;

class Win32Dialog : public DialogWindow {
 public:
  Win32Dialog(const DialogTemplate& dialog, DialogHandler& handler, Win32WindowSystem& system);
  ~Win32Dialog() override;
  Win32Dialog(const Win32Dialog&) = delete;
  Win32Dialog& operator=(const Win32Dialog&) = delete;

  // Builds the window, hidden, owned by owner; its logic's OnInitDialog runs
  // meanwhile. False when the system could not build it.
  bool Create(HWND owner);
  // Shows it centred on its owner (or its screen), with the focus its logic chose.
  void Show();
  void Destroy();
  // The owner that is disabled while this window runs modally; enabled again
  // when it ends.
  void DisableOwnerWhileRunning(HWND owner);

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

  HWND Handle() const { return hwnd_; }
  bool Ended() const { return ended_; }
  int Result() const { return result_; }
  int ResourceId() const { return template_.resourceId; }
  const DialogTemplate& Template() const { return template_; }
  DialogHandler& Handler() { return handler_; }
  // The window of a control (also the progress bar), or null.
  HWND Control(int id) const;
  // Dialog units of the window's font, measured as the dialog manager measures them.
  DialogBaseUnits BaseUnits() const;
  // The shortcuts of the menu commands; null when there are none.
  HACCEL Accelerators() const { return accelerators_; }
  // F1: the first command of the system menu (About). False when there is none.
  bool OnHelpKey();
  // The system menu's commands in order, as the window added them.
  const std::vector<std::pair<int, std::string>>& SystemMenu() const { return systemMenu_; }
  const std::vector<MenuCommand>& MenuCommands() const { return menuCommands_; }

 private:
  static INT_PTR CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(WPARAM wParam, LPARAM lParam);
  bool IsOwnCommand(int command) const;
  void ShowContextMenu(LPARAM where);
  void RebuildAccelerators();
  // The control's window when the template makes it of that kind, else null.
  HWND ControlOfKind(int id, ControlKind kind) const;
  void PlaceProgressBar();
  void FitDropDown(int id);
  void FitFixedTexts();
  void LoadIcons();
  UINT Dpi() const;

  const DialogTemplate& template_;
  DialogHandler& handler_;
  Win32WindowSystem& system_;
  HWND hwnd_ = nullptr;
  HWND disabledOwner_ = nullptr;
  bool ended_ = false;
  int result_ = 0;
  int focusId_ = kNoId;
  std::vector<std::pair<int, std::string>> systemMenu_;
  std::vector<MenuCommand> menuCommands_;
  HACCEL accelerators_ = nullptr;
  int iconId_ = 0;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  int progressId_ = kNoId;
  PixelRect progressRect_;
  DropDownChoices dropDowns_;
};

// "Ctrl+S", "Shift+F10", "F1" as an accelerator for command; false for a text that
// names no key.
bool AcceleratorFor(const std::string& shortcut, int command, ACCEL& accel);

}  // namespace zentrel::app::win32
