// Gathering and aligning one channel in memory, and the preview's stretch of time.
#include "app/ChannelPreview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <span>

#include "convert/ConversionMessages.h"
#include "convert/Converter.h"
#include "convert/GatherRules.h"
#include "convert/SlowRateRules.h"
#include "datafile/BinaryFile.h"
#include "filters/ChainResponse.h"
#include "filters/FilterIPP.h"
#include "filters/MessageSink.h"
#include "filters/sweep/SweepChunks.h"

namespace zentrel::app {

namespace {

constexpr const char* kNotAligned = "Channel %d is not at the file's slow rate; a conversion leaves it as it is.";
constexpr const char* kNoChannelSamples = "Channel %d has no samples.";
// Samples aligned between two looks at the cancel request.
constexpr std::uint32_t kAlignChunk = 1u << 16;
// The reverse pass counts the oversampled values in 32 bits.
constexpr std::uint64_t kMostSamples =
    static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) / ChainResponse::kOversampling;

// Every index into a table of kSlowChannelNumbers entries must pass this test first; negative
// numbers fail it too.
bool IsChannelNumber(std::int32_t channel) { return channel >= 0 && channel < kSlowChannelNumbers; }

// The file's slow rate as a conversion checks it: the first rate of 1..2000 Hz,
// which every other such rate must equal and which must divide the clock. 0 when
// no channel has such a rate.
bool FileSlowRate(const HeaderSet& headers, std::int32_t& rate, std::string& error) {
  // Zero is set before the search, so a true return can still leave rate at 0. Callers have to
  // test for that before they divide by it.
  rate = 0;
  switch (FindAlignedRate(headers, rate)) {
    case RateProblem::NotSubmultiple:
      error = text::kNotSubmultiple;
      return false;
    case RateProblem::MoreThanOneRate:
      error = text::kMoreThanOneRate;
      return false;
    case RateProblem::None:
      break;
  }
  return true;
}

// Keeps the chain's message.
class ChainMessage : public MessageSink {
 public:
  // Each message replaces the one before, so only the last text survives until AlignSamples copies
  // it into its error.
  void ShowMessage(const std::string& text) override { text_ = text; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

// A file with conflicting rates gives an empty list, the same as a file with no slow rate. The
// message is dropped here, and GatherChannel reports it when a channel is asked for.
std::vector<PreviewChoice> PreviewChoices(const HeaderSet& headers) {
  std::vector<PreviewChoice> choices;
  std::int32_t rate = 0;
  std::string ignored;
  if (!FileSlowRate(headers, rate, ignored) || rate == 0) {
    return choices;
  }
  std::vector<bool> offered(kSlowChannelNumbers, false);
  for (const SlowChannelHeader& header : headers.slowHeaders) {
    const std::int32_t channel = header.channel();
    // The order of the tests matters: the range check must come before offered is indexed, because
    // the number is read from the file's header.
    if (!IsChannelNumber(channel) || header.freq() != rate || offered[static_cast<std::size_t>(channel)]) {
      continue;
    }
    offered[static_cast<std::size_t>(channel)] = true;
    // Channel 0 with the name "A" becomes "Channel 1 (A)", and without a name just "Channel 1".
    // The stored number stays counted from 0.
    std::string label = "Channel " + std::to_string(channel + 1);
    const std::string name = header.name();
    if (!name.empty()) {
      label += " (" + name + ")";
    }
    choices.push_back({channel, label});
  }
  return choices;
}

namespace {

// Samples are appended to gathered block by block, so a failure halfway leaves it partly filled.
// GatherChannel, the only caller, empties it again.
bool Gather(const std::string& path, std::int32_t channel, GatheredChannel& gathered, std::string& error,
            std::uint64_t memoryLimit, const std::function<bool()>& cancelled) {
  InputFile input;
  if (!input.Open(path)) {
    error = text::kCantOpenInput;
    return false;
  }
  HeaderSet headers;
  if (!ReadHeaders(input, headers, error)) {
    return false;
  }
  std::int32_t rate = 0;
  if (!FileSlowRate(headers, rate, error)) {
    return false;
  }
  // A number can appear in several headers; one of them at the slow rate is enough.
  const bool atRate = std::any_of(headers.slowHeaders.begin(), headers.slowHeaders.end(),
                                  [&](const SlowChannelHeader& h) { return h.channel() == channel && h.freq() == rate; });
  if (rate == 0 || !IsChannelNumber(channel) || !atRate) {
    error = text::FormatMessage(kNotAligned, channel + 1);
    return false;
  }
  const std::int32_t fastRate = headers.fileHeader.fastRate();
  // Clock ticks from one slow sample to the next: a 40000 Hz clock and a 1000 Hz channel give 40.
  // The rate is known to be nonzero here.
  const auto ticks = static_cast<std::uint32_t>(fastRate / rate);

  // One buffer, two bytes per sample, serves every block. The read below relies on CountSamples
  // refusing any count above kMaxBlockSamples.
  std::vector<std::uint8_t> payload(2 * static_cast<std::size_t>(kMaxBlockSamples));
  std::vector<std::int16_t>& samples = gathered.samples;
  GatherCursor cursor;
  DataBlockHeader header;
  while (ReadBlockHeader(input, header)) {
    // An empty error together with false is how the caller tells a cancelled run from a failed
    // one.
    if (cancelled && cancelled()) {
      error.clear();
      return false;
    }
    const std::int32_t waveforms = header.waveforms();
    const std::int32_t words = header.words();
    std::int32_t count = 0;
    const BlockCounts counts = CountSamples(header, count);
    if (counts != BlockCounts::Fine) {
      error = counts == BlockCounts::Negative ? text::kNegativeBlockCounts : text::kBlockTooLarge;
      return false;
    }
    const bool continuous = header.type() == kContinuousBlockType;
    // This applies to continuous blocks of every channel, so a bad number anywhere refuses the
    // file even when the wanted channel is intact.
    if (continuous && count > 0 && !IsChannelNumber(header.channel())) {
      error = text::FormatMessage(text::kChannelOutOfRange, header.channel() + 1);
      return false;
    }
    const std::size_t bytes = 2 * static_cast<std::size_t>(count);
    // The samples are read for unwanted blocks as well, because the input must stand at the next
    // header before the loop goes round.
    if (bytes > 0 && input.Read(payload.data(), bytes) != bytes) {
      if (input.Failed()) {
        error = text::kCantReadInput;
        return false;
      }
      break;  // a block cut short by the end of the file is left out, as a conversion does
    }
    if (!continuous || waveforms <= 0 || header.channel() != channel) {
      continue;
    }
    if (waveforms > 1) {
      error = text::FormatMessage(text::kSeveralWaveforms, channel + 1);
      return false;
    }
    const std::uint32_t timestamp = header.timestamp();
    // The place comes from the cursor as the previous block of this channel left it, so blocks
    // must be handled in file order.
    const BlockPlace place = PlaceBlock(cursor, timestamp, ticks);
    if (place.overlaps) {
      error = text::FormatMessage(text::kBlocksOverlap, channel + 1);
      return false;
    }
    if (place.opensChannel && count > 0) {
      // Ticks become seconds through the fast clock, not the slow rate: timestamp 80000 at 40000
      // Hz is 2.0 s.
      gathered.startSeconds = static_cast<double>(timestamp) / static_cast<double>(fastRate);
    }
    // Both limits are tested on the length the channel would reach. The sample limit comes first,
    // so PreviewBytes is never asked about a larger count.
    const std::uint64_t after = place.position + static_cast<std::uint64_t>(count);
    // A damaged timestamp can ask for a gap of gigabytes: refused, as a conversion
    // refuses it, before any of it is allocated.
    if (after > kMostSamples || PreviewBytes(after) > memoryLimit) {
      error = text::kOutOfMemory3;
      return false;
    }
    try {
      // The gap is filled with zeros before the block's own samples go in, which keeps a sample's
      // index proportional to its time. With a fill of 3 and a count of 5 the vector grows by 8.
      samples.resize(samples.size() + place.fill, 0);
      for (std::int32_t i = 0; i < count; ++i) {
        samples.push_back(le::ReadI16(&payload[2 * static_cast<std::size_t>(i)]));
      }
    } catch (const std::bad_alloc&) {
      error = text::kOutOfMemory3;
      return false;
    }
    // The cursor moves on only after the samples are stored; the next PlaceBlock measures its gap
    // or overlap from here.
    PassBlock(cursor, place, timestamp, words, count, ticks);
  }
  // ReadBlockHeader ends the loop at the end of the file and on a read error alike, so the two are
  // told apart here.
  if (input.Failed()) {
    error = text::kCantReadInput;
    return false;
  }
  if (samples.empty()) {
    error = text::FormatMessage(kNoChannelSamples, channel + 1);
    return false;
  }
  gathered.channel = channel;
  gathered.slowRate = rate;
  return true;
}

}  // namespace

std::uint64_t PreviewBytes(std::uint64_t n) {
  return Converter::ChannelBufferBytes(n) + sizeof(std::int16_t) * n + Converter::WorkArrayBytes(n);
}

bool GatherChannel(const std::string& path, std::int32_t channel, GatheredChannel& gathered, std::string& error,
                   std::uint64_t memoryLimit, const std::function<bool()>& cancelled) {
  // Clearing first keeps samples of an earlier channel from being appended to; clearing after a
  // failure drops whatever was gathered so far.
  gathered = GatheredChannel{};
  if (!Gather(path, channel, gathered, error, memoryLimit, cancelled)) {
    gathered = GatheredChannel{};
    return false;
  }
  return true;
}

bool AlignSamples(const std::vector<std::int16_t>& samples, const FilterSettings& settings,
                  std::int32_t slowRate, std::vector<std::int16_t>& aligned, std::string& error,
                  const std::function<bool()>& cancelled) {
  aligned.clear();
  // The caller's slow rate and oversampling are overridden in a copy; the other settings pass
  // through unchanged.
  FilterSettings atRate = settings;
  atRate.slowRate = slowRate;
  atRate.oversampling = ChainResponse::kOversampling;
  FilterIPP chain;
  ChainMessage message;
  // The chain is built before the sample count is looked at, so bad settings are reported even for
  // an empty channel.
  if (chain.Configure(atRate, message) != 0) {
    error = message.Text();
    return false;
  }
  const std::size_t n = samples.size();
  if (n == 0) {
    return true;
  }
  if (n > kMostSamples) {
    error = text::kOutOfMemory1;
    return false;
  }
  const SweepStages stages = SweepStages::FromChain(chain);
  if (!stages.usable) {
    error = text::kFilterInitFailed;
    return false;
  }
  try {
    aligned.resize(n);
  } catch (const std::bad_alloc&) {
    error = text::kOutOfMemory3;
    return false;
  }
  // The conversion's own backward sweep, a chunk at a time from the end, so that a
  // newer choice can stop it between chunks.
  const auto count = static_cast<std::uint32_t>(n);
  // One SweepChannel is shared by all chunks and must outlive the loop; a new one for each chunk
  // would break the single sweep into separate ones.
  SweepChannel channel(count);
  for (std::uint32_t end = count; end > 0;) {
    if (cancelled && cancelled()) {
      aligned.clear();
      error.clear();
      return false;
    }
    // The last chunk takes what remains. 150000 samples run as starts 84464, 18928 and 0, the
    // final chunk holding 18928.
    const std::uint32_t chunk = std::min(end, kAlignChunk);
    const std::uint32_t start = end - chunk;
    const SweepChunk piece{&channel, samples.data() + start, aligned.data() + start, start, chunk};
    if (!SweepChunks(stages, std::span<const SweepChunk>(&piece, 1))) {
      aligned.clear();
      error = text::kFilterInitFailed;
      return false;
    }
    end = start;
  }
  return true;
}

std::vector<std::string> PreviewSpanTexts() {
  std::vector<std::string> texts;
  for (double span : kPreviewSpans) {
    char text[32];
    // %g drops trailing zeros, so 0.5 reads "0.5 s" and 10.0 reads "10 s".
    std::snprintf(text, sizeof text, "%g s", span);
    texts.emplace_back(text);
  }
  return texts;
}

std::size_t SpanSamples(double spanSeconds, std::int32_t slowRate, std::size_t channelSamples) {
  // 0.1 s at 1000 Hz is 100 samples. At 5 Hz it rounds to 1 and is raised to 2, but a channel of
  // one sample still brings the result down to 1.
  const double wanted = std::round(spanSeconds * static_cast<double>(slowRate));
  std::size_t span = wanted >= 2.0 ? static_cast<std::size_t>(wanted) : 2;
  return std::min(span, channelSamples);
}

std::size_t LastStart(std::size_t channelSamples, std::size_t span) {
  // The comparison keeps the unsigned subtraction from wrapping when the span is longer than the
  // channel.
  return channelSamples > span ? channelSamples - span : 0;
}

PreviewSegment MakeSegment(const GatheredChannel& channel, const std::vector<std::int16_t>& aligned,
                           std::size_t first, std::size_t span) {
  PreviewSegment segment;
  // Only indices present in both vectors are drawn, so an empty aligned vector gives an empty
  // segment.
  const std::size_t n = std::min(channel.samples.size(), aligned.size());
  segment.count = std::min(span, n);
  // With 1000 samples and a span of 100, a first of 950 is moved back to 900.
  segment.first = std::min(first, LastStart(n, segment.count));
  const double rate = static_cast<double>(channel.slowRate > 0 ? channel.slowRate : 1);
  // Infinite starting limits let the first pair of values replace both.
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (std::size_t i = segment.first; i < segment.first + segment.count; ++i) {
    const double t = channel.startSeconds + static_cast<double>(i) / rate;
    const double before = channel.samples[i];
    const double after = aligned[i];
    segment.original.push_back({t, before});
    segment.aligned.push_back({t, after});
    low = std::min({low, before, after});
    high = std::max({high, before, after});
  }
  // This must return before front() and back() are used, and before the infinite limits reach the
  // value axis.
  if (segment.count == 0) {
    segment.timeAxis = {channel.startSeconds, channel.startSeconds + 1.0, TickStep(1.0)};
    segment.valueAxis = {-1.0, 1.0, TickStep(2.0)};
    return segment;
  }
  segment.timeAxis = {segment.original.front().x, segment.original.back().x, 0.0};
  // A single point would give an axis of zero width, so it is widened by one sample period.
  if (segment.count == 1) {
    segment.timeAxis.high += 1.0 / rate;
  }
  segment.timeAxis.step = TickStep(segment.timeAxis.high - segment.timeAxis.low);
  // The margin is 2% of the range but at least 1, so a flat trace still gets an axis with height.
  // Values from -500 to 500 are passed on as -520 to 520.
  const double margin = std::max(1.0, 0.02 * (high - low));
  segment.valueAxis = RoundOut(low - margin, high + margin);
  return segment;
}

}  // namespace zentrel::app
