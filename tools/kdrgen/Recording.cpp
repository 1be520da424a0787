// Streams a synthetic recording to disk: headers first, then the blocks of every
// channel merged in timestamp order, with the chosen features and fault.
#include "tools/kdrgen/Recording.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

#include "datafile/BinaryFile.h"
#include "datafile/KdrRecords.h"
#include "filters/FilterIPP.h"
#include "filters/ForwardChain.h"
#include "filters/MessageSink.h"
#include "filters/SampleRounding.h"
#include "tools/kdrgen/FieldPotential.h"
#include "tools/kdrgen/Random.h"

namespace zentrel::gen {

namespace {

constexpr std::int16_t kSpikeBlockType = 1;
constexpr std::int16_t kEventBlockType = 4;
// A spike block is thus a 16-byte header and 64 bytes of samples, the 80 bytes PrepareSpikes
// reckons with.
constexpr int kSpikeWords = 32;
constexpr std::int32_t kOutOfRangeChannel = kSlowChannelNumbers;  // 1024
constexpr double kMaxTicks = 4.0e9;  // keeps every timestamp below 2^32 with room for gaps

// Independent random sequences drawn from the one seed, so that switching one
// feature on does not change the others.
enum RandomStream : std::uint64_t {
  kScrambleStream = 1,
  kSpikeStream,
  kEventStream,
  kStrayStream,
  kStartStream,
  kEvokedStream,
  // CheckPlan caps the number of slow headers, so the layout streams from 1000 on do not run into
  // the signal streams from 3000 on.
  kLayoutStreams = 1000,  // + header index
  kSignalStreams = 3000,  // + header index
};

// Faults that sit among the blocks, not in the headers. CheckPlan asks for more than one block of
// data for them; WriteContinuous places them all except EndsInsidePayload, which WriteEnd writes.
bool IsBlockFault(Fault f) {
  switch (f) {
    case Fault::NegativeWaveforms:
    case Fault::NegativeWords:
    case Fault::OversizedBlock:
    case Fault::OversizedContinuousBlock:
    case Fault::ContinuousChannelOutOfRange:
    case Fault::OverlappingBlocks:
    case Fault::BackwardsBlocks:
    case Fault::MultiWaveformContinuousBlock:
    case Fault::OneWaveformZeroWords:
    case Fault::EndsInsidePayload:
      return true;
    default:
      return false;
  }
}

// Rates outside this range, such as 0 for a channel switched off or 5000 for an analog input, are
// left alone by the rate faults and bypass the recording chain.
bool InAlignableRange(std::int32_t freq) { return freq >= 1 && freq <= 2000; }

// The slow channels as written: the rate faults change rates before anything is generated.
std::vector<SlowChannelPlan> EffectiveChannels(const RecordingPlan& plan) {
  // Works on a copy, so the caller's plan keeps the rates it asked for.
  std::vector<SlowChannelPlan> channels = plan.slowChannels;
  if (plan.fault == Fault::RateNotDividingFastRate) {
    for (SlowChannelPlan& c : channels) {
      // CheckPlan refuses this fault when 1024 divides the fast rate; at 40000 the remainder is
      // 64.
      if (InAlignableRange(c.freq)) c.freq = 1024;
    }
  } else if (plan.fault == Fault::TwoSlowRates) {
    SlowChannelPlan* first = nullptr;
    SlowChannelPlan* last = nullptr;
    for (SlowChannelPlan& c : channels) {
      if (!InAlignableRange(c.freq)) continue;
      if (first == nullptr) first = &c;
      else last = &c;
    }
    // Halving the first rate makes the two differ whatever the last one was: 1000 gives 500.
    // CheckPlan calls this function before it counts the channels in range, so one or none must be
    // handled here.
    if (first != nullptr && last != nullptr) last->freq = first->freq / 2;
  }
  return channels;
}

// Whether header i gets continuous blocks.
bool HasBlocks(const RecordingPlan& plan, const std::vector<SlowChannelPlan>& channels, std::size_t i) {
  if (channels[i].freq <= 0) return false;
  const bool last = i + 1 == channels.size();
  // With these faults the last header is written under a number that is not its own, so it gets no
  // data.
  if (last && (plan.fault == Fault::SlowHeaderChannelOutOfRange || plan.fault == Fault::DuplicateSlowChannel)) {
    return false;
  }
  return true;
}

// The length of the channel's time axis, gaps included: 2 s at 1000 Hz are 2000 samples.
std::int64_t TotalSamples(const RecordingPlan& plan, std::int32_t freq) {
  return static_cast<std::int64_t>(RoundHalfAwayFromZero(plan.seconds * freq));
}

// The recording chain over one channel, run forwards in time as the hardware runs:
// each sample and the point halfway to the next go through the chain (the model's
// oversampling by 2), and the chain's output at the sample's own moment is the
// recorded sample, as a converter samples the filtered signal at that instant. A
// sample is recorded when the next one is known.
class ChainRecorder {
 public:
  // False with the chain's message when the settings cannot be built at rate.
  bool Configure(FilterSettings settings, std::int32_t rate, std::string& error) {
    // Overrides the caller's rate and oversampling. The factor must stay 2 because Next feeds the
    // chain exactly two points per sample.
    settings.slowRate = rate;
    settings.oversampling = 2;
    // Catches the chain's message in a string, so that it can become part of the error text.
    struct Kept : MessageSink {
      std::string text;
      void ShowMessage(const std::string& t) override { text = t; }
    } message;
    if (chain_.Configure(settings, message) != 0) {
      error = "The recording chain cannot be built at " + std::to_string(rate) + " Hz: " + message.text;
      return false;
    }
    forward_.emplace(chain_);
    return true;
  }
  // The first sample of the channel.
  void Start(double x) { held_ = x; }
  // Takes the next sample and gives the recorded value of the one before it.
  double Next(double x) {
    // The halfway point needs the following sample, hence the delay of one: with 10 held and 20
    // coming in, the chain gets 10 and then 15, and its output for 10 is returned.
    const double u0 = held_;
    const double u1 = held_ + (x - held_) / 2.0;
    held_ = x;
    // held_ has already moved on, so a channel without a chain has the same delay of one sample,
    // and callers need not tell the two apart.
    if (!forward_) return u0;  // a channel at a rate the chain does not run at
    const double f0 = forward_->Next(u0);
    forward_->Next(u1);  // between two samples: it moves the chain on, and nothing is recorded of it
    return f0;
  }

