// Aligned channels agree with the filter model applied directly to the gathered
// samples, for realistic recordings and every stage of the chain; conversions are
// repeatable to the byte.
#include <gtest/gtest.h>

#include <cmath>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"
#include "filters/PreampPresets.h"
#include "tests/support/ChannelAligner.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

// Generates the plan's recording in the folder and returns its path. A failed write is only an
// EXPECT, because gtest's ASSERT macros return without a value and so can't be used in a function
// that returns a string. The path comes back all the same, and the caller goes on to use it.
std::string Write(const gen::RecordingPlan& plan, const ScratchFolder& folder, const std::string& name) {
  const std::string path = folder.Path(name);
  std::string error;
  EXPECT_TRUE(gen::WriteRecording(plan, path, error)) << error;
  return path;
}

struct ChainCase {
  const char* name;
  FilterSettings settings;
};

// gtest finds this through the argument's namespace. Without it a failing case would be shown as a
// dump of the bytes of its settings.
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

// Starts from default settings, so a field that ApplyPreset doesn't set keeps its default.
FilterSettings Preset(int position) {
  FilterSettings settings;
  ApplyPreset(position, settings);
  return settings;
}

// The optional stages all switched on over preset 1, so that the model has to match them in
// combination and not just one at a time.
FilterSettings EveryStage() {
  FilterSettings settings = Preset(1);
  settings.separatorEnabled = true;
  settings.separatorType = FilterType::Elliptic;
  settings.separatorPoles = 6;
  settings.separatorFreq = 250.0;
  settings.headstageCoupling = HeadstageCoupling::VlsiAC;
  settings.breakoutBoard = true;
  return settings;
}

// The separator's frequency is not set here: it stays as Preset(10) leaves it.
FilterSettings OnePoleSeparatorStandardAc() {
  FilterSettings settings = Preset(10);
  settings.separatorEnabled = true;
  settings.separatorType = FilterType::Bessel;
  settings.separatorPoles = 2;
  settings.headstageCoupling = HeadstageCoupling::StandardAC;
  return settings;
}

class AlignedRecording : public ::testing::TestWithParam<ChainCase> {};

// The sample recording has gaps (also of fractions of a sample), varied block
// sizes, blocks without samples, a 5000 Hz channel, a switched-off channel, stray
// bytes and scrambled uninterpreted bytes.
TEST_P(AlignedRecording, WholeOutputMatchesTheModel) {
  const ChainCase& c = GetParam();
  ScratchFolder folder;
  gen::RecordingPlan plan = gen::SampleRecording();
  plan.seconds = 20;
  const std::string input = Write(plan, folder, "sample.kdr");
  // Read before the conversion, so that the expected output derives from the input as generated.
  const std::vector<std::uint8_t> inputBytes = ReadBytes(input);

  RecordingFeedback feedback;
  Converter converter(feedback);
  converter.Settings() = c.settings;
  converter.SettingsChanged();
  ASSERT_EQ(LoadAndConvert(converter, input, true), 0) << ::testing::PrintToString(feedback.messages);
  EXPECT_TRUE(feedback.messages.empty());
  // The test makes no channel selection of its own, so the comparison also covers which channels
  // the converter aligns and which it leaves alone.
  const std::vector<std::uint8_t> expected =
      ExpectedOutput(inputBytes, c.settings, 1000, ChannelsUpTo2000Hz(inputBytes));
  EXPECT_TRUE(ReadBytes(converter.OutputPath()) == expected) << "output differs from the model's";
}

INSTANTIATE_TEST_SUITE_P(Chains, AlignedRecording,
                         ::testing::Values(ChainCase{"Defaults", FilterSettings{}},
                                           ChainCase{"OnePolePreset", Preset(3)},
                                           ChainCase{"LowpassAbsentPreset", Preset(11)},
                                           ChainCase{"EveryStage", EveryStage()},
                                           ChainCase{"OnePoleSeparatorStandardAc", OnePoleSeparatorStandardAc()},
                                           ChainCase{"NoFilters", NoFilters()}),
                         [](const ::testing::TestParamInfo<ChainCase>& tested) {
                           // gtest accepts only letters, digits and underscores here, and each
                           // name must be unique within the suite.
                           return std::string(tested.param.name);
                         });

TEST(Alignment, OtherClockAndRateMatchTheModel) {
  ScratchFolder folder;
  gen::RecordingPlan plan = gen::SmallRecording();
  // With the channels at 600 Hz this makes 30000 / 600 = 50 ticks per sample, the value checked
  // after the run.
  plan.fastRate = 30000;
  plan.slowChannels = gen::NumberedSlowChannels(3, 600, 5);
  plan.gapProbability = 0.1;
  plan.fractionalGaps = true;
  plan.varyBlockSizes = true;
  const std::string input = Write(plan, folder, "small.kdr");
  const std::vector<std::uint8_t> inputBytes = ReadBytes(input);

  RecordingFeedback feedback;
  Converter converter(feedback);
  ASSERT_EQ(LoadAndConvert(converter, input, true), 0) << ::testing::PrintToString(feedback.messages);
  EXPECT_EQ(converter.State().ticksPerSample, 50);
  EXPECT_TRUE(ReadBytes(converter.OutputPath()) ==
              ExpectedOutput(inputBytes, FilterSettings{}, 600, ChannelsUpTo2000Hz(inputBytes)));
}

