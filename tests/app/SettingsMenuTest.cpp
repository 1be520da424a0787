// The window's settings profiles: the context menu's Save, Load and Reset and the
// record switch, remembering the last settings, damaged profiles, and the round
// trip between the window and kdr-align (the same file, the same output).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "app/ControlIds.h"
#include "app/WindowTemplates.h"
#include "app/ZentrelDlg.h"
#include "cli/AlignFiles.h"
#include "cli/CommandLine.h"
#include "tests/app/FakeWindowSystem.h"
#include "tests/app/Fixtures.h"

namespace zentrel::app {
namespace {

using testing::FakeWindow;
using testing::FakeWindowSystem;
using testing::OneFile;
using testing::ScratchFolder;

// Copies the bytes one by one through the iterators, so a zero byte does not cut the text short
// and two files compare equal only if they match to the last byte.
std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ::zentrel::testing::ReadAll(path);
  return {bytes.begin(), bytes.end()};
}

// A file dialog closed with OK and one path in it. The same shape answers a save dialog
// (saveAnswers) and an open dialog (fileAnswers), so both queues are fed from here.
FileOpenResult Chosen(const std::string& path) {
  FileOpenResult result;
  result.confirmed = true;
  result.paths = {path};
  return result;
}

// Everything the panel shows, to tell whether anything changed.
std::map<int, std::string> PanelState(const FakeWindow& window) {
  std::map<int, std::string> state;
  // Radios and check boxes are recorded by their check mark alone. Whether they are enabled is not
  // part of the snapshot, unlike the lists and boxes below.
  for (int id : {ids::kHeadstageDC, ids::kHeadstageStandardAC, ids::kHeadstageVlsiAC, ids::kPredefinedMode,
                 ids::kArbitraryMode, ids::kBreakoutBoard, ids::kSeparatorEnable, ids::kPhaseOnly}) {
    state[id] = window.IsChecked(id) ? "checked" : "clear";
  }
  // Lists are recorded by position, not by label, with the enabled state appended: the first entry
  // of a disabled list becomes "0 disabled". A change of mode therefore shows up even when the
  // selection stays where it was.
  for (int id : {ids::kPresetList, ids::kHighpassType, ids::kLowpassType, ids::kHighpassPoles, ids::kLowpassPoles,
                 ids::kSeparatorType, ids::kSeparatorPoles}) {
    state[id] = std::to_string(window.DropDownSelection(id)) + (window.IsEnabled(id) ? "" : " disabled");
  }
  // Boxes are compared as text, so "333.5" and "333.50" count as different panels although both
  // read as the same number.
  for (int id : {ids::kHighpassFreq, ids::kLowpassFreq, ids::kSeparatorFreq}) {
    state[id] = window.Text(id) + (window.IsEnabled(id) ? "" : " disabled");
  }
  return state;
}

// Runs kdr-align's command line in this process; its exit status.
int KdrAlign(std::vector<std::string> args) {
  std::ostringstream out, err;
  const cli::ParseOutcome outcome = cli::ParseCommandLine(args, out, err);
  // No request means that the command line needs no conversion run, as with --save-settings, where
  // parsing itself writes the profile. The exit code must then be 0, and what the parser wrote to
  // err explains a failure.
  if (!outcome.request) {
    EXPECT_EQ(outcome.exitCode, 0) << err.str();
    return outcome.exitCode;
  }
  // TerminalFeedback writes to this stream while the files are aligned, so it has to stay open
  // until AlignFiles has returned. A tmpfile disappears by itself once it is closed.
  std::FILE* messages = std::tmpfile();
  cli::TerminalFeedback feedback(messages, false);
  const int status = cli::AlignFiles(*outcome.request, feedback);
  std::fclose(messages);
  return status;
}

// Each test gets a scratch folder of its own and opens as many windows as it needs. Windows share
// nothing but the files in that folder, so what one of them saves can reach another only through
// the disk.
class SettingsMenuTest : public ::testing::Test {
 protected:
  // A window as it starts with the configuration folder given (empty: none).
  struct Window {
    // The folders are set before Show because the remembered settings are read while the window
    // starts. Setting them afterwards would give a window that starts with the defaults.
    explicit Window(const std::string& config, const std::string& former = "") : dlg(system) {
      system.configFolder = config;
      system.formerConfigFolder = former;
      window = &system.Show(MainWindowTemplate(), dlg);
    }
    // Declared before dlg, which is constructed from a reference to it: members are initialized in
    // this order and destroyed in the reverse one, so the system outlives the dialog.
    FakeWindowSystem system;
    ZentrelDlg dlg;
    FakeWindow* window = nullptr;
  };

