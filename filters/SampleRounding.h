// How a mean of the filtered sequence becomes a 16-bit sample, for the step-by-step
// decimation and the sweep alike.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace zentrel {

// Nearest integer, halves away from zero, the same bits with every C library:
// some round() implementations add 0.5 and truncate, which makes 1 of the largest
// double below 0.5. Here the fraction is split off exactly instead.
inline double RoundHalfAwayFromZero(double x) {
  constexpr double kWhole = 4503599627370496.0;  // 2^52: every double at least this large is whole
  if (!(std::fabs(x) < kWhole)) return x;        // whole already, infinite or NaN
  const auto whole = static_cast<double>(static_cast<std::int64_t>(x));  // truncated toward zero, exactly
  const double fraction = x - whole;                                      // exact as well
  if (fraction >= 0.5) return whole + 1.0;
  if (fraction <= -0.5) return whole - 1.0;
  return whole;
}

// Nearest integer, halves away from zero, saturated to 16 bits; NaN becomes 0.
inline std::int16_t ToSample(double mean) {
  if (std::isnan(mean)) return 0;
  const double r = RoundHalfAwayFromZero(mean);
  if (r >= 32767.0) return 32767;
  if (r <= -32768.0) return -32768;
  return static_cast<std::int16_t>(r);
}

// ToSample of each of n values, the same bits, in a form the compiler can run in
// vector lanes: values beyond +-40000 (and infinities) are clamped first, which
// ToSample saturates alike, NaN becomes 0, and the rest is rounded as
// RoundHalfAwayFromZero does, through a 32-bit truncation instead of a 64-bit one.
inline void ToSamples(const double* x, std::int16_t* y, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const double v = x[i];
    const double inRange = v > 40000.0 ? 40000.0 : (v < -40000.0 ? -40000.0 : v);
    const double c = v == v ? inRange : 0.0;
    std::int32_t whole = static_cast<std::int32_t>(c);
    const double fraction = c - static_cast<double>(whole);
    whole += fraction >= 0.5 ? 1 : 0;
    whole -= fraction <= -0.5 ? 1 : 0;
    whole = whole > 32767 ? 32767 : (whole < -32768 ? -32768 : whole);
    y[i] = static_cast<std::int16_t>(whole);
  }
}

}  // namespace zentrel