 private:
  FilterIPP chain_;
  std::optional<ForwardChain> forward_;
  double held_ = 0.0;
};

// One slow channel's run of continuous blocks.
struct ChannelRun {
  // index is the position of the channel's header. It picks the random streams, so appending a
  // channel to the plan leaves the signals of the earlier ones unchanged.
  ChannelRun(const RecordingPlan& plan, const SlowChannelPlan& c, std::size_t index)
      : channel(static_cast<std::int16_t>(c.channel)),
        freq(c.freq),
        totalSamples(TotalSamples(plan, c.freq)),
        signal(c.freq, plan.seed, kSignalStreams + index),
        layout(plan.seed, kLayoutStreams + index) {}

  // Gaps move sampleClock too, so they take samples away from the recording instead of making it
  // longer.
  bool Done() const { return sampleClock >= totalSamples; }

  std::int16_t channel;
  std::int32_t freq;
  std::int64_t totalSamples;
  std::int64_t sampleClock = 0;   // sample position on the channel's time axis, gaps included
  std::uint64_t extraTicks = 0;   // ticks added by gaps that are not whole samples
  std::int64_t blocksWritten = 0;
  // Start and length in ticks of the last data block, from which the overlapping and backwards
  // faults work out their timestamps.
  std::uint64_t previousStart = 0;
  std::uint64_t previousTicks = 0;
  FieldPotential signal;
  Random layout;
  std::unique_ptr<ChainRecorder> recorder;  // with evoked responses only
};

// Writes one recording from a checked plan. Write runs once: headers, then the preparation of each
// stream, then a merge that picks the earliest pending block, then the end of the file. The plan
// and the file are held by reference and must outlive the writer.
class RecordingWriter {
 public:
  RecordingWriter(const RecordingPlan& plan, OutputFile& file)
      : plan_(plan),
        channels_(EffectiveChannels(plan)),
        file_(file),
        scramble_(plan.seed, kScrambleStream),
        spikes_(plan.seed, kSpikeStream),
        events_(plan.seed, kEventStream) {}

  void Write() {
    // The order matters: the headers come first in the file, PrepareEvoked needs the runs and both
    // end ticks, PrepareSpikes takes its rate from the runs, and WriteBlocks reads what all of
    // them set.
    Random start(plan_.seed, kStartStream);
    startTick_ = static_cast<std::uint64_t>(start.Between(200, 2000));
    // Spikes and events from this tick on are not written; 2 s at a fast rate of 40000 end 80000
    // ticks after the start.
    endTick_ = startTick_ + static_cast<std::uint64_t>(plan_.seconds * plan_.fastRate);
    if (!WriteHeaders()) return;  // the file ends inside its headers
    PrepareRuns();
    if (!PrepareEvoked()) return;
    PrepareSpikes();
    PrepareEvents();
    WriteBlocks();
    WriteEnd();
  }

 private:
  // --- headers ---

