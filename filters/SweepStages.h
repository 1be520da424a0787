// The chain's stages as the backward sweep runs them, in running order, and one
// channel's place in the sweep: filter states, look-ahead sample and whether the
// states have settled on a run of equal samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "filters/FilterDesign.h"
#include "filters/FilterIPP.h"

namespace zentrel {

enum class SweepStageKind : std::uint8_t { Lowpass, Highpass, Section };

// A one-pole stage uses c; a second-order section b0, b1, b2, a1, a2.
struct SweepStage {
  SweepStageKind kind = SweepStageKind::Lowpass;
  double c = 0.0;
  double b0 = 0.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

// Every stage a configured chain can have: three cascades of up to six sections,
// headstage and breakout board.
inline constexpr std::size_t kMaxSweepStages = 3 * kMaxFilterSections + 2;

struct SweepStages {
  std::array<SweepStage, kMaxSweepStages> stage{};
  std::size_t count = 0;
  // False when the chain does not oversample by 2 or has more stages than fit.
  bool usable = false;

  // The stages ApplyReverse would run, in its order; missing cascades are left out.
  static SweepStages FromChain(const FilterIPP& chain);
};

// One channel's states between steps. A one-pole lowpass keeps its last output in
// s1; a highpass its last output in s1 and last input in s2; a section its
// histories d1 in s1 and d2 in s2.
struct SweepChannelState {
  std::array<double, kMaxSweepStages> s1{};
  std::array<double, kMaxSweepStages> s2{};
  // x[i + 1] as a double: the sample after the next one to be processed.
  double next = 0.0;
  // Set when a step with input equal to next left every state unchanged: from then
  // on each further sample equal to next gives settledOutput again.
  bool settled = false;
  std::int16_t settledOutput = 0;
};

// The channel's last sample x[n-1]: the first value of the reverse pass, which
// starts every stage from a zero history. Sets state and returns y[n-1].
std::int16_t StartSweep(const SweepStages& stages, std::int16_t last, SweepChannelState& state);

// Nearest integer, halves away from zero, saturated to 16 bits; NaN becomes 0.
// The same as Decimate's rounding.
std::int16_t SweepToSample(double mean);

}  // namespace zentrel
