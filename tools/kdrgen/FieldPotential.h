// A synthetic field potential of one channel: delta and theta rhythms, gamma
// bursts that wax and wane with the theta phase, pink-ish noise and occasional
// sharp transients, as signed 16-bit samples.
#pragma once

#include <cstdint>
#include <span>

#include "tools/kdrgen/Random.h"

namespace zentrel::gen {

class FieldPotential {
 public:
  FieldPotential(double sampleRate, std::uint64_t seed, std::uint64_t stream);

  // Fills out with the next samples of the channel.
  void Generate(std::span<std::int16_t> out);

 private:
  struct Oscillator {
    double c = 1, s = 0;          // current phasor
    double stepC = 1, stepS = 0;  // rotation per sample
    double amplitude = 0;
  };

  void Drift();

  Random random_;
  Oscillator delta_, theta_, gamma_;
  double baseAmplitude_[3] = {};
  double pink_ = 0;       // low-passed noise
  double pinkKeep_ = 0;   // how much of the noise state survives a sample
  double noiseAmplitude_ = 0;
  double transientFast_ = 0, transientSlow_ = 0;  // difference of two decays
  double fastKeep_ = 0, slowKeep_ = 0;
  double transientMean_ = 0;       // mean samples between transients
  std::int64_t untilTransient_ = 0;
};

}  // namespace zentrel::gen
