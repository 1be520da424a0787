// Channels that are not aligned keep their blocks unchanged and in place: rates
// outside 1..2000 Hz, channels the user left out, channel numbers without a slow
// channel header. A channel number with two headers is aligned once.
#include <gtest/gtest.h>

#include <functional>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"

namespace zentrel::test {
namespace {

using gen::KdrBuilder;
using gen::MakeBlockHeader;

// The channels that get continuous blocks in each case and whose selection flags are checked at
// the end. The cases give headers to some or all of them; in the first, channel 7 has blocks but
// no header.
constexpr std::int16_t kChannels[] = {0, 1, 7};

// One set of slow channel headers and the channels that must come out aligned. headers fills the
// builder before any block is added; prepare may be null and otherwise runs between loading and
// converting.
struct PassCase {
  const char* name;
  std::function<void(KdrBuilder&)> headers;
  std::function<void(Converter&)> prepare;
  std::vector<std::int16_t> aligned;  // channels expected aligned; all others copied
};

// GoogleTest finds this function by argument-dependent lookup, so a failure shows the case's name
// rather than the bytes of the struct.
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class PassThrough : public ::testing::TestWithParam<PassCase> {};

// Channels 0, 1 and 7 each get blocks, with a gap and a block without samples.
TEST_P(PassThrough, UnalignedBlocksAreCopiedInOrder) {
  const PassCase& c = GetParam();
  ScratchFolder folder;
  KdrBuilder builder;
  c.headers(builder);
  for (int round = 0; round < 3; ++round) {
    // The rounds start at 0, 8000 and 16400: the extra 400 in the last round leaves the gap
    // between the second and third blocks.
    const std::uint32_t start = static_cast<std::uint32_t>(round) * 8000 + (round == 2 ? 400 : 0);
    for (std::int16_t channel : kChannels) {
      builder.AddContinuousBlock(channel, start, TestSignal(200, channel + round));
    }
    builder.AddBlock(MakeBlockHeader(1, 300, 2, 1, 3), TestSignal(3, round));
    builder.AddBlock(MakeBlockHeader(5, start + 8000, 7, 1, 0), {});
  }
  const std::string input = folder.Path("pass.kdr");
  WriteFixture(builder, input);
  const std::vector<std::uint8_t> inputBytes = ReadBytes(input);

  RecordingFeedback feedback;
  Converter converter(feedback);
  ASSERT_EQ(converter.LoadFile(input), 0);
  // Has to follow LoadFile, because the case that leaves out channel 1 clears a selection flag of
  // the file already loaded.
  if (c.prepare) c.prepare(converter);
  ASSERT_EQ(converter.ConvertFile(true), 0) << ::testing::PrintToString(feedback.messages);
  // The whole files are compared, so a block moved or changed anywhere fails the case. EXPECT_TRUE
  // on the comparison keeps GoogleTest from printing both byte vectors.
  EXPECT_TRUE(ReadBytes(converter.OutputPath()) == ExpectedOutput(inputBytes, FilterSettings{}, 1000, c.aligned))
      << "output differs";
  for (std::int16_t channel : kChannels) {
    // A flag must be set exactly for the channels expected aligned. With rates 0, 1000 and 2001
    // for channels 0, 1 and 7, flag 1 is set and flags 0 and 7 are clear.
    const bool aligned = std::find(c.aligned.begin(), c.aligned.end(), channel) != c.aligned.end();
    EXPECT_EQ(converter.State().selected[static_cast<std::size_t>(channel)], aligned) << channel;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PassThrough,
    ::testing::Values(
        PassCase{"ChannelWithoutHeader",
                 [](KdrBuilder& b) {
                   b.AddSlowHeader(0, "A", 1000);
                   b.AddSlowHeader(1, "B", 1000);
                 },
                 nullptr, {0, 1}},
        PassCase{"RateZeroAndAboveTwoThousand",
                 [](KdrBuilder& b) {
                   // 0 and 2001 are the nearest whole rates outside the accepted range, one on
                   // each side.
                   b.AddSlowHeader(0, "A", 0);
                   b.AddSlowHeader(1, "B", 1000);
                   b.AddSlowHeader(7, "H", 2001);
                 },
                 nullptr, {1}},
        PassCase{"NegativeRate",
                 [](KdrBuilder& b) {
                   b.AddSlowHeader(0, "A", 1000);
                   b.AddSlowHeader(1, "B", -1000);
                   b.AddSlowHeader(7, "H", 1000);
                 },
                 nullptr, {0, 7}},
        PassCase{"LeftOutByTheUser",
                 [](KdrBuilder& b) {
                   b.AddSlowHeader(0, "A", 1000);
                   b.AddSlowHeader(1, "B", 1000);
                   b.AddSlowHeader(7, "H", 1000);
                 },
                 [](Converter& c) { c.State().selected[1] = false; }, {0, 7}},
        PassCase{"HeaderOrderDecidesChannelOrder",
                 [](KdrBuilder& b) {
                   b.AddSlowHeader(7, "H", 1000);
                   b.AddSlowHeader(0, "A", 1000);
                   b.AddSlowHeader(1, "B", 1000);
                 },
                 nullptr, {0, 1, 7}},
        PassCase{"ChannelWithTwoHeaders",
                 [](KdrBuilder& b) {
                   b.AddSlowHeader(1, "B", 1000);
                   b.AddSlowHeader(0, "A", 1000);
                   b.AddSlowHeader(1, "B again", 1000);
                 },
                 nullptr, {0, 1}}),
    [](const ::testing::TestParamInfo<PassCase>& tested) { return std::string(tested.param.name); });

TEST(PassThrough, ChannelWithTwoHeadersIsWrittenOnceAtItsFirstHeader) {
  ScratchFolder folder;
  KdrBuilder builder;
  builder.AddSlowHeader(1, "B", 1000);
  builder.AddSlowHeader(0, "A", 1000);
  builder.AddSlowHeader(1, "B again", 1000);
  builder.AddContinuousBlock(0, 0, TestSignal(50, 1));
  builder.AddContinuousBlock(1, 0, TestSignal(50, 2));
  const std::string input = folder.Path("twice.kdr");
  WriteFixture(builder, input);

  RecordingFeedback feedback;
  Converter converter(feedback);
  ASSERT_EQ(LoadAndConvert(converter, input, true), 0);
  const ParsedFile out = ParseFile(converter.OutputPath());
  ASSERT_EQ(out.blocks.size(), 2u);
  // Channel 0's block was added first, yet channel 1 comes out first, because its header comes
  // first.
  EXPECT_EQ(out.blocks[0].channel(), 1);
  EXPECT_EQ(out.blocks[1].channel(), 0);
  // Status texts number channels from one, so channel 1 is announced as 2 and channel 0 as 1. The
  // repeated header must not add a third text.
  const std::vector<std::string> aligning{"Aligning channel 2...", "Aligning channel 1..."};
  std::vector<std::string> seen;
  for (const std::string& status : feedback.statuses) {
    if (status.rfind("Aligning", 0) == 0) seen.push_back(status);
  }
  EXPECT_EQ(seen, aligning);
}

}  // namespace
}  // namespace zentrel::test
