// The main window's start-up, its ending, the About box and the notice other
// programs send when they finished a batch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "app/WindowTemplates.h"
#include "app/ZentrelDlg.h"
#include "tests/app/FakeWindowSystem.h"

namespace zentrel::app {
namespace {

using testing::FakeWindow;
using testing::FakeWindowSystem;

// Shows the real dialog code in a fake window before each test. Tests act on the window as a user
// would, then look at its controls, at the calls recorded by the fake system, or at the dialog's
// own state.
class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() : dlg(system) { window = &system.Show(MainWindowTemplate(), dlg); }

  // The dialog is constructed from the system, so the system must be declared first; it is then
  // also destroyed last.
  FakeWindowSystem system;
  ZentrelDlg dlg;
  // Refers to the window returned by Show and does not own it.
  FakeWindow* window = nullptr;
};

TEST_F(MainWindowTest, StartsWithNoFileAndOnlyLoadFileUsable) {
  EXPECT_EQ(window->Text(ids::kFileLabel), "(no file loaded)");
  EXPECT_EQ(window->Text(ids::kStatusLine), " ");
  EXPECT_EQ(window->focus, ids::kLoadFile);
  EXPECT_EQ(window->icon, 128);
  EXPECT_TRUE(window->IsEnabled(ids::kLoadFile));
  EXPECT_FALSE(window->IsEnabled(ids::kConvertAndSave));
  EXPECT_FALSE(window->IsEnabled(ids::kSelectChannels));
  EXPECT_EQ(dlg.Conversion().InputPath(), "");
  EXPECT_FALSE(dlg.Conversion().FilterChainConfigured());
  const auto& selected = dlg.Conversion().State().selected;
  // The selection starts with 1024 channels switched on, before any file says which ones exist.
  EXPECT_EQ(std::count(selected.begin(), selected.end(), true), 1024);
  EXPECT_TRUE(system.messages.empty());
  EXPECT_EQ(system.busy, 0);
}

// The rectangle is in pixels, not in the template's dialog units. The range is set at start-up,
// but no position is sent until progress is reported.
TEST_F(MainWindowTest, CreatesAnEmptyProgressBarBelowTheStatusLine) {
  const auto& bar = window->Control(ids::kProgressBar);
  EXPECT_TRUE(bar.isProgressBar);
  EXPECT_EQ(bar.rect, (PixelRect{25, 360, 740, 25}));
  EXPECT_EQ(bar.rangeLow, 1);
  EXPECT_EQ(bar.rangeHigh, 100);
  EXPECT_FALSE(bar.positionSet);
}

TEST_F(MainWindowTest, ReportsProgressAndStatusOfAConversion) {
  struct Case {
    int position;
    int shown;
  };
  // Positions outside 1..100 show as the nearest end; 0 shows like 1.
  const Case cases[] = {{2, 2}, {0, 1}, {1, 1}, {100, 100}, {250, 100}, {-4, 1}, {57, 57}};
  for (const Case& c : cases) {
    dlg.SetProgress(c.position);
    EXPECT_EQ(window->Control(ids::kProgressBar).position, c.shown) << c.position;
  }
  dlg.SetStatus("Aligning channel 3...");
  EXPECT_EQ(window->Text(ids::kStatusLine), "Aligning channel 3...");
  dlg.ShowMessage("Error: out of memory (1)");
  EXPECT_EQ(system.MessageTexts(), (std::vector<std::string>{"Error: out of memory (1)"}));
  // Compared with the count just before the call, so pumping done earlier in the test does not
  // matter.
  const int pumps = system.pumps;
  dlg.PumpMessages();
  EXPECT_EQ(system.pumps, pumps + 1);
  {
    // Busy cursors nest by counting: two make a depth of 2, and leaving the block ends both, which
    // brings it back to 0.
    BusyCursor outer(dlg);
    BusyCursor inner(dlg);
    EXPECT_EQ(system.busy, 2);
  }
  EXPECT_EQ(system.busy, 0);
}

TEST_F(MainWindowTest, TheSystemMenuEndsWithTheAboutItem) {
  ASSERT_EQ(window->systemMenu.size(), 1u);
  EXPECT_EQ(window->systemMenu[0].first, 16);
  EXPECT_EQ(window->systemMenu[0].second, "&About Zentrel...");
}

// Pairs each way of closing the box with a system command. 16, 17 and 31 all become 16 once the
// low four bits are cleared, so each must open the box; the fourth repeats 16 just to have a
// command for the last ending.
TEST_F(MainWindowTest, TheAboutCommandOpensTheAboutBoxOwnedByTheMainWindow) {
  const std::function<void(FakeWindow&)> endings[] = {
      [](FakeWindow& w) { EXPECT_TRUE(w.Click(ids::kOK)); },
      [](FakeWindow& w) { w.PressEnter(); },
      [](FakeWindow& w) { w.PressEscape(); },
      [](FakeWindow& w) { w.PostClose(); },
  };
  // The low four bits of a system command are the platform's own.
  const int commands[] = {16, 17, 31, 16};
  for (std::size_t i = 0; i < 4; ++i) {
    // The script must be queued before the command, as the box opens and ends while SystemCommand
    // runs.
    system.dialogScripts[ids::kAboutDialog].push_back(endings[i]);
    window->SystemCommand(commands[i]);
  }
  EXPECT_EQ(system.dialogsRun, std::vector<int>(4, ids::kAboutDialog));
  EXPECT_EQ(system.ownersOfRuns, std::vector<int>(4, ids::kMainDialog));
  EXPECT_FALSE(window->ended);
  EXPECT_EQ(window->Text(ids::kFileLabel), "(no file loaded)");
}

// 15 and 32 lie just outside the range 16 to 31 that opens the About box: without their low four
// bits they are 0 and 32.
TEST_F(MainWindowTest, OtherSystemCommandsOpenNothing) {
  for (int command : {0, 15, 32, 0xF060, 0xF020}) {
    window->SystemCommand(command);
  }
  EXPECT_TRUE(system.dialogsRun.empty());
  EXPECT_FALSE(window->ended);
}

// Escape and Enter both end the window but with different results: cancel here, OK in the next
// test.
TEST_F(MainWindowTest, EscapeEndsTheProgram) {
  window->PressEscape();
  EXPECT_TRUE(window->ended);
  EXPECT_EQ(window->result, kResultCancel);
}

TEST_F(MainWindowTest, EnterOutsideAPushButtonEndsTheProgram) {
  window->PressEnter();
  EXPECT_TRUE(window->ended);
  EXPECT_EQ(window->result, kResultOK);
}

TEST_F(MainWindowTest, TheProcessingCompletedNoticeShowsItsMessageAndCloses) {
  // -1 is no possible depth, so a message that never came cannot pass for one shown without the
  // busy cursor.
  int busyDuringMessage = -1;
  system.onMessage = [&](const FakeWindowSystem::Message& message) { busyDuringMessage = message.busyDepth; };
  window->Handler().OnProcessingCompleted();
  EXPECT_EQ(system.MessageTexts(), (std::vector<std::string>{"Processing n files completed."}));
  EXPECT_EQ(system.messages[0].buttons, MessageButtons::OK);
  EXPECT_EQ(busyDuringMessage, 1);
  EXPECT_EQ(system.busy, 0);
  // The close request is posted, not carried out inside the handler.
  EXPECT_FALSE(window->ended);
  EXPECT_EQ(window->closeRequests, 1);
  // The fake holds the posted request back until told to deliver it, which lets the test see the
  // state between posting and closing.
  window->DeliverPostedClose();
  EXPECT_TRUE(window->ended);
}

// Does without the fixture because ZentrelApp makes its own main window. InitInstance returns only
// after that window has ended, so the script that ends it is queued beforehand. The window has no
// owner, hence kNoId.
TEST(ZentrelApp, RunsTheMainWindowUntilItEnds) {
  FakeWindowSystem system;
  std::string caption;
  system.dialogScripts[ids::kMainDialog].push_back([&](FakeWindow& w) {
    caption = w.Text(ids::kLoadFile);
    w.PressEscape();
  });
  ZentrelApp zentrelApp(system);
  EXPECT_EQ(zentrelApp.InitInstance(), 0);
  EXPECT_EQ(system.dialogsRun, (std::vector<int>{ids::kMainDialog}));
  EXPECT_EQ(system.ownersOfRuns, (std::vector<int>{kNoId}));
  EXPECT_EQ(caption, "Load File...");
}

}  // namespace
}  // namespace zentrel::app
