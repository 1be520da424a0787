// Every kind of control through DialogWindow, on windows the dialog manager
// builds from the real templates: texts, enabling, focus, radio buttons, check
// boxes, drop-down lists, the list box, the progress bar, the system menu with
// its shortcuts, and the keys that end a dialog. Each is checked against the
// control's own state as Windows keeps it, and user actions are sent as the
// messages Windows sends.
#include <gtest/gtest.h>

#include "app/win32/WindowsApi.h"

#include <commctrl.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ControlIds.h"
#include "app/WindowTemplates.h"
#include "app/win32/WideText.h"
#include "app/win32/Win32Dialog.h"
#include "app/win32/Win32WindowSystem.h"
#include "tests/win32/Win32TestSupport.h"

namespace zentrel::app::win32 {
namespace {

using testing::Click;
using testing::Pump;
using testing::TextOf;

// A window logic that records what its window reports.
class RecordingHandler : public DialogHandler {
 public:
  void OnInitDialog(DialogWindow& window) override {
    window_ = &window;
    if (init) init(window);
  }
  void OnControlEvent(int id, ControlEvent event) override { events.emplace_back(id, event); }
  void OnOK() override {
    ++oks;
    if (endOnOK) window_->EndDialog(kResultOK);
  }
  void OnCancel() override {
    ++cancels;
    window_->EndDialog(kResultCancel);
  }
  void OnSystemCommand(int command) override { commands.push_back(command); }
  void OnProcessingCompleted() override { ++completed; }

  std::function<void(DialogWindow&)> init;
  bool endOnOK = true;
  std::vector<std::pair<int, ControlEvent>> events;
  std::vector<int> commands;
  int oks = 0;
  int cancels = 0;
  int completed = 0;

 private:
  DialogWindow* window_ = nullptr;
};

class Win32ControlsTest : public ::testing::Test {
 protected:
  // Runs a window of the template with the handler; script acts once it shows.
  int Run(const DialogTemplate& dialog, const std::function<void(Win32Dialog&)>& script) {
    bool ran = false;
    system.dialogShownHook = [&](Win32Dialog& window) {
      ran = true;
      script(window);
      if (!window.Ended()) window.EndDialog(kResultCancel);
    };
    const int result = system.RunModal(dialog, handler, nullptr);
    EXPECT_TRUE(ran) << "the window never showed";
    return result;
  }

  std::vector<std::pair<int, ControlEvent>> TakeEvents() { return std::exchange(handler.events, {}); }

