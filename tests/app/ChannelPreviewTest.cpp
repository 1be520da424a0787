// The before/after preview's data: the channels offered, a channel gathered with
// its gaps as a conversion gathers it, aligned in memory exactly as the conversion
// writes it, the refusals it shares with the conversion, and the stretch shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ChannelPreview.h"
#include "convert/Converter.h"
#include "filters/PreampPresets.h"
#include "tests/app/Fixtures.h"

namespace zentrel::app {
namespace {

// Keeps a conversion's messages.
class QuietFeedback : public ConversionFeedback {
 public:
  // Messages are kept in the order they arrive, so front() is the first one a conversion showed;
  // the refusal test compares the preview's error with it.
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void SetStatus(const std::string&) override {}
  void SetProgress(int) override {}
  std::vector<std::string> messages;
};

// Starts from default settings, so whatever the preset doesn't set keeps its default value.
FilterSettings PresetSettings(int position) {
  FilterSettings settings;
  ApplyPreset(position, settings);
  return settings;
}

// Channel numbers here count from 0, while the labels made from them count from 1.
SlowChannelHeader SlowHeader(std::int32_t channel, const std::string& name, std::int32_t rate) {
  SlowChannelHeader header;
  header.setChannel(channel);
  header.setName(name);
  header.setFreq(rate);
  return header;
}

// The files of a test share one scratch folder, so each needs a name of its own.
class ChannelPreviewTest : public ::testing::Test {
 protected:
  std::string Write(const gen::RecordingPlan& plan, const std::string& name) {
    return testing::WriteFixture(plan, folder.Path(name));
  }

  testing::ScratchFolder folder;
};

// Of the six headers three remain: channels 0, 7 and 9 at 1000 Hz. The 5000 Hz and 0 Hz channels
// are left out, and the second header for channel 0 is dropped, so the first name, FP01, stays.
TEST(PreviewChoicesTest, OffersTheChannelsAtTheFilesSlowRateOnceEach) {
  HeaderSet headers;
  headers.fileHeader.setFastRate(40000);
  headers.slowHeaders = {SlowHeader(0, "FP01", 1000), SlowHeader(1, "FAST", 5000), SlowHeader(2, "OFF", 0),
                         SlowHeader(7, "", 1000), SlowHeader(0, "AGAIN", 1000), SlowHeader(9, "FP10", 1000)};
  const std::vector<PreviewChoice> choices = PreviewChoices(headers);
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0].channel, 0);
  EXPECT_EQ(choices[0].label, "Channel 1 (FP01)");
  EXPECT_EQ(choices[1].channel, 7);
  // An empty name leaves out the brackets altogether: channel 7 becomes plain "Channel 8".
  EXPECT_EQ(choices[1].label, "Channel 8");
  EXPECT_EQ(choices[2].channel, 9);
  EXPECT_EQ(choices[2].label, "Channel 10 (FP10)");

  // Files a conversion refuses offer nothing.
  HeaderSet twoRates = headers;
  // 500 Hz beside 1000 Hz leaves no single slow rate for the file, so even the channels that were
  // offered before disappear.
  twoRates.slowHeaders.push_back(SlowHeader(11, "HALF", 500));
  EXPECT_TRUE(PreviewChoices(twoRates).empty());
  HeaderSet clock = headers;
  // 40001 divided by 1000 leaves a remainder of 1, so a sample would not last a whole number of
  // clock ticks.
  clock.fileHeader.setFastRate(40001);
  EXPECT_TRUE(PreviewChoices(clock).empty());
  HeaderSet tooFast;
  // A lone 5000 Hz channel doesn't become the slow rate just because there is no other.
  tooFast.fileHeader.setFastRate(40000);
  tooFast.slowHeaders = {SlowHeader(1, "FAST", 5000)};
  EXPECT_TRUE(PreviewChoices(tooFast).empty());
}

