// kdr-align with inputs and outputs that cannot be used: a full disk, read-only and
// impossible output paths, missing, empty, unreadable and non-regular inputs, and
// outputs that name the input. Each run ends with one clear message and exit
// status 1, and the input keeps its bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "FaultOutcomes.h"
#include "KdrAlignRun.h"

namespace zentrel::test {
namespace {

namespace fs = std::filesystem;

// Runs kdr-align on paths it can't read or write and compares its exit status, its exact standard
// error and the files left behind. A table of cases drives one shared test body: each case
// prepares a fresh scratch folder, names the arguments and states what must come out. Cases that
// depend on file permissions run the program as an ordinary user, because root passes permission
// checks. Folders locked for a run are unlocked before the results are read. Two separate tests
// check that the ordinary user really is stopped, and how --output-dir treats read-only folders.
struct PathCase {
  const char* name;
  std::function<void(const ScratchFolder&)> prepare;  // after rec.kdr is written
  std::vector<std::string> args;  // "{folder}" stands for the scratch folder's path
  bool unprivileged;              // needs the permissions an ordinary user meets
  std::string err;                // standard error, exactly
  std::string input;              // a file whose bytes must not change, if any
  std::vector<std::string> absent;  // files the run must not leave behind
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PathCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

// Leaves mode 0555: entries can be listed and opened, but none can be added or removed. An
// existing folder is accepted, since create_directory then only returns false, so a case may fill
// the folder first and lock it here.
void MakeReadOnlyFolder(const ScratchFolder& folder, const std::string& name) {
  fs::create_directory(folder.Path(name));
  fs::permissions(folder.Path(name), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

// Opening the stream creates the file, or truncates one that is there, and the temporary closes it
// at the end of the statement.
void WriteEmpty(const std::string& path) { std::ofstream(path, std::ios::binary).flush(); }

// The messages of the window, followed on the command line by the system's reason.
std::string CantOpenOutput(const std::string& reason) { return "Can't open output file! (" + reason + ")"; }
// The reason is compared word for word, so "Is a directory" must arrive as "Can't open KDR file!
// (Is a directory)".
std::string CantOpenInput(const std::string& reason) { return "Can't open KDR file! (" + reason + ")"; }
// Stands in the brackets where a system reason would otherwise be, for inputs that exist but are
// no regular file.
const std::string kNotRegular = "not a regular file (a pipe, a device or a socket)";

// The table's tests run in the suite Cases/PathFaults, so the plain tests named PathFaults further
// down form a suite of their own and don't use this fixture.
class PathFaults : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathFaults, OneMessageExitOneInputUnchanged) {
  const PathCase& c = GetParam();
  // Asked only for cases that need it, so the other cases still run where the user can't be
  // changed.
  if (c.unprivileged && !CanRunUnprivileged()) {
    GTEST_SKIP() << "running as root without a way to run kdr-align as an ordinary user; "
                    "root is not stopped by file permissions";
  }
  ScratchFolder folder;
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(SmallFaultRecording(1), folder.Path("rec.kdr"), error)) << error;
  // The unprivileged child must reach the folder and read the recording.
  fs::permissions(folder.Path(""), fs::perms::all);
  // Comes after the permissions above, so that a case can take rights away again. A nullptr in the
  // table makes an empty function, which tests false here.
  if (c.prepare) c.prepare(folder);
  std::vector<std::uint8_t> before;
  // Read after prepare, because some inputs, such as ro/rec.kdr and empty.kdr, are only made
  // there. Cases whose input is missing, a folder, a pipe or a device leave the name empty: they
  // have no file content to compare, and reading a pipe back could block the test itself.
  if (!c.input.empty()) before = ReadBytes(folder.Path(c.input));

  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    if (const std::size_t at = arg.find("{folder}"); at != std::string::npos) {
      // The 8 is the length of "{folder}". The last character of the folder's path, its slash, is
      // dropped because the argument brings its own: with a folder path of /tmp/a/,
      // "{folder}/rec.kdr" becomes /tmp/a/rec.kdr. Only the first placeholder in an argument is
      // replaced.
      arg.replace(at, 8, folder.Path("").substr(0, folder.Path("").size() - 1));
    }
  }
  RunOptions options;
  options.unprivileged = c.unprivileged;
  const ProgramRun run = RunKdrAlign(folder, args, options);
  // Must come before the checks: a recording left with no permissions could not be read back for
  // the comparison by a test that isn't root.
  UnlockAll(folder);

