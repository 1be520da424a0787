// The composition of an output file: headers byte for byte, passed-through blocks in
// input order, then each aligned channel re-blocked with its timestamps.
#include <gtest/gtest.h>

#include <numeric>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"

namespace zentrel::test {
namespace {

using gen::KdrBuilder;
using gen::MakeBlockHeader;

std::vector<std::int16_t> Concat(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  std::vector<std::int16_t> all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

// Copies the header's bytes into a vector so that they can be compared directly with
// Block::header.
std::vector<std::uint8_t> HeaderBytes(const DataBlockHeader& header) {
  return {header.bytes.begin(), header.bytes.end()};
}

// Lays samples out low byte first, whatever the byte order of the machine. The cast to an unsigned
// type keeps the sign from being shifted in: -2 becomes 0xfe, 0xff.
std::vector<std::uint8_t> PayloadBytes(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> bytes;
  for (std::int16_t s : samples) {
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
  }
  return bytes;
}

TEST(OutputLayout, HeadersPassedBlocksAndAlignedChannelsInPlace) {
  ScratchFolder folder;
  KdrBuilder builder;
  // Patterned bytes rather than zeros, so that a header that is rebuilt or shifted instead of
  // copied fails the comparison of out.headers with in.headers. The cast wraps the pattern: index
  // 36 gives 253, index 37 gives 4.
  for (std::size_t i = 0; i < 136; ++i) builder.fileHeader().bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  builder.fileHeader().bytes[7000] = 0x5a;
  SpikeChannelHeader& spike = builder.AddSpikeHeader();
  for (std::size_t i = 0; i < spike.bytes.size(); ++i) spike.bytes[i] = static_cast<std::uint8_t>(i % 251);
  EventChannelHeader& event = builder.AddEventHeader();
  for (std::size_t i = 0; i < event.bytes.size(); ++i) event.bytes[i] = static_cast<std::uint8_t>(255 - i % 200);
  builder.AddSlowHeader(0, "FP01", 1000).bytes[100] = 0x77;
  builder.AddSlowHeader(2, "FP03", 1000);

  // A separate seed for every block, so that swapped blocks or mixed-up channels change the
  // samples.
  const auto spikeSamples = TestSignal(16, 9);
  const auto ch0a = TestSignal(100, 1), ch0b = TestSignal(100, 2);
  const auto ch2a = TestSignal(60, 3), ch2b = TestSignal(60, 4);

  // Two waveforms of 8 words make the 16 samples of the payload. Bytes 2 and 3 are set because a
  // passed-through block must keep them, while an aligned block has them cleared.
  DataBlockHeader spikeBlock = MakeBlockHeader(1, 500, 3, 2, 8);
  spikeBlock.bytes[2] = 0xab;
  spikeBlock.bytes[3] = 0xcd;
  builder.AddBlock(spikeBlock, spikeSamples);
  // The first block of channel 0 carries marks that the aligned blocks treat differently: bytes 2
  // and 3 are expected as zero, bytes 10 and 11 are expected in both output blocks of the channel,
  // though only this input block sets them.
  DataBlockHeader first0 = MakeBlockHeader(5, 1000, 0, 1, 100);
  first0.bytes[2] = 0x11;
  first0.bytes[3] = 0x22;
  first0.bytes[10] = 0x33;
  first0.bytes[11] = 0x44;
  builder.AddBlock(first0, ch0a);
  // The payload is waveforms times words, so a block with 0 waveforms has none even though its
  // word count is 7.
  const DataBlockHeader eventBlock = MakeBlockHeader(4, 2000, 1, 0, 7);
  builder.AddBlock(eventBlock, {});
  builder.AddContinuousBlock(2, 1000, ch2a);
  // At 40 ticks per sample the 100 samples from tick 1000 end at 5000, so this block follows
  // without a gap and nothing has to be filled in. Channel 2 does the same: 1000 + 60 x 40 = 3400.
  builder.AddContinuousBlock(0, 5000, ch0b);
  // Of the continuous type but without samples: it is not gathered into channel 0 but passed
  // through, so it comes out as the third block, ahead of the aligned channels.
  const DataBlockHeader emptyContinuous = MakeBlockHeader(5, 9000, 0, 0, 50);
  builder.AddBlock(emptyContinuous, {});
  builder.AddContinuousBlock(2, 3400, ch2b);
  // Seven bytes are too few for a 16-byte block header. The conversion still succeeds and leaves
  // them out, which the check for zero trailing bytes confirms.
  const std::vector<std::uint8_t> stray{1, 2, 3, 4, 5, 6, 7};
  builder.AddRawBytes(stray);
  const std::string input = folder.Path("mixed.kdr");
  WriteFixture(builder, input);

  RecordingFeedback feedback;
  Converter converter(feedback);
  ASSERT_EQ(LoadAndConvert(converter, input), 0) << ::testing::PrintToString(feedback.messages);
  EXPECT_EQ(converter.OutputPath(), folder.Path("mixed-aligned.kdr"));

  const ParsedFile in = ParseFile(input);
  const ParsedFile out = ParseFile(converter.OutputPath());
  EXPECT_EQ(out.headers, in.headers);
  EXPECT_EQ(out.trailingBytes, 0u);
  ASSERT_EQ(out.blocks.size(), 3u + 2u + 2u);

  // Passed through unchanged, in input order.
  EXPECT_EQ(out.blocks[0].header, HeaderBytes(spikeBlock));
  EXPECT_EQ(out.blocks[0].payload, PayloadBytes(spikeSamples));
  EXPECT_EQ(out.blocks[1].header, HeaderBytes(eventBlock));
  EXPECT_TRUE(out.blocks[1].payload.empty());
  EXPECT_EQ(out.blocks[2].header, HeaderBytes(emptyContinuous));
  EXPECT_TRUE(out.blocks[2].payload.empty());

  // Channel 0 first (slow header order), then channel 2; blocks of the largest
  // input block size, 100, stepping by 40 x 100 ticks.
  const FilterSettings settings;  // preset 0, the window's defaults
  // Channel 2 gathers 60 + 60 = 120 samples, which become blocks of 100 and 20. Its second
  // timestamp is therefore 1000 + 40 x 100 = 5000 and no longer the 3400 of the input.
  struct Expected {
    std::size_t block;
    std::int16_t channel;
    std::uint32_t timestamp;
    std::int16_t words;
    std::uint8_t byte10, byte11;
  } expected[] = {
      {3, 0, 1000, 100, 0x33, 0x44},
      {4, 0, 5000, 100, 0x33, 0x44},
      {5, 2, 1000, 100, 0, 0},
      {6, 2, 5000, 20, 0, 0},
  };
  for (const Expected& e : expected) {
    const Block& block = out.blocks[e.block];
    SCOPED_TRACE("output block " + std::to_string(e.block));
    EXPECT_EQ(block.type(), 5);
    EXPECT_EQ(block.channel(), e.channel);
    EXPECT_EQ(block.timestamp(), e.timestamp);
    EXPECT_EQ(block.waveforms(), 1);
    EXPECT_EQ(block.words(), e.words);
    EXPECT_EQ(block.header[2], 0);
    EXPECT_EQ(block.header[3], 0);
    EXPECT_EQ(block.header[10], e.byte10);
    EXPECT_EQ(block.header[11], e.byte11);
  }
  // The model runs over both input blocks joined, so filtering each block on its own, with a fresh
  // start at the border, would not match.
  EXPECT_EQ(SamplesOf({out.blocks[3], out.blocks[4]}), ModelAligned(settings, 1000, Concat(ch0a, ch0b)));
  EXPECT_EQ(SamplesOf({out.blocks[5], out.blocks[6]}), ModelAligned(settings, 1000, Concat(ch2a, ch2b)));
}

TEST(OutputLayout, FileWithoutSpikeOrEventChannels) {
  ScratchFolder folder;
  KdrBuilder builder;
  builder.AddSlowHeader(4, "FP05", 500);
  const auto samples = TestSignal(300, 5);
  builder.AddContinuousBlock(4, 80, samples);
  const std::string input = folder.Path("slow-only.kdr");
  WriteFixture(builder, input);

  RecordingFeedback feedback;
  Converter converter(feedback);
  ASSERT_EQ(LoadAndConvert(converter, input), 0);
  const std::vector<std::uint8_t> bytes = ReadBytes(converter.OutputPath());
  // File header, one slow channel header, one block header and 300 samples of two bytes.
  ASSERT_EQ(bytes.size(), 7504u + 296u + 16u + 600u);
  const ParsedFile out = Parse(bytes);
  ASSERT_EQ(out.blocks.size(), 1u);
  EXPECT_EQ(out.blocks[0].timestamp(), 80u);
  EXPECT_EQ(out.blocks[0].Samples(), ModelAligned(FilterSettings{}, 500, samples));
}

// Channel A decides the block size (its largest block); channel B is re-blocked
// with it too.
struct ReblockCase {
  const char* name;
  std::int32_t fastRate;
  std::int32_t slowRate;
  // Timestamp, in ticks of fastRate, of the first block of both channels.
  std::uint32_t start;
  std::vector<std::int16_t> blocksA;
  std::vector<std::int16_t> blocksB;
  // Expected word counts of the output blocks, in order; their sum equals that of the input
  // blocks.
  std::vector<std::int16_t> wordsA;
  std::vector<std::int16_t> wordsB;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReblockCase; without it a failing case would be printed as raw bytes.
void PrintTo(const ReblockCase& c, std::ostream* os) { *os << c.name; }

class Reblocking : public ::testing::TestWithParam<ReblockCase> {};

TEST_P(Reblocking, WordsTimestampsAndSamples) {
  const ReblockCase& c = GetParam();
  ScratchFolder folder;
  KdrBuilder builder;
  builder.fileHeader().setFastRate(c.fastRate);
  builder.AddSlowHeader(0, "A", c.slowRate);
  builder.AddSlowHeader(1, "B", c.slowRate);
  // Integer division, so a case needs a fastRate that is a multiple of its slowRate; 30000 / 1000
  // gives 30 ticks per sample.
  const std::uint32_t ticks = static_cast<std::uint32_t>(c.fastRate / c.slowRate);
  std::vector<std::int16_t> gatheredA, gatheredB;
  std::uint32_t time = c.start;
  int seed = 0;
  for (std::int16_t words : c.blocksA) {
    const auto samples = TestSignal(static_cast<std::size_t>(words), ++seed);
    builder.AddContinuousBlock(0, time, samples);
    gatheredA.insert(gatheredA.end(), samples.begin(), samples.end());
    // Blocks follow each other without a gap, so the plain concatenation is what the converter
    // should gather. The unsigned sum may wrap: in TimestampsWrapAround the third block starts at
    // tick 59999.
    time += static_cast<std::uint32_t>(words) * ticks;
  }
  // Channel B starts at the same tick as A, so the two overlap in time although B's blocks lie
  // behind A's in the file.
  time = c.start;
  for (std::int16_t words : c.blocksB) {
    const auto samples = TestSignal(static_cast<std::size_t>(words), ++seed);
    builder.AddContinuousBlock(1, time, samples);
    gatheredB.insert(gatheredB.end(), samples.begin(), samples.end());
    time += static_cast<std::uint32_t>(words) * ticks;
  }
  const std::string input = folder.Path("reblock.kdr");
  WriteFixture(builder, input);

  RecordingFeedback feedback;
  Converter converter(feedback);
  ASSERT_EQ(LoadAndConvert(converter, input), 0) << ::testing::PrintToString(feedback.messages);
  const ParsedFile out = ParseFile(converter.OutputPath());
  // Only A is searched, so a new case must keep B's blocks no larger than A's largest; otherwise
  // the expected timestamps would rest on the wrong block size.
  const std::int16_t largest = *std::max_element(c.blocksA.begin(), c.blocksA.end());
  const std::uint32_t ticksPerBlock = ticks * static_cast<std::uint32_t>(largest);

  struct Channel {
    std::int16_t number;
    const std::vector<std::int16_t>& words;
    const std::vector<std::int16_t>& gathered;
  } channels[] = {{0, c.wordsA, gatheredA}, {1, c.wordsB, gatheredB}};
  for (const Channel& channel : channels) {
    SCOPED_TRACE("channel " + std::to_string(channel.number));
    const std::vector<Block> blocks = BlocksOf(out.blocks, channel.number);
    // Must stop the test on a mismatch, because the loop below indexes the expected words by
    // output block.
    ASSERT_EQ(blocks.size(), channel.words.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      EXPECT_EQ(blocks[b].words(), channel.words[b]) << "block " << b;
      // Computed modulo 2^32, like the input timestamps. In VariedInputSizes a block spans 30 x
      // 3500 = 105000 ticks, so A's blocks start at 123, 105123 and 210123.
      EXPECT_EQ(blocks[b].timestamp(), c.start + static_cast<std::uint32_t>(b) * ticksPerBlock) << "block " << b;
    }
    EXPECT_EQ(SamplesOf(blocks), ModelAligned(FilterSettings{}, c.slowRate, channel.gathered));
  }
  // The aligned channels come after each other: A's blocks, then B's.
  ASSERT_EQ(out.blocks.size(), c.wordsA.size() + c.wordsB.size());
  // Looks at both sides of the border between the channels, so wordsA and wordsB must not be
  // empty.
  EXPECT_EQ(out.blocks[c.wordsA.size() - 1].channel(), 0);
  EXPECT_EQ(out.blocks[c.wordsA.size()].channel(), 1);
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation. In VariedInputSizes A's 10000 samples split into 3500, 3500 and 3000; 32767 is the
// largest count a signed 16-bit word field can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reblocking,
    ::testing::Values(
        ReblockCase{"TenThousandInFourThousands", 40000, 1000, 1000, {4000, 4000, 2000}, {300}, {4000, 4000, 2000}, {300}},
        ReblockCase{"ExactMultipleHasNoEmptyBlock", 40000, 1000, 7, {4000, 4000}, {4000, 4000}, {4000, 4000}, {4000, 4000}},
        ReblockCase{"VariedInputSizes", 30000, 1000, 123, {1000, 3000, 2500, 3500}, {3500, 3500, 1}, {3500, 3500, 3000}, {3500, 3500, 1}},
        ReblockCase{"TimestampsWrapAround", 40000, 1000, 0xFFFFFFFFu - 100000u, {2000, 2000, 2000}, {1500}, {2000, 2000, 2000}, {1500}},
        ReblockCase{"LargestPossibleBlockOneTickPerSample", 1000, 1000, 0, {32767, 5}, {10}, {32767, 5}, {10}}),
    [](const ::testing::TestParamInfo<ReblockCase>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace zentrel::test
