// The scripted window system: control state, user actions and modal runs.
#include "tests/app/FakeWindowSystem.h"

#include "app/FileLoader.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace zentrel::app::testing {

// Plays the platform's part for the window logic: controls are plain state in a map keyed by id,
// calls from the program change that state, and user actions change it and then call the handler.
// Show opens a window and leaves it open for the test to drive, while RunModal keeps its window on
// the stack, plays one queued script and returns the result. Message boxes and file dialogs take
// their answers from queues, and an empty queue fails the test. Posted tasks wait under a mutex
// until RunPosted. A window holds references to its template, handler and system, so these must
// outlive it.
FakeWindow::FakeWindow(const DialogTemplate& dialog, DialogHandler& handler, FakeWindowSystem& system)
    : listBoxCapacity(system.listBoxCapacity),
      template_(dialog),
      handler_(handler),
      system_(system),
      resourceId_(dialog.resourceId) {
  for (const ControlTemplate& control : dialog.controls) {
    // Unnamed controls all carry kNoId and would fall into one map entry, so they get no state.
    if (control.id == kNoId) {
      continue;
    }
    FakeControl& state = controls_[control.id];
    state.kind = control.kind;
    state.text = control.caption;
  }
}

// An unknown id fails the test without stopping it, and the null result lets the caller carry on
// doing nothing. The operation name goes into the message to show which call used the wrong id.
FakeControl* FakeWindow::Find(int id, const char* operation) {
  const auto found = controls_.find(id);
  if (found == controls_.end()) {
    ADD_FAILURE() << operation << ": window " << resourceId_ << " has no control " << id;
    return nullptr;
  }
  return &found->second;
}

const FakeControl* FakeWindow::Find(int id, const char* operation) const {
  // Casting const away is harmless here, since the lookup changes nothing; it keeps the failure
  // message in one place.
  return const_cast<FakeWindow*>(this)->Find(id, operation);
}

const FakeControl& FakeWindow::Control(int id) const {
  // A reference has to refer to something, so an unknown id yields this default control, which
  // outlives the call.
  static const FakeControl missing;
  const FakeControl* control = Find(id, "Control");
  return control != nullptr ? *control : missing;
}

// The event is recorded before the handler runs, so events that the handler causes in turn follow
// it in the list.
void FakeWindow::Notify(int id, ControlEvent event) {
  events.emplace_back(id, event);
  handler_.OnControlEvent(id, event);
}

void FakeWindow::SetText(int id, const std::string& text) {
  FakeControl* control = Find(id, "SetText");
  if (control == nullptr) {
    return;
  }
  // Text and history are updated before the notification, so a handler that reads the control back
  // sees the new text.
  control->text = text;
  textHistory[id].push_back(text);
  // Edit boxes report every change of their text, also one made by the program.
  if (control->kind == ControlKind::EditBox) {
    // The old text is not compared, so setting the same text again notifies again. A handler that
    // sets an edit box from here re-enters SetText.
    Notify(id, ControlEvent::TextChanged);
  }
}

std::string FakeWindow::Text(int id) const {
  const FakeControl* control = Find(id, "Text");
  return control != nullptr ? control->text : std::string();
}

void FakeWindow::Enable(int id, bool enabled) {
  if (FakeControl* control = Find(id, "Enable")) {
    control->enabled = enabled;
  }
}

// An unknown control reads as disabled, besides failing the test.
bool FakeWindow::IsEnabled(int id) const {
  const FakeControl* control = Find(id, "IsEnabled");
  return control != nullptr && control->enabled;
}

void FakeWindow::SetFocus(int id) {
  if (Find(id, "SetFocus") != nullptr) {
    focus = id;
  }
}

// Works on a range of ids, not on the template's groups. CheckRadio(1005, 1010, 1006) checks 1006
// and clears 1005 and 1010, while the kind test skips the push button 1009. A checkId outside the
// range clears them all. No event is sent.
void FakeWindow::CheckRadio(int firstId, int lastId, int checkId) {
  for (auto& [id, control] : controls_) {
    if (id >= firstId && id <= lastId && control.kind == ControlKind::AutoRadioButton) {
      control.checked = id == checkId;
    }
  }
}

