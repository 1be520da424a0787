// The Filter Response window's Average tab driven through the scripted window
// system: the file's triggers listed, the averages made on the preview's worker
// with its caches, the peaks at the known truth of an evoked recording, and what
// the tab says when something is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "app/WindowTemplates.h"
#include "app/ZentrelDlg.h"
#include "convert/TriggeredAverage.h"
#include "tests/app/FakeWindowSystem.h"
#include "tests/app/Fixtures.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::app {
namespace {

using testing::FakeResponseView;
using testing::FakeWindow;
using testing::FakeWindowSystem;
using testing::OneFile;

// Milliseconds from an event to the response written into the generated recording. The aligned
// average has to peak at exactly 20.0, while the original average has to peak at 22.0 or later, so
// the two curves can't be mistaken for each other.
constexpr double kLatencyMs = 20.0;

// The member order matters: system has to exist before dlg, whose constructor takes it, and the
// window pointer is null until the constructor body shows the dialog.
class AverageTabTest : public ::testing::Test {
 protected:
  AverageTabTest() : dlg(system) { window = &system.Show(MainWindowTemplate(), dlg); }

  // Returns the view added last, so it must follow a successful click. The check is an EXPECT
  // because googletest's ASSERT macros can't be used in a function that returns a value.
  FakeResponseView& Open() {
    EXPECT_TRUE(window->Click(ids::kFilterResponse));
    return *system.responseViews.back();
  }
  // The scripted answer has to be queued before the click, because the click is what asks for a
  // file. A failed ASSERT leaves only this helper; the calling test goes on.
  void Load(const std::string& path) {
    system.fileAnswers.push_back(OneFile(path));
    ASSERT_TRUE(window->Click(ids::kLoadFile));
  }
  // Runs the work posted back to the window until the dialog stops preparing. Each round has to
  // handle at least one item, so work that never reports ends in a failure instead of an endless
  // loop. With nothing in preparation it returns at once.
  void Settle() {
    while (dlg.Response().Preparing()) {
      ASSERT_GT(system.RunPosted(), 0) << "the average was never prepared";
    }
  }
  // Writes the small recording with a response 20 ms after its events, lasting the given seconds,
  // and returns the file's path.
  std::string Evoked(const std::string& name, double seconds) {
    gen::RecordingPlan plan = gen::SmallRecording();
    plan.seconds = seconds;
    gen::EvokedPlan evoked;
    evoked.latencyMs = kLatencyMs;
    plan.evoked = evoked;
    return testing::WriteFixture(plan, folder.Path(name));
  }
  // The position of the evoked events in the trigger list.
  static int EventPosition(const AveragePicture& picture) {
    // A prefix match on the trigger's text: the " (" after the number keeps "event 10 (" from
    // passing as event 1. For spike 1, spike 2, event 1 the position is 2.
    const auto at = std::find_if(picture.triggers.begin(), picture.triggers.end(),
                                 [](const std::string& t) { return t.rfind("event 1 (", 0) == 0; });
    EXPECT_NE(at, picture.triggers.end());
    return static_cast<int>(at - picture.triggers.begin());
  }

