// Loading files, batches and "Convert and Save File..." in the main window, with
// generated recordings and the real conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "app/FileLoader.h"
#include "app/WindowTemplates.h"
#include "app/ZentrelDlg.h"
#include "tests/app/FakeWindowSystem.h"
#include "tests/app/Fixtures.h"

namespace zentrel::app {
namespace {

using testing::FakeWindow;
using testing::FakeWindowSystem;
using testing::Files;
using testing::OneFile;

// Drives the main window against a fake window system, with generated recordings on disk and the
// real conversion. A test queues its answers for the file dialog and the question boxes, clicks a
// control, then checks the messages, texts, enabled states and output files that came of it.
// Answers must be queued before the click, because the whole load, conversion or batch has run by
// the time Click returns. What holds during the work is checked through the onPump and onMessage
// hooks. The last test needs no window and checks the size rule for the file dialog's name buffer.
constexpr const char* kNoFile = "(no file loaded)";
// The preset list is locked during the work like the others, but its state afterwards depends on
// the mode: disabled again in arbitrary mode, enabled otherwise. Tests that walk this list after a
// conversion have to allow for that.
const std::vector<int> kLockedControls{ids::kLoadFile,    ids::kSelectChannels,       ids::kConvertAndSave,
                                       ids::kHeadstageDC, ids::kHeadstageStandardAC, ids::kHeadstageVlsiAC,
                                       ids::kPresetList};
// Every settings control of the panel besides the headstage radios and the list.
const std::vector<int> kSettingsControls{ids::kPredefinedMode,  ids::kArbitraryMode,   ids::kHighpassType,
                                         ids::kHighpassPoles,   ids::kHighpassFreq,    ids::kLowpassType,
                                         ids::kLowpassPoles,    ids::kLowpassFreq,     ids::kBreakoutBoard,
                                         ids::kSeparatorEnable, ids::kSeparatorType,   ids::kSeparatorPoles,
                                         ids::kSeparatorFreq,   ids::kPhaseOnly};

// The message carries the output's full path, so callers pass folder.Path(...) and not the bare
// name.
std::string Written(const std::string& output) { return "Output file written as " + output + "."; }

// Shared state of the window tests. The member order matters: dlg is built from system, so system
// has to be declared before it, and destruction in reverse order ends the dialog first. Every test
// gets a fresh folder, window system and dialog, so queues and histories start anew.
class FileLoaderTest : public ::testing::Test {
 protected:
  // The initializer of window runs before this body, so the address taken here is the one that
  // stays. Without it every test would go through a null pointer.
  FileLoaderTest() : dlg(system) { window = &system.Show(MainWindowTemplate(), dlg); }

  // Returns the path that WriteFixture gives back, ready to be queued as a dialog answer. Each
  // channel is given as number, name and rate; the fault is set afterwards because ShortRecording
  // takes the channels alone.
  std::string Fixture(const std::string& name, std::vector<gen::SlowChannelPlan> channels,
                      gen::Fault fault = gen::Fault::None) {
    gen::RecordingPlan plan = testing::ShortRecording(std::move(channels));
    plan.fault = fault;
    return testing::WriteFixture(plan, folder.Path(name));
  }
  // Three channels at one common rate of 1000 Hz: below the 2000 Hz limit, so loading selects all
  // three, and with a single rate, so the conversion accepts the file.
  std::string Standard(const std::string& name) {
    return Fixture(name, {{0, "FP01", 1000}, {1, "FP02", 1000}, {2, "FP03", 1000}});
  }

  std::string Label() const { return window->Text(ids::kFileLabel); }
  std::string Status() const { return window->Text(ids::kStatusLine); }
  // Select Channels and Convert are expected to be enabled or disabled together. A difference
  // between them fails the test here, whatever the caller then does with the returned state of the
  // Convert button.
  bool FileButtonsEnabled() const {
    const bool convert = window->IsEnabled(ids::kConvertAndSave);
    EXPECT_EQ(window->IsEnabled(ids::kSelectChannels), convert);
    return convert;
  }
  // Counts exact matches in the whole history of the status line, not since the last click. Counts
  // therefore add up over several conversions in one test, and the expected numbers have to be
  // running totals.
  int StatusCount(const std::string& text) const {
    const auto& history = window->textHistory.at(ids::kStatusLine);
    return static_cast<int>(std::count(history.begin(), history.end(), text));
  }