// Sends no event, unlike a user's Click on the same control.
void FakeWindow::SetCheck(int id, bool checked) {
  if (FakeControl* control = Find(id, "SetCheck")) {
    EXPECT_TRUE(control->kind == ControlKind::AutoCheckBox || control->kind == ControlKind::AutoRadioButton)
        << "SetCheck on control " << id;
    control->checked = checked;
  }
}

bool FakeWindow::IsChecked(int id) const {
  const FakeControl* control = Find(id, "IsChecked");
  return control != nullptr && control->checked;
}

void FakeWindow::ClearDropDown(int id) {
  if (FakeControl* control = Find(id, "ClearDropDown")) {
    EXPECT_EQ(control->kind, ControlKind::DropDownList) << "ClearDropDown on control " << id;
    control->items.clear();
    // The old position would refer to an item that is gone, so the selection goes back to none.
    control->selection = -1;
  }
}

void FakeWindow::AppendDropDown(int id, const std::string& text) {
  if (FakeControl* control = Find(id, "AppendDropDown")) {
    EXPECT_EQ(control->kind, ControlKind::DropDownList) << "AppendDropDown on control " << id;
    control->items.push_back(text);
  }
}

void FakeWindow::SelectDropDown(int id, int position) {
  if (FakeControl* control = Find(id, "SelectDropDown")) {
    EXPECT_EQ(control->kind, ControlKind::DropDownList) << "SelectDropDown on control " << id;
    // Any position outside the items, -1 included, means no selection. With three items, 2 is kept
    // and 3 becomes -1.
    const bool valid = position >= 0 && position < static_cast<int>(control->items.size());
    control->selection = valid ? position : -1;
  }
}

int FakeWindow::DropDownSelection(int id) const {
  const FakeControl* control = Find(id, "DropDownSelection");
  return control != nullptr ? control->selection : -1;
}

// Returns the new line's position, -1 for an unknown control and -2 when the list is full. With a
// capacity of 2 the calls give 0, 1, then -2.
int FakeWindow::AppendListBox(int id, const std::string& text) {
  FakeControl* control = Find(id, "AppendListBox");
  if (control == nullptr) {
    return -1;
  }
  EXPECT_EQ(control->kind, ControlKind::ListBox) << "AppendListBox on control " << id;
  if (static_cast<int>(control->items.size()) >= listBoxCapacity) {
    return -2;
  }
  control->items.push_back(text);
  // Both vectors must grow together, because the selection calls check positions against
  // itemSelected alone.
  control->itemSelected.push_back(false);
  return static_cast<int>(control->items.size()) - 1;
}

void FakeWindow::SetListBoxSelected(int id, int position, bool selected) {
  FakeControl* control = Find(id, "SetListBoxSelected");
  if (control == nullptr || position < 0 || position >= static_cast<int>(control->itemSelected.size())) {
    return;
  }
  control->itemSelected[static_cast<std::size_t>(position)] = selected;
}

bool FakeWindow::IsListBoxSelected(int id, int position) const {
  const FakeControl* control = Find(id, "IsListBoxSelected");
  if (control == nullptr || position < 0 || position >= static_cast<int>(control->itemSelected.size())) {
    return false;
  }
  return control->itemSelected[static_cast<std::size_t>(position)];
}

std::vector<int> FakeWindow::ListBoxSelection(int id, int maxCount) const {
  std::vector<int> positions;
  const FakeControl* control = Find(id, "ListBoxSelection");
  if (control == nullptr) {
    return positions;
  }
  for (std::size_t i = 0; i < control->itemSelected.size() && static_cast<int>(positions.size()) < maxCount; ++i) {
    if (control->itemSelected[i]) {
      positions.push_back(static_cast<int>(i));
    }
  }
  return positions;
}

