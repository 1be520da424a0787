// The settings panel's start-up, handlers, enabling rules and frequency reading.
#include "app/SettingsPanel.h"

#include <cstdio>
#include <string>
#include <utility>

#include "app/ControlIds.h"
#include "app/FrequencyText.h"
#include "convert/PreampPresets.h"

namespace zentrel::app {

namespace {

constexpr const char* kBadHighpass = "Bad highpass frequency, please correct and retry!";
constexpr const char* kBadLowpass = "Bad lowpass frequency, please correct and retry!";

std::string FormatFrequency(double hz) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", hz);
  return text;
}

int HeadstageRadio(HeadstageCoupling coupling) {
  switch (coupling) {
    case HeadstageCoupling::StandardAC:
      return ids::kHeadstageStandardAC;
    case HeadstageCoupling::VlsiAC:
      return ids::kHeadstageVlsiAC;
    case HeadstageCoupling::DC:
      break;
  }
  return ids::kHeadstageDC;
}

}  // namespace

SettingsPanel::SettingsPanel(WindowSystem& windowSystem, FilterSettings& settings,
                             std::function<void()> settingsChanged)
    : windowSystem_(windowSystem), settings_(settings), settingsChanged_(std::move(settingsChanged)) {}

void SettingsPanel::Start(DialogWindow& window) {
  window_ = &window;

  // Every start begins with the first preset and the separator off.
  mode_ = PreampMode::Predefined;
  // The first twelve fields start from FilterSettings' own defaults; the slow rate
  // and the factor belong to the conversion.
  FilterSettings defaults;
  defaults.slowRate = settings_.slowRate;
  defaults.oversampling = settings_.oversampling;
  settings_ = defaults;
  Clear();

  window.CheckRadio(ids::kPredefinedMode, ids::kArbitraryMode,
                    mode_ == PreampMode::Predefined ? ids::kPredefinedMode : ids::kArbitraryMode);
  window.CheckRadio(ids::kHeadstageDC, ids::kHeadstageVlsiAC, HeadstageRadio(settings_.headstageCoupling));
  window.SetCheck(ids::kBreakoutBoard, settings_.breakoutBoard);
  window.SetCheck(ids::kSeparatorEnable, settings_.separatorEnabled);

  window.ClearDropDown(ids::kPresetList);
  for (const PreampPreset& preset : PreampPresets()) {
    window.AppendDropDown(ids::kPresetList, preset.label);
  }
  window.SelectDropDown(ids::kPresetList, 0);

  for (const char* text : kFilterTypeTexts) {
    window.AppendDropDown(ids::kHighpassType, text);
    window.AppendDropDown(ids::kLowpassType, text);
  }
  for (const char* text : kPoleTexts) {
    window.AppendDropDown(ids::kHighpassPoles, text);
    window.AppendDropDown(ids::kLowpassPoles, text);
  }
  ShowPreampValues();

  window.SetCheck(ids::kSeparatorEnable, false);
  for (const char* text : kSeparatorTypeTexts) {
    window.AppendDropDown(ids::kSeparatorType, text);
  }
  window.SelectDropDown(ids::kSeparatorType, PositionForSeparatorType(settings_.separatorType));
  for (int item = 0; item < kSeparatorPoleItems; ++item) {
    window.AppendDropDown(ids::kSeparatorPoles, std::to_string(SeparatorPolesForPosition(item)));
  }
  window.SelectDropDown(ids::kSeparatorPoles, PositionForSeparatorPoles(settings_.separatorPoles));
  window.SetText(ids::kSeparatorFreq, FormatFrequency(settings_.separatorFreq));

  UpdatePanelEnabling();
}

void SettingsPanel::LoadPresetValues() {
  ApplyPreset(window_->DropDownSelection(ids::kPresetList), settings_);
}

void SettingsPanel::ShowPreampValues() {
  DialogWindow& window = *window_;
  window.SelectDropDown(ids::kHighpassType, PositionForFilterType(settings_.highpassType));
  window.SelectDropDown(ids::kLowpassType, PositionForFilterType(settings_.lowpassType));
  window.SelectDropDown(ids::kHighpassPoles, PositionForPoles(settings_.highpassPoles));
  window.SelectDropDown(ids::kLowpassPoles, PositionForPoles(settings_.lowpassPoles));
  window.SetText(ids::kHighpassFreq, FormatFrequency(settings_.highpassFreq));
  window.SetText(ids::kLowpassFreq, FormatFrequency(settings_.lowpassFreq));
}

