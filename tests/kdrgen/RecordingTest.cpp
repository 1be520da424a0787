// The synthetic recording writer: determinism, time order, the layout of each
// channel's blocks, every optional feature, the presets and the signal itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "tests/support/ScratchFiles.h"
#include "tests/kdrgen/FileWalk.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::gen {
namespace {

using zentrel::testing::ReadAll;
using zentrel::testing::ScratchFolder;
using zentrel::testing::WalkedBlock;
using zentrel::testing::WalkedFile;

// Writes recordings from plans and checks the blocks and headers read back from them. Most tests
// change one setting of the Plain() plan, pass it through WriteAndWalk, and group the result with
// ContinuousByChannel or measure it with Gaps. WriteAndWalk reports a failed write or refused
// headers as test failures but still returns the walk, so a test goes on with whatever was read.
// The helpers hand out pointers into that walk, which therefore has to outlive their results. The
// last tests cover the presets, plans that must be refused, and writes that fail.
WalkedFile WriteAndWalk(const RecordingPlan& plan, const ScratchFolder& scratch, const std::string& name = "r.kdr") {
  std::string error;
  const std::string path = scratch.Path(name);
  EXPECT_TRUE(WriteRecording(plan, path, error)) << error;
  WalkedFile walk = zentrel::testing::WalkFile(path);
  EXPECT_TRUE(walk.headersRead) << walk.error;
  return walk;
}

bool IsContinuous(const WalkedBlock& b) { return b.header.type() == kContinuousBlockType; }

// Continuous blocks with samples, per channel, in file order.
std::map<int, std::vector<const WalkedBlock*>> ContinuousByChannel(const WalkedFile& walk) {
  // Holds pointers into walk.blocks, so the walk has to stay alive and unchanged while the map is
  // in use. Blocks with no waveforms are left out, which lets Gaps measure straight across them.
  std::map<int, std::vector<const WalkedBlock*>> runs;
  for (const WalkedBlock& b : walk.blocks) {
    if (IsContinuous(b) && b.header.waveforms() > 0) runs[b.header.channel()].push_back(&b);
  }
  return runs;
}

// Gives 0 when no slow header has this channel, the same answer as for a header with rate 0. Gaps
// divides by the result, so it must be called only for channels with a positive rate.
std::int32_t RateOf(const WalkedFile& walk, int channel) {
  for (const auto& h : walk.headers.slowHeaders) {
    if (h.channel() == channel) return h.freq();
  }
  return 0;
}

// The gaps between a channel's consecutive blocks, in ticks (0 for contiguous blocks).
std::vector<std::int64_t> Gaps(const WalkedFile& walk, int channel) {
  const auto runs = ContinuousByChannel(walk);
  const std::int64_t ticksPerSample = walk.headers.fileHeader.fastRate() / RateOf(walk, channel);
  std::vector<std::int64_t> gaps;
  // at() throws for a channel without sample blocks, where operator[] could not be used on a const
  // map.
  const auto& blocks = runs.at(channel);
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    // With 40 ticks per sample, a block of 400 words at tick 0 ends at 16000. A next block at
    // 16040 gives a gap of 40, one sample, and one at 15960 gives -40, an overlap. The 64-bit
    // arithmetic keeps that sign, which unsigned timestamps would lose.
    const std::int64_t end = std::int64_t{blocks[i - 1]->header.timestamp()} +
                             std::int64_t{blocks[i - 1]->header.words()} * ticksPerSample;
    gaps.push_back(std::int64_t{blocks[i]->header.timestamp()} - end);
  }
  return gaps;
}

// All three channels run at 1000 against the default fast rate of 40000, so one sample is 40
// ticks, a number some tests use directly. Their numbers 0, 5 and 9 leave holes, so a mix-up of a
// channel's number with its position in the list would show.
RecordingPlan Plain(double seconds = 3) {
  RecordingPlan plan;
  plan.slowChannels = {{0, "FP01", 1000}, {5, "FP06", 1000}, {9, "FP10", 1000}};
  plan.spikeChannels = 2;
  plan.eventChannels = 1;
  plan.seconds = seconds;
  plan.blockSamples = 400;
  plan.seed = 99;
  return plan;
}