  testing::ScratchFolder folder;
  FakeWindowSystem system;
  ZentrelDlg dlg;
  FakeWindow* window = nullptr;
};

TEST_F(FileLoaderTest, TheOpenDialogOffersKdrFilesWithMultipleSelection) {
  // An empty result stands for a cancelled dialog. The request is recorded all the same, and that
  // is all this test looks at.
  system.fileAnswers.push_back({});
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  ASSERT_EQ(system.fileRequests.size(), 1u);
  const FileOpenRequest& request = system.fileRequests[0];
  EXPECT_EQ(request.filter, "Kaldris Data Files (*.kdr)|*.kdr|All Files (*.*)|*.*||");
  EXPECT_EQ(request.defaultExtension, "kdr");
  EXPECT_TRUE(request.multipleSelection);
  EXPECT_EQ(request.nameBufferSize, 131072);
}

TEST_F(FileLoaderTest, LoadingOneFileShowsItsNameAndSelectsTheChannelsUpTo2000Hz) {
  // The three rates cover the sides of the selection rule: 1000 is selected, 5000 is above 2000
  // and is not, and 0 passes because the comparison has no lower bound.
  const std::string path = Fixture("rec.kdr", {{0, "FP01", 1000}, {1, "FAST", 5000}, {2, "OFF", 0}});
  system.fileAnswers.push_back(OneFile(path));
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  EXPECT_EQ(Label(), "rec.kdr");
  EXPECT_EQ(Status(), "Ready");
  EXPECT_TRUE(FileButtonsEnabled());
  EXPECT_EQ(dlg.Conversion().InputPath(), path);
  const auto& selected = dlg.Conversion().State().selected;
  EXPECT_TRUE(selected[0]);
  EXPECT_FALSE(selected[1]);
  EXPECT_TRUE(selected[2]);    // a rate of 0 counts as at most 2000 here
  EXPECT_TRUE(selected[600]);  // no header: untouched by loading
  EXPECT_TRUE(system.messages.empty());
  // A busy count of 0 alone would also hold if the busy state had never been entered. Together
  // with maxBusy it shows that loading entered it and left it again.
  EXPECT_EQ(system.busy, 0);
  EXPECT_GE(system.maxBusy, 1);
}

struct FailedLoadCase {
  const char* name;
  FileOpenResult answer;
  std::vector<std::string> messages;
};

TEST_F(FileLoaderTest, ACancelledOrFailedLoadLeavesNothingLoaded) {
  const std::string good = Standard("good.kdr");
  // Choosing a folder must end like choosing a missing file, with the same message. A cancelled
  // dialog clears the loaded file too, but without any message.
  const FailedLoadCase cases[] = {
      {"cancelled", FileOpenResult{}, {}},
      {"missing file", OneFile(folder.Path("missing.kdr")), {"Can't open KDR file!"}},
      {"a folder", OneFile(folder.Folder()), {"Can't open KDR file!"}},
  };
  for (const FailedLoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    system.messages.clear();
    // Each case first loads a good file, so that there is a name, a path and enabled buttons to
    // lose. Without this, the checks below would hold on an untouched window.
    system.fileAnswers.push_back(OneFile(good));
    ASSERT_TRUE(window->Click(ids::kLoadFile));
    ASSERT_TRUE(FileButtonsEnabled());
    system.fileAnswers.push_back(c.answer);
    ASSERT_TRUE(window->Click(ids::kLoadFile));
    EXPECT_EQ(Label(), kNoFile);
    EXPECT_EQ(Status(), "Ready");
    EXPECT_FALSE(FileButtonsEnabled());
    EXPECT_EQ(dlg.Conversion().InputPath(), "");
    EXPECT_EQ(dlg.Files().ShownFileName(), "");
    EXPECT_EQ(system.MessageTexts(), c.messages);
    EXPECT_EQ(system.busy, 0);
  }
}

TEST_F(FileLoaderTest, ConvertAndSaveWritesTheOutputAndReportsIt) {
  const std::string path = Standard("one.kdr");
  system.fileAnswers.push_back(OneFile(path));
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  // Arbitrary mode disables the preset list before the conversion starts. That lets the check at
  // the end tell restoring the panel's own state from simply enabling everything.
  ASSERT_TRUE(window->Click(ids::kArbitraryMode));

  int pumpsWhileLocked = 0;
  // Runs whenever the program pumps messages during the conversion. The counter is needed because
  // the expectations in here would pass unnoticed if the hook were never called.
  system.onPump = [&](FakeWindow& w) {
    for (int id : kLockedControls) {
      EXPECT_FALSE(w.IsEnabled(id)) << "control " << id << " during the conversion";
    }
    // The settings are locked as well.
    for (int id : kSettingsControls) {
      EXPECT_FALSE(w.IsEnabled(id)) << "control " << id << " during the conversion";
    }
    EXPECT_GE(system.busy, 1);
    EXPECT_EQ(w.Text(ids::kFileLabel), "one.kdr");
    ++pumpsWhileLocked;
  };
  const int repaintsBefore = window->repaints;
  ASSERT_TRUE(window->Click(ids::kConvertAndSave));
  // The hook refers to local variables of this test, so it is removed before they go out of scope
  // and before later clicks could run its checks on an unlocked window.
  system.onPump = nullptr;

  EXPECT_GT(pumpsWhileLocked, 0);
  EXPECT_GT(window->repaints, repaintsBefore);  // the locked state shows before the work
  // The output lies beside the input, with "-aligned" put before the extension: one.kdr becomes
  // one-aligned.kdr.
  const std::string output = folder.Path("one-aligned.kdr");
  EXPECT_TRUE(testing::FileExists(output));
  EXPECT_EQ(system.MessageTexts(), (std::vector<std::string>{Written(output)}));
  EXPECT_EQ(Status(), "Ready");
  EXPECT_EQ(StatusCount("Initializing filters..."), 1);
  for (int id : kLockedControls) {
    EXPECT_EQ(window->IsEnabled(id), id != ids::kPresetList) << "control " << id << " after the conversion";
  }
  EXPECT_EQ(system.busy, 0);
  EXPECT_EQ(window->Control(ids::kProgressBar).position, 100);  // the streaming engine's end
}

TEST_F(FileLoaderTest, AFailedConversionKeepsTheStageItStoppedAtInTheStatusLine) {
  // Both channels are planned at 1000 Hz; it is the fault that brings a second rate into the file.
  // Loading still succeeds, and the error comes up in the conversion.
  const std::string path = Fixture("two-rates.kdr", {{0, "A", 1000}, {1, "B", 1000}}, gen::Fault::TwoSlowRates);
  system.fileAnswers.push_back(OneFile(path));
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  ASSERT_TRUE(window->Click(ids::kConvertAndSave));
  EXPECT_EQ(system.MessageTexts(),
            (std::vector<std::string>{"Error: more than one slow-continuous rate found in file - can't continue!"}));
  // A failed load returns the status to "Ready", but a failed conversion leaves its last stage
  // standing, while the controls and the busy count are restored as after a success.
  EXPECT_EQ(Status(), "Writing headers...");
  // No exception for the preset list here: the mode was not switched to arbitrary, so the list is
  // usable again with the rest.
  for (int id : kLockedControls) {
    EXPECT_TRUE(window->IsEnabled(id)) << id;
  }
  EXPECT_EQ(system.busy, 0);
}

TEST_F(FileLoaderTest, TheChainIsConfiguredAgainOnlyAfterASettingsChange) {
  const std::string path = Standard("again.kdr");
  system.fileAnswers.push_back(OneFile(path));
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  ASSERT_TRUE(window->Click(ids::kArbitraryMode));  // so that the frequency boxes can be edited
  // One change followed by one conversion. The steps share a window and a loaded file, so their
  // order counts, and configurations is the total up to and including that step.
  struct Step {
    const char* name;
    std::function<void(FakeWindow&)> change;
    int configurations;  // "Initializing filters..." seen so far
  };
  // The totals run 1, 1, 2, 2, 3, 4, 4: each real change adds one and each repeat adds none. A
  // click that left its setting as it was would add nothing, so the standard AC radio must not be
  // the one already chosen.
  const Step steps[] = {
      {"first conversion", [](FakeWindow&) {}, 1},
      {"nothing changed", [](FakeWindow&) {}, 1},
      {"headstage coupling", [](FakeWindow& w) { w.Click(ids::kHeadstageStandardAC); }, 2},
      {"nothing changed", [](FakeWindow&) {}, 2},
      {"breakout board", [](FakeWindow& w) { w.Click(ids::kBreakoutBoard); }, 3},
      {"frequency text", [](FakeWindow& w) { EXPECT_TRUE(w.Type(ids::kHighpassFreq, "0.8")); }, 4},
      {"nothing changed", [](FakeWindow&) {}, 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(*window);
    ASSERT_TRUE(window->Click(ids::kConvertAndSave));
    EXPECT_EQ(StatusCount("Initializing filters..."), step.configurations);
    // Holds after the repeats too, where the chain is reused and not set up again.
    EXPECT_TRUE(dlg.Conversion().FilterChainConfigured());
  }
}

// While a conversion or a batch runs, no setting can change: every settings
// control is disabled and the menu's settings commands are refused, so that every
// file of a batch is converted with the settings it started with. Afterwards
// the panel's own enabling returns.
TEST_F(FileLoaderTest, NoSettingCanChangeWhileAConversionOrBatchRuns) {
  const std::string first = Standard("a.kdr");
  const std::string second = Standard("b.kdr");
  // Arbitrary mode and the separator make every control in kSettingsControls usable beforehand.
  // Otherwise some would be disabled anyway, and the checks during and after the work would say
  // nothing about the lock.
  ASSERT_TRUE(window->Click(ids::kArbitraryMode));
  ASSERT_TRUE(window->Click(ids::kSeparatorEnable));
  // A copy taken before any work, compared after both passes, so a change slipping through in the
  // first pass would still show in the second.
  const FilterSettings before = dlg.Conversion().Settings();
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch" : "one file");
    system.messages.clear();
    if (batch) {
      system.fileAnswers.push_back(Files({first, second}));
      system.questionAnswers.push_back(MessageAnswer::Yes);
    } else {
      system.fileAnswers.push_back(OneFile(first));
      ASSERT_TRUE(window->Click(ids::kLoadFile));
    }
    int pumps = 0;
    system.onPump = [&](FakeWindow& w) {
      ++pumps;
      for (int id : kSettingsControls) {
        EXPECT_FALSE(w.IsEnabled(id)) << "control " << id;
      }
      // Click and Type return false on a disabled control, so these attempts are refused by the
      // window itself. The menu commands below have no control to disable and need their own
      // refusal.
      EXPECT_FALSE(w.Click(ids::kBreakoutBoard));
      EXPECT_FALSE(w.Type(ids::kSeparatorFreq, "100"));
      // Loading settings would open a file dialog, so an unchanged number of requests shows that
      // the command was refused. The refusal of the write-records command shows later, in
      // WriteRecords still being true.
      const std::size_t dialogs = system.fileRequests.size();
      w.SystemCommand(ids::kLoadSettingsCommand);
      w.SystemCommand(ids::kResetSettingsCommand);
      w.SystemCommand(ids::kWriteRecordsCommand);
      EXPECT_EQ(system.fileRequests.size(), dialogs);
    };
    // A batch runs inside the click on Load, while a single file is loaded first and converted by
    // the second button.
    ASSERT_TRUE(window->Click(batch ? ids::kLoadFile : ids::kConvertAndSave));
    system.onPump = nullptr;
    EXPECT_GT(pumps, 0);
    // The first pass has already written a-aligned.kdr, and the batch converts a.kdr again. The
    // count of 2 of 2 shows that an output left from an earlier run does not stop it.
    EXPECT_EQ(system.MessageTexts().back(), batch ? "2 of 2 files were processed successfully."
                                                  : Written(folder.Path("a-aligned.kdr")));
    EXPECT_EQ(dlg.Conversion().Settings().breakoutBoard, before.breakoutBoard);
    EXPECT_EQ(dlg.Conversion().Settings().separatorFreq, before.separatorFreq);
    EXPECT_TRUE(dlg.Profiles().WriteRecords());
    // Arbitrary mode with the separator on: all but the preset list usable again.
    EXPECT_FALSE(window->IsEnabled(ids::kPresetList));
    for (int id : kSettingsControls) {
      EXPECT_TRUE(window->IsEnabled(id)) << "control " << id;
    }
  }
}

// A bad frequency text is reported and nothing is converted, not one file of a
// batch: the output would carry a value the user never typed. The text stays for
// the user to correct; once corrected, the conversion runs.
TEST_F(FileLoaderTest, ABadFrequencyTextIsReportedAndNothingIsConverted) {
  const std::string path = Standard("badfreq.kdr");
  const std::string other = Standard("other.kdr");
  const std::string bad = "Bad highpass frequency, please correct and retry!";
  system.fileAnswers.push_back(OneFile(path));
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  ASSERT_TRUE(window->Click(ids::kArbitraryMode));
  // This text reads as a proper number, so it is its value that is refused. The 0.1 typed at the
  // end of the test is accepted.
  ASSERT_TRUE(window->Type(ids::kHighpassFreq, "0.001"));
  ASSERT_TRUE(window->Click(ids::kConvertAndSave));
  EXPECT_EQ(system.MessageTexts(), (std::vector<std::string>{bad}));
  EXPECT_FALSE(testing::FileExists(folder.Path("badfreq-aligned.kdr")));
  EXPECT_EQ(window->Text(ids::kHighpassFreq), "0.001");
  EXPECT_TRUE(window->IsEnabled(ids::kConvertAndSave));

  system.messages.clear();
  system.fileAnswers.push_back(Files({path, other}));
  system.questionAnswers.push_back(MessageAnswer::Yes);
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  // The frequency is refused after the question is answered, once for the whole batch and without
  // a file name in front, since the fault is in the settings and not in a file.
  EXPECT_EQ(system.MessageTexts(), (std::vector<std::string>{"Batch-process 2 files?", bad}));
  EXPECT_FALSE(testing::FileExists(folder.Path("badfreq-aligned.kdr")));
  EXPECT_FALSE(testing::FileExists(folder.Path("other-aligned.kdr")));
  EXPECT_TRUE(window->IsEnabled(ids::kLoadFile));

  system.messages.clear();
  system.fileAnswers.push_back(OneFile(path));
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  ASSERT_TRUE(window->Type(ids::kHighpassFreq, "0.1"));
  ASSERT_TRUE(window->Click(ids::kConvertAndSave));
  EXPECT_EQ(system.MessageTexts(), (std::vector<std::string>{Written(folder.Path("badfreq-aligned.kdr"))}));
  // Exact comparison works here because the typed text and the literal both become the double
  // nearest to 0.1.
  EXPECT_EQ(dlg.Conversion().Settings().highpassFreq, 0.1);
}

TEST_F(FileLoaderTest, ABatchConvertsEveryFileAndCountsTheSuccesses) {
  const std::string first = Standard("a.kdr");
  const std::string missing = folder.Path("b.kdr");
  const std::string third = Standard("c.kdr");
  system.fileAnswers.push_back(Files({first, missing, third}));
  system.questionAnswers.push_back(MessageAnswer::Yes);
  std::vector<std::string> labelsDuringWork;
  system.onPump = [&](FakeWindow& w) {
    for (int id : kLockedControls) {
      EXPECT_FALSE(w.IsEnabled(id)) << "control " << id << " during the batch";
    }
    // Notes the label only when it changes, so many pumps for one file give one entry. The missing
    // file leaves none, because opening it fails before anything is pumped.
    if (labelsDuringWork.empty() || labelsDuringWork.back() != w.Text(ids::kFileLabel)) {
      labelsDuringWork.push_back(w.Text(ids::kFileLabel));
    }
  };
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  system.onPump = nullptr;

  // Questions are recorded among the messages, so the prompt comes first. In a batch, an error has
  // the file's full path in front.
  EXPECT_EQ(system.MessageTexts(),
            (std::vector<std::string>{"Batch-process 3 files?", missing + ": Can't open KDR file!",
                                      "2 of 3 files were processed successfully."}));
  EXPECT_EQ(system.messages[0].buttons, MessageButtons::YesNo);
  // During a batch the label shows the full path, whereas a single load shows the bare file name.
  EXPECT_EQ(labelsDuringWork, (std::vector<std::string>{first, third}));
  EXPECT_TRUE(testing::FileExists(folder.Path("a-aligned.kdr")));
  EXPECT_TRUE(testing::FileExists(folder.Path("c-aligned.kdr")));
  // After the batch: label empty, both buttons enabled, the last file loaded.
  EXPECT_EQ(Label(), "");
  EXPECT_EQ(Status(), "Ready");
  EXPECT_TRUE(FileButtonsEnabled());
  for (int id : kLockedControls) {
    EXPECT_TRUE(window->IsEnabled(id)) << id;
  }
  EXPECT_EQ(dlg.Conversion().InputPath(), third);
  EXPECT_EQ(system.busy, 0);

  // The last file of the batch stays loaded although the label is empty, so Convert works on c.kdr
  // once more and reports it like any single file.
  system.messages.clear();
  ASSERT_TRUE(window->Click(ids::kConvertAndSave));
  EXPECT_EQ(system.MessageTexts(), (std::vector<std::string>{Written(folder.Path("c-aligned.kdr"))}));
}

TEST_F(FileLoaderTest, AfterABatchWhoseLastFileFailedConvertReportsThatFileAgain) {
  const std::string first = Standard("a.kdr");
  const std::string missing = folder.Path("gone.kdr");
  system.fileAnswers.push_back(Files({first, missing}));
  system.questionAnswers.push_back(MessageAnswer::Yes);
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  EXPECT_EQ(system.MessageTexts().back(), "1 of 2 files were processed successfully.");
  // Unlike a failed single load, which clears the input path, a batch keeps the path of its last
  // file even when that could not be opened. Convert then tries it again and gives the error
  // without the path in front.
  EXPECT_EQ(dlg.Conversion().InputPath(), missing);
  system.messages.clear();
  ASSERT_TRUE(window->Click(ids::kConvertAndSave));
  EXPECT_EQ(system.MessageTexts(), (std::vector<std::string>{"Can't open KDR file!"}));
}

TEST_F(FileLoaderTest, ABatchTakesTheFirst256FilesInTheDialogsOrder) {
  std::vector<std::string> paths;
  // The paths are queued in numeric order, which differs from text order. Sorted as text, f256
  // would come right after f255 and well within the first 256, so the checks at the end also catch
  // a reordering.
  for (int i = 0; i < 300; ++i) {
    paths.push_back(folder.Path("f" + std::to_string(i) + ".kdr"));
  }
  // Real files at the first and the last position taken, and just beyond it.
  Standard("f0.kdr");
  Standard("f255.kdr");
  Standard("f256.kdr");
  system.fileAnswers.push_back(Files(paths));
  system.questionAnswers.push_back(MessageAnswer::Yes);
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  const std::vector<std::string> texts = system.MessageTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Batch-process 256 files?");
  // Of the 256 files taken, f0 and f255 exist, which leaves 256 - 2 = 254 that cannot be opened.
  // The match is on the end of the text because each message starts with a different path.
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.ends_with(".kdr: Can't open KDR file!"); }),
            254);
  EXPECT_EQ(texts.back(), "2 of 256 files were processed successfully.");
  EXPECT_TRUE(testing::FileExists(folder.Path("f0-aligned.kdr")));
  EXPECT_TRUE(testing::FileExists(folder.Path("f255-aligned.kdr")));
  EXPECT_FALSE(testing::FileExists(folder.Path("f256-aligned.kdr")));
}

