// The per-file reset, loading a file with its first channel selection, and the
// preamplifier preset table.
#include <gtest/gtest.h>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"
#include "filters/PreampPresets.h"

namespace zentrel::test {
namespace {

// Gives the fields values a reset must change, at scattered channels that include 0 and 1023, then
// checks all 1024 channels so that a reset of only part of an array is noticed. The selection
// starts all false because the reset turns every channel on rather than off.
TEST(ResetFileState, EveryChannelSelectedNoCountsNoBuffers) {
  ConversionState state;
  state.selected.fill(false);
  state.slowRate = 1000;
  state.maxSpan = 77;
  state.sampleCount[3] = 5;
  state.gapCount[1023] = 6;
  state.nextTimestamp[0] = 7;
  state.gatheredCount[512] = 8;
  state.channelSamples[9].assign(100, 1);
  state.ticksPerSample = 25;
  state.ResetFileState();
  for (std::size_t c = 0; c < 1024; ++c) {
    ASSERT_TRUE(state.selected[c]) << c;
    ASSERT_EQ(state.sampleCount[c], 0u) << c;
    ASSERT_EQ(state.gapCount[c], 0u) << c;
    ASSERT_EQ(state.nextTimestamp[c], 0u) << c;
    ASSERT_EQ(state.gatheredCount[c], 0u) << c;
    ASSERT_TRUE(state.channelSamples[c].empty()) << c;
    // Size 0 is not enough: clear() would leave room for the 100 samples assigned above. The
    // capacity check demands that the memory itself is given back between files.
    ASSERT_EQ(state.channelSamples[c].capacity(), 0u) << c;
  }
  EXPECT_EQ(state.slowRate, 0);
  EXPECT_EQ(state.maxSpan, 0u);
  EXPECT_EQ(state.ticksPerSample, 25);  // set by each run before it is read
}

// Runs a real conversion first, so that the converter has a path and a slow rate to forget. A
// conversion asked for after the reset must fail because no file is loaded.
TEST(ResetFileState, ConverterForgetsTheFile) {
  ScratchFolder folder;
  gen::KdrBuilder builder;
  builder.AddSlowHeader(0, "A", 1000);
  builder.AddContinuousBlock(0, 0, TestSignal(10, 1));
  WriteFixture(builder, folder.Path("a.kdr"));
  RecordingFeedback feedback;
  Converter converter(feedback);
  ASSERT_EQ(LoadAndConvert(converter, folder.Path("a.kdr"), true), 0);
  converter.ResetFileState();
  EXPECT_TRUE(converter.InputPath().empty());
  EXPECT_EQ(converter.State().slowRate, 0);
  // Drops what the first conversion reported; the last check can then show that the refused one
  // reports nothing at all, not even an error message.
  feedback.Clear();
  EXPECT_EQ(converter.ConvertFile(false), -1);
  EXPECT_TRUE(feedback.events.empty());
}

// Loading selects the channels of at most 2000 Hz (rates of 0 and below too);
// numbers without a header stay selected until a conversion.
TEST(LoadFile, SelectsChannelsUpTo2000Hz) {
  ScratchFolder folder;
  gen::KdrBuilder builder;
  // 2000 and 2001 Hz sit on either side of the limit, which is inclusive. There is no lower limit,
  // so 0 and -5 are selected as well. Channel 1023 is the last index the selection has.
  const struct {
    std::int32_t channel;
    std::int32_t freq;
    bool selected;
  } channels[] = {{0, 1000, true}, {1, 2000, true}, {2, 2001, false}, {3, 0, true}, {4, -5, true}, {1023, 30000, false}};
  for (const auto& c : channels) builder.AddSlowHeader(c.channel, "X", c.freq);
  WriteFixture(builder, folder.Path("rates.kdr"));
  RecordingFeedback feedback;
  Converter converter(feedback);
  // Starts from every channel selected, which is what channel 500, without a header in this file,
  // must still show after the load.
  converter.ResetFileState();
  ASSERT_EQ(converter.LoadFile(folder.Path("rates.kdr")), 0);
  EXPECT_EQ(converter.InputPath(), folder.Path("rates.kdr"));
  EXPECT_EQ(converter.Headers().slowHeaders.size(), 6u);
  for (const auto& c : channels) {
    EXPECT_EQ(converter.State().selected[static_cast<std::size_t>(c.channel)], c.selected) << c.channel;
  }
  EXPECT_TRUE(converter.State().selected[500]);
  EXPECT_TRUE(feedback.messages.empty());
}

// Two failures with the same outcome, -1 and an empty input path: a file that isn't there, and one
// that opens but whose header is refused.
TEST(LoadFile, UnreadableFileLeavesNothingLoaded) {
  ScratchFolder folder;
  RecordingFeedback feedback;
  Converter converter(feedback);
  EXPECT_EQ(converter.LoadFile(folder.Path("missing.kdr")), -1);
  EXPECT_EQ(feedback.messages, std::vector<std::string>{"Can't open KDR file!"});
  EXPECT_TRUE(converter.InputPath().empty());

  // A header the file layer refuses: its own message, nothing loaded.
  gen::KdrBuilder builder;
  builder.OverrideCounts(513, std::nullopt, std::nullopt);
  WriteFixture(builder, folder.Path("bad.kdr"));
  // Without this the "Can't open" message of the first half would be counted with the second one.
  feedback.Clear();
  EXPECT_EQ(converter.LoadFile(folder.Path("bad.kdr")), -1);
  EXPECT_EQ(feedback.messages.size(), 1u);
  EXPECT_TRUE(converter.InputPath().empty());
}

TEST(PreampPresets, TableInListOrder) {
  using T = FilterType;
  // The expected table is written out in full rather than taken from PreampPresets(), so a slip in
  // the real table shows up. Order matters because profiles store a preset by its position. In the
  // last three rows, lowpass None with 4 poles and 170 Hz are not values of the preset but the
  // start-up ones left in place.
  const struct {
    const char* label;
    T highpassType;
    std::int32_t highpassPoles;
    double highpassFreq;
    T lowpassType;
    std::int32_t lowpassPoles;
    double lowpassFreq;
  } expected[] = {
      {"Torva Quell: 0.77 Hz 2 pole / 170 Hz 4 pole", T::Butterworth, 2, 0.77, T::Butterworth, 4, 170.0},
      {"Torva Quell: 0.77 Hz 2 pole / 300 Hz 4 pole", T::Butterworth, 2, 0.77, T::Butterworth, 4, 300.0},
      {"Torva Quell: 2.5 Hz 2 pole / 150 Hz 4 pole", T::Butterworth, 2, 2.5, T::Butterworth, 4, 150.0},
      {"Torva Quell: 0.4 Hz 1 pole / 240 Hz 1 pole", T::Butterworth, 1, 0.4, T::Butterworth, 1, 240.0},
      {"Torva Quell: 0.5 Hz 1 pole / 400 Hz 1 pole", T::Butterworth, 1, 0.5, T::Butterworth, 1, 400.0},
      {"Torva Quell: 1.5 Hz 1 pole / 400 Hz 1 pole", T::Butterworth, 1, 1.5, T::Butterworth, 1, 400.0},
      {"Torva Quell: 3.3 Hz 1 pole / 88 Hz 1 pole", T::Butterworth, 1, 3.3, T::Butterworth, 1, 88.0},
      {"Torva Quell: 3.3 Hz 1 pole / 150 Hz 1 pole", T::Butterworth, 1, 3.3, T::Butterworth, 1, 150.0},
      {"Torva Quell: 3.3 Hz 1 pole / 300 Hz 1 pole", T::Butterworth, 1, 3.3, T::Butterworth, 1, 292.0},
      {"Vorin Amp: 0.05 Hz 1 pole / 8 kHz 4 pole", T::Bessel, 1, 0.05, T::None, 4, 170.0},
      {"Vorin Amp: 0.5 Hz 1 pole / 8 kHz 4 pole", T::Bessel, 1, 0.5, T::None, 4, 170.0},
      {"Vorin Amp: 3 Hz 1 pole / 8 kHz 4 pole", T::Bessel, 1, 3.0, T::None, 4, 170.0},
  };
  // Must come before the loop, which indexes both tables; it stops the test if they differ in
  // length.
  ASSERT_EQ(PreampPresets().size(), std::size(expected));
  for (int position = 0; position < kPreampPresetCount; ++position) {
    const auto& e = expected[position];
    EXPECT_STREQ(PreampPresets()[static_cast<std::size_t>(position)].label, e.label);
    // From the start-up values, which the lowpass-less presets keep.
    FilterSettings settings;
    // Both switches are turned on here and in the expected settings, so the comparison also proves
    // that a preset leaves the separator and the breakout board as they were.
    settings.separatorEnabled = true;
    settings.breakoutBoard = true;
    ASSERT_TRUE(ApplyPreset(position, settings));
    FilterSettings want;
    want.separatorEnabled = true;
    want.breakoutBoard = true;
    want.highpassType = e.highpassType;
    want.highpassPoles = e.highpassPoles;
    want.highpassFreq = e.highpassFreq;
    want.lowpassType = e.lowpassType;
    want.lowpassPoles = e.lowpassPoles;
    want.lowpassFreq = e.lowpassFreq;
    EXPECT_EQ(settings, want) << "position " << position;
  }
}

// Preset 8 sets a lowpass of 1 pole at 292 Hz; preset 10 then changes only its type to None. The
// result therefore depends on what was applied before: from start-up values it would keep 4 poles
// and 170 Hz instead.
TEST(PreampPresets, LowpassLessPresetKeepsEarlierLowpassValues) {
  FilterSettings settings;
  ASSERT_TRUE(ApplyPreset(8, settings));
  ASSERT_TRUE(ApplyPreset(10, settings));
  EXPECT_EQ(settings.lowpassType, FilterType::None);
  EXPECT_EQ(settings.lowpassPoles, 1);
  EXPECT_EQ(settings.lowpassFreq, 292.0);
}

// Valid positions run from 0 to 11, so -1 and 12 are the nearest ones outside. The highpass of 9
// Hz is in no preset and is not the default, so a write before the range check would be noticed.
TEST(PreampPresets, PositionsOutsideTheListChangeNothing) {
  for (int position : {-1, 12, 1000}) {
    FilterSettings settings;
    settings.highpassFreq = 9.0;
    EXPECT_FALSE(ApplyPreset(position, settings));
    FilterSettings untouched;
    untouched.highpassFreq = 9.0;
    EXPECT_EQ(settings, untouched) << position;
  }
}

// A new FilterSettings has to equal preset 0 (0.77 Hz 2 pole, 170 Hz 4 pole). A default profile
// names preset 0 and is expected to yield those same settings, so the two must change together.
TEST(PreampPresets, StartUpValuesArePresetZero) {
  FilterSettings settings;
  ASSERT_TRUE(ApplyPreset(0, settings));
  EXPECT_EQ(settings, FilterSettings{});
}

}  // namespace
}  // namespace zentrel::test