TEST(Recording, SameSeedSameBytesOtherSeedOtherBytes) {
  ScratchFolder scratch;
  RecordingPlan plan = SampleRecording();
  plan.seconds = 4;
  std::string error;
  ASSERT_TRUE(WriteRecording(plan, scratch.Path("a.kdr"), error)) << error;
  ASSERT_TRUE(WriteRecording(plan, scratch.Path("b.kdr"), error)) << error;
  plan.seed += 1;
  ASSERT_TRUE(WriteRecording(plan, scratch.Path("c.kdr"), error)) << error;
  const auto a = ReadAll(scratch.Path("a.kdr"));
  // Keeps the comparisons from passing on files that hold little or nothing.
  EXPECT_GT(a.size(), 100000u);
  EXPECT_EQ(a, ReadAll(scratch.Path("b.kdr")));
  EXPECT_NE(a, ReadAll(scratch.Path("c.kdr")));
}

TEST(Recording, HeadersDescribeTheChosenChannels) {
  ScratchFolder scratch;
  RecordingPlan plan = Plain();
  // Channel 300 has data but lies beyond the last data count entry, 211, while channel 31 has an
  // entry but no data because its rate is 0. Together they separate having a header, having an
  // entry and having samples.
  plan.slowChannels.push_back({300, "AI01", 5000});
  plan.slowChannels.push_back({31, "REF", 0});
  plan.fastRate = 30000;
  const WalkedFile walk = WriteAndWalk(plan, scratch);
  const FileHeader& fh = walk.headers.fileHeader;
  EXPECT_EQ(fh.fastRate(), 30000);
  EXPECT_EQ(fh.spikeChannelCount(), 2);
  EXPECT_EQ(fh.eventChannelCount(), 1);
  ASSERT_EQ(fh.slowChannelCount(), 5);
  for (std::size_t i = 0; i < plan.slowChannels.size(); ++i) {
    const SlowChannelPlan& c = plan.slowChannels[i];
    EXPECT_EQ(walk.headers.slowHeaders[i].channel(), c.channel);
    EXPECT_EQ(walk.headers.slowHeaders[i].name(), c.name);
    EXPECT_EQ(walk.headers.slowHeaders[i].freq(), c.freq);
  }
  // Data counts mark the channels that have data (only 0..211 have an entry).
  for (int channel = 0; channel < kDataCountEntries; ++channel) {
    // Channel 31 must read as empty although it has a header.
    const bool hasData = channel == 0 || channel == 5 || channel == 9;
    EXPECT_EQ(fh.slowChannelDataCount(channel) != 0, hasData) << channel;
  }
  // 7504 for the file header, 2040 for two spike headers, 296 for the event header and 1480 for
  // five slow headers put the first block at 11320.
  EXPECT_EQ(walk.firstBlock, 7504u + 2 * 1020 + 1 * 296 + 5 * 296);
  const auto runs = ContinuousByChannel(walk);
  EXPECT_EQ(runs.count(31), 0u);  // freq 0: a header and no data
  ASSERT_EQ(runs.count(300), 1u);
}

TEST(Recording, BlocksAreInTimeOrder) {
  ScratchFolder scratch;
  RecordingPlan features = SampleRecording();
  features.seconds = 6;
  for (const RecordingPlan& plan : {Plain(6), features}) {
    const WalkedFile walk = WriteAndWalk(plan, scratch);
    // Makes sure that there are enough blocks for the order check to mean something.
    ASSERT_GT(walk.blocks.size(), 50u);
    for (std::size_t i = 1; i < walk.blocks.size(); ++i) {
      // Equal timestamps are allowed, since blocks of several channels may begin at the same tick.
      ASSERT_LE(walk.blocks[i - 1].header.timestamp(), walk.blocks[i].header.timestamp()) << "block " << i;
    }
    // Channels take turns rather than following one another.
    std::set<int> seenBeforeHalf;
    for (std::size_t i = 0; i < walk.blocks.size() / 2; ++i) {
      if (IsContinuous(walk.blocks[i])) seenBeforeHalf.insert(walk.blocks[i].header.channel());
    }
    // If the file held one whole channel after another, the later ones would be missing from its
    // first half.
    EXPECT_EQ(seenBeforeHalf.size(), ContinuousByChannel(walk).size());
  }
}

