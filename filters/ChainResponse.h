// What the modelled recording chain does to each frequency: the complex response of
// every stage and of the whole chain, with gain, phase and group delay.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "filters/FilterIPP.h"
#include "filters/FilterSettings.h"

namespace zentrel {

// One stage of the chain at one frequency.
struct StageResponse {
  // As the user knows the stage: "Preamp lowpass", "Separator lowpass",
  // "Headstage highpass", "Breakout board highpass" or "Preamp highpass".
  std::string name;
  std::complex<double> value;
  double groupDelayMs = 0.0;
};

// The chain at one frequency. The stages are those present, in running order.
struct ChainPoint {
  double frequencyHz = 0.0;
  std::complex<double> chain;
  double gainDb = 0.0;
  double phaseRad = 0.0;      // arg of chain, in (-pi, pi]
  double groupDelayMs = 0.0;  // the hardware's delay at this frequency
  std::vector<StageResponse> stages;
};

// One section of a stage as the chain runs it: numerator over denominator, each
// c0 + c1 z^-1 + c2 z^-2 at the model rate.
struct TransferSection {
  std::array<double, 3> num{};
  std::array<double, 3> den{};
};

class ChainResponse {
 public:
  // The alignment oversamples by this factor; the chain is designed at the product.
  static constexpr std::int32_t kOversampling = 2;

  // Configures a chain of its own from settings at slowRate (their slowRate and
  // oversampling fields are replaced). Returns false with the chain's message in
  // error when the settings cannot be built at that rate; the response is then empty.
  bool Build(const FilterSettings& settings, std::int32_t slowRate, std::string& error);

  bool Built() const { return built_; }
  std::int32_t SlowRate() const { return built_ ? chain_.SlowRate() : 0; }
  // The rate the stages run at, Hz (slow rate x kOversampling).
  double ModelRate() const { return modelRate_; }

  // The response at frequencyHz. Defined for finite frequencies above 0; at any other
  // frequency, or before a successful Build, every number is NaN and no stage is
  // listed. The group delay is NaN where a stage's response is exactly zero.
  ChainPoint At(double frequencyHz) const;

  // What the hardware and the alignment leave together, for the settings' method:
  // both cancel the phase, so the net delay is zero; the reverse pass applies the
  // chain's gain a second time (twice the chain's in dB), the phase method keeps it.
  double NetGainDb(double frequencyHz) const;

  // points frequencies spaced evenly on a log scale from fromHz to toHz, both
  // included (one point: fromHz alone). Empty when points < 1 or a limit is not a
  // finite frequency above 0.
  std::vector<ChainPoint> Sweep(double fromHz, double toHz, int points) const;

  // Every section of every stage, in running order: what the phase correction is
  // designed from. Empty before a successful Build.
  std::vector<TransferSection> Sections() const;

 private:
  struct Stage {
    std::string name;
    std::vector<TransferSection> sections;
  };

  FilterIPP chain_;
  std::vector<Stage> stages_;
  bool built_ = false;
  double modelRate_ = 0.0;
  AlignmentMethod method_ = AlignmentMethod::Reverse;
};

// True when the polynomial c0 + c1 z^-1 + ... has a zero at z = 1 (0 Hz) within
// rounding, as the highpass designs place one exactly.
bool HasZeroAtDc(std::span<const double> c);

// The frequencies a methods section quotes, Hz.
inline constexpr double kDelayTableFrequencies[] = {1.0, 4.0, 8.0, 30.0, 80.0, 150.0};

// The hardware's gain and delay at kDelayTableFrequencies, each only where below half
// the slow rate. Empty when the response is not built.
std::vector<ChainPoint> DelayTable(const ChainResponse& response);

// Plain text columns "Hz", "gain dB" and "delay ms", one line per point, for scripts
// and methods sections. Numbers use a decimal point whatever the locale.
std::string FormatDelayTable(const std::vector<ChainPoint>& points);

}  // namespace zentrel
