// A scripted window system for the window logic's tests: controls kept as plain
// state, user actions as calls, message boxes and the open dialog answered from
// queues the test fills, and every modal window run by a script the test gives.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/DialogTemplate.h"
#include "app/WindowSystem.h"

namespace zentrel::app::testing {

class FakeWindowSystem;

struct FakeControl {
  ControlKind kind = ControlKind::StaticText;
  bool isProgressBar = false;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::vector<std::string> items;  // drop-down list or list box
  int selection = -1;              // drop-down list
  std::vector<bool> itemSelected;  // list box
  int rangeLow = 0, rangeHigh = 100;
  bool positionSet = false;
  int position = 0;  // as shown: clamped into the range
  PixelRect rect;
};

class FakeWindow : public DialogWindow {
 public:
  FakeWindow(const DialogTemplate& dialog, DialogHandler& handler, FakeWindowSystem& system);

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
  void SetIcon(int iconId) override { icon = iconId; }
  void AppendSystemMenuItem(int command, const std::string& text) override;
  void AppendMenuCommand(const MenuCommand& item) override { menuCommands.push_back(item); }
  void SetMenuCommandChecked(int command, bool checked) override;
  void EndDialog(int result) override;
  void PostClose() override;
  void RepaintNow() override { ++repaints; }

  // What a user can do. Each returns false (and does nothing) when the control
  // does not exist or is disabled.
  bool Click(int id);                   // button, radio, check box: as the platform does
  bool Choose(int id, int position);    // opens a drop-down list, picks position, closes it
  bool CloseUnchanged(int id);          // opens a drop-down list and closes it as it was
  bool Type(int id, const std::string& text);
  bool ToggleListItem(int id, int position);  // a click on a list box line
  void PressEscape() { handler_.OnCancel(); }
  void PressEnter() { handler_.OnOK(); }
  void SystemCommand(int command) { handler_.OnSystemCommand(command); }
  // Runs the close request posted by PostClose, as the event loop would.
  void DeliverPostedClose();

  const FakeControl& Control(int id) const;
  bool Has(int id) const { return controls_.count(id) != 0; }
  int ResourceId() const { return resourceId_; }
  DialogHandler& Handler() { return handler_; }
  std::vector<int> SelectedListItems(int id) const { return ListBoxSelection(id, 1 << 20); }

  int focus = kNoId;
  int icon = 0;
  std::vector<std::pair<int, std::string>> systemMenu;
  std::vector<MenuCommand> menuCommands;
  // The menu command with that id; fails the test when there is none.
  const MenuCommand& Command(int command) const;
  bool ended = false;
  int result = 0;
  int closeRequests = 0;
  int repaints = 0;
  // Every text the program set, per control, in order.
  std::map<int, std::vector<std::string>> textHistory;
  // Events the window sent to its logic, for tests that look at notifications.
  std::vector<std::pair<int, ControlEvent>> events;
  // The list box refuses appends beyond this many items (to test that failure).
  int listBoxCapacity;

 private:
  FakeControl* Find(int id, const char* operation);
  const FakeControl* Find(int id, const char* operation) const;
  void Notify(int id, ControlEvent event);

  const DialogTemplate& template_;
  DialogHandler& handler_;
  FakeWindowSystem& system_;
  int resourceId_;
  std::map<int, FakeControl> controls_;
};

// The Filter Response window: keeps what it was last given to draw, and lets the
// test act as the user.
class FakeResponseView : public ResponseView {
 public:
  explicit FakeResponseView(ResponseViewEvents& events) : events_(events) {}

  void Show() override {
    shown = true;
    ++shows;
  }
  ResponseTab CurrentTab() const override { return tab; }
  void ShowResponse(const ResponsePlot& picture) override {
    plot = picture;
    ++responses;
  }
  void ShowPreview(const PreviewPicture& picture) override {
    preview = picture;
    ++previews;
  }
  void ShowAverage(const AveragePicture& picture) override {
    average = picture;
    ++averages;
  }