  // Writes a three second recording into the scratch folder and returns its path. Converted output
  // lands in the same folder, so each test picks its own file name.
  std::string Sample(const std::string& name) {
    gen::RecordingPlan plan = gen::SampleRecording();
    plan.seconds = 3;
    return testing::WriteFixture(plan, folder.Path(name));
  }

  ScratchFolder folder;
};

TEST_F(SettingsMenuTest, TheContextMenuOffersTheCommandsWithTheirShortcuts) {
  Window w("");
  ASSERT_EQ(w.window->systemMenu.size(), 1u);  // About stays first
  const auto& commands = w.window->menuCommands;
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].text, "&Save Settings...");
  EXPECT_EQ(commands[0].shortcut, "Ctrl+S");
  // The four commands are addressed by index here, so inserting one or reordering them breaks this
  // test even when each command still works.
  EXPECT_TRUE(commands[0].separatorBefore);
  EXPECT_EQ(commands[1].text, "&Load Settings...");
  EXPECT_EQ(commands[1].shortcut, "Ctrl+O");
  EXPECT_EQ(commands[2].text, "&Reset Settings");
  EXPECT_EQ(commands[2].shortcut, "Ctrl+R");
  EXPECT_EQ(commands[3].text, "&Write Record Files");
  EXPECT_TRUE(commands[3].checkable);
  EXPECT_TRUE(commands[3].checked);
  // The command toggles: the switch starts checked, one call clears it, and the menu's check mark
  // and the value that Profiles() reports have to change together.
  w.window->SystemCommand(ids::kWriteRecordsCommand);
  EXPECT_FALSE(w.window->Command(ids::kWriteRecordsCommand).checked);
  EXPECT_FALSE(w.dlg.Profiles().WriteRecords());
}