// With whole-sample gaps each block lands at its own time and the gaps hold zeros.
TEST_F(ChannelPreviewTest, GatheringPutsEachBlockAtItsTimeAndFillsGapsWithZeros) {
  // Two channels are written so that gathering one also has to skip the blocks of the other.
  gen::RecordingPlan plan = testing::ShortRecording({{0, "FP01", 1000}, {3, "FP04", 1000}});
  plan.seconds = 3.0;
  plan.gapProbability = 0.3;
  plan.varyBlockSizes = true;
  const std::string path = Write(plan, "gaps.kdr");
  for (std::int32_t channel : {0, 3}) {
    SCOPED_TRACE(channel);
    const std::vector<testing::ChannelBlock> blocks = testing::ContinuousBlocksOf(path, channel);
    ASSERT_GT(blocks.size(), 3u);
    GatheredChannel gathered;
    std::string error;
    ASSERT_TRUE(GatherChannel(path, channel, gathered, error)) << error;
    EXPECT_EQ(gathered.channel, channel);
    EXPECT_EQ(gathered.slowRate, 1000);
    // Time zero of the gathered samples is the first block's timestamp in seconds, on the 40 kHz
    // clock.
    EXPECT_DOUBLE_EQ(gathered.startSeconds, blocks.front().timestamp / 40000.0);

    const std::uint32_t ticks = 40;  // 40 kHz clock, 1000 Hz samples
    std::vector<bool> covered(gathered.samples.size(), false);
    // Where the previous block ended, in samples from the first block. A block whose offset lies
    // beyond it was preceded by a gap: if the last one ended at 250 and this one starts at 300,
    // samples 250 to 299 must be zeros.
    std::size_t expectedLength = 0;
    bool anyGap = false;
    for (const testing::ChannelBlock& block : blocks) {
      // Every block has to start on a sample boundary, a multiple of 40 ticks from the first;
      // otherwise the division below would round and compare the wrong samples.
      ASSERT_EQ((block.timestamp - blocks.front().timestamp) % ticks, 0u);
      const std::size_t offset = (block.timestamp - blocks.front().timestamp) / ticks;
      anyGap = anyGap || offset > expectedLength;
      // Has to hold before the loop indexes both vectors.
      ASSERT_LE(offset + block.samples.size(), gathered.samples.size());
      for (std::size_t i = 0; i < block.samples.size(); ++i) {
        EXPECT_EQ(gathered.samples[offset + i], block.samples[i]) << offset + i;
        covered[offset + i] = true;
      }
      expectedLength = offset + block.samples.size();
    }
    // Without at least one gap in the generated file the zero check below would prove nothing.
    EXPECT_TRUE(anyGap);
    // The channel ends with its last block; no zeros are added behind it.
    EXPECT_EQ(gathered.samples.size(), expectedLength);
    for (std::size_t i = 0; i < covered.size(); ++i) {
      if (!covered[i]) {
        ASSERT_EQ(gathered.samples[i], 0) << i;
      }
    }
  }
}

