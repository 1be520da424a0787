// The phase-only alignment: a zero-phase FIR whose response is the modelled chain's
// phase conjugated at unit magnitude, C(f) = conj(H(f)) / |H(f)|, at the slow rate.
// Run over the recorded samples, it restores their timing and keeps the recorded
// amplitude at every frequency, where the reverse pass applies the chain's
// magnitude a second time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "filters/FilterSettings.h"

namespace zentrel {

// The longest correction, taps on each side of the centre: bounds the memory of the
// design and of the overlap-save blocks. Corners so low for the slow rate that
// they need more are corrected accurately only further above their corner.
inline constexpr std::size_t kLongestCorrectionHalf = std::size_t{1} << 18;

class PhaseCorrection {
 public:
  // Designs the correction for the chain the settings describe at slowRate (their
  // slowRate and oversampling fields are replaced): H is the chain's exact response
  // at the model rate (slowRate x 2), sampled on a dense grid below half the slow
  // rate, turned into C, brought into time by an inverse FFT and tapered. False
  // with the chain's message when the settings cannot be built at that rate.
  bool Design(const FilterSettings& settings, std::int32_t slowRate, std::string& error);

  // Taps on each side of the centre, R: the correction reaches R samples into the
  // past and the future.
  std::size_t HalfLength() const { return half_; }
  // 2R + 1 taps: output t = sum over i of Taps()[i] x[t + R - i].
  const std::vector<double>& Taps() const { return taps_; }
  // False when C jumps at 0 Hz (an odd number of highpass poles: C tends to -i or
  // +i there), which makes the correction ring longer.
  bool ContinuousAtDc() const { return continuousAtDc_; }
  // The corner the length was chosen from, Hz.
  double TimeScaleHz() const { return timeScaleHz_; }

 private:
  std::vector<double> taps_;
  std::size_t half_ = 0;
  bool continuousAtDc_ = true;
  double timeScaleHz_ = 0.0;
};

}  // namespace zentrel