void FakeWindow::CreateProgressBar(int id, PixelRect rect) {
  EXPECT_EQ(controls_.count(id), 0u) << "progress bar id " << id << " already used";
  // Indexing creates the entry, as progress bars are not part of any template and are added while
  // the window is open.
  FakeControl& control = controls_[id];
  control.isProgressBar = true;
  control.rect = rect;
}

void FakeWindow::SetProgressRange(int id, int low, int high) {
  if (FakeControl* control = Find(id, "SetProgressRange")) {
    EXPECT_TRUE(control->isProgressBar);
    control->rangeLow = low;
    control->rangeHigh = high;
  }
}

void FakeWindow::SetProgressPosition(int id, int position) {
  if (FakeControl* control = Find(id, "SetProgressPosition")) {
    EXPECT_TRUE(control->isProgressBar);
    // Tells a bar that was set to 0 from one that was never set.
    control->positionSet = true;
    // Clamping needs the low end not above the high end. In a range of 0 to 100, 120 is kept as
    // 100. A later change of range leaves the stored position as it is.
    control->position = std::clamp(position, control->rangeLow, control->rangeHigh);
  }
}

void FakeWindow::AppendSystemMenuItem(int command, const std::string& text) { systemMenu.emplace_back(command, text); }

void FakeWindow::SetMenuCommandChecked(int command, bool checked) {
  for (MenuCommand& item : menuCommands) {
    if (item.command == command) {
      EXPECT_TRUE(item.checkable) << "check mark on a plain command " << command;
      item.checked = checked;
      return;
    }
  }
  ADD_FAILURE() << "no menu command " << command;
}

// The reference points into menuCommands, so it holds only until another command is appended.
const MenuCommand& FakeWindow::Command(int command) const {
  for (const MenuCommand& item : menuCommands) {
    if (item.command == command) return item;
  }
  ADD_FAILURE() << "no menu command " << command;
  static const MenuCommand kNone;
  return kNone;
}

// The first result wins. When OK has ended the dialog, a posted close that arrives later cannot
// replace its result.
void FakeWindow::EndDialog(int dialogResult) {
  if (!ended) {
    ended = true;
    result = dialogResult;
  }
}

// Only counts the request, so the handler that posts it finishes before OnCancel runs.
void FakeWindow::PostClose() { ++closeRequests; }

void FakeWindow::DeliverPostedClose() {
  while (closeRequests > 0) {
    // Counted down before the call, so a close posted from within OnCancel is kept and handled by
    // this same loop.
    --closeRequests;
    handler_.OnCancel();  // the close request ends a dialog as Cancel does
  }
}

// The control's state changes before the handler hears of it, so the handler reads the new check
// marks.
bool FakeWindow::Click(int id) {
  FakeControl* control = Find(id, "Click");
  if (control == nullptr || !control->enabled) {
    return false;
  }
  switch (control->kind) {
    case ControlKind::PushButton:
      // Ids 1 and 2 go straight to OnOK and OnCancel, so they leave no entry in the recorded
      // events.
      if (id == 1) {
        handler_.OnOK();
      } else if (id == 2) {
        handler_.OnCancel();
      } else {
        Notify(id, ControlEvent::Clicked);
      }
      return true;
    case ControlKind::AutoRadioButton:
      // The group comes from the template, so checking one button clears exactly its own group: a
      // click on 1022 clears 1023 and leaves 1005 alone.
      for (int member : RadioGroupOf(template_, id)) {
        controls_[member].checked = member == id;
      }
      Notify(id, ControlEvent::Clicked);
      return true;
    case ControlKind::AutoCheckBox:
      control->checked = !control->checked;
      Notify(id, ControlEvent::Clicked);
      return true;
    default:
      ADD_FAILURE() << "control " << id << " cannot be clicked";
      return false;
  }
}

bool FakeWindow::Choose(int id, int position) {
  FakeControl* control = Find(id, "Choose");
  if (control == nullptr || !control->enabled) {
    return false;
  }
  EXPECT_EQ(control->kind, ControlKind::DropDownList);
  EXPECT_GE(position, 0);
  EXPECT_LT(position, static_cast<int>(control->items.size())) << "list " << id;
  control->selection = position;
  // Sent even when the position was already selected; SelectDropDown, the program's way to select,
  // sends nothing.
  Notify(id, ControlEvent::DropDownClosed);
  return true;
}

