// What only the streaming engine has: worker threads that never call the feedback,
// memory that does not grow with the channels, failures inside the backward pass
// (a full disk, an input cut while it is read) that end the run with a message,
// and outputs that are pipes or devices, which get the bytes a file gets through a
// temporary file in the temporary folder.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"
#include "tests/support/ReferenceEngine.h"
#include "tools/kdrgen/Recording.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZENTREL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZENTREL_SANITIZED 1
#endif
#endif

namespace zentrel::test {
namespace {

// A recording of 12 channels, a little over a megabyte.
std::string Recording(const ScratchFolder& folder, double seconds = 20) {
  gen::RecordingPlan plan = gen::SmallRecording();
  plan.slowChannels = gen::NumberedSlowChannels(12, 1000);
  plan.seconds = seconds;
  plan.blockSamples = 1000;
  plan.gapProbability = 0.05;
  const std::string path = folder.Path("rec.kdr");
  std::string error;
  EXPECT_TRUE(gen::WriteRecording(plan, path, error)) << error;
  return path;
}

// Fails the test when any feedback comes from another thread than the one that
// started the conversion.
class SameThreadFeedback : public RecordingFeedback {
 public:
  void Check() {
    if (std::this_thread::get_id() != owner_) ++foreignCalls;
  }
  void ShowMessage(const std::string& text) override { Check(), RecordingFeedback::ShowMessage(text); }
  void SetStatus(const std::string& text) override { Check(), RecordingFeedback::SetStatus(text); }
  void SetProgress(int position) override { Check(), RecordingFeedback::SetProgress(position); }
  void PumpMessages() override { Check(), RecordingFeedback::PumpMessages(); }
  int foreignCalls = 0;

 private:
  std::thread::id owner_ = std::this_thread::get_id();
};

TEST(StreamingEngine, WorkersNeverCallTheFeedback) {
  ScratchFolder folder;
  const std::string input = Recording(folder);
  for (const int jobs : {1, 2, 5}) {
    SameThreadFeedback feedback;
    Converter converter(feedback);
    converter.SetJobs(jobs);
    converter.SetWindowBytes(100000);
    ASSERT_EQ(LoadAndConvert(converter, input, true), 0) << ::testing::PrintToString(feedback.messages);
    EXPECT_EQ(feedback.foreignCalls, 0) << jobs;
    EXPECT_GT(feedback.pumps, 2) << jobs;  // the feedback was called through the run
  }
}

// Cuts the input at the first pumping point, while the backward pass still has
// windows to read.
class CuttingFeedback : public RecordingFeedback {
 public:
  explicit CuttingFeedback(std::string path) : path_(std::move(path)) {}
  void PumpMessages() override {
    RecordingFeedback::PumpMessages();
    if (!cut_) {
      cut_ = true;
      std::filesystem::resize_file(path_, std::filesystem::file_size(path_) / 2);
    }
  }

 private:
  std::string path_;
  bool cut_ = false;
};

TEST(StreamingEngine, InputCutWhileItIsReadEndsTheRunWithAMessage) {
  ScratchFolder folder;
  const std::string input = Recording(folder);
  CuttingFeedback feedback(input);
  Converter converter(feedback);
  converter.SetJobs(2);
  converter.SetWindowBytes(50000);
  EXPECT_EQ(LoadAndConvert(converter, input), -1);
  EXPECT_EQ(feedback.messages, std::vector<std::string>{"Error: can't read the KDR file - can't continue!"});
  EXPECT_EQ(feedback.busyDepth, 0);
}

#if !defined(ZENTREL_SANITIZED) && !defined(_WIN32)
// In the child (a fresh process, which made its own scratch folder and removes it):
// converts with the given engine under a limit and prints the messages; exits 0
// when the run succeeded, 1 when it failed.
// output: where to write instead of the input's aligned name.
[[noreturn]] void ConvertUnder(const std::string& input, TestedEngine engine, int resource, rlim_t limit,
                               std::uint64_t windowBytes = 1 << 20, const std::string& output = "") {
  RecordingFeedback feedback;
  Converter converter(feedback);
  converter.SetEngine(MakerFor(engine));
  converter.SetJobs(1);
  converter.SetWindowBytes(windowBytes);
  if (!output.empty()) converter.SetOutputPath(output);
  if (converter.LoadFile(input) != 0) std::_Exit(2);
  std::signal(SIGXFSZ, SIG_IGN);  // an oversized write fails instead of ending the process
  rlim_t extra = 0;
  if (resource == RLIMIT_AS) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmSize:", 0) == 0) extra = std::stoull(line.substr(7)) * 1024;
    }
  }
  const rlimit bound{extra + limit, RLIM_INFINITY};
  if (setrlimit(resource, &bound) != 0) std::_Exit(3);
  const int result = converter.ConvertFile(true);
  for (const std::string& message : feedback.messages) std::fprintf(stderr, "%s\n", message.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(input).parent_path(), ignored);
  std::_Exit(result == 0 ? 0 : 1);
}
#endif