// Every message of a batch names its file, and the label shows that file already
// when the headers are read.
TEST_F(FileLoaderTest, ABatchsMessagesNameTheirFileWhileTheLabelShowsIt) {
  const std::string first = Standard("a.kdr");
  // The two failures come at different stages: this file is refused for the channel count in its
  // header, the next one for its rates of 1000 and 500 Hz.
  const std::string damaged = Fixture("b.kdr", {{0, "FP01", 1000}}, gen::Fault::SlowCountAboveLimit);
  const std::string twoRates = Fixture("c.kdr", {{0, "FP01", 1000}, {1, "FP02", 500}});
  system.fileAnswers.push_back(Files({first, damaged, twoRates}));
  system.questionAnswers.push_back(MessageAnswer::Yes);
  std::vector<std::string> labelsAtMessages;
  // Reads the label at the moment a message appears. After the click it would be too late, as the
  // batch empties the label at its end.
  system.onMessage = [&](const FakeWindowSystem::Message&) { labelsAtMessages.push_back(Label()); };
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  system.onMessage = nullptr;
  EXPECT_EQ(system.MessageTexts(),
            (std::vector<std::string>{
                "Batch-process 3 files?",
                damaged + ": The file header gives 1025 slow channels, but a KDR file holds 0 to 1024 - it is not "
                          "a KDR file or it is damaged.",
                twoRates + ": Error: more than one slow-continuous rate found in file - can't continue!",
                "1 of 3 files were processed successfully."}));
  // Entry 0 belongs to the question and entry 3 to the summary, so the failures of the second and
  // third file are entries 1 and 2.
  ASSERT_EQ(labelsAtMessages.size(), 4u);
  EXPECT_EQ(labelsAtMessages[1], damaged);
  EXPECT_EQ(labelsAtMessages[2], twoRates);

  // Outside a batch the messages stay as they are.
  system.messages.clear();
  system.fileAnswers.push_back(OneFile(twoRates));
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  ASSERT_TRUE(window->Click(ids::kConvertAndSave));
  EXPECT_EQ(system.MessageTexts(), (std::vector<std::string>{
                                       "Error: more than one slow-continuous rate found in file - can't continue!"}));
}

