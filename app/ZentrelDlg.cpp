// The main window's start-up, its command wiring and its conversion feedback.
#include "app/ZentrelDlg.h"

#include "app/ControlIds.h"
#include "app/SelectChannelsDialog.h"
#include "app/UnattendedWindowSystem.h"
#include "app/WindowTemplates.h"

namespace zentrel::app {

namespace {

// Shown word for word; no count is put in place of the n.
constexpr const char* kProcessingCompleted = "Processing n files completed.";

}  // namespace

// Members are built in the order the class declares them, not the order written here, so
// converter_ must stay declared before panel_, which takes its settings. The two callbacks reach
// members built later, such as response_, and so must not run before this constructor ends.
ZentrelDlg::ZentrelDlg(WindowSystem& windowSystem)
    : windowSystem_(windowSystem),
      converter_(*this),
      panel_(windowSystem, converter_.Settings(), [this] { converter_.SettingsChanged(); }),
      settingsMenu_(windowSystem, panel_,
                    [this] {
                      converter_.SetChannelChoice(settingsMenu_.Channels());
                      UpdateRecordRequest(converter_.Settings());
                      response_.SettingsChanged();
                    }),
      fileLoader_(windowSystem, converter_, *this, progress_, panel_, subject_),
      response_(windowSystem, converter_, panel_) {}

// Stores the window first, since later handlers reach it through window_. The record request comes
// after settingsMenu_.Start because it asks the menu whether records are wanted. Converting and
// channel selection start disabled, as no file is loaded yet.
void ZentrelDlg::OnInitDialog(DialogWindow& window) {
  window_ = &window;
  fileLoader_.Attach(window);
  window.AppendSystemMenuItem(ids::kAboutCommand, ids::kAboutMenuText);
  window.SetIcon(ids::kAppIcon);

  // The oversampling factor is fixed at 2 (Converter::kOversampling).
  fileLoader_.ResetFileState();
  panel_.Start(window);
  settingsMenu_.Start(window);
  UpdateRecordRequest(converter_.Settings());
  window.Enable(ids::kConvertAndSave, false);
  window.Enable(ids::kSelectChannels, false);
  progress_.Create(window);
  window.SetFocus(ids::kLoadFile);
}

void ZentrelDlg::OnShown() {
  if (startFiles_.empty()) {
    return;
  }
  // Taken out of the member before loading, so a second call would find no files. The clear() is
  // needed because a moved-from vector has no guaranteed content.
  const std::vector<std::string> paths = std::move(startFiles_);
  startFiles_.clear();
  startFilesResult_ = fileLoader_.OnStartFiles(paths);
  response_.FileChanged();
  if (closeAfterStartFiles_) {
    // Queued rather than ended here, so it passes through OnCancel and End like the close box, and
    // the settings are remembered on this path too.
    window_->PostClose();
  }
}

// Call before the window runs: OnShown reads both values once.
void ZentrelDlg::SetStartFiles(std::vector<std::string> paths, bool closeAfterwards) {
  startFiles_ = std::move(paths);
  closeAfterStartFiles_ = closeAfterwards;
}

// Clicks on the four buttons are handled here and return; everything else, including text and
// drop-down events, goes to the panel.
void ZentrelDlg::OnControlEvent(int id, ControlEvent event) {
  if (event == ControlEvent::Clicked) {
    switch (id) {
      case ids::kLoadFile:
        fileLoader_.OnLoadFile();
        response_.FileChanged();
        return;
      case ids::kConvertAndSave:
        fileLoader_.OnConvertAndSave();
        return;
      case ids::kSelectChannels:
        OnSelectChannels();
        return;
      case ids::kFilterResponse:
        response_.Open(*window_);
        return;
      default:
        break;
    }
  }
  // If a panel handler sets an edit box, the change event re-enters here at depth 2 and drops back
  // to 1, so it refreshes nothing. The outer call reaches 0 and refreshes the response once, if
  // its own event concerned the settings.
  ++panelEventDepth_;
  const bool settingsEvent = panel_.OnControlEvent(id, event);
  --panelEventDepth_;
  if (settingsEvent && panelEventDepth_ == 0) {
    response_.SettingsChanged();
  }
}

// Enter outside a push button and Escape both end the program, as they end any
// dialog.
void ZentrelDlg::OnOK() { End(kResultOK); }

void ZentrelDlg::OnCancel() { End(kResultCancel); }

// The settings are remembered before the dialog is told to end.
void ZentrelDlg::End(int result) {
  settingsMenu_.Remember();
  window_->EndDialog(result);
}

void ZentrelDlg::OnSystemCommand(int command) {
  // The low four bits are masked off because Windows reserves them in system commands: 0x13 and
  // 0x10 both compare as 0x10. Standing before the lock test, About stays available during a
  // conversion.
  if ((command & ~0xF) == ids::kAboutCommand) {
    OnAbout();
    return;
  }
  // A running conversion or batch keeps the settings it started with; saving
  // them changes nothing and stays possible.
  if (progress_.Locked() && (command & ~0xF) != ids::kSaveSettingsCommand) {
    return;
  }
  if (settingsMenu_.OnCommand(command)) {
    UpdateRecordRequest(converter_.Settings());
  }
}

// Takes the settings as a parameter because ReadFrequencies passes values just read, which may
// differ from converter_.Settings(). An empty request switches records off.
void ZentrelDlg::UpdateRecordRequest(const FilterSettings& settings) {
  if (settingsMenu_.WriteRecords()) {
    converter_.SetRecord(RecordRequest{"zentrel", panel_.ProfileFor(settings)});
  } else {
    converter_.SetRecord(std::nullopt);
  }
}

void ZentrelDlg::OnProcessingCompleted() {
  BusyCursor busy(*this);
  windowSystem_.MessageBox(kProcessingCompleted, MessageButtons::OK);
  window_->PostClose();
}

// The dialog object can live on the stack because RunModal returns only after it has ended.
void ZentrelDlg::OnSelectChannels() {
  CSelectDlg dialog(windowSystem_, *this);
  windowSystem_.RunModal(SelectChannelsTemplate(), dialog, window_);
}

void ZentrelDlg::OnAbout() {
  CAboutDlg about;
  windowSystem_.RunModal(AboutTemplate(), about, window_);
}

void ZentrelDlg::ShowMessage(const std::string& text) {
  windowSystem_.MessageBox(subject_.Decorate(text), MessageButtons::OK);
}

void ZentrelDlg::SetStatus(const std::string& text) { progress_.SetStatus(text); }

void ZentrelDlg::SetProgress(int position) { progress_.SetProgress(position); }

// Handling events in mid-conversion can re-enter this class's handlers, which is why
// OnSystemCommand tests progress_.Locked().
void ZentrelDlg::PumpMessages() { windowSystem_.PumpEvents(); }

void ZentrelDlg::BeginBusy() { windowSystem_.RaiseBusyCursor(); }

void ZentrelDlg::EndBusy() { windowSystem_.LowerBusyCursor(); }

bool ZentrelDlg::ReadFrequencies(FilterSettings& settings) {
  // On failure the earlier record request stays in place.
  if (!panel_.ReadFrequencies(settings)) {
    return false;
  }
  // The conversion's record carries the profile of the settings just read.
  UpdateRecordRequest(settings);
  return true;
}

int ZentrelApp::InitInstance() {
  UnattendedWindowSystem unattended(windowSystem_, unattendedMessages_);
  // Picks a reference, not a copy. unattended is declared before window, so it is destroyed after
  // it and outlives every use.
  WindowSystem& windowSystem = start_.exitAfterLoad ? unattended : windowSystem_;
  ZentrelDlg window(windowSystem);
  window.SetStartFiles(start_.files, start_.exitAfterLoad);
  windowSystem.RunModal(MainWindowTemplate(), window, nullptr);  // its result is not used
  if (start_.exitAfterLoad) {
    // The result starts at -1, so a window that ends before its files were tried also gives status
    // 1.
    return window.StartFilesResult() == 0 ? 0 : 1;
  }
  return 0;
}

}  // namespace zentrel::app
