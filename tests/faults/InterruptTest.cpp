// kdr-align stopped while it writes, as a cluster's scheduler or a user at the
// terminal stops it: SIGINT, SIGTERM and SIGHUP end the run at its next safe point
// with nothing left behind, the interrupted file named and exit status 128 + the
// signal; SIGKILL leaves at most the temporary file, never a file under the
// output's name. The program is frozen with SIGSTOP once its temporary file has
// bytes, so that the signal always lands while it writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "KdrAlignRun.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const ScratchFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.Folder())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whether process pid has a handler for signal (Linux: the SigCgt mask of
// /proc/PID/status).
bool CatchesSignal(int pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (signal - 1)) & 1ULL;
    }
  }
  return false;
}

bool IsTemporaryOf(const std::string& name, const std::string& output) {
  return name.size() > output.size() && name.rfind(output, 0) == 0 && !name.ends_with(".kdr");
}

// Whether process pid writes a temporary of output (NAME-aligned.kdr) in folder: a
// file there that it holds open with bytes in it, under a name of the output's
// temporaries, or without a name while it has NAME.kdr open.
bool WritesTemporary(int pid, const ScratchFolder& folder, const std::string& output) {
  std::error_code error;
  const fs::path where = fs::canonical(folder.Folder(), error);
  const std::string input = output.substr(0, output.size() - std::string("-aligned.kdr").size()) + ".kdr";
  bool inputOpen = false;
  bool unnamedWritten = false;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code linkError;
    const fs::path target = fs::read_symlink(entry.path(), linkError);
    if (linkError || target.parent_path() != where) continue;
    const std::string name = target.filename().string();
    if (name == input) inputOpen = true;
    // A file without a name shows as "#INODE (deleted)".
    const bool unnamed = name.rfind('#', 0) == 0;
    if (!unnamed && !IsTemporaryOf(name, output)) continue;
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0 || info.st_size == 0) continue;
    if (!unnamed) return true;
    unnamedWritten = true;
  }
  return unnamedWritten && inputOpen;
}

// What happened around the signal.
struct Interruption {
  bool sent = false;
  bool finishedFirst = false;  // the run ended before it could be caught writing
  std::vector<std::string> namesWhenCaught;
};

// Runs kdr-align with args and sends signal once the temporary file of output has
// bytes in it.
ProgramRun RunInterrupted(const ScratchFolder& folder, const std::vector<std::string>& args, const std::string& output,
                          int signal, Interruption& interruption) {
  RunOptions options;
  options.whileRunning = [&](int pid) {
    if (interruption.sent || interruption.finishedFirst) return;
    if (!WritesTemporary(pid, folder, output)) return;
    ::kill(pid, SIGSTOP);
    int status = 0;
    if (::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) {
      interruption.finishedFirst = true;
      return;
    }
    interruption.namesWhenCaught = Names(folder);
    ::kill(pid, signal);
    ::kill(pid, SIGCONT);
    interruption.sent = true;
  };
  return RunKdrAlign(folder, args, options);
}

// 64 channels for two minutes, about 16 MB: long enough to be caught writing.
void WriteLongRecording(const std::string& path) {
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(gen::BenchmarkRecording(120), path, error)) << error;
}

// 64 channels for 30 seconds, about 4 MB: the file of a batch that is caught
// writing; shorter than the one above, since batches convert it several times.
void WriteBatchRecording(const std::string& path) {
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(gen::BenchmarkRecording(30), path, error)) << error;
}