// dup.kdr and dup.KDR both name dup-aligned.kdr; a.kdr's output a-aligned.kdr is
// an input of the same batch. Neither overwrites anything.
TEST_F(FileLoaderTest, ABatchRefusesOutputsThatLandOnAnotherFileOfTheBatch) {
  const std::string dup = Standard("dup.kdr");
  // Two channels instead of the three in dup.kdr, so the two conversions would differ and an
  // overwritten output would show in the comparison at the end.
  const std::string other = Fixture("dup.KDR", {{0, "FP01", 1000}, {1, "FP02", 1000}});
  const std::string a = Standard("a.kdr");
  const std::string earlier = Standard("a-aligned.kdr");
  const std::vector<std::uint8_t> earlierBytes = ::zentrel::testing::ReadAll(earlier);
  // The order matters for both refusals. dup.kdr comes first and keeps the shared output name;
  // a.kdr is refused although the file it would overwrite comes after it, so the check has to know
  // the whole batch and not just the files already done.
  system.fileAnswers.push_back(Files({dup, other, a, earlier}));
  system.questionAnswers.push_back(MessageAnswer::Yes);
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  const std::string dupOutput = folder.Path("dup-aligned.kdr");
  EXPECT_EQ(system.MessageTexts(),
            (std::vector<std::string>{
                "Batch-process 4 files?",
                other + ": Error: the output file " + dupOutput + " is also the output of " + dup +
                    ", earlier in this batch - not converted!",
                a + ": Error: the output file " + earlier + " is " + earlier +
                    ", an input file of this batch - not converted!",
                "2 of 4 files were processed successfully."}));
  EXPECT_TRUE(::zentrel::testing::ReadAll(earlier) == earlierBytes);
  // dup-aligned.kdr is dup.kdr's conversion, as a lone conversion makes it.
  const std::vector<std::uint8_t> batchOutput = ::zentrel::testing::ReadAll(dupOutput);
  system.messages.clear();
  system.fileAnswers.push_back(OneFile(dup));
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  ASSERT_TRUE(window->Click(ids::kConvertAndSave));
  EXPECT_TRUE(::zentrel::testing::ReadAll(dupOutput) == batchOutput);
}

