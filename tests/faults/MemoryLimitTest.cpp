// A damaged recording whose timestamps jump far ahead asks for channel buffers and
// work arrays of gigabytes. The conversion adds up what it will need before it
// allocates anything and refuses a file that needs more than the memory limit
// (by default the machine's memory), instead of filling memory until the system
// ends the program.
#include <gtest/gtest.h>

#include "KdrAlignRun.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"

namespace zentrel::test {
namespace {

using gen::KdrBuilder;

const std::string kOutOfMemory3 = "Error: out of memory (3)";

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

constexpr std::uint64_t kMiB = 1u << 20;

struct LimitCase {
  const char* name;
  int channels;
  std::uint32_t lastTimestamp;
  std::uint64_t limit;
  bool converts;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class MemoryLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(MemoryLimit, FileNeedingMoreIsRefusedBeforeAnythingIsAllocated) {
  const LimitCase& c = GetParam();
  ScratchFolder folder;
  WriteFixture(SpanningChannels(c.channels, c.lastTimestamp), folder.Path("case.kdr"));
  RecordingFeedback feedback;
  Converter converter(feedback);
  converter.SetMemoryLimit(c.limit);
  ASSERT_EQ(converter.LoadFile(folder.Path("case.kdr")), 0);
  const int result = converter.ConvertFile(true);
  for (const auto& samples : converter.State().channelSamples) {
    ASSERT_TRUE(samples.empty()) << "a channel buffer outlived the run";
  }
  if (!c.converts) {
    EXPECT_EQ(result, -1);
    EXPECT_EQ(feedback.messages, std::vector<std::string>{kOutOfMemory3});
    // Nothing past the headers was written: the refusal comes before the gather pass.
    EXPECT_EQ(ParseFile(folder.Path("case-aligned.kdr")).blocks.size(), 0u);
    return;
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(feedback.messages, std::vector<std::string>{});
  const std::vector<std::uint8_t> input = ReadBytes(folder.Path("case.kdr"));
  std::vector<std::int16_t> channels;
  for (int ch = 0; ch < c.channels; ++ch) channels.push_back(static_cast<std::int16_t>(ch));
  EXPECT_TRUE(ReadBytes(folder.Path("case-aligned.kdr")) == ExpectedOutput(input, FilterSettings{}, 1000, channels));
}

// One channel of 100 010 samples needs about 3.4 MB: 2 bytes a sample in its buffer
// and 2 x 2 x 8 bytes a sample in the two oversampled work arrays.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryLimit,
    ::testing::Values(LimitCase{"OneChannelWithinTheLimit", 1, 100000, 8 * kMiB, true},
                      LimitCase{"OneChannelBeyondTheLimit", 1, 100000, 2 * kMiB, false},
                      LimitCase{"EachChannelWithinTheLimitButNotAllTogether", 8, 100000, 4 * kMiB, false},
                      LimitCase{"SeveralChannelsWithinTheLimit", 4, 100000, 16 * kMiB, true}),
    [](const ::testing::TestParamInfo<LimitCase>& tested) { return std::string(tested.param.name); });

// Sixty-four channels spanning the whole 32-bit clock at one tick per sample would
// need over 500 GB. kdr-align, with its default limit, refuses the file at once.
TEST(MemoryLimit, KdrAlignRefusesAFileNoMachineCouldHold) {
  ScratchFolder folder;
  WriteFixture(SpanningChannels(64, 0xFFFF0000u), folder.Path("case.kdr"));
  const std::vector<std::uint8_t> before = ReadBytes(folder.Path("case.kdr"));
  const ProgramRun run = RunKdrAlign(folder, {"case.kdr"});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, MessagesFor("case.kdr", {kOutOfMemory3}));
  EXPECT_LT(run.maxRssKib, 1024 * 1024) << "the refused file still took memory";
  EXPECT_TRUE(ReadBytes(folder.Path("case.kdr")) == before);
}

}  // namespace
}  // namespace zentrel::test
