// Writes synthetic KDR recordings with realistic field potentials, spikes and
// events, for test fixtures, the bundled sample recording and benchmarks. Every
// feature the file layout allows can be switched on, and one deliberate fault can
// be built in. The output depends only on the RecordingPlan (and its seed).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "filters/FilterSettings.h"

namespace zentrel::gen {

struct SlowChannelPlan {
  std::int32_t channel = 0;  // 0-based slow channel number
  std::string name;
  // Samples per second. A channel whose freq is 0 or below gets a header and no blocks.
  std::int32_t freq = 1000;
};

// One deliberate defect of the written file. Where a fault needs a block, it is
// a block of the first slow channel that has data, about a third of the way in.
enum class Fault {
  None,
  SpikeCountNegative,           // spikeChannelCount -1
  SpikeCountAboveLimit,         // spikeChannelCount 513
  EventCountNegative,           // eventChannelCount -1
  EventCountAboveLimit,         // eventChannelCount 65
  SlowCountNegative,            // slowChannelCount -1
  SlowCountAboveLimit,          // slowChannelCount 1025
  ShorterThanHeaders,           // the file stops halfway through its last slow channel header
  SlowHeaderChannelOutOfRange,  // the last slow header carries channel 1024 (and has no blocks)
  NegativeWaveforms,            // an extra spike block with waveforms -1, words 32, no payload
  NegativeWords,                // an extra continuous block with waveforms 1, words -5, no payload
  OversizedBlock,               // an extra spike block of 2 x 16385 samples, payload included
  OversizedContinuousBlock,     // one continuous block of 32769 samples (3 waveforms of 10923)
  ContinuousChannelOutOfRange,  // an extra continuous block of channel 1024 with 100 samples
  FastRateZero,                 // fastRate 0 in the header (timing still follows plan.fastRate)
  FastRateNegative,             // fastRate -40000 in the header (likewise)
  OverlappingBlocks,            // a continuous block starts half a block before the previous one ends
  BackwardsBlocks,              // a continuous block starts one block before the previous one starts
  MultiWaveformContinuousBlock, // a continuous block carrying 2 waveforms of words/2 samples
  OneWaveformZeroWords,         // an extra continuous block with waveforms 1 and words 0
  DuplicateSlowChannel,         // the last slow header repeats the first one's channel (no blocks of its own)
  EndsInsidePayload,            // the file ends halfway through the payload of a last continuous block
  TwoSlowRates,                 // the last slow channel runs at half the first one's rate
  RateNotDividingFastRate,      // every slow channel runs at 1024 Hz
};

// Events that each evoke the same response on every slow channel, recorded through
// a modelled recording chain, so that the truth of a triggered average is known:
// the response peaks latencyMs after each event as it reaches the electrode, and
// the chain, run forwards over the oversampled field potential (background and
// responses) and decimated, shifts and reshapes it as the hardware would.
struct EvokedPlan {
  std::int32_t eventChannel = 1;  // the events' channel field (1 .. eventChannels)
  double latencyMs = 20.0;        // from the event to the response's peak
  double amplitude = -4000.0;     // the response's peak, in sample counts
  double widthMs = 4.0;           // the response's standard deviation (a Gaussian)
  double intervalSeconds = 0.5;   // mean time between events (varied by a quarter either way)
  FilterSettings chain;           // the recording chain; its rate fields are filled per channel
};

// The response latencyMs .. after an event, msAfterEvent after it, before the chain.
double EvokedResponse(const EvokedPlan& evoked, double msAfterEvent);
// One response alone as the chain records it at rate, sample by sample from the
// event (sample 0) to untilMs after it, unrounded. False with the chain's message
// when it cannot be built at that rate.
bool RecordedEvokedResponse(const EvokedPlan& evoked, std::int32_t rate, double untilMs, std::vector<double>& values,
                            std::string& error);

struct RecordingPlan {
  std::int32_t fastRate = 40000;              // timestamp ticks per second
  std::vector<SlowChannelPlan> slowChannels;  // header order; blocks are written for each
  int spikeChannels = 2;                      // spike channel headers; spike blocks when > 0
  int eventChannels = 2;                      // event channel headers; event blocks when > 0
  double seconds = 10;                        // length of the recording
  std::int32_t blockSamples = 2000;           // samples of the largest continuous block (1..32767)
  bool varyBlockSizes = false;                // blocks of 1/4 to all of blockSamples; each channel's first is full
  double gapProbability = 0;                  // chance that a continuous block is followed by a gap
  bool fractionalGaps = false;                // gaps also shift by ticks that are not a whole sample
  bool zeroWaveformBlocks = false;            // some continuous blocks with waveforms 0 and words > 0
  double spikeByteShare = 0.05;               // share of the block bytes in spike blocks, 0..0.9
  int trailingStrayBytes = 0;                 // bytes after the last block, 0..15
  bool scrambleUninterpretedBytes = false;    // random bytes in every field the format leaves open
  std::uint64_t seed = 1;
  Fault fault = Fault::None;
  std::optional<EvokedPlan> evoked;  // with it, the field potentials pass through its chain
};

// Slow channels numbered first, first+1, ... named "FP01", "FP02", ... at one rate.
std::vector<SlowChannelPlan> NumberedSlowChannels(int count, std::int32_t freq, std::int32_t first = 0);

// The bundled sample: a couple of minutes, eight field potential channels at 1000 Hz
// with gaps, varied blocks and every harmless feature, plus a 5000 Hz channel and an
// unused channel (freq 0), which a conversion leaves alone. Converts successfully.
RecordingPlan SampleRecording();
// A short, small recording for tests: four channels at 1000 Hz, two seconds.
RecordingPlan SmallRecording();
// The benchmark load: 64 channels at 1000 Hz, blocks of 2000 samples, about 5% of
// the bytes in spike blocks; one hour makes about 490 MB.
RecordingPlan BenchmarkRecording(double seconds = 3600);

// Checks the plan's ranges; false with a message when one is off.
bool CheckPlan(const RecordingPlan& plan, std::string& error);
// Writes the recording to path; false with a message (also on any write failure).
bool WriteRecording(const RecordingPlan& plan, const std::string& path, std::string& error);

// The fault's command-line name ("overlapping-blocks") and back.
std::string_view FaultName(Fault fault);
std::optional<Fault> FaultFromName(std::string_view name);
std::span<const Fault> AllFaults();  // every fault except None

}  // namespace zentrel::gen