TEST_F(FileLoaderTest, ADeclinedBatchLeavesNoFileButEnabledButtonsThatDoNothing) {
  const std::string first = Standard("a.kdr");
  const std::string second = Standard("b.kdr");
  // Loads a file first to show that declining the batch does not fall back to it: the path is
  // empty afterwards.
  system.fileAnswers.push_back(OneFile(first));
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  system.fileAnswers.push_back(Files({first, second}));
  system.questionAnswers.push_back(MessageAnswer::No);
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  EXPECT_EQ(system.MessageTexts(), (std::vector<std::string>{"Batch-process 2 files?"}));
  EXPECT_EQ(Label(), "");
  EXPECT_TRUE(FileButtonsEnabled());
  EXPECT_EQ(dlg.Conversion().InputPath(), "");

  system.messages.clear();
  // The button is enabled, so the click itself succeeds, but with no input path nothing is
  // converted and nothing is reported.
  ASSERT_TRUE(window->Click(ids::kConvertAndSave));
  EXPECT_TRUE(system.messages.empty());
  EXPECT_FALSE(testing::FileExists(folder.Path("a-aligned.kdr")));
  EXPECT_EQ(Status(), "Ready");
}

TEST_F(FileLoaderTest, OneFileFromTheMultipleSelectionDialogLoadsWithoutAPrompt) {
  const std::string path = Standard("single.kdr");
  system.fileAnswers.push_back(OneFile(path));
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  EXPECT_TRUE(system.messages.empty());
  EXPECT_EQ(Label(), "single.kdr");
}

