// The settings panel's start-up, handlers, enabling rules and frequency reading.
#include "app/SettingsPanel.h"

#include <charconv>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

#include "app/ControlIds.h"
#include "app/FrequencyText.h"
#include "filters/PreampPresets.h"

namespace zentrel::app {

namespace {

// Keeps the filter settings and the panel's controls in step. Start fills the lists and shows the
// default values, and OnControlEvent then writes radio, check box and list choices straight into
// the settings record shared with the conversion. The three frequency boxes work differently:
// typing in them only reports a change, and their text is parsed when ReadFrequencies,
// CurrentSettings or Profile asks for it. Changes to the settings go with a call to Clear, which
// tells the owner that its filter chain no longer matches. Start must come first, because nearly
// every other method uses the window it stores.
constexpr const char* kBadHighpass = "Bad highpass frequency, please correct and retry!";
constexpr const char* kBadLowpass = "Bad lowpass frequency, please correct and retry!";

// "%.2f" (0.77, 170.00), or where that would change the value (a profile's
// 0.125 Hz) the shortest text that reads back to it, so the box gives the
// conversion exactly the loaded value.
std::string FormatFrequency(double hz) {
  // The buffer holds any shortest double text. A huge value cut short by snprintf fails the
  // comparison below and takes the to_chars path instead.
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", hz);
  // 170 prints as 170.00 and reads back equal, so that text is kept. Two decimals cannot hold
  // 0.125, so the comparison fails and to_chars writes 0.125.
  if (ParseFrequencyText(text).value == hz) {
    return text;
  }
  // to_chars writes no terminating zero, so the string is built from the range that ends at
  // result.ptr.
  const auto result = std::to_chars(std::begin(text), std::end(text), hz);
  return std::string(std::begin(text), result.ptr);
}

// DC leaves the switch and shares the final return, so a value outside the enumeration also
// selects the DC button.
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

// settings is kept as a reference, so each write to settings_ changes the caller's record, which
// must outlive the panel.
SettingsPanel::SettingsPanel(WindowSystem& windowSystem, FilterSettings& settings,
                             std::function<void()> settingsChanged)
    : windowSystem_(windowSystem), settings_(settings), settingsChanged_(std::move(settingsChanged)) {}

// Expects a window whose type and pole lists are still empty: only the preset list is cleared
// before items are appended.
void SettingsPanel::Start(DialogWindow& window) {
  window_ = &window;

  // Every start begins with the first preset and the separator off.
  mode_ = PreampMode::Predefined;
  // The first twelve fields start from FilterSettings' own defaults; the slow rate
  // and the factor belong to the conversion.
  FilterSettings defaults;
  // These two values are carried over by hand because the assignment below replaces the whole
  // record.
  defaults.slowRate = settings_.slowRate;
  defaults.oversampling = settings_.oversampling;
  settings_ = defaults;
  Clear();

  window.CheckRadio(ids::kPredefinedMode, ids::kArbitraryMode,
                    mode_ == PreampMode::Predefined ? ids::kPredefinedMode : ids::kArbitraryMode);
  window.CheckRadio(ids::kHeadstageDC, ids::kHeadstageVlsiAC, HeadstageRadio(settings_.headstageCoupling));
  window.SetCheck(ids::kBreakoutBoard, settings_.breakoutBoard);
  window.SetCheck(ids::kSeparatorEnable, settings_.separatorEnabled);
  window.SetCheck(ids::kPhaseOnly, settings_.method == AlignmentMethod::Phase);

  window.ClearDropDown(ids::kPresetList);
  for (const PreampPreset& preset : PreampPresets()) {
    window.AppendDropDown(ids::kPresetList, preset.label);
  }
  // This only marks the first preset in the list. The values shown further down come from
  // settings_, not from LoadPresetValues.
  window.SelectDropDown(ids::kPresetList, 0);

  // Highpass and lowpass offer the same texts in the same order, so one pair of position
  // conversions serves both lists.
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
  // The item texts come from the function that later turns a chosen position back into a pole
  // count, so list and setting cannot disagree.
  for (int item = 0; item < kSeparatorPoleItems; ++item) {
    window.AppendDropDown(ids::kSeparatorPoles, std::to_string(SeparatorPolesForPosition(item)));
  }
  window.SelectDropDown(ids::kSeparatorPoles, PositionForSeparatorPoles(settings_.separatorPoles));
  window.SetText(ids::kSeparatorFreq, FormatFrequency(settings_.separatorFreq));

  UpdatePanelEnabling();
}

// Selects among items that Start has already appended. The preset list is left alone, so Apply
// sets it before calling here.
void SettingsPanel::ShowAllValues() {
  DialogWindow& window = *window_;
  window.CheckRadio(ids::kPredefinedMode, ids::kArbitraryMode,
                    mode_ == PreampMode::Predefined ? ids::kPredefinedMode : ids::kArbitraryMode);
  window.CheckRadio(ids::kHeadstageDC, ids::kHeadstageVlsiAC, HeadstageRadio(settings_.headstageCoupling));
  window.SetCheck(ids::kBreakoutBoard, settings_.breakoutBoard);
  window.SetCheck(ids::kSeparatorEnable, settings_.separatorEnabled);
  window.SetCheck(ids::kPhaseOnly, settings_.method == AlignmentMethod::Phase);
  ShowPreampValues();
  window.SelectDropDown(ids::kSeparatorType, PositionForSeparatorType(settings_.separatorType));
  window.SelectDropDown(ids::kSeparatorPoles, PositionForSeparatorPoles(settings_.separatorPoles));
  window.SetText(ids::kSeparatorFreq, FormatFrequency(settings_.separatorFreq));
  UpdatePanelEnabling();
}

// Needs a started panel. It replaces the settings first, then the controls, so that a later
// Profile call reads the new frequencies from the boxes.
void SettingsPanel::Apply(const SettingsProfile& profile) {
  mode_ = profile.preset ? PreampMode::Predefined : PreampMode::Arbitrary;
  // An arbitrary profile leaves the first preset selected, as at start.
  window_->SelectDropDown(ids::kPresetList, profile.preset ? *profile.preset : 0);
  const FilterSettings filters = profile.Filters();
  // The rate and factor belong to the conversion, not to the profile, so they are saved before the
  // record is overwritten and put back afterwards.
  const std::int32_t slowRate = settings_.slowRate;
  const std::int32_t oversampling = settings_.oversampling;
  settings_ = filters;
  settings_.slowRate = slowRate;
  settings_.oversampling = oversampling;
  ShowAllValues();
  Clear();
}

// Shows no message itself; the caller gets the text in problem. The boxes are read afresh, since
// settings_ does not follow what is typed.
std::optional<SettingsProfile> SettingsPanel::Profile(std::string& problem) const {
  const DialogWindow& window = *window_;
  const FrequencyReading reading = ReadFrequencyTexts(
      window.Text(ids::kHighpassFreq), window.Text(ids::kLowpassFreq), window.Text(ids::kSeparatorFreq));
  if (reading.badHighpass || reading.badLowpass || reading.badSeparator) {
    // Only one message can be returned, so a bad highpass text takes precedence when several boxes
    // are bad.
    problem = reading.badHighpass ? kBadHighpass : kBadLowpass;
    return std::nullopt;
  }
  // Works on a copy: settings_ is a reference, so const on this method would not stop a write to
  // the conversion's record.
  FilterSettings current = settings_;
  current.highpassFreq = reading.highpass;
  current.lowpassFreq = reading.lowpass;
  current.separatorFreq = reading.separator;
  SettingsProfile profile = ProfileFor(current);
  // On success this leaves problem empty, clearing any text the caller had in it.
  problem = ProfileProblem(profile);
  if (!problem.empty()) {
    return std::nullopt;
  }
  return profile;
}

SettingsProfile SettingsPanel::ProfileFor(const FilterSettings& settings) const {
  SettingsProfile profile;
  profile.TakeFilters(settings);
  const int preset = window_->DropDownSelection(ids::kPresetList);
  // The filters are always taken first and the preset position is added only in Pre-defined mode.
  // With nothing selected the position is -1, so preset stays empty.
  if (mode_ == PreampMode::Predefined && preset >= 0 && preset < kPreampPresetCount) {
    profile.preset = preset;
  }
  return profile;
}

// Changes the settings only. Callers follow it with ShowPreampValues and Clear, or the boxes would
// show old values.
void SettingsPanel::LoadPresetValues() {
  ApplyPreset(window_->DropDownSelection(ids::kPresetList), settings_);
}

// Also used in Pre-defined mode, where the disabled controls display the preset's values. Typed
// frequencies are overwritten by those in settings_.
void SettingsPanel::ShowPreampValues() {
  DialogWindow& window = *window_;
  window.SelectDropDown(ids::kHighpassType, PositionForFilterType(settings_.highpassType));
  window.SelectDropDown(ids::kLowpassType, PositionForFilterType(settings_.lowpassType));
  window.SelectDropDown(ids::kHighpassPoles, PositionForPoles(settings_.highpassPoles));
  window.SelectDropDown(ids::kLowpassPoles, PositionForPoles(settings_.lowpassPoles));
  window.SetText(ids::kHighpassFreq, FormatFrequency(settings_.highpassFreq));
  window.SetText(ids::kLowpassFreq, FormatFrequency(settings_.lowpassFreq));
}

// Derives everything from mode_ and separatorEnabled, so it must run after either of them changes.
void SettingsPanel::UpdatePanelEnabling() const {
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

// Radio, check box and list events update settings_ at once, while a text event only calls Clear.
// The result is false for a control or event the panel does not handle.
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
        // Flips the stored value without asking the check box. The two agree because Start and
        // ShowAllValues set the box from this same value.
        settings_.breakoutBoard = !settings_.breakoutBoard;
        Clear();
        return true;
      case ids::kPhaseOnly:
        // Phase turns into Reverse, and any other method turns into Phase.
        settings_.method =
            settings_.method == AlignmentMethod::Phase ? AlignmentMethod::Reverse : AlignmentMethod::Phase;
        Clear();
        return true;
      case ids::kPredefinedMode:
        mode_ = PreampMode::Predefined;
        // Replaces whatever arbitrary values were set with those of the selected preset.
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
        // Runs on each click of this button, so clicking it again also puts the preset's values
        // back over edited ones.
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
  // The event also arrives when the list closes with the same item chosen, so Clear can run
  // without a real change.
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
  // The event also comes when the program sets a text, as ShowPreampValues does. Nothing is
  // written to settings_ here, so such an event cannot disturb values being shown.
  if (event == ControlEvent::TextChanged &&
      (id == ids::kHighpassFreq || id == ids::kLowpassFreq || id == ids::kSeparatorFreq)) {
    Clear();  // the number itself is read when a conversion asks for it
    return true;
  }
  return false;
}

// The checks are independent, so two bad boxes give two messages in turn.
bool SettingsPanel::ReadFrequencies(FilterSettings& target) {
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
  // target is filled even when the result is false, so callers must check the result before
  // converting.
  target.highpassFreq = reading.highpass;
  target.lowpassFreq = reading.lowpass;
  target.separatorFreq = reading.separator;
  return !(reading.badHighpass || reading.badLowpass || reading.badSeparator);
}

FilterSettings SettingsPanel::CurrentSettings() const {
  FilterSettings current = settings_;
  // Before Start there are no boxes to read, so the stored record is returned as it is.
  if (window_ == nullptr) {
    return current;
  }
  const DialogWindow& window = *window_;
  const FrequencyReading reading = ReadFrequencyTexts(
      window.Text(ids::kHighpassFreq), window.Text(ids::kLowpassFreq), window.Text(ids::kSeparatorFreq));
  // A bad text is not reported here; the substitute value from the reading is used silently.
  current.highpassFreq = reading.highpass;
  current.lowpassFreq = reading.lowpass;
  current.separatorFreq = reading.separator;
  return current;
}

}  // namespace zentrel::app