struct SignalCase {
  const char* name;
  int signal;
  const char* signalName;
  const char* jobs;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class StopSignal : public ::testing::TestWithParam<SignalCase> {};

// Nothing stays but the input and the earlier output, unchanged; the second file
// of the batch is not started and no summary is given.
TEST_P(StopSignal, LeavesNothingNamesTheFileAndExitsWith128PlusTheSignal) {
  const SignalCase& c = GetParam();
  ScratchFolder folder;
  WriteLongRecording(folder.Path("rec.kdr"));
  fs::copy_file(folder.Path("rec.kdr"), folder.Path("next.kdr"));
  const std::vector<std::uint8_t> earlier(70000, 0x3c);
  testing::WriteAll(folder.Path("rec-aligned.kdr"), earlier);

  Interruption interruption;
  const ProgramRun run =
      RunInterrupted(folder, {"-q", "-j", c.jobs, "rec.kdr", "next.kdr"}, "rec-aligned.kdr", c.signal, interruption);
  ASSERT_FALSE(interruption.finishedFirst) << "the conversion ended before it could be interrupted";
  ASSERT_TRUE(interruption.sent);
  // One temporary, or none where it has no name.
  EXPECT_LE(std::count_if(interruption.namesWhenCaught.begin(), interruption.namesWhenCaught.end(),
                          [](const std::string& n) { return IsTemporaryOf(n, "rec-aligned.kdr"); }),
            1);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 128 + c.signal);
  EXPECT_EQ(run.err, std::string("rec.kdr: interrupted by ") + c.signalName + "; its output was not written.\n");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"next.kdr", "rec-aligned.kdr", "rec.kdr"}));
  EXPECT_TRUE(ReadBytes(folder.Path("rec-aligned.kdr")) == earlier) << "the earlier output changed";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(SignalCase{"TermOneThread", SIGTERM, "SIGTERM", "1"},
                                           SignalCase{"TermWorkers", SIGTERM, "SIGTERM", "3"},
                                           SignalCase{"IntWorkers", SIGINT, "SIGINT", "2"},
                                           SignalCase{"HupOneThread", SIGHUP, "SIGHUP", "1"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// SIGTERM exits with 143 and leaves the folder as it was before the run.
TEST(StopSignal, TermLeavesNothingAtAll) {
  ScratchFolder folder;
  WriteLongRecording(folder.Path("rec.kdr"));
  Interruption interruption;
  const ProgramRun run = RunInterrupted(folder, {"rec.kdr"}, "rec-aligned.kdr", SIGTERM, interruption);
  ASSERT_FALSE(interruption.finishedFirst) << "the conversion ended before it could be interrupted";
  EXPECT_EQ(run.exitCode, 143);
  EXPECT_EQ(Names(folder), std::vector<std::string>{"rec.kdr"});
}

// Killed outright, the run cannot clean up: nothing looks like a finished result,
// and what it was writing does not stay for good. A temporary without a name goes
// with the process; a named one (where the file system has no unnamed ones) is
// removed by the next run in the folder, which knows it as one of this host whose
// process has ended.
TEST(StopSignal, KillLeavesNothingThatStays) {
  ScratchFolder folder;
  WriteLongRecording(folder.Path("rec.kdr"));
  for (int kill = 0; kill < 2; ++kill) {
    Interruption interruption;
    const ProgramRun run = RunInterrupted(folder, {"-q", "rec.kdr"}, "rec-aligned.kdr", SIGKILL, interruption);
    ASSERT_FALSE(interruption.finishedFirst) << "the conversion ended before it could be killed";
    EXPECT_EQ(run.signal, SIGKILL);
    for (const std::string& name : Names(folder)) {
      EXPECT_TRUE(name == "rec.kdr" || IsTemporaryOf(name, "rec-aligned.kdr")) << name;
    }
  }
  const ProgramRun after = RunKdrAlign(folder, {"-q", "rec.kdr"});
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"rec-aligned.json", "rec-aligned.kdr", "rec.kdr"}));
}

