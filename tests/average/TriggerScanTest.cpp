// The triggers a recording offers: every type and channel of its blocks other than
// continuous ones, with their counts and times, and the TYPE:CHANNEL text.
#include <gtest/gtest.h>

#include <vector>

#include "convert/TriggerScan.h"
#include "tests/support/ScratchFiles.h"
#include "tools/kdrgen/KdrBuilder.h"

namespace zentrel {
namespace {

using gen::KdrBuilder;
using gen::MakeBlockHeader;

// Writes to rec.kdr every time, so a second call with the same folder reuses that path. A failed
// write is recorded by EXPECT and the path is returned all the same, so the caller's own check
// fails as well.
std::string WriteFile(const KdrBuilder& builder, const testing::ScratchFolder& folder) {
  const std::string path = folder.Path("rec.kdr");
  std::string error;
  EXPECT_TRUE(builder.WriteTo(path, error)) << error;
  return path;
}

// Nine blocks with rising times: two continuous ones and seven triggers. The counts and ticks
// expected below are read off this list, so spike 2 at 1200, 1400 and 6200 has to change in both
// places. The last two header arguments are 1 and 32 where a 32-sample waveform follows, and 0 and
// 0 where the block carries no samples.
KdrBuilder MixedRecording() {
  KdrBuilder b;
  b.AddSpikeHeader();
  b.AddEventHeader();
  b.AddSlowHeader(0, "FP01", 1000);
  const std::vector<std::int16_t> samples(100, 7);
  const std::vector<std::int16_t> spike(32, -500);
  b.AddContinuousBlock(0, 1000, samples);
  // Spike channel 2 comes before channel 1 here, so the listing, which expects 1 first, can't pass
  // by keeping file order.
  b.AddBlock(MakeBlockHeader(kSpikeBlockType, 1200, 2, 1, 32), spike);
  b.AddBlock(MakeBlockHeader(kEventBlockType, 1300, 1, 0, 0), {});
  b.AddBlock(MakeBlockHeader(kSpikeBlockType, 1400, 2, 1, 32), spike);
  b.AddBlock(MakeBlockHeader(kSpikeBlockType, 1500, 1, 1, 32), spike);
  b.AddContinuousBlock(0, 5000, samples);
  b.AddBlock(MakeBlockHeader(kEventBlockType, 6000, 1, 0, 0), {});
  // Neither spike nor event, and added without a channel header: it must still be listed, under
  // the generic name "type 7 channel 3".
  b.AddBlock(MakeBlockHeader(7, 6100, 3, 0, 0), {});
  b.AddBlock(MakeBlockHeader(kSpikeBlockType, 6200, 2, 1, 32), spike);
  return b;
}

TEST(TriggerScan, ListsEachTypeAndChannelWithItsCount) {
  testing::ScratchFolder folder;
  const std::string path = WriteFile(MixedRecording(), folder);
  std::vector<TriggerSource> sources;
  std::string error;
  ASSERT_TRUE(ListTriggers(path, sources, error)) << error;
  // Stops the test here on a wrong size, as the loop below indexes four entries.
  ASSERT_EQ(sources.size(), 4u);
  // Ordered by type, then by channel. The counts add up to 1 + 3 + 2 + 1 = 7, the nine blocks less
  // the two continuous ones.
  const struct {
    std::int16_t type;
    std::int32_t channel;
    std::uint64_t count;
    const char* name;
  } expected[] = {{1, 1, 1, "spike 1"}, {1, 2, 3, "spike 2"}, {4, 1, 2, "event 1"}, {7, 3, 1, "type 7 channel 3"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sources[i].type, expected[i].type) << i;
    EXPECT_EQ(sources[i].channel, expected[i].channel) << i;
    EXPECT_EQ(sources[i].count, expected[i].count) << i;
    EXPECT_EQ(TriggerName(sources[i]), expected[i].name);
  }
}

TEST(TriggerScan, ReadsTheTimesOfOneTriggerInFileOrder) {
  testing::ScratchFolder folder;
  const std::string path = WriteFile(MixedRecording(), folder);
  std::vector<std::uint32_t> ticks;
  std::string error;
  // The third field is the count; it is left at 0 and the three times are found regardless.
  ASSERT_TRUE(ReadTriggerTimes(path, {kSpikeBlockType, 2, 0}, ticks, error)) << error;
  EXPECT_EQ(ticks, (std::vector<std::uint32_t>{1200, 1400, 6200}));
  // The vector still holds the spike times, so this passes only if the call replaces the contents
  // and doesn't append to them.
  ASSERT_TRUE(ReadTriggerTimes(path, {kEventBlockType, 1, 0}, ticks, error)) << error;
  EXPECT_EQ(ticks, (std::vector<std::uint32_t>{1300, 6000}));
  // A trigger without blocks is a success with an empty list, not an error.
  ASSERT_TRUE(ReadTriggerTimes(path, {kEventBlockType, 9, 0}, ticks, error)) << error;
  EXPECT_TRUE(ticks.empty());
}

TEST(TriggerScan, ABlockCutShortAtTheEndIsLeftOut) {
  KdrBuilder b = MixedRecording();
  const std::vector<std::int16_t> spike(32, 1);
  // Channel 9 occurs in no other block, so finding it in the list could only mean that the cut
  // block was counted.
  b.AddBlock(MakeBlockHeader(kSpikeBlockType, 7000, 9, 1, 32), spike);
  std::vector<std::uint8_t> bytes = b.Bytes();
  // The waveform takes 32 * 2 = 64 bytes; dropping 10 leaves 54, so the block's header is whole
  // and its data isn't.
  bytes.resize(bytes.size() - 10);
  testing::ScratchFolder folder;
  const std::string path = folder.Path("cut.kdr");
  testing::WriteAll(path, bytes);
  std::vector<TriggerSource> sources;
  std::string error;
  ASSERT_TRUE(ListTriggers(path, sources, error)) << error;
  for (const TriggerSource& s : sources) EXPECT_NE(s.channel, 9);
}

TEST(TriggerScan, RefusesWhatAConversionRefuses) {
  testing::ScratchFolder folder;
  std::vector<TriggerSource> sources;
  std::string error;
  EXPECT_FALSE(ListTriggers(folder.Path("missing.kdr"), sources, error));
  EXPECT_EQ(error, "Can't open KDR file!");
  KdrBuilder b = MixedRecording();
  // A count of -1 where the good spike blocks have 1. Unlike a block cut short at the end, this
  // makes the whole listing fail.
  b.AddBlock(MakeBlockHeader(kSpikeBlockType, 7000, 1, -1, 32), {});
  EXPECT_FALSE(ListTriggers(WriteFile(b, folder), sources, error));
  EXPECT_FALSE(error.empty());
}

TEST(TriggerText, ReadsTypeAndChannel) {
  // "1:0" shows that a type given by number is written back by its word, and that channel 0 is
  // accepted. Text left over after the number, as in "event:1.5", is refused, and so is 99999,
  // although the channel field has 32 bits.
  const struct {
    const char* text;
    bool fine;
    std::int16_t type;
    std::int32_t channel;
    const char* written;  // as TriggerText writes it back
  } cases[] = {
      {"spike:3", true, 1, 3, "spike:3"}, {"event:1", true, 4, 1, "event:1"}, {"7:2", true, 7, 2, "7:2"},
      {"1:0", true, 1, 0, "spike:0"},     {"spike", false, 0, 0, ""},        {"spike:", false, 0, 0, ""},
      {"5:1", false, 0, 0, ""},           {"unit:1", false, 0, 0, ""},       {"event:1.5", false, 0, 0, ""},
      {"event:99999", false, 0, 0, ""},   {":1", false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto source = ParseTrigger(c.text, error);
    EXPECT_EQ(source.has_value(), c.fine) << c.text;
    // Tests the result rather than c.fine, so text accepted or refused by mistake fails the check
    // above without an empty optional being read.
    if (source) {
      EXPECT_EQ(source->type, c.type) << c.text;
      EXPECT_EQ(source->channel, c.channel) << c.text;
      EXPECT_EQ(TriggerText(*source), c.written);
    } else {
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace zentrel
