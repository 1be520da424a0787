// `zentrel FILE...`: the command line of the window, and files named on it loaded
// (one) or offered as a batch (several) exactly as when chosen in the open dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "app/FileLoader.h"
#include "app/StartArguments.h"
#include "app/WindowTemplates.h"
#include "app/ZentrelDlg.h"
#include "tests/app/FakeWindowSystem.h"
#include "tests/app/Fixtures.h"

namespace zentrel::app {
namespace {

using testing::FakeWindow;
using testing::FakeWindowSystem;
using Action = StartRequest::Action;

// One row of the parser table. args holds only what follows the program name, so an empty list
// stands for a bare start and must give Run with no files.
struct ParseCase {
  const char* name;
  std::vector<std::string> args;
  Action action;
  std::vector<std::string> files;
  // Compared only for rows whose action is Run. Help, version and usage errors end before any
  // load, so the value in those rows carries no expectation.
  bool exitAfterLoad;
};

TEST(StartArguments, ParsesFilesOptionsAndTheirMistakes) {
  const ParseCase cases[] = {
      {"nothing", {}, Action::Run, {}, false},
      {"files", {"a.kdr", "dir/b.kdr"}, Action::Run, {"a.kdr", "dir/b.kdr"}, false},
      {"a lone dash is a file", {"-"}, Action::Run, {"-"}, false},
      {"help", {"a.kdr", "--help"}, Action::Help, {}, false},
      {"short help", {"-h"}, Action::Help, {}, false},
      {"help wins over a bad option", {"--bogus", "--help"}, Action::Help, {}, false},
      {"version", {"--version", "a.kdr"}, Action::Version, {}, false},
      {"help wins over version", {"--version", "-h"}, Action::Help, {}, false},
      {"unknown option", {"a.kdr", "--bogus"}, Action::UsageError, {}, false},
      {"unknown short option", {"-x"}, Action::UsageError, {}, false},
      {"after -- everything is a file", {"--", "--help", "-x.kdr"}, Action::Run, {"--help", "-x.kdr"}, false},
      {"exit after load", {"--exit-after-load", "a.kdr"}, Action::Run, {"a.kdr"}, true},
      {"exit after load without a file", {"--exit-after-load"}, Action::UsageError, {}, true},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const StartRequest request = ParseStartArguments(c.args);
    EXPECT_EQ(request.action, c.action);
    // A usage error must bring some message, but its wording is left open. The continue also skips
    // the file comparison, so the empty list in such a row says nothing about what the parser
    // leaves in files.
    if (c.action == Action::UsageError) {
      EXPECT_FALSE(request.error.empty());
      continue;
    }
    // Help and version are held to an empty list too: {"--version", "a.kdr"} names a file, yet the
    // request must not carry it.
    EXPECT_EQ(request.files, c.files);
    if (c.action == Action::Run) {
      EXPECT_EQ(request.exitAfterLoad, c.exitAfterLoad);
    }
  }
}

TEST(StartArguments, HelpAndVersionNameTheProgramAndItsVersion) {
  EXPECT_EQ(StartVersionText(), std::string("zentrel ") + ZENTREL_TEST_VERSION + "\n");
  const std::string help = StartHelpText();
  // rfind with position 0 can match only at the very start, so this is a starts-with test: it
  // gives 0 when the text opens with the usage line and npos otherwise.
  EXPECT_EQ(help.rfind("Usage: zentrel [OPTIONS] [FILE...]\n", 0), 0u);
  EXPECT_NE(help.find("--exit-after-load"), std::string::npos);
  EXPECT_NE(help.find("-platform offscreen"), std::string::npos);
  // The window on the Win32 API has no Qt options, registers .kdr files and keeps
  // its settings under %APPDATA%.
  const std::string win32 = StartHelpText(HelpVariant::Win32);
  EXPECT_EQ(win32.rfind("Usage: zentrel [OPTIONS] [FILE...]\n", 0), 0u);
  EXPECT_EQ(win32.find("-platform"), std::string::npos);
  EXPECT_EQ(win32.find("XDG_CONFIG_HOME"), std::string::npos);
  for (const char* part : {"--exit-after-load", "--register", "--unregister", "%APPDATA%\\Zentrel\\settings.json"}) {
    EXPECT_NE(win32.find(part), std::string::npos) << part;
  }
  std::istringstream lines(win32);
  for (std::string line; std::getline(lines, line);) {
    // getline strips the newline, so the limit of 80 covers the visible text alone. size() counts
    // bytes, which equals columns only while the help stays plain ASCII.
    EXPECT_LE(line.size(), 80u) << line;
  }
}

// A path written with '/' as the system writes it (with '\\' on Windows, as the open dialog returns it).
std::string SystemPath(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

TEST(StartArguments, PathsBecomeWhatTheOpenDialogReturns) {
  // The second argument is the folder that relative paths start from: "rec.kdr" with "/data/day1"
  // gives "/data/day1/rec.kdr". fileName is filled for a single file and stays empty for several,
  // so the two forms can be told apart.
  const FileOpenResult one = ChosenFromPaths({"rec.kdr"}, "/data/day1");
  EXPECT_TRUE(one.confirmed);
  EXPECT_EQ(one.paths, (std::vector<std::string>{SystemPath("/data/day1/rec.kdr")}));
  EXPECT_EQ(one.fileName, "rec.kdr");

  // Each path takes a different route: "../day2/b.kdr" climbs out of /data/day1 to
  // /data/day2/b.kdr, "/abs/./c.kdr" ignores the folder and loses its dot, and "./a.kdr" lands
  // inside the folder. The result keeps the order given (b, c, a) and is not sorted.
  const FileOpenResult several = ChosenFromPaths({"../day2/b.kdr", "/abs/./c.kdr", "./a.kdr"}, "/data/day1");
  EXPECT_TRUE(several.confirmed);
  EXPECT_EQ(several.paths, (std::vector<std::string>{SystemPath("/data/day2/b.kdr"), SystemPath("/abs/c.kdr"),
                                                     SystemPath("/data/day1/a.kdr")}));
  EXPECT_EQ(several.fileName, "");

  // No paths must look like a cancelled dialog, which is what an unconfirmed result stands for.
  EXPECT_FALSE(ChosenFromPaths({}, "/data").confirmed);
}

// What the window shows and holds after loading, to compare the two ways in.
struct WindowOutcome {
  std::string label;
  std::string status;
  bool convertEnabled = false;
  bool selectEnabled = false;
  std::string inputPath;
  std::vector<std::string> messages;
  // The selection flags of channels 0 to 3. The recordings made here define channels 0 to 2, so
  // the last flag shows how a channel absent from the file is treated.
  std::vector<bool> firstSelected;

  // The defaulted comparison covers every member, so a field added here at once becomes part of
  // what the dialog and the command line must agree on.
  bool operator==(const WindowOutcome&) const = default;
};

// Collects the outcome from three places: texts and enabled states from the fake window, path and
// selection from the dialog's conversion, messages from the fake system. Everything is copied, so
// the result stays valid after the window and dialog are gone. The values are listed in the order
// of the struct's members; swapping two strings would still compile.
WindowOutcome OutcomeOf(const FakeWindow& window, ZentrelDlg& dlg, const FakeWindowSystem& system) {
  // Held by reference and read only within this call. It must have at least four entries, because
  // the range copied below ends at begin() + 4.
  const auto& selected = dlg.Conversion().State().selected;
  return {window.Text(ids::kFileLabel),
          window.Text(ids::kStatusLine),
          window.IsEnabled(ids::kConvertAndSave),
          window.IsEnabled(ids::kSelectChannels),
          dlg.Conversion().InputPath(),
          system.MessageTexts(),
          std::vector<bool>(selected.begin(), selected.begin() + 4)};
}

// GoogleTest finds this function through the namespace of its argument and uses it when an
// EXPECT_EQ on two outcomes fails. It has to stay in the same namespace as WindowOutcome, or the
// failure would show raw bytes instead.
void PrintTo(const WindowOutcome& o, std::ostream* out) {
  *out << "label \"" << o.label << "\", status \"" << o.status << "\", convert " << o.convertEnabled << ", select "
       << o.selectEnabled << ", input \"" << o.inputPath << "\", " << o.messages.size() << " messages";
  for (const std::string& m : o.messages) *out << " [" << m << "]";
}

// Holds the two ways into the program that the tests compare. GoogleTest builds a new fixture for
// each test, so each has its own scratch folder and files of one test do not meet those of
// another.
class StartFilesTest : public ::testing::Test {
 protected:
  // Writes a recording with three channels and returns its path. Only channel 1 follows rate;
  // channels 0 and 2 stay at 1000 Hz. With 5000 the file has one channel above the 2000 Hz limit
  // for the initial selection, with the default it has none.
  std::string Recording(const std::string& name, int rate = 1000) {
    return testing::WriteFixture(
        testing::ShortRecording({{0, "FP01", 1000}, {1, "FAST", rate}, {2, "FP03", 1000}}), folder.Path(name));
  }

  // Runs the program with the start request; inside, the main window is looked at
  // and then closed with Escape unless it closed itself.
  WindowOutcome RunWithStartFiles(const StartRequest& start, std::vector<MessageAnswer> answers, int* exitStatus,
                                  FakeWindowSystem& system) {
    // The answers are queued before the program starts, because the questions come up while
    // InitInstance is still running and nothing can be added from here then.
    for (MessageAnswer answer : answers) system.questionAnswers.push_back(answer);
    WindowOutcome outcome;
    // The script is only stored here and runs during InitInstance below. It captures by reference,
    // so outcome and system must outlive that call.
    system.dialogScripts[ids::kMainDialog].push_back([&](FakeWindow& window) {
      // The cast to a reference throws std::bad_cast if the window belongs to another handler, so
      // the script can't go on with the wrong dialog.
      auto& dlg = dynamic_cast<ZentrelDlg&>(window.Handler());
      outcome = OutcomeOf(window, dlg, system);
      // The outcome has been taken by now, so closing can't change it. A window that already asked
      // to close gets no Escape, which would otherwise mix a second request into the first.
      if (window.closeRequests == 0) {
        window.PressEscape();
      }
    });
    ZentrelApp app(system, start);
    *exitStatus = app.InitInstance();
    // Proves that the files came from the start request alone: a single request for the open
    // dialog would fail here.
    EXPECT_TRUE(system.fileRequests.empty()) << "the open dialog was shown";
    EXPECT_EQ(system.busy, 0);
    return outcome;
  }

  // The same choice made with "Load File..." in the open dialog.
  WindowOutcome ChooseInDialog(const FileOpenResult& chosen, std::vector<MessageAnswer> answers) {
    // A system of its own for each choice keeps messages and unused answers from leaking into the
    // next case. It is declared before the dialog that refers to it, so it is destroyed after it.
    FakeWindowSystem system;
    for (MessageAnswer answer : answers) system.questionAnswers.push_back(answer);
    ZentrelDlg dlg(system);
    FakeWindow& window = system.Show(MainWindowTemplate(), dlg);
    // Must be queued before the click, since the click opens the file dialog and needs its answer
    // at once.
    system.fileAnswers.push_back(chosen);
    EXPECT_TRUE(window.Click(ids::kLoadFile));
    return OutcomeOf(window, dlg, system);
  }

  testing::ScratchFolder folder;
};

// Files to load and the answers to the questions they raise, in order. A single file raises no
// question, so its answers stay empty.
struct EquivalenceCase {
  const char* name;
  std::vector<std::string> files;
  std::vector<MessageAnswer> answers;
};

TEST_F(StartFilesTest, StartFilesEndAsTheSameChoiceInTheOpenDialog) {
  const std::string a = Recording("a.kdr");
  const std::string b = Recording("b.kdr", 5000);
  const std::string missing = folder.Path("missing.kdr");
  // The accepted batch includes a missing file, so the report of a partly failed batch is compared
  // as well. b.kdr has a 5000 Hz channel, which makes the initial selection differ from
  // "everything selected".
  const EquivalenceCase cases[] = {
      {"one file", {b}, {}},
      {"one missing file", {missing}, {}},
      {"a batch accepted", {a, b, missing}, {MessageAnswer::Yes}},
      {"a batch declined", {a, b}, {MessageAnswer::No}},
  };
  for (const EquivalenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FileOpenResult chosen = c.files.size() == 1 ? testing::OneFile(c.files[0]) : testing::Files(c.files);
    // The dialog goes first and the command line second, on the same folder. For the accepted
    // batch the second run therefore finds the output files of the first already there, and must
    // still report the same.
    const WindowOutcome viaDialog = ChooseInDialog(chosen, c.answers);
    FakeWindowSystem system;
    StartRequest start;
    start.files = c.files;
    // Starts at a value the program is not expected to return, so the 0 checked below must have
    // been written by the run.
    int status = -1;
    const WindowOutcome viaStart = RunWithStartFiles(start, c.answers, &status, system);
    EXPECT_EQ(viaStart, viaDialog);
    EXPECT_EQ(status, 0);
    // An answer left in the queue means its question was never asked. Equal outcomes alone would
    // not point to that.
    EXPECT_TRUE(system.questionAnswers.empty()) << "the batch was not offered";
  }
}

TEST_F(StartFilesTest, OneFileIsLoadedWithItsChannelsUpTo2000HzSelected) {
  const std::string path = Recording("rec.kdr", 5000);
  FakeWindowSystem system;
  StartRequest start;
  start.files = {path};
  int status = -1;
  const WindowOutcome outcome = RunWithStartFiles(start, {}, &status, system);
  EXPECT_EQ(outcome.label, "rec.kdr");
  EXPECT_EQ(outcome.status, "Ready");
  EXPECT_TRUE(outcome.convertEnabled);
  EXPECT_TRUE(outcome.selectEnabled);
  EXPECT_EQ(outcome.inputPath, path);
  EXPECT_TRUE(outcome.messages.empty());
  // Channel 1 has 5000 Hz and is left out, channels 0 and 2 have 1000 Hz and are selected. Channel
  // 3 is not in the recording and is selected all the same.
  EXPECT_EQ(outcome.firstSelected, (std::vector<bool>{true, false, true, true}));
  EXPECT_EQ(system.dialogsRun, std::vector<int>{ids::kMainDialog});
}

TEST_F(StartFilesTest, ARelativePathIsTakenFromTheCurrentFolder) {
  const std::string path = Recording("rel.kdr");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // The current folder belongs to the whole process, so it is saved before and restored right
  // after the run, ahead of the expectations. Otherwise later tests in this process would start
  // from the scratch folder.
  ASSERT_EQ(chdir(folder.Folder().c_str()), 0);
  FakeWindowSystem system;
  StartRequest start;
  start.files = {"./rel.kdr"};
  int status = -1;
  const WindowOutcome outcome = RunWithStartFiles(start, {}, &status, system);
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(outcome.label, "rel.kdr");
  EXPECT_EQ(outcome.inputPath, path);
}

TEST_F(StartFilesTest, SeveralFilesAreOfferedAsABatchAndConverted) {
  const std::string a = Recording("a.kdr");
  const std::string b = Recording("b.kdr");
  FakeWindowSystem system;
  StartRequest start;
  start.files = {a, b};
  int status = -1;
  const WindowOutcome outcome = RunWithStartFiles(start, {MessageAnswer::Yes}, &status, system);
  // The order matters: the question comes first and the summary only after the Yes.
  EXPECT_EQ(outcome.messages,
            (std::vector<std::string>{"Batch-process 2 files?", "2 of 2 files were processed successfully."}));
  // Each output lies beside its input, with "-aligned" put before the extension.
  EXPECT_TRUE(testing::FileExists(folder.Path("a-aligned.kdr")));
  EXPECT_TRUE(testing::FileExists(folder.Path("b-aligned.kdr")));
}

TEST_F(StartFilesTest, ExitAfterLoadClosesTheWindowAndReportsWhetherTheFilesLoaded) {
  const std::string good = Recording("good.kdr");
  struct Case {
    const char* name;
    std::vector<std::string> files;
    int status;
    std::string errors;
  };
  // Nobody watches: messages go to standard error instead of a box waiting for
  // a click, and the batch question is answered No.
  const Case cases[] = {
      {"loaded", {good}, 0, ""},
      {"not loaded", {folder.Path("missing.kdr")}, 1, "zentrel: Can't open KDR file!\n"},
      {"several", {good, good}, 0, "zentrel: Batch-process 2 files? No (--exit-after-load answers no question).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindowSystem system;
    StartRequest start;
    start.files = c.files;
    start.exitAfterLoad = true;
    // Stays -1 if the script never ran, which keeps that case apart from a window that ran but did
    // not ask to close.
    int closeRequests = -1;
    // This script only reads the counter and presses nothing, so the window has to close by
    // itself. One request is expected in all cases, also when the file failed to load.
    system.dialogScripts[ids::kMainDialog].push_back(
        [&](FakeWindow& window) { closeRequests = window.closeRequests; });
    std::ostringstream errors;
    ZentrelApp app(system, start, errors);
    // The status is 1 only for the file that can't be opened. Several files give 0 although none
    // is converted, because the batch is declined rather than failed.
    EXPECT_EQ(app.InitInstance(), c.status);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(system.messages.empty());
    EXPECT_EQ(errors.str(), c.errors);
  }
  // Checked after the loop: the declined batch over good.kdr must not have written any output.
  EXPECT_FALSE(testing::FileExists(folder.Path("good-aligned.kdr")));
}

TEST_F(StartFilesTest, WithoutStartFilesTheWindowStartsEmpty) {
  FakeWindowSystem system;
  int status = -1;
  // A default StartRequest must behave like a start without arguments: the window opens, loads
  // nothing, shows no message and ends with 0.
  const WindowOutcome outcome = RunWithStartFiles(StartRequest{}, {}, &status, system);
  EXPECT_EQ(outcome.label, "(no file loaded)");
  EXPECT_FALSE(outcome.convertEnabled);
  EXPECT_TRUE(outcome.messages.empty());
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace zentrel::app