TEST(Recording, EachChannelIsOneContiguousRunOfFullBlocks) {
  ScratchFolder scratch;
  const RecordingPlan plan = Plain(3.1);  // 3100 samples: 7 blocks of 400 and one of 300
  const WalkedFile walk = WriteAndWalk(plan, scratch);
  const auto runs = ContinuousByChannel(walk);
  ASSERT_EQ(runs.size(), 3u);
  std::set<std::uint32_t> starts;
  for (const auto& [channel, blocks] : runs) {
    ASSERT_EQ(blocks.size(), 8u) << channel;
    std::int64_t samples = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i]->header.waveforms(), 1);
      // The last block takes the remainder: 3100 - 7 * 400 = 300.
      EXPECT_EQ(blocks[i]->header.words(), i + 1 < blocks.size() ? 400 : 300);
      samples += blocks[i]->header.words();
    }
    EXPECT_EQ(samples, 3100);
    for (std::int64_t gap : Gaps(walk, channel)) EXPECT_EQ(gap, 0);
    starts.insert(blocks.front()->header.timestamp());
  }
  // A set of one start time means that every channel's first block has the same timestamp.
  EXPECT_EQ(starts.size(), 1u);  // all channels start together
  for (const WalkedBlock& b : walk.blocks) {
    if (IsContinuous(b)) continue;
    EXPECT_TRUE(b.header.type() == 1 || b.header.type() == 4) << b.header.type();
  }
  EXPECT_EQ(walk.endOfBlocks, walk.length);  // no stray bytes unless asked for
}

TEST(Recording, VariedBlockSizesKeepTheLargestAtBlockSamples) {
  ScratchFolder scratch;
  for (bool vary : {false, true}) {
    RecordingPlan plan = Plain(10);
    plan.varyBlockSizes = vary;
    const WalkedFile walk = WriteAndWalk(plan, scratch);
    for (const auto& [channel, blocks] : ContinuousByChannel(walk)) {
      std::set<int> sizes;  // all but the last block, which holds what is left
      std::int64_t samples = 0;
      for (const WalkedBlock* b : blocks) {
        // Comparing the pointers picks out the last block itself, not every block that happens to
        // have its size. The last one may be shorter than the lower limit checked below, so it
        // must not enter the set.
        if (b != blocks.back()) sizes.insert(b->header.words());
        samples += b->header.words();
      }
      EXPECT_EQ(blocks.front()->header.words(), 400);
      // The set is sorted, so rbegin() is the largest size and begin(), used below, the smallest.
      EXPECT_EQ(*sizes.rbegin(), 400);
      EXPECT_GE(blocks.back()->header.words(), 1);
      EXPECT_LE(blocks.back()->header.words(), 400);
      EXPECT_EQ(samples, 10000);
      if (vary) {
        EXPECT_GT(sizes.size(), 5u) << channel;
        // A quarter of 400 is 100.
        EXPECT_GE(*sizes.begin(), 100) << channel;  // a quarter of the largest at least
      } else {
        EXPECT_EQ(sizes.size(), 1u) << channel;
      }
    }
  }
}

TEST(Recording, GapsAreWholeSamplesUnlessFractionalGapsAreAsked) {
  ScratchFolder scratch;
  struct Case {
    double probability;
    bool fractional;
  };
  // The first case is the control: with probability 0 no gap may appear at all.
  for (const Case c : {Case{0, false}, Case{0.3, false}, Case{0.3, true}}) {
    RecordingPlan plan = Plain(8);
    plan.gapProbability = c.probability;
    plan.fractionalGaps = c.fractional;
    const WalkedFile walk = WriteAndWalk(plan, scratch);
    int gaps = 0, fractional = 0;
    for (const auto& [channel, blocks] : ContinuousByChannel(walk)) {
      for (std::int64_t gap : Gaps(walk, channel)) {
        ASSERT_GE(gap, 0) << "blocks of channel " << channel << " overlap";
        gaps += gap > 0;
        // At 40 ticks per sample a gap of 80 is two whole samples and leaves 0, while a gap of 100
        // is two and a half and leaves 20. The comparison adds 1 for each gap that is not whole.
        fractional += gap % 40 != 0;
      }
    }
    if (c.probability == 0) {
      EXPECT_EQ(gaps, 0);
    } else {
      EXPECT_GT(gaps, 3);
    }
    if (c.fractional) {
      EXPECT_GT(fractional, 0);
      EXPECT_LT(fractional, gaps);  // whole-sample gaps remain too
    } else {
      EXPECT_EQ(fractional, 0);
    }
  }
}