  // What a user can do.
  void ChooseTab(ResponseTab chosen) {
    tab = chosen;
    events_.OnTabChosen(chosen);
  }
  void ChooseChannel(int position) { events_.OnPreviewChannelChosen(position); }
  void ChooseSpan(int position) { events_.OnPreviewSpanChosen(position); }
  void MoveSlider(int value) { events_.OnPreviewStartChosen(value); }
  void ChooseTrigger(int position) { events_.OnAverageTriggerChosen(position); }
  void ChooseAverageChannel(int position) { events_.OnAverageChannelChosen(position); }
  void ChooseAverageWindow(int position) { events_.OnAverageWindowChosen(position); }
  void Close() {
    shown = false;
    events_.OnViewClosed();
  }
  // As when its owner window ends.
  void Destroy() { events_.OnViewDestroyed(); }

  bool shown = false;
  int shows = 0;
  int responses = 0;
  int previews = 0;
  int averages = 0;
  ResponseTab tab = ResponseTab::Response;
  ResponsePlot plot;
  PreviewPicture preview;
  AveragePicture average;

 private:
  ResponseViewEvents& events_;
};

class FakeWindowSystem : public WindowSystem {
 public:
  struct Message {
    std::string text;
    MessageButtons buttons;
    int busyDepth;  // busy cursor count while it showed
  };

  // Opens a window without running it modally (for driving the main window).
  FakeWindow& Show(const DialogTemplate& dialog, DialogHandler& handler);

  int RunModal(const DialogTemplate& dialog, DialogHandler& handler, DialogWindow* owner) override;
  MessageAnswer MessageBox(const std::string& text, MessageButtons buttons) override;
  FileOpenResult OpenFiles(const FileOpenRequest& request) override;
  FileOpenResult SaveFile(const FileSaveRequest& request) override;
  std::string ConfigFolder() override { return configFolder; }
  std::string FormerConfigFolder() override { return formerConfigFolder; }
  void RaiseBusyCursor() override;
  void LowerBusyCursor() override;
  void PumpEvents() override;
  // Queues task; it runs only when the test asks (RunPosted), as the event loop
  // would run it later.
  void PostToWindowThread(std::function<void()> task) override;
  // Waits up to seconds for posted work, then runs everything posted so far. The
  // number of tasks run.
  int RunPosted(double seconds = 30.0);
  ResponseView* CreateResponseWindow(ResponseViewEvents& events, DialogWindow* owner) override;

  // Scripts: what the user does in the next modal window of a template, what the
  // next open dialogs return, how the next Yes/No questions are answered.
  std::map<int, std::deque<std::function<void(FakeWindow&)>>> dialogScripts;
  std::deque<FileOpenResult> fileAnswers;
  std::deque<FileOpenResult> saveAnswers;
  // The user's configuration folder; empty (the default) remembers nothing.
  std::string configFolder;
  // Where earlier versions remembered them; empty (the default) for none.
  std::string formerConfigFolder;
  std::deque<MessageAnswer> questionAnswers;
  // Called at each pump, with the main window (to act during long work).
  std::function<void(FakeWindow&)> onPump;
  // List boxes of new windows refuse appends beyond this many items.
  int listBoxCapacity = 1 << 20;
  // Called at each message box after it is recorded.
  std::function<void(const Message&)> onMessage;

  // Records.
  std::vector<Message> messages;
  std::vector<FileOpenRequest> fileRequests;
  std::vector<FileSaveRequest> saveRequests;
  std::vector<int> dialogsRun;  // template ids of modal windows, in order
  std::vector<int> ownersOfRuns;  // template id of each run's owner, kNoId for none
  int pumps = 0;
  int busy = 0;
  int maxBusy = 0;
  int busyRaises = 0;

  FakeWindow* Main() { return main_.get(); }
  // The Filter Response windows created, and the template id of each one's owner.
  std::vector<std::unique_ptr<FakeResponseView>> responseViews;
  std::vector<int> responseOwners;
  std::vector<std::string> MessageTexts() const;

 private:
  std::unique_ptr<FakeWindow> main_;
  std::mutex postedMutex_;
  std::condition_variable postedArrived_;
  std::vector<std::function<void()>> posted_;
};

// A chosen single file as the open dialog returns it.
FileOpenResult OneFile(const std::string& path);
// Several chosen files.
FileOpenResult Files(const std::vector<std::string>& paths);

}  // namespace zentrel::app::testing