// Without any filter stage, oversampling and decimation alone leave each sample
// as the rounded mean of itself and the midpoint to the next one; the last sample
// stays as it is.
TEST(Alignment, WithoutFiltersEachSampleMeetsItsMidpoint) {
  ScratchFolder folder;
  gen::KdrBuilder builder;
  builder.AddSlowHeader(0, "A", 1000);
  // Traced through the loop below: 10 and 13 have the midpoint 11.5 and the mean 10.75, so 11 is
  // expected. The full swing from 32767 to -32768 has the midpoint -0.5 and the mean 16383.25, so
  // 16383. No pair here gives a mean ending in .5, so the test doesn't settle how halves are
  // rounded; keep that in mind when changing the values.
  const std::vector<std::int16_t> samples{10, 13, -7, -8, 32767, -32768, 0, 5, 6, 7};
  builder.AddContinuousBlock(0, 0, samples);
  const std::string input = folder.Path("plain.kdr");
  WriteFixture(builder, input);

  RecordingFeedback feedback;
  Converter converter(feedback);
  converter.Settings() = NoFilters();
  ASSERT_EQ(LoadAndConvert(converter, input, true), 0);
  const ParsedFile out = ParseFile(converter.OutputPath());
  // Fatal on a mismatch, because the next line indexes the first block.
  ASSERT_EQ(out.blocks.size(), 1u);
  const std::vector<std::int16_t> aligned = out.blocks[0].Samples();
  ASSERT_EQ(aligned.size(), samples.size());
  // Stops one short, since the last sample has no next one to form a midpoint with; it is checked
  // after the loop.
  for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
    const double midpoint = samples[i] + (samples[i + 1] - samples[i]) / 2.0;
    const double mean = (samples[i] + midpoint) * 0.5;
    EXPECT_EQ(aligned[i], std::lround(mean)) << "sample " << i;
  }
  EXPECT_EQ(aligned.back(), samples.back());
}

TEST(Alignment, SameFileTwiceGivesTheSameBytes) {
  ScratchFolder folder;
  gen::RecordingPlan plan = gen::SmallRecording();
  // 24000 ticks at 800 Hz make 30 per sample, which the end of the test checks is still so after
  // the second run.
  plan.fastRate = 24000;
  plan.slowChannels = gen::NumberedSlowChannels(3, 800);
  plan.gapProbability = 0.2;
  plan.fractionalGaps = true;
  const std::string input = Write(plan, folder, "twice.kdr");

  RecordingFeedback feedback;
  Converter converter(feedback);
  ASSERT_EQ(LoadAndConvert(converter, input, true), 0);
  // Kept in memory because the later runs convert the same input again and may write to the same
  // path.
  const std::vector<std::uint8_t> first = ReadBytes(converter.OutputPath());
  // Again with the same loaded file: the rate and selection of the first run stay.
  ASSERT_EQ(converter.ConvertFile(true), 0);
  EXPECT_TRUE(ReadBytes(converter.OutputPath()) == first);
  // And with a fresh converter.
  RecordingFeedback otherFeedback;
  Converter other(otherFeedback);
  ASSERT_EQ(LoadAndConvert(other, input, true), 0);
  EXPECT_TRUE(ReadBytes(other.OutputPath()) == first);
  EXPECT_EQ(converter.State().ticksPerSample, 30);
}

TEST(ChannelAligner, AlignsInPlaceWithinItsCapacityOnly) {
  const FilterSettings settings;
  FilterSettings configured = settings;
  // The chain has to be told the rate and the oversampling before Configure, while ModelAligned
  // takes the plain settings and the rate as arguments. The factor 2 must equal the one passed to
  // the aligner below.
  configured.slowRate = 1000;
  configured.oversampling = 2;
  FilterIPP chain;
  RecordingFeedback sink;
  ASSERT_EQ(chain.Configure(configured, sink), 0);

  ChannelAligner aligner(chain, 2);
  ASSERT_EQ(aligner.Reserve(300), ChannelAligner::ReserveResult::Ok);
  EXPECT_EQ(aligner.Capacity(), 300u);
  for (const std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{299}, std::size_t{300}}) {
    // Align overwrites the samples it is given, so the model's result is worked out from them
    // first. The lengths are the two shortest and the two at the limit of the reserved 300.
    std::vector<std::int16_t> samples = TestSignal(n, 3);
    const std::vector<std::int16_t> expected = ModelAligned(settings, 1000, samples);
    ASSERT_TRUE(aligner.Align(samples.data(), static_cast<std::uint32_t>(n))) << n;
    EXPECT_EQ(samples, expected) << n;
  }
  // One sample more than was reserved. A refused call, for this length or for none at all, must
  // leave the samples as they were.
  std::vector<std::int16_t> tooLong = TestSignal(301, 4);
  const std::vector<std::int16_t> before = tooLong;
  EXPECT_FALSE(aligner.Align(tooLong.data(), 301));
  EXPECT_FALSE(aligner.Align(tooLong.data(), 0));
  EXPECT_EQ(tooLong, before);
}

TEST(ChannelAligner, RefusesChannelsTooLongForTheFilterPass) {
  FilterIPP chain;
  ChannelAligner aligner(chain, 2);
  // 0x40000000 samples oversampled by 2 come to 2^31, one more than a signed 32-bit count can
  // hold. After the refusal the capacity is 0, so even a single sample is turned down, and the
  // chain, which was never configured here, isn't needed.
  EXPECT_EQ(aligner.Reserve(0x40000000u), ChannelAligner::ReserveResult::FirstArrayFailed);
  EXPECT_EQ(aligner.Capacity(), 0u);
  std::int16_t sample = 5;
  EXPECT_FALSE(aligner.Align(&sample, 1));
}

}  // namespace
}  // namespace zentrel::test