  // A run that hangs, for instance on a pipe without a writer, is ended by the alarm set in
  // RunProgram and shows up here as a signal.
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, c.err);
  // Messages belong on standard error alone, even when the run fails.
  EXPECT_EQ(run.out, "");
  if (!c.input.empty()) {
    EXPECT_TRUE(ReadBytes(folder.Path(c.input)) == before) << c.input << " changed";
  }
  for (const std::string& name : c.absent) {
    EXPECT_FALSE(FileExists(folder.Path(name))) << name << " was left behind";
  }
}

// Most expected texts are built by the helpers: MessagesFor("rec.kdr", {CantOpenOutput("Permission
// denied")}) gives "rec.kdr: Can't open output file! (Permission denied)" and a newline. /dev/full
// opens normally and fails only when written to, so that case expects a notice about the record
// before the error. In the folder link case "here" points to ".", so here/here/rec.kdr leads back
// to rec.kdr. The function at the end turns each name into part of the test's name, so names must
// be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathFaults,
    ::testing::Values(
        PathCase{"OutputOnAFullDisk", nullptr, {"-o", "/dev/full", "rec.kdr"}, false,
                 "rec.kdr: the output /dev/full is not a file of its own (a pipe, a device or a descriptor): no "
                 "record is written for it.\n"
                 "rec.kdr: Error: can't write the output file /dev/full (is the disk full?) - can't continue!\n",
                 "rec.kdr", {}},
        PathCase{"OutputInAReadOnlyFolder", [](const ScratchFolder& f) { MakeReadOnlyFolder(f, "ro"); },
                 {"-o", "ro/out.kdr", "rec.kdr"}, true, MessagesFor("rec.kdr", {CantOpenOutput("Permission denied")}), "rec.kdr",
                 {"ro/out.kdr"}},
        PathCase{"DefaultOutputBesideAnInputInAReadOnlyFolder",
                 [](const ScratchFolder& f) {
                   // The folder is made and filled while it is still writable; MakeReadOnlyFolder
                   // then finds it there and changes only its permissions.
                   fs::create_directory(f.Path("ro"));
                   fs::copy_file(f.Path("rec.kdr"), f.Path("ro/rec.kdr"));
                   MakeReadOnlyFolder(f, "ro");
                 },
                 {"ro/rec.kdr"}, true, MessagesFor("ro/rec.kdr", {CantOpenOutput("Permission denied")}), "ro/rec.kdr",
                 {"ro/rec-aligned.kdr"}},
        PathCase{"OutputBelowARegularFile", nullptr, {"-o", "rec.kdr/out.kdr", "rec.kdr"}, false,
                 MessagesFor("rec.kdr", {CantOpenOutput("Not a directory")}), "rec.kdr", {}},
        PathCase{"OutputIsAFolder", [](const ScratchFolder& f) { fs::create_directory(f.Path("out.kdr")); },
                 {"-o", "out.kdr", "rec.kdr"}, false, MessagesFor("rec.kdr", {CantOpenOutput("Is a directory")}), "rec.kdr",
                 {}},
        PathCase{"OutputIsTheInputByHardLink",
                 [](const ScratchFolder& f) { fs::create_hard_link(f.Path("rec.kdr"), f.Path("hard.kdr")); },
                 {"-o", "hard.kdr", "rec.kdr"}, false,
                 "rec.kdr: Error: the output file is the input file rec.kdr - choose another output name!\n",
                 "rec.kdr", {}},
        PathCase{"OutputIsTheInputByAbsolutePath", nullptr, {"-o", "{folder}/rec.kdr", "rec.kdr"}, false,
                 "rec.kdr: Error: the output file is the input file rec.kdr - choose another output name!\n",
                 "rec.kdr", {}},
        PathCase{"OutputIsTheInputThroughAFolderLink",
                 [](const ScratchFolder& f) { fs::create_directory_symlink(".", f.Path("here")); },
                 {"-o", "here/here/rec.kdr", "rec.kdr"}, false,
                 "rec.kdr: Error: the output file is the input file rec.kdr - choose another output name!\n",
                 "rec.kdr", {}},
        PathCase{"InputMissing", nullptr, {"missing.kdr"}, false, MessagesFor("missing.kdr", {CantOpenInput("No such file or directory")}), "",
                 {"missing-aligned.kdr"}},
        PathCase{"InputIsAFolder", [](const ScratchFolder& f) { fs::create_directory(f.Path("dir.kdr")); },
                 {"dir.kdr"}, false, MessagesFor("dir.kdr", {CantOpenInput("Is a directory")}), "", {"dir-aligned.kdr"}},
        PathCase{"InputIsEmpty", [](const ScratchFolder& f) { WriteEmpty(f.Path("empty.kdr")); }, {"empty.kdr"},
                 false,
                 MessagesFor("empty.kdr",
                             {"The file is shorter than its headers - it is not a KDR file or it is damaged."}),
                 "empty.kdr", {"empty-aligned.kdr"}},
        PathCase{"InputUnreadable", [](const ScratchFolder& f) { fs::permissions(f.Path("rec.kdr"), fs::perms::none); },
                 {"rec.kdr"}, true, MessagesFor("rec.kdr", {CantOpenInput("Permission denied")}), "rec.kdr", {"rec-aligned.kdr"}},
        PathCase{"InputBelowARegularFile", nullptr, {"rec.kdr/x.kdr"}, false,
                 MessagesFor("rec.kdr/x.kdr", {CantOpenInput("Not a directory")}), "rec.kdr", {}},
        // A pipe with no writer would block a plain open for ever. Without -o a pipe
        // gives no output name; with one it is not read either.
        PathCase{"InputIsAPipe", [](const ScratchFolder& f) { ASSERT_EQ(::mkfifo(f.Path("pipe.kdr").c_str(), 0666), 0); },
                 {"pipe.kdr"}, false,
                 MessagesFor("pipe.kdr", {"Error: pipe.kdr is a pipe or a device, which gives no output name - name "
                                          "the output with -o!"}),
                 "", {"pipe-aligned.kdr"}},
        PathCase{"InputIsAPipeWithAnOutputName",
                 [](const ScratchFolder& f) { ASSERT_EQ(::mkfifo(f.Path("pipe.kdr").c_str(), 0666), 0); },
                 {"-o", "out.kdr", "pipe.kdr"}, false, MessagesFor("pipe.kdr", {CantOpenInput(kNotRegular)}), "",
                 {"out.kdr"}},
        // Endless bytes: read as a file, no header read would ever fall short.
        PathCase{"InputIsADevice", nullptr, {"-o", "out.kdr", "/dev/zero"}, false,
                 MessagesFor("/dev/zero", {CantOpenInput(kNotRegular)}), "", {"out.kdr"}}),
    [](const ::testing::TestParamInfo<PathCase>& tested) { return std::string(tested.param.name); });

