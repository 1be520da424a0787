// Test helpers: frequency responses of analog and digital second-order sections and
// comparisons to a relative tolerance.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <span>

#include "filters/FilterDesign.h"

namespace zentrel::testing {

using Complex = std::complex<double>;

// H(s) of an analog section at s = j omega.
inline Complex AnalogResponse(const FilterSection& s, double omega) {
  const Complex sj(0.0, omega);
  return s.gain * (s.num0 + s.num1 * sj + s.num2 * sj * sj) / (1.0 + s.den1 * sj + s.den2 * sj * sj);
}

// H(z) of a digital section at z = e^(j w), w in radians per sample.
inline Complex DigitalResponse(const FilterSection& s, double w) {
  const Complex zi = std::polar(1.0, -w);
  return s.gain * (s.num0 + s.num1 * zi + s.num2 * zi * zi) / (1.0 + s.den1 * zi + s.den2 * zi * zi);
}

inline double Decibels(Complex h) { return 20.0 * std::log10(std::abs(h)); }

// Response of a cascade of digital sections at frequency hz for sampling rate rateHz.
inline Complex CascadeResponse(std::span<const FilterSection> sections, double hz, double rateHz) {
  const double w = 2.0 * std::numbers::pi * hz / rateHz;
  Complex h = 1.0;
  for (const FilterSection& s : sections) h *= DigitalResponse(s, w);
  return h;
}

// Relative agreement; an expected 0 must be met exactly.
inline bool NearRelative(double actual, double expected, double tolerance) {
  if (expected == 0.0) return actual == 0.0;
  return std::fabs(actual - expected) <= tolerance * std::fabs(expected);
}

}  // namespace zentrel::testing
