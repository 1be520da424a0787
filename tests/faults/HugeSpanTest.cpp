// A damaged recording whose timestamps jump far ahead makes a few samples into
// channels of billions: gigabytes of buffers for the step-by-step engine and of
// output for both engines. The conversion works out what it will need before it
// allocates or writes anything and refuses a file that would exceed the memory
// limit (by default the machine's memory) or the output limit and the space left
// on the output's disk, instead of running the system out of memory or disk.
#include <gtest/gtest.h>

#include <filesystem>

#include "KdrAlignRun.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"
#include "tests/support/ReferenceEngine.h"

namespace zentrel::test {
namespace {

using gen::KdrBuilder;

const std::string kOutOfMemory3 = "Error: out of memory (3)";

std::string DiskFull(const std::string& output) {
  return "Error: can't write the output file " + output + " (is the disk full?) - can't continue!";
}

// channels slow channels at 1000 Hz on a 1000 Hz clock (one tick per sample), each
// with a block at 0 and one at lastTimestamp: every channel spans lastTimestamp samples.
KdrBuilder SpanningChannels(int channels, std::uint32_t lastTimestamp) {
  KdrBuilder b;
  b.fileHeader().setFastRate(1000);
  for (int c = 0; c < channels; ++c) b.AddSlowHeader(c, "FP", 1000);
  for (int c = 0; c < channels; ++c) {
    b.AddContinuousBlock(static_cast<std::int16_t>(c), 0, TestSignal(10, c));
    b.AddContinuousBlock(static_cast<std::int16_t>(c), lastTimestamp, TestSignal(10, c + 1));
  }
  return b;
}

constexpr std::uint64_t kKiB = 1u << 10;
constexpr std::uint64_t kMiB = 1u << 20;

enum class Limit { Memory, Output };

struct LimitCase {
  const char* name;
  TestedEngine engine;
  Limit limit;
  std::uint64_t bytes;
  int channels;
  bool converts;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class SizeLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SizeLimits, FileNeedingMoreIsRefusedBeforeItsBlocksAreWritten) {
  const LimitCase& c = GetParam();
  ScratchFolder folder;
  WriteFixture(SpanningChannels(c.channels, 100000), folder.Path("case.kdr"));
  RecordingFeedback feedback;
  Converter converter(feedback);
  // Only the reference engine holds whole channels, within its memory limit.
  converter.SetEngine(c.limit == Limit::Memory ? ReferenceEngineMaker(c.bytes) : MakerFor(c.engine));
  if (c.limit == Limit::Output) converter.SetOutputLimit(c.bytes);
  ASSERT_EQ(converter.LoadFile(folder.Path("case.kdr")), 0);
  const int result = converter.ConvertFile(true);
  for (const auto& samples : converter.State().channelSamples) {
    ASSERT_TRUE(samples.empty()) << "a channel buffer outlived the run";
  }
  if (!c.converts) {
    EXPECT_EQ(result, -1);
    const std::string expected =
        c.limit == Limit::Memory ? kOutOfMemory3 : DiskFull(folder.Path("case-aligned.kdr"));
    EXPECT_EQ(feedback.messages, std::vector<std::string>{expected});
    EXPECT_FALSE(FileExists(folder.Path("case-aligned.kdr"))) << "a refused file left an output";
    return;
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(feedback.messages, std::vector<std::string>{});
  const std::vector<std::uint8_t> input = ReadBytes(folder.Path("case.kdr"));
  std::vector<std::int16_t> channels;
  for (int ch = 0; ch < c.channels; ++ch) channels.push_back(static_cast<std::int16_t>(ch));
  EXPECT_TRUE(ReadBytes(folder.Path("case-aligned.kdr")) == ExpectedOutput(input, FilterSettings{}, 1000, channels));
}

// One channel of 100 010 samples needs about 3.4 MB in the step-by-step engine: 2
// bytes a sample in its buffer and 2 x 2 x 8 bytes a sample in the two oversampled
// work arrays. Re-blocked in blocks of 10 samples it makes about 360 KB of output.
INSTANTIATE_TEST_SUITE_P(
    Cases, SizeLimits,
    ::testing::Values(
        LimitCase{"OneChannelWithinTheMemoryLimit", TestedEngine::Reference, Limit::Memory, 8 * kMiB, 1, true},
        LimitCase{"OneChannelBeyondTheMemoryLimit", TestedEngine::Reference, Limit::Memory, 2 * kMiB, 1, false},
        LimitCase{"EachChannelWithinTheMemoryLimitButNotAllTogether", TestedEngine::Reference, Limit::Memory,
                  4 * kMiB, 8, false},
        LimitCase{"SeveralChannelsWithinTheMemoryLimit", TestedEngine::Reference, Limit::Memory, 16 * kMiB, 4,
                  true},
        LimitCase{"OneChannelWithinTheOutputLimit", TestedEngine::Streaming, Limit::Output, 1 * kMiB, 1, true},
        LimitCase{"OneChannelBeyondTheOutputLimit", TestedEngine::Streaming, Limit::Output, 256 * kKiB, 1, false},
        LimitCase{"EachChannelWithinTheOutputLimitButNotAllTogether", TestedEngine::Streaming, Limit::Output,
                  1 * kMiB, 4, false}),
    [](const ::testing::TestParamInfo<LimitCase>& tested) { return std::string(tested.param.name); });

// 1024 channels spanning the whole 32-bit clock at one tick per sample: over 8 TB
// of output, for a file and for a device, which gets it through a temporary file
// of that size in the temporary folder. Both are refused at once, the device's
// naming the temporary folder and the way out.
TEST(SizeLimits, KdrAlignRefusesAFileNoMachineCouldHold) {
  ScratchFolder folder;
  WriteFixture(SpanningChannels(1024, 0xFFFF0000u), folder.Path("case.kdr"));
  const std::vector<std::uint8_t> before = ReadBytes(folder.Path("case.kdr"));
  const std::string temporaries = folder.Path("tmp");
  std::filesystem::create_directory(temporaries);
  RunOptions options;
  options.environment = {"TMPDIR=" + temporaries};
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> messages;
  } runs[] = {
      {{"case.kdr"}, {DiskFull("case-aligned.kdr")}},
      {{"-o", "/dev/null", "case.kdr"},
       {"the output /dev/null is not a file of its own (a pipe, a device or a descriptor): no record is written for it.",
        "Error: can't write the temporary file in " + temporaries +
            " for the output /dev/null (is the disk full?) - set TMPDIR to a folder with room for the whole output!"}},
  };
  for (const auto& r : runs) {
    const ProgramRun run = RunKdrAlign(folder, r.args, options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, MessagesFor("case.kdr", r.messages));
    EXPECT_LT(run.maxRssKib, 1024 * 1024) << "the refused file still took memory";
    EXPECT_TRUE(ReadBytes(folder.Path("case.kdr")) == before);
  }
  EXPECT_LT(ReadBytes(folder.Path("case-aligned.kdr")).size(), before.size()) << "blocks were written";
  EXPECT_TRUE(std::filesystem::is_empty(temporaries)) << "a temporary file was left behind";
}

}  // namespace
}  // namespace zentrel::test
