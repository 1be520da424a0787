// The window-system operations the window logic relies on, addressed by numeric
// control id. The Qt layer implements them for users; a scripted fake implements
// them for tests, so that the window logic runs with no display.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/DialogTemplate.h"
#include "app/ResponseView.h"

namespace zentrel::app {

// What a control reports to its window.
enum class ControlEvent {
  Clicked,         // push button, radio button, check box
  DropDownClosed,  // a drop-down list's list part closed, changed or not
  TextChanged,     // an edit box's text changed, also when the program set it
};

// Standard results of a dialog.
inline constexpr int kResultOK = 1;
inline constexpr int kResultCancel = 2;

// A command of the window's context menu (the stand-in for the system menu), with
// its keyboard shortcut written as "Ctrl+S" (or empty) and, for a setting that is
// on or off, a check mark. Choosing it, or pressing its shortcut, reaches the
// window's logic as a system command.
struct MenuCommand {
  int command = 0;
  std::string text;
  std::string shortcut;
  bool separatorBefore = false;
  bool checkable = false;
  bool checked = false;
};

// The controls of one open window, found by their ids.
class DialogWindow {
 public:
  virtual ~DialogWindow() = default;

  virtual void SetText(int id, const std::string& text) = 0;
  virtual std::string Text(int id) const = 0;
  virtual void Enable(int id, bool enabled) = 0;
  virtual bool IsEnabled(int id) const = 0;
  virtual void SetFocus(int id) = 0;

  // Checks the radio button checkId and clears the others whose ids lie in
  // firstId..lastId.
  virtual void CheckRadio(int firstId, int lastId, int checkId) = 0;
  virtual void SetCheck(int id, bool checked) = 0;
  virtual bool IsChecked(int id) const = 0;

  // Drop-down lists: items keep their appending order.
  virtual void ClearDropDown(int id) = 0;
  virtual void AppendDropDown(int id, const std::string& text) = 0;
  virtual void SelectDropDown(int id, int position) = 0;
  // -1 when nothing is selected.
  virtual int DropDownSelection(int id) const = 0;

  // List box with multiple selection. Append returns the new position, or -1
  // when the item could not be added.
  virtual int AppendListBox(int id, const std::string& text) = 0;
  // Positions beyond the last item are ignored.
  virtual void SetListBoxSelected(int id, int position, bool selected) = 0;
  virtual bool IsListBoxSelected(int id, int position) const = 0;
  // The selected positions in ascending order, at most maxCount of them.
  virtual std::vector<int> ListBoxSelection(int id, int maxCount) const = 0;

  // A smooth progress bar child created at run time, placed in pixels of the
  // client area. A position outside the range shows as its nearest end.
  virtual void CreateProgressBar(int id, PixelRect rect) = 0;
  virtual void SetProgressRange(int id, int low, int high) = 0;
  virtual void SetProgressPosition(int id, int position) = 0;

  // Sets the window's big and small icon from an icon resource.
  virtual void SetIcon(int iconId) = 0;
  // Adds a separator and a command to the window's system menu (or, where the
  // window system has none, to the menu standing in for it).
  virtual void AppendSystemMenuItem(int command, const std::string& text) = 0;
  // Adds a command after the system menu's items.
  virtual void AppendMenuCommand(const MenuCommand& item) = 0;
  // Sets the check mark of a checkable command.
  virtual void SetMenuCommandChecked(int command, bool checked) = 0;

  // Ends a modal dialog with result; the run that showed it returns it.
  virtual void EndDialog(int result) = 0;
  // Queues a close request, handled like the close box once control returns to
  // the event loop.
  virtual void PostClose() = 0;
  // Redraws the whole window with its background at once.
  virtual void RepaintNow() = 0;
};

// What a dialog's logic answers. The window calls OnInitDialog once, after its
// controls exist, and then routes the user's actions here.
class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  virtual void OnInitDialog(DialogWindow& window) = 0;
  // Once, when the window is on screen and its event loop runs.
  virtual void OnShown() {}
  virtual void OnControlEvent(int id, ControlEvent event) { (void)id; (void)event; }
  // Enter outside a push button, or a button with id 1.
  virtual void OnOK() = 0;
  // Escape, the close box, or a button with id 2.
  virtual void OnCancel() = 0;
  // A command of the system menu.
  virtual void OnSystemCommand(int command) { (void)command; }
  // The message other programs send when they finished a batch of files.
  virtual void OnProcessingCompleted() {}
};

enum class MessageButtons { OK, YesNo };
enum class MessageAnswer { OK, Yes, No };

struct FileOpenRequest {
  std::string filter;            // "Description|pattern|...||"
  std::string defaultExtension;  // without the dot
  bool multipleSelection = false;
  int nameBufferSize = 0;        // characters for all the chosen names together
};

struct FileOpenResult {
  bool confirmed = false;
  std::vector<std::string> paths;  // full paths in the dialog's order
  std::string fileName;            // for one chosen file: its name without the folder
};

struct FileSaveRequest {
  std::string filter;            // as for FileOpenRequest
  std::string defaultExtension;  // without the dot; added to a name chosen without one
  std::string suggestedName;     // the name the dialog offers first
};

// The operations that are not tied to one control.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Builds the dialog from its template, owned by owner (none for the main
  // window), and runs it modally until handler ends it; returns the result.
  virtual int RunModal(const DialogTemplate& dialog, DialogHandler& handler, DialogWindow* owner) = 0;
  virtual MessageAnswer MessageBox(const std::string& text, MessageButtons buttons) = 0;
  virtual FileOpenResult OpenFiles(const FileOpenRequest& request) = 0;
  // The save dialog: one path, confirmed when the user chose it (and agreed to
  // replace an existing file).
  virtual FileOpenResult SaveFile(const FileSaveRequest& request) = 0;
  // The folder for this user's remembered settings (it may not exist yet); empty
  // when the platform has none.
  virtual std::string ConfigFolder() = 0;
  // Where earlier versions remembered the settings: a file found there, and none
  // in ConfigFolder, is moved over once. Empty when there is no such place.
  virtual std::string FormerConfigFolder() { return {}; }
  // The busy cursor shows while raises outnumber lowers.
  virtual void RaiseBusyCursor() = 0;
  virtual void LowerBusyCursor() = 0;
  // Handles every pending window event, then returns.
  virtual void PumpEvents() = 0;
  // Runs task on the window's thread once control returns to its event loop. Any
  // thread may call it; it is how work done elsewhere reports back.
  virtual void PostToWindowThread(std::function<void()> task) = 0;
  // Creates the Filter Response window, hidden, owned by owner and reporting to
  // events; the owner destroys it when it ends. Null where there is no such window.
  virtual ResponseView* CreateResponseWindow(ResponseViewEvents& events, DialogWindow* owner) {
    (void)events;
    (void)owner;
    return nullptr;
  }
};

}  // namespace zentrel::app