// A list of 100,000 files is planned in linear time and a stop request is heard
// while it is planned: SIGTERM, sent a moment after the start, ends the run with
// 143 long before the time limit (a planning that compared every pair of files
// would still be at it after hours, and did not look at the request).
TEST(StopSignal, AHundredThousandFileListStopsOnRequest) {
  ScratchFolder folder;
  std::string list;
  for (int i = 0; i < 100000; ++i) list += "day" + std::to_string(i / 1000) + "/missing-" + std::to_string(i) + ".kdr\n";
  testing::WriteAll(folder.Path("list.txt"), std::vector<std::uint8_t>(list.begin(), list.end()));
  RunOptions options;
  options.limitSeconds = 60;
  bool sent = false;
  // Sent once the program catches SIGTERM (a slow start, under a sanitizer say,
  // must not meet the signal's default action instead).
  options.whileRunning = [&](int pid) {
    if (!sent && CatchesSignal(pid, SIGTERM)) {
      sent = ::kill(pid, SIGTERM) == 0;
    }
  };
  const ProgramRun run = RunKdrAlign(folder, {"-q", "--files-from", "list.txt"}, options);
  ASSERT_TRUE(sent) << "the run ended before the signal: " << run.err.substr(0, 200);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 143);
  EXPECT_EQ(run.err.find("files were processed successfully"), std::string::npos);
}

// --check stops the way a conversion does: its scratch folder (in TMPDIR) is
// removed, the record is named, and the exit status is 128 + the signal. The signal
// is sent as soon as the scratch folder is there.
class StoppedCheck : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StoppedCheck, RemovesItsScratchFolderAndExitsWith128PlusTheSignal) {
  const SignalCase& c = GetParam();
  ScratchFolder folder;
  WriteLongRecording(folder.Path("rec.kdr"));
  ASSERT_EQ(RunKdrAlign(folder, {"-q", "rec.kdr"}).exitCode, 0);
  fs::create_directory(folder.Path("tmp"));

