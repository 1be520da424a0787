// kdr-align on damaged recordings: every fault the generator can build in, headers
// cut short at each section, absurd counts, blocks with huge or negative payloads
// and blocks out of time order. A refused file gets its message and exit status 1,
// a file still usable is converted to exactly the model's output, and the input
// keeps its bytes either way.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>

#include "FaultOutcomes.h"
#include "KdrAlignRun.h"

namespace zentrel::test {
namespace {

using gen::Fault;
using gen::KdrBuilder;
using gen::MakeBlockHeader;

// Runs kdr-align on the file and checks the outcome; for a converted file the output
// must be the model's, gathered from the blocks of channelsAligned.
void ExpectOutcome(const ScratchFolder& folder, const std::vector<std::string>& options, bool converts,
                   const std::vector<std::string>& messages, const std::vector<std::int16_t>* channelsAligned) {
  // The caller must have written case.kdr already. These bytes serve both to show that the input
  // is unchanged and as the model's input.
  const std::vector<std::uint8_t> before = ReadBytes(folder.Path("case.kdr"));
  // A refused file must not touch the output an earlier run left.
  const std::vector<std::uint8_t> earlier(9000, 0xa5);
  if (!converts) testing::WriteAll(folder.Path("case-aligned.kdr"), earlier);
  std::vector<std::string> args = options;
  args.push_back("case.kdr");
  const ProgramRun run = RunKdrAlign(folder, args);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(ReadBytes(folder.Path("case.kdr")) == before) << "the input changed";
  if (!converts) {
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, MessagesFor("case.kdr", messages));
    EXPECT_TRUE(ReadBytes(folder.Path("case-aligned.kdr")) == earlier) << "the earlier output changed";
    // Only case.kdr and the earlier output may remain, so a temporary file or a record left by the
    // refused run raises the count.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Folder())) ++files;
    EXPECT_EQ(files, 2u) << "the run left a file behind";
    return;
  }
  // A converted file can still have warnings; they come before the line that names the output.
  std::vector<std::string> all = messages;
  all.push_back("Output file written as case-aligned.kdr.");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, MessagesFor("case.kdr", all));
  // Null means the case names no channels, and they are then worked out from the input itself.
  const std::vector<std::int16_t> channels = channelsAligned ? *channelsAligned : ChannelsUpTo2000Hz(before);
  // The model runs with default filter settings, so a case's options may select channels, but one
  // that changed the filter would no longer match here.
  EXPECT_TRUE(ReadBytes(folder.Path("case-aligned.kdr")) == ExpectedOutput(before, FilterSettings{}, 1000, channels))
      << "the output is not the model's";
}

class GeneratorFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(GeneratorFaults, RefusedWithItsMessageOrConvertedExactly) {
  const FaultOutcome& outcome = OutcomeOf(GetParam());
  ScratchFolder folder;
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(SmallFaultRecording(11, outcome.fault), folder.Path("case.kdr"), error)) << error;
  ExpectOutcome(folder, {}, outcome.converts, outcome.messages, nullptr);
}

// Each fault the generator lists becomes a test of its own, so a new one is picked up here without
// an edit. begin and end come from separate calls, which requires AllFaults to give the same
// sequence both times.
INSTANTIATE_TEST_SUITE_P(Every, GeneratorFaults, ::testing::ValuesIn(gen::AllFaults().begin(), gen::AllFaults().end()),
                         [](const ::testing::TestParamInfo<Fault>& tested) {
                           std::string name;
                           // Test names may not contain a hyphen, so each one becomes an
                           // underscore.
                           for (char c : gen::FaultName(tested.param)) name += c == '-' ? '_' : c;
                           return name;
                         });

TEST(GeneratorFaults, EveryFaultHasOneExpectedOutcome) {
  for (Fault fault : gen::AllFaults()) {
    int entries = 0;
    for (const FaultOutcome& outcome : FaultOutcomes()) entries += outcome.fault == fault ? 1 : 0;
    EXPECT_EQ(entries, 1) << gen::FaultName(fault);
  }
  // With exactly one entry per listed fault, equal sizes also rule out entries for faults that the
  // generator does not list.
  EXPECT_EQ(FaultOutcomes().size(), gen::AllFaults().size());
}

// Two slow channels (1 and 2 as users count them) at 1000 Hz, one spike and one
// event header, and a few blocks.
KdrBuilder TwoChannels() {
  KdrBuilder b;
  b.AddSpikeHeader();
  b.AddEventHeader();
  b.AddSlowHeader(0, "FP01", 1000);
  b.AddSlowHeader(1, "FP02", 1000);
  // Channels 0 and 1 take turns, so the last block in the file, the one a cut at the end damages,
  // belongs to channel 1.
  b.AddContinuousBlock(0, 0, TestSignal(100, 1));
  b.AddContinuousBlock(1, 0, TestSignal(100, 2));
  b.AddContinuousBlock(0, 4000, TestSignal(100, 3));
  b.AddContinuousBlock(1, 4000, TestSignal(100, 4));
  return b;
}