// The aligned channel is what the conversion writes for it, sample for sample.
TEST_F(ChannelPreviewTest, AlignedChannelEqualsTheConversionsOutputForIt) {
  // A recording plan and the filter settings that both the conversion and the preview apply to it.
  struct Case {
    const char* name;
    gen::RecordingPlan plan;
    FilterSettings settings;
  };
  // Gaps, blocks of varying size and zero-waveform blocks together; the output must still match
  // sample for sample.
  gen::RecordingPlan gaps = testing::ShortRecording({{0, "FP01", 1000}, {1, "FP02", 1000}, {2, "FP03", 1000}});
  gaps.seconds = 3.0;
  gaps.gapProbability = 0.2;
  gaps.varyBlockSizes = true;
  gaps.zeroWaveformBlocks = true;

  // At 500 Hz a sample lasts 80 ticks of a 40 kHz clock, and here gaps need not be a multiple of
  // that, so the preview has to place blocks between sample times just as the conversion does. The
  // 0 Hz channel must not be offered.
  gen::RecordingPlan fractional = testing::ShortRecording({{4, "LFP5", 500}, {2, "LFP3", 500}, {6, "OFF", 0}});
  fractional.seconds = 4.0;
  fractional.gapProbability = 0.25;
  fractional.fractionalGaps = true;
  fractional.seed = 11;
  // Adds a separator, headstage coupling and the breakout board to a preset, so that a stage
  // missing from the preview, or run in another order, can show up as a difference.
  FilterSettings everyStage = PresetSettings(10);
  everyStage.separatorEnabled = true;
  everyStage.separatorType = FilterType::Elliptic;
  everyStage.separatorPoles = 6;
  everyStage.separatorFreq = 120.0;
  everyStage.headstageCoupling = HeadstageCoupling::StandardAC;
  everyStage.breakoutBoard = true;

  // The 5000 Hz channel isn't offered, and the file ends in the middle of a block's payload; both
  // readers have to stop at the same sample.
  gen::RecordingPlan mixed = testing::ShortRecording({{0, "FP01", 2000}, {1, "WIDE", 5000}, {5, "FP06", 2000}});
  mixed.seconds = 1.5;
  mixed.fault = gen::Fault::EndsInsidePayload;

  gen::RecordingPlan odd = gen::SmallRecording();
  odd.fault = gen::Fault::OneWaveformZeroWords;

  const Case cases[] = {
      {"gaps and varied blocks, first preset", gaps, PresetSettings(0)},
      {"fractional gaps at 500 Hz, every stage", fractional, everyStage},
      {"2000 Hz beside a 5000 Hz channel, file cut short", mixed, PresetSettings(3)},
      {"a block of zero words", odd, PresetSettings(7)},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is named by its index because the case names contain spaces and commas.
    const std::string input = Write(c.plan, "case" + std::to_string(index++) + ".kdr");
    QuietFeedback feedback;
    Converter converter(feedback);
    // The settings have to be in place before ConvertFile, and the same ones go to AlignSamples
    // below.
    converter.Settings() = c.settings;
    ASSERT_EQ(converter.LoadFile(input), 0);
    ASSERT_EQ(converter.ConvertFile(true), 0) << ::testing::PrintToString(feedback.messages);
    const std::string output = converter.OutputPath();

    const std::vector<PreviewChoice> choices = PreviewChoices(converter.Headers());
    // An empty list would skip the loop below and let the case pass without comparing anything.
    ASSERT_FALSE(choices.empty());
    for (const PreviewChoice& choice : choices) {
      SCOPED_TRACE(choice.label);
      GatheredChannel gathered;
      std::string error;
      ASSERT_TRUE(GatherChannel(input, choice.channel, gathered, error)) << error;
      std::vector<std::int16_t> aligned;
      ASSERT_TRUE(AlignSamples(gathered.samples, c.settings, gathered.slowRate, aligned, error)) << error;
      const std::vector<std::int16_t> written = testing::ContinuousSamplesOf(output, choice.channel);
      // Lengths are compared first, so a missing or extra sample is reported as such and not just
      // as unequal content.
      ASSERT_EQ(aligned.size(), written.size());
      EXPECT_TRUE(aligned == written);
      EXPECT_FALSE(aligned == gathered.samples);  // the filters did change the channel
      const std::vector<testing::ChannelBlock> outputBlocks = testing::ContinuousBlocksOf(output, choice.channel);
      // The samples could match and still be shown at the wrong time, so the start is compared
      // with the first block of the output too.
      EXPECT_DOUBLE_EQ(gathered.startSeconds, outputBlocks.front().timestamp / 40000.0);
    }
  }
}

// What a conversion refuses, the preview refuses with the same message.
TEST_F(ChannelPreviewTest, RefusesWhatAConversionRefusesWithItsMessage) {
  // Each of these faults gets past LoadFile and is refused by ConvertFile, which is why the test
  // expects 0 from the first and a nonzero result from the second.
  const gen::Fault faults[] = {
      gen::Fault::OverlappingBlocks,  gen::Fault::BackwardsBlocks,     gen::Fault::MultiWaveformContinuousBlock,
      gen::Fault::TwoSlowRates,       gen::Fault::RateNotDividingFastRate, gen::Fault::NegativeWords,
      gen::Fault::OversizedBlock,     gen::Fault::ContinuousChannelOutOfRange,
  };
  for (gen::Fault fault : faults) {
    const std::string name(gen::FaultName(fault));
    SCOPED_TRACE(name);
    gen::RecordingPlan plan = gen::SmallRecording();
    plan.fault = fault;
    const std::string path = Write(plan, name + ".kdr");

    QuietFeedback feedback;
    Converter converter(feedback);
    ASSERT_EQ(converter.LoadFile(path), 0);
    EXPECT_NE(converter.ConvertFile(true), 0);
    ASSERT_FALSE(feedback.messages.empty());

    GatheredChannel gathered;
    std::string error;
    EXPECT_FALSE(GatherChannel(path, 0, gathered, error));
    // Compared with the first message, the one that tells why the conversion stopped, whatever was
    // shown after it.
    EXPECT_EQ(error, feedback.messages.front());
    // A refusal leaves no samples behind, not even those read before the fault was met.
    EXPECT_TRUE(gathered.samples.empty());
  }
}