// One set of settings expressed twice, as kdr-align options and as actions in the window. Both
// halves have to be changed together, or the two saved profiles differ.
struct RoundTrip {
  const char* name;
  std::vector<std::string> options;  // kdr-align's for the same settings
  std::function<void(FakeWindow&)> setUp;  // what the user does in the window
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name in its
// messages. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class WindowAndCommandLine : public SettingsMenuTest, public ::testing::WithParamInterface<RoundTrip> {};

// Runs in two halves: first both sides save the same settings and the files are compared, then the
// profiles are swapped and both sides convert one input. The second half depends on the first,
// because it reads window.json and line.json.
TEST_P(WindowAndCommandLine, SaveTheSameProfileAndConvertToTheSameBytes) {
  const RoundTrip& c = GetParam();
  const std::string input = Sample("day1.kdr");
  const std::string windowProfile = folder.Path("window.json");
  const std::string lineProfile = folder.Path("line.json");

  Window w("");
  c.setUp(*w.window);
  // The answer is queued before the command, since the dialog opens and is answered while
  // SystemCommand runs.
  w.system.saveAnswers.push_back(Chosen(windowProfile));
  w.window->SystemCommand(ids::kSaveSettingsCommand);
  // The streamed part is evaluated only when the assertion fails, so front() is not reached on an
  // empty list.
  ASSERT_TRUE(w.system.messages.empty()) << w.system.messages.front().text;
  // Options of the case come first, then the switch that saves them. There is no input file in
  // this call, so KdrAlign returns through its branch without a request.
  std::vector<std::string> save = c.options;
  save.insert(save.end(), {"--save-settings", lineProfile});
  ASSERT_EQ(KdrAlign(save), 0);
  EXPECT_EQ(ReadText(windowProfile), ReadText(lineProfile));

  // Each side converts with the other's file.
  Window fresh("");
  fresh.system.fileAnswers.push_back(Chosen(lineProfile));
  fresh.window->SystemCommand(ids::kLoadSettingsCommand);
  std::string problem;
  // An empty result comes with the reason in problem. Here it is asked for right after loading and
  // before a recording is opened, so the text must match the loaded file exactly.
  const std::optional<SettingsProfile> loaded = fresh.dlg.Profiles().Profile(problem);
  ASSERT_TRUE(loaded.has_value()) << problem;
  EXPECT_EQ(ProfileText(*loaded), ReadText(lineProfile));
  // Load Settings and Load File both take their answers from fileAnswers. The recording is queued
  // only after the profile was loaded, which keeps the two answers in the right order.
  fresh.system.fileAnswers.push_back(OneFile(input));
  ASSERT_TRUE(fresh.window->Click(ids::kLoadFile));
  ASSERT_TRUE(fresh.window->Click(ids::kConvertAndSave));
  // The -o option gives this output its own name. The window writes day1-aligned.kdr beside the
  // input, and both files must exist for the comparison.
  ASSERT_EQ(KdrAlign({"-q", "--settings", windowProfile, "-o", folder.Path("line.kdr"), input}), 0);
  const std::vector<std::uint8_t> windowOutput = ::zentrel::testing::ReadAll(folder.Path("day1-aligned.kdr"));
  // Guards the comparison below: two empty results would otherwise count as equal.
  ASSERT_FALSE(windowOutput.empty());
  EXPECT_EQ(windowOutput, ::zentrel::testing::ReadAll(folder.Path("line.kdr")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowAndCommandLine,
    ::testing::Values(
        RoundTrip{"Defaults", {}, [](FakeWindow&) {}},
        RoundTrip{"PresetHeadstageBoard",
                  {"--preset", "3", "--headstage", "ac", "--breakout"},
                  [](FakeWindow& w) {
                    // List positions and --preset numbers are the same zero-based count, so
                    // position 3 stands for "--preset 3".
                    w.Choose(ids::kPresetList, 3);
                    w.Click(ids::kHeadstageStandardAC);
                    w.Click(ids::kBreakoutBoard);
                  }},
        RoundTrip{"PhaseMethod", {"--preset", "6", "--method", "phase"},
                  [](FakeWindow& w) {
                    w.Choose(ids::kPresetList, 6);
                    w.Click(ids::kPhaseOnly);
                  }},
        RoundTrip{"VorinPreset", {"--preset", "10", "--headstage", "vlsi"},
                  [](FakeWindow& w) {
                    w.Choose(ids::kPresetList, 1);  // its lowpass stays in the arbitrary boxes
                    w.Choose(ids::kPresetList, 10);
                    w.Click(ids::kHeadstageVlsiAC);
                  }},
        RoundTrip{"ArbitraryWithSeparator",
                  {"--preset", "2", "--highpass", "bessel:1:1.25", "--lowpass", "none", "--separator",
                   "elliptic:6:250"},
                  [](FakeWindow& w) {
                    // The preset goes first because arbitrary mode starts from the selected
                    // preset, and the mode goes before the filter fields because clicking it
                    // overwrites them.
                    w.Choose(ids::kPresetList, 2);
                    w.Click(ids::kArbitraryMode);
                    // Position 2 of the highpass list is Bessel and position 0 of its poles list
                    // is 1 pole, which together with the text below gives "bessel:1:1.25".
                    w.Choose(ids::kHighpassType, 2);
                    w.Choose(ids::kHighpassPoles, 0);
                    w.Type(ids::kHighpassFreq, "1.25");
                    w.Choose(ids::kLowpassType, 0);
                    w.Click(ids::kSeparatorEnable);
                    // The separator list has no "No Filter" entry, so position 2 is Elliptic here,
                    // while it is Bessel in the highpass list. Position 2 of the separator poles
                    // is 6, hence "elliptic:6:250".
                    w.Choose(ids::kSeparatorType, 2);
                    w.Choose(ids::kSeparatorPoles, 2);
                    w.Type(ids::kSeparatorFreq, "250");
                  }}));

TEST_F(SettingsMenuTest, AProfileValueBeyondTwoDecimalsIsShownAndUsedExactly) {
  SettingsProfile profile;
  // Without a preset the profile describes arbitrary filters, and the two lines below supply them
  // as type, poles and frequency.
  profile.preset.reset();
  profile.highpass = {FilterType::Butterworth, 2, 0.123456789};
  profile.lowpass = {FilterType::Butterworth, 4, 170.0};
  std::string error;
  ASSERT_TRUE(WriteProfileFile(folder.Path("exact.json"), profile, error)) << error;
  Window w("");
  w.system.fileAnswers.push_back(Chosen(folder.Path("exact.json")));
  w.window->SystemCommand(ids::kLoadSettingsCommand);
  // The panel normally shows two decimals, which would turn this value into 0.12. It is shown in
  // full instead, because the box is read again for the next save, whereas 170 loses nothing as
  // "170.00".
  EXPECT_EQ(w.window->Text(ids::kHighpassFreq), "0.123456789");
  EXPECT_EQ(w.window->Text(ids::kLowpassFreq), "170.00");
  std::string problem;
  const std::optional<SettingsProfile> saved = w.dlg.Profiles().Profile(problem);
  ASSERT_TRUE(saved.has_value()) << problem;
  EXPECT_EQ(ProfileText(*saved), ProfileText(profile));
}

struct BadFile {
  const char* name;
  const char* text;
  // Only the reason that follows the fixed start of the message. The test adds the path and the
  // words around it.
  const char* message;
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class DamagedProfileInTheWindow : public SettingsMenuTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(DamagedProfileInTheWindow, IsReportedAndChangesNothing) {
  const BadFile& c = GetParam();
  const std::string path = folder.Path("bad.json");
  ::zentrel::testing::WriteAll(path, std::vector<std::uint8_t>(c.text, c.text + std::string(c.text).size()));
  Window w("");
  // Moves the window away from its defaults first. A failed load that reset the panel would
  // otherwise look the same as one that left it alone.
  w.window->Choose(ids::kPresetList, 5);
  w.window->Click(ids::kHeadstageVlsiAC);
  const std::map<int, std::string> before = PanelState(*w.window);
  // A copy, not a reference, so that it keeps the values from before the load. The panel snapshot
  // alone would miss a setting changed without being shown.
  const FilterSettings settings = w.dlg.Conversion().Settings();
  w.system.fileAnswers.push_back(Chosen(path));
  w.window->SystemCommand(ids::kLoadSettingsCommand);
  ASSERT_EQ(w.system.messages.size(), 1u);
  EXPECT_EQ(w.system.messages.front().text, "The settings file " + path + " could not be loaded: " + c.message);
  EXPECT_EQ(PanelState(*w.window), before);
  EXPECT_EQ(w.dlg.Conversion().Settings(), settings);
}

// The cases fail at successive stages: text that is not JSON, JSON with another format name, and a
// proper profile with one value outside the offered list.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedProfileInTheWindow,
    ::testing::Values(
        BadFile{"Empty", "",
                "not a JSON settings profile: parse error at line 1, column 1: syntax error while parsing value - "
                "unexpected end of input; expected '[', '{', or a literal"},
        BadFile{"Record", R"({"format": "zentrel-record", "version": 1})",
                "'format' must be \"zentrel-settings\", not \"zentrel-record\": this is not a settings profile"},
        // Valid up to the separator, whose poles the window does not offer: nothing
        // of the headstage or preamp before it is applied.
        BadFile{"LateBadValue",
                R"({"format": "zentrel-settings", "version": 1, "headstage": "ac", "preamp": {"preset": 1},
                    "breakout": true, "separator": {"enabled": true, "type": "bessel", "poles": 14, "cornerHz": 100}})",
                "'separator.poles' must be 2, 4, 6, 8, 10 or 12, not 14"}));

TEST_F(SettingsMenuTest, SavingABadFrequencyTextSaysSoAndWritesNothing) {
  Window w("");
  // The separator's box is disabled until this click, and the text is typed the way a user would
  // do it.
  w.window->Click(ids::kSeparatorEnable);
  w.window->Type(ids::kSeparatorFreq, "1e999");
  w.window->SystemCommand(ids::kSaveSettingsCommand);
  // The frequency text is checked before the save dialog is opened, so the user is not asked for a
  // file name that could not be used.
  EXPECT_TRUE(w.system.saveRequests.empty());
  ASSERT_EQ(w.system.messages.size(), 1u);
  EXPECT_EQ(w.system.messages.front().text,
            "The settings could not be saved: Bad lowpass frequency, please correct and retry!");
}

TEST_F(SettingsMenuTest, TheLastSettingsAreRememberedAndRestoredAtTheNextStart) {
  // The test does not create this folder. Remembering the settings has to create it, including the
  // parent.
  const std::string config = folder.Path("config/Zentrel");
  std::map<int, std::string> shown;
  {
    Window w(config);
    w.window->Choose(ids::kPresetList, 4);
    w.window->Click(ids::kArbitraryMode);
    w.window->Type(ids::kLowpassFreq, "333.5");
    w.window->Click(ids::kBreakoutBoard);
    w.window->SystemCommand(ids::kWriteRecordsCommand);
    // Taken before the window closes, with the text still as typed. It is adjusted below for what
    // a restart shows differently.
    shown = PanelState(*w.window);
    // Closing the window is what writes settings.json, so the file is looked for only after this
    // block.
    w.window->PressEscape();
    EXPECT_TRUE(w.window->ended);
  }
  const std::string remembered = config + "/settings.json";
  ASSERT_TRUE(testing::FileExists(remembered));
  EXPECT_NE(ReadText(remembered).find("\"cornerHz\": 333.5"), std::string::npos) << ReadText(remembered);

  Window next(config);
  EXPECT_TRUE(next.system.messages.empty());
  // As shown before, the typed text formatted as the panel formats numbers, and
  // the (disabled) preset list back at its first position.
  shown[ids::kLowpassFreq] = "333.50";
  shown[ids::kPresetList] = "0 disabled";
  EXPECT_EQ(PanelState(*next.window), shown);
  // The record switch is remembered with the filter settings: it was turned off before closing and
  // comes back off.
  EXPECT_FALSE(next.window->Command(ids::kWriteRecordsCommand).checked);
  EXPECT_EQ(next.dlg.Conversion().Settings().lowpassFreq, 333.5);
  EXPECT_TRUE(next.dlg.Conversion().Settings().breakoutBoard);

  // Reset Settings: the start-up values of a window that remembers nothing.
  next.window->SystemCommand(ids::kResetSettingsCommand);
  // Serves as the reference for a reset, so the start-up values need not be listed here and may
  // change without touching this test.
  Window plain("");
  EXPECT_EQ(PanelState(*next.window), PanelState(*plain.window));
  EXPECT_TRUE(next.window->Command(ids::kWriteRecordsCommand).checked);
}

// Settings remembered where earlier versions kept them are moved to the current
// place once; a file already at the current place wins and the old one is left.
TEST_F(SettingsMenuTest, SettingsRememberedAtTheFormerPlaceAreTakenOverOnce) {
  const std::string config = folder.Path("xdg/zentrel");
  const std::string former = folder.Path("old/Local AppWizard-Generated Applications/Zentrel");
  std::filesystem::create_directories(former);
  {
    // This window is given the former folder as its current one, so the old file is written by the
    // program itself and not by hand.
    Window earlier(former);
    earlier.window->Click(ids::kBreakoutBoard);
    earlier.window->PressEscape();
  }
  ASSERT_TRUE(testing::FileExists(former + "/settings.json"));
  const std::string kept = ReadText(former + "/settings.json");
  {
    Window w(config, former);
    EXPECT_TRUE(w.system.messages.empty());
    EXPECT_TRUE(w.dlg.Conversion().Settings().breakoutBoard);
    // The file is moved unchanged, byte for byte, and the emptied former folder is removed with
    // it.
    EXPECT_EQ(ReadText(config + "/settings.json"), kept);
    EXPECT_FALSE(testing::FileExists(former + "/settings.json"));
    EXPECT_FALSE(std::filesystem::exists(former));
    // Turns the breakout board off again before closing. The current file now says off and the
    // kept text says on, which lets the last window show which of them it read.
    w.window->Click(ids::kBreakoutBoard);
    w.window->PressEscape();
  }
  // A former file that reappears does not replace the current one.
  std::filesystem::create_directories(former);
  {
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // the file closed before the next window starts.
    std::ofstream(former + "/settings.json") << kept;
  }
  Window later(config, former);
  EXPECT_FALSE(later.dlg.Conversion().Settings().breakoutBoard);
  EXPECT_TRUE(testing::FileExists(former + "/settings.json"));
}

TEST_F(SettingsMenuTest, ADamagedRememberedFileIsReportedAndTheWindowStartsWithTheDefaults) {
  const std::string config = folder.Path("config");
  std::filesystem::create_directories(config);
  // Well-formed and of the right format, but without the preamp part. The headstage value is
  // valid, and the comparison with a plain window shows that it is not applied on its own.
  const std::string text = R"({"format": "zentrel-settings", "version": 1, "headstage": "vlsi"})";
  ::zentrel::testing::WriteAll(config + "/settings.json", std::vector<std::uint8_t>(text.begin(), text.end()));
  Window w(config);
  ASSERT_EQ(w.system.messages.size(), 1u);
#ifdef _WIN32
  // The message joins folder and file name with the platform's own separator, so the expected text
  // differs between the two branches in that one character.
  const std::string remembered = config + "\\settings.json";
#else
  const std::string remembered = config + "/settings.json";
#endif
  EXPECT_EQ(w.system.messages.front().text, "The remembered settings in " + remembered +
                                                " could not be read: 'preamp' is missing. The "
                                                "window starts with the default settings.");
  Window plain("");
  EXPECT_EQ(PanelState(*w.window), PanelState(*plain.window));
}

TEST_F(SettingsMenuTest, RecordsFollowTheMenuSwitch) {
  const std::string input = Sample("day2.kdr");
  Window w("");
  w.system.fileAnswers.push_back(OneFile(input));
  ASSERT_TRUE(w.window->Click(ids::kLoadFile));
  ASSERT_TRUE(w.window->Click(ids::kConvertAndSave));
  const std::string record = folder.Path("day2-aligned.json");
  ASSERT_TRUE(testing::FileExists(record));
  EXPECT_NE(ReadText(record).find("\"name\": \"zentrel\""), std::string::npos);
  // Removes the record of the first conversion, so one found after the second could only have been
  // written with the switch off.
  std::filesystem::remove(record);
  w.window->SystemCommand(ids::kWriteRecordsCommand);
  ASSERT_TRUE(w.window->Click(ids::kConvertAndSave));
  EXPECT_FALSE(testing::FileExists(record));
  EXPECT_TRUE(testing::FileExists(folder.Path("day2-aligned.kdr")));
}

TEST_F(SettingsMenuTest, AProfilesChannelsAreSelectedInEachFileLoaded) {
  const std::string input = Sample("day3.kdr");
  // Channel numbers on the command line count from 1, so "2,9" selects the entries 1 and 8 checked
  // below.
  ASSERT_EQ(KdrAlign({"--channels", "2,9", "--save-settings", folder.Path("two.json")}), 0);
  Window w("");
  // The profile is loaded while no recording is open. Its channels have to be kept until a file
  // arrives and are applied to that file then.
  w.system.fileAnswers.push_back(Chosen(folder.Path("two.json")));
  w.window->SystemCommand(ids::kLoadSettingsCommand);
  w.system.fileAnswers.push_back(OneFile(input));
  ASSERT_TRUE(w.window->Click(ids::kLoadFile));
  const auto& selected = w.dlg.Conversion().State().selected;
  // The total of 2 rules out further channels, which the check of the two entries below would not
  // notice.
  EXPECT_EQ(std::count(selected.begin(), selected.end(), true), 2);
  EXPECT_TRUE(selected[1] && selected[8]);
  std::string problem;
  const std::optional<SettingsProfile> saved = w.dlg.Profiles().Profile(problem);
  ASSERT_TRUE(saved.has_value()) << problem;
  // Saving with the recording open gives the same text as the command line wrote, so the channel
  // choice survives the way through the window.
  EXPECT_EQ(ProfileText(*saved), ReadText(folder.Path("two.json")));
}

}  // namespace
}  // namespace zentrel::app
