// The real main window on the Win32 API: a generated recording in a folder with a
// name beyond any code page loaded through the (answered) open dialog, converted
// into the bytes the Linux kdr-align writes, Select Channels and the About box,
// the keys, the notice of a finished batch, the settings remembered under
// %APPDATA%, files named at start and a run nobody watches. Writes pictures of
// the windows.
#include <gtest/gtest.h>

#include "app/win32/WindowsApi.h"

#include <commctrl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ControlIds.h"
#include "app/WindowTemplates.h"
#include "app/ZentrelDlg.h"
#include "app/win32/WideText.h"
#include "app/win32/Win32Dialog.h"
#include "app/win32/Win32WindowSystem.h"
#include "cli/AlignFiles.h"
#include "cli/CommandLine.h"
#include "cli/TerminalFeedback.h"
#include "platform/Platform.h"
#include "tests/app/Fixtures.h"
#include "tests/support/ScratchFiles.h"
#include "tests/win32/Win32TestSupport.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::app::win32 {
namespace {

using testing::Click;
using testing::TextOf;

// An unset variable and an empty one both give the empty string, as the call returns 0 for each.
// When the buffer is too small the call returns the size it needs, terminator included, so a
// length of 32768 or more means nothing usable was copied. On success the length leaves out the
// terminator, and the resize cuts the value there.
std::string Environment(const wchar_t* name) {
  std::wstring value(32768, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  if (length == 0 || length >= value.size()) return {};
  value.resize(length);
  return Narrow(value);
}

// A chosen single file as the open dialog returns it.
FileOpenResult OneFile(const std::string& path) {
  // The name goes through a path object both ways, so that the UTF-8 text is split as Unicode: for
  // a path ending in "\start ü.kdr" the fileName becomes "start ü.kdr".
  FileOpenResult result;
  result.confirmed = true;
  result.paths = {path};
  result.fileName = platform::Utf8FromPath(platform::PathFromUtf8(path).filename());
  return result;
}

// The whole file at the UTF-8 path (empty when there is none).
std::vector<std::uint8_t> Bytes(const std::string& path) {
  // A stream that failed to open yields no characters, so a missing file and one of zero length
  // look the same. Callers check for emptiness before they trust a comparison.
  std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs kdr-align's command line in this process; its exit status.
int KdrAlign(std::vector<std::string> args) {
  std::ostringstream out, err;
  const cli::ParseOutcome outcome = cli::ParseCommandLine(args, out, err);
  // Without a request there is nothing to align. A non-zero exit code then fails the test with the
  // parser's own error text, and the code is handed on for the caller to judge.
  if (!outcome.request) {
    EXPECT_EQ(outcome.exitCode, 0) << err.str();
    return outcome.exitCode;
  }
  // The feedback writes into a temporary file that vanishes when closed, which keeps it out of the
  // test's output. The file has to stay open until AlignFiles returns.
  std::FILE* messages = std::tmpfile();
  cli::TerminalFeedback feedback(messages, false);
  const int status = cli::AlignFiles(*outcome.request, feedback);
  std::fclose(messages);
  return status;
}

// Drives the main window with a script per window, answering message boxes and
// the open dialog. A window left open by its script fails the test and is ended.
class Win32MainWindowTest : public ::testing::Test {
 protected:
  Win32MainWindowTest() {
    // The busy state is noted at the moment the box would appear, because it may have changed by
    // the time the test looks. A box with just an OK button gets OK, and one with a choice gets
    // Yes.
    system.messageBoxHook = [this](const std::string& text, MessageButtons buttons) {
      messages.push_back(text);
      busyAtMessages.push_back(system.BusyCursorShown());
      return buttons == MessageButtons::OK ? MessageAnswer::OK : MessageAnswer::Yes;
    };
    // Answers are used up from the front, one per dialog, so a test queues them in the order it
    // will load files. A dialog beyond the queue fails the test and gets a default result instead
    // of waiting for a user.
    system.fileDialogHook = [this](const FileOpenRequest& request) {
      requests.push_back(request);
      if (fileAnswers.empty()) {
        ADD_FAILURE() << "unanswered open dialog";
        return FileOpenResult{};
      }
      FileOpenResult answer = fileAnswers.front();
      fileAnswers.erase(fileAnswers.begin());
      return answer;
    };
    // Runs the script stored under the window's resource id. A window with no script, or an empty
    // one, is cancelled as well as reported, since its modal loop would otherwise wait for input
    // that never comes.
    system.dialogShownHook = [this](Win32Dialog& dialog) {
      auto script = scripts.find(dialog.ResourceId());
      if (script == scripts.end() || !script->second) {
        ADD_FAILURE() << "no script for window " << dialog.ResourceId();
        dialog.EndDialog(kResultCancel);
        return;
      }
      // The script is moved out and erased before it runs. It may open further windows, which
      // enter this hook again and look in the same map, and the function being executed must not
      // be the one destroyed. It also makes a script good for one showing, so a window shown twice
      // needs a new one.
      const auto run = std::move(script->second);
      scripts.erase(script);
      run(dialog);
      // The main window is exempt from this check, so its script has to see to its closing, with
      // Escape, WM_CLOSE or the batch notice.
      if (!dialog.Ended() && dialog.ResourceId() != ids::kMainDialog) {
        ADD_FAILURE() << "window " << dialog.ResourceId() << " left open by its script";
        dialog.EndDialog(kResultCancel);
      }
    };
  }

  // A folder whose name no code page spells, for the recordings.
  std::string UnicodeFolder() {
    const std::filesystem::path path = std::filesystem::path(folder.Folder()) / platform::PathFromUtf8("Maus Ä €");
    // Creating a folder that exists already is no error, so a test can call this repeatedly and
    // get the same path.
    std::filesystem::create_directories(path);
    return platform::Utf8FromPath(path);
  }

  // Each call builds a new dialog object on the same window system. What a second call finds
  // already set therefore did not come from the first dialog's members. The pointer is cleared
  // before the local window goes out of scope.
  void RunMainWindow() {
    ZentrelDlg window(system);
    dlg = &window;
    system.RunModal(MainWindowTemplate(), window, nullptr);
    dlg = nullptr;
  }

  ::zentrel::testing::ScratchFolder folder;
  // Declared after the scratch folder and so destroyed before it: the folder object outlives the
  // window system.
  Win32WindowSystem system;
  ZentrelDlg* dlg = nullptr;
  std::map<int, std::function<void(Win32Dialog&)>> scripts;
  std::vector<std::string> messages;
  // Runs parallel to messages: entry i tells whether the busy cursor was shown when message i came
  // up.
  std::vector<bool> busyAtMessages;
  std::vector<FileOpenRequest> requests;
  std::vector<FileOpenResult> fileAnswers;
};

TEST_F(Win32MainWindowTest, LoadsConvertsAndSelectsChannelsAndPicturesTheWindows) {
  // Two channels at 1000 Hz and one at 5000 Hz, so that the channel list has rows that start
  // selected and one that does not.
  gen::RecordingPlan plan = testing::ShortRecording({{0, "FP01", 1000}, {1, "FP02", 1000}, {2, "WIDE", 5000}});
  const std::string path = testing::WriteFixture(plan, UnicodeFolder() + "\\Ableitung ü.kdr");
  fileAnswers.push_back(OneFile(path));

  // Expectations inside a script that never runs cannot fail, so each script sets its flag as its
  // last step and the test checks the flags after the window has closed.
  bool mainDone = false;
  bool selectDone = false;
  bool aboutDone = false;
  std::vector<std::string> listLines;
  std::vector<int> listSelection;

  scripts[ids::kSelectChannelsDialog] = [&](Win32Dialog& dialog) {
    EXPECT_EQ(TextOf(dialog.Handle()), "Select Channels");
    HWND list = dialog.Control(ids::kChannelList);
    const auto count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
      // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, hence one character more
      // here and one less after the copy.
      std::wstring line(static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXTLEN, row, 0)) + 1, L'\0');
      ::SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(line.data()));
      line.resize(line.size() - 1);
      listLines.push_back(Narrow(line));
      // Compared with zero by size, because LB_GETSEL reports an error as -1, which a plain truth
      // test would take for a selected row.
      if (::SendMessageW(list, LB_GETSEL, row, 0) > 0) listSelection.push_back(row);
    }
    testing::SaveWindowPicture(dialog.Handle(), "select-channels.bmp");
    // Selecting all three rows and then inverting leaves none selected, whatever the selection was
    // before. The click on row 2 then starts from an empty list.
    Click(dialog.Control(ids::kSelectAll));
    Click(dialog.Control(ids::kInvertSelection));
    EXPECT_EQ(::SendMessageW(list, LB_GETSELCOUNT, 0, 0), 0);
    testing::ClickListItem(list, 2);
    EXPECT_GT(::SendMessageW(list, LB_GETSEL, 2, 0), 0);
    Click(dialog.Control(ids::kOK));
    selectDone = true;
  };
  scripts[ids::kAboutDialog] = [&](Win32Dialog& dialog) {
    EXPECT_EQ(TextOf(dialog.Handle()), "About Zentrel");
    std::vector<std::string> texts;
    // Walks the direct children in sibling order and gathers their texts, so the check below does
    // not depend on control ids.
    for (HWND child = ::GetWindow(dialog.Handle(), GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
      texts.push_back(TextOf(child));
    }
    for (const char* expected : {"Kaldris Field Potential Time Alignment Utility", "Version 2.0.0", "February 1, 2012"}) {
      EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    }
    // It belongs to the main window, which waits for it.
    EXPECT_EQ(::GetWindow(dialog.Handle(), GW_OWNER), system.MainWindow()->Handle());
    EXPECT_FALSE(::IsWindowEnabled(system.MainWindow()->Handle()));
    testing::SaveWindowPicture(dialog.Handle(), "about.bmp");
    // Escape goes to the OK button, not to the dialog itself. Should it fail to close the box, the
    // hook reports the window as left open.
    testing::PressKey(system, dialog.Control(ids::kOK), VK_ESCAPE);
    aboutDone = true;
  };
  scripts[ids::kMainDialog] = [&](Win32Dialog& main) {
    EXPECT_EQ(TextOf(main.Handle()), "Kaldris FP Time Alignment Utility");
    // A fixed size, with a minimise box, its own button on the task bar, the icon.
    const LONG style = ::GetWindowLongW(main.Handle(), GWL_STYLE);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0);
    EXPECT_NE(::GetWindowLongW(main.Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    EXPECT_NE(::SendMessageW(main.Handle(), WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(::SendMessageW(main.Handle(), WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(main.Text(ids::kFileLabel), "(no file loaded)");
    EXPECT_EQ(main.Text(ids::kStatusLine), " ");
    EXPECT_FALSE(main.IsEnabled(ids::kConvertAndSave));
    EXPECT_FALSE(main.IsEnabled(ids::kSelectChannels));
    EXPECT_EQ(::GetFocus(), main.Control(ids::kLoadFile));
    EXPECT_EQ(main.DropDownSelection(ids::kPresetList), 0);
    EXPECT_EQ(main.Text(ids::kLowpassFreq), "170.00");
    EXPECT_FALSE(main.IsEnabled(ids::kLowpassFreq));
    testing::SaveWindowPicture(main.Handle(), "main-window-start.bmp");

    // The click brings up the open dialog, which the hook answers from fileAnswers. The checks
    // that follow rely on loading being finished when Click returns.
    Click(main.Control(ids::kLoadFile));
    EXPECT_EQ(main.Text(ids::kFileLabel), "Ableitung ü.kdr");
    EXPECT_EQ(main.Text(ids::kStatusLine), "Ready");
    EXPECT_TRUE(main.IsEnabled(ids::kConvertAndSave));
    EXPECT_TRUE(main.IsEnabled(ids::kSelectChannels));

    // The message box about the written file is answered within this click too. Afterwards the bar
    // stays at 100, the controls are usable again and the busy count is back at 0, so each start
    // of the busy cursor was matched by an end.
    Click(main.Control(ids::kConvertAndSave));
    EXPECT_EQ(main.Text(ids::kStatusLine), "Ready");
    EXPECT_EQ(::SendMessageW(main.Control(ids::kProgressBar), PBM_GETPOS, 0, 0), 100);
    EXPECT_TRUE(main.IsEnabled(ids::kLoadFile));
    EXPECT_TRUE(main.IsEnabled(ids::kPresetList));
    EXPECT_EQ(system.BusyCount(), 0);
    testing::SaveWindowPicture(main.Handle(), "main-window.bmp");

    // Opens a modal window from within the main script: the hook is entered a second time and runs
    // the Select Channels script before this click returns. F1 does the same for the About box.
    Click(main.Control(ids::kSelectChannels));
    testing::PressKey(system, main.Control(ids::kSelectChannels), VK_F1);
    testing::PressKey(system, main.Control(ids::kSelectChannels), VK_ESCAPE);
    mainDone = true;
  };

  RunMainWindow();
  EXPECT_TRUE(mainDone);
  EXPECT_TRUE(selectDone);
  EXPECT_TRUE(aboutDone);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].multipleSelection);
  EXPECT_EQ(requests[0].nameBufferSize, 0x20000);
  const std::string output = UnicodeFolder() + "\\Ableitung ü-aligned.kdr";
  // Comparing the whole list also shows that no other box appeared, neither on loading nor when
  // just the 5000 Hz channel was chosen.
  EXPECT_EQ(messages, (std::vector<std::string>{"Output file written as " + output + "."}));
  EXPECT_EQ(busyAtMessages, (std::vector<bool>{false}));  // the box is answered with the usual cursor
  EXPECT_FALSE(Bytes(output).empty());
  EXPECT_FALSE(Bytes(UnicodeFolder() + "\\Ableitung ü-aligned.json").empty());
  EXPECT_EQ(listLines, (std::vector<std::string>{"Channel 001     Name = FP01     Freq = 1000 Hz",
                                                 "Channel 002     Name = FP02     Freq = 1000 Hz",
                                                 "Channel 003     Name = WIDE     Freq = 5000 Hz"}));
  // The rows selected when the list opened: FP01 and FP02 at 1000 Hz, but not WIDE at 5000 Hz in
  // row 2.
  EXPECT_EQ(listSelection, (std::vector<int>{0, 1}));
  // The hook erases each script it runs, so an empty map means that all three windows were shown.
  EXPECT_TRUE(scripts.empty());
}

// The recording and the Linux kdr-align's output of it come from
// scripts/windows-check.sh ($ZENTREL_REFERENCE_RECORDING, $ZENTREL_REFERENCE_OUTPUT);
// run by hand, a recording is generated and kdr-align runs in this process.
TEST_F(Win32MainWindowTest, AConversionThroughTheWindowWritesTheBytesOfKdrAlign) {
  std::string recording = Environment(L"ZENTREL_REFERENCE_RECORDING");
  std::string reference = Environment(L"ZENTREL_REFERENCE_OUTPUT");
  const std::string input = UnicodeFolder() + "\\Ratte 7 – Tag 2.kdr";
  // Both variables are needed: with either one missing, the pair is made here, since a reference
  // is of use only with the recording it came from. The fixed seed keeps the generated recording
  // the same from run to run.
  if (recording.empty() || reference.empty()) {
    gen::RecordingPlan plan = gen::SmallRecording();
    plan.seed = 4;
    plan.gapProbability = 0.1;
    recording = testing::WriteFixture(plan, folder.Path("generated.kdr"));
    reference = folder.Path("reference.kdr");
    ASSERT_EQ(KdrAlign({"-q", "--no-record", "-o", reference, recording}), 0);
  } else {
    std::printf("comparing with %s\n", reference.c_str());
  }
  // The window gets a copy because it writes its output beside the input and names it after it.
  // This keeps the output in the scratch folder and puts the Unicode name to use.
  std::filesystem::copy_file(platform::PathFromUtf8(recording), platform::PathFromUtf8(input));
  fileAnswers.push_back(OneFile(input));
  scripts[ids::kMainDialog] = [&](Win32Dialog& main) {
    Click(main.Control(ids::kLoadFile));
    // If loading failed, the first message box text is the likeliest explanation, so it is printed
    // with the failure.
    ASSERT_TRUE(main.IsEnabled(ids::kConvertAndSave)) << (messages.empty() ? "" : messages.front());
    Click(main.Control(ids::kConvertAndSave));
    testing::PressKey(system, main.Control(ids::kLoadFile), VK_ESCAPE);
  };
  RunMainWindow();
  const std::string output = UnicodeFolder() + "\\Ratte 7 – Tag 2-aligned.kdr";
  ASSERT_EQ(messages, (std::vector<std::string>{"Output file written as " + output + "."}));
  const std::vector<std::uint8_t> written = Bytes(output);
  const std::vector<std::uint8_t> expected = Bytes(reference);
  // Bytes gives an empty vector for a missing file, so without this check two missing files would
  // compare as equal.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(written.size(), expected.size());
  // Compared inside EXPECT_TRUE so that a difference prints this sentence and not the contents of
  // both files.
  EXPECT_TRUE(written == expected) << "the window's output differs from kdr-align's";
}

TEST_F(Win32MainWindowTest, TheNoticeOfAFinishedBatchShowsItsMessageAndClosesTheWindow) {
  scripts[ids::kMainDialog] = [&](Win32Dialog& main) {
    // As another program sends it: from another thread, which goes on at once.
    std::thread sender([] {
      HWND target = ::FindWindowW(L"#32770", L"Kaldris FP Time Alignment Utility");
      ::SendMessageW(target, WM_USER + 1, 0, 0);
    });
    // A message sent from another thread is handled only when the window's own thread looks for
    // messages, so this thread has to pump while the sender waits in SendMessageW. Joining before
    // pumping would leave the two waiting for each other.
    EXPECT_TRUE(testing::PumpUntil(system, [&] { return main.Ended(); }, 20.0));
    sender.join();
  };
  RunMainWindow();
  // The letter n is part of the expected text and not a place for a count.
  EXPECT_EQ(messages, (std::vector<std::string>{"Processing n files completed."}));
  EXPECT_EQ(system.BusyCount(), 0);
}

TEST_F(Win32MainWindowTest, TheSettingsAreRememberedUnderAppData) {
  scripts[ids::kMainDialog] = [&](Win32Dialog& main) {
    testing::ChooseFromDropDown(system, main.Control(ids::kPresetList), 8);
    EXPECT_EQ(main.Text(ids::kLowpassFreq), "292.00");
    // The click toggles the box, so the check in the second run counts on it being clear at the
    // start of the first.
    Click(main.Control(ids::kBreakoutBoard));
    ::SendMessageW(main.Handle(), WM_CLOSE, 0, 0);
  };
  RunMainWindow();
  const std::string remembered = Environment(L"APPDATA") + "\\Zentrel\\settings.json";
  EXPECT_FALSE(Bytes(remembered).empty()) << remembered;
  // The first script was erased when it ran, so the second showing needs its own. It finds row 8
  // and 292.00 in a new dialog object.
  scripts[ids::kMainDialog] = [&](Win32Dialog& main) {
    EXPECT_EQ(main.DropDownSelection(ids::kPresetList), 8);
    EXPECT_EQ(main.Text(ids::kLowpassFreq), "292.00");
    EXPECT_TRUE(main.IsChecked(ids::kBreakoutBoard));
    // Reset Settings through its shortcut.
    testing::PressKey(system, main.Control(ids::kLoadFile), 'R', true);
    // Row 0 and a clear box show that the reset replaced the remembered values in the open window,
    // without a restart.
    EXPECT_EQ(main.DropDownSelection(ids::kPresetList), 0);
    EXPECT_FALSE(main.IsChecked(ids::kBreakoutBoard));
    testing::PressKey(system, main.Control(ids::kLoadFile), VK_ESCAPE);
  };
  RunMainWindow();
  EXPECT_TRUE(messages.empty());
}

TEST_F(Win32MainWindowTest, AFileNamedAtStartIsLoadedOnceTheWindowShows) {
  const std::string path =
      testing::WriteFixture(testing::ShortRecording({{0, "FP01", 1000}}), UnicodeFolder() + "\\start ü.kdr");
  bool looked = false;
  scripts[ids::kMainDialog] = [&](Win32Dialog& main) {
    looked = true;
    EXPECT_TRUE(::IsWindowVisible(main.Handle()));
    // The label already carries the name when the script begins, so the file was loaded before the
    // hook was called.
    EXPECT_EQ(main.Text(ids::kFileLabel), "start ü.kdr");
    EXPECT_TRUE(main.IsEnabled(ids::kConvertAndSave));
    testing::PressKey(system, main.Control(ids::kLoadFile), VK_ESCAPE);
  };
  StartRequest start;
  start.files = {path};
  ZentrelApp app(system, start);
  EXPECT_EQ(app.InitInstance(), 0);
  EXPECT_TRUE(looked);
  // No open dialog was asked for: the path came from the start request alone.
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(messages.empty());
}

// `zentrel.exe --exit-after-load FILE`: nobody watches, so no box waits for a
// click; the reason goes to the stream and the status says the file did not load.
TEST_F(Win32MainWindowTest, ExitAfterLoadOfADamagedRecordingEndsWithStatusOneAndNoBox) {
  gen::RecordingPlan plan = testing::ShortRecording({{0, "FP01", 1000}});
  plan.fault = gen::Fault::ShorterThanHeaders;
  const std::string damaged = testing::WriteFixture(plan, UnicodeFolder() + "\\kaputt.kdr");
  const std::string good = testing::WriteFixture(testing::ShortRecording({{0, "FP01", 1000}}), folder.Path("good.kdr"));
  // With the fixture's hook in place, a window without a script would be reported and cancelled.
  // The message box hook stays, so any box would still be recorded and fail the last check.
  system.dialogShownHook = nullptr;  // nothing acts in the window: it closes itself
  for (const auto& [file, status] : std::vector<std::pair<std::string, int>>{{damaged, 1}, {good, 0}}) {
    SCOPED_TRACE(file);
    StartRequest start;
    start.files = {file};
    start.exitAfterLoad = true;
    std::ostringstream errors;
    ZentrelApp app(system, start, errors);
    EXPECT_EQ(app.InitInstance(), status);
    // Both sides are truth values: the damaged file must give status 1 and some text, the good one
    // status 0 and none.
    EXPECT_EQ(errors.str().empty(), status == 0) << errors.str();
  }
  EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace zentrel::app::win32
