// Field potential synthesis with rotating phasors, so that a sample costs a few
// multiplications and no trigonometric call.
#include "tools/kdrgen/FieldPotential.h"

#include <algorithm>
#include <cmath>

namespace zentrel::gen {

namespace {

constexpr double kTwoPi = 6.283185307179586;

void Tune(double hz, double sampleRate, double phase, double& c, double& s, double& stepC,
          double& stepS) {
  const double step = kTwoPi * hz / sampleRate;
  stepC = std::cos(step);
  stepS = std::sin(step);
  c = std::cos(phase);
  s = std::sin(phase);
}

}  // namespace

FieldPotential::FieldPotential(double sampleRate, std::uint64_t seed, std::uint64_t stream)
    : random_(seed, stream) {
  const double nyquist = sampleRate / 2;
  struct Rhythm {
    Oscillator* oscillator;
    double low, high, amplitude;  // frequency range in Hz, amplitude in sample units
  };
  const Rhythm rhythms[] = {
      {&delta_, 1.0, 3.0, 900}, {&theta_, 5.5, 9.0, 1400}, {&gamma_, 30.0, 70.0, 450}};
  for (std::size_t i = 0; i < 3; ++i) {
    const Rhythm& r = rhythms[i];
    const double hz = r.low + (r.high - r.low) * random_.Uniform();
    Oscillator& o = *r.oscillator;
    Tune(hz, sampleRate, kTwoPi * random_.Uniform(), o.c, o.s, o.stepC, o.stepS);
    // A rhythm the rate cannot carry is left out rather than aliased.
    baseAmplitude_[i] = hz < 0.8 * nyquist ? r.amplitude * (0.6 + 0.8 * random_.Uniform()) : 0;
    o.amplitude = baseAmplitude_[i];
  }
  pinkKeep_ = std::exp(-kTwoPi * 20.0 / sampleRate);
  noiseAmplitude_ = 350 + 200 * random_.Uniform();
  fastKeep_ = std::exp(-1.0 / (0.004 * sampleRate));
  slowKeep_ = std::exp(-1.0 / (0.030 * sampleRate));
  transientMean_ = 2.0 * sampleRate;  // about one every two seconds
  untilTransient_ = static_cast<std::int64_t>(random_.Exponential(transientMean_));
}

void FieldPotential::Drift() {
  // Each call is one block: amplitudes wander slowly within 0.5 to 1.5 of their base.
  Oscillator* oscillators[] = {&delta_, &theta_, &gamma_};
  for (std::size_t i = 0; i < 3; ++i) {
    Oscillator& o = *oscillators[i];
    const double next = o.amplitude * (1.0 + 0.08 * random_.Symmetric());
    o.amplitude = std::clamp(next, 0.5 * baseAmplitude_[i], 1.5 * baseAmplitude_[i]);
    // Phasor rotation drifts slowly off the unit circle; pull it back.
    const double norm = std::sqrt(o.c * o.c + o.s * o.s);
    o.c /= norm;
    o.s /= norm;
  }
}

void FieldPotential::Generate(std::span<std::int16_t> out) {
  Drift();
  // The state lives in locals during the loop so that it stays in registers.
  Oscillator delta = delta_, theta = theta_, gamma = gamma_;
  double pink = pink_, fast = transientFast_, slow = transientSlow_;
  const double pinkKeep = pinkKeep_, pinkGain = 1.0 - pinkKeep_, fastKeep = fastKeep_, slowKeep = slowKeep_;
  const double noise = noiseAmplitude_;
  std::int64_t untilTransient = untilTransient_;
  Random random = random_;
  const auto rotate = [](Oscillator& o) {
    const double c = o.c * o.stepC - o.s * o.stepS;
    const double s = o.c * o.stepS + o.s * o.stepC;
    o.c = c;
    o.s = s;
  };
  for (std::int16_t& sample : out) {
    rotate(delta);
    rotate(theta);
    rotate(gamma);
    if (--untilTransient <= 0) {
      const double height = 3000 + 5000 * random.Uniform();
      const double sign = random.Chance(0.75) ? -1.0 : 1.0;
      fast += sign * height;
      slow += sign * height;
      untilTransient = 1 + static_cast<std::int64_t>(random.Exponential(transientMean_));
    }
    fast *= fastKeep;
    slow *= slowKeep;
    // A decayed transient would sink into subnormal numbers, which are very slow.
    if (slow < 1e-3 && slow > -1e-3) slow = fast = 0;

    const double white = random.Symmetric();
    pink = pinkKeep * pink + pinkGain * white;
    // Gamma is strongest near the theta peak.
    const double gammaEnvelope = 1.0 + 0.8 * theta.c;
    double v = delta.amplitude * delta.s + theta.amplitude * theta.s + gamma.amplitude * gammaEnvelope * gamma.s +
               noise * (6.0 * pink + 0.3 * white) + (slow - fast);
    v = std::clamp(v, -32767.0, 32767.0);
    sample = static_cast<std::int16_t>(v >= 0 ? v + 0.5 : v - 0.5);
  }
  delta_ = delta;
  theta_ = theta;
  gamma_ = gamma;
  pink_ = pink;
  transientFast_ = fast;
  transientSlow_ = slow;
  untilTransient_ = untilTransient;
  random_ = random;
}

}  // namespace zentrel::gen