  Win32WindowSystem system;
  RecordingHandler handler;
};

using Events = std::vector<std::pair<int, ControlEvent>>;

TEST_F(Win32ControlsTest, TextsEnablingAndFocusOnTheMainWindowsTemplate) {
  Run(MainWindowTemplate(), [this](Win32Dialog& window) {
    EXPECT_EQ(TextOf(window.Handle()), "Kaldris FP Time Alignment Utility");
    // Static texts, also with an '&' that must show as it is.
    EXPECT_EQ(window.Text(ids::kFileLabel), "(no file loaded)");
    window.SetText(ids::kFileLabel, "Maus Ä €/R&D.kdr");
    EXPECT_EQ(window.Text(ids::kFileLabel), "Maus Ä €/R&D.kdr");
    EXPECT_EQ(TextOf(window.Control(ids::kFileLabel)), "Maus Ä €/R&D.kdr");
    EXPECT_NE(::GetWindowLongW(window.Control(ids::kFileLabel), GWL_STYLE) & SS_NOPREFIX, 0);
    window.SetText(ids::kStatusLine, "Ready");
    EXPECT_EQ(window.Text(ids::kStatusLine), "Ready");
    // Buttons and edit boxes; an edit box reports every text the program sets,
    // also one it already holds.
    EXPECT_EQ(window.Text(ids::kLoadFile), "Load File...");
    TakeEvents();
    window.SetText(ids::kLowpassFreq, "170.00");
    window.SetText(ids::kLowpassFreq, "170.00");
    EXPECT_EQ(window.Text(ids::kLowpassFreq), "170.00");
    EXPECT_EQ(TakeEvents(), (Events{{ids::kLowpassFreq, ControlEvent::TextChanged},
                                    {ids::kLowpassFreq, ControlEvent::TextChanged}}));
    // Typing reports each change.
    ::SetFocus(window.Control(ids::kLowpassFreq));
    ::SendMessageW(window.Control(ids::kLowpassFreq), WM_CHAR, '5', 1);
    EXPECT_EQ(TakeEvents(), (Events{{ids::kLowpassFreq, ControlEvent::TextChanged}}));

    for (int id : {ids::kConvertAndSave, ids::kPresetList, ids::kHighpassFreq, ids::kHeadstageVlsiAC,
                   ids::kSeparatorEnable}) {
      SCOPED_TRACE(id);
      window.Enable(id, false);
      EXPECT_FALSE(window.IsEnabled(id));
      EXPECT_FALSE(::IsWindowEnabled(window.Control(id)));
      window.Enable(id, true);
      EXPECT_TRUE(window.IsEnabled(id));
    }

    window.SetFocus(ids::kSelectChannels);
    EXPECT_EQ(::GetFocus(), window.Control(ids::kSelectChannels));
    window.SetFocus(ids::kLoadFile);
    EXPECT_EQ(::GetFocus(), window.Control(ids::kLoadFile));
  });
}

TEST_F(Win32ControlsTest, RadioButtonsCheckBoxesAndDropDownLists) {
  handler.init = [](DialogWindow& window) {
    for (const char* text : {"No Filter", "Butterworth", "Bessel", "Elliptic"}) {
      window.AppendDropDown(ids::kHighpassType, text);
    }
  };
  Run(MainWindowTemplate(), [this](Win32Dialog& window) {
    // One radio of a range checked, the others of the range cleared.
    window.CheckRadio(ids::kHeadstageDC, ids::kHeadstageVlsiAC, ids::kHeadstageStandardAC);
    EXPECT_FALSE(window.IsChecked(ids::kHeadstageDC));
    EXPECT_TRUE(window.IsChecked(ids::kHeadstageStandardAC));
    EXPECT_FALSE(window.IsChecked(ids::kHeadstageVlsiAC));
    EXPECT_EQ(::IsDlgButtonChecked(window.Handle(), ids::kHeadstageStandardAC), BST_CHECKED);
    // The push button inside that range of ids is left alone.
    EXPECT_TRUE(window.IsEnabled(ids::kConvertAndSave));
    // A click checks its radio, clears the others of its group and reports it;
    // the preamp mode's group is another group.
    window.CheckRadio(ids::kPredefinedMode, ids::kArbitraryMode, ids::kPredefinedMode);
    TakeEvents();
    Click(window.Control(ids::kHeadstageVlsiAC));
    EXPECT_TRUE(window.IsChecked(ids::kHeadstageVlsiAC));
    EXPECT_FALSE(window.IsChecked(ids::kHeadstageStandardAC));
    EXPECT_TRUE(window.IsChecked(ids::kPredefinedMode));
    Click(window.Control(ids::kHeadstageVlsiAC));  // already checked: reported all the same
    EXPECT_EQ(TakeEvents(), (Events{{ids::kHeadstageVlsiAC, ControlEvent::Clicked},
                                    {ids::kHeadstageVlsiAC, ControlEvent::Clicked}}));

    // An auto check box toggles its own mark.
    window.SetCheck(ids::kBreakoutBoard, true);
    EXPECT_TRUE(window.IsChecked(ids::kBreakoutBoard));
    Click(window.Control(ids::kBreakoutBoard));
    EXPECT_FALSE(window.IsChecked(ids::kBreakoutBoard));
    window.SetCheck(ids::kBreakoutBoard, false);
    EXPECT_FALSE(window.IsChecked(ids::kBreakoutBoard));
    EXPECT_EQ(TakeEvents(), (Events{{ids::kBreakoutBoard, ControlEvent::Clicked}}));

    // Drop-down lists keep the order of appending and select by position.
    HWND types = window.Control(ids::kHighpassType);
    EXPECT_EQ(testing::DropDownCount(types), 4);
    EXPECT_EQ(window.DropDownSelection(ids::kHighpassType), -1);
    window.SelectDropDown(ids::kHighpassType, 2);
    EXPECT_EQ(window.DropDownSelection(ids::kHighpassType), 2);
    EXPECT_EQ(window.Text(ids::kHighpassType), "Bessel");
    window.SelectDropDown(ids::kHighpassType, 9);
    EXPECT_EQ(window.DropDownSelection(ids::kHighpassType), -1);
    window.ClearDropDown(ids::kHighpassType);
    window.AppendDropDown(ids::kHighpassType, "b");
    window.AppendDropDown(ids::kHighpassType, "a");
    EXPECT_EQ(testing::DropDownItem(types, 0), "b");
    EXPECT_EQ(testing::DropDownItem(types, 1), "a");
    window.SelectDropDown(ids::kHighpassType, 0);
    EXPECT_TRUE(TakeEvents().empty());  // the program's choices are not reported

    // The user: a choice from the opened list, the list opened and closed as it
    // was, and the arrow keys on the closed list: each reported once.
    testing::ChooseFromDropDown(system, types, 1);
    EXPECT_EQ(window.DropDownSelection(ids::kHighpassType), 1);
    testing::ChooseFromDropDown(system, types, -1);
    ::SendMessageW(types, WM_KEYDOWN, VK_UP, 1);
    Pump(system);
    EXPECT_EQ(window.DropDownSelection(ids::kHighpassType), 0);
    EXPECT_EQ(TakeEvents(), (Events{{ids::kHighpassType, ControlEvent::DropDownClosed},
                                    {ids::kHighpassType, ControlEvent::DropDownClosed},
                                    {ids::kHighpassType, ControlEvent::DropDownClosed}}));
  });
}

TEST_F(Win32ControlsTest, TheListBoxOfSelectChannelsSelectsSeveralItems) {
  Run(SelectChannelsTemplate(), [this](Win32Dialog& window) {
    EXPECT_EQ(TextOf(window.Handle()), "Select Channels");
    const int list = ids::kChannelList;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(window.AppendListBox(list, "Channel 00" + std::to_string(i + 1) + "     Name = Ä€"), i);
    }
    EXPECT_EQ(window.AppendListBox(ids::kOK, "not a list"), -1);
    window.SetListBoxSelected(list, 1, true);
    window.SetListBoxSelected(list, 3, true);
    window.SetListBoxSelected(list, 7, true);   // beyond the last item: ignored
    window.SetListBoxSelected(list, -1, true);  // not "every item"
    EXPECT_TRUE(window.IsListBoxSelected(list, 1));
    EXPECT_FALSE(window.IsListBoxSelected(list, 2));
    EXPECT_FALSE(window.IsListBoxSelected(list, 7));
    EXPECT_EQ(window.ListBoxSelection(list, 1024), (std::vector<int>{1, 3}));
    EXPECT_EQ(window.ListBoxSelection(list, 1), (std::vector<int>{1}));
    EXPECT_EQ(::SendMessageW(window.Control(list), LB_GETSELCOUNT, 0, 0), 2);
    // Each click toggles one item and leaves the others.
    testing::ClickListItem(window.Control(list), 4);
    testing::ClickListItem(window.Control(list), 1);
    EXPECT_EQ(window.ListBoxSelection(list, 1024), (std::vector<int>{3, 4}));
    window.SetListBoxSelected(list, 3, false);
    EXPECT_EQ(window.ListBoxSelection(list, 1024), (std::vector<int>{4}));
    // OK and Cancel end the dialog through the logic.
    Click(window.Control(ids::kCancel));
    EXPECT_EQ(handler.cancels, 1);
    EXPECT_TRUE(window.Ended());
  });
}

TEST_F(Win32ControlsTest, TheProgressBarSitsInPixelsAndShowsItsRangesEnds) {
  Run(MainWindowTemplate(), [](Win32Dialog& window) {
    window.CreateProgressBar(ids::kProgressBar, kProgressBarRect);
    HWND bar = window.Control(ids::kProgressBar);
    ASSERT_NE(bar, nullptr);
    const UINT dpi = ::GetDpiForWindow(window.Handle());
    const RECT rect = testing::RectInParent(bar);
    EXPECT_EQ(rect.left, ::MulDiv(25, static_cast<int>(dpi), 96));
    EXPECT_EQ(rect.top, ::MulDiv(360, static_cast<int>(dpi), 96));
    EXPECT_EQ(rect.right - rect.left, ::MulDiv(740, static_cast<int>(dpi), 96));
    EXPECT_EQ(rect.bottom - rect.top, ::MulDiv(25, static_cast<int>(dpi), 96));
    EXPECT_NE(::GetWindowLongW(bar, GWL_STYLE) & PBS_SMOOTH, 0);
    // It lies inside the window, below the status line.
    RECT client{};
    ::GetClientRect(window.Handle(), &client);
    EXPECT_LE(rect.bottom, client.bottom);
    EXPECT_GE(rect.top, testing::RectInParent(window.Control(ids::kStatusLine)).bottom);
    window.SetProgressRange(ids::kProgressBar, 1, 100);
    EXPECT_EQ(::SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 1);
    EXPECT_EQ(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 100);
    for (const auto& [position, shown] : std::vector<std::pair<int, int>>{{40, 40}, {150, 100}, {0, 1}, {-7, 1}}) {
      window.SetProgressPosition(ids::kProgressBar, position);
      EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), shown) << position;
    }
  });
}