  RunOptions options;
  options.environment = {"TMPDIR=" + folder.Path("tmp")};
  bool sent = false;
  options.whileRunning = [&](int pid) {
    if (sent) return;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder.Path("tmp"), error)) {
      if (entry.path().filename().string().rfind("kdr-align-check-", 0) == 0) sent = ::kill(pid, c.signal) == 0;
    }
  };
  const ProgramRun run = RunKdrAlign(folder, {"-q", "-j", c.jobs, "--check", "rec-aligned.json"}, options);
  ASSERT_TRUE(sent) << "the check ended before its scratch folder was seen: " << run.err;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 128 + c.signal);
  EXPECT_EQ(run.err, std::string("kdr-align: --check rec-aligned.json: interrupted by ") + c.signalName +
                         "; the check was not finished\n");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(fs::is_empty(folder.Path("tmp"))) << "the scratch folder was left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedCheck,
                         ::testing::Values(SignalCase{"Term", SIGTERM, "SIGTERM", "2"},
                                           SignalCase{"Int", SIGINT, "SIGINT", "1"},
                                           SignalCase{"Hup", SIGHUP, "SIGHUP", "2"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A signal the program was started with ignored (SIGHUP under nohup, SIGINT for a
// script's background job) stays ignored: sent over and over while the program
// runs, it neither stops the run nor changes its output.
class IgnoredSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(IgnoredSignal, StaysIgnoredAndTheRunFinishes) {
  const SignalCase& c = GetParam();
  ScratchFolder folder;
  WriteBatchRecording(folder.Path("rec.kdr"));
  RunOptions options;
  options.ignoredSignals = {c.signal};
  int sent = 0;
  options.whileRunning = [&](int pid) {
    // Only once the child is kdr-align: before its exec it has not set the
    // disposition up yet.
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (!error && program.filename() == "kdr-align" && ::kill(pid, c.signal) == 0) ++sent;
  };
  const ProgramRun run = RunKdrAlign(folder, {"-q", "-j", c.jobs, "rec.kdr"}, options);
  EXPECT_GT(sent, 0);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "rec.kdr: Output file written as rec-aligned.kdr.\n");

  fs::create_directory(folder.Path("calm"));
  const ProgramRun calm = RunKdrAlign(folder, {"-q", "--output-dir", "calm", "rec.kdr"});
  ASSERT_EQ(calm.exitCode, 0) << calm.err;
  EXPECT_TRUE(ReadBytes(folder.Path("rec-aligned.kdr")) == ReadBytes(folder.Path("calm/rec-aligned.kdr")));
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignal,
                         ::testing::Values(SignalCase{"HupUnderNohup", SIGHUP, "SIGHUP", "2"},
                                           SignalCase{"IntInTheBackground", SIGINT, "SIGINT", "1"},
                                           SignalCase{"Term", SIGTERM, "SIGTERM", "2"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A batch stopped half way and started again with --skip-existing finishes the
// rest and leaves the finished file alone, as a cluster job that is requeued does.
TEST(StopSignal, RerunWithSkipExistingFinishesOnlyTheRest) {
  ScratchFolder folder;
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(gen::BenchmarkRecording(4), folder.Path("a.kdr"), error)) << error;
  WriteBatchRecording(folder.Path("b.kdr"));
  ASSERT_TRUE(gen::WriteRecording(gen::BenchmarkRecording(5), folder.Path("c.kdr"), error)) << error;
  const std::vector<std::string> batch{"-q", "--skip-existing", "a.kdr", "b.kdr", "c.kdr"};

  Interruption interruption;
  const ProgramRun stopped = RunInterrupted(folder, batch, "b-aligned.kdr", SIGTERM, interruption);
  ASSERT_FALSE(interruption.finishedFirst) << "the conversion ended before it could be interrupted";
  EXPECT_EQ(stopped.exitCode, 143);
  EXPECT_EQ(stopped.err,
            "a.kdr: Output file written as a-aligned.kdr.\n"
            "b.kdr: interrupted by SIGTERM; its output was not written.\n");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"a-aligned.json", "a-aligned.kdr", "a.kdr", "b.kdr", "c.kdr"}));
  struct stat first {};
  ASSERT_EQ(::stat(folder.Path("a-aligned.kdr").c_str(), &first), 0);

  const ProgramRun rerun = RunKdrAlign(folder, batch);
  EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
  EXPECT_EQ(rerun.err,
            "a.kdr: already converted into a-aligned.kdr with these settings (its record a-aligned.json matches); "
            "skipped.\n"
            "b.kdr: Output file written as b-aligned.kdr.\n"
            "c.kdr: Output file written as c-aligned.kdr.\n"
            "3 of 3 files were processed successfully; 1 of them was skipped (already converted).\n");
  struct stat again {};
  ASSERT_EQ(::stat(folder.Path("a-aligned.kdr").c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, first.st_ino) << "the finished output was written again";
  EXPECT_EQ(again.st_mtim.tv_sec, first.st_mtim.tv_sec);
  EXPECT_EQ(again.st_mtim.tv_nsec, first.st_mtim.tv_nsec);

  // Every output is the one a run without interruption gives.
  fs::create_directory(folder.Path("whole"));
  const ProgramRun whole = RunKdrAlign(folder, {"-q", "--output-dir", "whole", "a.kdr", "b.kdr", "c.kdr"});
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
  for (const char* name : {"a-aligned.kdr", "b-aligned.kdr", "c-aligned.kdr"}) {
    EXPECT_TRUE(ReadBytes(folder.Path(name)) == ReadBytes(folder.Path(std::string("whole/") + name))) << name;
  }
}

// The same with several files at once: whatever was finished when the signal came
// stays (with its record) and is skipped by the next run, which converts the rest.
TEST(StopSignal, ParallelFilesStoppedAndRunAgainEndWithEveryOutput) {
  ScratchFolder folder;
  WriteBatchRecording(folder.Path("a.kdr"));
  WriteBatchRecording(folder.Path("b.kdr"));
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(gen::BenchmarkRecording(4), folder.Path("c.kdr"), error)) << error;
  ASSERT_TRUE(gen::WriteRecording(gen::BenchmarkRecording(5), folder.Path("d.kdr"), error)) << error;
  const std::vector<std::string> names{"a", "b", "c", "d"};
  const std::vector<std::string> batch{"-q", "--skip-existing", "--parallel-files", "2", "a.kdr", "b.kdr", "c.kdr",
                                       "d.kdr"};

  Interruption interruption;
  const ProgramRun stopped = RunInterrupted(folder, batch, "b-aligned.kdr", SIGTERM, interruption);
  ASSERT_FALSE(interruption.finishedFirst) << "the conversion ended before it could be interrupted";
  EXPECT_EQ(stopped.exitCode, 143);
  EXPECT_NE(stopped.err.find("b.kdr: interrupted by SIGTERM; its output was not written.\n"), std::string::npos)
      << stopped.err;
  std::vector<std::string> finished;
  for (const std::string& name : Names(folder)) {
    EXPECT_TRUE(name.ends_with(".kdr") || name.ends_with("-aligned.json")) << "left behind: " << name;
    if (name.ends_with("-aligned.kdr")) {
      const std::string stem = name.substr(0, name.size() - 12);
      EXPECT_TRUE(FileExists(folder.Path(stem + "-aligned.json"))) << name << " without its record";
      finished.push_back(stem);
    }
  }
  EXPECT_EQ(std::count(finished.begin(), finished.end(), "b"), 0);

  const ProgramRun rerun = RunKdrAlign(folder, batch);
  EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
  std::string expected;
  for (const std::string& name : names) {
    if (std::count(finished.begin(), finished.end(), name) != 0) {
      expected += name + ".kdr: already converted into " + name + "-aligned.kdr with these settings (its record " +
                  name + "-aligned.json matches); skipped.\n";
    } else {
      expected += name + ".kdr: Output file written as " + name + "-aligned.kdr.\n";
    }
  }
  const std::size_t skipped = finished.size();
  EXPECT_EQ(rerun.err, expected + (skipped == 0 ? std::string("4 of 4 files were processed successfully.\n")
                                                : "4 of 4 files were processed successfully; " +
                                                      std::to_string(skipped) + " of them " +
                                                      (skipped == 1 ? "was" : "were") +
                                                      " skipped (already converted).\n"));

  fs::create_directory(folder.Path("whole"));
  const ProgramRun whole = RunKdrAlign(folder, {"-q", "--output-dir", "whole", "a.kdr", "b.kdr", "c.kdr", "d.kdr"});
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
  for (const std::string& name : names) {
    EXPECT_TRUE(ReadBytes(folder.Path(name + "-aligned.kdr")) == ReadBytes(folder.Path("whole/" + name + "-aligned.kdr")))
        << name;
  }
}

// --average stopped between two channels: no table, the file named, 128 + the signal.
TEST(StopSignal, AnAverageStopsBetweenChannelsAndWritesNoTable) {
  ScratchFolder folder;
  gen::RecordingPlan plan = gen::BenchmarkRecording(300);
  plan.evoked = gen::EvokedPlan{};
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(plan, folder.Path("rec.kdr"), error)) << error;
  RunOptions options;
  int looks = 0;
  bool sent = false;
  options.whileRunning = [&](int pid) {
    // Some milliseconds after the handlers are in place: the first channels are averaged by then.
    if (sent || !CatchesSignal(pid, SIGTERM) || ++looks < 30) return;
    ::kill(pid, SIGTERM);
    sent = true;
  };
  const ProgramRun run = RunKdrAlign(folder, {"--average", "event:1", "rec.kdr"}, options);
  ASSERT_TRUE(sent);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
  EXPECT_EQ(run.err, "rec.kdr: interrupted by SIGTERM; its table was not written.\n");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"rec.kdr"}));
}

}  // namespace
}  // namespace zentrel::test
