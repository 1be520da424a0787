// The window's settings profiles: "Save Settings...", "Load Settings..." and
// "Reset Settings" on the context menu beside About, the "Write Record Files"
// switch, and the last settings remembered in the user's configuration folder and
// restored at the next start.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/SettingsPanel.h"
#include "app/WindowSystem.h"
#include "convert/SettingsProfile.h"

namespace zentrel::app {

inline constexpr const char* kSaveSettingsText = "&Save Settings...";
inline constexpr const char* kLoadSettingsText = "&Load Settings...";
inline constexpr const char* kResetSettingsText = "&Reset Settings";
inline constexpr const char* kWriteRecordsText = "&Write Record Files";
inline constexpr const char* kProfileFilter = "Zentrel Settings (*.json)|*.json|All Files (*.*)|*.*||";
// The remembered settings' file in the configuration folder.
inline constexpr const char* kRememberedFileName = "settings.json";

class SettingsMenu {
 public:
  // applied is called after a profile has changed the panel.
  SettingsMenu(WindowSystem& windowSystem, SettingsPanel& panel, std::function<void()> applied);

  // After the panel has started: adds the menu commands and restores the
  // remembered settings (a damaged file is reported and the defaults stay).
  void Start(DialogWindow& window);
  // Runs one of the menu's commands; false for other commands.
  bool OnCommand(int command);
  // Writes the current settings to the configuration folder, for the next start.
  // Settings the panel cannot describe (a bad frequency text) are not remembered.
  void Remember();

  void SaveSettings();
  void LoadSettings();
  void ResetSettings();
  void ToggleRecords();

  // The whole profile: the panel's hardware with the channels and the record
  // switch. Nothing, with problem set, as SettingsPanel::Profile.
  std::optional<SettingsProfile> Profile(std::string& problem) const;
  bool WriteRecords() const { return records_; }
  // The channels a loaded profile lists (from 0), chosen in every file loaded.
  const std::optional<std::vector<std::int32_t>>& Channels() const { return channels_; }
  std::string RememberedPath() const;

 private:
  void Apply(const SettingsProfile& profile);
  // Moves the remembered settings of an earlier version to path, once.
  void TakeOverFormerFile(const std::string& path);

  WindowSystem& windowSystem_;
  SettingsPanel& panel_;
  std::function<void()> applied_;
  DialogWindow* window_ = nullptr;
  bool records_ = true;
  std::optional<std::vector<std::int32_t>> channels_;
};

}  // namespace zentrel::app