std::string MenuText(HMENU menu, UINT command) {
  wchar_t text[256]{};
  ::GetMenuStringW(menu, command, text, 256, MF_BYCOMMAND);
  return Narrow(text);
}

TEST_F(Win32ControlsTest, TheSystemMenuCarriesTheCommandsAndTheirShortcuts) {
  handler.init = [](DialogWindow& window) {
    window.AppendSystemMenuItem(ids::kAboutCommand, ids::kAboutMenuText);
    window.AppendMenuCommand({ids::kSaveSettingsCommand, "&Save Settings...", "Ctrl+S", true, false, false});
    window.AppendMenuCommand({ids::kLoadSettingsCommand, "&Load Settings...", "Ctrl+O", false, false, false});
    window.AppendMenuCommand({ids::kResetSettingsCommand, "&Reset Settings", "Ctrl+R", false, false, false});
    window.AppendMenuCommand({ids::kWriteRecordsCommand, "&Write Record Files", "", true, true, true});
  };
  Run(MainWindowTemplate(), [this](Win32Dialog& window) {
    HMENU menu = ::GetSystemMenu(window.Handle(), FALSE);
    const int count = ::GetMenuItemCount(menu);
    // At its end: a separator, About, a separator, the three commands, a
    // separator and the switch.
    ASSERT_GE(count, 8);
    const UINT expected[] = {0, ids::kAboutCommand, 0, ids::kSaveSettingsCommand, ids::kLoadSettingsCommand,
                             ids::kResetSettingsCommand, 0, ids::kWriteRecordsCommand};
    for (int i = 0; i < 8; ++i) {
      const UINT id = ::GetMenuItemID(menu, count - 8 + i);
      EXPECT_EQ(id == 0xffffffffu ? 0u : id, expected[i]) << i;
    }
    EXPECT_EQ(MenuText(menu, ids::kAboutCommand), "&About Zentrel...");
    EXPECT_EQ(MenuText(menu, ids::kSaveSettingsCommand), "&Save Settings...\tCtrl+S");
    EXPECT_NE(::GetMenuState(menu, ids::kWriteRecordsCommand, MF_BYCOMMAND) & MF_CHECKED, 0u);
    window.SetMenuCommandChecked(ids::kWriteRecordsCommand, false);
    EXPECT_EQ(::GetMenuState(menu, ids::kWriteRecordsCommand, MF_BYCOMMAND) & MF_CHECKED, 0u);

    // Choosing them, their shortcuts, and F1 for the first (About).
    ::SendMessageW(window.Handle(), WM_SYSCOMMAND, ids::kLoadSettingsCommand, 0);
    HWND focus = window.Control(ids::kLoadFile);
    testing::PressKey(system, focus, 'S', true);
    testing::PressKey(system, focus, 'R', true);
    testing::PressKey(system, focus, 'S', false);  // without Ctrl it is no shortcut
    testing::PressKey(system, focus, VK_F1);
    EXPECT_EQ(handler.commands, (std::vector<int>{ids::kLoadSettingsCommand, ids::kSaveSettingsCommand,
                                                  ids::kResetSettingsCommand, ids::kAboutCommand}));
    // Every other system command gets the system's own handling.
    ::SendMessageW(window.Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(::IsIconic(window.Handle()));
    ::SendMessageW(window.Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(::IsIconic(window.Handle()));
    EXPECT_EQ(handler.commands.size(), 4u);
  });
}

TEST_F(Win32ControlsTest, EnterEscapeAndTheCloseBoxReachTheLogic) {
  handler.endOnOK = false;
  Run(MainWindowTemplate(), [this](Win32Dialog& window) {
    // Enter on a focused push button clicks it; elsewhere it means OK.
    window.SetFocus(ids::kLoadFile);
    testing::PressKey(system, window.Control(ids::kLoadFile), VK_RETURN);
    EXPECT_EQ(TakeEvents(), (Events{{ids::kLoadFile, ControlEvent::Clicked}}));
    EXPECT_EQ(handler.oks, 0);
    ::SetFocus(window.Control(ids::kBreakoutBoard));
    testing::PressKey(system, window.Control(ids::kBreakoutBoard), VK_RETURN);
    EXPECT_EQ(handler.oks, 1);
    // The close box, then Escape.
    ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(handler.cancels, 1);
    EXPECT_TRUE(window.Ended());
    EXPECT_FALSE(::IsWindowVisible(window.Handle()));
  });
  EXPECT_EQ(handler.cancels, 1);
  handler.events.clear();
  Run(MainWindowTemplate(), [this](Win32Dialog& window) {
    testing::PressKey(system, window.Control(ids::kLoadFile), VK_ESCAPE);
    EXPECT_TRUE(window.Ended());
  });
  EXPECT_EQ(handler.cancels, 2);
}

TEST_F(Win32ControlsTest, ControlsSitWhereTheTemplateSaysInTheFontsDialogUnits) {
  for (const DialogTemplate* dialog : {&MainWindowTemplate(), &SelectChannelsTemplate(), &AboutTemplate()}) {
    SCOPED_TRACE(dialog->caption);
    Run(*dialog, [dialog](Win32Dialog& window) {
      // The shared dialog-unit arithmetic, with the base units measured in the
      // window's font, gives what the dialog manager did.
      const DialogBaseUnits units = window.BaseUnits();
      EXPECT_GT(units.averageCharWidth, 0);
      EXPECT_GT(units.charHeight, 0);
      RECT probe{0, 0, 4, 8};
      ::MapDialogRect(window.Handle(), &probe);
      EXPECT_EQ(probe.right, units.averageCharWidth);
      EXPECT_EQ(probe.bottom, units.charHeight);
      RECT client{};
      ::GetClientRect(window.Handle(), &client);
      EXPECT_EQ(client.right, units.ToPixelsX(dialog->width));
      EXPECT_EQ(client.bottom, units.ToPixelsY(dialog->height));
      for (const ControlTemplate& control : dialog->controls) {
        if (control.id == kNoId) continue;
        SCOPED_TRACE(control.id);
        const PixelRect expected = units.ToPixels(control.x, control.y, control.width, control.height);
        const RECT rect = testing::RectInParent(window.Control(control.id));
        EXPECT_EQ(rect.left, expected.x);
        EXPECT_EQ(rect.top, expected.y);
        // A drop-down list's height in the template includes its opened list;
        // one that its longest item does not fit is wider.
        if (control.kind == ControlKind::DropDownList) {
          EXPECT_GE(rect.right - rect.left, expected.width);
          continue;
        }
        EXPECT_EQ(rect.right - rect.left, expected.width);
        EXPECT_EQ(rect.bottom - rect.top, expected.height);
      }
      // The tab order is the template's order of tab stops.
      HWND first = window.Control(ids::kLoadFile);
      if (first != nullptr) {
        HWND next = ::GetNextDlgTabItem(window.Handle(), first, FALSE);
        EXPECT_EQ(next, window.Control(ids::kConvertAndSave));
        next = ::GetNextDlgTabItem(window.Handle(), next, FALSE);
        EXPECT_EQ(next, window.Control(ids::kSelectChannels));
      }
    });
  }
}

TEST_F(Win32ControlsTest, WorkPostedFromAnotherThreadRunsOnTheWindowsThread) {
  Run(MainWindowTemplate(), [this](Win32Dialog&) {
    const DWORD windowThread = ::GetCurrentThreadId();
    std::vector<DWORD> ranOn;
    std::thread worker([this, &ranOn] {
      for (int i = 0; i < 3; ++i) {
        system.PostToWindowThread([&ranOn] { ranOn.push_back(::GetCurrentThreadId()); });
      }
    });
    worker.join();
    EXPECT_TRUE(ranOn.empty());  // not before the window's thread handles its messages
    EXPECT_TRUE(testing::PumpUntil(system, [&] { return ranOn.size() == 3; }, 10.0));
    EXPECT_EQ(ranOn, (std::vector<DWORD>(3, windowThread)));
  });
}

TEST_F(Win32ControlsTest, TheNoticeOfAFinishedBatchReachesTheWindowsLogic) {
  Run(MainWindowTemplate(), [this](Win32Dialog& window) {
    // From another thread, as from another program: sent, and the sender goes on.
    HWND target = ::FindWindowW(L"#32770", L"Kaldris FP Time Alignment Utility");
    EXPECT_EQ(target, window.Handle());
    LRESULT answer = -1;
    std::thread sender([&] { answer = ::SendMessageW(target, WM_USER + 1, 0, 0); });
    EXPECT_TRUE(testing::PumpUntil(system, [this] { return handler.completed == 1; }, 10.0));
    sender.join();
    EXPECT_EQ(answer, 0);
    ::PostMessageW(target, WM_USER + 1, 0, 0);
    EXPECT_TRUE(testing::PumpUntil(system, [this] { return handler.completed == 2; }, 10.0));
  });
}

}  // namespace
}  // namespace zentrel::app::win32