TEST_F(ChannelPreviewTest, RefusesAMissingFileAndAChannelAtAnotherRate) {
  GatheredChannel gathered;
  std::string error;
  EXPECT_FALSE(GatherChannel(folder.Path("missing.kdr"), 0, gathered, error));
  EXPECT_EQ(error, "Can't open KDR file!");

  const std::string path = Write(testing::ShortRecording({{0, "FP01", 1000}, {2, "WIDE", 5000}}), "rates.kdr");
  // Channel 2 is in the file but at 5000 Hz, while channel 5 isn't in it at all; both get the same
  // message, with the number counted from 1.
  EXPECT_FALSE(GatherChannel(path, 2, gathered, error));
  EXPECT_EQ(error, "Channel 3 is not at the file's slow rate; a conversion leaves it as it is.");
  EXPECT_FALSE(GatherChannel(path, 5, gathered, error));
  EXPECT_EQ(error, "Channel 6 is not at the file's slow rate; a conversion leaves it as it is.");
  // The same file and the same result object work again after the refusals, so a failed attempt
  // leaves nothing that blocks the next.
  EXPECT_TRUE(GatherChannel(path, 0, gathered, error)) << error;
}

TEST(AlignSamplesTest, SettingsThatCannotBeBuiltGiveTheChainsMessage) {
  const std::vector<std::int16_t> samples(500, 100);
  // Filled beforehand, so that finding it empty afterwards proves the failed call cleared it.
  std::vector<std::int16_t> aligned{1, 2, 3};
  std::string error;
  EXPECT_FALSE(AlignSamples(samples, PresetSettings(0), 170, aligned, error));  // lowpass at half the model rate
  EXPECT_EQ(error, "There was an error in the preamp lowpass filter definition - please check values and retry.");
  EXPECT_TRUE(aligned.empty());
}

// A newer choice stops the work in hand: nothing is kept and nothing is said.
TEST_F(ChannelPreviewTest, CancelledWorkEndsWithoutAResultOrAMessage) {
  const std::string path = Write(testing::ShortRecording({{0, "FP01", 1000}}), "cancel.kdr");
  // Answers yes at the first question, so the work is given up as early as it can be.
  const auto always = [] { return true; };
  GatheredChannel gathered;
  // Holds an old text on purpose: a cancelled call has to clear it, or the caller would take it
  // for the reason of a failure.
  std::string error = "earlier";
  EXPECT_FALSE(GatherChannel(path, 0, gathered, error, UINT64_MAX, always));
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_TRUE(gathered.samples.empty());

  // Gathers for real this time, because the cancelled call left no samples to align.
  ASSERT_TRUE(GatherChannel(path, 0, gathered, error)) << error;
  std::vector<std::int16_t> aligned;
  error = "earlier";
  EXPECT_FALSE(AlignSamples(gathered.samples, PresetSettings(0), gathered.slowRate, aligned, error, always));
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_TRUE(aligned.empty());
  // Asked but never cancelling: the same samples as without the question.
  std::vector<std::int16_t> plain;
  // The result without a callback is the reference for the next call, whose callback keeps
  // answering no; asking must not alter the samples.
  ASSERT_TRUE(AlignSamples(gathered.samples, PresetSettings(0), gathered.slowRate, plain, error)) << error;
  ASSERT_TRUE(AlignSamples(gathered.samples, PresetSettings(0), gathered.slowRate, aligned, error, [] { return false; }));
  EXPECT_EQ(aligned, plain);
}

