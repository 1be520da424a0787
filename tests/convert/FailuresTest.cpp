// What a conversion refuses, and the message it gives: rates, block sizes, block
// order, damaged blocks, the filter configuration; and what it accepts at the limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"

namespace zentrel::test {
namespace {

using gen::KdrBuilder;
using gen::MakeBlockHeader;

// The tests compare whole texts, so a change of wording in the converter has to be made here as
// well.
const std::string kSubmultiple = "Error: slow rate is not a submultiple of fast rate - can't continue!";
const std::string kTwoRates = "Error: more than one slow-continuous rate found in file - can't continue!";
// The limit itself is allowed: a block of 32,768 samples converts and one of 32,769 is refused, as
// the cases below show.
const std::string kTooLarge = "Error: more than 32768 samples in a block - can't continue!";
const std::string kNoSamples = "Error - no nonzero sample count found in headers!";
// Follows a more specific message such as kLowpassDefinition when the chain refuses its settings;
// the order of the two is part of the check.
const std::string kFilterInit = "There was an error initializing the filters - bad filter parameter value?";
const std::string kLowpassDefinition =
    "There was an error in the preamp lowpass filter definition - please check values and retry.";
const std::string kNegative = "Error: a data block with a negative waveform or word count - can't continue!";

// Takes the number the user sees, which is the table index plus one: the block added for channel 2
// is reported as channel 3.
std::string Overlap(int userChannel) {
  return "Error: the continuous blocks of channel " + std::to_string(userChannel) +
         " overlap or run backwards in time - can't continue!";
}

// Adds a continuous block whose signal depends on the channel. At the usual 40 ticks per sample it
// covers 40 * n ticks, so the next block may start at timestamp + 40 * n at the earliest.
void Data(KdrBuilder& b, std::int16_t channel, std::uint32_t timestamp, std::size_t n) {
  b.AddContinuousBlock(channel, timestamp, TestSignal(n, channel + 1));
}

struct FailureCase {
  const char* name;
  std::function<void(KdrBuilder&)> build;
  std::function<void(Converter&)> prepare;  // after loading, before converting
  // 0 when the file must convert, -1 when it must be refused.
  int result;
  // The complete list in order, so an extra message fails the case as well. Empty means that the
  // run must stay silent.
  std::vector<std::string> messages;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failures, ResultAndMessages) {
  const FailureCase& c = GetParam();
  ScratchFolder folder;
  KdrBuilder builder;
  c.build(builder);
  const std::string input = folder.Path("case.kdr");
  WriteFixture(builder, input);

  RecordingFeedback feedback;
  Converter converter(feedback);
  // Every fault in these cases has to pass loading and be found by the conversion; a file already
  // refused here would not test the message the case is about.
  ASSERT_EQ(converter.LoadFile(input), 0) << ::testing::PrintToString(feedback.messages);
  // Cases without a change to selection or settings give nullptr, and an empty std::function must
  // not be called.
  if (c.prepare) {
    c.prepare(converter);
  }
  // With true a successful run reports nothing, so the accepted cases can expect an empty list
  // instead of the message naming the output file.
  EXPECT_EQ(converter.ConvertFile(true), c.result);
  EXPECT_EQ(feedback.messages, c.messages);
  EXPECT_EQ(feedback.busyDepth, 0);
  // An ASSERT stops at the first buffer still held; the table has an entry for every channel, and
  // one report is enough.
  for (const auto& samples : converter.State().channelSamples) {
    ASSERT_TRUE(samples.empty()) << "a channel buffer outlived the run";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    ::testing::Values(
        FailureCase{"SecondRateEvenWhenNotSelected",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      // This channel is deselected before converting, yet its rate must still
                      // count against the file.
                      b.AddSlowHeader(1, "B", 500);
                      Data(b, 0, 0, 100);
                      Data(b, 1, 0, 50);
                    },
                    [](Converter& c) { c.State().selected[1] = false; }, -1, {kTwoRates}},
        FailureCase{"RateNotDividingTheClock",
                    [](KdrBuilder& b) {
                      // 40000 / 1024 is 39.0625, so a sample would not last a whole number of
                      // ticks.
                      b.AddSlowHeader(0, "A", 1024);
                      Data(b, 0, 0, 100);
                    },
                    nullptr, -1, {kSubmultiple}},
        FailureCase{"ClockZero",
                    [](KdrBuilder& b) {
                      // Zero leaves no remainder when divided by 1000, so a check of the remainder
                      // alone would let it pass.
                      b.fileHeader().setFastRate(0);
                      b.AddSlowHeader(0, "A", 1000);
                      Data(b, 0, 0, 100);
                    },
                    nullptr, -1, {kSubmultiple}},
        FailureCase{"ClockNegativeMultiple",
                    [](KdrBuilder& b) {
                      // -40000 is an exact multiple of 1000 as well; the sign has to be looked at
                      // separately.
                      b.fileHeader().setFastRate(-40000);
                      b.AddSlowHeader(0, "A", 1000);
                      Data(b, 0, 0, 100);
                    },
                    nullptr, -1, {kSubmultiple}},
        FailureCase{"RatesOutsideOneToTwoThousandAreCopied",
                    [](KdrBuilder& b) {
                      // Rates 0 and 2001 lie just outside the range from 1 to 2000. Neither counts
                      // as a second slow rate, so the third channel is still converted.
                      b.AddSlowHeader(0, "Zero", 0);
                      b.AddSlowHeader(1, "Fast", 2001);
                      b.AddSlowHeader(2, "A", 1000);
                      Data(b, 0, 0, 100);
                      Data(b, 1, 0, 100);
                      Data(b, 2, 0, 100);
                    },
                    nullptr, 0, {}},
        FailureCase{"NoUsableRate",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "Zero", 0);
                      Data(b, 0, 0, 100);
                    },
                    nullptr, -1, {kNoSamples}},
        FailureCase{"SelectedChannelWithoutBlocks",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      // The only block is of another type, so the selected channel ends with a
                      // sample count of zero, which gives the same message as having no channel
                      // selected.
                      b.AddBlock(MakeBlockHeader(1, 0, 0, 1, 10), TestSignal(10, 1));
                    },
                    nullptr, -1, {kNoSamples}},
        FailureCase{"NothingSelected",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      Data(b, 0, 0, 100);
                    },
                    [](Converter& c) { c.State().selected.fill(false); }, -1, {kNoSamples}},
        FailureCase{"ContinuousBlockAboveBlockSize",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      // 3 * 10923 = 32,769 samples, one above the limit. The block also carries
                      // several waveforms, but the message about its size is the one that must
                      // come.
                      b.AddBlock(MakeBlockHeader(5, 0, 0, 3, 10923), TestSignal(32769, 1));
                    },
                    nullptr, -1, {kTooLarge}},
        FailureCase{"OtherBlockAboveBlockSize",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      Data(b, 0, 0, 100);
                      // 2 * 16385 = 32,770. The limit holds for blocks that would only be copied,
                      // too.
                      b.AddBlock(MakeBlockHeader(1, 0, 0, 2, 16385), TestSignal(32770, 1));
                    },
                    nullptr, -1, {kTooLarge}},
        FailureCase{"OtherBlockOfExactlyBlockSize",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      Data(b, 0, 0, 100);
                      // 2 * 16384 = 32,768, exactly the limit, which must pass without a message.
                      b.AddBlock(MakeBlockHeader(1, 0, 0, 2, 16384), TestSignal(32768, 1));
                    },
                    nullptr, 0, {}},
        FailureCase{"NegativeWaveforms",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      Data(b, 0, 0, 100);
                      b.AddBlock(MakeBlockHeader(1, 0, 0, -1, 32), {});
                    },
                    nullptr, -1, {kNegative}},
        FailureCase{"NegativeWords",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      b.AddBlock(MakeBlockHeader(5, 0, 0, 1, -5), {});
                      Data(b, 0, 0, 100);
                    },
                    nullptr, -1, {kNegative}},
        FailureCase{"NegativeWordsWithoutWaveforms",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      Data(b, 0, 0, 100);
                      // The product of 0 and -5 is 0, so looking at the number of samples alone
                      // would miss this; each count has to be checked for itself.
                      b.AddBlock(MakeBlockHeader(4, 0, 0, 0, -5), {});
                    },
                    nullptr, -1, {kNegative}},
        FailureCase{"ContinuousChannelAboveTable",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      Data(b, 0, 0, 100);
                      // The table covers indexes 0 to 1023, so 1024 is the first one outside and
                      // is reported as channel 1025.
                      b.AddBlock(MakeBlockHeader(5, 0, 1024, 1, 10), TestSignal(10, 1));
                    },
                    nullptr, -1,
                    {"Error: a continuous block of channel 1025, outside channels 1 to 1024 - can't continue!"}},
        FailureCase{"ContinuousChannelNegative",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      // Index -1 is reported as channel 0 by the same addition of one. It must be
                      // caught before it is used to index the table.
                      b.AddBlock(MakeBlockHeader(5, 0, -1, 1, 10), TestSignal(10, 1));
                      Data(b, 0, 0, 100);
                    },
                    nullptr, -1,
                    {"Error: a continuous block of channel 0, outside channels 1 to 1024 - can't continue!"}},
        FailureCase{"OutOfTableChannelWithoutSamplesIsCopied",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      Data(b, 0, 0, 100);
                      // The channel number matters only for blocks with samples. This one has none
                      // and is copied, although 2000 is far outside the table.
                      b.AddBlock(MakeBlockHeader(5, 0, 2000, 1, 0), {});
                    },
                    nullptr, 0, {}},
        FailureCase{"OverlappingBlocks",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(2, "C", 1000);
                      Data(b, 2, 1000, 100);
                      // The first block runs from tick 1000 to 1000 + 100 * 40 = 5000, so this one
                      // starts 200 ticks, or 5 samples, too early.
                      Data(b, 2, 4800, 50);
                    },
                    nullptr, -1, {Overlap(3)}},
        FailureCase{"BackwardsBlocks",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      Data(b, 0, 5000, 100);
                      Data(b, 0, 1000, 100);
                    },
                    nullptr, -1, {Overlap(1)}},
        FailureCase{"SeveralWaveforms",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(9, "J", 1000);
                      Data(b, 9, 1000, 100);
                      // Tick 5000 is just where the first block ends, so the timing is in order
                      // and the two waveforms are the only reason to refuse the block.
                      b.AddBlock(MakeBlockHeader(5, 5000, 9, 2, 50), TestSignal(100, 2));
                    },
                    nullptr, -1,
                    {"Error: a continuous block of channel 10 carries more than one waveform - can't continue!"}},
        FailureCase{"SpanWrappedBelowItsSamples",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      Data(b, 0, 0, 10);
                      // It starts 16 ticks below 2^32 and lasts 4,000, so the end wraps to 3,984:
                      // room for 99 whole samples, while the channel holds 110.
                      Data(b, 0, 0xFFFFFFF0u, 100);
                    },
                    nullptr, -1, {"Error: channel 1 holds more samples than its time span - can't continue!"}},
        FailureCase{"UnselectedChannelsAreNotChecked",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      b.AddSlowHeader(1, "B", 1000);
                      // Channel 0 gets backwards blocks here and one with two waveforms below.
                      // Either would stop the run if the channel were selected; deselected, its
                      // blocks are only copied.
                      Data(b, 0, 5000, 100);
                      Data(b, 0, 1000, 100);
                      b.AddBlock(MakeBlockHeader(5, 9000, 0, 2, 50), TestSignal(100, 2));
                      Data(b, 1, 0, 100);
                    },
                    [](Converter& c) { c.State().selected[0] = false; }, 0, {}},
        FailureCase{"ChainRefusesTheSettings",
                    [](KdrBuilder& b) {
                      b.AddSlowHeader(0, "A", 1000);
                      Data(b, 0, 0, 100);
                    },
                    [](Converter& c) {
                      c.Settings().lowpassPoles = 3;
                      // The settings were changed after the file was loaded, so the converter is
                      // told before it converts.
                      c.SettingsChanged();
                    },
                    -1, {kLowpassDefinition, kFilterInit}},
        FailureCase{"ChainRefusesTheFileRate",
                    [](KdrBuilder& b) {
                      // 34000 / 170 = 200, so the rate divides the clock and passes that check. It
                      // is the chain that refuses: the default settings accepted at 1000 Hz do not
                      // work at 170 Hz.
                      b.fileHeader().setFastRate(34000);
                      b.AddSlowHeader(0, "A", 170);
                      Data(b, 0, 0, 100);
                    },
                    nullptr, -1, {kLowpassDefinition, kFilterInit}}),
    [](const ::testing::TestParamInfo<FailureCase>& tested) { return std::string(tested.param.name); });