  bool WriteHeaders() {
    std::vector<std::uint8_t> bytes;
    FileHeader fh;
    // Scrambling goes before the setters, so that the fields set below keep their values. The end
    // of each range is exclusive; bytes 136 to 151 are left out.
    if (plan_.scrambleUninterpretedBytes) {
      Scramble(fh.bytes.data(), 0, 136);
      Scramble(fh.bytes.data(), 152, 6656);
    }
    fh.setFastRate(plan_.fastRate);
    fh.setSpikeChannelCount(plan_.spikeChannels);
    fh.setEventChannelCount(plan_.eventChannels);
    fh.setSlowChannelCount(static_cast<std::int32_t>(channels_.size()));
    for (std::size_t i = 0; i < channels_.size(); ++i) {
      // A channel that gets no blocks is given no data count either.
      if (!HasBlocks(plan_, channels_, i)) continue;
      const auto count = plan_.scrambleUninterpretedBytes
                             ? static_cast<std::int32_t>(scramble_.Between(1, 1 << 30))
                             : 1;
      fh.setSlowChannelDataCount(channels_[i].channel, count);
    }
    // Replaces just the one field, after the true values were set. The header arrays below still
    // follow the plan, so count and headers disagree as the fault wants.
    switch (plan_.fault) {
      case Fault::SpikeCountNegative: fh.setSpikeChannelCount(-1); break;
      case Fault::SpikeCountAboveLimit: fh.setSpikeChannelCount(kMaxSpikeChannels + 1); break;
      case Fault::EventCountNegative: fh.setEventChannelCount(-1); break;
      case Fault::EventCountAboveLimit: fh.setEventChannelCount(kMaxEventChannels + 1); break;
      case Fault::SlowCountNegative: fh.setSlowChannelCount(-1); break;
      case Fault::SlowCountAboveLimit: fh.setSlowChannelCount(kMaxSlowChannels + 1); break;
      case Fault::FastRateZero: fh.setFastRate(0); break;
      case Fault::FastRateNegative: fh.setFastRate(-plan_.fastRate); break;
      default: break;
    }
    Append(bytes, fh.bytes);

    for (int i = 0; i < plan_.spikeChannels; ++i) {
      SpikeChannelHeader h;
      if (plan_.scrambleUninterpretedBytes) Scramble(h.bytes.data(), 0, h.bytes.size());
      Append(bytes, h.bytes);
    }
    for (int i = 0; i < plan_.eventChannels; ++i) {
      EventChannelHeader h;
      if (plan_.scrambleUninterpretedBytes) Scramble(h.bytes.data(), 0, h.bytes.size());
      Append(bytes, h.bytes);
    }
    for (std::size_t i = 0; i < channels_.size(); ++i) {
      const SlowChannelPlan& c = channels_[i];
      SlowChannelHeader h;
      if (plan_.scrambleUninterpretedBytes) {
        Scramble(h.bytes.data(), 40, h.bytes.size());
      }
      h.setName(c.name);
      if (plan_.scrambleUninterpretedBytes) {
        // Runs after setName because it starts behind the name: for "REF" it fills bytes 4 to 31,
        // and for a name of 31 characters it fills nothing.
        Scramble(h.bytes.data(), c.name.size() + 1, 32);  // after the name's NUL
      }
      std::int32_t channel = c.channel;
      const bool last = i + 1 == channels_.size();
      // Only the header in the file changes; channels_ keeps the plan's number, and HasBlocks has
      // already ruled this channel out of the data.
      if (last && plan_.fault == Fault::SlowHeaderChannelOutOfRange) channel = kOutOfRangeChannel;
      if (last && plan_.fault == Fault::DuplicateSlowChannel) channel = channels_.front().channel;
      h.setChannel(channel);
      h.setFreq(c.freq);
      Append(bytes, h.bytes);
    }

    if (plan_.fault == Fault::ShorterThanHeaders) {
      // Cut inside the last header: half of a slow channel header short.
      bytes.resize(bytes.size() - SlowChannelHeader::kSize / 2);
      file_.Write(bytes.data(), bytes.size());
      return false;
    }
    file_.Write(bytes.data(), bytes.size());
    return true;
  }

  // --- streams ---

  void PrepareRuns() {
    for (std::size_t i = 0; i < channels_.size(); ++i) {
      if (!HasBlocks(plan_, channels_, i)) continue;
      runs_.push_back(std::make_unique<ChannelRun>(plan_, channels_[i], i));
    }
    // Stays null when no channel has data, which WriteEnd checks before it uses it.
    target_ = runs_.empty() ? nullptr : runs_.front().get();
  }

  // The evoked events' times, on the sample grid of the first slow channel, and a
  // recorder of the chain for every channel.
  bool PrepareEvoked() {
    // Without a plan for evoked responses the recorders stay null and the list of ticks stays
    // empty, which the later steps take as none.
    if (!plan_.evoked) return true;
    const EvokedPlan& evoked = *plan_.evoked;
    for (const auto& run : runs_) {
      run->recorder = std::make_unique<ChainRecorder>();
      // A channel outside the chain's range still gets a recorder, one that passes samples
      // through, so that GenerateRecorded treats all channels alike.
      if (InAlignableRange(run->freq) && !run->recorder->Configure(evoked.chain, run->freq, error_)) return false;
      std::int16_t first = 0;
      // One sample is drawn ahead because the recorder runs one behind. No event time is set yet,
      // so Response adds 0 here; that fits, as the first event comes a second after the start.
      run->signal.Generate(std::span<std::int16_t>(&first, 1));
      run->recorder->Start(static_cast<double>(first) + Response(*run, 0));
    }
    const std::int32_t gridRate = runs_.empty() ? 1000 : runs_.front()->freq;
    const double ticksPerSample = static_cast<double>(plan_.fastRate) / static_cast<double>(gridRate);
    Random random(plan_.seed, kEvokedStream);
    const double lastTick = static_cast<double>(endTick_) - plan_.fastRate;  // a second before the end
    // Events keep a second clear at both ends, so a recording of 2 s or less has none. Each step
    // is 0.75 to 1.25 times the interval: 4 s becomes 3 to 5 s.
    for (double t = static_cast<double>(startTick_) + plan_.fastRate; t < lastTick;
         t += evoked.intervalSeconds * (0.75 + 0.5 * random.Uniform()) * plan_.fastRate) {
      // Snaps to the nearest sample: at 1000 Hz and 40 ticks per sample, an offset of 40030 ticks
      // is sample 1000.75, rounded to 1001, which is tick 40040.
      const double sample = std::round((t - static_cast<double>(startTick_)) / ticksPerSample);
      const auto tick = startTick_ + static_cast<std::uint64_t>(sample * ticksPerSample);
      // Keeps the list strictly rising, which the binary search in Response needs, even if two
      // times round to one tick.
      if (evokedTicks_.empty() || tick > evokedTicks_.back()) evokedTicks_.push_back(tick);
    }
    return true;
  }

