// Where kdr-align's output goes when its name is not an ordinary file's: an input
// that is a pipe or a device gives no output name; an output that is a pipe, a
// device or standard output gets no record, and a reader that goes away is a
// failed write with a message; and a stop request that comes once the output and
// its record are in place leaves the run a success.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "KdrAlignRun.h"
#include "KdrTestSupport.h"
#include "cli/AlignFiles.h"
#include "platform/Platform.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

namespace fs = std::filesystem;

void WriteSample(const ScratchFolder& folder, const std::string& name) {
  gen::RecordingPlan plan = gen::SampleRecording();
  plan.seconds = 2;
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(plan, folder.Path(name), error)) << error;
}

// The output of a plain conversion of rec.kdr.
std::vector<std::uint8_t> PlainOutput(const ScratchFolder& folder) {
  fs::create_directory(folder.Path("plain"));
  const ProgramRun run = RunKdrAlign(folder, {"-q", "--output-dir", "plain", "rec.kdr"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return ReadBytes(folder.Path("plain/rec-aligned.kdr"));
}

struct UnnamedInput {
  const char* name;
  std::string input;                       // the FILE argument
  std::string standardInput;               // a file of the folder, or none
  std::function<void(const ScratchFolder&)> make;
};

void PrintTo(const UnnamedInput& c, std::ostream* os) { *os << c.name; }

class InputWithoutAName : public ::testing::TestWithParam<UnnamedInput> {};

// Refused with the way out, and nothing is written; with -o it converts.
TEST_P(InputWithoutAName, NeedsTheOutputNamed) {
  const UnnamedInput& c = GetParam();
  ScratchFolder folder;
  WriteSample(folder, "rec.kdr");
  if (c.make) c.make(folder);
  const ProgramRun refused = RunKdrAlign(folder, {"-q", c.input}, ReadingFrom(c.standardInput));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err,
            c.input + ": Error: " + c.input + " is a pipe or a device, which gives no output name - name the output with -o!\n");
  for (const auto& entry : fs::directory_iterator(folder.Folder())) {
    EXPECT_EQ(entry.path().filename().string().find("-aligned"), std::string::npos) << entry.path();
  }
  if (c.input[0] == '/') {
    EXPECT_FALSE(fs::exists(fs::symlink_status(c.input + "-aligned.kdr")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(c.input.substr(0, c.input.size() - 4) + "-aligned.kdr")));
  }

  if (c.standardInput.empty()) return;  // a pipe with no writer is not read
  const ProgramRun named = RunKdrAlign(folder, {"-q", "-o", "named.kdr", c.input}, ReadingFrom(c.standardInput));
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_TRUE(ReadBytes(folder.Path("named.kdr")) == PlainOutput(folder));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputWithoutAName,
    ::testing::Values(UnnamedInput{"StandardInput", "/dev/stdin", "rec.kdr", nullptr},
                      UnnamedInput{"DescriptorName", "/dev/fd/0", "rec.kdr", nullptr},
                      UnnamedInput{"Device", "/dev/null", "", nullptr},
                      UnnamedInput{"NamedPipe", "pipe", "",
                                   [](const ScratchFolder& f) { ASSERT_EQ(::mkfifo(f.Path("pipe").c_str(), 0600), 0); }}),
    [](const ::testing::TestParamInfo<UnnamedInput>& tested) { return std::string(tested.param.name); });

// Standard output, a file or a pipe, takes the output (the pipe through a
// temporary file), and no record is made for it anywhere.
TEST(OutputWithoutAName, StandardOutputGetsTheOutputAndNoRecord) {
  ScratchFolder folder;
  WriteSample(folder, "rec.kdr");
  const std::vector<std::uint8_t> plain = PlainOutput(folder);
  for (const RunOptions::Output standardOutput : {RunOptions::Output::File, RunOptions::Output::Pipe}) {
    for (const char* output : {"/dev/stdout", "/dev/fd/1"}) {
      SCOPED_TRACE(std::string(output) + (standardOutput == RunOptions::Output::Pipe ? " as a pipe" : " as a file"));
      RunOptions options;
      options.standardOutput = standardOutput;
      const ProgramRun run = RunKdrAlign(folder, {"-o", output, "rec.kdr"}, options);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.err, std::string("rec.kdr: the output ") + output +
                             " is not a file of its own (a pipe, a device or a descriptor): no record is written for "
                             "it.\nrec.kdr: Output file written as " +
                             output + ".\n");
      EXPECT_TRUE(std::vector<std::uint8_t>(run.out.begin(), run.out.end()) == plain);
      EXPECT_FALSE(fs::exists(std::string(output) + ".json"));
      EXPECT_TRUE(fs::is_symlink(output)) << "the name was replaced";
    }
  }
}

