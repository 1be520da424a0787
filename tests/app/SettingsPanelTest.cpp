// The filter settings panel: start-up, presets, list positions, enabling rules,
// handlers and the reading of the frequency boxes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "app/PanelLists.h"
#include "app/SettingsPanel.h"
#include "app/WindowTemplates.h"
#include "tests/app/FakeWindowSystem.h"

namespace zentrel::app {
namespace {

using testing::FakeWindow;
using testing::FakeWindowSystem;

// The panel inside a main window, with the flag its handlers clear.
class PanelHost : public DialogHandler {
 public:
  // The panel works directly on this object's settings and reports each change through the
  // callback. Both settings and configured are declared before panel, so they exist when it is
  // constructed.
  explicit PanelHost(WindowSystem& system) : panel(system, settings, [this] { configured = false; }) {}
  // The panel is started from here because its controls exist only once the window is being set
  // up.
  void OnInitDialog(DialogWindow& window) override { panel.Start(window); }
  // Every control event goes to the panel unfiltered, so the tests reach its handlers by acting on
  // the fake controls and do not call them directly.
  void OnControlEvent(int id, ControlEvent event) override { panel.OnControlEvent(id, event); }
  void OnOK() override {}
  void OnCancel() override {}

  FilterSettings settings;
  bool configured = true;
  SettingsPanel panel;
};

class SettingsPanelTest : public ::testing::Test {
 protected:
  // The garbage is written before Show, because Show runs OnInitDialog and with it the panel's
  // start-up. After this constructor the tests see a started panel.
  SettingsPanelTest() : host(system) {
    // Garbage in the record shows that start-up sets every value itself.
    host.settings.highpassType = FilterType::Elliptic;
    host.settings.highpassFreq = -1;
    host.settings.lowpassPoles = 3;
    host.settings.separatorEnabled = true;
    host.settings.separatorPoles = 11;
    host.settings.headstageCoupling = HeadstageCoupling::VlsiAC;
    host.settings.breakoutBoard = true;
    host.settings.method = AlignmentMethod::Phase;
    window = &system.Show(MainWindowTemplate(), host);
  }

  // Reads the fake control itself, not the settings record, so a test can tell apart what is shown
  // and what is stored.
  std::vector<std::string> Items(int id) const { return window->Control(id).items; }
  int Selected(int id) const { return window->Control(id).selection; }
  std::string Shown(int id) const { return window->Control(id).text; }