  // The responses to every event at the channel's sample, before the chain.
  double Response(const ChannelRun& run, std::int64_t sample) const {
    const EvokedPlan& evoked = *plan_.evoked;
    // Uses the timestamp and not the sample number, so that responses keep their distance from the
    // events across gaps.
    const double t = static_cast<double>(TimestampAt(run, sample));
    // Eight widths past the peak the response has shrunk by exp(-32), so older events are skipped.
    // With a latency of 20 ms and a width of 5 ms the reach is 60 ms, or 2400 ticks at 40000.
    const double reach = (evoked.latencyMs + 8.0 * evoked.widthMs) * plan_.fastRate / 1000.0;
    double sum = 0.0;
    auto e = std::lower_bound(evokedTicks_.begin(), evokedTicks_.end(), t - reach,
                              [](std::uint64_t tick, double at) { return static_cast<double>(tick) < at; });
    // Ends at the sample's own time, so an event has no effect before it happens; responses that
    // overlap add up.
    for (; e != evokedTicks_.end() && static_cast<double>(*e) <= t; ++e) {
      sum += EvokedResponse(evoked, (t - static_cast<double>(*e)) * 1000.0 / plan_.fastRate);
    }
    return sum;
  }

  // The next n samples of the channel as the chain records them.
  void GenerateRecorded(ChannelRun& run, std::int64_t n) {
    // samples_ must already hold n values; WriteContinuous sizes it before the call.
    background_.resize(static_cast<std::size_t>(n));
    run.signal.Generate(background_);
    for (std::int64_t i = 0; i < n; ++i) {
      // The recorder holds the sample at sampleClock + i and returns it, so the one fed in here is
      // the next.
      const double x = static_cast<double>(background_[static_cast<std::size_t>(i)]) + Response(run, run.sampleClock + 1 + i);
      samples_[static_cast<std::size_t>(i)] = ToSample(run.recorder->Next(x));
    }
  }

  void PrepareSpikes() {
    // Leaves spikeInterval_ at 0, which WriteBlocks reads as no spikes at all.
    if (plan_.spikeChannels <= 0 || plan_.spikeByteShare <= 0) return;
    const double bs = plan_.blockSamples;
    // The average of the smallest and largest size drawn: blocks of up to 2000 samples give (500 +
    // 2000) / 2 = 1250.
    const double meanBlock = plan_.varyBlockSizes ? (std::max(1.0, std::floor(bs / 4)) + bs) / 2 : bs;
    double continuousBytesPerSecond = 0;
    // Two bytes per sample plus a 16-byte header shared by the block: 1000 Hz in blocks of 1250
    // make 2012.8 bytes per second.
    for (const auto& run : runs_) continuousBytesPerSecond += run->freq * (2.0 + 16.0 / meanBlock);
    // The share is of spike and continuous bytes together, so 0.05 means 0.05 / 0.95, one
    // nineteenth of the continuous bytes. CheckPlan's limit of 0.9 keeps the divisor above zero.
    const double spikeBytesPerSecond = plan_.spikeByteShare / (1.0 - plan_.spikeByteShare) * continuousBytesPerSecond;
    // With no continuous data there is nothing to take a share of, so each channel gets ten spikes
    // per second on average.
    const double spikesPerSecond = continuousBytesPerSecond > 0
                                       ? spikeBytesPerSecond / (16.0 + 2.0 * kSpikeWords)
                                       : 10.0 * plan_.spikeChannels;
    spikeInterval_ = plan_.fastRate / spikesPerSecond;
    // Each spike channel has its own waveform: a sharp trough and a slower peak.
    for (int c = 0; c < plan_.spikeChannels; ++c) {
      const double amplitude = 1500 + 4500 * spikes_.Uniform();
      std::array<double, kSpikeWords> shape{};
      for (int i = 0; i < kSpikeWords; ++i) {
        // The trough is centred on word 8 and the broader peak, 0.35 as high, on word 15.
        const double trough = (i - 8) / 1.8;
        const double peak = (i - 15) / 4.0;
        shape[i] = amplitude * (-std::exp(-trough * trough) + 0.35 * std::exp(-peak * peak));
      }
      spikeShapes_.push_back(shape);
    }
    nextSpike_ = static_cast<double>(startTick_) + spikes_.Exponential(spikeInterval_);
  }

  void PrepareEvents() {
    if (plan_.eventChannels <= 0) return;
    // Mean ticks between events over all channels: two channels at 40000 make one event per
    // second, so 40000 ticks.
    eventInterval_ = plan_.fastRate / (0.5 * plan_.eventChannels);  // one every two seconds per channel
    nextEvent_ = static_cast<double>(startTick_) + events_.Exponential(eventInterval_);
  }

  std::uint64_t TimestampAt(const ChannelRun& run, std::int64_t sample) const {
    // Multiplies before dividing, so that rounding does not add up when the rate does not divide
    // the fast rate: sample 1024 at 1024 Hz lands on tick 40000, while 1024 steps of 39 whole
    // ticks would reach just 39936. The rate must be above 0, which HasBlocks ensures for each
    // run.
    return startTick_ + static_cast<std::uint64_t>(sample) * static_cast<std::uint64_t>(plan_.fastRate) /
                            static_cast<std::uint64_t>(run.freq) +
           run.extraTicks;
  }