// With the phase method too a pipe gets what a file gets.
TEST(OutputWithoutAName, APipeGetsThePhaseMethodsOutputAsAFileDoes) {
  ScratchFolder folder;
  WriteSample(folder, "rec.kdr");
  const ProgramRun file = RunKdrAlign(folder, {"-q", "--no-record", "--method", "phase", "-o", "file.kdr", "rec.kdr"});
  ASSERT_EQ(file.exitCode, 0) << file.err;
  RunOptions options;
  options.standardOutput = RunOptions::Output::Pipe;
  const ProgramRun pipe = RunKdrAlign(folder, {"-q", "--method", "phase", "-o", "/dev/stdout", "rec.kdr"}, options);
  ASSERT_EQ(pipe.exitCode, 0) << pipe.err;
  const std::vector<std::uint8_t> written = ReadBytes(folder.Path("file.kdr"));
  EXPECT_TRUE(std::vector<std::uint8_t>(pipe.out.begin(), pipe.out.end()) == written);
  EXPECT_FALSE(written == PlainOutput(folder));  // not the default method's
}

// A device's output comes from the same sweep as a file's: --verbose counts its
// samples as it counts a file's.
TEST(OutputWithoutAName, ADeviceGetsTheSweepsCountsAsAFileDoes) {
  ScratchFolder folder;
  WriteSample(folder, "rec.kdr");
  const ProgramRun file = RunKdrAlign(folder, {"-q", "--verbose", "--no-record", "-o", "file.kdr", "rec.kdr"});
  ASSERT_EQ(file.exitCode, 0) << file.err;
  const ProgramRun device = RunKdrAlign(folder, {"-q", "--verbose", "--no-record", "-o", "/dev/null", "rec.kdr"});
  ASSERT_EQ(device.exitCode, 0) << device.err;
  const std::string line = "rec.kdr: sweep: ";
  const std::size_t at = file.err.find(line);
  ASSERT_NE(at, std::string::npos) << file.err;
  EXPECT_NE(device.err.find(file.err.substr(at, file.err.find('\n', at) - at)), std::string::npos) << device.err;
}

// A pipe whose reader is gone: the write fails with the system's reason and the
// run ends with status 1 (not killed by SIGPIPE).
TEST(OutputWithoutAName, AClosedPipeIsAFailedWrite) {
  ScratchFolder folder;
  WriteSample(folder, "rec.kdr");
  RunOptions options;
  options.standardOutput = RunOptions::Output::ClosedPipe;
  const ProgramRun run = RunKdrAlign(folder, {"-q", "-o", "/dev/stdout", "rec.kdr"}, options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "rec.kdr: the output /dev/stdout is not a file of its own (a pipe, a device or a descriptor): no record "
            "is written for it.\n"
            "rec.kdr: Error: can't write the output file /dev/stdout (the pipe was closed at its other end) - can't "
            "continue!\n");
}

// Raises the stop flag as the output is reported written, as a signal arriving
// just after the output and record are in place would.
class StopOnceWritten : public cli::TerminalFeedback {
 public:
  StopOnceWritten(std::FILE* stream, std::atomic<bool>& stop) : TerminalFeedback(stream, false), stop_(stop) {}
  void ShowMessage(const std::string& text) override {
    TerminalFeedback::ShowMessage(text);
    if (text.rfind("Output file written", 0) == 0) stop_ = true;
  }

 private:
  std::atomic<bool>& stop_;
};

// A signal after the commit does not undo the run: one file is a success; in a
// batch, the files after it are what the stop cut short.
TEST(StopRequest, AfterTheOutputIsInPlaceTheFileIsConverted) {
  ScratchFolder folder;
  WriteSample(folder, "rec.kdr");
  WriteSample(folder, "next.kdr");
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "two files" : "one file");
    fs::remove(folder.Path("rec-aligned.kdr"));
    cli::AlignRequest request;
    request.files = {folder.Path("rec.kdr")};
    if (batch) request.files.push_back(folder.Path("next.kdr"));
    std::atomic<bool> stop{false};
    platform::TextCapture capture;
    ASSERT_NE(capture.Stream(), nullptr);
    StopOnceWritten feedback(capture.Stream(), stop);
    const int status = cli::AlignFiles(request, feedback, cli::StopRequest{&stop, [] { return 15; }});
    const std::string messages = capture.Finish();
    EXPECT_TRUE(FileExists(folder.Path("rec-aligned.kdr"))) << messages;
    EXPECT_TRUE(FileExists(folder.Path("rec-aligned.json")));
    EXPECT_EQ(status, batch ? cli::kExitSignalBase + 15 : cli::kExitSuccess) << messages;
    EXPECT_FALSE(FileExists(folder.Path("next-aligned.kdr")));
  }
}

}  // namespace
}  // namespace zentrel::test
