// What only the streaming engine has: worker threads that never call the feedback,
// memory that does not grow with the channels, and failures inside the backward
// pass (a full disk, an input cut while it is read) that end the run with a message.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"
#include "tools/kdrgen/Recording.h"
#include "tests/support/ReferenceEngine.h"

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
[[noreturn]] void ConvertUnder(const std::string& input, TestedEngine engine, int resource, rlim_t limit,
                               std::uint64_t windowBytes = 1 << 20) {
  RecordingFeedback feedback;
  Converter converter(feedback);
  converter.SetEngine(MakerFor(engine));
  converter.SetJobs(1);
  converter.SetWindowBytes(windowBytes);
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
#endif
}

}  // namespace
}  // namespace zentrel::test