TEST_F(FileLoaderTest, EveryFileOfABatchStartsWithAllChannelsSelected) {
  const std::string path = Standard("chosen.kdr");
  system.fileAnswers.push_back(OneFile(path));
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  // Runs when the channel dialog opens and leaves just the first channel chosen. The check on
  // channel 1 below makes sure of this narrowed selection before the batch is to undo it.
  system.dialogScripts[ids::kSelectChannelsDialog].push_back([](FakeWindow& w) {
    w.Click(ids::kDeselectAll);
    w.ToggleListItem(ids::kChannelList, 0);
    w.Click(ids::kOK);
  });
  ASSERT_TRUE(window->Click(ids::kSelectChannels));
  ASSERT_FALSE(dlg.Conversion().State().selected[1]);

  system.fileAnswers.push_back(Files({path, Standard("other.kdr")}));
  system.questionAnswers.push_back(MessageAnswer::Yes);
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  EXPECT_EQ(system.MessageTexts().back(), "2 of 2 files were processed successfully.");
  // This is the state left by other.kdr, the last file of the batch. All three channels are back,
  // so the choice made for the single file did not carry over.
  const auto& selected = dlg.Conversion().State().selected;
  EXPECT_TRUE(selected[0]);
  EXPECT_TRUE(selected[1]);
  EXPECT_TRUE(selected[2]);
}

