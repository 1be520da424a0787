// The Filter Response window driven from the main window through the scripted
// window system: opening it, plots that follow every settings handler and the
// loaded file's rate, and the preview of a channel next to the conversion's output.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "app/WindowTemplates.h"
#include "app/ZentrelDlg.h"
#include "filters/ChainResponse.h"
#include "filters/PreampPresets.h"
#include "tests/app/FakeWindowSystem.h"
#include "tests/app/Fixtures.h"
#include "tools/kdrgen/KdrBuilder.h"

namespace zentrel::app {
namespace {

using testing::FakeResponseView;
using testing::FakeWindow;
using testing::FakeWindowSystem;
using testing::OneFile;

constexpr const char* kLowpassError =
    "There was an error in the preamp lowpass filter definition - please check values and retry.";

FilterSettings PresetSettings(int position) {
  FilterSettings settings;
  ApplyPreset(position, settings);
  return settings;
}

// The plot shows the response of exactly these settings at this rate.
void ExpectPlotOf(const ResponsePlot& plot, const FilterSettings& settings, std::int32_t rate) {
  ChainResponse response;
  std::string error;
  ASSERT_TRUE(response.Build(settings, rate, error)) << error;
  EXPECT_TRUE(plot.error.empty()) << plot.error;
  EXPECT_EQ(plot.slowRate, rate);
  ASSERT_EQ(plot.chainGain.size(), static_cast<std::size_t>(kPlotPoints));
  ASSERT_EQ(plot.netGain.size(), plot.chainGain.size());
  ASSERT_EQ(plot.chainDelay.size(), plot.chainGain.size());
  EXPECT_DOUBLE_EQ(plot.chainGain.back().x, rate / 2.0);
  for (std::size_t i = 0; i < plot.chainGain.size(); ++i) {
    const double f = plot.chainGain[i].x;
    const ChainPoint point = response.At(f);
    ASSERT_EQ(plot.chainGain[i].y, point.gainDb) << f;
    ASSERT_EQ(plot.netGain[i].y, response.NetGainDb(f)) << f;
    ASSERT_EQ(plot.chainDelay[i].y, point.groupDelayMs) << f;
    ASSERT_EQ(plot.netDelay[i].y, 0.0) << f;
  }
}

class ResponseWindowTest : public ::testing::Test {
 protected:
  ResponseWindowTest() : dlg(system) { window = &system.Show(MainWindowTemplate(), dlg); }

  FakeResponseView& Open() {
    EXPECT_TRUE(window->Click(ids::kFilterResponse));
    EXPECT_EQ(system.responseViews.size(), 1u);
    return *system.responseViews.back();
  }
  void Load(const std::string& path) {
    system.fileAnswers.push_back(OneFile(path));
    ASSERT_TRUE(window->Click(ids::kLoadFile));
    ASSERT_EQ(window->Text(ids::kFileLabel), path.substr(path.find_last_of("\\/") + 1));
  }
  // Lets the preview's work finish and reach the window, as its event loop would.
  void Settle() {
    while (dlg.Response().Preparing()) {
      ASSERT_GT(system.RunPosted(), 0) << "the preview was never prepared";
    }
  }
  std::string Fixture(const std::string& name, std::vector<gen::SlowChannelPlan> channels) {
    gen::RecordingPlan plan = testing::ShortRecording(std::move(channels));
    plan.seconds = 3.0;
    plan.gapProbability = 0.2;
    return testing::WriteFixture(plan, folder.Path(name));
  }