// 9412 bytes. It must follow the headers added in TwoChannels, since the cuts below are measured
// from it.
constexpr std::size_t kHeadersEnd = 7504 + 1020 + 296 + 2 * 296;

std::vector<std::uint8_t> CutAt(const KdrBuilder& b, std::size_t length) {
  std::vector<std::uint8_t> bytes = b.Bytes();
  // The length must lie within the bytes built: a larger one would append zeros instead of
  // cutting.
  bytes.resize(length);
  return bytes;
}

// These texts are compared with the whole error output, so they must match the program's wording
// to the letter. This one also answers counts that are within the limits but too large for the
// file: 512, 64 and 1024 headers would need 851792 bytes, and TwoChannels has 10276.
const std::string kShortFile = "The file is shorter than its headers - it is not a KDR file or it is damaged.";
// The limit is on waveforms times words and is itself allowed: 2 * 16384 = 32768 is converted, 2 *
// 16385 = 32770 is refused.
const std::string kTooLarge = "Error: more than 32768 samples in a block - can't continue!";
// Each count needs its own sign check, because two negative ones can give a harmless-looking
// product: -32768 * -1 is 32768, which is within the block limit.
const std::string kNegative = "Error: a data block with a negative waveform or word count - can't continue!";
// A warning, not a refusal. It covers a last payload that lacks one byte, and a header that
// announces 32767 samples when only 50 follow.
const std::string kCutShort = "The file is cut short inside its last data block; that incomplete block was left out.";
// Takes the number as users count it, one above the number in the block header: Overlap(1) is
// about channel 0.
std::string Overlap(int userChannel) {
  return "Error: the continuous blocks of channel " + std::to_string(userChannel) +
         " overlap or run backwards in time - can't continue!";
}

struct DamageCase {
  const char* name;
  // A function, so the bytes are built when the test runs and not while the table of cases is set
  // up.
  std::function<std::vector<std::uint8_t>()> bytes;
  std::vector<std::string> options;
  bool converts;
  std::vector<std::string> messages;
  // Numbered from 0 as in the file, while --channels counts from 1: the case with "--channels 1"
  // expects {0} here. A refused case leaves it empty, as it is not looked at.
  std::vector<std::int16_t> channelsAligned;  // for a converted file
};

// GoogleTest finds this overload by its name and prints the case's name instead of the raw bytes
// of the struct.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

std::function<std::vector<std::uint8_t>()> Cut(std::size_t length) {
  // Captures the length by value, because the function is called long after Cut has returned.
  return [length] { return CutAt(TwoChannels(), length); };
}

std::function<std::vector<std::uint8_t>()> Counts(std::int32_t spike, std::int32_t event, std::int32_t slow) {
  return [=] {
    KdrBuilder b = TwoChannels();
    b.OverrideCounts(spike, event, slow);
    return b.Bytes();
  };
}

// TwoChannels with one more block after the others.
std::function<std::vector<std::uint8_t>()> WithBlock(std::int16_t type, std::uint32_t timestamp,
                                                      std::int16_t channel, std::int16_t waveforms,
                                                      std::int16_t words, std::size_t payloadSamples) {
  // payloadSamples is independent of waveforms and words, so a header can announce far more than
  // follows it, such as 32767 * 32767 samples with only 10 present.
  return [=] {
    KdrBuilder b = TwoChannels();
    b.AddBlock(MakeBlockHeader(type, timestamp, channel, waveforms, words), TestSignal(payloadSamples, 5));
    return b.Bytes();
  };
}

// The count arrives as text, just as the message must print it, which keeps the extreme 32-bit
// values readable in the cases.
std::string CountMessage(const std::string& given, const char* kind, const char* limit) {
  return "The file header gives " + given + " " + kind + " channels, but a KDR file holds 0 to " + limit +
         " - it is not a KDR file or it is damaged.";
}

class DamagedFiles : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFiles, RefusedWithItsMessageOrConvertedExactly) {
  const DamageCase& c = GetParam();
  ScratchFolder folder;
  {
    // Written in a block of its own and closed before kdr-align starts, so that no bytes are still
    // waiting in the stdio buffer.
    std::FILE* file = std::fopen(folder.Path("case.kdr").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::vector<std::uint8_t> bytes = c.bytes();
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fclose(file), 0);
  }
  // The pointer is never null here, so a converted case must list its channels; an empty list
  // would mean that none is aligned.
  ExpectOutcome(folder, c.options, c.converts, c.messages, &c.channelsAligned);
}