  void WriteBlocks() {
    const auto spikeTick = [&] { return static_cast<std::uint64_t>(nextSpike_); };
    const auto eventTick = [&] { return static_cast<std::uint64_t>(nextEvent_); };
    std::size_t nextEvoked = 0;
    for (;;) {
      ChannelRun* earliest = nullptr;
      // Once all runs are done this stays at the maximum, so the remaining spikes and events still
      // get written.
      std::uint64_t earliestTick = std::numeric_limits<std::uint64_t>::max();
      for (const auto& run : runs_) {
        if (run->Done()) continue;
        const std::uint64_t t = TimestampAt(*run, run->sampleClock);
        // The strict comparison lets the channel with the earlier header go first when two blocks
        // share a tick.
        if (t < earliestTick) {
          earliestTick = t;
          earliest = run.get();
        }
      }
      const bool spikeDue = spikeInterval_ > 0 && spikeTick() < endTick_;
      const bool eventDue = eventInterval_ > 0 && eventTick() < endTick_;
      if (nextEvoked < evokedTicks_.size()) {
        const std::uint64_t t = evokedTicks_[nextEvoked];
        // An evoked event wins ties, so it stands in the file before data of the same moment.
        if (t <= earliestTick && (!spikeDue || t <= spikeTick()) && (!eventDue || t <= eventTick())) {
          WriteBlock(kEventBlockType, t, static_cast<std::int16_t>(plan_.evoked->eventChannel), 0, 0, {});
          ++nextEvoked;
          if (file_.Failed()) return;
          continue;
        }
      }
      // On a tie the continuous block goes before the spike, and the spike before the ordinary
      // event.
      if (spikeDue && spikeTick() < earliestTick && (!eventDue || spikeTick() <= eventTick())) {
        WriteSpike(spikeTick());
        nextSpike_ += spikes_.Exponential(spikeInterval_);
      } else if (eventDue && eventTick() < earliestTick) {
        WriteEvent(eventTick());
        nextEvent_ += events_.Exponential(eventInterval_);
      } else if (earliest != nullptr) {
        WriteContinuous(*earliest, earliestTick);
      } else {
        break;
      }
      if (file_.Failed()) return;
    }
  }

  void WriteContinuous(ChannelRun& run, std::uint64_t timestamp) {
    // The first block has the full size even when sizes vary, as far as the channel is long
    // enough.
    std::int64_t n = plan_.blockSamples;
    if (plan_.varyBlockSizes && run.blocksWritten > 0) {
      n = run.layout.Between(std::max(1, plan_.blockSamples / 4), plan_.blockSamples);
    }
    // Trims the last block to the channel's end. WriteBlocks calls this for runs that are not
    // done, so at least one sample is left.
    n = std::min(n, run.totalSamples - run.sampleClock);
    std::int16_t waveforms = 1;
    std::int64_t words = n;

    // The fault goes in once, after at least one good block, as soon as a third of the channel has
    // passed or its last block is due. With 2000 samples in blocks of 500 that is the third block,
    // since 3 * 1000 is the first product to reach 2000.
    if (&run == target_ && !faultPlaced_ && IsBlockFault(plan_.fault) && plan_.fault != Fault::EndsInsidePayload &&
        run.blocksWritten >= 1 && (3 * run.sampleClock >= run.totalSamples || run.sampleClock + n >= run.totalSamples)) {
      faultPlaced_ = true;
      // Some cases write a faulty block of their own and leave the regular one to follow
      // unchanged; the others alter the size, shape or time of the regular block written below.
      switch (plan_.fault) {
        case Fault::NegativeWaveforms:
          WriteBlock(kSpikeBlockType, timestamp, 1, -1, kSpikeWords, {});
          break;
        case Fault::NegativeWords:
          WriteBlock(kContinuousBlockType, timestamp, run.channel, 1, -5, {});
          break;
        case Fault::OversizedBlock: {
          // Each field fits 16 bits, but two waveforms of 16385 words make 32770 words together.
          std::vector<std::int16_t> payload(2 * 16385);
          for (auto& s : payload) s = static_cast<std::int16_t>(spikes_.Between(-200, 200));
          WriteBlock(kSpikeBlockType, timestamp, 1, 2, 16385, payload);
          break;
        }
        case Fault::ContinuousChannelOutOfRange: {
          std::vector<std::int16_t> payload(100);
          // Draws from the channel's own signal without moving sampleClock, so the regular block
          // after it continues 100 samples further on in the signal.
          run.signal.Generate(payload);
          WriteBlock(kContinuousBlockType, timestamp, static_cast<std::int16_t>(kOutOfRangeChannel), 1, 100, payload);
          break;
        }
        case Fault::OneWaveformZeroWords:
          WriteBlock(kContinuousBlockType, timestamp, run.channel, 1, 0, {});
          break;
        case Fault::OversizedContinuousBlock:
          // One waveform cannot exceed 32767 samples: three of 10923 make 32769.
          waveforms = 3;
          words = 10923;
          // This size is not trimmed to what is left of the channel, so sampleClock may pass
          // totalSamples; Done allows for that.
          n = waveforms * words;
          break;
        case Fault::OverlappingBlocks:
          // Half the previous block's length earlier than due: after 500 samples at 40 ticks each,
          // that is 10000 ticks.
          timestamp -= run.previousTicks / 2;
          break;
        case Fault::BackwardsBlocks:
          // One block length before the start of the previous block; the minimum stops the
          // subtraction at 0, below which it would wrap.
          timestamp = run.previousStart - std::min(run.previousStart, run.previousTicks);
          break;
        case Fault::MultiWaveformContinuousBlock:
          // Makes n even, and at least 2, so that it splits into two equal waveforms: 501 becomes
          // 500, in two of 250.
          n = std::max<std::int64_t>(2, n - n % 2);
          waveforms = 2;
          words = n / 2;
          break;
        default:
          break;
      }
    }

    // Header-only continuous blocks: the first data channel always gets one after its
    // first block, the others now and then.
    if (plan_.zeroWaveformBlocks && run.blocksWritten >= 1 &&
        ((&run == target_ && run.blocksWritten == 1) || run.layout.Chance(0.05))) {
      // The word count is not zero although no payload follows. No samples are drawn and the clock
      // stands still, so the data block after it has the same timestamp.
      const auto words0 = static_cast<std::int16_t>(run.layout.Between(1, plan_.blockSamples));
      WriteBlock(kContinuousBlockType, timestamp, run.channel, 0, words0, {});
    }

    // Comes after the switch because some faults change n. From here on waveforms times words
    // equals n, so header and payload agree.
    samples_.resize(static_cast<std::size_t>(n));
    if (run.recorder) GenerateRecorded(run, n);
    else run.signal.Generate(samples_);
    WriteBlock(kContinuousBlockType, timestamp, run.channel, waveforms, static_cast<std::int16_t>(words), samples_);

    const std::uint64_t ticks =
        static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(plan_.fastRate) / static_cast<std::uint64_t>(run.freq);
    // Holds the timestamp as written, after any shift by a fault.
    run.previousStart = timestamp;
    run.previousTicks = ticks;
    run.sampleClock += n;
    ++run.blocksWritten;

    // No gap follows the channel's last block. The first data channel gets one after its second
    // block whatever the dice say, so a plan with gaps shows one if that channel is long enough.
    if (plan_.gapProbability > 0 && !run.Done() &&
        ((&run == target_ && run.blocksWritten == 2) || run.layout.Chance(plan_.gapProbability))) {
      AddGap(run, &run == target_ && run.blocksWritten == 2);
    }
  }