TEST(Recording, ZeroWaveformBlocksCarryWordsButNoPayload) {
  ScratchFolder scratch;
  for (bool on : {false, true}) {
    RecordingPlan plan = Plain(6);
    plan.zeroWaveformBlocks = on;
    const WalkedFile walk = WriteAndWalk(plan, scratch);
    int found = 0;
    for (const WalkedBlock& b : walk.blocks) {
      if (IsContinuous(b) && b.header.waveforms() == 0) {
        ++found;
        // The header still announces words, but 0 waveforms times those words make an empty
        // payload, so the next header follows directly.
        EXPECT_GT(b.header.words(), 0);
        EXPECT_TRUE(b.payload.empty());
        EXPECT_GT(RateOf(walk, b.header.channel()), 0);
      }
    }
    if (on) {
      EXPECT_GT(found, 0);
    } else {
      EXPECT_EQ(found, 0);
    }
    // The header-only blocks leave the channel's samples contiguous.
    for (const auto& [channel, blocks] : ContinuousByChannel(walk)) {
      // ContinuousByChannel has dropped the header-only blocks, so a gap of 0 shows that the
      // blocks on either side of one still meet and that it took up no time of its own.
      for (std::int64_t gap : Gaps(walk, channel)) EXPECT_EQ(gap, 0);
    }
  }
}

TEST(Recording, TrailingStrayBytesFollowTheLastBlock) {
  ScratchFolder scratch;
  // 15 is the most a plan may ask for: 16 bytes would be as long as a block header, and the walk
  // could take them for one.
  for (int stray : {0, 1, 15}) {
    RecordingPlan plan = Plain(1);
    plan.trailingStrayBytes = stray;
    const WalkedFile walk = WriteAndWalk(plan, scratch);
    EXPECT_EQ(walk.length - walk.endOfBlocks, static_cast<std::uint64_t>(stray));
    EXPECT_FALSE(walk.payloadCutShort);
  }
}

TEST(Recording, ScrambledBytesFillOnlyTheFieldsLeftOpen) {
  ScratchFolder scratch;
  for (bool scramble : {false, true}) {
    RecordingPlan plan = Plain(2);
    plan.scrambleUninterpretedBytes = scramble;
    const WalkedFile walk = WriteAndWalk(plan, scratch);
    const auto nonZero = [](const std::uint8_t* begin, const std::uint8_t* end) {
      return std::count_if(begin, end, [](std::uint8_t b) { return b != 0; });
    };
    const auto& fh = walk.headers.fileHeader.bytes;
    // Counts the bytes around the interpreted fields: 136 to 151 hold the fast rate and the three
    // counts, and the data counts start at 6656, so both stretches are skipped.
    std::int64_t open = nonZero(&fh[0], &fh[136]) + nonZero(&fh[152], &fh[6656]);
    for (const auto& h : walk.headers.spikeHeaders) open += nonZero(h.bytes.data(), h.bytes.data() + h.bytes.size());
    for (const auto& h : walk.headers.slowHeaders) {
      // Starts after the name's terminating zero and stops at 32, then resumes at 40, because the
      // channel number and the rate lie between. For \"FP06\" the first stretch is bytes 5 to 31.
      open += nonZero(&h.bytes[h.name().size() + 1], &h.bytes[32]) + nonZero(&h.bytes[40], h.bytes.data() + 296);
    }
    std::int64_t blockBytes = 0;
    // Bytes 2 and 3 of a block header lie between the type and the timestamp and belong to
    // neither.
    for (const WalkedBlock& b : walk.blocks) blockBytes += nonZero(&b.header.bytes[2], &b.header.bytes[4]);
    if (scramble) {
      EXPECT_GT(open, 5000);
      EXPECT_GT(blockBytes, 0);
    } else {
      EXPECT_EQ(open, 0);
      EXPECT_EQ(blockBytes, 0);
    }
    // The interpreted fields are untouched by the scrambling.
    EXPECT_EQ(walk.headers.fileHeader.fastRate(), 40000);
    EXPECT_EQ(walk.headers.slowHeaders[1].name(), "FP06");
    EXPECT_EQ(walk.headers.slowHeaders[1].channel(), 5);
    EXPECT_EQ(ContinuousByChannel(walk).size(), 3u);
  }
}