// Most cases sit right at a boundary. A cut at 7503 lacks one byte of the file header, and one 15
// bytes past the headers leaves a block header one byte short, so no block counts at all. The
// added blocks follow channel blocks that start at 0 and 4000: one at 6000 falls inside the last
// block, one at 4000 repeats its start, and one at 0 goes back. The same overlap is accepted when
// the channel is not among those aligned.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFiles,
    ::testing::Values(
        // Headers cut short in every section.
        DamageCase{"CutInsideTheFileHeaderAtOneByte", Cut(1), {}, false, {kShortFile}, {}},
        DamageCase{"CutInsideTheFileHeaderBeforeTheCounts", Cut(140), {}, false, {kShortFile}, {}},
        DamageCase{"CutOneByteBeforeTheFileHeaderEnds", Cut(7503), {}, false, {kShortFile}, {}},
        DamageCase{"CutInsideTheSpikeHeader", Cut(7504 + 1019), {}, false, {kShortFile}, {}},
        DamageCase{"CutInsideTheEventHeader", Cut(7504 + 1020 + 10), {}, false, {kShortFile}, {}},
        DamageCase{"CutInsideTheLastSlowHeader", Cut(kHeadersEnd - 1), {}, false, {kShortFile}, {}},
        DamageCase{"HeadersWholeAndNoBlocks", Cut(kHeadersEnd), {}, false,
                   {"Error - no nonzero sample count found in headers!"}, {}},
        DamageCase{"CutInsideTheFirstBlockHeader", Cut(kHeadersEnd + 15), {}, false,
                   {"Error - no nonzero sample count found in headers!"}, {}},
        DamageCase{"CutInsideTheLastPayload", Cut(kHeadersEnd + 4 * (16 + 200) - 1), {}, true, {kCutShort}, {0, 1}},
        // Counts far beyond the tables, and counts larger than the file.
        DamageCase{"SpikeCountLargest", Counts(INT32_MAX, 1, 2), {}, false,
                   {CountMessage("2147483647", "spike", "512")}, {}},
        DamageCase{"EventCountSmallest", Counts(1, INT32_MIN, 2), {}, false,
                   {CountMessage("-2147483648", "event", "64")}, {}},
        DamageCase{"SlowCountLargest", Counts(1, 1, INT32_MAX), {}, false,
                   {CountMessage("2147483647", "slow", "1024")}, {}},
        DamageCase{"CountsAtTheLimitsBeyondTheFile", Counts(512, 64, 1024), {}, false, {kShortFile}, {}},
        // Payloads beyond the block buffer, negative or larger than the file.
        DamageCase{"SpikeBlockOfTheLargestCounts", WithBlock(1, 8000, 0, 32767, 32767, 10), {}, false, {kTooLarge}, {}},
        DamageCase{"ContinuousBlockOfTwoWaveformsPastTheBuffer", WithBlock(5, 8000, 0, 2, 16385, 10), {}, false,
                   {kTooLarge}, {}},
        DamageCase{"NegativeWordsInASpikeBlock", WithBlock(1, 8000, 0, 32767, -32768, 0), {}, false, {kNegative}, {}},
        DamageCase{"NegativeWaveformsAndWords", WithBlock(1, 8000, 0, -32768, -1, 0), {}, false, {kNegative}, {}},
        DamageCase{"SpikeBlockOfExactlyTheBuffer", WithBlock(1, 8000, 0, 2, 16384, 32768), {}, true, {}, {0, 1}},
        DamageCase{"ContinuousBlockLongerThanTheFile", WithBlock(5, 8000, 0, 1, 32767, 50), {}, true, {kCutShort},
                   {0, 1}},
        // Continuous blocks out of time order.
        DamageCase{"OverlappingByHalfABlock", WithBlock(5, 6000, 0, 1, 100, 100), {}, false, {Overlap(1)}, {}},
        DamageCase{"RepeatingATimestamp", WithBlock(5, 4000, 1, 1, 100, 100), {}, false, {Overlap(2)}, {}},
        DamageCase{"RunningBackwards", WithBlock(5, 0, 0, 1, 100, 100), {}, false, {Overlap(1)}, {}},
        // A channel that is not aligned is copied as it is, however its blocks lie.
        DamageCase{"OverlapInAChannelNotAligned", WithBlock(5, 6000, 1, 1, 100, 100), {"--channels", "1"}, true, {},
                   {0}}),
    [](const ::testing::TestParamInfo<DamageCase>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace zentrel::test