  void AddGap(ChannelRun& run, bool forced) {
    // Whole ticks per sample, 40 for 1000 Hz at 40000. The remainder drawn below lies from 1 to
    // 39, so it does not itself make up a sample.
    const std::int64_t ticksPerSample = plan_.fastRate / run.freq;
    std::int64_t extra = 0;
    if (plan_.fractionalGaps && ticksPerSample > 1 && (forced || run.layout.Chance(0.5))) {
      extra = run.layout.Between(1, ticksPerSample - 1);
    }
    // A gap with extra ticks may do without whole samples; one without them needs at least one, or
    // it would be no gap.
    std::int64_t samples = run.layout.Between(extra > 0 ? 0 : 1, plan_.blockSamples);
    if (forced) samples = std::max<std::int64_t>(samples, 1);  // a gap of whole samples plus a remainder
    // With 300 samples and 17 extra ticks at 40 ticks per sample, the next block starts 12017
    // ticks later than it would have. The extra ticks stay in all later timestamps of the channel.
    run.sampleClock += samples;
    run.extraTicks += static_cast<std::uint64_t>(extra);
  }

  void WriteSpike(std::uint64_t timestamp) {
    // An index from 0 into the shapes; the channel number written is one higher.
    const auto c = static_cast<std::size_t>(spikes_.Between(0, plan_.spikeChannels - 1));
    const double scale = 0.85 + 0.3 * spikes_.Uniform();
    std::array<std::int16_t, kSpikeWords> payload{};
    for (int i = 0; i < kSpikeWords; ++i) {
      const double v = scale * spikeShapes_[c][i] + 150 * spikes_.Symmetric();
      // Clamped before the cast, since a double outside the range of 16 bits has no defined result
      // there.
      payload[i] = static_cast<std::int16_t>(std::clamp(RoundHalfAwayFromZero(v), -32767.0, 32767.0));
    }
    WriteBlock(kSpikeBlockType, timestamp, static_cast<std::int16_t>(c + 1), 1, kSpikeWords, payload);
  }

  void WriteEvent(std::uint64_t timestamp) {
    // Drawn before the test below, so the events of the other channels are the same with and
    // without evoked responses.
    const auto c = static_cast<std::int16_t>(events_.Between(1, plan_.eventChannels));
    if (plan_.evoked && c == plan_.evoked->eventChannel) return;  // that channel carries the evoked events alone
    WriteBlock(kEventBlockType, timestamp, c, 0, 0, {});
  }

  void WriteEnd() {
    if (file_.Failed()) return;
    if (plan_.fault == Fault::EndsInsidePayload && target_ != nullptr) {
      // A last block whose payload stops halfway.
      ChannelRun& run = *target_;
      const std::int64_t words = plan_.blockSamples;
      samples_.resize(static_cast<std::size_t>(words));
      run.signal.Generate(samples_);
      // The header promises the full payload: with 2000 words it announces 4000 bytes, of which
      // the resize below keeps 2000.
      const DataBlockHeader header = Header(kContinuousBlockType, TimestampAt(run, run.sampleClock), run.channel, 1,
                                            static_cast<std::int16_t>(words));
      block_.assign(header.bytes.begin(), header.bytes.end());
      AppendSamples(samples_);
      block_.resize(DataBlockHeader::kSize + static_cast<std::size_t>(words));  // half of 2 x words bytes
      file_.Write(block_.data(), block_.size());
      // Nothing may follow the cut payload, or stray bytes would fill part of it up.
      return;
    }
    if (plan_.trailingStrayBytes > 0) {
      Random stray(plan_.seed, kStrayStream);
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(plan_.trailingStrayBytes));
      for (auto& b : bytes) b = stray.Byte();
      file_.Write(bytes.data(), bytes.size());
    }
  }

  // --- block output ---