void SettingsPanel::UpdatePanelEnabling() {
  DialogWindow& window = *window_;
  const bool predefined = mode_ == PreampMode::Predefined;
  window.Enable(ids::kPresetList, predefined);
  for (int id : {ids::kHighpassType, ids::kHighpassPoles, ids::kHighpassFreq, ids::kLowpassType,
                 ids::kLowpassPoles, ids::kLowpassFreq}) {
    window.Enable(id, !predefined);
  }
  for (int id : {ids::kSeparatorType, ids::kSeparatorPoles, ids::kSeparatorFreq}) {
    window.Enable(id, settings_.separatorEnabled);
  }
}

bool SettingsPanel::OnControlEvent(int id, ControlEvent event) {
  DialogWindow& window = *window_;
  if (event == ControlEvent::Clicked) {
    switch (id) {
      case ids::kHeadstageDC:
        settings_.headstageCoupling = HeadstageCoupling::DC;
        Clear();
        return true;
      case ids::kHeadstageStandardAC:
        settings_.headstageCoupling = HeadstageCoupling::StandardAC;
        Clear();
        return true;
      case ids::kHeadstageVlsiAC:
        settings_.headstageCoupling = HeadstageCoupling::VlsiAC;
        Clear();
        return true;
      case ids::kBreakoutBoard:
        settings_.breakoutBoard = !settings_.breakoutBoard;
        Clear();
        return true;
      case ids::kPredefinedMode:
        mode_ = PreampMode::Predefined;
        LoadPresetValues();
        ShowPreampValues();
        Clear();
        UpdatePanelEnabling();
        return true;
      case ids::kArbitraryMode:
        // Arbitrary filters start from the selected preset's values.
        mode_ = PreampMode::Arbitrary;
        Clear();
        UpdatePanelEnabling();
        LoadPresetValues();
        ShowPreampValues();
        Clear();
        return true;
      case ids::kSeparatorEnable:
        Clear();
        settings_.separatorEnabled = !settings_.separatorEnabled;
        UpdatePanelEnabling();
        return true;
      default:
        return false;
    }
  }
  if (event == ControlEvent::DropDownClosed) {
    switch (id) {
      case ids::kPresetList:
        LoadPresetValues();
        ShowPreampValues();
        Clear();
        return true;
      case ids::kHighpassType:
        settings_.highpassType = FilterTypeForPosition(window.DropDownSelection(id));
        Clear();
        return true;
      case ids::kLowpassType:
        settings_.lowpassType = FilterTypeForPosition(window.DropDownSelection(id));
        Clear();
        return true;
      case ids::kHighpassPoles:
        Clear();
        settings_.highpassPoles = PolesForPosition(window.DropDownSelection(id));
        return true;
      case ids::kLowpassPoles:
        Clear();
        settings_.lowpassPoles = PolesForPosition(window.DropDownSelection(id));
        return true;
      case ids::kSeparatorType:
        Clear();
        settings_.separatorType = SeparatorTypeForPosition(window.DropDownSelection(id));
        return true;
      case ids::kSeparatorPoles:
        Clear();
        settings_.separatorPoles = SeparatorPolesForPosition(window.DropDownSelection(id));
        return true;
      default:
        return false;
    }
  }
  if (event == ControlEvent::TextChanged &&
      (id == ids::kHighpassFreq || id == ids::kLowpassFreq || id == ids::kSeparatorFreq)) {
    Clear();  // the number itself is read when a conversion asks for it
    return true;
  }
  return false;
}

void SettingsPanel::ReadFrequencies(FilterSettings& target) {
  const DialogWindow& window = *window_;
  const FrequencyReading reading = ReadFrequencyTexts(
      window.Text(ids::kHighpassFreq), window.Text(ids::kLowpassFreq), window.Text(ids::kSeparatorFreq));
  if (reading.badHighpass) {
    windowSystem_.MessageBox(kBadHighpass, MessageButtons::OK);
  }
  if (reading.badLowpass) {
    windowSystem_.MessageBox(kBadLowpass, MessageButtons::OK);
  }
  if (reading.badSeparator) {
    windowSystem_.MessageBox(kBadLowpass, MessageButtons::OK);
  }
  target.highpassFreq = reading.highpass;
  target.lowpassFreq = reading.lowpass;
  target.separatorFreq = reading.separator;
}

FilterSettings SettingsPanel::CurrentSettings() const {
  FilterSettings current = settings_;
  if (window_ == nullptr) {
    return current;
  }
  const DialogWindow& window = *window_;
  const FrequencyReading reading = ReadFrequencyTexts(
      window.Text(ids::kHighpassFreq), window.Text(ids::kLowpassFreq), window.Text(ids::kSeparatorFreq));
  current.highpassFreq = reading.highpass;
  current.lowpassFreq = reading.lowpass;
  current.separatorFreq = reading.separator;
  return current;
}

}  // namespace zentrel::app
