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

// Samples aligned between two looks at the cancel request.
constexpr std::uint32_t kAlignChunk = 1u << 16;
// The reverse pass counts the oversampled values in 32 bits.
constexpr std::uint64_t kMostSamples =
    static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) / ChainResponse::kOversampling;

bool IsChannelNumber(std::int32_t channel) { return channel >= 0 && channel < kSlowChannelNumbers; }

// Keeps the chain's message.
class ChainMessage : public MessageSink {
 public:
  // A later message replaces an earlier one, so Text() gives the last one shown.
  void ShowMessage(const std::string& text) override { text_ = text; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

std::vector<PreviewChoice> PreviewChoices(const HeaderSet& headers) {
  std::vector<PreviewChoice> choices;
  std::int32_t rate = 0;
  std::string ignored;
  // Without a usable slow rate there is nothing to offer; the reason is dropped and the caller
  // sees an empty list.
  if (!FileAlignedRate(headers, rate, ignored) || rate == 0) {
    return choices;
  }
  std::vector<bool> offered(kSlowChannelNumbers, false);
  for (const SlowChannelHeader& header : headers.slowHeaders) {
    const std::int32_t channel = header.channel();
    // The range test must come first, because the channel number indexes offered. A header skipped
    // for its rate does not mark its number, so a later header of the same channel at the right
    // rate is still offered.
    if (!IsChannelNumber(channel) || header.freq() != rate || offered[static_cast<std::size_t>(channel)]) {
      continue;
    }
    offered[static_cast<std::size_t>(channel)] = true;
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

}  // namespace

std::uint64_t PreviewBytes(std::uint64_t n) {
  // The middle term is the aligned copy, two bytes per sample.
  return Converter::ChannelBufferBytes(n) + sizeof(std::int16_t) * n + Converter::WorkArrayBytes(n);
}

bool GatherChannel(const std::string& path, std::int32_t channel, GatheredChannel& gathered, std::string& error,
                   std::uint64_t memoryLimit, const std::function<bool()>& cancelled) {
  gathered = GatheredChannel{};
  // Turns the byte limit into a test on a sample count, which the gathering can ask before it
  // allocates.
  const auto fits = [memoryLimit](std::uint64_t n) { return PreviewBytes(n) <= memoryLimit; };
  if (!GatherSlowChannel(path, channel, gathered, error, fits, cancelled)) return false;
  // Both sides become double before dividing to keep the fraction: 60000 ticks at 40000 per second
  // give 1.5 s.
  gathered.startSeconds = static_cast<double>(gathered.firstTimestamp) / static_cast<double>(gathered.clockRate);
  return true;
}

// aligned is emptied first and stays or becomes empty on each failure, so it never holds a partly
// aligned channel. It must not be the same vector as samples, which that first step would empty.
bool AlignSamples(const std::vector<std::int16_t>& samples, const FilterSettings& settings,
                  std::int32_t slowRate, std::vector<std::int16_t>& aligned, std::string& error,
                  const std::function<bool()>& cancelled) {
  aligned.clear();
  // The rate and oversampling are set on a copy; the caller's settings stay as they are.
  FilterSettings atRate = settings;
  atRate.slowRate = slowRate;
  atRate.oversampling = ChainResponse::kOversampling;
  FilterIPP chain;
  ChainMessage message;
  // Configured before the test for an empty channel, so settings that cannot be built are reported
  // even when there is nothing to align.
  if (chain.Configure(atRate, message) != 0) {
    error = message.Text();
    return false;
  }
  const std::size_t n = samples.size();
  if (n == 0) {
    return true;
  }
  // Keeps n times the oversampling within 32 signed bits, which also makes the narrowing of n to
  // 32 bits below lossless.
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
  // One channel object serves the whole sweep: every chunk gets the same one, from the last chunk
  // to the first. Creating it inside the loop would start each chunk afresh.
  SweepChannel channel(count);
  for (std::uint32_t end = count; end > 0;) {
    // An empty function must not be called, hence the first test. The empty error lets the caller
    // tell a cancel from a failure.
    if (cancelled && cancelled()) {
      aligned.clear();
      error.clear();
      return false;
    }
    // The short chunk comes last, at the start of the channel: 150000 samples are taken from
    // 84464, then 18928, then the remaining 18928 from 0.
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
    std::snprintf(text, sizeof text, "%g s", span);
    texts.emplace_back(text);
  }
  return texts;
}

std::size_t SpanSamples(double spanSeconds, std::int32_t slowRate, std::size_t channelSamples) {
  // Rounded because a product such as 0.1 times a rate need not be exact. The comparison is made
  // before the cast, so a negative length gives 2 instead of an invalid conversion.
  const double wanted = std::round(spanSeconds * static_cast<double>(slowRate));
  std::size_t span = wanted >= 2.0 ? static_cast<std::size_t>(wanted) : 2;
  return std::min(span, channelSamples);
}

std::size_t LastStart(std::size_t channelSamples, std::size_t span) {
  // The sizes are unsigned; without the test a span longer than the channel would wrap to a huge
  // start.
  return channelSamples > span ? channelSamples - span : 0;
}

PreviewSegment MakeSegment(const GatheredChannel& channel, const std::vector<std::int16_t>& aligned,
                           std::size_t first, std::size_t span) {
  PreviewSegment segment;
  const std::size_t n = std::min(channel.samples.size(), aligned.size());
  segment.count = std::min(span, n);
  // Uses the count already limited above: with 1000 samples, a span of 300 and first 900, the
  // stretch starts at 700.
  segment.first = std::min(first, LastStart(n, segment.count));
  const double rate = static_cast<double>(channel.slowRate > 0 ? channel.slowRate : 1);
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (std::size_t i = segment.first; i < segment.first + segment.count; ++i) {
    // Computed from the index rather than by adding up periods, so rounding errors do not build up
    // along the channel.
    const double t = channel.startSeconds + static_cast<double>(i) / rate;
    const double before = channel.samples[i];
    const double after = aligned[i];
    segment.original.push_back({t, before});
    segment.aligned.push_back({t, after});
    low = std::min({low, before, after});
    high = std::max({high, before, after});
  }
  // No sample has replaced the infinite low and high, and front() below needs a point, so fixed
  // axes are returned.
  if (segment.count == 0) {
    segment.timeAxis = {channel.startSeconds, channel.startSeconds + 1.0, TickStep(1.0)};
    segment.valueAxis = {-1.0, 1.0, TickStep(2.0)};
    return segment;
  }
  segment.timeAxis = {segment.original.front().x, segment.original.back().x, 0.0};
  // One sample has the same first and last time; a sample period gives the axis a width before its
  // tick step is computed.
  if (segment.count == 1) {
    segment.timeAxis.high += 1.0 / rate;
  }
  segment.timeAxis.step = TickStep(segment.timeAxis.high - segment.timeAxis.low);
  // Keeps the curves off the frame: 2% of the range, but at least 1 so that a constant signal
  // still gets an axis with height.
  const double margin = std::max(1.0, 0.02 * (high - low));
  segment.valueAxis = RoundOut(low - margin, high + margin);
  return segment;
}

}  // namespace zentrel::app