  testing::ScratchFolder folder;
  FakeWindowSystem system;
  ZentrelDlg dlg;
  FakeWindow* window = nullptr;
};

TEST_F(ResponseWindowTest, TheButtonOpensOneWindowOwnedByTheMainWindow) {
  EXPECT_TRUE(system.responseViews.empty());
  EXPECT_TRUE(window->IsEnabled(ids::kFilterResponse));
  FakeResponseView& view = Open();
  EXPECT_EQ(system.responseOwners, (std::vector<int>{ids::kMainDialog}));
  EXPECT_TRUE(view.shown);
  EXPECT_EQ(view.shows, 1);
  EXPECT_EQ(view.responses, 1);
  EXPECT_EQ(view.plot.note, "No file loaded: shown for a slow rate of 1000 Hz");
  ExpectPlotOf(view.plot, PresetSettings(0), 1000);
  EXPECT_EQ(view.plot.table.size(), 6u);
  EXPECT_TRUE(system.dialogsRun.empty());  // not a modal window

  // A second click brings the same window back.
  view.Close();
  ASSERT_TRUE(window->Click(ids::kFilterResponse));
  EXPECT_EQ(system.responseViews.size(), 1u);
  EXPECT_TRUE(view.shown);
  EXPECT_EQ(view.shows, 2);
}

// Each handler of the panel redraws the plots once, with the settings as they are
// after it; the frequency boxes count as they are typed.
TEST_F(ResponseWindowTest, ThePlotsFollowEverySettingsHandlerAtOnce) {
  FakeResponseView& view = Open();
  struct Step {
    const char* name;
    std::function<bool(FakeWindow&)> action;
    std::function<void(FilterSettings&)> change;
  };
  const Step steps[] = {
      {"standard AC headstage", [](FakeWindow& w) { return w.Click(ids::kHeadstageStandardAC); },
       [](FilterSettings& s) { s.headstageCoupling = HeadstageCoupling::StandardAC; }},
      {"VLSI headstage", [](FakeWindow& w) { return w.Click(ids::kHeadstageVlsiAC); },
       [](FilterSettings& s) { s.headstageCoupling = HeadstageCoupling::VlsiAC; }},
      {"DC headstage", [](FakeWindow& w) { return w.Click(ids::kHeadstageDC); },
       [](FilterSettings& s) { s.headstageCoupling = HeadstageCoupling::DC; }},
      {"breakout board", [](FakeWindow& w) { return w.Click(ids::kBreakoutBoard); },
       [](FilterSettings& s) { s.breakoutBoard = true; }},
      {"phase only", [](FakeWindow& w) { return w.Click(ids::kPhaseOnly); },
       [](FilterSettings& s) { s.method = AlignmentMethod::Phase; }},
      {"separator on", [](FakeWindow& w) { return w.Click(ids::kSeparatorEnable); },
       [](FilterSettings& s) { s.separatorEnabled = true; }},
      {"separator elliptic", [](FakeWindow& w) { return w.Choose(ids::kSeparatorType, 2); },
       [](FilterSettings& s) { s.separatorType = FilterType::Elliptic; }},
      {"separator 8 poles", [](FakeWindow& w) { return w.Choose(ids::kSeparatorPoles, 3); },
       [](FilterSettings& s) { s.separatorPoles = 8; }},
      {"separator at 150 Hz", [](FakeWindow& w) { return w.Type(ids::kSeparatorFreq, "150"); },
       [](FilterSettings& s) { s.separatorFreq = 150.0; }},
      {"preset 3", [](FakeWindow& w) { return w.Choose(ids::kPresetList, 3); },
       [](FilterSettings& s) { ApplyPreset(3, s); }},
      {"arbitrary", [](FakeWindow& w) { return w.Click(ids::kArbitraryMode); }, [](FilterSettings&) {}},
      {"highpass Bessel", [](FakeWindow& w) { return w.Choose(ids::kHighpassType, 2); },
       [](FilterSettings& s) { s.highpassType = FilterType::Bessel; }},
      {"highpass 4 poles", [](FakeWindow& w) { return w.Choose(ids::kHighpassPoles, 2); },
       [](FilterSettings& s) { s.highpassPoles = 4; }},
      {"highpass 1.5 Hz", [](FakeWindow& w) { return w.Type(ids::kHighpassFreq, "1.5"); },
       [](FilterSettings& s) { s.highpassFreq = 1.5; }},
      {"lowpass elliptic", [](FakeWindow& w) { return w.Choose(ids::kLowpassType, 3); },
       [](FilterSettings& s) { s.lowpassType = FilterType::Elliptic; }},
      {"lowpass 2 poles", [](FakeWindow& w) { return w.Choose(ids::kLowpassPoles, 1); },
       [](FilterSettings& s) { s.lowpassPoles = 2; }},
      {"lowpass 90 Hz", [](FakeWindow& w) { return w.Type(ids::kLowpassFreq, "90"); },
       [](FilterSettings& s) { s.lowpassFreq = 90.0; }},
      {"highpass typed as 12.5Hz", [](FakeWindow& w) { return w.Type(ids::kHighpassFreq, "12.5Hz"); },
       [](FilterSettings& s) { s.highpassFreq = 12.5; }},
      {"separator off", [](FakeWindow& w) { return w.Click(ids::kSeparatorEnable); },
       [](FilterSettings& s) { s.separatorEnabled = false; }},
      {"predefined again", [](FakeWindow& w) { return w.Click(ids::kPredefinedMode); },
       [](FilterSettings& s) { ApplyPreset(3, s); }},
  };
  FilterSettings expected = PresetSettings(0);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int before = view.responses;
    ASSERT_TRUE(step.action(*window));
    step.change(expected);
    EXPECT_EQ(view.responses, before + 1);  // once, also when the handler sets edit texts
    ExpectPlotOf(view.plot, expected, 1000);
  }
  EXPECT_TRUE(system.messages.empty());
}

// The boxes are read for the plot with the conversion's fallbacks, but the panel's
// messages are kept for the conversion.
TEST_F(ResponseWindowTest, BadFrequencyTextsFallBackWithoutMessages) {
  FakeResponseView& view = Open();
  ASSERT_TRUE(window->Click(ids::kArbitraryMode));
  FilterSettings expected = PresetSettings(0);
  ASSERT_TRUE(window->Type(ids::kHighpassFreq, "abc"));
  expected.highpassFreq = 0.5;
  ExpectPlotOf(view.plot, expected, 1000);
  ASSERT_TRUE(window->Type(ids::kLowpassFreq, "1e999"));
  expected.lowpassFreq = 200.0;
  ExpectPlotOf(view.plot, expected, 1000);
  EXPECT_TRUE(system.messages.empty());
  // The record the conversion reads is left to the conversion's own reading.
  EXPECT_EQ(dlg.Conversion().Settings().highpassFreq, 0.77);
}

TEST_F(ResponseWindowTest, SettingsThatCannotBeBuiltShowTheChainsMessageInstead) {
  FakeResponseView& view = Open();
  ASSERT_TRUE(window->Click(ids::kArbitraryMode));
  ASSERT_TRUE(window->Type(ids::kLowpassFreq, "1500"));  // above half the model rate at 1000 Hz
  EXPECT_EQ(view.plot.error, kLowpassError);
  EXPECT_TRUE(view.plot.chainGain.empty());
  EXPECT_TRUE(view.plot.table.empty());
  EXPECT_TRUE(system.messages.empty());
  ASSERT_TRUE(window->Type(ids::kLowpassFreq, "150"));
  FilterSettings expected = PresetSettings(0);
  expected.lowpassFreq = 150.0;
  ExpectPlotOf(view.plot, expected, 1000);
}

TEST_F(ResponseWindowTest, TheRateIsTheLoadedFilesUntilNoFileIsLoaded) {
  FakeResponseView& view = Open();
  Load(Fixture("slow.kdr", {{0, "FAST", 5000}, {1, "LFP", 200}, {2, "LFP2", 200}}));
  EXPECT_EQ(view.plot.note, "Slow rate of the loaded file: 200 Hz");
  EXPECT_EQ(view.plot.toHz, 100.0);
  ExpectPlotOf(view.plot, PresetSettings(0), 200);
  std::vector<std::string> tableHz;
  for (const DelayRow& row : view.plot.table) {
    tableHz.push_back(row.hz);
  }
  EXPECT_EQ(tableHz, (std::vector<std::string>{"1", "4", "8", "30", "80"}));

  // A cancelled open dialog leaves no file loaded.
  system.fileAnswers.push_back({});
  ASSERT_TRUE(window->Click(ids::kLoadFile));
  EXPECT_EQ(view.plot.note, "No file loaded: shown for a slow rate of 1000 Hz");
  ExpectPlotOf(view.plot, PresetSettings(0), 1000);

  // A file loaded while the window is closed counts when it opens again.
  view.Close();
  Load(Fixture("fast.kdr", {{0, "FP", 2000}}));
  ASSERT_TRUE(window->Click(ids::kFilterResponse));
  EXPECT_EQ(view.plot.note, "Slow rate of the loaded file: 2000 Hz");
  ExpectPlotOf(view.plot, PresetSettings(0), 2000);
}

TEST_F(ResponseWindowTest, AClosedWindowIsNotRedrawnAndOpensWithTheSettingsOfThen) {
  FakeResponseView& view = Open();
  view.Close();
  const int responses = view.responses;
  ASSERT_TRUE(window->Choose(ids::kPresetList, 6));
  ASSERT_TRUE(window->Click(ids::kBreakoutBoard));
  EXPECT_EQ(view.responses, responses);
  ASSERT_TRUE(window->Click(ids::kFilterResponse));
  FilterSettings expected = PresetSettings(6);
  expected.breakoutBoard = true;
  ExpectPlotOf(view.plot, expected, 1000);

  // Once the main window's own window is gone, the button makes a new one.
  view.Destroy();
  ASSERT_TRUE(window->Click(ids::kHeadstageVlsiAC));
  ASSERT_TRUE(window->Click(ids::kFilterResponse));
  ASSERT_EQ(system.responseViews.size(), 2u);
  expected.headstageCoupling = HeadstageCoupling::VlsiAC;
  ExpectPlotOf(system.responseViews.back()->plot, expected, 1000);
}

TEST_F(ResponseWindowTest, ThePreviewSaysWhatIsMissing) {
  FakeResponseView& view = Open();
  view.ChooseTab(ResponseTab::Preview);
  EXPECT_EQ(view.preview.message, "No file loaded: load a file to preview its slow channels.");
  EXPECT_TRUE(view.preview.channels.empty());
  EXPECT_EQ(view.preview.spans.size(), 7u);

  Load(Fixture("wide.kdr", {{0, "WIDE", 5000}}));
  EXPECT_EQ(view.preview.message, "The loaded file has no slow channel that a conversion aligns.");

  Load(Fixture("ok.kdr", {{0, "FP01", 1000}}));
  EXPECT_EQ(view.preview.message, "Preparing the preview of Channel 1 (FP01)...");
  Settle();
  EXPECT_TRUE(view.preview.message.empty()) << view.preview.message;
  ASSERT_TRUE(window->Click(ids::kArbitraryMode));
  ASSERT_TRUE(window->Type(ids::kLowpassFreq, "1500"));
  Settle();
  EXPECT_EQ(view.preview.message, kLowpassError);
  EXPECT_TRUE(view.preview.segment.aligned.empty());
  EXPECT_TRUE(system.messages.empty());
}

// The preview's aligned channel is the one "Convert and Save File..." writes; it is
// gathered once per channel and aligned again only when the settings change.
TEST_F(ResponseWindowTest, ThePreviewShowsTheConversionsAlignedChannelAndKeepsItUntilSomethingChanges) {
  const std::string path = Fixture("rec.kdr", {{0, "FP01", 1000}, {1, "FP02", 1000}, {2, "WIDE", 5000}});
  Load(path);
  ASSERT_TRUE(window->Click(ids::kBreakoutBoard));
  ASSERT_TRUE(window->Click(ids::kConvertAndSave));
  ASSERT_EQ(system.MessageTexts(), (std::vector<std::string>{"Output file written as " +
                                                             folder.Path("rec-aligned.kdr") + "."}));
  const std::vector<std::int16_t> written = testing::ContinuousSamplesOf(folder.Path("rec-aligned.kdr"), 1);
  const std::vector<testing::ChannelBlock> blocks = testing::ContinuousBlocksOf(path, 1);
  ASSERT_GT(blocks.front().samples.size(), 120u);  // sample 120 lies in the first block

  FakeResponseView& view = Open();
  EXPECT_EQ(dlg.Response().Gatherings(), 0);  // nothing is read while the plots are in front
  view.ChooseTab(ResponseTab::Preview);
  Settle();
  const PreviewPicture& preview = view.preview;
  EXPECT_EQ(preview.channels, (std::vector<std::string>{"Channel 1 (FP01)", "Channel 2 (FP02)"}));
  EXPECT_EQ(preview.channel, 0);
  EXPECT_EQ(preview.span, kDefaultPreviewSpan);
  EXPECT_EQ(dlg.Response().Gatherings(), 1);
  EXPECT_EQ(dlg.Response().Alignments(), 1);

  view.ChooseChannel(1);
  view.ChooseSpan(2);  // 0.5 s
  Settle();
  EXPECT_EQ(dlg.Response().Gatherings(), 2);
  EXPECT_EQ(dlg.Response().Alignments(), 2);
  view.MoveSlider(120);
  ASSERT_TRUE(preview.message.empty()) << preview.message;
  EXPECT_EQ(preview.sliderValue, 120);
  EXPECT_EQ(preview.sliderPage, 500);
  EXPECT_EQ(preview.sliderStep, 50);
  EXPECT_EQ(static_cast<std::size_t>(preview.sliderMaximum), written.size() - 500);
  const PreviewSegment& segment = preview.segment;
  EXPECT_EQ(segment.first, 120u);
  ASSERT_EQ(segment.aligned.size(), 500u);
  for (std::size_t i = 0; i < 500; ++i) {
    ASSERT_EQ(segment.aligned[i].y, written[120 + i]) << i;
  }
  EXPECT_EQ(segment.original.front().y, blocks.front().samples[120]);
  EXPECT_NE(preview.caption.find("Channel 2 (FP02)"), std::string::npos) << preview.caption;

  // Moving through the channel and coming back to the tab reuse the aligned channel.
  view.MoveSlider(1 << 30);
  EXPECT_EQ(preview.sliderValue, preview.sliderMaximum);
  EXPECT_EQ(segment.aligned.back().y, written.back());
  view.ChooseTab(ResponseTab::Response);
  view.ChooseTab(ResponseTab::Preview);
  EXPECT_EQ(dlg.Response().Gatherings(), 2);
  EXPECT_EQ(dlg.Response().Alignments(), 2);

  // A settings change aligns again, but only once the preview is in front.
  view.ChooseTab(ResponseTab::Response);
  ASSERT_TRUE(window->Click(ids::kBreakoutBoard));
  EXPECT_EQ(dlg.Response().Alignments(), 2);
  view.ChooseTab(ResponseTab::Preview);
  Settle();
  EXPECT_EQ(dlg.Response().Alignments(), 3);
  ASSERT_TRUE(window->Click(ids::kHeadstageStandardAC));
  Settle();
  EXPECT_EQ(dlg.Response().Alignments(), 4);
  EXPECT_EQ(dlg.Response().Gatherings(), 2);
  bool asWritten = true;
  for (std::size_t i = 0; i < segment.aligned.size(); ++i) {
    asWritten = asWritten && segment.aligned[i].y == written[segment.first + i];
  }
  EXPECT_FALSE(asWritten);  // written with the board, shown with the AC headstage instead
  EXPECT_EQ(system.busy, 0);
}

// The channel is prepared off the window's thread: every choice returns at once
// with the window saying what is being prepared, the window keeps answering, and
// only the newest choice's work reaches the picture.
TEST_F(ResponseWindowTest, TheWindowAnswersWhileAChannelIsPreparedAndTheNewestChoiceWins) {
  gen::RecordingPlan plan = testing::ShortRecording({{0, "FP01", 1000}, {1, "FP02", 1000}});
  plan.seconds = 600.0;
  const std::string path = testing::WriteFixture(plan, folder.Path("long.kdr"));
  Load(path);
  FakeResponseView& view = Open();
  view.ChooseTab(ResponseTab::Preview);
  EXPECT_TRUE(dlg.Response().Preparing());
  EXPECT_EQ(view.preview.message, "Preparing the preview of Channel 1 (FP01)...");
  EXPECT_TRUE(view.preview.segment.aligned.empty());

  view.ChooseChannel(1);
  EXPECT_EQ(view.preview.message, "Preparing the preview of Channel 2 (FP02)...");
  ASSERT_TRUE(window->Click(ids::kBreakoutBoard));
  EXPECT_EQ(view.preview.message, "Preparing the preview of Channel 2 (FP02)...");
  view.MoveSlider(5000);  // nothing to move yet: no new work
  // Each choice started work of its own; channel 2 is not gathered yet when the
  // board is switched on, so the newest work gathers it too.
  EXPECT_EQ(dlg.Response().Gatherings(), 3);
  EXPECT_EQ(dlg.Response().Alignments(), 3);
  Settle();
  ASSERT_TRUE(view.preview.message.empty()) << view.preview.message;
  EXPECT_NE(view.preview.caption.find("Channel 2 (FP02)"), std::string::npos) << view.preview.caption;
  EXPECT_EQ(system.RunPosted(0.2), 0) << "cancelled work reported back";

  // What is shown is channel 2 aligned with the board, as the conversion writes it.
  view.MoveSlider(300000);
  ASSERT_TRUE(window->Click(ids::kConvertAndSave));
  const std::vector<std::int16_t> written = testing::ContinuousSamplesOf(folder.Path("long-aligned.kdr"), 1);
  const PreviewSegment& segment = view.preview.segment;
  ASSERT_EQ(segment.first, 300000u);
  ASSERT_EQ(segment.aligned.size(), 1000u);
  for (std::size_t i = 0; i < segment.aligned.size(); ++i) {
    ASSERT_EQ(segment.aligned[i].y, written[segment.first + i]) << i;
  }
  EXPECT_EQ(dlg.Response().Alignments(), 3);
  EXPECT_EQ(system.busy, 0);
}

// A damaged timestamp that turns a few samples into a channel of millions or
// billions: the preview weighs it against the conversion's memory limit before
// asking for any of it, and refuses it with the message of the conversion's check.
TEST_F(ResponseWindowTest, ADamagedChannelTooLargeToHoldIsRefusedWithTheMemoryMessage) {
  struct Case {
    const char* name;
    std::uint32_t jump;  // ticks (samples) between the channel's two blocks
    std::uint64_t memoryLimit;
  };
  const Case cases[] = {
      {"beyond-any-limit", 0xF0000000u, UINT64_MAX},
      {"beyond-the-limit", 50000000u, 256u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gen::KdrBuilder b;
    b.fileHeader().setFastRate(1000);
    b.AddSlowHeader(0, "FP01", 1000);
    const std::vector<std::int16_t> samples(100, 7);
    b.AddContinuousBlock(0, 0, samples);
    b.AddContinuousBlock(0, c.jump, samples);
    const std::string path = folder.Path(std::string(c.name) + ".kdr");
    std::string error;
    ASSERT_TRUE(b.WriteTo(path, error)) << error;

    Load(path);
    dlg.Conversion().SetMemoryLimit(c.memoryLimit);
    FakeResponseView& view = Open();
    view.ChooseTab(ResponseTab::Preview);
    Settle();
    EXPECT_EQ(view.preview.message, "Error: out of memory (3)");
    EXPECT_TRUE(view.preview.segment.aligned.empty());
    EXPECT_TRUE(system.messages.empty());
    view.ChooseTab(ResponseTab::Response);
  }
}

}  // namespace
}  // namespace zentrel::app