// The checks above are only worth something if the ordinary user really is stopped.
TEST(PathFaults, UnprivilegedRunsMeetFilePermissions) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "no way to run as an ordinary user";
  ScratchFolder folder;
  // With the scratch folder open to everybody, only the permissions of ro can stop the write.
  fs::permissions(folder.Path(""), fs::perms::all);
  MakeReadOnlyFolder(folder, "ro");
  RunOptions options;
  options.unprivileged = true;
  const ProgramRun run = RunProgram("/usr/bin/touch", {"ro/x"}, folder.Path(""), options);
  UnlockAll(folder);
  EXPECT_NE(run.exitCode, 0) << "an unprivileged run could write into a read-only folder";
  EXPECT_FALSE(FileExists(folder.Path("ro/x")));
}

// --output-dir into a folder the user may not write is refused before any file is
// touched, while a read-only folder of recordings is no obstacle.
TEST(PathFaults, OutputDirMustBeWritableInputFolderNeedNotBe) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "no way to run as an ordinary user";
  ScratchFolder folder;
  fs::permissions(folder.Path(""), fs::perms::all);
  std::string error;
  fs::create_directory(folder.Path("raw"));
  ASSERT_TRUE(gen::WriteRecording(gen::SmallRecording(), folder.Path("raw/rec.kdr"), error)) << error;
  // The recording itself is read-only too, so the conversion has to manage with read access to
  // both the input and its folder.
  fs::permissions(folder.Path("raw/rec.kdr"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  MakeReadOnlyFolder(folder, "raw");
  MakeReadOnlyFolder(folder, "ro");
  fs::create_directory(folder.Path("out"));
  // When the test runs as root, the child has another user id than the owner of this folder, so
  // the owner's rights alone would not let it write.
  fs::permissions(folder.Path("out"), fs::perms::all);
  RunOptions options;
  options.unprivileged = true;
  const ProgramRun refused = RunKdrAlign(folder, {"--output-dir", "ro", "raw/rec.kdr"}, options);
  // Both runs come before UnlockAll. If the test is already an ordinary user, it owns these
  // folders, and unlocking them would let the refused run write into ro.
  const ProgramRun converted = RunKdrAlign(folder, {"--output-dir", "out", "raw/rec.kdr"}, options);
  UnlockAll(folder);
  // Status 2 marks a refused command line, unlike the 1 of a file that fails. The message
  // accordingly starts with the program's name instead of a recording's.
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err,
            "kdr-align: --output-dir ro: is not writable (Permission denied); choose a folder you may write into\n"
            "Run with --help for more information.\n");
  EXPECT_EQ(converted.exitCode, 0) << converted.err;
  EXPECT_EQ(converted.err, "raw/rec.kdr: Output file written as out/rec-aligned.kdr.\n");
  // The record follows the output into the chosen folder.
  EXPECT_TRUE(FileExists(folder.Path("out/rec-aligned.json")));
  // Nothing may appear beside the input, where the output would go by default.
  EXPECT_FALSE(FileExists(folder.Path("raw/rec-aligned.kdr")));
}

}  // namespace
}  // namespace zentrel::test