  // Has to stay ahead of host, which takes a reference to it during construction.
  FakeWindowSystem system;
  PanelHost host;
  FakeWindow* window = nullptr;
};

// The index of a label is the preset's position, the same number that the tests pass to Choose.
const std::vector<std::string> kExpectedPresetLabels = {
    "Torva Quell: 0.77 Hz 2 pole / 170 Hz 4 pole", "Torva Quell: 0.77 Hz 2 pole / 300 Hz 4 pole",
    "Torva Quell: 2.5 Hz 2 pole / 150 Hz 4 pole",  "Torva Quell: 0.4 Hz 1 pole / 240 Hz 1 pole",
    "Torva Quell: 0.5 Hz 1 pole / 400 Hz 1 pole",  "Torva Quell: 1.5 Hz 1 pole / 400 Hz 1 pole",
    "Torva Quell: 3.3 Hz 1 pole / 88 Hz 1 pole",   "Torva Quell: 3.3 Hz 1 pole / 150 Hz 1 pole",
    "Torva Quell: 3.3 Hz 1 pole / 300 Hz 1 pole",  "Vorin Amp: 0.05 Hz 1 pole / 8 kHz 4 pole",
    "Vorin Amp: 0.5 Hz 1 pole / 8 kHz 4 pole",     "Vorin Amp: 3 Hz 1 pole / 8 kHz 4 pole",
};

TEST_F(SettingsPanelTest, StartUpSetsTheDefaults) {
  const FilterSettings& s = host.settings;
  EXPECT_EQ(s.highpassType, FilterType::Butterworth);
  EXPECT_EQ(s.highpassPoles, 2);
  // Compared exactly, with no tolerance: the value is assigned from a constant and not calculated,
  // so the same literal has to come back.
  EXPECT_EQ(s.highpassFreq, 0.77);
  EXPECT_EQ(s.lowpassType, FilterType::Butterworth);
  EXPECT_EQ(s.lowpassPoles, 4);
  EXPECT_EQ(s.lowpassFreq, 170.0);
  EXPECT_FALSE(s.separatorEnabled);
  EXPECT_EQ(s.separatorType, FilterType::Bessel);
  EXPECT_EQ(s.separatorPoles, 4);
  EXPECT_EQ(s.separatorFreq, 200.0);
  EXPECT_EQ(s.headstageCoupling, HeadstageCoupling::DC);
  EXPECT_FALSE(s.breakoutBoard);
  EXPECT_EQ(host.panel.Mode(), PreampMode::Predefined);
  // The host starts with this flag set, so finding it clear shows that start-up itself reports a
  // change.
  EXPECT_FALSE(host.configured);
}

// The order is part of the contract: handlers turn a list position into a value, so an entry moved
// in the list would select something else without any error.
TEST_F(SettingsPanelTest, StartUpFillsTheListsInAppendingOrder) {
  EXPECT_EQ(Items(ids::kPresetList), kExpectedPresetLabels);
  const std::vector<std::string> types{"No Filter", "Butterworth", "Bessel", "Elliptic"};
  EXPECT_EQ(Items(ids::kHighpassType), types);
  EXPECT_EQ(Items(ids::kLowpassType), types);
  EXPECT_EQ(Items(ids::kHighpassPoles), (std::vector<std::string>{"1", "2", "4"}));
  EXPECT_EQ(Items(ids::kLowpassPoles), (std::vector<std::string>{"1", "2", "4"}));
  // This list lacks "No Filter", so each type sits one position lower than in the two lists above:
  // Bessel is 1 here and 2 there. The separator is switched off with its check box instead.
  EXPECT_EQ(Items(ids::kSeparatorType), (std::vector<std::string>{"Butterworth", "Bessel", "Elliptic"}));
  EXPECT_EQ(Items(ids::kSeparatorPoles), (std::vector<std::string>{"2", "4", "6", "8", "10", "12"}));
}

TEST_F(SettingsPanelTest, StartUpShowsTheFirstPresetWithArbitraryAndSeparatorControlsDisabled) {
  EXPECT_EQ(Selected(ids::kPresetList), 0);
  EXPECT_TRUE(window->IsEnabled(ids::kPresetList));
  EXPECT_EQ(Selected(ids::kHighpassType), 1);  // Butterworth
  EXPECT_EQ(Selected(ids::kHighpassPoles), 1);  // "2"
  EXPECT_EQ(Shown(ids::kHighpassFreq), "0.77");
  EXPECT_EQ(Selected(ids::kLowpassType), 1);
  EXPECT_EQ(Selected(ids::kLowpassPoles), 2);  // "4"
  EXPECT_EQ(Shown(ids::kLowpassFreq), "170.00");
  // The preset's values are visible in the arbitrary controls from the start, but cannot be edited
  // until the mode changes.
  for (int id : {ids::kHighpassType, ids::kHighpassPoles, ids::kHighpassFreq, ids::kLowpassType,
                 ids::kLowpassPoles, ids::kLowpassFreq}) {
    EXPECT_FALSE(window->IsEnabled(id)) << id;
  }
  EXPECT_EQ(Selected(ids::kSeparatorType), 1);   // Bessel
  EXPECT_EQ(Selected(ids::kSeparatorPoles), 1);  // "4"
  EXPECT_EQ(Shown(ids::kSeparatorFreq), "200.00");
  for (int id : {ids::kSeparatorType, ids::kSeparatorPoles, ids::kSeparatorFreq}) {
    EXPECT_FALSE(window->IsEnabled(id)) << id;
  }
  EXPECT_TRUE(window->IsChecked(ids::kHeadstageDC));
  EXPECT_FALSE(window->IsChecked(ids::kHeadstageStandardAC));
  EXPECT_FALSE(window->IsChecked(ids::kHeadstageVlsiAC));
  EXPECT_TRUE(window->IsChecked(ids::kPredefinedMode));
  EXPECT_FALSE(window->IsChecked(ids::kArbitraryMode));
  EXPECT_FALSE(window->IsChecked(ids::kBreakoutBoard));
  EXPECT_FALSE(window->IsChecked(ids::kSeparatorEnable));
  EXPECT_FALSE(window->IsChecked(ids::kPhaseOnly));
  // Radios and check boxes stay usable in any case, since they are the way to reach the disabled
  // controls.
  for (int id : {ids::kHeadstageDC, ids::kHeadstageStandardAC, ids::kHeadstageVlsiAC, ids::kPredefinedMode,
                 ids::kArbitraryMode, ids::kBreakoutBoard, ids::kSeparatorEnable, ids::kPhaseOnly}) {
    EXPECT_TRUE(window->IsEnabled(id)) << id;
  }
}

// Expected result of one preset, both as stored in the settings and as shown in the boxes with two
// decimals.
struct PresetCase {
  int position;
  FilterType highpassType;
  int highpassPoles;
  double highpassFreq;
  FilterType lowpassType;
  int lowpassPoles;
  double lowpassFreq;
  const char* shownHighpass;
  const char* shownLowpass;
};

TEST_F(SettingsPanelTest, ChoosingAPresetWritesAndShowsItsFilters) {
  using F = FilterType;
  // Positions 9 to 11 keep the lowpass poles and frequency of position 0.
  const PresetCase cases[] = {
      {0, F::Butterworth, 2, 0.77, F::Butterworth, 4, 170.0, "0.77", "170.00"},
      {1, F::Butterworth, 2, 0.77, F::Butterworth, 4, 300.0, "0.77", "300.00"},
      {2, F::Butterworth, 2, 2.5, F::Butterworth, 4, 150.0, "2.50", "150.00"},
      {3, F::Butterworth, 1, 0.4, F::Butterworth, 1, 240.0, "0.40", "240.00"},
      {4, F::Butterworth, 1, 0.5, F::Butterworth, 1, 400.0, "0.50", "400.00"},
      {5, F::Butterworth, 1, 1.5, F::Butterworth, 1, 400.0, "1.50", "400.00"},
      {6, F::Butterworth, 1, 3.3, F::Butterworth, 1, 88.0, "3.30", "88.00"},
      {7, F::Butterworth, 1, 3.3, F::Butterworth, 1, 150.0, "3.30", "150.00"},
      {8, F::Butterworth, 1, 3.3, F::Butterworth, 1, 292.0, "3.30", "292.00"},
      {9, F::Bessel, 1, 0.05, F::None, 4, 170.0, "0.05", "170.00"},
      {10, F::Bessel, 1, 0.5, F::None, 4, 170.0, "0.50", "170.00"},
      {11, F::Bessel, 1, 3.0, F::None, 4, 170.0, "3.00", "170.00"},
  };
  for (const PresetCase& c : cases) {
    SCOPED_TRACE("preset " + std::to_string(c.position));
    // Returns to position 0 before each case. Positions 9 to 11 leave the lowpass poles and
    // frequency alone, so without this step their expected 4 poles and 170 Hz would depend on the
    // case before.
    ASSERT_TRUE(window->Choose(ids::kPresetList, 0));
    // Set only after the return to position 0, because that choice clears the flag as well and
    // would hide a missing report from the next one.
    host.configured = true;
    ASSERT_TRUE(window->Choose(ids::kPresetList, c.position));
    const FilterSettings& s = host.settings;
    EXPECT_EQ(s.highpassType, c.highpassType);
    EXPECT_EQ(s.highpassPoles, c.highpassPoles);
    EXPECT_EQ(s.highpassFreq, c.highpassFreq);
    EXPECT_EQ(s.lowpassType, c.lowpassType);
    EXPECT_EQ(s.lowpassPoles, c.lowpassPoles);
    EXPECT_EQ(s.lowpassFreq, c.lowpassFreq);
    EXPECT_FALSE(host.configured);
    // The cast relies on the enum running in list order: None 0, Butterworth 1, Bessel 2, Elliptic
    // 3. A new filter type has to keep both in step.
    EXPECT_EQ(Selected(ids::kHighpassType), static_cast<int>(c.highpassType));
    EXPECT_EQ(Selected(ids::kLowpassType), static_cast<int>(c.lowpassType));
    // Looks up the label at the selected position and compares that, because position and pole
    // count differ: 4 poles sit at position 2.
    EXPECT_EQ(Items(ids::kHighpassPoles)[static_cast<std::size_t>(Selected(ids::kHighpassPoles))],
              std::to_string(c.highpassPoles));
    EXPECT_EQ(Items(ids::kLowpassPoles)[static_cast<std::size_t>(Selected(ids::kLowpassPoles))],
              std::to_string(c.lowpassPoles));
    EXPECT_EQ(Shown(ids::kHighpassFreq), c.shownHighpass);
    EXPECT_EQ(Shown(ids::kLowpassFreq), c.shownLowpass);
  }
}

TEST_F(SettingsPanelTest, AmplifierPresetsWithoutLowpassKeepTheLowpassValuesBefore) {
  // Position 8 puts in 1 pole and 292 Hz, which differ from the start-up values. What remains
  // after position 10 can therefore only come from the choice made just before.
  ASSERT_TRUE(window->Choose(ids::kPresetList, 8));
  ASSERT_TRUE(window->Choose(ids::kPresetList, 10));
  EXPECT_EQ(host.settings.lowpassType, FilterType::None);
  EXPECT_EQ(host.settings.lowpassPoles, 1);
  EXPECT_EQ(host.settings.lowpassFreq, 292.0);
  EXPECT_EQ(Shown(ids::kLowpassFreq), "292.00");
  EXPECT_EQ(Selected(ids::kLowpassType), 0);  // "No Filter"
}

TEST(PanelLists, PositionsAndValuesCorrespond) {
  // The pairs are position and pole count. Positions outside the list, such as -1 for no selection
  // or 7, fall back to 4 poles.
  const int poles[][2] = {{0, 1}, {1, 2}, {2, 4}, {-1, 4}, {7, 4}};
  for (const auto& c : poles) {
    EXPECT_EQ(PolesForPosition(c[0]), c[1]) << "position " << c[0];
  }
  // The way back: a pole count that the list does not offer, such as 3, 0 or 12, selects position
  // 2, the entry for 4 poles.
  const int polePositions[][2] = {{1, 0}, {2, 1}, {4, 2}, {3, 2}, {0, 2}, {12, 2}};
  for (const auto& c : polePositions) {
    EXPECT_EQ(PositionForPoles(c[0]), c[1]) << "poles " << c[0];
  }
  // Each pair is checked in both directions, so the two functions have to stay inverse to each
  // other over the whole list.
  const int separatorPoles[][2] = {{0, 2}, {1, 4}, {2, 6}, {3, 8}, {4, 10}, {5, 12}};
  for (const auto& c : separatorPoles) {
    EXPECT_EQ(SeparatorPolesForPosition(c[0]), c[1]);
    EXPECT_EQ(PositionForSeparatorPoles(c[1]), c[0]);
  }
  // An odd count selects the entry of the even count below it: 5 gives 1, the position of 4 poles.
  EXPECT_EQ(PositionForSeparatorPoles(5), 1);  // integer division
  // Separator positions begin at Butterworth, the general ones at None. Position 2 is therefore
  // Elliptic here, while Bessel has position 2 in the general list below.
  EXPECT_EQ(SeparatorTypeForPosition(0), FilterType::Butterworth);
  EXPECT_EQ(SeparatorTypeForPosition(2), FilterType::Elliptic);
  EXPECT_EQ(PositionForSeparatorType(FilterType::Bessel), 1);
  EXPECT_EQ(FilterTypeForPosition(0), FilterType::None);
  EXPECT_EQ(FilterTypeForPosition(3), FilterType::Elliptic);
  EXPECT_EQ(PositionForFilterType(FilterType::Bessel), 2);
}

// One user action and the setting it should leave behind. The action returns false if the control
// could not be used, which keeps a disabled control from passing as a handler without effect.
struct HandlerCase {
  const char* name;
  std::function<bool(FakeWindow&)> act;
  std::function<void(const FilterSettings&)> check;
};

// All cases run on the same window without a reset between them, so their order matters. "breakout
// board off" needs the case before it, and "arbitrary mode" expects 150 Hz because "preset 2" was
// chosen just ahead of it.
TEST_F(SettingsPanelTest, EveryHandlerStoresItsValueAndClearsTheConfiguredFlag) {
  // Arbitrary mode and the separator on, so that every control can be used.
  ASSERT_TRUE(window->Click(ids::kArbitraryMode));
  // Stays on until the "separator off" case, which comes after the last one that uses the
  // separator's own controls.
  ASSERT_TRUE(window->Click(ids::kSeparatorEnable));
  // Two kinds of case change no value and still have to clear the flag: text typed into a
  // frequency box, which is stored only when the boxes are read, and an action that leaves the
  // selection as it was, such as a second click on the same radio.
  const HandlerCase cases[] = {
      {"headstage 0.3 Hz", [](FakeWindow& w) { return w.Click(ids::kHeadstageStandardAC); },
       [](const FilterSettings& s) { EXPECT_EQ(s.headstageCoupling, HeadstageCoupling::StandardAC); }},
      {"headstage 0.8 Hz", [](FakeWindow& w) { return w.Click(ids::kHeadstageVlsiAC); },
       [](const FilterSettings& s) { EXPECT_EQ(s.headstageCoupling, HeadstageCoupling::VlsiAC); }},
      {"headstage DC", [](FakeWindow& w) { return w.Click(ids::kHeadstageDC); },
       [](const FilterSettings& s) { EXPECT_EQ(s.headstageCoupling, HeadstageCoupling::DC); }},
      {"headstage DC again", [](FakeWindow& w) { return w.Click(ids::kHeadstageDC); },
       [](const FilterSettings& s) { EXPECT_EQ(s.headstageCoupling, HeadstageCoupling::DC); }},
      {"breakout board on", [](FakeWindow& w) { return w.Click(ids::kBreakoutBoard); },
       [](const FilterSettings& s) { EXPECT_TRUE(s.breakoutBoard); }},
      {"breakout board off", [](FakeWindow& w) { return w.Click(ids::kBreakoutBoard); },
       [](const FilterSettings& s) { EXPECT_FALSE(s.breakoutBoard); }},
      {"phase only on", [](FakeWindow& w) { return w.Click(ids::kPhaseOnly); },
       [](const FilterSettings& s) { EXPECT_EQ(s.method, AlignmentMethod::Phase); }},
      {"phase only off", [](FakeWindow& w) { return w.Click(ids::kPhaseOnly); },
       [](const FilterSettings& s) { EXPECT_EQ(s.method, AlignmentMethod::Reverse); }},
      {"highpass Elliptic", [](FakeWindow& w) { return w.Choose(ids::kHighpassType, 3); },
       [](const FilterSettings& s) { EXPECT_EQ(s.highpassType, FilterType::Elliptic); }},
      {"lowpass No Filter", [](FakeWindow& w) { return w.Choose(ids::kLowpassType, 0); },
       [](const FilterSettings& s) { EXPECT_EQ(s.lowpassType, FilterType::None); }},
      {"highpass 1 pole", [](FakeWindow& w) { return w.Choose(ids::kHighpassPoles, 0); },
       [](const FilterSettings& s) { EXPECT_EQ(s.highpassPoles, 1); }},
      {"lowpass 2 poles", [](FakeWindow& w) { return w.Choose(ids::kLowpassPoles, 1); },
       [](const FilterSettings& s) { EXPECT_EQ(s.lowpassPoles, 2); }},
      {"lowpass 4 poles", [](FakeWindow& w) { return w.Choose(ids::kLowpassPoles, 2); },
       [](const FilterSettings& s) { EXPECT_EQ(s.lowpassPoles, 4); }},
      {"separator Elliptic", [](FakeWindow& w) { return w.Choose(ids::kSeparatorType, 2); },
       [](const FilterSettings& s) { EXPECT_EQ(s.separatorType, FilterType::Elliptic); }},
      {"separator Butterworth", [](FakeWindow& w) { return w.Choose(ids::kSeparatorType, 0); },
       [](const FilterSettings& s) { EXPECT_EQ(s.separatorType, FilterType::Butterworth); }},
      {"separator 12 poles", [](FakeWindow& w) { return w.Choose(ids::kSeparatorPoles, 5); },
       [](const FilterSettings& s) { EXPECT_EQ(s.separatorPoles, 12); }},
      {"separator 2 poles", [](FakeWindow& w) { return w.Choose(ids::kSeparatorPoles, 0); },
       [](const FilterSettings& s) { EXPECT_EQ(s.separatorPoles, 2); }},
      {"highpass text", [](FakeWindow& w) { return w.Type(ids::kHighpassFreq, "3"); },
       [](const FilterSettings& s) { EXPECT_EQ(s.highpassFreq, 0.77); }},  // read only by a conversion
      {"lowpass text", [](FakeWindow& w) { return w.Type(ids::kLowpassFreq, "99"); },
       [](const FilterSettings& s) { EXPECT_EQ(s.lowpassFreq, 170.0); }},
      {"separator text", [](FakeWindow& w) { return w.Type(ids::kSeparatorFreq, "150"); },
       [](const FilterSettings& s) { EXPECT_EQ(s.separatorFreq, 200.0); }},
      {"separator type closed unchanged", [](FakeWindow& w) { return w.CloseUnchanged(ids::kSeparatorType); },
       [](const FilterSettings& s) { EXPECT_EQ(s.separatorType, FilterType::Butterworth); }},
      {"separator off", [](FakeWindow& w) { return w.Click(ids::kSeparatorEnable); },
       [](const FilterSettings& s) { EXPECT_FALSE(s.separatorEnabled); }},
      {"separator on", [](FakeWindow& w) { return w.Click(ids::kSeparatorEnable); },
       [](const FilterSettings& s) { EXPECT_TRUE(s.separatorEnabled); }},
      {"predefined mode", [](FakeWindow& w) { return w.Click(ids::kPredefinedMode); },
       [](const FilterSettings& s) { EXPECT_EQ(s.highpassType, FilterType::Butterworth); }},
      {"preset closed unchanged", [](FakeWindow& w) { return w.CloseUnchanged(ids::kPresetList); },
       [](const FilterSettings& s) { EXPECT_EQ(s.lowpassFreq, 170.0); }},
      {"preset 2", [](FakeWindow& w) { return w.Choose(ids::kPresetList, 2); },
       [](const FilterSettings& s) { EXPECT_EQ(s.highpassFreq, 2.5); }},
      {"arbitrary mode", [](FakeWindow& w) { return w.Click(ids::kArbitraryMode); },
       [](const FilterSettings& s) { EXPECT_EQ(s.lowpassFreq, 150.0); }},
      {"arbitrary mode again", [](FakeWindow& w) { return w.Click(ids::kArbitraryMode); },
       [](const FilterSettings& s) { EXPECT_EQ(s.lowpassFreq, 150.0); }},
  };
  for (const HandlerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, so a cleared flag can only come from the action that follows.
    host.configured = true;
    // Ends the test at once, because the later cases build on this one and would fail for the
    // wrong reason.
    ASSERT_TRUE(c.act(*window)) << "the control could not be used";
    EXPECT_FALSE(host.configured);
    c.check(host.settings);
  }
}

TEST_F(SettingsPanelTest, HeadstageRadiosFormOneGroupAndModeRadiosAnother) {
  // Clicking one headstage radio has to clear the others of its group without a word from the
  // test, while the mode radios keep their state.
  ASSERT_TRUE(window->Click(ids::kHeadstageVlsiAC));
  EXPECT_FALSE(window->IsChecked(ids::kHeadstageDC));
  EXPECT_TRUE(window->IsChecked(ids::kHeadstageVlsiAC));
  EXPECT_TRUE(window->IsChecked(ids::kPredefinedMode));  // other group untouched
  ASSERT_TRUE(window->Click(ids::kArbitraryMode));
  EXPECT_FALSE(window->IsChecked(ids::kPredefinedMode));
  EXPECT_TRUE(window->IsChecked(ids::kHeadstageVlsiAC));
}

TEST_F(SettingsPanelTest, EnablingFollowsTheModeAndTheSeparatorFlag) {
  // These six controls are switched as one block by the mode, and the three in the next list by
  // the separator's check box.
  const std::vector<int> arbitrary{ids::kHighpassType, ids::kHighpassPoles, ids::kHighpassFreq,
                                   ids::kLowpassType,  ids::kLowpassPoles,  ids::kLowpassFreq};
  const std::vector<int> separator{ids::kSeparatorType, ids::kSeparatorPoles, ids::kSeparatorFreq};
  // What should be enabled after one click. The steps run in order on one window, so each row
  // describes the state built up by all clicks so far.
  struct Step {
    int click;
    bool presetEnabled;
    bool arbitraryEnabled;
    bool separatorEnabled;
  };
  // Walks through both switches in combination: the separator keeps its state when the mode
  // changes and the reverse. Clicking arbitrary or predefined a second time toggles nothing, while
  // each click on the separator box does.
  const Step steps[] = {
      {ids::kArbitraryMode, false, true, false},  {ids::kSeparatorEnable, false, true, true},
      {ids::kArbitraryMode, false, true, true},   {ids::kPredefinedMode, true, false, true},
      {ids::kSeparatorEnable, true, false, false}, {ids::kPredefinedMode, true, false, false},
      {ids::kSeparatorEnable, true, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("after clicking " + std::to_string(step.click));
    ASSERT_TRUE(window->Click(step.click));
    EXPECT_EQ(window->IsEnabled(ids::kPresetList), step.presetEnabled);
    for (int id : arbitrary) {
      EXPECT_EQ(window->IsEnabled(id), step.arbitraryEnabled) << id;
    }
    for (int id : separator) {
      EXPECT_EQ(window->IsEnabled(id), step.separatorEnabled) << id;
    }
    // The stored flag has to agree with what the panel enables, since a conversion goes by the
    // settings and not by the controls.
    EXPECT_EQ(host.settings.separatorEnabled, step.separatorEnabled);
  }
}

TEST_F(SettingsPanelTest, ArbitraryStartsFromTheSelectedPresetAndPredefinedRestoresIt) {
  // Position 3 stands for 0.4 Hz and 240 Hz with 1 pole each, values that differ from the start-up
  // preset. The boxes below therefore show that the selected preset is used and not the first one.
  ASSERT_TRUE(window->Choose(ids::kPresetList, 3));
  ASSERT_TRUE(window->Click(ids::kArbitraryMode));
  EXPECT_EQ(Shown(ids::kHighpassFreq), "0.40");
  EXPECT_EQ(Shown(ids::kLowpassFreq), "240.00");
  // Typing changes the box only, whereas the two list choices below are written to the settings at
  // once.
  ASSERT_TRUE(window->Type(ids::kHighpassFreq, "5"));
  ASSERT_TRUE(window->Choose(ids::kHighpassType, 2));
  ASSERT_TRUE(window->Choose(ids::kLowpassPoles, 2));
  EXPECT_EQ(host.settings.highpassType, FilterType::Bessel);
  EXPECT_EQ(host.settings.lowpassPoles, 4);

  // Going back discards the edits: the selected preset is written over both the settings and the
  // controls, so nothing typed in arbitrary mode is left for a later conversion.
  ASSERT_TRUE(window->Click(ids::kPredefinedMode));
  EXPECT_EQ(Shown(ids::kHighpassFreq), "0.40");
  EXPECT_EQ(Selected(ids::kHighpassType), 1);
  EXPECT_EQ(host.settings.highpassType, FilterType::Butterworth);
  EXPECT_EQ(host.settings.lowpassPoles, 1);
  // A copy is passed in, because ReadFrequencies writes into the record it is given. The text
  // "0.40" has to read back as exactly 0.4.
  FilterSettings read = host.settings;
  host.panel.ReadFrequencies(read);
  EXPECT_EQ(read.highpassFreq, 0.4);
  EXPECT_TRUE(system.messages.empty());
}

// A click on the radio that is already checked runs its handler again and loads the selected
// preset afresh. Position 0 is still selected, so the Elliptic lowpass, the 4 highpass poles and
// the 321 Hz give way to its values.
TEST_F(SettingsPanelTest, ClickingTheCheckedArbitraryRadioReplacesTheUsersValues) {
  ASSERT_TRUE(window->Click(ids::kArbitraryMode));
  ASSERT_TRUE(window->Choose(ids::kLowpassType, 3));
  ASSERT_TRUE(window->Choose(ids::kHighpassPoles, 2));
  ASSERT_TRUE(window->Type(ids::kLowpassFreq, "321"));
  ASSERT_TRUE(window->Click(ids::kArbitraryMode));
  EXPECT_EQ(host.settings.lowpassType, FilterType::Butterworth);
  EXPECT_EQ(host.settings.highpassPoles, 2);
  EXPECT_EQ(Selected(ids::kLowpassType), 1);
  // Position 1 is 2 poles, the preset's count, in place of the position 2 chosen above.
  EXPECT_EQ(Selected(ids::kHighpassPoles), 1);
  EXPECT_EQ(Shown(ids::kLowpassFreq), "170.00");
}

// Texts of the three boxes, the numbers they should give and the messages in the order they
// appear. An empty message list also stands for a successful return.
struct FrequencyCase {
  const char* highpass;
  const char* lowpass;
  const char* separator;
  double highpassFreq;
  double lowpassFreq;
  double separatorFreq;
  std::vector<std::string> messages;
};

// The boxes follow different rules. The highpass needs at least a small positive value and
// otherwise becomes 0.5. The lowpass and the separator accept zero and negative numbers, and
// become 200 only if the text is outside the range of a double.
TEST_F(SettingsPanelTest, ReadFrequenciesChecksEachBoxAndFallsBack) {
  const std::string hp = "Bad highpass frequency, please correct and retry!";
  const std::string lp = "Bad lowpass frequency, please correct and retry!";
  // Reading stops at the first character that does not belong to a number: "12.5Hz" gives 12.5,
  // while "abc" and an empty box give 0. That 0 is refused for the highpass and accepted for the
  // other two. The pair 0.0249 and 0.0248 marks the two sides of the highpass limit. Numbers too
  // large, such as 1e999, and too small, such as 1e-400, are both reported.
  const FrequencyCase cases[] = {
      {"0.77", "170.00", "200.00", 0.77, 170.0, 200.0, {}},
      {"0.0249", "1", "1", 0.0249, 1.0, 1.0, {}},
      {"0.0248", "170", "200", 0.5, 170.0, 200.0, {hp}},
      {"0", "170", "200", 0.5, 170.0, 200.0, {hp}},
      {"", "170", "200", 0.5, 170.0, 200.0, {hp}},
      {"abc", "170", "200", 0.5, 170.0, 200.0, {hp}},
      {"-3", "170", "200", 0.5, 170.0, 200.0, {hp}},
      {"12.5Hz", "abc", "", 12.5, 0.0, 0.0, {}},
      {"1", "-50", "1e6", 1.0, -50.0, 1e6, {}},
      {"1e999", "170", "200", 0.5, 170.0, 200.0, {hp}},
      {"1e-999", "170", "200", 0.5, 170.0, 200.0, {hp}},
      {"1", "1e999", "200", 1.0, 200.0, 200.0, {lp}},
      {"1", "-1e999", "200", 1.0, 200.0, 200.0, {lp}},
      {"1", "170", "1e999", 1.0, 170.0, 200.0, {lp}},
      {"1", "170", "1e-400", 1.0, 170.0, 200.0, {lp}},
      {"1e999", "1e999", "1e999", 0.5, 200.0, 200.0, {hp, lp, lp}},
      {"0.01", "2e308", "x", 0.5, 200.0, 0.0, {hp, lp}},
  };
  for (const FrequencyCase& c : cases) {
    SCOPED_TRACE(std::string(c.highpass) + " | " + c.lowpass + " | " + c.separator);
    // The fake system collects messages over the whole test, so those of the case before have to
    // go first.
    system.messages.clear();
    // SetText also reaches disabled boxes. The window is still in predefined mode here, where a
    // user could not type into them.
    window->SetText(ids::kHighpassFreq, c.highpass);
    window->SetText(ids::kLowpassFreq, c.lowpass);
    window->SetText(ids::kSeparatorFreq, c.separator);
    FilterSettings read = host.settings;
    // A value that no case expects. It shows that each frequency is written in every case, also
    // when its text was refused and the fallback is used.
    read.highpassFreq = read.lowpassFreq = read.separatorFreq = -123.0;
    EXPECT_EQ(host.panel.ReadFrequencies(read), c.messages.empty());
    EXPECT_EQ(read.highpassFreq, c.highpassFreq);
    EXPECT_EQ(read.lowpassFreq, c.lowpassFreq);
    EXPECT_EQ(read.separatorFreq, c.separatorFreq);
    // Compares the whole list, so number and order count too: a bad box does not stop the reading,
    // and three bad texts give three messages, highpass first and separator last.
    EXPECT_EQ(system.MessageTexts(), c.messages);
    for (const auto& message : system.messages) {
      EXPECT_EQ(message.buttons, MessageButtons::OK);
    }
    // The boxes keep what the user typed.
    EXPECT_EQ(Shown(ids::kHighpassFreq), c.highpass);
    // Fallbacks go into the record only. The refused text stays visible, so the user can correct
    // it where it stands.
    EXPECT_EQ(Shown(ids::kLowpassFreq), c.lowpass);
    EXPECT_EQ(Shown(ids::kSeparatorFreq), c.separator);
  }
}

TEST_F(SettingsPanelTest, ABadSeparatorTextIsReportedWhileTheSeparatorIsOffAndEveryTime) {
  // Makes sure that the separator is off. Its box is read and checked all the same, so a bad text
  // there makes the reading fail even though the filter is not in use.
  ASSERT_FALSE(window->IsEnabled(ids::kSeparatorFreq));
  window->SetText(ids::kSeparatorFreq, "1e999");
  // The second run reads the same unchanged box and has to report it again. Nothing is remembered
  // about an error already shown, hence the two equal messages below.
  for (int run = 0; run < 2; ++run) {
    FilterSettings read = host.settings;
    EXPECT_FALSE(host.panel.ReadFrequencies(read));
    EXPECT_EQ(read.separatorFreq, 200.0);
  }
  EXPECT_EQ(system.MessageTexts(), (std::vector<std::string>(2, "Bad lowpass frequency, please correct and retry!")));
}

TEST_F(SettingsPanelTest, ReadingFrequenciesDoesNotTouchTheConfiguredFlag) {
  // Set by hand, because start-up has already cleared it. Reading is not a change by the user, so
  // the callback must not run and the flag has to stay set.
  host.configured = true;
  FilterSettings read = host.settings;
  host.panel.ReadFrequencies(read);
  EXPECT_TRUE(host.configured);
}

}  // namespace
}  // namespace zentrel::app