TEST(Recording, SpikeBlocksTakeTheAskedShareOfTheBytes) {
  ScratchFolder scratch;
  for (double share : {0.0, 0.05, 0.3}) {
    RecordingPlan plan = Plain(20);
    plan.spikeChannels = 3;
    plan.spikeByteShare = share;
    const WalkedFile walk = WriteAndWalk(plan, scratch);
    double spikeBytes = 0, allBytes = 0;
    std::set<int> spikeChannels;
    for (const WalkedBlock& b : walk.blocks) {
      // A block costs 16 header bytes and 2 per sample, so a spike of 32 samples takes 80. File
      // headers are left out of both sums, which makes the share one of block bytes alone.
      const double bytes = 16.0 + 2.0 * static_cast<double>(b.payload.size());
      allBytes += bytes;
      if (b.header.type() == 1) {
        spikeBytes += bytes;
        spikeChannels.insert(b.header.channel());
        EXPECT_EQ(b.header.waveforms(), 1);
        EXPECT_EQ(b.header.words(), 32);
        // A spike: a clear trough.
        EXPECT_LT(*std::min_element(b.payload.begin(), b.payload.end()), -800);
      } else if (b.header.type() == 4) {
        EXPECT_EQ(b.header.waveforms(), 0);
        // Event channels count from 1, as the spike channels do, while slow channels count from 0.
        EXPECT_GE(b.header.channel(), 1);
      }
    }
    if (share == 0) {
      EXPECT_EQ(spikeBytes, 0);
    } else {
      // The tolerance grows with the share: 0.3 may miss by 0.045 and 0.05 by 0.0075. Spikes come
      // in whole blocks, so the share can't be met exactly.
      EXPECT_NEAR(spikeBytes / allBytes, share, share * 0.15);
      EXPECT_EQ(spikeChannels, (std::set<int>{1, 2, 3}));
    }
  }
}

TEST(Recording, FieldPotentialsLookLikeFieldPotentials) {
  ScratchFolder scratch;
  RecordingPlan plan = Plain(30);
  const WalkedFile walk = WriteAndWalk(plan, scratch);
  std::map<int, std::vector<double>> channels;
  for (const auto& [channel, blocks] : ContinuousByChannel(walk)) {
    // Joins the channel's payloads in file order into one signal, turning the 16-bit samples into
    // doubles.
    for (const WalkedBlock* b : blocks) channels[channel].insert(channels[channel].end(), b->payload.begin(), b->payload.end());
  }
  ASSERT_EQ(channels.size(), 3u);
  for (const auto& [channel, x] : channels) {
    double mean = 0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(x.size());
    double variance = 0, lag1 = 0, peak = 0;
    int clipped = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      // Both are plain sums over the samples, not yet divided by their number. Their ratio below
      // is therefore the correlation between neighbours directly, and only the standard deviation
      // needs the division.
      variance += (x[i] - mean) * (x[i] - mean);
      if (i > 0) lag1 += (x[i] - mean) * (x[i - 1] - mean);
      peak = std::max(peak, std::abs(x[i] - mean));
      // Counts samples at either end of the 16-bit range, where a signal too large for it would be
      // cut off.
      clipped += std::abs(x[i]) >= 32767;
    }
    const double sd = std::sqrt(variance / static_cast<double>(x.size()));
    EXPECT_LT(std::abs(mean), sd / 2) << channel;
    EXPECT_GT(sd, 500) << channel;   // well above the quantisation
    EXPECT_LT(sd, 8000) << channel;  // well inside the 16-bit range
    EXPECT_EQ(clipped, 0) << channel;
    // Slow rhythms: neighbouring samples are strongly related, unlike noise.
    EXPECT_GT(lag1 / variance, 0.9) << channel;
    // Occasional sharp transients stand out of the background.
    EXPECT_GT(peak, 3.5 * sd) << channel;
  }
  // Each channel has a signal of its own.
  EXPECT_NE(channels[0], channels[5]);
}

