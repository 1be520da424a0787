// The expected outcome of each generator fault, written out by hand from the
// messages users are promised.
#include "FaultOutcomes.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace zentrel::test {

namespace {

using gen::Fault;

// Holds the expected result of each deliberate fault as a fixed table, and builds the small
// recording plan that carries a fault. Table() is the single source: FaultOutcomes() exposes it
// whole for tests that go through every entry, and OutcomeOf() searches it for one fault. The
// texts are literals rather than values taken from the converter, so a changed message shows up as
// a mismatch.
std::string Counts(const char* given, const char* kind, const char* limit) {
  // The leading std::string makes each + a string concatenation; two plain char pointers can't be
  // added.
  return std::string("The file header gives ") + given + " " + kind + " channels, but a KDR file holds 0 to " + limit +
         " - it is not a KDR file or it is damaged.";
}

const std::string kShortFile = "The file is shorter than its headers - it is not a KDR file or it is damaged.";
const std::string kNegative = "Error: a data block with a negative waveform or word count - can't continue!";
const std::string kTooLarge = "Error: more than 32768 samples in a block - can't continue!";
// Shared by three faults: a fast rate of zero, a negative one, and a slow rate that does not
// divide it.
const std::string kSubmultiple = "Error: slow rate is not a submultiple of fast rate - can't continue!";
const std::string kTwoRates = "Error: more than one slow-continuous rate found in file - can't continue!";
const std::string kCutShort =
    "The file is cut short inside its last data block; that incomplete block was left out.";

// The faulty block goes to the first slow channel with data, channel 1 as users count.
const std::vector<FaultOutcome>& Table() {
  // Built once, on the first call, by copying the strings above. That call must therefore come
  // after they are constructed, not from another source file's static initializer. Over-limit
  // counts sit one past the limit, such as 513 for 512.
  static const std::vector<FaultOutcome> table{
      {Fault::SpikeCountNegative, false, {Counts("-1", "spike", "512")}},
      {Fault::SpikeCountAboveLimit, false, {Counts("513", "spike", "512")}},
      {Fault::EventCountNegative, false, {Counts("-1", "event", "64")}},
      {Fault::EventCountAboveLimit, false, {Counts("65", "event", "64")}},
      {Fault::SlowCountNegative, false, {Counts("-1", "slow", "1024")}},
      {Fault::SlowCountAboveLimit, false, {Counts("1025", "slow", "1024")}},
      {Fault::ShorterThanHeaders, false, {kShortFile}},
      {Fault::SlowHeaderChannelOutOfRange,
       false,
       {"Slow channel header 2 gives channel 1025, but channels run from 1 to 1024 - the file is damaged."}},
      {Fault::NegativeWaveforms, false, {kNegative}},
      {Fault::NegativeWords, false, {kNegative}},
      {Fault::OversizedBlock, false, {kTooLarge}},
      {Fault::OversizedContinuousBlock, false, {kTooLarge}},
      {Fault::ContinuousChannelOutOfRange,
       false,
       {"Error: a continuous block of channel 1025, outside channels 1 to 1024 - can't continue!"}},
      {Fault::FastRateZero, false, {kSubmultiple}},
      {Fault::FastRateNegative, false, {kSubmultiple}},
      {Fault::OverlappingBlocks,
       false,
       {"Error: the continuous blocks of channel 1 overlap or run backwards in time - can't continue!"}},
      {Fault::BackwardsBlocks,
       false,
       {"Error: the continuous blocks of channel 1 overlap or run backwards in time - can't continue!"}},
      {Fault::MultiWaveformContinuousBlock,
       false,
       {"Error: a continuous block of channel 1 carries more than one waveform - can't continue!"}},
      // A block of no samples adds nothing and takes no time.
      {Fault::OneWaveformZeroWords, true, {}},
      // The channel is aligned once, at its first header.
      {Fault::DuplicateSlowChannel, true, {}},
      {Fault::EndsInsidePayload, true, {kCutShort}},
      {Fault::TwoSlowRates, false, {kTwoRates}},
      {Fault::RateNotDividingFastRate, false, {kSubmultiple}},
  };
  return table;
}

}  // namespace

// The span stays valid until program exit, because the table is static and never changes.
std::span<const FaultOutcome> FaultOutcomes() { return Table(); }

// Fault::None has no entry, so asking for it aborts. With duplicate entries the first one would
// win.
const FaultOutcome& OutcomeOf(Fault fault) {
  const auto& table = Table();
  const auto found =
      std::find_if(table.begin(), table.end(), [fault](const FaultOutcome& o) { return o.fault == fault; });
  if (found == table.end()) std::abort();  // the table test names the missing fault
  return *found;
}

gen::RecordingPlan SmallFaultRecording(std::uint64_t seed, Fault fault) {
  gen::RecordingPlan plan;
  // At 1000 Hz, 0.25 seconds is 250 samples a channel, so blocks of 40 give six full ones with 10
  // samples over. Faults about overlapping or backwards blocks need more than one block in a
  // channel.
  plan.slowChannels = gen::NumberedSlowChannels(2, 1000);
  plan.spikeChannels = 1;
  plan.eventChannels = 1;
  plan.seconds = 0.25;
  plan.blockSamples = 40;
  plan.seed = seed;
  plan.fault = fault;
  return plan;
}

}  // namespace zentrel::test
