// One slow channel gathered by the conversion's rules, read block after block or
// through the file's index of blocks: the same samples, gaps and refusals.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "convert/ChannelGather.h"
#include "convert/SlowChannelReader.h"
#include "tests/support/ScratchFiles.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel {
namespace {

// Takes the samples from ReadSlowChannels as the reference and holds both ways of gathering to it.
// The gaps have no such reference, so they are compared with each other and then against the zeros
// in the samples.
TEST(ChannelGather, TheIndexGathersWhatTheWalkGathersWithTheGaps) {
  gen::RecordingPlan plan = gen::SampleRecording();
  plan.seconds = 20;
  testing::ScratchFolder folder;
  const std::string path = folder.Path("sample.kdr");
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(plan, path, error)) << error;
  std::vector<SlowChannelSamples> all;
  ASSERT_TRUE(ReadSlowChannels(path, all, error)) << error;
  auto index = std::make_unique<SlowBlockIndex>();
  ASSERT_TRUE(IndexSlowBlocks(path, *index, error)) << error;
  int gapped = 0;
  for (const SlowChannelSamples& channel : all) {
    if (channel.rate != 1000) continue;
    GatheredSlowChannel walked, indexed;
    ASSERT_TRUE(GatherSlowChannel(path, channel.channel, walked, error)) << error;
    ASSERT_TRUE(GatherIndexedChannel(*index, channel.channel, indexed, error)) << error;
    EXPECT_EQ(walked.samples, channel.samples);
    EXPECT_EQ(indexed.samples, channel.samples);
    EXPECT_EQ(walked.firstTimestamp, channel.firstTimestamp);
    EXPECT_EQ(indexed.firstTimestamp, channel.firstTimestamp);
    // Has to be an ASSERT: the loop below uses one index for both lists and would read past the
    // end of the shorter one.
    ASSERT_EQ(indexed.gaps.size(), walked.gaps.size());
    for (std::size_t g = 0; g < walked.gaps.size(); ++g) {
      EXPECT_EQ(indexed.gaps[g].first, walked.gaps[g].first);
      EXPECT_EQ(indexed.gaps[g].count, walked.gaps[g].count);
      for (std::uint64_t i = 0; i < walked.gaps[g].count; ++i) {
        // first is a sample index within the channel and count a number of samples: a gap with
        // first 500 and count 3 covers samples 500, 501 and 502.
        ASSERT_EQ(channel.samples[walked.gaps[g].first + i], 0);  // the zeros of the gap
      }
    }
    gapped += walked.gaps.empty() ? 0 : 1;
  }
  // Without a gapped channel the gap loop would never run and the test would pass without checking
  // any gap.
  EXPECT_GT(gapped, 0);  // the sample recording has gaps
}

TEST(ChannelGather, BothRefuseWhatAConversionRefuses) {
  const gen::Fault faults[] = {gen::Fault::OverlappingBlocks, gen::Fault::MultiWaveformContinuousBlock,
                               gen::Fault::NegativeWords, gen::Fault::ContinuousChannelOutOfRange,
                               gen::Fault::TwoSlowRates};
  for (const gen::Fault fault : faults) {
    gen::RecordingPlan plan = gen::SmallRecording();
    plan.fault = fault;
    testing::ScratchFolder folder;
    const std::string path = folder.Path("bad.kdr");
    std::string error;
    ASSERT_TRUE(gen::WriteRecording(plan, path, error)) << error;
    GatheredSlowChannel walked, indexed;
    std::string walkError, indexError;
    EXPECT_FALSE(GatherSlowChannel(path, 0, walked, walkError)) << gen::FaultName(fault);
    auto index = std::make_unique<SlowBlockIndex>();
    // The index may refuse the file while it is built, or accept it and leave the refusal to the
    // gathering. Either way one of the two calls fills indexError.
    const bool built = IndexSlowBlocks(path, *index, indexError);
    if (built) {
      EXPECT_FALSE(GatherIndexedChannel(*index, 0, indexed, indexError)) << gen::FaultName(fault);
    }
    // The texts must be equal too, so a user gets the same reason whichever way was taken.
    EXPECT_EQ(indexError, walkError) << gen::FaultName(fault);
    EXPECT_TRUE(indexed.samples.empty());
  }
}

}  // namespace
}  // namespace zentrel
