// The Filter Response window on the Win32 API: the button opens it beside the
// main window, owned by it and not modal; its charts and table follow a preset
// chosen in the main window; the Preview tab has the channel prepared on the
// worker's thread, reports back through the window's thread, reuses what was
// gathered and drops work that a newer choice replaced; the Average tab overlays
// the triggered averages of an evoked recording. Pictures of the three tabs.
#include <gtest/gtest.h>

#include "app/win32/WindowsApi.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "app/WindowPlacement.h"
#include "app/WindowTemplates.h"
#include "app/ZentrelDlg.h"
#include "app/win32/Win32Dialog.h"
#include "app/win32/Win32ResponseWindow.h"
#include "app/win32/Win32WindowSystem.h"
#include "filters/PreampPresets.h"
#include "filters/ChainResponse.h"
#include "tests/support/ScratchFiles.h"
#include "tests/win32/Win32TestSupport.h"

namespace zentrel::app::win32 {
namespace {

using testing::Click;
using testing::TextOf;

// The gain and delay charts hold the chain's response to the preset at rate.
void ExpectChartsOf(const Win32ResponseWindow& window, int preset, std::int32_t rate) {
  FilterSettings settings;
  ApplyPreset(preset, settings);
  ChainResponse response;
  std::string error;
  ASSERT_TRUE(response.Build(settings, rate, error)) << error;
  const Chart& gain = window.GainView().Shown();
  const Chart& delay = window.DelayView().Shown();
  ASSERT_EQ(gain.series.size(), 2u);
  ASSERT_EQ(delay.series.size(), 2u);
  const std::vector<PlotPoint>& chain = gain.series[0].points;
  ASSERT_EQ(chain.size(), static_cast<std::size_t>(kPlotPoints));
  EXPECT_DOUBLE_EQ(chain.front().x, 0.1);
  EXPECT_DOUBLE_EQ(chain.back().x, rate / 2.0);
  EXPECT_TRUE(gain.x.logarithmic);
  EXPECT_EQ(gain.x.title, "Frequency (Hz)");
  EXPECT_EQ(gain.y.title, "dB");
  EXPECT_EQ(delay.y.title, "ms");
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const ChainPoint point = response.At(chain[i].x);
    ASSERT_DOUBLE_EQ(chain[i].y, point.gainDb) << chain[i].x;
    ASSERT_DOUBLE_EQ(gain.series[1].points[i].y, 2.0 * point.gainDb) << chain[i].x;
    ASSERT_DOUBLE_EQ(delay.series[0].points[i].y, point.groupDelayMs) << chain[i].x;
    ASSERT_EQ(delay.series[1].points[i].y, 0.0);
  }
}

TEST(Win32ResponseWindowTest, FollowsTheMainWindowAndPreviewsTheLoadedFile) {
  ::zentrel::testing::ScratchFolder folder;
  gen::RecordingPlan plan = testing::ShortRecording({{0, "FP01", 1000}, {1, "FP02", 1000}, {2, "WIDE", 5000}});
  plan.seconds = 6.0;
  const std::string path = testing::WriteFixture(plan, folder.Path("rec.kdr"));

  Win32WindowSystem system;
  std::vector<std::string> messages;
  system.messageBoxHook = [&](const std::string& text, MessageButtons) {
    messages.push_back(text);
    return MessageAnswer::OK;
  };
  system.fileDialogHook = [&](const FileOpenRequest&) {
    FileOpenResult chosen;
    chosen.confirmed = true;
    chosen.paths = {path};
    chosen.fileName = "rec.kdr";
    return chosen;
  };
  bool done = false;
  system.dialogShownHook = [&](Win32Dialog& main) {
    ASSERT_EQ(main.ResourceId(), ids::kMainDialog);
    Click(main.Control(ids::kLoadFile));
    EXPECT_EQ(TextOf(main.Control(ids::kFilterResponse)), "Filter Response...");
    Click(main.Control(ids::kFilterResponse));

    Win32ResponseWindow* window = system.ResponseWindow();
    ASSERT_NE(window, nullptr);
    HWND hwnd = window->Handle();
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    EXPECT_EQ(TextOf(hwnd), "Filter Response");
    // A window of its own that belongs to the main window, which stays usable.
    EXPECT_EQ(::GetWindow(hwnd, GW_OWNER), main.Handle());
    EXPECT_EQ(::GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD, 0);
    EXPECT_TRUE(::IsWindowEnabled(main.Handle()));
    // Beside the main window on its screen.
    RECT owner{};
    ::GetWindowRect(main.Handle(), &owner);
    RECT self{};
    ::GetWindowRect(hwnd, &self);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(main.Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const ScreenPoint beside =
        PlaceBeside({owner.left, owner.top, owner.right - owner.left, owner.bottom - owner.top},
                    self.right - self.left, self.bottom - self.top,
                    {work.left, work.top, work.right - work.left, work.bottom - work.top});
    EXPECT_EQ(self.left, beside.x);
    EXPECT_EQ(self.top, beside.y);

    EXPECT_EQ(window->CurrentTab(), ResponseTab::Response);
    EXPECT_EQ(TextOf(window->Note()), "Slow rate of the loaded file: 1000 Hz");
    EXPECT_FALSE(::IsWindowVisible(window->ResponseMessage()));
    EXPECT_TRUE(::IsWindowVisible(window->GainView().Handle()));
    ExpectChartsOf(*window, 0, 1000);
    // The table: one column of row names, then one per frequency.
    HWND table = window->Table();
    EXPECT_EQ(testing::ListViewHeading(table, 1), "1 Hz");
    EXPECT_EQ(testing::ListViewHeading(table, 6), "150 Hz");
    EXPECT_EQ(testing::ListViewHeading(table, 7), "");
    EXPECT_EQ(testing::ListViewText(table, 0, 0), "gain dB");
    EXPECT_EQ(testing::ListViewText(table, 1, 0), "delay ms");
    const ResponsePlot& plot = dynamic_cast<ZentrelDlg&>(main.Handler()).Response().Plot();
    ASSERT_EQ(plot.table.size(), 6u);
    for (int c = 0; c < 6; ++c) {
      EXPECT_EQ(testing::ListViewText(table, 0, c + 1), plot.table[static_cast<std::size_t>(c)].gainDb);
      EXPECT_EQ(testing::ListViewText(table, 1, c + 1), plot.table[static_cast<std::size_t>(c)].delayMs);
    }
    testing::Pump(system);
    testing::SaveWindowPicture(hwnd, "filter-response.bmp");

    // A preset chosen in the main window redraws the charts at once.
    testing::ChooseFromDropDown(system, main.Control(ids::kPresetList), 6);
    ExpectChartsOf(*window, 6, 1000);

    // The preview: the two channels at the file's rate, one second of each,
    // prepared off the window's thread; the window says so at once.
    window->ChooseTab(ResponseTab::Preview);
    const FilterResponseWindow& response = dynamic_cast<ZentrelDlg&>(main.Handler()).Response();
    EXPECT_TRUE(response.Preparing());
    EXPECT_TRUE(::IsWindowVisible(window->PreviewMessage()));
    EXPECT_EQ(TextOf(window->PreviewMessage()), "Preparing the preview of Channel 1 (FP01)...");
    ASSERT_TRUE(testing::PumpUntil(system, [&] { return !response.Preparing(); }));
    EXPECT_EQ(testing::DropDownCount(window->ChannelList()), 2);
    EXPECT_EQ(testing::DropDownItem(window->ChannelList(), 1), "Channel 2 (FP02)");
    EXPECT_EQ(TextOf(window->SpanList()), "1 s");
    EXPECT_FALSE(::IsWindowVisible(window->PreviewMessage()));
    EXPECT_TRUE(::IsWindowVisible(window->PreviewView().Handle()));
    const Chart& preview = window->PreviewView().Shown();
    ASSERT_EQ(preview.series.size(), 2u);
    EXPECT_EQ(preview.series[0].points.size(), 1000u);
    EXPECT_EQ(preview.series[1].points.size(), 1000u);
    EXPECT_EQ(response.Gatherings(), 1);

    // The span with the arrow key, then the slider: what was gathered and
    // aligned is used again.
    ::SetFocus(window->SpanList());
    ::SendMessageW(window->SpanList(), WM_KEYDOWN, VK_UP, 1);
    testing::Pump(system);
    EXPECT_EQ(TextOf(window->SpanList()), "0.5 s");
    EXPECT_EQ(window->PreviewView().Shown().series[1].points.size(), 500u);
    HWND slider = window->Slider();
    EXPECT_TRUE(::IsWindowEnabled(slider));
    EXPECT_EQ(::SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 6000 - 500);
    ::SendMessageW(slider, TBM_SETPOS, TRUE, 2000);
    ::SendMessageW(window->Handle(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 2000), reinterpret_cast<LPARAM>(slider));
    const PreviewSegment& segment = response.Preview().segment;
    EXPECT_EQ(segment.first, 2000u);
    EXPECT_EQ(::SendMessageW(slider, TBM_GETPOS, 0, 0), 2000);
    const std::vector<PlotPoint>& aligned = window->PreviewView().Shown().series[1].points;
    ASSERT_EQ(aligned.size(), 500u);
    for (std::size_t i = 0; i < aligned.size(); ++i) {
      ASSERT_EQ(aligned[i].y, segment.aligned[i].y) << i;
    }
    EXPECT_EQ(response.Gatherings(), 1);
    EXPECT_EQ(response.Alignments(), 1);
    EXPECT_EQ(TextOf(window->Caption()), response.Preview().caption);
    testing::SaveWindowPicture(hwnd, "filter-preview.bmp");

    // Another channel with the arrow key, and before the window's thread hears
    // back, other settings (a preset chosen with the arrow key): the older work
    // is dropped, and what shows is the second channel aligned with the
    // settings of now.
    ::SendMessageW(window->ChannelList(), WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_TRUE(response.Preparing());
    HWND presets = main.Control(ids::kPresetList);
    ::SendMessageW(presets, WM_KEYDOWN, VK_DOWN, 1);  // from preset 6 to 7
    EXPECT_TRUE(response.Preparing());
    ASSERT_TRUE(testing::PumpUntil(system, [&] { return !response.Preparing(); }));
    EXPECT_EQ(response.Preview().channel, 1);
    EXPECT_EQ(response.Gatherings(), 3);
    EXPECT_EQ(response.Alignments(), 3);
    FilterSettings now;
    ApplyPreset(7, now);
    std::vector<std::int16_t> expected;
    std::string error;
    GatheredChannel second;
    ASSERT_TRUE(GatherChannel(path, 1, second, error)) << error;
    ASSERT_TRUE(AlignSamples(second.samples, now, 1000, expected, error)) << error;
    const PreviewSegment& shown = response.Preview().segment;
    ASSERT_FALSE(shown.aligned.empty());
    for (std::size_t i = 0; i < shown.aligned.size(); ++i) {
      ASSERT_EQ(shown.aligned[i].y, expected[shown.first + i]) << i;
    }

    // Closing hides it; the button shows it again, on the tab it showed last.
    ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(hwnd));
    EXPECT_FALSE(response.IsShown());
    Click(main.Control(ids::kFilterResponse));
    EXPECT_EQ(system.ResponseWindow(), window);
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    EXPECT_EQ(window->CurrentTab(), ResponseTab::Preview);
    testing::PressKey(system, main.Control(ids::kLoadFile), VK_ESCAPE);
    done = true;
  };
  ZentrelDlg dlg(system);
  system.RunModal(MainWindowTemplate(), dlg, nullptr);
  EXPECT_TRUE(done);
  // The main window took its Filter Response window with it.
  EXPECT_EQ(system.ResponseWindow(), nullptr);
  EXPECT_TRUE(messages.empty());
}

// The Average tab: an evoked recording whose responses come 20 ms after each
// event; the aligned average's peak is there, the recorded one's later.
TEST(Win32ResponseWindowTest, TheAverageTabOverlaysBothAveragesWithTheirPeaks) {
  ::zentrel::testing::ScratchFolder folder;
  gen::RecordingPlan plan = gen::SmallRecording();
  plan.seconds = 60;
  gen::EvokedPlan evoked;
  evoked.latencyMs = 20.0;
  plan.evoked = evoked;
  const std::string path = testing::WriteFixture(plan, folder.Path("evoked.kdr"));

  Win32WindowSystem system;
  system.fileDialogHook = [&](const FileOpenRequest&) {
    FileOpenResult chosen;
    chosen.confirmed = true;
    chosen.paths = {path};
    chosen.fileName = "evoked.kdr";
    return chosen;
  };
  bool done = false;
  system.dialogShownHook = [&](Win32Dialog& main) {
    Click(main.Control(ids::kLoadFile));
    Click(main.Control(ids::kFilterResponse));
    Win32ResponseWindow* window = system.ResponseWindow();
    ASSERT_NE(window, nullptr);
    const FilterResponseWindow& response = dynamic_cast<ZentrelDlg&>(main.Handler()).Response();
    ASSERT_EQ(::SendMessageW(window->Tabs(), TCM_GETITEMCOUNT, 0, 0), 3);
    window->ChooseTab(ResponseTab::Average);
    EXPECT_EQ(window->CurrentTab(), ResponseTab::Average);
    EXPECT_TRUE(::IsWindowVisible(window->AverageMessage()));
    EXPECT_EQ(TextOf(window->AverageMessage()), "Preparing the average of Channel 1 (FP01)...");
    ASSERT_TRUE(testing::PumpUntil(system, [&] { return !response.Preparing(); }));
    ASSERT_EQ(testing::DropDownCount(window->TriggerList()), 3);
    EXPECT_EQ(TextOf(window->WindowList()), "-200 to 800 ms");
    EXPECT_EQ(testing::DropDownCount(window->AverageChannelList()), 4);
    int events = -1;
    for (int i = 0; i < 3; ++i) {
      if (testing::DropDownItem(window->TriggerList(), i).rfind("event 1", 0) == 0) events = i;
    }
    ASSERT_GE(events, 0);
    testing::ChooseFromDropDown(system, window->TriggerList(), events);
    ASSERT_TRUE(testing::PumpUntil(system, [&] { return !response.Preparing(); }));
    EXPECT_FALSE(::IsWindowVisible(window->AverageMessage()));
    EXPECT_TRUE(::IsWindowVisible(window->AverageView().Handle()));
    const Chart& chart = window->AverageView().Shown();
    ASSERT_GE(chart.series.size(), 2u);
    EXPECT_EQ(chart.series[0].points.size(), 1001u);
    EXPECT_EQ(chart.series[1].points.size(), 1001u);
    ASSERT_EQ(chart.markers.size(), 2u);
    EXPECT_EQ(chart.markers[1].at.x, 20.0);
    EXPECT_EQ(chart.markers[1].name, "Aligned: peak at +20 ms");
    EXPECT_GE(chart.markers[0].at.x, 22.0);
    EXPECT_EQ(TextOf(window->AlignedPeakText()), "Aligned: peak at +20 ms");
    EXPECT_NE(TextOf(window->AverageCaption()).find("around event 1"), std::string::npos);
    // -50 to 150 ms: the peaks apart at a glance.
    testing::ChooseFromDropDown(system, window->WindowList(), 0);
    ASSERT_TRUE(testing::PumpUntil(system, [&] { return !response.Preparing(); }));
    EXPECT_EQ(window->AverageView().Shown().series[1].points.size(), 201u);
    testing::SaveWindowPicture(window->Handle(), "filter-average.bmp");
    ::SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
    testing::PressKey(system, main.Control(ids::kLoadFile), VK_ESCAPE);
    done = true;
  };
  ZentrelDlg dlg(system);
  system.RunModal(MainWindowTemplate(), dlg, nullptr);
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace zentrel::app::win32
