// Command-line names of the deliberate faults a recording can carry.
#include <array>
#include <utility>

#include "tools/kdrgen/Recording.h"

namespace zentrel::gen {

namespace {

// A single table pairs each fault with its command-line spelling. Both lookups scan it from the
// front, and the list of real faults is derived from it at compile time, so a new row reaches all
// three. Fault::None has to stay in the first row, because the derived list drops that row by
// position. The array size must grow with the rows: a size too large would leave value-initialized
// pairs with empty names at the end.
constexpr std::array<std::pair<Fault, std::string_view>, 24> kNames{{
    {Fault::None, "none"},
    {Fault::SpikeCountNegative, "spike-count-negative"},
    {Fault::SpikeCountAboveLimit, "spike-count-above-limit"},
    {Fault::EventCountNegative, "event-count-negative"},
    {Fault::EventCountAboveLimit, "event-count-above-limit"},
    {Fault::SlowCountNegative, "slow-count-negative"},
    {Fault::SlowCountAboveLimit, "slow-count-above-limit"},
    {Fault::ShorterThanHeaders, "shorter-than-headers"},
    {Fault::SlowHeaderChannelOutOfRange, "slow-header-channel-out-of-range"},
    {Fault::NegativeWaveforms, "negative-waveforms"},
    {Fault::NegativeWords, "negative-words"},
    {Fault::OversizedBlock, "oversized-block"},
    {Fault::OversizedContinuousBlock, "oversized-continuous-block"},
    {Fault::ContinuousChannelOutOfRange, "continuous-channel-out-of-range"},
    {Fault::FastRateZero, "fast-rate-zero"},
    {Fault::FastRateNegative, "fast-rate-negative"},
    {Fault::OverlappingBlocks, "overlapping-blocks"},
    {Fault::BackwardsBlocks, "backwards-blocks"},
    {Fault::MultiWaveformContinuousBlock, "multi-waveform-continuous-block"},
    {Fault::OneWaveformZeroWords, "one-waveform-zero-words"},
    {Fault::DuplicateSlowChannel, "duplicate-slow-channel"},
    {Fault::EndsInsidePayload, "ends-inside-payload"},
    {Fault::TwoSlowRates, "two-slow-rates"},
    {Fault::RateNotDividingFastRate, "rate-not-dividing-fast-rate"},
}};

// Row i lands in slot i - 1, so 24 rows give 23 faults.
constexpr std::array<Fault, kNames.size() - 1> MakeAllFaults() {
  std::array<Fault, kNames.size() - 1> faults{};
  for (std::size_t i = 1; i < kNames.size(); ++i) faults[i - 1] = kNames[i].first;
  return faults;
}

constexpr std::array<Fault, kNames.size() - 1> kAllFaults = MakeAllFaults();

}  // namespace

// The fallback text has no row, so FaultFromName does not accept it back.
std::string_view FaultName(Fault fault) {
  for (const auto& [f, name] : kNames) {
    if (f == fault) return name;
  }
  return "unknown";
}

// The match is exact and case-sensitive. "none" yields Fault::None, which differs from the empty
// result for an unmatched name.
std::optional<Fault> FaultFromName(std::string_view name) {
  for (const auto& [f, n] : kNames) {
    if (n == name) return f;
  }
  return std::nullopt;
}

std::span<const Fault> AllFaults() { return kAllFaults; }

}  // namespace zentrel::gen
