// The filter settings panel of the main window: the headstage, preamplifier,
// breakout-board and separator controls, the choice of the phase-only method, their defaults and enabling rules, and
// the reading of the three frequency boxes when a conversion asks for them.
#pragma once

#include <functional>

#include "app/PanelLists.h"
#include "app/WindowSystem.h"
#include "convert/SettingsProfile.h"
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
  void UpdatePanelEnabling() const;
  // Reads the three frequency boxes into settings, with a message and a default
  // for each bad one; false when one was bad (nothing may be converted then).
  bool ReadFrequencies(FilterSettings& target);
  // The settings a conversion would use now: the panel's values with the three
  // frequency boxes read as ReadFrequencies reads them, but without its messages.
  FilterSettings CurrentSettings() const;

  PreampMode Mode() const { return mode_; }

  // The panel as a profile (hardware only: no channels, records on): the preset's
  // position in the Pre-defined mode, else the arbitrary filters, with the three
  // frequency boxes read as a conversion reads them. Nothing, with problem set to
  // the message, when a box holds a bad text or a value no profile takes.
  std::optional<SettingsProfile> Profile(std::string& problem) const;
  // The profile for the settings a conversion has just read (frequencies included).
  SettingsProfile ProfileFor(const FilterSettings& settings) const;
  // Shows the profile's hardware in every control and makes it the settings, as if
  // the window had started with it; clears the chain's flag.
  void Apply(const SettingsProfile& profile);

 private:
  void Clear() { settingsChanged_(); }
  // Shows the radios, check boxes, separator controls and enabling for the values.
  void ShowAllValues();

  WindowSystem& windowSystem_;
  FilterSettings& settings_;
  std::function<void()> settingsChanged_;
  DialogWindow* window_ = nullptr;
  PreampMode mode_ = PreampMode::Predefined;
};

}  // namespace zentrel::app
