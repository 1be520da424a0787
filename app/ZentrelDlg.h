// The main window: owns the conversion (headers, per-file tables, settings and
// filter chain), wires its buttons to loading, conversion and channel selection,
// and reports a running conversion through the status line and progress bar.
#pragma once

#include <iostream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/FileLoader.h"
#include "app/FilterResponseWindow.h"
#include "app/ProgressStatus.h"
#include "app/SettingsMenu.h"
#include "app/SettingsPanel.h"
#include "app/StartArguments.h"
#include "app/WindowSystem.h"
#include "convert/ConversionFeedback.h"
#include "convert/Converter.h"

namespace zentrel::app {

// The About box: its OK button, Enter, Escape or the close box end it.
class CAboutDlg : public DialogHandler {
 public:
  void OnInitDialog(DialogWindow& window) override { window_ = &window; }
  void OnOK() override { window_->EndDialog(kResultOK); }
  void OnCancel() override { window_->EndDialog(kResultCancel); }

 private:
  DialogWindow* window_ = nullptr;
};

class ZentrelDlg : public DialogHandler, public ConversionFeedback {
 public:
  explicit ZentrelDlg(WindowSystem& windowSystem);

  // Window events.
  void OnInitDialog(DialogWindow& window) override;
  void OnShown() override;
  void OnControlEvent(int id, ControlEvent event) override;
  void OnOK() override;
  void OnCancel() override;
  void OnSystemCommand(int command) override;
  void OnProcessingCompleted() override;

  // What a running conversion reports.
  void ShowMessage(const std::string& text) override;
  void SetStatus(const std::string& text) override;
  void SetProgress(int position) override;
  void PumpMessages() override;
  void BeginBusy() override;
  void EndBusy() override;
  bool ReadFrequencies(FilterSettings& settings) override;

  // Files to load as soon as the window shows, as if chosen with "Load File...";
  // with closeAfterwards the window then closes itself.
  void SetStartFiles(std::vector<std::string> paths, bool closeAfterwards);
  // 0 when the start files left a file loaded or ran (or declined) their batch,
  // -1 when they could not be loaded or none were given.
  int StartFilesResult() const { return startFilesResult_; }

  void ResetFileState() { fileLoader_.ResetFileState(); }
  void OnSelectChannels();
  void OnAbout();
  // Remembers the settings for the next start and ends the window.
  void End(int result);
  // Asks the conversion for records (with the profile of settings) or not, as the
  // menu's switch says.
  void UpdateRecordRequest(const FilterSettings& settings);

  Converter& Conversion() { return converter_; }
  const SettingsPanel& Panel() const { return panel_; }
  SettingsMenu& Profiles() { return settingsMenu_; }
  const FileLoader& Files() const { return fileLoader_; }
  const FilterResponseWindow& Response() const { return response_; }

 private:
  WindowSystem& windowSystem_;
  DialogWindow* window_ = nullptr;
  Converter converter_;
  SettingsPanel panel_;
  SettingsMenu settingsMenu_;
  ProgressStatus progress_;
  MessageSubject subject_;
  FileLoader fileLoader_;
  FilterResponseWindow response_;
  // Panel handlers running (they can nest: a handler that sets an edit box's
  // text gets its change event); the response follows when the outermost ends.
  int panelEventDepth_ = 0;
  std::vector<std::string> startFiles_;
  bool closeAfterStartFiles_ = false;
  int startFilesResult_ = -1;
};

// The application: runs the main window modally; the program ends with it.
class ZentrelApp {
 public:
  // With exitAfterLoad, messages go to unattendedMessages (standard error)
  // instead of boxes that would wait for a click.
  explicit ZentrelApp(WindowSystem& windowSystem, StartRequest start = {},
                      std::ostream& unattendedMessages = std::cerr)
      : windowSystem_(windowSystem), start_(std::move(start)), unattendedMessages_(unattendedMessages) {}
  // Returns the program's exit status once the main window has ended: 0, or with
  // exitAfterLoad 1 when the start files did not load.
  int InitInstance();

 private:
  WindowSystem& windowSystem_;
  StartRequest start_;
  std::ostream& unattendedMessages_;
};

}  // namespace zentrel::app