  DataBlockHeader Header(std::int16_t type, std::uint64_t timestamp, std::int16_t channel, std::int16_t waveforms,
                         std::int16_t words) {
    DataBlockHeader h;
    // Scrambles ahead of the setters, so the fields win. It advances scramble_, so the number and
    // order of headers decide all later random bytes.
    if (plan_.scrambleUninterpretedBytes) {
      Scramble(h.bytes.data(), 2, 4);
      Scramble(h.bytes.data(), 10, 12);
    }
    h.setType(type);
    h.setTimestamp(static_cast<std::uint32_t>(timestamp));
    h.setChannel(channel);
    h.setWaveforms(waveforms);
    h.setWords(words);
    return h;
  }

  void WriteBlock(std::int16_t type, std::uint64_t timestamp, std::int16_t channel, std::int16_t waveforms,
                  std::int16_t words, std::span<const std::int16_t> payload) {
    // Does not compare the header with the payload; the block faults depend on being able to write
    // both as given.
    const DataBlockHeader header = Header(type, timestamp, channel, waveforms, words);
    block_.assign(header.bytes.begin(), header.bytes.end());
    AppendSamples(payload);
    file_.Write(block_.data(), block_.size());
  }

  void AppendSamples(std::span<const std::int16_t> samples) {
    // Appends behind the header already in block_, a buffer kept between blocks to save
    // allocations.
    const std::size_t start = block_.size();
    block_.resize(start + 2 * samples.size());
    std::uint8_t* out = block_.data() + start;
    if constexpr (std::endian::native == std::endian::little) {
      // The file is little-endian, so the samples can be copied as they lie in memory. An empty
      // span may hold a null pointer, which memcpy must not be given.
      if (!samples.empty()) std::memcpy(out, samples.data(), 2 * samples.size());
    } else {
      for (std::size_t i = 0; i < samples.size(); ++i) le::WriteI16(out + 2 * i, samples[i]);
    }
  }

  template <std::size_t N>
  static void Append(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
  }

  void Scramble(std::uint8_t* bytes, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) bytes[i] = scramble_.Byte();
  }

  const RecordingPlan& plan_;
  // The rates after the rate faults, not the plan's own: headers and data must both use these.
  const std::vector<SlowChannelPlan> channels_;
  OutputFile& file_;
  Random scramble_, spikes_, events_;
  std::uint64_t startTick_ = 0, endTick_ = 0;
  std::vector<std::unique_ptr<ChannelRun>> runs_;
  ChannelRun* target_ = nullptr;  // where block faults go: the first channel with data
  bool faultPlaced_ = false;
  // An interval of 0 means that this kind of block is off. The next time is kept as a double, so
  // fractions of a tick are not lost from interval to interval.
  double spikeInterval_ = 0, nextSpike_ = 0;  // in ticks
  double eventInterval_ = 0, nextEvent_ = 0;
  std::vector<std::array<double, kSpikeWords>> spikeShapes_;
  std::vector<std::int16_t> samples_;
  std::vector<std::int16_t> background_;
  std::vector<std::uint64_t> evokedTicks_;
  std::vector<std::uint8_t> block_;
  std::string error_;

 public:
  // Why the recording could not be written, when it was not the file's fault.
  const std::string& Error() const { return error_; }
};

}  // namespace

double EvokedResponse(const EvokedPlan& evoked, double msAfterEvent) {
  // A bell curve that peaks at the latency: with 20 ms and a width of 5 ms, the value at 25 ms is
  // exp(-0.5), about 0.61 of the amplitude.
  const double z = (msAfterEvent - evoked.latencyMs) / evoked.widthMs;
  return evoked.amplitude * std::exp(-0.5 * z * z);
}

bool RecordedEvokedResponse(const EvokedPlan& evoked, std::int32_t rate, double untilMs, std::vector<double>& values,
                            std::string& error) {
  // Emptied first, so no old values remain when the chain cannot be built.
  values.clear();
  ChainRecorder recorder;
  if (!recorder.Configure(evoked.chain, rate, error)) return false;
  const auto last = static_cast<std::int64_t>(std::floor(untilMs * rate / 1000.0));
  recorder.Start(EvokedResponse(evoked, 0.0));
  // Runs one step past the last sample because the recorder gives each value a step late: 100 ms
  // at 1000 Hz fill 101 values, for 0 to 100 ms.
  for (std::int64_t k = 1; k <= last + 1; ++k) {
    values.push_back(recorder.Next(EvokedResponse(evoked, static_cast<double>(k) * 1000.0 / rate)));
  }
  return true;
}