// The seven texts are also the positions a window chooses by, so the default index has to keep
// pointing at "1 s" when the list changes.
TEST(PreviewSpans, OfferATenthOfASecondToTenSeconds) {
  EXPECT_EQ(PreviewSpanTexts(), (std::vector<std::string>{"0.1 s", "0.2 s", "0.5 s", "1 s", "2 s", "5 s", "10 s"}));
  EXPECT_EQ(PreviewSpanTexts()[kDefaultPreviewSpan], "1 s");
  struct Case {
    double seconds;
    std::int32_t rate;
    std::size_t channelSamples;
    std::size_t span;
    std::size_t lastStart;
  };
  const Case cases[] = {
      {0.1, 1000, 5000, 100, 4900},  {10.0, 1000, 5000, 5000, 0}, {0.5, 2000, 3000, 1000, 2000},
      {0.1, 10, 50, 2, 48},          {1.0, 1, 100, 2, 98},         {1.0, 1000, 1, 1, 0},
  };
  // 0.1 s at 1000 Hz is 100 samples, so the last start is 5000 - 100 = 4900. 10 s would be 10000
  // samples and is cut to the channel's 5000, leaving 0 as the only start. 0.1 s at 10 Hz is a
  // single sample and is raised to 2, but a channel of one sample still gives a span of 1.
  for (const Case& c : cases) {
    const std::size_t span = SpanSamples(c.seconds, c.rate, c.channelSamples);
    EXPECT_EQ(span, c.span) << c.seconds << " s at " << c.rate << " Hz";
    EXPECT_EQ(LastStart(c.channelSamples, span), c.lastStart) << c.seconds << " s at " << c.rate << " Hz";
  }
}

// Sample i holds i in the original and -2i in the aligned channel, so each plotted value tells
// which sample and which channel it came from.
TEST(PreviewSegmentTest, ShowsTheStretchOfBothChannelsInRecordingTime) {
  GatheredChannel channel;
  channel.slowRate = 500;
  channel.startSeconds = 2.0;
  std::vector<std::int16_t> aligned;
  for (int i = 0; i < 1000; ++i) {
    channel.samples.push_back(static_cast<std::int16_t>(i));
    aligned.push_back(static_cast<std::int16_t>(-2 * i));
  }
  const PreviewSegment segment = MakeSegment(channel, aligned, 300, 50);
  EXPECT_EQ(segment.first, 300u);
  EXPECT_EQ(segment.count, 50u);
  ASSERT_EQ(segment.original.size(), 50u);
  ASSERT_EQ(segment.aligned.size(), 50u);
  for (std::size_t i = 0; i < 50; ++i) {
    // Time counts from the start of the recording, not of the stretch: sample 300 at 500 Hz, in a
    // channel that starts at 2.0 s, lies at 2.6 s.
    const double t = 2.0 + static_cast<double>(300 + i) / 500.0;
    EXPECT_EQ(segment.original[i], (PlotPoint{t, static_cast<double>(300 + i)}));
    EXPECT_EQ(segment.aligned[i], (PlotPoint{t, -2.0 * static_cast<double>(300 + i)}));
  }
  EXPECT_DOUBLE_EQ(segment.timeAxis.low, 2.6);
  // The axis ends at the last sample shown, 349, which is 2.698 s, and not at the start of the
  // next one.
  EXPECT_DOUBLE_EQ(segment.timeAxis.high, 2.0 + 349.0 / 500.0);
  // The value axis has to cover both curves with room to spare: the lowest value is -2 * 349 =
  // -698 and the highest is 349, from the original.
  EXPECT_LT(segment.valueAxis.low, -698.0);
  EXPECT_GT(segment.valueAxis.high, 349.0);

  // A start beyond the end moves back so that the stretch stays full.
  const PreviewSegment end = MakeSegment(channel, aligned, 990, 50);
  // 990 + 50 would run past the 1000 samples, so the start becomes 1000 - 50 = 950 and the last
  // value shown is 999.
  EXPECT_EQ(end.first, 950u);
  EXPECT_EQ(end.count, 50u);
  EXPECT_EQ(end.original.back().y, 999.0);
}

}  // namespace
}  // namespace zentrel::app