TEST(Recording, TheSamplePresetHasEveryHarmlessFeatureAndOneAlignableRate) {
  ScratchFolder scratch;
  const RecordingPlan plan = SampleRecording();
  const WalkedFile walk = WriteAndWalk(plan, scratch);
  EXPECT_GT(walk.length, 1000000u);
  EXPECT_LT(walk.length, 10000000u);
  EXPECT_FALSE(walk.payloadCutShort);
  // The preset's own stray bytes, fewer than a block header, so the walk stops cleanly before
  // them.
  EXPECT_EQ(walk.length - walk.endOfBlocks, 7u);
  const std::int32_t fastRate = walk.headers.fileHeader.fastRate();

  std::set<std::int32_t> alignableRates;
  std::set<int> numbers;
  for (const auto& h : walk.headers.slowHeaders) {
    EXPECT_TRUE(numbers.insert(h.channel()).second) << "channel " << h.channel() << " twice";
    // Channels with rate 0 or above 2000 may be in the preset, but they don't count towards its
    // single alignable rate.
    if (h.freq() >= 1 && h.freq() <= 2000) alignableRates.insert(h.freq());
  }
  // Stops the test if there is any other rate, because the gap check further down divides the fast
  // rate by 1000.
  ASSERT_EQ(alignableRates, std::set<std::int32_t>{1000});
  EXPECT_EQ(fastRate % 1000, 0);
  EXPECT_GE(walk.headers.slowHeaders.size(), 6u);

  int zeroWaveform = 0, gaps = 0, fractionalGaps = 0;
  std::set<int> sizes;
  for (const WalkedBlock& b : walk.blocks) {
    if (!IsContinuous(b)) continue;
    ASSERT_TRUE(numbers.count(b.header.channel())) << "a continuous block without a slow header";
    if (b.header.waveforms() == 0) {
      ++zeroWaveform;
      // A header-only block is counted and then left out, since its words describe no samples and
      // would distort the set of block sizes.
      continue;
    }
    ASSERT_EQ(b.header.waveforms(), 1);
    ASSERT_LE(b.header.words(), plan.blockSamples);
    sizes.insert(b.header.words());
  }
  for (const auto& [channel, blocks] : ContinuousByChannel(walk)) {
    // Faster channels have fewer ticks per sample, so the whole-sample test below would be wrong
    // for them.
    if (RateOf(walk, channel) > 2000) continue;
    for (std::int64_t gap : Gaps(walk, channel)) {
      ASSERT_GE(gap, 0);
      gaps += gap > 0;
      // The divisor is the number of ticks in one sample at rate 1000, so a remainder means a gap
      // that ends between two samples.
      fractionalGaps += gap % (fastRate / 1000) != 0;
    }
  }
  EXPECT_GT(zeroWaveform, 0);
  EXPECT_GT(gaps, 0);
  EXPECT_GT(fractionalGaps, 0);
  EXPECT_GT(sizes.size(), 10u);
  EXPECT_EQ(*sizes.rbegin(), plan.blockSamples);
  EXPECT_GT(std::count_if(walk.blocks.begin(), walk.blocks.end(), [](const WalkedBlock& b) { return b.header.type() == 1; }), 0);
  EXPECT_GT(std::count_if(walk.blocks.begin(), walk.blocks.end(), [](const WalkedBlock& b) { return b.header.type() == 4; }), 0);
  // Combined with OR, the three bytes give 0 only if all of them are 0, so one nonzero byte is
  // enough to show that the open fields were filled.
  EXPECT_NE(walk.headers.fileHeader.bytes[0] | walk.headers.fileHeader.bytes[1] | walk.headers.fileHeader.bytes[2], 0);
}

TEST(Recording, TheBenchmarkPresetIsSixtyFourChannelsAtOneRate) {
  const RecordingPlan plan = BenchmarkRecording();
  EXPECT_EQ(plan.seconds, 3600);
  ASSERT_EQ(plan.slowChannels.size(), 64u);
  for (std::size_t i = 0; i < plan.slowChannels.size(); ++i) {
    EXPECT_EQ(plan.slowChannels[i].channel, static_cast<std::int32_t>(i));
    EXPECT_EQ(plan.slowChannels[i].freq, 1000);
  }
  EXPECT_EQ(plan.blockSamples, 2000);
  // A short stretch of it, for its byte mix.
  ScratchFolder scratch;
  // The full hour would hold 64 * 3,600,000 samples of 2 bytes, about 460 MB, so five seconds
  // stand in for it.
  const WalkedFile walk = WriteAndWalk(BenchmarkRecording(5), scratch);
  double spikeBytes = 0;
  for (const WalkedBlock& b : walk.blocks) {
    if (b.header.type() == 1) spikeBytes += 16.0 + 2.0 * static_cast<double>(b.payload.size());
  }
  // Measured against the whole file with its headers, so the limits of 0.04 to 0.06 leave room for
  // them.
  EXPECT_NEAR(spikeBytes / static_cast<double>(walk.length), 0.05, 0.01);
  EXPECT_EQ(ContinuousByChannel(walk).size(), 64u);
}