// Reports the first problem found and leaves error untouched when there is none. The writer relies
// on these limits and does not test them again.
bool CheckPlan(const RecordingPlan& plan, std::string& error) {
  const auto fail = [&](std::string message) {
    error = std::move(message);
    return false;
  };
  if (plan.fastRate <= 0) return fail("The timestamp clock (fast rate) must be above 0 Hz.");
  // At a fast rate of 40000 the limit is 100000 s. The fast rate is checked first because the
  // message divides by it.
  if (!(plan.seconds > 0) || plan.seconds * plan.fastRate > kMaxTicks) {
    return fail("The length must be above 0 s and short enough for 32-bit timestamps (" +
                std::to_string(static_cast<long long>(kMaxTicks / plan.fastRate)) + " s at this fast rate).");
  }
  if (plan.spikeChannels < 0 || plan.spikeChannels > kMaxSpikeChannels) return fail("Spike channels must be 0 to 512.");
  if (plan.eventChannels < 0 || plan.eventChannels > kMaxEventChannels) return fail("Event channels must be 0 to 64.");
  if (plan.slowChannels.size() > static_cast<std::size_t>(kMaxSlowChannels)) return fail("At most 1024 slow channels.");
  // words is a 16-bit field, so one waveform carries at most 32767 samples.
  if (plan.blockSamples < 1 || plan.blockSamples > 32767) return fail("Block samples must be 1 to 32767.");
  // Written as a negated range so that a NaN, for which each comparison is false, is refused too;
  // the checks below do the same.
  if (!(plan.gapProbability >= 0 && plan.gapProbability <= 1)) return fail("The gap probability must be 0 to 1.");
  if (!(plan.spikeByteShare >= 0 && plan.spikeByteShare <= 0.9)) return fail("The spike byte share must be 0 to 0.9.");
  // One byte less than a block header, so the stray bytes cannot make up a whole one.
  if (plan.trailingStrayBytes < 0 || plan.trailingStrayBytes > 15) return fail("Trailing stray bytes must be 0 to 15.");
  if (plan.evoked) {
    const EvokedPlan& e = *plan.evoked;
    if (e.eventChannel < 1 || e.eventChannel > plan.eventChannels) {
      return fail("The evoked events' channel must be 1 to the number of event channels (" +
                  std::to_string(plan.eventChannels) + ").");
    }
    if (!(e.latencyMs >= 0 && e.latencyMs <= 10000)) return fail("The evoked latency must be 0 to 10000 ms.");
    if (!(e.widthMs > 0 && e.widthMs <= 1000)) return fail("The evoked response's width must be above 0 and at most 1000 ms.");
    // The interval is the step of the loop in PrepareEvoked, which would not end with a step of 0.
    if (!(e.intervalSeconds >= 0.01)) return fail("The evoked events must be at least 0.01 s apart.");
    if (!(std::fabs(e.amplitude) <= 30000)) return fail("The evoked amplitude must be within 30000 counts.");
    // The payloads made for faults take the plain signal and bypass the recorder.
    if (plan.fault != Fault::None) return fail("Evoked responses cannot be combined with a fault.");
  }
  std::set<std::int32_t> numbers;
  for (const SlowChannelPlan& c : plan.slowChannels) {
    const std::string which = "Slow channel " + std::to_string(c.channel);
    if (c.channel < 0 || c.channel >= kSlowChannelNumbers) return fail(which + ": numbers run from 0 to 1023.");
    if (!numbers.insert(c.channel).second) return fail(which + " is given twice.");
    // With its closing NUL the name fills the 32 bytes it has in the header.
    if (c.name.size() > 31) return fail(which + ": the name is longer than 31 characters.");
    // A rate of 0 or less passes: it means a header without data. Above the fast rate,
    // neighbouring samples would share a tick.
    if (c.freq > plan.fastRate) return fail(which + ": the rate is above the fast rate.");
  }

  const auto channels = EffectiveChannels(plan);
  std::size_t alignable = 0;
  for (const SlowChannelPlan& c : plan.slowChannels) alignable += InAlignableRange(c.freq) ? 1 : 0;
  std::int64_t targetSamples = 0;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (HasBlocks(plan, channels, i)) {
      // The first channel with blocks is the one that PrepareRuns makes the target, so its length
      // decides whether a block fault finds room.
      targetSamples = TotalSamples(plan, channels[i].freq);
      break;
    }
  }
  const std::string faultName(FaultName(plan.fault));
  if (IsBlockFault(plan.fault) && targetSamples <= plan.blockSamples) {
    return fail("The fault " + faultName + " needs a slow channel with data of more than one block.");
  }
  if ((plan.fault == Fault::SlowHeaderChannelOutOfRange || plan.fault == Fault::ShorterThanHeaders) &&
      plan.slowChannels.empty()) {
    return fail("The fault " + faultName + " needs a slow channel.");
  }
  if (plan.fault == Fault::DuplicateSlowChannel && plan.slowChannels.size() < 2) {
    return fail("The fault " + faultName + " needs two slow channels.");
  }
  if (plan.fault == Fault::TwoSlowRates && alignable < 2) {
    return fail("The fault " + faultName + " needs two slow channels of 1 to 2000 Hz.");
  }
  if (plan.fault == Fault::TwoSlowRates) {
    for (const SlowChannelPlan& c : plan.slowChannels) {
      if (InAlignableRange(c.freq)) {
        // Looks at the first channel in range alone, since its rate is the one halved: 1 / 2 would
        // give 0, a channel without data.
        if (c.freq < 2) return fail("The fault " + faultName + " needs a first rate of at least 2 Hz.");
        break;
      }
    }
  }
  if (plan.fault == Fault::RateNotDividingFastRate &&
      (alignable == 0 || plan.fastRate < 1024 || plan.fastRate % 1024 == 0)) {
    return fail("The fault " + faultName + " needs a slow channel of 1 to 2000 Hz and a fast rate that 1024 does not divide.");
  }
  return true;
}

bool WriteRecording(const RecordingPlan& plan, const std::string& path, std::string& error) {
  // Checked before the file is created, so a refused plan leaves an existing file at that path as
  // it was.
  if (!CheckPlan(plan, error)) return false;
  OutputFile file;
  if (!file.Create(path)) {
    error = "Cannot create " + path + ".";
    return false;
  }
  RecordingWriter writer(plan, file);
  writer.Write();
  // Comes before the result of closing, so that a chain that cannot be built is not reported as a
  // full disk.
  if (!writer.Error().empty()) {
    file.Close();
    error = writer.Error();
    return false;
  }
  if (!file.Close()) {
    error = "Cannot write " + path + " - the disk may be full.";
    return false;
  }
  return true;
}

}  // namespace zentrel::gen