TEST_F(FileLoaderTest, SelectChannelsIsUnavailableBeforeALoadAndShowsTheLoadedSelection) {
  EXPECT_FALSE(window->Click(ids::kSelectChannels));
  EXPECT_FALSE(window->Click(ids::kConvertAndSave));
  EXPECT_TRUE(system.dialogsRun.empty());

  const std::string path = Fixture("sel.kdr", {{0, "FP01", 1000}, {1, "FAST", 4000}, {2, "FP03", 1000}});
  system.fileAnswers.push_back(OneFile(path));
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  std::vector<std::string> lines;
  std::vector<int> shown;
  // The list is copied out while the dialog is open, and the dialog is then cancelled so that the
  // selection stays as loading made it.
  system.dialogScripts[ids::kSelectChannelsDialog].push_back([&](FakeWindow& w) {
    lines = w.Control(ids::kChannelList).items;
    shown = w.SelectedListItems(ids::kChannelList);
    w.Click(ids::kCancel);
  });
  ASSERT_TRUE(window->Click(ids::kSelectChannels));
  EXPECT_EQ(system.dialogsRun, (std::vector<int>{ids::kSelectChannelsDialog}));
  EXPECT_EQ(system.ownersOfRuns, (std::vector<int>{ids::kMainDialog}));
  // Every channel is listed, selected or not. The shown number counts from 1 with three digits,
  // while the rows returned for the selection count from 0.
  EXPECT_EQ(lines, (std::vector<std::string>{"Channel 001     Name = FP01     Freq = 1000 Hz",
                                             "Channel 002     Name = FAST     Freq = 4000 Hz",
                                             "Channel 003     Name = FP03     Freq = 1000 Hz"}));
  // Row 1 is missing because 4000 Hz is above the 2000 Hz limit applied on loading.
  EXPECT_EQ(shown, (std::vector<int>{0, 2}));
}