TEST(Recording, RefusesPlansOutsideTheFormat) {
  struct Case {
    const char* what;
    void (*change)(RecordingPlan&);
  };
  // Each change breaks one rule of an otherwise valid plan, mostly by the smallest step past a
  // limit. For the timestamps, 200000 seconds at 40000 ticks make 8,000,000,000, beyond the
  // 4,294,967,295 that 32 bits hold.
  const Case cases[] = {
      {"block of 0 samples", [](RecordingPlan& s) { s.blockSamples = 0; }},
      {"block beyond 16-bit words", [](RecordingPlan& s) { s.blockSamples = 32768; }},
      {"channel 1024", [](RecordingPlan& s) { s.slowChannels[0].channel = 1024; }},
      {"negative channel", [](RecordingPlan& s) { s.slowChannels[0].channel = -1; }},
      {"channel twice", [](RecordingPlan& s) { s.slowChannels[1].channel = s.slowChannels[0].channel; }},
      {"name of 32 characters", [](RecordingPlan& s) { s.slowChannels[0].name = std::string(32, 'n'); }},
      {"rate above fast rate", [](RecordingPlan& s) { s.slowChannels[0].freq = 50000; }},
      {"fast rate 0", [](RecordingPlan& s) { s.fastRate = 0; }},
      {"no length", [](RecordingPlan& s) { s.seconds = 0; }},
      {"beyond 32-bit timestamps", [](RecordingPlan& s) { s.seconds = 200000; }},
      {"513 spike channels", [](RecordingPlan& s) { s.spikeChannels = 513; }},
      {"65 event channels", [](RecordingPlan& s) { s.eventChannels = 65; }},
      {"16 stray bytes", [](RecordingPlan& s) { s.trailingStrayBytes = 16; }},
      {"spike share 0.95", [](RecordingPlan& s) { s.spikeByteShare = 0.95; }},
      {"gap probability 2", [](RecordingPlan& s) { s.gapProbability = 2; }},
      {"block fault without data", [](RecordingPlan& s) {
         // With every slow channel gone there is no continuous block left to overlap another.
         s.slowChannels.clear();
         s.fault = Fault::OverlappingBlocks;
       }},
      {"two rates with one channel", [](RecordingPlan& s) {
         // One channel can't show two rates, so the fault has nothing to act on.
         s.slowChannels.resize(1);
         s.fault = Fault::TwoSlowRates;
       }},
  };
  ScratchFolder scratch;
  for (const Case& c : cases) {
    RecordingPlan plan = Plain(1);
    std::string error;
    // Shows that the plan is accepted before the change, so the refusal that follows can only come
    // from the change. The plan and the error text are fresh for each case, and no message carries
    // over from the one before.
    EXPECT_TRUE(CheckPlan(plan, error)) << error;
    c.change(plan);
    EXPECT_FALSE(CheckPlan(plan, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    // The writer has to refuse the plan by itself, for callers that never call CheckPlan.
    EXPECT_FALSE(WriteRecording(plan, scratch.Path("refused.kdr"), error)) << c.what;
  }
}

TEST(Recording, WriteFailuresAreReported) {
  ScratchFolder scratch;
  std::string error;
  EXPECT_FALSE(WriteRecording(Plain(1), scratch.Path("missing/r.kdr"), error));
  EXPECT_FALSE(error.empty());
#ifndef _WIN32  // Windows has no device that fails every write as /dev/full does
  // Drops the first failure's message, which would otherwise satisfy the last check.
  error.clear();
  // This device can be opened but fails writes for lack of space, so it tests an error during
  // writing, where the missing folder above tests one on opening.
  EXPECT_FALSE(WriteRecording(Plain(5), "/dev/full", error));
  EXPECT_FALSE(error.empty());
#endif
}

}  // namespace
}  // namespace zentrel::gen
