// The accepted range of a corner frequency, written once.
#include "convert/CornerFrequencies.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>

#include "convert/Converter.h"
#include "convert/SlowRateRules.h"

namespace zentrel {

// Decides whether a filter's corner frequency can be accepted and words the refusal when it can't.
// CornerProblem checks one corner against fixed limits, while CornerAboveHalfTheModelRate checks
// the running filters of a whole setup against the limit of one actual slow rate. Both return an
// empty string for acceptance and build their numbers with ShortestText.
double HighestCornerHz() {
  // Designs need the corner below half of fs = slow rate x oversampling.
  return static_cast<double>(kHighestAlignedRate) * Converter::kOversampling / 2.0;
}

std::string ShortestText(double hz) {
  std::array<char, 64> text{};
  // to_chars writes no terminating zero, so result.ptr alone marks where the text ends.
  const auto result = std::to_chars(text.data(), text.data() + text.size(), hz);
  return std::string(text.data(), result.ptr);
}

std::string CornerProblem(double hz, CornerKind kind, bool inChain) {
  const bool highpass = kind == CornerKind::Highpass;
  std::string range = highpass ? "at least " + ShortestText(kLowestHighpassHz) + " Hz" : "above 0 Hz";
  if (inChain) {
    const std::string below = " below " + ShortestText(HighestCornerHz()) + " Hz";
    range = highpass ? "from " + ShortestText(kLowestHighpassHz) + " Hz to" + below : range + " and" + below;
  }
  // Written as negated comparisons so that NaN, which fails every comparison, counts as too low.
  const bool tooLow = highpass ? !(hz >= kLowestHighpassHz) : !(hz > 0.0);
  const bool tooHigh = inChain ? !(hz < HighestCornerHz()) : !std::isfinite(hz);
  if (tooLow || tooHigh) return "must be " + range + ", not " + ShortestText(hz);
  // Only a lowpass or separator gets this far with such a value: 1e-310 is above 0 but subnormal,
  // whereas a highpass that small has already failed its minimum.
  if (hz < DBL_MIN) return "must be " + range + ", not " + ShortestText(hz) + " (too small a number to be used)";
  return {};
}

std::string CornerAboveHalfTheModelRate(const FilterSettings& settings, std::int32_t slowRate) {
  const double half = static_cast<double>(slowRate) * Converter::kOversampling / 2.0;
  const struct {
    const char* name;
    bool runs;
    double cornerHz;
  } filters[] = {
      {"preamp lowpass", settings.lowpassType != FilterType::None, settings.lowpassFreq},
      {"separator lowpass", settings.separatorEnabled, settings.separatorFreq},
      {"preamp highpass", settings.highpassType != FilterType::None, settings.highpassFreq},
  };
  for (const auto& filter : filters) {
    // Equality is refused too: at a slow rate of 1000 Hz, half is 1000 x 2 / 2 = 1000, so a corner
    // of 1000 Hz fails. The first failing filter in table order is the one reported.
    if (filter.runs && !(filter.cornerHz < half)) {
      return std::string("the ") + filter.name + " corner of " + ShortestText(filter.cornerHz) +
             " Hz is not below " + ShortestText(half) + " Hz, half the model rate at a slow rate of " +
             std::to_string(slowRate) + " Hz (oversampled by " + std::to_string(Converter::kOversampling) +
             "); choose a corner below " + ShortestText(half) + " Hz";
    }
  }
  return {};
}

}  // namespace zentrel