  testing::ScratchFolder folder;
  FakeWindowSystem system;
  ZentrelDlg dlg;
  FakeWindow* window = nullptr;
};

// Walks one open window through trigger, window, settings and channel changes, and uses the
// dialog's counters to tell which step was redone and which result was reused.
TEST_F(AverageTabTest, ShowsBothAveragesWithTheirPeaksAndReusesThePreviewsChannel) {
  const std::string path = Evoked("ev.kdr", 40);
  Load(path);
  FakeResponseView& view = Open();
  view.ChooseTab(ResponseTab::Average);
  // Checked before Settle, while the average is still being prepared.
  EXPECT_EQ(view.average.message, "Preparing the average of Channel 1 (FP01)...");
  Settle();
  // A reference, so the later checks read what the view holds at that moment and not the state at
  // this line.
  const AveragePicture& picture = view.average;
  ASSERT_EQ(picture.triggers.size(), 3u);  // spike 1, spike 2, event 1
  EXPECT_EQ(picture.trigger, 0);
  EXPECT_EQ(picture.triggers[0].rfind("spike 1 (", 0), 0u) << picture.triggers[0];
  EXPECT_EQ(picture.windows, AverageWindowTexts());
  EXPECT_EQ(picture.windows[static_cast<std::size_t>(picture.window)], "-200 to 800 ms");
  EXPECT_EQ(picture.channels.size(), 4u);
  EXPECT_EQ(dlg.Response().TriggerScans(), 1);

  view.ChooseTrigger(EventPosition(picture));
  Settle();
  ASSERT_TRUE(picture.message.empty()) << picture.message;
  EXPECT_EQ(picture.trigger, EventPosition(picture));
  EXPECT_EQ(picture.plot.alignedLabel, "Aligned: peak at +20 ms");
  // The unaligned peak comes at least 2 ms late; that delay is what the alignment takes out.
  EXPECT_GE(picture.plot.originalPeak.x, kLatencyMs + 2.0);
  EXPECT_EQ(picture.plot.alignedPeak.x, kLatencyMs);
  EXPECT_NE(picture.caption.find("Channel 1 (FP01) around event 1: "), std::string::npos) << picture.caption;

  // The average of the engine, with the panel's settings, point for point.
  std::vector<std::uint32_t> ticks;
  std::string error;
  ASSERT_TRUE(ReadTriggerTimes(path, {kEventBlockType, 1, 0}, ticks, error));
  ChannelAverage expected;
  // Default FilterSettings match the panel because no control has been touched yet. Channel 0 here
  // is the one the tab calls "Channel 1".
  ASSERT_TRUE(AverageChannel(path, 0, FilterSettings{}, ticks, kAverageWindows[kDefaultAverageWindow], expected, error));
  ASSERT_EQ(picture.plot.aligned.size(), expected.aligned.size());
  for (std::size_t i = 0; i < expected.aligned.size(); ++i) {
    // Exact equality, with no tolerance: the tab has to show the engine's own numbers, not a
    // recalculation of them.
    ASSERT_EQ(picture.plot.aligned[i].y, expected.aligned[i]) << i;
    ASSERT_EQ(picture.plot.original[i].y, expected.original[i]) << i;
    ASSERT_EQ(picture.plot.aligned[i].x, expected.timeMs[i]) << i;
  }
  EXPECT_NE(picture.caption.find(std::to_string(expected.used) + " triggers used"), std::string::npos);

  // The channel was gathered and aligned once: the preview and another window reuse it.
  EXPECT_EQ(dlg.Response().Gatherings(), 1);
  EXPECT_EQ(dlg.Response().Alignments(), 1);
  view.ChooseTab(ResponseTab::Preview);
  Settle();
  EXPECT_TRUE(view.preview.message.empty()) << view.preview.message;
  view.ChooseTab(ResponseTab::Average);
  // Window 0 runs from -50 to 150 ms. Choosing it makes a new average, but the three counters have
  // to stay at 1.
  view.ChooseAverageWindow(0);
  Settle();
  EXPECT_EQ(picture.plot.aligned.front().x, -50.0);
  EXPECT_EQ(picture.plot.aligned.back().x, 150.0);
  EXPECT_EQ(dlg.Response().Gatherings(), 1);
  EXPECT_EQ(dlg.Response().Alignments(), 1);
  EXPECT_EQ(dlg.Response().TriggerScans(), 1);

  // Settings change the aligned average only, once the tab is in front.
  const std::vector<PlotPoint> before = picture.plot.aligned;
  const std::vector<PlotPoint> original = picture.plot.original;
  ASSERT_TRUE(window->Click(ids::kHeadstageStandardAC));
  Settle();
  // Only the alignment runs again: it depends on the filter settings, whereas the gathered samples
  // don't, so the original curve stays equal point for point.
  EXPECT_EQ(dlg.Response().Alignments(), 2);
  EXPECT_EQ(dlg.Response().Gatherings(), 1);
  EXPECT_NE(picture.plot.aligned, before);
  EXPECT_EQ(picture.plot.original, original);

  // Another channel is the preview's channel too.
  view.ChooseAverageChannel(2);
  Settle();
  EXPECT_EQ(picture.channel, 2);
  EXPECT_NE(picture.caption.find("Channel 3 (FP03)"), std::string::npos) << picture.caption;
  // A new channel has to be read from the file, which makes this the second gathering.
  EXPECT_EQ(dlg.Response().Gatherings(), 2);
  view.ChooseTab(ResponseTab::Preview);
  EXPECT_EQ(view.preview.channel, 2);
  EXPECT_EQ(system.busy, 0);
}

// Three choices follow each other without a Settle between them, on a 600 s recording, so each new
// one arrives while an average is still wanted. Only the last combination, window 1 with channel
// 3, may be shown.
TEST_F(AverageTabTest, TheNewestChoiceWins) {
  const std::string path = Evoked("long.kdr", 600);
  Load(path);
  FakeResponseView& view = Open();
  view.ChooseTab(ResponseTab::Average);
  view.ChooseAverageWindow(1);
  view.ChooseAverageChannel(3);
  EXPECT_EQ(view.average.message, "Preparing the average of Channel 4 (FP04)...");
  Settle();
  // Settle has already taken the wanted result, so anything handled now would come from a choice
  // that was replaced.
  EXPECT_EQ(system.RunPosted(0.2), 0) << "cancelled work reported back";
  ASSERT_TRUE(view.average.message.empty()) << view.average.message;
  EXPECT_EQ(view.average.plot.aligned.front().x, -100.0);
  EXPECT_NE(view.average.caption.find("Channel 4 (FP04)"), std::string::npos) << view.average.caption;
}

// Goes through the three messages in turn on one open window: no file, a file without triggers,
// and triggers whose window doesn't fit. The last step shows that the message goes away again.
TEST_F(AverageTabTest, SaysWhatIsMissing) {
  FakeResponseView& view = Open();
  view.ChooseTab(ResponseTab::Average);
  EXPECT_EQ(view.average.message, "No file loaded: load a file to average its slow channels around its spikes or events.");

  gen::RecordingPlan quiet = gen::SmallRecording();
  quiet.spikeChannels = 0;
  quiet.eventChannels = 0;
  // Loading happens with the Average tab already in front, so the view has to follow the new file
  // without being reopened.
  Load(testing::WriteFixture(quiet, folder.Path("quiet.kdr")));
  Settle();
  EXPECT_EQ(view.average.message, "The loaded file has no spike or event blocks to average around.");
  EXPECT_TRUE(view.average.triggers.empty());

  // Events from 1 s to 3 s of a 4 s recording: none has 3 s after it.
  Load(Evoked("short.kdr", 4));
  Settle();
  view.ChooseTrigger(EventPosition(view.average));
  view.ChooseAverageWindow(4);
  Settle();
  // Compared as a prefix, since the channel's name follows the bracket.
  EXPECT_EQ(view.average.message.rfind("No trigger has its whole window inside the recording of channel 1 (", 0), 0u)
      << view.average.message;
  // The same file and trigger with a shorter window give an average again.
  view.ChooseAverageWindow(2);
  Settle();
  EXPECT_TRUE(view.average.message.empty()) << view.average.message;
}

}  // namespace
}  // namespace zentrel::app