// The block is refused after the headers were written: the output is discarded.
TEST(FailureOutput, BlockSizeFailureLeavesNoOutput) {
  ScratchFolder folder;
  KdrBuilder builder;
  builder.AddSpikeHeader();
  builder.AddSlowHeader(0, "A", 1000);
  // An ordinary block comes before the oversized one, so the failure is met behind data that could
  // already be copied.
  builder.AddBlock(MakeBlockHeader(1, 0, 0, 1, 10), TestSignal(10, 1));
  builder.AddBlock(MakeBlockHeader(5, 0, 0, 3, 10923), TestSignal(32769, 1));
  const std::string input = folder.Path("big.kdr");
  WriteFixture(builder, input);

  RecordingFeedback feedback;
  Converter converter(feedback);
  ASSERT_EQ(LoadAndConvert(converter, input), -1);
  EXPECT_FALSE(FileExists(converter.OutputPath()));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Folder())) {
    names.push_back(entry.path().filename().string());
  }
  // Listing the folder also catches a leftover under another name than the output path; only the
  // input may remain.
  EXPECT_EQ(names, std::vector<std::string>{"big.kdr"});
}

TEST(FailureOutput, CutShortPayloadIsLeftOutAndTheRunSucceeds) {
  // The whole payload would be 200 bytes. The values cover a header with nothing behind it, half a
  // sample, a part of the samples, and a single missing byte.
  for (const std::size_t payloadBytes : {std::size_t{0}, std::size_t{1}, std::size_t{50}, std::size_t{199}}) {
    SCOPED_TRACE("bytes of the last payload: " + std::to_string(payloadBytes));
    ScratchFolder folder;
    KdrBuilder builder;
    builder.AddSlowHeader(0, "A", 1000);
    const auto samples = TestSignal(100, 1);
    builder.AddContinuousBlock(0, 1000, samples);
    builder.AddBlock(MakeBlockHeader(7, 0, 0, 1, 4), TestSignal(4, 2));
    // Starts where the first block ends, at 1000 + 100 * 40, so nothing but the missing bytes is
    // wrong with it.
    const DataBlockHeader cut = MakeBlockHeader(5, 5000, 0, 1, 100);
    std::vector<std::uint8_t> tail(cut.bytes.begin(), cut.bytes.end());
    tail.insert(tail.end(), payloadBytes, 0x42);
    builder.AddRawBytes(tail);
    const std::string input = folder.Path("cut.kdr");
    WriteFixture(builder, input);

    RecordingFeedback feedback;
    Converter converter(feedback);
    EXPECT_EQ(LoadAndConvert(converter, input), 0);
    const std::vector<std::string> expected{
        "The file is cut short inside its last data block; that incomplete block was left out.",
        "Output file written as " + converter.OutputPath() + "."};
    EXPECT_EQ(feedback.messages, expected);
    const std::vector<std::uint8_t> bytes = ReadBytes(converter.OutputPath());
    // After the headers come the copied block of 4 samples, 16 + 8 bytes, and the aligned one of
    // 100 samples, 16 + 200, together 8,040. Any byte of the cut block would make the file longer.
    EXPECT_EQ(bytes.size(), 7504u + 296u + (16u + 8u) + (16u + 200u));
    const ParsedFile out = Parse(bytes);
    ASSERT_EQ(out.blocks.size(), 2u);
    // In the input the continuous block comes first. In the output the copied block does, because
    // aligned channels are written behind all copied blocks.
    EXPECT_EQ(out.blocks[0].type(), 7);
    EXPECT_EQ(out.blocks[1].Samples(), ModelAligned(FilterSettings{}, 1000, samples));
  }
}

TEST(FailureOutput, StrayBytesAfterTheLastBlockAreNotCopied) {
  // From 1 to 15 bytes are too few for a 16-byte block header, so they cannot be the start of a
  // block that was cut short.
  for (int stray = 1; stray <= 15; ++stray) {
    ScratchFolder folder;
    KdrBuilder builder;
    builder.AddSlowHeader(0, "A", 1000);
    builder.AddContinuousBlock(0, 0, TestSignal(100, 1));
    builder.AddRawBytes(std::vector<std::uint8_t>(static_cast<std::size_t>(stray), 0x99));
    const std::string input = folder.Path("stray.kdr");
    WriteFixture(builder, input);
    RecordingFeedback feedback;
    Converter converter(feedback);
    ASSERT_EQ(LoadAndConvert(converter, input, true), 0) << stray;
    // Stray bytes are left out silently, unlike a cut payload, which is reported.
    EXPECT_TRUE(feedback.messages.empty()) << stray;
    // Headers plus one block of 100 samples make 8,016 bytes, whatever number of stray bytes the
    // input had.
    EXPECT_EQ(ReadBytes(converter.OutputPath()).size(), 7504u + 296u + 16u + 200u) << stray;
  }
}

}  // namespace
}  // namespace zentrel::test