// The logic gets the same event as after Choose, so it must find out for itself that the selection
// did not change.
bool FakeWindow::CloseUnchanged(int id) {
  FakeControl* control = Find(id, "CloseUnchanged");
  if (control == nullptr || !control->enabled) {
    return false;
  }
  Notify(id, ControlEvent::DropDownClosed);
  return true;
}

bool FakeWindow::Type(int id, const std::string& text) {
  FakeControl* control = Find(id, "Type");
  if (control == nullptr || !control->enabled) {
    return false;
  }
  EXPECT_EQ(control->kind, ControlKind::EditBox);
  // The whole text arrives in one step, giving one TextChanged and not one for each key. It also
  // goes into textHistory.
  SetText(id, text);
  return true;
}

// Flips one line and leaves the others alone. No event is sent, so the logic learns of it only by
// reading the selection.
bool FakeWindow::ToggleListItem(int id, int position) {
  FakeControl* control = Find(id, "ToggleListItem");
  if (control == nullptr || !control->enabled || position < 0 ||
      position >= static_cast<int>(control->itemSelected.size())) {
    return false;
  }
  const std::size_t index = static_cast<std::size_t>(position);
  control->itemSelected[index] = !control->itemSelected[index];
  return true;
}

FakeWindow& FakeWindowSystem::Show(const DialogTemplate& dialog, DialogHandler& handler) {
  // Stored before OnInitDialog, so that a pump during initialisation already finds the new window.
  // A previous main window is destroyed here.
  main_ = std::make_unique<FakeWindow>(dialog, handler, *this);
  handler.OnInitDialog(*main_);
  if (!main_->ended) {
    handler.OnShown();
  }
  return *main_;
}

int FakeWindowSystem::RunModal(const DialogTemplate& dialog, DialogHandler& handler, DialogWindow* owner) {
  dialogsRun.push_back(dialog.resourceId);
  // The cast of a null owner is null too, so a window without an owner is recorded as kNoId.
  auto* ownerWindow = dynamic_cast<FakeWindow*>(owner);
  ownersOfRuns.push_back(ownerWindow != nullptr ? ownerWindow->ResourceId() : kNoId);
  FakeWindow window(dialog, handler, *this);
  handler.OnInitDialog(window);
  if (!window.ended) {
    handler.OnShown();
  }
  // A dialog that ends itself while opening uses up no script; the queue stays as it was for the
  // next run.
  if (window.ended) {
    return window.result;
  }
  auto& scripts = dialogScripts[dialog.resourceId];
  if (scripts.empty()) {
    ADD_FAILURE() << "no script for window " << dialog.resourceId;
    return kResultCancel;
  }
  // Taken out of the queue before it runs, because the script may open the same template again,
  // and that inner run must take the next script.
  const auto script = std::move(scripts.front());
  scripts.pop_front();
  script(window);
  // Delivered before the check below, so a dialog whose logic closes through PostClose counts as
  // ended.
  window.DeliverPostedClose();
  if (!window.ended) {
    ADD_FAILURE() << "the script left window " << dialog.resourceId << " open";
    return kResultCancel;
  }
  return window.result;
}

MessageAnswer FakeWindowSystem::MessageBox(const std::string& text, MessageButtons buttons) {
  // Recorded together with the busy depth before onMessage runs, so the callback finds this
  // message already in the list.
  messages.push_back(Message{text, buttons, busy});
  if (onMessage) {
    onMessage(messages.back());
  }
  // Plain messages return here and use up no answer, so questionAnswers needs entries only for
  // real questions.
  if (buttons == MessageButtons::OK) {
    return MessageAnswer::OK;
  }
  if (questionAnswers.empty()) {
    ADD_FAILURE() << "unanswered question: " << text;
    return MessageAnswer::No;
  }
  const MessageAnswer answer = questionAnswers.front();
  questionAnswers.pop_front();
  return answer;
}

