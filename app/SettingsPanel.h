// The filter settings panel of the main window: the headstage, preamplifier,
// breakout-board and separator controls, their defaults and enabling rules, and
// the reading of the three frequency boxes when a conversion asks for them.
#pragma once

#include <functional>

#include "app/PanelLists.h"
#include "app/WindowSystem.h"
#include "filters/FilterSettings.h"

namespace zentrel::app {

class SettingsPanel {
 public:
  // settings is the record the conversion uses; settingsChanged clears the flag
  // that says the filter chain matches the settings.
  SettingsPanel(WindowSystem& windowSystem, FilterSettings& settings, std::function<void()> settingsChanged);

  // The panel's share of the main window's start-up: initial values, list
  // contents, shown values and enabling.
  void Start(DialogWindow& window);

  // Handles an event of one of the panel's controls; false for other controls.
  bool OnControlEvent(int id, ControlEvent event);

  // Writes the selected preset into the settings (nothing when none is selected).
  void LoadPresetValues();
  // Shows the preamplifier settings in the arbitrary controls.
  void ShowPreampValues();
  void UpdatePanelEnabling();
  // Reads the three frequency boxes into settings, with a message and a default
  // for each bad one.
  void ReadFrequencies(FilterSettings& target);
  // The settings a conversion would use now: the panel's values with the three
  // frequency boxes read as ReadFrequencies reads them, but without its messages.
  FilterSettings CurrentSettings() const;

  PreampMode Mode() const { return mode_; }

 private:
  void Clear() { settingsChanged_(); }

  WindowSystem& windowSystem_;
  FilterSettings& settings_;
  std::function<void()> settingsChanged_;
  DialogWindow* window_ = nullptr;
  PreampMode mode_ = PreampMode::Predefined;
};

}  // namespace zentrel::app