TEST(StreamingEngine, FullDiskInTheBackwardPassEndsTheRunWithAMessage) {
#if defined(ZENTREL_SANITIZED)
  GTEST_SKIP() << "the sanitizers keep files of their own";
#elif defined(_WIN32)
  GTEST_SKIP() << "Windows has no per-process file size limit (setrlimit) to fill the disk with";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchFolder folder;
  const std::string input = Recording(folder);
  const std::string message = "^Error: can't write the output file .*/rec-aligned\\.kdr \\(is the disk full\\?\\) - can't continue!\n$";
  // Room for the headers and some of the blocks only.
  EXPECT_EXIT(ConvertUnder(input, TestedEngine::Streaming, RLIMIT_FSIZE, 300000), ::testing::ExitedWithCode(1),
              message);
  EXPECT_EXIT(ConvertUnder(input, TestedEngine::Reference, RLIMIT_FSIZE, 300000), ::testing::ExitedWithCode(1),
              message);
#endif
}

// Two channels of 2.1 million samples: the reference engine needs 4.2 MB for each
// channel and 2 x 34 MB of work arrays, the streaming engine two windows of a
// megabyte and a few chunks, whatever the length.
TEST(StreamingEngine, MemoryDoesNotGrowWithTheChannels) {
#if defined(ZENTREL_SANITIZED)
  GTEST_SKIP() << "the sanitizers reserve address space of their own";
#elif defined(_WIN32)
  GTEST_SKIP() << "Windows has no per-process address space limit (setrlimit)";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchFolder folder;
  gen::KdrBuilder builder;
  builder.fileHeader().setFastRate(1000);
  builder.AddSlowHeader(0, "A", 1000);
  builder.AddSlowHeader(1, "B", 1000);
  for (std::uint32_t k = 0; k < 70; ++k) {
    builder.AddContinuousBlock(0, k * 30000u, TestSignal(30000, static_cast<int>(k)));
    builder.AddContinuousBlock(1, k * 30000u + 100, TestSignal(30000, static_cast<int>(k) + 500));
  }
  const std::string input = folder.Path("long.kdr");
  WriteFixture(builder, input);
  const rlim_t budget = rlim_t{32} << 20;
  EXPECT_EXIT(ConvertUnder(input, TestedEngine::Streaming, RLIMIT_AS, budget), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(ConvertUnder(input, TestedEngine::Reference, RLIMIT_AS, budget), ::testing::ExitedWithCode(1),
              "^Error: out of memory \\((1|2|3)\\)\n$");
  // With windows of 64 KiB it needs a few megabytes: too little for a worker's stack,
  // so the calling thread does the work itself.
  EXPECT_EXIT(ConvertUnder(input, TestedEngine::Streaming, RLIMIT_AS, rlim_t{6} << 20, 1 << 16),
              ::testing::ExitedWithCode(0), "");
  // A device too: its output is put together in a temporary file, not in memory.
  EXPECT_EXIT(ConvertUnder(input, TestedEngine::Streaming, RLIMIT_AS, budget, 1 << 20, testing::kNullDevice),
              ::testing::ExitedWithCode(0), "");
#endif
}

#ifndef _WIN32
// Points the temporary folder ($TMPDIR) at folder while it lives.
class TemporaryFolderAt {
 public:
  explicit TemporaryFolderAt(const std::string& folder) {
    if (const char* earlier = std::getenv("TMPDIR")) earlier_ = earlier;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolderAt() {
    if (earlier_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", earlier_.c_str(), 1);
    }
  }
  TemporaryFolderAt(const TemporaryFolderAt&) = delete;
  TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;

 private:
  std::string earlier_;
};

struct Converted {
  int result = 0;
  std::vector<std::string> messages;
  std::vector<std::string> statuses;
  std::vector<int> positions;
};

Converted ConvertTo(const std::string& input, const std::string& output) {
  RecordingFeedback feedback;
  Converter converter(feedback);
  converter.SetJobs(3);
  converter.SetWindowBytes(100000);
  converter.SetOutputPath(output);
  Converted converted;
  converted.result = LoadAndConvert(converter, input);
  converted.messages = feedback.messages;
  converted.statuses = feedback.statuses;
  converted.positions = feedback.positions;
  return converted;
}

// A pipe gets the bytes a file gets, after the same status texts, with a
// percentage that grows to 100 over the copy too; a device gets them as well; and
// the temporary file is gone afterwards.
TEST(StreamingEngine, PipesAndDevicesGetTheBytesAFileGets) {
  ScratchFolder folder;
  const std::string input = Recording(folder);
  const std::string temporaries = folder.Path("tmp");
  std::filesystem::create_directory(temporaries);
  const TemporaryFolderAt temporaryFolder(temporaries);
  const std::string file = folder.Path("file.kdr");
  const Converted toFile = ConvertTo(input, file);
  ASSERT_EQ(toFile.result, 0) << ::testing::PrintToString(toFile.messages);
  const std::vector<std::uint8_t> expected = ReadBytes(file);

  const std::string pipe = folder.Path("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::vector<std::uint8_t> received;
  std::thread reader([&] { received = ReadBytes(pipe); });
  const Converted toPipe = ConvertTo(input, pipe);
  // A run that never opened the pipe would leave the reader waiting for a writer.
  const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) ::close(writer);
  reader.join();
  EXPECT_EQ(toPipe.result, 0) << ::testing::PrintToString(toPipe.messages);
  EXPECT_EQ(toPipe.messages, std::vector<std::string>{"Output file written as " + pipe + "."});
  EXPECT_EQ(toPipe.statuses, toFile.statuses);
  ASSERT_FALSE(toPipe.positions.empty());
  EXPECT_EQ(toPipe.positions.back(), 100);
  EXPECT_TRUE(std::is_sorted(toPipe.positions.begin(), toPipe.positions.end()))
      << ::testing::PrintToString(toPipe.positions);
  EXPECT_TRUE(received == expected) << received.size() << " bytes against " << expected.size();

  const Converted toDevice = ConvertTo(input, testing::kNullDevice);
  EXPECT_EQ(toDevice.result, 0) << ::testing::PrintToString(toDevice.messages);
  EXPECT_EQ(toDevice.statuses, toFile.statuses);
  EXPECT_TRUE(std::filesystem::is_empty(temporaries)) << "a temporary file was left behind";
}

// A temporary folder that is not there: the message names it and the way out.
TEST(StreamingEngine, ATemporaryFolderThatCannotBeUsedIsNamed) {
  ScratchFolder folder;
  const std::string input = Recording(folder, 2);
  const std::string missing = folder.Path("missing");
  const TemporaryFolderAt temporaryFolder(missing);
  const Converted converted = ConvertTo(input, testing::kNullDevice);
  EXPECT_EQ(converted.result, -1);
  EXPECT_EQ(converted.messages, std::vector<std::string>{"Error: can't make a temporary file in " + missing +
                                                         " for the output /dev/null (No such file or directory) - "
                                                         "set TMPDIR to a folder you may write into!"});
}

#if !defined(ZENTREL_SANITIZED)
// A temporary folder without room for the output: the message names the folder.
TEST(StreamingEngine, ATemporaryFolderWithoutRoomIsNamed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchFolder folder;
  const std::string input = Recording(folder);
  const std::string temporaries = folder.Path("tmp");
  std::filesystem::create_directory(temporaries);
  // Set in the child alone, whose own scratch folder (where it runs the test
  // again) lies in the temporary folder the test started with.
  EXPECT_EXIT(
      {
        ::setenv("TMPDIR", temporaries.c_str(), 1);
        ConvertUnder(input, TestedEngine::Streaming, RLIMIT_FSIZE, 300000, 1 << 20, testing::kNullDevice);
      },
      ::testing::ExitedWithCode(1),
      "^Error: can't write the temporary file in /.*/tmp for the output /dev/null \\(is the disk full\\?\\) - "
      "set TMPDIR to a folder with room for the whole output!\n$");
}
#endif
#endif

}  // namespace
}  // namespace zentrel::test
