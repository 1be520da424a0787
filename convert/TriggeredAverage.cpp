// Sums over the triggers in file order, then one division per sample.
#include "convert/TriggeredAverage.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <new>

#include "convert/ArrayAlignment.h"
#include "convert/ConversionMessages.h"

namespace zentrel {

namespace {

// The longest window: a minute around each trigger is more than any triggered
// average needs, and keeps the window's arrays small at every rate.
constexpr double kLongestWindowMs = 60000.0;

// strtod also reads "inf" and "nan", which the isfinite test turns away, so the comparisons of the
// window's ends work on ordinary numbers. As with whole numbers, text left over after the number
// is a failure.
bool ReadNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// x rounded up (or down) to a whole number, where x within a billionth of a whole
// number is that number (-200 ms at 1000 Hz is -200 samples, not -199.99999).
std::int64_t Whole(double x, bool up) {
  const double nearest = std::round(x);
  if (std::fabs(x - nearest) < 1e-9) return static_cast<std::int64_t>(nearest);
  return static_cast<std::int64_t>(up ? std::ceil(x) : std::floor(x));
}

// Whether any gap meets samples first..last (gaps in channel order).
bool MeetsGap(const std::vector<SampleGap>& gaps, std::uint64_t first, std::uint64_t last) {
  // This relies on gaps being sorted by first and not overlapping, so that checking the last one
  // starting at or before last is enough. A gap with first 100 and count 10 covers samples 100 to
  // 109: a window 105..120 meets it (110 > 105), a window 110..120 does not (110 > 110 fails).
  const auto after = std::upper_bound(gaps.begin(), gaps.end(), last,
                                      [](std::uint64_t at, const SampleGap& gap) { return at < gap.first; });
  if (after == gaps.begin()) return false;
  const SampleGap& gap = *(after - 1);  // the last gap that starts at or before last
  return gap.first + gap.count > first;
}

}  // namespace

std::optional<AverageWindow> ParseAverageWindow(const std::string& text, std::string& error) {
  // The separating colon is the first one after the first character (which may be a sign).
  const auto colon = text.find(':', 1);
  AverageWindow window;
  // The npos test must come first, because the substr calls rely on a real colon position. For
  // "-200:800" the colon is at 4, giving "-200" and "800"; ":800" has no colon after its first
  // character and is refused.
  if (colon == std::string::npos || !ReadNumber(text.substr(0, colon), window.fromMs) ||
      !ReadNumber(text.substr(colon + 1), window.toMs)) {
    error = "expects FROM:TO in ms around the trigger, as in -200:800, not \"" + text + "\"";
    return std::nullopt;
  }
  // Equal ends are refused as well, so "5:5" is no window.
  if (!(window.fromMs < window.toMs)) {
    error = "FROM must be below TO, not \"" + text + "\"";
    return std::nullopt;
  }
  if (window.toMs - window.fromMs > kLongestWindowMs) {
    error = "the window may span at most 60000 ms, not \"" + text + "\"";
    return std::nullopt;
  }
  return window;
}

// Both offsets are inclusive: -200:800 at 1000 Hz gives -200..800, which is 801 samples. Rounding
// goes inwards, so a window from 0.2 to 0.8 ms at 1000 Hz becomes first 1 and last 0 and is
// refused as holding no sample.
bool WindowOffsets(const AverageWindow& window, std::int32_t rate, std::int64_t& first, std::int64_t& last) {
  if (rate <= 0) return false;
  first = Whole(window.fromMs * static_cast<double>(rate) / 1000.0, true);
  last = Whole(window.toMs * static_cast<double>(rate) / 1000.0, false);
  // The span is checked here again because a window need not have come from ParseAverageWindow.
  return first <= last && window.toMs - window.fromMs <= kLongestWindowMs;
}

// timeMs must ascend, since the baseline ends at the first time not below 0. With times -2, -1, 0,
// 1 and values 2, 4, 3, -5 the mean is 3 and the peak is index 3 with deviation -8. Samples before
// the trigger compete for the peak too.
AveragePeak LargestDeviation(const std::vector<double>& timeMs, const std::vector<double>& values) {
  AveragePeak peak;
  const std::size_t n = std::min(timeMs.size(), values.size());
  if (n == 0) return peak;
  double sum = 0.0;
  std::size_t before = 0;
  while (before < n && timeMs[before] < 0.0) sum += values[before++];
  const double mean = before > 0 ? sum / static_cast<double>(before) : values[0];
  for (std::size_t i = 0; i < n; ++i) {
    // Magnitudes are compared but the sign is kept. The strict comparison leaves the earliest of
    // equal peaks, and a flat average stays at index 0 with deviation 0.
    if (std::fabs(values[i] - mean) > std::fabs(peak.deviation)) {
      peak.index = i;
      peak.deviation = values[i] - mean;
    }
  }
  peak.latencyMs = timeMs[peak.index];
  return peak;
}

bool AverageAroundTriggers(const GatheredSlowChannel& channel, const std::vector<std::int16_t>& aligned,
                           const std::vector<std::uint32_t>& triggerTicks, const AverageWindow& window,
                           ChannelAverage& average, std::string& error) {
  // Starting afresh keeps counts of an earlier call out of this one; channel and rate are then
  // filled in even if the call fails.
  average = ChannelAverage{};
  average.channel = channel.channel;
  average.slowRate = channel.slowRate;
  std::int64_t first = 0;
  std::int64_t last = 0;
  const std::uint32_t ticks = channel.TicksPerSample();
  // A zero ticks value has to stop here, as the trigger loop divides by it.
  if (ticks == 0 || !WindowOffsets(window, channel.slowRate, first, last)) {
    error = "The window holds no sample at the channel's rate of " + std::to_string(channel.slowRate) + " Hz.";
    return false;
  }
  const auto span = static_cast<std::size_t>(last - first + 1);
  // The shorter length bounds the windows, so neither array is read past its end.
  const auto n = static_cast<std::int64_t>(std::min(channel.samples.size(), aligned.size()));
  std::vector<double> original;
  std::vector<double> after;
  // The sums are built in locals and moved into average only on success.
  try {
    original.assign(span, 0.0);
    after.assign(span, 0.0);
    average.timeMs.resize(span);
  } catch (const std::bad_alloc&) {
    error = text::kOutOfMemory3;
    return false;
  }
  for (std::size_t i = 0; i < span; ++i) {
    // Times come from whole sample offsets, not from window.fromMs, so they are the samples' real
    // distances from the trigger's sample.
    average.timeMs[i] = static_cast<double>(first + static_cast<std::int64_t>(i)) * 1000.0 /
                        static_cast<double>(channel.slowRate);
  }
  for (const std::uint32_t t : triggerTicks) {
    // Without this check the unsigned subtraction below would wrap round to a huge sample number.
    if (t < channel.firstTimestamp) {
      ++average.outside;
      continue;
    }
    const std::uint64_t since = t - channel.firstTimestamp;
    // With 30 ticks per sample, 44 ticks give (44 + 15) / 30 = 1 and 45 ticks give 2, so a tie
    // goes to the later sample.
    const auto at = static_cast<std::int64_t>((since + ticks / 2) / ticks);  // the nearest sample
    const std::int64_t from = at + first;
    const std::int64_t to = at + last;
    // Signed arithmetic matters here: a trigger at sample 150 with first -200 gives from -50,
    // which counts as outside.
    if (from < 0 || to >= n) {
      ++average.outside;
      continue;
    }
    // from is known to be non-negative by now, so the casts keep its value.
    if (MeetsGap(channel.gaps, static_cast<std::uint64_t>(from), static_cast<std::uint64_t>(to))) {
      ++average.inGap;
      continue;
    }
    for (std::size_t i = 0; i < span; ++i) {
      const auto k = static_cast<std::size_t>(from) + i;
      original[i] += channel.samples[k];
      after[i] += aligned[k];
    }
    ++average.used;
  }
  // This also guards the division by count below.
  if (average.used == 0) {
    error = "No trigger has its whole window inside the recording of channel " + std::to_string(channel.channel + 1) +
            " (" + std::to_string(average.outside) + " leave it, " + std::to_string(average.inGap) +
            " meet a gap).";
    return false;
  }
  const auto count = static_cast<double>(average.used);
  for (std::size_t i = 0; i < span; ++i) {
    original[i] /= count;
    after[i] /= count;
  }
  average.original = std::move(original);
  average.aligned = std::move(after);
  // The peaks read average's own vectors, so they must follow the moves.
  average.originalPeak = LargestDeviation(average.timeMs, average.original);
  average.alignedPeak = LargestDeviation(average.timeMs, average.aligned);
  return true;
}

namespace {

// The whole channel is aligned once, before any window is cut, so the filter does not see window
// edges. Both AverageChannel overloads end here and differ only in how they gather.
bool AlignAndAverage(const GatheredSlowChannel& gathered, const FilterSettings& settings,
                     const std::vector<std::uint32_t>& triggerTicks, const AverageWindow& window,
                     ChannelAverage& average, std::string& error) {
  std::vector<std::int16_t> aligned;
  try {
    aligned.resize(gathered.samples.size());
  } catch (const std::bad_alloc&) {
    error = text::kOutOfMemory3;
    return false;
  }
  if (!AlignSampleRows(settings, gathered.slowRate, gathered.samples.data(), aligned.data(), 1,
                       gathered.samples.size(), 1, error)) {
    return false;
  }
  return AverageAroundTriggers(gathered, aligned, triggerTicks, window, average, error);
}

}  // namespace

bool AverageChannel(const std::string& path, std::int32_t channel, const FilterSettings& settings,
                    const std::vector<std::uint32_t>& triggerTicks, const AverageWindow& window,
                    ChannelAverage& average, std::string& error) {
  GatheredSlowChannel gathered;
  // If gathering or aligning fails, average is not reset and still holds what the caller passed
  // in.
  if (!GatherSlowChannel(path, channel, gathered, error)) return false;
  return AlignAndAverage(gathered, settings, triggerTicks, window, average, error);
}

bool AverageChannel(const SlowBlockIndex& index, std::int32_t channel, const FilterSettings& settings,
                    const std::vector<std::uint32_t>& triggerTicks, const AverageWindow& window,
                    ChannelAverage& average, std::string& error) {
  GatheredSlowChannel gathered;
  if (!GatherIndexedChannel(index, channel, gathered, error)) return false;
  return AlignAndAverage(gathered, settings, triggerTicks, window, average, error);
}

}  // namespace zentrel
