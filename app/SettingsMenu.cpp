// Saving, loading, resetting and remembering the window's settings profile.
#include "app/SettingsMenu.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "app/ControlIds.h"
#include "app/FileLoader.h"
#include "convert/ConversionMessages.h"
#include "platform/Platform.h"

namespace zentrel::app {

namespace {

// Keeps the window's settings profile in step with files the user picks and with one remembered
// between starts. Profile joins the panel's settings with the channels and the records switch held
// here, and both saving and remembering write that. Loading, resetting and the restore at start
// all go through Apply, which spreads a profile back to the panel, the members and the menu check
// mark. Start has to run first, because it sets the window the other steps use.
constexpr const char* kCantSave = "The settings could not be saved: %s";
constexpr const char* kCantLoad = "The settings file %s could not be loaded: %s";
constexpr const char* kCantRestore =
    "The remembered settings in %s could not be read: %s. The window starts with the default settings.";
constexpr const char* kCantTakeOver = "The remembered settings in %s could not be moved to %s: %s";
constexpr const char* kCantRemember = "The settings could not be remembered for the next start: %s";

}  // namespace

SettingsMenu::SettingsMenu(WindowSystem& windowSystem, SettingsPanel& panel, std::function<void()> applied)
    : windowSystem_(windowSystem), panel_(panel), applied_(std::move(applied)) {}

void SettingsMenu::Start(DialogWindow& window) {
  window_ = &window;
  window.AppendMenuCommand({ids::kSaveSettingsCommand, kSaveSettingsText, "Ctrl+S", true, false, false});
  window.AppendMenuCommand({ids::kLoadSettingsCommand, kLoadSettingsText, "Ctrl+O", false, false, false});
  window.AppendMenuCommand({ids::kResetSettingsCommand, kResetSettingsText, "Ctrl+R", false, false, false});
  window.AppendMenuCommand({ids::kWriteRecordsCommand, kWriteRecordsText, "", true, true, records_});

  const std::string path = RememberedPath();
  // Done before looking for the remembered file, so that a file just moved from the former folder
  // is restored in this same start.
  TakeOverFormerFile(path);
  std::error_code error;
  // With the error code overload a failed lookup does not throw; it counts as no file, and the
  // window keeps its defaults without a message.
  if (path.empty() || !std::filesystem::exists(platform::PathFromUtf8(path), error)) {
    return;
  }
  std::string problem;
  const std::optional<SettingsProfile> remembered = ReadProfileFile(path, problem);
  if (!remembered) {
    windowSystem_.MessageBox(text::FormatMessage(kCantRestore, path.c_str(), problem.c_str()), MessageButtons::OK);
    return;
  }
  Apply(*remembered);
}

bool SettingsMenu::OnCommand(int command) {
  // The low four bits are ignored, so 0x1234 is handled as 0x1230. A command id must therefore be
  // a multiple of 16 to match a case here.
  switch (command & ~0xF) {
    case ids::kSaveSettingsCommand:
      SaveSettings();
      return true;
    case ids::kLoadSettingsCommand:
      LoadSettings();
      return true;
    case ids::kResetSettingsCommand:
      ResetSettings();
      return true;
    case ids::kWriteRecordsCommand:
      ToggleRecords();
      return true;
    default:
      return false;
  }
}

std::optional<SettingsProfile> SettingsMenu::Profile(std::string& problem) const {
  std::optional<SettingsProfile> profile = panel_.Profile(problem);
  if (profile) {
    profile->channels = channels_;
    profile->records = records_;
  }
  return profile;
}

void SettingsMenu::SaveSettings() {
  std::string problem;
  // Checked before the file dialog opens, so that nobody picks a name for settings that cannot be
  // saved. The problem text comes from the panel.
  const std::optional<SettingsProfile> profile = Profile(problem);
  if (!profile) {
    windowSystem_.MessageBox(text::FormatMessage(kCantSave, problem.c_str()), MessageButtons::OK);
    return;
  }
  FileSaveRequest request;
  request.filter = kProfileFilter;
  request.defaultExtension = "json";
  request.suggestedName = "settings.json";
  const FileOpenResult chosen = windowSystem_.SaveFile(request);
  if (!chosen.confirmed || chosen.paths.empty()) {
    return;
  }
  if (!WriteProfileFile(chosen.paths.front(), *profile, problem)) {
    windowSystem_.MessageBox(text::FormatMessage(kCantSave, problem.c_str()), MessageButtons::OK);
  }
}

void SettingsMenu::LoadSettings() {
  FileOpenRequest request;
  request.filter = kProfileFilter;
  request.defaultExtension = "json";
  request.nameBufferSize = kFileNameBufferSize;
  const FileOpenResult chosen = windowSystem_.OpenFiles(request);
  if (!chosen.confirmed || chosen.paths.empty()) {
    return;
  }
  std::string problem;
  const std::optional<SettingsProfile> profile = ReadProfileFile(chosen.paths.front(), problem);
  // A file that cannot be read leaves the current settings untouched, since Apply is reached only
  // with a complete profile.
  if (!profile) {
    windowSystem_.MessageBox(text::FormatMessage(kCantLoad, chosen.paths.front().c_str(), problem.c_str()), MessageButtons::OK);
    return;
  }
  Apply(*profile);
}

// A default profile also replaces the channels and the records switch, not just what the panel
// shows.
void SettingsMenu::ResetSettings() { Apply(SettingsProfile{}); }

void SettingsMenu::ToggleRecords() {
  records_ = !records_;
  window_->SetMenuCommandChecked(ids::kWriteRecordsCommand, records_);
}

// The callback comes last, so that whoever it tells finds the panel, the channels, the records
// switch and the check mark already agreeing.
void SettingsMenu::Apply(const SettingsProfile& profile) {
  panel_.Apply(profile);
  channels_ = profile.channels;
  records_ = profile.records;
  window_->SetMenuCommandChecked(ids::kWriteRecordsCommand, records_);
  applied_();
}

void SettingsMenu::TakeOverFormerFile(const std::string& path) {
  const std::string formerFolder = windowSystem_.FormerConfigFolder();
  if (path.empty() || formerFolder.empty()) {
    return;
  }
  namespace fs = std::filesystem;
  const fs::path former = platform::PathFromUtf8(formerFolder) / kRememberedFileName;
  const fs::path target = platform::PathFromUtf8(path);
  std::error_code error;
  // A file already at the new place wins and the former one stays where it is, so newer settings
  // are never overwritten by older ones.
  if (fs::exists(target, error) || !fs::is_regular_file(former, error)) {
    return;
  }
  fs::create_directories(target.parent_path(), error);
  // The rename sets the error code afresh, so a folder that could not be created shows up here as
  // a failed rename, then as a failed copy, and is reported below.
  fs::rename(former, target, error);
  if (error) {
    // Another file system: copied, then the former one removed, so that it is
    // taken over only once.
    error.clear();
    if (fs::copy_file(former, target, error)) {
      fs::remove(former, error);
    }
  }
  if (error) {
    windowSystem_.MessageBox(text::FormatMessage(kCantTakeOver, platform::Utf8FromPath(former).c_str(), path.c_str(),
                                                 error.message().c_str()),
                             MessageButtons::OK);
    return;
  }
  // The folder earlier versions made holds nothing else of ours.
  fs::remove(platform::PathFromUtf8(formerFolder), error);
}

// An empty result means there is no place to remember settings, and the callers then skip their
// file work.
std::string SettingsMenu::RememberedPath() const {
  const std::string folder = windowSystem_.ConfigFolder();
  if (folder.empty()) {
    return {};
  }
  return platform::Utf8FromPath(platform::PathFromUtf8(folder) / kRememberedFileName);
}

void SettingsMenu::Remember() {
  const std::string path = RememberedPath();
  std::string problem;
  const std::optional<SettingsProfile> profile = Profile(problem);
  // Settings that do not form a valid profile are passed over without a message, and the file
  // remembered earlier stays as it was.
  if (path.empty() || !profile) {
    return;
  }
  std::error_code error;
  std::filesystem::create_directories(platform::PathFromUtf8(path).parent_path(), error);
  // The error code is tested rather than the return value, because create_directories also returns
  // false when the folder already exists.
  if (error) {
    windowSystem_.MessageBox(text::FormatMessage(kCantRemember, error.message().c_str()), MessageButtons::OK);
    return;
  }
  if (!WriteProfileFile(path, *profile, problem)) {
    windowSystem_.MessageBox(text::FormatMessage(kCantRemember, problem.c_str()), MessageButtons::OK);
  }
}

}  // namespace zentrel::app