FileOpenResult FakeWindowSystem::OpenFiles(const FileOpenRequest& request) {
  fileRequests.push_back(request);
  if (fileAnswers.empty()) {
    ADD_FAILURE() << "unanswered open dialog";
    return {};
  }
  FileOpenResult answer = fileAnswers.front();
  // The answer has already left the queue, so a choice that is too long is used up and the next
  // dialog gets the next one.
  fileAnswers.pop_front();
  // As the real dialog: a choice whose names do not fit the buffer fails.
  if (!SelectionFitsNameBuffer(answer.paths, request.nameBufferSize)) {
    return {};
  }
  return answer;
}

FileOpenResult FakeWindowSystem::SaveFile(const FileSaveRequest& request) {
  saveRequests.push_back(request);
  if (saveAnswers.empty()) {
    ADD_FAILURE() << "unanswered save dialog";
    return {};
  }
  FileOpenResult answer = saveAnswers.front();
  saveAnswers.pop_front();
  return answer;
}

// The view belongs to responseViews, and the caller gets a bare pointer. It stays valid as the
// vector grows, since only the owning pointers move.
ResponseView* FakeWindowSystem::CreateResponseWindow(ResponseViewEvents& events, DialogWindow* owner) {
  auto* window = dynamic_cast<FakeWindow*>(owner);
  responseOwners.push_back(window != nullptr ? window->ResourceId() : kNoId);
  responseViews.push_back(std::make_unique<FakeResponseView>(events));
  return responseViews.back().get();
}

// Raises nest. Raise, raise, lower, raise leaves busy at 2, busyRaises at 3 and maxBusy at 2.
void FakeWindowSystem::RaiseBusyCursor() {
  ++busy;
  ++busyRaises;
  maxBusy = std::max(maxBusy, busy);
}

void FakeWindowSystem::LowerBusyCursor() {
  EXPECT_GT(busy, 0) << "busy cursor lowered more often than raised";
  --busy;
}

void FakeWindowSystem::PumpEvents() {
  ++pumps;
  // Pumps are counted in any case, but the callback needs a main window opened by Show; modal
  // windows are not passed to it.
  if (onPump && main_) {
    onPump(*main_);
  }
}

// May be called from another thread. The lock ends before the notification, so a woken RunPosted
// can take the mutex at once.
void FakeWindowSystem::PostToWindowThread(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    posted_.push_back(std::move(task));
  }
  postedArrived_.notify_all();
}

int FakeWindowSystem::RunPosted(double seconds) {
  std::vector<std::function<void()>> tasks;
  {
    std::unique_lock<std::mutex> lock(postedMutex_);
    // The condition covers work posted before the wait began, which returns at once, and wakes
    // without work. After a timeout the queue is empty and the result is 0.
    postedArrived_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !posted_.empty(); });
    // Swapping empties the queue under the lock and lets the tasks run without it. A task may
    // therefore post again; that work waits for the next call.
    tasks.swap(posted_);
  }
  for (std::function<void()>& task : tasks) {
    task();
  }
  return static_cast<int>(tasks.size());
}

std::vector<std::string> FakeWindowSystem::MessageTexts() const {
  std::vector<std::string> texts;
  for (const Message& message : messages) {
    texts.push_back(message.text);
  }
  return texts;
}

FileOpenResult OneFile(const std::string& path) {
  FileOpenResult result;
  result.confirmed = true;
  result.paths = {path};
  // The name is the last part of the path, so "/data/a.bin" gives "a.bin". The path type is used
  // in between so that the platform's own separators apply.
  result.fileName = platform::Utf8FromPath(platform::PathFromUtf8(path).filename());
  return result;
}

// Leaves fileName at its default, since several paths have no single name.
FileOpenResult Files(const std::vector<std::string>& paths) {
  FileOpenResult result;
  result.confirmed = true;
  result.paths = paths;
  return result;
}

}  // namespace zentrel::app::testing