TEST(NameBuffer, TheChosenNamesMustFitTheDialogsBuffer) {
  // One path needs its length plus two terminators; several need the folder,
  // each name with a terminator, and a final one.
  EXPECT_TRUE(SelectionFitsNameBuffer({"/d/abc.kdr"}, 12));
  // The path has 10 characters, so 10 + 2 = 12 fits exactly and 11 is one short.
  EXPECT_FALSE(SelectionFitsNameBuffer({"/d/abc.kdr"}, 11));
  EXPECT_TRUE(SelectionFitsNameBuffer({"/d/a.kdr", "/d/bb.kdr"}, 3 + 6 + 7 + 1));
  // The folder takes 3, "a.kdr" 5 + 1 and "bb.kdr" 6 + 1, so without the final terminator the 16
  // places are one too few. An empty selection fits even a buffer of size 0.
  EXPECT_FALSE(SelectionFitsNameBuffer({"/d/a.kdr", "/d/bb.kdr"}, 3 + 6 + 7));
  EXPECT_TRUE(SelectionFitsNameBuffer({}, 0));
  // Each name below takes 19 characters with its terminator.
  std::vector<std::string> many(8000, "/data/recordings/2012/session-000001.kdr");
  // With 22 for the folder and 1 at the end, 8000 names need 8000 * 19 + 23 = 152023 and 6000
  // names need 114023. The buffer size has to lie between the two; a change to it beyond these
  // bounds fails here.
  EXPECT_FALSE(SelectionFitsNameBuffer(many, kFileNameBufferSize));
  many.resize(6000);
  EXPECT_TRUE(SelectionFitsNameBuffer(many, kFileNameBufferSize));
}

}  // namespace
}  // namespace zentrel::app
